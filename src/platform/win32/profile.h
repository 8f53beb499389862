// Profile (ini) files and the registry of the Windows platform layer.
//
// The profile functions follow the Windows semantics the game relies on: sections and keys compare
// without regard to case, values are trimmed of blanks (and of one pair of enclosing quotes), reads of a
// missing key give the default, and writes create the file, the section and the key as needed while
// keeping every other line of the file as it was.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

// With a null section the result lists the section names, with a null key the key names of the
// section, each NUL-terminated with a second NUL at the end. Returns the characters copied, not
// counting the terminator; a value longer than the buffer is cut to size - 1 characters.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// Leading blanks, an optional sign and decimal digits; any other text reads as 0.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A null value deletes the key, a null key deletes the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// One key of WritePrivateProfileChanges.
struct ProfileKeyValue
{
    LPCSTR section;
    LPCSTR key;
    LPCSTR value;
};
// This layer's own batch write for a settings store that writes many keys back at once: in order, each key
// whose value does not already read as `value` is set as WritePrivateProfileStringA sets it (a later entry
// sees the earlier ones). The file is read once and replaced at most once, and not at all when every key
// already reads so. An entry with a null name or value, or a line break, is left out and makes the result
// FALSE (the other keys are still written); FALSE too when the file cannot be read or replaced.
BOOL WritePrivateProfileChanges(const ProfileKeyValue* entries, size_t count, LPCSTR fileName);

// The registry: the game opens one key of its own and never reads or writes it. Opening succeeds
// without touching anything, so no access right is needed.
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(0x80000002)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(0x80000001)))
enum : DWORD
{
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD desired, HKEY* result);
LONG RegCloseKey(HKEY key);
