// CArea: an area of the world, the place the player is in.
//
// So far an area holds its creature pool, the static and dynamic slots of its creatures (a slot holds a
// creature or null); the object registry fills the pool and owns the creatures. Rooms, the area's scene,
// its other objects, loading and saving join it with the areas subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CCreature;

class CArea
{
public:
    CArea() = default;
    CArea(const CArea&) = delete;
    CArea& operator=(const CArea&) = delete;

    int GetStaticCreatureCount() const { return int(m_aStaticCreatures.size()); }
    int GetDynamicCreatureCount() const { return int(m_aDynamicCreatures.size()); }
    // Slot `index` of static slots then dynamic slots (0 .. static + dynamic - 1); null for an empty slot
    // or an index outside the pool.
    CCreature* GetCreatureSlot(int index) const;

    std::vector<CCreature*> m_aStaticCreatures;
    std::vector<CCreature*> m_aDynamicCreatures;
};
