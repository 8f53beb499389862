// The combat AI's record: its lifecycle, the tables it reads, the option weights, the move data of the
// current style and the order list.
#include "combat/combatai.h"
#include "combat/combatai_internal.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combataistyles.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace cai = combatai_detail;


// While this is null, ApplyProbModifiers adjusts nothing and only normalizes the weights it is
// given.
CCombat* CCombatAI::s_pCombat = nullptr;

// Whole seconds, cut to 32 bits. An empty function is allowed here: the constructor then seeds
// with 0.
std::function<uint32_t()> CCombatAI::s_SeedClock = [] {
    return uint32_t(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
};

// Empty by default, and calling an empty std::function throws, so a caller has to test it first.
std::function<std::vector<CCombatAIAreaPoint>()> CCombatAI::s_AreaPoints;
std::function<void(uint32_t)> CCombatAI::s_ActivateFocusMode;

// The delete stands where CCombatAI is a complete type, so an owner that knows only the forward
// declaration still gets the destructor run.
void CCombatAIDeleter::operator()(CCombatAI* pAI) const
{
    delete pAI;
}

// Creates the AI on the first call and returns the same one afterwards. The reference lasts only
// as long as the creature holds that AI.
CCombatAI& CCreature::GetCombatAI()
{
    if (m_pCombatAI == nullptr)
    {
        m_pCombatAI.reset(new CCombatAI);
        // SetTarget stores the owner id before it looks up the target, so the new AI knows its
        // creature even though no target is named yet.
        m_pCombatAI->SetTarget(GetObjectId(), 0xFFFFFFFFu, 0);
    }
    return *m_pCombatAI;
}

// ---- Order list ------------------------------------------------------------------------------------------

void CCombatAIOrderList::Add(const CCombatAIOrder& order)
{
    // Doubles the capacity when the list is full: from the constructor's 5 to 10, then 20. The 16
    // serves only a list that has no capacity at all.
    if (m_aOrders.size() == m_aOrders.capacity())
        m_aOrders.reserve(m_aOrders.empty() ? 16 : m_aOrders.size() * 2);
    m_aOrders.push_back(order);
}

// The reference points into the vector, so adding or removing an order may invalidate it. Take
// what is needed from it before changing the list.
CCombatAIOrder& CCombatAIOrderList::GetAt(int32_t index)
{
    // One shared fallback for bad indexes. It is reset on each bad call because the caller may
    // have written to it through the earlier reference.
    static CCombatAIOrder s_Default;
    if (index < 0 || index >= GetCount())
    {
        QOR_ASSERT("CCombatAIOrderList::GetAt() index out of range");
        s_Default = CCombatAIOrder();
        return s_Default;
    }
    return m_aOrders[size_t(index)];
}

// Later orders move down by one index, so a loop that removes while counting upwards would skip an
// order.
void CCombatAIOrderList::RemoveAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
    {
        QOR_ASSERT("CCombatAIOrderList::RemoveAt() index out of range");
        return;
    }
    m_aOrders.erase(m_aOrders.begin() + index);
}

// Makes no assertion on a bad index, because GetNewestKind asks for index -1 when the list is
// empty and relies on the -1 it gets back.
int32_t CCombatAIOrderList::GetParamAt(int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_aOrders[size_t(index)].m_nParam : -1;
}

int32_t CCombatAIOrderList::GetKindAt(int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_aOrders[size_t(index)].m_nKind : -1;
}

// The remaining orders keep their sequence, so the newest one left is still at the back.
void CCombatAIOrderList::RemoveKind(int32_t kind)
{
    m_aOrders.erase(std::remove_if(m_aOrders.begin(), m_aOrders.end(),
                                   [kind](const CCombatAIOrder& order) { return order.m_nKind == kind; }),
                    m_aOrders.end());
}

void CCombatAIOrderList::TrimToTen()
{
    // The oldest orders are at the front and go first: with 12 orders the first two are erased and
    // the newest stays in place.
    while (GetCount() > kMaxOrders)
        m_aOrders.erase(m_aOrders.begin());
}

// ---- Creation and lifecycle -------------------------------------------------------------------------------

CCombatAI::CCombatAI()
{
    crt::srand(s_SeedClock ? s_SeedClock() : 0u);
    // rand() % 60 + 60 gives 60 to 119, so the factor lies between 0.60 and 1.19.
    m_fReadyFactor = float(crt::rand() % 60 + 60) * 0.01f;
}

// The AI keeps ids and not pointers, so each call looks the creature up again. The result can be
// null, and the methods here test it before use.
CCreature* CCombatAI::GetOwner() const
{
    return cai::FindCreatureById(m_nOwnerId);
}

CCreature* CCombatAI::GetTarget() const
{
    return cai::FindCreatureById(m_nTargetId);
}

// The kind is stored here even when the owner can't be found; only the copy on the creature is
// then left out.
void CCombatAI::SetLastOrderKind(int32_t kind)
{
    m_nLastOrderKind = kind;
    // The creature's counters read it as its combat-AI state.
    if (CCreature* pOwner = GetOwner())
        pOwner->m_nCombatAIState = kind;
}

// Returns 1 only when both creatures exist. If the target is not found, the new owner id stays but
// the old target, engaged mark and gap remain as they were, so a 0 does not mean that nothing
// changed.
int32_t CCombatAI::SetTarget(uint32_t ownerId, uint32_t targetId, int32_t engaged)
{
    CCreature* pOwner = cai::FindCreatureById(ownerId);
    if (pOwner == nullptr)
        return 0;
    m_nOwnerId = ownerId;
    CCreature* pTarget = cai::FindCreatureById(targetId);
    if (pTarget == nullptr)
        return 0;
    m_nTargetId = targetId;
    m_bEngaged = engaged;
    const Vector delta = pOwner->GetPosition() - pTarget->GetPosition();
    // The gap runs between the edges of the two fighters. Centres 5.0 apart with radii 0.5 and 0.7
    // give 3.8, and overlapping fighters give a negative gap.
    m_fGap = Vector::Length(delta) - pOwner->GetPersonalRadius() - pTarget->GetPersonalRadius();
    return 1;
}

void CCombatAI::StartCombat(uint32_t ownerId)
{
    // The order matters. Clearing comes first because it resets values the loaders fill, such as
    // aggressiveness and band limits. SetTarget then stores the owner that the loaders look up.
    // Rank values precede the style data, which reads m_anRank[5], and the style data sets the
    // band limits that BuildMoveGroups sorts by.
    ClearCombatState();
    SetTarget(ownerId, 0xFFFFFFFFu, 0);
    LoadRankValues();
    LoadProbabilities();
    LoadStyleData();
    BuildMoveGroups();
}

void CCombatAI::EndCombat()
{
    // While the owner still has combat flags set, the call changes nothing, so the end of the
    // fight has to be reported again once they are zero.
    CCreature* pOwner = GetOwner();
    if (pOwner != nullptr && pOwner->m_nCombatFlags != 0)
        return;
    // A dead or dying owner skips ResetState, so its current actions and running status are left
    // alone. With no owner, ResetState still clears the AI's own movement marks.
    if (pOwner == nullptr || (!pOwner->HasStatus(cai::kStatusDead) && !pOwner->HasStatus(cai::kStatusDying)))
        ResetState();
    ClearCombatState();
}

// Clears what belongs to one fight. The owner id, base weights, script values, flags, move groups
// and the loaded attack pattern stay; of the pattern only the counter and position go back to the
// start.
void CCombatAI::ClearCombatState()
{
    m_nTargetId = 0xFFFFFFFFu;
    m_bEngaged = 0;
    m_anBandLimits[0] = m_anBandLimits[1] = 0;
    m_fAttackReach = m_fReachPlusOne = 0.0f;
    m_bHasChargeMoves = 0;
    m_nSmallestChiCost = 0;
    m_bMoving = m_bActing = m_bRepositioning = m_bAreaPoint = 0;
    m_bSpacing = m_bClosedIn = m_bApproached = 0;
    m_nRecoveryTime = 0;
    m_nAggressiveness = 5;
    m_bReplan = 0;
    m_fGap = 0.0f;
    m_bCircling = 0;
    m_nPatternCounter = m_nPatternPosition = 0;
    m_bBlockReacted = m_bCounterReacted = m_bBlockedPath = 0;
    m_nSpeedIndex = -1;
    m_fReadyFactor = float(crt::rand() % 60 + 60) * 0.01f;
    m_Orders.Clear();
}

void CCombatAI::ResetState()
{
    CCreature* pOwner = GetOwner();
    if (pOwner != nullptr)
    {
        CGameObject_AI* pAI = pOwner->GetAI();
        const int32_t action = pAI != nullptr ? pAI->GetCurrentAction() : 0;
        // Actions are cleared only if the AI itself was moving or acting, and not during a
        // cutscene. A missing action object gives action 0, so pAI is not null inside the branch.
        // The test reads m_bMoving and m_bActing and must therefore come before they are zeroed
        // below.
        if (action != 0 && action != 32 && (m_bMoving != 0 || m_bActing != 0) && !GameObjectServices::InCutscene())
            pAI->ClearAllActions();
    }
    m_bRepositioning = m_bActing = m_bMoving = m_bAreaPoint = m_bSpacing = m_bClosedIn = m_bApproached = 0;
    m_vMoveDestination.x = 0.0f;
    m_vMoveDestination.y = 0.0f;
    if (pOwner == nullptr)
    {
        m_nSpeedIndex = -1;
        return;
    }
    // A speed index of 0 or more also takes the running status off, so this must be checked before
    // the index is set back to -1.
    if (m_nSpeedIndex >= 0 || pOwner->HasStatus(cai::kStatusRunning))
        pOwner->SetStatus(cai::kStatusRunning, 0, -1, 2.0f);
    m_nSpeedIndex = -1;
    if (pOwner->m_nCombatFlags != 0)
    {
        pOwner->m_nCombatFlags = 0;
        pOwner->ReturnToReady(-1.0f);
    }
}

bool CCombatAI::IsStunned() const
{
    const CCreature* pOwner = GetOwner();
    return pOwner != nullptr && (pOwner->HasStatus(cai::kStatusStunnedA) || pOwner->HasStatus(cai::kStatusStunnedB));
}

// With a nonzero reset, a stunned owner without combat flags first loses its movement and action
// state, and the answer is then false. With 0 the call is a plain query.
bool CCombatAI::IsActing(int32_t reset)
{
    if (reset != 0)
    {
        const CCreature* pOwner = GetOwner();
        if (pOwner != nullptr && IsStunned() && pOwner->m_nCombatFlags == 0)
            ResetState();
    }
    return m_bActing != 0 || m_bMoving != 0;
}

// ---- Tables ---------------------------------------------------------------------------------------------------

float CCombatAI::GetDifficultyValue(int32_t column)
{
    // Without the table the result is 0, which leaves the ranges that add this value unchanged.
    const C2DA* pTable = cai::Table(kDifficultyTable);
    float value = 0.0f;
    if (pTable != nullptr)
        pTable->GetFloatByIndex(cai::DifficultyLevel(), column, value);
    return value;
}

// Takes weights, aggressiveness and recovery time from a table row, or from the creature itself
// when there is no usable row. The order list is emptied on the way, so calling this during a
// fight drops the orders already planned.
void CCombatAI::LoadProbabilities()
{
    CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return;
    int32_t row = pOwner->m_nCombatTemplate;
    // With the default style AI the row follows the current style and the creature's template is
    // ignored. A style without a record gives row 0.
    if (pOwner->m_bUseDefaultStyleAI != 0)
    {
        const CStyleTableEntry* pRecord = CombatAIStyles().GetRecord(CurrentStyleId());
        row = pRecord != nullptr ? pRecord->m_nCombatAIRow : 0;
    }
    // Row 0 means that no row was chosen: the table is not consulted and the creature's own values
    // are used without a warning.
    const C2DA* pTable = row != 0 ? cai::Table(kCombatAITable) : nullptr;
    if (pTable != nullptr && row > 0 && row < pTable->GetRowCount())
    {
        // The names must stay in the order of the Option enum, since the index of a column is also
        // the index of its weight.
        static const char* const kColumns[kOptionCount] = {"ProbAttack", "ProbBlock",       "ProbHeal",
                                                           "ProbMove",   "ProbSwitchStyle", "ProbIdle"};
        for (int32_t i = 0; i < kOptionCount; ++i)
        {
            float value = 0.0f;
            pTable->GetFloat(row, kColumns[i], value);
            m_afBaseWeights[i] = value;
        }
        int32_t aggressiveness = 0;
        pTable->GetInt(row, "Aggressiveness", aggressiveness);
        m_nAggressiveness = std::clamp(aggressiveness, 0, 9);
        int32_t recovery = 0;
        pTable->GetInt(row, "RecoveryTime", recovery);
        m_nRecoveryTime = recovery;
    }
    else
    {
        if (row != 0)
            QOR_WARNING("CCombatAI::LoadProbabilities(): the combat-AI row is not in the table; the creature's "
                        "own weights are used.");
        for (int32_t i = 0; i < kOptionCount; ++i)
            m_afBaseWeights[i] = pOwner->m_fCombatProb[i];
        m_nAggressiveness = pOwner->m_nAggressiveness;
        m_nRecoveryTime = pOwner->m_nRecoveryTime;
    }
    NormalizeProbabilities(kOptionCount, m_afBaseWeights);
    m_Orders.Clear();
    const C2DA* pDifficulty = cai::Table(kDifficultyTable);
    int32_t bonus = 0;
    if (pDifficulty != nullptr)
        pDifficulty->GetIntByIndex(cai::DifficultyLevel(), 9, bonus);
    // The bonus is added for both sources, and this clamp also bounds the creature's own value,
    // which was copied unclamped. Aggressiveness 8 with a bonus of 3 ends at 9.
    m_nAggressiveness = std::clamp(m_nAggressiveness + bonus, 0, 9);
}

// Scales the values in place so that they add up to 1. Weights of 30, 10, 20, 20, 10 and 10 add up
// to 100 and become 0.3, 0.1, 0.2, 0.2, 0.1 and 0.1.
void CCombatAI::NormalizeProbabilities(int32_t count, float* pValues)
{
    if (count <= 0)
        return;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += pValues[i];
    // A sum this close to 1 is left alone, so callers can't count on an exact 1.
    if (sum >= 0.999f && sum <= 1.001f)
        return;
    // Avoids a division by zero. A sum of about zero or below gives each value an equal part, 1/6
    // for the six options.
    if (sum <= 0.0001f)
    {
        for (int32_t i = 0; i < count; ++i)
            pValues[i] = 1.0f / float(count);
        return;
    }
    const float scale = 1.0f / sum;
    for (int32_t i = 0; i < count; ++i)
        pValues[i] *= scale;
}

void CCombatAI::LoadRankValues()
{
    CCreature* pOwner = GetOwner();
    const C2DA* pTable = cai::Table(kRankTable);
    if (pOwner == nullptr || pTable == nullptr)
        return;
    const int32_t rank = pOwner->GetRank();
    // Column numbers equal the indexes in m_anRank. A cell that can't be read keeps the value
    // already there, which may come from an earlier load and not from the defaults.
    for (int32_t column = 1; column <= 8; ++column)
    {
        int32_t value = 0;
        if (pTable->GetIntByIndex(rank, column, value))
            m_anRank[column] = value;
    }
}

int32_t CCombatAI::SetAttackPattern(int32_t row)
{
    // The old pattern is dropped before the row is checked, so a bad row leaves the AI with no
    // pattern, row 0 and a result of 0.
    m_nPatternCounter = 0;
    m_nPatternPosition = 0;
    m_aPattern.clear();
    const C2DA* pTable = cai::Table(kAttackPatternTable);
    if (pTable == nullptr || row <= 0 || row >= pTable->GetRowCount())
    {
        m_nPatternRow = 0;
        return 0;
    }
    m_nPatternRow = row;
    for (int32_t column = 1; column <= kPatternLength; ++column)
    {
        int32_t value = 0;
        // The first missing or non-positive cell ends the pattern: cells 3, 1, 0, 2 give the
        // pattern 3, 1. The result is still 1 if the very first cell ends it and the pattern is
        // empty.
        if (!pTable->GetIntByIndex(row, column, value) || value <= 0)
            break;
        m_aPattern.push_back(value);
    }
    return 1;
}

// ---- Style data -------------------------------------------------------------------------------------------

int32_t CCombatAI::CurrentStyleId() const
{
    const CCreature* pOwner = GetOwner();
    if (pOwner == nullptr || pOwner->GetStyleCount() <= 0)
        return -1;
    return pOwner->GetCurrentStyleId();
}

int32_t CCombatAI::MoveCount() const
{
    const int32_t styleId = CurrentStyleId();
    return styleId >= 0 ? CombatAIStyles().GetMoveCount(styleId) : 0;
}

const CStyleMove* CCombatAI::GetStyleMove(int32_t move) const
{
    const int32_t styleId = CurrentStyleId();
    return styleId >= 0 ? CombatAIStyles().GetMove(styleId, move) : nullptr;
}

int32_t CCombatAI::GetMoveAnimIndex(const CStyleMove& move) const
{
    // Animation indexes already count past the shared table in a chained style's storage.
    return move.m_nAnimIndex;
}

const CStyleAnim* CCombatAI::GetMoveAnim(const CStyleMove& move) const
{
    const int32_t styleId = CurrentStyleId();
    return styleId >= 0 ? CombatAIStyles().GetAnim(styleId, GetMoveAnimIndex(move)) : nullptr;
}

// The common filter for LoadStyleData and BuildMoveGroups, so the bands and the groups count the
// same moves. The kind is written only on success; the caller's variable is otherwise untouched.
bool CCombatAI::IsUsableAttack(const CStyleMove& move, int32_t* pKind) const
{
    if (move.m_nAnimIndex == 0)
        return false;
    const CStyleAnim* pAnim = GetMoveAnim(move);
    if (pAnim == nullptr || !cai::IsAttackKind(pAnim->m_nColumn32))
        return false;
    const CCreature* pOwner = GetOwner();
    const int32_t index = pOwner != nullptr ? pOwner->GetCurrentStyleIndex() : -1;
    // If the style can't be found among the owner's styles, nothing counts as learned and only
    // moves that require no advances pass.
    const uint32_t learned = pOwner != nullptr && index >= 0 && size_t(index) < pOwner->m_lstStyles.size() &&
                                     pOwner->m_lstStyles[size_t(index)] != nullptr
                                 ? pOwner->m_lstStyles[size_t(index)]->m_nAdvanceInfo
                                 : 0u;
    // Every required bit must be learned. Required 6 with learned 5 shares only bit 4, so the move
    // is refused; a requirement of 0 passes.
    if ((uint32_t(move.m_nRequiredAdvances) & learned) != uint32_t(move.m_nRequiredAdvances))
        return false;
    if (move.m_nGate >= 1)
        return false;
    if (pKind != nullptr)
        *pKind = pAnim->m_nColumn32;
    return true;
}

// Goes once over the usable attacks of the current style to derive the cheapest chi cost, the
// limits of the power bands and the average reach. The results belong to that style, so they have
// to be worked out again when the style changes.
void CCombatAI::LoadStyleData()
{
    const int32_t styleId = CurrentStyleId();
    if (styleId < 0)
    {
        m_nSmallestChiCost = 0;
        m_anBandLimits[0] = m_anBandLimits[1] = 0;
        m_fAttackReach = m_fReachPlusOne = 0.0f;
        return;
    }
    int32_t lo = 100000;
    int32_t hi = -100000;
    int32_t smallest = INT_MAX;
    int32_t n = 0;
    float sum = 0.0f;
    bool bandSet = false;
    m_bHasChargeMoves = 0;
    const int32_t count = MoveCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const CStyleMove& move = *GetStyleMove(i);
        int32_t kind = 0;
        if (!IsUsableAttack(move, &kind))
            continue;
        const CStyleAnim* pAnim = GetMoveAnim(move);
        // Only moves without an effect row set the range of powers that the bands divide.
        if (pAnim->m_nEffectRow == -1)
        {
            lo = std::min(lo, pAnim->m_nColumn33);
            hi = std::max(hi, pAnim->m_nColumn33);
            bandSet = true;
        }
        if (kind == 17)
            m_bHasChargeMoves = 1;
        if (move.m_nColumn9 > 0 && move.m_nColumn9 < smallest)
            smallest = move.m_nColumn9;
        // These moves have already counted for the bands and the chi cost. They are left out of
        // the average reach only: charge attacks always, and moves with button bits 257 unless
        // m_anRank[5] is 1.
        if (kind == 17 || (move.m_nInputMask == 257 && m_anRank[5] != 1))
            continue;
        ++n;
        sum += GetMoveFarRange(GetMoveAnimIndex(move), styleId);
    }
    // A result of 0 means that no usable attack costs chi.
    m_nSmallestChiCost = smallest == INT_MAX ? 0 : smallest;
    if (!bandSet)
        lo = hi = 0;
    // Powers come from data: any int32 is taken without overflowing the limits.
    const int64_t e = crt::FloatToInt(float(std::llabs(int64_t(hi)) - std::llabs(int64_t(lo))) * 0.33333334f);
    const auto limit = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    // The limits cut the range of powers in thirds. Powers from 10 to 40 give a step of 10 and
    // limits of 20 and 31, so GetPowerBand puts 10 to 19 in band 0, 20 to 30 in band 1 and 31
    // upwards in band 2.
    m_anBandLimits[0] = limit(lo + e);
    m_anBandLimits[1] = limit(lo + 2 * e + 1);
    // If no move was counted, the divisor 1 avoids a division by zero and the reach is 0.
    m_fAttackReach = sum / float(std::max(n, 1));
    m_fReachPlusOne = m_fAttackReach + 1.0f;
}

int32_t CCombatAI::GetPowerBand(int32_t power) const
{
    // Widened to 64 bits first, because the absolute value of the smallest int32 does not fit in
    // an int32.
    const int64_t p = std::llabs(int64_t(power));
    if (p > 0 && p < m_anBandLimits[0])
        return 0;
    // A power of 0 counts as the strongest band while the lower limit is positive. With limits 0
    // and 1, which a style without plain attacks gets, a power of 0 falls through to band 1.
    if (p >= m_anBandLimits[1] || (p <= 0 && p < m_anBandLimits[0]))
        return 2;
    return 1;
}

// Sorts the usable attacks into groups 0 to 2 by power band and group 3 for moves with an effect.
// The groups hold move indexes of the current style, so they mean nothing for another style, and
// LoadStyleData must have set the limits first.
void CCombatAI::BuildMoveGroups()
{
    for (std::vector<int32_t>& group : m_aMoveGroups)
        group.clear();
    const CCreature* pOwner = GetOwner();
    const int32_t styleId = CurrentStyleId();
    // The groups are already empty here, so a player, or a creature without a style, ends up with
    // no groups and not with old ones.
    if (pOwner == nullptr || styleId < 0 || pOwner->IsPlayer())
        return;
    const int32_t count = MoveCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const CStyleMove& move = *GetStyleMove(i);
        if (!IsUsableAttack(move, nullptr))
            continue;
        if (CombatAIStyles().GetMoveEffectRow(styleId, GetMoveAnimIndex(move)) >= 0)
            m_aMoveGroups[3].push_back(i);
        else
            m_aMoveGroups[size_t(GetPowerBand(GetMoveAnim(move)->m_nColumn33))].push_back(i);
    }
}

float CCombatAI::GetMoveNearRange(int32_t animIndex, int32_t styleId)
{
    // An index outside 0 to 65534 gives a plain 0, without the difficulty addition that the other
    // results carry.
    if (animIndex < 0 || animIndex > 65534)
        return 0.0f;
    const CStyleAnim* pAnim = CombatAIStyles().GetAnim(styleId, animIndex);
    const float near = pAnim != nullptr ? pAnim->m_fColumn3 : 0.0f;
    return near + GetDifficultyValue(11);
}

float CCombatAI::GetMoveFarRange(int32_t animIndex, int32_t styleId)
{
    // A negative index stands for no particular move and gives the average reach from
    // LoadStyleData. No difficulty value is added here, since the averaged ranges already contain
    // it.
    if (animIndex < 0)
        return m_fAttackReach;
    const CStyleAnim* pAnim = CombatAIStyles().GetAnim(styleId, animIndex);
    if (pAnim == nullptr)
        return GetDifficultyValue(11);
    float far = pAnim->m_fColumn4;
    const C2DA* pRanges = cai::Table(kRangeTable);
    float tableRange = 0.0f;
    // A positive range from the table replaces the animation's own far range. A table range of 8.0
    // with a style multiplier of 1.5 gives 12.0, and a difficulty value of 0.5 makes it 12.5. The
    // multiplier comes from the owner's current style even if styleId names another, and is not
    // applied to the animation's own range.
    if (pAnim->m_nColumn37 > 0 && pRanges != nullptr && pRanges->GetFloatByIndex(pAnim->m_nColumn37, 4, tableRange) &&
        tableRange > 0.0f)
    {
        const CCreature* pOwner = GetOwner();
        const int32_t index = pOwner != nullptr ? pOwner->GetCurrentStyleIndex() : -1;
        float factor = 1.0f;
        if (pOwner != nullptr && index >= 0 && size_t(index) < pOwner->m_lstStyles.size() &&
            pOwner->m_lstStyles[size_t(index)] != nullptr)
            factor = pOwner->m_lstStyles[size_t(index)]->m_fRangeMult;
        far = tableRange * factor;
    }
    return far + GetDifficultyValue(11);
}

// Having exactly the required amount is enough. Health is tested first, then chi, then focus, and
// the first shortfall ends the check.
int32_t CCombatAI::MeetsMoveRequirements(int32_t move)
{
    CCreature* pOwner = GetOwner();
    const CStyleMove* pMove = GetStyleMove(move);
    if (pOwner == nullptr || pMove == nullptr)
        return 0;
    if (pMove->m_nColumn8 >= 1 && float(pMove->m_nColumn8) > pOwner->GetHealthValue())
        return 0;
    // Too little chi has a side effect: the check puts the no-chi effect on the owner. The lookup
    // before it keeps repeated checks from stacking a second one.
    if (pMove->m_nColumn9 > 0 && float(pMove->m_nColumn9) > pOwner->GetChi())
    {
        if (CCrustEffect::Find(pOwner->GetObjectId(), kNoChiCrust) == nullptr)
            CCrustEffect::Create(kNoChiCrust, pOwner->GetObjectId(), 1, -1, 1, 0, 1);
        return 0;
    }
    if (pMove->m_nColumn10 >= 1 && float(pMove->m_nColumn10) > pOwner->GetFocus())
        return 0;
    return 1;
}

int32_t CCombatAI::PickClassMove(int32_t classIndex)
{
    // Only classes 1 to 3 have class codes; the larger indices the range allows name none.
    if (classIndex <= 0 || classIndex > 3)
        return -1;
    // Classes 1, 2 and 3 stand for the button bits 1, 256 and 257 by default, and a move must
    // match its code exactly.
    const int32_t code = m_anClassCodes[classIndex];
    const CCreature* pOwner = GetOwner();
    if (pOwner == nullptr)
        return -1;
    const int32_t chi = crt::FloatToInt(pOwner->GetChi());
    std::vector<int32_t> qualifying;
    const int32_t count = MoveCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const CStyleMove& move = *GetStyleMove(i);
        if (move.m_nInputMask != code)
            continue;
        const CStyleAnim* pAnim = GetMoveAnim(move);
        const int32_t kind = pAnim != nullptr ? pAnim->m_nColumn32 : -1;
        // A nonzero forced mode also admits moves that are not attacks, and moves without an
        // animation record.
        if (m_nForcedMode == 0 && !cai::IsAttackKind(kind))
            continue;
        if (m_bHasChargeMoves != 0)
        {
            // In a style with charge attacks the two sorts exclude each other. With a smallest chi
            // cost of 20, a chi of 12 leaves only charge attacks (kind 17), while a chi of 20
            // leaves only the others.
            if (kind == 17 ? chi >= m_nSmallestChiCost : chi < m_nSmallestChiCost)
                continue;
        }
        qualifying.push_back(i);
    }
    if (qualifying.empty())
        return -1;
    // A nonzero rank value 1 takes the last matching move of the style instead of a random one, so
    // the choice is then repeatable.
    if (m_anRank[1] != 0)
        return qualifying.back();
    return qualifying[size_t(crt::rand()) % qualifying.size()];
}

// ---- Script values and flags --------------------------------------------------------------------------------

int32_t CCombatAI::SetScriptValue(int32_t index, int32_t value)
{
    // The index is an option number. ComputeOptionWeights reads the value: 1 forbids the option, 0
    // lets it take a share of what the forbidden ones lose, and other values leave its weight
    // alone.
    if (index < 0 || index >= kOptionCount)
        return 0;
    m_anScriptValues[index] = value;
    return 1;
}

int32_t CCombatAI::GetScriptValue(int32_t index) const
{
    return index >= 0 && index < kOptionCount ? m_anScriptValues[index] : 0;
}

void CCombatAI::ClearScriptValues()
{
    std::fill(std::begin(m_anScriptValues), std::end(m_anScriptValues), 0);
}

// Needed next to GetFlagValue, which returns 0 both for a missing flag and for a flag stored with
// the value 0.
bool CCombatAI::HasFlag(int32_t id) const
{
    return std::any_of(m_aFlags.begin(), m_aFlags.end(), [id](const auto& flag) { return flag.first == id; });
}

int32_t CCombatAI::GetFlagValue(int32_t id) const
{
    // An id may be stored several times with different values; the entry added first wins.
    for (const auto& flag : m_aFlags)
        if (flag.first == id)
            return flag.second;
    return 0;
}

void CCombatAI::SetFlag(int32_t id, int32_t on, int32_t value)
{
    // A value of -1 matches any value of the id. Setting flag 7 with 3 and then with 4 keeps both
    // entries; switching 7 off with -1 removes just the first of them. Switching 7 on with -1 adds
    // nothing if any entry for 7 exists.
    const auto match = [id, value](const std::pair<int32_t, int32_t>& flag) {
        return flag.first == id && (value == -1 || flag.second == value);
    };
    const auto found = std::find_if(m_aFlags.begin(), m_aFlags.end(), match);
    if (on != 0)
    {
        if (found == m_aFlags.end())
            m_aFlags.emplace_back(id, value);
    }
    else if (found != m_aFlags.end())
        m_aFlags.erase(found);
}

// ---- Weights ------------------------------------------------------------------------------------------------

float CCombatAI::Uniform()
{
    return float(crt::rand()) * cai::kRandScale;
}

bool CCombatAI::Roll(float probability)
{
    return Uniform() <= probability;
}

// Scales gains and losses, which are percentages, to the same total so that what some options lose
// matches what others gain.
void CCombatAI::BalanceModifiers(int32_t count, float* pValues)
{
    float positive = 0.0f;
    float negative = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        if (pValues[i] > 0.0f)
            positive += pValues[i];
        else if (pValues[i] < 0.0f)
            negative -= pValues[i];
    }
    // With only gains or only losses there is nothing to trade between options, so all modifiers
    // are dropped.
    if (positive == 0.0f || negative == 0.0f)
    {
        std::fill(pValues, pValues + count, 0.0f);
        return;
    }
    if (positive == negative)
        return;
    float magnitude = 0.0f;
    // The common total is capped at 100. Gains of 150 with losses of 60 both become 60, and 150
    // with 200 both become 100. If neither exceeds 100 the larger one wins, so gains of 30 with
    // losses of 50 both become 50.
    if (positive > 100.0f && negative > 100.0f)
        magnitude = 100.0f;
    else if (negative <= 100.0f && positive > 100.0f)
        magnitude = negative;
    else if (positive <= 100.0f && negative > 100.0f)
        magnitude = positive;
    else
        magnitude = std::max(positive, negative);
    for (int32_t i = 0; i < count; ++i)
    {
        if (pValues[i] > 0.0f)
            pValues[i] *= magnitude / positive;
        else if (pValues[i] < 0.0f)
            pValues[i] *= magnitude / negative;
    }
}

// Collects a percentage for each option from the table rows that fit the situation, balances them,
// and moves weight from the options with losses to those with gains. The caller's array is changed
// in place and normalized at the end.
void CCombatAI::ApplyProbModifiers(float* pWeights)
{
    CCreature* pOwner = GetOwner();
    CCreature* pTarget = GetTarget();
    float accum[kOptionCount] = {};
    if (pOwner != nullptr && s_pCombat != nullptr)
    {
        const int32_t base = pOwner->GetHealthBase();
        const float health = base != 0 ? float(pOwner->GetHealth()) / float(base) : 0.0f;
        const CAIProbModifierTable& table = s_pCombat->GetAIProbTable();
        for (int32_t group = 0; group < CAIProbModifierTable::kGroupCount; ++group)
        {
            const int32_t values = table.GetGroup(group).GetCount();
            // Integer division leaves out an incomplete row at the end of a group.
            const int32_t rows = values / CAIProbModifierTable::kRowLength;
            for (int32_t j = 0; j < rows; ++j)
            {
                bool applies = false;
                switch (group)
                {
                case 0:
                    applies = pOwner->HasStatus(j);
                    break;
                case 1:
                    applies = pTarget != nullptr && pTarget->HasStatus(j);
                    break;
                case 2:
                    applies = j == m_nAggressiveness;
                    break;
                case 3:
                    // Five steps of a fifth each, with the upper bound included: half health fits
                    // row 2, from above 0.4 up to 0.6. A health of 0 fits no row.
                    applies = 0.2f * float(j) < health && health <= 0.2f * float(j + 1);
                    break;
                case 4:
                    // A gap of 1.5 fits row 2. A gap above 3.0 fits no row, so this group then
                    // adds nothing.
                    applies = (j == 0 && m_fGap <= 0.5f) || (j == 1 && m_fGap > 0.5f && m_fGap <= 1.0f) ||
                              (j == 2 && m_fGap > 1.0f && m_fGap <= 2.0f) ||
                              (j == 3 && m_fGap > 2.0f && m_fGap <= 3.0f);
                    break;
                default:
                    applies = pTarget != nullptr && pTarget->GetStyleCount() > 0 && j == pTarget->GetCurrentStyleId();
                    break;
                }
                if (!applies)
                    continue;
                // A nonzero mode adds the row to the sum and goes on looking for more rows in the
                // group.
                const int32_t mode = s_pCombat->GetAIProbRowMode(group, j);
                if (mode != 0)
                {
                    for (int32_t i = 0; i < kOptionCount; ++i)
                        accum[i] += float(s_pCombat->GetAIProbRowValue(group, i, j));
                    continue;
                }
                // Mode 0 overwrites what all earlier rows and groups have added, so the order of
                // the groups matters.
                for (int32_t i = 0; i < kOptionCount; ++i)
                    accum[i] = float(s_pCombat->GetAIProbRowValue(group, i, j));
                // If a re-plan is asked for, an overwriting row also discards the orders and the
                // movement marks set under the old situation.
                if (m_bReplan != 0)
                {
                    m_bAreaPoint = m_bSpacing = m_bClosedIn = m_bApproached = 0;
                    m_Orders.Clear();
                }
                // Ends only the current group; later groups can still add to this row or overwrite
                // it.
                break;
            }
        }
    }
    BalanceModifiers(kOptionCount, accum);
    float pool = 0.0f;
    for (int32_t i = 0; i < kOptionCount; ++i)
    {
        if (accum[i] < 0.0f)
        {
            // The limit keeps a weight from going below zero when a balanced loss is still above
            // 100 percent.
            const float taken = std::min(pWeights[i], -accum[i] * 0.01f * pWeights[i]);
            pWeights[i] -= taken;
            pool += taken;
        }
    }
    for (int32_t i = 0; i < kOptionCount; ++i)
        if (accum[i] > 0.0f)
            pWeights[i] += accum[i] * 0.01f * pool;
    // Needed because the gains take only their percentage of the pool. A weight of 0.5 with -50
    // gives up 0.25, an option with +50 gets 0.125 of that, and weights that added up to 1 now add
    // up to 0.875.
    NormalizeProbabilities(kOptionCount, pWeights);
}

// Works on the caller's array, which must hold kOptionCount values, and leaves the base weights as
// they are. The steps after the modifiers pass weight from options that can't be used now to
// others.
void CCombatAI::ComputeOptionWeights(float* pWeights)
{
    std::copy(std::begin(m_afBaseWeights), std::end(m_afBaseWeights), pWeights);
    ApplyProbModifiers(pWeights);
    CCreature* pOwner = GetOwner();
    // Attack takes the freed weight if it has any weight of its own; otherwise move takes it, so
    // an attack weight of zero stays zero.
    const auto moveInto = [pWeights](int32_t from) {
        if (pWeights[kOptionAttack] > 0.0f)
            pWeights[kOptionAttack] += pWeights[from];
        else
            pWeights[kOptionMove] += pWeights[from];
        pWeights[from] = 0.0f;
    };
    if (pOwner != nullptr && pOwner->GetStyleCount() < 2 && pWeights[kOptionSwitchStyle] > 0.0f)
        moveInto(kOptionSwitchStyle);
    if (m_anRank[1] == 0)
        moveInto(kOptionHeal);
    if (pOwner != nullptr && m_bEngaged == 0 && !pOwner->IsActiveHenchman() && m_anRank[1] == 0)
    {
        CCreature* pTarget = GetTarget();
        const CPlayerCreature* pPlayer = pTarget != nullptr ? pTarget->AsPlayerCreature() : nullptr;
        // An owner that is not engaged holds back, unless its target is a player without
        // auto-targeting. Attack 0.5 and idle 0.1 become 0.2 and 0.4, and the weight for switching
        // style goes to movement.
        if (pPlayer == nullptr || pPlayer->IsAutoTargeting())
        {
            pWeights[kOptionMove] += pWeights[kOptionHeal] + pWeights[kOptionSwitchStyle];
            pWeights[kOptionHeal] = pWeights[kOptionSwitchStyle] = 0.0f;
            const float moved = 0.6f * pWeights[kOptionAttack];
            pWeights[kOptionIdle] += moved;
            pWeights[kOptionAttack] -= moved;
        }
    }
    int32_t forbidden = 0;
    for (int32_t value : m_anScriptValues)
        forbidden += value == 1 ? 1 : 0;
    // If all six options are forbidden the weights stay as they are, because nothing could take
    // them over and the divisor below would be zero.
    if (forbidden > 0 && forbidden < kOptionCount)
    {
        for (int32_t i = 0; i < kOptionCount; ++i)
        {
            if (m_anScriptValues[i] != 1 || pWeights[i] <= 0.0f)
                continue;
            // A forbidden attack with a weight of 0.4, as the only forbidden option, gives 0.08 to
            // each of the other five.
            const float share = pWeights[i] / float(kOptionCount - forbidden);
            pWeights[i] = 0.0f;
            for (int32_t k = 0; k < kOptionCount; ++k)
                if (m_anScriptValues[k] == 0)
                    pWeights[k] += share;
        }
    }
}

int32_t CCombatAI::ChooseOption()
{
    float weights[kOptionCount];
    ComputeOptionWeights(weights);
    // Keeps the weights used for this draw, so they can still be read afterwards beside the base
    // weights.
    std::copy(std::begin(weights), std::end(weights), m_afFrameWeights);
    float cumulative[kOptionCount];
    cumulative[0] = weights[0];
    for (int32_t i = 1; i < kOptionCount; ++i)
        cumulative[i] = cumulative[i - 1] + weights[i];
    float x = Uniform();
    // A draw of 0 is repeated, because it would pass the next test and choose attack even with an
    // attack weight of 0.
    while (x <= 0.0f)
        x = Uniform();
    if (x <= cumulative[0])
        return 0;
    // Each option owns the stretch between two running sums, and one without weight owns an empty
    // stretch. For weights 0.5, 0.2, 0, 0.3, 0, 0 a draw of 0.6 chooses option 1 and 0.8 chooses
    // option 3.
    for (int32_t i = 1; i < kOptionCount; ++i)
        if (cumulative[i - 1] < x && x <= cumulative[i])
            return i;
    // Reached when the draw lies above the last running sum, which rounding can leave a little
    // below 1; attack is the fallback.
    return 0;
}
