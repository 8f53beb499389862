/*
 * Loads a title and a description label; the title string is fixed at construction, while the
 * description and the title's visibility can change later.
 */
#include "screens/paneldisablering.h"

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

CPanelDisableRing::CPanelDisableRing(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("disablering");
    LoadControl(&m_LabelText, "LabelText", true);
    LoadControl(&m_LabelDescription, "LabelDescription", true);
    EndLoadFromLayout();
    const IApplication* app = GameObjectServices::GetApplication();
    // Without an application the ordinary title is used, as for game mode 0.
    m_LabelText.GetText().SetStrRef(app != nullptr && app->GetGameMode() != 0 ? kOtherModeTitleStrRef : kTitleStrRef);
}

void CPanelDisableRing::SetText(int32_t descriptionStrRef, int32_t titleVisible)
{
    if (descriptionStrRef == -1)
        m_LabelDescription.GetText().SetText(CQorString());
    else
        m_LabelDescription.GetText().SetStrRef(descriptionStrRef);
    m_LabelText.SetVisible(titleVisible != 0);
}
