// CPlayerCreature: the game object of the player's creature (object type 5), one per campaign in the
// player pool's only slot.
//
// Besides the creature, it keeps the destination of an area transition under way, the player's level and
// experience, the lists of items gained and lost that the inventory reports to, the selected object and
// the henchman slots, and places itself into an area as it becomes active (EnterArea). It is saved inside
// the campaign file's "PlayerCreature" struct. Saved fields besides the creature's (absent: empty or 0):
//   "PendingArea", "PendingWP", "PendingAreaFrom"  strings  the transition under way (tag of the area
//       travelled to, tag of the waypoint to arrive at, tag of the area left); "PendingArea" is written
//       only when set, since its presence makes the load enter that area.
//   "CurrentArea"  int    index in the campaign's area list of the area the player stands in
//   "Level"        byte   the player's level
//   "Experience"   dword  the player's experience
//   "UnassignedPts" dword in the creature's "Stats" struct: attribute points yet to assign
//   the gem holder's fields ("Active", "Type", "Changed", "OpenGemsList"; CGemHolder)
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "creatures/creature.h"
#include "objects/gemholder.h"

#include <cstdint>

class CPlayerCreature : public CCreature
{
public:
    // Henchman slots the player keeps.
    static constexpr int32_t kHenchmanSlotCount = 13;

    CPlayerCreature();
    // A player outside the registry (hosts that drive frames without a loaded game).
    explicit CPlayerCreature(uint32_t objectId);
    ~CPlayerCreature() override;

    bool IsPlayer() const override { return true; }
    CPlayerCreature* AsPlayerCreature() override { return this; }
    void Init() override;
    // The creature's load and the player's own fields. When the campaign keeps an imported player, the
    // inventory read before stays (the base skips the inventory then).
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Refuses event 3 (the player is never destroyed by an event) with a debug line; otherwise as a
    // creature.
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;

    // Places the player into the area being activated: activates the player and, for a non-empty tag, moves
    // it onto the waypoint of that tag in the active area (position and facing). Finishes a transition:
    // the pending area and waypoint are cleared, so a later save does not enter the area again.
    void EnterArea(const char* waypointTag);

    // Sends a focus-mode event to the combat camera (1 on, 0 off) when it is the active camera behaviour;
    // nothing until the player's camera controller exists.
    void SendCombatCameraEvent(int /*event*/) {}
    // Drops the player's selected object.
    void ClearSelectedObject(int32_t /*flag*/) { m_nSelectedObjectId = OBJECT_INVALID; }
    uint32_t GetSelectedObjectId() const { return m_nSelectedObjectId; }
    // Detaches and deactivates every henchman the player holds.
    void DeactivateHenchmen();
    // The object id of the selected henchman; the invalid id when none.
    void GetActiveHenchmanId(uint32_t* pId) const;
    // Called when a conversation with `ownerId` starts, so the active henchman stands by; the walk itself
    // comes with creature movement, until then this does nothing.
    void BringActiveHenchmanNear(uint32_t /*ownerId*/) {}
    // Enters (nonzero) or leaves combat mode; the combat-only gems' effects come and go with it.
    void SetCombatMode(int32_t inCombat);
    CGemHolder& GetGemHolder() { return m_GemHolder; }
    // Sets the experience; level-ups join with the character screens.
    void SetExperience(uint32_t value) { m_nExperience = value; }
    uint32_t GetExperience() const { return m_nExperience; }

    // The player's own name (a created character's), shown in place of the blueprint's while its string
    // reference is -1; an empty name leaves the blueprint's.
    CQorString GetFullName() const override;
    void SetPlayerName(const CQorString& name, int32_t strRef);

    // Style slots the character screens fill: the created character's two starting styles sit in 0 and 1.
    static constexpr int32_t kStyleSlotCount = 11;

    // The player's time factor while the player is the focus creature; -1.0 when not focusing.
    float m_fFocusScale = -1.0f;
    // The destination of an area transition under way: area tag, entry waypoint tag, and the area left.
    CQorString m_sPendingArea;
    CQorString m_sPendingWaypoint;
    CQorString m_sPendingAreaFrom;
    // The area list index read from "CurrentArea"; saving writes the active area's instead.
    int32_t m_nCurrentArea = 0;
    uint8_t m_nLevel = 0;
    // Set while the player is polymorphed into a henchman.
    int32_t m_bPolymorphed = 0;
    // The created character: its template value (two copies: the second is kept by a new game only), its
    // flag and its three look values.
    int32_t m_nCharacter = 0;
    int32_t m_nCharacterCopy = 0;
    uint8_t m_nCharacterFlag = 0;
    int32_t m_aLooks[3] = {};
    // The style rows in the player's style slots (-1 empty) and how many slots count.
    int32_t m_aStyleSlots[kStyleSlotCount];
    int32_t m_nStyleSlotCount = 0;
    // Attribute points the player has yet to assign on the character record.
    int32_t m_nUnassignedPts = 0;
    // The drive state: 0, 1 while the drive action runs, 2 once it was removed from the queue.
    int32_t m_nDriveState = 0;
    // Item ids the inventory reports: gained on AddItem (unless quiet), lost on RemoveItem.
    CQorArrayList<uint16_t> m_aItemsGained;
    CQorArrayList<uint16_t> m_aItemsLost;
    // The henchmen the player holds (invalid id for an empty slot) and the selected one (-1 none).
    uint32_t m_aHenchmen[kHenchmanSlotCount];
    int32_t m_nActiveHenchman = -1;

private:
    void ResetPlayerState();

    // The player's gem holder (the amulet), saved in the player's struct.
    CGemHolder m_GemHolder{this};

    uint32_t m_nSelectedObjectId = OBJECT_INVALID;
    uint32_t m_nExperience = 0;
    CQorString m_sPlayerName;
    int32_t m_nPlayerNameStrRef = 0;
};
