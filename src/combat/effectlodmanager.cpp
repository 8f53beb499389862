/*
 * Keeps optional effects in a list ordered by age, with a running count, so that the oldest can be
 * hidden when there are too many. The two typed entry points feed Register, which appends an entry
 * and raises the count; Unregister undoes both. Trim is a separate call that takes entries off the
 * front and tells each effect to hide, and registration is refused while it runs.
 */
#include "combat/effectlodmanager.h"

#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/visualeffect.h"
#include "objects/gameobjectservices.h"

int32_t CEffectLodManager::s_nVisualEffectCount = 0;
int32_t CEffectLodManager::s_bTrimming = 0;
std::vector<CEffectLodManager::Entry> CEffectLodManager::s_Entries;

bool CEffectLodManager::IsAvailable()
{
    return GameObjectServices::GetCampaign() != nullptr && !GameObjectServices::InCutscene();
}

bool CEffectLodManager::HasRoom()
{
    if (GameObjectServices::GetCampaign() == nullptr || GameObjectServices::InCutscene())
        return true;
    // 5 effects give 0.5 and pass, 6 give 0.6 and fail, so room ends at half of kMaxEffects.
    return float(s_nVisualEffectCount) * 0.1f <= 0.5f;
}

int32_t CEffectLodManager::Register(int32_t kind, void* effect)
{
    if (s_bTrimming != 0 || effect == nullptr)
        return 0;
    s_Entries.push_back({kind, effect, 1});
    s_nVisualEffectCount += 1;
    return 1;
}

int32_t CEffectLodManager::RegisterVisualEffect(CVisualEffect* effect)
{
    return Register(kKindVisualEffect, effect);
}

int32_t CEffectLodManager::RegisterCrust(CCrustEffect* crust)
{
    return Register(kKindCrust, crust);
}

bool CEffectLodManager::IsRegistered(const void* effect)
{
    for (const Entry& entry : s_Entries)
        if (entry.effect == effect)
            return true;
    return false;
}

void CEffectLodManager::Unregister(const void* effect)
{
    for (auto it = s_Entries.begin(); it != s_Entries.end(); ++it)
    {
        if (it->effect == effect)
        {
            // The entry's own weight comes off, so the count stays the sum of the weights.
            s_nVisualEffectCount -= it->weight;
            s_Entries.erase(it);
            return;
        }
    }
}

void CEffectLodManager::Trim()
{
    s_bTrimming = 1;
    while (s_nVisualEffectCount > kMaxEffects)
    {
        if (s_Entries.empty())
        {
            QOR_ASSERT("CEffectLodManager::Trim(): count without entries");
            s_nVisualEffectCount = 0;
            break;
        }
        // Taken by value because Unregister erases the element. With 12 registered, two passes
        // bring the count to 10.
        const Entry oldest = s_Entries.front();
        Unregister(oldest.effect);
        // The hide may end and delete the effect; the entry is already gone, so nothing reads it after.
        if (oldest.kind == kKindCrust)
            static_cast<CCrustEffect*>(oldest.effect)->OnLodHide();
        else
            static_cast<CVisualEffect*>(oldest.effect)->OnLodHide();
    }
    s_bTrimming = 0;
}

void CEffectLodManager::Clear()
{
    // The effects are neither hidden nor deleted here; just their entries go.
    while (!s_Entries.empty())
        Unregister(s_Entries.front().effect);
    s_Entries.clear();
    s_Entries.shrink_to_fit();
    s_nVisualEffectCount = 0;
}
