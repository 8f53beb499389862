// CXbInput: the input layer the application embeds: four controller ports and the six tables of logical
// controls (GUI, exploration, combat, minigame, movie, placeable control) that the consumers read.
//
// It owns the devices (app/input/inputdevices.h): it polls them once a frame, and every table read
// rebuilds the pad states of the ports it reads (MapDevicesToPad) and evaluates each mapped device
// control into its record (UpdateControl: taps, dead zones, directions, pressures, press/release events).
// It also passes rumble requests to the active port.
#pragma once

#include "objects/inputbindings.h"
#include "app/input/inputdevices.h"

#include <cstdint>

// The 44 device controls of the virtual pad (d-pad 0-3, analog buttons 4-9, Start 10, Back 11, triggers
// 12-13, stick clicks 14-15, stick axes 16-19, extra buttons and the wheel 20-43).
constexpr int kDeviceControlCount = kPadControlCount;
constexpr int kInputPortCount = kPadPortCount;
// Records per table: the largest table (combat) uses indices up to 41.
constexpr int kInputRecordCount = 48;

// How a device control is read into its record: 0 analog, 1 digital, 2 direction change, 3 pressure,
// 4 press/release event, 5 current/previous bit pair.
enum EInputControlKind : int8_t
{
    kInputAnalog = 0,
    kInputDigital = 1,
    kInputDirectionChange = 2,
    kInputPressure = 3,
    kInputEvent = 4,
    kInputBitPair = 5,
};

// One logical control's state this frame. `value` is a float for the analog and pressure kinds and an
// integer (`nValue`) for the others.
struct CInputControlRecord
{
    union
    {
        float value;
        int32_t nValue;
    };
    int32_t heldTimeMs;
    int32_t tapPending;
    int32_t invert;
    uint32_t tapTick;
    int32_t tapCount;
    int32_t tapDirection;
};

// One input state's table: the map from device control to record index (-1 unmapped), each control's
// reading kind, and the records.
class CInputControlTable
{
public:
    CInputControlTable();

    // Maps device control `control` to record `record` read as `kind`. A control outside 0..43 is skipped
    // with the index warning; a later write to the same control replaces the earlier one.
    void SetControl(int control, int record, int kind);
    int GetRecordIndex(int control) const;
    int GetKind(int control) const;

    CInputControlRecord& GetRecord(int index);
    const CInputControlRecord& GetRecord(int index) const;
    // Clears every record's value (a later read), or every field (the first read after start).
    void ClearValues();
    void ClearAll();
    bool HasBeenRead() const { return m_bRead; }
    void MarkRead() { m_bRead = true; }

private:
    int8_t m_aMap[kDeviceControlCount];
    int8_t m_aKind[kDeviceControlCount];
    CInputControlRecord m_aRecords[kInputRecordCount];
    bool m_bRead = false;
};

class CXbInput
{
public:
    // The input states' tables, by the application's input state numbers where one exists.
    enum ETable
    {
        kTableGui = 0,
        kTableExploration = 1,
        kTableCombat = 2,
        kTableMinigame = 3,
        kTableMovie = 4,
        kTablePlaceable = 5,
        kTableCount = 6,
    };

    CXbInput();
    ~CXbInput();
    CXbInput(const CXbInput&) = delete;
    CXbInput& operator=(const CXbInput&) = delete;

    // Once a frame: 1 when a port is connected and the active port is valid and connected, else 0.
    int PollDevices();

    // The port whose controls drive the game; -1 none. Ports 0..3.
    void SetActivePort(int port) { m_nActivePort = port; }
    int GetActivePort() const { return m_nActivePort; }
    // The active port := 0 (both arguments are ignored).
    void ResetActivePort(int, int) { m_nActivePort = 0; }
    bool IsPortOpen(int port) const;
    int GetConnectedCount() const;
    CInputBindings& GetBindings(int port);

    // A table for writing its maps (the application's SetupInputControlTables).
    CInputControlTable& GetTable(ETable table) { return m_aTables[table]; }

    // The tables read for this frame: the GUI for a port or -1 for all ports; the movie from all ports;
    // the others from the active port. The minigame read gives {first player, second player}, the second
    // read from the second player's port and null while there is none.
    CInputControlTable* GetGUIInput(int port);
    CInputControlTable* GetMovieInput();
    // The value the movie table's first two records take for a pointer click (a left button pressed this
    // frame), where no key or button gave them a value: a key or button reads -1 or 1, so a click is told
    // apart from both.
    static constexpr int32_t kMoviePointerClick = 2;
    CInputControlTable* GetCombatInput();
    CInputControlTable* GetExplorationInput();
    CInputControlTable* GetPlaceableInput();
    void GetMinigameInput(CInputControlTable** first, CInputControlTable** second);

    // ---- The second player (two-player minigame missions only)
    // Replaces the second player's minigame table by a fresh one mapped as the first player's.
    void ResetSecondPlayerMinigameTable();
    // Opens a second pad (any attached controller other than the first player's) on port 1 for the second
    // player, with the first player's bindings; the port, or -1 when no second pad is attached.
    int OpenSecondPlayerPort();
    // Closes the second player's port again; the second minigame read is null from then on.
    void CloseSecondPlayerPort();
    // The second player's port, -1 none.
    int GetSecondPlayerPort() const { return m_nSecondPlayerPort; }

    // 1 when the request went to a port (whose start may still ignore a weak request); 0 with the rumble
    // option off, or without an open port. Motor 1 or 2, strength 0..1, port -1 active. The motor runs
    // until the next poll whatever the duration: a caller keeps it running by asking every frame.
    int Rumble(int motor, float strength, uint32_t durationMs, int port);
    // Ends a port's rumble at once (-1 the active port), without waiting for the next poll.
    void StopRumble(int port);

    // Evaluates device control `control` of a port's current and previous pad states into `record` as
    // `kind` (EInputControlKind): taps, then the kind's value; a non-zero value counts as player activity.
    void UpdateControl(CInputControlRecord& record, int port, int control, int kind);
    // Rebuilds a port's pad state from its devices, for GUI menus (`guiMode` 1) or play (0); 1 when the
    // port is open, else 0 and nothing changes.
    int MapDevicesToPad(int port, int guiMode);

    // The devices, the ports and their raw states (the device mapping and the bindings read them).
    CInputDevices& GetDevices() { return m_Devices; }
    const CInputDevices& GetDevices() const { return m_Devices; }
    // Null for a port outside 0..3.
    CInputPort* GetPort(int port) { return m_Devices.GetPort(port); }
    // The port the GUI last read, and the one that pressed confirm there (-1 none yet).
    int GetGUIPort() const { return m_nGuiPort; }
    int GetConfirmPort() const { return m_nConfirmPort; }
    // Dead zone z of the stick axes: 0 within |x| <= z, else rescaled to reach 1 at full deflection.
    static float ApplyDeadZone(float x, float zone);

private:
    // The profile of the controller on port 0, after the record learns the names of the pad's own controls
    // ("-" for those it lacks).
    void ChooseControllerProfile();
    CInputControlTable* BeginRead(ETable table);
    static void BeginRead(CInputControlTable& table);
    // Evaluates every mapped control of a table for one port; with `onlyUnset`, a record that already has a
    // value from an earlier port is left alone. With `pickGuiPort`, true when this port confirmed (record 5
    // or 9 at 1) and became the GUI and confirm port.
    bool ReadPort(CInputControlTable& table, int port, bool onlyUnset, bool pickGuiPort);
    CInputControlTable* ReadActivePortTable(ETable table);
    bool RumbleEnabled() const;

    CInputDevices m_Devices;
    CInputBindings m_aBindings[kInputPortCount];
    int m_nActivePort = -1;
    // Assigned only while a two-player mission holds a second pad.
    int m_nSecondPlayerPort = -1;
    // The second player's minigame table, read from the second player's port.
    CInputControlTable m_SecondMinigameTable;
    int m_nConfirmPort = -1;
    CInputControlTable m_aTables[kTableCount];
    int m_nGuiPort = -1;
    // The key states at the previous text-entry pass of the device mapping, so a key types once a press.
    uint8_t m_aTextEntryKeys[256] = {};
};
