#include "gui/floaty.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct FloatyLabel
{
    uint32_t objectId = 0;
    int32_t row = -1;
    int32_t strRef = -1;
    float age = 0.0f;
    // Managed labels only: the id their owner removes them by.
    uint32_t id = 0;
    // Image labels only: the image resource, its size and anchor.
    std::string image;
    float size[2] = {0.0f, 0.0f};
    float anchor[2] = {0.0f, 0.0f};
    // Bar labels only.
    bool isBar = false;
    CFloatyBarParams bar;
};

FloatyLabel MakeLabel(uint32_t objectId, int32_t row, int32_t strRef, uint32_t id)
{
    FloatyLabel label;
    label.objectId = objectId;
    label.row = row;
    label.strRef = strRef;
    label.age = 0.0f;
    label.id = id;
    return label;
}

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
    TransientList().push_back(MakeLabel(objectId, floatyRow, strRef, 0));
}

int GetFloatyCount()
{
    return static_cast<int>(TransientList().size() + ManagedList().size());
}

namespace
{
uint32_t NextManagedFloatyId()
{
    const uint32_t id = g_nNextManagedFloatyId++;
    if (g_nNextManagedFloatyId == 0 || g_nNextManagedFloatyId == 0xFFFFFFFFu)
        g_nNextManagedFloatyId = 1;
    return id;
}
} // namespace

int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    const uint32_t id = NextManagedFloatyId();
    ManagedList().push_back(MakeLabel(objectId, floatyRow, strRef, id));
    return int32_t(id);
}

int32_t AddManagedFloatyImage(uint32_t objectId, const char* image, float width, float height, float anchorX,
                              float anchorY)
{
    FloatyLabel label = MakeLabel(objectId, -1, -1, NextManagedFloatyId());
    label.image = image != nullptr ? image : "";
    label.size[0] = width;
    label.size[1] = height;
    label.anchor[0] = anchorX;
    label.anchor[1] = anchorY;
    ManagedList().push_back(label);
    return int32_t(label.id);
}

int32_t AddManagedFloaty(const CFloatyBarParams& params)
{
    FloatyLabel label = MakeLabel(params.m_nOwnerId, -1, -1, NextManagedFloatyId());
    label.isBar = true;
    label.bar = params;
    ManagedList().push_back(label);
    return int32_t(label.id);
}

const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId)
{
    for (const FloatyLabel& label : ManagedList())
        if (label.id == floatyId)
            return label.isBar ? &label.bar : nullptr;
    return nullptr;
}

const char* GetManagedFloatyImage(uint32_t floatyId)
{
    for (const FloatyLabel& label : ManagedList())
        if (label.id == floatyId)
            return label.image.c_str();
    return "";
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
