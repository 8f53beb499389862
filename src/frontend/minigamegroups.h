// The minigame list's mission groups, read from the 2DA "mggroups" in their list order.
//
// Record i holds mission i and the columns of row i, except that the fourteenth record holds mission 14 and
// row 14: row 13 is never listed (the data keeps a mission there that the list does not offer). There is
// one record fewer than the table has rows; a table without rows gives none.
#pragma once

#include <cstdint>
#include <vector>

class C2DA;

struct MinigameGroup
{
    int32_t nMission = 0;
    int32_t nTitleStrRef = 0;
    int32_t nDescStrRef = 0;
    // The unlock bit number.
    int32_t nGroup = 0;
    // The list position key.
    int32_t nGUISlot = 0;
};

// The groups of a loaded "mggroups" table, sorted by their list position.
std::vector<MinigameGroup> ReadMinigameGroups(const C2DA& table);
// The mission a group starts: its own, with 13 replaced by 14.
inline int32_t MissionToLaunch(const MinigameGroup& group)
{
    return group.nMission == 13 ? 14 : group.nMission;
}
