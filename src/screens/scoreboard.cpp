#include "screens/scoreboard.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/resref.h"
#include "base/qordebug.h"
#include "base/resgff.h"

#include <algorithm>
#include <cstring>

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
} // namespace

bool CScoreBoard::IsSafeName(const CQorString& name)
{
    const char* text = name.CStr();
    return text != nullptr && text[0] != 0 && std::strpbrk(text, "/\\:") == nullptr &&
           std::strstr(text, "..") == nullptr;
}

int CScoreBoard::Load(const CQorString& name, int32_t rankFromTop)
{
    m_aEntries.clear();
    m_bRankFromTop = rankFromTop;
    if (!IsSafeName(name))
    {
        QOR_WARNING_F("Score board name \"%s\" refused", name.CStr());
        return 0;
    }
    CQorString path;
    CQorString alias = ScoreBoardAlias(name);
    alias += CQorString(".gff");
    CResGFF gff;
    if (g_pQorBase == nullptr ||
        !g_pQorBase->GetAliasList()->ResolveFileName(alias, kResTypeInvalid, path) ||
        gff.GetFileData(path) != GFF_FILEDATA_OK)
        return 0;
    CResStruct top;
    if (gff.GetTopLevelStruct(&top) == 0)
        return 0;
    for (CResListElement element : CResListElements(gff, &top, "ScoreBoard"))
    {
        if (!element.IsValid())
            continue;
        Entry entry;
        entry.m_Name = gff.ReadFieldLocString(&element, "Name", nullptr, CQorLocString());
        entry.m_nScore = gff.ReadFieldInt(&element, "Score", nullptr, 0);
        m_aEntries.push_back(entry);
    }
    std::stable_sort(m_aEntries.begin(), m_aEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.m_nScore > b.m_nScore; });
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
    gff.AddListField(&list, &top, "ScoreBoard");
    for (const Entry& entry : m_aEntries)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldLocString(&element, entry.m_Name, "Name");
        gff.WriteFieldInt(&element, entry.m_nScore, "Score");
    }
    return gff.WriteToFile(ScoreBoardAlias(name), kScoreBoardResType);
}

int32_t CScoreBoard::FindRank(int32_t score) const
{
    const int32_t count = int32_t(m_aEntries.size());
    if (m_bRankFromTop != 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (m_aEntries[size_t(i)].m_nScore >= score)
                return i;
        }
        return -1;
    }
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (m_aEntries[size_t(i)].m_nScore >= score)
            return i;
    }
    return -1;
}
