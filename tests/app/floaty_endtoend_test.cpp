// Floaty labels in the running program on the sample data: the warden's selection marker is a panel drawn
// over it on screen, and a text floaty over the player rises, fades and goes with its panel after its row's
// life; both stay hidden while the in-game tabs hide the floaties.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfloatybase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "screens/panelfloatytwolabel.h"
#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class FloatyEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static bool Held(const CGuiPanel* panel)
    {
        const auto& panels = g_pAppBase->m_pGuiManager->GetPanels();
        return std::find(panels.begin(), panels.end(), panel) != panels.end();
    }
    static bool OnScreen(const CGuiRect& r)
    {
        return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.left + r.width <= 640 &&
               r.top + r.height <= 480;
    }
};

TEST_F(FloatyEndToEnd, TheWardensMarkerAndARisingTextFloatyAreDrawnOverThemAndTheTextGoesAfterItsLife)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = Player();
    CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_warden", 0, 0));
    CCreature* warden = object != nullptr ? object->AsCreature() : nullptr;
    ASSERT_NE(warden, nullptr);
    warden->GetAI()->ClearAllActions();
    const Vector facing = player->GetOrientation();
    warden->SetPosition(player->GetPosition() + Vector(facing.x * 5.0f, facing.y * 5.0f, 0.0f), 1);
    Frames(*m_loop, 4);
    ASSERT_NE(warden->m_nMarkerFloatyId, -1);
    CFloatyLabel* marker = GetManagedFloatyList().FindFloaty(uint32_t(warden->m_nMarkerFloatyId));
    ASSERT_NE(marker, nullptr);
    auto* markerPanel = dynamic_cast<CPanelFloatyTwoLabel*>(marker->GetPanel());
    ASSERT_NE(markerPanel, nullptr);
    EXPECT_TRUE(Held(markerPanel));
    EXPECT_TRUE(markerPanel->IsActive());
    EXPECT_TRUE(OnScreen(markerPanel->GetExtent())) << "over the warden, ahead of the player";
    EXPECT_STRCASEEQ(markerPanel->GetLabel().GetBorder().GetProps().m_Fill.CStr(), "ui_select_a");

    // A text of the item row (3) over the player: 2 s, rising from 1.9 to 2.4 above its hook.
    AddFloatyFromRow(3, player->GetObjectId(), "+5 Amber");
    CFloatyGroup* group = GetTransientFloatyList().FindGroup(player->GetObjectId());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_aFloaties.size(), 1u);
    CPanelFloatyBase* text = group->m_aFloaties[0]->GetPanel();
    ASSERT_NE(text, nullptr);
    Frames(*m_loop, 1);
    const CGuiRect start = text->GetExtent();
    EXPECT_TRUE(OnScreen(start)) << "over the player";
    Frames(*m_loop, 30);
    EXPECT_LT(text->GetExtent().top, start.top) << "it rises";
    EXPECT_LT(text->GetAlpha(), 1.0f) << "and fades";

    // The in-game tabs hide every floaty; closing them shows them again.
    g_pAppBase->m_pGuiManager->ShowFloaties(0, kHudHiddenByTabs);
    EXPECT_FALSE(markerPanel->IsActive());
    g_pAppBase->m_pGuiManager->ShowFloaties(1, kHudHiddenByTabs);
    EXPECT_TRUE(markerPanel->IsActive());

    Frames(*m_loop, 60);
    EXPECT_TRUE(GetTransientFloatyList().FindGroup(player->GetObjectId()) == nullptr ||
                GetTransientFloatyList().FindGroup(player->GetObjectId())->m_aFloaties.empty())
        << "gone after its two seconds";
    EXPECT_FALSE(Held(text)) << "its panel went with it";
}

} // namespace
