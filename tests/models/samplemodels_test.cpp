// The sample models of content/, as the data builder wrote them into the install folder, load and make
// gobs with the parts the running game shows.
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "support/testpaths.h"

namespace
{
using namespace vesktest;

class SampleModelTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        for (const char* name : {"chair01", "room01", "lamp01", "hero01"})
        {
            for (const char* ext : {".mdl", ".mdx"})
            {
                std::ifstream in(vesktest::GameDataDir() + "/override/" + name + ext, std::ios::binary);
                if (in)
                    files[std::string(name) + ext].assign(std::istreambuf_iterator<char>(in), {});
            }
        }
    }
};

TEST_F(SampleModelTest, TheRoomBringsItsLampAndTheCharacterItsBones)
{
    ASSERT_FALSE(files["chair01.mdl"].empty()) << "the install folder has no sample models";
    std::unique_ptr<Gob> chair(CreateModelGob("chair01", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(chair, nullptr);
    const MeshNode* seat = AsMesh(chair->FindPart("chair_mesh")->m_pNode);
    EXPECT_EQ(seat->m_nVertexCount, 6 * 24);
    EXPECT_EQ(seat->m_nIndexCount, 6 * 36);
    EXPECT_FLOAT_EQ(seat->m_vBoxMax.z, 1.0f);

    std::unique_ptr<Gob> room(CreateModelGob("room01", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(room, nullptr);
    Gob* lamp = room->FindPart("room_lamp")->AsReferencePart()->m_pInstancedGob;
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_nHasLights, 1);
    EXPECT_FLOAT_EQ(lamp->GetMaxLightRadius(), 8.0f);
    EXPECT_FLOAT_EQ(lamp->GetPosition().z, 2.8f);

    std::unique_ptr<Gob> hero(CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(hero, nullptr);
    Part* skinPart = hero->FindPart("hero_skin");
    ASSERT_NE(skinPart->AsSkinPart(), nullptr);
    const SkinNode* skin = AsSkin(skinPart->m_pNode);
    // Five bones, in the order the boxes name them; node numbers are pre-order (root 0, pelvis 1, ...).
    int bones = 0;
    for (int16_t slot : skin->m_anBoneSlots)
        bones += slot >= 0;
    EXPECT_EQ(bones, 5);
    EXPECT_EQ(skin->m_anBoneNodeNumbers[0], 1);
    EXPECT_EQ(skin->m_anBoneSlots[1], 0);
    // The head's inverse bind translation takes its bind position (0, 0, 1.7) back to the origin.
    EXPECT_FLOAT_EQ(skin->m_avInvBindTranslations[3].z, -1.7f);
    Vector head;
    Quaternion q;
    ASSERT_TRUE(hero->GetPartWorldTransform("head", &head, &q));
    EXPECT_FLOAT_EQ(head.z, 1.7f);
    // The tail behind the head is a dangly bone, put at rest (hanging straight down) when the gob is made.
    ASSERT_EQ(hero->m_apDanglyRoots.size(), 1u);
    const DanglyBonePart* tail = hero->m_apDanglyRoots[0];
    EXPECT_STREQ(tail->GetName(), "tail");
    EXPECT_NEAR(tail->m_vDirection.z, -1.0f, 1e-5f);
    ASSERT_EQ(tail->GetChildCount(), 2);
    EXPECT_NE(tail->GetChildren()[0]->AsMeshPart(), nullptr);
    // A second bone hangs on at the tail's tip, straight on at rest: the chain.
    DanglyBonePart* tip = tail->GetChildren()[1]->AsDanglyBonePart();
    ASSERT_NE(tip, nullptr);
    EXPECT_NEAR(tip->m_vDirection.z, -1.0f, 1e-5f);
    // A weapon trail rides on the spine, additive, with the model's values.
    ASSERT_EQ(hero->m_apTrailParts.size(), 1u);
    const WeaponTrailNode* trail = AsWeaponTrail(hero->m_apTrailParts[0]->m_pNode);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(hero->m_apTrailParts[0]->m_pParent, hero->FindPart("spine"));
    EXPECT_EQ(trail->m_nTrailFlags, uint32_t(kTrailAdditiveBlend | kTrailSplines));
    EXPECT_FLOAT_EQ(trail->m_avCorners[3].z, 0.08f);
    EXPECT_FLOAT_EQ(trail->m_fSegmentLife, 0.3f);
    EXPECT_NE(hero->m_apTrailParts[0]->GetEffectiveMaterial(), nullptr);
    // The cape is cloth: a 4 x 6 sheet whose top row hangs from the spine, placed at rest on the back.
    ASSERT_EQ(hero->m_apClothParts.size(), 1u);
    const ClothPart* cape = hero->m_apClothParts[0];
    EXPECT_EQ(cape->m_avPositions.size(), 24u);
    ASSERT_EQ(cape->m_aAttachments.size(), 4u);
    for (const ClothAttachmentEntry& attachment : cape->m_aAttachments)
        EXPECT_EQ(attachment.m_pPart, hero->FindPart("spine"));
    EXPECT_NEAR(cape->m_avPositions[0].z, 1.53f, 1e-4f);
    EXPECT_NEAR(cape->m_avPositions[23].z, 1.53f - 0.72f, 1e-4f);
    EXPECT_NEAR(cape->m_avPositions[23].y, -0.16f, 1e-4f);
}

TEST_F(SampleModelTest, TheCharacterTalksWithItsJawHeadAndEyes)
{
    std::unique_ptr<Gob> hero(CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(hero, nullptr);
    Part* headBob = hero->FindPart("head_bob");
    Part* jaw = hero->FindPart("jaw");
    ASSERT_NE(headBob, nullptr);
    ASSERT_NE(jaw, nullptr);
    ASSERT_NE(hero->FindPart("FBeyeL"), nullptr);
    ASSERT_NE(hero->FindPart("FBeyeR"), nullptr);
    // One lip-sync key: the talk library's 0.2 s pose (time byte 51) in full, the head turned 2 x 15 degrees.
    const float positions[] = {0.0f};
    const uint8_t bytes[9] = {51, 255, 0, 0, 0, 0, 0, 0, 0};
    const float angles[7] = {0.0f, 0.0f, 15.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    hero->PlayFacialTrack("talk", positions, bytes, angles, 1, 2.0f, 6);
    ASSERT_EQ(hero->GetInstanceCount(), 1);
    hero->UpdateAnimations(0.1f, true, true);
    EXPECT_NEAR(Quaternion::GetHeading(headBob->m_qOrientation), -30.0f, 0.01f);
    // The jaw opens 20 degrees about x.
    EXPECT_NEAR(std::fabs(jaw->m_qOrientation.x), std::sin(10.0f * 0.017453292f), 1e-4f);
}

} // namespace
