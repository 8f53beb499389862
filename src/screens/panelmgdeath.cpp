/*
 * Lays out two buttons by the width of their captions and passes the player's choice to the
 * current minigame: one button retries, the other, like panel event 6, finishes. Neither handler
 * closes the panel itself.
 */
#include "screens/panelmgdeath.h"

#include "base/qordebug.h"
#include "gui/guimanager.h"
#include "minigame/minigame.h"

CPanelMGDeath::CPanelMGDeath(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_mgdeath");
    LoadControl(&m_LabelDeath, "LabelDeath", true);
    LoadControl(&m_ButtonRetry, "ButtonRetry", true);
    LoadControl(&m_ButtonReturn, "ButtonReturn", true);
    // The pair centred on the screen's middle (x = 320), as wide as their texts.
    const int32_t retryWidth = m_ButtonRetry.GetText().GetTextWidth(1);
    const int32_t returnWidth = m_ButtonReturn.GetText().GetTextWidth(1);
    CGuiRect retry = m_ButtonRetry.GetExtent();
    CGuiRect back = m_ButtonReturn.GetExtent();
    // The pair is as wide as both texts plus two margins of 14 and the gap of 12, that is 40 more,
    // so its left edge is 320 less half of that. Texts of 60 and 80 give left 230 and width 74 for
    // retry, then left 316 and width 94 for return, ending at 410: the middle is 320.
    retry.left = (600 - retryWidth - returnWidth) / 2;
    retry.width = retryWidth + kButtonMargin;
    back.left = retry.left + retryWidth + kButtonMargin + kButtonGap;
    back.width = returnWidth + kButtonMargin;
    m_ButtonRetry.SetExtent(retry);
    m_ButtonReturn.SetExtent(back);
    for (int32_t event : {5, 41})
    {
        m_ButtonRetry.SetEventHandler(event, this, &CPanelMGDeath::OnRetry);
        m_ButtonReturn.SetEventHandler(event, this, &CPanelMGDeath::OnReturn);
    }
    AddEventHandler(6, this, &CPanelMGDeath::OnReturn);
    EndLoadFromLayout();
    SetFocusControl(&m_ButtonRetry, 0);
}

CPanelMGDeath::~CPanelMGDeath() = default;

void CPanelMGDeath::OnRetry(CGuiControl*, intptr_t)
{
    // The game may be gone while the panel is still up; the press then only logs a warning.
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
    {
        QOR_WARNING("CPanelMGDeath::OnRetry(): There's no active minigame.");
        return;
    }
    game->Retry();
}

void CPanelMGDeath::OnReturn(CGuiControl*, intptr_t)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
    {
        QOR_WARNING("CPanelMGDeath::OnReturn(): There's no active minigame.");
        return;
    }
    game->Finish();
}
