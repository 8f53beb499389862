// The minigame's flight HUD: ten health steps and a hundred chi steps (armor 950 is 9 of 10), the reserve
// ships shown by the count of lives, and a blink of the whole HUD twice within a second; the GUI manager
// builds it into its minigame slot.
#include "screens/panelflighthud.h"

#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"

#include "gui/guitest_fixture.h"

#include <cmath>

namespace flighthudtest
{

using namespace guitest;

class FlightHudTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        PutLayout("kyv_fltingcombat", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 640, 90});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "ProgBarPlayerHealth", 0, {16, 14, 100, 12});
            AddControl(gff, list, "ProgBarPlayerChi", 1, {16, 30, 100, 12});
            AddControl(gff, list, "LabelShip0", 2, {230, 14, 18, 18});
            AddControl(gff, list, "LabelShip1", 3, {252, 14, 18, 18});
        });
    }
    CGuiPanelManager m_gui;
};

TEST_F(FlightHudTest, TheBarsCountStepsOfTheShipsArmorAndChiAndClampToThem)
{
    CPanelFlightHud* hud = static_cast<CPanelFlightHud*>(m_gui.CreateFlightHud());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(m_gui.GetHolder(CGuiPanelManager::kHolderMinigame), hud);
    GameObjectServices::Hub().m_pGuiManager = &m_gui;
    EXPECT_EQ(CPanelFlightHud::Get(), hud) << "the ship finds it there";
    GameObjectServices::ClearHub();
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetMaxValue(), 10);
    EXPECT_EQ(hud->m_ProgBarPlayerChi.GetMaxValue(), 100);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), 0);
    struct Case
    {
        int32_t armor;
        int32_t chi;
        int32_t health;
        int32_t chiSteps;
    };
    // The ship hands over armor / 100 and chi x 0.1.
    const Case cases[] = {{950, 1000, 9, 100}, {1000, 990, 10, 99}, {1500, 2000, 10, 100}, {99, 5, 0, 0}, {-100, -20, 0, 0}};
    for (const Case& c : cases)
    {
        hud->SetBars(int32_t(float(c.chi) * 0.1f), c.armor / 100);
        EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), c.health) << c.armor;
        EXPECT_EQ(hud->m_ProgBarPlayerChi.GetValue(), c.chiSteps) << c.chi;
    }
}

TEST_F(FlightHudTest, TheReserveShipsShowForTwoAndOneLivesOnly)
{
    CPanelFlightHud hud(&m_gui);
    const std::tuple<int32_t, bool, bool> cases[] = {
        {2, true, true}, {1, true, false}, {0, false, false}, {3, false, false}, {-1, false, false}};
    for (const auto& [count, first, second] : cases)
    {
        hud.SetShipMode(count);
        EXPECT_EQ(hud.m_LabelShip0.IsVisible(), first) << count;
        EXPECT_EQ(hud.m_LabelShip1.IsVisible(), second) << count;
    }
}

TEST_F(FlightHudTest, ABlinkFadesTheWholeHudOutAndInTwiceWithinASecond)
{
    CPanelFlightHud hud(&m_gui);
    hud.Blink(0);
    EXPECT_EQ(hud.GetScheduler().GetPendingCount(), 0);
    hud.Blink(1);
    // Quarter-second samples: out, in, out, in.
    const float expected[] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (float alpha : expected)
    {
        hud.GetScheduler().UpdatePanel(&hud, 0.25f);
        EXPECT_NEAR(hud.GetAlpha(), alpha, 1e-4f);
    }
    EXPECT_EQ(hud.GetScheduler().GetPendingCount(), 0);
}

} // namespace flighthudtest
