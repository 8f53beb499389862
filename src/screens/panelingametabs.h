// CPanelInGameTabs: the in-game tabs (panel 44, the pause menu), and the table of its nine tabs.
//
// So far it keeps its current tab and the tab it is about to open (the pending field that the
// input-panic notice clears); the pages and the tab loop join it with the in-game screens.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

struct CInGameTab
{
    const char* m_pszLabel;
    const char* m_pszImage;
    // The first image name with "2" appended.
    const char* m_pszImage2;
    int32_t m_nPanelType;
    int32_t m_nStrRef;
};

// The nine tabs in their order.
extern const CInGameTab g_aInGameTabs[9];

class CPanelInGameTabs : public CGuiPanel
{
public:
    explicit CPanelInGameTabs(int openArgument) : CGuiPanel(44, openArgument) {}

    int32_t m_nCurrentTab = 0;
    // The tab to switch to once the opening fade ends; -1 none.
    int32_t m_nPendingTab = -1;
};
