// CStyleDescriptor: one fighting style a creature knows, as far as switching between styles needs it: its
// id (bit 31 set marks the entry as disabled, so every test for a non-negative id skips it), its level and
// its "Duration" (the uses of a temporary style; 0 for a lasting one). Stat modifiers, weapons and the
// style's own saved form join it with the fighting styles.
#pragma once

#include <cstdint>

class CStyleDescriptor
{
public:
    static constexpr uint32_t kDisabledBit = 0x80000000u;

    int32_t m_nStyleId = -1;
    uint8_t m_nStyleLevel = 1;
    int32_t m_nDuration = 0;

    bool IsEnabled() const { return m_nStyleId >= 0; }
    void Disable() { m_nStyleId = int32_t(uint32_t(m_nStyleId) | kDisabledBit); }
};
