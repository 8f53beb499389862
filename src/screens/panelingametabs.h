// CPanelInGameTabs: the in-game tabs (panel 44, the pause menu), and the table of its nine tabs.
//
// A strip of nine tabs (character record, fighting styles, henchmen, amulet, journal, world map, load,
// save, options), each opening one full-screen panel of its own. Opening fades the screen to black, loads
// the layout once the fade is done, opens the current tab's panel and fades back in; the shoulder inputs
// and clicks cycle the tabs; a tab unavailable while the player is polymorphed still opens, under the
// ring-disabled notice. The game stays paused while the tabs are open.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;
class CGuiMenuResourcesToken;

struct CInGameTabEntry
{
    const char* m_pszLabel;
    const char* m_pszImage;
    // The first image name with "2" appended.
    const char* m_pszImage2;
    int32_t m_nPanelType;
    int32_t m_nStrRef;
    // Unavailable while the player is polymorphed.
    bool m_bNeedsOwnBody;
};

constexpr int32_t kInGameTabCount = 9;
// The nine tabs in their order.
extern const CInGameTabEntry g_aInGameTabs[kInGameTabCount];

// The current tab, process-wide: other code selects tabs before the tabs panel exists.
int32_t GetCurrentInGameTab();
// Closes the panel of a tab (0..8; others assert).
void CloseInGameTabPanel(CGuiManager* manager, int32_t tab);
// Closes the panel of the current tab (the tabs panel does so as the manager deletes it).
void CloseCurrentInGameTabPanel(CGuiManager* manager);

class CPanelInGameTabs : public CGuiPanel
{
public:
    explicit CPanelInGameTabs(CGuiManager* manager);
    ~CPanelInGameTabs() override;

    void Update(float frameTime) override;
    void Draw(float frameTime) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    CGuiObject* HitTest(int32_t x, int32_t y) override;
    void BeforeDelete() override;
    void SelectTabByKey(int32_t panelType, const CQorString& destination) override;

    void HilightCurrentTab(int32_t flag);
    void SetCurrentTab(int32_t index);
    int32_t GetSelectedTab() const { return m_nSelectedTab; }
    bool IsAwaitingOpen() const override { return m_bAwaitingOpen != 0; }
    CGuiHilightLabel* GetTabLabel(int32_t tab) const;
    const CGuiTabButton& GetJournalNotice() const { return m_JournalNotice; }
    bool IsSingleTab() const { return m_bSingleTab != 0; }

    void OnPreviousTab(CGuiControl* control, intptr_t value);
    void OnNextTab(CGuiControl* control, intptr_t value);
    void OnTabClicked(CGuiControl* control, intptr_t value);
    void OnClose(CGuiControl* control, intptr_t value);
    // Pages bind these to their up (25) and down (13) inputs: the event goes on, with its value, to the
    // current page's list (its shared handler list) unless that list holds the page's focus and so gets
    // the event itself.
    void OnScrollUp(CGuiControl* control, intptr_t value);
    void OnScrollDown(CGuiControl* control, intptr_t value);

    // The tab to switch to once the opening fade ends; -1 none (the input-panic notice clears it).
    int32_t m_nPendingTab = -1;
    CQorString m_sCloseScript;
    CQorString m_sWorldMapDestination;

private:
    void LoadTabLayout();
    void ShowCurrentTab();
    void ApplySelectedTab();
    void PreviewTab(int32_t index);
    void Step(int32_t delta, float timer);
    void ScrollPageList(int32_t event, intptr_t value);
    CGuiPanel* CurrentTabPanel() const;

    std::unique_ptr<CGuiHostToken> m_pPause;
    // The in-game menu's resources, their archive added in the background until the opening fade ends.
    std::unique_ptr<CGuiMenuResourcesToken> m_pMenuResources;
    CGuiLabel m_TabName;
    CGuiTabButton m_JournalNotice;
    CGuiButton m_aClickButtons[kInGameTabCount];
    std::unique_ptr<CGuiHilightLabel> m_apLabels[kInGameTabCount];
    int32_t m_nSelectedTab = 0;
    float m_fCycleTimer = 0.0f;
    int32_t m_bSingleTab = 0;
    int32_t m_bAwaitingOpen = 1;
};

// The back button of a page the tabs open: the tabs close with the page; a page open on its own closes
// itself (its type) on a press.
void CloseTabPage(CGuiPanel& page, int32_t pageType, CGuiControl* control, intptr_t value);

