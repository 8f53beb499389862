/*
 * Loads the labels of two banners and puts the drawing of both behind one shared test. The test is
 * made again at each Draw, so a pause hides a banner without closing its panel or unloading its
 * labels.
 */
#include "screens/panelfocusmode.h"

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

bool BannersMayDraw()
{
    const IApplication* app = GameObjectServices::GetApplication();
    // Without an application the banners draw. The null test must stay first, since the pause
    // queries go through the pointer.
    return app == nullptr || (!app->IsPaused() && !app->IsCombatPaused());
}

CPanelFocusMode::CPanelFocusMode(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("e3focusmode");
    LoadControl(&m_LabelText, "LabelText", true);
    LoadControl(&m_LabelTexts, "labeltexts", true);
    LoadControl(&m_LYText, "lYText", true);
    LoadControl(&m_LYTexts, "lytexts", true);
    EndLoadFromLayout();
}

void CPanelFocusMode::Draw(float frameTime)
{
    if (BannersMayDraw())
        CGuiPanel::Draw(frameTime);
}

CPanelFreeTargetMode::CPanelFreeTargetMode(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("FreeTargetMode");
    LoadControl(&m_LabelText, "LabelText", true);
    LoadControl(&m_LabelTexts, "labeltexts", true);
    LoadControl(&m_LExit, "lExit", true);
    LoadControl(&m_LExits, "lexits", true);
    EndLoadFromLayout();
}

void CPanelFreeTargetMode::Draw(float frameTime)
{
    if (BannersMayDraw())
        CGuiPanel::Draw(frameTime);
}
