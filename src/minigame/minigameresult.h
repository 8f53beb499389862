// CMiniGameResult: what a finished minigame mission hands back to the game.
#pragma once

#include <cstdint>

// The result record travels in a load request and then lives in the application until the next load
// replaces it: four statistics that a script command reads (the first -1 means "no result") and the name
// of a script to run once after returning.
struct CMiniGameResult
{
    static constexpr int kScriptNameSize = 64;
    // The statistics in order.
    enum EStat : int32_t
    {
        kStatScore = 0,
        kStatTimesDestroyed = 1,
        kStatKillEvents = 2,
        kStatLossEvents = 3,
        kStatCount = 4,
    };

    int32_t m_nStats[kStatCount] = {-1, 0, 0, 0};
    // Always NUL-terminated: at most 63 characters of the name are kept.
    char m_szScript[kScriptNameSize] = {};

    // Copies the name, cut to 63 characters.
    void SetScript(const char* name);
};
