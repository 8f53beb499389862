// The application's side of the GUI framework: the IGuiHost services (tokens, idle timer, cutscene skip,
// player state) and the input layer's IGuiInputSink (text entry, the wheel as triggers), both answered
// from the running application object. Also the GUI input record made from the GUI control table.
#pragma once

class CInputControlTable;
class CInputDevices;
struct CGuiInput;

// Installs the host and the input sink (once the GUI manager exists); both read g_pAppBase as it stands.
void InstallGuiHost();

// The GUI input of a frame: the 29 slots of the GUI table and the keyboard keys the GUI reads itself.
void MakeGuiInput(const CInputControlTable* table, const CInputDevices& devices, CGuiInput& out);
