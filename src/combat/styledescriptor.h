// CStyleDescriptor: one fighting style a creature knows, as far as switching between styles needs it: its
// id (bit 31 set marks the entry as disabled, so every test for a non-negative id skips it), its level and
// its "Duration" (the uses of a temporary style; 0 for a lasting one). Stat modifiers, weapons and the
// style's own saved form join it with the fighting styles.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnimBase;

class CStyleDescriptor
{
public:
    static constexpr uint32_t kDisabledBit = 0x80000000u;

    int32_t m_nStyleId = -1;
    uint8_t m_nStyleLevel = 1;
    int32_t m_nDuration = 0;

    // The style's weapons: the model and count of its primary and of its secondary weapons, and the bindings
    // LoadWeapon makes of them (one per weapon; copies of a descriptor share them).
    CQorString m_sWeaponRef;
    int32_t m_nWeaponCount = 0;
    CQorString m_sSecWeaponRef;
    int32_t m_nSecWeaponCount = 0;
    std::vector<std::shared_ptr<CAnimBase>> m_apWeapons;
    std::vector<std::shared_ptr<CAnimBase>> m_apSecWeapons;

    // Makes a binding of the model for every weapon (model slot 255). 1 when every model loaded; otherwise
    // warns, keeps no binding, and forgets the weapons (empty names, counts 0) and gives 0.
    int32_t LoadWeapon();
    // Lets go of the weapon bindings (the weapons themselves stay named).
    void ReleaseWeapon();

    bool IsEnabled() const { return m_nStyleId >= 0; }
    void Disable() { m_nStyleId = int32_t(uint32_t(m_nStyleId) | kDisabledBit); }

    // Indices of the fourteen factors: the modifiers of the health, chi, focus and drunkenness a fighter
    // exchanges, the factors on what reaches the opponent, and on what a block lets through.
    enum Factor
    {
        kHealthMod,
        kChiMod,
        kFocusMod,
        kDrunkMod,
        kHealthOpp,
        kChiOpp,
        kFocusOpp,
        kDrunkOpp,
        kEffectOpp,
        kHealthBlk,
        kChiBlk,
        kFocusBlk,
        kDrunkBlk,
        kEffectBlk,
        kFactorCount
    };
    float m_aFactors[kFactorCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
