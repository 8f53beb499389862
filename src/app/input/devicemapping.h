// The device mapping: how every table read turns the keyboard, the mouse and the game controller into
// the virtual console pad (CXbInput::MapDevicesToPad, defined in devicemapping.cpp).
//
// Game mode follows the player's bindings (objects/inputbindings.h); GUI mode has fixed menu keys and,
// while a name is being entered on the character panel, a text-entry path that types characters with the
// keyboard layout of the talk table's language. The mapping also raises the quit request (Alt+F4) and the
// screenshot request, publishes the device states the GUI and the mouse look read, and records which kind
// of device the player used last.
#pragma once

#include "platform/dinput/dinput.h"

#include <cstdint>

// What the device mapping needs from the GUI. The GUI manager installs its implementation; without one
// there is no text entry and the wheel drives the triggers only in game mode.
class IGuiInputSink
{
public:
    virtual ~IGuiInputSink() = default;
    // The character panel is open and the GUI manager holds an on-screen keyboard: keys type text.
    virtual bool IsTextEntryOpen() = 0;
    // The symbols panel is open and active: it takes the space and the backspace itself.
    virtual bool IsSymbolsPanelActive() = 0;
    // One typed character, UTF-8, for the name-entry panel (which keeps at most 20 characters).
    virtual void AppendText(const char* utf8) = 0;
    virtual void Backspace() = 0;
    virtual void SymbolsBackspace() = 0;
    virtual void SymbolsTypeSpace() = 0;
    // The GUI wants the mouse wheel as the triggers (lists that page with them).
    virtual bool WantsWheelAsTriggers() = 0;
};

// Installed by the GUI manager, removed (null) before it goes away.
void SetGuiInputSink(IGuiInputSink* sink);
IGuiInputSink* GetGuiInputSink();

// The mouse state of the port last mapped; null when that port has no mouse.
const DIMOUSESTATE* GetPublishedMouseState();
// The controller state of the port last mapped; null when that port has no controller.
const DIJOYSTATE* GetPublishedControllerState();

// 1 when the last mapping found the controller to be the device last used, 0 for keyboard and mouse. The
// talk table's control-name tokens read it: 1 names controller controls, 0 keyboard controls.
extern int32_t g_bControllerInUse;

// The character a text-entry key types without a layout letter: 0 when none. `language` 0..4 (English,
// French, German, Italian, Spanish).
uint32_t GetTextEntryCharacter(int scanCode, int language, bool shift);
