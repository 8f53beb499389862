/*
 * Gives the effect handlers one guarded way to reach tables, effects, statuses, crusts and a
 * creature's animation queue. A handler fetches a table with Table, checks the row with HasRow and
 * then reads cells, where an unreadable value becomes a default. Effects go from Spawn to ApplyTo,
 * which takes them out of the caller's hands; since applies can nest, a caller notes an effect's
 * id beforehand and asks FindListed afterwards. Nothing is remembered here between calls. The
 * queue helpers put up with a null creature or queue, while the status and crust helpers need a
 * real creature.
 */
#include "combat/effecthandlers_spawn.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatanimqueue.h"
#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "screens/panelcurselhench.h"
#include "script/scriptevent.h"

#include <cmath>

namespace effecthandlers
{
namespace
{
constexpr int32_t kAnimationEntryKind = 12;
} // namespace

C2DA* Table(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

bool HasRow(const C2DA* pTable, int32_t row, const char* handler)
{
    if (pTable == nullptr)
    {
        QOR_WARNING_F("%s : no table", handler);
        return false;
    }
    if (row < 0 || row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("%s : row %d is not in the table", handler, row);
        return false;
    }
    return true;
}

int32_t IntAt(const C2DA* pTable, int32_t row, int32_t column)
{
    int32_t value = 0;
    if (pTable == nullptr || !pTable->GetIntByIndex(row, column, value))
        return 0;
    return value;
}

// An infinity or NaN in the table reads as 0 too, so it cannot spread through the sums made from
// it.
float FloatAt(const C2DA* pTable, int32_t row, int32_t column)
{
    float value = 0.0f;
    if (pTable == nullptr || !pTable->GetFloatByIndex(row, column, value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

int32_t IntOf(const C2DA* pTable, int32_t row, const char* column)
{
    return IntOfOr(pTable, row, column, 0);
}

int32_t IntOfOr(const C2DA* pTable, int32_t row, const char* column, int32_t empty)
{
    int32_t value = 0;
    if (pTable == nullptr || !pTable->GetInt(row, column, value))
        return empty;
    return value;
}

float FloatOf(const C2DA* pTable, int32_t row, const char* column)
{
    float value = 0.0f;
    if (pTable == nullptr || !pTable->GetFloat(row, column, value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

CGameEffect* Spawn(int32_t row, int32_t parameter)
{
    return CEffectListHandler::CreateEffect(row, parameter);
}

// After this call the effect is no longer the caller's on any path; to go on using it, ask
// FindListed first.
void ApplyTo(CCreature* pCreature, CGameEffect* pEffect)
{
    if (pEffect == nullptr)
        return;
    if (pCreature == nullptr)
    {
        delete pEffect;
        return;
    }
    pCreature->ApplyEffect(pEffect, 0, 0);
}

// The address alone is no proof, since a new record may sit where a deleted one was; the id noted
// before the nested apply must match as well. The list test stands first because it guards the
// read of the id.
CGameEffect* FindListed(CGameObject* pObject, const CGameEffect* pEffect, uint64_t id)
{
    // A record removed while a handler runs stays allocated until the outermost handler returns, so
    // its id may be read once it is known to be listed.
    if (!CEffectListHandler::IsEffectListed(pObject, pEffect) || pEffect->m_nId != id)
        return nullptr;
    return const_cast<CGameEffect*>(pEffect);
}

CCreature* CreatureOf(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool IsDeadOrDying(const CCreature* pCreature)
{
    return pCreature->IsDeadOrDying();
}

uint32_t ActiveHenchmanId()
{
    uint32_t id = OBJECT_INVALID;
    if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
        pPlayer->GetActiveHenchmanId(&id);
    return id;
}

void SetStatus(CCreature* pCreature, int32_t status, int32_t on, int32_t parameter)
{
    pCreature->SetStatus(status, on, parameter, 2.0f);
}

// The old flag value is put back rather than a fixed 1, so a creature that was already quiet, or a
// quiet call inside another, stays quiet.
void SetStatusQuietly(CCreature* pCreature, int32_t status, int32_t on, int32_t parameter)
{
    const int32_t saved = pCreature->m_bStatusFloaty;
    pCreature->m_bStatusFloaty = 0;
    pCreature->SetStatus(status, on, parameter, 2.0f);
    pCreature->m_bStatusFloaty = saved;
}

// Needs a later RemoveCrust with the same row, as this crust is given no time of its own.
void StartHeldCrust(CCreature* pCreature, int32_t row)
{
    CCrustEffect::Create(row, pCreature->GetObjectId(), 0, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
}

void StartTimedCrust(CCreature* pCreature, int32_t row, int32_t ms)
{
    CCrustEffect::Create(row, pCreature->GetObjectId(), 1, ms, 1, 0, 1);
}

void RemoveCrust(CCreature* pCreature, int32_t row)
{
    CCrustEffect::Remove(pCreature->GetObjectId(), row, 0);
}

void ShowFeedback(CCreature* pCreature, CGameEffect* pEffect, int32_t strRef)
{
    CEffectListHandler::ShowEffectFeedback(pCreature, pEffect, strRef);
}

void TakeDownFeedback(CCreature* pCreature, CGameEffect* pEffect)
{
    CEffectListHandler::RemoveEffectFeedback(pCreature, pEffect);
    // Cleared after the removal, so the effect does not go on naming a text that was taken down.
    pEffect->m_nManagedFloatyId = 0;
}

void RefreshHenchmanStatus(int32_t strRef)
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (CPanelCurSelHench* pPanel =
            pGui != nullptr ? pGui->GetPanelAs<CPanelCurSelHench>(kPanelHenchman) : nullptr)
        pPanel->RefreshStatus(strRef, 1);
}

// The caller gives the event away whatever happens: with no AI master it is deleted here,
// otherwise the payload carries it on.
void PostScriptEvent(uint32_t callerId, uint32_t targetId, CScriptEvent* pEvent)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
    {
        delete pEvent;
        return;
    }
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, callerId, targetId, AI_EVENT_SCRIPT_EVENT, payload);
}

void QueueFlush(CCreature* pCreature)
{
    if (pCreature != nullptr && pCreature->m_pAnimQueue != nullptr)
        pCreature->m_pAnimQueue->Flush(0, 0);
}

void QueuePlayReady(CCreature* pCreature)
{
    if (pCreature != nullptr && pCreature->m_pAnimQueue != nullptr)
        pCreature->m_pAnimQueue->PlayReady(-1.0f);
}

void QueueHitReaction(CCreature* pCreature, int32_t animation, int32_t kind, int32_t veto)
{
    if (pCreature != nullptr && pCreature->m_pAnimQueue != nullptr)
        pCreature->m_pAnimQueue->QueueHitReaction(animation, kind, veto, 0);
}

void QueueAnimation(CCreature* pCreature, int32_t animation)
{
    if (pCreature == nullptr || pCreature->m_pAnimQueue == nullptr)
        return;
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = kAnimationEntryKind;
    // The animation is one of the current style's records.
    const bool hasStyle = !pCreature->m_lstStyles.empty();
    // The current style is asked for only when the creature has styles; without any, style and
    // level are both 0.
    entry.m_nStyle = hasStyle ? pCreature->GetCurrentStyleId() : 0;
    entry.m_nStyleLevel = hasStyle ? pCreature->GetCurrentStyleLevel() : 0;
    entry.m_nCount = 1;
    pCreature->m_pAnimQueue->QueueEntry(&entry, 0);
}

// A NaN added to a meter would leave it NaN from then on, which is why such amounts stop before
// ModifyStat.
void ChangeMeter(CCreature* pCreature, int32_t meter, float amount)
{
    // The creature's own meter change carries the shield, the deadly status and the broken stun.
    if (pCreature == nullptr || !std::isfinite(amount))
        return;
    pCreature->ModifyStat(meter, amount);
}
} // namespace effecthandlers
