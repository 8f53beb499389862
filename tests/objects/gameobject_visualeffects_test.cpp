// Visual-effect part: diversion of flare and colour-ramp rows, unknown ids, and the part's accessors on
// objects. The effects' lives on creatures in play are tested with the combat effects.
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
constexpr uint16_t kFlarePastTable = 42, kAmpPastTable = 52;
constexpr uint16_t kUnknown = 99;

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
    row(kFlarePastTable, {"", "99", ""});
    row(kAmpPastTable, {"", "", "99"});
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

TEST_F(VisualEffectsTest, UnknownIdsLoadNothing)
{
    // Rows that name a flare or ramp row past its table are refused, and start nothing.
    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(Create(kFlarePastTable), 0);
    EXPECT_EQ(area->m_aEngineAnimations.GetCount(), 0);
    EXPECT_EQ(Create(kAmpPastTable), 0);
    EXPECT_EQ(CAmpEffect::GetCount(), 0);

    EXPECT_EQ(Create(kUnknown), 0);
    EXPECT_EQ(Part().GetEffectCount(), 0);
}

TEST_F(VisualEffectsTest, ObjectsCarryTheirPartAndAccessorsAssertWithoutIt)
{
    CCreature creature;
    CArtPlaceable placeable;
    EXPECT_EQ(creature.GetVisualEffects()->GetOwner(), &creature);
    EXPECT_EQ(placeable.GetVisualEffects()->GetOwner(), &placeable);

    // An owner that is not in play (not in the registry) gets no effect.
    creature.SetObjectId(ObjectIdInArea0(kObjectTypeCreature, 3));
    EXPECT_EQ(
        creature.VisualEffect_Create(kSpark, 1, 3, nullptr, 0.0f, -1, CQorString(), CQorString(), Vector()),
        0);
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
