#include "gui/floaty.h"

#include <algorithm>
#include <vector>

namespace
{
struct FloatyLabel
{
    uint32_t objectId;
    int32_t row;
    int32_t strRef;
    float age;
};

std::vector<FloatyLabel>& TransientList()
{
    static std::vector<FloatyLabel> list;
    return list;
}

std::vector<FloatyLabel>& ManagedList()
{
    static std::vector<FloatyLabel> list;
    return list;
}
} // namespace

void CreateFloatyLists()
{
    TransientList().clear();
    ManagedList().clear();
}

void UpdateFloaties(float frameTime)
{
    auto& transient = TransientList();
    for (FloatyLabel& label : transient)
        label.age += frameTime;
    transient.erase(std::remove_if(transient.begin(), transient.end(),
                                   [](const FloatyLabel& label) { return label.age >= kFloatyLifetime; }),
                    transient.end());
    for (FloatyLabel& label : ManagedList())
        label.age += frameTime;
}

void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    TransientList().push_back({objectId, floatyRow, strRef, 0.0f});
}

int GetFloatyCount()
{
    return static_cast<int>(TransientList().size() + ManagedList().size());
}
