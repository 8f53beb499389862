/*
 * Maps game actions to keys and controller functions to device controls, and keeps both in the
 * settings file with the input options. The constructor fills in defaults; Load replaces them with
 * stored values and writes the result back, and SelectDeviceProfile does the same for a named
 * controller. The state setters move the current input into a previous copy, and the query methods
 * judge from these snapshots. The chosen profile and the XInput flag are static, so all objects
 * share them. Settings keys are talk-table texts, so the table must be available before Load can
 * find stored bindings.
 */
#include "objects/inputbindings.h"

#include "base/qorbase.h"
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "objects/controllerprofiles.h"
#include "platform/crt/crt.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace inputbindingsfile
{

// Slot 1 and slot 2 per action.
constexpr int32_t kDefaultBindings[CInputBindings::kActionCount][2] = {
    {17, 200}, {31, 208}, {30, 203}, {32, 205}, {256, 51}, {57, 258}, {257, 52}, {33, 0},  {18, 0},
    {42, 0},   {16, 207}, {15, 199}, {25, 28},  {1, 0},    {20, 0},   {0, 0},    {0, 0},   {2, 79},
    {3, 80},   {4, 81},   {5, 75},   {6, 76},   {7, 77},   {8, 71},   {9, 72},   {10, 73}, {11, 82},
    {29, 0},   {23, 0},   {183, 0},  {35, 0},   {36, 0},   {50, 0},   {67, 0},   {63, 0},  {0, 0},
};

// Indexed by action like kDefaultBindings, so both tables must keep the same order. ActionKey
// turns these texts into settings keys: a changed number or a talk table in another language makes
// Load look under a different key.
constexpr int32_t kActionNameStrRefs[CInputBindings::kActionCount] = {
    130556, 130557, 130558, 130559, 130560, 235,    130561, 237,    130562, 378,    130563, 130564,
    130565, 130566, 130568, 130569, 130570, 130573, 130574, 130575, 130576, 130577, 130578, 130579,
    130580, 130581, 130582, 130583, 122770, 130586, 130588, 130589, 130590, 130591, 130592, 130567,
};

// One option's row: the number of its name text, which also yields its settings key, then its
// default and the inclusive limits that Load clamps to.
struct OptionInfo
{
    int32_t strRef;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
};
constexpr OptionInfo kOptions[CInputBindings::kOptionCount] = {
    {130147, 0, 0, 1},  {130553, 5, 1, 10}, {130554, 5, 1, 10}, {130150, 0, 0, 2},
    {130151, 2, 0, 10}, {130567, 0, 0, 1},  {130555, 0, 0, 1},
};

// Indexed directly by slot 1 or 2; entry 0 only fills the place of slot 0, which is never stored.
constexpr const char* kConfigSections[3] = {nullptr, "Config1", "Config2"};
constexpr const char* kOptionsSection = "InputOptions";
constexpr const char* kUnbound = "-";

// DirectInput sets the high bit of a key or button byte while it is down.
constexpr BYTE kDown = 0x80;
constexpr int kTabKey = 15;
constexpr int kLeftAlt = 56;
constexpr int kRightAlt = 184;

bool IsDown(BYTE state)
{
    return (state & kDown) != 0;
}

CQorString TalkText(int32_t strRef)
{
    // Without a base object or a table the text stays empty, and Load and Save then skip the
    // action's entry.
    CQorString text;
    CQorTlkTable* table = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
    if (table)
        table->FetchString(text, strRef, 1, 0);
    return text;
}

// Section and key names come from device product names and talk-table texts, which anyone can supply: a
// bracket, '=', ';' or a line break in them would start a new section, key or comment in the settings
// file. Values only need to stay on their line.
std::string ProfileName(const char* text)
{
    // Null gives an empty name; "[Pad=1]" becomes "_Pad_1_".
    std::string out(text ? text : "");
    for (char& c : out)
    {
        // Plain char may be signed: byte 0xE9 of an accented letter would then be -23, fall below
        // 0x20 and be replaced.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '[' || c == ']' || c == '=' || c == ';')
            c = '_';
    }
    return out;
}

// Unlike ProfileName this keeps brackets, '=' and ';'. Controls named ";" and "=" would otherwise
// both become "_", and Load could not tell them apart.
std::string ProfileValue(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '_';
    }
    return out;
}

// Save writes and Load compares names made by this same function, so a replaced character still
// matches.
std::string ControlValue(int control)
{
    CQorString name;
    return ProfileValue(CInputBindings::GetControlName(control, name));
}

std::string ActionKey(int action)
{
    return ProfileName(TalkText(kActionNameStrRefs[action]).CStr());
}

std::string OptionKey(int option)
{
    return ProfileName(TalkText(kOptions[option].strRef).CStr());
}

// Compares two keyboard snapshots: 1 just pressed, 2 held, -1 just released, 0 up. Control 0
// (unbound) and codes from 256 on lie outside the usable key bytes and give 0.
int KeyState(const BYTE* current, const BYTE* previous, int control)
{
    if (control < 1 || control > 255)
        return 0;
    // Alt+Tab belongs to the desktop, not to the action bound to Tab.
    if (control == kTabKey && (IsDown(current[kLeftAlt]) || IsDown(current[kRightAlt])))
        return 0;
    const bool now = IsDown(current[control]);
    const bool before = IsDown(previous[control]);
    if (now)
        return before ? 2 : 1;
    return before ? -1 : 0;
}

int64_t Magnitude(LONG value)
{
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
    return value < 0 ? -int64_t(value) : int64_t(value);
}

bool ControllerAxesBeyond(const DIJOYSTATE& state, int64_t limit)
{
    const LONG axes[6] = {state.lX, state.lY, state.lZ, state.lRx, state.lRy, state.lRz};
    // The limit itself does not count: with 16384, an axis at -16384 is not beyond it and one at
    // -16385 is.
    for (LONG axis : axes)
        if (Magnitude(axis) > limit)
            return true;
    return false;
}

bool ControllerTouched(const DIJOYSTATE& state)
{
    if (state.rglSlider[0] != 0 || state.rglSlider[1] != 0)
        return true;
    // A centred hat has 0xFFFF in its low word, whatever the high word holds. Any other value is a
    // direction, 0 (up) included.
    for (DWORD pov : state.rgdwPOV)
        if ((pov & 0xFFFFu) != 0xFFFFu)
            return true;
    for (BYTE button : state.rgbButtons)
        if (IsDown(button))
            return true;
    return false;
}

bool MouseTouched(const DIMOUSESTATE& state)
{
    // Small jitter is ignored: a move of 5 on an axis does not count, a move of 6 does. Any wheel
    // step counts.
    if (Magnitude(state.lX) > 5 || Magnitude(state.lY) > 5 || state.lZ != 0)
        return true;
    for (BYTE button : state.rgbButtons)
        if (IsDown(button))
            return true;
    return false;
}
} // namespace inputbindingsfile

using namespace inputbindingsfile;

int CInputBindings::s_nChosenProfile = ControllerProfiles::kGenericProfile;
bool CInputBindings::s_bXInput = false;

CInputBindings::CInputBindings()
{
    for (int action = 0; action < kActionCount; action++)
    {
        // The table's two columns go to slots 1 and 2, so action 0 gets controls 17 and 200.
        m_aBindings[action][1] = kDefaultBindings[action][0];
        m_aBindings[action][2] = kDefaultBindings[action][1];
    }
    ResetOptions();
    // A negative offset means no control is assigned; GetDeviceControlName shows it as "-" until a
    // profile or SetDeviceControl fills it.
    for (int32_t& offset : m_aFunctions)
        offset = -1;
    // Centred hats: a zero hat would read as pushed up, and the first frame would count as controller use.
    m_Controller = RestingJoystickState();
    m_PreviousController = RestingJoystickState();
    SetGenericObjectNames();
}

void CInputBindings::SetGenericObjectNames()
{
    for (int i = 0; i < kObjectCount; i++)
        std::snprintf(m_aObjectNames[i], kNameSize, "%s", ControllerProfiles::GetGenericObjectName(i));
}

void CInputBindings::ResetOptions()
{
    for (int option = 0; option < kOptionCount; option++)
        m_aOptions[option] = kOptions[option].defaultValue;
}

void CInputBindings::CopyOptions(const CInputBindings& other)
{
    std::memcpy(m_aOptions, other.m_aOptions, sizeof(m_aOptions));
}

// Takes over bindings, options and controller functions, but not input snapshots, object names or
// the product name, so key transitions in this object are undisturbed.
void CInputBindings::AssignBindings(const CInputBindings& other)
{
    std::memcpy(m_aBindings, other.m_aBindings, sizeof(m_aBindings));
    std::memcpy(m_aOptions, other.m_aOptions, sizeof(m_aOptions));
    std::memcpy(m_aFunctions, other.m_aFunctions, sizeof(m_aFunctions));
}

int CInputBindings::GetInputOption(int option) const
{
    return option >= 0 && option < kOptionCount ? m_aOptions[option] : 0;
}

// Stores the value unchecked; the limits in kOptions are applied only when Load reads it back.
void CInputBindings::SetInputOption(int option, int value)
{
    if (option >= 0 && option < kOptionCount)
        m_aOptions[option] = value;
}

int CInputBindings::GetBinding(int action, int slot) const
{
    // Slot 0 can be read here although SetBinding refuses to write it. Bad arguments give 0, the
    // same as an unbound slot.
    if (action < 0 || action >= kActionCount || slot < 0 || slot > 2)
        return 0;
    return m_aBindings[action][slot];
}

int CInputBindings::GetDefaultBinding(int action, int slot) const
{
    if (action < 0 || action >= kActionCount || slot < 1 || slot > 2)
        return 0;
    return kDefaultBindings[action][slot - 1];
}

void CInputBindings::SetBinding(int action, int slot, int control)
{
    if (action < 0 || action >= kActionCount || slot < 1 || slot > 2 || control < 0 || control > kLastControl)
        return;
    m_aBindings[action][slot] = control;
}

// The lowest action holding the control decides and ends the search. Actions 4 to 11 give 0 to 7,
// so action 6 gives 2; a lower action holding the same control gives -1 even when one in that
// range follows.
int CInputBindings::FindActionSlotForControl(int control, int slot) const
{
    if (slot < 0 || slot > 2)
        return -1;
    for (int action = 0; action < kActionCount; action++)
        if (m_aBindings[action][slot] == control)
            return action >= 4 && action <= 11 ? action - 4 : -1;
    return -1;
}

// The returned text lives in out and lasts only as long as out is unchanged. Bad arguments give
// null, whereas GetControlName answers "INVALID".
const char* CInputBindings::GetBindingText(int action, int slot, CQorString& out) const
{
    if (action < 0 || action >= kActionCount || slot < 0 || slot > 2)
        return nullptr;
    const int control = m_aBindings[action][slot];
    if (control > kLastControl)
        return nullptr;
    return GetControlName(control, out);
}

const char* CInputBindings::GetControlName(int control, CQorString& out)
{
    if (control < 0 || control > kLastControl)
        out = "INVALID";
    else
        out = TalkText(kControlNameStrRef + control);
    return out.CStr();
}

const char* CInputBindings::GetActionName(int action, CQorString& out)
{
    if (action < 0 || action >= kActionCount)
        return nullptr;
    out = TalkText(kActionNameStrRefs[action]);
    return out.CStr();
}

int CInputBindings::GetActionState(int action) const
{
    if (action < 0 || action >= kActionCount)
        return 0;
    // Slot 1 answers unless its state is 0. With slot 1 just released (-1) and slot 2 held (2) the
    // result is -1; slot 2 shows from the next snapshot on.
    const int state = KeyState(m_aKeys, m_aPreviousKeys, m_aBindings[action][1]);
    return state != 0 ? state : KeyState(m_aKeys, m_aPreviousKeys, m_aBindings[action][2]);
}

int CInputBindings::GetDeviceControl(int function) const
{
    return function >= 0 && function < kFunctionCount ? m_aFunctions[function] : 0;
}

void CInputBindings::SetDeviceControl(int function, int offset)
{
    if (function >= 0 && function < kFunctionCount)
        m_aFunctions[function] = offset;
}

const char* CInputBindings::GetDeviceControlName(int function) const
{
    if (function < 0 || function >= kFunctionCount || m_aFunctions[function] < 0)
        return kUnbound;
    const int index = ControllerProfiles::ObjectIndexFromOffset(m_aFunctions[function]);
    // The chosen profile's own label is preferred; an empty one falls back to the object name kept
    // for the device.
    const char* label = ControllerProfiles::GetProfileLabel(s_nChosenProfile, index);
    return *label ? label : m_aObjectNames[index];
}

const char* CInputBindings::GetControllerFunctionName(int function)
{
    return ControllerProfiles::GetFunctionName(function);
}

int CInputBindings::GetProfileControl(int function) const
{
    if (function < 0 || function >= kFunctionCount)
        return 0;
    // Looks the profile up by this object's product name, not by the shared s_nChosenProfile, so a
    // selection made through another object does not alter the result. An unknown name uses the
    // generic profile.
    int profile = ControllerProfiles::FindProfile(m_szProductName);
    if (profile < 0)
        profile = ControllerProfiles::kGenericProfile;
    return ControllerProfiles::GetProfileOffset(profile, function);
}

// Searches device objects, then function names, then profile labels, and the first match wins, so
// this order settles a name found in several lists. Null or an unknown name gives the text number
// of control 0.
int32_t CInputBindings::KeyNameToStrRef(const char* name)
{
    if (!name)
        return kControlNameStrRef;
    const int object = ControllerProfiles::FindGenericObject(name);
    if (object >= 0)
        return ControllerProfiles::GetGenericObjectStrRef(object);
    for (int function = 0; function < kFunctionCount; function++)
        if (crt::stricmp(name, ControllerProfiles::GetFunctionName(function)) == 0)
            return ControllerProfiles::GetFunctionStrRef(function);
    for (int label = 0; label < ControllerProfiles::kLabelCount; label++)
        if (crt::stricmp(name, ControllerProfiles::GetLabel(label)) == 0)
            return ControllerProfiles::GetLabelStrRef(label);
    return kControlNameStrRef;
}

const char* CInputBindings::GetObjectName(int index) const
{
    return index >= 0 && index < kObjectCount ? m_aObjectNames[index] : "";
}

void CInputBindings::SetObjectName(int index, const char* name)
{
    if (index >= 0 && index < kObjectCount)
        std::snprintf(m_aObjectNames[index], kNameSize, "%s", name ? name : "");
}

void CInputBindings::SetKeyboardState(const BYTE* keys)
{
    // The old snapshot must be saved before it is overwritten. Call this once per poll: a second
    // call with the same keys turns a fresh press (1) into a held key (2). Null counts as all keys
    // up, so a held key reports its release.
    std::memcpy(m_aPreviousKeys, m_aKeys, sizeof(m_aKeys));
    if (keys)
        std::memcpy(m_aKeys, keys, sizeof(m_aKeys));
    else
        std::memset(m_aKeys, 0, sizeof(m_aKeys));
    m_bKeyboardUpdated = 1;
}

void CInputBindings::SetMouseState(const DIMOUSESTATE& state)
{
    m_PreviousMouse = m_Mouse;
    m_Mouse = state;
    m_bKeyboardUpdated = 1;
}

void CInputBindings::SetControllerState(const DIJOYSTATE& state)
{
    m_PreviousController = m_Controller;
    // The whole state is replaced first, so a trigger button set below for the last poll does not
    // stick. An lZ of 101 presses button 10 and -101 presses button 11; from -100 to 100 neither
    // is added.
    m_Controller = state;
    if (s_bXInput)
    {
        // Those pads report both triggers on one axis; as two buttons they can be bound separately.
        if (state.lZ > 100)
            m_Controller.rgbButtons[10] = kDown;
        if (state.lZ < -100)
            m_Controller.rgbButtons[11] = kDown;
    }
    m_bControllerUpdated = 1;
}

int CInputBindings::IsControllerLastUsed()
{
    if (m_bKeyboardUpdated)
    {
        for (int key = 0; key < 256; key++)
        {
            // Kept as it always was: a key ends the test with the updated flags still set.
            if (IsDown(m_aKeys[key]) || IsDown(m_aPreviousKeys[key]))
            {
                m_bControllerLastUsed = 0;
                return m_bControllerLastUsed;
            }
        }
        if (MouseTouched(m_Mouse) || MouseTouched(m_PreviousMouse))
            m_bControllerLastUsed = 0;
    }
    // Tested after the mouse, so the controller wins when both were used. When nothing was
    // touched, the previous answer stands.
    if (m_bControllerUpdated)
    {
        if (ControllerAxesBeyond(m_Controller, 16384) || ControllerAxesBeyond(m_PreviousController, 16384))
        {
            m_bControllerLastUsed = 1;
        }
        else if (ControllerTouched(m_Controller) || ControllerTouched(m_PreviousController))
        {
            m_bControllerLastUsed = 1;
            return m_bControllerLastUsed;
        }
    }
    m_bKeyboardUpdated = 0;
    m_bControllerUpdated = 0;
    return m_bControllerLastUsed;
}

// Looks at both slots of lower-numbered actions, but not at the action's own other slot. For
// control 0 a match is harmless, since Load stores 0 either way.
bool CInputBindings::IsHeldByEarlierAction(int action, int control) const
{
    for (int earlier = 0; earlier < action; earlier++)
        if (m_aBindings[earlier][1] == control || m_aBindings[earlier][2] == control)
            return true;
    return false;
}

void CInputBindings::Load()
{
    // Old bindings must go first: while slot 1 is being read, IsHeldByEarlierAction also looks at
    // slot 2, and leftovers there would make free keys seem taken.
    std::memset(m_aBindings, 0, sizeof(m_aBindings));
    SetGenericObjectNames();

    // The stored values are compared with every control's name, mouse buttons included (a binding moved to
    // one must survive the next start); fetch those once.
    std::string keyNames[kLastControl + 1];
    for (int control = 0; control <= kLastControl; control++)
        keyNames[control] = ControlValue(control);

    // Slot 1 is settled for every action before slot 2 is read, so a slot 2 key is checked against
    // the final slot 1 keys of earlier actions.
    for (int slot = 1; slot <= 2; slot++)
    {
        for (int action = 0; action < kActionCount; action++)
        {
            // Stored up front, so a value that matches no control leaves the default. A missing
            // entry reads as the default's name and goes through the matching below, where it can
            // still lose to an earlier action.
            const int fallback = kDefaultBindings[action][slot - 1];
            m_aBindings[action][slot] = fallback;
            // A talk table without the action's name gives no key to read: keep the default.
            if (ActionKey(action).empty())
                continue;
            // Copied at once: the settings reader keeps its text in a buffer the next read reuses.
            std::string value = SettingsSerializer::ReadString(
                kConfigSections[slot], ActionKey(action).c_str(), ControlValue(fallback).c_str());
            const bool shifted = crt::strnicmp(value.c_str(), "SHIFT", 5) == 0;
            if (shifted)
            {
                // "SHIFT+W" has its plus at 5 and leaves "W". "SHIFT" or "SHIFT+" alone names no
                // key, and the slot is unbound.
                const size_t plus = value.find('+');
                if (plus == std::string::npos || plus + 1 >= value.size())
                {
                    m_aBindings[action][slot] = 0;
                    continue;
                }
                value = value.substr(plus + 1);
            }
            // Nameless keys match nothing, so an empty value (names missing from the talk table) keeps
            // the default instead of unbinding the action.
            for (int control = 0; control <= kLastControl; control++)
            {
                if (keyNames[control].empty() || crt::stricmp(value.c_str(), keyNames[control].c_str()) != 0)
                    continue;
                // A key bound twice serves the earlier action; a "SHIFT+" value is allowed to share it.
                m_aBindings[action][slot] = !shifted && IsHeldByEarlierAction(action, control) ? 0 : control;
                // The first match wins, so of two controls with the same name the lower code is
                // bound. As an example of the duplicate rule, if actions 0 and 1 both read control
                // 17 in slot 1, action 0 keeps it and action 1 gets 0.
                break;
            }
        }
    }

    for (int option = 0; option < kOptionCount; option++)
    {
        const OptionInfo& info = kOptions[option];
        int value =
            SettingsSerializer::ReadInt(kOptionsSection, OptionKey(option).c_str(), info.defaultValue);
        // Hand-edited values are pulled to the nearest limit: for option 1, with limits 1 and 10,
        // a stored 14 becomes 10 and a 0 becomes 1.
        if (value < info.minimum)
            value = info.minimum;
        if (value > info.maximum)
            value = info.maximum;
        m_aOptions[option] = value;
    }

    // Writes back what was actually taken, so defaults, clamped options and dropped duplicates
    // appear in the file.
    Save();
}

void CInputBindings::Save()
{
    for (int action = 0; action < kActionCount; action++)
    {
        const std::string key = ActionKey(action);
        // The same test as in Load: an action without a name has no key to write under.
        if (key.empty())
            continue;
        for (int slot = 1; slot <= 2; slot++)
            SettingsSerializer::WriteString(kConfigSections[slot], key.c_str(),
                                            ControlValue(m_aBindings[action][slot]).c_str());
    }
    for (int option = 0; option < kOptionCount; option++)
        SettingsSerializer::WriteInt(kOptionsSection, OptionKey(option).c_str(), m_aOptions[option]);
    SaveDeviceProfile();
}

// Picks the profile for a product name, or the generic one for null or an unknown name. It then
// reads each function's control from the section named after the product, with the profile's
// control as fallback, and saves the outcome.
void CInputBindings::SelectDeviceProfile(const char* productName)
{
    int profile = ControllerProfiles::FindProfile(productName ? productName : "");
    if (profile < 0)
        profile = ControllerProfiles::kGenericProfile;
    s_nChosenProfile = profile;
    // SetControllerState turns the shared trigger axis into two buttons only while this is set.
    s_bXInput = profile == 11 || profile == 12;

    std::snprintf(m_szProductName, kNameSize, "%s", productName ? productName : "");
    const std::string section = ProfileName(m_szProductName);
    for (int function = 0; function < kFunctionCount; function++)
    {
        const int offset = ControllerProfiles::GetProfileOffset(profile, function);
        const char* fallback =
            ControllerProfiles::GetGenericObjectName(ControllerProfiles::ObjectIndexFromOffset(offset));
        // The text may sit in the reader's reused buffer, so it is looked up before the next pass
        // reads again.
        const char* value = SettingsSerializer::ReadString(
            section.c_str(), ControllerProfiles::GetFunctionName(function), fallback);
        // A stored "-" bypasses the name search and gives index -1; the profile's control stands
        // in only when the entry is missing.
        const int object =
            std::strcmp(value, kUnbound) == 0 ? -1 : ControllerProfiles::FindGenericObject(value);
        m_aFunctions[function] = ControllerProfiles::OffsetFromObjectIndex(object);
    }
    // Must be set before saving, because SaveDeviceProfile returns at once while no controller is
    // present.
    m_bControllerPresent = 1;
    SaveDeviceProfile();
}

// Save calls this too, so the guard keeps it from writing a section before a device has been
// selected.
void CInputBindings::SaveDeviceProfile()
{
    if (!m_bControllerPresent)
        return;
    const std::string section = ProfileName(m_szProductName);
    for (int function = 0; function < kFunctionCount; function++)
    {
        const int offset = m_aFunctions[function];
        const char* value =
            offset < 0
                ? kUnbound
                : ControllerProfiles::GetGenericObjectName(ControllerProfiles::ObjectIndexFromOffset(offset));
        SettingsSerializer::WriteString(section.c_str(), ControllerProfiles::GetFunctionName(function),
                                        value);
    }
}

// Judges the current snapshots only: no key, mouse button or controller input is active. Mouse
// movement does not count.
bool CInputBindings::IsIdle() const
{
    for (const BYTE key : m_aKeys)
        if (key & 0x80)
            return false;
    for (const BYTE button : m_Mouse.rgbButtons)
        if (button & 0x80)
            return false;
    // Without a selected controller its state is not consulted, and keys and mouse buttons alone
    // decide.
    if (m_bControllerPresent == 0)
        return true;
    for (const BYTE button : m_Controller.rgbButtons)
        if (button & 0x80)
            return false;
    for (const DWORD hat : m_Controller.rgdwPOV)
        if ((hat & 0xFFFFu) != 0xFFFFu)
            return false;
    // Allows a little stick drift: -5 to 5 still counts as resting, 6 does not. This is far
    // tighter than the 16384 that IsControllerLastUsed asks for.
    for (const LONG axis : {m_Controller.lX, m_Controller.lY, m_Controller.lZ, m_Controller.lRz})
        if (axis < -5 || axis > 5)
            return false;
    return true;
}
