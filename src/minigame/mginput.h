// CMGInputRecord: one player's minigame controls for a frame, as the input layer hands them to the mission.
#pragma once

#include <cstdint>

struct CMGInputRecord
{
    static constexpr int32_t kControlCount = 13;
    // Control state words: 1 pressed in this frame, 3 held.
    static constexpr int32_t kPressed = 1;
    static constexpr int32_t kHeld = 3;
    // The controls the mission reads.
    enum EControl : int32_t
    {
        kPrimaryFire = 0,
        kBomb = 1,
        kPreviousSpecial = 3,
        kPause = 4,
        kNextSpecial = 6,
        kSpecialFire = 7,
        kOptions = 9,
    };

    int32_t m_aControls[kControlCount] = {};
    // Steering axes, each -1..1.
    float m_fLeftRight = 0.0f;
    float m_fForwardBack = 0.0f;

    int32_t GetControl(int32_t control) const
    {
        return control >= 0 && control < kControlCount ? m_aControls[control] : 0;
    }
};
