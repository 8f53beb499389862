/*
 * Turns the player's values into bar fills, loss flashes, warnings and tutorial pop-ups, and runs
 * a timer and a counter beside them. An update sets the bars' maxima before their values, so
 * clamping uses the current limits; then it moves the timer, lays out the labels and reports a
 * changed bar to a hook or the style selector. The timer commands only store times, a script and a
 * state; the direction is chosen and the script run inside the update.
 */
#include "screens/panelfloatingcombat.h"

#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// One set serves the whole program; each null entry falls back on its own, so a host may install
// only some.
FloatingCombatHooks g_Hooks;
// The frame time the panel's update was given, for hosts without a game clock.
float g_fPanelFrameTime = 0.0f;

constexpr int32_t kStatusPulsingHealth = 11;
// The virtual screen's centre, where the timer and counter line up.
constexpr int32_t kScreenCentreX = 320;
constexpr int64_t kMicrosecondsPerMinute = 60000000;

// On false the caller's stats stay untouched, so callers must test the result before using them.
bool ReadPlayerCreature(CHudPlayerStats& out)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (!player)
        return false;
    out.health = player->GetHealth();
    out.healthBase = player->GetHealthBase();
    out.chi = player->GetChi();
    out.chiBase = player->GetChiBase();
    // The player keeps no chi in reserve yet: its bar stays empty.
    out.reserveChi = 0.0f;
    out.focus = player->GetFocus();
    out.focusMax = player->m_FocusMeter.GetMaximum();
    out.polymorphed = player->m_bPolymorphed != 0;
    out.pulsing = player->HasStatus(kStatusPulsingHealth);
    return true;
}

bool ReadPlayer(CHudPlayerStats& out)
{
    // An installed reader replaces the creature entirely: its false is final and does not fall
    // back.
    return g_Hooks.readPlayer ? g_Hooks.readPlayer(out) : ReadPlayerCreature(out);
}

// An alpha of 0 at once: a fade from 0 to 0 with no duration.
void HideAtOnce(CGuiControl& control)
{
    control.GetScheduler().AddAlphaFade(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0);
}

// The half-second flash: up to 0.5 alpha and back to 0 over one second.
void ScheduleFlash(CGuiControl& control)
{
    control.GetScheduler().AddAlphaFade(0.05f, 0.5f, 0.05f, 0.5f, 0.0f, 0);
    control.GetScheduler().AddAlphaFade(0.5f, 0.0f, 0.05f, 0.5f, 0.5f, 1);
}

float LabelAlpha(CGuiLabel& label)
{
    return label.GetBorder().GetProps().m_fAlpha;
}

} // namespace

void InstallFloatingCombatHooks(const FloatingCombatHooks& hooks)
{
    g_Hooks = hooks;
}

CPanelFloatingCombat::CPanelFloatingCombat(CGuiManager* manager) : CGuiPanel(manager)
{
    SetActive(false);
    StartLoadFromLayout("kyv_fltingcombat");
    LoadControl(&m_LabelText, "LabelText", true);
    LoadControl(&m_LabelCount, "LabelCount", true);
    LoadControl(&m_LabelHealthFlash, "LabelHealthFlash", true);
    LoadControl(&m_LabelChiFlash, "LabelChiFlash", true);
    LoadControl(&m_LabelFocusFlash, "LabelFocusFlash", true);
    LoadControl(&m_ProgBarPlayerHealth, "ProgBarPlayerHealth", true);
    LoadControl(&m_ProgBarPlayerChi, "ProgBarPlayerChi", true);
    LoadControl(&m_ProgBarPlayerChiReserve, "ProgBarPlayerChiReserve", true);
    LoadControl(&m_PBFocus, "PBFocus", true);
    LoadControl(&m_lPCBack, "lPCBack", true);
    LoadControl(&m_LabelLowHealth, "LabelLowHealth", true);
    LoadControl(&m_LabelLowChi, "LabelLowChi", true);

    const struct
    {
        CGuiLabel* label;
        CGuiProgressBar* bar;
    } overlays[] = {{&m_LabelHealthFlash, &m_ProgBarPlayerHealth}, {&m_LabelLowHealth, &m_ProgBarPlayerHealth},
                    {&m_LabelChiFlash, &m_ProgBarPlayerChi},       {&m_LabelLowChi, &m_ProgBarPlayerChi},
                    {&m_LabelFocusFlash, &m_PBFocus}};
    // The overlays start transparent over their bars; UpdateMeter later narrows a flash label to
    // the lost strip.
    for (const auto& overlay : overlays)
    {
        HideAtOnce(*overlay.label);
        overlay.label->SetExtent(overlay.bar->GetExtent());
    }
    for (CGuiProgressBar* bar : {&m_ProgBarPlayerHealth, &m_ProgBarPlayerChi, &m_PBFocus})
    {
        CGuiBorderProps& fill = bar->GetProgressBorder().GetProps();
        fill.m_nStyle &= ~CGuiBorderProps::kWholeAcross;
    }
    EndLoadFromLayout();

    m_ProgBarPlayerChiReserve.SetExtent(m_ProgBarPlayerChi.GetExtent());
    if (m_ProgBarPlayerChiReserve.IsHilit())
        BringControlToFront(&m_ProgBarPlayerChiReserve);
    m_LabelCount.SetVisible(false);
}

CPanelFloatingCombat::~CPanelFloatingCombat() = default;

void CPanelFloatingCombat::UpdateBars()
{
    CHudPlayerStats stats;
    if (!ReadPlayer(stats))
        return;
    m_ProgBarPlayerHealth.SetMaxValue(stats.healthBase);
    m_ProgBarPlayerChi.SetMaxValue(stats.chiBase);
    m_ProgBarPlayerChiReserve.SetMaxValue(stats.chiBase);
    // A polymorphed player's focus bar gets one point more: a maximum of 100 becomes 101, so a
    // value of 100 stops just short of full.
    m_PBFocus.SetMaxValue(int32_t(stats.focusMax) + (stats.polymorphed ? 1 : 0));
}

// Example: health 1900, chi 400 and focus 200 give 400, 100 and 60 pixels; the widest exceeds 300,
// so the scale is 0.75 and the bars become 300, 75 and 45. One scale for the three keeps their
// proportions.
void CPanelFloatingCombat::LayoutBars()
{
    CHudPlayerStats stats;
    if (!ReadPlayer(stats))
        return;
    float widths[3] = {float(stats.healthBase) * 0.2f + 20.0f, float(stats.chiBase) * 0.2f + 20.0f,
                       float(int32_t(stats.focusMax * 0.2f)) + 20.0f};
    int widest = 0;
    for (int i = 1; i < 3; i++)
        if (widths[i] >= widths[widest])
            widest = i;
    if (widths[widest] > 300.0f)
    {
        const float scale = 300.0f / widths[widest];
        for (float& width : widths)
            width *= scale;
    }
    CGuiProgressBar* bars[3] = {&m_ProgBarPlayerHealth, &m_ProgBarPlayerChi, &m_PBFocus};
    for (int i = 0; i < 3; i++)
    {
        CGuiRect rect = bars[i]->GetExtent();
        rect.width = int32_t(widths[i]);
        bars[i]->SetExtent(rect);
    }
}

void CPanelFloatingCombat::Blink(float duration)
{
    CGuiBorder& fill = m_ProgBarPlayerHealth.GetProgressBorder();
    // A call during a blink is dropped, so repeated calls cannot keep restarting the fade out.
    if (fill.GetScheduler().GetPendingCount() != 0)
        return;
    fill.GetScheduler().AddAlphaFade(fill.GetProps().m_fAlpha, 0.0f, 0.05f, duration / 2.0f, 0.0f, 0);
    fill.GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, duration / 2.0f, duration / 2.0f, 1);
}

// SetValue moves the fill, so the old extent is taken first. Example: a bar at left 20, width 120,
// whose fill shrinks from 100 to 80 wide has lost 20; the right end is min(20 + 80 + 20, 140) =
// 120 and the strip covers 100 to 120. A rising value gives no flash.
bool CPanelFloatingCombat::UpdateMeter(CGuiProgressBar& bar, CGuiLabel& flash, int32_t value, bool shrinkByDimension)
{
    const int32_t old = bar.GetValue();
    const CGuiRect fillBefore = bar.GetProgressBorder().GetExtent();
    bar.SetValue(value);
    if (old > value)
    {
        const CGuiRect fill = bar.GetProgressBorder().GetExtent();
        const CGuiRect& extent = bar.GetExtent();
        const int32_t lost = fillBefore.width - fill.width;
        // The strip ends where the fill ended before, and never beyond the bar.
        const int32_t right = std::min(fill.left + fill.width + lost, extent.left + extent.width);
        CGuiRect strip{right - lost, fill.top, lost, fill.height};
        const int32_t dimension = bar.GetProgressBorder().GetProps().m_nDimension;
        if (shrinkByDimension && dimension > 0)
        {
            strip.top += dimension;
            strip.height -= 2 * dimension;
        }
        ScheduleFlash(flash);
        flash.SetExtent(strip);
    }
    // Compares with the value the bar kept, not the one asked for, since the bar clamps: asking a
    // full bar for more is no change.
    return old != bar.GetValue();
}

void CPanelFloatingCombat::Update(float frameTime)
{
    g_fPanelFrameTime = frameTime;
    CGuiPanel::Update(frameTime);
    UpdateBars();

    CHudPlayerStats stats;
    bool changed = false;
    if (ReadPlayer(stats))
    {
        changed |= UpdateMeter(m_ProgBarPlayerHealth, m_LabelHealthFlash, stats.health, true);

        // Taken before UpdateMeter overwrites it; the pop-up needs a step from at least 1 to 0, so
        // it does not repeat while focus stays at 0.
        const int32_t oldFocus = m_PBFocus.GetValue();
        const int32_t focus = int32_t(stats.focus);
        changed |= UpdateMeter(m_PBFocus, m_LabelFocusFlash, focus, false);
        if (oldFocus >= 1 && focus == 0 && !stats.polymorphed)
            if (IGuiHost* host = GetGuiHost())
                host->ShowTutorialPopup(kTutorialWord, kFocusEmptyStrRef);

        const int32_t oldChi = m_ProgBarPlayerChi.GetValue();
        const int32_t chi = int32_t(stats.chi);
        changed |= UpdateMeter(m_ProgBarPlayerChi, m_LabelChiFlash, chi, false);
        if (oldChi >= 1 && chi == 0)
            if (IGuiHost* host = GetGuiHost())
                host->ShowTutorialPopup(kTutorialWord, kChiEmptyStrRef);

        m_ProgBarPlayerChiReserve.SetValue(int32_t(stats.reserveChi));

        // The flag is cleared only once a player was read, so the first layout waits for one.
        if (m_bRelayoutBars)
        {
            LayoutBars();
            m_bRelayoutBars = 0;
        }

        // The maximum is taken as unsigned; a maximum of 0 gives no ratio and so no warning.
        const uint32_t base = uint32_t(stats.healthBase);
        // An alpha of 0 means the previous flash has ended, which spaces the flashes. Health 9 of
        // 100 gives 0.09 and warns; 10 of 100 does not.
        if (base != 0 && double(stats.health) / double(base) < 0.1 && LabelAlpha(m_LabelLowHealth) == 0.0f)
        {
            ScheduleFlash(m_LabelLowHealth);
            m_LabelLowHealth.SetExtent(m_ProgBarPlayerHealth.GetExtent());
        }

        m_ProgBarPlayerHealth.GetProgressBorder().GetProps().SetPulseFlags(stats.pulsing, false, stats.pulsing);
    }

    // Runs with or without a player; the labels follow the timer so they show this update's time
    // and hide in the update that stops it.
    UpdateTimer(frameTime);
    LayoutTimerLabels();

    // The hook takes the place of the selector call. The reserve bar alone does not count as a
    // change.
    if (changed && g_Hooks.statsChanged)
        g_Hooks.statsChanged();
    else if (changed)
    {
        CGuiPanelManager* panels = PanelsOf(this);
        if (CGuiPanel* selector = panels != nullptr ? panels->GetHolder(CGuiPanelManager::kHolderFloatStyle) : nullptr)
            selector->OnStatsChanged();
    }
}

void CPanelFloatingCombat::UpdateTimer(float frameTime)
{
    if (m_nTimerState == kTimerStopped)
        return;
    const float gameSeconds = g_Hooks.gameFrameSeconds ? g_Hooks.gameFrameSeconds() : frameTime;
    const float scale = g_Hooks.timeScale ? g_Hooks.timeScale() : 1.0f;
    // Time is cut to whole microseconds before and after scaling: 0.05 s at scale 0.5 becomes
    // 25000, or 0.025 s.
    const int64_t elapsed = int64_t(double(int64_t(double(gameSeconds) * 1000000.0)) * double(scale));
    const int32_t wholeMinutes = int32_t(elapsed / kMicrosecondsPerMinute);
    const double seconds = double(elapsed % kMicrosecondsPerMinute) * 0.000001;

    bool reached = false;
    switch (m_nTimerState)
    {
    // This update only picks the direction and counts no time. Minutes decide first, then seconds;
    // equal times stop the timer without running its script.
    case kTimerStartRequested:
        if (m_nTargetMinutes != m_nTimerMinutes)
            m_nTimerState = m_nTargetMinutes < m_nTimerMinutes ? kTimerCountingDown : kTimerCountingUp;
        else if (m_fTargetSeconds < m_fTimerSeconds)
            m_nTimerState = kTimerCountingDown;
        else if (m_fTargetSeconds == m_fTimerSeconds)
            m_nTimerState = kTimerStopped;
        else
            m_nTimerState = kTimerCountingUp;
        break;
    case kTimerCountingUp:
        m_fTimerSeconds += seconds;
        // A carry only above 60: exactly 60.0 stays.
        while (m_fTimerSeconds > 60.0)
        {
            m_fTimerSeconds -= 60.0;
            m_nTimerMinutes++;
        }
        m_nTimerMinutes += wholeMinutes;
        reached = m_nTimerMinutes >= m_nTargetMinutes && m_fTimerSeconds >= m_fTargetSeconds;
        break;
    case kTimerCountingDown:
        m_nTimerMinutes -= wholeMinutes;
        m_fTimerSeconds -= seconds;
        // Borrows only while minutes remain, so with none left the seconds may drop below 0; that
        // lets a target of 0:00 be met when a step passes it.
        while (m_nTimerMinutes > 0 && m_fTimerSeconds < 0.0)
        {
            m_nTimerMinutes--;
            m_fTimerSeconds += 60.0;
        }
        reached = m_nTimerMinutes <= m_nTargetMinutes && m_fTimerSeconds <= m_fTargetSeconds;
        break;
    default:
        break;
    }
    if (!reached)
        return;
    m_nTimerState = kTimerStopped;
    if (!m_sTimerScript.IsValid())
        return;
    // The name is copied and cleared before the run because the script may start the timer again;
    // clearing afterwards would wipe the new name.
    const CResRef script = m_sTimerScript;
    m_sTimerScript = CResRef();
    if (IGuiHost* host = GetGuiHost())
        host->RunScript(script.CStr());
}

void CPanelFloatingCombat::LayoutTimerLabels()
{
    if (m_nTimerState == kTimerStopped)
    {
        m_LabelText.SetVisible(false);
    }
    else
    {
        m_LabelText.SetVisible(true);
        char text[32];
        // Seconds are cut, not rounded: 1 minute 5.9 s shows as 01:05.
        std::snprintf(text, sizeof(text), "%02d:%02d", m_nTimerMinutes, int32_t(m_fTimerSeconds));
        m_LabelText.GetText().SetText(text);
        CGuiRect rect = m_LabelText.GetExtent();
        // Beside a visible counter the timer ends at the centre line; alone it is centred. A width
        // of 100 gives left 220 or 270.
        rect.left = m_LabelCount.IsVisible() ? kScreenCentreX - rect.width : kScreenCentreX - rect.width / 2;
        rect.left = std::max(rect.left, 0);
        m_LabelText.SetExtent(rect);
    }
    if (m_LabelCount.IsVisible())
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", m_nCounter);
        m_LabelCount.GetText().SetText(text);
        if (m_nTimerState == kTimerStopped)
        {
            CGuiRect rect = m_LabelCount.GetExtent();
            rect.left = std::max(kScreenCentreX - rect.width / 2, 0);
            m_LabelCount.SetExtent(rect);
        }
    }
}

void CPanelFloatingCombat::SetCounter(int32_t value)
{
    m_nCounter = value;
    m_LabelCount.SetVisible(true);
}

void CPanelFloatingCombat::ShowCounter(bool shown)
{
    m_LabelCount.SetVisible(shown);
}

// 125 seconds become 2 minutes and 5 seconds. A running timer goes on from the new time in the
// direction it already has.
void CPanelFloatingCombat::SetTimerTime(uint32_t seconds)
{
    m_nTimerMinutes = int32_t(seconds / 60);
    m_fTimerSeconds = double(seconds % 60);
}

void CPanelFloatingCombat::SetTargetTime(uint32_t seconds)
{
    m_nTargetMinutes = int32_t(seconds / 60);
    m_fTargetSeconds = double(seconds % 60);
}

void CPanelFloatingCombat::StartTimer(const char* script)
{
    // Only a request: the next update compares time and target, so both should be set by then.
    m_nTimerState = kTimerStartRequested;
    m_sTimerScript = CResRef(script ? script : "");
}

void CPanelFloatingCombat::StopTimer()
{
    // Forgets the script without running it; the time and target stay.
    m_nTimerState = kTimerStopped;
    m_sTimerScript = CResRef();
}
