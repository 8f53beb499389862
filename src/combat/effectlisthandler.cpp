/*
 * Routes an effect to the handler registered for its type and offers the helpers that handlers
 * share. Initialize builds three parallel tables indexed by type, and the apply, remove and pulse
 * entry points then look up a function pointer and pass themselves to it as the first argument.
 * The shared helpers are static and keep no state in the handler; what a feedback text needs for
 * its later removal is stored in the effect itself.
 */
#include "combat/effectlisthandler.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "screens/panelcurselhench.h"

namespace
{
// The floaty row of the feedback texts that effects put up over a creature.
constexpr int32_t kFeedbackFloatyRow = 12;

// The henchman panel, when it is open.
CPanelCurSelHench* HenchmanPanel()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    return pGui != nullptr ? pGui->GetPanelAs<CPanelCurSelHench>(kPanelHenchman) : nullptr;
}
} // namespace

void CEffectListHandler::Initialize()
{
    // The tables must exist before the register calls below, because SetHandlers writes through
    // these pointers without a null check.
    m_pApply = std::make_unique<std::array<ApplyHandler, kTypeCount>>();
    m_pRemove = std::make_unique<std::array<RemoveHandler, kTypeCount>>();
    m_pPulse = std::make_unique<std::array<PulseHandler, kTypeCount>>();
    m_pApply->fill(nullptr);
    m_pRemove->fill(nullptr);
    m_pPulse->fill(nullptr);
    RegisterStatusHandlers(this);
    RegisterMeterHandlers(this);
    RegisterCompoundHandlers(this);
    RegisterPresentationHandlers(this);
}

// Replaces all three entries of a type at once, so a null argument clears that event's handler.
// Type 55 fills the last slot; 56 is ignored, as is 0, whose slot therefore stays null.
void CEffectListHandler::SetHandlers(uint16_t type, ApplyHandler apply, RemoveHandler remove, PulseHandler pulse)
{
    if (type == 0 || type >= kTypeCount)
        return;
    (*m_pApply)[type] = apply;
    (*m_pRemove)[type] = remove;
    (*m_pPulse)[type] = pulse;
}

int32_t CEffectListHandler::OnRemoveEffectNone(CEffectListHandler* /*pHandler*/, CGameObject* /*pObject*/,
                                               CGameEffect* /*pEffect*/)
{
    return 1;
}

int32_t CEffectListHandler::OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading)
{
    // A null effect, an out-of-range type, an empty slot and tables not yet built all end in a
    // null handler, and so in the answer 1.
    const ApplyHandler handler = pEffect != nullptr ? GetApplyHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect, loading) : 1;
}

int32_t CEffectListHandler::OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    const RemoveHandler handler = pEffect != nullptr ? GetRemoveHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect) : 1;
}

int32_t CEffectListHandler::OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect)
{
    const PulseHandler handler = pEffect != nullptr ? GetPulseHandler(pEffect->m_nType) : nullptr;
    return handler != nullptr ? handler(this, pObject, pEffect) : 1;
}

// ---- Shared by every handler family ----------------------------------------------------------------------

CCreature* CEffectListHandler::HandlerCreature(CGameObject* pObject, const CGameEffect* pEffect)
{
    return pObject != nullptr && pEffect != nullptr ? pObject->AsCreature() : nullptr;
}

CPlayerCreature* CEffectListHandler::HandlerPlayerCreature(CGameObject* pObject, const CGameEffect* pEffect)
{
    CPlayerCreature* pPlayer = pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
    if (pPlayer == nullptr)
    {
        // Only a missing or non-player object is reported; a null effect on the player gives null
        // without a warning.
        QOR_WARNING("pObject MUST be the player creature!\n");
        return nullptr;
    }
    return pEffect != nullptr ? pPlayer : nullptr;
}

// The answer is the whole table, not a row, so the caller still indexes it with the row checked
// here. With 5 rows, 0 to 4 pass and 5 gives the warning and null.
const C2DA* CEffectListHandler::GetTableRow(int32_t number, int32_t row)
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("Effect table %d has no row %d", number, row);
        return nullptr;
    }
    return pTable;
}

CGameEffect* CEffectListHandler::CreateEffect(int32_t row, int32_t value)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->CreateGameEffect(row, value) : nullptr;
}

void CEffectListHandler::ShowEffectFeedback(CCreature* pCreature, CGameEffect* pEffect, int32_t strRef)
{
    // Requiring a positive reference also keeps 0 free as the mark for no feedback, which
    // RemoveEffectFeedback tests.
    if (pCreature == nullptr || pEffect == nullptr || strRef <= 0 || !pEffect->ShouldShowFloaties(pCreature))
        return;
    if (pCreature->IsActiveHenchman())
    {
        if (CPanelCurSelHench* pPanel = HenchmanPanel())
            pPanel->RefreshStatus(strRef, 1);
        // Stored even when the panel is closed, so a removal after it opens still knows which text
        // to take down.
        pEffect->m_nManagedFloatyId = uint32_t(strRef);
        return;
    }
    pEffect->m_nManagedFloatyId =
        uint32_t(AddManagedFloatyStrRef(pCreature->GetObjectId(), kFeedbackFloatyRow, strRef));
}

void CEffectListHandler::RemoveEffectFeedback(CCreature* pCreature, CGameEffect* pEffect)
{
    if (pCreature == nullptr || pEffect == nullptr || pEffect->m_nManagedFloatyId == 0)
        return;
    // The stored number is a text reference for the active henchman but a floaty id for others, so
    // this branch must mirror the one in ShowEffectFeedback.
    if (pCreature->IsActiveHenchman())
    {
        if (CPanelCurSelHench* pPanel = HenchmanPanel())
            pPanel->RefreshStatus(int32_t(pEffect->m_nManagedFloatyId), 0);
        return;
    }
    RemoveManagedFloaty(pEffect->m_nManagedFloatyId, pCreature->GetObjectId());
}

bool CEffectListHandler::IsEffectListed(CGameObject* pObject, const CGameEffect* pEffect)
{
    CGameObject_Effects* pEffects = pObject != nullptr ? pObject->GetEffects() : nullptr;
    // The effect pointer is only handed on for the lookup here, not dereferenced.
    return pEffects != nullptr && pEffect != nullptr && pEffects->IsListed(pEffect);
}
