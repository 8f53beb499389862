/*
 * Runs a branching dialogue: Load turns a resource into entries and replies that link to each
 * other by index, GetStartingEntry picks the first entry that passes, and ShowEntry, ShowReplies
 * and SelectReply carry it on, with the owner's AI called between them for the next step.
 * FindParticipant claims objects by writing the owner's id into their AI, and EndConversation
 * gives them back. Scripts run at many steps and may destroy the conversation in mid-call, so
 * those steps copy what they still need and test StillRunning before touching members again.
 */
#include "story/conversation.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "platform/win32/system.h"
#include "render/guicursor.h"
#include "script/virtualmachine.h"
#include "story/conversationpanels.h"
#include "story/vostlktable.h"

#include <cfloat>

using GameObjectServices::FindObject;
using GameObjectServices::GetVirtualMachine;

namespace
{
// Seconds a character of a line stays on screen.
constexpr float kSecondsPerCharacter = 0.1125f;

// Animations a conversation plays: the gesture that follows every conversation gesture, and the one a
// partner ends with when the conversation closes.
constexpr int32_t kConversationIdleAnimation = 330;
constexpr int32_t kConversationEndAnimation = 342;
constexpr uint32_t kConversationPlayFlags = 0x800;
// Dialog animation values of 1000 and above name animation value - 1000.
constexpr uint16_t kDialogAnimationOffset = 1000;
// Queued script events of type 30 wait this long after a player conversation, so they do not fire into its
// closing frame.
constexpr uint32_t kHoldType30AfterConversationMs = 500;
// The minimap and the combat HUD, hidden while the replies are offered.
constexpr int32_t kHudMiniMapPanel = 30;
constexpr int32_t kHudCombatPanel = 39;

// The warning call of dialog errors; the step that hit the error ends (or the link fails its test).
void DialogWarning(const char* message)
{
    QOR_WARNING(message);
}

// Maps 1005 to 5 and 1000 to 0, while 330 stays 330. The callers test for kNoDialogValue first, so
// that marker must not be passed in here.
int32_t DialogAnimationId(uint16_t value)
{
    return value >= kDialogAnimationOffset ? int32_t(value) - kDialogAnimationOffset : int32_t(value);
}

// Plays a conversation gesture under a recorded request whose follow-on is the conversation idle.
void PlayConversationGesture(CCreature* pCreature, int32_t animation)
{
    // The request is recorded before the animation starts. Without an animation system the gesture
    // is still played, but no follow-on idle is recorded for it.
    if (CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem())
    {
        CAnimRequest request(animation, pCreature->GetObjectId(), 3);
        request.m_nReturnAnimation = kConversationIdleAnimation;
        request.m_fSpeed = 1.0f;
        request.m_nPlayFlags = kConversationPlayFlags;
        pSystem->RecordRequest(request);
    }
    pCreature->PlayAnimation(animation, 1.0f, kConversationPlayFlags, 0, 0);
}

// Null stands for a missing manager as well as a panel that is not there. Callers can pass the
// result straight to dynamic_cast, which turns null into null.
CGuiPanel* ConversationPanel(int32_t type)
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    return pGui != nullptr ? pGui->GetPanel(type) : nullptr;
}

// ReverseCond is reduced to 0 or 1, so any non-zero byte in the file reverses the condition.
CDialogLink ReadLink(const CResGFF& gff, const CResStruct& element)
{
    CDialogLink link;
    link.m_sActive = gff.ReadFieldResRef(&element, "Active", nullptr, CResRef()).GetTerminated().m_sName;
    link.m_bReverseCond = gff.ReadFieldByte(&element, "ReverseCond", nullptr, 0) != 0 ? 1 : 0;
    link.m_nDesignerNumber = gff.ReadFieldInt(&element, "DesignerNumber", nullptr, 0);
    link.m_nIndex = gff.ReadFieldDword(&element, "Index", nullptr, 0);
    return link;
}

// Reads a list of links; an index at or beyond `targetCount` is kept (the step that reaches it fails).
std::vector<CDialogLink> ReadLinks(const CResGFF& gff, const CResStruct& owner, const char* label,
                                   uint32_t targetCount, const char* warning)
{
    std::vector<CDialogLink> links;
    // The file's order is kept because it decides the outcome: GetStartingEntry and SelectReply
    // take the first link that passes. An invalid element ends the list instead of being skipped.
    for (CResListElement element : CResListElements(gff, &owner, label))
    {
        if (!element.IsValid())
            break;
        links.push_back(ReadLink(gff, element));
        if (links.back().m_nIndex > targetCount)
            DialogWarning(warning);
    }
    return links;
}

// A script run by a step may end the conversation, which frees it: the step then touches nothing more.
bool StillRunning(const CConversation* pConversation, const CGameObject_AI* pOwnerAI)
{
    // Compares the pointer without following it, so the test still works after the conversation
    // has been freed. An owner without AI counts as not running.
    return pOwnerAI != nullptr && pOwnerAI->GetConversation() == pConversation;
}

CQorString ReadResRefText(const CResGFF& gff, const CResStruct& element, const char* label, const char* def)
{
    return CQorString(gff.ReadFieldResRef(&element, label, nullptr, CResRef(def)).GetTerminated().m_sName);
}

// A missing list counts as 0 and is no error.
int32_t ListCount(const CResGFF& gff, const CResStruct& owner, const char* label)
{
    CResList list;
    return gff.GetListField(&list, &owner, label) != 0 ? gff.GetListCount(&list) : 0;
}
} // namespace

CConversation::CConversation() = default;

// Deleting the object takes the same route as a normal end, so claimed participants are handed
// back and a player's cutscene is closed before the lists go.
CConversation::~CConversation()
{
    EndConversation();
}

// Takes a signed index because callers cast the file's unsigned one: 0xFFFFFFFF arrives as -1 and
// is refused by the first test. Callers treat null as a broken link.
const CDialogEntry* CConversation::GetEntry(int32_t index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return &m_Entries[static_cast<size_t>(index)];
}

// Fills the tables from the resource and returns 1 in each case, even when there is nothing to
// read; an empty starting list then means no entry can be found. Tags, entries and replies are
// appended to what is there, and links refer to positions in them, so it expects an empty
// conversation.
int CConversation::Load(CResGFF* pGFF, int32_t withReplies)
{
    CResStruct top;
    if (pGFF == nullptr || pGFF->GetTopLevelStruct(&top) == 0)
        return 1;
    const CResGFF& gff = *pGFF;
    m_EndConversation = gff.ReadFieldResRef(&top, "EndConversation", nullptr, CResRef());

    for (CResListElement element : CResListElements(gff, &top, "TagList"))
    {
        if (!element.IsValid())
            break;
        CDialogTag tag;
        tag.m_sTag = gff.ReadFieldString(&element, "Tag", nullptr, CQorString()).LowerCase();
        m_Tags.push_back(tag);
    }

    // Counted ahead of reading, because the entries come first and their links are checked against
    // a reply list that is not built yet.
    const uint32_t replyCount = static_cast<uint32_t>(ListCount(gff, top, "ReplyList"));
    for (CResListElement element : CResListElements(gff, &top, "EntryList"))
    {
        if (!element.IsValid())
            break;
        CDialogEntry entry;
        // The defaults are the two special numbers of FindParticipant: -1 makes the conversation's
        // owner the speaker and -2 makes the partner the listener.
        entry.m_nSpeakerIndex = gff.ReadFieldInt(&element, "SpeakerIndex", nullptr, -1);
        entry.m_nListenerIndex = gff.ReadFieldInt(&element, "ListenerIndex", nullptr, -2);
        entry.m_Text = gff.ReadFieldLocString(&element, "Text", nullptr, CQorLocString());
        entry.m_Text.m_bCache = 0;
        entry.m_sScriptEntry = ReadResRefText(gff, element, "ScriptEntry", "");
        entry.m_sScriptCamEntry = ReadResRefText(gff, element, "ScriptCamEntry", "camscrentdef");
        entry.m_sCameraEntry =
            gff.ReadFieldString(&element, "CameraEntry", nullptr, CQorString()).LowerCase();
        entry.m_sScript = ReadResRefText(gff, element, "Script", "");
        entry.m_sScriptCamReplies = ReadResRefText(gff, element, "ScriptCamReplies", "camscrrepdef");
        entry.m_sCameraReplies =
            gff.ReadFieldString(&element, "CameraReplies", nullptr, CQorString()).LowerCase();
        entry.m_sVoiceOver = gff.ReadFieldString(&element, "VoiceOver", nullptr, CQorString());
        entry.m_bSkippable = gff.ReadFieldByte(&element, "Skippable", nullptr, 1);
        // Without replies every entry looks like a closing line, and GetFirstLine, which skips
        // entries that have replies, can then choose among all of them.
        if (withReplies != 0)
            entry.m_Replies =
                ReadLinks(gff, element, "RepliesList", replyCount, "Bad conversation reply index in file");
        for (CResListElement animation : CResListElements(gff, &element, "AnimationList"))
        {
            if (!animation.IsValid())
                break;
            CDialogAnimation record;
            // The default lies beyond any tag list, so an animation record without an index finds
            // no participant and is passed over when the entry is played.
            record.m_nIndex = gff.ReadFieldInt(&animation, "Index", nullptr, 0x7FFFFFFF);
            record.m_nAnimation = gff.ReadFieldWord(&animation, "Animation", nullptr, 0);
            record.m_nEmotion = gff.ReadFieldWord(&animation, "Emotion", nullptr, 0);
            entry.m_Animations.push_back(record);
        }
        m_Entries.push_back(std::move(entry));
    }

    // Reply links point at entries, so this count has to be taken after the entry loop has
    // finished.
    const uint32_t entryCount = static_cast<uint32_t>(m_Entries.size());
    if (withReplies != 0)
    {
        for (CResListElement element : CResListElements(gff, &top, "ReplyList"))
        {
            if (!element.IsValid())
                break;
            CDialogReply reply;
            reply.m_Text = gff.ReadFieldLocString(&element, "Text", nullptr, CQorLocString());
            reply.m_Text.m_bCache = 0;
            reply.m_Entries =
                ReadLinks(gff, element, "EntriesList", entryCount, "Bad conversation entry index in file");
            reply.m_sScript = ReadResRefText(gff, element, "Script", "");
            reply.m_nAnimation = gff.ReadFieldWord(&element, "Animation", nullptr, 0xFFFF);
            reply.m_nEmotion = gff.ReadFieldWord(&element, "Emotion", nullptr, 0);
            m_Replies.push_back(std::move(reply));
        }
    }

    m_StartingList = ReadLinks(gff, top, "StartingList", entryCount, "Bad conversation entry index in file");
    return 1;
}

// Names the object that stands for participant -1 from now on. It is claimed with m_nOwnerId,
// which therefore has to be set before this call. The id is stored even when no such object exists
// at present.
void CConversation::SetOwnerObject(uint32_t objectId)
{
    m_nOwnerObjectId = objectId;
    if (CGameObject* pObject = FindObject(objectId))
    {
        pObject->AI_ClearActions();
        pObject->SetConversationOwner(m_nOwnerId);
    }
}

CGameObject* CConversation::FindParticipant(CGameObject* pCaller, int32_t index)
{
    uint32_t objectId = kInvalidObjectId;
    if (index == -1)
    {
        if (m_nOwnerObjectId == kInvalidObjectId)
        {
            if (pCaller != nullptr && pCaller->IsActive())
                return pCaller;
            DialogWarning("Owner of conversation is not active and can not be speaker/listener");
            return nullptr;
        }
        objectId = m_nOwnerObjectId;
    }
    else if (index == -2)
    {
        if (m_nOtherId == kInvalidObjectId)
            return nullptr;
        objectId = m_nOtherId;
    }
    else
    {
        if (index < 0 || index >= static_cast<int32_t>(m_Tags.size()))
        {
            DialogWarning("File format error: Tag index of speaker/listener is out of range");
            return nullptr;
        }
        CDialogTag& tag = m_Tags[static_cast<size_t>(index)];
        // The search runs once per tag; its result is stored in the tag and reused, so the same
        // object keeps the role even if another one with that tag comes nearer later.
        // EndConversation also relies on the stored id to release it.
        if (tag.m_nObjectId == kInvalidObjectId)
        {
            CGameObject* pReference = pCaller;
            if (CGameObject* pSpeakerOwner = FindObject(m_nOwnerObjectId))
                pReference = pSpeakerOwner;
            ICampaign* pCampaign = GameObjectServices::GetCampaign();
            if (pCampaign != nullptr && pReference != nullptr)
            {
                // A reference without a place measures from the origin.
                const Vector from = pReference->HasPositional() ? pReference->GetPosition() : Vector();
                float best = FLT_MAX;
                // Asks for the first, second, third object with the tag until the invalid id comes
                // back. Candidates at distances 8, 3 and 5 leave the second one in the tag; on a
                // tie the earlier one stays.
                for (int32_t n = 0;; ++n)
                {
                    const uint32_t candidateId = pCampaign->GetObjectIdByTag(tag.m_sTag, n, 0);
                    if (candidateId == kInvalidObjectId)
                        break;
                    // Objects without a place cannot be measured and so cannot be the nearest.
                    CGameObject* pCandidate = FindObject(candidateId);
                    if (pCandidate == nullptr || !pCandidate->HasPositional())
                        continue;
                    const float distance = Vector::Length(pCandidate->GetPosition() - from);
                    if (distance < best)
                    {
                        best = distance;
                        tag.m_nObjectId = candidateId;
                    }
                }
            }
        }
        objectId = tag.m_nObjectId;
    }

    CGameObject* pObject = FindObject(objectId);
    if (pObject == nullptr)
        return nullptr;
    // Objects without AI cannot carry a claim and are returned as they are.
    if (CGameObject_AI* pAI = pObject->GetAI())
    {
        const uint32_t ownerId = pAI->GetConversationOwner();
        if (ownerId != kInvalidObjectId && ownerId != m_nOwnerId)
        {
            CGameObject* pOtherOwner = FindObject(ownerId);
            // A foreign claim counts only while the object it names still exists and is itself
            // marked with that same id. If not, the claim is a leftover from a conversation that
            // has ended and is wiped, or the object could not speak again.
            if (pOtherOwner != nullptr && pOtherOwner->GetConversationOwner() == ownerId)
            {
                DialogWarning("Speaker/listener object is involved in another conversation");
                return nullptr;
            }
            pAI->SetConversationOwner(kInvalidObjectId);
        }
        // A free object is claimed here; one that already belongs to this conversation passes
        // through unchanged, so repeated lookups do no harm.
        if (pAI->GetConversationOwner() == kInvalidObjectId)
            pAI->SetConversationOwner(m_nOwnerId);
    }
    return pObject;
}

// Stores the link's designer number before the script starts, and it stays stored when the link
// fails. ShowReplies therefore saves and restores it around its tests. The script may destroy the
// conversation, so callers must test StillRunning before they look at the result or at any member.
int CConversation::CheckLinkCondition(CGameObject* pCaller, const CDialogLink& link)
{
    m_nDesignerNumber = link.m_nDesignerNumber;
    // No script means the link is open, whatever ReverseCond says.
    if (link.m_sActive.IsEmpty())
        return 1;
    CVirtualMachine* pVM = GetVirtualMachine();
    const uint32_t callerId = pCaller != nullptr ? pCaller->GetObjectId() : kInvalidObjectId;
    // A script that cannot be run closes the link, and the reverse flag does not turn that into a
    // pass.
    if (pVM == nullptr || pVM->RunScript(link.m_sActive.CStr(), callerId, 1) == 0)
    {
        const CQorString problem = CQorString("Problem running script ") + link.m_sActive + "\n";
        OutputDebugStringA(problem.CStr());
        return 0;
    }
    // A script that leaves no integer counts as false, reversed or not.
    int32_t type = 0;
    int32_t result = 0;
    if (pVM->GetLastScriptResult(type, result) == 0)
        return 0;
    // Result 1 without reversal passes, and so does 0 with it; 5 with reversal fails. The
    // comparison with 0 comes first, so any non-zero result counts as true.
    return (result != 0) != (link.m_bReverseCond != 0) ? 1 : 0;
}

// Does nothing for an empty name and reports no failure, so an optional script needs no test at
// the call. Callers must expect the conversation to be gone when it returns.
void CConversation::RunScriptSilently(CGameObject* pCaller, const CQorString& script)
{
    if (script.IsEmpty() || pCaller == nullptr)
        return;
    if (CVirtualMachine* pVM = GetVirtualMachine())
        pVM->RunScript(script.CStr(), pCaller->GetObjectId(), 1);
}

// Walks the starting links in file order and returns the first entry whose speaker can be found
// and whose condition passes, or -1. The speaker is looked up before the condition, so no script
// runs for a line nobody could say.
int32_t CConversation::GetStartingEntry(CGameObject* pOwner)
{
    CGameObject_AI* pOwnerAI = pOwner != nullptr ? pOwner->GetAI() : nullptr;
    // A copy, because a condition script may free the conversation and its list while the loop
    // still holds an iterator into it.
    const std::vector<CDialogLink> starting = m_StartingList;
    for (const CDialogLink& link : starting)
    {
        const CDialogEntry* pEntry = GetEntry(static_cast<int32_t>(link.m_nIndex));
        if (pEntry == nullptr)
        {
            DialogWarning("Bad conversation entry index");
            continue;
        }
        if (FindParticipant(pOwner, pEntry->m_nSpeakerIndex) == nullptr)
            continue;
        const int passes = CheckLinkCondition(pOwner, link);
        if (!StillRunning(this, pOwnerAI))
            return -1;
        if (passes == 0)
            continue;
        // An opening entry without replies is a single remark and needs no cutscene. The cutscene
        // is ended and the player dropped, so a following ShowEntry plays it as a floating line
        // without panels.
        if (pEntry->m_Replies.empty() && m_nPlayerId != kInvalidObjectId)
        {
            if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
                pCampaign->EndCutscene(1, 0, 0);
            m_nPlayerId = kInvalidObjectId;
            m_nPlayerGender = 0;
        }
        return static_cast<int32_t>(link.m_nIndex);
    }
    return -1;
}

// Finds a line to be spoken without a conversation around it and hands out its parts; any of the
// output pointers may be null. Returns 0 when nothing passes, leaving the outputs untouched, and 1
// after filling those that were given.
int CConversation::GetFirstLine(CGameObject* pOwner, uint32_t* pSpeakerId, CQorLocString* pLine,
                                CQorString* pVoiceOver, CQorString* pScriptEntry, CQorString* pScript,
                                const CDialogAnimation** ppAnimations, int32_t* pAnimationCount)
{
    CGameObject_AI* pOwnerAI = pOwner != nullptr ? pOwner->GetAI() : nullptr;
    const std::vector<CDialogLink> starting = m_StartingList;
    for (const CDialogLink& link : starting)
    {
        const CDialogEntry* pEntry = GetEntry(static_cast<int32_t>(link.m_nIndex));
        if (pEntry == nullptr)
        {
            DialogWarning("Bad conversation entry index");
            continue;
        }
        // Entries that offer replies need a running conversation and cannot serve as a single
        // line.
        if (!pEntry->m_Replies.empty())
            continue;
        CGameObject* pSpeaker = FindParticipant(pOwner, pEntry->m_nSpeakerIndex);
        if (pSpeaker == nullptr)
            continue;
        const int passes = CheckLinkCondition(pOwner, link);
        if (!StillRunning(this, pOwnerAI))
            return 0;
        if (passes == 0)
            continue;
        m_nSpeakerId = pSpeaker->GetObjectId();
        if (pSpeakerId != nullptr)
            *pSpeakerId = m_nSpeakerId;
        if (pLine != nullptr)
            *pLine = pEntry->m_Text;
        if (pVoiceOver != nullptr)
            *pVoiceOver = pEntry->m_sVoiceOver;
        if (pScriptEntry != nullptr)
            *pScriptEntry = pEntry->m_sScriptEntry;
        if (pScript != nullptr)
            *pScript = pEntry->m_sScript;
        // Points into the entry itself and is no copy: it is good until the entries are cleared or
        // the conversation is destroyed.
        if (ppAnimations != nullptr)
            *ppAnimations = pEntry->m_Animations.empty() ? nullptr : pEntry->m_Animations.data();
        if (pAnimationCount != nullptr)
            *pAnimationCount = static_cast<int32_t>(pEntry->m_Animations.size());
        return 1;
    }
    return 0;
}

// Produces the text as it will be shown. The flags and the speaker are set on the shared table
// before GetText is called, because a talk-table line is expanded during that call. Without a
// speaker or a suitable table the text comes back with its tokens unexpanded.
CQorString CConversation::ExpandLineText(const CQorLocString& line, uint32_t speakerId, uint8_t gender)
{
    CGameObject* pSpeaker = FindObject(speakerId);
    CVosTlkTable* pTable =
        g_pQorBase != nullptr ? dynamic_cast<CVosTlkTable*>(g_pQorBase->GetTlkTable()) : nullptr;
    const bool expand = pSpeaker != nullptr && pTable != nullptr;
    if (expand)
    {
        pTable->SetSpeaker(pSpeaker);
        pTable->m_bStripMarkup = 1;
        pTable->m_bHideMarkedText = 0;
    }
    // A talk-table text comes back with its tokens already expanded (under the flags just set); expanding
    // it again would read an escaped "<<" as the start of a token. Only a line's own text is expanded here.
    CQorString text = line.GetText(gender);
    // A reference of -1 marks text stored in the line itself, which the table has not seen yet.
    // `gender` has chosen the wording by now; the table is given the speaker's gender for the
    // tokens.
    if (expand && line.m_nStrRef == -1)
    {
        pTable->SetGender(pTable->GetSpeakerGender());
        pTable->ParseTokens(text);
    }
    return text;
}

// Derives the display time from the length of the expanded text, since tokens can make it longer
// or shorter than what the file holds.
float CConversation::ResolveLineText(const CQorLocString& line, uint32_t speakerId, uint8_t gender,
                                     int32_t minimumSeconds)
{
    const CQorString text = ExpandLineText(line, speakerId, gender);
    const float seconds = static_cast<float>(text.GetLength()) * kSecondsPerCharacter;
    // Ten characters give 1.125 seconds; with a minimum of 3 that becomes 3.0. Thirty give 3.375,
    // whose whole part is not below 3, so it stays. An empty text remains at 0 and is not lifted
    // to the minimum, so it causes no wait.
    if (seconds > 0.0f && static_cast<int32_t>(seconds) < minimumSeconds)
        return static_cast<float>(minimumSeconds);
    return seconds;
}

// Lets the speaker say the line and returns the display time it reports, or 0 when the speaker no
// longer exists. The caller turns that time into the wait before the next step.
float CConversation::PlayLine(uint32_t speakerId, const CQorLocString& line, uint32_t partnerId,
                              uint8_t partnerGender, const CQorString& voiceOver, int32_t passThrough,
                              uint32_t lineClearId, int32_t floating, int32_t skippable, int32_t last)
{
    float displayTime = 0.0f;
    if (CGameObject* pSpeaker = FindObject(speakerId))
        pSpeaker->SpeakOneLiner(line, partnerId, partnerGender, voiceOver, passThrough, &displayTime,
                                floating, 1, skippable, 1, last);
    // The second object is given an empty line, which replaces what it said before. Its display
    // time is thrown away so that it cannot affect the pause of the real line.
    if (CGameObject* pLineClear = FindObject(lineClearId))
    {
        float ignored = 0.0f;
        pLineClear->SpeakOneLiner(CQorLocString(), kInvalidObjectId, 0, CQorString(), 1, &ignored, 1, 1, 1, 1,
                                  0);
    }
    return displayTime;
}

// Shows a spoken line and takes the earlier replies off the entry panel. Either panel may be
// missing; both missing means the cutscene was not started, and the step is given up.
void CConversation::SetEntryPanels(uint32_t /*speakerId*/, const CQorLocString& text, uint32_t partnerId,
                                   uint8_t partnerGender)
{
    CGuiPanel* pEntryPanel = ConversationPanel(kConvoEntryPanelType);
    CGuiPanel* pReplyPanel = ConversationPanel(kConvoReplyPanelType);
    if (pEntryPanel == nullptr && pReplyPanel == nullptr)
    {
        QOR_ASSERT(
            "Conversation Panels were not found! You probably forgot to call StartCutscene() along with a "
            "ResumeConversation()!");
        return;
    }
    CQorString firstLine;
    // The layout runs after the text and the reply state are set, and the first line is fetched
    // after the layout. The reply panel gets that line below, or an empty one if there is no entry
    // panel.
    if (auto* pEntry = dynamic_cast<IConvoEntryPanel*>(pEntryPanel))
    {
        pEntry->SetEntry(text, partnerId, partnerGender);
        pEntry->SetRepliesShown(false);
        pEntry->Layout();
        firstLine = pEntry->GetFirstLine();
    }
    if (auto* pReply = dynamic_cast<IConvoReplyPanel*>(pReplyPanel))
        pReply->SetSingleLine(firstLine, m_nOwnerId);
}

// Opens whichever of the two panels is closed, then switches the screen from play to choosing.
// ShowReplies must have filled m_OfferedReplies and settled m_bEnded beforehand, because both are
// handed to the panel here.
void CConversation::ShowReplyPanel(uint32_t partnerId)
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui != nullptr)
    {
        if (!pGui->IsPanelOpen(kConvoEntryPanelType))
            pGui->NewPanel(kConvoEntryPanelType);
        if (!pGui->IsPanelOpen(kConvoReplyPanelType))
            pGui->NewPanel(kConvoReplyPanelType);
    }
    ShowGuiCursor();
    SetGameplayHudActive(0);
    CGuiPanel* pEntryPanel = ConversationPanel(kConvoEntryPanelType);
    CGuiPanel* pReplyPanel = ConversationPanel(kConvoReplyPanelType);
    if (pEntryPanel == nullptr || pReplyPanel == nullptr)
        QOR_ASSERT("Conversation Panels were not found! You probably called EndCutscene() too many times!");
    if (auto* pEntry = dynamic_cast<IConvoEntryPanel*>(pEntryPanel))
    {
        pEntry->SetRepliesShown(true);
        pEntry->Layout();
    }
    if (auto* pReply = dynamic_cast<IConvoReplyPanel*>(pReplyPanel))
        pReply->SetReplies(m_OfferedReplies, partnerId, m_nOwnerId, m_nCurrentEntry, m_bEnded);
}

// Panels that do not exist are skipped, so this may be called whatever the HUD holds at the
// moment.
void SetGameplayHudActive(int32_t active)
{
    for (int32_t type : {kHudMiniMapPanel, kHudCombatPanel})
        if (CGuiPanel* pPanel = ConversationPanel(type))
            pPanel->SetActive(active != 0);
}

// Performs one spoken entry: finds both participants, updates history and panels, plays gestures
// and voice, sets the owner's deadline and runs the entry scripts last. Returns 0 when the entry
// cannot be shown, and otherwise whatever the owner's AI answers. An entry of -1 means "none" and
// ends quietly, while other bad indexes give a warning.
int CConversation::ShowEntry(CGameObject* pOwner, int32_t entry, int32_t flag)
{
    if (entry == -1)
        return 0;
    const CDialogEntry* pEntry = GetEntry(entry);
    if (pEntry == nullptr || pOwner == nullptr)
    {
        DialogWarning("Bad conversation entry index");
        return 0;
    }
    CGameObject* pSpeaker = FindParticipant(pOwner, pEntry->m_nSpeakerIndex);
    if (pSpeaker == nullptr)
    {
        DialogWarning("Speaker not found during conversation");
        return 0;
    }
    // Stored before the listener is looked up, so the speaker id has changed even when the step
    // then fails for lack of a listener.
    m_nSpeakerId = pSpeaker->GetObjectId();
    CGameObject* pListener = FindParticipant(pOwner, pEntry->m_nListenerIndex);
    if (pListener == nullptr)
    {
        DialogWarning("Listener not found during conversation");
        return 0;
    }
    m_nListenerId = pListener->GetObjectId();

    // Entries without text, which may exist for their scripts or gestures alone, leave no blank
    // line in the history.
    if (!pEntry->m_Text.IsEmpty())
    {
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        {
            CQorLocString speakerName;
            speakerName.m_sText = pSpeaker->GetFullName();
            pCampaign->AddConversationHistory(speakerName, pEntry->m_Text, m_DialogName);
        }
    }

    // Taken once and used for the whole step: with a player the line goes to the panels and may be
    // unskippable, without one it floats and can be skipped.
    const bool withPlayer = m_nPlayerId != kInvalidObjectId;
    if (withPlayer)
        SetEntryPanels(m_nSpeakerId, pEntry->m_Text, m_nOtherId, m_nOtherGender);

    m_nCurrentEntry = entry;
    if (m_bSpeakerFlag != 0)
        TurnTowardEachOther(pSpeaker, pListener);

    PlayEntryAnimations(pOwner, *pEntry, pSpeaker, pListener);

    if (withPlayer)
        m_nLastSpeakerId = m_nSpeakerId;
    const float displayTime =
        PlayLine(m_nSpeakerId, pEntry->m_Text, m_nOtherId, m_nOtherGender, pEntry->m_sVoiceOver, flag,
                 m_nLineClearId, withPlayer ? 0 : 1, withPlayer ? int32_t(pEntry->m_bSkippable) : 1, 0);
    // The pause is normally as long as the line is shown, but becomes 0 when a cutscene camera
    // model is present.
    float pause = displayTime;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (withPlayer && pCampaign != nullptr && pCampaign->HasCutsceneCameraModel())
        pause = 0.0f;
    // A remark among non-players that nothing follows has no next line to hold back, so it sets no
    // wait either.
    if (!withPlayer && pEntry->m_Replies.empty())
        pause = 0.0f;
    CGameObject_AI* pOwnerAI = pOwner->GetAI();
    if (pOwnerAI != nullptr)
        pOwnerAI->SetConversationDeadline(pause, m_nSpeakerId);

    // Either script may end the conversation, which frees this object and its entries.
    const CQorString entryScript = pEntry->m_sScriptEntry;
    if (withPlayer)
    {
        // The name is copied into a temporary, so it outlives the entry if the script frees the
        // conversation while running.
        RunScriptSilently(pOwner, CQorString(pEntry->m_sScriptCamEntry));
        if (!StillRunning(this, pOwnerAI))
            return 0;
    }
    RunScriptSilently(pOwner, entryScript);
    // After the entry script no member is read any more; the step ends in the owner's AI object,
    // which decides how to go on.
    return pOwnerAI != nullptr ? pOwnerAI->HandleConversationResponse() : 0;
}

// Skips the case where someone talks to himself, as there would be no direction to face. Inactive
// objects and stunt models stay as they are, while the other one of the pair still turns.
void CConversation::TurnTowardEachOther(CGameObject* pSpeaker, CGameObject* pListener)
{
    if (pSpeaker == nullptr || pListener == nullptr || pSpeaker == pListener)
        return;
    auto turnToward = [](CGameObject* pWho, uint32_t targetId)
    {
        if (!pWho->IsStuntModel() && pWho->IsActive())
            if (CGameObject_AI* pAI = pWho->GetAI())
                pAI->FaceObject(targetId);
    };
    turnToward(pSpeaker, pListener->GetObjectId());
    turnToward(pListener, pSpeaker->GetObjectId());
}

// Plays the gestures and faces listed for an entry. With an empty list nothing is played, except
// that a fidgeting speaker is calmed into the conversation idle.
void CConversation::PlayEntryAnimations(CGameObject* pOwner, const CDialogEntry& entry, CGameObject* pSpeaker,
                                        CGameObject* pListener)
{
    CCreature* pSpeakingCreature = pSpeaker->AsCreature();
    if (entry.m_Animations.empty() && pSpeakingCreature != nullptr && pSpeakingCreature->IsActive() &&
        !pSpeakingCreature->IsStuntModel())
    {
        CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
        if (pSystem == nullptr)
            QOR_ASSERT("");
        // A speaker whose current request may pick a random variant (an idle fidget) turns to the
        // conversation idle instead.
        const CAnimRequest* pCurrent =
            pSystem != nullptr ? pSystem->FindCurrentRequest(pSpeakingCreature) : nullptr;
        if (pCurrent != nullptr && (pCurrent->m_nRequestFlags & ANIMREQ_RANDOM_VARIANT) != 0)
            pSpeakingCreature->PlayAnimation(kConversationIdleAnimation, 1.0f, kConversationPlayFlags, 0, 0);
    }

    // Set once the speaker has received a gesture; later records for the speaker are then skipped
    // whole, face included. A record that carries a face alone does not set it, so a gesture may
    // still follow.
    bool speakerServed = false;
    // Copied: finding a participant for the first time may run nothing that touches the entries, but the
    // list is small and this keeps the loop independent of them.
    const std::vector<CDialogAnimation> animations = entry.m_Animations;
    for (const CDialogAnimation& element : animations)
    {
        CGameObject* pObject = FindParticipant(pOwner, element.m_nIndex);
        CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
        if (pCreature == nullptr || !pCreature->IsActive() || pCreature->IsStuntModel())
            continue;
        const bool isSpeaker = pObject == pSpeaker;
        if (isSpeaker && speakerServed)
            continue;
        // The dead and dying take no part as bystanders, but are allowed through as speaker or
        // listener, because the line itself depends on them.
        if ((pCreature->IsDead() || pCreature->HasStatus(CCreature::kStatusDying)) && !isSpeaker &&
            pObject != pListener)
            continue;
        if (element.m_nAnimation != kNoDialogValue)
        {
            PlayConversationGesture(pCreature, DialogAnimationId(element.m_nAnimation));
            if (isSpeaker)
                speakerServed = true;
        }
        // A face with no gesture of its own holds (value 1); one under a gesture goes with it (value 0).
        const float value = element.m_nAnimation == kNoDialogValue ? 1.0f : 0.0f;
        // A record without an emotion resets the face to 0. Otherwise the face is set only if it
        // differs from the current one, so a repeated emotion is not started over.
        if (element.m_nEmotion == kNoDialogValue)
            pCreature->SetEmotion(0, value, 0.0f);
        else if (pCreature->GetAnimBase() != nullptr && int32_t(element.m_nEmotion) != pCreature->m_nEmotion)
            pCreature->SetEmotion(int32_t(element.m_nEmotion), value, 0.0f);
    }
}

// The index is unsigned, so one comparison covers every bad value. Null tells callers that the
// link leads nowhere.
const CDialogReply* CConversation::GetLinkedReply(const CDialogLink& link) const
{
    if (link.m_nIndex >= m_Replies.size())
        return nullptr;
    return &m_Replies[link.m_nIndex];
}

// Runs after an entry has been spoken: runs its script, tests its reply links, and then either
// continues by itself or offers the passing replies to the player. Returns 1 when the choice is on
// screen, 0 when the step failed or the conversation ended, and otherwise the answer of the
// owner's AI.
int CConversation::ShowReplies(CGameObject* pOwner)
{
    const CDialogEntry* pEntry = GetEntry(m_nCurrentEntry);
    if (pEntry == nullptr || pOwner == nullptr)
    {
        DialogWarning("Bad conversation entry index");
        return 0;
    }
    // The roles change over: after A has spoken to the partner P, A is the listener and P the
    // speaker. The order matters, since the old speaker would be lost if it were overwritten
    // first.
    m_nListenerId = m_nSpeakerId;
    m_nSpeakerId = m_nOtherId;

    // The entry's script may end the conversation, which frees this object: copy what is needed first.
    CGameObject_AI* pOwnerAI = pOwner->GetAI();
    const CQorString script = pEntry->m_sScript;
    RunScriptSilently(pOwner, script);
    if (!StillRunning(this, pOwnerAI) || pOwnerAI == nullptr)
        return 0;

    // So may a condition script.
    const std::vector<CDialogLink> links = pEntry->m_Replies;
    const CQorString camScript = pEntry->m_sScriptCamReplies;
    // Each test below overwrites the designer number, so it is put back once the links are done
    // and the current entry's own number remains in force.
    const int32_t savedDesigner = m_nDesignerNumber;
    std::vector<int32_t> passing;
    std::vector<COfferedReply> offered;
    for (size_t i = 0; i < links.size(); ++i)
    {
        // A link to a reply the file does not hold fails its test.
        const CDialogReply* pReply = GetLinkedReply(links[i]);
        if (pReply == nullptr)
        {
            DialogWarning("Bad conversation reply index");
            continue;
        }
        const CQorLocString text = pReply->m_Text;
        const int passes = CheckLinkCondition(pOwner, links[i]);
        if (!StillRunning(this, pOwnerAI))
            return 0;
        if (passes == 0)
            continue;
        // Stores the position within the entry's links, not the index of the reply. If links 0, 1
        // and 2 lead to replies 7, 2 and 9 and the middle one fails, 0 and 2 are kept; SelectReply
        // expects numbers of this kind.
        passing.push_back(static_cast<int32_t>(i));
        offered.push_back({text, static_cast<int32_t>(i)});
    }
    m_nDesignerNumber = savedDesigner;
    m_OfferedReplies = std::move(offered);

    const CDialogReply* pFirst = passing.empty() ? nullptr : GetLinkedReply(links[size_t(passing[0])]);
    const bool withPlayer = m_nPlayerId != kInvalidObjectId;
    const bool onlyEmpty = passing.size() == 1 && pFirst != nullptr && pFirst->m_Text.IsEmpty();
    // Three cases go on without asking: no player to ask, nothing that passes, and a single reply
    // without text, which merely joins two entries. Where several replies pass and there is no
    // player, the first is taken.
    if (!withPlayer || passing.empty() || onlyEmpty)
    {
        // A position of -1 tells the owner's AI that there is nothing to continue with.
        if (passing.empty())
        {
            m_bEnded = 1;
            return pOwnerAI->ContinueConversation(withPlayer ? 1 : 0, -1, 0, m_nCurrentEntry);
        }
        // A single reply without entries leads nowhere, so the end is already known and is flagged
        // before the AI acts on it.
        if (passing.size() == 1 && pFirst != nullptr && pFirst->m_Entries.empty())
            m_bEnded = 1;
        return pOwnerAI->ContinueConversation(withPlayer ? 1 : 0, passing[0], 0, m_nCurrentEntry);
    }

    if (m_bSpeakerFlag != 0)
        TurnTowardEachOther(FindObject(m_nSpeakerId), FindObject(m_nListenerId));
    RunScriptSilently(pOwner, camScript);
    if (!StillRunning(this, pOwnerAI))
        return 0;
    // For a reply that is shown, the end is announced early only if it also has no script, since a
    // script might still do something when the reply is chosen. The flag must be set before
    // ShowReplyPanel, which passes it on.
    if (passing.size() == 1 && pFirst != nullptr && pFirst->m_Entries.empty() && pFirst->m_sScript.IsEmpty())
        m_bEnded = 1;
    ShowReplyPanel(m_nOtherId);
    return 1;
}

// Carries out a chosen reply: it goes into the history, its script runs, and the first of its
// entries that passes is handed to the owner's AI. `position` counts within the current entry's
// links. If no entry passes, the conversation is marked as ended.
int CConversation::SelectReply(int32_t playerFlag, CGameObject* pOwner, int32_t position, int32_t abort,
                               int32_t entry)
{
    // A choice made for an entry that has since been left is ignored and reported as handled, so a
    // late click cannot pick a reply of the next entry. An abort is accepted for any entry.
    if (abort == 0 && entry != m_nCurrentEntry)
        return 1;
    if (playerFlag != 0)
    {
        // The player broke off: the end is requested through the player object, and no reply is
        // recorded or run.
        if (abort != 0)
        {
            if (CGameObject* pPlayer = FindObject(m_nPlayerId))
                pPlayer->EndConversation();
            return 1;
        }
        // Whoever answered becomes the partner, so the coming entries address the player and use
        // the matching gender.
        m_nOtherId = m_nPlayerId;
        m_nOtherGender = m_nPlayerGender;
    }
    const CDialogEntry* pEntry = GetEntry(m_nCurrentEntry);
    // The unsigned comparison rejects negative positions as well: -1 becomes 4294967295, which is
    // beyond any list. The ContinueConversation call for "no reply" uses that very value.
    if (pEntry == nullptr || pOwner == nullptr ||
        static_cast<uint32_t>(position) >= static_cast<uint32_t>(pEntry->m_Replies.size()))
        return 0;
    CGameObject* pPartner = FindObject(m_nOtherId);
    if (pPartner == nullptr)
        return 0;
    const CDialogLink& link = pEntry->m_Replies[static_cast<size_t>(position)];
    const CDialogReply* pReply = GetLinkedReply(link);
    if (pReply == nullptr)
    {
        DialogWarning("Bad conversation reply index");
        return 0;
    }
    const CDialogReply& reply = *pReply;
    m_nDesignerNumber = link.m_nDesignerNumber;
    // ShowEntry passes this id on to PlayLine, which gives the object an empty line as soon as the
    // answer is spoken.
    if (m_nPlayerId != kInvalidObjectId)
        m_nLineClearId = m_nOtherId;
    CGameObject_AI* pOwnerAI = pOwner->GetAI();
    // The wait for the previous line is cancelled, so the answer need not sit out the rest of it.
    if (pOwnerAI != nullptr)
        pOwnerAI->SetConversationDeadline(0.0f, kInvalidObjectId);

    if (!reply.m_Text.IsEmpty())
    {
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        {
            CQorLocString speakerName;
            speakerName.m_sText = pPartner->GetFullName();
            pCampaign->AddConversationHistory(speakerName, reply.m_Text, m_DialogName);
        }
    }

    // The reply's script may end the conversation and free this object.
    const std::vector<CDialogLink> entries = reply.m_Entries;
    RunScriptSilently(pOwner, reply.m_sScript);
    if (!StillRunning(this, pOwnerAI) || pOwnerAI == nullptr)
        return 0;

    // The same order of tests as for the opening: the entry exists, its speaker is found, its
    // condition passes. The first success ends the search, so the order in the file sets the
    // priority.
    for (const CDialogLink& next : entries)
    {
        // A link to an entry the file does not hold fails its test.
        const CDialogEntry* pNext = GetEntry(static_cast<int32_t>(next.m_nIndex));
        if (pNext == nullptr)
        {
            DialogWarning("Bad conversation entry index");
            continue;
        }
        if (FindParticipant(pOwner, pNext->m_nSpeakerIndex) == nullptr)
            continue;
        const int passes = CheckLinkCondition(pOwner, next);
        if (!StillRunning(this, pOwnerAI))
            return 0;
        if (passes == 0)
            continue;
        return pOwnerAI->HandleConversationNode(static_cast<int32_t>(next.m_nIndex), 0);
    }
    // Either the reply had no entries or every one of them failed. Reading a member is still
    // allowed here, because each script in the loop was followed by a StillRunning test.
    m_bEnded = 1;
    return 0;
}

// Resolves a position in the current entry's links to its reply, together with the player creature
// that acts it out. `ppPlayer` is written on success only, so callers test the returned reply
// before using the creature.
const CDialogReply* CConversation::FindShownReply(int32_t position, CCreature** ppPlayer) const
{
    const CDialogEntry* pEntry = GetEntry(m_nCurrentEntry);
    if (pEntry == nullptr ||
        static_cast<uint32_t>(position) >= static_cast<uint32_t>(pEntry->m_Replies.size()))
        return nullptr;
    const CDialogReply* pReply = GetLinkedReply(pEntry->m_Replies[static_cast<size_t>(position)]);
    if (pReply == nullptr)
        return nullptr;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pPlayer == nullptr)
        return nullptr;
    *ppPlayer = pPlayer;
    return pReply;
}

void CConversation::ApplyReplyEmotion(int32_t position)
{
    CCreature* pPlayer = nullptr;
    const CDialogReply* pReply = FindShownReply(position, &pPlayer);
    if (pReply == nullptr)
        return;
    // A quarter second late, so that skimming over the replies does not flicker the face.
    pPlayer->SetEmotion(int32_t(pReply->m_nEmotion), 1.0f, 0.25f);
}

// Previews the gesture of a reply on the player. A reply without one brings back the conversation
// idle, so the gesture of a previously viewed reply does not linger.
void CConversation::PlayReplyAnimation(int32_t position)
{
    CCreature* pCreature = nullptr;
    const CDialogReply* pReply = FindShownReply(position, &pCreature);
    if (pReply == nullptr)
        return;
    if (pReply->m_nAnimation == kNoDialogValue)
    {
        pCreature->PlayAnimation(kConversationIdleAnimation, 1.0f, kConversationPlayFlags, 0, 0);
        return;
    }
    const int32_t animation = DialogAnimationId(pReply->m_nAnimation);
    // Returning to the same reply does not restart a gesture that was the last one played.
    if (animation == pCreature->GetLastAnimation())
        return;
    PlayConversationGesture(pCreature, animation);
}

// Gives an object back if it belongs to this conversation. The owner test also makes repeats
// harmless: an object that is both owner and tagged speaker is freed by the first call, no longer
// matches at the second, and one claimed by another conversation is left alone.
void CConversation::ReleaseParticipant(uint32_t objectId)
{
    CGameObject* pObject = FindObject(objectId);
    if (pObject == nullptr || pObject->GetAI() == nullptr || pObject->GetConversationOwner() != m_nOwnerId)
        return;
    pObject->SetConversationOwner(kInvalidObjectId);
    if (m_bSpeakerFlag != 0 && !pObject->IsStuntModel())
    {
        if (CCreature* pCreature = pObject->AsCreature())
            pCreature->LookAtObject(kInvalidObjectId, 4.0f, 0);
        pObject->GetAI()->FaceObject(kInvalidObjectId);
        // This one creature keeps the face a conversation gave it until the conversation lets it go.
        if (m_nPlayerId != kInvalidObjectId && pObject->GetTag() == "q00h_wbloom")
            if (CCreature* pCreature = pObject->AsCreature())
                pCreature->SetEmotion(0, 0.0f, 0.0f);
    }
}

// Takes everything down: claims are released while m_nOwnerId still holds, a player's cutscene,
// panels and last line are closed, and then the lists are emptied. The order is needed because
// releasing compares against the owner id and walks the tags.
void CConversation::EndConversation()
{
    if (CGameObject* pOwner = FindObject(m_nOwnerId))
        if (CGameObject_AI* pAI = pOwner->GetAI())
            pAI->ReleaseVoiceBank();
    ReleaseParticipant(m_nOwnerId);
    ReleaseParticipant(m_nOwnerObjectId);
    // A partner who is not the player is released here and nothing else has to be closed, since no
    // cutscene or panel was in use.
    if (m_nPlayerId == kInvalidObjectId)
    {
        ReleaseParticipant(m_nOtherId);
    }
    else
    {
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            pCampaign->EndCutscene(1, 0, 0);
        if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
            pMaster->HoldScriptEventsOfType30(kHoldType30AfterConversationMs);
        if (auto* pEntry = dynamic_cast<IConvoEntryPanel*>(ConversationPanel(kConvoEntryPanelType)))
        {
            pEntry->SetRepliesShown(false);
            pEntry->Layout();
        }
        if (auto* pReply = dynamic_cast<IConvoReplyPanel*>(ConversationPanel(kConvoReplyPanelType)))
            pReply->SetReplies({}, kInvalidObjectId, kInvalidObjectId, 0, 0);
        ReleaseParticipant(m_nPlayerId);
        // An empty line for the partner and another for the last speaker replace whatever text
        // either still shows.
        PlayLine(m_nOtherId, CQorLocString(), kInvalidObjectId, 0, CQorString(), 0, m_nLastSpeakerId, 1, 1,
                 0);
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            pCampaign->StopConversationPartner(kConversationEndAnimation);
    }
    // The tags hold the objects that FindParticipant chose, including those that were claimed but
    // did not get to speak. They have to be released before the list is cleared, as the ids are
    // kept nowhere else.
    for (const CDialogTag& tag : m_Tags)
        ReleaseParticipant(tag.m_nObjectId);
    m_Tags.clear();
    m_Entries.clear();
    m_Replies.clear();
    m_StartingList.clear();
    m_OfferedReplies.clear();
    m_bEnded = 0;
    m_nCurrentEntry = 0;
    // Reset after the releases above: with the owner id already invalid, ReleaseParticipant would
    // not recognise the objects claimed under it and they would stay bound.
    m_nOwnerId = kInvalidObjectId;
    m_nOtherId = kInvalidObjectId;
    m_nOtherGender = 0;
}
