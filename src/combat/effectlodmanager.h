// CEffectLodManager: the process-wide level of detail of optional visual effects.
//
// CEffectLodManager is responsible for keeping the number of optional effects on screen bounded: visual
// effects and crust effects of level-of-detail class 1 register here, and whenever a registration pushes
// the total above kMaxEffects the oldest registered ones are hidden until the total is kMaxEffects again.
// Code that makes purely decorative effects asks HasRoom first. Entries hold plain pointers: an effect
// unregisters itself when it ends, is destroyed or is hidden.
#pragma once

#include <cstdint>
#include <vector>

class CCrustEffect;
class CVisualEffect;

class CEffectLodManager
{
public:
    // Above this many registered effects the oldest are hidden.
    static constexpr int32_t kMaxEffects = 10;

    enum Kind : int32_t
    {
        kKindVisualEffect = 0,
        kKindCrust = 1,
    };
    struct Entry
    {
        int32_t kind;
        void* effect;
        int32_t weight;
    };

    // True when a campaign exists and no cutscene runs; effects made otherwise are not registered.
    static bool IsAvailable();
    // True without a campaign, during a cutscene, or while at most 5 effects are registered.
    static bool HasRoom();
    // 0 (not registered) while a trim runs: the effects a trim ends must not come back through it.
    static int32_t RegisterVisualEffect(CVisualEffect* effect);
    static int32_t RegisterCrust(CCrustEffect* crust);
    // Removes the entry of that pointer; nothing when it is not registered.
    static void Unregister(const void* effect);
    // Hides the oldest effects while more than kMaxEffects are registered.
    static void Trim();
    // Unregisters every entry, oldest first; at the game's teardown.
    static void Clear();

    static int32_t GetCount() { return s_nVisualEffectCount; }
    static bool IsRegistered(const void* effect);
    static const std::vector<Entry>& GetEntries() { return s_Entries; }

private:
    static int32_t Register(int32_t kind, void* effect);

    // The sum of the weights of the registered effects.
    static int32_t s_nVisualEffectCount;
    static int32_t s_bTrimming;
    // Oldest first.
    static std::vector<Entry> s_Entries;
};
