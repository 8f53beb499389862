// The house plan's layers, kept by a scan of every #include of src/: the platform layer below the base
// library, the base library below the engine and the sound layer, those below the game, and the game's
// frameworks free of their clients. A new include that crosses a layer fails here with the file and line.

#include "support/testpaths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each top folder of src/ and the library it builds into.
const std::map<std::string, std::string> kLibraryOfFolder = {
    {"platform", "platform"}, {"base", "base"},        {"scene", "engine"},  {"models", "engine"},
    {"render", "engine"},     {"sound", "sound"},      {"app", "game"},      {"objects", "game"},
    {"world", "game"},        {"creatures", "game"},   {"combat", "game"},   {"script", "game"},
    {"story", "game"},        {"gui", "game"},         {"frontend", "game"}, {"screens", "game"},
    {"minigame", "game"},     {"main.cpp", "program"},
};

// Which libraries each library may include from (itself always).
const std::map<std::string, std::set<std::string>> kAllowedLibraries = {
    {"platform", {}},
    {"base", {"platform"}},
    {"engine", {"platform", "base"}},
    {"sound", {"platform", "base"}},
    {"game", {"platform", "base", "engine", "sound"}},
    {"program", {"platform", "base", "engine", "sound", "game"}},
};

struct IncludeEdge
{
    std::string file; // relative to src/
    int line = 0;
    std::string target; // as written, relative to src/
};

std::string TopFolder(const std::string& path)
{
    const auto slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// The file named by a line of the form `#include "target"` (blanks allowed around the '#').
bool QuotedInclude(const std::string& line, std::string& target)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    const size_t open = line.find_first_not_of(" \t", at + 7);
    if (open == std::string::npos || line[open] != '"')
        return false;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    target = line.substr(open + 1, close - open - 1);
    return true;
}

std::vector<IncludeEdge> ScanIncludes(const fs::path& srcDir)
{
    std::vector<IncludeEdge> edges;
    for (const auto& entry : fs::recursive_directory_iterator(srcDir))
    {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        while (std::getline(in, text))
        {
            ++line;
            std::string target;
            if (QuotedInclude(text, target))
                edges.push_back({fs::relative(entry.path(), srcDir).generic_string(), line, target});
        }
    }
    return edges;
}

std::string Describe(const IncludeEdge& edge)
{
    return edge.file + ":" + std::to_string(edge.line) + " includes \"" + edge.target + "\"";
}

class LayeringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Edges = ScanIncludes(fs::path(vesktest::SourceDir()) / "src");
        ASSERT_GT(m_Edges.size(), 100u) << "the scan found no sources";
    }
    std::vector<IncludeEdge> m_Edges;
};

} // namespace

TEST_F(LayeringTest, EveryIncludeStaysInsideItsLibraryOrPointsDown)
{
    for (const auto& edge : m_Edges)
    {
        // A relative include without a folder names a file beside the includer.
        if (edge.target.find('/') == std::string::npos)
            continue;
        const auto from = kLibraryOfFolder.find(TopFolder(edge.file));
        const auto to = kLibraryOfFolder.find(TopFolder(edge.target));
        ASSERT_NE(from, kLibraryOfFolder.end()) << edge.file << " lies in a folder the layers do not name";
        if (to == kLibraryOfFolder.end())
            continue; // a system or third-party header written with quotes
        if (from->second == to->second)
            continue;
        EXPECT_TRUE(kAllowedLibraries.at(from->second).count(to->second)) << Describe(edge);
    }
}

TEST_F(LayeringTest, OnlyTheApplicationShellIncludesItsOwnHeaders)
{
    for (const auto& edge : m_Edges)
    {
        const std::string from = TopFolder(edge.file);
        if (TopFolder(edge.target) == "app" && from != "app")
        {
            EXPECT_EQ(edge.file + " -> " + edge.target, "main.cpp -> app/entry.h") << Describe(edge);
        }
    }
}

TEST_F(LayeringTest, FrameworksDoNotNameTheirClients)
{
    // The GUI framework is filled by the screens' registrations; the script machine's core by the
    // command themes.
    const std::set<std::string> kScriptCore = {"script/virtualmachine.h", "script/virtualmachine.cpp",
                                               "script/scriptcommandtable.h",
                                               "script/scriptcommandtable.cpp"};
    for (const auto& edge : m_Edges)
    {
        const std::string from = TopFolder(edge.file);
        const std::string to = TopFolder(edge.target);
        if (from == "gui")
        {
            EXPECT_TRUE(to != "frontend" && to != "screens") << Describe(edge);
        }
        if (kScriptCore.count(edge.file) && edge.target.find('/') != std::string::npos)
        {
            EXPECT_TRUE(to == "script" || to == "base" || to == "platform") << Describe(edge);
        }
        if (kScriptCore.count(edge.file) && to == "script")
        {
            EXPECT_TRUE(edge.target.rfind("script/commands", 0) != 0) << Describe(edge);
        }
    }
}
