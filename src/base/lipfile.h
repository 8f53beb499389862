// CLipFile and CBipFile: the sound layer's holders of one line's lip-sync table, read from lip-sync
// text (3004 "lip") or its binary form (3028 "bip"). A loaded holder keeps its resource demanded and
// owns the table's key bytes and angle records.
#pragma once

#include "base/qorresholder.h"
#include "base/resbody.h"

#include <cstdint>
#include <memory>

class CLipSyncData;

// Builds `table` from a demanded body; false when the data does not hold a table.
bool BuildLipSyncTable(const CResBody& res, bool binary, CLipSyncData& table);

// What CLipFile and CBipFile share: the load steps and the table they keep.
template <class TRes, uint16_t kType, bool kBinary> class CLipSyncHolder : public CQorResHolder<TRes, kType>
{
public:
    ~CLipSyncHolder() override { Unload(); }

    // Names the resource (without a request), demands it and builds the table; true when loaded, the
    // demand is then kept until Unload or destruction. A holder loaded before is unloaded first.
    bool Load(const CResRef& name);
    // Releases the kept demand and frees the tables.
    void Unload();

    bool IsLoaded() const { return m_bLoaded != 0; }
    // Keys in the table (last frame − first frame).
    int32_t GetFrameCount() const { return m_nFrameCount; }
    // Seconds: the table's time value × 0.001 + 0.3.
    float GetDuration() const { return m_fDuration; }
    // GetFrameCount() × 9 bytes and × 7 angles; null when there are no keys.
    const uint8_t* GetKeys() const { return m_pKeys.get(); }
    const float* GetAngles() const { return m_pAngles.get(); }

private:
    int32_t m_bLoaded = 0;
    int32_t m_nFrameCount = 0;
    float m_fDuration = 0.0f;
    std::unique_ptr<uint8_t[]> m_pKeys;
    std::unique_ptr<float[]> m_pAngles;
};

class CLipFile : public CLipSyncHolder<CResLIP, RESTYPE_LIP, false>
{
};

class CBipFile : public CLipSyncHolder<CResBIP, RESTYPE_BIP, true>
{
};

extern template class CLipSyncHolder<CResLIP, RESTYPE_LIP, false>;
extern template class CLipSyncHolder<CResBIP, RESTYPE_BIP, true>;
