// A defeated creature's reward in the running program, driven by pushed SDL events: the warden's death pays
// its row's experience and drops an orb where it fell, and the player walks onto the orb with W and takes it.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "script/scriptevent.h"
#include "support/newgamefixture.h"
#include "world/area.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

class LootPickupEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }
    static bool Listed(const CGroundPile* pile)
    {
        for (const CGroundPile* p : Area()->m_aGroundPiles)
            if (p == pile)
                return true;
        return false;
    }
    static int32_t OrbsTaken() { return g_pAppBase->m_pCampaign->m_GlobalVariables.GetInt(1, 0); }
};

TEST_F(LootPickupEndToEnd, TheWardensDeathPaysExperienceAndDropsAnOrbThePlayerWalksOntoAndTakes)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    // At the easiest difficulty the warden's class chance of 100 always drops (x1.15).
    g_pAppBase->m_pOptions->m_nCombatDifficulty = 0;
    CPlayerCreature* player = Player();
    CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_warden", 0, 0));
    CCreature* warden = object != nullptr ? object->AsCreature() : nullptr;
    ASSERT_NE(warden, nullptr);
    ASSERT_EQ(warden->m_LootDrops.m_bRewardActive, 1);

    // The warden stops its patrol three units ahead of the player, where the shore is open.
    warden->GetAI()->ClearAllActions();
    const Vector facing = player->GetOrientation();
    warden->SetPosition(player->GetPosition() + Vector(facing.x * 3.0f, facing.y * 3.0f, 0.0f), 1);
    const uint32_t experience = player->GetExperience();
    const int32_t piles = Area()->m_aGroundPiles.GetCount();
    const int32_t orbs = OrbsTaken();

    // Its health runs out: the dying effect takes hold (it is dying, and no longer blocks the way), the death
    // releases its reward and queues its death event for the AI master to deliver.
    warden->SetHealth(0);
    ASSERT_TRUE(warden->HasStatus(CCreature::kStatusDying));
    Frames(*m_loop, 2);
    EXPECT_EQ(player->GetExperience(), experience + 30) << "the warden's row pays its whole pool";
    ASSERT_EQ(Area()->m_aGroundPiles.GetCount(), piles + 1) << "an orb dropped";
    CGroundPile* orb = Area()->m_aGroundPiles.GetLast();
    EXPECT_NEAR(orb->GetPosition().x, warden->GetPosition().x, 1e-3f);
    EXPECT_NEAR(orb->GetPosition().y, warden->GetPosition().y, 1e-3f);
    ASSERT_EQ(orb->m_bActive, 1);

    // W until the orb is taken (at most two seconds).
    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 40 && Listed(orb) && orb->m_bActive != 0; ++frame)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_W, false);
    ASSERT_TRUE(Listed(orb));
    EXPECT_EQ(orb->m_bActive, 0) << "the player took the orb";
    EXPECT_EQ(orb->m_Inventory.GetCount(), 0);
    Frames(*m_loop, 2);
    EXPECT_EQ(OrbsTaken(), orbs + 1) << "the orb's script ran for the player";

    // Its "pickedup" plays out, and the area's next update lets it go.
    for (int frame = 0; frame < 60 && Listed(orb); ++frame)
        Frames(*m_loop, 1);
    EXPECT_FALSE(Listed(orb));
}

} // namespace
