/*
 * Keeps a list of timed notices and draws each as an icon row, with an amount beside the money
 * icon. ShowNotice decides whether a kind may appear, AddNotice creates or refreshes its row in
 * m_aNotices, and SetMoneyText fills the two money labels. A notice's index in m_aNotices fixes
 * its vertical position, so a removal marks the rows dirty and Draw moves them up before painting.
 * The clock and two game checks come from g_PlayerStatusHooks when it has them.
 */
#include "screens/panelplayerstatus.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"

#include <algorithm>
#include <cstdio>

namespace
{

PlayerStatusHooks g_PlayerStatusHooks;

constexpr int32_t kIconSize = 32;
constexpr int32_t kMoneySound = 16;

uint64_t NoticeClockMicroseconds()
{
    if (g_PlayerStatusHooks.nowMicroseconds)
        return g_PlayerStatusHooks.nowMicroseconds();
    CWorldTimer* timer = GameObjectServices::GetRealTimer();
    return timer ? timer->GetTime() : 0;
}

} // namespace

void InstallPlayerStatusHooks(const PlayerStatusHooks& hooks)
{
    g_PlayerStatusHooks = hooks;
}

CPanelPlayerStatus::CPanelPlayerStatus(CGuiManager* manager) : CGuiPanel(manager)
{
    m_aIconNames[kJournal] = "ui_i_journal";
    m_aIconNames[kJournalQuest] = "ui_i_journal";
    m_aIconNames[4] = "ui_i_cutscene";
    m_aIconNames[kLevelUp] = "ui_i_levelup";
    m_aIconNames[kMoney] = "ui_i_money";
    m_aIconNames[kGoodDeed] = "ui_i_good";
    m_aIconNames[kEvilDeed] = "ui_i_evil";

    StartLoadFromLayout("playerstatus");
    LoadControl(&m_lMoneyText, "lMoneyText", true);
    LoadControl(&m_lMoneyTextB, "lMoneyTextB", true);
    EndLoadFromLayout();
    CGuiRect money = m_lMoneyText.GetExtent();
    money.left = 32;
    money.height = 32;
    m_lMoneyText.SetExtent(money);
    m_lMoneyTextB.SetExtent({money.left + 2, money.top + 2, money.width, money.height});
}

CPanelPlayerStatus::~CPanelPlayerStatus()
{
    // The panel was given raw pointers to icons that m_aNotices owns. Members are destroyed before
    // the CGuiPanel base, so the icons are taken out first.
    for (const auto& notice : m_aNotices)
        ForgetControl(&notice->m_Icon);
}

// Returns the index of the first match, or -1. AddNotice passes journalEither so that kinds 1 and
// 2 share a row; removal and HasNotice need the exact kind that was stored.
int32_t CPanelPlayerStatus::FindNotice(int32_t kind, bool journalEither) const
{
    for (size_t i = 0; i < m_aNotices.size(); i++)
    {
        const int32_t shown = m_aNotices[i]->m_nKind;
        if (shown == kind)
            return int32_t(i);
        // The two journal kinds share one icon.
        if (journalEither && ((kind == kJournal && shown == kJournalQuest) || (kind == kJournalQuest && shown == kJournal)))
            return int32_t(i);
    }
    return -1;
}

void CPanelPlayerStatus::ShowNotice(int32_t kind, float duration, int32_t value, const char* iconName, int32_t amount)
{
    switch (kind)
    {
    case kJournal:
    case kJournalQuest:
    case kGoodDeed:
    case kEvilDeed:
        AddNotice(kind, duration, iconName);
        break;
    case kLevelUp:
        if (!g_PlayerStatusHooks.playerInOwnBody || g_PlayerStatusHooks.playerInOwnBody())
            AddNotice(kind, duration, iconName);
        break;
    case kMoney:
    {
        if (amount == 0)
            break;
        CGuiManager* manager = GetManager();
        auto* panels = dynamic_cast<CGuiPanelManager*>(manager);
        if (panels && panels->GetPanel(kStorePanel))
            break;
        // The row must exist first: SetMoneyText ends in LayoutMoneyText, which hides both labels
        // when it finds no money row.
        AddNotice(kind, duration, iconName);
        SetMoneyText(amount);
        if (manager)
            manager->PlaySound(kMoneySound);
        break;
    }
    default:
        // The pause (5) and kinds no caller passes show nothing.
        break;
    }
}

void CPanelPlayerStatus::AddNotice(int32_t kind, float duration, const char* iconName)
{
    if (kind < 0 || kind >= 10)
        return;
    const bool journal = kind == kJournal || kind == kJournalQuest;
    if (journal && g_PlayerStatusHooks.gameMode && g_PlayerStatusHooks.gameMode() != 0)
        return;
    // A kind already shown keeps its row and icon, and iconName is then ignored. The row also
    // keeps its first kind: a kind 2 notice that joins a kind 1 row is still found as 1.
    int32_t index = FindNotice(kind, true);
    if (index < 0)
    {
        auto notice = std::make_unique<CPlayerStatusNotice>();
        notice->m_nKind = kind;
        const CQorString& name = iconName ? CQorString(iconName) : m_aIconNames[kind];
        notice->m_Icon.GetBorder().GetProps().SetFillImage(name.CStr());
        AddControl(&notice->m_Icon);
        m_aNotices.push_back(std::move(notice));
        index = int32_t(m_aNotices.size()) - 1;
        m_aNotices.back()->m_Icon.SetExtent({0, kRowSpacing * index, kIconSize, kIconSize});
    }
    CPlayerStatusNotice& notice = *m_aNotices[size_t(index)];
    // The new expiry replaces the old one even if it is sooner. A duration of 2.5 gives now +
    // 2500000.
    notice.m_nExpiry =
        duration > 0.0f ? NoticeClockMicroseconds() + uint64_t(double(duration) * 1000000.0) : ~uint64_t(0);
    CGuiEventScheduler& scheduler = notice.m_Icon.GetScheduler();
    // Not kept: a second notice of the kind restarts the sequence under way.
    scheduler.AddAlphaFade(0.0f, 1.0f, 0.05f, 0.2f, 0.0f, 0);
    if (journal)
        scheduler.AddSoundCue("gui_journal_entry", 0.5f, 1);
    // Even steps fade out and odd ones fade in, starting at 0.5, 1.0 and so on up to 3.0. The
    // count must stay even so that the last step ends at alpha 1 and the icon remains visible.
    for (int blink = 0; blink < 6; blink++)
    {
        const float from = blink % 2 == 0 ? 1.0f : 0.0f;
        scheduler.AddAlphaFade(from, 1.0f - from, 0.05f, 0.2f, 0.5f * float(blink + 1), 1);
    }
}

int32_t CPanelPlayerStatus::RemoveNotice(int32_t kind)
{
    const int32_t index = FindNotice(kind, false);
    if (index < 0)
        return -1;
    RemoveNoticeAt(index);
    return 1;
}

bool CPanelPlayerStatus::HasNotice(int32_t kind) const
{
    return FindNotice(kind, false) >= 0;
}

void CPanelPlayerStatus::RemoveNoticeAt(int32_t index)
{
    if (index < 0 || size_t(index) >= m_aNotices.size())
        return;
    // Erasing destroys the notice with its label, so the kind is read and the icon forgotten
    // before that.
    const int32_t kind = m_aNotices[size_t(index)]->m_nKind;
    ForgetControl(&m_aNotices[size_t(index)]->m_Icon);
    m_aNotices.erase(m_aNotices.begin() + index);
    // Draw only tests this against kNoDirtyRow and then lays out every row, not just those from
    // here on.
    m_nFirstDirtyRow = std::min(m_nFirstDirtyRow, index);
    if (kind == kMoney)
        LayoutMoneyText();
}

void CPanelPlayerStatus::ExpireNotices(uint64_t now)
{
    // A removal moves the next notice into slot i, so i advances only when nothing was removed.
    for (size_t i = 0; i < m_aNotices.size();)
    {
        if (m_aNotices[i]->m_nExpiry <= now)
            RemoveNoticeAt(int32_t(i));
        else
            i++;
    }
}

void CPanelPlayerStatus::LayoutNotices()
{
    bool money = false;
    for (size_t i = 0; i < m_aNotices.size(); i++)
    {
        m_aNotices[i]->m_Icon.SetExtent({0, kRowSpacing * int32_t(i), kIconSize, kIconSize});
        money |= m_aNotices[i]->m_nKind == kMoney;
    }
    if (money)
        LayoutMoneyText();
}

void CPanelPlayerStatus::SetMoneyText(int32_t amount)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", amount);
    m_lMoneyText.GetText().SetText(text);
    m_lMoneyTextB.GetText().SetText(text);
    const int32_t width = m_lMoneyText.GetText().GetTextWidth(1);
    CGuiRect rect = m_lMoneyText.GetExtent();
    rect.width = width;
    m_lMoneyText.SetExtent(rect);
    m_lMoneyTextB.SetExtent({rect.left + 2, rect.top + 2, rect.width, rect.height});
    // The shadow draws below the amount.
    BringControlToFront(&m_lMoneyTextB);
    BringControlToFront(&m_lMoneyText);
    // The panel grows here but does not shrink. With left 32 and a text 40 wide, a panel narrower
    // than 72 becomes 74, leaving 2 px for the shadow.
    if (m_Extent.width < rect.left + width)
    {
        CGuiRect panel = m_Extent;
        panel.width = rect.left + width + 2;
        SetExtent(panel);
    }
    LayoutMoneyText();
}

void CPanelPlayerStatus::LayoutMoneyText()
{
    const int32_t index = FindNotice(kMoney, false);
    if (index < 0)
    {
        m_lMoneyText.SetVisible(false);
        m_lMoneyTextB.SetVisible(false);
        return;
    }
    const CGuiRect& icon = m_aNotices[size_t(index)]->m_Icon.GetExtent();
    CGuiRect rect = m_lMoneyText.GetExtent();
    // Centres the amount on its icon: in row 1, 37 + 16 - 16 puts a 32 px label at 37.
    rect.top = icon.top + icon.height / 2 - rect.height / 2;
    m_lMoneyText.SetExtent(rect);
    m_lMoneyTextB.SetExtent({rect.left + 2, rect.top + 2, rect.width, rect.height});
    m_lMoneyText.SetVisible(true);
    m_lMoneyTextB.SetVisible(true);
}

void CPanelPlayerStatus::Draw(float frameTime)
{
    // Expiry comes before the layout and the layout before the base draw, so an expired notice's
    // gap closes in the same frame.
    ExpireNotices(NoticeClockMicroseconds());
    if (m_nFirstDirtyRow < kNoDirtyRow)
    {
        LayoutNotices();
        m_nFirstDirtyRow = kNoDirtyRow;
    }
    if (!m_aNotices.empty())
        CGuiPanel::Draw(frameTime);
}
