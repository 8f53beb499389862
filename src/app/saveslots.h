// Save slots: the folders below "SAVE:" that each hold one saved game the player can come back to.
//
// A slot is a folder named after the slot; it holds the archive "save.sac" (the in-progress folder packed,
// see app/savegamearchive.h) and the thumbnail "SaveImage.tga". There is no index of slots: listing,
// numbering and the most recently used save all read the folder listing.
//
// A slot is written whole into a hidden folder first and renamed into place only when complete; an old slot
// of the same name is removed only after that. A save that fails therefore never touches an earlier save,
// and a half-written slot is never visible under a slot name. Hidden folders (names beginning with ".")
// are never slots: every listing skips them.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <functional>
#include <vector>

// Automatic saves beyond this many make room by deleting the oldest one.
constexpr uint32_t kMaxAutomaticSaves = 100;
// The thumbnail's file name inside a slot folder.
constexpr const char* kSaveImageFileName = "SaveImage.tga";
// Slot names are narrow UTF-8 of at most this many bytes (a UTF-16 name is converted into 128 bytes).
constexpr uint32_t kMaxSlotNameBytes = 127;

// One slot as the listing sees it.
struct CSaveSlotInfo
{
    CQorString m_sName;
    // Creation time of the folder, in the file system's 100 ns units.
    uint64_t m_nCreationTime = 0;
};

// What numbering a new slot needs to know about the slots that exist.
struct CSaveNumbering
{
    // The highest number after either prefix, plus one (1 when there is none).
    int32_t m_nNextNumber = 1;
    uint32_t m_nAutomaticCount = 0;
    // The automatic save created first; empty when there is none.
    CQorString m_sOldestAutomatic;
};

// Converts a UTF-16 slot name into UTF-8 of at most kMaxSlotNameBytes bytes; false (and `out` empty) when it
// is null, does not fit or is not valid UTF-16.
bool SlotNameFromUtf16(const char16_t* name, CQorString& out);

// Whether a name can be a slot's folder name: not empty, at most kMaxSlotNameBytes bytes, not beginning with
// "." (hidden folders are the writer's own), no folder separator, drive colon or control character, and not
// "..". Every operation that makes a path from a slot name checks it; slot names come from players, the
// talk table and folder listings.
bool IsUsableSlotName(const CQorString& slot);

// Whether "SAVE:<slot>\save.sac" can be opened for reading.
bool SaveSlotExists(const CQorString& slot);
// Deletes every file of the slot folder and then the folder; each failure is ignored. True when no folder of
// that name remains; false (and nothing touched) for a name that is not a usable slot name.
bool DeleteSaveSlot(const CQorString& slot);

// Every slot (folders not beginning with "."), sorted by creation time: oldest first when `ascending`,
// newest first otherwise; slots of equal time keep the listing's order.
void ListSaveSlots(std::vector<CSaveSlotInfo>& out, bool ascending);

// The integer at the start of a text as the C library reads it: leading white space, an optional sign,
// then decimal digits up to the first other character; 0 when there are none. Saturates instead of
// overflowing.
int32_t ParseSaveNumber(const char* text);
// Scans the slots: a name that begins with `automaticPrefix` (compared without case over its length) is an
// automatic save numbered by the integer after the prefix; otherwise one that begins with
// `numberedPrefix` is numbered the same way; others count as 0. An empty prefix matches nothing.
CSaveNumbering ScanSaveNumbers(const CQorString& automaticPrefix, const CQorString& numberedPrefix);

// The slot with the latest creation time (the first listed of equal times wins); empty when there is none.
CQorString FindMostRecentSaveSlot();
// The most recently used save, remembered for the whole run (it outlives every campaign).
CQorString& MostRecentSaveName();

// Writes slot `slot`: the thumbnail and the archive of the in-progress folder go into a hidden folder, which
// is then renamed to the slot's name. Without `replaceExisting` an existing slot of that name fails the save
// at once. With it, the old slot is moved aside, the new one renamed into place and only then the old one
// deleted; if the new one cannot be put in place the old one is moved back. `onStep` (may be empty) runs
// after the folder is made and after the thumbnail, for the loading screen. True on success; on failure
// the hidden folder is removed and every slot is as it was.
bool WriteSaveSlot(const CQorString& slot, bool replaceExisting, const std::function<void()>& onStep);

// Tidies what a save interrupted by the end of the process left: an unfinished hidden folder is deleted; a
// slot that had been moved aside goes back to its name when no complete slot of that name exists, and is
// deleted otherwise. Runs before every slot write and every listing.
void RecoverInterruptedSaves();
