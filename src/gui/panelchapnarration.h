// CPanelChapNarration: the chapter narration pages a script asks for. The GUI manager builds it for the
// first page (held in its narration holder, modal, holding the GUI input) and queues every later page while
// it is open; Done on a page that allows it shows the oldest queued page, or closes the panel on the last.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <deque>
#include <memory>

class CGuiHostToken;

// One narration page as a script requests it.
struct CNarrationPage
{
    int32_t m_nTitleStrRef = -1;
    int32_t m_nTextStrRef = -1;
    // Carried with the page but not shown.
    CQorString m_sExtra;
    float m_fExtra = 0.0f;
    // 0: the page ignores the player's input (no Done).
    int32_t m_bDoneAllowed = 1;
    // Empty keeps the panel's background.
    CResRef m_Background;
    int32_t m_bTitleColourUsed = 0;
    Vector m_vTitleColour;
    int32_t m_bTextColourUsed = 0;
    Vector m_vTextColour;
    int32_t m_nAlignment = 0;
    // The layout of the panel; only the request that opens the panel uses it.
    CResRef m_Layout;
};

class CPanelChapNarration : public CGuiPanel
{
public:
    // "chapnarrow" (any case) loads "kyv_chapnarrow"; any other name loads its own layout.
    CPanelChapNarration(CGuiManager* manager, const CResRef& layout);
    // Empties the manager's narration holder when it still holds this panel.
    ~CPanelChapNarration() override;

    void ShowPage(const CNarrationPage& page);
    // Appends a copy of the page; it is shown after the pages before it.
    void QueuePage(const CNarrationPage& page) { m_aQueue.push_back(page); }
    // Done: nothing while the current page forbids it; else the oldest queued page, or the panel closes
    // and the manager forgets it.
    void NextPage();

    const CNarrationPage& GetCurrentPage() const { return m_Current; }
    // The list box that scrolls the page's text.
    CGuiListBox& GetTextList() { return m_ListBoxText; }
    CGuiLabel& GetPageLabel() { return m_LabelText; }
    size_t GetQueuedCount() const { return m_aQueue.size(); }
    const CQorString& GetLayoutName() const { return m_sLayout; }

private:
    void OnDone(CGuiControl* control, intptr_t value);
    void OnPanelDone(CGuiControl* control, intptr_t value);

    CGuiButton m_Done;
    CGuiLabel m_Title;
    // The page's text, shown as the only item of the list box below it, which scrolls it.
    CGuiLabel m_LabelText;
    CGuiListBox m_ListBoxText;
    CQorString m_sLayout;
    CNarrationPage m_Current;
    std::deque<CNarrationPage> m_aQueue;
    // The game stays paused while the pages are up.
    std::unique_ptr<CGuiHostToken> m_pPause;
};
