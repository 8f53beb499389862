#include "creatures/creature.h"

namespace
{
// Index of a main channel in the creature's small tables; -1 for any other channel.
int ChannelIndex(int channel)
{
    if (channel == CCreature::kBodyChannel)
        return 0;
    if (channel == CCreature::kHeadChannel)
        return 1;
    return -1;
}
} // namespace

void CCreature::SetStatus(int status, int on, int parameter, float value)
{
    if (status >= 0 && status < kStatusCount)
        m_Statuses[status] = on != 0;
}

bool CCreature::HasAnimationChannel(int channel) const
{
    const int index = ChannelIndex(channel);
    return index >= 0 && m_bHasChannel[index];
}

float CCreature::GetAnimationChannelSpeed(int channel) const
{
    const int index = ChannelIndex(channel);
    return index >= 0 && m_bHasChannel[index] ? m_fChannelSpeed[index] : 1.0f;
}

void CCreature::SetAnimationChannelSpeed(int channel, float speed)
{
    const int index = ChannelIndex(channel);
    if (index >= 0 && m_bHasChannel[index])
        m_fChannelSpeed[index] = speed;
}

void CCreature::SetHasAnimationChannel(int channel, bool has)
{
    const int index = ChannelIndex(channel);
    if (index >= 0)
        m_bHasChannel[index] = has;
}
