/*
 * Sends a picture from a given rectangle to the player's head: Start projects the head, hands the
 * scheduler a move and the fades, and lets the panel's automatic close end it.
 */
#include "screens/panelstyleflash.h"

#include "gui/guipanelmanager.h"
#include "platform/crt/crt.h"
#include "screens/stylescreenplayer.h"

#include <cmath>

CPanelStyleFlash::CPanelStyleFlash(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("styleflash");
}

void CPanelStyleFlash::Start(const char* image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    float sx = 0.0f;
    float sy = 0.0f;
    if (!GetStyleScreenPlayer().ProjectPlayerHead(sx, sy))
    {
        if (CGuiPanelManager* panels = GetManager() != nullptr ? GetManager()->GetPanelManager() : nullptr)
            panels->DeletePanel(kPanelType);
        else
            Close(false);
        return;
    }
    const CGuiRect from{x, y, width, height};
    // The projected position is a fraction of a 640 by 480 screen, and 50 is half of kTargetSize:
    // 0.5, 0.5 gives 270, 190, so the square is centred on 320, 240.
    const CGuiRect to{crt::FloatToInt(std::nearbyint(640.0f * sx - 50.0f)),
                      crt::FloatToInt(std::nearbyint(480.0f * sy - 50.0f)), kTargetSize, kTargetSize};
    SetExtent(from);
    GetScheduler().AddExtentMove(from, to, kFlightSeconds, 0.0f, 0);
    GetScheduler().AddAlphaFade(0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0);
    GetScheduler().AddAlphaFade(0.5f, 0.1f, 0.05f, 0.3f, 0.2f, 1);
    // The fade is timed to end with the flight; the automatic close ends the panel at the same moment.
    m_fAutoCloseTime = kFlightSeconds;
    SetBackgroundImage(image);
}
