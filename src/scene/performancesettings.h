// EnginePerformanceSettings: the engine's cost and level-of-detail distances that each area may tune for
// its own scenery (grass binning, two-pass ocean, the far distances past which shadows, hierarchy
// animation, cloth, wind, dangly bones and character fading stop being worked on).
//
// The area sets all of them whenever it becomes active; the drawing and simulation steps read them as
// they join the engine.
#pragma once

#include <cstdint>

struct EnginePerformanceSettings
{
    float grassBinSize = 12.6f;
    int32_t twoPassOcean = 0;
    float shadowLodFar = 24.0f;
    float animateHierarchyLodFar = 24.0f;
    float clothLodFar = 24.0f;
    float windUpdateLodFar = 24.0f;
    float danglyBoneLodFar = 24.0f;
    // Characters fade between these two distances.
    float characterFadeNear = 16.0f;
    float characterFadeFar = 24.0f;
};

// The settings in force (one engine, one set).
inline EnginePerformanceSettings g_EnginePerformance;
