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
    // Managed labels only: the id their owner removes them by.
    uint32_t id = 0;
};

// Ids handed out to managed labels; 0 is never one.
uint32_t g_nNextManagedFloatyId = 1;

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
    TransientList().push_back({objectId, floatyRow, strRef, 0.0f, 0});
}

int GetFloatyCount()
{
    return static_cast<int>(TransientList().size() + ManagedList().size());
}

int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    const uint32_t id = g_nNextManagedFloatyId++;
    if (g_nNextManagedFloatyId == 0 || g_nNextManagedFloatyId == 0xFFFFFFFFu)
        g_nNextManagedFloatyId = 1;
    ManagedList().push_back({objectId, floatyRow, strRef, 0.0f, id});
    return int32_t(id);
}

void RemoveManagedFloaty(uint32_t floatyId, uint32_t ownerId)
{
    auto& managed = ManagedList();
    managed.erase(std::remove_if(managed.begin(), managed.end(),
                                 [&](const FloatyLabel& label) {
                                     return label.id == floatyId &&
                                            (ownerId == 0xFFFFFFFFu || label.objectId == ownerId);
                                 }),
                  managed.end());
}

int GetManagedFloatyCount()
{
    return static_cast<int>(ManagedList().size());
}
