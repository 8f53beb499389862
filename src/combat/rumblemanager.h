// CRumbleManager: the controller rumble player, owned by the application.
//
// Vibration is played from patterns, each a pair of sampled curves (left and right magnitude over time)
// read from the 2DA "rumble" (game patterns, numbered by row) and "movierumble" (patterns that belong to a
// movie, numbered after the game ones). The manager keeps the patterns playing now, samples them every
// frame and drives motor 1 with the strongest sample through the motor hook the application installs.
// While a movie plays only that movie's patterns run (movie mode).
#pragma once

#include "base/qorstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One sampled curve: magnitudes at ascending times (seconds). Fewer than two samples make an empty curve.
struct CRumbleCurve
{
    std::vector<float> magnitudes;
    std::vector<float> times;
    int32_t count = 0;
    // The segment found last, where the next search starts.
    int32_t cursor = 0;

    // The magnitude at `time`, linear between samples; 0 for an empty curve, past the end of a curve that
    // does not loop, or exactly at its last time.
    float Sample(float time, bool looping);
    float LastTime() const { return count > 0 ? times[count - 1] : 0.0f; }
};

struct CRumblePattern
{
    CRumbleCurve left;
    CRumbleCurve right;
    int32_t looping = 0;
    // Upper case; empty for game patterns.
    CQorString movie;
};

struct CRumbleEntry
{
    int32_t pattern = 0;
    float time = 0.0f;
    // The frame a pattern starts on leaves its time at 0.
    int32_t skipFirstFrame = 1;
    // Runs on the focus-scaled frame time instead of the game frame time.
    int32_t scaled = 0;
};

// Where the motors are driven: the input layer's rumble request (motor 1 or 2, strength 0..1, duration in
// ms, port -1 for the active one). Unset: the manager drives nothing.
using RumbleMotorFn = int (*)(int motor, float strength, uint32_t durationMs, int port);

class CRumbleManager
{
public:
    // Loads both pattern tables (missing tables give no patterns).
    CRumbleManager();
    ~CRumbleManager() = default;

    void SetMotorHook(RumbleMotorFn motor) { m_pMotor = motor; }

    // 1 when the pattern was added: outside movie mode a player at peace (a campaign, no cutscene, a player
    // creature not in combat) refuses patterns unless `special` is set; a disabled manager and an index
    // outside the patterns refuse; a looping pattern already playing is not added twice.
    int32_t PlayPattern(int32_t pattern, int32_t scaled, int32_t special);
    // Removes the first playing entry of the pattern; 1 when there was one.
    int32_t StopPattern(int32_t pattern);
    // Per frame with the game and focus-scaled frame times (zeros while paused, which stops the motor).
    void Update(float gameFrameTime, float focusFrameTime);
    // Plays the movie's patterns and keeps only movie patterns running until EndMovieRumble.
    void PlayMovieRumble(const char* movieName);
    void EndMovieRumble();
    // Removes every playing pattern; with `keepMotors` 0 also stops both motors. Disables the manager.
    void StopAll(int keepMotors);

    int32_t GetPatternCount() const { return int32_t(m_Patterns.size()); }
    int32_t GetFirstMoviePattern() const { return m_nFirstMoviePattern; }
    const CRumblePattern& GetPattern(int32_t index) const { return m_Patterns[size_t(index)]; }
    // Adds a pattern after the loaded ones (tests and tools).
    void AddPattern(const CRumblePattern& pattern) { m_Patterns.push_back(pattern); }
    const std::vector<CRumbleEntry>& GetPlaying() const { return m_Playing; }
    int32_t GetActiveCount() const { return int32_t(m_Playing.size()); }
    int32_t GetUpdateCount() const { return m_nUpdates; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    bool IsMovieMode() const { return m_bMovieMode != 0; }

private:
    bool IsRunning(CRumblePattern& pattern, float time) const;
    void LoadTable(const char* name);

    std::vector<CRumblePattern> m_Patterns;
    std::vector<CRumbleEntry> m_Playing;
    int32_t m_bEnabled = 1;
    int32_t m_bMovieMode = 0;
    int32_t m_nFirstMoviePattern = 0;
    int32_t m_nUpdates = 0;
    RumbleMotorFn m_pMotor = nullptr;
};
