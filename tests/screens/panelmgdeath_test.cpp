// The minigame's death panel: Retry and Return laid out as a pair centred on the screen, the focus on Retry,
// and both (and the back event) handed to the running mission; without one they do nothing.
#include "screens/panelmgdeath.h"

#include "gui/guipanelmanager.h"
#include "minigame/minigame.h"
#include "minigame/minigamehost.h"

#include "gui/guitest_fixture.h"

#include <memory>
#include <tuple>
#include <vector>

namespace mgdeathtest
{

using namespace guitest;

// Runs the death panel over a small layout built in code, with a recording host in place of the
// real one. Button presses and the back event go into the panel, reach whatever mission is
// running, and come out as calls on the host, which stores the mission numbers for the tests to
// count. The host is installed in SetUp and taken out again in TearDown, so each test starts with
// empty records.
class RecordingHost : public IMiniGameHost
{
public:
    void RecordHighScore(int32_t mission, int32_t) override { m_finished.push_back(mission); }
    void RequestRelaunch(int32_t mission, uint8_t, const int32_t*) override { m_retried.push_back(mission); }
    std::vector<int32_t> m_finished;
    std::vector<int32_t> m_retried;
};

class DeathPanelTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        PutLayout("kyv_mgdeath", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 640, 480});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "LabelDeath", 0, {120, 170, 400, 40});
            for (const auto& [tag, id, strRef, y] :
                 {std::tuple{"ButtonRetry", 1, 147101, 260}, std::tuple{"ButtonReturn", 2, 147102, 262}})
            {
                // Both buttons get the same left edge and width here, so the places the first test
                // expects have to be worked out by the panel. The tops differ by 2, which shows
                // that each button keeps its own.
                CResStruct control = AddControl(gff, list, tag, id, {200, y, 110, 30});
                CResStruct text;
                gff.AddStructField(&text, &control, "TEXT", 0);
                gff.WriteFieldDword(&text, uint32_t(strRef), "STRREF");
            }
        });
        m_talk.m_texts = {{147101, "Retry"}, {147102, "Return home"}};
        MiniGameHost::Set(&m_host);
    }
    void TearDown() override
    {
        // Unset before the fixture goes away, because the static host pointer refers to a member
        // of this object.
        MiniGameHost::Set(nullptr);
        GuiTest::TearDown();
    }
    RecordingHost m_host;
    CGuiPanelManager m_gui;
};

TEST_F(DeathPanelTest, RetryAndReturnAreACentredPairAsWideAsTheirTexts)
{
    auto panel = std::make_unique<CPanelMGDeath>(&m_gui);
    const int32_t w1 = panel->m_ButtonRetry.GetText().GetTextWidth(1);
    const int32_t w2 = panel->m_ButtonReturn.GetText().GetTextWidth(1);
    ASSERT_GT(w1, 0);
    ASSERT_GT(w2, w1);
    const CGuiRect retry = panel->m_ButtonRetry.GetExtent();
    const CGuiRect back = panel->m_ButtonReturn.GetExtent();
    // The pair takes (w1 + 14) + 12 + (w2 + 14) = w1 + w2 + 40 units, and half of what is left of
    // 640 gives (600 - w1 - w2) / 2.
    EXPECT_EQ(retry, (CGuiRect{(600 - w1 - w2) / 2, 260, w1 + 14, 30}));
    EXPECT_EQ(back, (CGuiRect{retry.left + w1 + 26, 262, w2 + 14, 30}));
    EXPECT_EQ(back.left - (retry.left + retry.width), 12) << "a 12-unit gap";
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonRetry);
}

TEST_F(DeathPanelTest, TheButtonsAndTheBackEventReachTheRunningMissionOnly)
{
    auto panel = std::make_unique<CPanelMGDeath>(&m_gui);
    // No mission: nothing happens.
    panel->OnRetry(&panel->m_ButtonRetry, 1);
    panel->OnReturn(&panel->m_ButtonReturn, 1);
    EXPECT_TRUE(m_host.m_retried.empty());
    EXPECT_TRUE(m_host.m_finished.empty());

    // Created after the panel and never passed to it, so the panel has to find the mission when
    // the event arrives.
    auto mission = std::make_unique<CMiniGame>();
    mission->m_bFromList = 1;
    panel->m_ButtonRetry.HandleInputEvent(5, 1);
    EXPECT_EQ(m_host.m_retried.size(), 1u) << "Retry relaunches";
    panel->HandleInputEvent(6, 1);
    EXPECT_EQ(m_host.m_finished.size(), 1u) << "back finishes the mission";
    panel->m_ButtonReturn.HandleInputEvent(41, 1);
    // The count adds up: one finish from the back event above and one from this button.
    EXPECT_EQ(m_host.m_finished.size(), 2u);
}

} // namespace mgdeathtest
