// CConversation: one dialog tree loaded from a "DLG " file, carried out step by step for the object whose
// AI part owns it.
//
// The AI part creates it, holds the only pointer to it, times the pauses between its steps and deletes it;
// the conversation never advances by itself. The same class also serves one-line barks (a dialog loaded
// without its replies, of which only the first line is taken).
//
// In a conversation with the player the lines show in the conversation panels (story/conversationpanels.h)
// and the replies are offered in the reply panel; between other objects every line is floating text and the
// first passing reply is taken. The dialog camera is driven by the entries' camera scripts, never from here.
// Every index read from the file is checked where it is used: a link to an entry or reply the file does not
// hold fails its test, and a bad speaker, listener or current entry ends the step.
#pragma once

#include "base/objectid.h"
#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>
#include <vector>

class CCreature;
class CGameObject;
class CResGFF;

// A link of the dialog to an entry or a reply, guarded by a condition script.
struct CDialogLink
{
    CQorString m_sActive;
    int32_t m_bReverseCond = 0;
    int32_t m_nDesignerNumber = 0;
    uint32_t m_nIndex = 0xFFFFFFFFu;
};

// A participant named by tag; the nearest object with the tag is bound on first use.
struct CDialogTag
{
    CQorString m_sTag;
    uint32_t m_nObjectId = kInvalidObjectId;
};

// The value of a dialog's animation or emotion word that stands for none.
constexpr uint16_t kNoDialogValue = 0xFFFF;

// An animation and emotion of one participant for a line; index coded as the speaker index.
struct CDialogAnimation
{
    int32_t m_nIndex = -1;
    uint16_t m_nAnimation = 0;
    uint16_t m_nEmotion = 0;
};

// A line spoken by a non-player object.
struct CDialogEntry
{
    // -1 the speaker-owner (else the owner), -2 the partner, n >= 0 the n-th tag.
    int32_t m_nSpeakerIndex = -1;
    int32_t m_nListenerIndex = -2;
    CQorLocString m_Text;
    std::vector<CDialogLink> m_Replies;
    CQorString m_sScriptEntry;
    CQorString m_sScriptCamEntry;
    CQorString m_sCameraEntry;
    CQorString m_sScript;
    CQorString m_sScriptCamReplies;
    CQorString m_sCameraReplies;
    CQorString m_sVoiceOver;
    uint8_t m_bSkippable = 1;
    std::vector<CDialogAnimation> m_Animations;
};

// A line the player can choose.
struct CDialogReply
{
    CQorLocString m_Text;
    std::vector<CDialogLink> m_Entries;
    CQorString m_sScript;
    uint16_t m_nAnimation = 0xFFFF;
    uint16_t m_nEmotion = 0;
};

// A reply the player is offered: its text and the position of its link among the entry's reply links.
struct COfferedReply
{
    CQorLocString m_Text;
    int32_t m_nLinkPosition = 0;
};

class CConversation
{
public:
    // Empty lists, every id invalid, face flag 1, ended flag 0.
    CConversation();
    // Releases the participants still bound to it (EndConversation).
    virtual ~CConversation();
    CConversation(const CConversation&) = delete;
    CConversation& operator=(const CConversation&) = delete;

    // Reads the dialog; `withReplies` 0 skips the replies (the bark form). 1; a missing list is empty.
    int Load(CResGFF* pGFF, int32_t withReplies);

    // Makes `objectId` the speaker of index -1; that object drops its queued actions and records this
    // conversation's owner as its conversation owner.
    void SetOwnerObject(uint32_t objectId);

    // The first starting entry whose speaker is found; -1 when none. A player conversation whose first
    // entry offers no replies goes on as one between non-player objects.
    int32_t GetStartingEntry(CGameObject* pOwner);

    // Speaks an entry; 1 while the conversation goes on, 0 when it must be closed.
    int ShowEntry(CGameObject* pOwner, int32_t entry, int32_t flag);
    // Offers the replies of the current entry, or takes the only one; same results as ShowEntry.
    int ShowReplies(CGameObject* pOwner);
    // Takes the reply at `position` of the current entry's links; same results. A reply for another entry
    // than the current one (abort 0) is stale and changes nothing.
    int SelectReply(int32_t playerFlag, CGameObject* pOwner, int32_t position, int32_t abort, int32_t entry);

    // The bark form: the first starting entry without replies whose speaker is found. 1 when found.
    int GetFirstLine(CGameObject* pOwner, uint32_t* pSpeakerId, CQorLocString* pLine, CQorString* pVoiceOver,
                     CQorString* pScriptEntry, CQorString* pScript, const CDialogAnimation** ppAnimations,
                     int32_t* pAnimationCount);

    // The text of a line as its speaker says it: tokens expanded for the speaker (found by id; the text
    // as it stands without one), colour tags stripped.
    static CQorString ExpandLineText(const CQorLocString& line, uint32_t speakerId, uint8_t gender);
    // Seconds a line stays: 0.1125 per character of its expanded text, at least `minimumSeconds` for a
    // non-empty text; 0 for an empty one.
    static float ResolveLineText(const CQorLocString& line, uint32_t speakerId, uint8_t gender,
                                 int32_t minimumSeconds);

    // Whether the condition of a link passes: the link's designer number becomes current; an empty script
    // passes; a script that cannot run fails (reported once on the debugger output) whatever the reverse
    // flag; one that leaves no integer fails; otherwise its result, reversed by the flag.
    int CheckLinkCondition(CGameObject* pCaller, const CDialogLink& link);
    // Runs a script by name with `pCaller` as its caller; an empty name does nothing, a failure is silent.
    static void RunScriptSilently(CGameObject* pCaller, const CQorString& script);
    // Runs the end script with `pCaller` as its caller.
    void RunEndScript(CGameObject* pCaller)
    {
        RunScriptSilently(pCaller, CQorString(m_EndConversation.GetTerminated().m_sName));
    }

    // Previews of a highlighted reply on the player creature.
    void ApplyReplyEmotion(int32_t position);
    void PlayReplyAnimation(int32_t position);

    // Releases the participants and empties the conversation; the destructor runs it too.
    void EndConversation();

    bool IsNotPlayer(uint32_t objectId) const { return objectId != m_nPlayerId; }

    // Resolves a speaker or listener index to an object bound to this conversation; null when absent or
    // busy in another live conversation.
    CGameObject* FindParticipant(CGameObject* pCaller, int32_t index);

    int32_t GetEntryCount() const { return static_cast<int32_t>(m_Entries.size()); }
    int32_t GetReplyCount() const { return static_cast<int32_t>(m_Replies.size()); }
    const CDialogEntry* GetEntry(int32_t index) const;

    // ---- Fields the owner's AI part writes or reads

    std::vector<CDialogEntry> m_Entries;
    std::vector<CDialogReply> m_Replies;
    std::vector<CDialogLink> m_StartingList;
    CResRef m_EndConversation;
    // The player creature when the player takes part, else the invalid id.
    uint32_t m_nPlayerId = kInvalidObjectId;
    uint8_t m_nPlayerGender = 0;
    // The choice now offered is the last one.
    int32_t m_bEnded = 0;
    int32_t m_nCurrentEntry = 0;
    uint8_t m_nOtherGender = 0;
    // The other participant (index -2).
    uint32_t m_nOtherId = kInvalidObjectId;
    // The object whose AI part holds the conversation.
    uint32_t m_nOwnerId = kInvalidObjectId;
    std::vector<CDialogTag> m_Tags;
    uint32_t m_nLastSpeakerId = kInvalidObjectId;
    uint32_t m_nLineClearId = kInvalidObjectId;
    uint32_t m_nSpeakerId = kInvalidObjectId;
    uint32_t m_nListenerId = kInvalidObjectId;
    // 1: the participants turn toward each other (the AI part's speaker flag).
    int32_t m_bSpeakerFlag = 1;
    // The object of index -1; the invalid id when none.
    uint32_t m_nOwnerObjectId = kInvalidObjectId;
    CResRef m_DialogName;
    int32_t m_nDesignerNumber = 0;
    // The replies whose conditions passed at the last ShowReplies, in link order: what the reply panel
    // offers.
    std::vector<COfferedReply> m_OfferedReplies;

private:
    // The reply shown at the position of the current entry's list, with the player creature that would
    // choose it; null when either is missing.
    const CDialogReply* FindShownReply(int32_t position, CCreature** ppPlayer) const;
    // The reply a link leads to; null when the file holds no reply of that index.
    const CDialogReply* GetLinkedReply(const CDialogLink& link) const;
    void ReleaseParticipant(uint32_t objectId);
    // The gestures and faces an entry gives its participants as it is spoken.
    void PlayEntryAnimations(CGameObject* pOwner, const CDialogEntry& entry, CGameObject* pSpeaker,
                             CGameObject* pListener);
    // Speaker and listener turn toward each other (stunt-controlled or inactive ones stay as they are).
    static void TurnTowardEachOther(CGameObject* pSpeaker, CGameObject* pListener);
    // Lets the speaker say a line and clears the floating line of `lineClearId`; the display time the
    // speaker reported.
    float PlayLine(uint32_t speakerId, const CQorLocString& line, uint32_t partnerId, uint8_t partnerGender,
                   const CQorString& voiceOver, int32_t passThrough, uint32_t lineClearId, int32_t floating,
                   int32_t skippable, int32_t last);
    // Shows the line in the conversation panels; asserts (and shows nothing) when neither is open.
    void SetEntryPanels(uint32_t speakerId, const CQorLocString& text, uint32_t partnerId,
                        uint8_t partnerGender);
    // Opens both conversation panels when needed and offers m_OfferedReplies; a panel still missing asserts
    // and is skipped.
    void ShowReplyPanel(uint32_t partnerId);
};

// Shows (1) or hides (0) the gameplay HUD: the minimap and the combat HUD panels, when they are open.
void SetGameplayHudActive(int32_t active);
