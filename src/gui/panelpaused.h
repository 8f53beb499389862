// CPanelPaused: the pause banner (panel 61, layout "paused"), a centred caption shown while the game is
// paused. The banner holds a pause token for its whole life, so the game stays paused while it exists.
#pragma once

#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <memory>

class CPanelPaused : public CGuiPanel
{
public:
    explicit CPanelPaused(CGuiManager* manager);
    ~CPanelPaused() override;

    CGuiLabel& GetCaption() { return m_Label1; }

private:
    // Taken first, so the game is paused before the banner shows.
    std::unique_ptr<CGuiHostToken> m_pPause;
    CGuiLabel m_Label1;
};
