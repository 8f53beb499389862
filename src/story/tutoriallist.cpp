#include "story/tutoriallist.h"

#include <vector>

namespace
{
struct SeenTutorial
{
    int32_t id;
    int32_t count;
};

std::vector<SeenTutorial>& SeenList()
{
    static std::vector<SeenTutorial> list;
    return list;
}
} // namespace

void MarkTutorialSeen(int32_t hintId)
{
    for (SeenTutorial& entry : SeenList())
        if (entry.id == hintId)
        {
            ++entry.count;
            return;
        }
    SeenList().push_back({hintId, 1});
}

int32_t GetTutorialSeenCount(int32_t hintId)
{
    for (const SeenTutorial& entry : SeenList())
        if (entry.id == hintId)
            return entry.count;
    return 0;
}

void ClearTutorialList()
{
    SeenList().clear();
}

int32_t GetTutorialListSize()
{
    return static_cast<int32_t>(SeenList().size());
}
