// CStyleDescriptor: one fighting style a creature knows, as far as switching between styles needs it: its
// id (bit 31 set marks the entry as disabled, so every test for a non-negative id skips it), its level and
// its "Duration" (the uses of a temporary style; 0 for a lasting one). Stat modifiers, weapons and the
// style's own saved form join it with the fighting styles.
//
// The saved part of a descriptor (its style data) travels as GFF fields of one struct, each written only
// when it differs from its default, and read back with that default when absent. "FirstLoad" tells a
// blueprint's descriptor (absent, so 1: its values still come from the style table) from a saved one
// (always written as 0). The resistances follow as the list "ResistList".
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnimBase;
class CResGFF;
struct CResStruct;

// One resistance of a style: the amount it resists attackers of a resistance id.
struct CStyleResistance
{
    int32_t m_nResistanceId = 0;
    float m_fAmount = 0.0f;
};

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

    // ---- Style data
    // Indices of the fourteen factors, which are also their modifier codes: the modifiers of the health,
    // chi, focus and drunkenness a fighter exchanges, the factors on what reaches the opponent, and on what
    // a block lets through.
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
    // The GFF label of each factor, in factor order.
    static const char* const kFactorLabels[kFactorCount];
    // Modifier codes past the factors; 1000 + r names the amount of resistance id r.
    static constexpr int32_t kModSpeedMult = 14;
    static constexpr int32_t kModHealSpeed = 15;
    static constexpr int32_t kModChiChMult = 16;
    static constexpr int32_t kModRangeMult = 17;
    static constexpr int32_t kModDurationMult = 18;
    static constexpr int32_t kModAOEMult = 19;
    static constexpr int32_t kModChiHealCost = 20;
    static constexpr int32_t kModResistance = 1000;
    // Levels whose choices "StyleLevelInfo" holds (five option bits a level).
    static constexpr int32_t kMaxChoiceLevel = 12;

    uint8_t m_nSchool = 0;
    uint32_t m_nAdvanceInfo = 0;
    // For level n, the 5-bit group at bit 5(n-1); bit k-1 of the group set: option k chosen at that level.
    uint64_t m_nLevelInfo = 0;
    float m_aFactors[kFactorCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // -1: none.
    int32_t m_nVisualEffect = -1;
    CQorString m_sVisualEffectNode;
    int32_t m_nImpactEffect = -1;
    float m_fSpeedMult = 1.0f;
    // At least 1.0 once loaded.
    float m_fHealSpeed = 1.0f;
    float m_fChiHealCost = 1.0f;
    float m_fTimeSpentInStyle = 0.0f;
    float m_fChiChMult = 1.0f;
    // Talk-table string ids of the style's name and description; -1 until the style table gives them.
    int32_t m_nNameRef = -1;
    int32_t m_nDescRef = -1;
    CQorString m_sIconRef;
    // The weapon fields are with the weapon bindings above.
    float m_fDurationMult = 1.0f;
    float m_fRangeMult = 1.0f;
    float m_fAOEMult = 1.0f;
    uint8_t m_nFillByChoices = 0;
    int32_t m_nFirstLoad = 1;

    std::vector<CStyleResistance> m_lstResistances;

    // Back to a new record: id 0x80000000, factors and multipliers 1.0, no effects, names, weapons or
    // resistances. Done before a descriptor is read from a saved creature.
    void Clear();

    // The style data fields into the struct, each only when it differs from its default; 1 when every
    // field was written.
    int SaveData(CResGFF* pGFF, CResStruct* pStruct) const;
    // The style data and "ResistList"; the result of the data fields, 0 when the list cannot be added.
    int Save(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads the style data fields, each with its default when absent. Always 1.
    int LoadData(const CResGFF& gff, const CResStruct* pStruct);
    // The whole descriptor: the data, the style table's values for a blueprint's descriptor, then the
    // resistances (an entry lacking a label is dropped). 0 when "ResistList" is missing.
    int LoadFromGff(const CResGFF& gff, const CResStruct* pStruct);

    // The value an effect changes for a modifier code; null for an unknown code or a resistance id that
    // has no entry.
    float* GetModifier(int32_t code);
    // Sets (absolute) or adds to the value of a code; a resistance code without an entry appends one.
    void ApplyModifier(int32_t code, float value, int32_t absolute);
    // Whether the option (1 to 5) was chosen at the level (1 to 12); false outside those.
    bool IsLevelOptionChosen(int32_t level, int32_t option) const;
};
