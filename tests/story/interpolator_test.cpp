// Running interpolators and the animated engine values.
#include "story/interpolator.h"

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "scene/camera.h"
#include "story/engineanimation.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// Collects tags in the order of destruction. It is global because the objects that write to it are
// gone when it is read, and each test that checks it clears it first.
std::vector<int> g_deletedInterpolators;

// The target arrives as an untyped pointer, so whoever registers this setter must pass a
// std::vector<float>.
void RecordValue(float value, void* target)
{
    static_cast<std::vector<float>*>(target)->push_back(value);
}
// Differs from RecordValue only in its address, which is enough to count as another setter. It
// drops the value.
void OtherSetter(float, void*) {}

// Runs from 0 to 10, so a delivered value is ten times the progress, and reports its tag when
// deleted.
class TaggedInterpolator : public CFloatInterpolator
{
public:
    TaggedInterpolator(int tag, FloatSetter setter, void* target, float duration)
        : CFloatInterpolator(0.0f, 10.0f, duration, setter, target), m_tag(tag)
    {
    }
    ~TaggedInterpolator() override { g_deletedInterpolators.push_back(m_tag); }

private:
    int m_tag;
};

TEST(InterpolatorTest, AddingReplacesTheSameSetterAndTargetAndFinishedOnesAreDeleted)
{
    g_deletedInterpolators.clear();
    std::vector<float> a, b;
    // The list owns what is added to it: entries are deleted when replaced, when finished or by
    // DeleteAllInterpolators, so the tests never delete them.
    CInterpolatorList list;
    AddRunningInterpolator(list, new TaggedInterpolator(1, RecordValue, &a, 1.0f));
    AddRunningInterpolator(list, new TaggedInterpolator(2, RecordValue, &b, 2.0f));
    AddRunningInterpolator(list, new TaggedInterpolator(4, OtherSetter, &a, 2.0f));
    // Tag 3 matches tag 1 in both setter and target and replaces it. Tag 2 has another target and
    // tag 4 another setter, so both stay.
    AddRunningInterpolator(list, new TaggedInterpolator(3, RecordValue, &a, 1.0f));
    EXPECT_EQ(g_deletedInterpolators, std::vector<int>{1}) << "only the same setter and target is replaced";
    EXPECT_EQ(list.GetCount(), 3);

    // After one second tag 3 is at 1/1 and delivers 10 before it is deleted, while tag 2 is at 1/2
    // and delivers 5. Tag 4 is also halfway, but its setter records nothing, so a holds one value.
    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_EQ(a, std::vector<float>{10.0f});
    EXPECT_EQ(b, std::vector<float>{5.0f});
    EXPECT_EQ(g_deletedInterpolators, (std::vector<int>{1, 3}));
    ASSERT_EQ(list.GetCount(), 2);

    DeleteAllInterpolators(list);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(g_deletedInterpolators, (std::vector<int>{1, 3, 4, 2})) << "from the last to the first";
}

TEST(InterpolatorTest, AnInterpolatorWithoutASetterIsReportedAndDeletedNotRun)
{
    g_deletedInterpolators.clear();
    CInterpolatorList list;
    // The capture has to exist before the add, which raises the assertion it counts.
    vesktest::BoxCapture boxes;
    AddRunningInterpolator(list, new TaggedInterpolator(7, nullptr, nullptr, 1.0f));
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(g_deletedInterpolators, std::vector<int>{7});
    // Updating afterwards checks that no pointer to the deleted interpolator stayed in the list.
    UpdateRunningInterpolators(list, 1.0f);
}

TEST(InterpolatorTest, ZeroDurationFinishesAtOnceAndTheLerpsTruncate)
{
    std::vector<float> values;
    CFloatInterpolator instant(2.0f, 4.0f, 0.0f, RecordValue, &values);
    // A result of 1.0 or more means finished. With no duration the first update delivers the end
    // value, even for a step of zero.
    EXPECT_GE(instant.Update(0.0f), 1.0f);
    EXPECT_EQ(values, std::vector<float>{4.0f});
    CInterpolator base;
    // Halfway from 10 to 13 is 11.5, cut to 11; halfway from 0 to -3 is -1.5, cut to -1, where
    // rounding down would give -2.
    EXPECT_EQ(base.LerpInt(10, 13, 0.5f), 11);
    EXPECT_EQ(base.LerpInt(0, -3, 0.5f), -1) << "toward zero";
    Vector out;
    base.LerpVector(out, Vector{0, 0, 0}, Vector{2, 4, 6}, 0.5f);
    EXPECT_EQ(out, (Vector{1, 2, 3}));
    // The base class has nothing to run and reports itself finished on any step.
    EXPECT_FLOAT_EQ(base.Update(0.1f), 1.0f);
}

TEST(EngineAnimationTest, BlendCurvesAndColourPacking)
{
    EXPECT_NEAR(BlendEngineAnimation(3, 0.5f), 0.5f, 1e-6f);
    // Type 1 fits the square of the progress (0.5 gives 0.25) and type 2 its square root (0.25
    // gives 0.5).
    EXPECT_FLOAT_EQ(BlendEngineAnimation(1, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(BlendEngineAnimation(2, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(BlendEngineAnimation(0, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(BlendEngineAnimation(9, 0.3f), 0.3f) << "an unknown type stays linear";
    // Each channel takes one byte: 0.5 * 255 is 127.5, cut to 127 or 0x7F, and the two channels at
    // 1.0 fill the top bytes.
    EXPECT_EQ(PackColor(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
}

TEST(EngineAnimationTest, AZeroDurationEndsOnTheFirstStepAtTheTarget)
{
    // Identifier 25 is an engine setting, so no area is needed.
    CAnimateFloat instant(25, 0.75f, 0.0f, 3);
    EXPECT_GE(instant.Step(0.0f), 1.0f);
    EXPECT_TRUE(instant.IsDone());
    EXPECT_FLOAT_EQ(instant.GetCurrent(), 0.75f);

    CAnimateFloat glide(25, 1.75f, 2.0f, 1);
    // The constructor takes no start value, so the expected result is worked out from whatever
    // start the object reports.
    const float start = glide.GetStart();
    EXPECT_LT(glide.Step(1.0f), 1.0f);
    // One of two seconds is progress 0.5, which curve 1 turns into a quarter of the distance.
    EXPECT_FLOAT_EQ(glide.GetCurrent(), start + 0.25f * (1.75f - start));
    EXPECT_GE(glide.Step(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(glide.GetCurrent(), 1.75f);
}

// The camera's field of view and the cutscene tint glide through their setters: the tint's alpha keeps its
// colour, and 1.0 is plain white.
TEST(InterpolatorTest, TheCameraFieldOfViewAndTheScreenTintAlphaGlide)
{
    // Declared before the list, so the camera is destroyed after it and stays valid as the target.
    std::unique_ptr<Camera> camera(CreateCamera("fov"));
    CInterpolatorList list;
    AddRunningInterpolator(list, new CFloatInterpolator(40.0f, 60.0f, 2.0f, SetCameraFovCallback, camera.get()));
    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 50.0f);

    struct TintApp : IApplication
    {
        int32_t GetBuildNumber() const override { return 0; }
        int32_t GetInputState() const override { return 0; }
        void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
        void SetFadeColour(const Vector& c, float a) override
        {
            colour = c;
            alpha = a;
        }
        void GetFadeColour(Vector& c, float& a) const override
        {
            c = colour;
            a = alpha;
        }
        // Starts away from white so that the change to white at full alpha can be seen.
        Vector colour{0.2f, 0.3f, 0.4f};
        float alpha = 0.0f;
    } app;
    // The tint setter gets a null target and reaches the application through the hub. As app is a
    // local, the old pointer must be put back before the test returns; the checks in between are
    // EXPECTs, which never leave early.
    IApplication* previous = std::exchange(GameObjectServices::Hub().m_pApplication, &app);
    AddRunningInterpolator(list, new CFloatInterpolator(0.0f, 1.0f, 2.0f, SetScreenTintAlphaCallback, nullptr));
    // This step also brings the camera's glide to its two seconds, so only the tint is left for
    // the next one.
    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_FLOAT_EQ(app.alpha, 0.5f);
    EXPECT_FLOAT_EQ(app.colour.x, 0.2f) << "the colour stays";
    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_FLOAT_EQ(app.alpha, 1.0f);
    EXPECT_FLOAT_EQ(app.colour.x, 1.0f) << "full alpha is white";
    EXPECT_EQ(list.GetCount(), 0) << "both finished";
    GameObjectServices::Hub().m_pApplication = previous;
    DeleteAllInterpolators(list);
}

TEST(InterpolatorTest, TwoWordsBlendAsFloatsUnlessACustomBlendReadsThem)
{
    // Being static, it can be used by the lambda below without a capture. It also outlives a run
    // of the test, hence the clear.
    static std::vector<std::pair<float, int32_t>> delivered;
    delivered.clear();
    const auto deliver = [](float value, int32_t identifier) { delivered.emplace_back(value, identifier); };
    // The words as integers, blended by the custom function.
    const auto asInts = [](const uint32_t* start, const uint32_t* end, float t)
    { return float(*start) + (float(*end) - float(*start)) * t; };
    CInterpolatorList list;
    AddRunningInterpolator(list, new CVectorInterpolator(2.0f, 4.0f, 2.0f, deliver, 7));
    // The words hold the integers 10 and 20, whose bits read as floats would be almost zero; the
    // custom blend reads them as integers and gives 15 halfway.
    AddRunningInterpolator(list, new CVectorInterpolator(uint32_t(10), uint32_t(20), 2.0f, deliver, 8, asInts));
    // Takes the place of the 2.0 to 4.0 entry, which would have delivered 3.0 where 0.5 is
    // expected.
    AddRunningInterpolator(list, new CVectorInterpolator(0.0f, 1.0f, 2.0f, deliver, 7));
    EXPECT_EQ(list.GetCount(), 2) << "the same setter and identifier replaces; another identifier does not";
    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_EQ(delivered, (std::vector<std::pair<float, int32_t>>{{0.5f, 7}, {15.0f, 8}}));
    DeleteAllInterpolators(list);
}

} // namespace
