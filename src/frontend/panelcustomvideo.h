// CPanelCustomVideo: the video options panel (panel 105, layout "kyv_opt_video").
//
// Two parallel lists, the options and their values; left and right step the selected option's value in
// a copy of the render system's settings. Accept applies and saves the copy when a compared field
// changed and lays every open panel out again; Cancel asks before dropping a change. The Brightness row
// leads to the brightness page. Opened from the options panel, which it opens again in the front end.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "render/rendersettings.h"

#include <memory>
#include <vector>

class CGuiHostToken;
class DisplayModeRecord;
class RenderDevice;

class CPanelCustomVideo : public CGuiPanel
{
public:
    enum EOption : int32_t
    {
        kOptionWidescreen = 0,
        kOptionResolution = 1,
        kOptionRefreshRate = 2,
        kOptionSoftShadows = 3,
        kOptionAntiAliasing = 4,
        kOptionBloom = 5,
        kOptionFrameBufferFx = 6,
        kOptionFocusTrails = 7,
        kOptionBrightness = 8,
        kOptionCount = 9,
    };
    static constexpr int32_t kDiscardStrRef = 130231;
    static constexpr int32_t kOnStrRef = 147;
    static constexpr int32_t kOffStrRef = 148;
    static constexpr int32_t kWideOffStrRef = 130206;
    static constexpr int32_t kWideOnStrRef = 130207;
    static constexpr int32_t kDefaultResolutionStrRef = 130089;
    static constexpr int32_t kHertzStrRef = 130699;
    static constexpr uint32_t kAtiVendorId = 0x1002;

    explicit CPanelCustomVideo(CGuiManager* manager);
    ~CPanelCustomVideo() override;

    // A mode is wide when its aspect, as a 32-bit float, exceeds this.
    static bool IsWideMode(uint32_t width, uint32_t height);
    // The name string reference of every row, in row order.
    static int32_t OptionNameStrRef(int32_t option);

    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnLeft(CGuiControl* control, intptr_t value);
    void OnRight(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnAccept(CGuiControl* control, intptr_t value);
    void OnDefaults(CGuiControl* control, intptr_t value);
    void OnHelp(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnValueClick(CGuiControl* control, intptr_t value);
    void OnBrightness(CGuiControl* control, intptr_t value);
    void OnDiscard(CGuiControl* control, intptr_t value);

    const RenderSettings& GetSettings() const { return m_Settings; }
    int32_t GetRowCount() const { return m_nRowCount; }
    int32_t GetCanToggleWidescreen() const { return m_nCanToggleWidescreen; }
    // The option of a row (-1 outside the rows).
    int32_t OptionOfRow(int32_t row) const;
    int32_t RowOfOption(int32_t option) const;
    // Selects a row in both lists and gives the options the focus, as a focus change does.
    void SelectRow(int32_t row);
    CGuiButton* ValueRow(int32_t option) const;

    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nCanToggleWidescreen = 0;
    CGuiListBox m_ListOptions;
    CGuiListBox m_ListValues;
    CGuiLabel m_LabelTitle;
    CGuiLabel m_LabelOptions;
    CGuiLabel m_LabelSettings;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonDefaults;
    CGuiButton m_ButtonCancel;
    CGuiLabel m_LabelArrowLeft;
    CGuiLabel m_LabelArrowRight;

private:
    RenderDevice* Device() const;
    uint32_t ActiveVendorId() const;
    // The mode record of the settings' size, format and rate in the settings' adapter, and its index.
    DisplayModeRecord* CurrentMode(int32_t& index) const;
    void Step(int32_t direction);
    // Searches from `start` in `direction` (wrapping) for a mode of the settings' format and rate whose
    // aspect class matches Widescreen; keeps the current resolution when none does.
    void ChooseResolution(int32_t start, int32_t direction);
    void SetValueText(int32_t option);
    void PlaceArrows(int32_t option);
    void HideArrows();
    bool ChangedFromCurrent() const;
    void ClosePanel();

    int32_t m_nRowCount = 0;
    std::vector<int32_t> m_aRowOptions;
    RenderSettings m_Settings;
    // The resolution shows the format its last change used: construction, a step or the defaults.
    enum EResolutionText
    {
        kResolutionInitial,
        kResolutionStepped,
        kResolutionDefault,
    } m_eResolutionText = kResolutionInitial;
};
