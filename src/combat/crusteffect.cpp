#include "combat/crusteffect.h"

#include "base/2da.h"
#include "combat/ampeffect.h"
#include "combat/rules.h"

#include <algorithm>
#include <vector>

CCrustEffectColumns g_CrustEffectColumns;

namespace
{
std::vector<CCrustEffect*>& LiveCrusts()
{
    static std::vector<CCrustEffect*> list;
    return list;
}
} // namespace

CCrustEffect::CCrustEffect(int32_t row, uint32_t ownerId) : m_nRow(row), m_nOwnerId(ownerId)
{
}

CCrustEffect* CCrustEffect::Create(int32_t row, uint32_t ownerId, int32_t a, int32_t b, int32_t c, int32_t d,
                                   int32_t e)
{
    if (row < 0)
        return nullptr;
    auto* crust = new CCrustEffect(row, ownerId);
    LiveCrusts().push_back(crust);
    return crust;
}

CCrustEffect* CCrustEffect::Find(uint32_t ownerId, int32_t row)
{
    for (CCrustEffect* crust : LiveCrusts())
        if (crust->m_nOwnerId == ownerId && crust->m_nRow == row)
            return crust;
    return nullptr;
}

void CCrustEffect::End(CCrustEffect* crust)
{
    if (crust != nullptr)
        crust->m_fRemaining = 0.0f;
}

void CCrustEffect::DestroyAllForObject(uint32_t ownerId)
{
    auto& list = LiveCrusts();
    for (auto it = list.begin(); it != list.end();)
    {
        if ((*it)->m_nOwnerId == ownerId)
        {
            delete *it;
            it = list.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

bool CCrustEffect::IsLive(const CCrustEffect* crust)
{
    if (crust == nullptr)
        return false;
    const auto& list = LiveCrusts();
    return std::find(list.begin(), list.end(), crust) != list.end();
}

void CCrustEffect::UpdateAll(float frameTime)
{
    auto& list = LiveCrusts();
    for (auto it = list.begin(); it != list.end();)
    {
        CCrustEffect* crust = *it;
        crust->m_fRemaining -= frameTime;
        if (crust->m_fRemaining <= 0.0f)
        {
            it = list.erase(it);
            delete crust;
        }
        else
        {
            ++it;
        }
    }
}

void CCrustEffect::ClearAll()
{
    auto& list = LiveCrusts();
    for (CCrustEffect* crust : list)
        delete crust;
    list.clear();
}

int32_t CCrustEffect::GetLiveCount()
{
    return static_cast<int32_t>(LiveCrusts().size());
}

void LoadCrustEffectColumns()
{
    CCrustEffectColumns columns;
    if (C2DA* table = g_pRules ? g_pRules->GetTable(7) : nullptr)
    {
        columns.model = table->GetColumnIndex("Model");
        columns.rumblePattern = table->GetColumnIndex("RumblePattern");
        columns.rumbleCutOff = table->GetColumnIndex("RumbleCutOff");
        columns.rumbleRadius = table->GetColumnIndex("RumbleRadius");
        columns.shakeType = table->GetColumnIndex("ShakeType");
        columns.shakeDelay = table->GetColumnIndex("ShakeDelay");
        columns.shakeDuration = table->GetColumnIndex("ShakeDuration");
        columns.sound = table->GetColumnIndex("Sound");
        columns.ampEffect = table->GetColumnIndex("AmpEffect");
        columns.orientWithGround = table->GetColumnIndex("OrientWithGround");
        columns.lowGoreModel = table->GetColumnIndex("LowGoreModel");
    }
    if (C2DA* table = g_pRules ? g_pRules->GetTable(110) : nullptr)
    {
        columns.ampFile = table->GetColumnIndex("File");
        columns.ampBlendTime = table->GetColumnIndex("BlendTime");
    }
    g_CrustEffectColumns = columns;
}

void ResetAmpEffects()
{
    // The ramp itself is the identity until the renderer applies colour ramps.
    CAmpEffect::ClearAll();
}

void ClearEffectLodManager()
{
    // No visual effect registers with the level-of-detail manager yet.
}
