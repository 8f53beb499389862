/*
 * Fills seven fixed pairs of icon and name labels from the world map's note-type table while the
 * panel is constructed, and does not refresh them afterwards. The back button and two panel-wide
 * inputs share one handler, which has the panel manager delete the panel by its type.
 */
#include "screens/panelmaplegend.h"

#include "base/2da.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/worldmapworld.h"

#include <cstdio>

namespace
{
// The map-note types: column 1 the icon, column 2 the name.
constexpr int32_t kLegendIconColumn = 1;
constexpr int32_t kLegendNameColumn = 2;
} // namespace

CPanelMapLegend::CPanelMapLegend(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_maplegend");
    LoadControl(&m_Title, "lTitle", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    const C2DA* table = GetWorldMapWorld().GetMapNoteTable();
    // Table rows and control tags share the index: row 3 of the table fills lIcon3 and lName3.
    for (int32_t row = 0; row < kRows; ++row)
    {
        char tag[16];
        std::snprintf(tag, sizeof(tag), "lIcon%d", int(row));
        LoadControl(&m_aIcons[row], tag, true);
        std::snprintf(tag, sizeof(tag), "lName%d", int(row));
        LoadControl(&m_aNames[row], tag, true);
        CQorString icon;
        // A null table, a failed read and an empty cell all end in the default icon; the null test
        // has to come first.
        if (!table || !table->GetCell(row, kLegendIconColumn, icon) || icon.IsEmpty())
            icon = "ui_mapnote";
        m_aIcons[row].GetBorder().GetProps().SetFillImage(icon.CStr());
        int32_t name = 0;
        if (table)
            table->GetIntByIndex(row, kLegendNameColumn, name);
        m_aNames[row].GetText().SetStrRef(name);
    }
    m_ButtonBack.SetEventHandler(5, this, &CPanelMapLegend::OnBack);
    m_ButtonBack.SetEventHandler(41, this, &CPanelMapLegend::OnBack);
    AddEventHandler(6, this, &CPanelMapLegend::OnBack);
    AddEventHandler(37, this, &CPanelMapLegend::OnBack);
    EndLoadFromLayout();
    SetFocusControl(&m_ButtonBack, 0);
}

CPanelMapLegend::~CPanelMapLegend() = default;

void CPanelMapLegend::OnBack(CGuiControl*, intptr_t value)
{
    // Returns before StopEvent, so an event with value 0 or -1 is left unstopped.
    if (value == 0 || value == -1)
        return;
    StopEvent();
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelMapLegend);
}
