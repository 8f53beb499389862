// The save archive of a save slot ("SAVE:<slot>\save.sac").
//
// Holds so far only the check that a slot's archive can be opened; reading its records into the
// in-progress folder and writing archives come with the saved-game code.
#pragma once

#include "base/qorstring.h"

// Results of ExtractSaveGameArchive.
enum : int
{
    SAVEARCHIVE_OK = 0,
    SAVEARCHIVE_CANNOT_CREATE = 1,
    SAVEARCHIVE_CANNOT_READ = 3,
    SAVEARCHIVE_CANNOT_WRITE = 4,
};

// Unpacks the slot's archive into the in-progress folder ("SCRATCH:INPROGRESS"); with `unpack` 0 the
// archive is only read through and checked. 0 on success, 3 when the archive cannot be opened.
// Until the record reader exists this only opens the archive: nothing is written, and a slot name that
// would leave the save folder is refused with 3.
int ExtractSaveGameArchive(const CQorString& slotName, int unpack);
