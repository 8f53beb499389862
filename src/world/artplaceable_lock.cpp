// Unlocking a placeable with the opener's key.
#include "world/artplaceable.h"

#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "script/scriptevent.h"

using GameObjectServices::PostScriptEvent;

namespace
{
// Script events the placeable's scripts receive from an unlock attempt.
constexpr uint16_t kScriptEventUnlocked = 29;
constexpr uint16_t kScriptEventLockedOut = 34;
} // namespace

// A result of 1 tells that an attempt was made, not that the lock opened: it is also returned when
// the key is missing. Callers who need the outcome must look at m_bLocked or wait for the script
// event. 0 means the placeable was not locked or the opener has no inventory to search.
int32_t CArtPlaceable::TryUnlock(uint32_t openerId)
{
    if (m_bLocked == 0)
        return 0;
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pOpener = pStorage != nullptr ? pStorage->GetObjectById(openerId) : nullptr;
    CGameObject_Inventory* pInventory = pOpener != nullptr ? pOpener->GetInventory() : nullptr;
    if (pInventory == nullptr)
        return 0;

    const uint16_t key = static_cast<uint16_t>(m_nKeyItem);
    if (pInventory->FindItem(key, nullptr))
    {
        // Opening uses up one of the key items, so a second lock with the same key needs another
        // one.
        pInventory->RemoveItem(key, 1);
        m_bLocked = 0;
        PostScriptEvent(GetObjectId(), openerId, kScriptEventUnlocked);
        return 1;
    }
    PostScriptEvent(GetObjectId(), openerId, kScriptEventLockedOut);
    // The creature that tried rattles the lock.
    if (pOpener->AsCreature() != nullptr && pOpener->HasSoundSource())
    {
        m_sLockSoundCue = CQorString("pl_locked");
        pOpener->SoundSource_PlayOneShotCue(m_sLockSoundCue.CStr(), -1);
    }
    return 1;
}
