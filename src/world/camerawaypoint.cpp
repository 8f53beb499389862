#include "world/camerawaypoint.h"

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
    return CGameObject::Load(pGFF, pStruct);
}

int CCameraWaypoint::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}
