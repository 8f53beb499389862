#include "base/qoraliaslist.h"

#include "base/qorbase.h"
#include "base/qordebug.h"

#include <cctype>
#include <cstring>

namespace
{

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The rest of an alias path comes from data and saved games, so it must stay inside the alias folder:
// no leading separator, no drive letter and no ".." component.
bool IsRestInsideFolder(const char* rest)
{
    if (IsSeparator(rest[0]))
        return false;
    if (std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':')
        return false;
    const char* component = rest;
    for (const char* p = rest;; ++p)
    {
        if (*p == '\0' || IsSeparator(*p))
        {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*p == '\0')
                break;
            component = p + 1;
        }
    }
    return true;
}

} // namespace

CQorAliasList::CQorAliasList() = default;

CQorAliasList::~CQorAliasList()
{
    Node* node = m_pFirst;
    while (node)
    {
        Node* next = node->m_pNext;
        delete node;
        node = next;
    }
}

void CQorAliasList::AddAlias(const CQorString& name, const CQorString& path)
{
    if (path.IsEmpty())
        return;

    Node* node = new Node;
    node->m_sName = name.UpperCase();
    node->m_sPath = path;
    if (path.GetChar(path.GetLength() - 1) != '\\')
        node->m_sPath += CQorString("\\");

    // Ascending by name; an equal name goes after the existing ones, so lookups keep finding the older.
    Node* prev = nullptr;
    Node* at = m_pFirst;
    while (at && !(at->m_sName > node->m_sName))
    {
        prev = at;
        at = at->m_pNext;
    }
    node->m_pPrev = prev;
    node->m_pNext = at;
    if (at)
        at->m_pPrev = node;
    if (prev)
        prev->m_pNext = node;
    else
        m_pFirst = node;
}

const CQorString& CQorAliasList::GetAliasPath(const CQorString& name, int length) const
{
    if (name.IsEmpty())
        return m_sDefaultPath;
    if (length == 0)
        length = name.GetLength();
    // Only `length` characters are compared: the resource manager's "OVERRIDE:" relies on reaching
    // "OVERRIDE4" this way, so the prefix match is kept on purpose.
    for (const Node* node = m_pFirst; node; node = node->m_pNext)
    {
        if (node->m_sName.CompareNoCaseN(name, length))
            return node->m_sPath;
    }
    return m_sDefaultPath;
}

CQorString CQorAliasList::ResolveFileName(const CQorString& name, uint16_t resType) const
{
    CQorString out;
    ResolveFileName(name, resType, out);
    return out;
}

bool CQorAliasList::ResolveFileName(const CQorString& name, uint16_t resType, CQorString& out) const
{
    out = "";
    const int colon = name.FindChar(':');
    if (colon <= 0)
    {
        QOR_WARNING("CQorFile::CQorFile() Filename passed does not contain an alias.");
        return false;
    }
    if (colon == 1)
    {
        // A drive letter: reported, then treated as a one-letter alias, which no folder is registered
        // under, so the path stays relative to the working folder.
        QOR_ASSERT("CQorFile::CQorFile() Hard-coded path names are not allowed; use an alias path.");
    }

    const CQorString& folder = GetAliasPath(name, colon);
    const char* rest = name.CStr() + colon + 1;
    if (*rest == '\\')
        ++rest;
    if (!IsRestInsideFolder(rest))
    {
        QOR_WARNING("CQorAliasList::ResolveFileName() Path leaves its alias folder; refused.");
        return false;
    }

    CQorString extension;
    if (g_pQorBase)
        extension = g_pQorBase->GetResTypeExtension(resType);
    if (!extension.IsEmpty())
        out.Format("%s%s.%s", folder.CStr(), rest, extension.CStr());
    else
        out.Format("%s%s", folder.CStr(), rest);
    return true;
}

bool IsSafeArchiveRecordName(const char* name)
{
    if (!name || name[0] == '\0' || name[0] == '.')
        return false;
    if (std::strstr(name, "..") != nullptr)
        return false;
    for (const char* c = name; *c; ++c)
    {
        if (*c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    }
    return true;
}
