// The sample stone of emitters in the running program: the marsh places it out of the usual views, and the
// test sets it down ahead of the player. Its lightning bolt joins the emitter and the target it found among
// its children; the marsh's script sets it off, its detonate state playing the animation whose event bursts
// the explosion once, and the chunks fall; a save keeps a picture of the scene.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/saveslots.h"
#include "script/virtualmachine.h"
#include "models/emitterpart.h"
#include "models/gob.h"
#include "models/lightningemitter.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "platform/d3d9/backends.h"
#include "world/artplaceable.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class EmittersEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // The marsh's stone, moved a few steps ahead of the player where the camera looks.
    CArtPlaceable* SetDownStone()
    {
        CGameObject* placed =
            GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(CQorString("pl_fxstone"), 0, 0));
        CArtPlaceable* stone = placed ? placed->AsPlaceable() : nullptr;
        if (!stone)
            return nullptr;
        Vector ahead = Player()->GetOrientation();
        ahead.z = 0.0f;
        Vector::Normalize(ahead);
        stone->SetPlacedPosition(Player()->GetPosition() + ahead * 5.0f);
        return stone;
    }
    static Gob* ModelOf(CArtPlaceable* stone) { return stone->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY); }
    static EmitterPart* Emitter(Gob* gob, const char* name)
    {
        Part* part = gob ? gob->FindPart(name) : nullptr;
        return part ? part->AsEmitterPart() : nullptr;
    }
};

TEST_F(EmittersEndToEnd, TheBoltJoinsItsEndsTheDetonationDropsChunksAndASaveKeepsAPicture)
{
    BeginNewGame();
    PlayUntilControlled();
    CArtPlaceable* placeable = SetDownStone();
    ASSERT_NE(placeable, nullptr) << "the marsh's stone of emitters";
    Gob* stone = ModelOf(placeable);
    ASSERT_NE(stone, nullptr);
    EXPECT_NE(stone->GetScene(), nullptr);
    Frames(*m_loop, 10);

    // The bolt found its target among its children and runs from the emitter to it.
    EmitterPart* boltPart = Emitter(stone, "fx_bolt");
    ASSERT_NE(boltPart, nullptr);
    LightningEmitterPart* bolt = boltPart->AsLightning();
    ASSERT_NE(bolt, nullptr);
    Part* end = bolt->GetChildCount() > 0 ? bolt->GetChildren()[0] : nullptr;
    ASSERT_NE(end, nullptr);
    ASSERT_NE(end->AsReferencePart(), nullptr);
    Gob* target = end->AsReferencePart()->m_pInstancedGob;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(bolt->GetTarget(), target);
    ASSERT_GE(bolt->m_aParticles.count, 2);
    Vector emitterPosition;
    Quaternion emitterOrientation;
    bolt->GetWorldTransform(&emitterPosition, &emitterOrientation);
    const Vector first = bolt->m_aParticles[0]->m_vPosition;
    const Vector last = bolt->m_aParticles[bolt->m_aParticles.count - 1]->m_vPosition;
    EXPECT_LT(Vector::Length(first - emitterPosition), 0.01f);
    EXPECT_LT(Vector::Length(last - target->GetPosition()), 0.01f);
    EXPECT_GT(Vector::Length(last - first), 2.5f) << "the target stands 3 away";

    // Nothing bursts until the detonate animation fires its event; then one burst whose chunks fall.
    EmitterPart* burst = Emitter(stone, "fx_burst");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->m_aParticles.count, 0);
    // The marsh's script sets the stone off: its detonate input moves it to the state whose animation
    // carries the event.
    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("fx_stone_boom", Player()->GetObjectId(), 1), 1);
    EXPECT_STREQ(placeable->GetStateName(), "detonate");
    Frames(*m_loop, 3);
    ASSERT_EQ(burst->m_aParticles.count, 6);
    std::vector<float> heights;
    for (Particle* particle : burst->m_aParticles)
    {
        ChunkyParticle* chunk = particle->IsChunky();
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(chunk->m_pGob, nullptr) << "the chunk model loaded";
        heights.push_back(chunk->m_pGob->GetPosition().z);
    }
    Frames(*m_loop, 20);
    ASSERT_EQ(burst->m_aParticles.count, 6) << "no second burst";
    int fell = 0;
    for (int32_t i = 0; i < burst->m_aParticles.count; ++i)
        fell += burst->m_aParticles[i]->IsChunky()->m_pGob->GetPosition().z < heights[size_t(i)] ? 1 : 0;
    EXPECT_EQ(fell, 6) << "every chunk is lower after a second";

    // The fountain sprays.
    EmitterPart* fountain = Emitter(stone, "fx_fountain");
    ASSERT_NE(fountain, nullptr);

    // A save keeps a picture of the scene.
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("fxstone", 0), 1);
    fs::path picture;
    for (const auto& entry : fs::recursive_directory_iterator(m_install->Dir().Join("Save")))
        if (entry.path().filename() == kSaveImageFileName)
            picture = entry.path();
    ASSERT_FALSE(picture.empty()) << "the slot holds its picture";
    std::ifstream file(picture, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 18u);
    const int width = bytes[12] | bytes[13] << 8;
    const int height = bytes[14] | bytes[15] << 8;
    ASSERT_EQ(bytes.size(), 18u + size_t(width) * size_t(height) * 4u);
    if (GetDirect3DBackend() != D3DBackend::GL)
        GTEST_SKIP() << "the scene is drawn only on the OpenGL device";
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    // The scene is in it: more than the colour it was cleared to.
    std::set<uint32_t> colours;
    for (size_t at = 18; at + 4 <= bytes.size() && colours.size() < 16; at += 4 * 97)
        colours.insert(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16);
    EXPECT_GE(colours.size(), 8u);
}

} // namespace
