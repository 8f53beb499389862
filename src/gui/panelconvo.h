// The conversation bars: CPanelConvoEntry (panel 22, the top bar, the text of the line being spoken) and
// CPanelConvoReply (panel 23, the bottom bar, modal: the spoken line as one subtitle, or the player's
// replies).
//
// Both are letterbox bars opened for a cutscene. Their height follows a layout mode (0 closed, 1 letterbox,
// 2 conversation) and grows a little to fit a text that is slightly too tall; height changes slide over the
// panels' event schedulers, and while a bar slides its list is hidden and choices are ignored. The reply bar
// hands a choice back to the conversation's owner and drives the cutscene-skip prompt above it.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "story/conversationpanels.h"

#include <cstdint>
#include <memory>
#include <vector>

// A reply of the reply bar: a hilight label with the value handed back when it is chosen.
class CConvoReplyItem : public CGuiHilightLabel
{
public:
    int32_t m_nReplyValue = 0;
};

// The height of a bar in a layout mode: the mode's nominal height, or the height the text needs when that
// lies above the nominal height by less than a quarter of it.
int32_t ConvoBarHeight(int32_t mode, int32_t needed);

class CPanelConvoEntry : public CGuiPanel, public IConvoEntryPanel
{
public:
    explicit CPanelConvoEntry(CGuiManager* manager);
    ~CPanelConvoEntry() override;

    // The line's text for the gender, its tokens expanded for the speaker, as the list's one item.
    void SetEntry(const CQorLocString& line, uint32_t speakerId, uint8_t gender) override;
    // The text list shows while the replies are offered below; during a spoken line the subtitle shows it.
    void SetRepliesShown(bool shown) override { m_List.SetVisible(shown); }
    void Layout() override { Layout(0.0f); }
    CQorString GetFirstLine() const override { return GetEntryText(); }
    void SetLayoutMode(int32_t mode, float duration) override;

    // Slides the bar and its list to the mode's height over `duration` seconds; the top edge stays.
    void Layout(float duration);
    // The text of the list's first item; empty without one.
    CQorString GetEntryText() const;
    int32_t GetLayoutMode() const { return m_nLayoutMode; }
    CGuiListBox& GetList() { return m_List; }
    int32_t GetTopMargin() const { return m_nTopMargin; }
    int32_t GetBottomMargin() const { return m_nBottomMargin; }

    void Draw(float frameTime) override;

private:
    // The right stick scrolls the text: up on event 26 (values 1 and 3), down on 14 (-1 and -3).
    void OnStickUp(CGuiControl* control, intptr_t value);
    void OnStickDown(CGuiControl* control, intptr_t value);

    CGuiListBox m_List;
    int32_t m_nTopMargin = 0;
    int32_t m_nBottomMargin = 0;
    int32_t m_nLayoutMode = 0;
    bool m_bListBound = false;
    std::unique_ptr<CGuiLabel> m_pItem;
    // Items replaced while an input handler may still run on them; freed at the next draw.
    std::vector<std::unique_ptr<CGuiControl>> m_aRetired;
};

class CPanelConvoReply : public CGuiPanel, public IConvoReplyPanel
{
public:
    // Animation the player plays as a reply is chosen, and the one the partner's performance ends with.
    static constexpr int32_t kChooseAnimation = 331;
    // Texts of an empty reply: one that ends the conversation, one that goes on.
    static constexpr int32_t kEndReplyStrRef = 1194;
    static constexpr int32_t kContinueReplyStrRef = 1195;
    // Skip prompt texts: the line may be skipped now; the cutscene may be skipped.
    static constexpr int32_t kSkipLineStrRef = 113596;
    static constexpr int32_t kSkipCutsceneStrRef = 34145;

    explicit CPanelConvoReply(CGuiManager* manager);
    ~CPanelConvoReply() override;

    // One selectable subtitle (the line being spoken) for the conversation of `ownerId`.
    void SetSingleLine(const CQorString& text, uint32_t ownerId) override;
    void SetReplies(const std::vector<COfferedReply>& replies, uint32_t speakerId, uint32_t ownerId,
                    int32_t continueValue, int32_t endFlag) override;
    void SetLayoutMode(int32_t mode, float duration) override;

    // Replies by text and value; an empty text shows the end or continue string.
    void SetReplyTexts(const std::vector<CQorLocString>& texts, const std::vector<int32_t>& values,
                       uint32_t speakerId, uint32_t ownerId, int32_t continueValue, int32_t endFlag);
    // Slides the bar to the mode's height over `duration` seconds; the bottom edge stays below the screen.
    void Layout(float duration);
    // The handler of the items' confirm and click events; the panel runs it for a press in line mode.
    void ChooseReply(CGuiControl* control, intptr_t value);

    int32_t GetLayoutMode() const { return m_nLayoutMode; }
    bool IsLineMode() const { return m_bLineMode != 0; }
    bool IsLineShown() const { return m_bLineShown != 0; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    uint32_t GetSpeakerId() const { return m_nSpeakerId; }
    int32_t GetEndFlag() const { return m_bEndFlag; }
    CGuiListBox& GetList() { return m_List; }
    CGuiLabel& GetLeftArrow() { return m_LeftArrow; }
    CGuiLabel& GetRightArrow() { return m_RightArrow; }

    void SetExtent(const CGuiRect& rect) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    CGuiObject* HitTest(int32_t x, int32_t y) override;
    void Draw(float frameTime) override;

private:
    void PreviewReply(CGuiControl* control, intptr_t value);
    void UnpreviewReply(CGuiControl* control, intptr_t value);
    // The right stick's events go to the entry bar, so its text scrolls while this bar holds the input.
    void OnStickUp(CGuiControl* control, intptr_t value);
    void OnStickDown(CGuiControl* control, intptr_t value);
    // Opens, words and places the cutscene-skip prompt, or closes it.
    void DriveSkipPrompt();
    // Moves an open skip prompt to sit right above the bar.
    void PlaceSkipPrompt();
    // A new reply item laid out like the list's prototype item.
    std::unique_ptr<CConvoReplyItem> MakeItem();
    // Hands the items to the list; the replaced ones are kept until the next draw.
    void ReplaceItems(std::vector<std::unique_ptr<CConvoReplyItem>> items);

    CGuiListBox m_List;
    CGuiLabel m_LeftArrow;
    CGuiLabel m_RightArrow;
    int32_t m_bLineMode = 1;
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    uint32_t m_nSpeakerId = 0xFFFFFFFFu;
    int32_t m_nContinueValue = 0;
    int32_t m_bEndFlag = 0;
    int32_t m_nTopMargin = 0;
    int32_t m_nBottomMargin = 0;
    int32_t m_nLayoutMode = 0;
    int32_t m_bLineShown = 0;
    std::vector<std::unique_ptr<CConvoReplyItem>> m_aItems;
    std::vector<std::unique_ptr<CConvoReplyItem>> m_aRetired;
};
