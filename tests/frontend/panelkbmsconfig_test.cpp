// The keyboard and mouse binding panel: a capture armed by Confirm takes the next key after the status
// delay (the higher of two free keys, never Print Screen or the page keys), a key another action holds
// asks first (no keeps both, yes moves it), the two fixed actions refuse, and Accept writes only a
// changed copy, after its question, to the settings file and the live record.
#include "frontend/panelcontconfig.h"
#include "frontend/panelkbmsconfig.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/inputbindings.h"

#include "frontendtest_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
using namespace frontendtest;

// kMoveForward is used both as the row to select in the action list and as the action number given
// to GetBinding.
constexpr int32_t kMoveForward = 0;
constexpr int32_t kMoveBack = 1;
// These are DirectInput key codes, which are also the indices into the keyboard snapshot. X (45)
// is one above Z (44), and the capture test relies on that to see which of two held keys wins.
constexpr int32_t kKeyW = 17;
constexpr int32_t kKeyS = 31;
constexpr int32_t kKeyX = 45;
constexpr int32_t kKeyZ = 44;

// m_live plays the game's own binding record, while the panel edits a working copy. Most checks
// compare the two, to see that a change reaches m_live only through Accept.
class KbmsConfigTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        m_talk.m_texts[130556] = "Move Forward";
        m_talk.m_texts[130557] = "Move Back";
        // The prompt takes one name, the action. The question takes three in order: the key, the
        // action that holds it now and the action that wants it.
        m_talk.m_texts[130651] = "Press a key for %s.";
        m_talk.m_texts[130654] = "%s is bound to %s. Bind it to %s instead?";
        // A key's name is looked up at a base number plus its code, so key 31 reads as "Key31" in
        // the question and in the settings file.
        for (int32_t key : {kKeyW, kKeyS, kKeyX, kKeyZ})
            m_talk.m_texts[CInputBindings::kControlNameStrRef + key] = "Key" + std::to_string(key);
        // The panel finds the live record through the host, so the pointer must be set before a
        // panel is opened.
        m_host.m_pLiveBindings = &m_live;
    }

    CPanelKbmsConfig* Open()
    {
        auto* panel = Gui().NewPanelAs<CPanelKbmsConfig>(kPanelKeyBindings);
        // The wait lets the panel settle, and the first capture test requires it to be idle
        // afterwards.
        RunFrames(1.6f);
        return panel;
    }
    // Keys held down in this frame's keyboard snapshot.
    void Hold(std::initializer_list<int32_t> keys)
    {
        // The whole snapshot is rebuilt on each call, so keys that are not listed count as
        // released and Hold({}) lets go of everything.
        BYTE state[256] = {};
        // The high bit, 0x80, is how DirectInput marks a key as down.
        for (int32_t key : keys)
            state[key] = 0x80;
        m_live.SetKeyboardState(state);
    }
    // Confirm on a row's first key column, then the delay that keeps the confirming press out.
    void Arm(CPanelKbmsConfig* panel, int32_t row)
    {
        // The panel must be idle when this is called. The asserts end only this helper, so a test
        // goes on after a failure here.
        panel->SelectRow(row);
        panel->OnConfirm(&panel->m_ListBoxAction, 1);
        ASSERT_EQ(panel->GetMode(), kBindingArming);
        RunFrames(1.6f);
        ASSERT_EQ(panel->GetMode(), kBindingCapturing);
    }
    std::string Status(CPanelKbmsConfig* panel)
    {
        // Gives the composed prompt text. The fixed outcome messages are checked by their string
        // reference instead.
        return panel->m_LabelDirections.GetText().GetProps().m_sText.CStr();
    }
    std::string IniText()
    {
        // A file that does not exist reads as an empty string, so a comparison of before and after
        // also holds when nothing was ever saved.
        std::ifstream in(m_dir.Join("VeskRealm.ini"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CInputBindings m_live;
};

TEST_F(KbmsConfigTest, ACaptureTakesTheHigherFreeKeyAfterTheDelayAndNeverThePageKeys)
{
    CPanelKbmsConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetMode(), kBindingIdle);
    EXPECT_EQ(panel->m_ListBoxAction.GetItemCount(), 35) << "the free-look action has no row";

    panel->SelectRow(kMoveForward);
    // X is already down when the capture is armed, standing for a key still held from before. It
    // must not end up as the binding.
    Hold({kKeyX});
    panel->OnConfirm(&panel->m_ListBoxAction, 1);
    EXPECT_EQ(Status(panel), "Press a key for Move Forward.");
    RunFrames(1.0f);
    EXPECT_EQ(panel->GetWorkingBindings().GetBinding(kMoveForward, 1), kKeyW) << "nothing taken while arming";
    // X is released before the delay runs out; otherwise it would be captured as soon as the panel
    // started to listen. The waits add up to 1.0 + 0.6 = 1.6 seconds, which is past the delay.
    Hold({});
    RunFrames(0.6f);
    ASSERT_EQ(panel->GetMode(), kBindingCapturing);

    // These codes are higher than those of the letter keys, so a capture that simply took the
    // highest held key would pick one of them.
    Hold({183, 201, 209});
    RunFrames(0.1f);
    EXPECT_EQ(panel->GetMode(), kBindingCapturing) << "Print Screen and the page keys are never taken";

    // Z is listed first but X has the higher code, so the result depends on the code and not on
    // the order in which keys were given.
    Hold({kKeyZ, kKeyX});
    RunFrames(0.1f);
    EXPECT_EQ(panel->GetWorkingBindings().GetBinding(kMoveForward, 1), kKeyX) << "the higher free key";
    EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, kBindingAcceptedStrRef);
    EXPECT_EQ(m_live.GetBinding(kMoveForward, 1), kKeyW) << "the live record waits for Accept";
    // The accepted message stays for the status delay, and only then does the panel go back to
    // idle.
    RunFrames(1.6f);
    EXPECT_EQ(panel->GetMode(), kBindingIdle);
}

TEST_F(KbmsConfigTest, AKeyAnotherActionHoldsAsksAndOnlyYesMovesIt)
{
    // The same conflict is played with both answers. The panel is deleted without Accept at the
    // end of a round, so the live record still has W and S when the second round opens.
    for (bool yes : {false, true})
    {
        SCOPED_TRACE(yes ? "yes" : "no");
        CPanelKbmsConfig* panel = Open();
        ASSERT_NE(panel, nullptr);
        Arm(panel, kMoveForward);
        Hold({kKeyS});
        RunFrames(0.1f);
        // While the panel is asking, the outcome is open: the binding is settled by the button
        // pressed in the confirmation box.
        ASSERT_EQ(panel->GetMode(), kBindingAsking);
        auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::string(box->GetMessageText().CStr()),
                  "Key31 is bound to Move Back. Bind it to Move Forward instead?");
        EXPECT_EQ(box->GetConfirmStrRef(), kBindingYesStrRef);
        EXPECT_EQ(box->GetCancelStrRef(), kBindingNoStrRef);

        CGuiButton& answer = yes ? box->GetOkButton() : box->GetCancelButton();
        answer.HandleInputEvent(5, 1);
        // This reference points into the panel, so it may be used only until DeletePanel below.
        const CInputBindings& work = panel->GetWorkingBindings();
        EXPECT_EQ(work.GetBinding(kMoveForward, 1), yes ? kKeyS : kKeyW);
        // Yes takes the key away from Move Back and leaves it unbound (0). It does not swap the
        // two actions' keys. After no, Move Forward keeps W and Move Back keeps S.
        EXPECT_EQ(work.GetBinding(kMoveBack, 1), yes ? 0 : kKeyS);
        EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef,
                  yes ? kBindingAcceptedStrRef : kBindingCancelledStrRef);
        RunFrames(0.1f);
        EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);

        // Pressing the key the action already has ends the capture with no question.
        RunFrames(1.6f);
        // S has to be released before arming again, or it would still be down when the next
        // capture starts and would be taken at once.
        Hold({});
        Arm(panel, kMoveForward);
        // The held key is S after yes and W after no, in both cases the one Move Forward has at
        // that moment.
        Hold({work.GetBinding(kMoveForward, 1)});
        RunFrames(0.1f);
        EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, kBindingAcceptedStrRef);
        EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
        Gui().DeletePanel(kPanelKeyBindings);
        RunFrames(0.1f);
        // The next round arms a capture too, so no key may still be down.
        Hold({});
    }
}

TEST_F(KbmsConfigTest, TheFixedActionsAnswerWithTheirMessageAndAreNeverCaptured)
{
    // These two actions are refused at Confirm, before a capture is armed, so no key press can
    // reach them.
    for (int32_t row : {CPanelKbmsConfig::kFixedActionA, CPanelKbmsConfig::kFixedActionB})
    {
        CPanelKbmsConfig* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->SelectRow(row);
        panel->OnConfirm(&panel->m_ListBoxAction, 1);
        EXPECT_EQ(panel->GetMode(), kBindingIdle) << row;
        auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetMessageStrRef(), CPanelKbmsConfig::kFixedActionStrRef);
        // The box is a notice with OK alone, since there is nothing to choose.
        EXPECT_EQ(box->GetSingleButton(), 1);
        // Event 41 with a mouse value answers by click, while the other tests press the button
        // with event 5. Closing the notice puts the cancelled message on the panel.
        box->GetOkButton().HandleInputEvent(41, GuiMouseValue());
        EXPECT_EQ(panel->m_LabelDirections.GetText().GetProps().m_nStrRef, kBindingCancelledStrRef);
        Gui().DeletePanel(kPanelKeyBindings);
        RunFrames(0.1f);
    }
}

TEST_F(KbmsConfigTest, AcceptWritesOnlyAChangedCopyAndOnlyAfterYes)
{
    CPanelKbmsConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The text is taken before Accept, so even a rewrite that changed one entry would show up in
    // the comparison.
    const std::string before = IniText();
    panel->OnAccept(&panel->m_ButtonAccept, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelKeyBindings), nullptr) << "no change: closed at once";
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_EQ(IniText(), before) << "nothing written";

    panel = Open();
    // Only the working copy gets X here. The live record must keep W until the question below is
    // answered with yes.
    Arm(panel, kMoveForward);
    Hold({kKeyX});
    RunFrames(0.1f);
    Hold({});
    panel->OnAccept(&panel->m_ButtonAccept, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), kBindingSaveQuestionStrRef);
    // The devices moved on while the panel was open: saving must not rewind them to the copy's snapshot.
    Hold({kKeyZ});
    box->GetOkButton().HandleInputEvent(5, 1);
    // The bindings and the keyboard snapshot sit in the same record. Saving must therefore carry
    // over the bindings alone: a copy of the whole record would bring back the old snapshot, in
    // which Z is up.
    EXPECT_TRUE(m_live.GetKeyboardState()[kKeyZ] & 0x80) << "the live keyboard state stays this frame's";
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelKeyBindings), nullptr);
    EXPECT_EQ(m_live.GetBinding(kMoveForward, 1), kKeyX);
    // The line is built from the talk table's names for the action and the key, and X is key 45.
    EXPECT_NE(IniText().find("Move Forward=Key45"), std::string::npos) << IniText();
}

TEST_F(KbmsConfigTest, ClosingEitherBindingPanelAsksForTheControlsPageOnlyInTheFrontEnd)
{
    // The casts give the braced list a single element type, the one used to open and look up
    // panels below.
    for (int32_t type : {int32_t(kPanelKeyBindings), int32_t(kPanelControllerBindings)})
        for (int32_t inGame : {0, 1})
        {
            SCOPED_TRACE(std::to_string(type) + (inGame ? " in game" : " in the front end"));
            // The flag is set before the panel is opened and is still in force when it closes.
            Gui().m_bInGame = inGame;
            CGuiPanel* panel = Gui().NewPanel(type);
            ASSERT_NE(panel, nullptr);
            // The cast tells the two panels apart. The else branch casts without a check, so a
            // third type added to the list would need its own branch.
            if (auto* keys = dynamic_cast<CPanelKbmsConfig*>(panel))
                keys->OnClose(&keys->m_ButtonCancel, 1);
            else
                static_cast<CPanelContConfig*>(panel)->OnClose(
                    &static_cast<CPanelContConfig*>(panel)->m_ButtonCancel, 1);
            RunFrames(0.1f);
            EXPECT_EQ(Gui().GetPanel(type), nullptr);
            // Panel 13 is the controls page. It must appear after closing in the front end and
            // stay absent in game.
            EXPECT_EQ(Gui().GetPanel(13) != nullptr, inGame == 0);
            // Removed so that the next round's check does not find the page left by this one.
            Gui().DeletePanel(13);
            RunFrames(0.1f);
        }
}

TEST_F(KbmsConfigTest, APromptWithConversionsItIsNotGivenPrintsLiterally)
{
    // The panel has one string to offer, but this prompt also asks for a number and for %n, which
    // in printf writes through a pointer. Such a prompt is shown exactly as it stands, and its %s
    // is left unfilled too.
    m_talk.m_texts[130651] = "Press %d%n for %s.";
    CPanelKbmsConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SelectRow(kMoveForward);
    panel->OnConfirm(&panel->m_ListBoxAction, 1);
    EXPECT_EQ(Status(panel), "Press %d%n for %s.");
}

TEST_F(KbmsConfigTest, DefaultThenCancelLeavesTheLiveBindingsAlone)
{
    // The live key is changed before the panel opens, because the working copy is taken at that
    // point. Z then differs from the default W, so a Default that leaked into the live record
    // would show.
    m_live.SetBinding(kMoveForward, 1, kKeyZ);
    CPanelKbmsConfig* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetWorkingBindings().GetBinding(kMoveForward, 1), kKeyZ);
    panel->OnDefault(&panel->m_ButtonDefault, 1);
    EXPECT_EQ(panel->GetWorkingBindings().GetBinding(kMoveForward, 1), kKeyW);
    // Closing this way drops the working copy without a question, even though Default has changed
    // it.
    panel->OnClose(&panel->m_ButtonCancel, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelKeyBindings), nullptr);
    EXPECT_EQ(m_live.GetBinding(kMoveForward, 1), kKeyZ);
}

} // namespace
