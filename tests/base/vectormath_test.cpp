#include "base/vectormath.h"

#include "support/mathexpect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
constexpr float kTolerance = 1e-5f;

using vesktest::VectorsNear;

::testing::AssertionResult QuaternionsNear(const Quaternion& a, const Quaternion& b,
                                           float tolerance = kTolerance)
{
    if (std::fabs(a.w - b.w) <= tolerance && std::fabs(a.x - b.x) <= tolerance &&
        std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.w << ", " << b.x
           << ", " << b.y << ", " << b.z << ")";
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b,
                                        float tolerance = kTolerance)
{
    if (QuaternionsNear(a, b, tolerance) || QuaternionsNear(a, Quaternion{-b.w, -b.x, -b.y, -b.z}, tolerance))
        return ::testing::AssertionSuccess();
    return QuaternionsNear(a, b, tolerance);
}

Vector Rotated(const Quaternion& q, const Vector& v)
{
    Vector out;
    return Quaternion::Rotate(out, q, v);
}

Vector Unit(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}

Quaternion UnitQuaternion(float w, float x, float y, float z)
{
    Quaternion q;
    return Quaternion::Normalized(q, w, x, y, z);
}

// A spread of rotations, none with w exactly +-1, used by the property tests below.
const Quaternion kRotations[] = {
    UnitQuaternion(0.9f, 0.1f, -0.3f, 0.2f), UnitQuaternion(0.2f, -0.7f, 0.4f, 0.5f),
    UnitQuaternion(-0.5f, 0.5f, 0.5f, -0.5f), UnitQuaternion(0.0f, 0.0f, 0.0f, 1.0f),
    UnitQuaternion(0.3f, 0.0f, 0.95f, 0.0f)};

const Vector kSampleVectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2.0f, 1.5f}, {-4.0f, 0.5f, -0.25f}};
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Scalar helpers

TEST(ScalarMath, FastSqrtMatchesExactRootAcrossMagnitudes)
{
    EXPECT_EQ(FastSqrt(0.0), 0.0);
    EXPECT_EQ(FastSqrt(4.0), 2.0);
    for (double x = 1e-30; x < 1e30; x *= 1.37)
    {
        const double exact = std::sqrt(x);
        EXPECT_NEAR(FastSqrt(x), exact, exact * 1e-15) << x;
    }
}

TEST(ScalarMath, IntPow)
{
    struct Case
    {
        int32_t base, exponent, expected;
    };
    const Case cases[] = {
        {2, 10, 1024},
        {2, -1, 0},
        {1, -5, 1},
        {-1, -3, -1},
        {-1, -4, 1},
        {3, 4, 81},
        {-2, 3, -8},
        {7, 0, 1},
        {0, 0, 1},
        {0, 3, 0},
        {5, 1, 5},
        // Chosen for the undefined division: a power of 0 with a negative exponent gives 0.
        {0, -2, 0},
        // 32-bit wrap-around instead of overflow; a power that wraps to 0 is not divided by.
        {2, 31, INT_MIN},
        {2, 32, 0},
        {2, -32, 0},
        {65536, 2, 0},
        {1, INT_MIN, 1},
        {-1, INT_MIN, 1},
        {2, INT_MIN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IntPow(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
}

TEST(ScalarMath, RoundFloorAndNaN)
{
    EXPECT_EQ(RoundToMultiple(7.0f, 5.0f), 5.0f);
    EXPECT_EQ(RoundToMultiple(7.5f, 5.0f), 10.0f);
    EXPECT_EQ(RoundToMultiple(-7.5f, 5.0f), -5.0f);
    EXPECT_EQ(RoundToMultiple(0.26f, 0.25f), 0.25f);
    EXPECT_EQ(FloorFloat(-1.5f), -2.0f);
    EXPECT_EQ(FloorFloat(2.75f), 2.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsNaN(nan));
    EXPECT_FALSE(IsNaN(0.0f));
    EXPECT_FALSE(IsNaN(-3.0f));
    EXPECT_FALSE(IsNaN(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(Vector::IsNaN({1.0f, nan, 0.0f}));
    EXPECT_FALSE(Vector::IsNaN({1.0f, 2.0f, 3.0f}));
}

// ---------------------------------------------------------------------------------------------------------
// Vector

TEST(VectorMath, ComponentOperations)
{
    const Vector a{1.0f, -2.0f, 3.0f};
    const Vector b{4.0f, 5.0f, -6.0f};
    Vector out;
    EXPECT_EQ(Vector::Add(out, a, b), (Vector{5.0f, 3.0f, -3.0f}));
    EXPECT_EQ(Vector::Subtract(out, a, b), (Vector{-3.0f, -7.0f, 9.0f}));
    EXPECT_EQ(Vector::Scale(out, a, 2.0f), (Vector{2.0f, -4.0f, 6.0f}));
    EXPECT_EQ(Vector::ScalarTimes(out, -1.0f, a), (Vector{-1.0f, 2.0f, -3.0f}));
    EXPECT_EQ(Vector::MultiplyComponents(out, a, b), (Vector{4.0f, -10.0f, -18.0f}));
    EXPECT_EQ(Vector::Min(out, a, b), (Vector{1.0f, -2.0f, -6.0f}));
    EXPECT_EQ(Vector::Max(out, a, b), (Vector{4.0f, 5.0f, 3.0f}));
    EXPECT_EQ(Vector::Dot(a, b), -24.0f);
    EXPECT_EQ(Vector::Cross(out, a, b), (Vector{-3.0f, 18.0f, 13.0f}));
    EXPECT_EQ(Vector::Cross(out, Vector::XAxis, Vector::YAxis), Vector::ZAxis);
    EXPECT_EQ(Vector::Cross2D(a, b), 13.0f);
    EXPECT_EQ(Vector::LengthSquared(a), 14.0f);
    EXPECT_EQ(Vector::Length({3.0f, 4.0f, 12.0f}), 13.0f);
    EXPECT_EQ(Vector::FastLength({3.0f, 4.0f, 12.0f}), 13.0f);

    // An input may double as the output.
    Vector c = a;
    Vector::Cross(c, c, b);
    EXPECT_EQ(c, (Vector{-3.0f, 18.0f, 13.0f}));

    Vector v = a;
    EXPECT_EQ(&Vector::SubtractAssign(v, b), &v);
    EXPECT_EQ(v, (Vector{-3.0f, -7.0f, 9.0f}));
    EXPECT_EQ(Vector::ScaleAssign(v, -2.0f), (Vector{6.0f, 14.0f, -18.0f}));
}

TEST(VectorMath, ExactComparisons)
{
    EXPECT_TRUE(Vector::IsZero({0.0f, -0.0f, 0.0f}));
    EXPECT_FALSE(Vector::IsZero({0.0f, 1e-30f, 0.0f}));
    EXPECT_TRUE(Vector::Equals({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(Vector::Equals({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, std::nextafter(3.0f, 4.0f)}));
    EXPECT_TRUE(Vector::NotEqual({1.0f, 2.0f, 3.0f}, {1.0f, 2.5f, 3.0f}));
    EXPECT_FALSE(Vector::NotEqual(Vector::ZAxis, Vector{0.0f, 0.0f, 1.0f}));
}

TEST(VectorMath, NormalizeFamilyAndShortVectorFallback)
{
    struct Case
    {
        Vector input, expected;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},      {{0.0f, 0.0f, 1e-12f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -5e-10f, 5e-10f}, {1.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, -2e-9f}, {0.0f, 0.0f, -1.0f}},
        {{3.0f, 4.0f, 0.0f}, {0.6f, 0.8f, 0.0f}},      {{-2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Vector out{9.0f, 9.0f, 9.0f};
        EXPECT_TRUE(VectorsNear(Vector::Normalized(out, c.input), c.expected, 1e-6f));
        EXPECT_TRUE(VectorsNear(Vector::FastNormalized(out, c.input), c.expected, 1e-6f));
        Vector inPlace = c.input;
        EXPECT_TRUE(VectorsNear(Vector::Normalize(inPlace), c.expected, 1e-6f));
        inPlace = c.input;
        EXPECT_TRUE(VectorsNear(Vector::FastNormalize(inPlace), c.expected, 1e-6f));
    }
}

TEST(VectorMath, DivisionByZeroLeavesVectorUnchanged)
{
    const Vector v{2.0f, -4.0f, 8.0f};
    Vector out{7.0f, 7.0f, 7.0f};
    EXPECT_EQ(Vector::DivideScalar(out, v, 0.0f), v);
    EXPECT_EQ(Vector::DivideScalar(out, v, 2.0f), (Vector{1.0f, -2.0f, 4.0f}));
    Vector inPlace = v;
    EXPECT_EQ(Vector::DivideAssign(inPlace, 0.0f), v);
    EXPECT_EQ(Vector::DivideAssign(inPlace, -0.5f), (Vector{-4.0f, 8.0f, -16.0f}));
}

TEST(VectorMath, ScratchRecordsAreReusedByTheNextCall)
{
    const float* first = Vector::ToVector4({1.0f, 2.0f, 3.0f}, 4.0f);
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_EQ(first[3], 4.0f);
    const float* second = Vector::ToVector4({5.0f, 6.0f, 7.0f}, 0.0f);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first[0], 5.0f);
    EXPECT_EQ(first[3], 0.0f);

    const Vector translation{10.0f, 20.0f, 30.0f};
    const Vector* moved =
        Vector::TransformByQuaternion({1.0f, 2.0f, 3.0f}, translation, Quaternion::Identity);
    EXPECT_EQ(*moved, (Vector{11.0f, 22.0f, 33.0f}));
    // A w of exactly -1 skips the rotation even when the rest is not a unit quaternion.
    const Vector* skipped =
        Vector::TransformByQuaternion({1.0f, 2.0f, 3.0f}, translation, Quaternion{-1.0f, 0.5f, 0.0f, 0.0f});
    EXPECT_EQ(skipped, moved);
    EXPECT_EQ(*skipped, (Vector{11.0f, 22.0f, 33.0f}));

    const Quaternion turn = Quaternion::FromAxisAngle(Vector::ZAxis, kPi / 2.0f);
    const Vector* turned = Vector::TransformByQuaternion(Vector::XAxis, translation, turn);
    EXPECT_TRUE(VectorsNear(*turned, Vector{10.0f, 21.0f, 30.0f}));
    // The record may be passed back in as the input.
    turned = Vector::TransformByQuaternion(*turned, Vector{}, Quaternion::Identity);
    EXPECT_TRUE(VectorsNear(*turned, Vector{10.0f, 21.0f, 30.0f}));
}

TEST(VectorMath, HeadingAndPitchOfDirections)
{
    struct Case
    {
        Vector direction;
        float heading, pitch;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, 0.0f, 0.0f},        {{-1.0f, 0.0f, 0.0f}, 90.0f, 0.0f},
        {{1.0f, 0.0f, 0.0f}, -90.0f, 0.0f},      {{0.0f, -1.0f, 0.0f}, -180.0f, 0.0f}, // -x is -0
        {{-1.0f, 1.0f, 0.0f}, 45.0f, 0.0f},      {{0.0f, 1.0f, 1.0f}, 0.0f, 45.0f},
        {{-0.0f, -3.0f, -3.0f}, 180.0f, -45.0f}, {{0.0f, 0.0f, 2.0f}, 0.0f, 90.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(Vector::GetHeading(c.direction), c.heading, 1e-4f);
        EXPECT_NEAR(Vector::GetPitch(c.direction), c.pitch, 1e-4f);
    }
}

TEST(VectorMath, AngleBetween)
{
    EXPECT_EQ(Vector::AngleBetween({}, {1.0f, 2.0f, 3.0f}), 0.0f);
    EXPECT_EQ(Vector::AngleBetween({1.0f, 2.0f, 3.0f}, {}), 0.0f);
    EXPECT_NEAR(Vector::AngleBetween({2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}), kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(Vector::AngleBetween({1.0f, 1.0f, 0.0f}, {-3.0f, -3.0f, 0.0f}), kPi, 1e-6f);
    // Rounding can push the cosine of parallel vectors past 1; the clamp keeps the angle a number.
    const Vector v{0.1f, 0.420000017f, 0.3f};
    ASSERT_GT(Vector::Dot(v, v * 2.0f) / (Vector::Length(v) * Vector::Length(v * 2.0f)), 1.0f);
    EXPECT_EQ(Vector::AngleBetween(v, v * 2.0f), 0.0f);
    EXPECT_EQ(Vector::AngleBetweenChecked(v, v * 2.0f, nullptr, 0.0f), 0.0f);
    EXPECT_NEAR(Vector::AngleBetween(v, v * -2.0f), kPi, 1e-6f);
    // A squared length that underflows to 0 counts as a zero vector.
    EXPECT_EQ(Vector::AngleBetween({1e-30f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 0.0f);

    int tooShort = -1;
    EXPECT_EQ(Vector::AngleBetweenChecked({0.5f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, &tooShort, 0.5f), 0.0f);
    EXPECT_EQ(tooShort, 1);
    EXPECT_NEAR(Vector::AngleBetweenChecked({0.6f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, &tooShort, 0.5f),
                kPi / 2.0f, 1e-6f);
    EXPECT_EQ(tooShort, 0);
    EXPECT_EQ(Vector::AngleBetweenChecked({}, {1.0f, 0.0f, 0.0f}, nullptr, 0.0f), 0.0f);
}

TEST(VectorMath, PerpendicularIsUnitAndOrthogonal)
{
    Vector out;
    EXPECT_EQ(Vector::Perpendicular(out, Vector::ZAxis), Vector::YAxis); // z x X
    EXPECT_EQ(Vector::Perpendicular(out, {2.0f, 1.0f, 0.0f}),
              (Vector{0.0f, 0.0f, 1.0f}));                    // closer to X: v x Y
    EXPECT_EQ(Vector::Perpendicular(out, {}), Vector::XAxis); // nothing to cross: fallback
    for (const Vector& v : kSampleVectors)
    {
        Vector::Perpendicular(out, v);
        EXPECT_NEAR(Vector::Length(out), 1.0f, 1e-6f);
        EXPECT_NEAR(Vector::Dot(out, v), 0.0f, 1e-5f);
    }
}

TEST(VectorMath, RotateAboutAxis)
{
    Vector out;
    // Right-handed quarter turn about +z, with an axis that is not of unit length.
    EXPECT_TRUE(VectorsNear(Vector::RotateAboutAxis(out, Vector::XAxis, {0.0f, 0.0f, 5.0f}, kPi / 2.0f),
                            Vector::YAxis));
    // Parallel to the axis, or a zero axis: returned unchanged.
    const Vector along{0.0f, 0.0f, -3.0f};
    EXPECT_EQ(Vector::RotateAboutAxis(out, along, Vector::ZAxis, 1.0f), along);
    EXPECT_EQ(Vector::RotateAboutAxis(out, {1.0f, 2.0f, 3.0f}, {}, 1.0f), (Vector{1.0f, 2.0f, 3.0f}));

    // Agrees with the quaternion of the same axis and angle.
    const Vector axis{1.0f, -2.0f, 0.5f};
    for (float angle : {0.3f, -1.2f, 2.9f})
    {
        const Quaternion q = Quaternion::FromAxisAngle(axis, angle);
        for (const Vector& v : kSampleVectors)
        {
            if (Vector::Length(Vector::Cross(out, Unit(axis), v)) <= 1e-6f)
                continue;
            EXPECT_TRUE(VectorsNear(Vector::RotateAboutAxis(out, v, axis, angle), Rotated(q, v)));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Quaternion

TEST(QuaternionMath, RotationMatrixImagesMatchTheSandwichProduct)
{
    for (const Quaternion& q : kRotations)
    {
        Matrix3 m;
        Quaternion::ToRotationMatrix(q, m);
        Vector axisX, axisY, axisZ;
        Quaternion::GetXAxis(q, axisX);
        Quaternion::GetYAxis(q, axisY);
        Quaternion::GetZAxis(q, axisZ);
        EXPECT_EQ(axisX, (Vector{m.m[0][0], m.m[0][1], m.m[0][2]}));
        EXPECT_EQ(axisY, (Vector{m.m[1][0], m.m[1][1], m.m[1][2]}));
        EXPECT_EQ(axisZ, (Vector{m.m[2][0], m.m[2][1], m.m[2][2]}));

        const Quaternion conjugate{q.w, -q.x, -q.y, -q.z};
        for (const Vector& v : kSampleVectors)
        {
            // q (0, v) q*, computed with the Hamilton product alone.
            const Quaternion sandwich = q * Quaternion{0.0f, v.x, v.y, v.z} * conjugate;
            const Vector expected{sandwich.x, sandwich.y, sandwich.z};
            Vector transformed;
            EXPECT_TRUE(VectorsNear(Matrix3::TransformVector(transformed, m, v), expected));
            EXPECT_TRUE(VectorsNear(Rotated(q, v), expected));
        }
    }
}

TEST(QuaternionMath, ProductOrderAndInverse)
{
    const Quaternion& p = kRotations[0];
    const Quaternion& q = kRotations[1];
    const Vector v{0.3f, -2.0f, 1.5f};
    // p * q applies q first.
    EXPECT_TRUE(VectorsNear(Rotated(p * q, v), Rotated(p, Rotated(q, v))));

    Quaternion inverse;
    EXPECT_EQ(Quaternion::Inverse(inverse, q), (Quaternion{-q.w, q.x, q.y, q.z}));
    EXPECT_TRUE(VectorsNear(Rotated(inverse, Rotated(q, v)), v));

    Quaternion scaled;
    EXPECT_EQ(Quaternion::Scale(scaled, Quaternion{1.0f, -2.0f, 3.0f, 0.5f}, 2.0f),
              (Quaternion{2.0f, -4.0f, 6.0f, 1.0f}));

    // Aliased output.
    Quaternion product = p;
    Quaternion::Multiply(product, product, q);
    EXPECT_EQ(product, p * q);
}

TEST(QuaternionMath, NormalizedAndAxisAngle)
{
    Quaternion out;
    EXPECT_EQ(Quaternion::Normalized(out, 0.0f, 0.0f, 0.0f, 0.0f), Quaternion::Identity);
    EXPECT_EQ(Quaternion::Normalized(out, 5e-10f, 0.0f, -5e-10f, 0.0f), Quaternion::Identity);
    EXPECT_TRUE(QuaternionsNear(Quaternion::Normalized(out, 0.0f, 3.0f, 0.0f, -4.0f),
                                Quaternion{0.0f, 0.6f, 0.0f, -0.8f}));

    EXPECT_EQ(Quaternion::FromAxisAngle(1.0f, 2.0f, 3.0f, 0.0f), Quaternion::Identity);
    EXPECT_EQ(Quaternion::FromAxisAngle(0.0f, 0.0f, 0.0f, 0.0f), Quaternion::Identity);
    // A zero axis turns about X.
    EXPECT_TRUE(SameRotation(Quaternion::FromAxisAngle(0.0f, 0.0f, 0.0f, 1.0f),
                             Quaternion::FromAxisAngle(Vector::XAxis, 1.0f)));
    // Right-handed: a quarter turn about +z carries +x to +y; the axis is normalized first.
    const Quaternion turn = Quaternion::FromAxisAngle(0.0f, 0.0f, 7.0f, kPi / 2.0f);
    EXPECT_TRUE(QuaternionsNear(turn, Quaternion{std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)}));
    EXPECT_TRUE(VectorsNear(Rotated(turn, Vector::XAxis), Vector::YAxis));
}

TEST(QuaternionMath, EulerAnglesFollowTheWorldConventions)
{
    Quaternion q;
    Quaternion::FromEulerDegrees(q, 90.0f, 0.0f, 0.0f);
    EXPECT_TRUE(VectorsNear(Rotated(q, Vector::YAxis), Vector{-1.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(Quaternion::GetHeading(q), 90.0f, 1e-4f);

    // A positive pitch turns +y towards +z; roll turns about the forward axis.
    Quaternion::FromEulerDegrees(q, 0.0f, 30.0f, 0.0f);
    EXPECT_TRUE(
        VectorsNear(Rotated(q, Vector::YAxis), Vector{0.0f, std::cos(0.5236f), std::sin(0.5236f)}, 1e-4f));
    Quaternion::FromEulerDegrees(q, 0.0f, 0.0f, 90.0f);
    EXPECT_TRUE(VectorsNear(Rotated(q, Vector::YAxis), Vector::YAxis));
    EXPECT_TRUE(VectorsNear(Rotated(q, Vector::XAxis), Vector{0.0f, 0.0f, -1.0f}));

    struct Case
    {
        float heading, pitch, roll;
    };
    const Case cases[] = {{0, 0, 0},      {45, 0, 0},      {-120, 20, 0}, {170, -60, 35},
                          {10, 80, -150}, {-90, -30, 100}, {0, 45, 45},   {135, 10, -10}};
    for (const Case& c : cases)
    {
        Quaternion::FromEulerDegrees(q, c.heading, c.pitch, c.roll);
        EXPECT_NEAR(Quaternion::GetHeading(q), c.heading, 1e-3f);
        EXPECT_NEAR(Quaternion::GetPitch(q), c.pitch, 1e-3f);
        EXPECT_NEAR(Quaternion::GetRoll(q), c.roll, 1e-3f);
        // The forward axis points along the heading and pitch that the direction getters report.
        const Vector forward = Rotated(q, Vector::YAxis);
        if (c.pitch != 0.0f || c.heading != 0.0f)
        {
            EXPECT_NEAR(Vector::GetHeading(forward), c.heading, 1e-3f);
            EXPECT_NEAR(Vector::GetPitch(forward), c.pitch, 1e-3f);
        }
    }
}

TEST(QuaternionMath, EulerInFrameTurnsAboutTheFrameAxes)
{
    Quaternion out;
    const float a1 = 30.0f, a2 = -50.0f, a3 = 75.0f;
    Quaternion::FromEulerDegreesInFrame(out, Quaternion::Identity, a1, a2, a3);
    const Quaternion expected = Quaternion::FromAxisAngle(Vector::YAxis, a1 * kDegreesToRadians) *
                                Quaternion::FromAxisAngle(Vector::XAxis, a2 * kDegreesToRadians) *
                                Quaternion::FromAxisAngle(-Vector::ZAxis, a3 * kDegreesToRadians);
    EXPECT_TRUE(QuaternionsNear(out, expected));

    // In a turned frame each angle turns about that frame's axis: frame * Q(local axis) * frame^-1.
    const Quaternion& frame = kRotations[1];
    const Quaternion frameInverse{frame.w, -frame.x, -frame.y, -frame.z};
    struct Case
    {
        float a1, a2, a3;
        Vector localAxis;
        float angle;
    };
    const Case cases[] = {{40.0f, 0.0f, 0.0f, Vector::YAxis, 40.0f},
                          {0.0f, -25.0f, 0.0f, Vector::XAxis, -25.0f},
                          {0.0f, 0.0f, 60.0f, -Vector::ZAxis, 60.0f}};
    for (const Case& c : cases)
    {
        Quaternion::FromEulerDegreesInFrame(out, frame, c.a1, c.a2, c.a3);
        const Quaternion local = Quaternion::FromAxisAngle(c.localAxis, c.angle * kDegreesToRadians);
        EXPECT_TRUE(SameRotation(out, frame * local * frameInverse));
    }
}

TEST(QuaternionMath, GetAxis)
{
    Vector axis;
    EXPECT_EQ(Quaternion::GetAxis(Quaternion::Identity, axis), Vector::XAxis);
    EXPECT_EQ(Quaternion::GetAxis(Quaternion::FromAxisAngle(Vector::ZAxis, 5e-8f), axis), Vector::XAxis);
    const Vector direction{2.0f, -1.0f, 2.0f};
    for (float angle : {0.01f, 1.0f, -2.0f, 3.0f})
    {
        const Quaternion q = Quaternion::FromAxisAngle(direction, angle);
        const Vector expected = angle > 0.0f ? Unit(direction) : -Unit(direction);
        EXPECT_TRUE(VectorsNear(Quaternion::GetAxis(q, axis), expected, 1e-4f)) << angle;
    }
}

TEST(QuaternionMath, SlerpEndpointsMidpointAndShorterArc)
{
    const Quaternion& a = kRotations[0];
    const Quaternion& b = kRotations[2];
    Quaternion out;
    // a and b point apart, so a is negated first: t = 0 gives -a, the same rotation.
    ASSERT_LT(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z, 0.0f);
    EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, a, b, 0.0f), Quaternion{-a.w, -a.x, -a.y, -a.z}));
    EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, a, b, 1.0f), b));
    EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, a, kRotations[1], 0.0f), a));
    EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, a, kRotations[1], 1.0f), kRotations[1]));

    const Quaternion quarter = Quaternion::FromAxisAngle(Vector::ZAxis, kPi / 2.0f);
    EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, Quaternion::Identity, quarter, 0.5f),
                                Quaternion::FromAxisAngle(Vector::ZAxis, kPi / 4.0f)));
    // Against -q1 the blend takes the shorter arc: the same rotations as against q1.
    const Quaternion minusQuarter{-quarter.w, -quarter.x, -quarter.y, -quarter.z};
    Quaternion viaMinus;
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(viaMinus, Quaternion::Identity, minusQuarter, 0.3f),
                             Quaternion::Slerp(out, Quaternion::Identity, quarter, 0.3f)));

    // From q to -q every t gives -q.
    const Quaternion q{0.5f, 0.5f, -0.5f, 0.5f};
    const Quaternion minusQ{-0.5f, -0.5f, 0.5f, -0.5f};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_EQ(Quaternion::Slerp(out, q, minusQ, t), minusQ) << t;
    for (const Quaternion& r : kRotations)
    {
        const Quaternion minusR{-r.w, -r.x, -r.y, -r.z};
        EXPECT_TRUE(QuaternionsNear(Quaternion::Slerp(out, r, minusR, 0.4f), minusR, 1e-4f));
    }

    // The output may alias an input.
    out = a;
    Quaternion expected;
    Quaternion::Slerp(expected, a, b, 0.7f);
    EXPECT_EQ(Quaternion::Slerp(out, out, b, 0.7f), expected);
}

TEST(QuaternionMath, FromTwoVectors)
{
    Quaternion q;
    EXPECT_EQ(Quaternion::FromTwoVectors(q, Vector::ZAxis, -Vector::ZAxis),
              (Quaternion{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Quaternion::FromTwoVectors(q, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}), Quaternion::Identity);
    // Opposite directions whose normalized dot product rounds just above -1 still count as opposite
    // instead of giving a quaternion far from unit length.
    for (const Vector& v : {Vector{1, 1, 1}, Vector{1, 2, 3}, Vector{5, 1, -2}, Vector{0.1f, 0.2f, 0.3f}})
        EXPECT_EQ(Quaternion::FromTwoVectors(q, v, -v), (Quaternion{0.0f, 1.0f, 0.0f, 0.0f}));

    const Vector pairs[][2] = {{{1, 0, 0}, {0, 1, 0}},
                               {{0.3f, -2.0f, 1.5f}, {-4.0f, 0.5f, -0.25f}},
                               {{0, 0, 3}, {0.1f, 0.1f, -1}},
                               {{1, 1, 0}, {1, 1, 0.01f}}};
    for (const auto& pair : pairs)
    {
        Quaternion::FromTwoVectors(q, pair[0], pair[1]);
        EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
        EXPECT_TRUE(VectorsNear(Rotated(q, Unit(pair[0])), Unit(pair[1])));
        // Shortest arc: the axis is perpendicular to both directions.
        const Vector axis{q.x, q.y, q.z};
        EXPECT_NEAR(Vector::Dot(axis, Unit(pair[0])), 0.0f, 1e-5f);
        EXPECT_NEAR(Vector::Dot(axis, Unit(pair[1])), 0.0f, 1e-5f);
    }
}

TEST(QuaternionMath, FromZAxisToTurnsUpOntoTheDirection)
{
    Quaternion q;
    EXPECT_EQ(Quaternion::FromZAxisTo(q, {0.0f, 0.0f, 4.0f}), Quaternion::Identity);
    EXPECT_EQ(Quaternion::FromZAxisTo(q, {0.0f, 0.0f, -4.0f}), Quaternion::FromAxisAngle(Vector::XAxis, kPi));
    const Vector directions[] = {{0, 0, -1},     {1, 0, 0},      {0, -2, 0},
                                 {1, 2, 3},      {1, 2, -3},     {-0.3f, 0.1f, -0.01f},
                                 {0.001f, 0, 1}, {0, 0.001f, -1}};
    for (const Vector& d : directions)
    {
        Quaternion::FromZAxisTo(q, d);
        EXPECT_TRUE(VectorsNear(Rotated(q, Vector::ZAxis), Unit(d), 1e-4f))
            << d.x << ", " << d.y << ", " << d.z;
    }
    // A zero direction normalizes to +x.
    Quaternion::FromZAxisTo(q, {});
    EXPECT_TRUE(VectorsNear(Rotated(q, Vector::ZAxis), Vector::XAxis));
}

TEST(QuaternionMath, TwistAngleDegrees)
{
    const Vector directions[] = {{1, 0, 0}, {0, 0, 2}, {1, -1, 0.5f}};
    for (const Vector& v : directions)
    {
        for (float degrees : {0.0f, 35.0f, -100.0f, 170.0f})
        {
            const Quaternion twist = Quaternion::FromAxisAngle(v, degrees * kDegreesToRadians);
            // A pure twist from the identity, and the same twist after a common base rotation.
            EXPECT_NEAR(Quaternion::TwistAngleDegrees(Quaternion::Identity, twist, v), -degrees, 1e-3f)
                << degrees;
            const Quaternion& base = kRotations[0];
            EXPECT_NEAR(Quaternion::TwistAngleDegrees(base, base * twist, v), -degrees, 1e-3f) << degrees;
        }
        // A pure swing carries no twist.
        Quaternion swing;
        Quaternion::FromTwoVectors(swing, v, {0.2f, 0.9f, -0.3f});
        EXPECT_NEAR(Quaternion::TwistAngleDegrees(Quaternion::Identity, swing, v), 0.0f, 1e-3f);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Matrices

TEST(MatrixMath, SetTransposeAndTransform)
{
    Matrix3 m;
    m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.m[0][2], 3.0f);
    EXPECT_EQ(m.m[2][0], 7.0f);

    Vector out;
    // Row-vector convention: x * row0 + y * row1 + z * row2.
    EXPECT_EQ(Matrix3::TransformVector(out, m, {1.0f, 0.0f, -1.0f}), (Vector{-6.0f, -6.0f, -6.0f}));
    EXPECT_EQ(Matrix3::TransformVector(out, m, Vector::YAxis), (Vector{4.0f, 5.0f, 6.0f}));

    Matrix3 t;
    Matrix3::Transpose(t, m);
    EXPECT_EQ(t.m[0][2], 7.0f);
    EXPECT_EQ(t.m[2][0], 3.0f);
    EXPECT_EQ(t.m[1][1], 5.0f);
    Matrix3::Transpose(m, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.m[i][j], t.m[i][j]);

    // The transpose of a rotation matrix turns the other way.
    Matrix3 rotation, back;
    Quaternion::ToRotationMatrix(kRotations[1], rotation);
    Matrix3::Transpose(back, rotation);
    Vector turned;
    Matrix3::TransformVector(turned, rotation, {0.3f, -2.0f, 1.5f});
    EXPECT_TRUE(VectorsNear(Matrix3::TransformVector(out, back, turned), Vector{0.3f, -2.0f, 1.5f}));
}

TEST(MatrixMath, TransformBoxMatchesTransformedCorners)
{
    Matrix3 general;
    general.Set(0.5f, -2.0f, 0.0f, 3.0f, 1.0f, -1.0f, -0.25f, 0.0f, 2.0f);
    Matrix3 matrices[4];
    matrices[0] = general;
    for (int k = 0; k < 3; ++k)
        Quaternion::ToRotationMatrix(kRotations[k], matrices[k + 1]);

    const Vector boxMin{-1.0f, 2.0f, -3.5f};
    const Vector boxMax{4.0f, 2.5f, 1.0f};
    for (const Matrix3& m : matrices)
    {
        Vector lo{1e30f, 1e30f, 1e30f};
        Vector hi{-1e30f, -1e30f, -1e30f};
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector p{corner & 1 ? boxMax.x : boxMin.x, corner & 2 ? boxMax.y : boxMin.y,
                           corner & 4 ? boxMax.z : boxMin.z};
            Vector q;
            Matrix3::TransformVector(q, m, p);
            Vector::Min(lo, lo, q);
            Vector::Max(hi, hi, q);
        }
        Vector outMin, outMax;
        Matrix3::TransformBox(m, boxMin, boxMax, outMin, outMax);
        EXPECT_TRUE(VectorsNear(outMin, lo));
        EXPECT_TRUE(VectorsNear(outMax, hi));
    }
}

TEST(MatrixMath, FromQuaternionAndPositionLayout)
{
    const Quaternion& q = kRotations[2];
    const Vector position{5.0f, -6.0f, 7.0f};
    Matrix out;
    Matrix::FromQuaternionAndPosition(out, position, q);
    Matrix3 rotation;
    Quaternion::ToRotationMatrix(q, rotation);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out.m[i][j], rotation.m[i][j]);
        EXPECT_EQ(out.m[i][3], 0.0f);
    }
    EXPECT_EQ(out.m[3][0], 5.0f);
    EXPECT_EQ(out.m[3][1], -6.0f);
    EXPECT_EQ(out.m[3][2], 7.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);

    // A point (p, 1) times the matrix is the rotated point plus the position.
    const Vector p{1.0f, 2.0f, -3.0f};
    Vector moved{p.x * out.m[0][0] + p.y * out.m[1][0] + p.z * out.m[2][0] + out.m[3][0],
                 p.x * out.m[0][1] + p.y * out.m[1][1] + p.z * out.m[2][1] + out.m[3][1],
                 p.x * out.m[0][2] + p.y * out.m[1][2] + p.z * out.m[2][2] + out.m[3][2]};
    EXPECT_TRUE(VectorsNear(moved, Rotated(q, p) + position));
}
