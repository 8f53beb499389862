// CCrowdObject: the game object of a crowd (object type 13): background people of an area, driven as a
// group. It has no positional part. Its template ("CWD ") gives the appearance and the actions.
#pragma once

#include "objects/gameobject.h"

class CCrowdObject : public CGameObject
{
public:
    CCrowdObject();
    ~CCrowdObject() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CCrowdObject* AsCrowd() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "CWD " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    void Activate() override;
    void Deactivate(int32_t keepActive) override;

    // The template's appearance; 0 without a blueprint.
    int32_t GetAppearance() const;
};
