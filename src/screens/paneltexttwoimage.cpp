/*
 * Shows text with up to two optional images and fits the box around whatever is visible. Both
 * images start hidden, so a caller makes them visible first and then runs SetText or Layout, which
 * measure the visible ones. SetText with `relayout` 0 keeps the old size until Layout runs.
 */
#include "screens/paneltexttwoimage.h"

#include "gui/guidrawable.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"

#include <algorithm>

namespace
{
constexpr int32_t kVirtualScreenHeight = 480;
} // namespace

CPanelTextTwoImage::CPanelTextTwoImage(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_texttwoimage");
    LoadControl(&m_lImage1, "lImage1", true);
    LoadControl(&m_lImage2, "lImage2", true);
    LoadControl(&m_lText, "lText", true);
    EndLoadFromLayout();
    m_lImage1.SetVisible(false);
    m_lImage2.SetVisible(false);
}

void CPanelTextTwoImage::SetText(const CQorString& text, int32_t relayout)
{
    m_lText.GetText().SetText(text);
    m_bTextSet = 1;
    if (relayout != 0)
        Layout();
}

void CPanelTextTwoImage::Layout()
{
    const int32_t border = GetBackground().GetProps().GetDimension();
    int32_t pictures = 0;
    for (CGuiLabel* image : {&m_lImage1, &m_lImage2})
        if (image->IsVisible())
            pictures += image->GetExtent().height;
    const int32_t textHeight = m_lText.GetText().GetTextHeight(m_lText.GetExtent().width);
    // The larger of the image stack and the text sets the height, not their sum: with a border of
    // 10, images of 64 and text of 100, the box is 120 high.
    const int32_t height = 2 * border + std::max(pictures, textHeight);

    const CGuiRect now = GetExtent();
    int32_t bottom = now.top + now.height;
    CGuiManager* manager = GetManager();
    if (CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr)
    {
        if (const CGuiPanel* target = panels->GetCurSelObjPanel())
            bottom = std::min(target->GetExtent().top, kVirtualScreenHeight);
        else if (const CGuiPanel* selector = panels->GetHolder(CGuiPanelManager::kHolderFloatStyle))
            bottom = std::min(selector->GetExtent().top, kVirtualScreenHeight);
    }
    // Width and left edge stay; the box grows upwards from `bottom`, which is its present bottom
    // edge when neither HUD panel exists.
    SetExtent({now.left, bottom - height, now.width, height});

    int32_t y = border;
    for (CGuiLabel* image : {&m_lImage1, &m_lImage2})
        if (image->IsVisible())
        {
            const CGuiRect& r = image->GetExtent();
            image->SetExtent({r.left, y, r.width, r.height});
            y += r.height;
        }
    const CGuiRect& text = m_lText.GetExtent();
    m_lText.SetExtent({text.left, text.top, text.width, height - 2 * border});
}
