// The selected companion in a fight: its combat setup from its record's row of the henchman combat table,
// the combat form that may stand in for it while the fight lasts, the support stance that lends the player
// an effect instead of fighting, and the way back when the fight is over, counting the time it fought.
#include "creatures/playercreature.h"

#include "base/2da.h"
#include "combat/combatanimqueue.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "world/area.h"
#include "objects/worldtimer.h"

#include <algorithm>

namespace henchmen_combat_detail
{
// Rules tables: the companions (their combat forms), the combat behaviour rows and the mode types.
constexpr int32_t kFormHenchmanTable = 84;
constexpr int32_t kCombatTable = 80;
constexpr int32_t kColumnTemplate = 1;
constexpr int32_t kColumnTargeting = 2;
constexpr int32_t kColumnValue = 3;
constexpr int32_t kColumnFaction = 4;
constexpr int32_t kColumnScriptValue = 5;
constexpr int32_t kColumnStatus = 6;
// The support stance, blocking, dying and dead, and the status a form change holds while it dismisses.
constexpr int32_t kStatusSupport = 53;
constexpr int32_t kStatusBlocking = 17;
constexpr int32_t kFightStatusDying = 8;
constexpr int32_t kFightStatusDead = 9;
constexpr int32_t kStatusFormChange = 97;
// The support stance's crust and the flag its effect carries.
constexpr int32_t kSupportCrust = 10;
constexpr uint16_t kSupportEffectFlag = 0x20;
constexpr int32_t kFormRevivalRow = 35;
constexpr uint32_t kFightingCompanionFlag = 0x40;
// Animation-queue kinds of the support stance, and their speeds.
constexpr int32_t kSupportEnterKind = 191;
constexpr int32_t kSupportLeaveKind = 192;
constexpr float kSupportEnterSpeed = 1.5f;
constexpr float kSupportLeaveSpeed = 2.5f;
constexpr int32_t kHenchmanIdleAnimation = 8;

// Yields null while no rules are loaded. CombatCell accepts that null and answers with its
// fallback, so code that reads through it needs no check of its own.
const C2DA* CombatRulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// A cell of a table row read by column number; `fallback` when the row, the column or the value is missing.
int32_t CombatCell(const C2DA* pTable, int32_t row, int32_t column, int32_t fallback)
{
    // The lookup writes into this local, and a failed lookup returns the fallback itself, so
    // whatever a failed read left here never reaches the caller.
    int32_t value = fallback;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount() || column >= pTable->GetColumnCount() ||
        !pTable->GetIntByIndex(row, column, value))
        return fallback;
    return value;
}

// A missing timer reads as 0. HenchmanLeaveCombat therefore compares its two readings before it
// subtracts them.
uint64_t WorldTime()
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    return pTimer != nullptr ? pTimer->GetTime() : 0;
}

// Works through a game effect made from row 35 with its first integer set to 1, and does nothing
// when there is no campaign or no effect comes back. HenchmanEnterCombat heals the companion
// separately afterwards.
void ReviveCompanion(CCreature& creature)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(kFormRevivalRow, 1) : nullptr)
    {
        pEffect->m_aIntegers[0] = 1;
        creature.ApplyEffect(pEffect, 0, 0);
    }
}

// Drops the height difference so the creature turns level. When both stand on the same x and y
// there is no direction to normalize, and the facing is left as it was.
void FaceTowards(CCreature& creature, const Vector& point)
{
    Vector toward = point - creature.GetPosition();
    toward.z = 0.0f;
    if (toward.x != 0.0f || toward.y != 0.0f)
        creature.SetFacingImmediate(Vector::Normalize(toward));
}
} // namespace henchmen_combat_detail

using namespace henchmen_combat_detail;

bool CPlayerCreature::IsHenchmanModeAllowed(int32_t index, uint32_t mode) const
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return false;
    return IsCombatModeAllowed(mode, m_aHenchmanRecords[index].m_nCombatModeType);
}

// The order matters. Leaving reads the status to clear from the record's mode, so the old mode
// must still be stored at that moment; entering then applies the new row. Passing 1 keeps a combat
// form in place during the change. Setting the mode already held does nothing, so the running
// setup and its start time are undisturbed.
void CPlayerCreature::SetHenchmanRow(int32_t index, uint16_t mode)
{
    if (index < 0 || index >= kHenchmanSlotCount || m_aHenchmanRecords[index].m_nCombatMode == mode)
        return;
    HenchmanLeaveCombat(index, 1);
    m_aHenchmanRecords[index].m_nCombatMode = mode;
    HenchmanEnterCombat(index);
}

// Runs in two stages: it may first replace the selected companion by its combat form, then it
// applies the combat table row to whoever now stands in the slot. HenchmanLeaveCombat undoes both.
// An unavailable companion, one whose state is not 1, one without an object or one not in combat
// is left untouched.
void CPlayerCreature::HenchmanEnterCombat(int32_t index)
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return;
    {
        const CHenchmanRecord& record = m_aHenchmanRecords[index];
        // Subtype 0 reads the first pair of availability and state fields, a nonzero subtype the
        // second pair.
        const bool available = record.m_nCurSubtype == 0 ? record.m_nAvailable != 0 : record.m_nAvailable2 != 0;
        const uint8_t state = record.m_nCurSubtype == 0 ? record.m_nState : record.m_nState2;
        CCreature* pCreature = GetHenchmanObject(index);
        if (!available || state != 1 || pCreature == nullptr || pCreature->m_bInCombat == 0)
            return;
    }

    // The combat form stands in for the selected companion while the fight lasts.
    if (index == m_nActiveHenchman && m_nSwapHenchman == kNoHenchman)
    {
        const CHenchmanRecord& record = m_aHenchmanRecords[index];
        CQorString cell;
        int32_t form = -1;
        const C2DA* pTable = CombatRulesTable(kFormHenchmanTable);
        // An empty cell means no form: the number is not read then, and form stays at -1, which
        // fails the range test below.
        if (pTable != nullptr && pTable->GetString(index, record.m_nCurSubtype == 1 ? "CombatSubType1"
                                                                                  : "CombatSubType0", cell) &&
            !cell.IsEmpty())
            pTable->GetInt(index, record.m_nCurSubtype == 1 ? "CombatSubType1" : "CombatSubType0", form);
        // A row that names the companion itself causes no swap, and neither does a number outside
        // the slots.
        if (form >= 0 && form < kHenchmanSlotCount && form != index)
        {
            // Position and orientation are copied into the request before the dismissal, because
            // the object may not be usable afterwards. The pointer was found non-null at the top
            // of the method.
            CCreature* pOld = GetHenchmanObject(index);
            CHenchmanSpawnRequest request;
            request.m_nIndex = form;
            request.m_vPoint = pOld->GetPosition();
            request.m_vOrientation = pOld->GetOrientation();
            request.m_bForce = 1;
            // Remembered so that the companion can be brought back in the same subtype, both by
            // HenchmanLeaveCombat and by the fallback below when the form does not appear.
            m_nSwapSubtype = record.m_nCurSubtype;
            SetStatus(kStatusFormChange, 1, -1, 2.0f);
            DismissHenchman(index);
            SetStatus(kStatusFormChange, 0, -1, 2.0f);
            // Marks the swap as pending before the form is spawned; the failure branch has to take
            // it back. The cast loses nothing, since the index has passed the slot range check.
            m_nSwapHenchman = uint8_t(index);
            CCreature* pForm = SpawnHenchman(request) != 0 ? GetHenchmanObject(form) : nullptr;
            if (pForm != nullptr)
            {
                if (!pForm->IsActive())
                {
                    pForm->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
                    pForm->Activate();
                }
                if (CArea* pArea = pForm->GetArea())
                    pForm->SetRoomIndex(pArea->GetRoomIndexAtPoint(pForm->GetPosition()));
                // A form that fell in an earlier fight is raised, healed and cleared of its
                // defeated mark before it takes over.
                if (pForm->IsDead())
                {
                    ReviveCompanion(*pForm);
                    HealHenchman(form);
                    m_aHenchmanRecords[form].m_bDefeated = 0;
                }
                FadeInHenchman(*pForm);
                m_nActiveHenchman = form;
                // From here on the method works on the form: its object, its record and the combat
                // mode stored in that record, not those of the companion it replaced.
                index = form;
            }
            else
            {
                // No form came: the companion comes back as it was, and nothing is left to swap back.
                request.m_nIndex = index;
                request.m_nSubtype = m_nSwapSubtype;
                SpawnHenchman(request);
                m_nSwapHenchman = kNoHenchman;
            }
        }
    }

    CCreature* pCompanion = GetHenchmanObject(index);
    if (pCompanion == nullptr)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[index];
    const C2DA* pModes = CombatRulesTable(kCombatTable);
    const int32_t row = int32_t(record.m_nCombatMode);
    // The current value is passed as the fallback in these four reads, so a missing row or cell
    // leaves that setting as it is.
    pCompanion->GetAI()->SetFaction(CombatCell(pModes, row, kColumnFaction, pCompanion->GetAI()->GetFaction()));
    pCompanion->SetCombatTemplate(CombatCell(pModes, row, kColumnTemplate, pCompanion->m_nCombatTemplate));
    pCompanion->m_Targeting.SetMode(CombatCell(pModes, row, kColumnTargeting, pCompanion->m_Targeting.GetMode()));
    pCompanion->m_nCombatTeam = int16_t(CombatCell(pModes, row, kColumnValue, pCompanion->m_nCombatTeam));
    // All slots are cleared first, so at most one is 1 afterwards: the one the row names. A
    // missing cell gives -1 and leaves them all at 0.
    std::fill(std::begin(pCompanion->m_afScriptCombatValues), std::end(pCompanion->m_afScriptCombatValues), 0.0f);
    const int32_t scriptValue = CombatCell(pModes, row, kColumnScriptValue, -1);
    if (scriptValue >= 0 && scriptValue < CCreature::kScriptCombatValues)
        pCompanion->m_afScriptCombatValues[scriptValue] = 1.0f;

    // Without a status in the row the companion readies its style weapon. With one, the status is
    // set here and cleared by HenchmanLeaveCombat, which reads the same cell again.
    const int32_t status = CombatCell(pModes, row, kColumnStatus, -1);
    if (status == -1)
        pCompanion->UpdateStyleWeapon(0);
    else
        pCompanion->SetStatus(status, 1, -1, 2.0f);
    if (status == kStatusSupport)
    {
        // The companion stands aside and lends the player its support effect.
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        if (CGameEffect* pEffect =
                pCampaign != nullptr ? pCampaign->CreateGameEffect(record.m_nSupportEffect, record.m_nSupportEffectParam)
                                     : nullptr)
        {
            // The creator id is the key by which HenchmanLeaveCombat finds this effect on the
            // player and removes it. Without it the effect would outlast the stance.
            pEffect->SetCreator(pCompanion->GetObjectId());
            pEffect->m_nSubtype = uint16_t(pEffect->m_nSubtype | kSupportEffectFlag);
            ApplyEffect(pEffect, 0, 0);
        }
        // Blocking ends before the stance animation is queued, so the two do not overlap.
        if (pCompanion->HasStatus(kStatusBlocking))
            pCompanion->EndStatus17();
        FaceTowards(*pCompanion, GetPosition());
        pCompanion->ApplyBehaviorRow(pCompanion->m_nNeutralBehavior);
        PlayHenchmanSupportAnimation(1, *pCompanion);
        // Looked up first so that entering the stance again does not lay a second crust on the
        // companion.
        if (CCrustEffect::Find(pCompanion->GetObjectId(), kSupportCrust) == nullptr)
            CCrustEffect::Create(kSupportCrust, pCompanion->GetObjectId(), 3, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
        pCompanion->DetachStyleWeapons();
    }

    // The start time and the setup mark belong together: HenchmanLeaveCombat reads the time only
    // while the mark is set.
    m_nHenchmanCombatStart = WorldTime();
    m_bHenchmanCombatSetup = 1;
    // A fighting companion can fall.
    pCompanion->SetMinHealth(0);
    pCompanion->SetFlagBits(kFightingCompanionFlag, 0);
    // The companion keeps its fighting pose when the fight lets go of it, unless its stance says otherwise.
    if (pCompanion->m_pAnimQueue != nullptr)
        pCompanion->m_pAnimQueue->m_nReturnAnimation = -1;
}

// With keepSwap nonzero the companion or form stays where it is, as SetHenchmanRow needs; with 0 a
// form gives way to the companion it replaced. Without an object in the slot nothing is undone or
// counted.
void CPlayerCreature::HenchmanLeaveCombat(int32_t index, int32_t keepSwap)
{
    CCreature* pCompanion = GetHenchmanObject(index);
    if (pCompanion == nullptr)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[index];
    std::fill(std::begin(pCompanion->m_afScriptCombatValues), std::end(pCompanion->m_afScriptCombatValues), 0.0f);
    if (pCompanion->HasStatus(kStatusSupport) && keepSwap != 0)
        PlayHenchmanSupportAnimation(0, *pCompanion);
    // Acts on the player's own effect list, where the support effect was applied, and matches by
    // the creator id set on entry.
    GetEffects()->RemoveEffectsByCreator(pCompanion->GetObjectId());
    CCrustEffect::Remove(pCompanion->GetObjectId(), kSupportCrust, 1);
    const int32_t status = CombatCell(CombatRulesTable(kCombatTable), int32_t(record.m_nCombatMode), kColumnStatus, -1);
    if (status != -1)
        pCompanion->SetStatus(status, 0, -1, 2.0f);

    if (m_nSwapHenchman != kNoHenchman && keepSwap == 0 && index == m_nActiveHenchman)
    {
        // The fight is over: the companion the combat form replaced comes back where the form stands.
        const int32_t back = m_nSwapHenchman;
        CHenchmanSpawnRequest request;
        request.m_nIndex = back;
        request.m_nSubtype = m_nSwapSubtype;
        request.m_vPoint = pCompanion->GetPosition();
        request.m_vOrientation = pCompanion->GetOrientation();
        request.m_bForce = 1;
        // The form is healed while it still holds its slot. The slot is then emptied and the
        // object deactivated before the companion is spawned at the same spot.
        HealHenchman(index);
        m_aHenchmen[index] = kInvalidObjectId;
        pCompanion->Deactivate(0);
        SpawnHenchman(request);
        if (CCreature* pBack = GetHenchmanObject(back))
        {
            // The two status tests ask about the player, not the companion: while the player is
            // dying or dead, an inactive companion is not woken.
            if (!pBack->IsActive() && !HasStatus(kFightStatusDead) && !HasStatus(kFightStatusDying))
            {
                pBack->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
                pBack->Activate();
            }
            FadeInHenchman(*pBack);
            pBack->ReturnToIdle(0);
        }
        m_nActiveHenchman = back;
        m_nSwapHenchman = kNoHenchman;
        // The final flag change must reach the returned companion. The index still names the form,
        // so the fighting time below goes to the form's record.
        pCompanion = GetHenchmanObject(back);
    }

    // Only the time of a fight the companion entered counts, and only once.
    if (m_bHenchmanCombatSetup != 0)
    {
        const uint64_t now = WorldTime();
        // The readings are unsigned, so a clock that went back or is missing would wrap to a huge
        // span. The difference is scaled by a millionth: 2,500,000 adds 2.5.
        if (now > m_nHenchmanCombatStart)
            m_aHenchmanRecords[index].m_fCombatTime += float(double(now - m_nHenchmanCombatStart) * 0.000001);
        m_bHenchmanCombatSetup = 0;
    }
    if (pCompanion != nullptr)
        pCompanion->SetFlagBits(kFightingCompanionFlag, 1);
}

// Does nothing for a dying or dead companion or one without a queue. The style is filled in only
// when the current slot holds one; otherwise the entry keeps its defaults.
void CPlayerCreature::PlayHenchmanSupportAnimation(int32_t enter, CCreature& companion)
{
    CCombatAnimQueue* pQueue = companion.m_pAnimQueue.get();
    if (companion.HasStatus(kFightStatusDead) || companion.HasStatus(kFightStatusDying) || pQueue == nullptr)
        return;
    CAnimQueueEntry entry;
    entry.m_nKind = enter != 0 ? kSupportEnterKind : kSupportLeaveKind;
    const int32_t style = companion.GetCurrentStyleIndex();
    if (const CStyleDescriptor* pStyle = companion.GetStyleIdAt(style) >= 0 ? companion.GetCurrentStyleDescriptor()
                                                                           : nullptr)
    {
        entry.m_nStyle = pStyle->m_nStyleId;
        entry.m_nStyleLevel = uint8_t(pStyle->m_nStyleLevel);
    }
    entry.m_fSpeed = enter != 0 ? kSupportEnterSpeed : kSupportLeaveSpeed;
    // Entering clears the queue so the stance does not wait behind older moves. Leaving keeps the
    // queue and sets the idle animation to return to, replacing the -1 stored when combat was
    // entered.
    if (enter != 0)
        pQueue->Flush(0, 0);
    else
        pQueue->m_nReturnAnimation = kHenchmanIdleAnimation;
    pQueue->QueueEntry(&entry, 0);
}
