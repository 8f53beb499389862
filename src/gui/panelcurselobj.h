// CPanelCurSelObj: the current-target name on the HUD, kept by the GUI manager outside the type table.
//
// So far it keeps the id of the object it names and its hidden flag; the label joins it with the HUD.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelCurSelObj : public CGuiPanel
{
public:
    // Outside the type table: its type number is 0.
    CPanelCurSelObj() : CGuiPanel(0, 0) {}

    void SetObjectId(uint32_t id) { m_nObjectId = id; }
    uint32_t GetObjectId() const { return m_nObjectId; }
    int m_bHidden = 0;

private:
    uint32_t m_nObjectId = 0xFFFFFFFF;
};
