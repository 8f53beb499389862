// Facial tracks: head and eye angles between the keys around the track's time, face poses from byte pairs
// and trailing weights over the gob's expression, the expression blend of the first second, a face without
// its head or eye parts, and the fade back to rest at the track's end.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "scene/animcontroller.h"
#include "scene/animinstance.h"
#include "scene/facialtrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWeights = 6;
constexpr int32_t kKeyBytes = kWeights + 3;

// A face: root "face" (0) over "head_bob" (1), whose children are "FBeyeL" (2), "FBeyeR" (3), "mouth" (4,
// rest (0, 0, 1)) and "jaw" (5). The pose library "talk" (length 2) keys:
// - mouth position offsets: (0,0,0) at 0 s, (0,0,1) at 0.2 s (time byte 51), (1,0,0) at 0.5 s (frame 12);
// - jaw scale (viseme index 21, so its weight is the first trailing byte): 1 at 0 s, 3 at 0.875 s (frame 21);
// - FBeyeR orientation: identity at 0 s, 90 degrees about z at 0.2 s.
struct FaceRig
{
    explicit FaceRig(bool withRightEye = true)
    {
        model = std::make_unique<Model>();
        std::snprintf(model->m_szName, sizeof(model->m_szName), "face");
        model->m_nRefCount = 1;
        model->m_aNames = {"face", "head_bob", "FBeyeL", withRightEye ? "FBeyeR" : "eyeR", "mouth", "jaw"};
        auto root = std::make_unique<ModelNode>();
        root->m_pOwner = model.get();
        gob = new Gob("face");
        gob->m_pModel = model.get();
        ++model->m_nRefCount;
        auto* rootPart = new Part(root.get());
        rootPart->m_pGob = gob;
        gob->m_pRootPart = rootPart;
        auto* head = new ModelNode();
        head->m_nNodeNumber = 1;
        head->m_nNameIndex = 1;
        head->m_pOwner = model.get();
        head->m_pParent = root.get();
        head->m_qOrientation = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 0.3f);
        root->m_apChildren.push_back(head);
        headPart = new Part(head);
        headPart->m_pGob = gob;
        headPart->CopyFromNode();
        rootPart->AppendChild(headPart);
        for (int16_t n = 2; n <= 5; ++n)
        {
            auto* node = new ModelNode();
            node->m_nNodeNumber = n;
            node->m_nNameIndex = n;
            node->m_pOwner = model.get();
            node->m_pParent = head;
            if (n == 4)
                node->m_vPosition = {0.0f, 0.0f, 1.0f};
            head->m_apChildren.push_back(node);
            Part* part = new Part(node);
            part->m_pGob = gob;
            part->CopyFromNode();
            headPart->AppendChild(part);
            parts[n] = part;
        }
        model->m_pRoot = std::move(root);
        gobRef.Assign(gob);
        AddLibrary();
    }

    ~FaceRig() { delete gobRef.Get(); }

    void AddLibrary()
    {
        auto animation = std::make_unique<Animation>();
        std::snprintf(animation->m_szName, sizeof(animation->m_szName), "talk");
        animation->m_fLength = 2.0f;
        animation->m_fTransitionTime = 0.25f;
        animation->m_pModel = model.get();
        auto root = std::make_unique<AnimNode>();
        auto* head = new AnimNode();
        head->m_nNodeNumber = 1;
        root->m_apChildren.push_back(head);

        auto* mouth = new AnimNode();
        mouth->m_nNodeNumber = 4;
        NodeController move;
        move.m_nTargetOffset = kControllerTargetPosition;
        move.m_nBaseOffset = 16;
        move.m_nType = kColumnsVector;
        move.m_nKeyCount = 3;
        mouth->m_anKeyTimes = {0, 51, 128};
        mouth->m_afKeyValues = {0, 0, 0, 0, 0, 1, 1, 0, 0};
        mouth->m_aControllers.push_back(move);

        auto* jaw = new AnimNode();
        jaw->m_nNodeNumber = 5;
        jaw->m_nVisemeIndex = 21;
        NodeController scale;
        scale.m_nTargetOffset = 36;
        scale.m_nType = kColumnsFloat;
        scale.m_nKeyCount = 2;
        jaw->m_anKeyTimes = {0, 224};
        jaw->m_afKeyValues = {1.0f, 3.0f};
        jaw->m_aControllers.push_back(scale);

        auto* eye = new AnimNode();
        eye->m_nNodeNumber = 3;
        NodeController turn;
        turn.m_nTargetOffset = kControllerTargetOrientation;
        turn.m_nType = kColumnsQuaternion;
        turn.m_nKeyCount = 2;
        eye->m_anKeyTimes = {0, 51};
        const float s = std::sqrt(0.5f);
        eye->m_afKeyValues = {0, 0, 0, 1, 0, 0, s, s}; // x, y, z, w
        eye->m_aControllers.push_back(turn);

        // Out of number order: the walk finds each part's node wherever it stands.
        head->m_apChildren = {jaw, eye, mouth};
        animation->m_pRoot = std::move(root);
        model->m_aAnimations.push_back(std::move(animation));
    }

    Gob* Get() const { return static_cast<Gob*>(gobRef.Get()); }
    FacialTrackInstance* Track() const
    {
        return Get()->m_aInstances.count > 0 ? Get()->m_aInstances[0]->AsFacialTrack() : nullptr;
    }
    void Play(const std::vector<float>& positions, const std::vector<uint8_t>& bytes, const std::vector<float>& angles,
              float duration = 1.0f)
    {
        Get()->PlayFacialTrack("talk", positions.data(), bytes.data(), angles.data(), int32_t(positions.size()),
                               duration, kWeights);
    }
    // Lays the track over the face at its time, eyes starting from identity.
    void ApplyAt(float time)
    {
        parts[2]->m_qOrientation = Quaternion::Identity;
        parts[3]->m_qOrientation = Quaternion::Identity;
        Track()->time = time;
        ApplyFacialTrack(*Get(), *Track());
    }

    std::unique_ptr<Model> model;
    Gob* gob = nullptr;
    WeakRef<ISceneGob> gobRef;
    Part* headPart = nullptr;
    Part* parts[6] = {};
};

Quaternion Euler(float heading, float pitch, float roll)
{
    Quaternion q;
    return Quaternion::FromEulerDegrees(q, heading, pitch, roll);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion q;
    return Quaternion::Slerp(q, a, b, t);
}

void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, const char* what)
{
    const float dot = actual.w * expected.w + actual.x * expected.x + actual.y * expected.y + actual.z * expected.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << what;
}

void ExpectVector(const Vector& actual, const Vector& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

std::vector<uint8_t> NoPoses(int keys)
{
    return std::vector<uint8_t>(size_t(keys * kKeyBytes), 0);
}

TEST(FacialTrackTest, TheHeadAndEyesTurnBetweenTheKeysAroundTheTrackTime)
{
    FaceRig rig;
    // Key 0: head roll 5, pitch 10, heading 15; eyes (pitch, heading) (2, 4) and (-3, 6). Key 1: all twice.
    const std::vector<float> angles = {5, 10, 15, 2, 4, -3, 6, 10, 20, 30, 4, 8, -6, 12};
    rig.Play({0.25f, 0.75f}, NoPoses(2), angles, 2.0f);
    ASSERT_NE(rig.Track(), nullptr);
    const Quaternion head0 = Euler(-30, -20, 10);
    const Quaternion head1 = Euler(-60, -40, 20);
    const Quaternion left0 = Euler(-8, 4, 0);
    const Quaternion left1 = Euler(-16, 8, 0);
    const Quaternion right0 = Euler(-12, -6, 0);
    const Quaternion right1 = Euler(-24, -12, 0);
    struct Case
    {
        float time;
        float fraction;
        const char* what;
    };
    // Track times (duration 2): before the first position key 0 alone, then between, then past the last.
    const Case cases[] = {{0.2f, 0.0f, "before the first position"},
                          {0.5f, 0.0f, "on the first position"},
                          {1.0f, 0.5f, "half way"},
                          {1.9f, 1.0f, "past the last position"}};
    for (const Case& c : cases)
    {
        rig.ApplyAt(c.time);
        ExpectSameRotation(rig.headPart->m_qOrientation, Slerp(head0, head1, c.fraction), c.what);
        ExpectSameRotation(rig.parts[2]->m_qOrientation, Slerp(left0, left1, c.fraction), c.what);
        // The right eye's library pose without weights is its rest key (identity), under the eye's turn.
        ExpectSameRotation(rig.parts[3]->m_qOrientation, Slerp(right0, right1, c.fraction), c.what);
    }
}

TEST(FacialTrackTest, FacePosesBlendBytePairsAndTrailingWeightsBetweenTheKeys)
{
    FaceRig rig;
    // Key 0: no poses. Key 1: pair (time byte 51, weight 255) -> the 0.2 s pose in full; the first trailing
    // byte (jaw, viseme 21) at 255 -> the jaw's frame-21 pose in full.
    std::vector<uint8_t> bytes = NoPoses(2);
    bytes[kKeyBytes + 0] = 51;
    bytes[kKeyBytes + 1] = 255;
    bytes[kKeyBytes + kWeights] = 255;
    rig.Play({0.0f, 1.0f}, bytes, std::vector<float>(14, 0.0f), 1.0f);
    rig.Get()->m_aInstances[0]->state = kAnimStateFull;
    struct Case
    {
        float time;
        float mouthZ;
        float jaw;
        float eyeTurn; // fraction of the right eye's quarter turn
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f, 0.0f}, {0.25f, 1.25f, 1.5f, 0.25f}, {1.0f, 2.0f, 3.0f, 1.0f}};
    const Quaternion quarter = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
    for (const Case& c : cases)
    {
        rig.ApplyAt(c.time);
        const std::string what = "time " + std::to_string(c.time);
        ExpectVector(rig.parts[4]->m_vPosition, {0.0f, 0.0f, c.mouthZ}, what.c_str());
        EXPECT_NEAR(rig.parts[5]->m_fScale, c.jaw, 1e-5f) << what;
        ExpectSameRotation(rig.parts[3]->m_qOrientation, Slerp(Quaternion::Identity, quarter, c.eyeTurn),
                           what.c_str());
    }

    // Fading out with weight 0.5 lays the last key's poses half over the current values.
    rig.parts[4]->m_vPosition = {0.0f, 0.0f, 1.0f};
    rig.parts[5]->m_fScale = 1.0f;
    rig.Track()->state = kAnimStateFadingOut;
    rig.Track()->weight = 0.5f;
    rig.ApplyAt(1.0f);
    ExpectVector(rig.parts[4]->m_vPosition, {0.0f, 0.0f, 1.5f}, "fading");
    EXPECT_NEAR(rig.parts[5]->m_fScale, 2.0f, 1e-5f);
    ExpectSameRotation(rig.headPart->m_qOrientation, Slerp(rig.headPart->m_pNode->m_qOrientation, Euler(0, 0, 0), 0.5f),
                       "head half back to rest");
}

TEST(FacialTrackTest, TheExpressionBlendsFromThePreviousFrameDuringTheFirstSecond)
{
    FaceRig rig;
    rig.Get()->SetExpressionFrame(12);
    rig.Play({0.0f}, NoPoses(1), std::vector<float>(7, 0.0f), 3.0f);
    EXPECT_EQ(rig.Track()->expressionFrame, 12);
    EXPECT_EQ(rig.Track()->previousExpressionFrame, 0);
    // Frame 12 holds the mouth at (1, 0, 0) from rest, frame 0 at rest.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.99f, 0.99f}, {1.0f, 1.0f}, {2.5f, 1.0f}};
    for (const auto& [time, x] : cases)
    {
        rig.ApplyAt(time);
        ExpectVector(rig.parts[4]->m_vPosition, {x, 0.0f, 1.0f}, std::to_string(time).c_str());
    }
}

TEST(FacialTrackTest, AFaceWithoutAnEyePartRunsTheTrackToItsEndWithoutEffect)
{
    FaceRig rig(false);
    std::vector<uint8_t> bytes = NoPoses(1);
    bytes[kWeights] = 255;
    rig.Play({0.0f}, bytes, {10, 10, 10, 10, 10, 10, 10}, 0.5f);
    std::vector<std::string> events;
    rig.Get()->AddAnimationEvent([](Gob*, const char* event, void* user, int32_t)
                                 { static_cast<std::vector<std::string>*>(user)->emplace_back(event); },
                                 "", &events, 0, 0);
    const Quaternion rest = rig.headPart->m_qOrientation;
    for (int frame = 0; frame < 40 && rig.Get()->m_aInstances.count > 0; ++frame)
    {
        rig.Get()->UpdateAnimations(0.05f, true, true);
        ExpectSameRotation(rig.headPart->m_qOrientation, rest, "head untouched");
        EXPECT_EQ(rig.parts[5]->m_fScale, 1.0f);
    }
    EXPECT_EQ(rig.Get()->m_aInstances.count, 0);
    EXPECT_EQ(events, std::vector<std::string>{"donetalk"});
}

TEST(FacialTrackTest, AtItsEndTheTrackFadesBackToRestAndEndsAndFinishingEndsItEarly)
{
    FaceRig rig;
    const Quaternion rest = rig.headPart->m_pNode->m_qOrientation;
    rig.Play({0.0f}, NoPoses(1), {0, 0, 20, 0, 0, 0, 0}, 0.5f);
    std::vector<std::string> events;
    rig.Get()->AddAnimationEvent([](Gob*, const char* event, void* user, int32_t)
                                 { static_cast<std::vector<std::string>*>(user)->emplace_back(event); },
                                 "", &events, 0, 0);
    const Quaternion turned = Euler(-40, 0, 0);
    // 0.5 s of track, then 0.25 s of fading out (weight 1 -> 0 in steps of 0.2).
    std::vector<float> towardsRest;
    for (int frame = 0; frame < 20 && rig.Get()->m_aInstances.count > 0; ++frame)
    {
        rig.Get()->UpdateAnimations(0.05f, true, true);
        const AnimationInstance* top = rig.Get()->m_aInstances.count ? rig.Get()->m_aInstances[0] : nullptr;
        if (top && top->state == kAnimStateFadingOut)
        {
            ExpectSameRotation(rig.headPart->m_qOrientation, Slerp(rest, turned, top->weight), "fading");
            towardsRest.push_back(top->weight);
        }
        else if (top && top->state != kAnimStateFinished)
            ExpectSameRotation(rig.headPart->m_qOrientation, turned, "playing");
    }
    EXPECT_EQ(rig.Get()->m_aInstances.count, 0);
    EXPECT_GE(towardsRest.size(), 3u);
    EXPECT_EQ(events, std::vector<std::string>{"donetalk"});

    // Finishing the named track ends it at its next advance, then it fades out.
    rig.Play({0.0f}, NoPoses(1), std::vector<float>(7, 0.0f), 100.0f);
    rig.Get()->UpdateAnimations(0.05f, true, true);
    rig.Get()->FinishPoseTracks("talk");
    rig.Get()->UpdateAnimations(0.05f, true, true);
    ASSERT_EQ(rig.Get()->m_aInstances.count, 1);
    EXPECT_EQ(rig.Get()->m_aInstances[0]->state, kAnimStateFadingOut);
    // Without a pose track playing, finishing starts nothing.
    FaceRig plain;
    plain.Get()->FinishPoseTracks("talk");
    EXPECT_EQ(plain.Get()->m_aInstances.count, 0);
}

TEST(FacialTrackTest, AVisemeIndexWithoutItsTrailingByteLeavesItsPartAlone)
{
    // With six weights a key has trailing bytes for visemes 21 to 23 only; 12 and 24 would read before or
    // after the key's bytes.
    for (int32_t viseme : {12, 24})
    {
        SCOPED_TRACE(viseme);
        FaceRig rig;
        ModelNode* head = rig.model->m_aAnimations[0]->m_pRoot->m_apChildren[0];
        static_cast<AnimNode*>(head->m_apChildren[0])->m_nVisemeIndex = viseme; // the jaw
        std::vector<uint8_t> bytes = NoPoses(2);
        bytes[kKeyBytes + kWeights] = 255;
        rig.Play({0.0f, 1.0f}, bytes, std::vector<float>(14, 0.0f), 1.0f);
        rig.Get()->m_aInstances[0]->state = kAnimStateFull;
        for (float time : {0.0f, 1.0f})
        {
            rig.parts[5]->m_fScale = 1.0f;
            rig.ApplyAt(time);
            EXPECT_EQ(rig.parts[5]->m_fScale, 1.0f) << "time " << time;
        }
    }
}

TEST(FacialTrackTest, MissingTablesOrAnUnknownLibraryPlayNoKeys)
{
    FaceRig rig;
    const float positions[] = {0.0f};
    const float angles[7] = {};
    rig.Get()->PlayFacialTrack("nosuch", positions, nullptr, angles, 1, 1.0f, kWeights);
    EXPECT_EQ(rig.Get()->m_aInstances.count, 0);
    rig.Get()->PlayFacialTrack("talk", positions, nullptr, angles, 1, 1.0f, kWeights);
    ASSERT_NE(rig.Track(), nullptr);
    EXPECT_EQ(rig.Track()->count, 0);
    EXPECT_EQ(rig.Track()->flags, kAnimOnce | kAnimLayered | kAnimPoseCurve);
    rig.ApplyAt(0.5f); // nothing to read
    EXPECT_EQ(rig.parts[5]->m_fScale, 1.0f);
}
} // namespace
