/*
 * Builds and combines 4x4 float matrices, vectors and quaternions for row vectors: a point
 * multiplies a matrix from the left, translation sits in the fourth row, and the left factor of a
 * product acts first. Functions with an out pointer return it, so one call can be the argument of
 * another; the inverse can return null instead. Results are complete before they are assigned in
 * products, so out may name an input. The matrix stack keeps its current transform in its last
 * entry and changes it through the same functions.
 */
#include "platform/d3dx/d3dx9.h"

#include <cmath>
#include <cstring>
#include <vector>

D3DXMATRIX::D3DXMATRIX(const float* values16)
{
    std::memcpy(&_11, values16, sizeof(float) * 16);
}

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &other);
    return result;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

// Exact comparison without tolerance: 0.0 equals -0.0, and a matrix holding a NaN does not equal
// even itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m->m[r][c] != (r == c ? 1.0f : 0.0f))
                return FALSE;
    return TRUE;
}

// Each cell is row r of m1 times column c of m2. A vector meets m1 first: scaling by 2 times
// translation by 1 takes x = 3 to 3 * 2 + 1 = 7, while the other order gives (3 + 1) * 2 = 8.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // The local keeps m1 and m2 intact until every cell is done; operator*= and MatrixStack pass
    // one matrix as both input and out.
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m1->m[r][0] * m2->m[0][c] + m1->m[r][1] * m2->m[1][c] + m1->m[r][2] * m2->m[2][c] +
                             m1->m[r][3] * m2->m[3][c];
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    D3DXMatrixMultiply(out, m1, m2);
    return D3DXMatrixTranspose(out, out);
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m->m[c][r];
    *out = result;
    return out;
}

namespace
{
// The adjugate (transposed cofactor matrix) and the determinant, by cofactor expansion.
void Adjugate(const D3DXMATRIX& a, float adj[4][4], float& det)
{
    const float* m = &a._11;
    float inv[16];
    // Each entry is a signed 3x3 minor with row and column swapped: inv[4], which is row 1, column
    // 0, leaves out row 0 and column 1 of the source. For a scaling by 2 in x, y and z, inv[0] is
    // 2 * 2 * 1 = 4.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first source row times the first adjugate column; the scaling by 2 gives 2 * 4 = 8.
    det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    std::memcpy(adj, inv, sizeof inv);
}
} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    float adj[4][4], det;
    Adjugate(*m, adj, det);
    return det;
}

// Divides the adjugate by the determinant. Without an inverse it returns null and leaves out
// unchanged, but still fills in determinant if given. out may be m, since the adjugate is complete
// before the first write.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    float adj[4][4], det;
    Adjugate(*m, adj, det);
    if (determinant)
        *determinant = det;
    // Only an exact zero, an infinity or a NaN is refused; a tiny determinant passes and can give
    // very large entries.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const float inverse = 1.0f / det;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = adj[r][c] * inverse;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x, out->_42 = y, out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// The angle is in radians. Positive angles turn +y towards +z: at 90 degrees (0, 1, 0) becomes (0,
// 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// Turns +z towards +x, so the minus sign sits above the diagonal, not below it as in the X and Z
// rotations.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis may have any length except zero, as it is normalised first. With the axis (0, 0, 1) the
// entries reduce to those of D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

// Expects a unit quaternion and does not normalise it. For 90 degrees about z, z = w = 0.7071, so
// _11 = 1 - 2 * 0.5 = 0 and _12 = 2 * 0.5 = 1, the same as D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

// Roll about z acts first, then pitch about x, then yaw about y; reordering the factors would
// change the orientation when several angles are set.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    *out = rz * rx * ry;
    return out;
}

// Scales about the origin, then rotates about rotationCenter, then translates. Each pointer may be
// null to leave out its part; a centre without a rotation has no effect.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling, const D3DXVECTOR3* rotationCenter,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation)
{
    D3DXMATRIX result;
    D3DXMatrixScaling(&result, scaling, scaling, scaling);
    if (rotation)
    {
        // Moving the centre to the origin and back makes the rotation turn about it: with centre
        // (1, 0, 0) and 180 degrees about z, (2, 0, 0) goes to (1, 0, 0), (-1, 0, 0) and then (0,
        // 0, 0).
        D3DXMATRIX r, t;
        if (rotationCenter)
            result *= *D3DXMatrixTranslation(&t, -rotationCenter->x, -rotationCenter->y, -rotationCenter->z);
        result *= *D3DXMatrixRotationQuaternion(&r, rotation);
        if (rotationCenter)
            result *= *D3DXMatrixTranslation(&t, rotationCenter->x, rotationCenter->y, rotationCenter->z);
    }
    if (translation)
    {
        // The fourth column is still (0, 0, 0, 1), so adding here equals multiplying by a
        // translation on the right.
        result._41 += translation->x;
        result._42 += translation->y;
        result._43 += translation->z;
    }
    *out = result;
    return out;
}

// The view looks down -z and w becomes -z. Depth runs from 0 at zn to 1 at zf: with zn = 1 and zf
// = 3, z = -3 gives 4.5 - 1.5 = 3, divided by w = 3. zn and zf must differ.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovy / 2.0f), xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// The view looks down +z, so _33 and _34 change sign against the right-handed form, while _43
// keeps the same value.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovy / 2.0f), xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// width and height are measured at the near plane: x = width / 2 becomes zn, and dividing by w =
// zn puts it at 1.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float width, float height, float zn, float zf)
{
    *out = D3DXMATRIX(2 * zn / width, 0, 0, 0, 0, 2 * zn / height, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0,
                      zn * zf / (zn - zf), 0);
    return out;
}

// w stays 1, so depth is linear: with zn = 1 and zf = 3, z = -3 gives 1.5 - 0.5 = 1.
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float width, float height, float zn, float zf)
{
    *out = D3DXMATRIX(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// The fourth row moves the centre of the box to 0: with l = 0 and r = 4 the scale is 0.5 and the
// shift -1, so x = 0 goes to -1 and x = 4 to 1. Opposite bounds must differ.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zn - zf), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

namespace
{
// Puts the camera axes in the columns and the negated projections of the eye in the fourth row, so
// the eye lands on the origin. The view direction must be neither zero nor parallel to up, or the
// cross product is zero and the x and y axes vanish.
D3DXMATRIX* LookAt(D3DXMATRIX* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& zaxisUnnormalised,
                   const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxisUnnormalised);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
    return out;
}
} // namespace

// The z axis points from the target back to the eye, so the target gets a negative z: an eye at
// (0, 0, 5) looking at the origin puts the origin at z = -5.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    return LookAt(out, *eye, *eye - *at, up);
}

// The z axis points towards the target; the same eye and target give z = 5.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    return LookAt(out, *eye, *at - *eye, up);
}

// ---- vectors ---------------------------------------------------------------------------------------------

float D3DXVec3LengthSq(const D3DXVECTOR3* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3LengthSq(v));
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    const D3DXVECTOR3 result(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = result;
    return out;
}

// A zero vector stays zero instead of turning into NaNs. out may be v, as for xaxis in LookAt,
// because the new vector is complete before it is assigned.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float length = D3DXVec3Length(v);
    if (length == 0.0f)
        *out = D3DXVECTOR3(0, 0, 0);
    else
        *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 result(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                             v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                             v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                             v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
    *out = result;
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 v4(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &v4, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // The perspective divide: (2, 4, 6, 2) becomes (1, 2, 3). A w of zero is replaced by 1, which
    // avoids a division by zero.
    const float w = r.w != 0.0f ? r.w : 1.0f;
    *out = D3DXVECTOR3(r.x / w, r.y / w, r.z / w);
    return out;
}

// Leaves out the fourth row, so translation does not affect a direction. The result is not
// normalised.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR3 result(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                             v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                             v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = result;
    return out;
}

// ---- quaternions -----------------------------------------------------------------------------------------

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out)
{
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    // The Hamilton product q2 * q1: rotating by the result rotates by q1, then by q2.
    const D3DXQUATERNION& a = *q2;
    const D3DXQUATERNION& b = *q1;
    // a and b refer to the caller's quaternions and out may be one of them, so all four parts are
    // computed before the write.
    const D3DXQUATERNION result(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    *out = result;
    return out;
}

// A zero quaternion stays all zero; it does not become the identity.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length == 0.0f)
        *out = D3DXQUATERNION(0, 0, 0, 0);
    else
        *out = D3DXQUATERNION(q->x / length, q->y / length, q->z / length, q->w / length);
    return out;
}

D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // The conjugate is divided by the squared length: (0, 0, 0, 2) has normSq 4 and gives w = 0.5,
    // and 2 * 0.5 is 1.
    const float normSq = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    if (normSq == 0.0f)
    {
        *out = D3DXQUATERNION(0, 0, 0, 0);
        return out;
    }
    *out = D3DXQUATERNION(-q->x / normSq, -q->y / normSq, -q->z / normSq, q->w / normSq);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // Half the angle, because rotating a vector applies the quaternion on both sides: 180 degrees
    // about z gives (0, 0, 1, 0).
    const float s = std::sin(angle / 2.0f);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle / 2.0f));
    return out;
}

// Expects a pure rotation in the upper 3x3 part. The branches choose a component that is not near
// zero to divide by, since s is four times that component.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f)
    {
        // trace + 1 is 4 * w * w: the identity has trace 3, so s = 4 and w = 1.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    }
    else if (m->_11 > m->_22 && m->_11 > m->_33)
    {
        // 180 degrees about x has the diagonal (1, -1, -1), which gives s = 4 and x = 1; w is 0
        // there and could not be the divisor.
        const float s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2.0f;
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    }
    else if (m->_22 > m->_33)
    {
        const float s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2.0f;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    }
    else
    {
        const float s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2.0f;
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

// ---- matrix stack ----------------------------------------------------------------------------------------

namespace
{
// The stack behind ID3DXMatrixStack: a vector whose last entry is the top.
class MatrixStack : public ID3DXMatrixStack
{
public:
    // The first entry is an identity and Pop never removes the last one, so back() is valid in
    // every method.
    MatrixStack()
    {
        D3DXMATRIX identity;
        entries_.push_back(*D3DXMatrixIdentity(&identity));
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is copied because refs_ no longer exists after delete. It is a plain integer,
        // so references must not be changed from several threads at once.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Pop() override
    {
        if (entries_.size() <= 1)
            return D3DERR_INVALIDCALL;
        entries_.pop_back();
        return D3D_OK;
    }
    // Duplicates the top, so later changes leave the saved copy below untouched until Pop brings
    // it back.
    HRESULT Push() override
    {
        entries_.push_back(entries_.back());
        return D3D_OK;
    }
    HRESULT LoadIdentity() override
    {
        D3DXMatrixIdentity(&entries_.back());
        return D3D_OK;
    }
    HRESULT LoadMatrix(const D3DXMATRIX* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        entries_.back() = *m;
        return D3D_OK;
    }
    // The new matrix goes on the right and acts after the current transform, in the outer
    // coordinate system.
    HRESULT MultMatrix(const D3DXMATRIX* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        D3DXMatrixMultiply(&entries_.back(), &entries_.back(), m);
        return D3D_OK;
    }
    // The new matrix goes on the left and acts before the current transform, in local coordinates.
    // With a scaling by 2 on top, TranslateLocal by 1 takes x = 0 to (0 + 1) * 2 = 2, while
    // Translate takes it to 0 * 2 + 1 = 1.
    HRESULT MultMatrixLocal(const D3DXMATRIX* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        D3DXMatrixMultiply(&entries_.back(), m, &entries_.back());
        return D3D_OK;
    }
    HRESULT RotateAxis(const D3DXVECTOR3* axis, float angle) override
    {
        if (!axis)
            return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrix(D3DXMatrixRotationAxis(&r, axis, angle));
    }
    HRESULT RotateAxisLocal(const D3DXVECTOR3* axis, float angle) override
    {
        if (!axis)
            return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrixLocal(D3DXMatrixRotationAxis(&r, axis, angle));
    }
    HRESULT RotateYawPitchRoll(float yaw, float pitch, float roll) override
    {
        D3DXMATRIX r;
        return MultMatrix(D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll));
    }
    HRESULT RotateYawPitchRollLocal(float yaw, float pitch, float roll) override
    {
        D3DXMATRIX r;
        return MultMatrixLocal(D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll));
    }
    HRESULT Scale(float x, float y, float z) override
    {
        D3DXMATRIX s;
        return MultMatrix(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT ScaleLocal(float x, float y, float z) override
    {
        D3DXMATRIX s;
        return MultMatrixLocal(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT Translate(float x, float y, float z) override
    {
        D3DXMATRIX t;
        return MultMatrix(D3DXMatrixTranslation(&t, x, y, z));
    }
    HRESULT TranslateLocal(float x, float y, float z) override
    {
        D3DXMATRIX t;
        return MultMatrixLocal(D3DXMatrixTranslation(&t, x, y, z));
    }
    // Points into the vector: later loads and multiplications show through it, but Push may move
    // the storage and leave the pointer dangling.
    D3DXMATRIX* GetTop() override { return &entries_.back(); }

private:
    ~MatrixStack() override = default;
    // The creator holds the first reference and gives it back with Release, the only way to
    // destroy the object.
    ULONG refs_ = 1;
    std::vector<D3DXMATRIX> entries_;
};
} // namespace

// Accepts only zero flags; on failure the caller's pointer is not written.
HRESULT D3DXCreateMatrixStack(DWORD flags, ID3DXMatrixStack** stack)
{
    if (!stack || flags != 0)
        return D3DERR_INVALIDCALL;
    *stack = new MatrixStack();
    return D3D_OK;
}
