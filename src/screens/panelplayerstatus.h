// CPanelPlayerStatus: the column of notice icons beside the play area (panel 68, layout "playerstatus").
//
// A notice is an icon that fades in, blinks for three seconds and then stays until it expires or is
// removed: a journal entry (kinds 1 and 2 share one icon), a level-up (6), money gained (7, with the amount
// beside the icon) and good or evil deeds (8, 9). Kind 5 (the pause) shows nothing. Icons stack 37 px apart
// in the order they came; a removed one closes the gap on the next draw.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CPlayerStatusNotice
{
    int32_t m_nKind = 0;
    CGuiLabel m_Icon;
    // Microseconds on the real-time world timer; all ones is never.
    uint64_t m_nExpiry = ~uint64_t(0);
};

// What the notices ask of the game: the game-mode value (journal notices wait while it is non-zero), whether
// a player creature exists and is polymorphed, and the real-time clock. Unset: mode 0, a player in its own
// body, the real-time world timer.
struct PlayerStatusHooks
{
    int32_t (*gameMode)() = nullptr;
    bool (*playerInOwnBody)() = nullptr;
    uint64_t (*nowMicroseconds)() = nullptr;
};
void InstallPlayerStatusHooks(const PlayerStatusHooks& hooks);

class CPanelPlayerStatus : public CGuiPanel
{
public:
    enum ENotice
    {
        kJournal = 1,
        kJournalQuest = 2,
        kPause = 5,
        kLevelUp = 6,
        kMoney = 7,
        kGoodDeed = 8,
        kEvilDeed = 9,
    };
    static constexpr int32_t kNoDirtyRow = 0xFFFF;
    static constexpr int32_t kRowSpacing = 37;
    static constexpr int32_t kStorePanel = 48;

    explicit CPanelPlayerStatus(CGuiManager* manager);
    ~CPanelPlayerStatus() override;

    void Draw(float frameTime) override;

    // `duration` in seconds (0: until removed); `value` is ignored; a null icon name takes the kind's
    // default; `amount` is the money shown by kind 7.
    void ShowNotice(int32_t kind, float duration = 0.0f, int32_t value = 0, const char* iconName = nullptr,
                    int32_t amount = 0);
    // Removes the first notice of that kind: 1 when one was removed, -1 when none was shown.
    int32_t RemoveNotice(int32_t kind);
    bool HasNotice(int32_t kind) const;

    void AddNotice(int32_t kind, float duration, const char* iconName);
    void RemoveNoticeAt(int32_t index);
    void ExpireNotices(uint64_t now);
    void LayoutNotices();
    void SetMoneyText(int32_t amount);
    void LayoutMoneyText();

    int32_t GetNoticeCount() const { return int32_t(m_aNotices.size()); }
    CPlayerStatusNotice* GetNotice(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_aNotices.size() ? m_aNotices[size_t(index)].get() : nullptr;
    }

    CGuiLabel m_lMoneyText;
    CGuiLabel m_lMoneyTextB;
    int32_t m_nFirstDirtyRow = kNoDirtyRow;

private:
    int32_t FindNotice(int32_t kind, bool journalEither) const;

    std::vector<std::unique_ptr<CPlayerStatusNotice>> m_aNotices;
    CQorString m_aIconNames[10];
};
