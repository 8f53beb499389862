// A trap's shot in the running program, driven by pushed SDL events: the player steps into the trigger in
// front of the marsh's snare, the snare's dart flies at the player, strikes and takes health, plays its
// ending and gives its slot back. A tether's beam spans from its shooter to its shot as the shot flies.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"
#include "world/area.h"
#include "world/projectile.h"
#include "models/gob.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

class ProjectileEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // The live projectile the object shot, or null.
    static CProjectile* ShotOf(uint32_t shooterId)
    {
        CCampaign& campaign = *g_pAppBase->m_pCampaign;
        for (uint32_t slot = 0; slot < campaign.GetSlotCount(kObjectTypeProjectile); ++slot)
        {
            CGameObject* object = campaign.GetLiveObjectAt(kObjectTypeProjectile, slot);
            CProjectile* projectile = object != nullptr ? object->AsProjectile() : nullptr;
            if (projectile != nullptr && projectile->m_idShooter == shooterId)
                return projectile;
        }
        return nullptr;
    }
};

TEST_F(ProjectileEndToEnd, ThePlayerSteppingUpToTheSnareIsShotByItsDart)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = Player();
    CGameObject* snare = ObjectByTag("pl_snare");
    ASSERT_NE(snare, nullptr) << "the marsh's trapped snare";
    ASSERT_NE(ObjectByTag("tr_snare"), nullptr) << "the trigger in front of it";
    const uint32_t snareId = snare->GetObjectId();
    EXPECT_EQ(ShotOf(snareId), nullptr);

    // Just short of the trigger, facing the snare; W walks the player in.
    player->SetPosition(Vector(-6.0f, 2.6f, 0.0f), 1);
    player->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    Frames(*m_loop, 2);
    const int32_t health = player->GetHealth();
    ASSERT_GT(health, 12);

    PushKey(SDL_SCANCODE_W, true);
    CProjectile* dart = nullptr;
    for (int frame = 0; frame < 60 && dart == nullptr; ++frame)
    {
        Frames(*m_loop, 1);
        dart = ShotOf(snareId);
    }
    PushKey(SDL_SCANCODE_W, false);
    ASSERT_NE(dart, nullptr) << "the trigger sprang the snare; player at " << player->GetPosition().x << ", "
                             << player->GetPosition().y;
    const uint32_t dartId = dart->GetObjectId();
    EXPECT_EQ(dart->m_bFlying, 1);
    EXPECT_NE(dart->GetFirstMotion(), nullptr);
    const Vector start = dart->GetPosition();

    // It reaches the player within a second (12 units a second over about three units).
    bool moved = false;
    for (int frame = 0; frame < 40 && dart->m_bFlying != 0; ++frame)
    {
        Frames(*m_loop, 1);
        if (GameObjectServices::FindObject(dartId) == nullptr)
            break;
        moved = moved || dart->GetPosition().y < start.y - 0.5f;
    }
    EXPECT_TRUE(moved) << "the dart flew toward the player";
    ASSERT_NE(GameObjectServices::FindObject(dartId), nullptr) << "it plays its ending before it goes";
    EXPECT_EQ(dart->m_bFlying, 0) << "the dart struck";
    EXPECT_EQ(dart->m_bEndedWithoutHit, 0) << "it hit the player, not the end of its range";
    Frames(*m_loop, 4);
    EXPECT_LT(player->GetHealth(), health) << "the dart's effect took health";

    // Its ending played, the slot goes back to the pool.
    for (int frame = 0; frame < 60 && GameObjectServices::FindObject(dartId) != nullptr; ++frame)
        Frames(*m_loop, 1);
    EXPECT_EQ(GameObjectServices::FindObject(dartId), nullptr);
}

// The sample's tether (projectile row 3, a shot with a beam) fired by the warden at the player: the beam hangs
// from the warden and reaches the flying shot in every frame, however far the shot has flown.
TEST_F(ProjectileEndToEnd, ATethersBeamReachesFromTheShooterToTheShotAsItFlies)
{
    constexpr int32_t kTetherRow = 3;
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = Player();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    const Vector from = warden->GetPosition();
    player->SetPosition(Vector(from.x + 6.0f, from.y, from.z), 1);
    warden->SetFacingImmediate(Vector(1.0f, 0.0f, 0.0f));
    Frames(*m_loop, 1);

    CProjectile* shot = g_pAppBase->m_pCampaign->AllocateProjectile();
    ASSERT_NE(shot, nullptr);
    shot->m_idShooter = warden->GetObjectId();
    ASSERT_EQ(shot->SetupFromTable(kTetherRow, warden->GetObjectId(), player->GetObjectId(), 3.0f, 30.0f), 1);
    shot->Activate();
    ASSERT_TRUE(shot->HasBeam()) << "the tether row names a beam model";
    const uint32_t shotId = shot->GetObjectId();

    int checked = 0;
    float firstSpan = -1.0f;
    float lastSpan = -1.0f;
    for (int frame = 0; frame < 40 && GameObjectServices::FindObject(shotId) != nullptr && shot->m_bFlying != 0;
         ++frame)
    {
        Frames(*m_loop, 1);
        if (GameObjectServices::FindObject(shotId) == nullptr || shot->m_bFlying == 0 || !shot->HasBeam())
            break;
        Gob* beam = shot->GetBeam();
        Vector axis;
        Quaternion::GetZAxis(beam->GetOrientation(), axis);
        // The beam model is one unit long along z: its far end lies its scale away.
        const Vector end = beam->GetPosition() + axis * beam->GetScale();
        const Vector at = shot->GetPosition();
        EXPECT_NEAR(end.x, at.x, 0.35f) << "frame " << frame;
        EXPECT_NEAR(end.y, at.y, 0.35f) << "frame " << frame;
        EXPECT_NEAR(end.z, at.z, 0.35f) << "frame " << frame;
        lastSpan = beam->GetScale();
        if (firstSpan < 0.0f)
            firstSpan = lastSpan;
        ++checked;
    }
    EXPECT_GT(checked, 3) << "the shot flew for some frames";
    EXPECT_GT(lastSpan, firstSpan + 0.5f) << "the beam grew with the flight";
}

} // namespace
