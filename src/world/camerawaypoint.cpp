/*
 * Reads and writes the two shot values on top of the base object's own data, and answers 0 at once
 * when the base load or save fails.
 */
#include "world/camerawaypoint.h"

#include "base/resgff.h"

CCameraWaypoint::CCameraWaypoint()
{
    BindParts();
}

CCameraWaypoint::~CCameraWaypoint()
{
    CCameraWaypoint::Remove();
}

void CCameraWaypoint::Remove()
{
    CGameObject::Remove();
}

void CCameraWaypoint::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
}

int CCameraWaypoint::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    int32_t found = 0;
    m_fFieldOfView = pGFF->ReadFieldFloat(pStruct, "FieldOfView", &found, 0.0f);
    m_fMicDistance = pGFF->ReadFieldFloat(pStruct, "MicDistance", &found, 0.0f);
    return 1;
}

int CCameraWaypoint::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    // Zero is the value Load falls back on, so leaving it out loses nothing; a starting field of
    // view of 45 does get written.
    pGFF->WriteFloatUnlessDefault(pStruct, m_fFieldOfView, "FieldOfView", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fMicDistance, "MicDistance", 0.0f);
    return 1;
}
