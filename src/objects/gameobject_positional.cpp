/*
 * Moves an object while remembering where it was, and stores its place and facing. Ground
 * placement and loading both end in SetPosition, which keeps the previous position and the sound
 * source in step.
 */
#include "objects/gameobject_positional.h"

#include "base/resgff.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "world/area.h"

void CGameObject_Positional::SetPosition(const Vector& position)
{
    // Must come before the assignment below, or the old position would be lost.
    m_vPreviousPosition = m_vPosition;
    m_vPosition = position;
    if (m_pOwner != nullptr && m_pOwner->HasSoundSource())
        m_pOwner->SoundObject_UpdateSoundSourcePosition();
}

void CGameObject_Positional::SetPositionOnGround(const Vector& position, CArea* pArea)
{
    if (pArea != GameObjectServices::GetActiveArea())
        return;
    Vector placed = position;
    if (pArea != nullptr)
    {
        const float height = pArea->GetHeightAtPoint(position, 1, 0);
        // Only the height is replaced; x and y come from the request even off the walk mesh.
        placed.z = (height == CArea::kNoGroundHeight) ? m_vPosition.z : height;
    }
    SetPosition(placed);
}

int CGameObject_Positional::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct positional;
    if (pGFF->AddStructField(&positional, pStruct, "Positional", 0) == 0)
        return 0;
    if (pGFF->WriteFieldVector(&positional, m_vPosition, "Position") == 0)
        return 0;
    if (pGFF->WriteVectorUnlessDefault(&positional, m_vOrientation, "Orientation", Vector()) == 0)
        return 0;
    return 1;
}

int CGameObject_Positional::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct positional;
    if (pGFF->GetStructField(&positional, pStruct, "Positional") == 0)
        return 0;
    int32_t found = 0;
    const Vector position = pGFF->ReadFieldVector(&positional, "Position", &found, Vector());
    // Runs before the check, so a missing "Position" still moves the object to the origin, and its
    // orientation stays unchanged.
    SetPosition(position);
    if (found == 0)
        return 0;
    SetOrientationVector(pGFF->ReadFieldVector(&positional, "Orientation", nullptr, Vector()));
    return 1;
}
