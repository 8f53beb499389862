// Visual-effect part: diversion of flare and colour-ramp rows, the refresh of a looping effect, the
// arbitration between prioritised effects of one kind, ending and deletion, and the area/object split.
#include "presentation_fixture.h"

#include "combat/ampeffect.h"
#include "creatures/creature.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_visualeffects.h"
#include "story/engineanimation.h"
#include "world/artplaceable.h"
#include "world/room.h"

#include "support/testenv.h"
#include "writers/rampwriter.h"

#include <vector>

namespace
{
using presentationtest::ObjectIdInArea0;

// Ids of the visual-effect table used below (row labels are the ids).
constexpr uint16_t kRefreshExempt = 3;                    // kind T
constexpr uint16_t kGlowA = 10, kGlowB = 11, kGlowC = 12; // kind T
constexpr uint16_t kMaterialA = 20, kMaterialB = 21;      // kind M (priority 20)
constexpr uint16_t kSpark = 30;                           // no type: outside the arbitration
constexpr uint16_t kFlare = 40, kFlareRestore = 41, kAmp = 50, kAmpEmpty = 51;
constexpr uint16_t kUnknown = 99;
constexpr uint8_t kKindT = 1;

std::string VisualEffectTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Type", "PixelFlare", "AmpEffect"};
    auto row = [&](int id, std::vector<std::string> cells)
    {
        table.rowLabels.push_back(std::to_string(id));
        table.cells.push_back(std::move(cells));
    };
    row(kRefreshExempt, {"T", "", ""});
    row(kGlowA, {"T", "", ""});
    row(kGlowB, {"T", "", ""});
    row(kGlowC, {"T", "", ""});
    row(kMaterialA, {"M", "", ""});
    row(kMaterialB, {"M", "", ""});
    row(kSpark, {"", "", ""});
    row(kFlare, {"", "3", ""});
    row(kFlareRestore, {"", "1", ""});
    row(kAmp, {"", "", "2"});
    row(kAmpEmpty, {"", "", "1"});
    return vesktest::Build2DAText(table);
}

std::string PixelFlareTable()
{
    vesktest::TwoDATable table;
    table.columns = {"RestoreDefault", "R", "G", "B", "Value", "Duration", "Blend"};
    table.Row({"0", "0", "0", "0", "0", "0", ""});
    table.Row({"1", "9", "9", "9", "9", "4.0", ""});
    table.Row({"0", "0", "0", "0", "0", "0", ""});
    table.Row({"0", "0.25", "0.5", "0.75", "0.4", "2.0", "1"});
    return vesktest::Build2DAText(table);
}

std::string AmpEffectTable()
{
    vesktest::TwoDATable table;
    table.columns = {"File", "BlendTime"};
    table.Row({"", ""});
    table.Row({"", "3.0"});
    table.Row({"ramp_red", "1.5"});
    return vesktest::Build2DAText(table);
}

// An object of no particular type with a position and a visual-effect part.
class EffectHolder : public CGameObject
{
public:
    EffectHolder() { BindParts(); }
    ~EffectHolder() override { Remove(); }
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    int CreateBlueprint() override { return 1; }
    void SetId(uint32_t id) { m_nObjectId = id; }

private:
    CGameObject_Positional m_Positional;
    CGameObject_VisualEffects m_VisualEffects;
};

class VisualEffectsTest : public presentationtest::PresentationTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{7, VisualEffectTable()}, {73, PixelFlareTable()}, {110, AmpEffectTable()}};
    }

    void SetUp() override
    {
        // The ramp the colour-ramp row names, in the folder the fixture mounts.
        vesktest::MakeDirs(m_dir.Join("override"));
        const veskwriters::Bytes ramp = veskwriters::BuildColourRamp(veskwriters::IdentityColourRamp());
        vesktest::WriteFile(m_dir.Join("override/ramp_red.amp"), std::string(ramp.begin(), ramp.end()));
        PresentationTest::SetUp();
        MakeActiveArea();
        m_fSavedFrameTime = g_fFrameTime;
        g_fFrameTime = 0.25f;
        CAmpEffect::ClearAll();
        m_Holder.SetId(ObjectIdInArea0(kObjectTypeCreature, 0));
    }
    void TearDown() override
    {
        CAmpEffect::ClearAll();
        g_fFrameTime = m_fSavedFrameTime;
        PresentationTest::TearDown();
    }

    CGameObject_VisualEffects& Part() { return *m_Holder.GetVisualEffects(); }
    // A looping effect (instant 0) with the model name "Root".
    int32_t Create(uint16_t id, const char* modelName = "Root", int32_t instant = 0,
                   CGameObject* target = nullptr)
    {
        return Part().CreateVisualEffect(id, instant, 3, target, 0.0f, -1, CQorString("HeadBone"),
                                         CQorString(modelName), Vector());
    }
    // Which listed effects show, in list order.
    std::vector<bool> Shown()
    {
        std::vector<bool> shown;
        for (int32_t i = 0; i < Part().GetEffectCount(); i++)
            shown.push_back(Part().GetEffectAt(i)->IsShown());
        return shown;
    }

    EffectHolder m_Holder;
    float m_fSavedFrameTime = 0.1f;
};

TEST_F(VisualEffectsTest, FlareRowsStartLightingAnimationsAndAddNoEffect)
{
    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);

    EXPECT_EQ(Create(kFlare), 1);
    EXPECT_EQ(Part().GetEffectCount(), 0);
    ASSERT_EQ(area->m_aEngineAnimations.GetCount(), 2);
    auto* color = dynamic_cast<CAnimateVector*>(area->m_aEngineAnimations[0]);
    auto* value = dynamic_cast<CAnimateFloat*>(area->m_aEngineAnimations[1]);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(color->GetIdentifier(), 102);
    EXPECT_EQ(color->GetTarget(), (Vector{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(value->GetIdentifier(), 25);
    EXPECT_FLOAT_EQ(value->GetTarget(), 0.4f);
    EXPECT_FLOAT_EQ(value->GetDuration(), 2.0f);
    EXPECT_EQ(value->GetBlendType(), 1);

    // A restoring flare while the owner stands in a room takes that room's defaults, and replaces the
    // running animations of the same identifiers; the blend type is 0 when its cell is empty.
    auto room = std::make_unique<CRoom>(CQorString("hall"));
    room->m_fDefaultLighting = 0.6f;
    room->m_vDefaultColor = Vector{0.1f, 0.2f, 0.3f};
    area->AddRoom(std::move(room));
    m_Holder.SetRoomIndex(0);
    EXPECT_EQ(Create(kFlareRestore), 1);
    ASSERT_EQ(area->m_aEngineAnimations.GetCount(), 2);
    color = dynamic_cast<CAnimateVector*>(area->m_aEngineAnimations[0]);
    value = dynamic_cast<CAnimateFloat*>(area->m_aEngineAnimations[1]);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(color->GetTarget(), (Vector{0.1f, 0.2f, 0.3f}));
    EXPECT_FLOAT_EQ(value->GetTarget(), 0.6f);
    EXPECT_FLOAT_EQ(value->GetDuration(), 4.0f);
    EXPECT_EQ(value->GetBlendType(), 0);

    // Outside any room the row's own values apply.
    m_Holder.SetRoomIndex(ROOM_INDEX_NONE);
    EXPECT_EQ(Create(kFlareRestore), 1);
    value = dynamic_cast<CAnimateFloat*>(area->m_aEngineAnimations[1]);
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->GetTarget(), 9.0f);
}

TEST_F(VisualEffectsTest, AmpRowsPushAColourRampEntryUnlessTheFileIsEmpty)
{
    EXPECT_EQ(Create(kAmpEmpty), 1);
    EXPECT_EQ(CAmpEffect::GetCount(), 0);
    EXPECT_EQ(Create(kAmp), 1);
    ASSERT_EQ(CAmpEffect::GetCount(), 1);
    EXPECT_EQ(CAmpEffect::GetAt(0)->GetRampName(), CResRef("ramp_red"));
    EXPECT_FLOAT_EQ(CAmpEffect::GetAt(0)->GetBlendTime(), 1.5f);
    EXPECT_EQ(Part().GetEffectCount(), 0);
}

TEST_F(VisualEffectsTest, SmallestPriorityOfAKindShowsAndTheOtherReturnsWhenItGoes)
{
    struct Case
    {
        uint8_t first, second;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {2, 1, {false, true}}, {1, 2, {true, false}}, {1, 1, {false, true}}, // equal: the later one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.first) << " then " << int(c.second));
        Part().DestroyAll();
        ASSERT_EQ(Create(kGlowA), 1);
        ASSERT_EQ(Create(kGlowB), 1);
        Part().GetEffectAt(0)->SetPriority(c.first);
        Part().GetEffectAt(1)->SetPriority(c.second);
        Part().Update();
        EXPECT_EQ(Shown(), c.shown);

        // The winner ends: the other shows again.
        const int winner = c.shown[0] ? 0 : 1;
        EXPECT_EQ(Part().DestroyVisualEffect(Part().GetEffectAt(winner)->GetId()), 1);
        EXPECT_TRUE(Part().GetEffectAt(1 - winner)->IsShown());
    }

    // A priority-0 effect of the kind always shows beside the winner.
    Part().DestroyAll();
    Create(kGlowA);
    Create(kGlowB);
    Create(kGlowC);
    Part().GetEffectAt(0)->SetPriority(0);
    Part().GetEffectAt(1)->SetPriority(1);
    Part().GetEffectAt(2)->SetPriority(2);
    Part().ArbitrateKind(kKindT);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false}));
}

TEST_F(VisualEffectsTest, PrioritiesComeFromTheRowTypeAndUntypedEffectsStayOutside)
{
    Create(kMaterialA);
    Create(kMaterialB);
    Create(kSpark);
    ASSERT_EQ(Part().GetEffectCount(), 3);
    EXPECT_EQ(Part().GetEffectAt(0)->GetPriority(), 20);
    EXPECT_EQ(Part().GetEffectAt(2)->GetKind(), CVisualEffect::kKindNone);
    // Two "M" effects: the later one shows; an effect outside the arbitration is never hidden.
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true}));
}

TEST_F(VisualEffectsTest, SameLoopingEffectOnTheSameModelNameIsRefreshed)
{
    EffectHolder target;
    target.SetId(ObjectIdInArea0(kObjectTypeCreature, 7));
    struct Case
    {
        const char* what;
        uint16_t secondId;
        const char* secondModel;
        int32_t secondInstant;
        int32_t expectedCount;
    };
    const Case cases[] = {
        {"same id and model name", kGlowA, "Root", 0, 1},
        {"other model name", kGlowA, "Hand", 0, 2},
        {"instant request", kGlowA, "Root", 1, 2},
        {"other id", kGlowB, "Root", 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Part().DestroyAll();
        ASSERT_EQ(Create(kGlowA), 1);
        EXPECT_EQ(Create(c.secondId, c.secondModel, c.secondInstant, &target), 1);
        EXPECT_EQ(Part().GetEffectCount(), c.expectedCount);
        if (c.expectedCount == 1)
        {
            EXPECT_EQ(Part().GetEffectAt(0)->GetTargetId(), target.GetObjectId());
        }
    }

    // Ids 3 and 4 are never refreshed; an ending effect is not refreshed either.
    Part().DestroyAll();
    Create(kRefreshExempt);
    Create(kRefreshExempt);
    EXPECT_EQ(Part().GetEffectCount(), 2);
    Part().DestroyAll();
    Create(kGlowA);
    Part().DestroyVisualEffect(kGlowA);
    Create(kGlowA);
    EXPECT_EQ(Part().GetEffectCount(), 2);
}

TEST_F(VisualEffectsTest, EndingEffectsAreDeletedByTheNextUpdate)
{
    Create(kGlowA);
    Create(kGlowA, "Hand");
    EXPECT_EQ(Part().DestroyVisualEffect(kGlowA), 1);
    EXPECT_EQ(Part().DestroyVisualEffect(kGlowA), 1);
    // Only ending effects of that id are left.
    EXPECT_EQ(Part().DestroyVisualEffect(kGlowA), 0);
    EXPECT_TRUE(Part().HasVisualEffect(kGlowA));
    Part().Update();
    EXPECT_FALSE(Part().HasVisualEffect(kGlowA));
    EXPECT_EQ(Part().DestroyVisualEffect(kGlowA), 0);

    // An instant effect plays its one-second impact and goes; a looping one stays.
    Create(kSpark, "Root", 1);
    Create(kGlowB);
    for (int frame = 0; frame < 4; ++frame) // the creation step and four more frames of 0.25 s
        Part().Update();
    EXPECT_FALSE(Part().HasVisualEffect(kSpark));
    EXPECT_TRUE(Part().HasVisualEffect(kGlowB));
}

TEST_F(VisualEffectsTest, UnknownIdsLoadNothing)
{
    EXPECT_EQ(Create(kUnknown), 0);
    EXPECT_EQ(Part().GetEffectCount(), 0);
}

TEST_F(VisualEffectsTest, AreasPlaceEffectsAtPointsAndRefuseEffectsOnThemselves)
{
    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    CGameObject_VisualEffects* areaPart = area->GetVisualEffects();
    ASSERT_NE(areaPart, nullptr);
    EXPECT_EQ(areaPart->GetOwner(), area);

    EXPECT_EQ(
        areaPart->CreateVisualEffect(kGlowA, 0, 3, nullptr, 0.0f, -1, CQorString(), CQorString(), Vector()),
        0);
    EXPECT_EQ(Part().CreateVisualEffectInArea(kGlowA, 1, 0, 0, 0.0f, Vector()), 0);
    EXPECT_EQ(Part().GetEffectCount(), 0);

    const Vector point{4.0f, 5.0f, 6.0f};
    EXPECT_EQ(areaPart->CreateVisualEffectInArea(kSpark, 1, 0, 0, 90.0f, point), 1);
    ASSERT_EQ(areaPart->GetEffectCount(), 1);
    const CVisualEffect* effect = areaPart->GetEffectAt(0);
    EXPECT_EQ(effect->GetOffset(), point);
    EXPECT_EQ(effect->GetTargetId(), kInvalidObjectId);
    EXPECT_NEAR(effect->GetOrientation().w, 0.70710678f, 1e-5f); // 90 degrees about z
    EXPECT_NEAR(effect->GetOrientation().z, 0.70710678f, 1e-5f);

    // The area steps its own effects.
    for (int frame = 0; frame < 4; ++frame)
        area->Update();
    EXPECT_EQ(areaPart->GetEffectCount(), 0);
}

TEST_F(VisualEffectsTest, ObjectsCarryTheirPartAndAccessorsAssertWithoutIt)
{
    CCreature creature;
    CArtPlaceable placeable;
    EXPECT_EQ(creature.GetVisualEffects()->GetOwner(), &creature);
    EXPECT_EQ(placeable.GetVisualEffects()->GetOwner(), &placeable);

    // The object's update steps its effects.
    creature.SetObjectId(ObjectIdInArea0(kObjectTypeCreature, 3));
    EXPECT_EQ(
        creature.VisualEffect_Create(kSpark, 1, 3, nullptr, 0.0f, -1, CQorString(), CQorString(), Vector()),
        1);
    for (int frame = 0; frame < 4; ++frame)
        creature.Update();
    EXPECT_FALSE(creature.GetVisualEffects()->HasVisualEffect(kSpark));

    vesktest::BoxCapture boxes;
    CArea area;
    EXPECT_EQ(area.VisualEffect_Destroy(kGlowA), 0);
    EXPECT_EQ(boxes.AssertCount(), 0);
    class Bare : public CGameObject
    {
    public:
        int CreateBlueprint() override { return 1; }
    } bare;
    EXPECT_EQ(bare.VisualEffect_Create(kGlowA, 0, 3, nullptr, 0.0f, -1, CQorString(), CQorString(), Vector()),
              0);
    bare.VisualEffect_DestroyAll();
    EXPECT_EQ(boxes.AssertCount(), 2);
}

} // namespace
