/*
 * Runs the course of a fight in a trigger's area, from creatures joining and leaving to the
 * release of the fighters. Joining, leaving, a changed hold or a start request lead to
 * SetCombatState or StartCombat, which test the participant list for hostile pairs. StartCombat
 * and FinishCombat bracket the fight, and EndCombat serves both: with m_bFighting set it begins
 * the fight proper, with it clear it lets the participants go. So m_bFighting must hold its new
 * value before EndCombat runs. Steps that must wait are posted to the owner trigger as delayed
 * script events.
 */
#include "world/triggercombatarea.h"

#include "base/resgff.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/animqueuering.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "render/screentext.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "world/trigger.h"

namespace
{
// Creature statuses the ending of a fight reads and sets on the player.
constexpr int kStatusDyingParticipant = 8;
// While the player has this status and the owner has no ending script, FinishCombat changes
// nothing but kStatusFightOver and asks to be tried again.
constexpr int kStatusFinishHeld = 29;
// Makes FinishCombat put the ending off with a delayed event, whether or not the owner has an
// ending script.
constexpr int kStatusEndingHold = 72;
constexpr int kStatusEndingWait = 74;
// Set on the player by FinishCombat when the ending is put off; nothing in this file reads it
// back.
constexpr int kStatusFightOver = 84;
// Looked for on the creature that leaves, not just on the player: RemoveParticipant then leaves
// the area on although no hostile pair remains.
constexpr int kStatusKeepsAreaOn = 97;
// Faction reputation below which a participant counts towards the reward weight.
constexpr int32_t kFriendlyReputation = 50;
constexpr uint32_t kPlayerStartDelayMs = 500;
constexpr uint32_t kFinishRetryDelayMs = 3000;
constexpr uint32_t kIntroductionEndDelayMs = 4500;

// Null both for an id that finds no object and for an object that is not a creature, so callers
// need a single test.
CCreature* CreatureOfId(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool IsPlayerId(uint32_t id)
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pPlayer != nullptr && pPlayer->GetObjectId() == id;
}

bool PlayerInCombatMode()
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pPlayer != nullptr && pPlayer->m_bInCombat != 0;
}

} // namespace

// Loading does not switch the area on: "CombatActive" lands in the start request, and
// ApplyStartRequest acts on it later. A field that is absent takes the default given here, so
// refresh and reward-active start at 1 and the other integers at 0.
void CTriggerCombatArea::Load(CResGFF& gff, CResStruct& trigger, int32_t tableValue)
{
    m_nStartRequest = gff.ReadFieldByte(&trigger, "CombatActive", nullptr, 0);
    m_nCombatMusicState = gff.ReadFieldInt(&trigger, "CombatMusicState", nullptr, 0);
    m_Rewards.m_nRewardXP = gff.ReadFieldInt(&trigger, "RRewardXP", nullptr, 0);
    m_Rewards.m_nRewardSilver = gff.ReadFieldInt(&trigger, "RRewardSilver", nullptr, 0);
    m_Rewards.m_nRewardTreasure = gff.ReadFieldInt(&trigger, "RRewardTreasure", nullptr, 0);
    m_Rewards.m_sRewardPUpClass = gff.ReadFieldString(&trigger, "RRewardPUpClass", nullptr, CQorString());
    m_Rewards.m_nRewardPUpChance = gff.ReadFieldInt(&trigger, "RRewardPUpChance", nullptr, 0);
    m_Rewards.m_nRewardWeight = gff.ReadFieldInt(&trigger, "RRewardWeight", nullptr, 0);
    m_Rewards.m_bRewardRefresh = gff.ReadFieldInt(&trigger, "RRewardRefresh", nullptr, 1);
    m_Rewards.m_nRewardWOver = gff.ReadFieldInt(&trigger, "RRewardWOver", nullptr, 0);
    m_Rewards.m_bRewardActive = gff.ReadFieldInt(&trigger, "RRewardActive", nullptr, 1);
    m_fInitialCameraAngle = gff.ReadFieldFloat(&trigger, "InitialCamAngle", nullptr, kDefaultCameraAngle);
    m_nTableValue = tableValue;
}

void CTriggerCombatArea::Save(CResGFF& gff, CResStruct& trigger) const
{
    gff.WriteFieldByte(&trigger, 1, "CombatArea");
    // A running area is saved as active, so it switches on again after loading.
    const int32_t active = m_nStartRequest != 0 ? m_nStartRequest : m_bOn;
    // A pending request wins over the running state: request 0 with the area on writes 1, and
    // request 0 with the area off or armed writes nothing, which loads as 0 again.
    if (active != 0)
        gff.WriteFieldByte(&trigger, uint8_t(active), "CombatActive");
    gff.WriteFieldInt(&trigger, m_nCombatMusicState, "CombatMusicState");
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardXP, "RRewardXP", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardSilver, "RRewardSilver", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardTreasure, "RRewardTreasure", 0);
    if (!m_Rewards.m_sRewardPUpClass.IsEmpty())
        gff.WriteFieldString(&trigger, m_Rewards.m_sRewardPUpClass, "RRewardPUpClass");
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardPUpChance, "RRewardPUpChance", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardWeight, "RRewardWeight", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_bRewardRefresh, "RRewardRefresh", 1);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardWOver, "RRewardWOver", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_bRewardActive, "RRewardActive", 1);
    // The angle is written as it is: cutting it to a whole number of 0..255 degrees would turn 300.5 into 44.
    gff.WriteFloatUnlessDefault(&trigger, m_fInitialCameraAngle, "InitialCamAngle", kDefaultCameraAngle);
}

void CTriggerCombatArea::ApplyStartRequest()
{
    if (m_nStartRequest == 0)
        return;
    // Cleared before the switch, so a second call does nothing and a save made from then on goes
    // by m_bOn. Whatever nonzero value was stored, the area is switched to state 1.
    m_nStartRequest = 0;
    SetCombatState(1);
}

CTrigger* CTriggerCombatArea::Owner() const
{
    CGameObject* pObject = GameObjectServices::FindObject(m_nOwnerId);
    return pObject != nullptr ? pObject->AsTrigger() : nullptr;
}

void CTriggerCombatArea::PostToOwner(uint16_t type, uint32_t delayMs) const
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    // Tested before the event is allocated, so without an AI master nothing is leaked; the event
    // is simply not posted.
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = type;
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, delayMs, m_nOwnerId, m_nOwnerId, AI_EVENT_SCRIPT_EVENT, payload);
}

void CTriggerCombatArea::RunCombatScript(int32_t kind)
{
    CTrigger* pOwner = Owner();
    CQorString name;
    // The start and stop scripts are the area's own and run even when the owner is not found. The
    // two sub-combat scripts come from the owner's script slots, so without an owner the name
    // stays empty and nothing runs.
    if (kind == kScriptStart || kind == kScriptStop)
    {
        const CResRef& script = kind == kScriptStart ? m_StartScript : m_StopScript;
        if (script.IsValid())
            name = CQorString(script.GetTerminated().m_sName);
    }
    else if (pOwner != nullptr)
    {
        const CResRef* pScript =
            pOwner->GetScript(kind == kScriptSubCombatStart ? SCRIPT_EVENT_ON_SUB_COMBAT_START : SCRIPT_EVENT_ON_SUB_COMBAT_END);
        if (pScript != nullptr && pScript->IsValid())
            name = CQorString(pScript->GetTerminated().m_sName);
    }
    if (name.IsEmpty())
        return;
    if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
        pMachine->RunScript(name.CStr(), m_nOwnerId, 1);
}

void CTriggerCombatArea::SetCombatState(int32_t state)
{
    // The old flags are kept because both are overwritten before the transition is chosen; scripts
    // run from here already see the new state. Going from on to 2, for example, has m_bArmed set
    // by the time EndCombat asks whether it may open the leave gate.
    const bool wasOn = m_bOn != 0;
    const bool wasArmed = m_bArmed != 0;
    m_bOn = state == 1 ? 1 : 0;
    m_bArmed = state == 2 ? 1 : 0;
    if (wasOn && m_bOn == 0)
    {
        RunCombatScript(kScriptStop);
        FinishCombat();
    }
    else if (!wasOn && m_bOn != 0)
    {
        // Starting takes the plain hostile rule or a hold. A neutral pair with a dying creature
        // can keep an area engaged through IsEngaged, but it does not start a fight here. An area
        // with neither stays on and waits for AddParticipant.
        if (HasHostileParticipants(false) || m_nHold != 0)
        {
            RunCombatScript(kScriptStart);
            StartCombat();
        }
    }
    else if (!wasOn && m_bOn == 0 && wasArmed && m_bArmed == 0)
        SetLeaveAllowed(1);
}

void CTriggerCombatArea::SetHold(int32_t hold)
{
    const int32_t old = m_nHold;
    // Stored before IsEngaged is asked, since that reads m_nHold: with the old value still in
    // place the area would count as engaged and never switch off here. Setting a hold starts
    // nothing by itself.
    m_nHold = hold;
    if (old != 0 && hold == 0 && !IsEngaged())
        SetCombatState(0);
}

void CTriggerCombatArea::SetLeaveAllowed(int32_t allowed)
{
    // The condition covers both tests: 5 on an unarmed area stores 1, 5 on an armed one stores 0.
    // SetCombatState therefore clears m_bArmed before it calls this to open the gate.
    m_bLeaveAllowed = allowed != 0 && m_bArmed == 0 ? 1 : 0;
}

uint32_t CTriggerCombatArea::GetParticipant(int32_t index) const
{
    return index >= 0 && index < m_aParticipants.GetCount() ? m_aParticipants[index] : 0xFFFFFFFFu;
}

bool CTriggerCombatArea::IsParticipant(uint32_t objectId) const
{
    return m_aParticipants.IndexOf(objectId) >= 0;
}

bool CTriggerCombatArea::HasPlayerParticipant() const
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pPlayer != nullptr && IsParticipant(pPlayer->GetObjectId());
}

bool CTriggerCombatArea::HasHostileParticipants(bool extended) const
{
    // Counts ids, not creatures: two ids of which one no longer finds a creature pass this test,
    // and the loops then skip the pair and answer false.
    const int32_t count = m_aParticipants.GetCount();
    if (count < 2)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        CCreature* a = CreatureOfId(m_aParticipants[i]);
        if (a == nullptr)
            continue;
        // Starts after i, so each pair is rated once, by the creature that joined earlier. With
        // participants A, B, C the pairs are A-B, A-C and B-C; B's view of A is not asked.
        for (int32_t j = i + 1; j < count; ++j)
        {
            CCreature* b = CreatureOfId(m_aParticipants[j]);
            if (b == nullptr)
                continue;
            const int32_t relation = a->ClassifyTarget(b, 0);
            if (relation == CCreature::kRelationHostile)
                return true;
            // A dying participant still holds the fight with a neutral one while both are about.
            if (extended && relation == 0 &&
                (a->HasStatus(kStatusDyingParticipant) || b->HasStatus(kStatusDyingParticipant)) && a->IsActive() &&
                b->IsActive())
                return true;
        }
    }
    return false;
}

bool CTriggerCombatArea::IsEngaged() const
{
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    // Without a player this is false, so the extended rule applies.
    const bool plain = pPlayer != nullptr && pPlayer->m_bPlainHostileRule != 0;
    return m_nHold != 0 || HasHostileParticipants(!plain);
}

void CTriggerCombatArea::AddParticipant(uint32_t objectId)
{
    if (IsParticipant(objectId))
        return;
    m_aParticipants.Add(objectId);
    AddScreenText("PARTICIPANT ADDED", 5, 4, 3.0f);
    bool postedStart = false;
    if (IsPlayerId(objectId))
    {
        m_bPlayerAbsent = 0;
        // An area that is off still records who is inside, so a later SetCombatState(1) finds the
        // participants already there.
        if (m_bOn == 0)
            return;
        // The player walking in outside combat mode gets half a second before the fight begins.
        if (HasHostileParticipants(false) && !PlayerInCombatMode())
        {
            PostToOwner(kEventStartFight, kPlayerStartDelayMs);
            postedStart = true;
        }
    }
    if (m_bOn == 0 || !HasHostileParticipants(false))
        return;
    // Shut as soon as hostiles meet, ahead of the returns below, so the gate is closed even while
    // the player's delayed start is pending or the companion waits.
    m_bLeaveAllowed = 0;
    if (postedStart)
        return;
    // The player's companion arriving ahead of the player does not start a fight the player is not in.
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    uint32_t henchmanId = 0xFFFFFFFFu;
    if (pPlayer != nullptr)
        pPlayer->GetActiveHenchmanId(&henchmanId);
    const bool henchman = henchmanId != 0xFFFFFFFFu && henchmanId == objectId;
    // The companion is held back only when all of this is true: no cutscene, no fight running, the
    // player outside combat mode and not yet a participant. When the player then joins, the
    // hostile test runs again and the fight can start.
    if (henchman && !GameObjectServices::InCutscene() && m_bFighting == 0 && !PlayerInCombatMode() &&
        !HasPlayerParticipant())
        return;
    // Also reached when a fight is already running; StartCombat then brings the newcomer into
    // combat and stops before the introduction.
    StartCombat();
}

void CTriggerCombatArea::RemoveParticipant(uint32_t objectId)
{
    const int32_t index = m_aParticipants.IndexOf(objectId);
    if (index < 0)
        return;
    AddScreenText("PARTICIPANT REMOVED", 5, 5, 3.0f);
    // Taken off the list before IsEngaged is asked, so a leaver who was half of the last hostile
    // pair no longer keeps the area on.
    m_aParticipants.RemoveAt(index);
    CCreature* pCreature = CreatureOfId(objectId);
    if (!IsEngaged() && !(pCreature != nullptr && pCreature->HasStatus(kStatusKeepsAreaOn)))
        SetCombatState(0);
    // An id without a creature has still been removed and may have switched the area off; only the
    // steps that need the creature are skipped.
    if (pCreature == nullptr)
        return;
    CTriggerIdList& triggers = pCreature->m_TriggerIds;
    // The id list is told whose it is before it is queried; EndCombat does the same.
    triggers.m_nOwnerId = objectId;
    // A fighter that walks out dying keeps its effects until its death has played out.
    if (!triggers.IsParticipantOfCombatTrigger(1))
        pCreature->LeaveCombat(1);
    if (IsPlayerId(objectId))
        m_bPlayerAbsent = 1;
}

void CTriggerCombatArea::SuspendParticipants(int32_t suspend) const
{
    for (const uint32_t id : m_aParticipants)
    {
        if (CCreature* pCreature = CreatureOfId(id))
            pCreature->SetCombatAISuspended(suspend);
    }
    // The input follows the AI hold only when the player is a participant, so a fight among other
    // creatures leaves the player's input alone.
    if (!HasPlayerParticipant())
        return;
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->SetCombatAreaInput(suspend);
}

void CTriggerCombatArea::StartCombat()
{
    const bool playerTakesPart = HasPlayerParticipant();
    // A copy: entering combat may change who takes part.
    const CQorArrayList<uint32_t> participants = m_aParticipants;
    for (const uint32_t id : participants)
    {
        if (CCreature* pCreature = CreatureOfId(id))
        {
            pCreature->EnterCombat();
            pCreature->SetModelsFlag(playerTakesPart ? 0u : 1u);
        }
    }
    // A repeated start ends here: the participants have entered combat again, but the introduction
    // and the reward setup happen once per fight.
    if (m_bFighting != 0)
        return;
    m_bFighting = 1;
    m_bLeaveAllowed = 0;
    CTrigger* pOwner = Owner();
    const CResRef* pIntroduction = pOwner != nullptr ? pOwner->GetScript(SCRIPT_EVENT_ON_SUB_COMBAT_START) : nullptr;
    if (pIntroduction != nullptr && pIntroduction->IsValid())
    {
        // The introduction runs with the fighters held; its end comes back as event 42.
        SuspendParticipants(1);
        RunCombatScript(kScriptSubCombatStart);
        return;
    }
    // No introduction to wait for: with m_bFighting at 1 this goes straight to weighing the
    // rewards.
    EndCombat();
}

void CTriggerCombatArea::EndCombat()
{
    CTrigger* pOwner = Owner();
    auto hasScript = [pOwner](int32_t slot) {
        const CResRef* pScript = pOwner != nullptr ? pOwner->GetScript(slot) : nullptr;
        return pScript != nullptr && pScript->IsValid();
    };
    // Lets the fighters go only if the matching script exists, because StartCombat and
    // FinishCombat suspend them in just that case. m_bFighting tells which of the two scripts has
    // been played.
    if ((m_bFighting != 0 && hasScript(SCRIPT_EVENT_ON_SUB_COMBAT_START)) ||
        (m_bFighting == 0 && hasScript(SCRIPT_EVENT_ON_SUB_COMBAT_END)))
        SuspendParticipants(0);
    if (m_bFighting != 0)
    {
        // The fight proper: the rewards are weighed by the participants the player's side is not friends with.
        if (m_Rewards.m_nRewardWOver == 0)
        {
            CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
            const int32_t playerFaction = pPlayer != nullptr ? pPlayer->GetAI()->GetFaction() : 0;
            int32_t weight = 0;
            for (const uint32_t id : m_aParticipants)
            {
                CCreature* pCreature = CreatureOfId(id);
                if (pCreature == nullptr || g_pRules == nullptr)
                    continue;
                if (g_pRules->GetFactions().GetReputation(pCreature->GetAI()->GetFaction(), playerFaction) <
                    kFriendlyReputation)
                    ++weight;
            }
            // Counts reputations below 50: participants at 10, 49, 50 and 100 give a weight of 2.
            // A nonzero m_nRewardWOver skips the count and keeps the stored weight. This comes
            // before Setup so that the rewards are set up with the new weight in place.
            m_Rewards.m_nRewardWeight = weight;
        }
        if (m_Rewards.m_bRewardRefresh != 0)
            m_Rewards.Setup(pOwner);
        return;
    }
    // No fight left: the participants that no other fight holds leave combat and the area lets them go.
    const CQorArrayList<uint32_t> participants = m_aParticipants;
    // Walks a copy, since leaving combat could change the list. A creature still engaged in
    // another trigger's area is passed over and stays in combat.
    for (const uint32_t id : participants)
    {
        CCreature* pCreature = CreatureOfId(id);
        if (pCreature == nullptr)
            continue;
        CTriggerIdList& triggers = pCreature->m_TriggerIds;
        triggers.m_nOwnerId = id;
        if (triggers.CountOtherEngagedCombatTriggers(m_nOwnerId) != 0)
            continue;
        pCreature->LeaveCombat(0);
        pCreature->SetModelsFlag(0);
    }
    if (m_bArmed == 0)
        m_bLeaveAllowed = 1;
    if (CCombat* pCombat = CCombatAI::GetCombatManager())
    {
        if (CCutsceneMoveQueue* pMoves = pCombat->GetCutsceneMoves())
            pMoves->Clear();
    }
    // Posted with no delay, but through the event queue, so the trigger handles it as an event of
    // its own and not inside this call.
    PostToOwner(kEventCombatEnd, 0);
}

void CTriggerCombatArea::FinishCombat()
{
    // Switching off an area that never came to a fight ends here, and so does a late retry after
    // the fight has already been finished.
    if (m_bFighting == 0)
        return;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    auto playerHas = [pPlayer](int status) { return pPlayer != nullptr && pPlayer->HasStatus(status); };
    auto setPlayer = [pPlayer](int status, int on) {
        if (pPlayer != nullptr)
            pPlayer->SetStatus(status, on, -1, 2.0f);
    };
    CTrigger* pOwner = Owner();
    const CResRef* pEnding = pOwner != nullptr ? pOwner->GetScript(SCRIPT_EVENT_ON_SUB_COMBAT_END) : nullptr;
    if (pEnding != nullptr && pEnding->IsValid())
    {
        // Cleared first, so that the next EndCombat takes the releasing branch and, finding the
        // ending script, lets go the fighters suspended here.
        m_bFighting = 0;
        SuspendParticipants(1);
        // With the hold status on the player the ending script is not run now; event 45 is posted
        // for 3 seconds later in its place, with the fighters still suspended.
        if (!playerHas(kStatusEndingHold))
        {
            RunCombatScript(kScriptSubCombatEnd);
            return;
        }
        setPlayer(kStatusFightOver, 1);
        setPlayer(kStatusEndingWait, 0);
        PostToOwner(kEventSubCombatEnd, kFinishRetryDelayMs);
        RestoreTemporaryStyle();
        return;
    }
    // m_bFighting stays set on this path, unlike the others: the retry calls for FinishCombat
    // again, which would return at its first test if the flag were clear.
    if (playerHas(kStatusFinishHeld))
    {
        setPlayer(kStatusFightOver, 1);
        PostToOwner(kEventRetryFinish, kFinishRetryDelayMs);
        return;
    }
    // Neither status stands in the way, so the area is released within this call.
    if (!playerHas(kStatusEndingHold) && !playerHas(kStatusEndingWait))
    {
        m_bFighting = 0;
        EndCombat();
        return;
    }
    if (PlayerInCombatMode())
        setPlayer(kStatusFightOver, 1);
    // The release is left to a later event, 4.5 seconds on. With the flag clear, an EndCombat
    // called then lets the participants go and does not weigh the rewards anew.
    m_bFighting = 0;
    setPlayer(kStatusEndingWait, 0);
    PostToOwner(kEventEndIntroduction, kIntroductionEndDelayMs);
    RestoreTemporaryStyle();
}

void CTriggerCombatArea::RestoreTemporaryStyle() const
{
    // The player's last style change says which style to go back to and which effect charged for the one taken.
    if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
        pPlayer->RestorePreCombatStyle();
}
