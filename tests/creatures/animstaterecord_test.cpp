/*
 * Builds small GFF creature images, loads them into a creature and checks the animation record
 * that GetAnimationState then returns. Element makes the image, Instance adds the "AnimState"
 * struct to it, AddChannel fills the lists inside, and LoadImage hands the bytes to the creature.
 * The tests cover reading a group with missing values, replacing or dropping the record on a later
 * load, and a save from one creature read into another. In that last path the record must be
 * handed to the animation base before it is freed.
 */
#include "creaturefixture.h"

#include "base/resgff.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::Element;
using creaturetest::LoadImage;
using vesktest::Bytes;

class AnimStateRecordTest : public CreatureFixture
{
protected:
    // An instance with the structs Load needs and, with `fill`, an "AnimState" struct it fills.
    static Bytes Instance(const std::function<void(CResGFF&, const CResStruct&)>& fill)
    {
        return Element([&](CResGFF& gff, const CResStruct& top, const CResStruct&, const CResStruct&) {
            // A null fill leaves the struct out altogether instead of writing an empty one; that
            // is how a test gets an image without a record.
            if (!fill)
                return;
            CResStruct state;
            gff.AddStructField(&state, &top, "AnimState", 0);
            fill(gff, state);
        });
    }

    static void AddChannel(CResGFF& gff, const CResList& list, const char* name, float time, float speed,
                           int32_t flags)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldResRef(&element, CResRef(name), "Name");
        // A zero is not written at all, so a channel made with three zeros has only its "Name" and
        // the reader has to supply the rest.
        if (time != 0.0f)
            gff.WriteFieldFloat(&element, time, "Time");
        if (speed != 0.0f)
            gff.WriteFieldFloat(&element, speed, "Speed");
        if (flags != 0)
            gff.WriteFieldInt(&element, flags, "Flags");
    }
};

TEST_F(AnimStateRecordTest, AHeadListAloneLeavesBodyAndWeaponEmptyAndMissingValuesAreZero)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    ASSERT_EQ(LoadImage(pCreature, Instance([](CResGFF& gff, const CResStruct& state) {
                  CResList head;
                  gff.AddListField(&head, &state, "Head");
                  AddChannel(gff, head, "facenrm", 0.5f, 1.5f, 8);
                  AddChannel(gff, head, "faceangry", 0.0f, 0.0f, 0);
                  gff.WriteFieldVector(&state, Vector{1.0f, 2.0f, 3.0f}, "HeadPos");
                  gff.WriteFieldOrientation(&state, Quaternion{0.0f, 0.0f, 0.0f, 1.0f}, "HeadOrient");
                  // A body position without a body list belongs to no group that is read.
                  gff.WriteFieldVector(&state, Vector{9.0f, 9.0f, 9.0f}, "BasePos");
              })),
              1);
    const CAnimStateRecord* pRecord = pCreature->GetAnimationState();
    ASSERT_NE(pRecord, nullptr);

    ASSERT_EQ(pRecord->m_Head.m_aChannels.size(), 2u);
    const CAnimChannel& first = pRecord->m_Head.m_aChannels[0];
    EXPECT_STRCASEEQ(first.m_sName.CStr(), "facenrm");
    EXPECT_FLOAT_EQ(first.m_fTime, 0.5f);
    EXPECT_FLOAT_EQ(first.m_fSpeed, 1.5f);
    EXPECT_EQ(first.m_nFlags, 8u);
    const CAnimChannel& bare = pRecord->m_Head.m_aChannels[1];
    EXPECT_STRCASEEQ(bare.m_sName.CStr(), "faceangry");
    EXPECT_EQ(bare.m_fTime, 0.0f);
    EXPECT_EQ(bare.m_fSpeed, 0.0f);
    EXPECT_EQ(bare.m_nFlags, 0u);
    EXPECT_EQ(pRecord->m_Head.m_vRootPosition, (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(pRecord->m_Head.m_qRootOrientation, (Quaternion{0.0f, 0.0f, 0.0f, 1.0f}));

    // The image has no "Base" list, so the 9, 9, 9 of "BasePos" must not show up in the body: both
    // groups keep their default position and orientation.
    for (const CAnimSlotState* pGroup : {&pRecord->m_Body, &pRecord->m_Weapon})
    {
        EXPECT_TRUE(pGroup->m_aChannels.empty());
        EXPECT_EQ(pGroup->m_vRootPosition, Vector());
        EXPECT_EQ(pGroup->m_qRootOrientation, Quaternion::Identity);
    }
}

TEST_F(AnimStateRecordTest, EachLoadReplacesTheRecordAndALoadWithoutOneLeavesNone)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    const auto withBody = [](const char* name) {
        return Instance([name](CResGFF& gff, const CResStruct& state) {
            CResList body;
            gff.AddListField(&body, &state, "Base");
            AddChannel(gff, body, name, 0.25f, 1.0f, 0);
        });
    };
    ASSERT_EQ(LoadImage(pCreature, withBody("walk")), 1);
    // Same creature as before: a load that appended would leave "walk" and "run", two channels,
    // where exactly one is expected.
    ASSERT_EQ(LoadImage(pCreature, withBody("run")), 1);
    const CAnimStateRecord* pRecord = pCreature->GetAnimationState();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->m_Body.m_aChannels.size(), 1u);
    EXPECT_STRCASEEQ(pRecord->m_Body.m_aChannels[0].m_sName.CStr(), "run");

    ASSERT_EQ(LoadImage(pCreature, Instance(nullptr)), 1);
    EXPECT_EQ(pCreature->GetAnimationState(), nullptr) << "an older record must not outlive a load without one";
}

TEST_F(AnimStateRecordTest, WhatTheBodyPlaysTravelsThroughASaveAndBackIntoAFreshModel)
{
    CCreature* pSaved = ModelledCreature(0);
    // The speed 1.5 and the 0.75 come back below as m_fSpeed and m_fTime; they differ so that a
    // swap would show.
    ASSERT_NE(Body(pSaved).Play("a3", 1.5f, 0, 0.75f, -1.0f), 0);
    const Bytes image = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        // Save takes a non-const struct pointer while top is const, hence the copy.
        CResStruct element = top;
        EXPECT_EQ(pSaved->Save(&gff, &element), 1);
    });

    // A second creature, so the "a3" found at the end can only have come through the image.
    CCreature* pLoaded = ModelledCreature(1);
    ASSERT_EQ(LoadImage(pLoaded, image), 1);
    const CAnimStateRecord* pRecord = pLoaded->GetAnimationState();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->m_Body.m_aChannels.size(), 1u);
    EXPECT_TRUE(pRecord->m_Head.m_aChannels.empty());

    // What the activation does with it: the binding takes the channels over, then the record goes.
    pLoaded->GetAnimBase()->RestoreAnimationState(*pRecord);
    // pRecord must not be read after this; the checks below look at the body's own channel
    // instead.
    pLoaded->FreeAnimationState();
    EXPECT_EQ(pLoaded->GetAnimationState(), nullptr);
    ASSERT_EQ(Body(pLoaded).GetCount(), 1);
    const CAnimChannel* pChannel = Body(pLoaded).Get(0);
    EXPECT_STRCASEEQ(pChannel->m_sName.CStr(), "a3") << "resource names come back upper case";
    EXPECT_FLOAT_EQ(pChannel->m_fTime, 0.75f);
    EXPECT_FLOAT_EQ(pChannel->m_fSpeed, 1.5f);
    pLoaded->FreeAnimationState(); // nothing left to free
}

} // namespace
