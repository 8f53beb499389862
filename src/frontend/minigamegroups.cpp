#include "frontend/minigamegroups.h"

#include "base/2da.h"

#include <algorithm>

std::vector<MinigameGroup> ReadMinigameGroups(const C2DA& table)
{
    std::vector<MinigameGroup> groups;
    // One record fewer than rows; an empty table lists nothing rather than a negative count.
    const int32_t count = std::max(0, table.GetRowCount() - 1);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t row = i == 13 ? 14 : i;
        MinigameGroup group;
        group.nMission = row;
        table.GetInt(row, C2DALabel("TitleStrRef"), group.nTitleStrRef);
        table.GetInt(row, C2DALabel("DescStrRef"), group.nDescStrRef);
        table.GetInt(row, C2DALabel("Group"), group.nGroup);
        table.GetInt(row, C2DALabel("GUISlot"), group.nGUISlot);
        groups.push_back(group);
    }
    // Equal slots keep no promised order, as the list never relied on one.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const MinigameGroup& a, const MinigameGroup& b) { return a.nGUISlot < b.nGUISlot; });
    return groups;
}
