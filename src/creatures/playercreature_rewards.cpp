// The player's experience and money, the level-ups they bring and what the player is told of them: floating
// texts and status notices in a fight, the rewards panel and a line of the conversation history outside.
#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace playerrewards
{
// Statuses: feedback pending, rewards suppressed, alignment went down and up.
constexpr int kStatusFeedbackPending = 80;
// While set, UpdateRewardsFeedback leaves out the experience and money notices, but still shows
// alignment changes, fills the panel and writes the history line.
constexpr int kStatusRewardsSuppressed = 81;
constexpr int kStatusAlignmentDown = 82;
constexpr int kStatusAlignmentUp = 83;
// Panels the feedback waits for or avoids: the store, the conversation's entry and reply panels.
constexpr int32_t kPanelStoreType = CPanelStore::kPanelType;
constexpr int32_t kPanelConversationEntryType = 22;
// Tables: style points per level (column 0, row = the new level) and the feedback sounds (column 4).
constexpr int32_t kStylePointsTable = 28;
constexpr int32_t kFeedbackSoundTable = 174;
constexpr int32_t kFeedbackSoundColumn = 4;
constexpr int32_t kSoundExperience = 1;
constexpr int32_t kSoundLevelUp = 4;
constexpr int32_t kSoundMoney = 10;
// Item table columns: the name and the feedback sound row.
constexpr int32_t kItemNameColumn = 6;
constexpr int32_t kItemSoundColumn = 9;
// Talk-table texts: experience (custom token 0 = the amount), money and experience of the history line,
// and the level-up floaty.
constexpr int32_t kExperienceStrRef = 59187;
constexpr int32_t kHistoryMoneyStrRef = 85262;
constexpr int32_t kHistoryExperienceStrRef = 72314;
constexpr int32_t kLevelUpStrRef = 6173;
constexpr int32_t kFloatyRowExperience = 4;
constexpr float kNoticeSeconds = 10.0f;
constexpr float kLevelUpFloatySeconds = 2.0f;
// The level is a byte: no level follows this one.
constexpr int32_t kLastLevel = 255;
// Points for the player to assign, on top of the one point LevelUp adds to each attribute itself.
constexpr int32_t kPointsPerLevel = 3;
constexpr int32_t kMeterPerLevel = 10;

const C2DA* RewardsRulesTable(int32_t index)
{
    // Null without rules, so callers test the result and go without the table's data.
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

CQorTlkTable* TalkTable()
{
    return g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
}

// The talk-table text with its tokens filled in, custom token 0 set to `amount` first.
CQorString TextWithAmount(int32_t strRef, int32_t amount)
{
    CQorTlkTable* pTable = TalkTable();
    if (pTable == nullptr)
        return CQorString();
    // The token has to be set before the fetch that fills it in. It stays set in the shared table
    // afterwards, so each text with an amount sets its own first.
    pTable->SetCustomToken(0, CQorString(std::to_string(amount).c_str()));
    CQorTlkResult result;
    pTable->Fetch(strRef, result, 1, 1);
    return result.m_sText;
}

CQorString PlainText(int32_t strRef)
{
    CQorString text;
    if (CQorTlkTable* pTable = TalkTable())
        pTable->FetchString(text, strRef, 1, 0);
    return text;
}

void PlayFeedbackSound(int32_t row)
{
    const C2DA* pTable = RewardsRulesTable(kFeedbackSoundTable);
    CQorString cue;
    // The order matters: the pointers are tested before the table is read, and the cue is tested
    // for emptiness only after GetCell has filled it. Whatever is missing, the result is silence
    // and not an error.
    if (g_pSound == nullptr || pTable == nullptr || !pTable->GetCell(row, kFeedbackSoundColumn, cue) || cue.IsEmpty())
        return;
    g_pSound->PlayOneShotCueByName(cue.CStr(), -1);
}

CGuiPanelManager* Gui()
{
    return GameObjectServices::GetGuiManager();
}

bool PanelOpen(int32_t type)
{
    CGuiPanelManager* pGui = Gui();
    // Without a panel manager every panel counts as closed, so money is still counted and a
    // level-up is not held back.
    return pGui != nullptr && pGui->GetPanel(type) != nullptr;
}

void ShowStatusNotice(int32_t kind, float duration, int32_t amount)
{
    CGuiPanelManager* pGui = Gui();
    // The notice is dropped, not queued, when the status panel does not exist.
    if (auto* pStatus = pGui != nullptr ? pGui->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus) : nullptr)
        pStatus->ShowNotice(kind, duration, 0, nullptr, amount);
}

void SelectFirstInGameTab()
{
    CGuiPanelManager* pGui = Gui();
    if (auto* pTabs = pGui != nullptr ? pGui->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr)
        pTabs->SetCurrentTab(0);
}

void ShowLevelUpFloaty(uint32_t playerId)
{
    CFloatyTextParams params;
    params.m_sText = PlainText(kLevelUpStrRef);
    params.m_fDuration = kLevelUpFloatySeconds;
    params.m_pOwner = GameObjectServices::FindObject(playerId);
    AddFloaty(params);
}

// Integer sums of the feedback counters: they stop at the ends of the range instead of wrapping.
int32_t SaturatedSum(int64_t a, int64_t b)
{
    // Adding in 64 bits keeps 32-bit counters from overflowing before the clamp: 2147483000 plus
    // 1000 comes back as 2147483647. With 0 as the second value it just narrows the first.
    return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// The companions follow the player's level, each through the roster's own level change (its level table,
// deferred in a fight, and its floaty).
void RaiseCompanionLevels(CPlayerCreature& player, int32_t level)
{
    // Every slot is raised, whether or not its henchman is available or selected.
    for (int32_t i = 0; i < CPlayerCreature::kHenchmanSlotCount; ++i)
        player.SetHenchmanLevel(i, level, 1);
}
} // namespace playerrewards

using namespace playerrewards;

// All changes of money in this group go through here, so sound, feedback counter and notice stay
// in step. Setting the amount already held does nothing at all, not even the sound.
int32_t CPlayerCreature::SetMoney(int32_t amount, int32_t show)
{
    if (amount == m_nGold)
        return m_nGold;
    // Taken before the gold is overwritten, and in 64 bits because the difference of two 32-bit
    // amounts may not fit in 32.
    const int64_t delta = int64_t(amount) - int64_t(m_nGold);
    m_nGold = amount;
    PlayFeedbackSound(kSoundMoney);
    // Money that changes hands while the store is open is left out of the later feedback.
    // Otherwise gains and losses net out: 50 gained and 20 lost leave 30 to report.
    if (!PanelOpen(kPanelStoreType))
        m_nFeedbackSilver = SaturatedSum(m_nFeedbackSilver, delta);
    if (show != 0)
    {
        // In a fight the notice shows this one change at once. Outside, the status only marks that
        // feedback is waiting, and UpdateRewardsFeedback later shows the net sum.
        if (m_bInCombat != 0)
            ShowStatusNotice(CPanelPlayerStatus::kMoney, kNoticeSeconds, SaturatedSum(delta, 0));
        else
            SetStatus(kStatusFeedbackPending, 1, -1, 0.0f);
    }
    // The delta cannot be 0 here because of the early return, so anything not positive is a
    // subtraction and is logged by its size.
    D3DLogPrintf("[%d] Set Money - %s %lld\n", kReportMoney, delta > 0 ? "Add" : "Subtract",
                 static_cast<long long>(delta > 0 ? delta : -delta));
    return m_nGold;
}

int32_t CPlayerCreature::AddMoney(int32_t amount, int32_t show)
{
    // The sum is limited before SetMoney sees it, so the reported change is what the player really
    // received.
    return SetMoney(SaturatedSum(m_nGold, amount), show);
}

int32_t CPlayerCreature::TakeMoney(int32_t amount)
{
    // The amount is widened before it is negated, since the lowest 32-bit value has no positive
    // counterpart. With show at 0 there is no notice and no pending status, yet the sound and the
    // counter still follow.
    return SetMoney(SaturatedSum(m_nGold, -int64_t(amount)), 0);
}

void CPlayerCreature::AddExperience(uint32_t amount, int32_t reportKind)
{
    // Added in 64 bits and held at the largest unsigned value; a wrap would drop the player back
    // to almost no experience.
    m_nExperience = uint32_t(std::min<uint64_t>(uint64_t(m_nExperience) + amount, UINT32_MAX));
    if (amount != 0)
    {
        // A negative counter means nothing is counted yet, so it starts from the amount itself: -1
        // and 50 give 50, not 49. The two counters are separate because the floaty in a fight
        // empties the first, while the second waits for the feedback afterwards.
        m_nCombatXP = m_nCombatXP < 0 ? SaturatedSum(amount, 0) : SaturatedSum(m_nCombatXP, amount);
        m_nFeedbackXP = m_nFeedbackXP < 0 ? SaturatedSum(amount, 0) : SaturatedSum(m_nFeedbackXP, amount);
        SetStatus(kStatusFeedbackPending, 1, -1, 0.0f);
    }
    D3DLogPrintf("[%d] Add Experience %u\n", reportKind, amount);
    // Runs for an amount of 0 too, so such a call can still grant levels that earlier experience
    // has paid for.
    CheckLevelUp();
}

void CPlayerCreature::SetExperience(uint32_t amount)
{
    // The feedback counters are left alone, so the player is not told of this experience as a
    // reward. A lower amount does not take levels back, since the check only raises them.
    m_nExperience = amount;
    CheckLevelUp();
}

bool CPlayerCreature::CanLevelUp() const
{
    // At 255 one more level would wrap the byte to 0.
    if (g_pRules == nullptr || m_nLevel >= kLastLevel)
        return false;
    // Past the table's last level no experience is enough, however much there is.
    const int32_t next = g_pRules->GetExperienceForLevel(m_nLevel + 1);
    // This marker has to be caught before the cast below, which would treat it as an ordinary
    // amount of experience.
    if (next == CRules::kExperienceBeyondTable)
        return false;
    // Compared unsigned because the experience may be larger than a signed 32-bit value can hold.
    return m_nExperience >= uint32_t(next);
}

// Grants exactly one level and answers 1, or answers 0 and changes nothing; CheckLevelUp repeats
// it until it answers 0.
int32_t CPlayerCreature::LevelUp()
{
    if (!CanLevelUp())
        return 0;
    // Raised first, because the style points and the companions below both use the new level.
    ++m_nLevel;
    AddAttributes(1, 1, 1);
    SetHealthBase(GetHealthBase() + kMeterPerLevel);
    // The current value rises by as much as the base, so the missing health stays the same: 35
    // over a base of 50 becomes 45 over 60. Chi is treated alike.
    SetHealth(float(crt::FloatToInt(GetHealthValue()) + kMeterPerLevel));
    SetChiBase(GetChiBase() + kMeterPerLevel);
    SetChi(float(crt::FloatToInt(GetChi()) + kMeterPerLevel), 1);
    // Focus gains ten in its meter only; its base is not set here.
    m_FocusMeter.Add(float(kMeterPerLevel));
    m_nUnassignedPts += kPointsPerLevel;
    // An empty table is skipped, because its last row would come out as -1.
    if (const C2DA* pPoints = RewardsRulesTable(kStylePointsTable); pPoints != nullptr && pPoints->GetRowCount() > 0)
    {
        // Levels past the end of the table use its last row: with 21 rows, level 30 reads row 20.
        const int32_t row = std::min<int32_t>(m_nLevel, pPoints->GetRowCount() - 1);
        m_nMapAvailablePoints += uint32_t(pPoints->GetIntOrZero(row, 0));
    }
    RaiseCompanionLevels(*this, m_nLevel);
    return 1;
}

void CPlayerCreature::CheckLevelUp()
{
    // A polymorphed player gains no level, but the experience is kept, so a later check in the
    // player's own form can grant what is due.
    if (m_bPolymorphed != 0 || !CanLevelUp())
        return;
    // One award may pay for several levels. They are all granted here, and the notice and sound
    // below come once for the lot.
    while (LevelUp() != 0)
    {
    }
    // Stays set until the floating text has been shown, which lets UpdateLevelUpNotice catch up
    // when a fight or conversation prevents it below.
    m_bLevelUpNotice = 1;
    m_bLevelUpNotice2 = 1;
    ShowStatusNotice(CPanelPlayerStatus::kLevelUp, 0.0f, 0);
    PlayFeedbackSound(kSoundLevelUp);
    if (m_bInCombat == 0 && !PanelOpen(kPanelConversationEntryType) && !PanelOpen(kPanelConversationReply) &&
        m_bLevelUpNotice != 0)
    {
        ShowLevelUpFloaty(GetObjectId());
        m_bLevelUpNotice = 0;
        SelectFirstInGameTab();
    }
}

void CPlayerCreature::UpdateLevelUpNotice()
{
    // Catches up on the announcement CheckLevelUp held back. If the points are already spent there
    // is nothing to point the player to, and the flag stays set. Fights and conversations are not
    // tested here, so the caller has to pick the moment.
    if (m_bLevelUpNotice == 0 || m_nUnassignedPts <= 0 || m_bPolymorphed != 0)
        return;
    ShowStatusNotice(CPanelPlayerStatus::kLevelUp, 0.0f, 0);
    ShowLevelUpFloaty(GetObjectId());
    m_bLevelUpNotice = 0;
    SelectFirstInGameTab();
}

void CPlayerCreature::UpdateCombatXPFloaty()
{
    if (m_nCombatXP <= 0 || m_bInCombat == 0)
        return;
    // Experience gained since the last call appears as one text: awards of 20 and 30 show 50. Only
    // this counter is emptied; m_nFeedbackXP keeps the amount for the feedback after the fight.
    AddFloatyFromRow(kFloatyRowExperience, GetObjectId(), TextWithAmount(kExperienceStrRef, m_nCombatXP));
    m_nCombatXP = 0;
}

void CPlayerCreature::OnStyleGained(int32_t styleId)
{
    // A style that arrives while the player is inactive or has no current style is not reported as
    // a reward.
    if (IsActive() && m_nCurrentStyleIndex >= 0)
        AddFeedbackStyle(styleId);
}

bool CPlayerCreature::HasPendingRewards() const
{
    // Experience counts only above 0, since a negative counter means none, while any money but 0
    // counts because losses are reported too.
    return m_nFeedbackXP > 0 || m_nFeedbackSilver != 0 || m_aFeedbackItems.GetCount() > 0 ||
           m_aFeedbackStyles.GetCount() > 0 || m_aFeedbackLostItems.GetCount() > 0 ||
           HasStatus(kStatusAlignmentDown) || HasStatus(kStatusAlignmentUp);
}

void CPlayerCreature::UpdateRewardsFeedback()
{
    // With the store open everything is left untouched, statuses included, so the feedback comes
    // once it closes.
    if (PanelOpen(kPanelStoreType))
        return;
    if (m_bInCombat != 0 || GameObjectServices::InCutscene())
    {
        // The statuses are dropped but the counters and lists are kept. HasPendingRewards
        // therefore still answers true, and a call after the fight or cutscene reports them.
        SetStatus(kStatusFeedbackPending, 0, -1, 0.0f);
        SetStatus(kStatusRewardsSuppressed, 0, -1, 0.0f);
        return;
    }
    CGuiPanelManager* pGui = Gui();
    CPanelRewards* pRewards = nullptr;
    const bool listed = m_aFeedbackItems.GetCount() > 0 || m_aFeedbackStyles.GetCount() > 0 ||
                        m_aFeedbackLostItems.GetCount() > 0;
    // Only items, styles and lost items need the panel; money or experience alone opens none and
    // does not wait for the delay.
    if (listed)
    {
        // A negative delay counts up to 0 by the length of each frame: from -0.5 the feedback
        // waits about half a second. Returning here keeps all that is pending.
        if (m_fFeedbackDelay < 0.0f)
        {
            m_fFeedbackDelay += GetFrameSeconds();
            return;
        }
        m_fFeedbackDelay = 0.0f;
        if (pGui != nullptr)
            pRewards = pGui->NewPanelAs<CPanelRewards>(kPanelRewards);
    }
    else
        m_fFeedbackDelay = 0.0f;

    if (!HasStatus(kStatusRewardsSuppressed))
    {
        if (m_nFeedbackXP > 0)
        {
            PlayFeedbackSound(kSoundExperience);
            AddFloatyFromRow(kFloatyRowExperience, GetObjectId(), TextWithAmount(kExperienceStrRef, m_nFeedbackXP));
        }
        if (m_nFeedbackSilver != 0)
            ShowStatusNotice(CPanelPlayerStatus::kMoney, kNoticeSeconds, m_nFeedbackSilver);
    }
    // One alignment notice is shown per call, the downward one first. If both are set, the upward
    // one keeps its status and waits for the next call.
    if (HasStatus(kStatusAlignmentDown))
    {
        ShowStatusNotice(CPanelPlayerStatus::kEvilDeed, kNoticeSeconds, 0);
        SetStatus(kStatusAlignmentDown, 0, -1, 0.0f);
    }
    else if (HasStatus(kStatusAlignmentUp))
    {
        ShowStatusNotice(CPanelPlayerStatus::kGoodDeed, kNoticeSeconds, 0);
        SetStatus(kStatusAlignmentUp, 0, -1, 0.0f);
    }

    const C2DA* pItems = RewardsRulesTable(ITEM_TABLE_INDEX);
    if (pRewards != nullptr)
    {
        for (int32_t i = 0; i < m_aFeedbackItems.GetCount(); ++i)
        {
            const int32_t item = m_aFeedbackItems[i];
            pRewards->AddItemLine(item);
            int32_t soundRow = 0;
            // The row check comes before the cell is read, and an item without a readable sound
            // cell still gets its line in the panel, only silently.
            if (pItems != nullptr && item < pItems->GetRowCount() && pItems->GetIntByIndex(item, kItemSoundColumn, soundRow))
                PlayFeedbackSound(soundRow);
        }
        for (int32_t i = 0; i < m_aFeedbackStyles.GetCount(); ++i)
            pRewards->AddStyleLine(m_aFeedbackStyles[i]);
        for (int32_t i = 0; i < m_aFeedbackLostItems.GetCount(); ++i)
            pRewards->AddRemovedItemLine(m_aFeedbackLostItems[i]);
    }

    CQorString history;
    // The history records gains only: lost money gets a notice above but no text here.
    if (m_nFeedbackSilver > 0)
        history = TextWithAmount(kHistoryMoneyStrRef, m_nFeedbackSilver);
    if (m_nFeedbackXP > 0)
    {
        // The separator is written only after earlier text, so a line without money starts
        // directly with the experience.
        if (!history.IsEmpty())
            history += CQorString(", ");
        history += TextWithAmount(kHistoryExperienceStrRef, m_nFeedbackXP);
    }
    for (int32_t i = 0; i < m_aFeedbackItems.GetCount(); ++i)
    {
        if (!history.IsEmpty())
            history += CQorString(", ");
        const int32_t item = m_aFeedbackItems[i];
        if (pItems != nullptr && item < pItems->GetRowCount())
            history += PlainText(pItems->GetIntOrZero(item, kItemNameColumn));
    }
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // Nothing is added to the history when no text was gathered, as when the only reward is a new
    // style.
    if (pCampaign != nullptr && !history.IsEmpty())
    {
        CQorLocString line;
        line.m_sText = history;
        pCampaign->AddConversationHistory(CQorLocString(), line, CResRef());
    }

    // Everything has been reported by now, so it is all cleared together; whatever stayed would be
    // reported again on the next call.
    m_nFeedbackXP = 0;
    m_nFeedbackSilver = 0;
    m_aFeedbackItems.SetSize(0);
    m_aFeedbackStyles.SetSize(0);
    m_aFeedbackLostItems.SetSize(0);
    // AddExperience counts each award in both counters, so this one is cleared too. Otherwise
    // experience already reported here would float up again in the next fight.
    m_nCombatXP = 0;
    SetStatus(kStatusFeedbackPending, 0, -1, 0.0f);
    // Suppression lasts for one round of feedback, and the next rewards are announced as usual.
    SetStatus(kStatusRewardsSuppressed, 0, -1, 0.0f);
}
