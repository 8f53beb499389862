// CPanelSplash: a picture shown over the game by a script until the player presses a button.
//
// The picture is the panel's background image, named by the script; any key or button (not the pointer)
// closes the panel. One splash shows at a time: a new one closes the one before.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

class CPanelSplash : public CGuiPanel
{
public:
    CPanelSplash(CGuiManager* manager, const CQorString& image);

    void HandleInputEvent(int32_t event, intptr_t value) override;
    const CQorString& GetImage() const { return m_sImage; }

private:
    CQorString m_sImage;
};
