// CGameObject_Positional: the optional part that gives a game object a place in the world.
#pragma once

#include "base/qordebug.h"
#include "base/vectormath.h"

#include <cmath>
#include <cstdint>

class CArea;
class CGameObject;
class CResGFF;
struct CResStruct;

// CGameObject_Positional is responsible for an object's position, its facing (an orientation vector,
// not normalised) and the position it had before the last move, and for their saved form (the struct
// "Positional"). The owning object reaches it through GetPositional and the position accessors of
// CGameObject.
class CGameObject_Positional
{
public:
    CGameObject_Positional() = default;
    CGameObject_Positional(const CGameObject_Positional&) = delete;
    CGameObject_Positional& operator=(const CGameObject_Positional&) = delete;

    CGameObject* GetOwner() const { return m_pOwner; }
    // CGameObject::BindParts sets it.
    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }

    const Vector& GetPosition() const { return m_vPosition; }
    const Vector& GetOrientation() const { return m_vOrientation; }
    const Vector& GetPreviousPosition() const { return m_vPreviousPosition; }
    // The object's update copies the position here at the end of every frame of an active object.
    void SetPreviousPosition(const Vector& position) { m_vPreviousPosition = position; }

    // The current position becomes the previous one; the object's sound source follows.
    void SetPosition(const Vector& position);
    // Places the point on the ground of `pArea`, which must be the active area (else nothing changes);
    // over no walk mesh the current height is kept. With no area and no active area the position is
    // set unchanged.
    void SetPositionOnGround(const Vector& position, CArea* pArea);
    // A NaN component gives (0, 1, 0) and the assertion.
    void SetOrientationVector(const Vector& orientation)
    {
        if (std::isnan(orientation.x) || std::isnan(orientation.y) || std::isnan(orientation.z))
        {
            m_vOrientation = Vector{0.0f, 1.0f, 0.0f};
            QOR_ASSERT("vOrient == Nan passed into CCreature::SetOrientation");
            return;
        }
        m_vOrientation = orientation;
    }

    // Adds the struct "Positional" with "Position" and a non-zero "Orientation"; always 1.
    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // 0 when the struct or its "Position" is absent (the position is then the origin).
    int Load(CResGFF* pGFF, CResStruct* pStruct);

private:
    CGameObject* m_pOwner = nullptr;
    Vector m_vPosition;
    Vector m_vOrientation;
    Vector m_vPreviousPosition;
};
