// CStore: the game object of a store (object type 14): the goods a merchant offers, held in its
// inventory part and saved with it ("ItemList").
#pragma once

#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"

class CStore : public CGameObject
{
public:
    CStore();
    ~CStore() override;

    // The base's reset and an empty inventory, so a reused slot never offers the goods of its last life.
    void Init() override;
    CStore* AsStore() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "STO " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_Inventory* GetInventory() override { return &m_Inventory; }
    // Asserts "CStore::GetScript() Static CResObject NULL" without a blueprint.
    const CResRef* GetScript(int32_t slot) override;

private:
    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
};
