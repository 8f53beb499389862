// CCameraWaypoint: the game object of a camera waypoint (object type 15): a place and facing that
// cutscene cameras move to, with the field of view and microphone distance of the shot. It has no template.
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

    // "FieldOfView" (degrees) and "MicDistance"; a saved waypoint without them loads 0 for each.
    float m_fFieldOfView = 45.0f;
    float m_fMicDistance = 0.0f;

private:
    CGameObject_Positional m_Positional;
};
