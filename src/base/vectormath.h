// Vector, quaternion and matrix math shared by every subsystem.
//
// World conventions: x and y span the ground, z points up, an unrotated object faces +y, and the frame is
// right-handed. Rotation builders and angle-between queries take radians; the Euler helpers and the
// heading/pitch/roll getters work in degrees. All values are 32-bit floats.
//
// The value types are plain structs without virtual functions; nothing here allocates or reports errors:
// degenerate input yields a fixed fallback value, documented with each operation. The named operations
// are static members so that call sites read `Vector::Cross(out, a, b)`; an operation with an "out"
// argument writes the caller's object and returns it, and may be given an input as its out argument.
#pragma once

#include <cstdint>
#include <type_traits>

struct Quaternion;
struct Matrix3;

// The two angle conversion factors, as the 32-bit values the data and saved angles were produced with.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPi = 3.1415927f;

inline float DegreesToRadians(float degrees)
{
    return degrees * kDegreesToRadians;
}
inline float RadiansToDegrees(float radians)
{
    return radians * kRadiansToDegrees;
}

// Square root through a bit-pattern estimate of 1/sqrt(x) and four Newton refinements (no division, no
// library call); agrees with the exact root to double precision for the non-negative values passed here
// (squared lengths). FastSqrt(0) is 0.
double FastSqrt(double x);

// step * floor(value / step + 0.5).
float RoundToMultiple(float value, float step);

float FloorFloat(float value);

// base to the power |exponent| by repeated squaring, wrapping modulo 2^32 like 32-bit integer arithmetic;
// a negative exponent gives 1 / power in integer division (so 0 unless the power is 1 or -1). A power of
// 0 (base 0, or a power that wrapped to 0) with a negative exponent gives 0 rather than dividing by zero.
int32_t IntPow(int32_t base, int32_t exponent);

// True for a value that is neither <= 0 nor > 0.
bool IsNaN(float value);

// A point or direction in space.
struct Vector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // The world axes (1, 0, 0), (0, 1, 0) and (0, 0, 1).
    static const Vector XAxis;
    static const Vector YAxis;
    static const Vector ZAxis;

    bool operator==(const Vector&) const = default;

    Vector operator+(const Vector& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector operator-(const Vector& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector operator-() const { return {-x, -y, -z}; }
    Vector operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector& operator+=(const Vector& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector& operator-=(const Vector& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Vector& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // True when all three components are exactly 0.
    static bool IsZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
    // Exact component-wise comparison.
    static bool Equals(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    static bool NotEqual(const Vector& a, const Vector& b) { return !Equals(a, b); }
    static bool IsNaN(const Vector& v);

    static Vector& Add(Vector& out, const Vector& a, const Vector& b);
    static Vector& Subtract(Vector& out, const Vector& a, const Vector& b);
    static Vector& Scale(Vector& out, const Vector& v, float s);
    // s * v, the factor first.
    static Vector& ScalarTimes(Vector& out, float s, const Vector& v);
    static Vector& MultiplyComponents(Vector& out, const Vector& a, const Vector& b);
    static Vector& Min(Vector& out, const Vector& a, const Vector& b);
    static Vector& Max(Vector& out, const Vector& a, const Vector& b);

    static float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector& Cross(Vector& out, const Vector& a, const Vector& b);
    // The z component of the cross product of the ground projections: a.x * b.y - a.y * b.x.
    static float Cross2D(const Vector& a, const Vector& b) { return a.x * b.y - a.y * b.x; }

    static float LengthSquared(const Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
    // Length by the exact square root.
    static float Length(const Vector& v);
    // Length by FastSqrt.
    static float FastLength(const Vector& v);

    // Unit vector in place; a vector shorter than 1e-9 becomes (1, 0, 0). Returns v.
    static Vector& Normalize(Vector& v);
    // As Normalize, with the length taken by FastSqrt.
    static Vector& FastNormalize(Vector& v);
    // Normalized copies, same rule and fallback.
    static Vector& Normalized(Vector& out, const Vector& v);
    static Vector& FastNormalized(Vector& out, const Vector& v);

    static Vector& SubtractAssign(Vector& v, const Vector& a);
    static Vector& ScaleAssign(Vector& v, float s);
    // v * (1 / s); a divisor of exactly 0 leaves v unchanged.
    static Vector& DivideAssign(Vector& v, float s);
    // out = v * (1 / s); a divisor of exactly 0 copies v unchanged.
    static Vector& DivideScalar(Vector& out, const Vector& v, float s);

    // The four floats (x, y, z, w) in a record owned by this operation, ready to hand to a shader
    // constant. The next call overwrites it: copy or send it at once.
    static const float* ToVector4(const Vector& v, float w);

    // Heading of a direction in degrees: atan2(-x, y); 0 along +y, +90 along -x, +-180 along -y.
    static float GetHeading(const Vector& direction);
    // Elevation of a direction in degrees, positive upwards.
    static float GetPitch(const Vector& direction);

    // Angle between two directions in radians, lengths by FastSqrt; 0 when either length is exactly 0.
    static float AngleBetween(const Vector& a, const Vector& b);
    // Angle in radians with exact lengths. When either length is not greater than minLength the result
    // is 0 and *outTooShort (when given) is set to 1; otherwise *outTooShort is set to 0.
    static float AngleBetweenChecked(const Vector& a, const Vector& b, int* outTooShort, float minLength);

    // A unit vector perpendicular to v: v x X axis, or v x Y axis when v lies closer to the X axis.
    static Vector& Perpendicular(Vector& out, const Vector& v);
    // v turned about the axis by the angle (radians, right-handed). v comes back unchanged when it is
    // parallel to the axis or the axis is zero (|axis x v| <= 1e-6 after normalizing the axis).
    static Vector& RotateAboutAxis(Vector& out, const Vector& v, const Vector& axis, float angle);

    // R(orientation) * v + translation, the rotation skipped when orientation.w is exactly +1 or -1.
    // The result lives in a record owned by this operation, overwritten by the next call.
    static const Vector* TransformByQuaternion(const Vector& v, const Vector& translation,
                                               const Quaternion& orientation);

    // The cubic Bézier point at t, per component (start at t = 0, end at t = 1; curves.cpp).
    static Vector& Bezier(Vector& out, const Vector& start, const Vector& end, const Vector& control1,
                          const Vector& control2, float t);
};

inline constexpr Vector Vector::XAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::YAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::ZAxis{0.0f, 0.0f, 1.0f};

inline Vector operator*(float s, const Vector& v)
{
    return {s * v.x, s * v.y, s * v.z};
}

// A rotation, stored w first. The product p * q rotates by q first and then by p. The inverse rotation of
// (w, x, y, z) is kept in its negated form (-w, x, y, z), the same rotation as the conjugate.
struct Quaternion
{
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Quaternion Identity;

    bool operator==(const Quaternion&) const = default;

    // The Hamilton product p * q.
    static Quaternion& Multiply(Quaternion& out, const Quaternion& p, const Quaternion& q);
    // R(q) * v. A quaternion whose w is exactly +1 or -1 leaves v unchanged: stored orientations rely on
    // that shortcut, so it is kept even for a quaternion that is not of unit length.
    static Vector& Rotate(Vector& out, const Quaternion& q, const Vector& v);

    // (-w, x, y, z).
    static Quaternion& Inverse(Quaternion& out, const Quaternion& q);
    static Quaternion& Scale(Quaternion& out, const Quaternion& q, float s);
    // The unit quaternion along (w, x, y, z); a length below 1e-9 gives the identity.
    static Quaternion& Normalized(Quaternion& out, float w, float x, float y, float z);

    // Images of the X, Y (forward) and Z (up) axes under the rotation.
    static Vector& GetXAxis(const Quaternion& q, Vector& out);
    static Vector& GetYAxis(const Quaternion& q, Vector& out);
    static Vector& GetZAxis(const Quaternion& q, Vector& out);
    // The three axis images as rows X, Y, Z.
    static Matrix3& ToRotationMatrix(const Quaternion& q, Matrix3& out);

    // Rotation by angle radians about the axis; angle exactly 0 gives the identity, a zero axis is taken
    // as the X axis.
    static Quaternion FromAxisAngle(float x, float y, float z, float angle);
    static Quaternion FromAxisAngle(const Vector& axis, float angle);
    // Shortest-arc rotation carrying the direction `from` onto `to` (both normalized first). Opposite
    // directions give (0, 1, 0, 0), a half turn about the X axis.
    static Quaternion& FromTwoVectors(Quaternion& out, const Vector& from, const Vector& to);
    // Rotation that turns +z onto the direction.
    static Quaternion& FromZAxisTo(Quaternion& out, const Vector& direction);
    // Qz(heading) * Qx(pitch) * Qy(roll), angles in degrees.
    static Quaternion& FromEulerDegrees(Quaternion& out, float heading, float pitch, float roll);
    // R1 * R2 * R3 with R1 = a1 about the frame's Y axis, R2 = a2 about its X axis and R3 = a3 about its
    // negated Z axis (degrees). The frame's own rotation is not part of the result: callers multiply it in.
    static Quaternion& FromEulerDegreesInFrame(Quaternion& out, const Quaternion& frame, float a1, float a2,
                                               float a3);

    // Heading, pitch and roll in degrees, the inverse of FromEulerDegrees for pitches within +-90.
    static float GetHeading(const Quaternion& q);
    static float GetPitch(const Quaternion& q);
    static float GetRoll(const Quaternion& q);
    // Rotation axis of a unit quaternion; (1, 0, 0) when the rotation angle is below 1e-7.
    static Vector& GetAxis(const Quaternion& q, Vector& out);

    // Spherical interpolation from q0 (t = 0) to q1 (t = 1) along the shorter arc (q0 is negated when
    // the two point apart); a normalized linear blend once the two coincide.
    static Quaternion& Slerp(Quaternion& out, const Quaternion& q0, const Quaternion& q1, float t);

    // Degrees by which q1 differs, about the direction v, from the smallest rotation that carries q0's
    // image of v onto q1's. A q1 that is q0 followed (in q0's frame) by a twist of a about v gives -a.
    static float TwistAngleDegrees(const Quaternion& q0, const Quaternion& q1, const Vector& v);

    // The cubic Bézier rotation at t: de Casteljau's construction with every blend a Slerp (curves.cpp).
    static Quaternion& Bezier(Quaternion& out, const Quaternion& start, const Quaternion& end,
                              const Quaternion& control1, const Quaternion& control2, float t);
};

inline constexpr Quaternion Quaternion::Identity{1.0f, 0.0f, 0.0f, 0.0f};

inline Quaternion operator*(const Quaternion& p, const Quaternion& q)
{
    Quaternion out;
    return Quaternion::Multiply(out, p, q);
}

// A 3x3 matrix, row-major; row i is the image of axis i. Vectors are transformed as row vectors:
// v' = x * row0 + y * row1 + z * row2. Default-constructed it is the identity.
struct Matrix3
{
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // Stores the nine values in row order.
    void Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22);

    static Matrix3& Transpose(Matrix3& out, const Matrix3& source);
    static Vector& TransformVector(Vector& out, const Matrix3& matrix, const Vector& v);
    // Tight axis-aligned bounds of the box (boxMin, boxMax) transformed by the matrix.
    static void TransformBox(const Matrix3& matrix, const Vector& boxMin, const Vector& boxMax,
                             Vector& outMin, Vector& outMax);
};

// A 4x4 matrix in the row-vector layout the renderer takes as is (v' = v * M): rows 0 to 2 are the rotated
// axes with 0 in the fourth column, row 3 the translation with 1. Default-constructed it is the identity.
struct Matrix
{
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};

    static Matrix& FromQuaternionAndPosition(Matrix& out, const Vector& position, const Quaternion& q);
};

static_assert(sizeof(Vector) == 12 && sizeof(Quaternion) == 16);
static_assert(sizeof(Matrix3) == 36 && sizeof(Matrix) == 64);
static_assert(std::is_trivially_copyable_v<Vector> && std::is_trivially_copyable_v<Quaternion> &&
              std::is_trivially_copyable_v<Matrix3> && std::is_trivially_copyable_v<Matrix>);
