// CLayout: an area's layout text (3000 "lyt"): the names and positions of its rooms, tracks, obstacles
// and art placeables, read for the area loader and the shooter minigame.
//
// The text: any lines up to "beginlayout", then for each list in the order rooms, tracks, obstacles,
// art placeables a count line ("roomcount 3", "trackcount 0", "obstaclecount 0",
// "artplaceablecount 0") followed by that many "name x y z" lines.
#pragma once

#include "base/qorresholder.h"
#include "base/qorstring.h"
#include "base/resbody.h"
#include "base/resref.h"
#include "base/vectormath.h"

#include <cstdint>
#include <vector>

class CLayout : public CQorResHolder<CResLYT, RESTYPE_LYT>
{
public:
    // Longest line read at once; longer lines are split after this many characters.
    static constexpr int32_t kMaxLineLength = 511;

    CLayout() = default;
    // Releases the kept demand and frees the lists.
    ~CLayout() override;

    // Names and demands the layout and reads it; true when every list was read, and the demand is then
    // kept until Release. Any error leaves the lists empty, releases the resource and warns
    // "Error reading layout file <name>."
    bool LoadLayout(const CQorString& name);
    // Gives up the demand a successful load kept.
    void Release();
    // Frees all lists and zeroes the counts.
    void FreeData();

    // No range check: callers stay below the count.
    int32_t GetRoomCount() const { return m_nRoomCount; }
    const CResRef& GetRoomName(int32_t index) const { return m_pRoomNames[size_t(index)]; }
    const Vector& GetRoomPosition(int32_t index) const { return m_pRoomPositions[size_t(index)]; }

    int32_t m_nRoomCount = 0;
    int32_t m_nTrackCount = 0;
    int32_t m_nObstacleCount = 0;
    int32_t m_nArtPlaceableCount = 0;
    std::vector<CResRef> m_pRoomNames;
    std::vector<Vector> m_pRoomPositions;
    std::vector<CResRef> m_pTrackNames;
    std::vector<Vector> m_pTrackPositions;
    std::vector<CResRef> m_pObstacleNames;
    std::vector<Vector> m_pObstaclePositions;
    // Art-placeable names keep their full text.
    std::vector<CQorString> m_pArtPlaceableNames;
    std::vector<Vector> m_pArtPlaceablePositions;
    // Always the identity; the text carries no orientation.
    std::vector<Quaternion> m_pArtPlaceableOrientations;
    int32_t m_bDemanded = 0;

private:
    bool ParseLayout(const char* text, const char* end);
};

// Copies at most limit − 1 characters of the line at *cursor (up to a NUL, LF or CR, or `end`) into
// `buffer` and terminates it; false when nothing was copied (the cursor then stays put). Otherwise the
// cursor moves past the copied characters and every line break that follows.
bool ReadLayoutLine(int32_t limit, const char** cursor, const char* end, char* buffer);
