// The creature instance file: one element of an area's "CreatureList".
//
// Every field is optional: a missing field takes its default, and the writer leaves out every field whose
// value equals its default, except the structs "Movement", "Stats", "Other" and its "CombatProb", which
// are always written. The same structure is read when an area is first loaded from its module data.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/combatservices.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"

#include <algorithm>
#include <cmath>

namespace
{
// "Size" codes.
constexpr uint8_t kSizeSmall = 1;
// These codes are stored in the file, so their numbers must not change. A missing "Size" reads as
// 0, which is none of them and gives scale 1.0.
constexpr uint8_t kSizeLarge = 2;
constexpr uint8_t kSizeFromTag = 3;
// Save compares the creature's scale with these two by exact equality, which works because Load
// assigns the very same constants.
constexpr float kScaleSmall = 0.95f;
constexpr float kScaleLarge = 1.05f;
// "CurrentStyleId" of a creature without a current style.
constexpr uint32_t kNoStyleId = 0x80000000u;
// Seen as a signed number this is -1, which is how Load recognises that there is no animation to
// restore.
constexpr uint32_t kNoAnimation = 0xFFFFFFFFu;

// The order pairs each label with the same index of m_fCombatProb and kDefaultCombatProb. Moving
// one entry here would load a probability into the wrong slot.
const char* const kCombatProbLabels[6] = {"Attack", "Block", "Heal", "Move", "SwitchStyle", "Idle"};

// Used by both Save and Load. A value equal to the default is left out of the file, so changing it
// also changes what older files without the field mean.
constexpr float kDefaultHealth = 10.0f;
constexpr float kDefaultChi = 10.0f;

// The largest float below 2^31: a saved meter above it could not be cut to a whole number.
constexpr float kMaxWholeMeter = 2147483520.0f;

// A saved meter held within what the whole-number queries can cut it to; NaN becomes `ifNaN`.
float ClampMeter(float value, float ifNaN)
{
    // NaN is tested first because it fails every comparison and std::clamp would let it through.
    return std::isnan(value) ? ifNaN : std::clamp(value, -kMaxWholeMeter, kMaxWholeMeter);
}

// A meter stored as an Int by older data is taken as its float value.
float ReadIntOrFloat(const CResGFF& gff, const CResStruct* pStruct, const char* label, float def)
{
    // The stored type is asked first, so that a whole number is read as such and converted, not
    // read as a float field.
    if (gff.GetFieldType(pStruct, label, -1) == 5)
        return float(gff.ReadFieldInt(pStruct, label, nullptr, int32_t(def)));
    return gff.ReadFieldFloat(pStruct, label, nullptr, def);
}

// A skipped zero returns 1, so it does not look like a failed write. The value must fit a byte:
// 256 passes the zero test but would be stored as 0.
int WriteByteUnlessZero(CResGFF* pGFF, const CResStruct* pStruct, int32_t value, const char* label)
{
    return value != 0 ? pGFF->WriteFieldByte(pStruct, uint8_t(value), label) : 1;
}

// A negative value wraps to its 16-bit form, -1 becoming 65535. Load casts the team, recovery time
// and favored move back to int16_t, which restores the sign.
int WriteWordUnlessZero(CResGFF* pGFF, const CResStruct* pStruct, int32_t value, const char* label)
{
    return value != 0 ? pGFF->WriteFieldWord(pStruct, uint16_t(value), label) : 1;
}
} // namespace

// Yields one of ten scales from 0.95 to 1.04. For "ab" the sum is 97 * 2 + 98 * 11 = 1272, whose
// last digit 2 gives 0.97. An empty tag gives 0.95.
float CCreature::ScaleFromTag(const CQorString& tag)
{
    // Kept exactly as saved games expect: signed bytes and wrapping 32-bit sums, so that one tag always
    // gives one scale.
    uint32_t sum = 0;
    uint32_t power = 1;
    for (const char* p = tag.CStr(); *p != '\0'; ++p)
    {
        // The cast fixes the sign, since plain char is signed on some platforms and unsigned on
        // others. A byte above 127 would otherwise give another scale there.
        const int32_t c = int8_t(*p);
        sum += uint32_t(c) * (power + 1u);
        // Unsigned arithmetic makes the overflow on long tags a defined wrap, which is part of the
        // result.
        power *= 10u;
    }
    return 0.95f + 0.01f * float(sum % 10u);
}

// Saving also changes the live creature: it may be deactivated, loses its stunt model flag and has
// a waiting style switch settled. Returns 0 when the base class, a struct, the forms, the styles
// or a status list fails; results of single field writes are not checked.
int CCreature::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    // Done before anything is written, so the file describes the creature after its pending fade
    // has been cut short.
    if ((HasStatus(kStatusDying) || HasStatus(kStatusDead)) && m_bFadePending != 0)
        Deactivate(0);
    m_nFlags &= ~OBJECT_FLAG_STUNT_MODEL;
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;

    // Each default given here must equal the one Load uses for the same label. An EnOrientChange
    // of 1 is not written, and Load supplies the 1 again; with differing defaults the value would
    // change across a save.
    pGFF->WriteIntUnlessDefault(pStruct, m_bEnableOrientationChanges, "EnOrientChange", 1);
    pGFF->WriteIntUnlessDefault(pStruct, m_nMaterialOverride, "MatOver", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_bUseDefaultDeath, "UseDefaultDeath", 1);
    WriteByteUnlessZero(pGFF, pStruct, m_bPlotGiver, "PlotGiver");
    WriteByteUnlessZero(pGFF, pStruct, m_bTravelGiver, "TravelGiver");
    WriteByteUnlessZero(pGFF, pStruct, m_bFeedbackSuppressed, "NoFeedback");
    pGFF->WriteIntUnlessDefault(pStruct, m_nPauseType, "PauseType", 1);
    pGFF->WriteIntUnlessDefault(pStruct, m_nBodyOverride, "OverrideBody", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nHeadOverride, "OverrideHead", 0);

    CResStruct movement;
    if (pGFF->AddStructField(&movement, pStruct, "Movement", 0) == 0)
        return 0;
    pGFF->WriteFloatUnlessDefault(&movement, m_fMoveSpeed, "Speed", 0.0f);
    pGFF->WriteFloatUnlessDefault(&movement, m_fStrafeRate, "Strafe", 0.0f);

    CResStruct stats;
    if (pGFF->AddStructField(&stats, pStruct, "Stats", 0) == 0)
        return 0;
    pGFF->WriteFloatUnlessDefault(&stats, m_fChi, "Chi", kDefaultChi);
    pGFF->WriteFloatUnlessDefault(&stats, m_fHealth, "Health", kDefaultHealth);
    pGFF->WriteIntUnlessDefault(&stats, m_nCharm, "Charm", 0);
    pGFF->WriteIntUnlessDefault(&stats, m_nIntimidate, "Intimidate", 0);
    pGFF->WriteIntUnlessDefault(&stats, m_nIntuition, "Intuition", 0);
    pGFF->WriteIntUnlessDefault(&stats, m_nMinimumHealth, "MinimumHealth", 0);
    pGFF->WriteIntUnlessDefault(&stats, m_nAlignment, "Alignment", 127);
    CResStruct focus;
    if (pGFF->AddStructField(&focus, &stats, "Focus", 0) == 0)
        return 0;
    m_FocusMeter.SaveFocus(pGFF, &focus);
    // Negative means no override and is left out. Zero is a real value here and must be written,
    // so a zero test would not do.
    if (m_nAppearanceOverride >= 0)
        pGFF->WriteFieldInt(&stats, m_nAppearanceOverride, "Appearance");
    if (m_nHeadTypeOverride >= 0)
        pGFF->WriteFieldInt(&stats, m_nHeadTypeOverride, "HeadType");
    if (SaveForms(pGFF, &stats) == 0)
        return 0;
    if (SaveStyles(pGFF, &stats) == 0)
        return 0;

    CResStruct other;
    if (pGFF->AddStructField(&other, pStruct, "Other", 0) == 0)
        return 0;
    WriteByteUnlessZero(pGFF, &other, m_bUseDefaultStyleAI, "UseDefaultStyleAI");
    WriteWordUnlessZero(pGFF, &other, m_nCombatTemplate, "CombatTemplate");
    WriteWordUnlessZero(pGFF, &other, m_nAggressiveness, "Aggressiveness");
    WriteWordUnlessZero(pGFF, &other, m_nCombatTeam, "CombatTeam");
    WriteWordUnlessZero(pGFF, &other, m_nRecoveryTime, "RecoveryTime");
    WriteWordUnlessZero(pGFF, &other, m_nFavoredMove, "FavoredMove");
    WriteByteUnlessZero(pGFF, &other, m_bObtainPowerUp, "ObtainPowerUp");
    pGFF->WriteIntUnlessDefault(&other, m_nNeutralBehavior, "NeutralBehavior", 0);
    pGFF->WriteFloatUnlessDefault(&other, m_fDestAlpha, "DestAlpha", 1.0f);
    WriteByteUnlessZero(pGFF, &other, m_bDisableCombatAI, "DisableCombatAI");
    // The colour is stored only while a duration is running; without one Load resets the colour.
    if (m_fIlluminationDuration > 0.0f)
    {
        pGFF->WriteFieldFloat(&other, m_fIlluminationDuration, "IlluminationDuration");
        pGFF->WriteFieldFloat(&other, m_vIllumination.x, "IlluminationR");
        pGFF->WriteFieldFloat(&other, m_vIllumination.y, "IlluminationG");
        pGFF->WriteFieldFloat(&other, m_vIllumination.z, "IlluminationB");
    }
    pGFF->WriteIntUnlessDefault(&other, m_nAttackPattern, "AttackPattern", 0);
    if (m_fSizeScale != 1.0f)
    {
        // Any scale other than the two constants is taken to come from the tag, and Load works it
        // out again instead of reading a number. A tag scale of exactly 0.95 is stored as small,
        // which loads as the same scale.
        const uint8_t code = m_fSizeScale == kScaleLarge ? kSizeLarge
                             : m_fSizeScale == kScaleSmall ? kSizeSmall
                                                           : kSizeFromTag;
        pGFF->WriteFieldByte(&other, code, "Size");
    }
    CResStruct prob;
    if (pGFF->AddStructField(&prob, &other, "CombatProb", 0) == 0)
        return 0;
    for (int i = 0; i < 6; ++i)
        pGFF->WriteFloatUnlessDefault(&prob, m_fCombatProb[i], kCombatProbLabels[i], kDefaultCombatProb[i]);

    // The signed animation number travels as a Dword, so a current value of -1 equals kNoAnimation
    // and is left out.
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_AnimController.GetCurrent()), "AnimCurrent", kNoAnimation);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SaveAnimState(pGFF, pStruct);

    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardXP, "RRewardXP", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardSilver, "RRewardSilver", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardTreasure, "RRewardTreasure", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardPUpChance, "RRewardPUpChance", 0);
    pGFF->WriteStringUnlessDefault(pStruct, m_LootDrops.m_sRewardPUpClass, "RRewardPUpClass", CQorString());
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardWeight, "RRewardWeight", 1);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_bRewardRefresh, "RRewardRefresh", 1);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardWOver, "RRewardWOver", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_bRewardActive, "RRewardActive", 0);
    // The default is -2, so both 0 and -1 are written out as values of their own.
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardVictoryAnimation, "RRewardVictoryAnimation", -2);
    pGFF->WriteIntUnlessDefault(pStruct, m_LootDrops.m_nRewardVictoryMusic, "RRewardVictoryMusic", -2);
    // These pairs go through unsigned fields and Load casts them back, so a negative number
    // survives: -5 is stored as 4294967291 and returns as -5.
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_bHealthBaseOver), "BHealthOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nHealthBaseOver), "NHealthOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_bChiBaseOver), "BChiOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nChiBaseOver), "NChiOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_bFocusBaseOver), "BFocusOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nFocusBaseOver), "NFocusOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_bDrunkBaseOver), "BDrunkOver", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nDrunkBaseOver), "NDrunkOver", 0);

    // Attributes and statuses, written only when there are any.
    pGFF->WriteIntUnlessDefault(pStruct, m_nBody, "Body", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nMind, "Mind", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nSpirit, "Spirit", 0);
    if (m_Statuses.GetCount() > 0 && m_Statuses.Save(pGFF, pStruct, "StatusList") == 0)
        return 0;
    if (m_TimedStatuses.GetCount() > 0 && m_TimedStatuses.Save(pGFF, pStruct, "TimedStatusList") == 0)
        return 0;
    return 1;
}

// Settles a waiting switch before any id is written, because finishing it may change the current
// style. A style that fails to save turns the result to 0, but the others are still written.
int CCreature::SaveStyles(CResGFF* pGFF, CResStruct* pStats)
{
    // A switch still waiting in the combat queue is settled first: in a fight it is carried out, out of one
    // it is dropped (the style it would have replaced is still current).
    if (m_pAnimQueue != nullptr)
    {
        const CAnimQueueRing& ring = m_pAnimQueue->GetRing();
        // Slots are visited from the ring's head, and entries that are not live or are of another
        // kind are passed over.
        for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
        {
            const CAnimQueueEntry& entry = ring.GetSlot(ring.GetHead() + i);
            if (!entry.IsLive() || entry.m_nKind != CCombatAnimQueue::kKindMeta ||
                entry.m_nAnimation != CCombatAnimQueue::kMetaStyleSwitch)
                continue;
            // A copy, not a reference: the cancel on the next line works on the ring that the
            // reference points into, and the finishing call still needs the entry.
            const CAnimQueueEntry pending = entry;
            m_pAnimQueue->CancelStyleSwitchMeta();
            if (m_bInCombat != 0)
            {
                SetStatus(87, 1, -1, 2.0f);
                GetCombatServices().FinishStyleSwitchAnimations(*this, pending);
            }
            // One switch is settled per save; the search ends with the first match whether or not
            // the creature is fighting.
            break;
        }
    }
    int result = 1;
    pGFF->WriteFieldDword(pStats, m_nPreviousStyleId, "PreviousStyleId");
    // An index of -1 decides that there is no style, whatever id is still in the field. The marker
    // differs from 0xFFFFFFFF, which LoadStyles takes as a wish for the first style.
    pGFF->WriteFieldDword(pStats, m_nCurrentStyleIndex == -1 ? kNoStyleId : m_nCurrentStyleId, "CurrentStyleId");
    CResList styles;
    if (pGFF->AddListField(&styles, pStats, "Styles") == 0)
        return 0;
    // Disabled styles are not kept: a style learnt again starts afresh.
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : m_lstStyles)
    {
        if (pStyle == nullptr || !pStyle->IsEnabled())
            continue;
        CResStruct element;
        if (pGFF->AddListElement(&element, &styles, 0) == 0 || pStyle->Save(pGFF, &element) == 0)
            result = 0;
    }
    return result;
}

// The new list is built aside and replaces the old one only when both "CurrentStyleId" and
// "Styles" are present. The result is 0 if anything was missing or left out, even though the good
// styles have been taken over.
int CCreature::LoadStyles(CResGFF* pGFF, CResStruct* pStats)
{
    int result = 1;
    int32_t found = 0;
    const uint32_t currentId = pGFF->ReadFieldDword(pStats, "CurrentStyleId", &found, 0xFFFFFFFFu);
    // The found flag is tested and not the value, since a stored 0xFFFFFFFF is legal and looks the
    // same as the default.
    if (found == 0)
        result = 0;
    else if (const CResListElements elements(*pGFF, pStats, "Styles"); !elements.Found())
    {
        QOR_WARNING("CCreature::LoadStyles(): no \"Styles\" list; the creature keeps its styles");
        result = 0;
    }
    else
    {
        // A file can come from anyone: no more styles than the style table can hold, each with an id it can
        // hold (disabled or not), and a bad element is left out.
        std::vector<std::unique_ptr<CStyleDescriptor>> styles;
        for (CResListElement element : elements)
        {
            // The unsigned cast turns a negative position into a huge one, so a single comparison
            // covers both ends.
            if (uint32_t(element.m_nPosition) >= CStyleTable::kMaxStyles)
            {
                QOR_WARNING("CCreature::LoadStyles(): more styles than the style table holds; the rest are left out");
                result = 0;
                break;
            }
            auto pStyle = std::make_unique<CStyleDescriptor>();
            pStyle->Clear();
            const bool read = element.IsValid() && pStyle->LoadFromGff(*pGFF, &element) != 0;
            // The disabled bit is masked off first, so a disabled style is judged by its plain id.
            // The unsigned cast makes a negative id too large unless masking brings it into range.
            if (!read || (uint32_t(pStyle->m_nStyleId) & ~CStyleDescriptor::kDisabledBit) >= CStyleTable::kMaxStyles)
            {
                QOR_WARNING("CCreature::LoadStyles(): a style that cannot be read is left out");
                result = 0;
                continue;
            }
            styles.push_back(std::move(pStyle));
        }
        // This destroys the old descriptors, so pointers to them must not be kept across a load.
        // The old index refers to the old list and is reset right after.
        m_lstStyles = std::move(styles);
        m_nCurrentStyleIndex = -1;
        m_nCurrentStyleId = kNoStyleId;
        // Three cases: 0xFFFFFFFF takes the first style if there is one, an id of zero or more is
        // searched for, and any other negative id, kNoStyleId among them, leaves no current style.
        if (currentId == 0xFFFFFFFFu && !m_lstStyles.empty())
            m_nCurrentStyleIndex = 0;
        else if (int32_t(currentId) >= 0)
        {
            for (size_t i = 0; i < m_lstStyles.size(); ++i)
            {
                // The whole stored id is compared, disabled bit included. If nothing matches, for
                // example because the style was disabled and so not saved, the creature ends up
                // without a current style.
                if (m_lstStyles[i]->m_nStyleId == int32_t(currentId))
                {
                    m_nCurrentStyleIndex = int32_t(i);
                    break;
                }
            }
        }
        // The id is copied from the chosen descriptor so that index and id agree, also when the
        // first style was picked by default.
        if (m_nCurrentStyleIndex >= 0)
            m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(m_nCurrentStyleIndex)]->m_nStyleId);
    }

    // Read even when the style list was missing. A file without the field falls back to the
    // current id as it was stored.
    m_nPreviousStyleId = pGFF->ReadFieldDword(pStats, "PreviousStyleId", nullptr, currentId);
    // A style that costs to take up is not gone back to: the first style stands in for it.
    constexpr int32_t kStylesTable = 18;
    int32_t costRow = 0;
    const C2DA* pStyles = g_pRules != nullptr ? g_pRules->GetTable(kStylesTable) : nullptr;
    // GetInt fills costRow, so it must come before the cost test. With a StyleCost of 50 on the
    // previous style, the first style's id replaces it; without the table or with no styles the id
    // stays as read.
    if (int32_t(m_nPreviousStyleId) >= 0 && !m_lstStyles.empty() && m_lstStyles.front() != nullptr &&
        pStyles != nullptr && pStyles->GetInt(int32_t(m_nPreviousStyleId), "StyleCost", costRow) && costRow > 0)
        m_nPreviousStyleId = uint32_t(m_lstStyles.front()->m_nStyleId);
    return result;
}

// The base class loads first because the facing and the tag scale build on it. A return of 0 can
// leave the creature partly loaded, since fields are set as they are read.
int CCreature::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    // Both facings start at the loaded orientation, so none is left over from before the load.
    m_vTargetFacing = m_Positional.GetOrientation();
    m_vNextFacing = m_vTargetFacing;

    m_bEnableOrientationChanges = pGFF->ReadFieldInt(pStruct, "EnOrientChange", nullptr, 1);
    m_nMaterialOverride = pGFF->ReadFieldInt(pStruct, "MatOver", nullptr, 0);
    m_bUseDefaultDeath = pGFF->ReadFieldInt(pStruct, "UseDefaultDeath", nullptr, 1);
    m_bPlotGiver = pGFF->ReadFieldByte(pStruct, "PlotGiver", nullptr, 0);
    m_bTravelGiver = pGFF->ReadFieldByte(pStruct, "TravelGiver", nullptr, 0);
    m_bFeedbackSuppressed = pGFF->ReadFieldByte(pStruct, "NoFeedback", nullptr, 0);
    m_nPauseType = pGFF->ReadFieldInt(pStruct, "PauseType", nullptr, 1);

    CResStruct movement;
    // A missing "Movement" only leaves the speeds as they were, while a missing "Other" below
    // fails the load.
    if (pGFF->GetStructField(&movement, pStruct, "Movement") != 0)
    {
        m_fMoveSpeed = pGFF->ReadFieldFloat(&movement, "Speed", nullptr, 0.0f);
        m_fStrafeRate = pGFF->ReadFieldFloat(&movement, "Strafe", nullptr, 0.0f);
    }

    CResStruct other;
    if (pGFF->GetStructField(&other, pStruct, "Other") == 0)
        return 0;
    m_fIlluminationDuration = pGFF->ReadFieldFloat(&other, "IlluminationDuration", nullptr, 0.0f);
    if (m_fIlluminationDuration > 0.0f)
    {
        m_vIllumination.x = pGFF->ReadFieldFloat(&other, "IlluminationR", nullptr, 0.0f);
        m_vIllumination.y = pGFF->ReadFieldFloat(&other, "IlluminationG", nullptr, 0.0f);
        m_vIllumination.z = pGFF->ReadFieldFloat(&other, "IlluminationB", nullptr, 0.0f);
    }
    else
        m_vIllumination = Vector();
    // Aggressiveness tops out at 9.
    const int32_t aggressiveness = pGFF->ReadFieldWord(&other, "Aggressiveness", nullptr, 0);
    // A stored 12 becomes 9.
    m_nAggressiveness = int16_t(aggressiveness > 9 ? 9 : aggressiveness);
    m_bUseDefaultStyleAI = pGFF->ReadFieldByte(&other, "UseDefaultStyleAI", nullptr, 0);
    m_nCombatTemplate = pGFF->ReadFieldWord(&other, "CombatTemplate", nullptr, 0);
    m_nCombatTeam = int16_t(pGFF->ReadFieldWord(&other, "CombatTeam", nullptr, 0));
    m_nRecoveryTime = int16_t(pGFF->ReadFieldWord(&other, "RecoveryTime", nullptr, 0));
    m_nFavoredMove = int16_t(pGFF->ReadFieldWord(&other, "FavoredMove", nullptr, 0));
    m_bObtainPowerUp = pGFF->ReadFieldByte(&other, "ObtainPowerUp", nullptr, 0);
    m_nNeutralBehavior = pGFF->ReadFieldInt(&other, "NeutralBehavior", nullptr, 0);
    m_fDestAlpha = pGFF->ReadFieldFloat(&other, "DestAlpha", nullptr, 1.0f);
    m_bDisableCombatAI = pGFF->ReadFieldByte(&other, "DisableCombatAI", nullptr, 0);
    m_nAttackPattern = pGFF->ReadFieldInt(&other, "AttackPattern", nullptr, 0);

    m_nBodyOverride = pGFF->ReadFieldInt(pStruct, "OverrideBody", nullptr, 0);
    m_nHeadOverride = pGFF->ReadFieldInt(pStruct, "OverrideHead", nullptr, 0);

    CResStruct prob;
    // Without the struct there is nothing to read from, so all six slots take their defaults. With
    // it, each missing label falls back separately.
    const bool haveProb = pGFF->GetStructField(&prob, &other, "CombatProb") != 0;
    for (int i = 0; i < 6; ++i)
    {
        m_fCombatProb[i] = haveProb ? pGFF->ReadFieldFloat(&prob, kCombatProbLabels[i], nullptr, kDefaultCombatProb[i])
                                    : kDefaultCombatProb[i];
    }

    switch (pGFF->ReadFieldByte(&other, "Size", nullptr, 0))
    {
    case kSizeSmall:
        m_fSizeScale = kScaleSmall;
        break;
    case kSizeLarge:
        m_fSizeScale = kScaleLarge;
        break;
    case kSizeFromTag:
        // Computed afresh from the tag as it stands after the base load, so a renamed creature may
        // come back at another size.
        m_fSizeScale = ScaleFromTag(GetTag());
        break;
    default:
        m_fSizeScale = 1.0f;
        break;
    }

    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // The import stage concerns the player only; any other creature gets kImportNone and is loaded
    // in full.
    const int32_t phase = IsPlayer() && pCampaign != nullptr ? pCampaign->GetPlayerImportStage()
                                                              : CObjectStorage::kImportNone;
    // At the keep-player stage the whole "Stats" block is passed over, so health, chi, focus,
    // forms and styles keep their present values. At other stages a missing "Stats" fails the
    // load.
    if (phase != CObjectStorage::kImportKeepPlayer)
    {
        CResStruct stats;
        if (pGFF->GetStructField(&stats, pStruct, "Stats") == 0)
            return 0;
        // The alignment meter runs from 0 to 255 wherever it is set.
        if (phase != CObjectStorage::kImportPlayerOnly)
            m_nAlignment = std::clamp(pGFF->ReadFieldInt(&stats, "Alignment", nullptr, 127), 0, 255);
        // Older whole numbers and floats both arrive here as floats. NaN becomes the unset value,
        // and a negative amount is turned into it further down.
        m_fChi = ClampMeter(ReadIntOrFloat(*pGFF, &stats, "Chi", kDefaultChi), kUnsetChi);
        m_fHealth = ClampMeter(ReadIntOrFloat(*pGFF, &stats, "Health", kDefaultHealth), float(kUnsetHealth));
        // A creature saved before its template was known keeps waiting for the template's bases.
        if (!(m_fHealth >= 0.0f))
            m_fHealth = float(kUnsetHealth);
        if (!(m_fChi >= 0.0f))
            m_fChi = kUnsetChi;
        const int32_t focusType = pGFF->GetFieldType(&stats, "Focus", -1);
        if (focusType == 8)
        {
            // An older form: a plain amount that raises the meter (not a number raises nothing).
            const float amount = pGFF->ReadFieldFloat(&stats, "Focus", nullptr, 0.0f);
            // The amount is added to the present maximum, so loading the same data twice would
            // raise the meter twice. The newer struct form goes through LoadFocus instead.
            if (std::isfinite(amount))
                m_FocusMeter.SetMaximumWithEffects(m_FocusMeter.GetMaximum() + amount, 1);
        }
        else
        {
            CResStruct focus;
            if (pGFF->GetStructField(&focus, &stats, "Focus") != 0)
                m_FocusMeter.LoadFocus(pGFF, &focus);
        }
        // Save writes no amount for this meter, so it starts empty on each load that reads the
        // stats.
        m_fDrunk = 0.0f;
        m_nCharm = pGFF->ReadFieldInt(&stats, "Charm", nullptr, 0);
        m_nIntimidate = pGFF->ReadFieldInt(&stats, "Intimidate", nullptr, 0);
        m_nIntuition = pGFF->ReadFieldInt(&stats, "Intuition", nullptr, 0);
        m_nMinimumHealth = pGFF->ReadFieldInt(&stats, "MinimumHealth", nullptr, 0);
        m_nAppearanceOverride = pGFF->ReadFieldInt(&stats, "Appearance", nullptr, kNoAppearanceOverride);
        m_nHeadTypeOverride = pGFF->ReadFieldInt(&stats, "HeadType", nullptr, -1);
        // Neither the result of this call nor that of LoadStyles stops the load; a creature with
        // faulty forms or styles still comes in.
        LoadForms(pGFF, &stats);
        // A creature of the module data may have no style block; it keeps the styles it has.
        LoadStyles(pGFF, &stats);
    }

    const uint32_t current = pGFF->ReadFieldDword(pStruct, "AnimCurrent", nullptr, kNoAnimation);
    // The signed view rejects kNoAnimation, and then the controller and the pending animation are
    // left untouched.
    if (int32_t(current) >= 0)
    {
        m_AnimController.SetCurrent(int32_t(current));
        // The animation comes back through the animation system once the creature has its model.
        m_nPendingAnimation = int32_t(current);
    }
    LoadAnimationState(pGFF, pStruct);

    // The animation state above is restored at this stage too, but rewards, base overrides,
    // attributes and statuses stay as they are.
    if (phase == CObjectStorage::kImportKeepPlayer)
        return 1;

    // The defaults mirror those in Save, including 1 for weight and refresh and -2 for the two
    // victory fields.
    m_LootDrops.m_nRewardXP = pGFF->ReadFieldInt(pStruct, "RRewardXP", nullptr, 0);
    m_LootDrops.m_nRewardSilver = pGFF->ReadFieldInt(pStruct, "RRewardSilver", nullptr, 0);
    m_LootDrops.m_nRewardTreasure = pGFF->ReadFieldInt(pStruct, "RRewardTreasure", nullptr, 0);
    m_LootDrops.m_nRewardPUpChance = pGFF->ReadFieldInt(pStruct, "RRewardPUpChance", nullptr, 0);
    m_LootDrops.m_sRewardPUpClass = pGFF->ReadFieldString(pStruct, "RRewardPUpClass", nullptr, CQorString());
    m_LootDrops.m_nRewardWeight = pGFF->ReadFieldInt(pStruct, "RRewardWeight", nullptr, 1);
    m_LootDrops.m_bRewardRefresh = pGFF->ReadFieldInt(pStruct, "RRewardRefresh", nullptr, 1);
    m_LootDrops.m_nRewardWOver = pGFF->ReadFieldInt(pStruct, "RRewardWOver", nullptr, 0);
    m_LootDrops.m_bRewardActive = pGFF->ReadFieldInt(pStruct, "RRewardActive", nullptr, 0);
    m_LootDrops.m_nRewardVictoryAnimation = pGFF->ReadFieldInt(pStruct, "RRewardVictoryAnimation", nullptr, -2);
    m_LootDrops.m_nRewardVictoryMusic = pGFF->ReadFieldInt(pStruct, "RRewardVictoryMusic", nullptr, -2);
    m_bHealthBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "BHealthOver", nullptr, 0));
    m_nHealthBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "NHealthOver", nullptr, 0));
    m_bChiBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "BChiOver", nullptr, 0));
    m_nChiBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "NChiOver", nullptr, 0));
    m_bFocusBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "BFocusOver", nullptr, 0));
    m_nFocusBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "NFocusOver", nullptr, 0));
    m_bDrunkBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "BDrunkOver", nullptr, 0));
    m_nDrunkBaseOver = int32_t(pGFF->ReadFieldDword(pStruct, "NDrunkOver", nullptr, 0));

    m_nBody = pGFF->ReadFieldInt(pStruct, "Body", nullptr, 0);
    m_nMind = pGFF->ReadFieldInt(pStruct, "Mind", nullptr, 0);
    m_nSpirit = pGFF->ReadFieldInt(pStruct, "Spirit", nullptr, 0);
    // The timed statuses are not tried when the first list fails.
    if (m_Statuses.Load(pGFF, pStruct, "StatusList", 0) == 0 ||
        m_TimedStatuses.Load(pGFF, pStruct, "TimedStatusList", 1) == 0)
        return 0;
    // A status's floating text is not saved, and the id it had may belong to another label by now.
    for (int32_t index = 0; index < m_Statuses.GetCount(); ++index)
        m_Statuses.GetAt(index)->m_nValue = -1;
    return 1;
}
