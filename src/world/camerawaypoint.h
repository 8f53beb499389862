// CCameraWaypoint: the game object of a camera waypoint (object type 15): a place and facing that
// cutscene cameras move to. It has no template.
#pragma once

#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"

class CCameraWaypoint : public CGameObject
{
public:
    CCameraWaypoint();
    ~CCameraWaypoint() override;

    void Remove() override;
    void Init() override;
    CCameraWaypoint* AsCameraWaypoint() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Camera waypoints have no blueprint: nothing to do, 1.
    int CreateBlueprint() override { return 1; }
    CGameObject_Positional* GetPositional() override { return &m_Positional; }

private:
    CGameObject_Positional m_Positional;
};
