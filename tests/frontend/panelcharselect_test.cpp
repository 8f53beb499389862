// Character creation: paging the "players" rows, the paging arrows' click areas, the name entry's byte
// limit, and the summary's derived values and its new-game request after the fade.
#include "frontend/panelcharselect.h"
#include "frontend/panelloadingscreen.h"
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/paneltypes.h"
#include "base/qortlktable.h"
#include "render/engineservices.h"

#include "frontendtest_fixture.h"

#include <cstring>
#include <string>

namespace
{
using namespace frontendtest;

// Each test gets its own "players" table and panel layout before it opens a panel, because a panel
// takes its rows and control positions from them. The pointer record g_GuiMouse is global, so a
// helper or test that uses it sets the fields it needs first.
class CharacterCreationTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Columns by number: 1 appearance, 2 name, 3 and 4 styles, 5-7 stats, 11 description, 12 female,
        // 13 listed, 16 stat description, 18 loading-screen row.
        vesktest::TwoDATable players;
        // Columns count from 0 with Label, so the names have to stay in this order: Listed is the
        // fourteenth name and therefore column 13.
        players.columns = {"Label", "Appearance", "Name", "Style1", "Style2", "Body", "Mind", "Spirit", "C8", "C9",
                           "C10", "Desc", "Female", "Listed", "C14", "C15", "StatDesc", "C17", "LoadScreen"};
        // The stats 3 + 4 + 5 = 12 are the largest sum of the listed rows (b has 9 and c has 6).
        // The paging test relies on this for the progress bar's range.
        players.Row({"a", "10", "500", "1", "2", "3", "4", "5", "", "", "", "600", "0", "1", "", "", "700", "", "1"});
        // Listed is 0 and the row sits between two listed ones, so panel indices and table rows
        // part from here on: panel row 1 is table row 2, "b".
        players.Row({"hidden", "11", "501", "", "", "1", "1", "1", "", "", "", "601", "0", "0", "", "", "701", "", "0"});
        // Both style cells are empty on purpose, to show what the panel makes of a character
        // without styles. Its Body of 6 also feeds the health and the new-game request in the last
        // test.
        players.Row({"b", "12", "502", "", "", "6", "2", "1", "", "", "", "602", "1", "1", "", "", "702", "", "0"});
        players.Row({"c", "13", "503", "", "", "2", "2", "2", "", "", "", "603", "0", "1", "", "", "703", "", "0"});
        PutTable("players", players);
        // A panel wide enough for the arrows' click areas, at x 100.
        PutLayout("kyv_char_select2",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      // The rectangle is left, top, width and height. With the panel's top at 50
                      // and the name button 10 below it, the button covers screen y 60 to 84.
                      guitest::WriteRect(gff, top, {100, 50, 400, 300});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      guitest::AddControl(gff, list, "bNameStr", 0, {0, 10, 360, 24});
                      guitest::AddControl(gff, list, "ButtonAccept", 1, {0, 260, 100, 24});
                  });
    }

    CPanelCharSelect* Open() { return Gui().NewPanelAs<CPanelCharSelect>(kPanelCharacterSelect); }
    // Sends the name button a click at a position counted from the panel's left edge. Adding 100
    // turns it into a screen position, and since the button starts at the panel's own left edge,
    // localX is also the offset inside the button. The fixed y of 70 lies within its 60 to 84.
    void ClickName(CPanelCharSelect* panel, int32_t localX)
    {
        g_GuiMouse.x = 100 + localX;
        g_GuiMouse.y = 70;
        panel->m_bNameStr.HandleInputEvent(41, GuiMouseValue());
    }
};

TEST_F(CharacterCreationTest, OnlyListedRowsPageAndPagingWrapsBothWays)
{
    CPanelCharSelect* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetRows().size(), 3u);
    EXPECT_EQ(panel->GetRows()[1].nAppearance, 12);
    EXPECT_EQ(panel->GetRows()[1].bFemale, 1);
    EXPECT_EQ(panel->GetRows()[0].nStyle1, 1);
    EXPECT_EQ(panel->GetRows()[1].nStyle1, -1);
    // An empty style cell reads as -1 and still gets a name to show, string 35668, so the style
    // label has a text for such a row.
    EXPECT_EQ(panel->GetRows()[1].nStyle1NameStrRef, 35668);
    EXPECT_EQ(panel->m_ProgressBody.GetMaxValue(), 8) << "largest stat sum 12, less 4";

    // From row 0 a step back wraps to the last index, 2, which is row "c" with name 503. The step
    // forward then wraps from 2 to 0.
    panel->SelectRow(0);
    panel->CycleRow(-1);
    EXPECT_EQ(panel->GetCurrent(), 2);
    EXPECT_EQ(panel->m_bNameStr.GetText().GetProps().m_nStrRef, 503);
    panel->CycleRow(1);
    EXPECT_EQ(panel->GetCurrent(), 0);
    EXPECT_EQ(int32_t(panel->m_LabelBodyStat.m_nUserValue), 3);
    EXPECT_EQ(panel->m_LabelStatDesc.GetText().GetProps().m_nStrRef, 700);

    // The triggers page on a press; the name button's left and right moves page by their direction.
    struct Input
    {
        bool onName;
        int32_t event;
        intptr_t value;
        int32_t expected;
    };
    // The cases run in sequence and each starts where the one before ended, so their order
    // matters. From 0, event 20 goes back to 2 and event 24 forward to 0. Event 20 with the value
    // 3 is no fresh press and leaves 0. On the name button, 18 with -1 goes back to 2, 18 with 1
    // has the wrong sign and leaves 2, and 22 with 1 goes forward to 0.
    const Input inputs[] = {{false, 20, 1, 2}, {false, 24, 1, 0}, {false, 20, 3, 0}, {true, 18, -1, 2},
                            {true, 18, 1, 2},  {true, 22, 1, 0}};
    for (const Input& input : inputs)
    {
        if (input.onName)
            panel->m_bNameStr.HandleInputEvent(input.event, input.value);
        else
            panel->HandleInputEvent(input.event, input.value);
        EXPECT_EQ(panel->GetCurrent(), input.expected) << input.event << " " << input.value;
    }
}

TEST_F(CharacterCreationTest, TheNameButtonPagesOnlyInsideItsArrowAreas)
{
    CPanelCharSelect* panel = Open();
    ASSERT_NE(panel, nullptr);
    struct Case
    {
        int32_t x;
        int32_t step;
    };
    // Each area is tested on both sides of both its edges. The left one takes x 14 to 40 and the
    // right one 308 to 334, ends included, while 13, 41, 307 and 335 just miss.
    const Case cases[] = {{13, 0}, {14, -1}, {40, -1}, {41, 0}, {307, 0}, {308, 1}, {334, 1}, {335, 0}};
    for (const Case& c : cases)
    {
        // Starting each case from the middle of the three rows makes a step show as 0 or 2 without
        // wrapping, so the two directions cannot be confused.
        panel->SelectRow(1);
        ClickName(panel, c.x);
        EXPECT_EQ(panel->GetCurrent(), 1 + c.step) << "x " << c.x;
    }
}

TEST_F(CharacterCreationTest, TheNameTakesOneMoreCharacterAtNineteenBytesThenStops)
{
    CPanelKeyboard* keyboard = Gui().OpenKeyboard(301);
    ASSERT_NE(keyboard, nullptr);
    // Nineteen letters are nineteen bytes, which still leaves room for one more character, so the
    // shown text carries the trailing underscore as its cursor.
    keyboard->SetText(CQorString("abcdefghijklmnopqrs"));
    EXPECT_STREQ(keyboard->GetShownText().CStr(), "abcdefghijklmnopqrs_");
    // One character of three UTF-8 bytes. The length before the addition decides, not the length
    // after it: at 19 bytes the character is taken whole and the name grows to 22.
    keyboard->AppendText("\xE2\x82\xAC");
    EXPECT_EQ(std::strlen(keyboard->GetText().CStr()), 22u);
    EXPECT_STREQ(keyboard->GetShownText().CStr(), keyboard->GetText().CStr()) << "no cursor at the limit";
    // The name now stands at 22 bytes, so even a single byte is refused and the length stays.
    keyboard->AppendText("x");
    EXPECT_EQ(std::strlen(keyboard->GetText().CStr()), 22u);
    // Removing just the last byte would leave a broken UTF-8 sequence in the name. Back at 19
    // bytes, the name has room again for the slash below.
    keyboard->Backspace();
    EXPECT_STREQ(keyboard->GetText().CStr(), "abcdefghijklmnopqrs") << "the whole three-byte character goes";
    // A name is a display string: path characters stay characters and never reach a file name here.
    keyboard->AppendText("/");
    EXPECT_STREQ(keyboard->GetText().CStr(), "abcdefghijklmnopqrs/");

    // Done refuses a name of spaces.
    keyboard->SetText(CQorString("   "));
    keyboard->OnDone(nullptr, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelKeyboard::kEmptyNameStrRef);
    // The keyboard is still the holder, so the refused name can be corrected once the message is
    // gone.
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard), keyboard);
}

// The help bar follows the focus over the buttons, and the paging arrows pulse while the name has it. The
// second stick, the page keys and the wheel over the name scroll the description; Help puts the help text
// in it.
TEST_F(CharacterCreationTest, TheFocusedButtonsHelpTheArrowsPulseAndTheDescriptionScrolls)
{
    WordyTlkTable talk;
    // The base object keeps a plain pointer to this local table, which is why the test sets it
    // back to null before it ends.
    m_pBase->m_pTlkTable = &talk;
    CPanelCharSelect* panel = Open();
    ASSERT_NE(panel, nullptr);
    struct Case
    {
        CGuiButton* button;
        int32_t help;
    };
    for (const Case& c : {Case{&panel->m_bNameStr, 130139}, Case{&panel->m_ButtonAccept, 130126},
                          Case{&panel->m_ButtonBack, 130088}, Case{&panel->m_ButtonTechnique, 130140},
                          Case{&panel->m_ButtonHelp, 130104}, Case{&panel->m_ButtonMaster, 130254}})
    {
        // Event 29 tells a control that it has gained the focus and event 30, used further down,
        // that it has lost it.
        c.button->HandleInputEvent(29, 1);
        EXPECT_EQ(Gui().GetHelpStrRef(), c.help);
    }
    // The loop ended on another button, so the name is given the focus again before its arrows are
    // looked at.
    panel->m_bNameStr.HandleInputEvent(29, 1);
    for (CGuiLabel* arrow : {&panel->m_LabelArrowLeft, &panel->m_LabelArrowRight})
        EXPECT_EQ(arrow->GetBorder().GetProps().m_nStyle & (CGuiBorderProps::kPulsing | CGuiBorderProps::kPulseFill),
                  CGuiBorderProps::kPulsing | CGuiBorderProps::kPulseFill);
    // Stands for a pulse caught halfway through its fade. Losing the focus has to restore full
    // alpha as well as clear the two style bits, or the arrows would stay dim.
    panel->m_LabelArrowLeft.GetBorder().GetProps().m_fAlpha = 0.4f;
    panel->m_bNameStr.HandleInputEvent(30, 1);
    for (CGuiLabel* arrow : {&panel->m_LabelArrowLeft, &panel->m_LabelArrowRight})
    {
        EXPECT_EQ(arrow->GetBorder().GetProps().m_nStyle & (CGuiBorderProps::kPulsing | CGuiBorderProps::kPulseFill), 0);
        EXPECT_FLOAT_EQ(arrow->GetBorder().GetProps().m_fAlpha, 1.0f);
    }

    // A description list two lines high over a description of many.
    CGuiListBox& list = panel->m_ListBoxDescStr;
    list.SetExtent(CGuiRect{0, 100, 120, 32});
    // Filled after the list has been made small, so the lines counted below are those of a 120 by
    // 32 list with more text than it can show.
    panel->FillDescription(panel->GetCurrent());
    // The checks below compare with this line, so they hold wherever the list starts.
    const int32_t top = list.GetFirstLine();
    // Event 14 scrolls down on negative values and event 26 up on positive ones. The first line
    // therefore goes from top to top + 1, stays there for the wrong sign, and returns to top even
    // though the value is 3 and not 1.
    panel->HandleInputEvent(14, -1);
    EXPECT_EQ(list.GetFirstLine(), top + 1) << "the second stick down";
    panel->HandleInputEvent(14, 1);
    EXPECT_EQ(list.GetFirstLine(), top + 1) << "a value of the other way does nothing";
    panel->HandleInputEvent(26, 3);
    EXPECT_EQ(list.GetFirstLine(), top) << "held up";
    panel->HandleInputEvent(47, 1);
    const int32_t paged = list.GetFirstLine();
    EXPECT_GT(paged, top + 1) << "a page down";
    panel->HandleInputEvent(46, 1);
    EXPECT_LT(list.GetFirstLine(), paged);

    CGuiMouse& mouse = g_GuiMouse;
    const int32_t before = list.GetFirstLine();
    // Both turns of the wheel send the same event, 34. The direction is read from the pointer
    // record, so the field has to be set before the call.
    mouse.wheel = -1;
    panel->m_bNameStr.HandleInputEvent(34, GuiMouseValue());
    EXPECT_EQ(list.GetFirstLine(), before + 1) << "the wheel turned towards the player";
    mouse.wheel = 1;
    panel->m_bNameStr.HandleInputEvent(34, GuiMouseValue());
    EXPECT_EQ(list.GetFirstLine(), before);
    // The pointer record outlives this test, so the turn is cleared for the code that reads it
    // next.
    mouse.wheel = 0;

    panel->OnHelp(&panel->m_ButtonHelp, 1);
    const std::string shown = panel->m_LabelDescStr.GetText().GetProps().m_sText.CStr();
    // The table's texts begin with their own string number, so the prefix tells which text was
    // fetched. Searching backwards from position 0 can match at the very start alone.
    EXPECT_EQ(shown.rfind("51696 ", 0), 0u) << shown;
    m_pBase->m_pTlkTable = nullptr;
}

// What the summary's controls see of the renderer's frame-buffer-effects switch while they draw.
class EffectsProbe : public CGuiControl
{
public:
    // Records the switch at the moment the control is drawn. Looking at it after the draw would
    // not show whether it had been off in between.
    void Draw(float frameTime) override { seen.push_back(g_bFrameBufferEffectsOn); }
    std::vector<int> seen;
};

// The summary draws with the frame-buffer effects off and gives the switch back as it found it; its two
// buttons name their actions in the help bar.
TEST_F(CharacterCreationTest, TheSummaryDrawsWithoutFrameBufferEffectsAndHelpsOnItsButtons)
{
    auto* summary = Gui().NewPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    ASSERT_NE(summary, nullptr);
    summary->SetExtent(CGuiRect{200, 0, 440, 480});
    EffectsProbe probe;
    probe.SetExtent(CGuiRect{0, 0, 10, 10});
    summary->AddControl(&probe);
    // Starting from 1 shows that the switch is turned off and put back on. Starting from 0 shows
    // that it is restored to its earlier value and not simply set to 1.
    for (int effects : {1, 0})
    {
        g_bFrameBufferEffectsOn = effects;
        // Without this the last entry could be one left from the round before.
        probe.seen.clear();
        Gui().Draw(0.0f);
        ASSERT_FALSE(probe.seen.empty()) << "the summary drew its controls";
        EXPECT_EQ(probe.seen.back(), 0);
        EXPECT_EQ(g_bFrameBufferEffectsOn, effects) << "put back afterwards";
    }
    // The probe lives on this test's stack, so the panel has to let go of it before the test
    // returns and the probe is destroyed.
    summary->ForgetControl(&probe);

    summary->m_ButtonAccept.HandleInputEvent(29, 1);
    EXPECT_EQ(Gui().GetHelpStrRef(), 130126);
    summary->m_ButtonBack.HandleInputEvent(29, 1);
    EXPECT_EQ(Gui().GetHelpStrRef(), 130127);
}

TEST_F(CharacterCreationTest, AcceptNamesTheCharacterAndTheSummaryStartsTheGameAfterTheFade)
{
    CPanelCharSelect* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Row "b": appearance 12, female, Body 6, Mind 2, Spirit 1. The numbers checked below come
    // from these cells.
    panel->SelectRow(1);
    panel->Accept();
    auto* keyboard = static_cast<CPanelKeyboard*>(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard));
    ASSERT_NE(keyboard, nullptr);
    keyboard->SetText(CQorString("Ama"));
    // Done accepts the name, frees the keyboard's holder slot and brings up the summary, which is
    // looked up afterwards by its panel ID.
    keyboard->OnDone(nullptr, 1);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard), nullptr);
    auto* summary = Gui().GetPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetHealth(), 160) << "(body 6 + 10) x 10";
    // Chi follows the same rule as health with Spirit in place of Body: (1 + 10) x 10 = 110.
    EXPECT_EQ(int32_t(summary->m_LabelChiStat.m_nUserValue), 110);
    // The row's own stats give this range, 6 + 2 + 1 = 9 less 4 = 5, where the select panel's bar
    // uses the largest sum of the listed rows and gets 8.
    EXPECT_EQ(summary->m_ProgBarBody.GetMaxValue(), 5);

    summary->OnAccept(nullptr, 1);
    // The fade's clock starts 0.1 s in, so it ends 1.9 s after Accept.
    RunFrames(1.7f);
    EXPECT_TRUE(m_host.m_requests.empty());
    RunFrames(0.4f);
    // Comparing the whole list also proves that the request is made once and not again on each
    // frame after the fade.
    ASSERT_EQ(m_host.m_requests, std::vector<int32_t>{3});
    const CNewGameChoice& choice = m_host.m_newGame;
    EXPECT_STREQ(choice.m_sName.CStr(), "Ama");
    // 12, 1 and 6 are row b's Appearance, Female and Body cells, and the health is the figure the
    // summary showed.
    EXPECT_EQ(choice.m_nCharacter, 12);
    EXPECT_EQ(choice.m_nCharacterFlag, 1);
    EXPECT_EQ(choice.m_nHealth, 160);
    EXPECT_EQ(choice.m_nLook0, 6);
    EXPECT_NE(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelCharacterSelect), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelCharacterSummary), nullptr);
}

} // namespace
