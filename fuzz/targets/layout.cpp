// Area layout texts (3000 "lyt") as the area loader and the shooter minigame read them: a loose resource
// named and demanded by the layout, its four counted lists parsed. A layout that reads is written again as
// text and must read back with the same names and positions.
#include "support/fuzzenv.h"

#include "base/layout.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Nine significant digits are enough to bring a float back to exactly the same value, so a
// position survives being written, parsed and printed again.
std::string Line(const char* name, const Vector& at)
{
    char line[160];
    std::snprintf(line, sizeof(line), "%s %.9g %.9g %.9g\n", name, double(at.x), double(at.y), double(at.z));
    return line;
}

// Names with blanks or line breaks cannot be written back as one word.
bool Writable(const char* name)
{
    // An empty name is refused as well: its line would start with the first coordinate, which
    // would then stand where the name belongs.
    return *name && std::strpbrk(name, " \t\r\n") == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz", "lyt", data, size);
    // The text is built while the layout is parsed and later serves as the expected result, so its
    // sections must be in the same order as in the second pass below.
    std::string text = "beginlayout\n";
    {
        CLayout layout;
        if (!layout.LoadLayout(CQorString("fuzz")))
            return 0;
        text += "roomcount " + std::to_string(layout.m_nRoomCount) + "\n";
        for (int32_t i = 0; i < layout.m_nRoomCount; ++i)
        {
            // One name that cannot be written ends the run without a failure, because a layout
            // missing that entry could not be compared.
            if (!Writable(layout.GetRoomName(i).GetTerminated().m_sName))
                return 0;
            text += Line(layout.GetRoomName(i).GetTerminated().m_sName, layout.GetRoomPosition(i));
        }
        text += "trackcount " + std::to_string(layout.m_nTrackCount) + "\n";
        for (int32_t i = 0; i < layout.m_nTrackCount; ++i)
        {
            if (!Writable(layout.m_pTrackNames[size_t(i)].GetTerminated().m_sName))
                return 0;
            text += Line(layout.m_pTrackNames[size_t(i)].GetTerminated().m_sName, layout.m_pTrackPositions[size_t(i)]);
        }
        text += "obstaclecount " + std::to_string(layout.m_nObstacleCount) + "\n";
        for (int32_t i = 0; i < layout.m_nObstacleCount; ++i)
        {
            if (!Writable(layout.m_pObstacleNames[size_t(i)].GetTerminated().m_sName))
                return 0;
            text += Line(layout.m_pObstacleNames[size_t(i)].GetTerminated().m_sName,
                         layout.m_pObstaclePositions[size_t(i)]);
        }
        text += "artplaceablecount " + std::to_string(layout.m_nArtPlaceableCount) + "\n";
        for (int32_t i = 0; i < layout.m_nArtPlaceableCount; ++i)
        {
            const CQorString& name = layout.m_pArtPlaceableNames[size_t(i)];
            // These names are plain strings whose length is checked, unlike the names of the other
            // three lists. The 60 characters leave room for the numbers: a float such as
            // -1.23456789e-38 takes 15, so three with their leading blanks and the line break need
            // 49.
            if (!Writable(name.CStr()) || size_t(name.GetLength()) + 60 > CLayout::kMaxLineLength)
                return 0;
            text += Line(name.CStr(), layout.m_pArtPlaceablePositions[size_t(i)]);
        }
        // The text holds its own copies of the names and numbers, so nothing below depends on this
        // layout.
        layout.Release();
    }

    veskfuzz::PutOverrideResource("fuzzagain", "lyt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    CLayout again;
    // From here on a refusal is a failure, since the text was produced above from a layout that
    // had already loaded.
    if (!again.LoadLayout(CQorString("fuzzagain")))
        veskfuzz::Fail("layout", "a written layout does not read back");
    // The second layout is printed through the same helper and in the same order, so a single
    // string comparison covers counts, names and positions. A lost, added or reordered entry
    // changes the text just as a wrong coordinate does.
    std::string reread = "beginlayout\n";
    reread += "roomcount " + std::to_string(again.m_nRoomCount) + "\n";
    for (int32_t i = 0; i < again.m_nRoomCount; ++i)
        reread += Line(again.GetRoomName(i).GetTerminated().m_sName, again.GetRoomPosition(i));
    reread += "trackcount " + std::to_string(again.m_nTrackCount) + "\n";
    for (int32_t i = 0; i < again.m_nTrackCount; ++i)
        reread += Line(again.m_pTrackNames[size_t(i)].GetTerminated().m_sName, again.m_pTrackPositions[size_t(i)]);
    reread += "obstaclecount " + std::to_string(again.m_nObstacleCount) + "\n";
    for (int32_t i = 0; i < again.m_nObstacleCount; ++i)
        reread += Line(again.m_pObstacleNames[size_t(i)].GetTerminated().m_sName,
                       again.m_pObstaclePositions[size_t(i)]);
    reread += "artplaceablecount " + std::to_string(again.m_nArtPlaceableCount) + "\n";
    for (int32_t i = 0; i < again.m_nArtPlaceableCount; ++i)
        reread += Line(again.m_pArtPlaceableNames[size_t(i)].CStr(), again.m_pArtPlaceablePositions[size_t(i)]);
    again.Release();
    if (reread != text)
        veskfuzz::Fail("layout", "a written layout reads back differently");
    return 0;
}
