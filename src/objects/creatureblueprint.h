// CCreatureBlueprint: the "CRE " template of a creature (and of the player's creature): its sound set,
// looks, name, conversation, base statistics and scripts.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "objects/blueprint.h"

#include <cstdint>

// One entry of the creature blueprint's spare table; no template field fills it.
struct CCreatureBlueprintEntry
{
    int32_t m_nFirst = 0;
    int32_t m_nSecond = 0;
};

class CCreatureBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_CRE;
    static constexpr const char* kFileType = "CRE ";
    // The four bases of a template that does not give them.
    static constexpr uint32_t kDefaultBase = 10;
    static constexpr int32_t kEntryCount = 50;

    // Empty texts, name reference -1, tint (0.5, 0.5, 0.5), head type -1, no scripts, everything else 0:
    // what a template missing a required struct keeps.
    explicit CCreatureBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;
    // The template's name for the creature code; no template field sets it.
    virtual const CQorString& GetTemplateName() const { return m_sTemplateName; }
    void SetTemplateName(const CQorString& name) { m_sTemplateName = name; }

    const CQorString& GetSoundset() const { return m_sSoundSet; }
    // 0 male, 1 female.
    uint8_t GetGender() const { return m_nGender; }
    // Never negative.
    int32_t GetAppearance() const { return m_nAppearance; }
    int32_t GetHeadType() const { return m_nHeadType; }
    // Each component in 0..1 for a stored tint in -1..1.
    const Vector& GetDecalTint() const { return m_vDecalTint; }
    const CQorLocString& GetFullName() const { return m_sFullName; }
    const CResRef& GetConversation() const { return m_Conversation; }
    uint32_t GetHealthBase() const { return m_nHealthBase; }
    uint32_t GetChiBase() const { return m_nChiBase; }
    uint32_t GetFocusBase() const { return m_nFocusBase; }
    uint32_t GetDrunkBase() const { return m_nDrunkBase; }
    uint32_t GetExperienceValue() const { return m_nExperienceValue; }
    int32_t GetRank() const { return m_nRank; }
    uint8_t GetAutoBalance() const { return m_nAutoBalance; }
    const CResRef* GetScript(int32_t slot) const { return m_Scripts.GetScript(slot); }
    // Null when the index is out of range.
    const CCreatureBlueprintEntry* GetEntry(int32_t index) const;

    // The only changes a parsed blueprint takes: the creature code adjusts the bases of everyone made
    // from this template.
    void SetHealthBase(uint32_t value) { m_nHealthBase = value; }
    void SetChiBase(uint32_t value) { m_nChiBase = value; }
    void SetFocusBase(uint32_t value) { m_nFocusBase = value; }
    void SetDrunkBase(uint32_t value) { m_nDrunkBase = value; }

private:
    CQorString m_sSoundSet;
    CQorString m_sTemplateName;
    uint8_t m_nGender = 0;
    int32_t m_nAppearance = 0;
    int32_t m_nHeadType = -1;
    Vector m_vDecalTint{0.5f, 0.5f, 0.5f};
    CQorLocString m_sFullName;
    CResRef m_Conversation;
    uint32_t m_nHealthBase = 0;
    uint32_t m_nChiBase = 0;
    uint32_t m_nFocusBase = 0;
    uint32_t m_nDrunkBase = 0;
    uint32_t m_nExperienceValue = 0;
    int32_t m_nRank = 0;
    uint8_t m_nAutoBalance = 0;
    CScriptTable m_Scripts;
    CCreatureBlueprintEntry m_aEntries[kEntryCount];
};
