// CQorAliasList: the table of alias names ("SAVE", "LOGS", "OVERRIDE4", ...) and their folders.
//
// Every file name in the program is an alias path, "ALIAS:rest\of\path"; the list turns it into a path
// relative to the working folder (or absolute, for aliases registered with an absolute folder). Aliases
// are added at start-up and never removed. The base services object owns the one list.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CQorAliasList
{
public:
    CQorAliasList();
    ~CQorAliasList();

    CQorAliasList(const CQorAliasList&) = delete;
    CQorAliasList& operator=(const CQorAliasList&) = delete;

    // Adds an alias; an empty path adds nothing. Names are stored upper-cased, folders get a trailing
    // backslash. An alias of an existing name goes after the older one, so the older stays in force.
    void AddAlias(const CQorString& name, const CQorString& path);

    // The folder of an alias; length 0 compares the whole name. Only the first `length` characters are
    // compared, so a requested name finds any alias that begins with it ("OVERRIDE" finds "OVERRIDE4").
    // Unknown or empty names give the default path, which is empty (relative to the working folder).
    const CQorString& GetAliasPath(const CQorString& name, int length = 0) const;

    // Turns an alias path into a file-system path, appending the extension of `resType` unless it is
    // 0xFFFF. A name without alias, or one whose rest would leave the alias folder, resolves to "" (so
    // opening it fails cleanly).
    CQorString ResolveFileName(const CQorString& name, uint16_t resType) const;

    // The same, telling a refused name (false, `out` empty) from one that legitimately resolves to ""
    // ("HD0:" is the working folder itself). Folder listings need the difference.
    bool ResolveFileName(const CQorString& name, uint16_t resType, CQorString& out) const;

private:
    struct Node
    {
        CQorString m_sName;
        CQorString m_sPath;
        Node* m_pNext = nullptr;
        Node* m_pPrev = nullptr;
    };

    Node* m_pFirst = nullptr;
    CQorString m_sDefaultPath;
};

// True for a name that can be written inside a folder as one file, such as a record of a save archive
// unpacked into the in-progress folder: one plain file name, not beginning with ".", without "..", folder
// separators or a drive colon, and without control characters.
bool IsSafeArchiveRecordName(const char* name);
