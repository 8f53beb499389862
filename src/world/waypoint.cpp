#include "world/waypoint.h"

#include "objects/objectblueprints.h"

CWaypoint::CWaypoint()
{
    BindParts();
}

CWaypoint::~CWaypoint()
{
    CWaypoint::Remove();
}

void CWaypoint::Remove()
{
    CGameObject::Remove();
}

void CWaypoint::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
}

int CWaypoint::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Load(pGFF, pStruct);
}

int CWaypoint::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}

int CWaypoint::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CSoundObjectBlueprint* pBlueprint = CBlueprint::Acquire<CSoundObjectBlueprint>(m_ResRef, RESTYPE_WAY);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}
