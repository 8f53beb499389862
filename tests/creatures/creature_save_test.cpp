/*
 * Checks that a creature's state survives being written to an in-memory GFF image and read back,
 * and that odd or edited values in such an image are held to a usable range or left out. Tests go
 * one of two ways: they save a live creature and load the image, often into a second creature, or
 * they write chosen fields by hand and load those. The image has a top struct with "Stats" and
 * "Other" beneath it, and a load needs both. Loading into a creature that already holds other
 * values shows what a load resets and what it leaves alone. Fields at their defaults are mostly
 * not written, so many checks turn on whether a label is present.
 */
#include "creaturefixture.h"

#include "base/resgff.h"
#include "gui/floaty.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::Element;
using creaturetest::LoadImage;
using vesktest::Bytes;

class CreatureSaveTest : public CreatureFixture
{
protected:
    // Tests that need a second creature ask for index 1, so that the saving and the loading
    // creature are separate objects.
    CCreature* Creature(uint32_t index = 0) { return Object<CCreature>(kObjectTypeCreature, index, true); }

    static Bytes SaveImage(CCreature* pCreature)
    {
        // The struct is copied because Save takes a non-const pointer while the builder hands over
        // a const reference. A failed save is recorded with EXPECT, so the image is still returned
        // and the calling test goes on to its own checks.
        return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            CResStruct element = top;
            EXPECT_EQ(pCreature->Save(&gff, &element), 1);
        });
    }
};

TEST_F(CreatureSaveTest, ADefaultCreatureWritesOnlyItsStructs)
{
    CCreature* pCreature = Creature();
    // The callback is given the writer, the top struct, "Stats" and "Other", in that order. An
    // empty callback therefore gives the smallest image that still loads, and the creature falls
    // back on its defaults: 10 health and 10 chi.
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    EXPECT_FLOAT_EQ(pCreature->GetHealthValue(), 10.0f);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 10.0f);
    const Bytes image = SaveImage(pCreature);
    // The lookup gives -1 for a label the image lacks. These labels must be there even though
    // nothing was changed.
    for (const char* label : {"Movement", "Stats", "Focus", "PreviousStyleId", "CurrentStyleId", "Styles", "Other",
                              "CombatProb"})
        EXPECT_NE(vesktest::GffFindFieldRecord(image, label), -1) << label;
    // These are written only when they differ from their defaults, so a creature fresh from an
    // empty load must produce none of them.
    for (const char* label :
         {"EnOrientChange", "MatOver", "UseDefaultDeath", "PlotGiver", "PauseType", "OverrideBody", "Speed", "Strafe",
          "Chi", "Health", "Charm", "MinimumHealth", "Alignment", "Appearance", "HeadType", "UseDefaultStyleAI",
          "Aggressiveness", "DestAlpha", "IlluminationDuration", "IlluminationR", "AttackPattern", "Size", "Attack",
          "Idle", "AnimCurrent", "AnimState", "RRewardXP", "RRewardWeight", "RRewardVictoryMusic", "BHealthOver",
          "NDrunkOver", "StatusList", "Body", "Points"})
        EXPECT_EQ(vesktest::GffFindFieldRecord(image, label), -1) << label;

    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, image, "default.sav"), 0);
    CResStruct top;
    CResStruct stats;
    gff.GetTopLevelStruct(&top);
    ASSERT_NE(gff.GetStructField(&stats, &top, "Stats"), 0);
    // The fallback passed here is 0, so a missing field could not pass for the 0x80000000 that
    // marks a creature without a current style.
    EXPECT_EQ(gff.ReadFieldDword(&stats, "CurrentStyleId", nullptr, 0), 0x80000000u) << "no current style";
}

TEST_F(CreatureSaveTest, MetersStoredAsIntegersLoadAsFloats)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF& gff, const CResStruct&, const CResStruct& stats,
                                              const CResStruct&) {
                  // Health is stored as an integer and chi as a float on purpose: the load has to
                  // accept either type for a meter, and 25 must come back as 25.0.
                  gff.WriteFieldInt(&stats, 25, "Health");
                  gff.WriteFieldFloat(&stats, 12.5f, "Chi");
              })),
              1);
    EXPECT_FLOAT_EQ(pCreature->GetHealthValue(), 25.0f);
    EXPECT_FLOAT_EQ(pCreature->GetChi(), 12.5f);
}

TEST_F(CreatureSaveTest, SavedMetersOutsideTheirRangeAreHeldToIt)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF& gff, const CResStruct&, const CResStruct& stats,
                                              const CResStruct&) {
                  // Each value would break a plain conversion to int32: 1e30 and infinity are too
                  // large, and NaN has no integer value. The load must still succeed and settle on
                  // something usable for each.
                  gff.WriteFieldFloat(&stats, 1e30f, "Health");
                  gff.WriteFieldFloat(&stats, std::numeric_limits<float>::infinity(), "Chi");
                  gff.WriteFieldInt(&stats, 1000, "Alignment");
                  CResStruct focus;
                  gff.AddStructField(&focus, &stats, "Focus", 0);
                  gff.WriteFieldFloat(&focus, std::numeric_limits<float>::infinity(), "STAT_MAX");
                  gff.WriteFieldFloat(&focus, -1e30f, "STAT_CUR");
                  gff.WriteFieldFloat(&focus, 1e30f, "PACKETS");
                  gff.WriteFieldFloat(&focus, std::numeric_limits<float>::quiet_NaN(), "TIMEFACTOR");
              })),
              1);
    // 2147483520 is 2^31 - 128, the largest float below 2^31. The integer limit 2147483647 is not
    // a float; it rounds up to 2^31, which no longer fits an int32, so a meter has to stop one
    // float step lower.
    EXPECT_EQ(pCreature->GetHealth(), 2147483520);
    // Stat 0 is health, 1 is chi and 2 is focus. Health and chi are held at the top of the range,
    // while a focus meter with an infinite maximum is emptied instead.
    EXPECT_EQ(pCreature->GetStatValue(0), 2147483520);
    EXPECT_EQ(pCreature->GetStatValue(1), 2147483520);
    EXPECT_EQ(pCreature->GetStatValue(2), 0) << "a focus meter read from nonsense is empty";
    EXPECT_FLOAT_EQ(pCreature->m_FocusMeter.GetMaximum(), 0.0f);
    EXPECT_EQ(pCreature->GetFocusPacketValue(), 0) << "a count past the integers names none";
    EXPECT_FLOAT_EQ(pCreature->m_FocusMeter.m_fTimeFactor, 0.0f);
    // Alignment is held to 0..255: the stored 1000 becomes 255 here, and the -7 in the next load
    // becomes 0.
    EXPECT_EQ(pCreature->GetAlignment(), 255);

    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF& gff, const CResStruct&, const CResStruct& stats,
                                              const CResStruct&) {
                  gff.WriteFieldInt(&stats, -7, "Alignment");
                  // "Focus" is normally a struct. Here it is a bare float holding NaN, and the
                  // load must still succeed with an empty focus meter.
                  gff.WriteFieldFloat(&stats, std::numeric_limits<float>::quiet_NaN(), "Focus");
              })),
              1);
    EXPECT_EQ(pCreature->GetAlignment(), 0);
    EXPECT_EQ(pCreature->GetStatValue(2), 0);
}

TEST_F(CreatureSaveTest, ALoadedStatusTakesDownNoOtherObjectsFloatingText)
{
    // The saved status names the id its text had; after the load that id is another object's label.
    CreateFloatyLists();
    const int32_t others = AddManagedFloatyStrRef(0x4321u, 18, 21010);
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([others](CResGFF& gff, const CResStruct& top, const CResStruct&,
                                                    const CResStruct&) {
                  // Statuses sit in a list on the top struct, not in "Stats". Status 5 is given
                  // the other label's id as its value, so that removing by the saved id would hit
                  // the wrong text.
                  CResList list;
                  CResStruct element;
                  gff.AddListField(&list, &top, "StatusList");
                  gff.AddListElement(&element, &list, 0);
                  gff.WriteFieldInt(&element, 5, "Status");
                  gff.WriteFieldInt(&element, others, "Value");
              })),
              1);
    ASSERT_TRUE(pCreature->HasStatus(5));
    // Switching the status off is the moment at which its floating text would be taken down. The
    // count of 1 checked below is the other object's label, still in place.
    pCreature->SetStatus(5, 0, -1, 2.0f);
    EXPECT_FALSE(pCreature->HasStatus(5));
    EXPECT_EQ(GetManagedFloatyCount(), 1);
    CreateFloatyLists();
}

TEST_F(CreatureSaveTest, WithoutStatsOrOtherTheLoadFails)
{
    CCreature* pCreature = Creature();
    // Each image holds one of the two required structs and lacks the other, so the two failures
    // are tested separately.
    const Bytes noStats = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
        CResStruct other;
        gff.AddStructField(&other, &top, "Other", 0);
    });
    EXPECT_EQ(LoadImage(pCreature, noStats), 0);
    const Bytes noOther = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
        CResStruct stats;
        gff.AddStructField(&stats, &top, "Stats", 0);
    });
    EXPECT_EQ(LoadImage(pCreature, noOther), 0);
}

TEST_F(CreatureSaveTest, SizeCodesRoundTrip)
{
    // Pairs a size scale with the byte expected in "Size"; a code of -1 means that the field must
    // not be written.
    struct Case
    {
        float scale;
        int code;
    };
    CCreature* pCreature = Creature();
    // A tag whose scale is none of the three fixed ones.
    pCreature->SetTag(CQorString("cr_bandit7"));
    const float tagScale = CCreature::ScaleFromTag(CQorString("cr_bandit7"));
    // If the tag's scale equalled one of the fixed ones, the save could pick that scale's code and
    // the case for code 3 would test nothing.
    ASSERT_NE(tagScale, 0.95f);
    ASSERT_NE(tagScale, 1.0f);
    ASSERT_NE(tagScale, 1.05f);
    EXPECT_EQ(CCreature::ScaleFromTag(CQorString("")), 0.95f);
    // Scale 1.05 is saved as 2, 0.95 as 1 and the scale derived from the tag as 3. Scale 1.0 is
    // the default and writes nothing.
    for (const Case& c : {Case{1.05f, 2}, Case{0.95f, 1}, Case{tagScale, 3}, Case{1.0f, -1}})
    {
        pCreature->SetSizeScale(c.scale);
        const Bytes image = SaveImage(pCreature);
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "size.sav"), 0);
        CResStruct top;
        CResStruct other;
        gff.GetTopLevelStruct(&top);
        ASSERT_NE(gff.GetStructField(&other, &top, "Other"), 0);
        int32_t found = 0;
        const int code = gff.ReadFieldByte(&other, "Size", &found, 0);
        // The found flag tells a missing field from a stored 0, since the fallback is also 0.
        EXPECT_EQ(found != 0 ? code : -1, c.code) << c.scale;
        // A scale that matches no case is set first, so the value checked afterwards must come
        // from the load. This matters most for 1.0, where the image has no "Size" and the load
        // itself has to restore the default.
        pCreature->SetSizeScale(0.5f);
        ASSERT_EQ(LoadImage(pCreature, image), 1);
        // Code 3 carries no number; the load works the scale out again from the creature's tag,
        // which must therefore be the same as when it was saved.
        if (c.code == 3)
            EXPECT_FLOAT_EQ(pCreature->GetSizeScale(), tagScale) << "read back from the tag";
        else
            EXPECT_FLOAT_EQ(pCreature->GetSizeScale(), c.scale);
    }
}

TEST_F(CreatureSaveTest, ChangedFieldsRoundTrip)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    // The values are chosen to differ from the defaults, because a field left at its default may
    // not be written and would then prove nothing.
    pCreature->m_bEnableOrientationChanges = 0;
    pCreature->m_bPlotGiver = 1;
    pCreature->m_fMoveSpeed = 2.5f;
    pCreature->m_nAlignment = 3;
    pCreature->m_nHeadTypeOverride = 7;
    pCreature->m_nAggressiveness = 6;
    pCreature->m_fDestAlpha = 0.5f;
    // The illumination colour travels only together with a duration, so this must be nonzero for
    // the colour set below to arrive.
    pCreature->m_fIlluminationDuration = 2.0f;
    pCreature->m_vIllumination = Vector{0.1f, 0.2f, 0.3f};
    pCreature->m_fCombatProb[2] = 0.5f;
    pCreature->m_LootDrops.m_nRewardXP = 40;
    pCreature->m_LootDrops.m_sRewardPUpClass = CQorString("chi");
    pCreature->SetHealthBase(44);
    // Current health is set below the base, so that 30 and 44 show the two being stored
    // separately.
    pCreature->SetHealth(30);
    const Bytes image = SaveImage(pCreature);

    // Loading into a different creature means the values can only have come through the image.
    CCreature* pOther = Creature(1);
    ASSERT_EQ(LoadImage(pOther, image), 1);
    EXPECT_EQ(pOther->m_bEnableOrientationChanges, 0);
    EXPECT_EQ(pOther->m_bPlotGiver, 1);
    EXPECT_FLOAT_EQ(pOther->m_fMoveSpeed, 2.5f);
    EXPECT_EQ(pOther->m_nAlignment, 3);
    EXPECT_EQ(pOther->m_nHeadTypeOverride, 7);
    EXPECT_EQ(pOther->m_nAggressiveness, 6);
    EXPECT_FLOAT_EQ(pOther->m_fDestAlpha, 0.5f);
    EXPECT_FLOAT_EQ(pOther->m_vIllumination.z, 0.3f);
    EXPECT_FLOAT_EQ(pOther->m_fCombatProb[2], 0.5f);
    // Only element 2 was changed; its neighbour must still hold the default of 0.4.
    EXPECT_FLOAT_EQ(pOther->m_fCombatProb[0], 0.4f);
    EXPECT_EQ(pOther->m_LootDrops.m_nRewardXP, 40);
    EXPECT_STREQ(pOther->m_LootDrops.m_sRewardPUpClass.CStr(), "chi");
    EXPECT_EQ(pOther->GetHealthBase(), 44);
    EXPECT_EQ(pOther->GetHealth(), 30);
}

TEST_F(CreatureSaveTest, IlluminationWithoutDurationIsNeitherWrittenNorRead)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF& gff, const CResStruct&, const CResStruct&,
                                              const CResStruct& other) {
                  // A red part of 0.7 without "IlluminationDuration" is ignored on load, so the
                  // colour stays at 0.
                  gff.WriteFieldFloat(&other, 0.7f, "IlluminationR");
              })),
              1);
    EXPECT_FLOAT_EQ(pCreature->m_vIllumination.x, 0.0f);
}

TEST_F(CreatureSaveTest, ABaseOverrideStaysWithItsCreature)
{
    // Writes a small template with a health base of 30 for both creatures to be built from.
    vesktest::WriteFile(m_dir.Join("override/guard.cre"), vesktest::BuildGff("CRE ", [](CResGFF& gff, const CResStruct& top) {
        CResStruct looks;
        CResStruct stats;
        CResStruct scripts;
        gff.AddStructField(&looks, &top, "Looks", 0);
        gff.AddStructField(&stats, &top, "Stats", 0);
        gff.WriteFieldDword(&stats, 30, "HealthBase");
        gff.AddStructField(&scripts, &top, "Scripts", 0);
    }));
    ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    CCreature* pFirst = Creature(0);
    CCreature* pSecond = Creature(1);
    for (CCreature* pCreature : {pFirst, pSecond})
    {
        // The resource name has to be set before CreateBlueprint, which finds the template by it.
        // Both creatures name the same one, so a base written into shared data would show up in
        // the second creature.
        pCreature->SetResRef(CResRef("guard"));
        ASSERT_EQ(pCreature->CreateBlueprint(), 1);
    }
    pFirst->SetHealthBase(40);
    EXPECT_EQ(pFirst->GetHealthBase(), 40);
    EXPECT_EQ(pSecond->GetHealthBase(), 30) << "the shared template keeps its base";
}

// The focus meter's packet count travels in "Focus" as "PACKETS"; the combat AI's suspension is not saved.
// A count an edited file puts out of range is refused.
TEST_F(CreatureSaveTest, FocusPacketsTravelAndAnEditedCountOutOfRangeIsRefused)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    pCreature->SetFocusPackets(4);
    // Set on the saving creature so that the 0 found on the loaded one shows the flag was left out
    // of the save.
    pCreature->m_bCombatAISuspended = 1;
    CCreature* pOther = Creature(1);
    ASSERT_EQ(LoadImage(pOther, SaveImage(pCreature)), 1);
    EXPECT_EQ(pOther->GetFocusPackets(), 4);
    EXPECT_EQ(pOther->m_bCombatAISuspended, 0);

    struct Case
    {
        float stored;
        int32_t packets;
    };
    // 2.9 is cut to 2 and -3 is raised to 0. 3.0e9 is above the int32 limit of 2147483647 and NaN
    // is no number, so both become 0. The first case leaves a count of 2, so the 0 after it cannot
    // be a leftover.
    for (const Case& c : {Case{2.9f, 2}, Case{-3.0f, 0}, Case{3.0e9f, 0}, Case{std::nanf(""), 0}})
    {
        // A capture is made for each case, so a warning from one case cannot satisfy the check of
        // another.
        worldtest::WarningCapture warnings;
        ASSERT_EQ(LoadImage(pOther, Element([&](CResGFF& gff, const CResStruct&, const CResStruct& stats,
                                                const CResStruct&) {
                      CResStruct focus;
                      gff.AddStructField(&focus, &stats, "Focus", 0);
                      gff.WriteFieldFloat(&focus, c.stored, "PACKETS");
                  })),
                  1)
            << c.stored;
        EXPECT_EQ(pOther->GetFocusPackets(), c.packets) << c.stored;
        // Only the count too large for an integer and the NaN are reported. The negative one is
        // brought to 0 without this warning.
        EXPECT_EQ(warnings.Holds("focus packet count out of range"), c.stored > 1.0e9f || std::isnan(c.stored))
            << c.stored;
    }
}

} // namespace

namespace
{
// Gives the creature the styles (id, level, duration), the index'th current.
void GiveStyles(CCreature* pCreature, std::initializer_list<std::array<int32_t, 3>> styles, int32_t current)
{
    // Replaces whatever styles the creature had. The list owns its descriptors, so clearing it
    // destroys the old ones.
    pCreature->m_lstStyles.clear();
    for (const std::array<int32_t, 3>& s : styles)
    {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = s[0];
        pStyle->m_nStyleLevel = uint8_t(s[1]);
        pStyle->m_nDuration = s[2];
        pCreature->m_lstStyles.push_back(std::move(pStyle));
    }
    pCreature->m_nCurrentStyleIndex = current;
    // Index and id describe the same style and must be set together. A negative index goes with
    // the id 0x80000000, meaning no current style; any other index must lie inside the list just
    // built.
    pCreature->m_nCurrentStyleId = current >= 0 ? uint32_t(pCreature->m_lstStyles[size_t(current)]->m_nStyleId)
                                                : 0x80000000u;
}

std::vector<int32_t> StyleIds(const CCreature* pCreature)
{
    std::vector<int32_t> ids;
    // A null entry is listed as -999, so it shows up as a mismatch in the comparison instead of
    // being dereferenced.
    for (const auto& pStyle : pCreature->m_lstStyles)
        ids.push_back(pStyle != nullptr ? pStyle->m_nStyleId : -999);
    return ids;
}
} // namespace

TEST_F(CreatureSaveTest, KnownStylesTravelWithTheCurrentOneAndAQueuedSwitchIsSettledFirst)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    // Style 7 was dropped (disabled): it is not written.
    GiveStyles(pCreature, {{3, 2, 0}, {int32_t(7u | CStyleDescriptor::kDisabledBit), 1, 0}, {5, 1, 4}}, 2);
    pCreature->m_nPreviousStyleId = 3;
    Bytes image = SaveImage(pCreature);
    CCreature* pOther = Creature(1);
    ASSERT_EQ(LoadImage(pOther, image), 1);
    EXPECT_EQ(StyleIds(pOther), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(pOther->m_lstStyles[0]->m_nStyleLevel, 2);
    EXPECT_EQ(pOther->m_lstStyles[1]->m_nDuration, 4);
    // With style 7 gone the list is {3, 5}, so style 5 has moved from index 2 to index 1. The
    // saved id, not the old position, decides which entry is current.
    EXPECT_EQ(pOther->m_nCurrentStyleIndex, 1);
    EXPECT_EQ(pOther->m_nCurrentStyleId, 5u);
    EXPECT_EQ(pOther->m_nPreviousStyleId, 3u);

    // A switch to style 3 waiting in the combat queue: carried out in a fight, dropped out of one. The
    // completion's weapon update takes the status 87 the save switched on for it.
    for (const bool inCombat : {true, false})
    {
        SCOPED_TRACE(inCombat ? "in combat" : "out of combat");
        // Set up again on each pass, because the in-combat save changes the saving creature's own
        // current style to 3.
        GiveStyles(pCreature, {{3, 1, 0}, {5, 1, 0}}, 1);
        pCreature->m_bInCombat = inCombat ? 1 : 0;
        // Cleared beforehand, so the check after the save tells whether the save left status 87
        // on.
        pCreature->SetStatus(87, 0, -1, 2.0f);
        pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
        // The switch waits behind an entry that plays.
        CAnimQueueEntry playing;
        playing.m_nAnimation = 12;
        playing.m_nKind = CCombatAnimQueue::kKindPause;
        pCreature->m_pAnimQueue->GetRing().Insert(playing);
        CAnimQueueEntry entry;
        entry.m_nKind = CCombatAnimQueue::kKindMeta;
        entry.m_nAnimation = CCombatAnimQueue::kMetaStyleSwitch;
        entry.m_nMove = 0;
        entry.m_nStyle = 3;
        pCreature->m_pAnimQueue->QueueMetaAnimation(&entry);
        // Confirms that both the playing entry and the waiting switch are live before the save;
        // otherwise the counts afterwards would say nothing.
        ASSERT_EQ(pCreature->m_pAnimQueue->GetRing().CountLive(), 2);
        image = SaveImage(pCreature);
        // Carried out, the switch finishes as a switch does: the queue starts afresh.
        EXPECT_EQ(pCreature->m_pAnimQueue->GetRing().CountLive(), inCombat ? 0 : 1) << "the switch left the queue";
        EXPECT_FALSE(pCreature->HasStatus(87));
        EXPECT_EQ(pCreature->m_nCurrentStyleId, inCombat ? 3u : 5u) << "the saving creature itself";
        ASSERT_EQ(LoadImage(pOther, image), 1);
        EXPECT_EQ(pOther->m_nCurrentStyleId, inCombat ? 3u : 5u);
        // The list is {3, 5}: index 0 is the style switched to, index 1 the one kept.
        EXPECT_EQ(pOther->m_nCurrentStyleIndex, inCombat ? 0 : 1);
    }
    // Removes the queue and ends the fight, so that the saves below have no pending switch to
    // settle.
    pCreature->m_pAnimQueue.reset();
    pCreature->m_bInCombat = 0;

    // No current style: none after the load either; "CurrentStyleId" -1 makes the first entry current.
    GiveStyles(pCreature, {{4, 1, 0}}, -1);
    ASSERT_EQ(LoadImage(pOther, SaveImage(pCreature)), 1);
    EXPECT_EQ(pOther->m_nCurrentStyleIndex, -1);
    EXPECT_EQ(pOther->m_nCurrentStyleId, 0x80000000u);
    ASSERT_EQ(LoadImage(pOther, Element([](CResGFF& gff, const CResStruct&, const CResStruct& stats, const CResStruct&) {
                  // 0xFFFFFFFF and 0x80000000 are different marks: the first makes the first list
                  // entry current, the second leaves the creature without a current style.
                  gff.WriteFieldDword(&stats, 0xFFFFFFFFu, "CurrentStyleId");
                  CResList list;
                  gff.AddListField(&list, &stats, "Styles");
                  CResStruct element;
                  gff.AddListElement(&element, &list, 0);
                  gff.WriteFieldDword(&element, 6, "StyleId");
                  CResList resistances; // a descriptor is read only with its resistance list
                  gff.AddListField(&resistances, &element, "ResistList");
              })),
              1);
    EXPECT_EQ(StyleIds(pOther), std::vector<int32_t>{6});
    EXPECT_EQ(pOther->m_nCurrentStyleIndex, 0);
    // The image has no "PreviousStyleId", so the fallback is the raw id from the file, not the 6
    // that it was resolved to.
    EXPECT_EQ(pOther->m_nPreviousStyleId, 0xFFFFFFFFu) << "defaults to the current id read";

    // Module data without a style block leaves the known styles alone.
    ASSERT_EQ(LoadImage(pOther, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    EXPECT_EQ(StyleIds(pOther), std::vector<int32_t>{6});
}

TEST_F(CreatureSaveTest, FormsLeftByTransformationsTravelAndBadOnesInAFileAreLeftOut)
{
    CCreature* pCreature = Creature();
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    EXPECT_EQ(vesktest::GffFindFieldRecord(SaveImage(pCreature), "SavedForms"), -1) << "none kept, none written";
    // The middle form has neither a style nor a form record. It is a valid entry and has to keep
    // its place, so that the order of the others is unchanged.
    pCreature->m_aSavedForms = {{3, 1, 4}, {-1, 0, -1}, {7, 1, 2}};
    CCreature* pOther = Creature(1);
    // A form left from before, which the load has to replace rather than add to.
    pOther->m_aSavedForms = {{9, 1, 9}};
    ASSERT_EQ(LoadImage(pOther, SaveImage(pCreature)), 1);
    ASSERT_EQ(pOther->m_aSavedForms.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pOther->m_aSavedForms[i].m_nStyleId, pCreature->m_aSavedForms[i].m_nStyleId) << i;
        EXPECT_EQ(pOther->m_aSavedForms[i].m_bHasFormRecord, pCreature->m_aSavedForms[i].m_bHasFormRecord) << i;
        EXPECT_EQ(pOther->m_aSavedForms[i].m_nAppearance, pCreature->m_aSavedForms[i].m_nAppearance) << i;
    }

    // An older save has no list: the creature loaded from it keeps none.
    ASSERT_EQ(LoadImage(pOther, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    EXPECT_TRUE(pOther->m_aSavedForms.empty());

    // An edited file: a style past the table, a negative row, a form record without a row, and a list longer
    // than a creature keeps.
    const vesktest::Bytes edited = Element([](CResGFF& gff, const CResStruct&, const CResStruct& stats, const CResStruct&) {
        CResList forms;
        gff.AddListField(&forms, &stats, "SavedForms");
        // Each row is style, form record flag and appearance. The last one is refused for its -7
        // even without a form record, while a -1 without a record is accepted, as in the round
        // trip above.
        const std::array<std::array<int32_t, 3>, 4> bad = {{{100000, 1, 2}, {1, 1, -5}, {1, 1, -1}, {2, 0, -7}}};
        for (const auto& form : bad)
        {
            CResStruct element;
            gff.AddListElement(&element, &forms, 0);
            gff.WriteFieldInt(&element, form[0], "StyleId");
            gff.WriteFieldByte(&element, uint8_t(form[1]), "FormRecord");
            gff.WriteFieldInt(&element, form[2], "Appearance");
        }
        // These entries give a style only, so the other two fields must default to values that are
        // accepted. Ten more than the limit are written, so the list has to be cut off at
        // kMaxSavedForms.
        for (int32_t i = 0; i < CCreature::kMaxSavedForms + 10; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &forms, 0);
            gff.WriteFieldInt(&element, 1, "StyleId");
        }
    });
    ASSERT_EQ(LoadImage(pOther, edited), 1);
    EXPECT_EQ(int32_t(pOther->m_aSavedForms.size()), CCreature::kMaxSavedForms);
    // A style of 100000 or 2 here would mean that one of the bad rows had been let in.
    for (const CCreature::CSavedForm& form : pOther->m_aSavedForms)
        EXPECT_EQ(form.m_nStyleId, 1);
}
