// CPanelFloatingCombat: the heads-up display over play (panel 39, layout "kyv_fltingcombat").
//
// Shows the player's health, chi, chi-reserve and focus bars; when a bar loses value, a short flash covers
// the strip of the fill that was just lost; below 10 % health a warning flashes over the health bar once a
// second; the health bar pulses while the player carries status 11. Scripts drive a minute:second timer
// (counting up or down to a target, then running a script once) and an integer counter.
#pragma once

#include "base/resref.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>

// The player's values the display shows, read once a frame.
struct CHudPlayerStats
{
    int32_t health = 0;
    int32_t healthBase = 0;
    float chi = 0.0f;
    int32_t chiBase = 0;
    float reserveChi = 0.0f;
    float focus = 0.0f;
    float focusMax = 0.0f;
    bool polymorphed = false;
    // Status 11: the health bar pulses.
    bool pulsing = false;
};

// Where the display takes the player and the game clock from. The defaults read the player creature and
// use the frame time the panel's update is given with scale 1; the application installs the game's own.
struct FloatingCombatHooks
{
    // False without a player creature.
    bool (*readPlayer)(CHudPlayerStats& out) = nullptr;
    // The application's game frame time in seconds (0 while the game is paused).
    float (*gameFrameSeconds)() = nullptr;
    // The active area scene's secondary time scale.
    float (*timeScale)() = nullptr;
    // Called when a bar changed; without it the floating style selector the GUI manager holds is told.
    void (*statsChanged)() = nullptr;
};
void InstallFloatingCombatHooks(const FloatingCombatHooks& hooks);

class CPanelFloatingCombat : public CGuiPanel
{
public:
    enum ETimerState
    {
        kTimerCountingDown = 0,
        kTimerStopped = 1,
        kTimerCountingUp = 2,
        kTimerStartRequested = 3,
    };
    // The tutorial pop-up word and texts shown when focus or chi runs out.
    static constexpr uint32_t kTutorialWord = 0x11000000;
    static constexpr uint32_t kFocusEmptyStrRef = 122731;
    static constexpr uint32_t kChiEmptyStrRef = 122732;

    explicit CPanelFloatingCombat(CGuiManager* manager);
    ~CPanelFloatingCombat() override;

    void Update(float frameTime) override;
    // The bars' maxima from the player.
    void UpdateBars();
    // The bars' widths from their maxima (0.2 px a point plus 20, the widest at most 300).
    void LayoutBars();
    // Fades the health bar's fill out and in over `duration` seconds, unless a fade is under way.
    void Blink(float duration);

    // ---- Script commands
    // Stores the counter and shows it.
    void SetCounter(int32_t value);
    void ShowCounter(bool shown);
    // Seconds split into minutes and seconds.
    void SetTimerTime(uint32_t seconds);
    void SetTargetTime(uint32_t seconds);
    void StartTimer(const char* script);
    void StopTimer();

    CGuiLabel m_LabelText;
    CGuiLabel m_LabelCount;
    CGuiLabel m_LabelHealthFlash;
    CGuiLabel m_LabelChiFlash;
    CGuiLabel m_LabelFocusFlash;
    CGuiProgressBar m_ProgBarPlayerHealth;
    CGuiProgressBar m_ProgBarPlayerChi;
    CGuiProgressBar m_ProgBarPlayerChiReserve;
    CGuiProgressBar m_PBFocus;
    CGuiLabel m_lPCBack;
    CGuiLabel m_LabelLowHealth;
    CGuiLabel m_LabelLowChi;

    int32_t m_nTimerState = kTimerStopped;
    int32_t m_nTimerMinutes = 0;
    double m_fTimerSeconds = 0.0;
    int32_t m_nTargetMinutes = 0;
    double m_fTargetSeconds = 0.0;
    CResRef m_sTimerScript;
    int32_t m_bRelayoutBars = 1;
    int32_t m_nCounter = -2;

private:
    // Sets a bar's value; when it fell, flashes the strip of fill it lost. True when the value changed.
    bool UpdateMeter(CGuiProgressBar& bar, CGuiLabel& flash, int32_t value, bool shrinkByDimension);
    void UpdateTimer(float frameTime);
    void LayoutTimerLabels();
};
