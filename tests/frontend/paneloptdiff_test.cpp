// The difficulty and feedback option pages: stepping and wrapping values, the Vesk Master rule and its
// messages, and what Accept stores.
#include "frontend/paneloptdiff.h"
#include "frontend/paneloptfeed.h"
#include "frontend/paneloptions.h"

#include "optiontest_fixture.h"

namespace
{
using namespace optiontest;

// Exercises two option pages, difficulty and feedback, by seeding m_options, opening the page and
// sending it row and button events. Both pages edit a working copy that reaches the stored
// settings only through Accept, so the tests compare page values with GetOptionSettings. The
// difficulty tests centre on combat level 3, which can be stepped to but not accepted in an
// ordinary game and cannot be left in a Vesk Master game. Refusals are observed as message boxes,
// which have to be dismissed before the next action is judged.
class DifficultyPageTest : public OptionPageTest
{
protected:
    CPanelOptDiff* Open() { return Gui().NewPanelAs<CPanelOptDiff>(CPanelOptions::kPanelDifficulty); }
    // A fresh press of left (-1) or right (1) on a row.
    static void Press(CPanelOptDiff* page, int32_t row, int32_t direction)
    {
        page->m_ListBoxLabels.SelectItem(row, false);
        page->HandleInputEvent(direction < 0 ? 18 : 22, direction);
    }
};

TEST_F(DifficultyPageTest, ValuesWrapAtBothEnds)
{
    struct Case
    {
        int32_t row;
        int32_t start;
        int32_t direction;
        int32_t expected;
    };
    // Combat has four levels, 0 to 3, and minigames three, 0 to 2. Stepping left from 0 therefore
    // gives 3 on row 0 but 2 on row 1.
    const Case cases[] = {{0, 0, -1, 3}, {0, 3, 1, 0}, {1, 2, 1, 0}, {1, 0, -1, 2}};
    for (const Case& c : cases)
    {
        // The row that is not under test is set to 1, so no case inherits the value left by the
        // one before it.
        m_options.m_Options.nCombatDifficulty = c.row == 0 ? c.start : 1;
        m_options.m_Options.nMinigameDifficulty = c.row == 1 ? c.start : 1;
        CPanelOptDiff* page = Open();
        ASSERT_NE(page, nullptr);
        Press(page, c.row, c.direction);
        EXPECT_EQ(page->GetValue(c.row), c.expected) << c.row << " " << c.start;
        Gui().DeletePanel(CPanelOptions::kPanelDifficulty);
        Gui().Draw(0.0f);
    }
}

TEST_F(DifficultyPageTest, VeskMasterOutsideSuchAGameDimsAcceptAndAcceptExplains)
{
    // The manual-saves flag changes only the wording: it selects 130283 instead of 130202 for the
    // description and 130285 instead of 130286 for the box. The rule itself is expected to hold
    // both ways.
    for (bool saves : {false, true})
    {
        m_options.m_bManualSaves = saves;
        CPanelOptDiff* page = Open();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->IsAcceptDimmed());
        Press(page, 0, -1);
        // The row opens on 1, so two steps left go 1, 0, 3 and reach the top level through the
        // wrap.
        Press(page, 0, -1);
        ASSERT_EQ(page->GetValue(0), 3);
        EXPECT_TRUE(page->IsAcceptDimmed());
        EXPECT_FLOAT_EQ(page->GetValueLabel(0)->GetText().GetAlpha(), 0.3f);
        EXPECT_EQ(page->m_LabelDesc.GetText().GetProps().m_nStrRef, saves ? 130283 : 130202);
        page->m_ButtonAccept.HandleInputEvent(5, 1);
        EXPECT_EQ(BoxMessage(), saves ? 130285 : 130286);
        EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelDifficulty), page) << "the page stays open";
        DismissBox();

        // Back to a level that can be chosen: Accept is bright again and stores it.
        Press(page, 0, 1);
        Press(page, 0, 1);
        // Three steps right go 3, 0, 1, 2. The stop on 2 matters, since a different level from the
        // initial 1 proves that Accept stored something.
        Press(page, 0, 1);
        EXPECT_FALSE(page->IsAcceptDimmed());
        EXPECT_FLOAT_EQ(page->GetValueLabel(0)->GetText().GetAlpha(), 1.0f);
        page->m_ButtonAccept.HandleInputEvent(5, 1);
        Gui().Draw(0.0f);
        EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelDifficulty), nullptr);
        EXPECT_EQ(m_options.GetOptionSettings().nCombatDifficulty, 2);
        EXPECT_EQ(m_options.m_nMinCombat, 2);
        // Accept has stored 2. Without this reset, the second pass would open on 2 and its two
        // left presses would end on 0 instead of 3.
        m_options.m_Options.nCombatDifficulty = 1;
        Gui().DeletePanel(kPanelOptions);
        Gui().Draw(0.0f);
    }
}

TEST_F(DifficultyPageTest, InAVeskMasterGameEveryChangeIsRefused)
{
    // The flag and the matching level are set before Open, so the page starts out in the locked
    // state.
    m_options.m_bVeskMaster = true;
    m_options.m_Options.nCombatDifficulty = 3;
    CPanelOptDiff* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsAcceptDimmed());
    // Accept is dimmed but the level's own text is not. In an ordinary game the same level 3 is
    // drawn at 0.3, because there it cannot be chosen.
    EXPECT_FLOAT_EQ(page->GetValueLabel(0)->GetText().GetAlpha(), 1.0f);
    // The four ways to change or store something, kept as callables so that one loop can demand
    // the same refusal from each. They share the one open page, so a change let through by an
    // early action would also fail the later checks.
    const std::function<void()> actions[] = {
        [&] { Press(page, 0, -1); },
        [&] { Press(page, 1, 1); },
        [&] { page->m_ButtonDefault.HandleInputEvent(5, 1); },
        [&] { page->m_ButtonAccept.HandleInputEvent(5, 1); },
    };
    for (const auto& action : actions)
    {
        action();
        EXPECT_EQ(BoxMessage(), 130282);
        // The box is closed on each pass, so the next message read belongs to the next action and
        // not to this one.
        DismissBox();
        EXPECT_EQ(page->GetValue(0), 3);
        EXPECT_EQ(page->GetValue(1), 1);
    }
    // Still -1, so the refused Accept passed no combat level on. A successful Accept leaves the
    // chosen level here.
    EXPECT_EQ(m_options.m_nMinCombat, -1);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelDifficulty), page);
}

TEST_F(DifficultyPageTest, AStoredMinigameLevelAboveTheRangeShowsAsTheHighest)
{
    // The minigame row ends at 2, so a stored 3 is shown as 2, together with that level's text.
    m_options.m_Options.nMinigameDifficulty = 3;
    CPanelOptDiff* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetValue(1), 2);
    EXPECT_EQ(page->GetValueLabel(1)->GetText().GetProps().m_nStrRef, 162);
}

TEST_F(DifficultyPageTest, CancelAsksOnlyWhenARowDiffers)
{
    CPanelOptDiff* page = Open();
    ASSERT_NE(page, nullptr);
    // The combat row on Vesk Master is no difference: it is never stored.
    Press(page, 0, -1);
    // Second step of 1, 0, 3. The row now differs from the stored 1, yet closing must not ask.
    Press(page, 0, -1);
    page->HandleInputEvent(6, 1);
    EXPECT_EQ(Box(), nullptr);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelDifficulty), nullptr);

    page = Open();
    ASSERT_NE(page, nullptr);
    // Moves the minigame row from 1 to 2, a change that Accept could store, so this time Cancel
    // has something to lose.
    Press(page, 1, 1);
    page->HandleInputEvent(6, 1);
    EXPECT_EQ(BoxMessage(), CPanelOptions::kDiscardStrRef);
    // OK confirms the discard: the page closes and the stored level is still 1, although the row
    // stood on 2.
    Box()->GetOkButton().HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelDifficulty), nullptr);
    EXPECT_EQ(m_options.GetOptionSettings().nMinigameDifficulty, 1);
}

// Values from a settings file edited by hand: each shows as a value of its row, never past its names.
TEST_F(DifficultyPageTest, StoredValuesOutsideTheRowsShowAsValuesOfTheRows)
{
    // Combat values outside 0 to 3 fall back to 1 on either side, so 9 and -4 both show 1, while 3
    // is valid and stays. The minigame row instead goes to its nearest end, so -2 shows 0.
    const std::pair<int32_t, int32_t> cases[] = {{9, 1}, {-4, 1}, {3, 3}};
    for (const auto& [stored, shown] : cases)
    {
        m_options.m_Options.nCombatDifficulty = stored;
        m_options.m_Options.nMinigameDifficulty = -2;
        CPanelOptDiff* page = Open();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetValue(0), shown) << stored;
        EXPECT_EQ(page->GetValue(1), 0);
        Press(page, 0, 1);
        // A step after the correction starts from the shown value, not the stored one: from 0,
        // left wraps to 2, whereas counting on from -2 would give -3.
        Press(page, 1, -1);
        EXPECT_EQ(page->GetValue(1), 2);
        Gui().DeletePanel(CPanelOptions::kPanelDifficulty);
        Gui().Draw(0.0f);
    }
}

class FeedbackPageTest : public OptionPageTest
{
protected:
    CPanelOptFeed* Open() { return Gui().NewPanelAs<CPanelOptFeed>(CPanelOptions::kPanelFeedback); }
};

TEST_F(FeedbackPageTest, TheSubtitleModeCyclesBothWays)
{
    m_options.m_Options.nSubtitles = 0;
    CPanelOptFeed* page = Open();
    ASSERT_NE(page, nullptr);
    page->m_ListBoxLabels.SelectItem(CPanelOptFeed::kSubtitleRow, false);
    std::vector<int32_t> right;
    // Four steps over the four modes visit each once and return to 0, so the second loop starts
    // from the same place as the first.
    for (int i = 0; i < 4; ++i)
    {
        page->HandleInputEvent(22, 1);
        right.push_back(page->GetSubtitleMode());
    }
    EXPECT_EQ(right, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(page->m_LabelSubtitle.GetText().GetProps().m_nStrRef, 77529);
    std::vector<int32_t> left;
    for (int i = 0; i < 4; ++i)
    {
        page->HandleInputEvent(18, -1);
        left.push_back(page->GetSubtitleMode());
    }
    EXPECT_EQ(left, (std::vector<int32_t>{3, 2, 1, 0}));
    // Only a value of -1 or 1 counts as a fresh press. With -3 the mode stays 0; the real press
    // that follows wraps it to 3 and changes the description too.
    page->HandleInputEvent(18, -3);
    EXPECT_EQ(page->GetSubtitleMode(), 0) << "held inputs do not step";
    page->HandleInputEvent(18, -1);
    EXPECT_EQ(page->m_LabelDesc.GetText().GetProps().m_nStrRef, 129159);
}

TEST_F(FeedbackPageTest, WithoutATalkTableOfLanguageZeroThereIsNoGoreAndAcceptStoresNone)
{
    // Gore is stored as on, so the 0 found after Accept must come from the page and not from the
    // seed.
    m_options.m_Options.bGore = 1;
    m_options.m_Options.bRumble = 1;
    CPanelOptFeed* page = Open();
    ASSERT_NE(page, nullptr);
    // With the gore row absent two rows remain, and the rumble check is found at index 0.
    EXPECT_EQ(page->GetRowCount(), 2);
    EXPECT_EQ(page->GetCheck(0)->GetText().GetProps().m_nStrRef, 147);
    page->m_ListBoxLabels.SelectItem(CPanelOptFeed::kRumbleRow, false);
    // On a check row a step flips the state, and the caption follows it: 147 when on, 148 when
    // off.
    page->HandleInputEvent(22, 1);
    EXPECT_FALSE(page->GetCheck(0)->IsSelected());
    EXPECT_EQ(page->GetCheck(0)->GetText().GetProps().m_nStrRef, 148);
    EXPECT_EQ(m_options.GetOptionSettings().bRumble, 1) << "nothing is stored before Accept";
    page->m_ButtonAccept.HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    const COptionSettings stored = m_options.GetOptionSettings();
    EXPECT_EQ(stored.bRumble, 0);
    EXPECT_EQ(stored.bGore, 0);
    // Nothing touched the subtitle row, so Accept writes back the mode that the page already had.
    EXPECT_EQ(stored.nSubtitles, 2);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelFeedback), nullptr);
}

TEST_F(FeedbackPageTest, AClickedCheckShowsItsNewStateAndAStoredModeOutOfRangeShowsTheDefault)
{
    // The modes run from 0 to 3, so 7 is replaced by the default mode instead of being brought to
    // the nearest end.
    m_options.m_Options.nSubtitles = 7;
    CPanelOptFeed* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetSubtitleMode(), CPanelOptFeed::kDefaultSubtitles);
    EXPECT_EQ(page->m_LabelSubtitle.GetText().GetProps().m_nStrRef, 129154);
    CGuiCheckButton* rumble = page->GetCheck(CPanelOptFeed::kRumbleRow);
    ASSERT_TRUE(rumble->IsSelected());
    // Sent straight to the check button as a mouse event, past the page's row handling, so the
    // caption has to follow a click as well as a step.
    rumble->HandleInputEvent(41, GuiMouseValue());
    EXPECT_FALSE(rumble->IsSelected());
    EXPECT_EQ(rumble->GetText().GetProps().m_nStrRef, 148);
}

} // namespace
