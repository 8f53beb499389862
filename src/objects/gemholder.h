// CGemHolder: the player creature's gem holder (the amulet) with its sockets.
//
// CGemHolder is responsible for the gems set into its sockets (it owns them), for counting them, for
// applying or removing the effects of combat-only gems as the player enters or leaves combat, and for its
// saved form inside the player creature's struct:
//   "Active" (int), "Type" (byte), "Changed" (int), each written when not 0;
//   "OpenGemsList": always exactly seven elements, one per socket; the element of a socket that holds a
//   gem carries the gem's "Gem" struct (CGem::SaveEffects), the element of an empty socket is empty.
// The holder's type decides how many sockets are usable: 1: 3, 2: 5, 3 to 5: 7, any other: none.
#pragma once

#include <cstdint>

class CGem;
class CPlayerCreature;
class CResGFF;
struct CResStruct;

class CGemHolder
{
public:
    static constexpr int32_t kLooseSlotCount = 5;
    static constexpr int32_t kSocketCount = 7;

    // The owner is the player creature that carries the holder.
    explicit CGemHolder(CPlayerCreature* pOwner);
    // Deletes the gems of the loose slots and the sockets.
    ~CGemHolder();
    CGemHolder(const CGemHolder&) = delete;
    CGemHolder& operator=(const CGemHolder&) = delete;

    // Puts the gem (taken over) into socket `index`; a gem already there is deleted. An index outside the
    // sockets deletes the gem.
    void PlaceGem(CGem* pGem, int32_t index);
    // Sets the gem (taken over) into the first free usable socket and applies its effects to the owner.
    // False when every usable socket is taken or all five loose slots are: the gem then stays the
    // caller's and nothing is applied.
    bool AddGem(CGem* pGem);
    // Gems of that kind in the loose slots and the sockets.
    int32_t CountGem(int32_t kind) const;
    int32_t GetSocketCount() const;
    // Empty sockets among the usable ones.
    int32_t GetFreeSocketCount() const;
    // Stores the type; the holder is active for a nonzero type. A script command sets it.
    void SetType(uint8_t type);
    uint8_t GetType() const { return m_nType; }
    int32_t GetActive() const { return m_nActive; }
    int32_t GetChanged() const { return m_nChanged; }
    void SetChanged(int32_t changed) { m_nChanged = changed; }
    // The gem in a socket; null when empty or outside the sockets.
    CGem* GetSocket(int32_t index) const;
    // Removes the gem from a socket and hands it to the caller (null when empty).
    CGem* TakeGem(int32_t index);
    // Deletes every gem and clears the type, active and changed values; the player's Init calls it.
    void Clear();
    // Applies (nonzero) or removes the effects of the combat-only gems in the sockets; nothing while the
    // player is polymorphed. The player calls it as combat begins (1) and ends (0).
    void ApplyGemEffects(int32_t apply);

    // 0 as soon as a write fails.
    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // 0 without "OpenGemsList"; gems whose element cannot be read are skipped.
    int Load(CResGFF* pGFF, CResStruct* pStruct);

private:
    int32_t m_nActive = 0;
    CGem* m_apLoose[kLooseSlotCount] = {};
    CGem* m_apSockets[kSocketCount] = {};
    CPlayerCreature* m_pOwner;
    uint8_t m_nType = 0;
    int32_t m_nChanged = 0;
};
