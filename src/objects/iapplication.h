// IApplication: interface for the application object's services that game code calls (implemented in
// app/), and the application's input states.
#pragma once

#include <cstdint>

// The application's input states: each selects which table of logical controls the input layer reads
// and who consumes it. The numbers are stored and compared as they are.
enum EInputState : int32_t
{
    kInputStateCombat = 0,
    kInputStateGui = 1,
    kInputStateMiniGame = 2,
    kInputStateMovie = 3,
    // Recorded only: nothing reads input.
    kInputStateNone = 4,
    // The player exploring.
    kInputStateExploration = 5,
    // Directional control of a placeable.
    kInputStatePlaceable = 6,
};

class IApplication
{
public:
    virtual ~IApplication() = default;

    // The build number the talk table's tokens show.
    virtual int32_t GetBuildNumber() const = 0;
    // The current input state (EInputState).
    virtual int32_t GetInputState() const = 0;
    // A room that names henchmen has loaded: the application remembers the room-list row and mode and
    // shows its small loading bar for 3 seconds, retrying the arrival while the bar runs.
    virtual void BeginRoomHenchmanArrival(int32_t row, int32_t mode) = 0;
};
