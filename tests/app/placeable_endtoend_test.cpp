// The sample marsh's placeables in the running program, driven by pushed keys: the locked chest refuses
// the player (it has no key), the locked door stops the player until the use key opens it with the gatehouse
// key, the player then walks through where the closed door stood, and a save and a load put the door's state
// back.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "screens/panelrewards.h"
#include "world/artplaceable.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

constexpr uint16_t kGatehouseKey = 12;

class PlaceableEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArtPlaceable* Placeable(const char* tag)
    {
        CGameObject* object = ObjectByTag(tag);
        return object != nullptr ? object->AsPlaceable() : nullptr;
    }

    // Puts the player at a point of the marsh, facing along `facing`, and lets it settle.
    void Place(const Vector& at, const Vector& facing)
    {
        CPlayerCreature* player = Player();
        player->SetPosition(at, 1);
        player->SetOrientation(facing);
        Frames(*m_loop, 4);
    }

    // Holds the key that takes the player north (+y) for the given frames; answers the y reached. Which key
    // that is depends on the camera: the first that gains ground northwards.
    float WalkNorth(int frames)
    {
        if (m_northKey == SDL_SCANCODE_UNKNOWN)
        {
            for (SDL_Scancode key : {SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_S})
            {
                const float before = Player()->GetPosition().y;
                PushKey(key, true);
                Frames(*m_loop, 6);
                PushKey(key, false);
                Frames(*m_loop, 4);
                if (Player()->GetPosition().y > before + 0.1f)
                {
                    m_northKey = key;
                    break;
                }
            }
        }
        PushKey(m_northKey, true);
        Frames(*m_loop, frames);
        PushKey(m_northKey, false);
        Frames(*m_loop, 4);
        return Player()->GetPosition().y;
    }

    SDL_Scancode m_northKey = SDL_SCANCODE_UNKNOWN;
};

TEST_F(PlaceableEndToEnd, TheLockedChestRefusesTheLockedDoorOpensToItsKeyAndItsStateSurvivesASave)
{
    BeginNewGame();
    PlayUntilControlled();
    CArtPlaceable* chest = Placeable("pl_chest");
    CArtPlaceable* door = Placeable("pl_door");
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->GetFSM(), nullptr) << "the door's machine loaded";
    EXPECT_STREQ(door->GetStateName(), "closed");
    EXPECT_NE(door->m_pWalkMesh, nullptr) << "the closed door blocks";

    // The chest (facing +x) has its walk-to point on its east side; the player stands there and uses it.
    Place({7.3f, 10.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});
    Tap(SDL_SCANCODE_COMMA);
    for (int i = 0; i < 60 && chest->m_sLockSoundCue.IsEmpty(); ++i)
        Frames(*m_loop, 1);
    EXPECT_STREQ(chest->m_sLockSoundCue.CStr(), "pl_locked") << "the player has no key";
    EXPECT_EQ(chest->m_bLocked, 1);
    EXPECT_STREQ(chest->GetStateName(), "closed");

    // South of the door (its closed panel spans 0.2 either side of its line) the player walks north into it
    // and is stopped short of the panel.
    const Vector at = door->GetPosition();
    Place({at.x, at.y - 2.2f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const float stopped = WalkNorth(60);
    ASSERT_NE(m_northKey, SDL_SCANCODE_UNKNOWN) << "a key walks the player north";
    EXPECT_GT(stopped, at.y - 1.4f) << "the player walked up to the door";
    EXPECT_LT(stopped, at.y - 0.2f) << "the closed door's walk mesh stopped the player";

    // It is locked; with the gatehouse key (item row 12, put straight into the inventory) one press of the use
    // key unlocks and opens it. The key stays in the lock, which the rewards panel tells (holding the game
    // until Enter confirms it). The player walks through where the panel stood.
    EXPECT_EQ(door->m_bLocked, 1);
    Player()->GetInventory()->AddItem(kGatehouseKey, 1, 1);
    Place({at.x, at.y - 1.3f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Tap(SDL_SCANCODE_COMMA);
    for (int i = 0; i < 20 && !g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelRewards); ++i)
        Frames(*m_loop, 1);
    auto* rewards = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(rewards, nullptr) << "the key taken is told";
    EXPECT_TRUE(rewards->GetRewardLines().empty());
    ASSERT_EQ(rewards->GetRemovedLines().size(), 1u);
    EXPECT_STREQ(rewards->GetRemovedLines()[0].m_sText.CStr(), "Gatehouse Key");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelRewards));
    for (int i = 0; i < 60 && std::string(door->GetStateName()) != "open"; ++i)
        Frames(*m_loop, 1);
    ASSERT_STREQ(door->GetStateName(), "open");
    EXPECT_EQ(door->m_bLocked, 0);
    EXPECT_FALSE(Player()->GetInventory()->FindItem(kGatehouseKey, nullptr));
    EXPECT_GT(WalkNorth(60), at.y + 1.0f) << "through the open door";

    // Saved open; closed afterwards; the load brings the open door back, its closed mesh gone.
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("DoorOpen", 0), 1);
    ASSERT_EQ(door->Use("closed", kInvalidObjectId, 0), 1);
    EXPECT_STREQ(door->GetStateName(), "closed");
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("DoorOpen"), 0, 0));
    Frames(*m_loop, 3);
    door = Placeable("pl_door");
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(door->GetStateName(), "open");
    EXPECT_EQ(door->m_pWalkMesh == nullptr ? 0 : door->m_pWalkMesh->GetFaceCount(), 8)
        << "the open panel's own mesh";
}

} // namespace
