/*
 * Keeps the working values of one fighting style: its factors and multipliers, its resistances and
 * its weapon model sets. They start either from the style table, through InitFromStyle and Load,
 * or from a saved struct, through LoadFromGff, where the table overrides a struct still marked as
 * a first load. Weapons take two steps: RefreshWeapon records the wanted names and counts, and
 * LoadWeapon builds the sets from that record, so the first must run before the second.
 * Resistances form a list keyed by resistance id, which ApplyModifier changes and GetResistance
 * searches.
 */
#include "combat/styledescriptor.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/cdtree.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"

namespace
{
constexpr uint8_t kStyleWeaponModelSlot = 255;
// 2DA tables by number: appearances, fighting styles, resistances.
constexpr int32_t kStyleAppearanceTable = 3;
constexpr int32_t kStyleTableNumber = 18;
constexpr int32_t kStyleResistanceTable = 92;

// A heal speed is at least 1.0 wherever it comes from: a load raises a lower one, so a descriptor that
// kept one from the table would not come back from a save as it went (NaN is raised as well).
float StyleHealSpeedAtLeastOne(float value)
{
    return value >= 1.0f ? value : 1.0f;
}

// Null both when the rules are not set up and when they give no such table, so callers need one
// null check for either case.
const C2DA* StyleRulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// The "ResistanceID" of a row of table 3 or 18; -1 when the row or the cell is missing.
int32_t StyleResistanceIdOf(int32_t table, int32_t row)
{
    const C2DA* pTable = StyleRulesTable(table);
    int32_t id = -1;
    if (pTable == nullptr || !pTable->GetInt(row, "ResistanceID", id))
        return -1;
    return id;
}

// A weapon set of `count` bindings of the model, each with the collision tree of its volumes; null when
// one does not load or build.
std::shared_ptr<CCdWeaponSet> LoadStyleWeaponSet(const CResRef& name, int32_t count)
{
    // A count of 0 would give an empty set rather than null, so LoadWeapon calls this just for
    // counts above 0. A null result also destroys the models and trees built so far, as the set
    // goes with them.
    auto pSet = std::make_shared<CCdWeaponSet>();
    for (int32_t i = 0; i < count; ++i)
    {
        auto pModel = std::make_unique<CAnimBase>();
        auto pTree = std::make_unique<CCdTree>();
        if (!name.IsValid() || pModel->LoadModel(name, kStyleWeaponModelSlot) == 0 ||
            pTree->BuildUnknown(pModel.get(), 0) == 0)
            return nullptr;
        // Model i and tree i share one index. The tree was built from the model's address, and
        // moving the unique_ptr leaves the model itself where it is.
        pSet->m_apModels.push_back(std::move(pModel));
        pSet->m_apTrees.push_back(std::move(pTree));
    }
    return pSet;
}
} // namespace

CStyleDescriptor::CStyleDescriptor() = default;

CStyleDescriptor::~CStyleDescriptor()
{
    UnloadWeapons();
}

// A class with its own destructor gets no implicit moves, so they are asked for here; Clear
// assigns from a temporary through them. A move hands over the shares in the weapon sets and
// leaves the source without any.
CStyleDescriptor::CStyleDescriptor(CStyleDescriptor&&) noexcept = default;
CStyleDescriptor& CStyleDescriptor::operator=(CStyleDescriptor&&) noexcept = default;

// Resets just the CStyleData part; the resistances and weapon sets of a CStyleDescriptor are left
// as they were, which is why Load clears the resistances itself. Level, factors and the other
// fields not set here take their constructed values.
void CStyleData::InitFromStyle(int32_t row, uint8_t school)
{
    *this = CStyleData();
    m_nStyleId = row;
    m_nSchool = school;
    m_sVisualEffectNode = CQorString("Root");
    // A row the table lacks (negative ones too) gives zeros and empty names.
    const CStyleTableEntry* pEntry = CStyleTable::Shared().GetRecord(uint32_t(row));
    // Stands in for the missing record and lives to the end of the function, as the reference
    // below may refer to it. The heal speed still comes out as at least 1.0.
    const CStyleTableEntry empty;
    const CStyleTableEntry& entry = pEntry != nullptr ? *pEntry : empty;
    m_nNameRef = entry.m_nNameStrRef;
    m_nDescRef = entry.m_nDescStrRef;
    m_sIconRef = CQorString(entry.m_cIcon.CStr());
    m_nDuration = entry.m_nDuration;
    m_fHealSpeed = StyleHealSpeedAtLeastOne(entry.m_fHealSpeed);
    m_fChiHealCost = entry.m_fChiHealCost;
    m_nWeaponCount = entry.m_nWeaponCount;
    m_sWeaponRef = CQorString(entry.m_cWeaponModel.CStr());
    m_nFirstLoad = 1;
}

// Assigning a new descriptor also drops this one's shares in the weapon sets; a set that another
// descriptor shares lives on.
void CStyleDescriptor::Clear()
{
    *this = CStyleDescriptor();
}

// Starts the descriptor over from the tables and loads its weapons. The result is that of
// LoadWeapon: on 0 the style values and resistances are in place, but no weapon set is held.
int32_t CStyleDescriptor::Load(int32_t row, int32_t /*level*/, uint8_t school, int32_t appearance)
{
    InitFromStyle(row, school);
    m_lstResistances.clear();
    // The appearance comes first and the style is the fallback: with id 4 for the appearance and 2
    // for the style, row 4 is used, and the two rows are never mixed.
    int32_t resistanceId = StyleResistanceIdOf(kStyleAppearanceTable, appearance);
    if (resistanceId < 0)
        resistanceId = StyleResistanceIdOf(kStyleTableNumber, row);
    AddResistancesOf(resistanceId);
    if (const CStyleTableEntry* pEntry = CStyleTable::Shared().GetRecord(uint32_t(row)))
    {
        m_nWeaponCount = pEntry->m_nWeaponCount;
        m_sWeaponRef = CQorString(pEntry->m_cWeaponModel.CStr());
        m_nSecWeaponCount = pEntry->m_nSecWeaponCount;
        m_sSecWeaponRef = CQorString(pEntry->m_cSecWeaponModel.CStr());
    }
    // Has to come before LoadWeapon, which builds from the recorded names and counts and not from
    // m_sWeaponRef and m_nWeaponCount.
    RefreshWeapon();
    return LoadWeapon();
}

// Unlike Load, this neither clears the list nor falls back to the style. An appearance without an
// id changes nothing; otherwise its nonzero amounts replace or join those already held.
void CStyleDescriptor::LoadResistances(int32_t appearance)
{
    const int32_t resistanceId = StyleResistanceIdOf(kStyleAppearanceTable, appearance);
    if (resistanceId >= 0)
        AddResistancesOf(resistanceId);
}

void CStyleDescriptor::AddResistancesOf(int32_t resistanceId)
{
    const C2DA* pTable = StyleRulesTable(kStyleResistanceTable);
    if (resistanceId < 0 || pTable == nullptr)
        return;
    // The id comes from a table cell: a row the resistance table lacks is a data fault, not a crash.
    if (resistanceId >= pTable->GetRowCount())
    {
        QOR_WARNING("CStyleDescriptor::LoadResistances(): resistance id is not a row of the resistance table");
        return;
    }
    // Column 0 holds no amount. Column 3 gives code kModResistance + 2, so the amount is stored
    // under resistance id 2.
    for (int32_t column = 1; column < pTable->GetColumnCount(); ++column)
    {
        float amount = 0.0f;
        // A cell of 0 makes no entry, and an entry already held for that id keeps its amount.
        // GetResistance gives 0 for an absent id, so zeros need no place in the list.
        if (!pTable->GetFloatByIndex(resistanceId, column, amount) || amount == 0.0f)
            continue;
        // Column c holds the resistance against attackers of resistance id c - 1.
        ApplyModifier(kModResistance + column - 1, amount, 1);
    }
}

// Finds the attacker's resistance id and looks it up in this style's list. The order is the
// reverse of Load: the attacker's style is asked first, and its appearance only if the style has
// no id. Style -1 gives 0 at once, whatever the attacker's appearance.
int32_t CStyleDescriptor::GetResistance(int32_t attackerStyle, uint32_t attackerId) const
{
    if (attackerStyle == -1)
        return 0;
    int32_t resistanceId = StyleResistanceIdOf(kStyleTableNumber, attackerStyle);
    if (resistanceId < 0)
    {
        // The id may name no object or one that is not a creature; the resistance id then stays
        // -1.
        CGameObject* pObject = GameObjectServices::FindObject(attackerId);
        if (const CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr)
            resistanceId = StyleResistanceIdOf(kStyleAppearanceTable, pCreature->GetAppearanceType());
    }
    for (const CStyleResistance& entry : m_lstResistances)
    {
        if (entry.m_nResistanceId == resistanceId)
            return crt::FloatToInt(entry.m_fAmount);
    }
    return 0;
}

// Loads no model: it notes what LoadWeapon is to build and drops a set whose count has fallen to 0
// or less. With a count above 0, a set already held stays until LoadWeapon replaces it. The result
// is always 1.
int32_t CStyleDescriptor::RefreshWeapon()
{
    const CResRef wanted(m_sWeaponRef);
    if (wanted != m_LoadedWeapon || m_nWeaponCount != m_nLoadedWeaponCount || m_pWeapons == nullptr)
    {
        if (m_nWeaponCount <= 0)
            ReleaseWeapon();
        m_LoadedWeapon = wanted;
        m_nLoadedWeaponCount = m_nWeaponCount;
    }
    const CResRef wantedSecondary(m_sSecWeaponRef);
    if (wantedSecondary != m_LoadedSecWeapon || m_nSecWeaponCount != m_nLoadedSecWeaponCount ||
        m_pSecWeapons == nullptr)
    {
        if (m_nSecWeaponCount <= 0)
            m_pSecWeapons.reset();
        m_LoadedSecWeapon = wantedSecondary;
        m_nLoadedSecWeaponCount = m_nSecWeaponCount;
    }
    return 1;
}

// Both held sets are let go first, so a set that nobody else shares is freed before its successor
// is built. A count of 0 or less loads nothing and still counts as success. If either set fails,
// both are dropped, so a style never keeps half its weapons.
int32_t CStyleDescriptor::LoadWeapon()
{
    ReleaseWeapon();
    m_pSecWeapons.reset();
    // Both counts are checked before any model is loaded, so one count over the limit fails the
    // whole call.
    bool ok = m_nLoadedWeaponCount <= kMaxWeaponsPerStyle && m_nLoadedSecWeaponCount <= kMaxWeaponsPerStyle;
    if (ok && m_nLoadedWeaponCount > 0)
    {
        m_pWeapons = LoadStyleWeaponSet(m_LoadedWeapon, m_nLoadedWeaponCount);
        ok = m_pWeapons != nullptr;
    }
    if (ok && m_nLoadedSecWeaponCount > 0)
    {
        m_pSecWeapons = LoadStyleWeaponSet(m_LoadedSecWeapon, m_nLoadedSecWeaponCount);
        ok = m_pSecWeapons != nullptr;
    }
    if (ok)
        return 1;
    QOR_WARNING("CStyleDescriptor::LoadWeapon(): Couldn't load model");
    UnloadWeapons();
    m_LoadedWeapon = CResRef();
    m_nLoadedWeaponCount = 0;
    return 0;
}

// Joins the other descriptor's primary set instead of loading the models again, and takes over the
// record of what is loaded. The result is the number of owners after joining: 2 when the other was
// the sole owner. Without a set to share it gives -1 and changes nothing.
int32_t CStyleDescriptor::AddWeaponRef(const CStyleDescriptor& other)
{
    if (other.m_pWeapons == nullptr)
        return -1;
    m_pWeapons = other.m_pWeapons;
    m_LoadedWeapon = other.m_LoadedWeapon;
    m_nLoadedWeaponCount = other.m_nLoadedWeaponCount;
    return int32_t(m_pWeapons.use_count());
}

// Gives up this descriptor's share only; the models and trees are destroyed when the last sharer
// lets go.
void CStyleDescriptor::ReleaseWeapon()
{
    m_pWeapons.reset();
}

void CStyleDescriptor::UnloadWeapons()
{
    ReleaseWeapon();
    m_pSecWeapons.reset();
}

namespace
{
// GFF field types read in more than one form.
constexpr int32_t kGffIntType = 5;
// The node an effect attaches to when the saved struct names none.
const char* const kDefaultEffectNode = "Root";
// Each level takes five bits of the 64-bit m_nLevelInfo, one per option, so twelve whole levels
// would fit. Saved games hold these bits, so another value would make IsLevelOptionChosen misread
// them.
constexpr int32_t kOptionsPerLevel = 5;

// A skipped zero counts as a success, 1, because LoadData reads an absent byte as 0.
int WriteStyleByteUnlessZero(CResGFF* pGFF, const CResStruct* pStruct, uint8_t value, const char* label)
{
    return value != 0 ? pGFF->WriteFieldByte(pStruct, value, label) : 1;
}
} // namespace

// Label i belongs to m_aFactors[i], and i is also the modifier code that GetModifier takes for it.
// Changing the order would load the values of existing saves into other factors.
const char* const CStyleDescriptor::kFactorLabels[kFactorCount] = {
    "StyleHealthMod", "StyleChiMod",    "StyleFocusMod",  "StyleDrunkMod",  "StyleHealthOpp",
    "StyleChiOpp",    "StyleFocusOpp",  "StyleDrunkOpp",  "StyleEffectOpp", "StyleHealthBlk",
    "StyleChiBlk",    "StyleFocusBlk",  "StyleDrunkBlk",  "StyleEffectBlk"};

// Leaves out most values that equal the default LoadData assumes for an absent field. The defaults
// in the two methods must therefore stay the same, or a left-out value comes back changed.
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
    // The 64 bits go as two halves, low one first: a value with only bit 32 set is passed as 0 and
    // 1.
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
    // The list is added even when there are no resistances, because LoadFromGff gives 0 for a
    // struct without "ResistList".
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

// Reads the plain fields only; resistances and the weapon record are left to LoadFromGff. Absent
// fields take defaults, so the result is always 1.
int CStyleDescriptor::LoadData(const CResGFF& gff, const CResStruct* pStruct)
{
    m_nStyleId = int32_t(gff.ReadFieldDword(pStruct, "StyleId", nullptr, 0));
    m_nSchool = gff.ReadFieldByte(pStruct, "StyleSchool", nullptr, 0);
    m_nStyleLevel = gff.ReadFieldByte(pStruct, "StyleLevel", nullptr, 1);
    // Levels count from 1, so a stored 0 is raised.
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
    // Applied after either form is read: a whole number 0 becomes 1.0, while 2.5 stays as it is.
    m_fHealSpeed = StyleHealSpeedAtLeastOne(m_fHealSpeed);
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
    // A struct without the field counts as a first load, so LoadFromGff gives it the style table's
    // values; SaveData writes 0 to prevent that.
    m_nFirstLoad = gff.ReadFieldInt(pStruct, "FirstLoad", nullptr, 1);
    return 1;
}

int CStyleDescriptor::LoadFromGff(const CResGFF& gff, const CResStruct* pStruct)
{
    int result = LoadData(gff, pStruct);
    // For a first load the table wins even over fields the struct does hold: a "Duration" of 10
    // gives way to a table value of 30. Level, factors and effects are not in this list and keep
    // what LoadData read.
    if (m_nFirstLoad != 0)
    {
        // A blueprint's descriptor takes the values the style table holds for its style; an id the table
        // lacks keeps what the blueprint gave.
        if (const CStyleTableEntry* pEntry = CStyleTable::Shared().GetRecord(uint32_t(m_nStyleId)))
        {
            m_nNameRef = pEntry->m_nNameStrRef;
            m_nDescRef = pEntry->m_nDescStrRef;
            m_sIconRef = CQorString(pEntry->m_cIcon.CStr());
            m_nDuration = pEntry->m_nDuration;
            m_fHealSpeed = StyleHealSpeedAtLeastOne(pEntry->m_fHealSpeed);
            m_fChiHealCost = pEntry->m_fChiHealCost;
            m_nWeaponCount = pEntry->m_nWeaponCount;
            m_sWeaponRef = CQorString(pEntry->m_cWeaponModel.CStr());
            m_nSecWeaponCount = pEntry->m_nSecWeaponCount;
            m_sSecWeaponRef = CQorString(pEntry->m_cSecWeaponModel.CStr());
        }
    }
    // Runs after the table's values are in, as these can change the weapon names and counts. The
    // models themselves are not loaded here; that takes a call of LoadWeapon.
    if (RefreshWeapon() == 0)
        result = 0;
    const CResListElements resistances(gff, pStruct, "ResistList");
    // The result is 0 although the fields above have been loaded and stay in place.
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
        // An element lacking either field is dropped; otherwise the defaults would enter it as id
        // 0 or with amount 0.
        if (haveStyle != 0 && haveAmount != 0)
            m_lstResistances.push_back(entry);
    }
    return result;
}

// Maps a code to the field that holds its value: codes below kFactorCount index the factors, the
// named ones pick a multiplier, and those from kModResistance on search the list by id. The
// pointer leads into this descriptor, so it must not outlive the descriptor or the list entry.
// Null means an unknown code or a resistance not held.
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

// With `absolute` 0 the value is added: a factor of 1.0 and a value of 0.5 give 1.5, while an
// absolute 0.5 gives 0.5. A code that is neither a known field nor a resistance is ignored.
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

bool CStyleData::IsLevelOptionChosen(int32_t level, int32_t option) const
{
    // Levels and options count from 1. This check also keeps the shift below from going negative,
    // as level 0 would make it do.
    if (level < 1 || level > kMaxChoiceLevel || option < 1 || option > kOptionsPerLevel)
        return false;
    // The bit is 5 * (level - 1) + (option - 1): level 1 option 1 is bit 0, and level 3 option 2
    // is bit 10 + 1 = 11.
    return ((m_nLevelInfo >> (kOptionsPerLevel * (level - 1) + (option - 1))) & 1u) != 0;
}
