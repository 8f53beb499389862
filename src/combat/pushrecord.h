// CPushRecord: what a creature keeps for the combat collision code while it is being shoved (status 41):
// its owner, the object that pushes it, and the collision code's own words. The creature makes one when its
// slot is set up and steps it through the combat services each frame it is shoved; what the words hold is
// the collision code's business.
#pragma once

#include <cstdint>

struct CPushRecord
{
    uint32_t m_idOwner = 0xFFFFFFFFu;
    uint32_t m_idObject = 0xFFFFFFFFu;
    // The record's third to fifth words; the fifth starts at -1.
    int32_t m_aWords[3] = {0, 0, -1};

    explicit CPushRecord(uint32_t owner) : m_idOwner(owner) {}
};
