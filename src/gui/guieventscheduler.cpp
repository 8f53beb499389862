/*
 * Turns moves, fades and sound cues into time-stamped entries in three lists and plays them back
 * on one clock per scheduler. The Add methods stamp entries relative to that clock. Each update
 * advances it, applies what has come due, extents before alphas, and then purges with the same
 * time so that nothing is applied twice. Only the control update plays cues, and it also derives
 * the control's visibility from the faded alpha.
 */
#include "gui/guieventscheduler.h"

#include "gui/guicontrol.h"
#include "gui/guidrawable.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

void CGuiEventScheduler::AddExtentMove(const CGuiRect& from, const CGuiRect& to, float duration, float delay,
                                       int32_t mode)
{
    const float start = m_fClock + delay;
    // Purging up to FLT_MAX takes in every finite time stamp. Modes other than 0 and 2 leave the
    // pending keys alone.
    if (mode == 0)
        Purge(kExtents, FLT_MAX);
    else if (mode == 2)
        Purge(kExtents, start);
    const float end = start + duration;
    if (end > start)
    {
        // With keys pending, `from` is ignored and the steps run on from the last key's extent, so
        // chained moves join without a jump.
        const CGuiRect base = m_aExtents.empty() ? from : m_aExtents.back().extent;
        // Differences in 64 bits: two rectangles anywhere in the 32-bit range may be further apart than it.
        const int64_t d[4] = {int64_t(to.left) - base.left, int64_t(to.top) - base.top,
                              int64_t(to.width) - base.width, int64_t(to.height) - base.height};
        int64_t n = 0;
        // The side that changes most sets the step count. From {0, 0, 10, 10} to {4, -2, 10, 10}
        // over 1 second the differences are 4, -2, 0 and 0, so n is 4, a step lasts 0.25 and the
        // increments are 1, -0.5, 0 and 0.
        for (int64_t v : d)
            n = std::max(n, v < 0 ? -v : v);
        // One-unit steps up to the cap; a longer move takes longer steps instead of more of them.
        n = std::min<int64_t>(n, kMaxExtentSteps);
        if (n >= 1)
        {
            const float stepTime = std::fabs(duration / float(n));
            const float inc[4] = {float(d[0]) / float(n), float(d[1]) / float(n), float(d[2]) / float(n),
                                  float(d[3]) / float(n)};
            // Multiplying by the step number, instead of adding increments up, keeps rounding
            // errors from building. The cast truncates towards zero: an increment of -0.5 gives
            // offsets 0, -1, -1 and -2 for steps 1 to 4.
            auto at = [&inc](int32_t base, int32_t i, int64_t k)
            { return int32_t(std::clamp<int64_t>(base + int64_t(float(k) * inc[i]), INT32_MIN, INT32_MAX)); };
            // At most one key a step: late on a long-running clock a step can be too short to move the
            // time, which would otherwise never reach the end.
            int64_t k = 1;
            for (float t = start; t < end && k <= n; t += stepTime, ++k)
                m_aExtents.push_back({t, CGuiRect{at(base.left, 0, k), at(base.top, 1, k), at(base.width, 2, k),
                                                  at(base.height, 3, k)}});
        }
    }
    // Added in every case, so a zero duration or an unchanged rectangle still yields one key with
    // the exact target.
    m_aExtents.push_back({end, to});
}

void CGuiEventScheduler::AddAlphaFade(float from, float to, float step, float duration, float delay, int32_t keep)
{
    if (keep == 0)
        Purge(kAlphas, FLT_MAX);
    const float start = m_fClock + delay;
    const float end = start + duration;
    const float range = to - from;
    // Without time left, a distance to cover or a positive step there is nothing to sample, and
    // the fade is a single jump to its final value.
    if (end > m_fClock && range != 0.0f && step > 0.0f)
    {
        if (range < 0.0f)
            step = -step;
        // The step now has the sign of the range, so the quotient is not negative. From 1 to 0 in
        // steps of 0.25 over 2 seconds, n is 4 and the interval 0.5: the samples are 1, 0.75, 0.5
        // and 0.25, and the closing key adds 0 at 2 seconds.
        const uint32_t n = uint32_t(range / step);
        // A step larger than the range gives n 0; the infinite interval avoids the division and
        // ends the loop after one sample.
        const float interval = n == 0 ? INFINITY : (end - start) / float(n);
        float value = from;
        for (float t = start; t < end; t += interval)
        {
            m_aAlphas.push_back({t, value});
            value += step;
        }
    }
    m_aAlphas.push_back({end, to});
}

void CGuiEventScheduler::AddSoundCue(const CQorString& name, float delay, int32_t keep)
{
    if (keep == 0)
        Purge(kSounds, FLT_MAX);
    // The purge has already run, so an empty name with keep 0 simply clears the cues.
    if (name.IsEmpty())
        return;
    m_aSounds.push_back({m_fClock + delay, name});
}

void CGuiEventScheduler::Purge(int32_t lists, float time)
{
    // Inclusive, to match the updates, which apply an entry whose time equals the clock.
    auto due = [time](const auto& entry) { return entry.time <= time; };
    if (lists & kExtents)
        std::erase_if(m_aExtents, due);
    if (lists & kAlphas)
        std::erase_if(m_aAlphas, due);
    if (lists & kSounds)
        std::erase_if(m_aSounds, due);
}

int32_t CGuiEventScheduler::GetPendingCount() const
{
    // Advance does look at the cues, so the clock can still run while this returns 0.
    return int32_t(m_aExtents.size() + m_aAlphas.size());
}

bool CGuiEventScheduler::Advance(float dt)
{
    if (m_aExtents.empty() && m_aAlphas.empty() && m_aSounds.empty())
    {
        // Restarting from 0 keeps the float clock small, and so fine enough for short steps.
        m_fClock = 0.0f;
        return false;
    }
    m_fClock += dt;
    return true;
}

template <class F> void CGuiEventScheduler::ApplyExtents(F&& setExtent) const
{
    // A copy: SetExtent may add keyframes of its own.
    const std::vector<CGuiExtentKey> keys = m_aExtents;
    for (const CGuiExtentKey& key : keys)
    {
        // Due extents are set one after another, not just the latest, so a long frame can call
        // SetExtent many times. Reading stops at the first key still in the future.
        if (key.time > m_fClock)
            break;
        setExtent(key.extent);
    }
}

void CGuiEventScheduler::UpdatePanel(CGuiPanel* panel, float dt)
{
    if (!panel || !Advance(dt))
        return;
    const float now = m_fClock;
    ApplyExtents([panel](const CGuiRect& r) { panel->SetExtent(r); });
    // This walks the live list, unlike the extents, so SetAlpha must not add or remove alpha keys
    // on this scheduler.
    for (const CGuiAlphaKey& key : m_aAlphas)
    {
        if (key.time > now)
            break;
        panel->SetAlpha(key.alpha);
    }
    // Cues that are due on a panel are dropped here unplayed.
    Purge(kAll, now);
}

namespace
{
// Sets a border's alpha and returns whether it is still seen.
void ApplyTo(const CGuiEventScheduler& s, CGuiDrawable* d, float now)
{
    s.ApplyAlpha(d, now);
}

void ApplyToItem(const CGuiEventScheduler& s, CGuiControl* item, bool selected, float now)
{
    if (CGuiButton* button = item->AsButton())
    {
        ApplyTo(s, &button->GetBorder(), now);
        ApplyTo(s, &button->GetText(), now);
    }
    else if (CGuiLabel* label = item->AsLabel())
    {
        ApplyTo(s, &label->GetBorder(), now);
        ApplyTo(s, &label->GetText(), now);
        if (selected)
            if (CGuiHilightLabel* hilight = item->AsHilightLabel())
                ApplyTo(s, &hilight->GetHilightBorder(), now);
    }
}
} // namespace

void CGuiEventScheduler::UpdateControl(CGuiControl* control, float dt)
{
    if (!control || !Advance(dt))
        return;
    const float now = m_fClock;
    ApplyExtents([control](const CGuiRect& r) { control->SetExtent(r); });
    // There is no early exit, because cues added with different delays need not be in time order.
    // Without a sound system the due ones are still purged below.
    for (const CGuiSoundCue& cue : m_aSounds)
        if (cue.time <= now && g_pSound)
            g_pSound->PlayOneShotCueByName(cue.name.CStr(), -1);
    if (!m_aAlphas.empty())
    {
        CGuiBorder* first = nullptr;
        if (CGuiButton* button = control->AsButton())
        {
            first = &button->GetBorder();
            ApplyTo(*this, &button->GetText(), now);
        }
        else if (CGuiLabel* label = control->AsLabel())
        {
            first = &label->GetBorder();
            ApplyTo(*this, &label->GetText(), now);
        }
        else if (CGuiSlider* slider = control->AsSlider())
        {
            first = &slider->GetBorder();
        }
        else if (CGuiProgressBar* bar = control->AsProgressBar())
        {
            first = &bar->GetBorder();
            ApplyTo(*this, &bar->GetProgressBorder(), now);
        }
        else if (CGuiScrollBar* scrollBar = control->AsScrollBar())
        {
            first = &scrollBar->GetBorder();
        }
        else if (CGuiListBox* list = control->AsListBox())
        {
            first = &list->GetBorder();
            for (int32_t i = 0; i < list->GetItemCount(); ++i)
                if (CGuiControl* item = list->GetItem(i))
                    ApplyToItem(*this, item, i == list->GetSelection(), now);
        }
        if (first)
        {
            ApplyTo(*this, first, now);
            // The frame's alpha decides: a fade that reaches 0 hides the control and the first
            // value above 0 shows it again. This also runs while the pending keys are not yet due,
            // using the alpha the border has now.
            control->SetVisible(first->GetProps().m_fAlpha > 0.0f);
        }
    }
    Purge(kAll, now);
}

void CGuiEventScheduler::UpdateDrawable(CGuiDrawable* drawable, float dt)
{
    if (!drawable || !Advance(dt))
        return;
    const float now = m_fClock;
    ApplyExtents([drawable](const CGuiRect& r) { drawable->SetExtent(r); });
    ApplyAlpha(drawable, now);
    Purge(kAll, now);
}

void CGuiEventScheduler::ApplyAlpha(CGuiDrawable* drawable, float now) const
{
    if (!drawable)
        return;
    // Nothing is purged here, so one set of keys can be applied to several drawables before the
    // caller drops it.
    for (const CGuiAlphaKey& key : m_aAlphas)
    {
        if (key.time > now)
            break;
        if (CGuiBorder* border = drawable->AsBorder())
            border->GetProps().m_fAlpha = key.alpha;
        else if (CGuiText* text = drawable->AsText())
            text->SetAlpha(key.alpha);
    }
}
