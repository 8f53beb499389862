#include "combat/styledescriptor.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/styletable.h"
#include "objects/animbase.h"

namespace
{
constexpr uint8_t kWeaponModelSlot = 255;

// More weapons than any body has hooks for; a count from a saved game beyond it is not believed.
constexpr int32_t kMaxWeaponsPerStyle = 16;

// `count` bindings of the model; false when one does not load or the count is beyond belief.
bool LoadWeapons(const CQorString& name, int32_t count, std::vector<std::shared_ptr<CAnimBase>>& out)
{
    if (count > kMaxWeaponsPerStyle)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        auto pBase = std::make_shared<CAnimBase>();
        if (name.IsEmpty() || pBase->LoadModel(CResRef(name.CStr()), kWeaponModelSlot) == 0)
            return false;
        out.push_back(std::move(pBase));
    }
    return true;
}
} // namespace

int32_t CStyleDescriptor::LoadWeapon()
{
    ReleaseWeapon();
    if (LoadWeapons(m_sWeaponRef, m_nWeaponCount, m_apWeapons) &&
        LoadWeapons(m_sSecWeaponRef, m_nSecWeaponCount, m_apSecWeapons))
        return 1;
    QOR_WARNING("CStyleDescriptor::LoadWeapon(): Couldn't load model");
    ReleaseWeapon();
    m_sWeaponRef = CQorString();
    m_nWeaponCount = 0;
    m_sSecWeaponRef = CQorString();
    m_nSecWeaponCount = 0;
    return 0;
}

void CStyleDescriptor::ReleaseWeapon()
{
    m_apWeapons.clear();
    m_apSecWeapons.clear();
}

namespace
{
constexpr uint32_t kNewStyleId = 0x80000000u;
// GFF field types read in more than one form.
constexpr int32_t kGffIntType = 5;
// The node an effect attaches to when the saved struct names none.
const char* const kDefaultEffectNode = "Root";
constexpr int32_t kOptionsPerLevel = 5;

int WriteStyleByteUnlessZero(CResGFF* pGFF, const CResStruct* pStruct, uint8_t value, const char* label)
{
    return value != 0 ? pGFF->WriteFieldByte(pStruct, value, label) : 1;
}
} // namespace

const char* const CStyleDescriptor::kFactorLabels[kFactorCount] = {
    "StyleHealthMod", "StyleChiMod",    "StyleFocusMod",  "StyleDrunkMod",  "StyleHealthOpp",
    "StyleChiOpp",    "StyleFocusOpp",  "StyleDrunkOpp",  "StyleEffectOpp", "StyleHealthBlk",
    "StyleChiBlk",    "StyleFocusBlk",  "StyleDrunkBlk",  "StyleEffectBlk"};

void CStyleDescriptor::Clear()
{
    // Every field's default is the new record's, except the id.
    *this = CStyleDescriptor();
    m_nStyleId = int32_t(kNewStyleId);
}

int CStyleDescriptor::SaveData(CResGFF* pGFF, CResStruct* pStruct) const
{
    int ok = 1;
    // Every write runs; one failure makes the result 0.
    auto note = [&ok](int result) {
        if (result == 0)
            ok = 0;
    };
    note(pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nStyleId), "StyleId", 0));
    note(WriteStyleByteUnlessZero(pGFF, pStruct, m_nSchool, "StyleSchool"));
    if (m_nStyleLevel != 1)
        note(pGFF->WriteFieldByte(pStruct, m_nStyleLevel, "StyleLevel"));
    note(pGFF->WriteDwordUnlessDefault(pStruct, m_nAdvanceInfo, "StyleAdvanceInfo", 0));
    if (m_nLevelInfo != 0)
        note(pGFF->WriteFieldDword64(pStruct, uint32_t(m_nLevelInfo), uint32_t(m_nLevelInfo >> 32), "StyleLevelInfo"));
    for (int32_t i = 0; i < kFactorCount; ++i)
        note(pGFF->WriteFloatUnlessDefault(pStruct, m_aFactors[i], kFactorLabels[i], 1.0f));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nVisualEffect, "VisualEffect", -1));
    // Compared with the node a load assumes, so that a saved "" comes back as "".
    note(pGFF->WriteStringUnlessDefault(pStruct, m_sVisualEffectNode, "VisualEffectNode",
                                        CQorString(kDefaultEffectNode)));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nImpactEffect, "ImpactEffect", -1));
    note(pGFF->WriteFloatUnlessDefault(pStruct, m_fSpeedMult, "SpeedMult", 1.0f));
    note(pGFF->WriteFloatUnlessDefault(pStruct, m_fHealSpeed, "HealSpeed", 1.0f));
    note(pGFF->WriteFloatUnlessDefault(pStruct, m_fChiHealCost, "ChiHealCost", 1.0f));
    note(pGFF->WriteFloatUnlessDefault(pStruct, m_fTimeSpentInStyle, "TimeSpentInStyle", 0.0f));
    note(pGFF->WriteFloatUnlessDefault(pStruct, m_fChiChMult, "ChiChMult", 1.0f));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nNameRef, "NameRef", 0));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nDescRef, "DescRef", 0));
    note(pGFF->WriteStringUnlessDefault(pStruct, m_sIconRef, "IconRef", CQorString()));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nDuration, "Duration", 0));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nWeaponCount, "WeaponCount", 0));
    note(pGFF->WriteStringUnlessDefault(pStruct, m_sWeaponRef, "WeaponRef", CQorString()));
    note(pGFF->WriteIntUnlessDefault(pStruct, m_nSecWeaponCount, "SecWeaponCount", 0));
    note(pGFF->WriteStringUnlessDefault(pStruct, m_sSecWeaponRef, "SecWeaponRef", CQorString()));
    // The three multipliers have no default on load (an absent one keeps its value), so they always go.
    note(pGFF->WriteFieldFloat(pStruct, m_fDurationMult, "DurationMult"));
    note(pGFF->WriteFieldFloat(pStruct, m_fRangeMult, "RangeMult"));
    note(pGFF->WriteFieldFloat(pStruct, m_fAOEMult, "AOEMult"));
    note(WriteStyleByteUnlessZero(pGFF, pStruct, m_nFillByChoices, "FillByChoices"));
    // A saved descriptor keeps its own values: it never takes the style table's again.
    note(pGFF->WriteFieldInt(pStruct, 0, "FirstLoad"));
    return ok;
}

int CStyleDescriptor::Save(CResGFF* pGFF, CResStruct* pStruct) const
{
    const int result = SaveData(pGFF, pStruct);
    CResList resistances;
    if (pGFF->AddListField(&resistances, pStruct, "ResistList") == 0)
        return 0;
    for (const CStyleResistance& entry : m_lstResistances)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &resistances, 0) == 0)
            continue;
        pGFF->WriteFieldInt(&element, entry.m_nResistanceId, "ResistStyle");
        pGFF->WriteFieldFloat(&element, entry.m_fAmount, "ResistAmount");
    }
    return result;
}

int CStyleDescriptor::LoadData(const CResGFF& gff, const CResStruct* pStruct)
{
    m_nStyleId = int32_t(gff.ReadFieldDword(pStruct, "StyleId", nullptr, 0));
    m_nSchool = gff.ReadFieldByte(pStruct, "StyleSchool", nullptr, 0);
    m_nStyleLevel = gff.ReadFieldByte(pStruct, "StyleLevel", nullptr, 1);
    if (m_nStyleLevel == 0)
        m_nStyleLevel = 1;
    m_nAdvanceInfo = gff.ReadFieldDword(pStruct, "StyleAdvanceInfo", nullptr, 0);
    m_nLevelInfo = gff.ReadFieldDword64(pStruct, "StyleLevelInfo", nullptr, 0);
    for (int32_t i = 0; i < kFactorCount; ++i)
        m_aFactors[i] = gff.ReadFieldFloat(pStruct, kFactorLabels[i], nullptr, 1.0f);
    m_fSpeedMult = gff.ReadFieldFloat(pStruct, "SpeedMult", nullptr, 1.0f);
    m_nVisualEffect = gff.ReadFieldInt(pStruct, "VisualEffect", nullptr, -1);
    m_sVisualEffectNode = gff.ReadFieldString(pStruct, "VisualEffectNode", nullptr, CQorString(kDefaultEffectNode));
    m_nImpactEffect = gff.ReadFieldInt(pStruct, "ImpactEffect", nullptr, -1);
    // Older data holds the heal speed as a whole number.
    if (gff.GetFieldType(pStruct, "HealSpeed", -1) == kGffIntType)
        m_fHealSpeed = float(gff.ReadFieldInt(pStruct, "HealSpeed", nullptr, 1));
    else
        m_fHealSpeed = gff.ReadFieldFloat(pStruct, "HealSpeed", nullptr, 1.0f);
    // Also raises a NaN.
    if (!(m_fHealSpeed >= 1.0f))
        m_fHealSpeed = 1.0f;
    m_fChiHealCost = gff.ReadFieldFloat(pStruct, "ChiHealCost", nullptr, 1.0f);
    m_fChiChMult = gff.ReadFieldFloat(pStruct, "ChiChMult", nullptr, 1.0f);
    if (gff.GetFieldType(pStruct, "FillByChoices", -1) == kGffIntType)
        m_nFillByChoices = uint8_t(gff.ReadFieldInt(pStruct, "FillByChoices", nullptr, 0));
    else
        m_nFillByChoices = gff.ReadFieldByte(pStruct, "FillByChoices", nullptr, 0);
    m_fTimeSpentInStyle = gff.ReadFieldFloat(pStruct, "TimeSpentInStyle", nullptr, 0.0f);
    m_nNameRef = gff.ReadFieldInt(pStruct, "NameRef", nullptr, 0);
    m_nDescRef = gff.ReadFieldInt(pStruct, "DescRef", nullptr, 0);
    m_nDuration = gff.ReadFieldInt(pStruct, "Duration", nullptr, 0);
    m_nWeaponCount = gff.ReadFieldInt(pStruct, "WeaponCount", nullptr, 0);
    m_nSecWeaponCount = gff.ReadFieldInt(pStruct, "SecWeaponCount", nullptr, 0);
    m_sIconRef = gff.ReadFieldString(pStruct, "IconRef", nullptr, CQorString());
    m_sWeaponRef = gff.ReadFieldString(pStruct, "WeaponRef", nullptr, CQorString());
    m_sSecWeaponRef = gff.ReadFieldString(pStruct, "SecWeaponRef", nullptr, CQorString());
    // Absent multipliers keep what the descriptor had.
    m_fDurationMult = gff.ReadFieldFloat(pStruct, "DurationMult", nullptr, m_fDurationMult);
    m_fRangeMult = gff.ReadFieldFloat(pStruct, "RangeMult", nullptr, m_fRangeMult);
    m_fAOEMult = gff.ReadFieldFloat(pStruct, "AOEMult", nullptr, m_fAOEMult);
    m_nFirstLoad = gff.ReadFieldInt(pStruct, "FirstLoad", nullptr, 1);
    return 1;
}

int CStyleDescriptor::LoadFromGff(const CResGFF& gff, const CResStruct* pStruct)
{
    const int result = LoadData(gff, pStruct);
    if (m_nFirstLoad != 0)
    {
        // A blueprint's descriptor takes the values the style table holds for its style.
        if (const CStyleTableEntry* pRecord = CStyleTable::Shared().GetRecord(uint32_t(m_nStyleId)))
        {
            m_fHealSpeed = pRecord->m_fHealSpeed;
            m_fChiHealCost = pRecord->m_fChiHealCost;
        }
    }
    const CResListElements resistances(gff, pStruct, "ResistList");
    if (!resistances.Found())
        return 0;
    for (CResListElement element : resistances)
    {
        if (!element.IsValid())
            continue;
        int32_t haveStyle = 0;
        int32_t haveAmount = 0;
        CStyleResistance entry;
        entry.m_nResistanceId = gff.ReadFieldInt(&element, "ResistStyle", &haveStyle, 0);
        entry.m_fAmount = gff.ReadFieldFloat(&element, "ResistAmount", &haveAmount, 0.0f);
        if (haveStyle != 0 && haveAmount != 0)
            m_lstResistances.push_back(entry);
    }
    return result;
}

float* CStyleDescriptor::GetModifier(int32_t code)
{
    if (code >= 0 && code < kFactorCount)
        return &m_aFactors[code];
    switch (code)
    {
    case kModSpeedMult:
        return &m_fSpeedMult;
    case kModHealSpeed:
        return &m_fHealSpeed;
    case kModChiChMult:
        return &m_fChiChMult;
    case kModRangeMult:
        return &m_fRangeMult;
    case kModDurationMult:
        return &m_fDurationMult;
    case kModAOEMult:
        return &m_fAOEMult;
    case kModChiHealCost:
        return &m_fChiHealCost;
    default:
        break;
    }
    if (code >= kModResistance)
    {
        for (CStyleResistance& entry : m_lstResistances)
        {
            if (entry.m_nResistanceId == code - kModResistance)
                return &entry.m_fAmount;
        }
    }
    return nullptr;
}

void CStyleDescriptor::ApplyModifier(int32_t code, float value, int32_t absolute)
{
    if (float* pValue = GetModifier(code))
    {
        *pValue = absolute != 0 ? value : *pValue + value;
        return;
    }
    // A resistance the style did not have starts at the value, absolute or not.
    if (code >= kModResistance)
        m_lstResistances.push_back(CStyleResistance{code - kModResistance, value});
}

bool CStyleDescriptor::IsLevelOptionChosen(int32_t level, int32_t option) const
{
    if (level < 1 || level > kMaxChoiceLevel || option < 1 || option > kOptionsPerLevel)
        return false;
    return ((m_nLevelInfo >> (kOptionsPerLevel * (level - 1) + (option - 1))) & 1u) != 0;
}
