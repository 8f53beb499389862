// CPanelAreaMiniMap: the minimap (panel 30).
//
// So far it keeps the area tag it shows and its map mode (saved with the game as "MinimapMode"); the map
// picture and markers join it with the in-game screens.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelAreaMiniMap : public CGuiPanel
{
public:
    explicit CPanelAreaMiniMap(CGuiManager* manager) : CGuiPanel(manager) { LoadLayout("areaminimap"); }

    void SetArea(const char* areaTag) { m_sAreaTag = areaTag; }
    const CQorString& GetArea() const { return m_sAreaTag; }
    void SetMapMode(int32_t mode) { m_nMapMode = mode; }
    int32_t GetMapMode() const { return m_nMapMode; }

private:
    CQorString m_sAreaTag;
    int32_t m_nMapMode = 0;
};
