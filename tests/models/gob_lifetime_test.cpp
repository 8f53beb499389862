// Lifetimes inside a gob: references that name their own model, parts that go while their gob, their
// model or another gob still points at them, the scene list an attached gob joins, and the start
// animation of an instanced reference.
#include "models/gob.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/gobbuilder.h"
#include "models/gobfixture.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"
#include "scene/scene.h"

namespace
{
using namespace vesktest;

// Exercises what becomes of parts, models and scene membership when gobs are built, hung on one
// another and taken apart. A test registers small models, makes gobs from them by name and then
// inspects the part pointers, lists and model lookups that are left. The gobs are held in the
// fixture's list, so clearing it is how a test makes them go. One scene per test serves the cases
// that need a scene list, and gobs placed in it must be destroyed before it.
class GobLifetimeTest : public GobFixture
{
protected:
    void TearDown() override
    {
        // The list belongs to the base fixture while the scene is a member of this class. Left to
        // the base teardown, the gobs would still be alive when the scene goes and would keep a
        // pointer to it.
        gobs.clear();
        scene.reset();
        GobFixture::TearDown();
    }

    // The model is given by name only, so a reference may name a model that is added later, as
    // ring_a does with ring_b.
    static MdlNode Reference(const std::string& name, const std::string& model)
    {
        MdlNode node = Node(kMdlReference, name);
        node.reference.refModel = model;
        return node;
    }

    // A model whose "arm" holds one part of every kind the gob keeps a list of.
    void AddLimbModel(const std::string& name)
    {
        MdlNode bone = Node(kMdlDanglyBone, "plait");
        MdlNode shield = Node(kMdlSphere, "shield");
        shield.volume.radius = 0.5f;
        // The "hand" sits below a gob node inside the arm, so a gob attached to it hangs two
        // levels below the part that is later detached.
        MdlNode arm = Node(kMdlNode, "arm",
                           {QuadNode("cape", 0.0f, kMdlCloth), QuadNode("blade", 0.0f, kMdlWeaponTrail), bone,
                            shield, Node(kMdlGob, "grip", {Node(kMdlNode, "hand")})});
        // The chest is a sibling of the arm, not a child, so it survives when the arm goes and
        // gives the gob something to measure.
        Add(SimpleModel(name, {QuadNode("chest"), arm}));
    }

    std::unique_ptr<Scene> scene{CreateScene("lifetimes")};
};

TEST_F(GobLifetimeTest, AReferenceToItsOwnModelOrARingOfReferencesIsRefusedAtInstancing)
{
    // The reference differs from the model's own name only in case, and the part must still end up
    // without an instance.
    Add(SimpleModel("mirror", {QuadNode("glass"), Reference("again", "MIRROR")}));
    Add(SimpleModel("ring_a", {Reference("to_b", "ring_b")}));
    Add(SimpleModel("ring_b", {QuadNode("stone"), Reference("to_a", "ring_a")}));
    Add(SimpleModel("lamp", {QuadNode("shade")}));
    Add(SimpleModel("table", {Reference("left", "lamp"), Reference("right", "lamp")}));

    Gob* mirror = Make("mirror");
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->FindPart("again")->AsReferencePart()->m_pInstancedGob, nullptr);

    Gob* ring = Make("ring_a");
    ASSERT_NE(ring, nullptr);
    Gob* b = ring->FindPart("to_b")->AsReferencePart()->m_pInstancedGob;
    ASSERT_NE(b, nullptr) << "the first step of the ring is a plain reference";
    // Instancing runs ring_a, then ring_b through "to_b"; "to_a" would lead back to ring_a, which
    // is already being built further up, so it stays empty.
    EXPECT_EQ(b->FindPart("to_a")->AsReferencePart()->m_pInstancedGob, nullptr);

    // A model referenced twice side by side is no ring.
    Gob* table = Make("table");
    EXPECT_NE(table->FindPart("left")->AsReferencePart()->m_pInstancedGob, nullptr);
    EXPECT_NE(table->FindPart("right")->AsReferencePart()->m_pInstancedGob, nullptr);
    // An attached model that names itself is refused the same way.
    ASSERT_TRUE(table->AttachModel("mirror", "table"));
    // The host's own model is the table, so the first "again" does get a gob. That gob is made
    // from the mirror, and the reference inside it is the one that would close the loop.
    Gob* inner = table->FindPartByName("again")->AsReferencePart()->m_pInstancedGob;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->FindPart("again")->AsReferencePart()->m_pInstancedGob, nullptr);
}

// Every road by which an attached tree goes releases its model only after the parts are gone: a cloth
// part reads its node (and the model's buffers) as it goes.
TEST_F(GobLifetimeTest, AttachedTreesGoBeforeTheModelsTheirPartsRead)
{
    Add(SimpleModel("body", {Node(kMdlNode, "partslot1"), Node(kMdlNode, "hand")}));
    Add(SimpleModel("banner", {QuadNode("flag", 0.0f, kMdlCloth)}));
    Add(SimpleModel("banner2", {QuadNode("flag2", 0.0f, kMdlCloth)}));
    Add(SimpleModel("plain", {QuadNode("board")}));
    // Each entry undoes the attachment made for the same index in the loop below: detaching by
    // model name, putting another model in the same slot, and changing the shadow model. All
    // return true on success, so one expectation covers them.
    const std::function<bool(Gob*)> roads[] = {
        [](Gob* gob) { return gob->DetachModel("banner"); },
        [](Gob* gob) {
            EngineArray<int32_t> parts;
            EngineArray<const char*> names;
            // The two arrays run in parallel: part number 1 is paired with the model name at the
            // same index. The return value counts the replaced parts, hence the comparison with 1.
            parts.Append(1);
            names.Append("plain");
            return gob->ReplaceParts(parts, names) == 1;
        },
        [](Gob* gob) { return gob->SetShadowModel(""); },
    };
    for (size_t road = 0; road < std::size(roads); ++road)
    {
        SCOPED_TRACE(road);
        Gob* gob = Make("body");
        ASSERT_NE(gob, nullptr);
        SetSceneEx(gob, scene.get(), 1, 3);
        // The setup has to match the road by index, since a road can only release what was
        // attached here. Roads 0 and 1 hold "banner", road 2 holds "banner2".
        if (road == 0)
            ASSERT_TRUE(gob->AttachModel("banner", "hand"));
        else if (road == 1)
        {
            EngineArray<int32_t> parts;
            EngineArray<const char*> names;
            parts.Append(1);
            names.Append("banner");
            ASSERT_EQ(gob->ReplaceParts(parts, names), 1);
        }
        else
            ASSERT_TRUE(gob->SetShadowModel("banner2"));
        EXPECT_TRUE(roads[road](gob));
        // A lookup that finds nothing shows that the model was unloaded, which must already be so
        // while the body gob is still alive.
        EXPECT_EQ(FindModel(road == 2 ? "banner2" : "banner"), nullptr) << "its only holder let it go";
        EXPECT_EQ(gob->FindPartByName("flag"), nullptr);
        EXPECT_EQ(gob->FindPartByName("flag2"), nullptr);
        gobs.clear();
    }
}

TEST_F(GobLifetimeTest, DetachingAPartOfTheOwnTreePrunesTheGobsListsAndLetsGoOfWhatHangsFromIt)
{
    AddLimbModel("knight");
    Add(SimpleModel("ring", {QuadNode("band")}));
    Gob* knight = Make("knight");
    ASSERT_NE(knight, nullptr);
    SetSceneEx(knight, scene.get(), 1, 3);
    // These counts prove that each list was filled first; without them the empty lists checked
    // after the detach would show nothing.
    ASSERT_EQ(knight->m_apClothParts.size(), 1u);
    ASSERT_EQ(knight->m_apTrailParts.size(), 1u);
    ASSERT_EQ(knight->m_apDanglyRoots.size(), 1u);
    ASSERT_EQ(knight->m_apVolumeParts.size(), 1u);
    ASSERT_NE(knight->m_pFirstGobNodePart, nullptr);
    Gob* ring = Make("ring");
    ASSERT_NE(ring->AttachToGobPart(knight, "hand", 0, 3), nullptr);

    // Here the name is that of a part in the gob's own tree, not of an attached model as in the
    // test above.
    ASSERT_TRUE(knight->DetachModel("arm"));
    EXPECT_TRUE(knight->m_apClothParts.empty());
    EXPECT_TRUE(knight->m_apTrailParts.empty());
    EXPECT_TRUE(knight->m_apDanglyRoots.empty());
    EXPECT_TRUE(knight->m_apVolumeParts.empty());
    // The flag has to follow the list: with the last volume part gone it must be cleared too.
    EXPECT_FALSE(knight->TestFlags(kGobHasVolumes));
    EXPECT_EQ(knight->m_pFirstGobNodePart, nullptr);
    EXPECT_EQ(ring->GetController(), nullptr) << "the ring hung from a part that is gone";
    EXPECT_TRUE(knight->m_apDependents.empty());

    // Nothing of the arm is read again.
    knight->MoveTo(3.0f, 0.0f, 0.0f);
    knight->TurnTo(0.0f, 0.0f, 0.0f, 1.0f);
    // One update without elapsed time and one with it run over the pruned lists, where a pointer
    // left to a cloth, trail or dangly part would be followed.
    knight->Update(0.0f);
    knight->Update(0.1f);
    ring->Update(0.1f);
    Vector min;
    Vector max;
    // Marking the bounds stale forces them to be worked out from the remaining parts instead of
    // taken from an earlier result.
    knight->SetFlags(kGobBoundsStale);
    knight->GetWorldBounds(&min, &max);
    // The gob stands at x = 3 and the chest may reach 1 further, which gives 4; the small margin
    // is for float rounding.
    EXPECT_LE(max.x, 4.0f + 1e-4f) << "only the chest is left";
}

TEST_F(GobLifetimeTest, AnAttachedGobJoinsTheListItsTargetIsIn)
{
    Add(SimpleModel("cart", {Node(kMdlNode, "hook")}));
    Add(SimpleModel("lantern", {QuadNode("glass")}));
    // Both lists are tried, so an attachment that put the gob in one fixed list would fail in one
    // of the rounds.
    for (int list : {0, 1})
    {
        SCOPED_TRACE(list);
        Gob* cart = Make("cart");
        SetSceneEx(cart, scene.get(), list, 3);
        Gob* lantern = Make("lantern");
        ASSERT_NE(lantern->AttachToGobPart(cart, "hook", 0, 3), nullptr);
        EXPECT_EQ(lantern->GetScene(), scene.get());
        bool found = false;
        for (int i = 0; i < scene->GetGobListCount(list); ++i)
            found = found || scene->GetGobInList(list, i) == lantern;
        EXPECT_TRUE(found);
        gobs.clear();
    }
    // A target in no scene takes the gob out of its scene.
    Gob* cart = Make("cart");
    Gob* lantern = Make("lantern");
    // The lantern starts in a scene, so the null found afterwards can only come from the
    // attachment.
    SetSceneEx(lantern, scene.get(), 1, 3);
    ASSERT_NE(lantern->AttachToGobPart(cart, "hook", 0, 3), nullptr);
    EXPECT_EQ(lantern->GetScene(), nullptr);
}

TEST_F(GobLifetimeTest, AnInstancedReferencePlaysItsStartAnimationAtTheDrawnSpeedAndTime)
{
    MdlModel flag = SimpleModel("pennant", {QuadNode("cloth")});
    for (const char* name : {"default", "flutter"})
    {
        MdlAnimation animation;
        animation.name = name;
        animation.length = 2.0f;
        animation.root = Node(kMdlAnim, "pennant", {Node(kMdlAnim, "cloth")});
        flag.animations.push_back(animation);
    }
    Add(flag);
    MdlNode still = Reference("still", "pennant");
    still.reference.startAnimation = "";
    MdlNode random = Reference("random", "pennant");
    random.reference.startAnimation = "flutter";
    random.reference.randomSpeed = 0.5f;
    random.reference.randomStartTime = 1.0f;
    Add(SimpleModel("pole", {still, random}));

    crt::srand(7);
    // These draws are taken ahead of time and the same seed is set again before the gob is made,
    // so the gob sees the same sequence. Another call to the generator between the second seeding
    // and the instancing would shift the expected values.
    const float r[6] = {float(crt::rand()), float(crt::rand()), float(crt::rand()),
                        float(crt::rand()), float(crt::rand()), float(crt::rand())};
    crt::srand(7);
    Gob* pole = Make("pole");
    ASSERT_NE(pole, nullptr);

    struct Case
    {
        const char* part;
        const char* animation;
        float speed;
        float time;
    };
    // Two draws per reference, in tree order: the speed's from 0..1 and the start time's from 0..1.
    const Case cases[] = {
        {"still", "default", 1.0f, 0.0f},
        {"random", "flutter", 1.0f + 2.0f * 0.5f * (r[2] / 32767.0f - 0.5f), 2.0f * (r[3] / 32768.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.part);
        Gob* gob = pole->FindPart(c.part)->AsReferencePart()->m_pInstancedGob;
        ASSERT_NE(gob, nullptr);
        const char* name = nullptr;
        // The time and speed start at values no case expects, so an output that is not written
        // fails the comparison.
        float time = -1.0f;
        float speed = 0.0f;
        float length = 0.0f;
        int32_t flags = 0;
        ASSERT_NE(gob->GetTopInstance(&name, &time, &length, &flags, &speed), nullptr);
        EXPECT_EQ(flags & kAnimOnce, 0) << "it loops";
        EXPECT_STREQ(name, c.animation);
        EXPECT_NEAR(speed, c.speed, 1e-5f);
        EXPECT_NEAR(time, c.time, 1e-4f);
    }
}

} // namespace
