// The save archive "save.sac" of a save slot, and the in-progress folder it is packed from and unpacked into.
//
// An archive is a flat run of little-endian 32-bit values and bytes: the file count, then for each file its
// name length (counting the name's NUL), the name with its NUL, the data length and the data. There is no
// header, version or checksum. The running game keeps its state as loose files in the in-progress folder
// "SCRATCH:INPROGRESS"; a slot holds that folder packed into one archive.
//
// Saved games are shared between players, so an archive is untrusted input: unpacking checks every length
// against the file and writes only plain file names, inside the in-progress folder.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>

// Results of ExtractSaveGameArchive.
enum : int
{
    SAVEARCHIVE_OK = 0,
    // An output file could not be created.
    SAVEARCHIVE_CANNOT_CREATE = 1,
    // The archive could not be opened, a read came up short, or a record is malformed or unsafe.
    SAVEARCHIVE_CANNOT_READ = 3,
    // An old working file could not be deleted, or a write came up short.
    SAVEARCHIVE_CANNOT_WRITE = 4,
};

// The in-progress folder: its name under "SCRATCH:" and its alias path with the trailing backslash.
constexpr const char* kInProgressFolderName = "INPROGRESS";
constexpr const char* kInProgressAliasFolder = "SCRATCH:\\INPROGRESS\\";
// The archive's file name inside a slot folder.
constexpr const char* kSaveArchiveFileName = "save.sac";

// Unpacks the slot's archive "SAVE:<slot>\save.sac". With `unpack` 1 the in-progress folder is created,
// emptied and the files are written into it (a file already holding its record's bytes is kept rather than
// written again); with 0 the archive is only read through and checked. A bad record leaves the records
// before it unpacked. One of the SAVEARCHIVE_* results; a slot name that would leave the save folder gives 3.
int ExtractSaveGameArchive(const CQorString& slotName, int unpack);
// The same for an archive named by any alias path.
int ExtractSaveArchiveFile(const CQorString& archiveAliasPath, int unpack);

// Packs every file of the in-progress folder whose name does not begin with "." into a new archive at an
// alias path, in the folder listing's order. True when the whole archive was written; on failure a file
// that was there before stays as it was.
bool PackInProgressFolder(const CQorString& archiveAliasPath);

// Creates the in-progress folder when it is missing and deletes every entry whose name does not begin
// with "."; false at the first deletion that fails (entries already deleted stay deleted).
bool EmptyInProgressFolder();

// The in-progress folder's path with a trailing separator, in the form the platform's file functions take
// (backslashes, resolved by them); false when it cannot be resolved.
bool ResolveInProgressFolder(CQorString& out);
