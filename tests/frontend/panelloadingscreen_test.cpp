// The loading screen: hint choice and rotation, background rows, the movie list with its fallback, and
// the small loading bar's timed close.
#include "frontend/panelloadingscreen.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <cctype>
#include <map>

namespace
{
using namespace frontendtest;

// A loading screen whose movie player is scripted: the names that open, and frames each plays for.
class ScriptedLoadingScreen : public CPanelLoadingScreen
{
public:
    // The tests pass a null manager, so such a screen belongs to the test, which draws and
    // finishes it by hand.
    explicit ScriptedLoadingScreen(CGuiManager* manager) : CPanelLoadingScreen(manager, false) {}

    // Keyed by lower-case movie name, with the value PlayMovie is to return. A name not listed
    // gives 0, a movie that does not open.
    std::map<std::string, int> m_results;
    // Records every attempt in order, failed ones included, which is how the fallback is seen.
    std::vector<std::string> m_tried;
    int m_nFramesLeft = 0;
    int m_nFramesPerMovie = 3;

protected:
    int PlayMovie(const char* name) override
    {
        // The name is lowered before the lookup, so the tests need not care in which case the
        // panel hands it over.
        std::string lower(name);
        // tolower takes the value of an unsigned char; a negative plain char would be out of its
        // range.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        m_tried.push_back(lower);
        const auto it = m_results.find(lower);
        const int result = it == m_results.end() ? 0 : it->second;
        // Only -1 counts as started and sets the frame count. With any other result IsMoviePlaying
        // stays as it was.
        if (result == -1)
            m_nFramesLeft = m_nFramesPerMovie;
        return result;
    }
    bool IsMoviePlaying() override { return m_nFramesLeft > 0; }
    void StepMovie(float) override { --m_nFramesLeft; }
    void StopMovie() override { m_nFramesLeft = 0; }
    // No skip is ever reported, so a scripted movie ends when its frames run out or StopMovie is
    // called.
    bool MovieSkipFlagsSet() override { return false; }
    int MovieContinue() override { return 1; }
};

// Gives each hint table its own range of numbers: 10 to 13 general, 20 and 21 technical, 30 and 31
// for the area. The hint number alone then tells which table, row and column it was taken from.
// The tables are written in SetUp, before a test makes its screen.
class LoadingScreenTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        vesktest::TwoDATable general;
        general.columns = {"Chapter1", "Chapter2"};
        general.Row({"10", "12"}).Row({"11", "13"});
        PutTable("hintsgeneral", general);
        vesktest::TwoDATable tech;
        tech.columns = {"StrRef"};
        tech.Row({"20"}).Row({"21"});
        PutTable("hintstech", tech);
        vesktest::TwoDATable area;
        // The area table is looked up by row label and has one column per hint, where the general
        // table has one column per chapter and one row per hint.
        area.columns = {"Hint0", "Hint1"};
        area.rowLabels = {"ar_duskmarsh"};
        area.cells = {{"30", "31"}};
        PutTable("hintsarea", area);
        // Group 1 has row 0 alone, group 2 has rows 1 and 2, and no row is of group 7; the
        // background test uses all three situations.
        vesktest::TwoDATable screens;
        screens.columns = {"Label", "Image", "Group"};
        screens.Row({"Dusk", "load_dusk", "1"}).Row({"Marsh", "load_marsh", "2"}).Row({"Fen", "load_fen", "2"});
        PutTable("loadscreen", screens);
    }

    CPanelLoadingScreen* Open() { return Gui().NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen); }
};

TEST_F(LoadingScreenTest, AnOverrideHintShowsOnceThenAreaAndGeneralHintsFollow)
{
    m_host.m_nHintOverride = 5000;
    CPanelLoadingScreen* panel = Open();
    ASSERT_NE(panel, nullptr);
    // A hint of -1 leaves the choice to the panel; a number, as in the rotation test, is shown as
    // given.
    panel->SetLoadHint(-1, 0);
    EXPECT_EQ(panel->m_nHint, 5000);
    EXPECT_EQ(panel->m_lLoadHint.GetText().GetProps().m_nStrRef, 5000);
    // Showing the override sets it back to -1, so the next call falls through to the tables.
    EXPECT_EQ(m_host.m_nHintOverride, -1);
    EXPECT_FALSE(panel->m_lLoading.IsVisible());

    // No area row: general hints of the chapter's column, row HintNum; a missing row starts over at row 0.
    m_host.m_nChapter = 2;
    panel->SetLoadHint(-1, 0);
    // Chapter 2 is the second column, and its row 0 holds 12. The row counter then moves on to 1.
    EXPECT_EQ(panel->m_nHint, 12);
    EXPECT_EQ(m_host.m_nHintNum, 1);
    m_host.m_nHintNum = 7;
    panel->SetLoadHint(-1, 0);
    EXPECT_EQ(panel->m_nHint, 12);
    // The counter goes on from the row really used: 1 after row 0, not 8 after the missing row 7.
    EXPECT_EQ(m_host.m_nHintNum, 1);
    // Chapter 0 reads column 0.
    m_host.m_nChapter = 0;
    panel->SetLoadHint(-1, 0);
    // The counter still stands at 1 from the step before, so this is row 1 of the first column.
    EXPECT_EQ(panel->m_nHint, 11);

    // An area with hints: its columns in turn, recorded as used.
    panel->m_sAreaName = "AR_DUSKMARSH";
    panel->m_nHintCounter = 1;
    panel->SetLoadHint(-1, 0);
    // The area name is in upper case and the row label in lower case, so the match ignores case.
    // Counter 1 picks the second column, 31, although general hints are there too.
    EXPECT_EQ(panel->m_nHint, 31);
    EXPECT_EQ(m_host.m_nAreaHintsUsed, 1);
    EXPECT_EQ(panel->m_nHintCounter, 2);
}

TEST_F(LoadingScreenTest, TechnicalHintsCycleAndRotateEveryTenSecondsOnlyWithACampaign)
{
    CPanelLoadingScreen* panel = Open();
    ASSERT_NE(panel, nullptr);
    m_host.m_nTechCounter = 3;
    // The counter is taken modulo the two rows: 3 gives row 1, which is 21. What is stored is that
    // row plus one, so 2 and not 4, and the options are saved once to keep it.
    EXPECT_EQ(panel->ChooseHint(1), 21);
    EXPECT_EQ(m_host.m_nTechCounter, 2);
    EXPECT_EQ(m_host.m_nOptionSaves, 1);

    // Setting a hint starts the ten seconds. They are measured on the clock AdvanceMs moves, not
    // on the time passed to Update: 9000 ms is too early, 10001 ms is enough, while the Update
    // calls add up to just 0.2 s.
    panel->SetLoadHint(10, 0);
    AdvanceMs(9000);
    panel->Update(0.1f);
    EXPECT_EQ(panel->m_nHint, 10);
    AdvanceMs(1001);
    panel->Update(0.1f);
    EXPECT_EQ(panel->m_nHint, 20) << "counter 2 of a two-row table is row 0";

    // Twice the interval passes here. A rotation would have gone on to row 1, hint 21, so the
    // unchanged 20 shows that it is off.
    m_host.m_bCampaign = false;
    AdvanceMs(20000);
    panel->Update(0.1f);
    EXPECT_EQ(panel->m_nHint, 20);
}

TEST_F(LoadingScreenTest, BackgroundsComeFromTheirRowOrGroupAndAMissingGroupChangesNothing)
{
    CPanelLoadingScreen* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SetBackgroundByRow(0);
    EXPECT_TRUE(panel->GetBackgroundPicture().CompareNoCase(CQorString("load_dusk")));
    // No row is of group 7, so both the row and the picture of the call before must stay.
    panel->SetLoadBackground(7);
    EXPECT_EQ(panel->m_nBackgroundRow, 0);
    EXPECT_TRUE(panel->GetBackgroundPicture().CompareNoCase(CQorString("load_dusk")));
    // Group 2 has two rows and the test does not rely on which is picked, so it asks several times
    // and accepts either.
    for (int i = 0; i < 8; ++i)
    {
        panel->SetLoadBackground(2);
        EXPECT_TRUE(panel->m_nBackgroundRow == 1 || panel->m_nBackgroundRow == 2);
    }
    // The step function is static and takes the screen as an argument; it has to accept null, when
    // no screen is up.
    CPanelLoadingScreen::StepProgress(nullptr);
    panel->SetProgressRange(2);
    CPanelLoadingScreen::StepProgress(panel);
    CPanelLoadingScreen::StepProgress(panel);
    CPanelLoadingScreen::StepProgress(panel);
    // Three steps in a range of 2 stop at 2.
    EXPECT_EQ(panel->GetProgress(), 2);
}

TEST_F(LoadingScreenTest, AMissingMovieFallsBackToQuickbinkAndWithBothMissingItsScriptIsDropped)
{
    struct Case
    {
        bool quickbinkOpens;
        std::vector<std::string> tried;
        std::vector<std::string> scriptsRun;
    };
    const Case cases[] = {
        {true, {"intro", "quickbink"}, {"K_AFTER"}},
        {false, {"intro", "quickbink"}, {}},
    };
    for (const Case& c : cases)
    {
        m_host.m_scripts.clear();
        ScriptedLoadingScreen panel(nullptr);
        // "intro" is given no result in either round, so it never opens; the rounds differ just in
        // whether its replacement does.
        if (c.quickbinkOpens)
            panel.m_results["quickbink"] = -1;
        panel.AddMovie(CResRef("intro"));
        panel.AddCompletionScript(CResRef("k_after"));
        // The first frame switches the movie mode on, tells the host and hides the bar, but opens
        // nothing yet.
        panel.Draw(0.03f);
        EXPECT_TRUE(panel.IsMovieModeOn());
        EXPECT_EQ(m_host.m_bLoadingMovie, 1);
        EXPECT_FALSE(panel.m_ProgressBarMain.IsVisible());
        // The second frame opens the movie. When "intro" fails, "quickbink" is tried within the
        // same frame.
        panel.Draw(0.03f);
        EXPECT_EQ(panel.m_tried, c.tried);
        if (c.quickbinkOpens)
            EXPECT_EQ(panel.GetMovieCount(), 1);
        else
        {
            // The completion script leaves the queue together with its movie. Were it kept, Finish
            // would run a script for a movie that was never shown.
            EXPECT_EQ(panel.GetMovieCount(), 0);
            EXPECT_EQ(panel.GetCompletionScriptCount(), 0);
            EXPECT_TRUE(panel.m_ProgressBarMain.IsVisible());
        }
        // Finish plays what is left and then runs the script; the name is recorded in upper case
        // though it was queued in lower case.
        panel.Finish();
        EXPECT_EQ(m_host.m_scripts, c.scriptsRun);
        EXPECT_EQ(m_host.m_bLoadingMovie, 0);
        EXPECT_FALSE(panel.IsMovieModeOn());
    }
}

TEST_F(LoadingScreenTest, DeletingTheScreenPlaysItsMovieToTheEndFirst)
{
    auto panel = std::make_unique<ScriptedLoadingScreen>(nullptr);
    panel->m_results["logo"] = -1;
    panel->m_nFramesPerMovie = 5;
    panel->AddMovie(CResRef("logo"));
    panel->Draw(0.03f);
    panel->Draw(0.03f);
    ASSERT_EQ(panel->m_tried, std::vector<std::string>{"logo"});
    // Read after the two ordinary frames, so the difference counts just the frames that Finish
    // draws.
    const int before = m_host.m_nLoadingFrames;
    panel->Finish();
    EXPECT_GE(m_host.m_nLoadingFrames - before, 5) << "one forced frame and one per movie frame";
    EXPECT_TRUE(panel->IsCloseRequested());
    EXPECT_EQ(panel->GetMovieCount(), 0);
}

// A movie played behind a fresh loading screen: one frame starts the movie mode, and the close that follows
// at once still opens and plays the movie.
TEST_F(LoadingScreenTest, ClosingTheScreenAfterItsFirstFrameStillPlaysItsMovie)
{
    auto panel = std::make_unique<ScriptedLoadingScreen>(nullptr);
    panel->m_results["fenarrive"] = -1;
    panel->m_nFramesPerMovie = 5;
    panel->AddMovie(CResRef("fenarrive"));
    panel->Draw(0.03f);
    ASSERT_TRUE(panel->IsMovieModeOn());
    ASSERT_TRUE(panel->m_tried.empty()) << "the first frame only starts the movie mode";
    const int before = m_host.m_nLoadingFrames;
    // The movie has not been opened at this point, so Finish must open it as well as play it out.
    panel->Finish();
    EXPECT_EQ(panel->m_tried, std::vector<std::string>{"fenarrive"});
    EXPECT_GE(m_host.m_nLoadingFrames - before, 5) << "the movie played to its end";
    EXPECT_EQ(panel->GetMovieCount(), 0);
    EXPECT_EQ(m_host.m_bLoadingMovie, 0);
}

// A movie queued on a screen that is already up and then closed before another loading frame (an area's start
// script while the area loads): the close still plays it, and its completion script runs after it.
TEST_F(LoadingScreenTest, AMovieQueuedAfterTheLastFramePlaysWhenTheScreenCloses)
{
    auto panel = std::make_unique<ScriptedLoadingScreen>(nullptr);
    panel->m_results["fenarrive"] = -1;
    panel->m_nFramesPerMovie = 5;
    // A frame with an empty queue leaves the movie mode off, so the close below has to start it by
    // itself.
    panel->Draw(0.03f);
    ASSERT_FALSE(panel->IsMovieModeOn());
    panel->AddMovie(CResRef("fenarrive"));
    panel->AddCompletionScript(CResRef("k_after"));
    const int before = m_host.m_nLoadingFrames;
    // This goes through the hook that runs before a deletion, where the tests above call Finish
    // directly.
    panel->BeforeDelete();
    EXPECT_EQ(panel->m_tried, std::vector<std::string>{"fenarrive"});
    EXPECT_GE(m_host.m_nLoadingFrames - before, 5) << "the movie played to its end";
    EXPECT_EQ(panel->GetMovieCount(), 0);
    EXPECT_EQ(m_host.m_scripts, std::vector<std::string>{"K_AFTER"});
    EXPECT_EQ(m_host.m_bLoadingMovie, 0);
    EXPECT_FALSE(panel->IsMovieModeOn());

    // A screen with nothing queued closes without a movie.
    auto empty = std::make_unique<ScriptedLoadingScreen>(nullptr);
    empty->BeforeDelete();
    EXPECT_TRUE(empty->m_tried.empty());
    EXPECT_TRUE(empty->IsCloseRequested());
}

TEST_F(LoadingScreenTest, TheSmallLoadingBarFillsAndClosesOneSecondAfterItIsFull)
{
    auto* bar = Gui().NewPanelAs<CPanelHideLoad>(kPanelHideLoad);
    ASSERT_NE(bar, nullptr);
    bar->SetProgress(1.5f, 1);
    EXPECT_EQ(bar->m_pbMain.GetValue(), bar->m_pbMain.GetMaxValue());
    // The close time is the fill time plus the hold: 1.5 + 1 = 2.5 s. The bar's value is at its
    // maximum as soon as the call returns.
    EXPECT_NEAR(bar->GetCloseIn(), 2.5f, 1e-4f);
    // 2.4 s leaves the bar a tenth of a second; the 0.2 s after it pass the 2.5 s mark. From then
    // on the bar pointer must not be used.
    RunFrames(2.4f);
    EXPECT_EQ(Gui().GetPanel(kPanelHideLoad), bar);
    RunFrames(0.2f);
    EXPECT_EQ(Gui().GetPanel(kPanelHideLoad), nullptr);
}

} // namespace
