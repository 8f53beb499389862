// The special hit rules of the player: chi moves. A creature offering a chi move carries the row of the
// chi-move table (2DA 57: "ChiCost", "Effect", "Parameter", "ScreenShake") as the first entry of its timed
// status list; the player's flagged move landing on it spends the cost and, when the player had the chi,
// deals the row's effect in place of the hit.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatcd.h"
#include "combat/combatservices.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "creatures/creature_cast.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"

namespace
{
constexpr int32_t kChiMoveTable = 57;
// The chi the move costs comes off as this effect-definition row.
constexpr int32_t kChiMoveCostRow = 10;
// Set on the victim of a chi move.
constexpr int kChiMoveStruck = 90;
// Sound-set entries: the henchman's cheer, the player's shout.
constexpr int32_t kChiMoveHenchmanCheer = 27;
constexpr int32_t kChiMoveShout = 30;
constexpr float kChiMoveCheerChance = 0.25f;
// The effect row of a move's lasting effect.
constexpr int32_t kLastingMoveEffectRow = 110;

int32_t ChiMoveCell(const C2DA& table, int32_t row, const char* column)
{
    int32_t value = 0;
    return table.GetInt(row, column, value) ? value : 0;
}

CGameEffect* ChiMoveEffect(int32_t row, int32_t parameter)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr && row > 0 ? pCampaign->CreateGameEffect(row, parameter) : nullptr;
}
} // namespace

void CCreature::ApplyLastingMoveEffect(CCreature& victim, int32_t animation, int32_t style)
{
    // Not for a protected victim, one a scripted move holds, a boss, nor one that dies its own way.
    if ((victim.GetFlags() & OBJECT_FLAG_PLOT) != 0 || victim.m_bCombatWaiting != 0 || victim.IsBoss() ||
        victim.m_bUseDefaultDeath == 0)
        return;
    ICombatServices& services = GetCombatServices();
    const int16_t parameter = services.GetMoveEffectParameter(style, animation);
    if (parameter == 0)
        return;
    victim.m_nLastMoveIndex = animation;
    CGameEffect* pEffect = ChiMoveEffect(kLastingMoveEffectRow, parameter);
    if (pEffect == nullptr)
        return;
    pEffect->m_fDelay = services.GetMoveTiming(style, animation);
    pEffect->m_nSpellId = animation;
    CCombatCD::ApplyHitEffect(victim.GetObjectId(), kLastingMoveEffectRow, pEffect);
}

int32_t CCreature::RunHitSpecials(uint32_t victimId, int32_t animation, int32_t style)
{
    if (!IsPlayer())
        return 0;
    CGameObject* pObject = victimId != kInvalidObjectId ? GameObjectServices::FindObject(victimId) : nullptr;
    CCreature* pVictim = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pVictim != nullptr)
        ApplyLastingMoveEffect(*pVictim, animation, style);
    // The lasting effect may have taken the victim away.
    pObject = victimId != kInvalidObjectId ? GameObjectServices::FindObject(victimId) : nullptr;
    pVictim = pObject != nullptr ? pObject->AsCreature() : nullptr;
    const CStyleAnim* pAnim = CCombatCD::FindAnim(style, animation);
    if (pVictim == nullptr || pAnim == nullptr || pAnim->m_bEffectFlag == 0)
        return 0;
    CStatusList& marker = pVictim->GetTimedStatusList();
    const CStatusEntry* pFirst = marker.GetCount() > 0 ? marker.GetAt(0) : nullptr;
    const int32_t row = pFirst != nullptr ? pFirst->m_nId : 0;
    if (row <= 0)
        return 0;
    // The marker is spent whatever comes of it.
    marker.RemoveAll(0);
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kChiMoveTable) : nullptr;
    if (pTable == nullptr || row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("Chi move row %d is not in the chi-move table", row);
        return 0;
    }
    const int32_t cost = ChiMoveCell(*pTable, row, "ChiCost");
    int32_t taken = 0;
    if (crt::FloatToInt(GetChi()) >= cost)
    {
        CGameEffect* pEffect = ChiMoveEffect(ChiMoveCell(*pTable, row, "Effect"), ChiMoveCell(*pTable, row, "Parameter"));
        if (pVictim->HasStatus(kStatusBlocking))
            GetCastServices().BreakBlock(*pVictim);
        // The status names the move that last marked the victim; without one, a single plain entry.
        const int32_t lastMove = pVictim->m_nLastMoveIndex;
        const bool marked = lastMove == -1 ? pVictim->HasStatus(kChiMoveStruck)
                                           : pVictim->HasStatusWithParam(kChiMoveStruck, lastMove);
        if (!marked)
        {
            pVictim->SetStatus(kChiMoveStruck, 1, lastMove, 2.0f);
            pVictim->m_bCombatAIChanged = 1;
        }
        if (pEffect != nullptr)
        {
            pEffect->SetHostile(1);
            pEffect->SetCreator(victimId);
            CCombatCD::ApplyHitEffect(victimId, ChiMoveCell(*pTable, row, "Effect"), pEffect);
        }
        taken = 1;
    }
    // The cost is paid even when the chi fell short.
    if (CGameEffect* pCost = ChiMoveEffect(kChiMoveCostRow, -cost))
    {
        pCost->SetInteger(0, -cost);
        pCost->SetCreator(GetObjectId());
        CCombatCD::ApplyHitEffect(GetObjectId(), kChiMoveCostRow, pCost);
    }
    const int32_t shake = ChiMoveCell(*pTable, row, "ScreenShake");
    if (shake > 0 && shake <= 0xFFFF)
        VisualEffect_Create(uint16_t(shake), 1, 3, nullptr, 0.0f, 0, CQorString("Root"), CQorString("Root"), Vector());
    if (float(crt::rand()) * 0.00003051851f <= kChiMoveCheerChance)
    {
        uint32_t henchmanId = kInvalidObjectId;
        if (CPlayerCreature* pPlayer = AsPlayerCreature())
            pPlayer->GetActiveHenchmanId(&henchmanId);
        CGameObject* pHenchman = henchmanId != kInvalidObjectId ? GameObjectServices::FindObject(henchmanId) : nullptr;
        if (CCreature* pCreature = pHenchman != nullptr ? pHenchman->AsCreature() : nullptr;
            pCreature != nullptr && !pCreature->IsDead())
            pCreature->PlaySoundSetEntry(kChiMoveHenchmanCheer);
    }
    else
        PlaySoundSetEvent(kChiMoveShout);
    return taken;
}
