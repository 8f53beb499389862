// The GUI manager's panel table: one open panel per type built by the factory, closing and freeing,
// drawing, the HUD-hiding reasons and the deferred-deletion list.
#include "gui/guimanager.h"

#include "app/gamepanels.h"
#include "frontend/panelhideload.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/floaty.h"
#include "gui/guipanel.h"
#include "gui/panelconfirmation.h"
#include "gui/panelcurselobj.h"
#include "gui/panelstatic.h"
#include "screens/panelareaminimap.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_log;

// A panel that logs its life and draws, so order and freeing can be checked.
class LoggingPanel : public CGuiPanel
{
public:
    LoggingPanel(int type, const char* name) : CGuiPanel(type, 0), m_name(name) {}
    ~LoggingPanel() override { g_log.push_back("free " + m_name); }
    void Close() override { g_log.push_back("close " + m_name); }
    void Draw(float frameTime) override { g_log.push_back("draw " + m_name); }

private:
    std::string m_name;
};

class GuiManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        RegisterGamePanels();
    }
    CGuiManager m_gui;
};

TEST_F(GuiManagerTest, NewPanelBuildsTheTypesClassOnceAndAnswersItAfterwards)
{
    struct Case
    {
        int type;
        bool (*isClass)(CGuiPanel*);
    };
    const Case cases[] = {
        {kPanelMainMenu, [](CGuiPanel* p) { return dynamic_cast<CPanelMenu*>(p) != nullptr; }},
        {kPanelConfirmation, [](CGuiPanel* p) { return dynamic_cast<CPanelConfirmation*>(p) != nullptr; }},
        {kPanelMiniMap, [](CGuiPanel* p) { return dynamic_cast<CPanelAreaMiniMap*>(p) != nullptr; }},
        {kPanelInGameTabs, [](CGuiPanel* p) { return dynamic_cast<CPanelInGameTabs*>(p) != nullptr; }},
        {kPanelLoadingScreen, [](CGuiPanel* p) { return dynamic_cast<CPanelLoadingScreen*>(p) != nullptr; }},
        {kPanelPlayerStatus, [](CGuiPanel* p) { return dynamic_cast<CPanelPlayerStatus*>(p) != nullptr; }},
        {kPanelStatic, [](CGuiPanel* p) { return dynamic_cast<CPanelStatic*>(p) != nullptr; }},
        {kPanelHideLoad, [](CGuiPanel* p) { return dynamic_cast<CPanelHideLoad*>(p) != nullptr; }},
        {kPanelPauseBanner, [](CGuiPanel* p) { return p->GetType() == kPanelPauseBanner; }},
    };
    for (const Case& c : cases)
    {
        CGuiPanel* panel = m_gui.NewPanel(c.type, 1);
        ASSERT_NE(panel, nullptr) << c.type;
        EXPECT_TRUE(c.isClass(panel)) << c.type;
        EXPECT_EQ(panel->GetType(), c.type);
        EXPECT_EQ(panel->GetOpenArgument(), 1);
        EXPECT_EQ(m_gui.NewPanel(c.type, 0), panel) << "an open panel is answered, not rebuilt";
        EXPECT_EQ(m_gui.GetPanel(c.type), panel);
    }
    EXPECT_EQ(m_gui.GetOpenPanelCount(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(m_gui.GetPanelAs<CPanelMenu>(kPanelStatic), nullptr);
}

TEST_F(GuiManagerTest, TypesOutsideTheTableAreNeverPanels)
{
    vesktest::BoxCapture boxes;
    for (int type : {0, -1, static_cast<int>(kPanelTypeNone), 110})
    {
        EXPECT_EQ(m_gui.NewPanel(type), nullptr) << type;
        EXPECT_EQ(m_gui.GetPanel(type), nullptr) << type;
        EXPECT_FALSE(m_gui.IsPanelOpen(type)) << type;
    }
    EXPECT_EQ(boxes.AssertCount(), 0);
    // Closing type 109 is allowed (nothing there); 0 and 110 assert.
    m_gui.DeletePanel(kPanelTypeNone);
    EXPECT_EQ(boxes.AssertCount(), 0);
    m_gui.DeletePanel(0);
    m_gui.DeletePanel(110);
    EXPECT_EQ(boxes.AssertCount(), 2);
}

TEST_F(GuiManagerTest, DeleteClosesAndFreesAndAddReplacesThePanelOfItsType)
{
    m_gui.AddPanel(new LoggingPanel(kPanelStatic, "a"), 0, 1);
    m_gui.AddPanel(new LoggingPanel(kPanelStatic, "b"), 0, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"close a", "free a"}));
    g_log.clear();
    m_gui.DeletePanel(kPanelStatic);
    m_gui.DeletePanel(kPanelStatic); // already closed: nothing
    EXPECT_EQ(g_log, (std::vector<std::string>{"close b", "free b"}));
    EXPECT_FALSE(m_gui.IsPanelOpen(kPanelStatic));
}

TEST_F(GuiManagerTest, DrawFollowsOpeningOrderAndDestroyPanelsFreesEverything)
{
    m_gui.AddPanel(new LoggingPanel(kPanelMainMenu, "menu"), 0, 1);
    m_gui.AddPanel(new LoggingPanel(kPanelConfirmation, "box"), 1, 1);
    auto* hidden = new LoggingPanel(kPanelStatic, "hidden");
    hidden->SetVisible(false);
    m_gui.AddPanel(hidden, 0, 1);
    m_gui.CreateCurSelObjPanel();
    ASSERT_NE(m_gui.GetCurSelObjPanel(), nullptr);

    m_gui.Draw(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"draw menu", "draw box"}));
    EXPECT_EQ(m_gui.GetCurSelObjPanel()->GetDrawCount(), 1);
    EXPECT_FLOAT_EQ(hidden->GetUpdateTime(), 0.1f) << "hidden panels still update";

    g_log.clear();
    m_gui.DestroyPanels();
    EXPECT_EQ(g_log, (std::vector<std::string>{"close hidden", "free hidden", "close box", "free box",
                                               "close menu", "free menu"}));
    EXPECT_EQ(m_gui.GetOpenPanelCount(), 0);
    EXPECT_EQ(m_gui.GetCurSelObjPanel(), nullptr);
}

TEST_F(GuiManagerTest, HudHiddenWhileAnyReasonIsSet)
{
    m_gui.SetHudHidden(1, 32);
    m_gui.SetHudHidden(1, 2);
    m_gui.SetHudHidden(0, 32);
    EXPECT_EQ(m_gui.GetHudHiddenMask(), 2u);
    m_gui.ShowFloaties(0, 2);
    m_gui.ShowFloaties(1, 2);
    EXPECT_EQ(m_gui.GetFloatiesHiddenMask(), 0u);
    m_gui.StartScreenFade(1, 0.5f, 0.5f, 0xFF000000);
    EXPECT_TRUE(m_gui.IsScreenFadeDone());
}

TEST(GuiGlobalsTest, MouseStartsAtTheCentreOfTheVirtualScreen)
{
    EXPECT_EQ(g_nGuiMouseX, 320);
    EXPECT_EQ(g_nGuiMouseY, 240);
}

TEST(GuiGlobalsTest, DeferredObjectsAreDeletedOldestFirstIncludingThoseDeferredMeanwhile)
{
    g_log.clear();
    struct Chained : CGuiObject
    {
        explicit Chained(const char* n, bool chain) : name(n), chains(chain) {}
        ~Chained() override
        {
            g_log.push_back(name);
            if (chains)
                DeferGuiObjectDeletion(new Chained("late", false));
        }
        std::string name;
        bool chains;
    };
    DeferGuiObjectDeletion(new Chained("first", true));
    DeferGuiObjectDeletion(new Chained("second", false));
    DeferGuiObjectDeletion(nullptr);
    EXPECT_EQ(GetDeferredGuiObjectCount(), 2);
    DeleteDeferredGuiObjects();
    EXPECT_EQ(g_log, (std::vector<std::string>{"first", "second", "late"}));
    EXPECT_EQ(GetDeferredGuiObjectCount(), 0);
}

TEST(FloatyTest, TransientLabelsEndAfterTheirTime)
{
    CreateFloatyLists();
    AddFloatyStrRef(7, 15, 75430);
    UpdateFloaties(kFloatyLifetime * 0.5f);
    EXPECT_EQ(GetFloatyCount(), 1);
    UpdateFloaties(kFloatyLifetime * 0.5f);
    EXPECT_EQ(GetFloatyCount(), 0);
}

TEST(PanelTest, LoadingScreenProgressStaysInItsRange)
{
    CPanelLoadingScreen screen(0);
    screen.SetProgressRange(2);
    screen.SetProgress(1);
    screen.StepProgress();
    screen.StepProgress();
    EXPECT_EQ(screen.GetProgress(), 2);
    screen.SetProgressRange(1);
    EXPECT_EQ(screen.GetProgress(), 1);

    vesktest::BoxCapture boxes;
    screen.AddMovie(CResRef("attract"));
    EXPECT_TRUE(screen.GetMovieAt(0) == "attract");
    EXPECT_TRUE(screen.GetMovieAt(1) == "");
    EXPECT_EQ(boxes.AssertCount(), 1);
}

TEST(PanelTest, InputFlagReappliesTheActiveState)
{
    struct CountingPanel : CGuiPanel
    {
        CountingPanel() : CGuiPanel(kPanelStatic, 0) {}
        void SetActive(bool active) override
        {
            ++calls;
            CGuiPanel::SetActive(active);
        }
        int calls = 0;
    } panel;
    panel.SetActive(false);
    panel.SetInputFlag(false);
    EXPECT_EQ(panel.calls, 2);
    EXPECT_FALSE(panel.IsActive());
    EXPECT_FALSE(panel.GetInputFlag());
}

TEST(PanelTest, PlayerStatusNoticesAndTabTable)
{
    CPanelPlayerStatus status(0);
    status.ShowNotice(5);
    status.ShowNotice(40); // outside the notices: ignored
    EXPECT_TRUE(status.HasNotice(5));
    status.RemoveNotice(5);
    EXPECT_FALSE(status.HasNotice(5));

    EXPECT_STREQ(g_aInGameTabs[0].m_pszLabel, "LabelTab1");
    EXPECT_STREQ(g_aInGameTabs[8].m_pszImage2, "UI_TAB_OPT2");
    EXPECT_EQ(g_aInGameTabs[8].m_nPanelType, 8);
}

} // namespace
