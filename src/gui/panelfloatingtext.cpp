/*
 * Builds a text box whose right and bottom edges come from the layout and whose size is worked out
 * again for each line. ShowText stores the line and, on an active box, expands it, gives it to the
 * label and calls Layout. Layout measures that label, so the text has to be set first. Deleting
 * the box tells the campaign to stop the conversation partner.
 */
#include "gui/panelfloatingtext.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "story/conversation.h"

#include <cfloat>

namespace
{
// Gap between the style selector's content and the box.
constexpr int32_t kFloatingTextSelectorGap = 5;
constexpr int32_t kFloatingTextPadding = 10;
constexpr float kFloatingTextAlpha = 0.8f;

CGuiPanelManager* FloatingTextPanels(const CGuiPanel& panel)
{
    CGuiManager* manager = panel.GetManager();
    return manager != nullptr ? manager->GetPanelManager() : nullptr;
}
} // namespace

CPanelFloatingText::CPanelFloatingText(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("floatingtext");
    LoadControl(&m_LabelFloatingText, "LabelFloatingText", true);
    LoadControl(&m_LabelClose, "LabelClose", true);
    // The caption from the layout goes through the same token expansion as a spoken line, with no
    // object as speaker. An empty caption is left as loaded.
    CQorLocString close;
    close.m_sText = m_LabelClose.GetText().GetProps().m_sText;
    if (!close.m_sText.IsEmpty())
        m_LabelClose.GetText().SetText(CConversation::ExpandLineText(close, kInvalidObjectId, 0));
    EndLoadFromLayout();
    SetFocusControl(&m_LabelFloatingText, 0);
    // Layout replaces the extent on each call, so the loaded edges are kept here. Working from the
    // current extent instead would let one line's size carry over into the next.
    m_nLoadedRight = m_Extent.left + m_Extent.width;
    m_nLoadedBottom = m_Extent.top + m_Extent.height;
    m_nLoadedWidth = m_Extent.width;
    m_nObjectId = kInvalidObjectId;
}

void CPanelFloatingText::ShowText(uint32_t objectId, const CQorLocString& line, uint32_t speakerId,
                                  int32_t gender, int32_t showName)
{
    m_Line = line;
    m_nListenerId = speakerId;
    m_bShowName = showName;
    if (IsActive())
    {
        CQorString name;
        CGameObject* object = GameObjectServices::FindObject(objectId);
        if (object != nullptr && showName != 0)
        {
            const CQorString fullName = object->GetFullName();
            if (!fullName.IsEmpty())
                name = fullName + ": ";
        }
        // Only gender 1 selects variant 1; any other value, such as 2, falls back to 0.
        const uint8_t variant = static_cast<uint8_t>(gender == 1 ? 1 : 0);
        // The name goes in front only when the expansion leaves some text, so an empty line never
        // shows a bare "Name: ".
        CQorString text = CConversation::ExpandLineText(line, speakerId, variant);
        if (!text.IsEmpty())
            text = name + text;
        m_sText = text;
        m_LabelFloatingText.GetText().SetText(m_sText);
        Layout();
    }
    else
    {
        m_sText = CQorString();
        m_LabelFloatingText.GetText().SetText(m_sText);
    }
    // Set for an inactive box too: the ids and the line are kept even though the text is dropped.
    m_nObjectId = objectId;
    // Any fade still pending (a box fading out) gives way to the new line.
    GetScheduler().Purge(CGuiEventScheduler::kAlphas, FLT_MAX);
    SetAlpha(kFloatingTextAlpha);
    m_fAutoCloseTime = 0.0f;
}

void CPanelFloatingText::Layout()
{
    CGuiPanelManager* panels = FloatingTextPanels(*this);
    int32_t left = m_nLoadedRight - m_nLoadedWidth;
    int32_t width = m_nLoadedWidth;
    CGuiPanel* selector = panels != nullptr ? panels->GetHolder(CGuiPanelManager::kHolderFloatStyle) : nullptr;
    if (selector != nullptr && selector->IsActive())
    {
        // The right edge stays put and only the left moves. With a loaded right edge of 500, a
        // selector at 20 and its content at 130, left is 20 + 130 + 5 = 155 and the width 345.
        left = selector->GetExtent().left + selector->GetContentRect().left + kFloatingTextSelectorGap;
        width = m_nLoadedRight - left;
    }
    const CGuiRect label = m_LabelFloatingText.GetExtent();
    const int32_t margin = m_LabelFloatingText.GetBorder().GetProps().GetDimension();
    // The wrapped height depends on the width, so the width must be settled before this. Text 40
    // high with a border of 4 gives 40 + 8 + 10 = 58.
    const int32_t labelHeight = m_LabelFloatingText.GetText().GetTextHeight(width) + 2 * margin + kFloatingTextPadding;
    m_LabelFloatingText.SetExtent({label.left, label.top, width, labelHeight});

    // Room kept below the text: the current-selection panel's height when that panel exists,
    // otherwise the offset label's.
    int32_t reserve = m_LabelOffset.GetExtent().height;
    if (CPanelCurSelObj* target = panels != nullptr ? panels->GetCurSelObjPanel() : nullptr)
    {
        panels->BringPanelToFront(target);
        reserve = target->GetExtent().height;
    }
    const int32_t height = reserve + labelHeight;
    // The top follows from the fixed bottom: bottom 470, reserve 60 and label 58 give a height of
    // 118 and a top of 352.
    SetExtent({left, m_nLoadedBottom - height, width, height});
    const CGuiRect offset = m_LabelOffset.GetExtent();
    // Both small labels sit on the box's bottom edge, so they move whenever its height changes.
    // The offset label's width is what pushes the close label to the right.
    m_LabelOffset.SetExtent({0, height - offset.height, offset.width, offset.height});
    const CGuiRect close = m_LabelClose.GetExtent();
    m_LabelClose.SetExtent({offset.width, height - close.height, close.width, close.height});
}

void CPanelFloatingText::BeforeDelete()
{
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->StopConversationPartner(kCloseAnimation);
}
