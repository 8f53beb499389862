// Conversations and spoken lines of the AI part.
//
// A conversation belongs to exactly one object's AI part, its owner; the other participants only record
// the owner's id. The owner feeds the conversation its entries and replies, holding a step back while the
// previous line is still being spoken, and ends it when a participant leaves. The same part speaks single
// lines (one-liners) as floating text with an optional voice-over.
#include "objects/gameobject_ai.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfloatingtext.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "script/scriptevent.h"
#include "sound/qorsound.h"
#include "story/conversation.h"
#include "world/artplaceable.h"

#include <algorithm>
#include <cfloat>

using GameObjectServices::FindObject;
using GameObjectServices::GetAIMaster;
using GameObjectServices::GetGameTimer;
using GameObjectServices::GetGuiManager;
using GameObjectServices::GetPlayerCreature;

namespace
{
constexpr uint16_t kDialogResType = 2029;
constexpr const char* kDialogFileType = "DLG ";
// Sound-set entry of a greeting that found nothing to say.
constexpr int kGreetingSoundSetEntry = 6;
// Animations: the player turning to talk, a partner stopping because its line is over or cut short.
constexpr int32_t kTalkAnimation = 8;
constexpr int32_t kPartnerLineDoneAnimation = 331;
constexpr int32_t kPartnerCutShortAnimation = 342;
// The player status that tints the screen is lifted for the conversation.
constexpr int kPlayerStatusScreenTint = 18;
// The play result of a cue that the bank does not have.
constexpr int32_t kCueNotFound = 300;
constexpr float kConversationFieldOfView = 55.0f;
constexpr int32_t kMinimumLineSeconds = 3;

// The deadline forms that are not times.
constexpr CAIWorldTime kDeadlineVoice = {0xFFFFFFFFu, 0xFFFFFFFFu};
// Unlike kDeadlineVoice, which makes IsLineRunning ask the partner's voice cue, this form makes it
// answer that no line is running, without looking at the clock.
constexpr CAIWorldTime kDeadlineImmediate = {0xFFFFFFFEu, 0xFFFFFFFEu};

bool IsPlayerCreature(CGameObject* pObject)
{
    return pObject != nullptr && pObject->AsPlayerCreature() != nullptr;
}

// A time stored as a deadline that is not a time ({-1,-1} or {-2,-2}) is never reached.
bool IsBeforeDeadline(const CAIWorldTime& deadline)
{
    // The special forms have to be caught before the comparison, because their all-high day and
    // time values are markers and not a point on the world clock.
    if (deadline == kDeadlineVoice || deadline == kDeadlineImmediate)
        return true;
    // Without a timer a deadline counts as reached, so a missing clock cannot hold a line back for
    // ever.
    CWorldTimer* pTimer = GetGameTimer();
    if (pTimer == nullptr)
        return false;
    CAIWorldTime now;
    pTimer->GetWorldTime(now.m_nDay, now.m_nTime);
    // Only a result of -1 means that now is earlier, so a deadline equal to the current time
    // already counts as reached.
    return pTimer->CompareWorldTimes(now.m_nDay, now.m_nTime, deadline.m_nDay, deadline.m_nTime) == -1;
}

// now + seconds (+ extraMs), or the two special forms for the float extremes.
CAIWorldTime DeadlineFromSeconds(float seconds, uint32_t extraMs)
{
    // Exact float comparison works because SpeakOneLiner assigns these very constants and does no
    // arithmetic on them. They must be filtered out here, before the seconds are converted to days
    // and milliseconds.
    if (seconds == FLT_MAX)
        return kDeadlineVoice;
    if (seconds == -FLT_MAX)
        return kDeadlineImmediate;
    CAIWorldTime deadline;
    // With no timer the result is a default-constructed time, the same value that
    // StartConversation and FinishConversation use to reset m_LineDeadline.
    CWorldTimer* pTimer = GetGameTimer();
    if (pTimer == nullptr)
        return deadline;
    CAIWorldTime now;
    pTimer->GetWorldTime(now.m_nDay, now.m_nTime);
    const uint32_t days = static_cast<uint32_t>(pTimer->GetDaysFromSeconds(seconds));
    const uint32_t ms = static_cast<uint32_t>(pTimer->GetTimeOfDayFromSeconds(seconds));
    pTimer->AddWorldTimes(now.m_nDay, now.m_nTime, days, ms, deadline.m_nDay, deadline.m_nTime);
    // SetConversationDeadline passes 1 and SetSpeechDeadline passes 0. For the same length set at
    // the same moment, the conversation therefore waits one millisecond longer than the text panel
    // does.
    if (extraMs != 0)
        pTimer->AddWorldTimes(deadline.m_nDay, deadline.m_nTime, 0, extraMs, deadline.m_nDay,
                              deadline.m_nTime);
    return deadline;
}

void PlayGreeting(CGameObject* pOwner)
{
    if (pOwner != nullptr)
        pOwner->SoundSource_PlaySoundSet(kGreetingSoundSetEntry);
}

// True while the campaign waits on a camera animation. The effect is the reverse of a longer wait
// for the line: IsLineRunning then answers false and SpeakOneLiner reports a zero display time
// when it played from a conversation owner's bank.
bool CameraAnimationHoldsConversation()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr && pCampaign->IsCameraAnimWaiting();
}

// The warning call of the conversation code; it reports nothing.
void ConversationWarning(const char* /*message*/)
{
}
} // namespace

// ---- Starting, stepping and ending ------------------------------------------------------------------

int CGameObject_AI::StartConversation(uint32_t otherId, const CResRef& dialog, int32_t greet,
                                      int32_t cutscene)
{
    // A conversation that is already running is left untouched, so a caller that wants to replace
    // it has to end it first.
    if (m_pConversation != nullptr || m_pOwner == nullptr)
        return 0;
    // What the last line left behind must go before the first entry is handled: a stale deadline
    // or busy count would make HandleConversationNode hold that entry back instead of showing it.
    m_LineDeadline = CAIWorldTime();
    m_nConversationPartner = kInvalidObjectId;
    m_bConversationWaiting = 0;
    m_nConversationBusy = 0;

    CGameObject* pOther = FindObject(otherId);
    if (pOther == nullptr)
        return 0;
    const bool otherIsPlayer = IsPlayerCreature(pOther);
    // The greeting is meant for the player alone, so the flag is dropped here and the later tests
    // need not ask again who the other side is.
    if (!otherIsPlayer)
        greet = 0;

    CResRef dialogName = dialog;
    // An empty name falls back to the dialog of the owning creature or placeable. If that is empty
    // too, the greeting is all that can happen and the start fails.
    if (!dialogName.IsValid())
    {
        ConversationWarning("CGameObject_AI::StartConversation() - No conversation resref specified");
        dialogName = GetConversationResRef();
    }
    if (!dialogName.IsValid())
    {
        if (greet != 0)
            PlayGreeting(m_pOwner);
        return 0;
    }

    CResGFF gff;
    gff.DemandGFF(kDialogResType, kDialogFileType, dialogName);
    if (!gff.IsLoaded())
        return 0;
    CConversation* pConversation = new CConversation();
    pConversation->m_DialogName = dialogName;
    // Until loading succeeds the object is known only to this function, so a failure can delete it
    // without resetting anything in the AI part.
    if (pConversation->Load(&gff, 1) == 0)
    {
        delete pConversation;
        return 0;
    }

    // The voice-overs of its lines (and with them their lip tracks): a conversation begun without the
    // start action has not loaded its bank yet.
    if (m_pVoiceBank == nullptr && g_pSound != nullptr)
        g_pSound->LoadSoundBank(CQorString(dialogName.GetTerminated().m_sName), &m_pVoiceBank);

    const uint32_t ownerId = m_pOwner->GetObjectId();
    if (otherIsPlayer)
    {
        pConversation->m_nPlayerId = otherId;
        pConversation->m_nPlayerGender = static_cast<uint8_t>(pOther->GetGender());
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            pCampaign->StartCutscene(ownerId, cutscene, 0, -1.0f, -1.0f, 0);
    }
    else
    {
        pConversation->m_nPlayerId = kInvalidObjectId;
        pConversation->m_nPlayerGender = 0;
    }
    pConversation->m_nOtherId = otherId;
    pConversation->m_nOtherGender = static_cast<uint8_t>(pOther->GetGender());
    // The speaker flag and the pending owner object apply to one start only. They are handed to
    // the conversation and put back to their defaults, so that the next start does not inherit
    // them.
    pConversation->m_bSpeakerFlag = m_bSpeakerFlag;
    m_bSpeakerFlag = 1;
    pConversation->SetOwnerObject(m_nPendingOwnerObject);
    m_nPendingOwnerObject = kInvalidObjectId;

    // Both sides store the owner's id. An object whose stored id equals its own is the owner, and
    // this is how UpdateConversation and EndConversation tell the owner from a participant.
    pOther->SetConversationOwner(ownerId);
    m_nConversationOwner = ownerId;
    if (otherIsPlayer)
        pOther->AsCreature()->PlayAnimation(kTalkAnimation, 1.0f, 0, 0, 0);

    pConversation->m_nOwnerId = ownerId;
    // HandleConversationNode works on m_pConversation and not on a parameter, so the member has to
    // be set before the first entry is handled.
    m_pConversation = pConversation;
    const int32_t entry = pConversation->GetStartingEntry(m_pOwner);
    const int result = HandleConversationNode(entry, greet);
    if (result == 0 && greet != 0)
        PlayGreeting(m_pOwner);

    // Handling the first entry may already have finished and deleted the conversation. From here
    // on pConversation must not be used, which is why the saved ownerId is passed.
    if (CPlayerCreature* pPlayer = GetPlayerCreature())
    {
        pPlayer->SetStatus(kPlayerStatusScreenTint, 0, -1, 2.0f);
        pPlayer->BringActiveHenchmanNear(ownerId);
    }
    return result;
}

// Runs the end script and deletes the running conversation, unless a script already ended it.
static void FinishConversation(CGameObject_AI& ai, CConversation* pConversation, bool clearBusy)
{
    // The caller's pointer may be dangling if a script ended the conversation during the step, so
    // it is compared with the member before anything is read through it.
    if (ai.m_pConversation != pConversation || pConversation == nullptr)
        return;
    pConversation->RunEndScript(ai.GetOwner());
    // The end script can itself end the conversation, which would leave pConversation deleted. The
    // second comparison prevents a double delete.
    if (ai.m_pConversation != pConversation)
        return;
    ai.m_LineDeadline = CAIWorldTime();
    ai.m_nConversationPartner = kInvalidObjectId;
    ai.m_bConversationWaiting = 0;
    // Only EndConversation asks for this. When a step ends the conversation by itself, the busy
    // count stays as it is.
    if (clearBusy)
        ai.m_nConversationBusy = 0;
    // The member is cleared before the delete, so code reached from the destructor finds no
    // running conversation instead of a half-destroyed one.
    ai.m_pConversation = nullptr;
    delete pConversation;
}

// Shows an entry now or stores it for UpdateConversation. The result 0 means that no conversation
// was running; 1 is also returned when the entry was held back or when the conversation ended
// because nothing could be shown.
int CGameObject_AI::HandleConversationNode(int32_t entry, int32_t flag)
{
    CConversation* pConversation = m_pConversation;
    if (pConversation == nullptr)
        return 0;
    // ShowEntry can lead back into this method. The nesting limit breaks such a chain: the entry
    // that reaches the limit is stored and shown later from UpdateConversation, with a shallow
    // stack.
    if (m_nConversationBusy != 0 || IsLineRunning() || m_nConversationNesting >= kMaxConversationNesting)
    {
        if (m_bConversationWaiting == 1)
            ConversationWarning("Another conversation received while waiting to handle first conversation");
        // There is one slot for a held step. A second step that arrives while one is waiting
        // replaces it, after the warning call.
        m_bConversationWaiting = 1;
        m_nHeldEntry = entry;
        return 1;
    }
    ++m_nConversationNesting;
    const int shown = pConversation->ShowEntry(m_pOwner, entry, flag);
    --m_nConversationNesting;
    if (shown != 0)
        return 1;
    // ShowEntry may have ended the conversation already. FinishConversation checks for that, so
    // the possibly stale pointer may be passed on, but it must not be dereferenced here.
    FinishConversation(*this, pConversation, false);
    return 1;
}

// The reply counterpart of HandleConversationNode, with the same hold rule and the same meaning of
// its result, but without a nesting limit.
int CGameObject_AI::HandleConversationResponse()
{
    CConversation* pConversation = m_pConversation;
    if (pConversation == nullptr)
        return 0;
    if (m_nConversationBusy != 0 || IsLineRunning())
    {
        if (m_bConversationWaiting == 1)
            ConversationWarning(
                "Another conversation response received while waiting to handle first conversation response");
        m_bConversationWaiting = 1;
        // The value -1 marks the held step as a reply step. UpdateConversation relies on it to
        // choose between the two handlers.
        m_nHeldEntry = -1;
        return 1;
    }
    if (pConversation->ShowReplies(m_pOwner) != 0)
        return 1;
    FinishConversation(*this, pConversation, false);
    return 1;
}

// A chosen reply is carried out at once, without the busy and line checks of the other two steps.
// If SelectReply returns 0 there is nothing to go on with, and the conversation is finished.
int CGameObject_AI::ContinueConversation(int32_t reply, int32_t a, int32_t b, int32_t c)
{
    CConversation* pConversation = m_pConversation;
    if (pConversation == nullptr)
        return 0;
    if (pConversation->SelectReply(reply, m_pOwner, a, b, c) != 0)
        return 1;
    FinishConversation(*this, pConversation, false);
    return 1;
}

int CGameObject_AI::UpdateConversation()
{
    if (m_nConversationOwner == kInvalidObjectId || m_pOwner == nullptr)
        return 0;
    if (m_nConversationOwner == m_pOwner->GetObjectId())
    {
        // The owner has nothing to do until a step is waiting and the previous line is over; 1
        // tells the caller that the object is still bound to a conversation.
        if (m_nConversationBusy != 0 || IsLineRunning() || m_bConversationWaiting == 0)
            return 1;
        // The flag is cleared first because the handler may hold the step again and set it anew;
        // clearing it afterwards would lose that step. A held entry of 4 leads to
        // HandleConversationNode(4, 0), a held -1 to HandleConversationResponse. The flag given
        // with the original entry is not kept, so 0 is passed.
        m_bConversationWaiting = 0;
        return m_nHeldEntry == -1 ? HandleConversationResponse() : HandleConversationNode(m_nHeldEntry, 0);
    }
    // A participant stays bound only while the owner exists and both are in the same area.
    // Otherwise it leaves by itself, which for the player also ends the owner's conversation.
    CGameObject* pConversationOwner = FindObject(m_nConversationOwner);
    if (pConversationOwner != nullptr && pConversationOwner->GetArea() == m_pOwner->GetArea())
        return 1;
    EndConversation();
    return 0;
}

int CGameObject_AI::EndConversation()
{
    if (m_pOwner == nullptr)
        return 0;
    // The facing is released even when no conversation is recorded, because this comes before the
    // test of the owner id.
    if (m_pOwner->AsCreature() != nullptr)
        FaceObject(kInvalidObjectId);
    if (m_nConversationOwner == kInvalidObjectId)
        return 0;
    const uint32_t ownerId = m_pOwner->GetObjectId();
    if (m_nConversationOwner != ownerId)
    {
        // A participant has no conversation object to delete, so it asks the owner. If the player
        // leaves, the owner's OnConversationEndRequest calls the owner's own EndConversation,
        // which takes the branch below and runs the end script.
        if (CGameObject* pConversationOwner = FindObject(m_nConversationOwner))
            pConversationOwner->AI_OnConversationEndRequest(ownerId);
        // Also when the owner is gone: otherwise the participant stays bound to a conversation that no
        // longer exists and asks again every frame.
        m_nConversationOwner = kInvalidObjectId;
        return 1;
    }
    if (m_pConversation == nullptr)
        return 0;
    FinishConversation(*this, m_pConversation, true);
    return 1;
}

int CGameObject_AI::OnConversationEndRequest(uint32_t requesterId)
{
    // A request that carries the owner's own id is refused, since the owner ends the conversation
    // through EndConversation directly.
    if (m_pConversation == nullptr || m_pOwner == nullptr || requesterId == m_pOwner->GetObjectId())
        return 0;
    // Only the player leaving ends the conversation; anyone else leaving lets the others talk on.
    if (requesterId == m_pConversation->m_nPlayerId)
        return EndConversation();
    return 1;
}

// Objects that are neither creature nor placeable yield a default name, which StartConversation
// tests with IsValid before it loads anything.
CResRef CGameObject_AI::GetConversationResRef()
{
    if (m_pOwner == nullptr)
        return CResRef();
    if (CCreature* pCreature = m_pOwner->AsCreature())
        return pCreature->GetConversation();
    if (CArtPlaceable* pPlaceable = m_pOwner->AsPlaceable())
        return pPlaceable->GetConversation();
    return CResRef();
}

// Meaningful on the owner's AI part, because a participant stores just the owner's id and has no
// m_pConversation. To ask for a participant, find its owner first, as ActionStartConversation
// does.
bool CGameObject_AI::IsInPlayerConversation() const
{
    return m_pConversation != nullptr && m_pConversation->m_nPlayerId != kInvalidObjectId;
}

void CGameObject_AI::ApplyReplyEmotion(int32_t reply)
{
    if (m_pConversation != nullptr)
        m_pConversation->ApplyReplyEmotion(reply);
}

void CGameObject_AI::PlayReplyAnimation(int32_t reply)
{
    if (m_pConversation != nullptr)
        m_pConversation->PlayReplyAnimation(reply);
}

// ---- Holding lines back -------------------------------------------------------------------------------

void CGameObject_AI::SetConversationDeadline(float seconds, uint32_t partnerId)
{
    // The partner is stored with the deadline because for a voiced line the time says nothing:
    // IsLineRunning then looks at this partner's voice cue.
    m_LineDeadline = DeadlineFromSeconds(seconds, 1);
    m_nConversationPartner = partnerId;
}

void CGameObject_AI::SetSpeechDeadline(float seconds)
{
    m_SpeechDeadline = DeadlineFromSeconds(seconds, 0);
}

// Decides whether the next step must wait. A timed line runs until its deadline, a voiced line for
// as long as the partner's cue has a voice, and an immediate one does not hold at all.
bool CGameObject_AI::IsLineRunning()
{
    CGameObject* pPartner = FindObject(m_nConversationPartner);
    // A waiting camera animation or a stunt model as partner overrules every form of deadline, so
    // the conversation moves on without regard to the line.
    if (CameraAnimationHoldsConversation() || (pPartner != nullptr && pPartner->IsStuntModel()))
        return false;
    // The immediate form needs its own test here, since IsBeforeDeadline answers true for it and
    // the conversation would never continue.
    if (!(m_LineDeadline == kDeadlineVoice))
        return !(m_LineDeadline == kDeadlineImmediate) && IsBeforeDeadline(m_LineDeadline);
    CGameObject_AI* pPartnerAI = pPartner != nullptr ? pPartner->GetAI() : nullptr;
    if (pPartnerAI == nullptr)
        return false;
    if (pPartnerAI->m_VoiceCue.HasVoice())
        return true;
    // This query has a side effect: once the voice is over, it tells the campaign to stop the
    // partner with the line-done animation. Calling it just to look at the state can therefore
    // change what is seen on screen.
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->StopConversationPartner(kPartnerLineDoneAnimation);
    return false;
}

// An immediate deadline never holds the conversation, so IsLineRunning cannot tell whether its
// voice is still sounding. This method can; it answers false when the partner or its AI part
// cannot be found.
bool CGameObject_AI::IsImmediateConversationFree()
{
    if (!(m_LineDeadline == kDeadlineImmediate))
        return false;
    CGameObject* pPartner = FindObject(m_nConversationPartner);
    CGameObject_AI* pPartnerAI = pPartner != nullptr ? pPartner->GetAI() : nullptr;
    return pPartnerAI != nullptr && !pPartnerAI->m_VoiceCue.HasVoice();
}

// ---- The floating text --------------------------------------------------------------------------------

void CGameObject_AI::CloseFloatingText()
{
    CGuiPanelManager* pGui = GetGuiManager();
    if (pGui == nullptr || m_pOwner == nullptr)
        return;
    // The panel is shared by all speakers, so it is deleted only if it shows this object's line.
    // Another speaker's text stays.
    CPanelFloatingText* pPanel = pGui->GetPanelAs<CPanelFloatingText>(kPanelFloatingText);
    if (pPanel != nullptr && pPanel->GetSpeakerId() == m_pOwner->GetObjectId())
        pGui->DeletePanel(kPanelFloatingText);
}

void CGameObject_AI::CheckSpeechPanel()
{
    // A voiced line keeps its panel while the cue has a voice, and a timed line until its
    // deadline. An immediate deadline counts as not yet reached, so this check leaves such a panel
    // open.
    if ((!(m_SpeechDeadline == kDeadlineVoice) || m_VoiceCue.HasVoice()) &&
        IsBeforeDeadline(m_SpeechDeadline))
        return;
    CloseFloatingText();
}

// Besides speaking the line, this works out how long it lasts: FLT_MAX for as long as the voice
// sounds, -FLT_MAX for no waiting, otherwise seconds. The value becomes the speech deadline and is
// returned through pDisplayTime, so a caller must not calculate with it before checking for the
// two extremes.
void CGameObject_AI::SpeakOneLiner(const CQorLocString& line, uint32_t listenerId, int32_t listenerGender,
                                   const CQorString& voiceOver, int32_t greet, float* pDisplayTime,
                                   int32_t show, int32_t ownVoice, int32_t wait, int32_t panelMode,
                                   int32_t hold)
{
    float displayTime = 0.0f;
    if (pDisplayTime != nullptr)
        *pDisplayTime = 0.0f;
    if (m_pOwner == nullptr)
        return;
    const uint32_t ownerId = m_pOwner->GetObjectId();
    const uint8_t gender = static_cast<uint8_t>(listenerGender == 1 ? 1 : 0);
    // A line has text if it refers to the string table or carries text of its own; -1 stands for
    // no reference.
    const bool hasText = line.m_nStrRef != -1 || !line.m_sText.IsEmpty();
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CGuiPanelManager* pGui = GetGuiManager();

    if (hasText && show != 0)
    {
        if (CPanelFloatingText* pPanel =
                pGui != nullptr ? pGui->NewPanelAs<CPanelFloatingText>(kPanelFloatingText) : nullptr)
        {
            pPanel->SetMode(panelMode);
            pPanel->ShowText(ownerId, line, listenerId, listenerGender, ownVoice);
        }
    }
    else
    {
        CloseFloatingText();
    }
    if (hasText && pCampaign != nullptr)
        pCampaign->StopConversationPartner(kPartnerCutShortAnimation);

    // Without an entry name no voice is tried, even if voiceOver is given, and the length comes
    // from the text alone.
    const CQorString entryName = line.GetEntryNumberText(gender);
    if (!entryName.IsEmpty())
    {
        const CQorString& cueName = voiceOver.IsEmpty() ? entryName : voiceOver;
        if (m_pOwner->AsCreature() != nullptr && m_pOwner->GetActiveBit() && !(hasText && show != 0))
            m_VoiceCue.Setup(ownerId, cueName, 0);

        // The sound bank is held by the conversation owner's AI part, not by the speaker's. The
        // speaker's owner id must therefore be set before this call; without it the line gets a
        // text length and no voice.
        CGameObject* pConversationOwner = FindObject(m_nConversationOwner);
        CGameObject_AI* pOwnerAI = pConversationOwner != nullptr ? pConversationOwner->GetAI() : nullptr;
        if (pOwnerAI != nullptr)
        {
            CSoundBankHandle* pBank = pOwnerAI->m_pVoiceBank;
            int32_t playResult = 0;
            CGameObject_SoundSource* pSource = m_pOwner->GetSoundSource();
            if (show != 0 && ownVoice != 0 && pSource != nullptr)
            {
                int32_t outOfRange = 0;
                playResult = pSource->PlayVoiceLine(pBank, &m_VoiceCue, cueName, &outOfRange);
            }
            // Second attempt, straight from the bank, for when the speaker's own sound source was
            // not used or started nothing. It must be skipped once a voice is set, or the line
            // would be started twice.
            if (!m_VoiceCue.HasVoice() && g_pSound != nullptr)
                playResult = g_pSound->PlayCueFromBank(pBank, &m_VoiceCue, cueName.CStr());
            const bool voiceStarted = m_VoiceCue.HasVoice();
            if (voiceStarted && pCampaign != nullptr)
                pCampaign->SetConversationPartnerId(ownerId);

            // With a started voice the time is FLT_MAX. A shown line without voice gets its text
            // length, requested with a minimum of 3 seconds. A hidden line that has text and the
            // wait flag gets -FLT_MAX, so nothing waits for it.
            if (voiceStarted && playResult != kCueNotFound)
                displayTime = FLT_MAX;
            else if (show != 0 || wait == 0 || !hasText)
                displayTime = CConversation::ResolveLineText(line, listenerId, gender, kMinimumLineSeconds);
            else
                displayTime = -FLT_MAX;
            // A line with an explicit voice-over that is called with both wait and hold does not
            // block on its voice. OnConversationEvent passes 1 for both, so a voiced bark of that
            // kind ends with the immediate deadline.
            if (!voiceOver.IsEmpty() && displayTime == FLT_MAX && wait != 0 && hold != 0)
                displayTime = -FLT_MAX;
            // This has to come after the other choices, as it overrules them. Zero seconds gives a
            // deadline of now, which IsBeforeDeadline already treats as reached.
            if (CameraAnimationHoldsConversation())
                displayTime = 0.0f;

            if (voiceOver.IsEmpty() && displayTime == FLT_MAX && pGui != nullptr)
            {
                const IGameOptions* pOptions = GameObjectServices::GetOptions();
                const int32_t subtitles = pOptions != nullptr ? pOptions->GetSubtitles() : 0;
                // Mode 1 remains only if the caller asked for a non-zero mode and the subtitle
                // option is below 2. With panelMode 1, option 1 gives mode 1 and option 2 gives
                // mode 0.
                if (CPanelFloatingText* pPanel = pGui->GetPanelAs<CPanelFloatingText>(kPanelFloatingText))
                    pPanel->SetMode(panelMode != 0 && subtitles < 2 ? 1 : 0);
                // The reply panel's subtitle flag joins here with the conversation screens.
            }
        }
        else
        {
            displayTime = CConversation::ResolveLineText(line, listenerId, gender, kMinimumLineSeconds);
        }
        SetSpeechDeadline(displayTime);
    }
    else
    {
        if (hasText && show == 0 && wait != 0)
            displayTime = -FLT_MAX;
        else
            displayTime = CConversation::ResolveLineText(line, listenerId, gender, kMinimumLineSeconds);
        SetSpeechDeadline(displayTime);
        if (greet != 0)
            PlayGreeting(m_pOwner);
    }
    if (pDisplayTime != nullptr)
        *pDisplayTime = displayTime;
}

// Speaks just the first line of a dialog, without binding the listener to a conversation. The
// dialog is loaded into a temporary conversation that stands in for the running one while the line
// and its scripts are handled.
void CGameObject_AI::OnConversationEvent(const CResRef& dialog, uint32_t listenerId, int32_t panelMode)
{
    if (m_pOwner == nullptr)
        return;
    CResGFF gff;
    gff.DemandGFF(kDialogResType, kDialogFileType, dialog);
    if (!gff.IsLoaded())
        return;
    // On the heap: a script run for the line may end "the running conversation", which is this one.
    CConversation* pBark = new CConversation();
    pBark->m_DialogName = dialog;
    if (pBark->Load(&gff, 0) == 0 || IsInPlayerConversation())
    {
        delete pBark;
        return;
    }

    // The running conversation is only set aside. Every path after this point has to reach the
    // last line of the method, which puts it back.
    CConversation* pRunning = m_pConversation;
    m_pConversation = pBark;
    uint32_t speakerId = kInvalidObjectId;
    CQorLocString line;
    CQorString voiceOver;
    CQorString scriptEntry;
    CQorString script;
    const CDialogAnimation* pAnimations = nullptr;
    int32_t animationCount = 0;
    const uint32_t ownerId = m_pOwner->GetObjectId();
    if (pBark->GetFirstLine(m_pOwner, &speakerId, &line, &voiceOver, &scriptEntry, &script, &pAnimations,
                            &animationCount) != 0)
    {
        if (CGameObject* pSpeaker = FindObject(speakerId))
        {
            // SpeakOneLiner finds the sound bank through the speaker's owner id, so the id is set
            // before the line is spoken and taken back after the scripts.
            pSpeaker->SetConversationOwner(ownerId);
            if (!line.IsEmpty())
            {
                if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
                {
                    CQorLocString speakerName;
                    speakerName.m_sText = pSpeaker->GetFullName();
                    pCampaign->AddConversationHistory(speakerName, line, dialog);
                }
            }
            // The participants' faces for the line; none stands for the neutral face.
            for (int32_t i = 0; pAnimations != nullptr && i < animationCount; ++i)
            {
                CGameObject* pParticipant = pBark->FindParticipant(m_pOwner, pAnimations[i].m_nIndex);
                CCreature* pCreature = pParticipant != nullptr ? pParticipant->AsCreature() : nullptr;
                if (pCreature == nullptr || !pCreature->IsActive())
                    continue;
                const int32_t emotion =
                    pAnimations[i].m_nEmotion == kNoDialogValue ? 0 : int32_t(pAnimations[i].m_nEmotion);
                // An emotion that is already set is left alone, so the same face is not applied
                // again.
                if (emotion != pCreature->m_nEmotion)
                    pCreature->SetEmotion(emotion, 1.0f, 0.0f);
            }
            CGameObject* pListener = FindObject(listenerId);
            const int32_t listenerGender = pListener != nullptr ? pListener->GetGender() : 0;
            float displayTime = 0.0f;
            // A player speaker gets 0 for ownVoice, which skips its own sound source and goes
            // directly to playback from the bank.
            pSpeaker->SpeakOneLiner(line, listenerId, listenerGender, voiceOver, 0, &displayTime, 1,
                                    IsPlayerCreature(pSpeaker) ? 0 : 1, 1, panelMode, 1);
            CConversation::RunScriptSilently(m_pOwner, scriptEntry);
            CConversation::RunScriptSilently(m_pOwner, script);
            // The scripts may have destroyed the speaker, so the old pointer is not trusted and
            // the object is looked up again by its id.
            pSpeaker = FindObject(speakerId);
            if (pSpeaker != nullptr)
                pSpeaker->SetConversationOwner(kInvalidObjectId);
            ReleaseVoiceBank();
        }
    }
    // A script that ended the stand-in conversation has already freed it.
    if (m_pConversation == pBark)
        delete pBark;
    m_pConversation = pRunning;
}

// ---- Actions ------------------------------------------------------------------------------------------

int32_t CGameObject_AI::ActionStartConversation(CAIAction* pAction)
{
    if (m_pOwner == nullptr || pAction == nullptr)
        return AI_ACTION_FAILED;
    if (m_pOwner->IsDead() || !m_pOwner->GetActiveBit())
    {
        FaceObject(kInvalidObjectId);
        return AI_ACTION_FAILED;
    }
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pAction->GetIntParameter(6) != 0 && pCampaign != nullptr && pCampaign->GetCamera() != nullptr)
        pCampaign->GetCamera()->SetFieldOfView(kConversationFieldOfView);

    const uint32_t otherId = pAction->GetObjectIdParameter(0);
    CGameObject* pOther = FindObject(otherId);
    if (pOther == nullptr || pOther->GetAI() == nullptr || pOther->IsDead() || !pOther->IsActive())
    {
        FaceObject(kInvalidObjectId);
        return AI_ACTION_FAILED;
    }
    // The owner's own conversation ends before the distance is checked, so it is over even if the
    // owner still has to walk to the other object.
    m_pOwner->EndConversation();

    const int32_t distance = pAction->GetIntParameter(2);
    if (CCreature* pCreature = m_pOwner->AsCreature())
    {
        // The reach is at least 1, so a distance parameter of 0 does not demand that both stand on
        // the same spot.
        const float reach = std::max(static_cast<float>(distance), 1.0f);
        if (!pCreature->IsInReachOf(otherId, reach, 0, static_cast<float>(pAction->GetIntParameter(4))))
        {
            Vector point;
            float radius = 0.0f;
            pCreature->GetInteractionPoint(otherId, point, radius);
            radius += 1.0f;
            const bool inCutscene = pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0;
            // The player is not sent walking outside a cutscene unless the requested distance
            // exceeds the padded radius. With an interaction radius of 1.5, padded to 2.5, a
            // distance of 2 ends the action here, while 3 goes on to queue the walk.
            if (IsPlayerCreature(m_pOwner) && !inCutscene && !(static_cast<float>(distance) > radius))
                return AI_ACTION_DONE;
            const int16_t group = static_cast<int16_t>(pAction->m_nGroupId);
            CAIActionArg args[CAIAction::kMaxParameters];
            const int32_t count = pAction->GetArgs(args);
            // The copy goes to the front first and the walk is then put before it, so the walk
            // runs first and this action starts again on arrival. The reverse order would retry
            // before moving.
            AddActionToFront(pAction->m_nActionId, group, args, count);
            const int32_t queued = m_Actions.GetCount();
            pCreature->AddPositionActionToFront(group, point, otherId, 1, radius, 0.0f, -1, -1);
            // A creature that takes no queued moves (the player outside a cutscene) would run the copy again
            // at once, for ever: without the walk there is no copy either.
            if (m_Actions.GetCount() == queued)
                FreeAction(static_cast<CAIAction*>(m_Actions.RemoveHead()));
            return AI_ACTION_DONE;
        }
    }

    // The other object is refused if it takes part in a conversation with the player. The owner
    // must also name itself as owner, so a leftover id that points to an object no longer leading
    // a conversation does not block the start.
    const uint32_t otherOwnerId = pOther->GetConversationOwner();
    CGameObject* pOtherOwner = FindObject(otherOwnerId);
    if (pOtherOwner != nullptr && pOtherOwner->GetConversationOwner() == otherOwnerId &&
        pOtherOwner->AI_IsInPlayerConversation())
        return AI_ACTION_FAILED;
    pOther->EndConversation();

    if (m_bDelayedConversation != 0 || pOther->AI_GetDelayedConversation() != 0)
        return AI_ACTION_FAILED;
    // Both sides are marked, because the start arrives later as an event. As long as either mark
    // stands, another start action involving one of them fails above.
    m_bDelayedConversation = 1;
    pOther->AI_SetDelayedConversation(1);

    const bool ownerIsPlayer = IsPlayerCreature(m_pOwner);
    // Dialog and voice bank come from the side that is not the player, whichever of the two runs
    // the action. If neither is the player, it is the acting object.
    CGameObject* pNonPlayer = ownerIsPlayer ? pOther : m_pOwner;
    CQorString dialogName = pAction->GetStringParameter(1);
    if (dialogName.IsEmpty())
    {
        CGameObject_AI* pNonPlayerAI = pNonPlayer->GetAI();
        if (pNonPlayerAI != nullptr)
        {
            const CResRef conversation = pNonPlayerAI->GetConversationResRef();
            dialogName = CQorString(conversation.GetTerminated().m_sName);
        }
    }
    if (CGameObject_AI* pNonPlayerAI = pNonPlayer->GetAI(); pNonPlayerAI != nullptr && g_pSound != nullptr)
    {
        // The old bank is released before loading, because the new handle is written into the same
        // member and the old one would be lost.
        pNonPlayerAI->ReleaseVoiceBank();
        g_pSound->LoadSoundBank(dialogName.CStr(), &pNonPlayerAI->m_pVoiceBank);
    }

    CScriptEvent* pEvent = new CScriptEvent();
    pEvent->m_nType = SCRIPT_EVENT_CONVERSATION;
    pEvent->SetInteger(0, ownerIsPlayer ? 0 : 1);
    pEvent->SetString(0, dialogName);
    pEvent->SetInteger(1, pAction->GetIntParameter(5));
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);

    CAIMaster* pMaster = GetAIMaster();
    CWorldTimer* pTimer = GetGameTimer();
    if (pMaster == nullptr || pTimer == nullptr)
    {
        // The payload was not handed to the event queue, so it has to be freed here.
        payload.Free();
        return AI_ACTION_DONE;
    }
    const uint32_t delayMs = static_cast<uint32_t>(std::max(pAction->GetIntParameter(3), 0));
    const uint32_t callerId = m_pOwner->GetObjectId();
    // The queue takes the delay as days plus the rest in milliseconds. If a day had 1000 ms, a
    // delay of 2500 would become 2 days and 500 ms. Negative delays were raised to 0 above, before
    // the unsigned conversion could turn them into huge ones.
    pMaster->AddEvent(delayMs / pTimer->m_nMsPerDay, delayMs % pTimer->m_nMsPerDay, callerId, otherId,
                      AI_EVENT_SCRIPT_EVENT, payload);
    return AI_ACTION_DONE;
}

// The action reports done even when there is no player to listen, so it does not stay in the queue
// waiting for one.
int32_t CGameObject_AI::ActionSpeakOneLiner(CAIAction* pAction)
{
    CPlayerCreature* pPlayer = GetPlayerCreature();
    if (pPlayer != nullptr && pAction != nullptr)
    {
        CQorLocString line;
        line.m_nStrRef = pAction->GetIntParameter(0);
        float displayTime = 0.0f;
        SpeakOneLiner(line, pPlayer->GetObjectId(), pPlayer->GetGender(), CQorString(), 0, &displayTime, 1, 1,
                      1, 1, 0);
    }
    return AI_ACTION_DONE;
}
