// The lock of the engine's font and text objects. Each object keeps a handle slot; the slot holds a
// recursive lock (the same thread may enter again, as with the platform's critical sections) or null.
#pragma once

class CQorCriticalSection;

using QorCriticalSectionHandle = CQorCriticalSection*;

// Creates a lock in the slot unless it already holds one.
void QorCriticalSectionCreate(QorCriticalSectionHandle* slot);
// Deletes the lock in the slot and clears the slot; an empty slot is left alone.
void QorCriticalSectionDestroy(QorCriticalSectionHandle* slot);
// Enter and leave the lock in the slot; an empty slot has nothing to lock and is skipped.
void QorCriticalSectionEnter(QorCriticalSectionHandle* slot);
void QorCriticalSectionLeave(QorCriticalSectionHandle* slot);
