// The story and help panels: narration pages that cannot be dismissed and their colours, splash slides
// timed in frames and skipped only where allowed, the text box standing on the HUD, and the tutorial's
// blinking "continue".
#include "gui/guipanelmanager.h"
#include "gui/panelchapnarration.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "screens/panelsplash.h"
#include "screens/paneltexttwoimage.h"
#include "screens/paneltutorial.h"

#include "app/gamepanels.h"
#include "gui/guitest_fixture.h"
#include "sound/qorsound.h"
#include "support/soundinstall.h"
#include "support/twodabuilder.h"

namespace
{
using namespace guitest;

// Stands in for the application and holds time still: the frame counter and frame time change only
// when a test writes them, so a slide's length can be checked to the frame. Returning to the menus
// just adds to a counter, which lets the tests tell one return from two.
class StoryApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 1; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    float GetFrameTime() const override { return m_fFrameTime; }
    uint64_t GetFrameCounter() const override { return m_nFrame; }
    void ReturnToMenus() override { ++m_nReturns; }

    float m_fFrameTime = 0.02f;
    // Starts above zero, so the tests compare a slide's end with the current frame, as in 1150 -
    // 1000 = 150, and not with a bare length.
    uint64_t m_nFrame = 1000;
    int32_t m_nReturns = 0;
};

class StoryPanelTest : public GuiTest
{
protected:
    // The base fixture comes up first, then the panel makers that NewPanel depends on, and last
    // the hub pointers through which the panels reach this application and manager.
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        GameObjectServices::Hub().m_pApplication = &m_app;
        GameObjectServices::Hub().m_pGuiManager = &m_gui;
    }
    // The hub keeps raw pointers into this fixture object, and each test gets a fresh one. They
    // are cleared before the base goes down so that none is left dangling for the next test.
    void TearDown() override
    {
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        GameObjectServices::Hub().m_pApplication = nullptr;
        GuiTest::TearDown();
    }
    // Call this before building the panel that reads the table. The directory is taken out and
    // added again after the file is written, so that the resource manager takes it up with the new
    // table in it.
    void PutTable(const std::string& name, const vesktest::TwoDATable& table)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name + ".2da"), vesktest::Build2DAText(table));
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
    void Controls(const char* name, const CGuiRect& rect, std::initializer_list<std::pair<const char*, CGuiRect>> tags)
    {
        // The tags are copied into owned strings because an initializer_list does not own its
        // elements. The lambda captures this copy and depends on nothing of the caller's.
        std::vector<std::pair<std::string, CGuiRect>> list;
        for (const auto& tag : tags)
            list.emplace_back(tag.first, tag.second);
        PutLayout(name, [list, rect](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, rect);
            CResList controls;
            gff.AddListField(&controls, &top, "CONTROLS");
            // Ids follow the order of the tags, from 0: in the tutorial layout LabelContinue gets
            // 0 and LabelImage 1.
            int32_t id = 0;
            for (const auto& tag : list)
                AddControl(gff, controls, tag.first.c_str(), id++, tag.second);
        });
    }

    StoryApplication m_app;
    CGuiPanelManager m_gui;
};

TEST_F(StoryPanelTest, ANarrationPageWithoutDoneIgnoresEveryInputAndPagesTakeTheirColours)
{
    Controls("chapscreen", {0, 0, 640, 480},
             {{"ButtonDone", {500, 440, 100, 24}},
              {"ListBoxText", {20, 60, 600, 100}},
              {"TitleLabel", {20, 20, 600, 30}},
              {"LabelText", {0, 0, 580, 20}}});
    CNarrationPage locked;
    locked.m_Layout = "chapscreen";
    locked.m_bDoneAllowed = 0;
    CNarrationPage next;
    next.m_bTextColourUsed = 1;
    next.m_vTextColour = Vector(1.0f, 0.5f, 0.0f);
    next.m_nAlignment = 1;
    m_gui.ShowChapterNarrationPage(locked);
    // The locked page is already showing, so this one has to wait in the queue. The count of 1
    // below is this page.
    m_gui.ShowChapterNarrationPage(next);
    auto* narration = dynamic_cast<CPanelChapNarration*>(m_gui.GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(narration, nullptr);
    EXPECT_EQ(narration->GetTextList().GetListFlags() & 0x8000u, 0x8000u);
    // The page is locked, so each of these events, although sent with value 1 as a press, must
    // leave both the current page and the queue as they were.
    for (int32_t event : {5, 6, 37})
        narration->HandleInputEvent(event, 1);
    EXPECT_EQ(narration->GetQueuedCount(), 1u) << "the locked page stays";
    EXPECT_EQ(narration->GetCurrentPage().m_bDoneAllowed, 0);

    // The same with Done allowed turns to the queued page, which takes its text colour and alignment.
    const_cast<CNarrationPage&>(narration->GetCurrentPage()).m_bDoneAllowed = 1;
    // Event 6 was ignored a moment ago, so the turn comes from the changed Done flag alone. The
    // queue drops from 1 to 0, and the flag read next is the one set on the second page.
    narration->HandleInputEvent(6, 1);
    EXPECT_EQ(narration->GetQueuedCount(), 0u);
    EXPECT_EQ(narration->GetCurrentPage().m_bTextColourUsed, 1);
}

// The page text comes with its tokens expanded, for gender 0 when there is no player.
TEST_F(StoryPanelTest, ANarrationPageFetchesItsTextWithTokensForThePlayersGender)
{
    Controls("chapscreen", {0, 0, 640, 480},
             {{"ButtonDone", {500, 440, 100, 24}},
              {"ListBoxText", {20, 60, 600, 100}},
              {"TitleLabel", {20, 20, 600, 30}},
              {"LabelText", {0, 0, 580, 20}}});
    m_talk.m_texts[4100] = "The marsh waits";
    // Sets a gender other than the expected one first. The 0 found below must then have been set
    // while the page was fetched, and cannot be a leftover.
    m_talk.SetGender(1);
    CNarrationPage page;
    page.m_Layout = "chapscreen";
    page.m_nTextStrRef = 4100;
    m_gui.ShowChapterNarrationPage(page);
    auto* narration = dynamic_cast<CPanelChapNarration*>(m_gui.GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(narration, nullptr);
    EXPECT_EQ(m_talk.m_nLastParse, 1);
    EXPECT_EQ(m_talk.m_nLastGender, 0);
    EXPECT_STREQ(narration->GetPageLabel().GetText().GetProps().m_sText.CStr(), "The marsh waits");
}

TEST_F(StoryPanelTest, SplashSlidesLastTheirSecondsInFramesAndOnlySkippableOnesCanBeSkipped)
{
    vesktest::TwoDATable slides;
    slides.columns = {"Image", "Seconds", "Skip"};
    slides.Row({"sp_one", "3", "0"}).Row({"sp_two", "3", "1"}).Row({"sp_three", "5", "0"});
    PutTable("sp_slides", slides);
    struct Case
    {
        float frameTime;
        uint64_t frames;
    };
    // A slide's frames are its seconds divided by the frame time: 3 / 0.02 = 150 and 3 / 0.05 =
    // 60. The frame time is read when the splash is built, so it has to be set before the
    // constructor.
    for (const Case& c : {Case{0.02f, 150}, Case{0.05f, 60}})
    {
        m_app.m_fFrameTime = c.frameTime;
        CPanelSplash splash(&m_gui, "sp_slides");
        EXPECT_EQ(splash.GetSlideEnd() - m_app.m_nFrame, c.frames);
    }

    m_app.m_fFrameTime = 0.05f;
    CPanelSplash splash(&m_gui, "sp_slides");
    EXPECT_STRCASEEQ(splash.GetImage().CStr(), "sp_one");
    splash.HandleInputEvent(5, 1);
    EXPECT_EQ(splash.GetSlide(), 0) << "not skippable";
    // The first slide has 60 frames, so 61 puts the counter past its end. The slide changes in
    // Draw, not when the counter moves.
    m_app.m_nFrame += 61;
    splash.Draw(0.05f);
    ASSERT_EQ(splash.GetSlide(), 1);
    // The second row has Skip 1, so the input moves on at once, with no Draw and no frame passing.
    // The last slide therefore starts at the current frame.
    splash.HandleInputEvent(9, 1);
    ASSERT_EQ(splash.GetSlide(), 2) << "skipped";
    // The last slide runs 100 frames; the music fades from 80 frames before its end on, once.
    m_app.m_nFrame += 19;
    // 19 of the 100 frames are gone and 81 are left, one too many for the fade.
    splash.Draw(0.05f);
    EXPECT_EQ(splash.HasFadedMusic(), 0);
    // Now 79 frames are left, so the next Draw has to start the fade.
    m_app.m_nFrame += 2;
    splash.Draw(0.05f);
    EXPECT_EQ(splash.HasFadedMusic(), 1);
    EXPECT_EQ(m_app.m_nReturns, 0);
    // 121 frames into a slide of 100, the end is passed and there is no further row to show.
    m_app.m_nFrame += 100;
    splash.Draw(0.05f);
    EXPECT_EQ(m_app.m_nReturns, 1) << "after the last slide, back to the menus";
    EXPECT_STRCASEEQ(splash.GetImage().CStr(), "sp_three") << "the last picture stays";
    splash.Draw(0.05f);
    EXPECT_EQ(m_app.m_nReturns, 1) << "once";

    // The return is counted in the constructor, without any Draw, and comes on top of the first
    // splash's one.
    CPanelSplash none(&m_gui, "sp_missing");
    EXPECT_EQ(m_app.m_nReturns, 2) << "no rows: back to the menus at once";
}

// The effects the splash pauses play again once it goes: pausing them once more on the way out would keep
// them paused for good.
TEST_F(StoryPanelTest, ASplashPausesTheEffectsWhileItShowsAndResumesThemAfter)
{
    // The sound files must exist before the manager starts. The test stops if sound is off, as the
    // pause counts would then prove nothing.
    vesktest::WriteOneClickSoundInstall();
    vesktest::ScopedSoundManager sound;
    ASSERT_TRUE(sound->IsOn());
    {
        // A table without rows is enough here, because the pause does not depend on a slide. The
        // inner block ends the splash's life, and its destructor has to bring the count from 1
        // back to 0.
        CPanelSplash splash(&m_gui, "sp_missing");
        EXPECT_EQ(sound->GetPauseCount(), 1);
    }
    EXPECT_EQ(sound->GetPauseCount(), 0);
}

TEST_F(StoryPanelTest, TheTextBoxGrowsUpwardFromTheHudOrFromItsOwnBottom)
{
    // The box spans 300 to 400 and its pictures are 40 and 30 high. Both pictures start at top 0,
    // so any stacking is the work of the box itself.
    Controls("kyv_texttwoimage", {160, 300, 320, 100},
             {{"lImage1", {8, 0, 64, 40}}, {"lImage2", {8, 0, 64, 30}}, {"lText", {80, 0, 232, 20}}});
    CPanelTextTwoImage box(&m_gui);
    EXPECT_FALSE(box.m_lImage1.IsVisible());
    // A text of several lines at lText's 232 units.
    box.SetText("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen", 1);
    // Measured from the control instead of written as a number, so the test does not depend on the
    // font's line height.
    const int32_t height = box.m_lText.GetText().GetTextHeight(232);
    EXPECT_EQ(box.GetExtent(), (CGuiRect{160, 400 - height, 320, height})) << "its own bottom, 400";

    // Visible pictures set a minimum height of 40 + 30 = 70. A text 60 high would give a box from
    // 350 to 420, while a taller text decides the height itself.
    box.m_lImage1.SetVisible(true);
    box.m_lImage2.SetVisible(true);
    auto* selector = new CGuiPanel(&m_gui);
    selector->SetExtent({0, 420, 100, 60});
    m_gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
    // Needed because the pictures and the holder were changed directly, not through the box. The
    // bottom now moves from 400 to the selector's top at 420.
    box.Layout();
    EXPECT_EQ(box.GetExtent(), (CGuiRect{160, 420 - std::max(70, height), 320, std::max(70, height)}));
    EXPECT_EQ(box.m_lImage1.GetExtent().top, 0);
    EXPECT_EQ(box.m_lImage2.GetExtent().top, 40) << "right below the first picture";
    // Empties the holder before the test ends, so that the manager does not keep the selector into
    // teardown.
    m_gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);
}

TEST_F(StoryPanelTest, TheTutorialsContinueStaysLitFiveSecondsThenDimsAndComesBack)
{
    Controls("tutorial", {100, 100, 400, 300}, {{"LabelContinue", {10, 270, 200, 20}}, {"LabelImage", {0, 0, 400, 260}}});
    auto* tutorial = dynamic_cast<CPanelTutorial*>(m_gui.NewPanel(kPanelTutorial));
    ASSERT_NE(tutorial, nullptr);
    CGuiText& text = tutorial->m_LabelContinue.GetText();
    tutorial->m_LabelContinue.Update(4.9f);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f);
    // 4.9 + 0.6 = 5.5 seconds, half a second past the lit time, which is enough to reach the low
    // end of the fade.
    tutorial->m_LabelContinue.Update(0.6f);
    EXPECT_LE(text.GetAlpha(), 0.3f + 1e-4f);
    // No time passes here, so the step from 0.3 to 0.31 is made by PreDraw itself. It lifts the
    // text off its low point, and the next Update carries it up to full.
    tutorial->PreDraw(0.0f);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 0.31f) << "brought back at once";
    tutorial->m_LabelContinue.Update(0.6f);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f);
    // The lit time has to start afresh after the return. Counted on from the earlier 5.5 seconds,
    // the text would already be dimming.
    tutorial->m_LabelContinue.Update(4.0f);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 1.0f) << "lit again for five seconds";

    // The other inputs in these tests send 1; here a 0 closes the panel too. Neither the panel
    // pointer nor the text reference is used after this.
    tutorial->HandleInputEvent(9, 0);
    EXPECT_EQ(m_gui.GetPanel(kPanelTutorial), nullptr) << "any value closes it";
}
} // namespace
