// Scripts send creatures about in the running program: the heron's hop script of the sample data makes it jump
// to the reeds and then play its turning animation on its model; scripts of the test's own change the player's
// appearance and save a checkpoint.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/resgff.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"
#include "writers/scriptassembler.h"

#include "app/sampleapp_fixture.h"
#include "support/gameclock.h"
#include "support/gffbuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

class CreatureCommandsEndToEnd : public vesktest::SampleAppTest
{
protected:
    CGameObject* ByTag(const char* tag) const
    {
        return GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
    }
    // Writes a compiled script of the test's own into the install's override folder (read at start-up).
    void PutScript(const char* name, const std::string& source)
    {
        const veskwriters::Bytes code = veskwriters::AssembleScript(source);
        vesktest::WriteFile(m_install->Dir().Join(std::string("override/") + name + ".ncs"),
                            std::vector<unsigned char>(code.begin(), code.end()));
    }
    static float Distance2D(const Vector& a, const Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

TEST_F(CreatureCommandsEndToEnd, TheHeronsHopScriptJumpsItToTheReedsAndPlaysItsTurnThere)
{
    StartNewGame();
    CGameObject* object = ByTag("cr_heron");
    CGameObject* reeds = ByTag("wp_reeds");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(reeds, nullptr);
    CCreature* heron = object->AsCreature();
    ASSERT_NE(heron, nullptr);
    Gob* body = heron->GetAnimBase() ? heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    ASSERT_GT(Distance2D(heron->GetPosition(), reeds->GetPosition()), 1.0f) << "the heron starts away from the reeds";
    m_loop->RunFrame();
    heron->GetAI()->ClearAllActions();

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("cr_heron_hop", heron->GetObjectId(), 1), 1);
    EXPECT_EQ(heron->GetAI()->GetQueuedActionCount(), 2) << "the jump, then the animation";

    // The jump lands at once, and the creature stands a moment before the animation starts.
    m_loop->RunFrame();
    EXPECT_LT(Distance2D(heron->GetPosition(), reeds->GetPosition()), 0.6f);
    for (int frame = 0; frame < 20 && heron->GetLastAnimation() != 38; frame++)
    {
        vesktest::AdvanceGameClock(100);
        m_loop->RunFrame();
    }
    EXPECT_EQ(heron->GetLastAnimation(), 38);
    float time = 0.0f;
    float length = 0.0f;
    EXPECT_NE(body->FindAnimationInstance("turnl", &time, &length), nullptr) << "the model turns";

    // Two seconds of game time later the action is done and the heron stands idle where it landed.
    vesktest::AdvanceGameClock(2100);
    m_loop->RunFrame();
    m_loop->RunFrame();
    EXPECT_EQ(heron->GetAI()->GetQueuedActionCount(), 0);
    EXPECT_EQ(heron->GetAI()->GetRunningAction(), nullptr);
    EXPECT_LT(Distance2D(heron->GetPosition(), reeds->GetPosition()), 0.6f);
}

// The player changes into the marsh wolf's row in place: new body models in the area's scene, and the row kept
// as the one the player returns to.
TEST_F(CreatureCommandsEndToEnd, ChangeAppearanceGivesThePlayerTheNewRowsModelsAndRemembersIt)
{
    constexpr int32_t kMarshWolfRow = 2;
    PutScript("t_change_looks", "PushConstant int -1\nPushConstant int 2\nPushConstant object 0\n"
                                "CallCommand 118 3\nReturn\n");
    Restart();
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    m_loop->RunFrame();
    const Vector position = player->GetPosition();
    Gob* oldBody = player->GetAnimBase() ? player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(oldBody, nullptr);
    ASSERT_NE(player->GetAppearanceType(), kMarshWolfRow);

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_change_looks", player->GetObjectId(), 1), 1);
    m_loop->RunFrame();
    EXPECT_EQ(player->GetAppearanceType(), kMarshWolfRow);
    EXPECT_EQ(player->m_nPlayerOrigApp, kMarshWolfRow);
    Gob* body = player->GetAnimBase() ? player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetScene(), nullptr) << "the new body is in the area's scene";
    EXPECT_LT(Distance2D(player->GetPosition(), position), 1e-3f);
}

// A checkpoint in the running game: its save holds the player where the command ran (a step behind it, facing
// the same way) while the player stays put; a later save and load keep the player's own place.
TEST_F(CreatureCommandsEndToEnd, ACheckpointSavesThePlaceOfTheCommandAndLaterSavesThePlayersOwn)
{
    PutScript("t_checkpoint", "CallCommand 319 0\nReturn\n");
    Restart();
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    m_loop->RunFrame();
    const Vector position = player->GetPosition();
    const Vector facing = player->GetOrientation();

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_checkpoint", player->GetObjectId(), 1), 1);
    EXPECT_EQ(player->m_bHoldPosition, 0);
    EXPECT_LT(Distance2D(player->GetPosition(), position), 1e-3f) << "the player stays where it is";
    const CInMemorySave* record = Campaign()->GetInMemorySave();
    ASSERT_NE(record, nullptr);
    const vesktest::Bytes image(record->m_pCampaignImage, record->m_pCampaignImage + record->m_nCampaignImageSize);
    vesktest::ServicedGff gff(image, "SAV ");
    CResStruct top;
    CResStruct saved;
    CResStruct positional;
    ASSERT_EQ(gff.Result(), 1);
    ASSERT_TRUE(gff.GetTopLevelStruct(&top) && gff.GetStructField(&saved, &top, "PlayerCreature") &&
                gff.GetStructField(&positional, &saved, "Positional"));
    const Vector savedPosition = gff.ReadFieldVector(&positional, "Position", nullptr, Vector());
    const Vector savedFacing = gff.ReadFieldVector(&positional, "Orientation", nullptr, Vector());
    EXPECT_LT(Distance2D(savedPosition, position), 1.6f) << "a step behind the command's place";
    EXPECT_GT(Distance2D(savedPosition, position), 0.1f);
    EXPECT_NEAR(savedFacing.x, facing.x, 1e-4f);
    EXPECT_NEAR(savedFacing.y, facing.y, 1e-4f);

    // The checkpoint was taken by its own save: a slot saved after the player moved on holds the new place.
    const Vector onward = position + Vector{0.5f, 0.0f, 0.0f};
    player->SetPosition(onward, 0);
    ASSERT_EQ(Campaign()->SaveGame("checkpoint", 0), 1);
    LoadSlot("checkpoint");
    CPlayerCreature* loaded = Campaign()->GetPlayerCreature();
    ASSERT_NE(loaded, nullptr);
    EXPECT_LT(Distance2D(loaded->GetPosition(), onward), 0.05f);
}

} // namespace
