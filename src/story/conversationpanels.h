// The conversation's view of its two panels: the entry panel (type 22), which shows the line being spoken,
// and the reply panel (type 23), which offers the player's replies.
//
// The GUI builds the panels; a conversation finds them by type through the panel manager and talks to them
// only through these two interfaces, so the story code does not depend on how they are drawn. A panel of
// either type that does not implement its interface still counts as open, but is told nothing.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

struct COfferedReply;

constexpr int32_t kConvoEntryPanelType = 22;
constexpr int32_t kConvoReplyPanelType = 23;

class IConvoEntryPanel
{
public:
    virtual ~IConvoEntryPanel() = default;
    // Shows the line spoken to the partner (whose gender picks the text's form).
    virtual void SetEntry(const CQorLocString& text, uint32_t partnerId, uint8_t partnerGender) = 0;
    // Layout flag bit 2: the replies are shown below the line.
    virtual void SetRepliesShown(bool shown) = 0;
    virtual void Layout() = 0;
    // The first line of the text now shown.
    virtual CQorString GetFirstLine() const = 0;
    // The bar's height mode (0 closed, 1 letterbox, 2 conversation), reached over `duration` seconds.
    virtual void SetLayoutMode(int32_t mode, float duration) = 0;
};

class IConvoReplyPanel
{
public:
    virtual ~IConvoReplyPanel() = default;
    // Shows one line and no choice (the entry being spoken), for the conversation of `ownerId`.
    virtual void SetSingleLine(const CQorString& line, uint32_t ownerId) = 0;
    // Offers the replies (text and link position each). The panel hands the chosen position back through
    // the owner's ContinueConversation with `entry`, so that a choice made after the conversation moved on
    // is recognised as stale; `ended` marks the choice as the conversation's last. An empty list with ids of
    // -1 empties the panel.
    virtual void SetReplies(const std::vector<COfferedReply>& replies, uint32_t partnerId, uint32_t ownerId,
                            int32_t entry, int32_t ended) = 0;
    // As the entry panel's.
    virtual void SetLayoutMode(int32_t mode, float duration) = 0;
};
