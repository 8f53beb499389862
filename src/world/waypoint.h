// CWaypoint: the game object of a waypoint (object type 11): a named place and facing in an area, where
// the player arrives through an area transition and scripts send creatures.
#pragma once

#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"

class CWaypoint : public CGameObject
{
public:
    CWaypoint();
    ~CWaypoint() override;

    void Remove() override;
    void Init() override;
    CWaypoint* AsWaypoint() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "WAY " blueprint (read by the sound object's blueprint class). 1 when parsed.
    int CreateBlueprint() override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }

private:
    CGameObject_Positional m_Positional;
};
