/*
 * Does the arithmetic of vectors, quaternions and matrices: lengths, angles, rotations and the
 * conversions between them. An operation with an `out` parameter computes its result before
 * storing it, so `out` may also be an input. Quaternions are ordered w, x, y, z and must have unit
 * length to rotate correctly; Multiply(p, q) turns by q first, then by p. A rotation matrix holds
 * the rotated axes as its rows and vectors multiply from the left, so ToRotationMatrix and
 * TransformVector depend on each other's layout. Headings, pitches, rolls, Euler and twist angles
 * are in degrees at the interface, other angles in radians.
 */
#include "base/vectormath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// Results of the two operations that hand out a record of their own (single game thread).
float s_vector4Record[4];
// TransformByQuaternion returns a pointer to this, so a result lasts only until the next call.
Vector s_transformRecord;

// Below this length a vector or quaternion has no usable direction.
constexpr float kMinNormalizeLength = 1e-9f;

// Rounding can carry the cosine of (anti)parallel vectors just outside [-1, 1].
float ClampCosine(float cosine)
{
    // acos answers NaN outside [-1, 1], so both angle functions pass their quotient through here.
    return std::clamp(cosine, -1.0f, 1.0f);
}

// Shared by Normalize and Normalized: the exact or fast length, then the fallback or the scaled copy.
Vector NormalizedCopy(const Vector& v, float length)
{
    // A vector without direction becomes the X axis, so callers get a unit vector instead of a
    // division by zero. Otherwise (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    if (length < kMinNormalizeLength)
        return Vector::XAxis;
    const float inverse = 1.0f / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// The heading of the rotated forward axis in radians.
float HeadingRadians(const Quaternion& q)
{
    // The two terms are -x and y of GetYAxis, the same convention as Vector::GetHeading. A quarter
    // turn about Z has w = z = 0.7071, which gives atan2(1, 0), or 90 degrees.
    return std::atan2(-2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
}
} // namespace

double FastSqrt(double x)
{
    // The high word of the double's pattern gives a first estimate of 1/sqrt(x).
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint32_t high = static_cast<uint32_t>(bits >> 32);
    // Subtracting and halving the high word negates and halves the exponent, which is roughly what
    // 1/sqrt does to it.
    const uint32_t estimateHigh = (0xBFCD4600u - high) >> 1;
    double y = std::bit_cast<double>((static_cast<uint64_t>(estimateHigh) << 32) | (bits & 0xFFFFFFFFu));
    const double half = 0.5 * x;
    // Four Newton steps for 1/sqrt(x), each roughly squaring the relative error. For x = 0 a step
    // only multiplies y by 1.5, so y stays finite and the product below is exactly 0; AngleBetween
    // tests for that zero.
    y = y * (1.5 - half * y * y);
    y = y * (1.5 - half * y * y);
    y = y * (1.5 - half * y * y);
    y = y * (1.5 - half * y * y);
    return x * y;
}

float RoundToMultiple(float value, float step)
{
    // Halves go upward, also below zero: with step 1, 2.5 gives 3 and -2.5 gives -2. The step must
    // not be 0.
    return step * std::floor(value / step + 0.5f);
}

float FloorFloat(float value)
{
    return std::floor(value);
}

int32_t IntPow(int32_t base, int32_t exponent)
{
    // Unsigned arithmetic gives the wrap-around of 32-bit multiplication without overflow.
    uint32_t magnitude =
        exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    uint32_t factor = static_cast<uint32_t>(base);
    uint32_t power = 1;
    // Squares the factor once per exponent bit and multiplies it in where the bit is set. For 3 to
    // the 5th (binary 101), power becomes 3, the factor goes 9 then 81, and 3 * 81 is 243.
    while (magnitude != 0)
    {
        if (magnitude & 1u)
            power *= factor;
        factor *= factor;
        magnitude >>= 1;
    }
    const int32_t result = static_cast<int32_t>(power);
    if (exponent >= 0)
        return result;
    // 1 / 0 has no integer answer; 0 is what the division gives for every power of magnitude 2 or more.
    if (result == 0)
        return 0;
    // Integer division leaves 0 for a negative exponent unless the power is 1 or -1.
    return 1 / result;
}

bool IsNaN(float value)
{
    // Every comparison with NaN is false, so only NaN fails both tests; infinities pass one of
    // them.
    return !(value <= 0.0f) && !(value > 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Vector

bool Vector::IsNaN(const Vector& v)
{
    return ::IsNaN(v.x) || ::IsNaN(v.y) || ::IsNaN(v.z);
}

Vector& Vector::Add(Vector& out, const Vector& a, const Vector& b)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
    return out;
}

Vector& Vector::Subtract(Vector& out, const Vector& a, const Vector& b)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}

Vector& Vector::Scale(Vector& out, const Vector& v, float s)
{
    out = {v.x * s, v.y * s, v.z * s};
    return out;
}

Vector& Vector::ScalarTimes(Vector& out, float s, const Vector& v)
{
    out = {s * v.x, s * v.y, s * v.z};
    return out;
}

Vector& Vector::MultiplyComponents(Vector& out, const Vector& a, const Vector& b)
{
    out = {a.x * b.x, a.y * b.y, a.z * b.z};
    return out;
}

Vector& Vector::Min(Vector& out, const Vector& a, const Vector& b)
{
    out = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    return out;
}

Vector& Vector::Max(Vector& out, const Vector& a, const Vector& b)
{
    out = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    return out;
}

Vector& Vector::Cross(Vector& out, const Vector& a, const Vector& b)
{
    // Right-handed: X cross Y is Z. Swapping a and b flips the sign of the result.
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return out;
}

float Vector::Length(const Vector& v)
{
    return std::sqrt(LengthSquared(v));
}

float Vector::FastLength(const Vector& v)
{
    return static_cast<float>(FastSqrt(LengthSquared(v)));
}

Vector& Vector::Normalize(Vector& v)
{
    v = NormalizedCopy(v, Length(v));
    return v;
}

Vector& Vector::FastNormalize(Vector& v)
{
    v = NormalizedCopy(v, FastLength(v));
    return v;
}

Vector& Vector::Normalized(Vector& out, const Vector& v)
{
    out = NormalizedCopy(v, Length(v));
    return out;
}

Vector& Vector::FastNormalized(Vector& out, const Vector& v)
{
    out = NormalizedCopy(v, FastLength(v));
    return out;
}

Vector& Vector::SubtractAssign(Vector& v, const Vector& a)
{
    return Subtract(v, v, a);
}

Vector& Vector::ScaleAssign(Vector& v, float s)
{
    return Scale(v, v, s);
}

Vector& Vector::DivideAssign(Vector& v, float s)
{
    return DivideScalar(v, v, s);
}

Vector& Vector::DivideScalar(Vector& out, const Vector& v, float s)
{
    // A zero divisor leaves the vector as it is. RotateAboutAxis relies on this for an axis of
    // length zero.
    if (s == 0.0f)
    {
        out = v;
        return out;
    }
    return Scale(out, v, 1.0f / s);
}

const float* Vector::ToVector4(const Vector& v, float w)
{
    // The record is shared by all callers, so the four floats must be used or copied before the
    // next call.
    s_vector4Record[0] = v.x;
    s_vector4Record[1] = v.y;
    s_vector4Record[2] = v.z;
    s_vector4Record[3] = w;
    return s_vector4Record;
}

float Vector::GetHeading(const Vector& direction)
{
    // Degrees counterclockwise from +Y, seen from +Z: (0, 1) is 0, (-1, 0) is 90 and (1, 0) is
    // -90.
    return std::atan2(-direction.x, direction.y) * kRadiansToDegrees;
}

float Vector::GetPitch(const Vector& direction)
{
    // The height is measured against the horizontal length, so (0, 1, 1) gives 45 and the result
    // stays within -90 to 90.
    const float flat = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    return std::atan2(direction.z, flat) * kRadiansToDegrees;
}

float Vector::AngleBetween(const Vector& a, const Vector& b)
{
    const float lengthA = FastLength(a);
    const float lengthB = FastLength(b);
    if (lengthA == 0.0f || lengthB == 0.0f)
        return 0.0f;
    return std::acos(ClampCosine(Dot(a, b) / (lengthA * lengthB)));
}

float Vector::AngleBetweenChecked(const Vector& a, const Vector& b, int* outTooShort, float minLength)
{
    const float lengthA = Length(a);
    const float lengthB = Length(b);
    // Written as a negated "greater than" so that a NaN length also counts as too short. The flag
    // lets a caller tell this 0 from the angle of parallel vectors.
    if (!(lengthA > minLength) || !(lengthB > minLength))
    {
        if (outTooShort)
            *outTooShort = 1;
        return 0.0f;
    }
    if (outTooShort)
        *outTooShort = 0;
    return std::acos(ClampCosine(Dot(a, b) / (lengthA * lengthB)));
}

Vector& Vector::Perpendicular(Vector& out, const Vector& v)
{
    const float alongY = Dot(v, YAxis);
    const float alongX = Dot(v, XAxis);
    Vector crossed;
    // Crosses with whichever of X and Y the vector leans on less, so the product does not vanish
    // for a vector along either axis. For (0, 0, 5) both are 0, X is chosen and the result is +Y.
    // A zero vector ends as the X axis through Normalized.
    Cross(crossed, v, alongY * alongY >= alongX * alongX ? XAxis : YAxis);
    return Normalized(out, crossed);
}

Vector& Vector::RotateAboutAxis(Vector& out, const Vector& v, const Vector& axis, float angle)
{
    Vector k;
    DivideScalar(k, axis, Length(axis));
    Vector c;
    Cross(c, k, v);
    // No sideways part means that v lies along the axis and the turn would not move it. A zero
    // axis also ends here, since k is then zero.
    if (Length(c) <= 1e-6f)
    {
        out = v;
        return out;
    }
    const Vector along = k * Dot(k, v);
    // Rodrigues' formula: the part along the axis stays, the rest turns in the plane of itself and
    // c. Turning X about Z by a quarter turn leaves only c, which is Y.
    out = along + (v - along) * std::cos(angle) + c * std::sin(angle);
    return out;
}

const Vector* Vector::TransformByQuaternion(const Vector& v, const Vector& translation,
                                            const Quaternion& orientation)
{
    // Worked out in a local first, because v or translation may refer to the record returned by an
    // earlier call.
    Vector result;
    Quaternion::Rotate(result, orientation, v);
    result += translation;
    s_transformRecord = result;
    return &s_transformRecord;
}

// ---------------------------------------------------------------------------------------------------------
// Quaternion

Quaternion& Quaternion::Multiply(Quaternion& out, const Quaternion& p, const Quaternion& q)
{
    // The Hamilton product. The order matters: the result rotates by q first and by p afterwards.
    out = {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
           p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w};
    return out;
}

Vector& Quaternion::Rotate(Vector& out, const Quaternion& q, const Vector& v)
{
    // For a unit quaternion both values mean no turn, and the vector is then returned exactly,
    // without rounding.
    if (q.w == 1.0f || q.w == -1.0f)
    {
        out = v;
        return out;
    }
    Matrix3 rotation;
    ToRotationMatrix(q, rotation);
    return Matrix3::TransformVector(out, rotation, v);
}

Quaternion& Quaternion::Inverse(Quaternion& out, const Quaternion& q)
{
    // This is the conjugate with all four signs flipped, which is the same rotation for a unit
    // quaternion. Multiplying it by q gives w = -1 rather than 1, one reason why Rotate tests for
    // both.
    out = {-q.w, q.x, q.y, q.z};
    return out;
}

Quaternion& Quaternion::Scale(Quaternion& out, const Quaternion& q, float s)
{
    // The result is in general no longer a unit quaternion and has to be normalized before it
    // rotates anything.
    out = {q.w * s, q.x * s, q.y * s, q.z * s};
    return out;
}

Quaternion& Quaternion::Normalized(Quaternion& out, float w, float x, float y, float z)
{
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length < kMinNormalizeLength)
    {
        out = Identity;
        return out;
    }
    const float inverse = 1.0f / length;
    out = {w * inverse, x * inverse, y * inverse, z * inverse};
    return out;
}

Vector& Quaternion::GetXAxis(const Quaternion& q, Vector& out)
{
    // The image of (1, 0, 0) under q. For a quarter turn about Z, w and z are 0.7071 and this
    // gives (0, 1, 0).
    out = {1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z),
           2.0f * (q.x * q.z - q.w * q.y)};
    return out;
}

Vector& Quaternion::GetYAxis(const Quaternion& q, Vector& out)
{
    out = {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
           2.0f * (q.y * q.z + q.w * q.x)};
    return out;
}

Vector& Quaternion::GetZAxis(const Quaternion& q, Vector& out)
{
    out = {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
           1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
    return out;
}

Matrix3& Quaternion::ToRotationMatrix(const Quaternion& q, Matrix3& out)
{
    Vector axisX, axisY, axisZ;
    GetXAxis(q, axisX);
    GetYAxis(q, axisY);
    GetZAxis(q, axisZ);
    // Each rotated axis fills a row, which is the layout TransformVector expects; storing them as
    // columns would give the inverse rotation.
    out.Set(axisX.x, axisX.y, axisX.z, axisY.x, axisY.y, axisY.z, axisZ.x, axisZ.y, axisZ.z);
    return out;
}

Quaternion Quaternion::FromAxisAngle(float x, float y, float z, float angle)
{
    return FromAxisAngle(Vector{x, y, z}, angle);
}

Quaternion Quaternion::FromAxisAngle(const Vector& axis, float angle)
{
    // Gives w exactly 1, so that Rotate takes its short path, and makes the axis irrelevant.
    if (angle == 0.0f)
        return Identity;
    Vector unit;
    Vector::Normalized(unit, axis);
    // A quaternion stores half the angle: a quarter turn has the sine and cosine of 45 degrees,
    // 0.7071 each. A zero axis has become X by now.
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), unit.x * s, unit.y * s, unit.z * s};
}

Quaternion& Quaternion::FromTwoVectors(Quaternion& out, const Vector& from, const Vector& to)
{
    Vector a = from;
    Vector b = to;
    Vector::Normalize(a);
    Vector::Normalize(b);
    const float d = Vector::Dot(a, b);
    Vector axis;
    Vector::Cross(axis, a, b);
    // Exactly opposite unit vectors can have a dot product that rounds just above -1; their cross
    // product is then exactly zero and the general formula would give a short, non-rotation quaternion.
    if (d <= -1.0f || (d < 0.0f && Vector::IsZero(axis)))
    {
        // A fixed half turn about X whatever the two directions, kept on purpose: the callers' turning
        // behaviour was tuned with it (it carries `from` onto `to` only when both are perpendicular to X).
        out = {0.0f, 1.0f, 0.0f, 0.0f};
        return out;
    }
    // s is twice the cosine of half the angle, so s / 2 is w, and the cross product divided by s
    // has the sine of half the angle as its length. From X to Y, d is 0, s is 1.4142, and w and z
    // both come out as 0.7071.
    const float s = std::sqrt(2.0f * (d + 1.0f));
    out = {s * 0.5f, axis.x / s, axis.y / s, axis.z / s};
    return out;
}

Quaternion& Quaternion::FromZAxisTo(Quaternion& out, const Vector& direction)
{
    Vector u;
    Vector::Normalized(u, direction);
    Vector c;
    Vector::Cross(c, Vector::ZAxis, u);
    // The length of the cross product is the sine of the tilt; rounding may lift it above 1, where
    // asin gives NaN.
    const float g = std::min(Vector::Length(c), 1.0f);
    // The direction is straight up or straight down and the cross product names no axis, so X
    // serves for the half turn.
    if (g == 0.0f)
    {
        out = FromAxisAngle(Vector::XAxis, u.z > 0.0f ? 0.0f : kPi);
        return out;
    }
    float angle = std::asin(g);
    // asin reaches only 90 degrees, so a direction below the horizon needs the supplement. For (0,
    // 1, -1) the sine is 0.7071 and asin gives 45 degrees, but the tilt from +Z is 135.
    if (u.z < 0.0f)
        angle = kPi - angle;
    Vector axis;
    Vector::Normalized(axis, c);
    out = FromAxisAngle(axis, angle);
    return out;
}

Quaternion& Quaternion::FromEulerDegrees(Quaternion& out, float heading, float pitch, float roll)
{
    const Quaternion qz = FromAxisAngle(Vector::ZAxis, heading * kDegreesToRadians);
    const Quaternion qx = FromAxisAngle(Vector::XAxis, pitch * kDegreesToRadians);
    const Quaternion qy = FromAxisAngle(Vector::YAxis, roll * kDegreesToRadians);
    // Roll about Y acts first, then pitch about X, then heading about Z. GetRoll undoes them in
    // the reverse order, so the two must stay in step.
    out = (qz * qx) * qy;
    return out;
}

Quaternion& Quaternion::FromEulerDegreesInFrame(Quaternion& out, const Quaternion& frame, float a1, float a2,
                                                float a3)
{
    Vector axisX, axisY, axisZ;
    GetXAxis(frame, axisX);
    GetYAxis(frame, axisY);
    GetZAxis(frame, axisZ);
    const Quaternion r1 = FromAxisAngle(axisY, a1 * kDegreesToRadians);
    const Quaternion r2 = FromAxisAngle(axisX, a2 * kDegreesToRadians);
    const Quaternion r3 = FromAxisAngle(-axisZ, a3 * kDegreesToRadians);
    // The axes are taken once from `frame` and do not move with the turns. The third turn acts
    // first, and about the negative Z axis, so a positive a3 is clockwise seen from the tip of Z.
    out = (r1 * r2) * r3;
    return out;
}

float Quaternion::GetHeading(const Quaternion& q)
{
    return HeadingRadians(q) * kRadiansToDegrees;
}

float Quaternion::GetPitch(const Quaternion& q)
{
    Vector forward;
    GetYAxis(q, forward);
    const float flat = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // The first term is the z of the forward axis, so this agrees with Vector::GetPitch of that
    // axis.
    return std::atan2(2.0f * (q.y * q.z + q.w * q.x), flat) * kRadiansToDegrees;
}

float Quaternion::GetRoll(const Quaternion& q)
{
    // Undo the heading, then the pitch; what is left is the turn about the forward axis.
    const Quaternion q1 = FromAxisAngle(Vector::ZAxis, -HeadingRadians(q)) * q;
    const float pitch = GetPitch(q1);
    const Quaternion q2 = FromAxisAngle(Vector::XAxis, -pitch * kDegreesToRadians) * q1;
    // With only a turn about Y left, x and z are near 0, and the terms reduce to 2wy and 1 - 2yy,
    // the sine and cosine of the roll.
    return std::atan2(-2.0f * (q2.x * q2.z - q2.w * q2.y), 1.0f - 2.0f * (q2.y * q2.y + q2.z * q2.z)) *
           kRadiansToDegrees;
}

Vector& Quaternion::GetAxis(const Quaternion& q, Vector& out)
{
    const float angle = 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w);
    // Almost no rotation: the sine below would be close to 0 and the division meaningless, so X
    // stands in.
    if (std::fabs(angle) < 1e-7f)
    {
        out = Vector::XAxis;
        return out;
    }
    const float s = std::sin(angle * 0.5f);
    out = {q.x / s, q.y / s, q.z / s};
    return out;
}

Quaternion& Quaternion::Slerp(Quaternion& out, const Quaternion& q0, const Quaternion& q1, float t)
{
    Quaternion from = q0;
    const Quaternion to = q1;
    float d = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
    if (d < 0.0f)
    {
        // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
        from = {-from.w, -from.x, -from.y, -from.z};
        d = -d;
    }
    // Equal rotations make 1 - d * d zero or negative, so the weights below cannot be formed and a
    // normalized linear blend takes their place.
    if (d >= 1.0f)
    {
        const float u = 1.0f - t;
        return Normalized(out, to.w * t + from.w * u, to.x * t + from.x * u, to.y * t + from.y * u,
                          to.z * t + from.z * u);
    }
    const float theta = std::acos(d);
    const float s = 1.0f / std::sqrt(1.0f - d * d);
    // The weights are sin(t * theta) / sin(theta) and its mirror. With d = 0 and t = 0.5, theta is
    // 90 degrees and both weights are 0.7071.
    const float weightTo = s * std::sin(t * theta);
    const float weightFrom = s * std::sin((1.0f - t) * theta);
    out = {to.w * weightTo + from.w * weightFrom, to.x * weightTo + from.x * weightFrom,
           to.y * weightTo + from.y * weightFrom, to.z * weightTo + from.z * weightFrom};
    return out;
}

float Quaternion::TwistAngleDegrees(const Quaternion& q0, const Quaternion& q1, const Vector& v)
{
    Vector a, b;
    Rotate(a, q0, v);
    Rotate(b, q1, v);
    // Takes out the difference in where v points, so that what remains between `carried` and q1 is
    // a turn about v.
    Quaternion swing;
    FromTwoVectors(swing, a, b);
    const Quaternion carried = swing * q0;

    Vector t, u, s;
    // t and s span the plane across v, and the remaining turn is measured in it.
    Vector::Perpendicular(t, v);
    Vector::Normalized(u, v);
    Vector::Cross(s, u, t);

    Vector inCarried, r;
    Rotate(inCarried, carried, t);
    Quaternion inverse1;
    Inverse(inverse1, q1);
    Rotate(r, inverse1, inCarried);
    // With v = Z, q0 a quarter turn about Z and q1 the identity, t is Y and s is -X; t is carried
    // to -X, so the result is atan2(1, 0), or 90. It is positive when q0 is turned
    // counterclockwise from q1.
    return std::atan2(Vector::Dot(r, s), Vector::Dot(r, t)) * kRadiansToDegrees;
}

// ---------------------------------------------------------------------------------------------------------
// Matrices

void Matrix3::Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                  float m22)
{
    m[0][0] = m00;
    m[0][1] = m01;
    m[0][2] = m02;
    m[1][0] = m10;
    m[1][1] = m11;
    m[1][2] = m12;
    m[2][0] = m20;
    m[2][1] = m21;
    m[2][2] = m22;
}

Matrix3& Matrix3::Transpose(Matrix3& out, const Matrix3& source)
{
    // The copy allows `out` and `source` to be the same matrix; otherwise entries would be
    // overwritten before being read.
    const Matrix3 copy = source;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = copy.m[j][i];
    return out;
}

Vector& Matrix3::TransformVector(Vector& out, const Matrix3& matrix, const Vector& v)
{
    const float(&r)[3][3] = matrix.m;
    // The sum of the rows weighted by the components of v, so with rotated axes as rows it rotates
    // v.
    out = {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
           v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
    return out;
}

void Matrix3::TransformBox(const Matrix3& matrix, const Vector& boxMin, const Vector& boxMax, Vector& outMin,
                           Vector& outMax)
{
    const float low[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float high[3] = {boxMax.x, boxMax.y, boxMax.z};
    float resultMin[3];
    float resultMax[3];
    for (int j = 0; j < 3; ++j)
    {
        resultMin[j] = 0.0f;
        resultMax[j] = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float e = matrix.m[i][j];
            // Picks for each entry the box side that gives the extreme, instead of turning all
            // eight corners. With e = -1 and x from 1 to 3, the maximum gets -1 and the minimum
            // -3. boxMin must not exceed boxMax.
            resultMax[j] += e * (e >= 0.0f ? high[i] : low[i]);
            resultMin[j] += e * (e >= 0.0f ? low[i] : high[i]);
        }
    }
    outMin = {resultMin[0], resultMin[1], resultMin[2]};
    outMax = {resultMax[0], resultMax[1], resultMax[2]};
}

Matrix& Matrix::FromQuaternionAndPosition(Matrix& out, const Vector& position, const Quaternion& q)
{
    Matrix3 rotation;
    Quaternion::ToRotationMatrix(q, rotation);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = rotation.m[i][j];
        out.m[i][3] = 0.0f;
    }
    // The translation fills the last row and the last column is 0, 0, 0, 1, matching vectors that
    // multiply from the left.
    out.m[3][0] = position.x;
    out.m[3][1] = position.y;
    out.m[3][2] = position.z;
    out.m[3][3] = 1.0f;
    return out;
}
