// Object ids: the 32-bit names by which every game object is addressed, and the bit operations on them.
//
// Layout (bit numbers):
//   27-31  object type (the kObjectType* codes below)
//   19-26  area index: the position of the object's area in the campaign's area list
//   18     deleted: the object is not in use (a free dynamic slot, or a deleted object)
//   17     static: the object occupies a static slot
//   0-16   static ids: slot index within the static slots
//   14-16  dynamic ids: generation, advanced each time the slot is handed out again
//   0-13   dynamic ids: slot index within the dynamic slots
// 0xFFFFFFFF is no object. Every write of a field first turns the invalid id into 0, so writing one field
// of the invalid id gives an id whose other fields are all 0. Ids compare as plain 32-bit values.
#pragma once

#include <cstdint>

// No object.
constexpr uint32_t kInvalidObjectId = 0xFFFFFFFFu;

// Object types known to the object registry; every other value of bits 27-31 names no pool.
constexpr uint32_t kObjectTypeCreature = 2;
constexpr uint32_t kObjectTypeTrigger = 4;
constexpr uint32_t kObjectTypePlayerCreature = 5;
constexpr uint32_t kObjectTypeArea = 7;
constexpr uint32_t kObjectTypeProjectile = 8;
constexpr uint32_t kObjectTypePlaceable = 9;
constexpr uint32_t kObjectTypeWaypoint = 11;
constexpr uint32_t kObjectTypeSoundObject = 12;
constexpr uint32_t kObjectTypeCrowd = 13;
constexpr uint32_t kObjectTypeStore = 14;
constexpr uint32_t kObjectTypeCameraWaypoint = 15;

// The bit operations on an object id. The Set* operations change an id in place; the Get*/Is* operations
// read one field. All are header-inline: ids are taken apart in every lookup.
class CObjectId
{
public:
    static constexpr uint32_t kTypeMask = 0xF8000000u;
    static constexpr uint32_t kTypeShift = 27;
    static constexpr uint32_t kAreaIndexMask = 0x07F80000u;
    static constexpr uint32_t kAreaIndexShift = 19;
    static constexpr uint32_t kDeletedBit = 0x00040000u;
    static constexpr uint32_t kStaticBit = 0x00020000u;
    static constexpr uint32_t kGenerationMask = 0x0001C000u;
    static constexpr uint32_t kGenerationShift = 14;
    static constexpr uint32_t kDynamicIndexMask = 0x00003FFFu;
    static constexpr uint32_t kStaticIndexMask = 0x0001FFFFu;
    // Slot counts that an index field can address.
    static constexpr uint32_t kMaxStaticSlots = kStaticIndexMask + 1;
    static constexpr uint32_t kMaxDynamicSlots = kDynamicIndexMask + 1;

    // ---- Reading
    static constexpr uint32_t GetType(uint32_t id) { return (id & kTypeMask) >> kTypeShift; }
    static constexpr uint32_t GetAreaIndex(uint32_t id) { return (id & kAreaIndexMask) >> kAreaIndexShift; }
    static constexpr bool IsDeleted(uint32_t id) { return (id & kDeletedBit) != 0; }
    static constexpr bool IsStatic(uint32_t id) { return (id & kStaticBit) != 0; }
    static constexpr uint32_t GetGeneration(uint32_t id)
    {
        return (id & kGenerationMask) >> kGenerationShift;
    }
    // Static ids: bits 0-16; dynamic ids: bits 0-13.
    static constexpr uint32_t GetIndex(uint32_t id)
    {
        return IsStatic(id) ? (id & kStaticIndexMask) : (id & kDynamicIndexMask);
    }
    static constexpr bool IsValid(uint32_t id) { return id != kInvalidObjectId; }

    // ---- Writing one field (the invalid id becomes 0 first)
    static constexpr void SetAreaIndex(uint32_t& id, uint32_t index)
    {
        Clear(id);
        id = (id & ~kAreaIndexMask) | ((index & 0xFFu) << kAreaIndexShift);
    }
    static constexpr void SetType(uint32_t& id, uint32_t type)
    {
        Clear(id);
        id = (id & ~kTypeMask) | ((type & 0x1Fu) << kTypeShift);
    }
    // The width follows the id's static bit as it is now.
    static constexpr void SetIndex(uint32_t& id, uint32_t index)
    {
        Clear(id);
        if (IsStatic(id))
            id = (id & ~kStaticIndexMask) | (index & kStaticIndexMask);
        else
            id = (id & ~kDynamicIndexMask) | (index & kDynamicIndexMask);
    }
    static constexpr void SetDeleted(uint32_t& id, bool deleted)
    {
        Clear(id);
        id = deleted ? (id | kDeletedBit) : (id & ~kDeletedBit);
    }
    static constexpr void SetStatic(uint32_t& id, bool isStatic)
    {
        Clear(id);
        id = isStatic ? (id | kStaticBit) : (id & ~kStaticBit);
    }
    // Only meaningful for a dynamic id: the generation shares bits 14-16 with a static id's index.
    static constexpr void SetGeneration(uint32_t& id, uint32_t generation)
    {
        Clear(id);
        id = (id & ~kGenerationMask) | ((generation & 7u) << kGenerationShift);
    }

    // Writes area index, type, index, deleted, static and (only when the id is then dynamic) generation,
    // in this order. The index is written with the width of the static bit the id had before the call,
    // because the static bit is written after it: a caller that changes the static bit passes an index
    // that fits both widths.
    static constexpr void Set(uint32_t& id, uint32_t areaIndex, uint32_t type, uint32_t index, bool deleted,
                              bool isStatic, uint32_t generation)
    {
        SetAreaIndex(id, areaIndex);
        SetType(id, type);
        SetIndex(id, index);
        SetDeleted(id, deleted);
        SetStatic(id, isStatic);
        if (!isStatic)
            SetGeneration(id, generation);
    }
    // Set applied to the invalid id: a fresh id from its fields.
    static constexpr uint32_t Make(uint32_t areaIndex, uint32_t type, uint32_t index, bool deleted,
                                   bool isStatic, uint32_t generation)
    {
        uint32_t id = kInvalidObjectId;
        Set(id, areaIndex, type, index, deleted, isStatic, generation);
        return id;
    }
    // The id of an area: type 7, static, with the area's slot in both the area-index and the index field.
    static constexpr uint32_t MakeAreaId(uint32_t areaIndex)
    {
        return Make(areaIndex, kObjectTypeArea, areaIndex, false, true, 0);
    }

private:
    static constexpr void Clear(uint32_t& id)
    {
        if (id == kInvalidObjectId)
            id = 0;
    }
};
