// The key bindings on the built sample data: the bindings name every action, key and option through the
// talk table, so these tests catch a talk table that lacks a name or gives two keys the same one (the
// settings file would then bind the wrong key, or none, at the next start).
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "objects/controllerprofiles.h"
#include "objects/inputbindings.h"

#include "app/sampleapp_fixture.h"

#include <cctype>
#include <set>
#include <string>

namespace
{

class SampleBindingsTest : public vesktest::SampleAppTest
{
protected:
    CInputBindings& Bindings() { return g_pAppBase->m_Input.GetBindings(0); }

    static std::string Talk(int32_t strRef)
    {
        CQorString text;
        g_pAppBase->m_pTalkTable->FetchString(text, strRef, 1, 0);
        return text.CStr();
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Every action loaded as its default binding, and the settings file holding each one under the
    // action's name as the control's name.
    void ExpectDefaultBindings()
    {
        CInputBindings& bindings = Bindings();
        for (int action = 0; action < CInputBindings::kActionCount; action++)
        {
            CQorString actionName;
            CInputBindings::GetActionName(action, actionName);
            ASSERT_FALSE(actionName.IsEmpty()) << "action " << action;
            for (int slot = 1; slot <= 2; slot++)
            {
                SCOPED_TRACE("action " + std::to_string(action) + " slot " + std::to_string(slot));
                EXPECT_EQ(bindings.GetBinding(action, slot), bindings.GetDefaultBinding(action, slot));
                CQorString controlName;
                CInputBindings::GetControlName(bindings.GetDefaultBinding(action, slot), controlName);
                EXPECT_FALSE(controlName.IsEmpty());
                EXPECT_STREQ(SettingsSerializer::ReadString(slot == 1 ? "Config1" : "Config2",
                                                            actionName.CStr(), "<absent>", true),
                             controlName.CStr());
            }
        }
        const int defaults[CInputBindings::kOptionCount] = {0, 5, 5, 0, 2, 0, 0};
        for (int option = 0; option < CInputBindings::kOptionCount; option++)
            EXPECT_EQ(bindings.GetInputOption(option), defaults[option]) << "option " << option;
    }
};

TEST_F(SampleBindingsTest, DefaultMovementAndAttackKeysAreBoundAndSurviveARestart)
{
    // Hand-picked from the defaults: the keys a player tries first.
    struct Case
    {
        int action;
        int slot;
        int control;
    };
    const Case cases[] = {
        {0, 1, DIK_W},     {0, 2, DIK_UP}, {1, 1, DIK_S},      {1, 2, DIK_DOWN},   {2, 1, DIK_A},
        {2, 2, DIK_LEFT},  {3, 1, DIK_D},  {3, 2, DIK_RIGHT},  {4, 1, 256},        {4, 2, DIK_COMMA},
        {5, 1, DIK_SPACE}, {6, 1, 257},    {6, 2, DIK_PERIOD}, {9, 1, DIK_LSHIFT}, {11, 1, DIK_TAB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bindings().GetBinding(c.action, c.slot), c.control)
            << "action " << c.action << " slot " << c.slot;
    ExpectDefaultBindings();

    // W drives "forward" through the loaded binding.
    BYTE keys[256] = {};
    keys[DIK_W] = 0x80;
    Bindings().SetKeyboardState(keys);
    EXPECT_EQ(Bindings().GetActionState(0), 1);
    EXPECT_EQ(Bindings().GetActionState(1), 0);

    // The next start reads back what this one wrote.
    Restart();
    ExpectDefaultBindings();
}

TEST_F(SampleBindingsTest, EveryKeyAndControllerNameIsPresentAndTellsItsControlApart)
{
    // A stored key name is matched against the keys in order, so two keys sharing a name (or an empty one)
    // would load as the wrong key. A name beginning with "SHIFT" would be read as a modifier.
    std::set<std::string> seen;
    for (int control = 0; control <= CInputBindings::kLastControl; control++)
    {
        CQorString name;
        CInputBindings::GetControlName(control, name);
        const std::string lower = Lower(name.CStr());
        EXPECT_FALSE(lower.empty()) << "control " << control;
        EXPECT_NE(lower.rfind("shift", 0), 0u) << "control " << control << ": " << name.CStr();
        EXPECT_TRUE(seen.insert(lower).second) << "control " << control << " repeats " << name.CStr();
    }

    // The controller pages show the talk table's text of each catalogue name.
    for (int i = 0; i < ControllerProfiles::kObjectCount; i++)
        EXPECT_EQ(Talk(ControllerProfiles::GetGenericObjectStrRef(i)),
                  ControllerProfiles::GetGenericObjectName(i));
    for (int i = 0; i < ControllerProfiles::kFunctionCount; i++)
        EXPECT_EQ(Talk(ControllerProfiles::GetFunctionStrRef(i)), ControllerProfiles::GetFunctionName(i));
    for (int i = 0; i < ControllerProfiles::kLabelCount; i++)
        EXPECT_EQ(Talk(ControllerProfiles::GetLabelStrRef(i)), ControllerProfiles::GetLabel(i));
}

} // namespace

TEST_F(SampleBindingsTest, TheSampleSettingsCarryTheXboxPadsControllerProfile)
{
    const char* product = "Controller (XBOX 360 For Windows)";
    const int profile = ControllerProfiles::FindProfile(product);
    ASSERT_GE(profile, 0);
    for (int function = 0; function < CInputBindings::kFunctionCount; function++)
    {
        const char* name = ControllerProfiles::GetFunctionName(function);
        const std::string stored = SettingsSerializer::ReadString(product, name, "<absent>", true);
        EXPECT_EQ(stored, ControllerProfiles::GetGenericObjectName(ControllerProfiles::ObjectIndexFromOffset(
                              ControllerProfiles::GetProfileOffset(profile, function))))
            << name;
    }
    CInputBindings pad;
    pad.SelectDeviceProfile(product);
    for (int function = 0; function < CInputBindings::kFunctionCount; function++)
        EXPECT_EQ(pad.GetDeviceControl(function), ControllerProfiles::GetProfileOffset(profile, function));
}
