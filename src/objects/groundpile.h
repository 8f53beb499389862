// CGroundPile: a collectable pile of items lying in the world (drops, loot, power-ups).
//
// A pile is not a registered game object: the area it lies in keeps it in its list, updates it every
// frame and shows or hides all its piles together. It shows the icon model of what it holds, plays
// "appear" when spawned, may expire after a time or when the player leaves combat, drifts toward the
// player once it may be collected, and hands its contents to the creature that picks it up, playing
// "pickedup" before it deletes itself.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "creatures/movedata.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"

#include <cstdint>

class CAnimBase;
class CArea;
class CCreature;
class CGroundPile;
class Gob;

// The record of a pile drifting toward the player: one movement step places the pile.
class CMoveDataGroundPile : public CMoveData
{
public:
    explicit CMoveDataGroundPile(CGroundPile* pPile);

    int32_t UsesDirectPlacement() const override { return 0; }
    int32_t ApplyMove(const Vector& position, const Vector& facing, const Vector& velocity) override;

    CGroundPile* m_pPile = nullptr;
};

class CGroundPile
{
public:
    // The model of a pile whose item has no icon, and of a pile of several items.
    static constexpr const char* kTestIcon = "w_icon_test";
    // Milliseconds after the spawn before the pile drifts toward the player.
    static constexpr uint32_t kPickupDelayMs = 5000;
    // The power-up table among the 2DA manager's tables.
    static constexpr int32_t kPowerUpTable = 22;
    // Creatures pick up piles closer than this by themselves.
    static constexpr float kCreaturePickupRange = 0.5f;

    CGroundPile();
    ~CGroundPile();
    CGroundPile(const CGroundPile&) = delete;
    CGroundPile& operator=(const CGroundPile&) = delete;

    // Fills the pile with `count` items of the item row; a power-up row supplies its own lifetime and
    // pick-up settings. Always 1.
    int SetContents(int32_t itemRow, int32_t count, const Vector& position, const Vector& orientation,
                    uint8_t durationType, int32_t duration);
    // Moves every stack of the source into the pile (the source is left empty); such a pile never expires
    // by time. Always 1.
    int SetContentsFromInventory(CGameObject_Inventory* pSource, const Vector& position, const Vector& orientation);
    // Makes the model in the active area, plays "appear", joins the area's list and starts the timers.
    // 0 (after the assertion) when the model cannot be made, and 0 without an active area: the pile then
    // joins no list and shows nothing, and its owner deletes it.
    int Spawn();
    // Once a frame, by the area. A done pile leaves the active area's list and deletes itself.
    void Update();
    // Gives the contents to the creature, unless it is dead, dying, or transformed while the pile refuses
    // transformed creatures.
    void PickUp(CCreature* pCreature);
    void AddToScene();
    void RemoveFromScene();
    // On the ground of the active area; the model follows.
    void SetPosition(const Vector& position);
    // Replaces the binding with a new one holding the model (an empty name gives a binding without one).
    int LoadModel(const CQorString& modelName, uint8_t slot);
    // The model's animation events: the end of "pickedup" or "disappear" makes the pile done.
    void OnModelEvent(const char* name);

    // The area's calls on its list: every pile's update (a pile may delete itself meanwhile), showing or
    // hiding all of them, and deleting all of them (the list is emptied).
    static void UpdateAll(CQorArrayList<CGroundPile*>& piles);
    static void ShowAll(CQorArrayList<CGroundPile*>& piles, int32_t show);
    static void DeleteAll(CQorArrayList<CGroundPile*>& piles);

    const Vector& GetPosition() const { return m_Positional.GetPosition(); }
    CGameObject_Inventory& GetInventory() { return m_Inventory; }
    CAnimBase* GetAnimBase() const { return m_pAnimBase; }
    Gob* GetModel() const;

    CQorString m_sModelName;
    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
    CAnimBase* m_pAnimBase = nullptr;
    uint32_t m_nSpawnDay = 0;
    uint32_t m_nSpawnTime = 0;
    // -1 and -1: never.
    int32_t m_nExpireDay = -1;
    int32_t m_nExpireTime = -1;
    // Seconds; applies when the duration type is 1.
    int32_t m_nDuration = 0;
    uint8_t m_nDurationType = 255;
    uint32_t m_nPickupDay = 0;
    uint32_t m_nPickupTime = 0;
    int32_t m_bActive = 0;
    int32_t m_bDone = 0;
    int32_t m_bUseableByNPC = 0;
    int32_t m_bCombatOnly = 0;
    float m_fGravityRange = 9.0f;
    int32_t m_bCanUseTransformed = 1;

private:
    // The icon model of the item row and, for a power-up, the power-up row's settings.
    void TakeItemSettings(int32_t itemRow);
    // False when the model cannot play it.
    bool PlayOnModel(const char* name, int32_t flags);
    // "pickedup" or "disappear": the pile is done when the animation ends, or at once without it.
    void PlayClosing(const char* name);
};
