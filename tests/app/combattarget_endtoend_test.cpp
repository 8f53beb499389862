// The player's combat target in the running program on the sample data, driven by pushed SDL events: the
// player walks into the raiders' combat area south-east of the start, the fight starts, the nearer raider
// becomes the target with the combat camera asked for, and the target key (Tab) moves the target to the
// other raider.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

class CombatTargetEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    float DistanceTo(CCreature& creature)
    {
        const Vector d = creature.GetPosition() - Player()->GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
};

TEST_F(CombatTargetEndToEnd, WalkingUpToTheRaidersTargetsTheNearerAndTheTargetKeyMovesToTheOther)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CPlayerCreature* player = Player();
    ASSERT_EQ(player->m_bInCombat, 0);
    EXPECT_EQ(player->GetCurrentTargetId(), kInvalidObjectId);

    // W held, the player kept facing the point between the raiders (so that neither hides the other), until a
    // target is chosen (at most 10 s).
    WalkBetween(*a, *b, [&] { return player->GetCurrentTargetId() != kInvalidObjectId; });
    ASSERT_NE(player->GetCurrentTargetId(), kInvalidObjectId) << "no target after walking into the fight";
    EXPECT_EQ(player->m_bInCombat, 1) << "the fight took the player into combat mode";
    EXPECT_EQ(a->m_bInCombat, 1);
    EXPECT_EQ(b->m_bInCombat, 1);

    CCreature* nearer = DistanceTo(*a) <= DistanceTo(*b) ? a : b;
    CCreature* other = nearer == a ? b : a;
    EXPECT_EQ(player->GetCurrentTargetId(), nearer->GetObjectId()) << "the nearer raider";
    ASSERT_NE(player->m_pCameraManager, nullptr);
    EXPECT_EQ(player->m_pCameraManager->GetActiveType(), kCameraBehaviorCombat) << "the combat camera asked for";
    EXPECT_EQ(player->m_pCameraManager->GetCombatCamera()->GetSecondCombatant(), nearer->GetObjectId());
    // The current-target name shows it where the HUD has made its panel.
    CPanelCurSelObj* name = g_pAppBase->m_pGuiManager->GetCurSelObjPanel();
    if (name != nullptr)
    {
        EXPECT_EQ(name->GetObjectId(), nearer->GetObjectId());
    }
    Frames(*m_loop, 3);
    ASSERT_EQ(g_pAppBase->m_nInputState, kInputStateCombat) << "the fight is played from the combat controls";
    EXPECT_EQ(player->GetCurrentTargetId(), nearer->GetObjectId()) << "the target is kept";

    // The target key: Tab, the right target trigger.
    PushKey(SDL_SCANCODE_TAB, true);
    Frames(*m_loop, 2);
    PushKey(SDL_SCANCODE_TAB, false);
    Frames(*m_loop, 2);
    EXPECT_EQ(player->GetCurrentTargetId(), other->GetObjectId()) << "the target moved to the other raider";
    EXPECT_EQ(player->m_pCameraManager->GetCombatCamera()->GetSecondCombatant(), other->GetObjectId());
    if (name != nullptr)
    {
        EXPECT_EQ(name->GetObjectId(), other->GetObjectId());
    }
    // Frames later automatic targeting keeps the chosen one.
    Frames(*m_loop, 5);
    EXPECT_EQ(player->GetCurrentTargetId(), other->GetObjectId());
}

} // namespace
