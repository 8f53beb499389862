/*
 * Lets the player edit a copy of the render settings in two lists that select and scroll together,
 * option names in one and values in the other. The constructor builds a row per offered option,
 * and m_aRowOptions maps rows back to options because a row may be left out. Focus events run
 * through OnHelp, which keeps the lists in step and places the arrows; left, right and arrow
 * clicks run through Step, which edits the copy and rewrites the value's text. Nothing is applied
 * or saved before OnAccept; discarding or opening the brightness page drops the copy.
 */
#include "frontend/panelcustomvideo.h"

#include "base/qordebug.h"
#include "base/tlkformat.h"
#include "frontend/masteralignment.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "render/d3drender.h"
#include "render/displaymodes.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"

#include <initializer_list>

namespace customvideo
{
constexpr int32_t kBrightnessPage = 10;
constexpr int32_t kRowHeight = 20;
// Lies just above 4:3, which is 1.33333, so that rounding cannot push a 4:3 mode over the limit.
constexpr float kWideAspect = 1.3343333f;

// Indexed by option number, like kOptionHelp below, so both must follow the order of the option
// constants. An entry too few still compiles and reads as 0.
constexpr int32_t kOptionNames[CPanelCustomVideo::kOptionCount] = {130204, 129746, 130697, 129748, 129750,
                                                                   129751, 129752, 129753, 129749};
constexpr int32_t kOptionHelp[CPanelCustomVideo::kOptionCount] = {130205, 130097, 130698, 130218, 130219,
                                                                  130220, 130221, 130222, 130100};
constexpr int32_t kAcceptHelp = 130093;
constexpr int32_t kDefaultsHelp = 130094;
constexpr int32_t kCancelHelp = 130095;

// Accepts a value of 1 or -1, or one that carries mouse data. Other values are ignored by the
// handlers that ask here.
bool IsVideoPress(intptr_t value)
{
    return value == 1 || value == -1 || AsGuiMouse(value) != nullptr;
}

// Returns a pointer into the given settings, so a write through it changes them directly. Null
// means the option is no plain on/off switch. Widescreen is left to its callers, because switching
// it also has to find a new resolution.
uint8_t* ToggleField(RenderSettings& settings, int32_t option)
{
    switch (option)
    {
    case CPanelCustomVideo::kOptionSoftShadows:
        return &settings.m_bSoftShadows;
    case CPanelCustomVideo::kOptionBloom:
        return &settings.m_bBloomLighting;
    case CPanelCustomVideo::kOptionFrameBufferFx:
        return &settings.m_bFrameBufferFx;
    case CPanelCustomVideo::kOptionFocusTrails:
        return &settings.m_bFocusTrails;
    default:
        return nullptr;
    }
}

// Makes the row at the given place, copying the look of the list's proto item if that is a button.
// Rows are stacked by their height: without a proto item the height is 20, so row 3 starts at 60.
// The row comes from a bare new and is not held by a smart pointer; the constructor hands it to
// its list.
CGuiButton* MakeVideoRow(CGuiListBox& list, int32_t index)
{
    auto* row = new CGuiButton;
    CGuiControl* proto = list.GetProtoItem();
    CGuiRect rect = proto ? proto->GetExtent() : CGuiRect{0, 0, list.GetExtent().width, kRowHeight};
    rect.top += index * rect.height;
    if (CGuiButton* button = proto ? proto->AsButton() : nullptr)
        row->Initialize(rect, *button);
    else
        row->SetExtent(rect);
    return row;
}

void FadeHelpBar(CGuiPanelManager* panels, float from, float to)
{
    if (!panels)
        return;
    CGuiPanel* help = panels->GetPanel(kPanelHelpBar);
    // A missing help bar is created just for a fade in, and starts invisible so that it does not
    // flash at full strength. A fade out with no help bar does nothing.
    if (!help && to > from && (help = panels->NewPanel(kPanelHelpBar)) != nullptr)
        help->SetAlpha(0.0f);
    if (help)
        help->GetScheduler().AddAlphaFade(from, to, 0.05f, 0.5f, 0.0f, 1);
}
} // namespace customvideo

using namespace customvideo;

// A height of 0 counts as not wide and avoids the division. 1024x768 gives 1.333 and 1280x1024
// gives 1.25, both standard; 1280x720 gives 1.778 and is wide.
bool CPanelCustomVideo::IsWideMode(uint32_t width, uint32_t height)
{
    return height != 0 && float(width) / float(height) > kWideAspect;
}

// Gives -1 for a number outside the table instead of reading past its end.
int32_t CPanelCustomVideo::OptionNameStrRef(int32_t option)
{
    return option >= 0 && option < kOptionCount ? kOptionNames[option] : -1;
}

CPanelCustomVideo::CPanelCustomVideo(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    // The copy has to be filled before anything below asks for Device(), which looks up the
    // adapter stored in it.
    m_Settings = g_pRenderSystem->GetSettings();

    StartLoadFromLayout("kyv_opt_video");
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_LabelOptions, "LabelOptions", true);
    LoadControl(&m_LabelSettings, "LabelSettings", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonDefaults, "ButtonDefaults", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_LabelArrowLeft, "LabelArrowLeft", true);
    LoadControl(&m_LabelArrowRight, "LabelArrowRight", true);
    LoadControl(&m_ListOptions, "ListOptions", true);
    LoadControl(&m_ListValues, "ListValues", true);
    HideArrows();
    EndLoadFromLayout();

    AddEventHandler(25, this, &CPanelCustomVideo::OnUp);
    AddEventHandler(13, this, &CPanelCustomVideo::OnDown);
    AddEventHandler(18, this, &CPanelCustomVideo::OnLeft);
    AddEventHandler(22, this, &CPanelCustomVideo::OnRight);
    AddEventHandler(6, this, &CPanelCustomVideo::OnCancel);
    AddEventHandler(37, this, &CPanelCustomVideo::OnCancel);
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelCustomVideo::OnAccept);
        m_ButtonDefaults.SetEventHandler(event, this, &CPanelCustomVideo::OnDefaults);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelCustomVideo::OnCancel);
    }
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonDefaults, &m_ButtonCancel})
        button->SetEventHandler(29, this, &CPanelCustomVideo::OnHelp);
    FadeHelpBar(PanelsOf(this), 0.0f, 1.0f);

    // No anti-aliasing row on an ATI adapter unless the settings allow it there.
    const bool noFsaa = ActiveVendorId() == kAtiVendorId && !m_Settings.m_bAllowAtiFsaa;
    std::vector<CGuiControl*> options;
    std::vector<CGuiControl*> values;
    for (int32_t option = 0; option < kOptionCount; ++option)
    {
        if (option == kOptionAntiAliasing && noFsaa)
            continue;
        // The row number is taken before the push, so it equals the option's index in
        // m_aRowOptions. After a skipped option the later ones move up a row, which is why row and
        // option numbers must not be mixed.
        const int32_t index = int32_t(m_aRowOptions.size());
        m_aRowOptions.push_back(option);
        CGuiButton* name = MakeVideoRow(m_ListOptions, index);
        name->GetText().SetStrRef(kOptionNames[option]);
        name->SetEventHandler(29, this, &CPanelCustomVideo::OnHelp);
        name->SetEventHandler(34, this, &CPanelCustomVideo::OnNothing);
        CGuiButton* value = MakeVideoRow(m_ListValues, index);
        value->SetEventHandler(29, this, &CPanelCustomVideo::OnHelp);
        value->SetEventHandler(34, this, &CPanelCustomVideo::OnNothing);
        value->SetEventHandler(41, this, &CPanelCustomVideo::OnValueClick);
        // Brightness has no value to step through: pressing either half of its row opens a page of
        // its own.
        if (option == kOptionBrightness)
            for (CGuiButton* row : {name, value})
                for (int32_t event : {5, 41})
                    row->SetEventHandler(event, this, &CPanelCustomVideo::OnBrightness);
        options.push_back(name);
        values.push_back(value);
    }
    // RowOfOption and OptionOfRow stop at this count, so it has to be set before SetValueText or
    // ValueRow can find a row.
    m_nRowCount = int32_t(m_aRowOptions.size());

    // Widescreen follows the modes the adapter offers at this format and rate; it can be chosen only
    // where both aspect classes exist.
    bool standard = false;
    bool wide = false;
    if (const RenderDevice* device = Device())
        for (int32_t i = 0; i < device->GetModeCount(); ++i)
        {
            // Modes of another colour depth or refresh rate do not count, since ChooseResolution
            // would not accept them either. If 1024x768 and 1280x720 both match, both flags are
            // set and the option can be switched.
            const DisplayModeRecord* mode = device->GetMode(i);
            if (!mode || int32_t(mode->m_nBits) != m_Settings.BitsPerPixel() ||
                int32_t(mode->m_nRefreshRate) != m_Settings.m_nRefreshRate)
                continue;
            (IsWideMode(mode->m_nWidth, mode->m_nHeight) ? wide : standard) = true;
        }
    m_nCanToggleWidescreen = standard && wide ? 1 : 0;
    // With one aspect class the flag is forced to that class; with no matching mode it becomes 0.
    if (!m_nCanToggleWidescreen)
        m_Settings.m_bWidescreen = wide ? 1 : 0;

    // The rows must be in their lists before the texts are set, because ValueRow finds them
    // through m_ListValues.
    m_ListOptions.AddControls(options, true, false, false, false);
    m_ListValues.AddControls(values, true, false, false, false);
    // Runs over all options, including one left out above: it has no row, and SetValueText returns
    // early for it.
    for (int32_t option = 0; option < kOptionCount; ++option)
        SetValueText(option);
    if (!m_nCanToggleWidescreen)
        if (CGuiButton* row = ValueRow(kOptionWidescreen))
            row->GetText().SetColour(CGuiColour{0.5f, 0.5f, 0.5f});
    SetFocusControl(&m_ListOptions, 0);
}

CPanelCustomVideo::~CPanelCustomVideo()
{
    FadeHelpBar(PanelsOf(this), 1.0f, 0.0f);
}

// The device in use is preferred to the one chosen in the copy. Direct3D is asked first, and the
// identifier stored with the device serves when that call fails. With no device the result is 0.
uint32_t CPanelCustomVideo::ActiveVendorId() const
{
    // Asked afresh: a driver may name its vendor only once its device exists.
    const RenderDevice* active =
        g_pRenderSystem->GetCurrentDevice() ? g_pRenderSystem->GetCurrentDevice() : Device();
    if (!active)
        return 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    IDirect3D9* direct3D = g_pRenderSystem->GetDirect3D();
    if (direct3D && direct3D->GetAdapterIdentifier(active->GetAdapter(), 0, &identifier) == D3D_OK)
        return identifier.VendorId;
    return active->GetIdentifier().VendorId;
}

RenderDevice* CPanelCustomVideo::Device() const
{
    return g_pRenderSystem->GetDevice(UINT(m_Settings.m_nAdapter));
}

// Looks up the mode that matches the size, depth and rate of the copy. The index is -1 and the
// result null if the adapter has no such mode, so callers must check before using either.
DisplayModeRecord* CPanelCustomVideo::CurrentMode(int32_t& index) const
{
    index = -1;
    const RenderDevice* device = Device();
    DisplayModeRecord* mode =
        device ? device->FindMode(UINT(m_Settings.m_nWidth), UINT(m_Settings.m_nHeight),
                                  UINT(m_Settings.BitsPerPixel()), UINT(m_Settings.m_nRefreshRate))
               : nullptr;
    if (mode)
        index = int32_t(mode->m_nIndex);
    return mode;
}

// Gives -1 for a row outside the list, including the -1 that stands for no selection.
int32_t CPanelCustomVideo::OptionOfRow(int32_t row) const
{
    return row >= 0 && row < m_nRowCount ? m_aRowOptions[size_t(row)] : -1;
}

int32_t CPanelCustomVideo::RowOfOption(int32_t option) const
{
    for (int32_t row = 0; row < m_nRowCount; ++row)
        if (m_aRowOptions[size_t(row)] == option)
            return row;
    return -1;
}

CGuiButton* CPanelCustomVideo::ValueRow(int32_t option) const
{
    CGuiControl* item = m_ListValues.GetItem(RowOfOption(option));
    return item ? item->AsButton() : nullptr;
}

// Writes the option's current value from the copy into its row and does nothing if the option has
// no row. Cases that show a talk table text return at once; the others build a string that is set
// at the end.
void CPanelCustomVideo::SetValueText(int32_t option)
{
    CGuiButton* row = ValueRow(option);
    if (!row)
        return;
    CGuiText& text = row->GetText();
    CQorString value;
    switch (option)
    {
    case kOptionWidescreen:
        text.SetStrRef(m_Settings.m_bWidescreen ? kWideOnStrRef : kWideOffStrRef);
        return;
    case kOptionResolution:
        // After OnDefaults the row shows a fixed text instead of numbers, until ChooseResolution
        // sets the state to stepped.
        if (m_eResolutionText == kResolutionDefault)
        {
            text.SetStrRef(kDefaultResolutionStrRef);
            return;
        }
        if (m_eResolutionText == kResolutionStepped)
            value.Format("%u x %u", unsigned(m_Settings.m_nWidth), unsigned(m_Settings.m_nHeight));
        else
            value.Format("%i x %i", int(m_Settings.m_nWidth), int(m_Settings.m_nHeight));
        break;
    case kOptionRefreshRate:
        value.Format("%u%s", unsigned(m_Settings.m_nRefreshRate), FetchTalkText(kHertzStrRef).CStr());
        break;
    case kOptionAntiAliasing:
    {
        int32_t index = -1;
        const DisplayModeRecord* mode = CurrentMode(index);
        // m_nAntiAliasing is an index into the mode's list of multisample entries, not a sample
        // count. The number shown is the entry's Direct3D type, whose value equals the samples:
        // D3DMULTISAMPLE_4_SAMPLES gives "4x".
        const MultisampleEntry* entry = mode ? mode->GetEntry(m_Settings.m_nAntiAliasing) : nullptr;
        if (!entry || entry->m_Type == D3DMULTISAMPLE_NONE)
        {
            text.SetStrRef(kOffStrRef);
            return;
        }
        value.Format("%ux", unsigned(entry->m_Type));
        break;
    }
    case kOptionBrightness:
        break;
    default:
        if (uint8_t* field = ToggleField(m_Settings, option))
            text.SetStrRef(*field ? kOnStrRef : kOffStrRef);
        return;
    }
    text.SetText(value);
}

void CPanelCustomVideo::HideArrows()
{
    m_LabelArrowLeft.SetVisible(false);
    m_LabelArrowRight.SetVisible(false);
}

// Shows the arrows at the two ends of the option's value row. It never hides them, so arrows shown
// for another row stay unless the caller calls HideArrows first, as OnHelp does.
void CPanelCustomVideo::PlaceArrows(int32_t option)
{
    CGuiButton* row = ValueRow(option);
    if (!row)
        return;
    bool shown = false;
    switch (option)
    {
    case kOptionRefreshRate:
        // One mode at this size and depth means one refresh rate and nothing to step to, so at
        // least two are needed.
        if (const RenderDevice* device = Device())
            shown = device->CountModes(UINT(m_Settings.m_nWidth), UINT(m_Settings.m_nHeight),
                                       UINT(m_Settings.BitsPerPixel())) >= 2;
        break;
    case kOptionAntiAliasing:
    {
        const RenderDevice* active = g_pRenderSystem->GetCurrentDevice();
        const DisplayModeRecord* mode = active ? active->GetCurrentMode() : nullptr;
        shown = mode && mode->m_nMultisampleCount > 1;
        break;
    }
    case kOptionBrightness:
        break;
    default:
        shown = true;
        break;
    }
    if (!shown)
        return;
    // Rows lie in their list's frame; the arrows in the panel's.
    const CGuiRect& frame = m_ListValues.GetExtent();
    CGuiRect r = row->GetExtent();
    r.left += frame.left;
    r.top += frame.top;
    CGuiRect left = m_LabelArrowLeft.GetExtent();
    left.left = r.left;
    left.top = r.top;
    m_LabelArrowLeft.SetExtent(left);
    CGuiRect right = m_LabelArrowRight.GetExtent();
    // The right arrow ends flush with the row. With the list at 300, a row at 10 that is 200 wide
    // and an arrow 16 wide, it starts at 310 + 200 - 16 = 494.
    right.left = r.left + r.width - right.width;
    right.top = r.top;
    m_LabelArrowRight.SetExtent(right);
    m_LabelArrowLeft.SetVisible(true);
    m_LabelArrowRight.SetVisible(true);
}

// OnHelp is called directly as well, so the value list, arrows and help text are brought into step
// without relying on the selection to raise the event.
void CPanelCustomVideo::SelectRow(int32_t row)
{
    m_ListOptions.SelectItem(row, false);
    OnHelp(m_ListOptions.GetSelectedItem(), 1);
}

// Handles focus on the three buttons and on the rows of both lists. A button clears both
// selections; a row selects its partner, moves the focus to the option list, places the arrows and
// sets the help text. Null or an unknown control just hides the arrows.
void CPanelCustomVideo::OnHelp(CGuiControl* control, intptr_t value)
{
    HideArrows();
    CGuiPanelManager* panels = PanelsOf(this);
    if (control == &m_ButtonAccept || control == &m_ButtonDefaults || control == &m_ButtonCancel)
    {
        m_ListOptions.SelectItem(-1, false);
        m_ListValues.SelectItem(-1, false);
        if (panels)
            panels->SetHelpStrRef(control == &m_ButtonAccept     ? kAcceptHelp
                                  : control == &m_ButtonDefaults ? kDefaultsHelp
                                                                 : kCancelHelp);
        return;
    }
    int32_t row = -1;
    for (int32_t i = 0; i < m_nRowCount && row < 0; ++i)
        if (control && (control == m_ListOptions.GetItem(i) || control == m_ListValues.GetItem(i)))
            row = i;
    if (row < 0)
        return;
    // The other list follows; SelectItem re-enters this handler for the newly selected row, which is then
    // already in step.
    CGuiListBox& other = control == m_ListOptions.GetItem(row) ? m_ListValues : m_ListOptions;
    CGuiListBox& own = &other == &m_ListValues ? m_ListOptions : m_ListValues;
    // The comparison ends the recursion: the nested call finds both lists on the same row and
    // selects nothing more.
    if (other.GetSelection() != row)
        other.SelectItem(row, false);
    // Both lists must show the same first row, or a name would stand beside the value of another
    // option.
    other.SetTopItem(own.GetTopItem(), true);
    if (m_ListOptions.GetSelection() != row)
        m_ListOptions.SelectItem(row, false);
    if (GetFocusControl() != &m_ListOptions)
        SetFocusControl(&m_ListOptions, 0);
    // The nested calls above may have shown the arrows again, and PlaceArrows leaves them visible
    // for an option that should have none.
    HideArrows();
    const int32_t option = OptionOfRow(row);
    PlaceArrows(option);
    if (panels && option >= 0)
        panels->SetHelpStrRef(kOptionHelp[option]);
}

// Rows and buttons form a ring: up from a button goes to the last row, and up from the first row,
// or from no selection, goes to Accept. The event is stopped so that it is not handled a second
// time after the focus has moved.
void CPanelCustomVideo::OnUp(CGuiControl* control, intptr_t value)
{
    if (value != 1 && value != -1)
        return;
    StopEvent();
    const CGuiControl* focus = GetFocusControl();
    if (focus == &m_ButtonAccept || focus == &m_ButtonDefaults || focus == &m_ButtonCancel)
    {
        SetFocusControl(&m_ListOptions, 0);
        SelectRow(m_nRowCount - 1);
        return;
    }
    if (m_ListOptions.GetSelection() <= 0)
    {
        m_ListValues.SelectItem(-1, false);
        m_ListOptions.SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
        return;
    }
    m_ListOptions.HandleInputEvent(25, value);
    OnHelp(m_ListOptions.GetSelectedItem(), 1);
}

void CPanelCustomVideo::OnDown(CGuiControl* control, intptr_t value)
{
    if (value != 1 && value != -1)
        return;
    StopEvent();
    const CGuiControl* focus = GetFocusControl();
    if (focus == &m_ButtonAccept || focus == &m_ButtonDefaults || focus == &m_ButtonCancel)
    {
        SetFocusControl(&m_ListOptions, 0);
        SelectRow(0);
        return;
    }
    // With nine rows the last is row 8, and going down from there leaves the list for Accept. Both
    // selections are cleared first, so no row stays marked while a button has the focus.
    if (m_ListOptions.GetSelection() >= m_nRowCount - 1)
    {
        m_ListValues.SelectItem(-1, false);
        m_ListOptions.SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
        return;
    }
    m_ListOptions.HandleInputEvent(13, value);
    OnHelp(m_ListOptions.GetSelectedItem(), 1);
}

void CPanelCustomVideo::OnLeft(CGuiControl* control, intptr_t value)
{
    if (value == 1 || value == -1)
        Step(-1);
}

void CPanelCustomVideo::OnRight(CGuiControl* control, intptr_t value)
{
    if (value == 1 || value == -1)
        Step(1);
}

// Searches from start in the given direction for the next mode with the copy's depth, rate and
// aspect class, and takes over its size. If none fits, the size stays as it was.
void CPanelCustomVideo::ChooseResolution(int32_t start, int32_t direction)
{
    const RenderDevice* device = Device();
    const int32_t count = device ? device->GetModeCount() : 0;
    if (count <= 0)
        return;
    // Brings start into range even when it is negative, since % keeps the sign in C++: with 12
    // modes, -1 gives 11 and 12 gives 0.
    int32_t index = ((start % count) + count) % count;
    // Bounded by the number of modes, so each is tried at most once and the search ends without a
    // match.
    for (int32_t tries = 0; tries < count; ++tries)
    {
        const DisplayModeRecord* mode = device->GetMode(index);
        if (mode && int32_t(mode->m_nBits) == m_Settings.BitsPerPixel() &&
            int32_t(mode->m_nRefreshRate) == m_Settings.m_nRefreshRate &&
            IsWideMode(mode->m_nWidth, mode->m_nHeight) == (m_Settings.m_bWidescreen != 0))
        {
            m_Settings.m_nWidth = int32_t(mode->m_nWidth);
            m_Settings.m_nHeight = int32_t(mode->m_nHeight);
            break;
        }
        index = ((index + direction) % count + count) % count;
    }
    m_eResolutionText = kResolutionStepped;
    SetValueText(kOptionResolution);
}

// Changes the selected option by one step, with -1 for left and 1 for right. It acts on the
// selection of the focused list, so it does nothing while a button has the focus.
void CPanelCustomVideo::Step(int32_t direction)
{
    const CGuiControl* focus = GetFocusControl();
    if (focus != &m_ListOptions && focus != &m_ListValues)
        return;
    const int32_t option = OptionOfRow(static_cast<const CGuiListBox*>(focus)->GetSelection());
    if (option < 0)
        return;
    int32_t current = -1;
    DisplayModeRecord* mode = CurrentMode(current);
    const RenderDevice* device = Device();
    const int32_t count = device ? device->GetModeCount() : 0;
    switch (option)
    {
    case kOptionWidescreen:
        // The flag has to flip before the search, because ChooseResolution compares modes with the
        // new aspect class.
        if (!m_nCanToggleWidescreen)
            return;
        m_Settings.m_bWidescreen = m_Settings.m_bWidescreen ? 0 : 1;
        SetValueText(kOptionWidescreen);
        // Wide modes lie above the standard ones of a height: search up for them, down for the others.
        ChooseResolution(current < 0 ? 0 : current, m_Settings.m_bWidescreen ? 1 : -1);
        break;
    case kOptionResolution:
        // Starts one mode further on, since the current one would match at once. If it is the sole
        // match, the search wraps round and ends on it again.
        ChooseResolution((current < 0 ? 0 : current) + direction, direction);
        break;
    case kOptionRefreshRate:
    {
        if (count <= 0 || current < 0)
            return;
        int32_t index = current;
        for (int32_t tries = 0; tries < count; ++tries)
        {
            // The index moves before the test, so the current mode comes last, after a full round.
            // A mode without another rate therefore keeps its own.
            index = ((index + direction) % count + count) % count;
            const DisplayModeRecord* other = device->GetMode(index);
            if (other && other->m_nWidth == UINT(m_Settings.m_nWidth) &&
                other->m_nHeight == UINT(m_Settings.m_nHeight) &&
                int32_t(other->m_nBits) == m_Settings.BitsPerPixel())
            {
                m_Settings.m_nRefreshRate = int32_t(other->m_nRefreshRate);
                break;
            }
        }
        SetValueText(kOptionRefreshRate);
        break;
    }
    case kOptionAntiAliasing:
    {
        const int32_t entries = mode ? int32_t(mode->m_nMultisampleCount) : 0;
        if (entries <= 0)
            return;
        // Wraps at both ends: with 4 entries, left from 0 gives 3 and right from 3 gives 0.
        if (direction < 0)
            m_Settings.m_nAntiAliasing =
                m_Settings.m_nAntiAliasing <= 0 ? entries - 1 : m_Settings.m_nAntiAliasing - 1;
        else
            m_Settings.m_nAntiAliasing = (m_Settings.m_nAntiAliasing + 1) % entries;
        SetValueText(kOptionAntiAliasing);
        break;
    }
    default:
        // Brightness ends up here as well, and the null from ToggleField leaves it unchanged.
        if (uint8_t* field = ToggleField(m_Settings, option))
        {
            *field = *field ? 0 : 1;
            SetValueText(option);
        }
        break;
    }
}

// Turns a click on either arrow into a step. Hidden arrows mean that the option has nothing to
// step, so the click is ignored.
void CPanelCustomVideo::OnValueClick(CGuiControl* control, intptr_t value)
{
    const CGuiMouse* mouse = AsGuiMouse(value);
    if (!mouse || !control || !m_LabelArrowLeft.IsVisible())
        return;
    int32_t x = mouse->x;
    int32_t y = mouse->y;
    GuiToLocalCoords(this, x, y);
    CGuiRect r = control->GetExtent();
    // The row's position is relative to its list, the mouse by now relative to the panel, so the
    // list's left edge is added. For a row from 300 to 500 with arrows 16 wide, x from 300 to 315
    // steps back, 484 to 499 steps forward, and the middle does nothing.
    r.left += m_ListValues.GetExtent().left;
    if (x >= r.left && x < r.left + m_LabelArrowLeft.GetExtent().width)
        Step(-1);
    else if (x < r.left + r.width && x >= r.left + r.width - m_LabelArrowRight.GetExtent().width)
        Step(1);
}

// Changes the copy and the texts; nothing is applied until Accept is pressed. The resolution row
// switches to its default text, so that state has to be set before the loop below.
void CPanelCustomVideo::OnDefaults(CGuiControl* control, intptr_t value)
{
    if (!IsVideoPress(value))
        return;
    m_Settings.m_nAdapter = 0;
    m_Settings.m_nWidth = 640;
    m_Settings.m_nHeight = 480;
    m_Settings.m_nDisplayFormat = 1;
    m_Settings.m_nRefreshRate = 60;
    m_Settings.m_bSoftShadows = 1;
    m_Settings.m_bWidescreen = 0;
    m_Settings.m_nAntiAliasing = 0;
    m_Settings.m_bBloomLighting = 1;
    m_Settings.m_bFrameBufferFx = 1;
    m_Settings.m_bFocusTrails = 1;
    m_eResolutionText = kResolutionDefault;
    for (int32_t option = 0; option < kOptionCount; ++option)
        SetValueText(option);
}

// Compares the copy with the settings in use. OnAccept skips applying and saving when they agree,
// and OnCancel then closes without a question.
bool CPanelCustomVideo::ChangedFromCurrent() const
{
    const RenderSettings& current = g_pRenderSystem->GetSettings();
    return m_Settings.m_nWidth != current.m_nWidth || m_Settings.m_nHeight != current.m_nHeight ||
           m_Settings.m_nDisplayFormat != current.m_nDisplayFormat ||
           m_Settings.m_nRefreshRate != current.m_nRefreshRate ||
           m_Settings.m_bSoftShadows != current.m_bSoftShadows ||
           m_Settings.m_nAntiAliasing != current.m_nAntiAliasing ||
           m_Settings.m_bBloomLighting != current.m_bBloomLighting ||
           m_Settings.m_bFrameBufferFx != current.m_bFrameBufferFx ||
           m_Settings.m_bFocusTrails != current.m_bFocusTrails;
}

void CPanelCustomVideo::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsVideoPress(value))
        return;
    if (GetManager())
        GetManager()->PlaySound(1);
    if (ChangedFromCurrent())
    {
        // The frame is closed before the settings are applied. Direct3D 9 refuses to reset a
        // device inside an open scene, so the order matters if the change needs a reset.
        D3DRender::EndFrame();
        g_pRenderSystem->ApplySettings(&m_Settings);
        m_Settings.Save();
    }
    // Every text is laid out again for the (possibly new) screen size.
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        // The held panels are fetched by holder, not by panel type, so they need a loop of their
        // own beside the one over the open panels.
        for (CGuiPanelManager::EHolder holder :
             {CGuiPanelManager::kHolderKeyboard, CGuiPanelManager::kHolderStyleLevelUp})
            if (CGuiPanel* held = panels->GetHolder(holder))
                held->RefreshControlLayouts();
        for (int32_t type = 0; type < kPanelTypeLast; ++type)
            if (CGuiPanel* open = panels->GetPanel(type))
                open->RefreshControlLayouts();
    }
    // Comes last because the loops above still need the panel and its manager.
    ClosePanel();
}

void CPanelCustomVideo::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsVideoPress(value))
        return;
    StopEvent();
    if (GetManager())
        GetManager()->PlaySound(1);
    // Without changes there is nothing to lose, so the panel closes at once.
    if (!ChangedFromCurrent())
    {
        ClosePanel();
        return;
    }
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
    {
        QOR_ASSERT("CPanelCustomVideo::OnCancel(): no confirmation panel");
        return;
    }
    box->SetSingleButton(0);
    box->SetMessageStrRef(kDiscardStrRef);
    box->SetButtonStrRefs(35200, 35201);
    // The confirmation's OK button calls back into this panel, which therefore stays open beneath
    // it until OnDiscard closes both.
    for (int32_t event : {5, 41})
        box->GetOkButton().SetEventHandler(event, this, &CPanelCustomVideo::OnDiscard);
}

void CPanelCustomVideo::OnDiscard(CGuiControl* control, intptr_t value)
{
    if (IsVideoPress(value))
        ClosePanel();
}

void CPanelCustomVideo::OnBrightness(CGuiControl* control, intptr_t value)
{
    if (!IsVideoPress(value))
        return;
    // Held in a local, since the manager is needed once more after this panel has been deleted.
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    panels->DeletePanel(kPanelCustomVideo);
    // This panel is closing from here on; its changes are dropped.
    panels->NewPanel(kBrightnessPage);
}

// The shared way out for Accept, Cancel and Discard. It also removes the confirmation panel, which
// may be open when the player comes from OnDiscard. Outside the game the options panel takes over;
// in the game none is opened here.
void CPanelCustomVideo::ClosePanel()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    const bool inGame = panels->m_bInGame != 0;
    panels->DeletePanel(kPanelCustomVideo);
    panels->DeletePanel(kPanelConfirmation);
    // This panel is closing from here on.
    if (!inGame)
        panels->NewPanel(kPanelOptions);
}
