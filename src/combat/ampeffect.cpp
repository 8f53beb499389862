/*
 * Keeps the stack of colour ramps and hands the ramp to show to D3DRender. Create checks the
 * request, reads the ramp file and only then pushes an entry; Remove takes an entry out by name
 * and shows the ramp this uncovers. An entry holds just a name and a blend time, so an uncovered
 * ramp is read from its resource again. When Remove empties the stack, it goes through Reset,
 * which sends the identity ramp.
 */
#include "combat/ampeffect.h"

#include "base/qordebug.h"
#include "base/qorresholder.h"
#include "base/resbody.h"
#include "objects/gameobjectservices.h"
#include "render/d3drender_gamma.h"

#include <cstring>

// A ramp file's bytes; only ever read whole.
class CResAMP : public CResBody
{
};

// The stack's storage: a fixed array of entries and their count, alive for the whole process.
struct CAmpEffectStack
{
    // CAmpEffect's default constructor is private, so this array compiles only because the struct
    // is its friend.
    CAmpEffect entries[CAmpEffect::kMaxEntries];
    int32_t count = 0;

    static CAmpEffectStack& Get()
    {
        static CAmpEffectStack stack;
        return stack;
    }
    static void Set(CAmpEffect& entry, const CResRef& name, float blendTime)
    {
        entry.m_RampName = name;
        entry.m_fBlendTime = blendTime;
    }
};

namespace
{

// The sizes cannot overlap: exactly 768 is the plain layout, 1024 to 1280 the remapped one, and
// 769 to 1023 fits neither.
constexpr size_t kPlainRampBytes = 768;
constexpr size_t kRemapRampMinBytes = 1024;
constexpr size_t kRemapRampMaxBytes = 1280;

struct AmpRampTables
{
    uint8_t red[CAmpEffect::kRampSize];
    uint8_t green[CAmpEffect::kRampSize];
    uint8_t blue[CAmpEffect::kRampSize];
};

// Demands the ramp and reads its tables; the resource is let go in every case.
bool LoadAmpRamp(const CResRef& name, AmpRampTables& tables)
{
    CQorResHolder<CResAMP, CAmpEffect::kResType> holder;
    holder.SetResRef(name);
    CResAMP* res = holder.GetResource();
    if (res == nullptr || res->Demand() == nullptr)
        return false;
    // The tables are copied out before Release, so the result does not point into the resource's
    // bytes.
    const bool read = CAmpEffect::ReadRampTables(static_cast<const uint8_t*>(res->GetBody()), res->GetBodySize(),
                                                 tables.red, tables.green, tables.blue);
    res->Release();
    return read;
}

void ShowAmpRamp(const AmpRampTables& tables, float blendTime)
{
    // The clamp sits here, not in Create, so an entry keeps a negative time as given and
    // GetBlendTime returns it.
    D3DRender::SetGammaRamp(tables.red, tables.green, tables.blue, blendTime < 0.0f ? 0.0f : blendTime);
}

} // namespace

bool CAmpEffect::ReadRampTables(const uint8_t* data, size_t size, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    if (data == nullptr)
        return false;
    if (size == kPlainRampBytes)
    {
        std::memcpy(red, data, kRampSize);
        std::memcpy(green, data + kRampSize, kRampSize);
        std::memcpy(blue, data + 2 * kRampSize, kRampSize);
        return true;
    }
    // Both size checks come before any write to the tables, which keeps them untouched on failure.
    if (size < kRemapRampMinBytes || size > kRemapRampMaxBytes)
        return false;
    const uint8_t* remap = data;
    uint8_t* const out[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel)
    {
        // Channels 0, 1 and 2 start at bytes 256, 512 and 768, so the last byte read is 1023,
        // inside the smallest accepted size.
        const uint8_t* table = data + size_t(channel + 1) * kRampSize;
        // With table[i] = 10 and remap[10] = 40 the output is 40. A byte index cannot leave the
        // 256-entry remap table.
        for (int i = 0; i < kRampSize; ++i)
            out[channel][i] = remap[table[i]];
    }
    return true;
}

int32_t CAmpEffect::Create(const CResRef& rampName, float blendTime)
{
    if (GameObjectServices::GetActiveArea() == nullptr || !rampName.IsValid())
        return 0;
    CAmpEffectStack& stack = CAmpEffectStack::Get();
    if (stack.count >= kMaxEntries)
    {
        QOR_WARNING("CAmpEffect::Create(): Stack Overflow");
        return 0;
    }
    AmpRampTables tables;
    if (!LoadAmpRamp(rampName, tables))
    {
        // A file of another size is dropped; say so, since nothing on screen will.
        QOR_WARNING_F("CAmpEffect::Create(): %s.amp is missing or not a colour ramp", rampName.CStr());
        return 0;
    }
    // The push waits until the ramp has loaded, so a failed load leaves the stack as it was. With
    // count 2 the entry goes to index 2 and count becomes 3.
    CAmpEffectStack::Set(stack.entries[stack.count++], rampName, blendTime);
    ShowAmpRamp(tables, blendTime);
    return 1;
}

void CAmpEffect::Remove(const CResRef& rampName)
{
    if (!rampName.IsValid())
        return;
    CAmpEffectStack& stack = CAmpEffectStack::Get();
    int32_t found = 0;
    while (found < stack.count && stack.entries[found].m_RampName != rampName)
        ++found;
    if (found == stack.count)
        return;
    // Must be worked out before the count drops, because the comparison relies on the old count.
    const bool wasTop = found == stack.count - 1;
    for (int32_t i = found + 1; i < stack.count; ++i)
        stack.entries[i - 1] = stack.entries[i];
    --stack.count;
    if (stack.count == 0)
    {
        Reset();
        return;
    }
    if (!wasTop)
        return;
    // The new top shows again; if its file has gone since it was pushed, the screen keeps what it shows.
    const CAmpEffect& top = stack.entries[stack.count - 1];
    AmpRampTables tables;
    if (LoadAmpRamp(top.m_RampName, tables))
        ShowAmpRamp(tables, top.m_fBlendTime);
}

void CAmpEffect::Pop()
{
    CAmpEffectStack& stack = CAmpEffectStack::Get();
    if (stack.count == 0)
        Reset();
    else
        Remove(stack.entries[stack.count - 1].m_RampName);
}

void CAmpEffect::Reset()
{
    // Dropping the count is enough: the old entries stay in the array, but lookups stop at count.
    CAmpEffectStack::Get().count = 0;
    AmpRampTables tables;
    for (int i = 0; i < kRampSize; ++i)
        tables.red[i] = tables.green[i] = tables.blue[i] = uint8_t(i);
    ShowAmpRamp(tables, kResetBlendTime);
}

int32_t CAmpEffect::GetCount()
{
    return CAmpEffectStack::Get().count;
}

// The pointer leads into the shared array, so after a Remove shifts entries down it may show a
// different entry. Use it at once.
const CAmpEffect* CAmpEffect::GetAt(int32_t index)
{
    const CAmpEffectStack& stack = CAmpEffectStack::Get();
    return index >= 0 && index < stack.count ? &stack.entries[index] : nullptr;
}
