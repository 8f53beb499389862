/*
 * Closes the area list on either input, handing the stored index to the world map only on the way
 * back. Both handlers stop the event first, so it goes no further once the panel is on its way
 * out.
 */
#include "screens/panelselectarea.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/panelworldmap.h"

CPanelSelectArea::CPanelSelectArea(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("selectarea");
    LoadControl(&m_Title, "LabelTitle", true);
    LoadControl(&m_Areas, "ListboxAreas", true);
    LoadControl(&m_BtnA, "LabelBtnA", true);
    LoadControl(&m_BtnAText, "LabelBtnAText", true);
    LoadControl(&m_BtnB, "LabelBtnB", true);
    LoadControl(&m_BtnBText, "LabelBtnBText", true);
    AddEventHandler(5, this, &CPanelSelectArea::OnAccept);
    AddEventHandler(6, this, &CPanelSelectArea::OnBack);
    EndLoadFromLayout();
    SetFocusControl(&m_Areas, 0);
}

CPanelSelectArea::~CPanelSelectArea() = default;

void CPanelSelectArea::OnAccept(CGuiControl*, intptr_t)
{
    StopEvent();
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelSelectArea);
}

void CPanelSelectArea::OnBack(CGuiControl*, intptr_t)
{
    StopEvent();
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // The index is read before DeletePanel, since no member may be touched once the panel is
    // deleted. Without an open world map the panel still closes.
    if (auto* map = panels->GetPanelAs<CPanelWorldMap>(kPanelWorldMap))
        map->SelectArea(m_nAreaIndex);
    panels->DeletePanel(kPanelSelectArea);
}
