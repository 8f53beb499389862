#include "combat/ampeffect.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
std::vector<CAmpEffect*>& Stack()
{
    static std::vector<CAmpEffect*> stack;
    return stack;
}
} // namespace

CAmpEffect* CAmpEffect::Create(const CResRef& rampName, float blendTime)
{
    auto& stack = Stack();
    if (!rampName.IsValid() || int32_t(stack.size()) >= kMaxEntries)
        return nullptr;
    CAmpEffect* pEntry = new CAmpEffect(rampName, blendTime);
    stack.push_back(pEntry);
    return pEntry;
}

void CAmpEffect::Remove(const CResRef& rampName)
{
    if (!rampName.IsValid())
        return;
    auto& stack = Stack();
    const auto found = std::find_if(stack.begin(), stack.end(),
                                    [&](const CAmpEffect* pEntry) { return pEntry->m_RampName == rampName; });
    if (found == stack.end())
        return;
    delete *found;
    stack.erase(found);
}

void CAmpEffect::ClearAll()
{
    auto& stack = Stack();
    for (CAmpEffect* pEntry : stack)
        delete pEntry;
    stack.clear();
}

int32_t CAmpEffect::GetCount()
{
    return int32_t(Stack().size());
}

const CAmpEffect* CAmpEffect::GetAt(int32_t index)
{
    auto& stack = Stack();
    return index >= 0 && index < int32_t(stack.size()) ? stack[size_t(index)] : nullptr;
}
