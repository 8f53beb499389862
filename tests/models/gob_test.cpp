/*
 * Checks how gobs are named, built, measured, changed and destroyed. Each test registers model
 * data in memory, has the fixture build gobs from it through the loader, and then reads back their
 * parts, flags and counts; a model must be registered before the gob that needs it is made. The
 * fixture holds the gobs, and destroying one early shows what it lets go of: its name, its hold on
 * the shared model, its materials, its listeners and any gob instanced by a reference. Names are
 * unique across all living gobs, so the number a new gob gets depends on those made before it in
 * the same test.
 */
#include "models/gob.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "models/gobbuilder.h"
#include "models/gobfixture.h"
#include "models/partclasses.h"

namespace
{
using namespace vesktest;

class GobTest : public GobFixture
{
};

TEST_F(GobTest, NamesAreMadeUniqueWithoutRegardToCase)
{
    Add(SimpleModel("rock"));
    // The first gob gets the model's bare name; numbering starts at 1 with the second.
    const char* expected[] = {"rock", "rock1", "rock2"};
    for (const char* name : expected)
        EXPECT_STREQ(Make("rock")->GetName(), name);
    // A requested name keeps its own spelling, but "rock", "rock1" and "rock2" still block it, so
    // the first free number is 3. An empty request falls back to the model's name, and "Rock3" in
    // turn pushes it on to 4.
    EXPECT_STREQ(Make("rock", "Rock")->GetName(), "Rock3");
    EXPECT_STREQ(Make("rock", "")->GetName(), "rock4");
    // Looking up by name ignores case too: this is the third gob made.
    EXPECT_EQ(FindGobByName("ROCK2"), gobs[2].get());
}

TEST_F(GobTest, ANewNameTakesTheLowestNumberNoGobHoldsExactly)
{
    // Only base+number spelled as a plain number counts as taken; a freed number is handed out again.
    Add(SimpleModel("rock"));
    // Of these only "rock" and "ROCK2" block anything. "rock01" has a leading zero, "rock1x" a
    // tail, "rocky3" another base and "rock 4" a space, so 1, 3 and 4 are still free and are given
    // out in that order.
    for (const char* name : {"rock", "rock01", "rock1x", "ROCK2", "rocky3", "rock 4"})
        Make("rock", name);
    EXPECT_STREQ(Make("rock")->GetName(), "rock1");
    EXPECT_STREQ(Make("rock")->GetName(), "rock3");
    Gob* fourth = Make("rock");
    EXPECT_STREQ(fourth->GetName(), "rock4");
    // Destroying the gob frees its number, and the next gob gets 1 again although higher numbers
    // are in use.
    Destroy(FindGobByName("rock1"));
    EXPECT_STREQ(Make("rock")->GetName(), "rock1");
    Destroy(fourth);
    EXPECT_STREQ(Make("rock", "Rock")->GetName(), "Rock4");
    // Many gobs of one model are numbered in order without gaps.
    for (int i = 5; i < 300; ++i)
        ASSERT_EQ(std::string(Make("rock")->GetName()), "rock" + std::to_string(i));
    // A number held by a gob named with it outright is passed over too.
    Make("rock", "ROCK301");
    // The loop above used every number up to 299, so 300 is next; 301 is held in capitals, which
    // still counts, so 302 follows.
    EXPECT_STREQ(Make("rock")->GetName(), "rock300");
    EXPECT_STREQ(Make("rock")->GetName(), "rock302");
}

// A stored name has at most 31 characters. Making room for a number shortens the base instead of
// the number: the second name is 30 characters plus "1", again 31 in all.
TEST_F(GobTest, LongNamesAreStoredCutAndStayUnique)
{
    // Names are tested as they are stored: two 40-character names must not both become the same 31.
    Add(SimpleModel("rock"));
    const std::string longName(40, 'x');
    Gob* first = Make("rock", longName.c_str());
    Gob* second = Make("rock", longName.c_str());
    EXPECT_EQ(std::string(first->GetName()), std::string(31, 'x'));
    EXPECT_EQ(std::string(second->GetName()), std::string(30, 'x') + "1");
    const std::string veryLong(60, 'y');
    // The order in which the two calls run is not fixed by the language, which does no harm here
    // because only their difference is checked.
    EXPECT_STRNE(Make("rock", veryLong.c_str())->GetName(), Make("rock", veryLong.c_str())->GetName());
}

// The model is loaded once and counted per gob, while every gob gets its own tree of parts.
TEST_F(GobTest, GobsShareTheModelButNotTheirParts)
{
    Add(SimpleModel("rock", {QuadNode("top")}));
    Gob* a = Make("rock");
    Gob* b = Make("rock");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_pModel, b->m_pModel);
    EXPECT_EQ(a->m_pModel->m_nRefCount, 2);
    EXPECT_NE(a->FindPart("top"), b->FindPart("top"));
    EXPECT_EQ(a->FindPart("root"), a->m_pRootPart);
    EXPECT_EQ(a->FindPart("top")->GetGob(), a);
    // The model's address is taken before the gob goes. Reading it afterwards is valid only
    // because the second gob still holds the model.
    Model* model = a->m_pModel;
    Destroy(a);
    EXPECT_EQ(model->m_nRefCount, 1);
    EXPECT_NE(b->FindPart("top"), nullptr);
    // An unknown model yields null and no gob.
    EXPECT_EQ(Make("missing"), nullptr);
}

TEST_F(GobTest, NewGobIsReadyAtTheOrigin)
{
    MdlModel rock = SimpleModel("rock", {QuadNode("top", 1.0f)});
    rock.displayMode = 2;
    Add(rock);
    Gob* gob = Make("rock");
    EXPECT_EQ(gob->GetPosition(), Vector{});
    EXPECT_EQ(gob->GetScale(), 1.0f);
    // The display mode is copied from the model data when the gob is built.
    EXPECT_EQ(gob->m_nDisplayMode, 2);
    EXPECT_TRUE(gob->TestFlags(kGobHasDrawable));
    EXPECT_TRUE(gob->TestFlags(kGobTreeChanged));
    // The first update of no time has posed the tree after the bounds were published: the world box is
    // recomputed on its next use.
    EXPECT_TRUE(gob->TestFlags(kGobBoundsStale));
    // The quad spans (0,0,1)..(1,1,1): a flat box grows to no less than its own extent.
    Vector min;
    Vector max;
    gob->GetBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 0.0f);
    EXPECT_FLOAT_EQ(max.y, 1.0f);
    EXPECT_FLOAT_EQ(min.z, 1.0f);

    Add(SimpleModel("empty"));
    Gob* empty = Make("empty");
    // A gob without geometry has a world box shrunk to its own position, not the inverted box that
    // an empty measurement starts from.
    empty->SetPosition(3.0f, 4.0f, 5.0f);
    // The flag is raised by hand so that the box is worked out anew for the position just set.
    empty->SetFlags(kGobBoundsStale);
    empty->GetWorldBounds(&min, &max);
    EXPECT_EQ(min, (Vector{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(max, (Vector{3.0f, 4.0f, 5.0f}));
}

TEST_F(GobTest, WorldBoundsCoverEveryPartOfAWideModel)
{
    // 100 quads side by side under the root, more than the bounds walk keeps in its frame at once.
    std::vector<MdlNode> quads;
    for (int i = 0; i < 100; ++i)
    {
        // The heights repeat 0, 1, 2 and the places run from 0 to 99. With quads one unit wide
        // that spans 0..100 by 0..1 by 0..2, and the gob's position shifts it to 10..110, 20..21
        // and 30..32.
        quads.push_back(QuadNode("q" + std::to_string(i), float(i % 3)));
        quads.back().position = {float(i), 0.0f, 0.0f};
    }
    Add(SimpleModel("fence", quads));
    Gob* gob = Make("fence");
    ASSERT_NE(gob, nullptr);
    gob->SetPosition(10.0f, 20.0f, 30.0f);
    gob->SetFlags(kGobBoundsStale);
    Vector min;
    Vector max;
    gob->GetWorldBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 10.0f);
    // Only the last quad reaches x = 110, so a walk that dropped the end of a long list of
    // children would fall short here.
    EXPECT_FLOAT_EQ(max.x, 110.0f);
    EXPECT_FLOAT_EQ(min.y, 20.0f);
    EXPECT_FLOAT_EQ(max.y, 21.0f);
    EXPECT_FLOAT_EQ(min.z, 30.0f);
    EXPECT_FLOAT_EQ(max.z, 32.0f);
}

TEST_F(GobTest, SetScaleKeepsTheRatioToTheBase)
{
    Add(SimpleModel("rock"));
    Gob* gob = Make("rock");
    // The base is written straight into the field, so the current scale does not follow until
    // SetScale runs.
    gob->m_fBaseScale = 1.5f;
    // With false the value is taken as a multiple of the base: 2 * 1.5 = 3, and the base stays.
    // With true the value becomes the new base and the old ratio 3 / 1.5 = 2 is kept, which gives
    // 2 * 2 = 4.
    ASSERT_TRUE(gob->SetScale(2.0f, false));
    EXPECT_FLOAT_EQ(gob->GetScale(), 3.0f);
    ASSERT_TRUE(gob->SetScale(2.0f, true));
    EXPECT_FLOAT_EQ(gob->GetScale(), 4.0f);
    EXPECT_FLOAT_EQ(gob->GetBaseScale(), 2.0f);
}

TEST_F(GobTest, DestroyingAGobClearsWeakReferencesAndFiresLast)
{
    Add(SimpleModel("rock"));
    Gob* gob = Make("rock");
    WeakRef<Gob> cells[3];
    for (WeakRef<Gob>& cell : cells)
        cell.Assign(gob);
    // Releasing unhooks the cell from the gob but leaves the address in it. After the gob is
    // destroyed that address may only be compared, never followed.
    cells[2].Release();
    std::vector<int> heard;
    // The lambda captures nothing, so it can be passed as a plain function, and the vector reaches
    // it through the user pointer. The vector must live until the gob is gone, because the last
    // event comes during destruction.
    gob->AddNotifyListener(
        [](Gob*, int32_t key, void* user, void*) { static_cast<std::vector<int>*>(user)->push_back(key); },
        kGobEventAll, &heard, 0.0f, 0);
    // The shown state is cleared first so that Show has a change to announce. Clearing it is
    // silent: the list below holds one shown event and then the destruction.
    gob->ClearShown();
    gob->Show();
    Destroy(gob);
    EXPECT_EQ(cells[0].Get(), nullptr);
    EXPECT_EQ(cells[1].Get(), nullptr);
    EXPECT_EQ(cells[2].Get(), gob) << "a released reference is no longer cleared";
    EXPECT_EQ(heard, (std::vector<int>{kGobEventShown, kGobEventDestroyed}));
}

// Keyed notifications reach the listeners of the key and of every key, the most recently added first; a
// handle removes exactly its listener; one removed earlier in the same round is not called, and a listener
// that destroys the gob ends the round.
TEST_F(GobTest, NotifyReachesTheKeyAndEveryKeyLastAddedFirstAndStopsWithTheGob)
{
    Add(SimpleModel("rock"));
    Gob* gob = Make("rock");
    // One record per listener, passed as its user pointer. It names the listener in the shared log
    // and can make it remove another listener or run an action in the middle of a round.
    struct Heard
    {
        std::string name;
        std::vector<std::string>* log;
        GobNotifyListener* removes = nullptr;
        std::function<void()> then;
    };
    std::vector<std::string> log;
    auto hear = [](Gob* from, int32_t key, void* user, void* argument)
    {
        auto* heard = static_cast<Heard*>(user);
        // Writes name, key and argument, with -1 for a null argument, so "d:4:7" means that d
        // heard key 4 with the value 7.
        heard->log->push_back(heard->name + ":" + std::to_string(key) + ":" +
                              std::to_string(argument ? *static_cast<int*>(argument) : -1));
        // The pointer is cleared as it is used, so a later call to the same listener does not
        // remove the same handle twice.
        if (heard->removes)
            from->RemoveNotifyListener(std::exchange(heard->removes, nullptr));
        // This runs last because the action may destroy the gob; nothing after it touches the
        // sender.
        if (heard->then)
            heard->then();
    };
    Heard a{"a", &log, nullptr, {}}, every{"every", &log, nullptr, {}}, other{"other", &log, nullptr, {}};
    Heard d{"d", &log, nullptr, {}}, e{"e", &log, nullptr, {}};
    // The order of adding is a, every, other, d. Key 4 therefore reaches d first, then every, then
    // a, and passes by other, which waits for key 5.
    GobNotifyListener* first = gob->AddNotifyListener(hear, 4, &a, 10.0f, 1);
    GobNotifyListener* all = gob->AddNotifyListener(hear, kGobEventAll, &every, 0.0f, 0);
    gob->AddNotifyListener(hear, 5, &other, 0.0f, 0);
    gob->AddNotifyListener(hear, 4, &d, 0.0f, 0);
    ASSERT_NE(first, nullptr);
    // The last two arguments of AddNotifyListener are stored on the listener as given.
    EXPECT_EQ(first->m_fExtra, 10.0f);
    EXPECT_EQ(first->m_nByte, 1);
    int argument = 7;
    gob->Notify(4, &argument);
    EXPECT_EQ(log, (std::vector<std::string>{"d:4:7", "every:4:7", "a:4:7"}));

    log.clear();
    gob->RemoveNotifyListener(all);
    gob->RemoveNotifyListener(all); // no longer held: ignored
    // d is called before a, so removing a from inside d takes effect within the same round and a
    // stays silent.
    d.removes = first;
    gob->Notify(4, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"d:4:-1"})) << "removed during the round before its turn";

    log.clear();
    // Added last, e is called first for key 5. The listener "other" waits for the same key and
    // would come next, but the gob is gone by then.
    gob->AddNotifyListener(hear, 5, &e, 0.0f, 0);
    e.then = [&] { Destroy(gob); };
    gob->Notify(5, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"e:5:-1"})) << "nothing after the gob is gone";
}

TEST_F(GobTest, FactoryMakesAPartOnlyForKindsThatHaveOne)
{
    struct Case
    {
        uint32_t kind;
        bool made;
    };
    // The first three kinds yield null, which is a regular answer of the factory and not an error.
    const Case cases[] = {{0x401, false}, {0x2001, false}, {0x2021, false}, {0x40001, true}, {0x1, true}};
    for (const Case& c : cases)
    {
        // The node is declared before the part made from it, so the part is destroyed first.
        ModelNode node(c.kind);
        std::unique_ptr<Part> part(CreatePartForNode(&node));
        EXPECT_EQ(part != nullptr, c.made) << std::hex << c.kind;
        if (part)
        {
            EXPECT_EQ(part->AsMeshPart(), nullptr);
        }
    }
    // A node of an animation has no name as a part, though the node has one.
    MdlModel model = SimpleModel("walker", {Node(kMdlNode, "leg")});
    MdlAnimation walk;
    walk.name = "walk";
    walk.root = Node(kMdlAnim, "walker", {Node(kMdlAnim, "leg")});
    model.animations.push_back(walk);
    Add(model);
    Model* loaded = LoadModel("walker");
    ASSERT_NE(loaded, nullptr);
    // The node is taken from the animation's tree, not from the geometry, although both have a
    // node called "leg".
    ModelNode* animLeg = loaded->m_aAnimations[0]->m_pRoot->m_apChildren[0];
    std::unique_ptr<Part> part(CreatePartForNode(animLeg));
    EXPECT_STREQ(part->GetName(), "");
    EXPECT_STREQ(GetNodeName(animLeg), "leg");
}

// The hand sits 1 along x under an arm scaled by 2 in a gob scaled by 3, so it lands at 1 * 2 * 3
// = 6. The holder's (5, 5, 5) leaves no trace because a gob node is left out of the chain.
TEST_F(GobTest, WorldTransformComposesScalesAndSkipsGobNodes)
{
    MdlNode holder = Node(kMdlGob, "holder", {Node(kMdlNode, "arm", {Node(kMdlNode, "hand")})});
    holder.position = {5.0f, 5.0f, 5.0f};
    holder.children[0].scale = 2.0f;
    holder.children[0].children[0].position = {1.0f, 0.0f, 0.0f};
    Add(SimpleModel("body", {holder}));
    Gob* gob = Make("body");
    gob->m_fScale = 3.0f;
    Vector p;
    Quaternion q;
    ASSERT_TRUE(gob->GetPartWorldTransform("hand", &p, &q));
    EXPECT_EQ(p, (Vector{6.0f, 0.0f, 0.0f}));
    // Back again: with all scales 1 and the gob node at the origin the round trip is exact (the way back
    // divides by the scale after the subtraction, and does not skip gob nodes).
    gob->m_fScale = 1.0f;
    // The way back counts the holder, so its offset has to be zero for both directions to agree.
    gob->FindPart("holder")->m_vPosition = {};
    gob->SetPosition(1.0f, 2.0f, 3.0f);
    gob->FindPart("arm")->m_fScale = 1.0f;
    ASSERT_TRUE(gob->GetPartWorldTransform("hand", &p, &q));
    // The transform back overwrites its arguments, so it works on a copy of the orientation.
    // Taking the hand's own world position into its own frame must give the origin.
    Quaternion r = q;
    gob->FindPart("hand")->WorldToLocal(&p, &r);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

TEST_F(GobTest, PartTransformsByNameLockAnimation)
{
    Add(SimpleModel("body", {Node(kMdlNode, "arm", {Node(kMdlNode, "hand", {Node(kMdlNode, "finger")})})}));
    Gob* gob = Make("body");
    gob->SetPosition(10.0f, 0.0f, 0.0f);
    const Quaternion turned = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
    // The gob stands at x = 10 and nothing above the hand is turned, so this world position puts
    // the hand 2 along y from its parent. Placing a part by name also raises its animation lock to
    // 1, as checked below.
    ASSERT_TRUE(gob->SetPartWorldTransform("hand", {10.0f, 2.0f, 0.0f}, turned));
    Vector p;
    Quaternion q;
    gob->GetPartWorldTransform("hand", &p, &q);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(q.w, turned.w, 1e-6f);
    EXPECT_EQ(gob->FindPart("hand")->m_nAnimLock, 1);
    EXPECT_FALSE(gob->SetPartLocalTransform("nothing", {}, {}));

    Part* finger = gob->FindPart("finger");
    // With false the lock goes up on the named part and on those below it. The hand starts at 1
    // and is at 2, not 3, after two steps, so the count stops at 2.
    gob->StepAnimationLock("arm", false);
    gob->StepAnimationLock("arm", false);
    EXPECT_EQ(gob->FindPart("hand")->m_nAnimLock, 2);
    gob->StepAnimationLock("arm", false);
    EXPECT_EQ(finger->m_nAnimLock, 2);
    // With true the locks go down again. Two steps clear what three steps raised, since the third
    // added nothing beyond 2.
    gob->StepAnimationLock("arm", true);
    EXPECT_EQ(finger->m_nAnimLock, 1);
    gob->StepAnimationLock("arm", true);
    EXPECT_EQ(finger->m_nAnimLock, 0);
    EXPECT_EQ(gob->FindPart("arm")->m_nAnimLock, 0);
}

TEST_F(GobTest, OwnMaterialsAreSharedByMaterialId)
{
    MdlNode a = QuadNode("a");
    MdlNode b = QuadNode("b");
    MdlNode c = QuadNode("c");
    a.mesh.materialId = 7;
    b.mesh.materialId = 7;
    c.mesh.materialId = 8;
    Add(SimpleModel("painted", {a, b, c}));
    Gob* gob = Make("painted");
    // The lists carry the materials made so far from call to call, which is how a second mesh with
    // the same id finds the first one's copy.
    OwnMaterialLists lists;
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(gob->FindPart(name)->MakeOwnMaterial(lists));
    auto* pa = gob->FindPart("a")->AsMeshPart();
    auto* pb = gob->FindPart("b")->AsMeshPart();
    auto* pc = gob->FindPart("c")->AsMeshPart();
    EXPECT_EQ(pa->m_pOwnMaterial, pb->m_pOwnMaterial);
    EXPECT_NE(pa->m_pOwnMaterial, pc->m_pOwnMaterial);
    // Three meshes with the ids 7, 7 and 8 need two materials. The root has no mesh, so it makes
    // none.
    EXPECT_EQ(lists.m_apCreated.size(), 2u);
    EXPECT_FALSE(gob->FindPart("root")->MakeOwnMaterial(lists));

    // Out-of-range values are ignored.
    struct Case
    {
        float value;
        bool falloff;
        bool cube;
    };
    // Each value goes to both setters. Falloff accepts the negative values here as well as 0 and
    // 1, the cube multiplier only 0 and 1, and both ignore 1.1 and 1.5.
    const Case cases[] = {{-1.0f, true, false}, {1.0f, true, true}, {1.5f, false, false}, {0.0f, true, true},
                          {-0.1f, true, false}, {1.1f, false, false}};
    for (const Case& c : cases)
    {
        auto* own = FakeModelMaterials::Of(pa->m_pOwnMaterial);
        // Both fields start from 42, which is none of the values tried, so an ignored call can be
        // told from one that wrote.
        own->falloff = own->cubeMultiplier = 42.0f;
        pa->SetFalloff(lists, c.value);
        pa->SetCubeMultiplier(lists, c.value);
        EXPECT_EQ(own->falloff == c.value, c.falloff) << c.value;
        EXPECT_EQ(own->cubeMultiplier == c.value, c.cube) << c.value;
    }
    // The test gives up the references that came with creation; the parts give up theirs when the
    // gob is destroyed, and only then does the count reach zero.
    for (Material* made : lists.m_apCreated)
        materials.DropMaterial(made);
    Destroy(gob);
    EXPECT_EQ(materials.MaterialRefs(false), 0);
}

TEST_F(GobTest, TranslucencyAndBoundsOfANearlyInvisiblePart)
{
    MdlNode faint = QuadNode("faint");
    faint.mesh.alpha = 0.0005f;
    Add(SimpleModel("ghost", {faint}));
    Gob* gob = Make("ghost");
    MeshPart* part = gob->FindPart("faint")->AsMeshPart();
    char reason[128] = {};
    // The answer comes with its reason written into the caller's buffer, here the part's alpha of
    // 0.0005 printed with six decimals.
    EXPECT_TRUE(part->IsTranslucent(reason, sizeof(reason)));
    EXPECT_STREQ(reason, "partalpha = 0.000500");
    Vector a;
    Vector b;
    float r = 0.0f;
    // A part this faint offers no bounds shape at all: the return is 0.
    EXPECT_EQ(part->GetBoundsShape(&a, &b, &r, 0), 0);
}

TEST_F(GobTest, LightMapPrefixReplacesTheStartOfTheName)
{
    MdlNode wall = QuadNode("wall");
    wall.mesh.texture1 = "lm1_wall";
    Add(SimpleModel("room", {wall}));
    Gob* gob = Make("room");
    MeshPart* part = gob->FindPart("wall")->AsMeshPart();
    // As many characters as the prefix has are replaced at the start, so "lm1" gives way to "lm2"
    // and "_wall" stays.
    part->ReplaceTexturePrefix("lm2");
    EXPECT_EQ(materials.textureRequests.back(), "lm2_wall");
    // A prefix longer than a name is cut to 31 characters instead of overrunning the name.
    part->ReplaceTexturePrefix(std::string(40, 'p').c_str());
    EXPECT_EQ(materials.textureRequests.back(), std::string(31, 'p'));
    // Two replacements later one texture is still held, so each new one takes the place of the old
    // instead of adding to it.
    EXPECT_EQ(materials.TextureRefs(), 1);
}

TEST_F(GobTest, AttachAndDetachModelsCountTheirHolders)
{
    Add(SimpleModel("body", {Node(kMdlNode, "hand")}));
    Add(SimpleModel("sword", {QuadNode("blade")}));
    Gob* gob = Make("body");
    // An unknown part and an unknown model both make attaching fail. The count of 1 after the
    // successful attach shows that the failed try with the sword kept no hold on it.
    EXPECT_FALSE(gob->AttachModel("sword", "nowhere"));
    EXPECT_FALSE(gob->AttachModel("nothing", "hand"));
    ASSERT_TRUE(gob->AttachModel("sword", "hand"));
    Model* sword = FindModel("sword");
    EXPECT_EQ(sword->m_nRefCount, 1);
    Part* blade = gob->FindPartByName("blade");
    ASSERT_NE(blade, nullptr);
    // Attached parts join the gob's own tree: they are found by name through it and name it as
    // their gob.
    EXPECT_EQ(blade->GetGob(), gob);
    EXPECT_FALSE(gob->DetachModel("body")); // the root has no parent to leave
    // Detaching goes by the name of the attached model and takes its whole subtree along, the
    // blade included.
    ASSERT_TRUE(gob->DetachModel("sword"));
    EXPECT_EQ(gob->FindPartByName("blade"), nullptr);
    EXPECT_EQ(FindModel("sword"), nullptr) << "the last holder destroyed it";
}

TEST_F(GobTest, ReferencesAreInstancedAndHangFromTheirPart)
{
    MdlNode reference = Node(kMdlReference, "seat");
    reference.position = {2.0f, 0.0f, 0.0f};
    reference.reference.refModel = "chair";
    reference.reference.scale = 2.0f;
    Add(SimpleModel("room", {reference}));
    // The chair must be registered before the room is made, because building the reference part
    // instances its model at once.
    Add(SimpleModel("chair", {QuadNode("cushion")}));
    Gob* room = Make("room");
    ReferencePart* seat = room->FindPart("seat")->AsReferencePart();
    ASSERT_NE(seat->m_pInstancedGob, nullptr);
    Gob* chair = seat->m_pInstancedGob;
    // The chair follows the room through a controller that targets it. With the room at the
    // origin, the chair's place is the reference's own offset, and its scale is the one given in
    // the reference.
    EXPECT_EQ(chair->GetController(1001)->GetTargetGob(), room);
    EXPECT_EQ(chair->GetPosition(), (Vector{2.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(chair->GetScale(), 2.0f);
    // The weak reference is taken while the chair is alive, since the plain pointer says nothing
    // about it once the room is destroyed.
    WeakRef<Gob> watch(chair);
    Destroy(room);
    EXPECT_EQ(watch.Get(), nullptr) << "the reference gob dies with its part";
}

} // namespace
