// CRumbleManager: the controller rumble player, owned by the application.
//
// So far it keeps its list of active rumble patterns empty and its per-frame update asks nothing of the
// controller; patterns and the motors join it with the combat subsystem's rumble table.
#pragma once

#include <cstdint>

class CRumbleManager
{
public:
    CRumbleManager() = default;
    ~CRumbleManager() = default;

    // Per frame with the game and focus-scaled frame times (zeros while paused).
    void Update(float gameFrameTime, float focusFrameTime);
    // Removes every active pattern; with `keepMotors` 0 also stops both motors.
    void StopAll(int keepMotors);
    int32_t GetActiveCount() const { return m_nActive; }
    int32_t GetUpdateCount() const { return m_nUpdates; }

private:
    int32_t m_nActive = 0;
    int32_t m_nUpdates = 0;
};
