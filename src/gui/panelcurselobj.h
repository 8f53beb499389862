// CPanelCurSelObj: the current-target name on the HUD, kept by the GUI manager outside the type table.
//
// So far it keeps the id of the object it names and counts its flashes (the targeting's "still this one");
// the label and its blink join it with the HUD.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CGameObject;

class CPanelCurSelObj : public CGuiPanel
{
public:
    explicit CPanelCurSelObj(CGuiManager* manager) : CGuiPanel(manager) {}

    void SetObjectId(uint32_t id) { m_nObjectId = id; }
    uint32_t GetObjectId() const { return m_nObjectId; }
    // Names the object; null names none.
    void SetObject(CGameObject* object);
    // Blinks the name once more: the target asked for is the one already shown.
    void Flash() { ++m_nFlashCount; }
    int32_t GetFlashCount() const { return m_nFlashCount; }
    // Every frame: decides the button prompt (panel 93) above the panel.
    void Update(float frameTime) override;
    void UpdateButtonPrompt();

private:
    uint32_t m_nObjectId = 0xFFFFFFFF;
    int32_t m_nFlashCount = 0;
    // Set while the prompt above is this panel's (the conversation bars show theirs in the same panel).
    int32_t m_bPromptShown = 0;
};
