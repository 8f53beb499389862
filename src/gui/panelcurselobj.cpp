/*
 * Puts the name of one object in a label and fades it in or out. SetObjectId resolves an id and
 * hands the result to SetObject, which acts only when the id differs from the stored one: it sets
 * the text, queues the label's alpha fade and resizes the panel to the text. Flash queues its
 * fades on the same label scheduler. Draw holds the whole panel back while a floating text panel
 * exists.
 */
#include "gui/panelcurselobj.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"

namespace
{
constexpr uint32_t kCurSelNoTarget = 0xFFFFFFFFu;
constexpr float kCurSelFadeStep = 0.1f;
constexpr float kCurSelFadeSeconds = 0.125f;
constexpr float kCurSelFlashHold = 5.0f;
constexpr float kCurSelSettledAlpha = 0.7f;
} // namespace

CPanelCurSelObj::CPanelCurSelObj(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_curselobj");
    LoadControl(&m_LabelCurSelObj, "LabelCurSelObj", true);
    EndLoadFromLayout();
    m_LabelCurSelObj.GetText().SetText(CQorString());
    SetAlpha(0.0f);
    m_bHidden = 0;
}

void CPanelCurSelObj::SetObjectId(uint32_t id)
{
    SetObject(GameObjectServices::FindObject(id));
}

void CPanelCurSelObj::SetObject(CGameObject* object)
{
    const uint32_t id = object != nullptr ? object->GetObjectId() : kCurSelNoTarget;
    if (id == m_nObjectId)
        return;
    m_nObjectId = id;
    const CQorString name = object != nullptr ? object->GetFullName() : CQorString();
    CGuiText& text = m_LabelCurSelObj.GetText();
    // Must be read before SetText replaces the old name, since it decides below whether there is
    // anything to fade out.
    const bool hadName = !text.GetProps().m_sText.IsEmpty();
    text.SetText(name);
    const float current = text.GetAlpha();
    if (!name.IsEmpty())
    {
        m_LabelCurSelObj.SetVisible(true);
        // Starting at the present alpha avoids a jump when an earlier fade was cut short, and the
        // time shrinks with the distance left: from 0.2 it is 0.8 * 0.125 = 0.1 seconds.
        m_LabelCurSelObj.GetScheduler().AddAlphaFade(current, 1.0f, kCurSelFadeStep,
                                                     (1.0f - current) * kCurSelFadeSeconds, 0.0f, 0);
        // The bottom edge stays where it is; the panel grows upward to the name.
        const int32_t margin = m_LabelCurSelObj.GetBorder().GetProps().GetDimension();
        const int32_t height = text.GetTextHeight(m_LabelCurSelObj.GetExtent().width) + margin / 2;
        const int32_t bottom = m_Extent.top + m_Extent.height;
        // With top 100 and height 20 the bottom is 120, so a needed height of 32 moves the top to
        // 88.
        SetExtent({m_Extent.left, bottom - height, m_Extent.width, height});
        SetAlpha(1.0f);
        m_bHidden = 0;
    }
    else
    {
        if (hadName)
            m_LabelCurSelObj.GetScheduler().AddAlphaFade(current, 0.0f, -kCurSelFadeStep, kCurSelFadeSeconds,
                                                         0.0f, 0);
        SetAlpha(0.0f);
        m_bHidden = 1;
    }
}

void CPanelCurSelObj::Flash()
{
    // Counts every call, even one that finds no name and queues no fade.
    ++m_nFlashCount;
    CGuiText& text = m_LabelCurSelObj.GetText();
    if (text.GetProps().m_sText.IsEmpty())
        return;
    const float current = text.GetAlpha();
    const bool brighten = current < 1.0f;
    if (brighten)
        m_LabelCurSelObj.GetScheduler().AddAlphaFade(current, 1.0f, kCurSelFadeStep,
                                                     (1.0f - current) * kCurSelFadeSeconds, 0.0f, 0);
    // Starts from 1.0 because the brightening fade ends there; the last argument is 1 when that
    // fade was queued first and 0 when the name was already at full alpha.
    m_LabelCurSelObj.GetScheduler().AddAlphaFade(1.0f, kCurSelSettledAlpha, -kCurSelFadeStep, kCurSelFadeSeconds,
                                                 kCurSelFlashHold, brighten ? 1 : 0);
}

void CPanelCurSelObj::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    m_LabelCurSelObj.SetExtent({0, 0, rect.width, rect.height});
}

void CPanelCurSelObj::Draw(float frameTime)
{
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    if (panels != nullptr && panels->GetPanel(kPanelFloatingText) != nullptr)
        return;
    CGuiPanel::Draw(frameTime);
}
