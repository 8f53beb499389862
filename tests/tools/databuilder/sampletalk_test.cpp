// Every text the sample game shows comes from its talk table: each string reference the built sample data
// makes (layouts, tables, dialogs, quests, blueprints, saved areas, movie subtitles) and each one the code
// asks for by a fixed number resolves to a non-empty string, so no screen shows an empty label.
#include "support/testpaths.h"

#include "base/2da.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/res.h"
#include "base/resref.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Where each string reference was found, for the failure message.
using TalkRefUses = std::map<int32_t, std::string>;

void NoteTalkRef(TalkRefUses& uses, int64_t value, const std::string& where)
{
    // -1 (and any other negative number) is "no text" everywhere the data keeps a reference.
    if (value < 0 || value > INT32_MAX)
        return;
    uses.emplace(int32_t(value), where);
}

uint32_t TalkLe32(const uint8_t* data, uint64_t size, uint64_t at, bool& ok)
{
    if (at + 4 > size)
    {
        ok = false;
        return 0;
    }
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

// The references of one GFF image: every localized string that names a talk-table entry, and every field
// labelled "STRREF" (the layouts' texts). The field array is flat, so no tree walk is needed.
bool CollectGffTalkRefs(const uint8_t* data, uint64_t size, const std::string& name, TalkRefUses& uses)
{
    if (size < 56 || std::memcmp(data + 4, "V3.2", 4) != 0)
        return false;
    bool ok = true;
    const uint32_t fieldOffset = TalkLe32(data, size, 16, ok);
    const uint32_t fieldCount = TalkLe32(data, size, 20, ok);
    const uint32_t labelOffset = TalkLe32(data, size, 24, ok);
    const uint32_t labelCount = TalkLe32(data, size, 28, ok);
    const uint32_t dataOffset = TalkLe32(data, size, 32, ok);
    for (uint32_t i = 0; ok && i < fieldCount; ++i)
    {
        const uint64_t at = uint64_t(fieldOffset) + uint64_t(i) * 12;
        const uint32_t type = TalkLe32(data, size, at, ok);
        const uint32_t label = TalkLe32(data, size, at + 4, ok);
        const uint32_t value = TalkLe32(data, size, at + 8, ok);
        if (!ok || label >= labelCount || uint64_t(labelOffset) + uint64_t(label) * 16 + 16 > size)
            return false;
        const char* text = reinterpret_cast<const char*>(data + labelOffset + uint64_t(label) * 16);
        const std::string labelText(text, strnlen(text, 16));
        const std::string where = name + " \"" + labelText + "\"";
        if (type == 18)
        {
            // A localized string: its size, then the reference (4 bytes: a reference alone).
            const uint64_t body = uint64_t(dataOffset) + value;
            const uint32_t length = TalkLe32(data, size, body, ok);
            const int32_t strRef = int32_t(TalkLe32(data, size, body + 4, ok));
            if (ok && length == 4)
                NoteTalkRef(uses, strRef, where);
        }
        else if ((type == 4 || type == 5) && labelText == "STRREF")
        {
            NoteTalkRef(uses, int32_t(value), where);
        }
    }
    return ok;
}

// Whether a 2DA column holds talk-table references: by its name, as the tables name them.
bool IsTalkRefColumn(const std::string& table, const std::string& column)
{
    static const std::regex named(
        "(.*str[r]?ef.*|.*srtref.*|name|desc|description|statdesc|title[0-9]*|message|text)",
        std::regex::icase);
    if (table == "hintsgeneral")
        return true; // one column of hints per chapter
    if (table == "stringtokens")
        return column == "NoPlayer" || column == "Neutral" || column == "Female";
    return std::regex_match(column, named);
}

std::string TalkLower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SampleTalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = vesktest::GameDataDir();
        ASSERT_TRUE(fs::exists(fs::path(m_game) / "CHITIN.key")) << "the build writes the sample data";
        // The install folder is "HD0:", the working folder; it is only read.
        m_previous = fs::current_path();
        fs::current_path(m_game);
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = std::make_unique<CQorBase>(nullptr);
        g_pQorBase = m_pBase.get();
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDROOT", (m_game + "/English").c_str());
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDOVERRIDE", (m_game + "/English/Override").c_str());
        m_pResMan = std::make_unique<CQorResMan>();
        g_pResMan = m_pResMan.get();
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
        ASSERT_EQ(m_pResMan->AddDirectory("LOCALIZEDOVERRIDE:"), 1);
        ASSERT_EQ(m_pResMan->AddKeyFile("HD0:CHITIN"), 1);
        // Every archive the build wrote, as the game mounts them while it plays (areas as they load).
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(m_game) / "Data"))
        {
            const std::string extension = TalkLower(entry.path().extension().string());
            std::string alias = "HD0:" + fs::relative(entry.path(), m_game).replace_extension().string();
            for (char& c : alias)
                c = c == '/' ? '\\' : c;
            if (extension == ".rim")
            {
                EXPECT_EQ(m_pResMan->AddResourceImage(alias.c_str(), 0, 1), 1) << alias;
            }
            else if (extension == ".mod")
            {
                EXPECT_EQ(m_pResMan->AddEncapsulatedFile(alias.c_str(), RESMAN_CAPSULE_AFTER_IMAGES), 1)
                    << alias;
            }
        }
        ASSERT_TRUE(m_talk.Load("LOCALIZEDROOT:dialog"));
    }
    void TearDown() override
    {
        m_pResMan.reset();
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        m_pBase.reset();
        SetPhysicalMemoryOverride(0);
        fs::current_path(m_previous);
    }

    // The bytes of a built resource, or empty when the sample data does not ship it.
    std::string BuiltBytes(const std::string& name, uint16_t type)
    {
        if (!m_pResMan->Exists(CResRef(name.c_str()), type))
            return {};
        CRes* res = new CRes;
        m_pResMan->SetResObject(CResRef(name.c_str()), type, res);
        std::string bytes;
        if (const void* data = m_pResMan->Demand(res))
            bytes.assign(static_cast<const char*>(data), res->GetSize());
        m_pResMan->Release(res);
        if (m_pResMan->ReleaseResObject(res) == 0)
            delete res;
        return bytes;
    }

    // The references of every table the sample ships, in the columns that hold texts.
    void CollectTableStrRefs(TalkRefUses& uses)
    {
        std::set<std::string> seen;
        for (const auto& entry : fs::recursive_directory_iterator(vesktest::ContentDir()))
        {
            const std::string file = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() != ".2da")
                continue;
            const std::string name = file.substr(0, file.size() - 4);
            if (!seen.insert(TalkLower(name)).second ||
                !m_pResMan->Exists(CResRef(name.c_str()), RESTYPE_2DA))
                continue;
            C2DA table(CResRef(name.c_str()), 0);
            ASSERT_TRUE(table.Load2DArray()) << name;
            ++m_nTables;
            for (int32_t column = 0; column < table.GetColumnCount(); ++column)
            {
                CQorString header;
                table.GetColumnLabel(column, header);
                if (!IsTalkRefColumn(TalkLower(name), header.CStr()))
                    continue;
                // A column of words ("Name" of the surfaces, say) is not one of references.
                std::vector<std::pair<int32_t, int32_t>> cells;
                bool numbers = true;
                for (int32_t row = 0; row < table.GetRowCount() && numbers; ++row)
                {
                    CQorString cell;
                    if (!table.GetCellString(row, column, cell) || cell.IsEmpty() || cell == "****")
                        continue;
                    char* end = nullptr;
                    const long value = std::strtol(cell.CStr(), &end, 10);
                    numbers = end != nullptr && *end == '\0';
                    cells.emplace_back(row, int32_t(value));
                }
                if (!numbers)
                    continue;
                for (const auto& [row, value] : cells)
                    NoteTalkRef(uses, value,
                                name + ".2da \"" + header.CStr() + "\" row " + std::to_string(row));
            }
        }
    }

    // The references of every structured resource the sample ships.
    void CollectGffStrRefs(TalkRefUses& uses)
    {
        // Sources of these endings are made into other formats.
        static const std::set<std::string> notGff = {"tga", "mdl", "wok", "hex", "pwk", "font", "movie"};
        for (const auto& entry : fs::recursive_directory_iterator(vesktest::ContentDir()))
        {
            const std::string file = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() != ".json")
                continue;
            const std::string stem = file.substr(0, file.size() - 5);
            const size_t dot = stem.rfind('.');
            if (dot == std::string::npos || notGff.count(TalkLower(stem.substr(dot + 1))) != 0)
                continue;
            const std::string name = stem.substr(0, dot);
            const uint16_t type = ResTypeFromExtension(CQorString(stem.substr(dot + 1).c_str()));
            const std::string bytes = BuiltBytes(name, type);
            if (bytes.empty())
                continue;
            if (::CollectGffTalkRefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file,
                                     uses))
                ++m_nStructures;
        }
    }

    std::string m_game;
    fs::path m_previous;
    std::unique_ptr<CQorBase> m_pBase;
    std::unique_ptr<CQorResMan> m_pResMan;
    CQorTlkTable m_talk;
    int m_nTables = 0;
    int m_nStructures = 0;
};

TEST_F(SampleTalkTest, EveryStrRefTheSampleDataMakesHasAText)
{
    TalkRefUses uses;
    CollectTableStrRefs(uses);
    CollectGffStrRefs(uses);
    // The walk reached the data: layouts, tables, dialogs, quests and blueprints are many.
    EXPECT_GT(m_nTables, 80);
    EXPECT_GT(m_nStructures, 100);
    EXPECT_GT(uses.size(), 200u);
    for (const auto& [strRef, where] : uses)
    {
        CQorTlkResult result;
        m_talk.SetGender(0);
        const bool fetched = m_talk.Fetch(strRef, result, 0, 0);
        EXPECT_TRUE(fetched && !result.m_sText.IsEmpty()) << strRef << " of " << where;
    }
}

TEST_F(SampleTalkTest, EveryStrRefTheCodeAsksForByNumberHasAText)
{
    // Named constants of the form kSomethingStrRef = 1234 (or kStrRefSomething), and tables named
    // kSomethingStrRefs; column numbers that carry the word are not references.
    const std::regex constant(R"(\b(k\w*Str[Rr]ef\w*)\s*=\s*(\d+)\s*;)");
    const std::regex tableStart(R"(\b(k\w*StrRefs)\[[^\]]*\]\s*=)");
    const std::regex number(R"(\b(\d+)\b)");
    TalkRefUses uses;
    for (const auto& entry : fs::recursive_directory_iterator(vesktest::SourceDir() + "/src"))
    {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        std::string table; // the name of a table of references whose values are being read
        while (std::getline(in, line))
        {
            const std::string where = entry.path().filename().string() + " ";
            // Tables of references: kSomethingStrRefs[...] = { 1, 2, ... };
            if (table.empty() && line.find("StrRefs[") != std::string::npos &&
                std::regex_search(line, match, tableStart))
                table = match[1];
            if (!table.empty())
            {
                const size_t open = line.find('{');
                const std::string values = line.substr(open == std::string::npos ? 0 : open);
                for (std::sregex_iterator it(values.begin(), values.end(), number), end; it != end; ++it)
                    NoteTalkRef(uses, std::stoll((*it)[1]), where + table);
                if (line.find('}') != std::string::npos)
                    table.clear();
                continue;
            }
            // The pattern runs only on the few lines that can match.
            if (line.find("Ref") == std::string::npos || !std::regex_search(line, match, constant))
                continue;
            const std::string name = match[1];
            if (name.find("Column") == std::string::npos)
                NoteTalkRef(uses, std::stoll(match[2]), where + name);
        }
    }
    EXPECT_GT(uses.size(), 150u) << "the walk found the constants";
    for (const auto& [strRef, where] : uses)
    {
        CQorTlkResult result;
        m_talk.SetGender(0);
        const bool fetched = m_talk.Fetch(strRef, result, 0, 0);
        EXPECT_TRUE(fetched && !result.m_sText.IsEmpty()) << strRef << " of " << where;
    }
}

} // namespace
