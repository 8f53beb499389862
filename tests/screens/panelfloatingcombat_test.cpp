// The combat HUD (panel 39) over a layout built in code and a player whose values the test sets: the
// flash over a lost strip of a bar, the low-health warning's pace, the tutorial pop-ups when focus or chi
// run out, the bar widths, and the script timer and counter.
#include "screens/panelfloatingcombat.h"

#include "gui/guihost.h"
#include "gui/guipanelmanager.h"

#include "gui/guitest_fixture.h"

#include <string>
#include <vector>

namespace
{

using namespace guitest;

// The tests steer the combat HUD through two hooks that read the globals below, so a test changes
// a player value or the game's seconds per frame, calls Frame() and then looks at bars, labels and
// timer state. Loss flashes and tutorials depend on a change between two frames, which is why
// several tests run one frame before altering the player. The fixture resets the globals, installs
// hooks and host, writes the layout and builds the panel last. The recording host keeps what the
// panel asked for, in order, so that repeats and order can be compared.
CHudPlayerStats g_Player;
bool g_bHasPlayer = true;
float g_fGameSeconds = 0.0f;

// The fixture's host, keeping the tutorials it was asked to show and the scripts it was asked to run.
class RecordingHost : public PauseHost
{
public:
    void ShowTutorialPopup(uint32_t word, uint32_t id) override { m_tutorials.push_back({word, id}); }
    void RunScript(const char* name) override { m_scripts.push_back(name); }

    std::vector<std::pair<uint32_t, uint32_t>> m_tutorials;
    std::vector<std::string> m_scripts;
};

class FloatingCombatTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The globals outlive a test, so each value is set back here; otherwise a test that took
        // the player away or sped up the clock would change the next one.
        g_Player = CHudPlayerStats();
        g_Player.health = g_Player.healthBase = 100;
        g_Player.chi = 50.0f;
        g_Player.chiBase = 50;
        g_Player.focus = g_Player.focusMax = 10.0f;
        g_bHasPlayer = true;
        g_fGameSeconds = 0.0f;
        FloatingCombatHooks hooks;
        // The stats are copied out even when the result is false, so a panel without a player has
        // to go by the result and not by the contents of the struct.
        hooks.readPlayer = [](CHudPlayerStats& out) {
            out = g_Player;
            return g_bHasPlayer;
        };
        // The timer advances by this value and not by the seconds given to Frame(): with 0.5 here
        // it gains half a second per frame while the fades move by 0.05.
        hooks.gameFrameSeconds = [] { return g_fGameSeconds; };
        InstallFloatingCombatHooks(hooks);
        SetGuiHost(&m_host);
        // Bars 12 px high at x 10; the health fill has a 2 px border dimension. Labels 40 x 16.
        PutLayout("kyv_fltingcombat", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 640, 480});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            // The tops come out as 10, 30, 50 and 70; the chi flash is later expected at the
            // second one, 30.
            int32_t y = 10;
            int32_t id = 0;
            for (const char* bar : {"ProgBarPlayerHealth", "ProgBarPlayerChi", "ProgBarPlayerChiReserve", "PBFocus"})
            {
                CResStruct control = AddControl(gff, list, bar, id++, {10, y, 100, 12});
                CResStruct progress;
                gff.AddStructField(&progress, &control, "PROGRESS", 0);
                gff.WriteFieldInt(&progress, std::string(bar) == "ProgBarPlayerHealth" ? 2 : 0, "DIMENSION");
                y += 20;
            }
            for (const char* label : {"LabelText", "LabelCount", "LabelHealthFlash", "LabelChiFlash",
                                      "LabelFocusFlash", "lPCBack", "LabelLowHealth", "LabelLowChi"})
                AddControl(gff, list, label, id++, {400, 400, 40, 16});
        });
        // Built after the layout, the hooks and the host are in place, and released first in
        // TearDown while they still are.
        m_pPanel = std::make_unique<CPanelFloatingCombat>(&m_gui);
    }
    void TearDown() override
    {
        m_pPanel.reset();
        SetGuiHost(nullptr);
        InstallFloatingCombatHooks(FloatingCombatHooks());
        GuiTest::TearDown();
    }

    // One frame: the update, then the draw that advances the controls' fades.
    void Frame(float seconds = 0.05f)
    {
        // Twenty calls at the default step make one second of panel time.
        m_pPanel->Update(seconds);
        m_pPanel->Draw(seconds);
    }
    float Alpha(CGuiLabel& label) { return label.GetBorder().GetProps().m_fAlpha; }

    RecordingHost m_host;
    CGuiPanelManager m_gui;
    std::unique_ptr<CPanelFloatingCombat> m_pPanel;
};

TEST_F(FloatingCombatTest, LostHealthFlashesTheStripOfFillItLost)
{
    // This frame gives the panel the full values from which the next loss is measured.
    Frame();
    // Health base 100: the bar is 100 x 0.2 + 20 = 40 px wide, 0.4 px a point.
    CGuiProgressBar& bar = m_pPanel->m_ProgBarPlayerHealth;
    ASSERT_EQ(bar.GetExtent().width, 40);
    ASSERT_EQ(bar.GetProgressBorder().GetExtent().width, 40);
    EXPECT_EQ(Alpha(m_pPanel->m_LabelHealthFlash), 0.0f);

    g_Player.health = 70;
    Frame();
    // 30 lost points at 0.4 px each take 12 px from the 40 px fill, which leaves 28.
    EXPECT_EQ(bar.GetProgressBorder().GetExtent().width, 28);
    // 12 px ending at the old end of the fill (x 50), inset by the fill's 2 px dimension.
    EXPECT_EQ(m_pPanel->m_LabelHealthFlash.GetExtent(), (CGuiRect{38, 12, 12, 8}));
    EXPECT_GT(Alpha(m_pPanel->m_LabelHealthFlash), 0.0f);
    // 25 frames of 0.05 s are 1.25 s, a margin over the one-second flash.
    for (int i = 0; i < 25; i++)
        Frame();
    EXPECT_EQ(Alpha(m_pPanel->m_LabelHealthFlash), 0.0f) << "the flash is over after a second";

    // Chi: no inset; a gain flashes nothing.
    g_Player.chi = 25.0f;
    Frame();
    const CGuiRect& chiFill = m_pPanel->m_ProgBarPlayerChi.GetProgressBorder().GetExtent();
    // A chi base of 50 makes the bar 50 x 0.2 + 20 = 30 px wide, so losing half leaves a 15 px
    // fill and a 15 px strip that starts where the fill now ends.
    EXPECT_EQ(m_pPanel->m_LabelChiFlash.GetExtent(), (CGuiRect{chiFill.left + chiFill.width, 30, 15, 12}));
    const CGuiRect before = m_pPanel->m_LabelFocusFlash.GetExtent();
    // Value and maximum rise together, so the focus bar changes without a loss and its flash label
    // must stay where it was.
    g_Player.focus = 12.0f;
    g_Player.focusMax = 12.0f;
    Frame();
    EXPECT_EQ(m_pPanel->m_LabelFocusFlash.GetExtent(), before);
}

TEST_F(FloatingCombatTest, TheLowHealthWarningRepeatsEachSecondOnlyBelowTenPercent)
{
    // Counts the frames in which the label's scheduler goes from empty to busy, so a warning that
    // runs over many frames counts once.
    auto warningsOver = [this](int frames) {
        int warnings = 0;
        for (int i = 0; i < frames; i++)
        {
            const bool idle = m_pPanel->m_LabelLowHealth.GetScheduler().GetPendingCount() == 0;
            Frame();
            if (idle && m_pPanel->m_LabelLowHealth.GetScheduler().GetPendingCount() != 0)
                warnings++;
        }
        return warnings;
    };
    g_Player.health = 10;
    EXPECT_EQ(warningsOver(60), 0) << "exactly 10 % shows no warning";
    g_Player.health = 9;
    EXPECT_EQ(warningsOver(60), 3) << "three seconds at 9 %";
    EXPECT_EQ(m_pPanel->m_LabelLowHealth.GetExtent(), m_pPanel->m_ProgBarPlayerHealth.GetExtent());
    // The ratio would divide by this base; zero must give no warning although health is zero too.
    g_Player.healthBase = 0;
    g_Player.health = 0;
    EXPECT_EQ(warningsOver(60), 0) << "no maximum, no ratio";
}

TEST_F(FloatingCombatTest, RunningOutOfFocusOrChiShowsItsTutorialExceptFocusWhilePolymorphed)
{
    Frame();
    g_Player.polymorphed = true;
    // Focus reaches zero while polymorphed, which must stay silent.
    g_Player.focus = 0.0f;
    Frame();
    EXPECT_TRUE(m_host.m_tutorials.empty());
    g_Player.chi = 0.0f;
    Frame();
    g_Player.polymorphed = false;
    // Focus has to rise for a frame before it can run out again. Chi stays at zero through these
    // frames and still yields a single entry, so a tutorial follows the fall to zero and not the
    // state of being there.
    g_Player.focus = 5.0f;
    Frame();
    g_Player.focus = 0.0f;
    Frame();
    using Popup = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(m_host.m_tutorials, (std::vector<Popup>{{0x11000000u, 122732u}, {0x11000000u, 122731u}}));
}

TEST_F(FloatingCombatTest, BarWidthsFollowTheMaximaAndTheWidestIsHeldTo300)
{
    g_Player.healthBase = 2000; // 420 px before scaling
    g_Player.chiBase = 500;     // 120
    g_Player.focusMax = 99.0f;  // 19 + 20 = 39
    Frame();
    // The widest bar, 420 px, is cut to 300 and the others shrink by the same 300 / 420: 120
    // becomes 85.7 and 39 becomes 27.8, both with the fraction dropped.
    EXPECT_EQ(m_pPanel->m_ProgBarPlayerHealth.GetExtent().width, 300);
    EXPECT_EQ(m_pPanel->m_ProgBarPlayerChi.GetExtent().width, 85);
    EXPECT_EQ(m_pPanel->m_PBFocus.GetExtent().width, 27);
    EXPECT_EQ(m_pPanel->m_ProgBarPlayerChiReserve.GetExtent().width, 100) << "the reserve keeps its width";
    EXPECT_EQ(m_pPanel->m_PBFocus.GetMaxValue(), 99);
    g_Player.polymorphed = true;
    Frame();
    // While polymorphed the focus bar runs to 100, whatever the player's own maximum of 99 says.
    EXPECT_EQ(m_pPanel->m_PBFocus.GetMaxValue(), 100);
}

TEST_F(FloatingCombatTest, TheTimerCountsToItsTargetAndRunsItsScriptOnce)
{
    m_pPanel->SetTimerTime(0);
    m_pPanel->SetTargetTime(30);
    m_pPanel->StartTimer("tm_done");
    g_fGameSeconds = 0.5f;
    // The first frame after StartTimer just picks the direction and adds no time. The 59 frames
    // below then reach 29.5 s, and one more reaches the target of 30.
    Frame();
    EXPECT_EQ(m_pPanel->m_nTimerState, CPanelFloatingCombat::kTimerCountingUp);
    EXPECT_TRUE(m_pPanel->m_LabelText.IsVisible());
    EXPECT_EQ(m_pPanel->m_LabelText.GetExtent().left, 300) << "centred: 320 - 40 / 2";
    for (int i = 0; i < 59; i++)
        Frame();
    EXPECT_EQ(m_pPanel->m_nTimerState, CPanelFloatingCombat::kTimerCountingUp);
    Frame();
    EXPECT_EQ(m_pPanel->m_nTimerState, CPanelFloatingCombat::kTimerStopped);
    EXPECT_FALSE(m_pPanel->m_LabelText.IsVisible());
    // Further frames show that a stopped timer does not run its script again.
    for (int i = 0; i < 10; i++)
        Frame();
    EXPECT_EQ(m_host.m_scripts, (std::vector<std::string>{"TM_DONE"})) << "resource names are kept upper case";

    // From 01:00 down to 00:00; with the counter shown the timer ends at the screen centre.
    m_pPanel->SetCounter(7);
    m_pPanel->SetTimerTime(60);
    m_pPanel->SetTargetTime(0);
    m_pPanel->StartTimer(nullptr);
    Frame();
    EXPECT_EQ(m_pPanel->m_nTimerState, CPanelFloatingCombat::kTimerCountingDown);
    // The timer's right edge sits at the centre: 320 - 40 = 280.
    EXPECT_EQ(m_pPanel->m_LabelText.GetExtent().left, 280);
    EXPECT_EQ(m_pPanel->m_LabelCount.GetExtent().left, 400) << "the counter keeps its place while timing";
    Frame();
    // One step of 0.5 s from 01:00 borrows the minute and leaves 59.5 s.
    EXPECT_EQ(m_pPanel->m_nTimerMinutes, 0);
    EXPECT_DOUBLE_EQ(m_pPanel->m_fTimerSeconds, 59.5);

    // Equal times stop at once and run nothing; the stopped timer centres the counter.
    m_pPanel->SetTimerTime(5);
    m_pPanel->SetTargetTime(5);
    m_pPanel->StartTimer("tm_never");
    Frame();
    EXPECT_EQ(m_pPanel->m_nTimerState, CPanelFloatingCombat::kTimerStopped);
    // The frame before stopped the timer; this one lays out the counter alone, at 320 - 40 / 2 =
    // 300.
    Frame();
    EXPECT_EQ(m_host.m_scripts.size(), 1u);
    EXPECT_EQ(m_pPanel->m_LabelCount.GetExtent().left, 300);
}

TEST_F(FloatingCombatTest, CountingUpCarriesOnlyAboveSixtySeconds)
{
    m_pPanel->SetTimerTime(59);
    m_pPanel->SetTargetTime(300);
    m_pPanel->StartTimer("");
    Frame();
    g_fGameSeconds = 1.0f;
    Frame();
    // 59 + 1 gives exactly 60.0, which is not carried yet; the next step makes 61 and turns into
    // 01:01.
    EXPECT_EQ(m_pPanel->m_nTimerMinutes, 0);
    EXPECT_DOUBLE_EQ(m_pPanel->m_fTimerSeconds, 60.0);
    Frame();
    EXPECT_EQ(m_pPanel->m_nTimerMinutes, 1);
    EXPECT_DOUBLE_EQ(m_pPanel->m_fTimerSeconds, 1.0);
}

TEST_F(FloatingCombatTest, WithoutAPlayerTheBarsStayAndOnlyTheTimerRuns)
{
    Frame();
    g_bHasPlayer = false;
    g_Player.health = 1;
    m_pPanel->SetTimerTime(0);
    m_pPanel->SetTargetTime(1);
    m_pPanel->StartTimer("tm_alone");
    g_fGameSeconds = 0.5f;
    // One frame picks the direction and two steps of 0.5 s reach the target of 1.
    for (int i = 0; i < 3; i++)
        Frame();
    EXPECT_EQ(m_pPanel->m_ProgBarPlayerHealth.GetValue(), 100);
    EXPECT_EQ(m_host.m_scripts, (std::vector<std::string>{"TM_ALONE"}));
}

} // namespace
