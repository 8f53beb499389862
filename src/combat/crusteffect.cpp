#include "combat/crusteffect.h"

#include "base/2da.h"
#include "combat/ampeffect.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"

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

void CCrustEffect::SetTimer(int32_t timerMs)
{
    m_bUntilEnded = timerMs == kTimerUntilEnded;
    if (timerMs == kTimerByAnimation)
        m_fRemaining = kDefaultDuration;
    else
        m_fRemaining = float(std::max(timerMs, 0)) / 1000.0f;
}

CCrustEffect* CCrustEffect::Create(int32_t row, uint32_t ownerId, int32_t /*lodClass*/, int32_t timerMs,
                                   int32_t /*attach*/, int32_t /*source*/, int32_t /*rumble*/)
{
    if (row < 0)
        return nullptr;
    // One crust per owner and row: asking again starts the live one over (an ending one included).
    CCrustEffect* crust = Find(ownerId, row);
    if (crust == nullptr)
    {
        crust = new CCrustEffect(row, ownerId);
        LiveCrusts().push_back(crust);
    }
    crust->m_bEnded = false;
    crust->SetTimer(timerMs);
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
        crust->m_bEnded = true;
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

namespace
{
// A crust's owner has left play: it is no longer an active creature. Without the object storage (tools,
// bare tests) owners cannot be looked up and count as present.
bool OwnerGone(uint32_t ownerId)
{
    if (GameObjectServices::GetObjectStorage() == nullptr)
        return false;
    CGameObject* pOwner = GameObjectServices::FindObject(ownerId);
    return pOwner == nullptr || pOwner->AsCreature() == nullptr || !pOwner->IsActive();
}
} // namespace

void CCrustEffect::UpdateAll(float frameTime)
{
    auto& list = LiveCrusts();
    for (auto it = list.begin(); it != list.end();)
    {
        CCrustEffect* crust = *it;
        if (!crust->m_bEnded && OwnerGone(crust->m_nOwnerId))
            crust->m_bEnded = true;
        if (!crust->m_bEnded && !crust->m_bUntilEnded)
        {
            crust->m_fRemaining -= frameTime;
            crust->m_bEnded = crust->m_fRemaining <= 0.0f;
        }
        if (crust->m_bEnded)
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
