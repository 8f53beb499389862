/*
 * Turns a score board into a GFF file and back, with "Name" and "Score" fields under one top-level
 * list. Load checks the name, tries the scratch file, turns to the game resource only when that
 * file could not be opened, then sorts what it read and appends it to m_aEntries. Save checks the
 * name too and writes m_aEntries as they stand, without sorting. Because Load appends, loading
 * twice into one object without Clear in between doubles the entries.
 */
#include "screens/scoreboard.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "base/resref.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace
{
// The resource type of ".gff" files.
constexpr uint16_t kScoreBoardResType = 2037;

// "SCRATCH:\<name>", without the extension the writer adds.
CQorString ScoreBoardAlias(const CQorString& name)
{
    CQorString alias;
    alias.Format("SCRATCH:\\%s", name.CStr());
    return alias;
}

// Reads the entries of a parsed board; false without the top-level struct or the list.
bool ReadScoreEntries(const CResGFF& gff, std::vector<CScoreBoard::Entry>& out)
{
    CResStruct top;
    CResList list;
    if (!gff.HasHeader() || gff.GetTopLevelStruct(&top) == 0 || gff.GetListField(&list, &top, "ScoreBoard") == 0)
        return false;
    for (CResListElement element : CResListElements(gff, &top, "ScoreBoard"))
    {
        // An invalid element is skipped, not treated as a failure, so the board can come out
        // shorter than the list.
        if (!element.IsValid())
            continue;
        CScoreBoard::Entry entry;
        entry.m_Name = gff.ReadFieldLocString(&element, "Name", nullptr, CQorLocString());
        entry.m_nScore = gff.ReadFieldInt(&element, "Score", nullptr, 0);
        out.push_back(entry);
    }
    return true;
}
} // namespace

bool CScoreBoard::IsSafeName(const CQorString& name)
{
    const char* text = name.CStr();
    if (text == nullptr || text[0] == 0 || std::strlen(text) > kMaxNameLength)
        return false;
    for (const char* c = text; *c != 0; ++c)
    {
        // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can
        // be. Dots, slashes and colons fail here, so a name cannot carry a path of its own.
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-')
            return false;
    }
    return true;
}

int CScoreBoard::Load(const CQorString& name, int32_t ascending)
{
    // Set before the name check, so IsAscending reports the requested order even after a failed
    // load.
    m_bAscending = ascending;
    if (!IsSafeName(name))
    {
        QOR_WARNING_F("Score board name \"%s\" refused", name.CStr());
        return 0;
    }
    // Entries gather here first, so a failure part way leaves m_aEntries untouched.
    std::vector<Entry> entries;
    CQorString path;
    CQorString alias = ScoreBoardAlias(name);
    alias += CQorString(".gff");
    CResGFF file;
    const int32_t read = g_pQorBase != nullptr &&
                                 g_pQorBase->GetAliasList()->ResolveFileName(alias, kResTypeInvalid, path)
                             ? file.GetFileData(path)
                             : int32_t(GFF_FILEDATA_OPEN_FAILED);
    if (read != GFF_FILEDATA_OPEN_FAILED)
    {
        // A scratch board that is there but unreadable is a bad board, not a missing one: the default is
        // not put in its place.
        if (read != GFF_FILEDATA_OK || std::memcmp(file.GetHeader().m_sFileType, "GFF ", 4) != 0 ||
            !ReadScoreEntries(file, entries))
            return 0;
    }
    else
    {
        const CResGFF gff(kScoreBoardResType, CQorString("GFF "), CResRef(name.CStr()));
        if (!gff.IsLoaded() || !ReadScoreEntries(gff, entries))
            return 0;
    }
    // Only the new entries are sorted. A board holding 5 and 40 that loads 30, 10, 20 ascending
    // ends as 5, 40, 10, 20, 30.
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        return ascending != 0 ? a.m_nScore < b.m_nScore : a.m_nScore > b.m_nScore;
    });
    m_aEntries.insert(m_aEntries.end(), entries.begin(), entries.end());
    return 1;
}

int CScoreBoard::Save(const CQorString& name) const
{
    if (!IsSafeName(name))
    {
        QOR_WARNING_F("Score board name \"%s\" refused", name.CStr());
        return 0;
    }
    CResGFF gff;
    CResStruct top;
    if (gff.CreateNew(&top, CQorString("GFF ")) == 0)
        return 0;
    CResList list;
    if (gff.AddListField(&list, &top, "ScoreBoard") == 0)
        return 0;
    for (const Entry& entry : m_aEntries)
    {
        CResStruct element;
        // A failure returns before WriteToFile, so a partly built list never reaches the disk.
        if (gff.AddListElement(&element, &list, 0) == 0 || gff.WriteFieldLocString(&element, entry.m_Name, "Name") == 0 ||
            gff.WriteFieldInt(&element, entry.m_nScore, "Score") == 0)
            return 0;
    }
    // The writer builds the whole file image first and renames it over the old file only when complete.
    return gff.WriteToFile(ScoreBoardAlias(name), kScoreBoardResType);
}

int32_t CScoreBoard::FindRank(int32_t score) const
{
    const int32_t count = int32_t(m_aEntries.size());
    for (int32_t i = 0; i < count; ++i)
    {
        // On 10, 20, 30 a score of 20 gives 0 + 1 = 1, 5 gives 0 and 31 gives -1.
        if (m_aEntries[size_t(i)].m_nScore >= score)
            return i;
    }
    return -1;
}
