// CPanelCurSelObj: the current-target name on the HUD, kept by the GUI manager outside the type table.
//
// So far it keeps the id of the object it names; the label joins it with the HUD.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelCurSelObj : public CGuiPanel
{
public:
    explicit CPanelCurSelObj(CGuiManager* manager) : CGuiPanel(manager) {}

    void SetObjectId(uint32_t id) { m_nObjectId = id; }
    uint32_t GetObjectId() const { return m_nObjectId; }

private:
    uint32_t m_nObjectId = 0xFFFFFFFF;
};
