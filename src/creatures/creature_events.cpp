// Events the AI event queue delivers to a creature: script situations, script events (perception,
// damage, conversation, spawn, death, user-defined, clicks, blocking), forced actions, destruction and
// model changes, and the corpse fade that death schedules.
#include "creatures/creature.h"
#include "creatures/reachrule.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/dyingtypetable.h"
#include "combat/rules.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/objectstorage.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "scene/scene.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"
#include "world/area.h"
#include "world/trigger.h"
#include "script/scriptevent.h"

namespace
{
// Queued events enter through EventHandler, which takes the payload out, passes it to the matching
// handler and frees what is left. Script events mostly record who or what caused them and then run
// a script slot, while conversation events may first be posted again until the voice-over is
// ready. A death runs in two stages: the death event can schedule a fade, and the later dead event
// either schedules one, keeps the earlier one or posts a model change to a body bag. That model
// change comes back through EventHandler and swaps the body.
constexpr int32_t kEventDestroy = 3;
constexpr uint16_t kScriptEventConversation = 7;
constexpr uint16_t kScriptEventDeath = 10;
constexpr uint16_t kScriptEventDead = 39;
constexpr uint16_t kScriptEventHandOver = 44;
constexpr int kStatusNoCorpseFade = 57;
constexpr int32_t kHeadlessBody = 7;
constexpr int32_t kAnimModelChange = 220;
constexpr uint32_t kBodyBagDelayMs = 6000;

// Only a voice-over pair the object's AI part holds can keep a conversation waiting: until its sound bank
// exists and has been activated, the lines could not be played.
bool VoiceOverReady(CGameObject* pObject)
{
    // An object with no AI part or no voice bank pair has nothing to wait for and counts as ready.
    const CGameObject_AI* pAI = pObject != nullptr ? pObject->GetAI() : nullptr;
    if (pAI == nullptr || pAI->m_pVoiceBank == nullptr)
        return true;
    const CSB* pBank = pAI->m_pVoiceBank->pBank;
    return pBank != nullptr && pBank->m_bActivated != 0;
}

// The timer's value is divided by 1000 to get milliseconds; without a timer the time is 0.
uint32_t GameTimeMs()
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    return pTimer != nullptr ? uint32_t(pTimer->GetTime() / 1000u) : 0u;
}

// Whether the clicking player reaches the clicked creature: both in one area, no wall between them at
// chest height, and the creature within the reach rule's distance of a creature.
bool IsClickedWithinReach(CCreature* pClicked, CGameObject* pPlayer)
{
    CArea* pArea = pClicked->GetArea();
    if (pArea == nullptr || pPlayer->GetArea() != pArea)
        return false;
    const Vector from = pPlayer->GetPosition();
    const Vector to = pClicked->GetPosition();
    Vector hit;
    // Both ends are raised by 1.0 so that the test runs above the feet; a result of 0 means the
    // line is blocked.
    if (pArea->GetNearestWalkmeshIntersection(from + Vector{0, 0, 1.0f}, to + Vector{0, 0, 1.0f}, &hit) == 0)
        return false;
    return ReachRule::Reaches(ReachRule::HorizontalDistanceSq(from, to), ReachRule::kCreatureRadius, true);
}
} // namespace

// RepostUntilVoiceReady asks through this pointer, so the readiness test can be replaced without
// touching the conversation code.
bool (*CCreature::s_pfnVoiceOverReady)(CGameObject* pObject) = &VoiceOverReady;

void CCreature::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t /*dueDay*/,
                             uint32_t /*dueTime*/)
{
    CArea* pArea = GetArea();
    // An event that arrives while the creature is outside the active area is dropped, not kept for
    // later: only its payload is freed.
    if (pArea != nullptr && pArea == GameObjectServices::GetActiveArea())
    {
        switch (eventId)
        {
        case AI_EVENT_RUN_SCRIPT:
            RunDeferredScriptEvent(payload);
            break;
        case AI_EVENT_SCRIPT_EVENT:
            // Taking the event out of the payload makes this branch its owner, so it is deleted
            // here once handled. A handler that needs it longer must copy it, as
            // RepostUntilVoiceReady does.
            if (CScriptEvent* pEvent = payload.TakeScriptEvent())
            {
                HandleScriptEvent(*pEvent, callerId);
                delete pEvent;
            }
            else
                QOR_ASSERT("CCreature::EventHandler processing an event without a CScriptEvent when one is expected.");
            break;
        case AI_EVENT_FORCED_ACTION:
            if (CAIActionTarget* pRecord = payload.TakeActionRecord())
            {
                HandleForcedAction(*pRecord);
                delete pRecord;
            }
            else
                QOR_ASSERT("CCreature::EventHandler processing an event without a CForcedAction when one is expected.");
            break;
        case kEventDestroy:
            if (IsPlayer())
                QorLog("Creature: %x Tag: %s Received Destroy Event but cannot be destroyed, 'cuz it's a PC!",
                       GetObjectId(), GetTag().CStr());
            else
            {
                // After the deletion below, only the by-value payload is touched; keep it so, and
                // read no member of the creature past that point.
                Deactivate(0);
                if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
                    pStorage->DeleteObject(m_nObjectId);
            }
            break;
        case AI_EVENT_CHANGE_MODEL:
            if (CResRef* pModel = payload.TakeResRef())
            {
                HandleModelChange(*pModel);
                delete pModel;
            }
            break;
        default:
            break;
        }
    }
    // Whatever was not taken is freed here.
    payload.Free();
}

void CCreature::HandleForcedAction(const CAIActionTarget& record)
{
    // The group's remaining actions go first, so the jump does not compete with them. If the
    // clearing reports failure, nothing is forced.
    if (!m_AI.ClearActionsOfGroup(record.m_nGroupId))
        return;
    QorLog("Force Action: %s\n", GetTag().CStr());
    if (record.m_nActionId != AI_ACTION_MOVE_TO_POINT)
        return;
    // The move did not arrive in time: it is forced through by a jump, at once.
    StartJumpFromEvent(record);
}

void CCreature::HandleModelChange(const CResRef& model)
{
    // An empty model name keeps the current body.
    if (model.CStr()[0] == '\0')
        return;
    // The new base gets its body model before SetAnimBase installs it, and only then receives the
    // scene and position.
    auto pBase = std::make_unique<CCreatureAnimBase>();
    pBase->LoadModel(model, CANIMBASE_CREATURE_BODY);
    SetAnimBase(std::move(pBase));
    if (m_bEnableOrientationChanges != 0)
    {
        // The hold-pose flag is cleared before the animation is started on the new body.
        m_nFlags &= ~OBJECT_FLAG_HOLD_POSE;
        m_AnimController.PlayAnimation(kAnimModelChange, 1.0f, 0, 0.0f, nullptr);
    }
    m_pAnimBase->SetScene(g_pScene);
    m_pAnimBase->SetPosition(GetPosition());
    // The fights of the combat areas it stands in were set up for the old body: it leaves them.
    LeaveCombatTriggers();
    // The old body's collision shapes went with it (SetAnimBase let them go); the new body gets none here.
    m_pFighterShapes.reset();
}

void CCreature::LeaveCombatTriggers()
{
    // The trigger list acts for the owner recorded in it, so the id is set before leaving.
    m_TriggerIds.m_nOwnerId = GetObjectId();
    m_TriggerIds.LeaveCombatTriggers(0);
}

// Called once at death and once when dead; column 5 of the dying type decides which of the two
// calls may schedule the fade. Non-zero means at death, zero means when dead. A refusal returns
// false but leaves m_bFadePending as it was, so an earlier schedule survives.
bool CCreature::ScheduleCorpseFade(bool atDeath)
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    const CDyingTypeTable* pTypes = pApp != nullptr ? pApp->GetDyingTypes() : nullptr;
    C2DA* pAppearances = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    if (pTypes == nullptr || pAppearances == nullptr)
        return false;
    int32_t row = 0;
    // A missing, negative or too large row falls back to row 0, which the next test treats as no
    // fade.
    if (!pAppearances->GetInt(GetAppearanceType(), "DeathType", row) || row < 0 || row >= pTypes->m_nRows)
        row = 0;
    if (row == 0 || pTypes->Get(row, 0) != 0 || (pTypes->Get(row, 5) != 0) != atDeath)
        return false;
    m_bFadePending = 1;
    // Column 1 is the wait and column 2 the length of the fade, both in milliseconds. At game time
    // 10000 with 2000 and 3000, the fade starts at 12000 and ends at 15000.
    m_nFadeStartMs = GameTimeMs() + uint32_t(pTypes->Get(row, 1));
    m_nFadeEndMs = m_nFadeStartMs + uint32_t(pTypes->Get(row, 2));
    return true;
}

void CCreature::FadeOrBagCorpse()
{
    ScheduleCorpseFade(false);
    // The flag is tested rather than the return value, because a fade scheduled at death makes the
    // call above return false and must still keep the bag away.
    if (m_bFadePending != 0)
        return;
    // A corpse that does not fade is replaced by its appearance's body bag a few seconds later.
    C2DA* pAppearances = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    CQorString bag;
    if (pAppearances == nullptr || !pAppearances->GetString(GetAppearanceType(), "BodyBagModel", bag) ||
        bag.CStr()[0] == '\0')
        return;
    CAIVariantData payload;
    payload.SetResRef(new CResRef(bag.CStr()));
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
    {
        const uint32_t self = GetObjectId();
        // The creature posts the event to itself; after 6000 ms EventHandler passes the bag's name
        // to HandleModelChange. Without an AI master the payload has no taker and is freed below.
        pMaster->AddEvent(0, kBodyBagDelayMs, self, self, AI_EVENT_CHANGE_MODEL, payload);
    }
    else
        payload.Free();
}

// Returns true when the event was posted again and the caller must stop, false when the
// conversation should run now. The retry count belongs to the caller, since it has to outlast the
// single event.
bool CCreature::RepostUntilVoiceReady(CGameObject& self, int32_t& retries, const CScriptEvent& event,
                                      uint32_t callerId, CGameObject* pVoiced)
{
    if (pVoiced == nullptr || s_pfnVoiceOverReady(pVoiced))
    {
        retries = 0;
        return false;
    }
    // A voice-over that never gets ready must not repost the event forever: after the last attempt the
    // conversation goes on without it.
    if (retries >= kMaxConversationRetries)
    {
        QOR_ASSERT("The sound bank is still not primed after 300 attempts; the conversation goes on without voice-over.");
        retries = 0;
        return false;
    }
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return false;
    ++retries;
    // A copy is posted because EventHandler deletes the current event as soon as its handler
    // returns.
    auto* pAgain = new CScriptEvent;
    pAgain->Copy(&event);
    CAIVariantData payload;
    payload.SetScriptEvent(pAgain);
    // The original caller stays the sender, so the repeated event finds the same partner.
    pMaster->AddEvent(0, 1, callerId, self.GetObjectId(), AI_EVENT_SCRIPT_EVENT, payload);
    return true;
}

bool CCreature::RunConversationEvent(CGameObject& self, CGameObject_AI& ai, int32_t& retries,
                                     const CScriptEvent& event, uint32_t callerId, bool handOver)
{
    CGameObject* pPartner = GameObjectServices::FindObject(callerId);
    // The speaker's voice decides the wait: this object for a hand-over or when integer 0 is zero,
    // otherwise the partner. A partner that no longer exists gives null, which does not wait.
    CGameObject* pVoiced = handOver || event.GetInteger(0) == 0 ? &self : pPartner;
    if (RepostUntilVoiceReady(self, retries, event, callerId, pVoiced))
        return false;
    ai.SetDelayedConversation(0);
    if (handOver)
    {
        const CPlayerCreature* pPlayer = GameObjectServices::GetCampaign() != nullptr
                                             ? GameObjectServices::GetCampaign()->GetPlayerCreature()
                                             : nullptr;
        // A hand-over starts the dialog with the player whoever the caller was, takes its flag
        // from integer 0 and runs no conversation script.
        ai.OnConversationEvent(CResRef(event.GetString(0).CStr()),
                               pPlayer != nullptr ? pPlayer->GetObjectId() : kInvalidObjectId, event.GetInteger(0));
        return true;
    }
    if (pPartner != nullptr && pPartner->GetAI() != nullptr)
        pPartner->GetAI()->SetDelayedConversation(0);
    // Dialog, starter and flag are stored before the conversation call and the script, so both run
    // with the values of this event.
    ai.m_EventDialog = CResRef(event.GetString(0).CStr());
    ai.m_nEventStarterId = callerId;
    ai.m_nEventFlag = event.GetInteger(1);
    ai.OnConversationEvent(CResRef(event.GetString(0).CStr()), callerId, event.GetInteger(1));
    const CResRef* pScript = self.GetScript(SCRIPT_EVENT_ON_CONVERSATION);
    // An object with no conversation script of its own runs the general one.
    const CQorString script = pScript != nullptr && pScript->CStr()[0] != '\0' ? CQorString(pScript->CStr())
                                                                               : CQorString("W_G0_Conversat");
    QorLog("%x: Conversation Event Received, running script %s\n", self.GetObjectId(), script.CStr());
    self.RunScriptOnSelf(script);
    return true;
}

bool CCreature::HandleConversationEvent(const CScriptEvent& event, uint32_t callerId, bool handOver)
{
    return RunConversationEvent(*this, m_AI, m_nConversationRetries, event, callerId, handOver);
}

void CCreature::HandleScriptEvent(const CScriptEvent& event, uint32_t callerId)
{
    // For a player creature, the perception, spawn, clicked and blocked scripts are skipped.
    const bool player = AsPlayerCreature() != nullptr;
    switch (event.m_nType)
    {
    case SCRIPT_EVENT_TYPE_PERCEPTION:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_PERCEPTION);
        break;
    case SCRIPT_EVENT_TYPE_PERCEPTION_VANISHED:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_PERCEPTION_VANISHED);
        break;
    case SCRIPT_EVENT_TYPE_DAMAGED:
        // The damager is recorded first, so that it is already set when the script runs.
        SetLastDamagerId(callerId);
        RunScriptSlot(SCRIPT_EVENT_ON_DAMAGED);
        break;
    case kScriptEventConversation:
        HandleConversationEvent(event, callerId, false);
        break;
    case kScriptEventHandOver:
        HandleConversationEvent(event, callerId, true);
        break;
    case SCRIPT_EVENT_TYPE_SPAWN:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_SPAWN);
        // Set for the player too, and only after the spawn script has been started.
        m_AI.m_bSpawned = 1;
        break;
    case kScriptEventDeath:
        // Killer and inventory are dealt with before the script slot, so a death script finds the
        // inventory already dropped.
        SetKillerId(callerId);
        // The reward itself was released by the death (ApplyDeath); the inventory falls here.
        DropInventoryAsGroundPile();
        RunScriptSlot(SCRIPT_EVENT_ON_DEATH);
        if (m_bUseDefaultDeath != 0)
            ScheduleCorpseFade(true);
        break;
    case kScriptEventDead:
        // With default death and no blocking status, the corpse fades or is bagged. In the other
        // cases the status is set, and only a headless body without default death is still cleared
        // away.
        if (m_bUseDefaultDeath != 0 && !HasStatus(kStatusNoCorpseFade))
            FadeOrBagCorpse();
        else
        {
            SetStatus(kStatusNoCorpseFade, 0, -1, 2.0f);
            if (m_bUseDefaultDeath == 0 && GetHeadType() == kHeadlessBody)
            {
                QorLog("ON_DEAD: Fading out Headless bodies!\n");
                FadeOrBagCorpse();
            }
        }
        RunScriptSlot(SCRIPT_EVENT_ON_DEAD);
        break;
    case SCRIPT_EVENT_TYPE_USER_DEFINED:
        m_AI.m_nUserDefinedEventNumber = event.GetInteger(0);
        RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
        break;
    case SCRIPT_EVENT_TYPE_RUN_SCRIPT:
        // The parameter is stored even when the event names no script.
        m_nScriptParam = event.GetInteger(0);
        if (event.GetString(0).CStr()[0] != '\0')
            RunScriptOnSelf(event.GetString(0));
        break;
    case SCRIPT_EVENT_TYPE_CLICKED:
        if (!player)
        {
            CGameObject* pCaller = GameObjectServices::FindObject(callerId);
            // Only a click by a player creature within reach runs the script; a caller that no
            // longer exists is ignored.
            if (pCaller != nullptr && pCaller->AsPlayerCreature() != nullptr && IsClickedWithinReach(this, pCaller))
                RunScriptSlot(SCRIPT_EVENT_ON_CLICKED);
        }
        break;
    case SCRIPT_EVENT_TYPE_BLOCKED:
        if (!player)
        {
            m_nBlockingObjectId = callerId;
            RunScriptSlot(SCRIPT_EVENT_ON_BLOCKED);
        }
        break;
    case SCRIPT_EVENT_TYPE_RUN_NAMED:
        // Unlike the run-script event above, this one leaves m_nScriptParam unchanged.
        RunScriptOnSelf(event.GetString(0));
        break;
    default:
        break;
    }
}
