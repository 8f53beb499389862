// CInputBindings: what the player has bound on one input port.
//
// For each of the 36 input actions two keyboard or mouse controls (slots 1 and 2; slot 0 is always 0),
// seven input options, and for a game controller the joystick-state offset of the object that serves each
// of the 20 controller functions. It knows the built-in defaults and the controller catalogue
// (objects/controllerprofiles.h), names every action, control and option through the talk table, loads
// and stores all of it in the settings file, and keeps the latest keyboard, mouse and controller
// snapshots that the device mapping queries.
//
// Control ids 0..265: 0..255 are DirectInput scan codes, 256.. mouse buttons (256, 257, 258 = buttons 0,
// 1, 2); 0 means unbound. The settings file holds talk-table texts (the player's language) as keys and
// values: "Config1"/"Config2" map action names to control names, "InputOptions" option names to numbers,
// and a section named after the controller's product name maps function names to generic object names.
//
// One instance per port, copied and assigned as a whole record by the configuration pages.
#pragma once

#include "platform/dinput/dinput.h"
#include "platform/win32/types.h"

#include <cstdint>

class CQorString;

class CInputBindings
{
public:
    static constexpr int kActionCount = 36;
    static constexpr int kOptionCount = 7;
    static constexpr int kFunctionCount = 20;
    static constexpr int kObjectCount = 44;
    // Control ids 0..kLastControl have a talk-table name (130287 + id).
    static constexpr int kLastControl = 265;
    static constexpr int kFirstMouseControl = 256;
    static constexpr int32_t kControlNameStrRef = 130287;
    static constexpr int kNameSize = 260;

    // The options, by number.
    enum
    {
        kOptionInvert = 0,
        kOptionMouseSensitivity = 1,
        kOptionStickSensitivity = 2,
        // Read by the fighting-style code; also picks the talk table's text variant.
        kOptionStyleMode = 3,
        // Read by the player camera.
        kOptionCamera = 4,
        kOptionFreeLook = 5,
        // Read by the player control.
        kOptionPlayerControl = 6,
    };

    // Actions with a fixed meaning outside the pad's buttons.
    enum
    {
        kActionScreenshot = 29,
        kActionFreeLook = 35,
    };

    // Default bindings and options, no controller, empty snapshots, generic object names.
    CInputBindings();

    // ---- Bindings and options ----

    // The seven options := 0, 5, 5, 0, 2, 0, 0.
    void ResetOptions();
    void CopyOptions(const CInputBindings& other);
    // Takes the other record's bindings, options and controller functions, keeping this record's device
    // state (presence, product name, snapshots): an edited copy goes back without rewinding the devices.
    void AssignBindings(const CInputBindings& other);
    int GetInputOption(int option) const;
    // Stores the value as given (the configuration pages keep their own ranges); ignored outside 0..6.
    void SetInputOption(int option, int value);

    // Control id of an action's slot (0 unbound; slot 0 is always 0); 0 outside the table.
    int GetBinding(int action, int slot) const;
    int GetDefaultBinding(int action, int slot) const;
    // Binds slot 1 or 2 of an action to control 0..265; anything else is ignored.
    void SetBinding(int action, int slot, int control);
    // For the mouse buttons of the device mapping: searches one slot column of all actions for the control;
    // action - 4 when the first action holding it is 4..11 (the pad's analog buttons and triggers), else
    // -1; -1 when no action holds it.
    int FindActionSlotForControl(int control, int slot) const;

    // The talk-table name of the control bound to an action's slot, also returned; null (and `out`
    // untouched) for ids above 265 or an action or slot outside the table.
    const char* GetBindingText(int action, int slot, CQorString& out) const;
    // The talk-table name of control id 0..265, "INVALID" outside; returns `out`'s text.
    static const char* GetControlName(int control, CQorString& out);
    // The talk-table name of an action; `out` untouched (and null returned) outside 0..35.
    static const char* GetActionName(int action, CQorString& out);

    // 1 pressed this frame, 2 held, -1 released this frame, 0 up: slot 1's control, else slot 2's when
    // slot 1 gives 0. Only scan codes count (mouse ids give 0), and Tab does not while an Alt key is held.
    int GetActionState(int action) const;

    // ---- Controller ----

    // Offset of the object serving a function (-1 unbound); 0 outside 0..19.
    int GetDeviceControl(int function) const;
    // Binds a function to an object offset, -1 unbinding it; ignored outside 0..19.
    void SetDeviceControl(int function, int offset);
    // "-" outside 0..19 or unbound; else the chosen profile's label for the object, else the object's name.
    const char* GetDeviceControlName(int function) const;
    // The English function name; null outside 0..19.
    static const char* GetControllerFunctionName(int function);
    // The offset the profile matching this record's product name gives the function (the generic
    // profile's when none matches): the "default" of the controller configuration page. 0 outside 0..19.
    int GetProfileControl(int function) const;
    // The string reference of an object, function or label name, compared without regard to case;
    // 130287 when the name is unknown.
    static int32_t KeyNameToStrRef(const char* name);

    int IsControllerPresent() const { return m_bControllerPresent; }
    const char* GetProductName() const { return m_szProductName; }
    // The name the record keeps for object index 0..43 ("" outside); "-" marks an object the connected
    // controller lacks (the binding panel's axis choice passes over it).
    const char* GetObjectName(int index) const;
    void SetObjectName(int index, const char* name);

    // ---- Snapshots and the last device used ----

    // The current snapshot becomes the previous one, the new state the current one, and the side's updated
    // flag is set (the mouse counts with the keyboard). With the XInput profile, the controller's shared
    // trigger axis (z) also presses button 11 (offset 58) above 100 and button 12 (offset 59) below -100.
    void SetKeyboardState(const BYTE* keys);
    void SetMouseState(const DIMOUSESTATE& state);
    void SetControllerState(const DIJOYSTATE& state);
    const BYTE* GetKeyboardState() const { return m_aKeys; }
    const BYTE* GetPreviousKeyboardState() const { return m_aPreviousKeys; }
    const DIMOUSESTATE& GetMouseState() const { return m_Mouse; }
    const DIJOYSTATE& GetControllerState() const { return m_Controller; }
    const DIJOYSTATE& GetPreviousControllerState() const { return m_PreviousController; }
    // No key, mouse button or controller button is down, no hat is pressed and the controller's four
    // analog axes (x, y, z, rz) lie within +-5. The player camera returns its pitch only while idle.
    bool IsIdle() const;

    // Once a frame after the snapshots are stored: 1 when the controller was the last device used, 0 for
    // the keyboard or mouse, unchanged when neither was touched.
    int IsControllerLastUsed();

    // ---- Settings file ----

    // Reads the bindings and options from the settings file (writing back what it read) and saves.
    void Load();
    // Writes bindings, options and (with a controller) the controller's functions, each only when changed.
    void Save();
    // When the port opens: chooses the catalogue profile for the product name, reads the functions from
    // the product name's section (the profile gives the defaults), marks the controller present and saves.
    void SelectDeviceProfile(const char* productName);
    void SaveDeviceProfile();

    // ---- Process-wide ----

    // The profile chosen by the latest SelectDeviceProfile (0 before any).
    static int GetChosenProfile() { return s_nChosenProfile; }
    // Set while the chosen profile is one of the two Xbox 360 pads: rumble goes through XInput and the
    // shared trigger axis is split into two buttons.
    static bool UsesXInput() { return s_bXInput; }
    static void SetUsesXInput(bool on) { s_bXInput = on; }

private:
    int32_t m_aBindings[kActionCount][3] = {};
    int32_t m_aOptions[kOptionCount] = {};
    int32_t m_bControllerPresent = 0;
    char m_szProductName[kNameSize] = {};
    int32_t m_aFunctions[kFunctionCount] = {};
    int32_t m_bControllerLastUsed = 0;
    BYTE m_aKeys[256] = {};
    BYTE m_aPreviousKeys[256] = {};
    DIMOUSESTATE m_Mouse = {};
    DIMOUSESTATE m_PreviousMouse = {};
    DIJOYSTATE m_Controller = {};
    DIJOYSTATE m_PreviousController = {};
    int32_t m_bKeyboardUpdated = 0;
    int32_t m_bControllerUpdated = 0;
    char m_aObjectNames[kObjectCount][kNameSize] = {};

    void SetGenericObjectNames();
    // The earlier action (lower index) holding the control in slot 1 or 2, for the duplicate test.
    bool IsHeldByEarlierAction(int action, int control) const;

    static int s_nChosenProfile;
    static bool s_bXInput;
};
