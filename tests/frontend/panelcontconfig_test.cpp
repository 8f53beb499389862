// The controller binding panel: without a controller every row says so and nothing is captured; a
// button capture binds the higher of two free buttons; the stick functions step through the axes,
// wrapping and passing over axes the controller lacks; Free Look is never captured; Back on a list
// does not close the panel.
#include "frontend/panelcontconfig.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/inputbindings.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;

// The row number is also the function's number in the bindings, which is why the tests read the
// result of this row with GetDeviceControl(4).
constexpr int32_t kMenuRow = 4;
// Controls are numbered by their byte offset in DirectInput's DIJOYSTATE, where the 32 button
// bytes start at 48. Button 31 is therefore control 79.
constexpr int32_t kFirstButton = 48;

// The host is given m_live as the bindings in force, while an open panel edits a working copy of
// its own. Tests compare the two to see what has been changed and what has been handed over.
class ContConfigTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        m_host.m_pLiveBindings = &m_live;
    }
    void Connect() { m_live.SelectDeviceProfile("Test Pad"); }
    CPanelContConfig* Open()
    {
        auto* panel = Gui().NewPanelAs<CPanelContConfig>(kPanelControllerBindings);
        // Runs past the panel's timed waits. A capture is still arming after 1.0 s and has
        // finished by 1.6 s, so tests start with the panel at rest.
        RunFrames(1.6f);
        return panel;
    }
    void HoldButtons(std::initializer_list<int32_t> buttons)
    {
        // Starts from the present state so that the axes keep their values, then releases the
        // buttons not named. In DirectInput the high bit, 0x80, marks a button as down.
        DIJOYSTATE state = m_live.GetControllerState();
        for (BYTE& button : state.rgbButtons)
            button = 0;
        for (int32_t button : buttons)
            state.rgbButtons[button] = 0x80;
        m_live.SetControllerState(state);
    }
    static int32_t BoundStrRef(CPanelContConfig* panel, int32_t row)
    {
        return panel->m_ListBoxBound.GetItem(row)->AsButton()->GetText().GetProps().m_nStrRef;
    }

    CInputBindings m_live;
};

TEST_F(ContConfigTest, WithoutAControllerEveryRowSaysSoAndConfirmStartsNothing)
{
    CPanelContConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_ListBoxBound.GetItemCount(), CPanelContConfig::kRowCount);
    for (int32_t row = 0; row < CPanelContConfig::kRowCount; ++row)
        EXPECT_EQ(BoundStrRef(panel, row), CPanelContConfig::kNoControllerStrRef) << row;
    // Confirming on a row would normally begin a capture. Without a controller there is nothing to
    // poll, so the mode has to stay idle.
    panel->SelectRow(kMenuRow);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    EXPECT_EQ(panel->GetMode(), kBindingIdle);

    // Default shows the profile's controls all the same.
    panel->OnDefault(&panel->m_ButtonDefault, 1);
    EXPECT_NE(BoundStrRef(panel, kMenuRow), CPanelContConfig::kNoControllerStrRef);
}

TEST_F(ContConfigTest, TwoFreeButtonsInOnePollBindTheHigher)
{
    Connect();
    CPanelContConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SelectRow(kMenuRow);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, CPanelContConfig::kPressButtonStrRef);
    // The buttons go down while the panel is still arming and stay down. They are ignored at 1.0 s
    // and taken once the wait is over, at 1.6 s in all, where 31 wins over 30 and gives 48 + 31 =
    // 79.
    HoldButtons({30, 31});
    RunFrames(1.0f);
    EXPECT_EQ(panel->GetMode(), kBindingArming) << "the confirming press is not taken";
    RunFrames(0.6f);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(4), kFirstButton + 31);
    EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, kBindingAcceptedStrRef);
    EXPECT_NE(m_live.GetDeviceControl(4), kFirstButton + 31) << "the live record waits for Accept";
}

TEST_F(ContConfigTest, AButtonAnotherFunctionHoldsAsksAndYesUnbindsTheHolder)
{
    Connect();
    const int32_t attack = 10;
    const int32_t held = m_live.GetDeviceControl(attack);
    // A control below 48 would be no button, and the index held - kFirstButton passed to
    // HoldButtons would be negative.
    ASSERT_GE(held, kFirstButton);
    CPanelContConfig* panel = Open();
    panel->SelectRow(kMenuRow);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    // The arming wait passes with no button held, so the short run after the press is enough for
    // one to be noticed.
    RunFrames(1.6f);
    HoldButtons({held - kFirstButton});
    RunFrames(0.1f);
    ASSERT_EQ(panel->GetMode(), kBindingAsking);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    box->GetOkButton().HandleInputEvent(41, GuiMouseValue());
    // The former holder is set to -1, unbound, so the control does not end up on two functions.
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(attack), -1);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(4), held);
}

TEST_F(ContConfigTest, AxesWrapBothWaysAndPassOverAxesTheControllerLacks)
{
    Connect();
    // 28 is the last of the eight axes, whose offsets run from 0 to 28 in steps of four, so one
    // step on has to wrap.
    m_live.SetDeviceControl(0, 28);
    CPanelContConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SelectRow(0);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    ASSERT_EQ(panel->GetMode(), kBindingChoosingAxis);
    panel->OnAxisNext(nullptr, 1);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(0), 0) << "28 wraps to 0";
    // Next is called with 1 and Previous with -1, the signs of the stick's movement.
    panel->OnAxisPrevious(nullptr, -1);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(0), 28) << "0 wraps to 28";
    // While an axis is being chosen, confirming again ends the choice and returns to idle.
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    EXPECT_EQ(panel->GetMode(), kBindingIdle);
    // Closed without Accept, so the live record still has 28 and the next panel starts from there.
    // The frames let the panel go before another is opened.
    Gui().DeletePanel(kPanelControllerBindings);
    RunFrames(0.1f);

    // An object named "-" counts as an axis the controller lacks. The step from 28 would land on
    // 0, finds it missing and goes on to 4.
    m_live.SetObjectName(0, "-");
    panel = Open();
    panel->SelectRow(0);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    panel->OnAxisNext(nullptr, 1);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(0), 4) << "the missing axis 0 is passed over";
    Gui().DeletePanel(kPanelControllerBindings);
    RunFrames(0.1f);

    // With all eight names gone the search has to stop after one full round instead of looking for
    // an axis for ever.
    for (int32_t axis = 0; axis < 8; ++axis)
        m_live.SetObjectName(axis, "-");
    panel = Open();
    panel->SelectRow(0);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    const int32_t text = BoundStrRef(panel, 0);
    panel->OnAxisNext(nullptr, 1);
    EXPECT_EQ(panel->GetWorkingBindings().GetDeviceControl(0), 28) << "no named axis: back where it began";
    EXPECT_EQ(BoundStrRef(panel, 0), text);
}

TEST_F(ContConfigTest, FreeLookIsNeverCapturedAndBackOnAListDoesNotClose)
{
    Connect();
    CPanelContConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Free Look is the last row. Confirming there goes to the settling mode instead of arming, and
    // the panel returns to idle by itself.
    panel->SelectRow(CPanelContConfig::kRowCount - 1);
    EXPECT_EQ(BoundStrRef(panel, CPanelContConfig::kRowCount - 1), CPanelContConfig::kFreeLookBoundStrRef);
    panel->OnConfirm(&panel->m_ListBoxBound, 1);
    EXPECT_EQ(panel->GetMode(), kBindingSettling);
    RunFrames(1.6f);
    EXPECT_EQ(panel->GetMode(), kBindingIdle);
    EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, CPanelContConfig::kFreeLookIdleStrRef);

    panel->m_ListBoxBound.HandleInputEvent(6, 1);
    // A panel that had been closed would leave during the frames, so they have to run before its
    // presence proves anything.
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelControllerBindings), panel);
    panel->OnClose(&panel->m_ButtonCancel, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelControllerBindings), nullptr);
}

} // namespace
