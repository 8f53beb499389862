// CTrigger: the game object of a trigger (object type 4): an outline on the ground that reacts when
// creatures enter or leave it (area transitions, traps, combat areas, scripts).
//
// So far a trigger holds its place, its outline, its template and the combat area it may carry (whose gates
// fence its participants in or out); entering, traps and combat fights join it with the trigger's own
// subsystem. Saved fields besides the common ones: "Geometry" (list of
// "Vertex" vectors, the outline; absent: the template's outline is not known and the trigger has none).
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "world/polygon.h"
#include "world/triggercombatarea.h"

#include <memory>

class CTrigger : public CGameObject
{
public:
    CTrigger();
    ~CTrigger() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CTrigger* AsTrigger() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "TRG " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    void Activate() override;
    void Deactivate(int32_t keepActive) override;
    const CResRef* GetScript(int32_t slot) override;

    // Blueprint values; each asserts "CTrigger::<accessor>() Static CResObject NULL" without a blueprint
    // and answers 0 or empty.
    int32_t GetOneShot() const;
    int32_t GetIsTrap() const;
    int32_t GetIsDetectable() const;
    int32_t GetIsDisarmable() const;
    int32_t GetIsAreaTransition() const;
    int32_t GetIsHenchmanData() const;
    CQorString GetLinkedToTag() const;
    CQorString GetLinkedToArea() const;
    CQorLocString GetAreaTransitionText() const;

    const CPolygon& GetGeometry() const { return m_Geometry; }
    // Hosts and tests that build a trigger's outline in code.
    CPolygon& GetGeometry() { return m_Geometry; }
    // Whether the object may step into or out of the outline: always, unless the trigger's combat area
    // holds the object as a participant and its enter (leave) gate is shut.
    bool CanObjectEnter(uint32_t objectId) const;
    bool CanObjectLeave(uint32_t objectId) const;
    // The trigger's combat area, or null; CreateCombatArea gives it one (hosts and tests until trigger
    // files carry combat areas).
    CTriggerCombatArea* GetCombatArea() const { return m_pCombatArea.get(); }
    CTriggerCombatArea* CreateCombatArea();

private:
    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
    CPolygon m_Geometry;
    std::unique_ptr<CTriggerCombatArea> m_pCombatArea;
};
