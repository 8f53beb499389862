// Fighters' collision trees: the named volumes each skeleton kind takes from a body model (by name prefix,
// all or none), trees of whole models, and the sweeps between trees: which own parts and which weapon
// children a mask selects, the mask of the other tree's parts that were touched, the sweep marks, and the
// point test.
#include "creatures/creaturefixture.h"
#include "creatures/rulesandmodels.h"

#include "combat/cdfighter.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/cdvolume.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedServedModels;
using veskwriters::MdlNode;

MdlNode Sphere(const std::string& name, veskwriters::Vec3 at, float radius)
{
    MdlNode node;
    node.kind = veskwriters::kMdlSphere;
    node.name = name;
    node.volume.pointA = at;
    node.volume.radius = radius;
    node.volume.clothRadius = radius;
    return node;
}

// Spheres of radius 0.1 named `names`, 1.0 apart along x from `x0`.
std::vector<MdlNode> Row(const std::vector<std::string>& names, float x0 = 0.0f)
{
    std::vector<MdlNode> nodes;
    for (size_t i = 0; i < names.size(); ++i)
        nodes.push_back(Sphere(names[i], {x0 + float(i), 0.0f, 0.0f}, 0.1f));
    return nodes;
}

std::vector<std::string> Names(int32_t skeleton)
{
    std::vector<std::string> names;
    for (const char* name : CCdFighter::GetPartNames(skeleton))
        names.emplace_back(name);
    return names;
}

class CdFighterTest : public creaturetest::CreatureFixture
{
protected:
    // A binding of the served model, its volumes placed where the model (standing at `at`) puts them.
    CAnimBase* Body(const std::string& model, const Vector& at = Vector())
    {
        auto pBase = std::make_unique<CAnimBase>();
        EXPECT_EQ(pBase->LoadModel(CResRef(model.c_str()), CANIMBASE_CREATURE_BODY), 1) << model;
        Gob* pGob = pBase->GetModel(CANIMBASE_CREATURE_BODY);
        if (pGob != nullptr)
        {
            pGob->SetPosition(at.x, at.y, at.z);
            for (CdVolume* pVolume : pGob->m_apVolumeParts)
                pVolume->UpdateWorld();
        }
        m_bases.push_back(std::move(pBase));
        return m_bases.back().get();
    }
    static Gob* GobOf(CAnimBase* pBase) { return pBase->GetModel(CANIMBASE_CREATURE_BODY); }

    ScopedServedModels m_models;
    std::vector<std::unique_ptr<CAnimBase>> m_bases;
};

TEST_F(CdFighterTest, EachSkeletonKindTakesItsNamedVolumesAllOrNone)
{
    // The part counts of the nine kinds, and a name each kind has where its neighbours differ.
    struct Kind
    {
        int32_t skeleton;
        size_t parts;
        size_t index;
        const char* name;
    };
    const Kind kinds[] = {{0, 11, 10, "HeadBone_Collision"}, {1, 13, 12, "HandR_Collision"},
                          {2, 11, 9, "SpinBone3_Collision"}, {3, 14, 12, "Tong2_Collision"},
                          {4, 12, 11, "FaceTrun0_Collision"}, {5, 11, 5, "FootBallL_Collision"},
                          {6, 11, 9, "SpinBone3_Collision"},  {7, 13, 12, "LegLoweR_Collision"},
                          {8, 10, 8, "NeckBone0_Collision"}};
    for (const Kind& kind : kinds)
    {
        const std::vector<std::string> names = Names(kind.skeleton);
        ASSERT_EQ(names.size(), kind.parts) << "kind " << kind.skeleton;
        EXPECT_EQ(names[kind.index], kind.name) << "kind " << kind.skeleton;
        // The volumes in reverse order in the model: the parts still come in the kind's order.
        std::vector<std::string> reversed(names.rbegin(), names.rend());
        const std::string model = "tkind" + std::to_string(kind.skeleton);
        m_models.Add(ScopedServedModels::Plain(model, Row(reversed)));
        CCdFighter fighter(Body(model), kind.skeleton);
        ASSERT_EQ(fighter.GetPartCount(), int32_t(kind.parts)) << "kind " << kind.skeleton;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(fighter.GetPart(int32_t(i))->GetName(), names[i]) << "kind " << kind.skeleton;
    }

    // A tongue short makes no fighter at all; a kind outside 0..8 or no body model neither.
    std::vector<std::string> tongueless = Names(3);
    std::erase(tongueless, std::string("Tong2_Collision"));
    m_models.Add(ScopedServedModels::Plain("ttongueless", Row(tongueless)));
    EXPECT_EQ(CCdFighter(Body("ttongueless"), 3).GetPartCount(), 0);
    EXPECT_EQ(CCdFighter(Body("tkind0"), 9).GetPartCount(), 0);
    EXPECT_EQ(CCdFighter(Body("tkind0"), -1).GetPartCount(), 0);
    CAnimBase bare;
    EXPECT_EQ(CCdFighter(&bare, 0).GetPartCount(), 0);
    EXPECT_EQ(CCdFighter(nullptr, 0).GetPartCount(), 0);
}

TEST_F(CdFighterTest, VolumesAreFoundByNamePrefixAndOddNamesFindNothing)
{
    // Kind 0 with its head volume named in various ways (its other ten volumes are named exactly).
    std::vector<std::string> body = Names(0);
    body.pop_back();
    struct Case
    {
        const char* what;
        std::vector<std::string> heads;
        int32_t parts;
        const char* found;
    };
    const Case cases[] = {
        {"more characters after the name", {"HeadBone_Collision01"}, 11, "HeadBone_Collision01"},
        {"the first of two that match", {"HeadBone_CollisionB", "HeadBone_CollisionA"}, 11, "HeadBone_CollisionB"},
        {"a name cut short", {"HeadBone_Collisio"}, 0, nullptr},
        {"other letter case", {"headbone_collision"}, 0, nullptr},
        {"the name inside another", {"XHeadBone_Collision"}, 0, nullptr},
        {"an empty-looking name", {"_"}, 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::vector<std::string> names = body;
        names.insert(names.end(), c.heads.begin(), c.heads.end());
        const std::string model = "tprefix" + std::to_string(n++);
        m_models.Add(ScopedServedModels::Plain(model, Row(names)));
        CAnimBase* pBase = Body(model);
        CCdFighter fighter(pBase, 0);
        ASSERT_EQ(fighter.GetPartCount(), c.parts) << c.what;
        if (c.found != nullptr)
        {
            EXPECT_STREQ(fighter.GetPart(10)->GetName(), c.found) << c.what;
        }
        EXPECT_EQ(CCdTree::FindPartByPrefix(GobOf(pBase), "HeadBone_Collision"),
                  c.found != nullptr ? fighter.GetPart(10) : nullptr)
            << c.what;
    }
    EXPECT_EQ(CCdTree::FindPartByPrefix(nullptr, "HeadBone_Collision"), nullptr);
}

TEST_F(CdFighterTest, TwoFightersTouchOnlyWithTheirNearParts)
{
    // Two kind-0 fighters whose eleven spheres run along x: the second starts 10.15 along, so only the
    // first fighter's last sphere (at 10) reaches the second's first (0.1 + 0.1 >= 0.15).
    m_models.Add(ScopedServedModels::Plain("tman", Row(Names(0))));
    CCdFighter a(Body("tman"), 0);
    CCdFighter b(Body("tman", Vector{10.15f, 0.0f, 0.0f}), 0);
    ASSERT_EQ(a.GetPartCount(), 11);
    const uint32_t hit = a.CollideAll(&b, 0.0f);
    EXPECT_EQ(hit, 0x1u);
    EXPECT_EQ(hit & ~0x7FFu, 0u);
    // Every own part was tested (mark 1); the other's touched part is marked 2, the rest untouched.
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(a.GetPart(i)->GetMark(), 1) << i;
    EXPECT_EQ(b.GetPart(0)->GetMark(), 2);
    EXPECT_EQ(b.GetPart(1)->GetMark(), 0);
    // Only the parts the mask selects sweep; the extra radius reaches further.
    a.ResetSweepModes();
    b.ResetSweepModes();
    EXPECT_EQ(a.Collide(&b, 0x3FFu, 0.0f), 0u);
    EXPECT_EQ(a.GetPart(10)->GetMark(), 0);
    EXPECT_EQ(a.Collide(&b, 0x200u, 0.0f), 0u);
    EXPECT_EQ(a.Collide(&b, 0x200u, 1.0f), 0x1u) << "part 9 at 9 reaches 10.15 with 1.0 more";
    EXPECT_EQ(a.Collide(&b, 0u, 5.0f), 0u);
    EXPECT_EQ(a.Collide(nullptr, 0x7FFu, 0.0f), 0u);
    a.ResetSweepModes();
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(a.GetPart(i)->GetMark(), 0) << i;
}

TEST_F(CdFighterTest, TheTopMaskBitsSelectWeaponChildParts)
{
    // The victim: one sphere at the origin. The weapons: two-sphere models, the first sphere far off and
    // the second touching the victim. The wielder's own single part touches the victim too.
    m_models.Add(ScopedServedModels::Plain("tvictim", {Sphere("v_Collision", {0, 0, 0}, 0.5f)}));
    m_models.Add(ScopedServedModels::Plain(
        "tblade", {Sphere("a_far", {50, 0, 0}, 0.1f), Sphere("b_near", {0.5f, 0, 0}, 0.1f)}));
    m_models.Add(ScopedServedModels::Plain("twielder", {Sphere("w_Collision", {0.4f, 0, 0}, 0.1f)}));
    CCdTree victim;
    ASSERT_EQ(victim.BuildUnknown(Body("tvictim"), 1), 1);
    CCdTree wielder;
    ASSERT_EQ(wielder.BuildUnknown(Body("twielder"), 1), 1);

    auto pPrimary = std::make_shared<CCdWeaponSet>();
    for (int i = 0; i < 2; ++i)
    {
        pPrimary->m_apTrees.push_back(std::make_unique<CCdTree>());
        ASSERT_EQ(pPrimary->m_apTrees.back()->BuildUnknown(Body("tblade"), 1), 1);
    }
    wielder.SetWeaponTrees(pPrimary, nullptr);
    ASSERT_EQ(wielder.GetChildren().size(), 2u);
    CCdTree& first = *pPrimary->m_apTrees[0];
    CCdTree& second = *pPrimary->m_apTrees[1];

    struct Case
    {
        uint32_t mask;
        uint32_t hit;
        uint8_t firstMarks[2];
        uint8_t secondMarks[2];
        uint8_t ownMark;
    };
    // Bit 30: first child's part 0 (far: no hit, and the own parts then sweep with bits 28, 29, 31 -
    // none of them an own part). Bit 31: its part 1. Bit 28 and 29: the second child's parts 0 and 1.
    const Case cases[] = {
        {0x40000000u, 0u, {1, 0}, {0, 0}, 0},
        {0x80000000u, 1u, {0, 1}, {0, 0}, 0},
        {0x20000000u, 1u, {0, 0}, {0, 1}, 0},
        {0x10000000u, 0u, {0, 0}, {1, 0}, 0},
        // A child miss with an own part selected: the own part sweeps and hits.
        {0x40000001u, 1u, {1, 0}, {0, 0}, 1},
        {0x00000001u, 1u, {0, 0}, {0, 0}, 1},
    };
    for (const Case& c : cases)
    {
        wielder.ResetSweepModes();
        EXPECT_EQ(wielder.Collide(&victim, c.mask, 0.0f), c.hit) << std::hex << c.mask;
        EXPECT_EQ(first.GetPart(0)->GetMark(), c.firstMarks[0]) << std::hex << c.mask;
        EXPECT_EQ(first.GetPart(1)->GetMark(), c.firstMarks[1]) << std::hex << c.mask;
        EXPECT_EQ(second.GetPart(0)->GetMark(), c.secondMarks[0]) << std::hex << c.mask;
        EXPECT_EQ(second.GetPart(1)->GetMark(), c.secondMarks[1]) << std::hex << c.mask;
        EXPECT_EQ(wielder.GetPart(0)->GetMark(), c.ownMark) << std::hex << c.mask;
    }

    // A tree without parts passes every bit: its children sweep (parts 0 and 1 of both here).
    CCdTree handless;
    handless.SetWeaponTrees(pPrimary, nullptr);
    EXPECT_EQ(handless.CollideAll(&victim, 0.0f), 1u);

    // The tree keeps the weapon set alive after its owner let it go, until its children change.
    std::weak_ptr<CCdWeaponSet> watch = pPrimary;
    pPrimary.reset();
    EXPECT_EQ(wielder.Collide(&victim, 0x80000000u, 0.0f), 1u);
    handless.ClearWeaponTrees();
    EXPECT_FALSE(watch.expired());
    wielder.ClearWeaponTrees();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(wielder.GetChildren().empty());
}

TEST_F(CdFighterTest, TreesOfWholeModelsAndSinglePartsAndThePointTest)
{
    m_models.Add(ScopedServedModels::Plain("tthree", {Sphere("c", {2, 0, 0}, 0.5f), Sphere("a", {0, 0, 0}, 0.5f),
                                                      Sphere("b", {1, 0, 0}, 0.5f)}));
    m_models.Add(ScopedServedModels::Plain("tnone", {ScopedServedModels::Node("plain")}));
    CAnimBase* pThree = Body("tthree");
    CCdTree unsorted;
    ASSERT_EQ(unsorted.BuildUnknown(pThree, 0), 1);
    CCdTree sorted;
    ASSERT_EQ(sorted.BuildUnknown(pThree, 1), 1);
    ASSERT_EQ(sorted.GetPartCount(), 3);
    EXPECT_STREQ(unsorted.GetPart(0)->GetName(), "c");
    EXPECT_STREQ(sorted.GetPart(0)->GetName(), "a");
    EXPECT_STREQ(sorted.GetPart(2)->GetName(), "c");

    CCdTree empty;
    EXPECT_EQ(empty.BuildUnknown(Body("tnone"), 1), 0) << "a model without volumes";
    CAnimBase bare;
    EXPECT_EQ(empty.BuildUnknown(&bare, 1), 0) << "no model";
    EXPECT_EQ(empty.GetPartCount(), 0);
    // A null entry in the model's volume list makes an empty tree.
    Gob* pGob = GobOf(pThree);
    pGob->m_apVolumeParts.push_back(nullptr);
    EXPECT_EQ(empty.BuildUnknownFromModel(pGob, 0), 0);
    EXPECT_EQ(empty.GetPartCount(), 0);
    pGob->m_apVolumeParts.pop_back();

    // The point test: within the test's radius of a volume's shape, a radius that grows with the gob's
    // scale.
    EXPECT_EQ(sorted.TestPoint(Vector{1.0f, 0.2f, 0.0f}, 0.25f), 0x2u);
    EXPECT_EQ(sorted.TestPoint(Vector{1.0f, 0.3f, 0.0f}, 0.25f), 0x0u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sorted.GetPart(i)->GetMark(), 1) << "every part is marked tested";
    ASSERT_TRUE(pGob->SetScale(2.0f, false));
    for (CdVolume* pVolume : pGob->m_apVolumeParts)
        pVolume->UpdateWorld();
    // Scaled 2: "b" sits at 2, and the test radius counts double.
    EXPECT_EQ(sorted.TestPoint(Vector{2.0f, 0.45f, 0.0f}, 0.25f), 0x2u);
    EXPECT_EQ(sorted.TestPoint(Vector{2.0f, 0.55f, 0.0f}, 0.25f), 0x0u);

    // Models with more volumes than a mask has bits: only the first 28 own parts can be selected, and the
    // other tree's parts past bit 31 cannot be reported.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("v" + std::to_string(100 + i));
    m_models.Add(ScopedServedModels::Plain("tmany", Row(many)));
    CCdTree big;
    CCdTree twin;
    ASSERT_EQ(big.BuildUnknown(Body("tmany"), 1), 1);
    ASSERT_EQ(twin.BuildUnknown(Body("tmany"), 1), 1);
    EXPECT_EQ(big.CollideAll(&twin, 0.0f), 0x0FFFFFFFu);
    EXPECT_EQ(big.GetPart(30)->GetMark(), 0);
    EXPECT_EQ(big.Collide(&twin, 0x1u, 100.0f), 0xFFFFFFFFu);
    EXPECT_EQ(twin.GetPart(39)->GetMark(), 0) << "touched, but past the mask";

    // A tree of one part it was handed, and owns when told so.
    CdSphereNode node;
    node.m_fRadius = 1.0f;
    CCdTree single;
    single.BuildUnknownFromPart(CreateCdSphere(&node));
    single.SetOwnsSinglePart(true);
    EXPECT_EQ(single.GetPartCount(), 1);
    EXPECT_EQ(single.TestPoint(Vector{0.0f, 0.0f, 0.9f}, 1.0f), 0x1u);
}

} // namespace
