// CXbInput: the input layer the application embeds: four controller ports and the six tables of logical
// controls (GUI, exploration, combat, minigame, movie, placeable control) that the consumers read.
//
// So far the tables carry the maps the application writes into them (device control -> record, kind)
// and their records, which every read clears; the ports know whether they are open and which one is the
// active port. No device is read yet: port 0 is the keyboard-and-mouse port and always open, every
// control reads 0, and rumble requests are accepted and do nothing.
#pragma once

#include <cstdint>

// The 44 device controls of the virtual pad (d-pad 0-3, analog buttons 4-9, Start 10, Back 11, triggers
// 12-13, stick clicks 14-15, stick axes 16-19, extra buttons and the wheel 20-43).
constexpr int kDeviceControlCount = 44;
constexpr int kInputPortCount = 4;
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

// A port's key bindings and input options. So far Load only marks them loaded.
class CInputBindings
{
public:
    // Reads the port's bindings and options from the settings.
    void Load() { m_bLoaded = 1; }
    int IsLoaded() const { return m_bLoaded; }

private:
    int m_bLoaded = 0;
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
    // the others from the active port. The minigame read gives {first player, null}.
    CInputControlTable* GetGUIInput(int port);
    CInputControlTable* GetMovieInput();
    CInputControlTable* GetCombatInput();
    CInputControlTable* GetExplorationInput();
    CInputControlTable* GetPlaceableInput();
    void GetMinigameInput(CInputControlTable** first, CInputControlTable** second);

    // 1 when the request went to a port; motor 1 or 2, strength 0..1, duration in ms, port -1 active.
    int Rumble(int motor, float strength, uint32_t durationMs, int port);

private:
    CInputControlTable* ReadTable(ETable table);

    CInputControlTable m_aTables[kTableCount];
    CInputBindings m_aBindings[kInputPortCount];
    uint32_t m_nOpenPortMask = 1;
    int m_nActivePort = -1;
};
