/*
 * Runs the two bars of a conversation: one shows the current line, the other the replies or a
 * single line of its own. Both get their height from ConvoBarHeight and hand the change to their
 * schedulers, and both hide their list while such a move is pending. The lists only point to their
 * items, which the bars own; replaced items wait in m_aRetired until the next Draw. A choice
 * travels from an item's handler to ChooseReply, and from there to the owner's conversation or the
 * campaign. The reply bar also forwards the scroll stick to the entry bar and keeps the skip
 * prompt on its upper edge.
 */
#include "gui/panelconvo.h"

#include "creatures/playercreature.h"
#include "gui/cutskipprompt.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "render/guicursor.h"
#include "story/conversation.h"

#include <algorithm>

namespace
{
// Indexed by layout mode. Mode 0 folds a bar away, and offering replies puts the reply bar into
// mode 2.
constexpr int32_t kNominalHeights[3] = {0, 81, 121};
// The reply bar's bottom edge lies one unit below the 480-unit screen.
constexpr int32_t kReplyBarBottom = 481;
constexpr uint32_t kNoObject = 0xFFFFFFFFu;
// A reply's text colour while it has the focus and after it loses it.
const CGuiColour kPreviewColour{0.75f, 0.61f, 0.13f};
const CGuiColour kReplyColour{0.91f, 0.91f, 0.91f};

// Events of the item handlers: the two confirm controls, a click, focus gained and lost.
constexpr int32_t kEventConfirm = 5;
constexpr int32_t kEventConfirmAlt = 9;
constexpr int32_t kEventClick = 41;
constexpr int32_t kEventFocus = 29;
constexpr int32_t kEventUnfocus = 30;
// The second vertical axis, up and down, and the list's own moves.
constexpr int32_t kEventStickUp = 26;
constexpr int32_t kEventStickDown = 14;
constexpr int32_t kEventMoveUp = 25;
constexpr int32_t kEventMoveDown = 13;
constexpr int32_t kEventPrimaryPressed = 35;

// A mode outside 0 to 2 counts as a folded bar.
int32_t NominalHeight(int32_t mode)
{
    return mode >= 0 && mode < 3 ? kNominalHeights[mode] : 0;
}

CGuiPanelManager* PanelsOf(const CGuiPanel& panel)
{
    CGuiManager* manager = panel.GetManager();
    return manager != nullptr ? manager->GetPanelManager() : nullptr;
}

// The entry bar asks this right after loading its list; when the answer is no, SetEntry makes no
// item.
bool IsStored(const CGuiPanel& panel, const CGuiControl* control)
{
    const std::vector<CGuiControl*>& controls = panel.GetControls();
    return std::find(controls.begin(), controls.end(), control) != controls.end();
}

// The text height of a list's first item at its text's width; 0 without one.
int32_t FirstItemTextHeight(CGuiListBox& list)
{
    // The 0 for a missing or non-label item is what the Layout methods take as "no text", which
    // leaves a bar at its nominal height.
    CGuiControl* item = list.GetItem(0);
    CGuiLabel* label = item != nullptr ? item->AsLabel() : nullptr;
    if (label == nullptr)
        return 0;
    return label->GetText().GetTextHeight(label->GetText().GetExtent().width);
}

int32_t MarginOf(CGuiHilightLabel& item)
{
    return item.GetHilightBorder().GetProps().GetDimension();
}
} // namespace

// A bar stretches to its text only when that takes less than a quarter more than the nominal
// height. In mode 1 (81, a quarter being 20) a need of 90 gives 90, but 101 or more falls back to
// 81 and the text is taller than its list. In mode 0 the result stays 0 whatever the text needs.
int32_t ConvoBarHeight(int32_t mode, int32_t needed)
{
    const int32_t nominal = NominalHeight(mode);
    return nominal < needed && needed < nominal + nominal / 4 ? needed : nominal;
}

// ---- The entry bar
// ---------------------------------------------------------------------------------------------------

CPanelConvoEntry::CPanelConvoEntry(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_convoent");
    LoadControl(&m_List, "lbMain", true);
    m_bListBound = IsStored(*this, &m_List);
    AddEventHandler(kEventStickUp, this, &CPanelConvoEntry::OnStickUp);
    AddEventHandler(kEventStickDown, this, &CPanelConvoEntry::OnStickDown);
    EndLoadFromLayout();
    SetFocusControl(&m_List, 0);
    const CGuiRect& list = m_List.GetExtent();
    // The margins must be read while the panel still has its layout height, before it is folded to
    // 0 below. A panel 100 high with a list at 10 that is 80 high gives 10 and 10.
    m_nTopMargin = list.top;
    m_nBottomMargin = m_Extent.height - list.height - list.top;
    SetExtent({m_Extent.left, m_Extent.top, m_Extent.width, 0});
}

CPanelConvoEntry::~CPanelConvoEntry()
{
    // The list lets its item go before the item goes.
    m_List.ClearItems();
}

void CPanelConvoEntry::SetEntry(const CQorLocString& line, uint32_t speakerId, uint8_t gender)
{
    // The cursor stays away while a line is shown; the reply bar brings it back on input once
    // there are replies to choose from.
    HideGuiCursor();
    const CQorString text = CConversation::ExpandLineText(line, speakerId, gender);
    if (m_bListBound)
    {
        auto label = std::make_unique<CGuiLabel>();
        m_List.ShowSingleLabel(
            *label, [&text](CGuiText& shown) { shown.SetText(text); },
            "Conversation entry list has a bad prototype");
        // The list is given the new label first, and the old one is kept until the next Draw
        // instead of being destroyed in the middle of whatever called this.
        if (m_pItem)
            m_aRetired.push_back(std::move(m_pItem));
        m_pItem = std::move(label);
    }
    Layout(0.0f);
}

CQorString CPanelConvoEntry::GetEntryText() const
{
    CGuiControl* item = m_List.GetItem(0);
    CGuiLabel* label = item != nullptr ? item->AsLabel() : nullptr;
    return label != nullptr ? label->GetText().GetProps().m_sText : CQorString();
}

// Asking for the mode already set returns at once, so a move under way is not started again.
void CPanelConvoEntry::SetLayoutMode(int32_t mode, float duration)
{
    if (mode == m_nLayoutMode)
        return;
    m_nLayoutMode = mode;
    Layout(duration);
}

// Works out the end extents of panel and list and schedules both moves with the same duration, so
// that they run together. In mode 1 with margins of 10 and 10, a text 70 high needs 90: the panel
// becomes 90 and the list 70. A text 200 high leaves the panel at 81 and the list at 61.
void CPanelConvoEntry::Layout(float duration)
{
    CGuiRect panelTarget = m_Extent;
    CGuiRect listTarget = m_List.GetExtent();
    if (CGuiControl* item = m_List.GetItem(0))
    {
        // A hidden list asks for no room, so the bar takes its nominal height.
        const int32_t textHeight = m_List.IsVisible() ? FirstItemTextHeight(m_List) : 0;
        const int32_t needed = textHeight > 0 ? textHeight + m_nTopMargin + m_nBottomMargin : 0;
        panelTarget.height = ConvoBarHeight(m_nLayoutMode, needed);
        listTarget.height = std::max(0, panelTarget.height - m_nBottomMargin - m_nTopMargin);
        CGuiRect itemRect = item->GetExtent();
        // The item is at least as high as the list and keeps its full text height when that is
        // more, which leaves the list something to scroll.
        itemRect.height = std::max(FirstItemTextHeight(m_List), listTarget.height);
        item->SetExtent(itemRect);
    }
    else
    {
        panelTarget.height = NominalHeight(m_nLayoutMode);
        listTarget.height = std::max(0, panelTarget.height - listTarget.top);
    }
    GetScheduler().AddExtentMove(m_Extent, panelTarget, duration, 0.0f, 0);
    m_List.GetScheduler().AddExtentMove(m_List.GetExtent(), listTarget, duration, 0.0f, 0);
}

void CPanelConvoEntry::Draw(float frameTime)
{
    m_aRetired.clear();
    // The list is hidden only for the drawing of a moving bar. Its own visibility is put back
    // afterwards, because Layout reads it when it measures the text.
    const bool listVisible = m_List.IsVisible();
    if (GetScheduler().GetPendingCount() > 0)
        m_List.SetVisible(false);
    CGuiPanel::Draw(frameTime);
    m_List.SetVisible(listVisible);
}

void CPanelConvoEntry::OnStickUp(CGuiControl* /*control*/, intptr_t value)
{
    // Values of the other sign and 0 are dropped; the list receives each accepted one as a plain
    // press of its own move event.
    if (value == 1 || value == 3)
        m_List.HandleInputEvent(kEventMoveUp, 1);
}

void CPanelConvoEntry::OnStickDown(CGuiControl* /*control*/, intptr_t value)
{
    if (value == -1 || value == -3)
        m_List.HandleInputEvent(kEventMoveDown, 1);
}

// ---- The reply bar
// ---------------------------------------------------------------------------------------------------

CPanelConvoReply::CPanelConvoReply(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_convorep");
    LoadControl(&m_List, "ListBoxReply", true);
    LoadControl(&m_LeftArrow, "LabelArrowLeft", true);
    LoadControl(&m_RightArrow, "LabelArrowRight", true);
    AddEventHandler(kEventStickUp, this, &CPanelConvoReply::OnStickUp);
    AddEventHandler(kEventStickDown, this, &CPanelConvoReply::OnStickDown);
    EndLoadFromLayout();
    SetFocusControl(&m_List, 0);
    m_LeftArrow.SetVisible(false);
    m_RightArrow.SetVisible(false);
    const CGuiRect& list = m_List.GetExtent();
    // As in the entry bar, the margins come from the layout's full height and must be taken before
    // the panel is folded.
    m_nTopMargin = list.top;
    m_nBottomMargin = m_Extent.height - list.height - list.top;
    m_List.SetListFlag(CGuiListBox::kWholeItemsOnly, true);
    // Folds the bar onto its lower edge: a panel at 360 that is 121 high ends up at 481 with no
    // height.
    SetExtent({m_Extent.left, m_Extent.top + m_Extent.height, m_Extent.width, 0});
    m_bLineShown = 0;
    m_List.m_bWholeItemPointer = 1;
}

CPanelConvoReply::~CPanelConvoReply()
{
    // The list holds plain pointers to the items in m_aItems, so it is emptied before the items
    // are destroyed.
    m_List.ClearItems();
}

// The item starts as large as the list's item area and takes its look from the list's prototype,
// or default properties when the prototype is missing or no label. The caller sets the final
// height once the text is in.
std::unique_ptr<CConvoReplyItem> CPanelConvoReply::MakeItem()
{
    auto item = std::make_unique<CConvoReplyItem>();
    const CGuiRect& area = m_List.GetItemArea();
    const CGuiRect rect{0, 0, area.width, area.height};
    CGuiControl* proto = m_List.GetProtoItem();
    if (CGuiLabel* protoLabel = proto != nullptr ? proto->AsLabel() : nullptr)
        item->Initialize(rect, *protoLabel);
    else
        item->Initialize(rect, CGuiTextProps(), CGuiBorderProps(), CGuiBorderProps());
    return item;
}

// Takes over the items and gives the list plain pointers to them in the same order. The list is
// switched before the old items are retired.
void CPanelConvoReply::ReplaceItems(std::vector<std::unique_ptr<CConvoReplyItem>> items)
{
    std::vector<CGuiControl*> controls;
    controls.reserve(items.size());
    for (const auto& item : items)
        controls.push_back(item.get());
    // A choice's handler may still run on the item it replaces: the old items live until the next draw.
    m_List.AddControls(controls, false, false, true, false);
    for (auto& old : m_aItems)
        m_aRetired.push_back(std::move(old));
    m_aItems = std::move(items);
}

void CPanelConvoReply::SetSingleLine(const CQorString& text, uint32_t ownerId)
{
    std::unique_ptr<CConvoReplyItem> item = MakeItem();
    item->GetText().SetText(text);
    const CGuiRect& r = item->GetExtent();
    // The highlight border takes its margin above and below the text: 40 units of text with a
    // margin of 6 make an item 52 high.
    const int32_t height =
        item->GetText().GetTextHeight(item->GetText().GetExtent().width) + 2 * MarginOf(*item);
    item->SetExtent({r.left, r.top, r.width, height});
    CGuiBorderProps& hilight = item->GetHilightBorder().GetProps();
    hilight.SetCornerImage("");
    hilight.SetEdgeImage("");
    hilight.SetFillImage("");
    // Only the confirm events are bound, with no click and no focus handlers, so the line never
    // changes to the preview colour. HandleInputEvent deals with the primary press.
    item->SetEventHandler(kEventConfirm, this, &CPanelConvoReply::ChooseReply);
    item->SetEventHandler(kEventConfirmAlt, this, &CPanelConvoReply::ChooseReply);

    m_bLineShown = 1;
    std::vector<std::unique_ptr<CConvoReplyItem>> items;
    items.push_back(std::move(item));
    ReplaceItems(std::move(items));
    m_List.SelectItem(0, false);

    m_nOwnerId = ownerId;
    m_nSpeakerId = kNoObject;
    m_bLineMode = 1;
    m_LeftArrow.SetVisible(false);
    m_RightArrow.SetVisible(false);
    Layout(0.0f);
    m_List.m_fRepeatInterval = 0.01f;
    m_List.m_fRepeatReset = 0.01f;
    m_List.SetVisible(true);
}

// Splits the replies into texts and values. The link position becomes the item's reply value,
// which ChooseReply later gives to ContinueConversation.
void CPanelConvoReply::SetReplies(const std::vector<COfferedReply>& replies, uint32_t speakerId,
                                  uint32_t ownerId, int32_t continueValue, int32_t endFlag)
{
    std::vector<CQorLocString> texts;
    std::vector<int32_t> values;
    texts.reserve(replies.size());
    values.reserve(replies.size());
    for (const COfferedReply& reply : replies)
    {
        texts.push_back(reply.m_Text);
        values.push_back(reply.m_nLinkPosition);
    }
    SetReplyTexts(texts, values, speakerId, ownerId, continueValue, endFlag);
}

void CPanelConvoReply::SetReplyTexts(const std::vector<CQorLocString>& texts,
                                     const std::vector<int32_t>& values, uint32_t speakerId, uint32_t ownerId,
                                     int32_t continueValue, int32_t endFlag)
{
    // A reply without its value is not offered.
    const size_t count = std::min(texts.size(), values.size());
    // Offering at least one reply forces mode 2; an empty offer leaves the mode alone. Layout runs
    // again at the end, when the new items can be measured.
    if (count > 0 && m_nLayoutMode != 2)
    {
        m_nLayoutMode = 2;
        Layout(0.0f);
    }
    // Without a speaker the texts are shown as they stand, in their first form.
    CGameObject* speaker = GameObjectServices::FindObject(speakerId);
    const uint8_t gender = speaker != nullptr ? uint8_t(speaker->GetGender()) : 0;
    std::vector<std::unique_ptr<CConvoReplyItem>> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        std::unique_ptr<CConvoReplyItem> item = MakeItem();
        const CQorString text = CConversation::ExpandLineText(texts[i], speakerId, gender);
        // A reply whose text expands to nothing still has to be readable as a choice, so it gets a
        // stock text for ending or for continuing.
        if (text.IsEmpty())
            item->GetText().SetStrRef(endFlag != 0 ? kEndReplyStrRef : kContinueReplyStrRef);
        else
            item->GetText().SetText(text);
        item->m_nReplyValue = values[i];
        const CGuiRect& r = item->GetExtent();
        // Replies get 5 units more than a single line, which keeps neighbours apart: text of 20
        // with a margin of 4 makes 33.
        const int32_t height =
            item->GetText().GetTextHeight(item->GetText().GetExtent().width) + 2 * MarginOf(*item) + 5;
        item->SetExtent({r.left, r.top, r.width, height});
        for (int32_t event : {kEventConfirm, kEventConfirmAlt, kEventClick})
            item->SetEventHandler(event, this, &CPanelConvoReply::ChooseReply);
        item->SetEventHandler(kEventFocus, this, &CPanelConvoReply::PreviewReply);
        item->SetEventHandler(kEventUnfocus, this, &CPanelConvoReply::UnpreviewReply);
        items.push_back(std::move(item));
    }

    // The ids and flags are stored before the items go in and the first is selected, so a handler
    // that runs during the selection already sees the new owner.
    m_nOwnerId = ownerId;
    m_nSpeakerId = speakerId;
    m_nContinueValue = continueValue;
    m_bEndFlag = endFlag;
    m_bLineShown = 0;
    m_bLineMode = 0;
    ReplaceItems(std::move(items));
    m_List.SelectItem(0, false);

    Layout(0.0f);
    // The repeat times differ by mode: 0.5 when a step moves between replies, 0.01 for a single
    // line. Each setter writes both fields, so neither mode inherits the other's pace.
    m_List.m_fRepeatInterval = 0.5f;
    m_List.m_fRepeatReset = 0.5f;
    m_List.SetVisible(true);
}

void CPanelConvoReply::SetLayoutMode(int32_t mode, float duration)
{
    if (mode == m_nLayoutMode)
        return;
    m_nLayoutMode = mode;
    Layout(duration);
}

// The lower edge stays fixed and the bar grows upwards: height 121 puts its top at 360, height 130
// at 351. Only the first item's text counts towards the height; further replies do not enlarge the
// bar.
void CPanelConvoReply::Layout(float duration)
{
    const int32_t textHeight = FirstItemTextHeight(m_List);
    const int32_t needed = textHeight > 0 ? textHeight + m_nTopMargin + m_nBottomMargin : 0;
    const int32_t height = ConvoBarHeight(m_nLayoutMode, needed);
    const CGuiRect panelTarget{m_Extent.left, kReplyBarBottom - height, m_Extent.width, height};
    CGuiRect listTarget = m_List.GetExtent();
    listTarget.height = std::max(0, height - m_nBottomMargin);
    GetScheduler().AddExtentMove(m_Extent, panelTarget, duration, 0.0f, 0);
    m_List.GetScheduler().AddExtentMove(m_List.GetExtent(), listTarget, duration, 0.0f, 0);
}

// Acts in one of three ways: a shown line is cut short, an end reply ends the owner's
// conversation, and any other reply continues it with the item's value. EndCutscene at the bottom
// is the fallback for an owner that no longer exists or had no conversation to end. Input is
// ignored while the bar is still moving.
void CPanelConvoReply::ChooseReply(CGuiControl* control, intptr_t value)
{
    auto* item = dynamic_cast<CConvoReplyItem*>(control);
    if (value <= 0 || GetScheduler().GetPendingCount() > 0 || item == nullptr)
        return;
    // A confirm control chooses when pressed; its hold and its release would otherwise skip the line that
    // answers the choice before it could be read.
    const int32_t event = item->GetLastEvent();
    if ((event == kEventConfirm || event == kEventConfirmAlt) && value != 1)
        return;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    CGameObject* owner = GameObjectServices::FindObject(m_nOwnerId);
    // A flag left over from earlier replies does no harm in line mode, where each path either
    // returns or sets the value itself.
    bool end = m_bEndFlag != 0;
    if (m_bLineMode != 0)
    {
        if (owner == nullptr)
        {
            end = true;
        }
        else
        {
            CGameObject_AI* ai = owner->GetAI();
            CConversation* conversation = ai != nullptr ? ai->GetConversation() : nullptr;
            const CDialogEntry* entry =
                conversation != nullptr ? conversation->GetEntry(conversation->m_nCurrentEntry) : nullptr;
            // An entry can only be found through the AI, so past the first test ai is not null. A
            // line that may not be skipped, or a conversation that is waiting, swallows the press.
            if (entry == nullptr || entry->m_bSkippable == 0 || ai->m_bConversationWaiting != 0)
                return;
            // The line is cut short by setting its deadline to 0; ContinueConversation is not
            // called from here.
            owner->SetConversationDeadline(0.0f, kNoObject);
            if (campaign != nullptr)
                campaign->StopConversationPartner(kChooseAnimation);
            return;
        }
    }
    else if (end)
    {
        // Ending its conversation also ends the owner's cutscene level; the bar ends it only when no
        // conversation was left to end, so an enclosing cutscene is not ended with it.
        if (owner != nullptr && owner->EndConversation() != 0)
            return;
    }
    else if (owner != nullptr)
    {
        // The conversation may replace these items or close the bar: nothing of the panel is used after.
        const int32_t reply = item->m_nReplyValue;
        // Both values are copied out first, because the item and the panel may be gone once the
        // conversation moves on.
        const int32_t continueValue = m_nContinueValue;
        if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
            player->PlayAnimation(kChooseAnimation, 1.0f, 0, 0, 0);
        owner->ContinueConversation(1, reply, 0, continueValue);
        return;
    }
    else
    {
        end = true;
    }
    if (end && campaign != nullptr)
        campaign->EndCutscene(1, 0, 1);
}

// The colour changes even when the owner is gone; the emotion and the animation need the owner's
// AI and are chosen by the reply's value.
void CPanelConvoReply::PreviewReply(CGuiControl* control, intptr_t /*value*/)
{
    auto* item = dynamic_cast<CConvoReplyItem*>(control);
    if (item == nullptr)
        return;
    item->GetText().SetColour(kPreviewColour);
    CGameObject* owner = GameObjectServices::FindObject(m_nOwnerId);
    if (CGameObject_AI* ai = owner != nullptr ? owner->GetAI() : nullptr)
    {
        ai->ApplyReplyEmotion(item->m_nReplyValue);
        ai->PlayReplyAnimation(item->m_nReplyValue);
    }
}

void CPanelConvoReply::UnpreviewReply(CGuiControl* control, intptr_t /*value*/)
{
    if (auto* item = dynamic_cast<CConvoReplyItem*>(control))
        item->GetText().SetColour(kReplyColour);
}

// The player's input comes to this bar, so the stick is passed on with its value unchanged to let
// the line in the entry bar scroll. The entry bar does the filtering by value.
void CPanelConvoReply::OnStickUp(CGuiControl* /*control*/, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(*this))
        if (CGuiPanel* entry = panels->GetPanel(kConvoEntryPanelType))
            entry->HandleInputEvent(kEventStickUp, value);
}

void CPanelConvoReply::OnStickDown(CGuiControl* /*control*/, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(*this))
        if (CGuiPanel* entry = panels->GetPanel(kConvoEntryPanelType))
            entry->HandleInputEvent(kEventStickDown, value);
}

void CPanelConvoReply::HandleInputEvent(int32_t event, intptr_t value)
{
    if (m_bLineShown != 0)
    {
        // While a single line is shown, a primary press anywhere counts as choosing it. The value
        // 1 gets through ChooseReply's press test, and the event goes no further even when nothing
        // is selected.
        if (event == kEventPrimaryPressed)
        {
            if (CGuiControl* selected = m_List.GetSelectedItem())
                ChooseReply(selected, 1);
            return;
        }
    }
    else if (m_List.GetItemCount() > 0)
    {
        ShowGuiCursor();
    }
    CGuiPanel::HandleInputEvent(event, value);
}

CGuiObject* CPanelConvoReply::HitTest(int32_t x, int32_t y)
{
    // Every pointer event lands on the bar while it is the target, wherever the pointer is.
    CGuiPanel::HitTest(x, y);
    return this;
}

// Overridden so that a change of the bar's extent takes the skip prompt along.
void CPanelConvoReply::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    PlaceSkipPrompt();
}

void CPanelConvoReply::PlaceSkipPrompt()
{
    CGuiPanelManager* panels = PanelsOf(*this);
    CGuiPanel* prompt = panels != nullptr ? panels->GetPanel(kPanelCutSkip) : nullptr;
    if (prompt == nullptr)
        return;
    const CGuiRect& r = prompt->GetExtent();
    // The prompt's lower edge sits on the bar's top: with the bar at 360 and a prompt 30 high, the
    // prompt goes to 330. Its left edge and size stay.
    prompt->SetExtent({r.left, m_Extent.top - r.height, r.width, r.height});
}

void CPanelConvoReply::Draw(float frameTime)
{
    m_aRetired.clear();
    const bool listVisible = m_List.IsVisible();
    if (GetScheduler().GetPendingCount() > 0)
        m_List.SetVisible(false);
    m_LeftArrow.SetVisible(false);
    CGuiPanelManager* panels = PanelsOf(*this);
    CGuiPanel* tabs = panels != nullptr ? panels->GetPanel(kPanelInGameTabs) : nullptr;
    // The bar is not drawn while the in-game tabs are up, but it is while they still wait to open.
    // The retired items and the skip prompt are handled in both cases.
    if (tabs == nullptr || tabs->IsAwaitingOpen())
        CGuiPanel::Draw(frameTime);
    m_List.SetVisible(listVisible);
    DriveSkipPrompt();
}

// Runs on each Draw and brings the prompt in line with the current state. It is wanted when the
// owner's line can be skipped or the campaign has a cutscene skip script; with neither, an open
// prompt is deleted. When both hold, the line's text wins.
void CPanelConvoReply::DriveSkipPrompt()
{
    CGuiPanelManager* panels = PanelsOf(*this);
    if (panels == nullptr)
        return;
    CGameObject* owner = GameObjectServices::FindObject(m_nOwnerId);
    CGameObject_AI* ai = owner != nullptr ? owner->GetAI() : nullptr;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    const bool lineFree = ai != nullptr && ai->IsImmediateConversationFree();
    if (!lineFree && (campaign == nullptr || !campaign->HasCutsceneSkipScript()))
    {
        if (panels->IsPanelOpen(kPanelCutSkip))
            panels->DeletePanel(kPanelCutSkip);
        return;
    }
    CGuiPanel* prompt = panels->GetPanel(kPanelCutSkip);
    // The prompt is made on the first frame that wants it, and creation may yield nothing.
    if (prompt == nullptr)
        prompt = panels->NewPanel(kPanelCutSkip, 0);
    if (prompt == nullptr)
        return;
    // A panel without this interface gets no text but is still placed above the bar.
    auto* words = dynamic_cast<ICutSkipPrompt*>(prompt);
    if (lineFree)
    {
        // A prompt the campaign is fading out keeps its time and text.
        if (prompt->GetScheduler().GetPendingCount() == 0)
        {
            prompt->m_fAutoCloseTime = 0.0f;
            if (words != nullptr)
            {
                words->ClearButtonPicture();
                words->SetPromptStrRef(kSkipLineStrRef);
            }
        }
    }
    else if (words != nullptr)
    {
        words->ClearButtonPicture();
        words->SetPromptStrRef(kSkipCutsceneStrRef);
    }
    PlaceSkipPrompt();
}
