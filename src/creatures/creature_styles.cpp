// The creature's side of its fighting styles: the list and its queries, the bookkeeping after a switch,
// removing styles, the current style's level, temporary styles, the chi a style needs and the damage factors
// of the current style on the opponent.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatservices.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "objects/ingamepanels.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "world/area.h"

#include <cmath>

namespace
{
constexpr int32_t kStyleCostTable = 65;
// The parameter of this status is a flat amount, added to health damage after the style's factor
// and before the later multipliers.
constexpr int kStatusExtraDamage = 91;
// A temporary style used up keeps this count until the style is ended.
constexpr int32_t kTempStyleSpent = -10;

// Gives null while the rules do not exist, so a caller tests the table before reading it.
const C2DA* RulesTableAt(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// The current entry (a negative index reads entry 0); null, with the assertion, for an empty list.
CStyleDescriptor* CurrentEntry(const CCreature& creature)
{
    if (creature.m_lstStyles.empty())
    {
        QOR_ASSERT("This creature knows no styles.");
        return nullptr;
    }
    // An index of -1 means no style was chosen yet, and the first entry stands in for it. An index
    // past the end, or an entry that is itself null, gives null without the assertion.
    const int32_t index = creature.GetCurrentStyleIndex() < 0 ? 0 : creature.GetCurrentStyleIndex();
    return size_t(index) < creature.m_lstStyles.size() ? creature.m_lstStyles[size_t(index)].get() : nullptr;
}

// Amounts are truncated towards zero, as the damage tables expect.
int32_t TruncateScaled(int32_t amount, float factor)
{
    // 7 scaled by 0.5 is 3.5 and gives 3; -7 gives -3.
    return crt::FloatToInt(float(amount) * factor);
}

// The player's positive damage takes the difficulty's factor and never drops below 1.
int32_t ApplyPlayerDifficulty(int32_t amount)
{
    // Zero and negative amounts pass unchanged; otherwise the floor below would turn no damage
    // into 1.
    if (amount <= 0)
        return amount;
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    const float factor = pOptions != nullptr ? pOptions->GetDamageDealtFactor() : 1.0f;
    const int32_t scaled = TruncateScaled(amount, factor);
    // With a factor of 0.5, an amount of 1 truncates to 0 and is raised back to 1.
    return scaled < 1 ? 1 : scaled;
}
} // namespace

int32_t CCreature::KnowsStyle(int32_t styleId) const
{
    return FindKnownStyle(styleId) >= 0 ? 1 : 0;
}

int32_t CCreature::GetStyleIdAt(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_lstStyles.size() || m_lstStyles[size_t(index)] == nullptr)
        return -1;
    const int32_t id = m_lstStyles[size_t(index)]->m_nStyleId;
    // Any negative id is reported as a plain -1, the same answer as for a bad index, so a caller
    // cannot tell the two apart.
    return id < 0 ? -1 : id;
}

int32_t CCreature::GetStyleCount() const
{
    int32_t count = 0;
    // Disabled entries stay in the list and are skipped here. The count can therefore be smaller
    // than the list and is no upper bound for the indices GetStyleIdAt takes.
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : m_lstStyles)
        if (pStyle != nullptr && pStyle->IsEnabled())
            ++count;
    return count;
}

int32_t CCreature::GetCurrentStyleId() const
{
    // The id comes from the list entry, not from m_nCurrentStyleId, and is returned as stored: a
    // negative one is not folded to -1 as in GetStyleIdAt.
    const CStyleDescriptor* pStyle = CurrentEntry(*this);
    return pStyle != nullptr ? pStyle->m_nStyleId : -1;
}

uint8_t CCreature::GetCurrentStyleLevel() const
{
    const CStyleDescriptor* pStyle = CurrentEntry(*this);
    return pStyle != nullptr ? pStyle->m_nStyleLevel : 0;
}

void CCreature::SetCurrentStyleLevel(uint8_t level)
{
    CStyleDescriptor* pStyle = CurrentEntry(*this);
    if (pStyle == nullptr)
        return;
    // Stored before the restart below, so that the restarted AI finds the new level.
    pStyle->m_nStyleLevel = level;
    // The combat AI reads the level's data when it starts.
    if (!IsPlayer() && m_bInCombat != 0)
        GetCombatServices().RestartCombatAI(*this);
}

// Moves only the index and the id, which have to change together. Playing time, the
// temporary-style state and transformations are SelectStyleIndex's work. An id that is not in the
// list leaves the current style as it is.
void CCreature::SetCurrentStyleById(int32_t styleId)
{
    for (size_t i = 0; i < m_lstStyles.size(); ++i)
    {
        if (m_lstStyles[i] != nullptr && m_lstStyles[i]->m_nStyleId == styleId)
        {
            m_nCurrentStyleIndex = int32_t(i);
            m_nCurrentStyleId = uint32_t(styleId);
            return;
        }
    }
}

// Works in a fixed order: the style being left is booked and, if temporary, ended; its form is
// removed and the new one applied; only then do the index and the id move. Until that last step
// GetCurrentStyleId still answers for the style being left.
void CCreature::SelectStyleIndex(int32_t index, int32_t row, int32_t /*flag*/)
{
    if (index < 0 || size_t(index) >= m_lstStyles.size() || m_lstStyles[size_t(index)] == nullptr)
    {
        QOR_WARNING("CCreature::SelectStyleIndex(): the index names no known style; the style stays.");
        return;
    }
    const int32_t current = m_nCurrentStyleIndex < 0 ? 0 : m_nCurrentStyleIndex;
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    // Without a game timer the time is 0, which the comparison with the start time below has to
    // cope with.
    const uint64_t now = pTimer != nullptr ? pTimer->GetTime() : 0;
    CStyleDescriptor* pCurrent =
        size_t(current) < m_lstStyles.size() ? m_lstStyles[size_t(current)].get() : nullptr;
    if (index != m_nCurrentStyleIndex && pCurrent != nullptr)
    {
        // Leaving a temporary style keeps the style it was taken up from as the one to go back to.
        if (m_bTempStyleActive == 0)
            m_nPreviousStyleId = uint32_t(pCurrent->m_nStyleId);
        // The times are unsigned, so the comparison keeps the subtraction from wrapping when the
        // clock reads earlier than the start. A difference of 2500000 adds 2.5 to the style's
        // total; a disabled style collects none.
        if (pCurrent->IsEnabled() && now >= m_nStyleStartTime)
            pCurrent->m_fTimeSpentInStyle += float(double(now - m_nStyleStartTime) * 1e-6);
    }
    // Has to follow the block above, which still reads the temporary flag and the entry's id and
    // enabled state, all of which EndTemporaryStyle may change. It also has to come before the new
    // style's uses are stored, because it sets the count to 0.
    if (m_bTempStyleActive != 0 && index != m_nCurrentStyleIndex)
        EndTemporaryStyle(current);
    m_nStyleStartTime = now;

    // The form the last style took goes with it, unless the transformation is still being applied.
    constexpr int kStatusTransformApplied = 42;
    // Only the newest transformation is taken off, by its effect id; older ones in the list are
    // not touched here.
    if (!m_aTransformations.empty() && !HasStatus(kStatusTransformApplied))
    {
        if (CGameObject_Effects* pEffects = GetEffects())
            pEffects->RemoveEffectById(m_aTransformations.back().m_nEffectId, 0);
    }

    // A style row that changes the creature's form applies its transformation.
    if (const int32_t transformation = GetTransformation(row, 0); transformation > 0)
    {
        constexpr int32_t kStyleTransformEffectRow = 53;
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        if (CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(kStyleTransformEffectRow, transformation) : nullptr)
        {
            pEffect->SetInteger(1, row);
            // The effect carries the style row as integer 1 and, as integer 2, the id read from
            // the entry being left, since the index has not moved yet.
            pEffect->SetInteger(2, GetCurrentStyleId());
            ApplyEffect(pEffect, 0, 0);
        }
    }

    const CStyleDescriptor& style = *m_lstStyles[size_t(index)];
    m_nCurrentStyleIndex = index;
    m_nCurrentStyleId = uint32_t(style.m_nStyleId);
    // The duration serves as the number of uses. A duration of 3 gives 3 uses and marks the style
    // as temporary; 0 marks a lasting style, for which EndTemporaryStyle does nothing.
    m_nTempStyleUses = style.m_nDuration;
    m_bTempStyleActive = style.m_nDuration != 0 ? 1 : 0;
}

// Returns 1 only for a player who knows the style while the style panel's holder exists. Every
// other case, a player without that holder included, restarts the combat AI and returns 0.
int32_t CCreature::OnCurrentStyleChanged(int32_t styleId)
{
    const int32_t index = FindKnownStyle(styleId);
    CPlayerCreature* pPlayer = AsPlayerCreature();
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pPlayer != nullptr && index >= 0 && pGui != nullptr &&
        pGui->GetHolder(CGuiPanelManager::kHolderFloatStyle) != nullptr)
    {
        GetInGamePanels().ShowHudStyle(m_lstStyles[size_t(index)]->m_nStyleId);
        // A hostile creature about makes the player's combat AI plan again.
        if (CArea* pArea = GameObjectServices::GetActiveArea())
        {
            uint32_t cursor = 0;
            for (CGameObject* pObject = pArea->GetFirstObjectOfType(OBJECT_TYPE_CREATURE, cursor);
                 pObject != nullptr; pObject = pArea->GetNextObjectOfType(OBJECT_TYPE_CREATURE, cursor))
            {
                const CCreature* pOther = pObject->AsCreature();
                // The player is a creature in the area too and is left out of the test. One
                // hostile creature is enough to set the flag; further ones set it to the same
                // value.
                if (pOther != nullptr && pOther != this && IsHostileTarget(pOther))
                    m_bCombatAIChanged = 1;
            }
        }
        if (m_bInCombat != 0)
        {
            CGameObject* pTarget = GetCurrentTarget();
            // The target is handed over first, as null when there is none or it is no creature,
            // and the new style's data is loaded after it.
            GetCombatServices().SetCombatAITarget(*this, pTarget != nullptr ? pTarget->AsCreature() : nullptr, 0);
            GetCombatServices().LoadStyleData(*this);
        }
        return 1;
    }
    GetCombatServices().RestartCombatAI(*this);
    return 0;
}

// Disables matching entries in place instead of erasing them, so indices held elsewhere,
// m_nCurrentStyleIndex among them, keep naming the same entries. The loop runs to the end and so
// also catches a style listed twice.
void CCreature::RemoveStyle(int32_t styleId)
{
    for (size_t i = 0; i < m_lstStyles.size(); ++i)
    {
        if (m_lstStyles[i] == nullptr || m_lstStyles[i]->m_nStyleId != styleId)
            continue;
        if (int32_t(i) == m_nCurrentStyleIndex)
        {
            // The previous style takes over; entry 0 when that is this one or is gone.
            int32_t replacement = FindKnownStyle(int32_t(m_nPreviousStyleId));
            // If the current entry is 2 and the previous style sits at 1, entry 1 takes over. If
            // the previous style is entry 2 itself or is not found, entry 0 does.
            if (replacement < 0 || replacement == int32_t(i))
                replacement = 0;
            m_nCurrentStyleIndex = replacement;
            m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(replacement)] != nullptr
                                             ? m_lstStyles[size_t(replacement)]->m_nStyleId
                                             : int32_t(CStyleDescriptor::kDisabledBit));
        }
        m_lstStyles[i]->Disable();
        // True only when entry 0 was current and is the one removed, as it then replaced itself.
        // The id is read again because the one stored above dates from before Disable.
        if (int32_t(i) == m_nCurrentStyleIndex)
            m_nCurrentStyleId = uint32_t(m_lstStyles[i]->m_nStyleId);
    }
    if (CPlayerCreature* pPlayer = AsPlayerCreature())
    {
        // The slots are emptied before the HUD is refreshed, and this runs even if no entry
        // matched, so a slot naming an unknown style is cleared as well.
        for (uint32_t& slot : pPlayer->m_aStyleMap)
            if (slot == uint32_t(styleId))
                slot = CPlayerCreature::kEmptyStyleSlot;
        if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
            pGui != nullptr && pGui->GetHolder(CGuiPanelManager::kHolderFloatStyle) != nullptr)
            GetInGamePanels().RefreshHudStyles();
    }
}

void CCreature::RemoveStylesExcept(const C2DA* pTable, int32_t row)
{
    int32_t keep = 0;
    // Stopping here matters: keep would still be 0, and the loop would remove every enabled style
    // except style 0.
    if (pTable == nullptr || !pTable->GetInt(row, "ID", keep))
    {
        QOR_WARNING("CCreature::RemoveStylesExcept(): the table has no \"ID\" at the row; no style is removed.");
        return;
    }
    // RemoveStyle does not shorten the list, so walking it by index while removing skips nothing.
    // If the kept style is not among the entries, all enabled ones go.
    for (size_t i = 0; i < m_lstStyles.size(); ++i)
    {
        if (m_lstStyles[i] == nullptr || !m_lstStyles[i]->IsEnabled())
            continue;
        const int32_t id = m_lstStyles[i]->m_nStyleId;
        if (id != keep)
            RemoveStyle(id);
    }
}

// Settles which style to return to and leaves the switch itself to StartStyleSwitch, whose result
// it passes on. Without a first entry there is nothing to fall back on, and the result is 0.
int32_t CCreature::SwitchToPreviousStyle()
{
    if (m_lstStyles.empty() || m_lstStyles[0] == nullptr)
    {
        QOR_WARNING("CCreature::SwitchToPreviousStyle(): the creature knows no styles.");
        return 0;
    }
    // -1 is the value InitStyles stores while no style has been left yet; the first entry then
    // counts as the previous one.
    if (int32_t(m_nPreviousStyleId) == -1)
        m_nPreviousStyleId = uint32_t(m_lstStyles[0]->m_nStyleId);
    if (FindKnownStyle(int32_t(m_nPreviousStyleId)) >= 0)
        return StartStyleSwitch(int32_t(m_nPreviousStyleId), 0, 1);
    // The remembered style is no longer known, for instance because RemoveStyle disabled it, so
    // the first entry replaces it for later calls too.
    m_nPreviousStyleId = uint32_t(m_lstStyles[0]->m_nStyleId);
    return StartStyleSwitch(int32_t(m_nPreviousStyleId), 0, 1);
}

void CCreature::EndTemporaryStyle(int32_t index)
{
    // Goes on for a count above 0, a style left with uses remaining, and for -10, one used up. A
    // count of 0 means there is nothing to end.
    if (m_nTempStyleUses <= 0 && m_nTempStyleUses != kTempStyleSpent)
        return;
    // Also makes a second call return at the test above.
    m_nTempStyleUses = 0;
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        pGui->DeletePanel(kPanelImprovWeapon);
    if (index >= 0 && size_t(index) < m_lstStyles.size() && m_lstStyles[size_t(index)] != nullptr)
    {
        m_lstStyles[size_t(index)]->Disable();
        // Disable changes the entry's id, so the copy kept on the creature is read again. The
        // index stays on the disabled entry until the caller selects another style.
        if (index == m_nCurrentStyleIndex)
            m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(index)]->m_nStyleId);
    }
    m_bTempStyleActive = 0;
}

// Follows the style's row to its "StyleCost" row in the cost table and returns that row's
// "Condition", but only if the row charges the stat asked for. Otherwise the result is 0, which
// callers read as no requirement.
int32_t CCreature::GetStyleCostCondition(int32_t styleId, int32_t stat, int32_t* pNoStat)
{
    const C2DA* pStyles = RulesTableAt(kStyleTable);
    const C2DA* pCosts = RulesTableAt(kStyleCostTable);
    int32_t costRow = 0;
    if (pStyles == nullptr || !pStyles->GetInt(styleId, "StyleCost", costRow) || costRow <= 0)
        return 0;
    int32_t costStat = -1;
    int32_t condition = 0;
    if (pCosts == nullptr || !pCosts->GetInt(costRow, "Stat", costStat) || costStat != stat)
        return 0;
    if (!pCosts->GetInt(costRow, "Condition", condition))
        condition = 0;
    // Written only when the cost applies and the column can be read; on every other path the
    // caller's value stays, so it should be initialised before the call.
    if (pNoStat != nullptr)
    {
        int32_t noStat = 0;
        if (pCosts->GetInt(costRow, "NoStat", noStat))
            *pNoStat = noStat;
    }
    return condition;
}

int32_t CCreature::HasChiForStyle(int32_t styleId, int32_t /*show*/) const
{
    constexpr int32_t kStatChi = 1;
    // The bound is inclusive: a condition of 20 is met with 20 chi but not with 19. A style
    // without a chi cost has condition 0.
    return int32_t(GetChi()) >= GetStyleCostCondition(styleId, kStatChi, nullptr) ? 1 : 0;
}

namespace
{
int32_t ScaleByFactor(const CCreature& creature, int32_t amount, int32_t factor)
{
    // The empty list is tested first because CurrentEntry would raise its assertion; here a
    // creature without styles simply scales by 1.
    const CStyleDescriptor* pStyle = creature.m_lstStyles.empty() ? nullptr : CurrentEntry(creature);
    const float scale = pStyle != nullptr ? pStyle->m_aFactors[factor] : 1.0f;
    const int32_t scaled = TruncateScaled(amount, scale);
    // Truncation happens after each factor, not once at the end: 10 by a style factor of 1.5 is
    // 15, and a difficulty factor of 0.5 makes that 7 for the player.
    return creature.IsPlayer() ? ApplyPlayerDifficulty(scaled) : scaled;
}
} // namespace

int32_t CCreature::ScaleByStyleChiOpp(int32_t amount) const
{
    return ScaleByFactor(*this, amount, CStyleDescriptor::kChiOpp);
}

int32_t CCreature::ScaleByStyleFocusOpp(int32_t amount) const
{
    return ScaleByFactor(*this, amount, CStyleDescriptor::kFocusOpp);
}

int32_t CCreature::ScaleByStyleDrunkOpp(int32_t amount) const
{
    return ScaleByFactor(*this, amount, CStyleDescriptor::kDrunkOpp);
}

int32_t CCreature::ScaleByStyleEffectOpp(int32_t amount) const
{
    return ScaleByFactor(*this, amount, CStyleDescriptor::kEffectOpp);
}

// Applies its steps in a set order, truncating after each multiplication. With a style factor of
// 1.5, an extra damage of 4, a focus factor of 2, a difficulty of 0.5 and a matching assist of
// 1.2, 10 becomes 15, 19, 38, 19 and finally 22.
int32_t CCreature::ScaleByStyleHealthOpp(int32_t amount) const
{
    const CStyleDescriptor* pStyle = m_lstStyles.empty() ? nullptr : CurrentEntry(*this);
    const float scale = pStyle != nullptr ? pStyle->m_aFactors[CStyleDescriptor::kHealthOpp] : 1.0f;
    int32_t result = TruncateScaled(amount, scale);
    if (HasStatus(kStatusExtraDamage))
        result += GetStatusParam(kStatusExtraDamage);
    const IApplication* pApp = GameObjectServices::GetApplication();
    // The meter's multiplier counts only for the creature the application names as the one in
    // focus.
    if (pApp != nullptr && pApp->GetFocusCreatureId() == GetObjectId())
        result = TruncateScaled(result, m_FocusMeter.m_fDamage);
    const CPlayerCreature* pPlayer = const_cast<CCreature*>(this)->AsPlayerCreature();
    // Creatures other than the player stop here without the floor of 1, so their damage may end as
    // 0. The player's zero or negative results are returned unchanged too.
    if (pPlayer == nullptr || result <= 0)
        return result;
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    result = TruncateScaled(result, pOptions != nullptr ? pOptions->GetDamageDealtFactor() : 1.0f);
    // A henchman's assist favours one school: the player's blows in a style of that school weigh more.
    if (pPlayer->m_nAssistValue != -1 && pStyle != nullptr &&
        pPlayer->m_nAssistValue == CStyleTable::Shared().GetSchool(uint32_t(pStyle->m_nStyleId)))
        result = TruncateScaled(result, pPlayer->m_fAssistFactor);
    // The floor comes after the assist, so a blow that the difficulty truncated to 0 still ends as
    // 1.
    return result < 1 ? 1 : result;
}

void CCreature::RefreshStyleAppearances()
{
    const int32_t appearance = GetAppearanceType();
    // Disabled entries are reapplied as well; only null ones are skipped.
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : m_lstStyles)
        if (pStyle != nullptr)
            GetCombatServices().ReapplyStyle(*this, *pStyle, appearance);
}

void CCreature::UseTempStyle()
{
    // Spent already: the way back was asked for when the last use went.
    if (m_nTempStyleUses == kTempStyleSpent)
        return;
    // From 2, the first call leaves 1 and returns; the second reaches 0, marks the style spent and
    // asks for the switch back. Call it only while a temporary style is active: from 0 it would go
    // straight to the spent mark.
    --m_nTempStyleUses;
    // The improvised-weapon meter loses the use.
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        if (CGuiPanel* pPanel = pGui->GetPanel(kPanelImprovWeapon))
            GetInGamePanels().SetImprovWeaponRemaining(*pPanel, -1);
    if (m_nTempStyleUses > 0)
        return;
    // The count says "spent" until the switch back ends the borrowed style (EndTemporaryStyle takes -10).
    m_nTempStyleUses = kTempStyleSpent;
    // The spent mark has to be set before this call, because EndTemporaryStyle ignores a count of
    // 0 and would leave the borrowed style enabled.
    SwitchToPreviousStyle();
}
