// CArtPlaceable: the game object of a placeable (object type 9): doors, chests, levers and other props
// the player can use, open, unlock or destroy.
//
// The placeable holds an inventory part that it reads and writes itself ("ItemList" in its struct) and
// does not hand out through GetInventory. Saved fields besides the common ones and the inventory:
// "Locked", "KeyRequired", "NoOpen" (bytes, absent 0) and "State" (int, absent 0).
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobject_visualeffects.h"
#include "world/hexgrid.h"

#include <vector>

class CCollisionMesh;

class CArtPlaceable : public CGameObject
{
public:
    // Descriptor kinds: 1 is measured with radius 2.0 and highlighted when in range.
    static constexpr int32_t kDescriptorInRange = 1;

    CArtPlaceable();
    ~CArtPlaceable() override;

    // The base's reset plus the placeable's own fields and inventory, so a reused slot starts clean.
    void Init() override;
    void Update() override;
    CArtPlaceable* AsPlaceable() override { return this; }
    CQorString GetFullName() const override;
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "PLA " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    // Event 3 deactivates the placeable; events 0 and 1 (scripts) are consumed until the script parts
    // exist; every payload is consumed.
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_Effects* GetEffects() override { return &m_Effects; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    void Activate() override;
    // Also empties the placeable's own inventory, as the base does for objects that hand theirs out.
    void Deactivate(int32_t keepActive) override;
    void HighlightOn() override { m_bHighlighted = 1; }
    void HighlightOff() override { m_bHighlighted = 0; }
    // Assert "CArtPlaceable::GetScript(): m_pStaticCResObject == NULL" (and the like) without a blueprint.
    const CResRef* GetScript(int32_t slot) override;
    CResRef GetConversation() const;
    // The template's appearance (-1 for none); -1 without a blueprint.
    int32_t GetAppearanceType() const;

    // The inventory the placeable keeps for itself.
    CGameObject_Inventory& GetOwnInventory() { return m_Inventory; }

    // Whether this placeable and the object stand inside one active combat area; there are no combat
    // areas until triggers have them, so false.
    bool SharesCombatAreaWithObject(uint32_t objectId) const;

    // Opening a locked placeable: 0 when it is not locked or the opener has no inventory part; otherwise 1,
    // after either unlocking it with the opener's key item (one is taken; script event 29 to the
    // placeable) or refusing (script event 34 to the placeable). In world/artplaceable_lock.cpp.
    int32_t TryUnlock(uint32_t openerId);

    // The trap's shot: the projectile of the spell table's row flies from `position` at the target with the
    // row's "Speed" and "Range", and applies the effect row (and parameter) to a creature it reaches (-1:
    // none). 0 when the row names no projectile or no projectile is free, else 1. In
    // world/artplaceable_trap.cpp.
    int32_t LaunchProjectile(int32_t row, const Vector& position, uint32_t targetId, int32_t effectRow,
                             int32_t effectParameter);

    // Fields the interaction code reads and writes.
    // The walk-to point the player is heading for; null when none (not owned).
    const Vector* m_pCurrentWalkToPoint = nullptr;
    int32_t m_nDescriptorKind = 0;
    // Set within 15 units by the nearest query while the player's targeting pass runs.
    int32_t m_bInRangeHighlight = 0;
    int32_t m_bHighlighted = 0;
    // Number used by the hex-grid patches and key lookups ("UniqueId" of the placeable's saved state).
    int32_t m_nUniqueNumber = 0;
    int32_t m_bLocked = 0;
    int32_t m_bKeyRequired = 0;
    int32_t m_bNoOpen = 0;
    // The item type that unlocks the placeable ("KeyName" of the placeable's saved state).
    int32_t m_nKeyItem = 0;
    // The placeable's current state (open, closed, destroyed ... as its appearance defines them).
    int32_t m_nState = 0;
    // One hex-grid patch per state, from the area's hex-grid file.
    std::vector<CHexGridPatch> m_aHexGridPatches;
    // The walk mesh of the current state (not owned), placed at the placeable; null when it has none.
    CCollisionMesh* m_pWalkMesh = nullptr;
    // The combat camera fades placeables that block its view: whether this one may fade, the mark a sight
    // test gives it while it stands in the way, and the opacity it fades back to.
    int32_t m_bFadeAllowed = 1;
    int32_t m_bOccluderMark = 0;
    // At 1 or more the player's melee hits post the placeable a script event (kind 4).
    int32_t m_nHitEventValue = 0;
    float m_fBaseOpacity = 1.0f;

private:
    // Runs the script of a script event's slot (event 1 of the AI event queue).
    void HandleScriptEvent(const CScriptEvent& event);
    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
    CGameObject_AI m_AI;
    CGameObject_Effects m_Effects;
    CGameObject_VisualEffects m_VisualEffects;
    CGameObject_SoundSource m_SoundSource;
};
