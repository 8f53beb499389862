// The HUD banners and prompts: the unavailable-tab notice's title by game mode and its reason, the hint box's
// fades, the improvised-weapon meter and the style selector it tells, the early-chapter banners that stay
// undrawn while the game is paused, the style-switch banner's release and the help bar by the manager.
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "screens/ingamepanels.h"
#include "screens/paneldisablering.h"
#include "screens/panelfocusmode.h"
#include "screens/panelhelpbar.h"
#include "screens/panelhint.h"
#include "screens/panelimprovweapon.h"
#include "screens/panelstyleswitchbanner.h"

#include "app/gamepanels.h"
#include "gui/guitest_fixture.h"

namespace
{
using namespace guitest;

// Lets a test set the two pause flags and the game mode, which are read at each call; the other
// answers are fixed.
class BannerApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 1; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    bool IsPaused() const override { return m_bPaused; }
    bool IsCombatPaused() const override { return m_bCombatPaused; }
    int32_t GetGameMode() const override { return m_nGameMode; }

    bool m_bPaused = false;
    bool m_bCombatPaused = false;
    int32_t m_nGameMode = 0;
};

// A stand-in for the floating style selector: it only notes what it is told.
class SelectorStandIn : public CGuiPanel
{
public:
    explicit SelectorStandIn(CGuiManager* manager) : CGuiPanel(manager) {}
    // Keeps the whole history instead of the last value, so a test can also see that no extra
    // calls were made.
    void SetImprovisedWeapon(int32_t held) override { m_aTold.push_back(held); }
    std::vector<int32_t> m_aTold;
};

// Each test that needs a layout builds its own from control tags. The service hub gets plain
// pointers to the two members below, so they must be withdrawn before the fixture ends.
class HudBannerTest : public GuiTest
{
protected:
    // A layout of one control per tag, stacked 20 units apart.
    void OneControlLayout(const char* name, std::initializer_list<const char*> tags)
    {
        // The lambda gets its own copy of the tags as strings. The initializer list's array lasts
        // only for this call, so a layout written later could not rely on it.
        std::vector<std::string> names(tags.begin(), tags.end());
        PutLayout(name, [names](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {100, 100, 200, 60});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            int32_t id = 0;
            for (const std::string& tag : names)
            {
                // The id doubles as the position: control 2 starts at y = 40. Four controls reach
                // 80, past the panel's height of 60.
                AddControl(gff, list, tag.c_str(), id, {0, 20 * id, 200, 20});
                ++id;
            }
        });
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        // The hub is filled before any panel is made, because panels read the application as early
        // as their constructors, as the notice does for its title.
        GameObjectServices::Hub().m_pApplication = &m_app;
        GameObjectServices::Hub().m_pGuiManager = &m_gui;
        // The first two are the notice's titles for game modes 0 and 1, and 500 is a reason passed
        // to SetText.
        m_talk.m_texts[114868] = "Not now";
        m_talk.m_texts[117002] = "Not in this game";
        m_talk.m_texts[500] = "Tab closed";
    }
    void TearDown() override
    {
        // Both pointers are cleared while the objects still exist, so the hub is not left pointing
        // into a destroyed fixture.
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        GameObjectServices::Hub().m_pApplication = nullptr;
        GuiTest::TearDown();
    }

    BannerApplication m_app;
    CGuiPanelManager m_gui;
};

TEST_F(HudBannerTest, TheUnavailableTabNoticeTitlesByGameModeAndShowsItsReason)
{
    OneControlLayout("disablering", {"LabelText", "LabelDescription"});
    struct Case
    {
        int32_t gameMode;
        const char* title;
    };
    for (const Case& c : {Case{0, "Not now"}, Case{1, "Not in this game"}})
    {
        // The mode is set before the panel is built and the title is read straight afterwards, so
        // each case needs a new panel.
        m_app.m_nGameMode = c.gameMode;
        CPanelDisableRing ring(&m_gui);
        EXPECT_STREQ(ring.m_LabelText.GetText().GetProps().m_sText.CStr(), c.title);
    }
    CPanelDisableRing ring(&m_gui);
    // The second argument shows or hides the title label; the first picks the description.
    ring.SetText(500, 1);
    EXPECT_STREQ(ring.m_LabelDescription.GetText().GetProps().m_sText.CStr(), "Tab closed");
    EXPECT_TRUE(ring.m_LabelText.IsVisible());
    // While polymorphed the reason is -1: an empty description.
    ring.SetText(-1, 0);
    EXPECT_STREQ(ring.m_LabelDescription.GetText().GetProps().m_sText.CStr(), "");
    EXPECT_FALSE(ring.m_LabelText.IsVisible());
}

TEST_F(HudBannerTest, TheHintFadesItsFourLabelsInAndOut)
{
    OneControlLayout("hint", {"LabelBack", "LabelIcon", "LabelHint", "LabelText"});
    m_talk.m_texts[140507] = "The south post is watched.";
    CPanelHint hint(&m_gui);
    hint.SetTextStrRef(140507);
    EXPECT_STREQ(hint.GetText().CStr(), "The south post is watched.");
    // The fade-in puts keys on all four labels, from alpha 0 to alpha 1.
    hint.Fade(1, 0.75f);
    for (CGuiLabel* label : {&hint.m_LabelBack, &hint.m_LabelIcon, &hint.m_LabelHint, &hint.m_LabelText})
    {
        // An ASSERT, because front() and back() on an empty list would be undefined.
        ASSERT_FALSE(label->GetScheduler().GetAlphaKeys().empty());
        EXPECT_FLOAT_EQ(label->GetScheduler().GetAlphaKeys().front().alpha, 0.0f);
        EXPECT_FLOAT_EQ(label->GetScheduler().GetAlphaKeys().back().alpha, 1.0f);
    }
    // A fade-out is kept behind the fade-in, not in place of it.
    const size_t keys = hint.m_LabelText.GetScheduler().GetAlphaKeys().size();
    // The key count has to grow and the last key has to be 0: a hint told to hide while still
    // appearing first finishes its fade-in.
    hint.Fade(0, 0.75f);
    EXPECT_GT(hint.m_LabelText.GetScheduler().GetAlphaKeys().size(), keys);
    EXPECT_FLOAT_EQ(hint.m_LabelText.GetScheduler().GetAlphaKeys().back().alpha, 0.0f);
}

TEST_F(HudBannerTest, TheImprovisedWeaponMeterCountsItsUsesAndTellsTheStyleSelector)
{
    OneControlLayout("improv_weap", {"LabelIcon", "PBRemain"});
    auto* selector = new SelectorStandIn(&m_gui);
    // The selector has to be in its holder before the meter exists, since the meter's constructor
    // already tells it 1.
    m_gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
    {
        // The inner block ends the meter's life on purpose: its destructor tells the selector 0,
        // which needs the selector still in its holder.
        CPanelImprovWeapon meter(&m_gui);
        EXPECT_EQ(selector->m_aTold, (std::vector<int32_t>{1}));
        meter.Setup("ui_st_palmc", 4242, 3);
        // Compared without regard to case, so the check does not depend on how the resource name
        // stores its letters.
        EXPECT_STRCASEEQ(meter.m_LabelIcon.GetBorder().GetProps().m_Fill.CStr(), "ui_st_palmc");
        // The last argument of Setup is both the maximum and the starting value.
        EXPECT_EQ(meter.m_PBRemain.GetMaxValue(), 3);
        EXPECT_EQ(meter.m_PBRemain.GetValue(), 3);
        // Four steps down from 3 give 2, 1, 0 and 0 again. Adding 2 then gives 2, which shows that
        // the extra step left no hidden debt.
        for (int32_t step : {-1, -1, -1, -1})
            meter.AddRemaining(step);
        EXPECT_EQ(meter.m_PBRemain.GetValue(), 0) << "-1 at 0 keeps 0";
        meter.AddRemaining(2);
        EXPECT_EQ(meter.m_PBRemain.GetValue(), 2);
    }
    // Just the start and the end are reported; Setup and the changes of the count in between tell
    // the selector nothing.
    EXPECT_EQ(selector->m_aTold, (std::vector<int32_t>{1, 0}));
    m_gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);
}

TEST_F(HudBannerTest, TheEarlyChapterBannersAreNotDrawnWhileTheGameIsPaused)
{
    OneControlLayout("e3focusmode", {"LabelText", "labeltexts", "lYText", "lytexts"});
    OneControlLayout("FreeTargetMode", {"LabelText", "labeltexts", "lExit", "lexits"});
    CPanelFocusMode focus(&m_gui);
    CPanelFreeTargetMode free(&m_gui);
    struct Case
    {
        bool paused;
        bool combatPaused;
        int32_t draws;
    };
    // Each pause flag is tried alone, since either one is enough to keep the banners undrawn.
    const Case cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases)
    {
        m_app.m_bPaused = c.paused;
        m_app.m_bCombatPaused = c.combatPaused;
        // The draw counts add up over the cases, so each case compares against the count taken
        // just before its own draw.
        const int32_t focusBefore = focus.GetDrawCount();
        const int32_t freeBefore = free.GetDrawCount();
        focus.Draw(0.1f);
        free.Draw(0.1f);
        EXPECT_EQ(focus.GetDrawCount() - focusBefore, c.draws);
        EXPECT_EQ(free.GetDrawCount() - freeBefore, c.draws);
    }
}

TEST_F(HudBannerTest, TheStyleSwitchBannerClosesOnTheReleaseOfItsInputOnly)
{
    auto* banner = dynamic_cast<CPanelStyleSwitchBanner*>(m_gui.NewPanel(kPanelStyleSwitchBanner));
    ASSERT_NE(banner, nullptr);
    // Value 1 leaves the banner open and value 2 closes it, with the same input number both times.
    banner->HandleInputEvent(24, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelStyleSwitchBanner), banner);
    banner->HandleInputEvent(24, 2);
    EXPECT_EQ(m_gui.GetPanel(kPanelStyleSwitchBanner), nullptr);
    // The banner is read through its pointer after the manager has stopped finding it, so closing
    // must not free the object at once.
    EXPECT_EQ(banner->GetCloseState(), 2);
}

TEST_F(HudBannerTest, TheHelpBarTakesTheManagersTextsOnlyWhileOpen)
{
    OneControlLayout("kyv_help_bar", {"LabelHelp"});
    m_talk.m_texts[130068] = "Done";
    // Sent with no help bar open, which must do no harm. It is sent again once the bar exists, and
    // the text is checked after that second call.
    m_gui.SetHelpStrRef(130068);
    auto* bar = dynamic_cast<CPanelHelpBar*>(m_gui.NewPanel(kPanelHelpBar));
    ASSERT_NE(bar, nullptr);
    m_gui.SetHelpStrRef(130068);
    EXPECT_STREQ(bar->m_LabelHelp.GetText().GetProps().m_sText.CStr(), "Done");
    // A plain text replaces the one taken from the talk table.
    m_gui.SetHelpText("Back");
    EXPECT_STREQ(bar->m_LabelHelp.GetText().GetProps().m_sText.CStr(), "Back");
}
} // namespace
