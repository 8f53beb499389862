// CStyleDescriptor: one fighting style a creature knows: the style's identity (bit 31 of the id set marks
// the entry as disabled, so every test for a non-negative id skips it), its level and chosen advances,
// fourteen factors on the health, chi, focus and drunkenness exchanged in combat, speed, healing and
// duration factors, its resistances against other fighters, and the weapon models drawn while the style is
// active, each with a collision tree.
//
// The saved part of a descriptor (its style data) travels as GFF fields of one struct, each written only
// when it differs from its default, and read back with that default when absent. "FirstLoad" tells a
// blueprint's descriptor (absent, so 1: its values still come from the style table) from a saved one
// (always written as 0). The resistances follow as the list "ResistList".
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>
#include <memory>
#include <vector>

class CResGFF;
struct CResStruct;
struct CCdWeaponSet;

// One resistance of a style: the amount it resists attackers of a resistance id.
struct CStyleResistance
{
    int32_t m_nResistanceId = 0;
    float m_fAmount = 0.0f;
};

// The saved part of a descriptor, with the defaults of a new record.
struct CStyleData
{
    static constexpr uint32_t kNewStyleId = 0x80000000u;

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
    // Levels whose choices "StyleLevelInfo" holds (five option bits a level).
    static constexpr int32_t kMaxChoiceLevel = 12;

    int32_t m_nStyleId = int32_t(kNewStyleId);
    uint8_t m_nSchool = 0;
    // 1 or more.
    uint8_t m_nStyleLevel = 1;
    uint32_t m_nAdvanceInfo = 0;
    // For level n, the 5-bit group at bit 5(n-1); bit k-1 of the group set: option k chosen at that level.
    uint64_t m_nLevelInfo = 0;
    float m_aFactors[kFactorCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // -1: none.
    int32_t m_nVisualEffect = -1;
    // The node a load assumes when the saved struct names none, so that a new record saves no node.
    CQorString m_sVisualEffectNode{"Root"};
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
    // The uses of a temporary style; 0 for a lasting one.
    int32_t m_nDuration = 0;
    // The models and counts of the style's primary and secondary weapons.
    int32_t m_nWeaponCount = 0;
    CQorString m_sWeaponRef;
    int32_t m_nSecWeaponCount = 0;
    CQorString m_sSecWeaponRef;
    float m_fDurationMult = 1.0f;
    float m_fRangeMult = 1.0f;
    float m_fAOEMult = 1.0f;
    uint8_t m_nFillByChoices = 0;
    int32_t m_nFirstLoad = 1;

    // A new record of the style-table row: level 1, neutral factors, then the row's names, icon,
    // duration, healing and weapon; a row the table lacks gives zeros and empty names for those.
    void InitFromStyle(int32_t row, uint8_t school);

    // Whether the option (1 to 5) was chosen at the level (1 to 12); false outside those.
    bool IsLevelOptionChosen(int32_t level, int32_t option) const;
};

class CStyleDescriptor : public CStyleData
{
public:
    static constexpr uint32_t kDisabledBit = 0x80000000u;

    CStyleDescriptor();
    // Lets go of the weapons (ReleaseWeapon), the secondary ones and the resistances.
    ~CStyleDescriptor();
    CStyleDescriptor(const CStyleDescriptor&) = delete;
    CStyleDescriptor& operator=(const CStyleDescriptor&) = delete;
    CStyleDescriptor(CStyleDescriptor&&) noexcept;
    CStyleDescriptor& operator=(CStyleDescriptor&&) noexcept;

    bool IsEnabled() const { return m_nStyleId >= 0; }
    void Disable() { m_nStyleId = int32_t(uint32_t(m_nStyleId) | kDisabledBit); }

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
    // More weapons than any body has hooks for; a count beyond it (from a saved game or a table) is refused.
    static constexpr int32_t kMaxWeaponsPerStyle = 16;

    std::vector<CStyleResistance> m_lstResistances;

    // Back to a new record: its weapons let go, no resistances. Done before a descriptor is read from a
    // saved creature.
    void Clear();

    // The descriptor of style-table row `row` for a creature of the appearance row: the row's record, the
    // resistances of the appearance (else of the style), and its weapons loaded. LoadWeapon's result; the
    // level is the caller's to set.
    int32_t Load(int32_t row, int32_t level, uint8_t school, int32_t appearance);
    // Adds the resistances of the appearance row's resistance id (none for an appearance without one).
    void LoadResistances(int32_t appearance);
    // The whole resistance against an attacker in style-table row `attackerStyle` (-1: none), whose
    // resistance id is the style's, else that of the attacker creature's appearance; 0 without an entry.
    int32_t GetResistance(int32_t attackerStyle, uint32_t attackerId) const;

    // ---- Weapons
    // The weapon models (one binding and one collision tree per weapon); shared with copies of the
    // descriptor and with the fighters that carry them. Null without weapons.
    const std::shared_ptr<CCdWeaponSet>& GetWeapons() const { return m_pWeapons; }
    const std::shared_ptr<CCdWeaponSet>& GetSecWeapons() const { return m_pSecWeapons; }
    // What the weapon sets were built from.
    const CResRef& GetLoadedWeapon() const { return m_LoadedWeapon; }
    int32_t GetLoadedWeaponCount() const { return m_nLoadedWeaponCount; }
    const CResRef& GetLoadedSecWeapon() const { return m_LoadedSecWeapon; }
    int32_t GetLoadedSecWeaponCount() const { return m_nLoadedSecWeaponCount; }

    // Takes the style's weapon and secondary weapon (model and count) as the ones to load; a count of 0
    // or less lets the loaded models go. Always 1.
    int32_t RefreshWeapon();
    // Builds the loaded weapons afresh: a binding of the model (slot 255) and its collision tree per
    // weapon. 1 when every model loaded and built; otherwise warns and keeps no weapons (the loaded names
    // empty, counts 0) and gives 0.
    int32_t LoadWeapon();
    // Shares the other descriptor's weapon models (a copy that keeps the same models): the new share count,
    // -1 when the other has none.
    int32_t AddWeaponRef(const CStyleDescriptor& other);
    // Lets go of this descriptor's share of the weapon models; the last share deletes them.
    void ReleaseWeapon();
    // ReleaseWeapon and the secondary weapons.
    void UnloadWeapons();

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

private:
    // Sets or adds the resistance amounts of the table-92 row of a resistance id.
    void AddResistancesOf(int32_t resistanceId);

    std::shared_ptr<CCdWeaponSet> m_pWeapons;
    std::shared_ptr<CCdWeaponSet> m_pSecWeapons;
    CResRef m_LoadedWeapon;
    int32_t m_nLoadedWeaponCount = 0;
    CResRef m_LoadedSecWeapon;
    int32_t m_nLoadedSecWeaponCount = 0;
};
