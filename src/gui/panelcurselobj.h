// CPanelCurSelObj: the current target's name on the HUD (layout "kyv_curselobj"), kept by the GUI manager
// outside the type table. It shows or hides itself by fading; a flash brightens the name for five seconds.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CGameObject;

class CPanelCurSelObj : public CGuiPanel
{
public:
    explicit CPanelCurSelObj(CGuiManager* manager);

    // Names the object (null names none). The same object again changes nothing, even when its name
    // changed in between.
    void SetObject(CGameObject* object);
    // The object of an id; an id that names no object names none.
    void SetObjectId(uint32_t id);
    uint32_t GetObjectId() const { return m_nObjectId; }
    // Brightens a shown name, which settles back to 0.7 after five seconds.
    void Flash();
    int32_t GetFlashCount() const { return m_nFlashCount; }
    bool IsHidden() const { return m_bHidden != 0; }
    CGuiLabel& GetLabel() { return m_LabelCurSelObj; }

    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    // Every frame: decides the button prompt (panel 93) above the panel.
    void Update(float frameTime) override;
    void UpdateButtonPrompt();

private:
    CGuiLabel m_LabelCurSelObj;
    uint32_t m_nObjectId = 0xFFFFFFFFu;
    int32_t m_bHidden = 0;
    int32_t m_nFlashCount = 0;
    // Set while the prompt above is this panel's (the conversation bars show theirs in the same panel).
    int32_t m_bPromptShown = 0;
};
