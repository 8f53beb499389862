#include "gui/panelinputpanic.h"

#include "base/qordebug.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

namespace
{
constexpr int32_t kPanicEventConfirm = 5;
constexpr int32_t kPanicEventConfirmAlt = 9;
constexpr int32_t kPanicMargin = 16;
constexpr int32_t kPanicVirtualWidth = 640;
constexpr int32_t kPanicVirtualHeight = 480;
} // namespace

CPanelInputPanic::CPanelInputPanic(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("inputpanic");
    LoadControl(&m_LabelPanic, "LabelPanic", true);
    AddEventHandler(kPanicEventConfirm, this, &CPanelInputPanic::Dismiss);
    AddEventHandler(kPanicEventConfirmAlt, this, &CPanelInputPanic::Dismiss);
    EndLoadFromLayout();

    IGuiHost* host = GetGuiHost();
    m_nRememberedPause = host ? host->GetPaused() : 0;
    if (host)
        host->SetPaused(1);

    const int32_t display = manager && manager->GetScreenWidth() > 0 ? manager->GetScreenWidth() : kPanicVirtualWidth;
    CGuiText& caption = m_LabelPanic.GetText();
    const int32_t width = FitCaptionWidth(caption, display * 2 / 3);
    const int32_t height = caption.GetTextHeight(width);
    m_LabelPanic.SetExtent({kPanicMargin, kPanicMargin, width, height});
    SetExtent({(kPanicVirtualWidth - width) / 2, (kPanicVirtualHeight - height) / 2, width + 2 * kPanicMargin,
               height + 2 * kPanicMargin});
}

int32_t CPanelInputPanic::FitCaptionWidth(CGuiText& text, int32_t limit)
{
    int32_t width = text.GetTextWidth(1);
    // Each further line may narrow the text; once one does not, no later one will, so the search ends
    // there rather than running on for a word that is wider than the limit.
    for (int32_t lines = 2; width > limit; ++lines)
    {
        const int32_t narrower = text.GetTextWidth(lines);
        if (narrower <= 0 || narrower >= width)
            break;
        width = narrower;
    }
    return width;
}

void CPanelInputPanic::Dismiss(CGuiControl* /*control*/, intptr_t value)
{
    if (value <= 0)
        return;
    IGuiHost* host = GetGuiHost();
    if (host)
        host->ResetActivePort();
    const int32_t pause = m_nRememberedPause;
    // Deleting only marks the panel closed; it is freed in the manager's closing pass.
    if (CGuiManager* manager = GetManager())
        if (CGuiPanelManager* panels = manager->GetPanelManager())
            panels->DeletePanel(kPanelInputPanic);
    if (host)
        host->SetPaused(pause);
    QorLog("%s:%d: Input panic panel dismissed.\n", "cpanelmain", __LINE__);
}
