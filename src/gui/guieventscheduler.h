// CGuiEventScheduler: the timed keyframes and sound cues that every panel, control and drawable carries.
//
// A caller states a ramp once (an extent move, an alpha fade) and the scheduler expands it into keyframes
// stamped on its own clock; the owner's per-frame update advances the clock and applies every keyframe that
// has come due, exactly once. Panels use it for fades and slides; one in-game panel queues sound cues on a
// control. The clock restarts at 0.0 whenever an update finds nothing pending.
#pragma once

#include "base/qorstring.h"
#include "gui/guidraw.h"

#include <vector>

class CGuiControl;
class CGuiDrawable;
class CGuiPanel;

struct CGuiExtentKey
{
    float time;
    CGuiRect extent;
};

struct CGuiAlphaKey
{
    float time;
    float alpha;
};

struct CGuiSoundCue
{
    float time;
    CQorString name;
};

class CGuiEventScheduler
{
public:
    // Purge selection bits.
    enum
    {
        kExtents = 1,
        kAlphas = 4,
        kSounds = 16,
        kAll = -1,
    };

    // An extent move is expanded into at most this many steps before its final key, so a move across any
    // distance (a layout rectangle far beyond the screen) costs a bounded list. Moves of up to this many
    // units, everything on and around the screen, still step one unit at a time.
    static constexpr int32_t kMaxExtentSteps = 4096;

    CGuiEventScheduler() = default;
    virtual ~CGuiEventScheduler() = default;

    // Mode 0 replaces the pending extent keyframes, 1 appends behind them, 2 drops those due by the move's
    // start and appends behind the rest. A move appended behind another starts where that one ends.
    void AddExtentMove(const CGuiRect& from, const CGuiRect& to, float duration, float delay, int32_t mode);
    // About (to - from) / step samples spread over the duration, then the final value at its end; keep 0
    // drops the pending alpha keyframes first.
    void AddAlphaFade(float from, float to, float step, float duration, float delay, int32_t keep);
    // Played once when due, on a control's scheduler only; keep 0 drops the pending cues first.
    void AddSoundCue(const CQorString& name, float delay, int32_t keep);
    // Drops every entry of the selected lists due at or before `time`.
    void Purge(int32_t lists, float time);
    // Extent and alpha keyframes still pending (cues not counted).
    int32_t GetPendingCount() const;
    float GetClock() const { return m_fClock; }

    void UpdatePanel(CGuiPanel* panel, float dt);
    void UpdateControl(CGuiControl* control, float dt);
    void UpdateDrawable(CGuiDrawable* drawable, float dt);
    // The due alpha keyframes, stored unclamped on a border or text drawable; the last due one wins.
    void ApplyAlpha(CGuiDrawable* drawable, float now) const;

    const std::vector<CGuiExtentKey>& GetExtentKeys() const { return m_aExtents; }
    const std::vector<CGuiAlphaKey>& GetAlphaKeys() const { return m_aAlphas; }

private:
    // Steps 1 and 2 of every update: false (and the clock reset) when nothing is pending.
    bool Advance(float dt);
    // The due extent keyframes, in order, through `setExtent`.
    template <class F> void ApplyExtents(F&& setExtent) const;

    float m_fClock = 0.0f;
    std::vector<CGuiExtentKey> m_aExtents;
    std::vector<CGuiAlphaKey> m_aAlphas;
    std::vector<CGuiSoundCue> m_aSounds;
};
