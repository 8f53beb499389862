// Key bindings and controller profiles: loading from and saving to the settings file (duplicates, "SHIFT+",
// option ranges, controller sections and names that could break the file), action states, names, and the
// last-device test.
#include "objects/inputbindings.h"

#include "base/qorstring.h"
#include "platform/win32/profile.h"

#include "app/input/bindings_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using bindingstest::SettingsFixture;
using bindingstest::Text;

// Text() turns these ids into the key names that the tests write to the settings file and look up
// there, so a test and the code under test must agree on the id of an action or option.
constexpr int32_t kActionMoveBack = 130557; // action 1's name
constexpr int32_t kActionMoveForward = 130556;
constexpr int32_t kMouseSensitivity = 130553;
constexpr int32_t kInvert = 130147;

// Adds the raw side of the settings file to the shared fixture: a test writes the text with
// WriteIni, lets CInputBindings load and save, then reads the result back through Stored() or
// Sections().
class InputBindingsTest : public SettingsFixture
{
protected:
    void TearDown() override
    {
        // The XInput flag is static, so a value left by one test would outlive its CInputBindings
        // object and change how the next test's controller state is read.
        CInputBindings::SetUsesXInput(false);
        SettingsFixture::TearDown();
    }

    void WriteIni(const std::string& text) { vesktest::WriteFile(IniPath(), text); }

    // The section names of the settings file, in file order.
    std::vector<std::string> Sections() const
    {
        // With a null section name the profile call fills the buffer with the section names one
        // after another, each ended by its own nul. 1 << 16 gives 65536 bytes, far more than these
        // small files need.
        std::vector<char> buffer(1 << 16);
        const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(),
                                                      DWORD(buffer.size()), IniPath().c_str());
        std::vector<std::string> names;
        // Each step skips a name and its nul. For "Config1" and "Config2" the names start at
        // offsets 0 and 8, and the next offset, 16, ends the loop.
        for (DWORD i = 0; i < length;)
        {
            std::string name(buffer.data() + i);
            names.push_back(name);
            i += DWORD(name.size()) + 1;
        }
        return names;
    }
};

// Builds a 256-byte keyboard snapshot in the DirectInput form, where the high bit 0x80 marks a key
// as down. Key codes must lie in 0 to 255, because the index is not checked.
std::vector<BYTE> Keys(std::initializer_list<int> down)
{
    std::vector<BYTE> keys(256, 0);
    for (int key : down)
        keys[size_t(key)] = 0x80;
    return keys;
}

TEST_F(InputBindingsTest, LoadDropsAKeyAnEarlierActionHoldsUnlessShifted)
{
    // Section and slot go together: Config1 holds slot 1 and Config2 slot 2. In the results 0 is
    // an unbound slot, 17 is W, 31 is S (the default of action 1) and 200 is Up.
    const struct
    {
        const char* section;
        const char* stored; // action 1's value
        int slot;
        int expected;
        const char* savedBack;
    } cases[] = {
        {"Config1", "W", 1, 0, "None"},     // action 0's key: the later action loses it
        {"Config1", "SHIFT+W", 1, 17, "W"}, // shifted values may share a key
        {"Config1", "shift+w", 1, 17, "W"},
        {"Config1", "SHIFT+", 1, 0, "None"}, // nothing after the plus
        {"Config1", "Shift", 1, 0, "None"},  // no plus at all
        {"Config1", "Key45", 1, 45, "Key45"},
        {"Config1", "Mouse Left", 1, 256, "Mouse Left"}, // a mouse button bound on the keyboard page
        {"Config1", "Nonsense", 1, 31, "S"},             // unknown names keep the default
        {"Config2", "Up", 2, 0, "None"},                 // action 0's second key
        {"Config2", "W", 2, 0, "None"},                  // action 0's first key, seen from the second pass
        {"Config2", "Key46", 2, 46, "Key46"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.section) + "=" + c.stored);
        // Just action 1's entry is in the text, so action 0 keeps its default keys W and Up, which
        // are what the stored value can collide with.
        WriteIni("[" + std::string(c.section) + "]\n" + Text(kActionMoveBack) + "=" + c.stored + "\n");
        CInputBindings bindings;
        bindings.Load();
        EXPECT_EQ(bindings.GetBinding(1, c.slot), c.expected);
        EXPECT_EQ(bindings.GetBinding(0, 1), 17) << "the earlier action keeps its key";
        EXPECT_EQ(bindings.GetBinding(0, 2), 200);
        // Save is not called here, so this shows that Load itself writes the outcome back. A lost
        // key is stored as "None", and "SHIFT+W" comes back as plain "W", without its prefix.
        EXPECT_EQ(Stored(c.section, Text(kActionMoveBack)), c.savedBack);
    }
    // Every action and slot got written.
    EXPECT_EQ(Stored("Config2", Text(kActionMoveForward)), "Up");
    EXPECT_EQ(Stored("Config1", Text(130583)), "Key29");
}

TEST_F(InputBindingsTest, ATalkTableWithoutNamesKeepsTheDefaultsAndWritesNothingNameless)
{
    // Every text empty: no action, key or option has a name.
    class EmptyTable : public bindingstest::NameTable
    {
    public:
        // The fetch reports success with an empty text, so the return value alone does not tell
        // the caller that the name is missing.
        bool Fetch(int32_t, CQorTlkResult& result, int, int) override
        {
            result.m_sText = "";
            result.m_nEntryValue = -1;
            return true;
        }
    } empty;
    // The table has to be swapped before Load, since Load asks it for the names by which it finds
    // and writes the entries.
    m_pBase->m_pTlkTable = &empty;
    CInputBindings bindings;
    bindings.Load();
    // The fixture's table goes back in before the local one is destroyed; otherwise the base
    // object would keep a pointer to a dead local during teardown.
    m_pBase->m_pTlkTable = &m_table;
    EXPECT_EQ(bindings.GetBinding(0, 1), 17) << "the default key stays bound";
    EXPECT_EQ(bindings.GetBinding(1, 1), 31);
    EXPECT_EQ(bindings.GetBinding(0, 2), 200);
    EXPECT_EQ(Stored("Config1", ""), "<absent>");
}

TEST_F(InputBindingsTest, LoadClampsOptionsToTheirRanges)
{
    // Sensitivity runs from 1 to 10, so 15 becomes 10 while 0 and -3 become 1. Text that is no
    // number ends at 1 as "0" does, and not at the default 5, which is kept just for an absent
    // entry.
    const struct
    {
        const char* stored; // nullptr: absent
        int mouseSensitivity;
    } cases[] = {{"15", 10}, {"0", 1}, {"-3", 1}, {"7", 7}, {"many", 1}, {nullptr, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // Invert is stored as 2 in each case, one above its top value, and must come out as 1
        // whatever the sensitivity entry holds.
        std::string ini = "[InputOptions]\n" + Text(kInvert) + "=2\n";
        if (c.stored)
            ini += Text(kMouseSensitivity) + "=" + c.stored + "\n";
        WriteIni(ini);
        CInputBindings bindings;
        bindings.Load();
        EXPECT_EQ(bindings.GetInputOption(CInputBindings::kOptionMouseSensitivity), c.mouseSensitivity);
        EXPECT_EQ(bindings.GetInputOption(CInputBindings::kOptionInvert), 1);
        // The clamped number is also what the file holds after Load, so a value out of range does
        // not survive there.
        EXPECT_EQ(Stored("InputOptions", Text(kMouseSensitivity)), std::to_string(c.mouseSensitivity));
        EXPECT_EQ(bindings.GetInputOption(CInputBindings::kOptionCamera), 2);
    }
}

TEST_F(InputBindingsTest, UnknownPadUsesTheGenericProfileUnderItsOwnSection)
{
    // Three kinds of entry: "-" unbinds a function, "button 5" must match its control in spite of
    // the lower case, and "Bogus" names no control. Functions not listed here take the profile's
    // control.
    WriteIni("[Virtual Pad]\nLook U/D=-\nAttack=button 5\nBlock=Bogus\n");
    CInputBindings bindings;
    bindings.SelectDeviceProfile("Virtual Pad");
    EXPECT_EQ(CInputBindings::GetChosenProfile(), 0);
    EXPECT_FALSE(CInputBindings::UsesXInput());
    EXPECT_EQ(bindings.IsControllerPresent(), 1);

    // Indexed by function, giving a control id. Button n has id 47 + n, so function 10 (Attack)
    // starts on 48, Button 1, and function 4 (Menu) on 58, Button 11.
    const int genericLayout[20] = {0,  4,  8,  20, 58, 59, 32, 32, 32, 32,
                                   48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
    for (int function = 0; function < 20; function++)
    {
        SCOPED_TRACE(function);
        // GetProfileControl keeps reporting the profile's own layout, while GetDeviceControl shows
        // it after the section's entries are applied. For function 10 they differ: 48 against 52.
        EXPECT_EQ(bindings.GetProfileControl(function), genericLayout[function]);
        const int expected = function == 3 || function == 11 ? -1
                             : function == 10                ? 52
                                                             : genericLayout[function];
        EXPECT_EQ(bindings.GetDeviceControl(function), expected);
    }
    // Menu and the movement axis were not in the section, so selecting the profile also writes out
    // the functions that the file lacked.
    EXPECT_EQ(Stored("Virtual Pad", "Menu"), "Button 11");
    EXPECT_EQ(Stored("Virtual Pad", "Movement U/D"), "Left StickY");
    EXPECT_EQ(Stored("Virtual Pad", "Look U/D"), "-");
    EXPECT_EQ(Stored("Virtual Pad", "Block"), "-") << "an unknown object name unbinds the function";
    EXPECT_STREQ(bindings.GetDeviceControlName(10), "Button 5");
    EXPECT_STREQ(bindings.GetDeviceControlName(11), "-");
    // Function 20 lies one past the last, and the answer is the same "-" as for an unbound
    // function rather than a null pointer.
    EXPECT_STREQ(bindings.GetDeviceControlName(20), "-");

    // A catalogue name matches without regard to case and brings its labels and the XInput flag.
    CInputBindings xbox;
    xbox.SelectDeviceProfile("controller (xbox 360 for windows)");
    EXPECT_EQ(CInputBindings::GetChosenProfile(), 12);
    EXPECT_TRUE(CInputBindings::UsesXInput());
    // Id 58 is Button 11, the entry rgbButtons[10] that SetControllerState fills from the trigger
    // axis on XInput pads. That is why its label is "Left Trigger".
    EXPECT_EQ(xbox.GetDeviceControl(16), 58);
    EXPECT_STREQ(xbox.GetDeviceControlName(10), "A");
    EXPECT_STREQ(xbox.GetDeviceControlName(16), "Left Trigger");
    EXPECT_STREQ(xbox.GetDeviceControlName(0), "Left StickX") << "no label: the object's own name";
    // The file stores the control's own name, not the profile's label, so the entry reads "Button
    // 11" even though the pad shows "Left Trigger".
    EXPECT_EQ(Stored("controller (xbox 360 for windows)", "Target Left"), "Button 11");
}

TEST_F(InputBindingsTest, NamesFromDevicesAndTalkTableCannotBreakTheSettingsFile)
{
    // '=', '[', ']' and the line end would each change how the line is parsed. Each becomes one
    // underscore, so "Forward=[Go]" with its newline turns into the key "Forward__Go__".
    m_table.texts[kActionMoveForward] = "Forward=[Go]\n";
    m_table.Name(45, "Bad\r\nName");
    // Written raw as a section header, this name would close its own bracket and open a second
    // [Config1] holding a forged W entry. Cleaned, it is "Pad____Config1__W_1_x".
    const char* productName = "Pad]\r\n[Config1]\nW=1;x";
    WriteIni("[Config1]\nForward__Go__=Key45\n");

    CInputBindings bindings;
    bindings.Load();
    bindings.SelectDeviceProfile(productName);
    EXPECT_EQ(bindings.GetBinding(0, 1), 17) << "\"Key45\" no longer names a key";
    // Control 45 is bound by its id, so Save has to write its cleaned name, "Bad__Name", in place
    // of the one with the line break.
    bindings.SetBinding(0, 1, 45);
    bindings.Save();

    const std::vector<std::string> sections = Sections();
    // Counts exact matches, so a second header of the same name slipped in by the product name
    // would give 2.
    int configSections = 0;
    for (const std::string& name : sections)
        configSections += name == "Config1";
    EXPECT_EQ(configSections, 1);
    EXPECT_NE(std::find(sections.begin(), sections.end(), "Pad____Config1__W_1_x"), sections.end());
    EXPECT_EQ(Stored("Pad____Config1__W_1_x", "Attack"), "Button 1");
    EXPECT_EQ(Stored("Config1", "Forward__Go__"), "Bad__Name");

    // What was written reads back the same.
    CInputBindings again;
    // The file now says "Bad__Name" while the table still has the raw text, so Load finds control
    // 45 only if it cleans the table's names before it compares them.
    again.Load();
    EXPECT_EQ(again.GetBinding(0, 1), 45);
    EXPECT_STREQ(again.GetProductName(), "");
    again.SelectDeviceProfile(productName);
    EXPECT_EQ(again.GetDeviceControl(10), 48);
    // Cleaning applies to the section name alone; the object keeps the product name as the device
    // gave it.
    EXPECT_STREQ(again.GetProductName(), productName);
}

TEST_F(InputBindingsTest, ActionStateComesFromTheKeySnapshotsOfEitherSlot)
{
    CInputBindings bindings;
    bindings.SetBinding(14, 1, 15); // Tab only
    // The results are 1 for pressed since the last snapshot, 2 for held, -1 for released and 0 for
    // idle. In "first slot wins" key 17 is new and key 200 was already down, so the answer is 1
    // and not 2.
    const struct
    {
        const char* what;
        std::vector<BYTE> before;
        std::vector<BYTE> now;
        int action;
        int expected;
    } cases[] = {
        {"W pressed", Keys({}), Keys({17}), 0, 1},
        {"W held", Keys({17}), Keys({17}), 0, 2},
        {"W released", Keys({17}), Keys({}), 0, -1},
        {"second slot when the first is up", Keys({}), Keys({200}), 0, 1},
        {"first slot wins", Keys({200}), Keys({17, 200}), 0, 1},
        {"Tab under left Alt", Keys({}), Keys({15, 56}), 14, 0},
        {"Tab under right Alt", Keys({}), Keys({15, 184}), 14, 0},
        {"Tab alone", Keys({}), Keys({15}), 14, 1},
        {"Home still counts under Alt", Keys({}), Keys({15, 199, 56}), 11, 1},
        {"mouse binding reads its other slot", Keys({}), Keys({51}), 4, 1},
        {"action out of range", Keys({}), Keys({17}), 36, 0},
    };
    for (const auto& c : cases)
    {
        // Each call makes the former snapshot the previous one. Two calls per case therefore
        // replace both snapshots, and nothing from the case before can reach the comparison.
        bindings.SetKeyboardState(c.before.data());
        bindings.SetKeyboardState(c.now.data());
        EXPECT_EQ(bindings.GetActionState(c.action), c.expected) << c.what;
    }
    // Mouse button 0 alone gives nothing here: the device mapping reads mouse buttons itself.
    bindings.SetBinding(4, 2, 0);
    // With slot 2 set to 0, which is "None", action 4 has no key left to read, and its mouse
    // button in the other slot adds nothing to the state.
    bindings.SetKeyboardState(Keys({}).data());
    EXPECT_EQ(bindings.GetActionState(4), 0);
}

TEST_F(InputBindingsTest, ControlsAndNamesAreLookedUp)
{
    CInputBindings bindings;
    // Action 0 is a valid answer, so a miss has to be -1. Key 17 gives -1 although action 0 holds
    // it by default, and so do an unknown control and slot 3.
    const struct
    {
        int control;
        int slot;
        int expected;
    } slots[] = {{256, 1, 0}, {258, 2, 1},  {257, 2, -1}, {207, 2, 6},
                 {17, 1, -1}, {999, 1, -1}, {256, 3, -1}};
    for (const auto& s : slots)
        EXPECT_EQ(bindings.FindActionSlotForControl(s.control, s.slot), s.expected) << s.control;

    // One lookup takes names of several kinds: control objects such as "Button 32", controller
    // functions such as "Menu" and pad labels such as "A". Case is ignored, as "left stickx"
    // shows.
    const struct
    {
        const char* name;
        int32_t strRef;
    } names[] = {{"left stickx", 130596}, {"Button 32", 130639}, {"Free Look", 130567}, {"Menu", 27661},
                 {"t4", 130720},          {"A", 130700},         {"Hat 4", 130607},     {"Joystick", 130287}};
    for (const auto& n : names)
        EXPECT_EQ(CInputBindings::KeyNameToStrRef(n.name), n.strRef) << n.name;

    CQorString text;
    // Ids run from 0 to 265, so 266 and -1 are the nearest values outside. The control lookup
    // answers them with a printable text, unlike GetActionName below, which returns null.
    EXPECT_STREQ(CInputBindings::GetControlName(266, text), "INVALID");
    EXPECT_STREQ(CInputBindings::GetControlName(-1, text), "INVALID");
    EXPECT_STREQ(bindings.GetBindingText(0, 1, text), "W");
    EXPECT_STREQ(CInputBindings::GetActionName(9, text), "Text378");
    // A known text is put in first to show that a failed action lookup leaves the caller's string
    // as it was.
    text = "kept";
    EXPECT_EQ(CInputBindings::GetActionName(36, text), nullptr);
    EXPECT_STREQ(text.CStr(), "kept");
    EXPECT_STREQ(CInputBindings::GetControllerFunctionName(14), "Chi Strike");
    EXPECT_EQ(CInputBindings::GetControllerFunctionName(20), nullptr);

    bindings.SetBinding(0, 1, 300);
    EXPECT_EQ(bindings.GetBinding(0, 1), 17) << "ids above 265 are refused";
    bindings.SetInputOption(1, 9);
    CInputBindings copy;
    copy.CopyOptions(bindings);
    EXPECT_EQ(copy.GetInputOption(1), 9);
    copy.ResetOptions();
    EXPECT_EQ(copy.GetInputOption(1), 5);
}

TEST_F(InputBindingsTest, LastDeviceFollowsWhatWasTouched)
{
    CInputBindings bindings;
    // A centred hat reads 0xFFFFFFFF in DirectInput. The zero from value initialisation would mean
    // a hat pushed up, and the pad would count as touched on the first frame.
    DIJOYSTATE resting{};
    for (DWORD& pov : resting.rgdwPOV)
        pov = 0xFFFFFFFF;
    DIJOYSTATE stick = resting;
    // One step beyond 16384, the half of 32768.
    stick.lX = 16385;
    DIJOYSTATE button = resting;
    button.rgbButtons[3] = 0x80;
    DIMOUSESTATE still{};
    DIMOUSESTATE nudged{};
    nudged.lX = 5;
    DIMOUSESTATE moved{};
    moved.lY = -6;

    struct Frame
    {
        const char* what;
        std::vector<BYTE> keys;
        const DIMOUSESTATE* mouse;
        const DIJOYSTATE* controller;
        int expected;
    };
    // The rows build on each other and must run in this order on one object. A frame in which
    // nothing counts keeps the last answer, so the nudge of 5 leaves the controller in place, and
    // the move of -6 then gives the mouse its turn.
    const Frame frames[] = {
        {"nothing touched on the first frame", Keys({}), &still, &resting, 0},
        {"stick past half", Keys({}), &still, &stick, 1},
        {"stick was past half before", Keys({}), &still, &resting, 1},
        {"a mouse nudge of 5 does not count", Keys({}), &nudged, &resting, 1},
        {"mouse moved 6", Keys({}), &moved, &resting, 0},
        {"controller button", Keys({}), &still, &button, 1},
        {"a key beats the controller", Keys({30}), &still, &button, 0},
    };
    for (const Frame& f : frames)
    {
        bindings.SetKeyboardState(f.keys.data());
        bindings.SetMouseState(*f.mouse);
        bindings.SetControllerState(*f.controller);
        EXPECT_EQ(bindings.IsControllerLastUsed(), f.expected) << f.what;
    }
}

TEST_F(InputBindingsTest, XInputPadsSplitTheSharedTriggerAxisIntoTwoButtons)
{
    // The split needs a deflection of more than 100 in either direction: 101 presses entry 10,
    // -101 presses entry 11, and 100 presses neither. Without XInput even 30000 leaves both
    // entries up.
    const struct
    {
        bool xinput;
        LONG z;
        BYTE button10;
        BYTE button11;
    } cases[] = {{true, 101, 0x80, 0}, {true, -101, 0, 0x80}, {true, 100, 0, 0}, {false, 30000, 0, 0}};
    for (const auto& c : cases)
    {
        // The flag must be set before SetControllerState, because the axis is turned into buttons
        // while the state is being stored.
        CInputBindings::SetUsesXInput(c.xinput);
        CInputBindings bindings;
        DIJOYSTATE state{};
        state.lZ = c.z;
        bindings.SetControllerState(state);
        EXPECT_EQ(bindings.GetControllerState().rgbButtons[10], c.button10) << c.z;
        EXPECT_EQ(bindings.GetControllerState().rgbButtons[11], c.button11) << c.z;
    }
}

} // namespace
