// GUI layouts ("GUI " GFF files: a panel's extent, colour, border and background, and its controls with
// their tags, ids, extents, texts, borders and child lists) as the panels of the running program read them
// when they open: the same bytes served as the layout of each of a few panels of the main menu's kind,
// each panel opened (binding its controls to the layout by tag), drawn for a frame and closed.
#include "support/gameenv.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "gui/guipanelmanager.h"

namespace
{

struct PanelLayout
{
    int32_t type;
    const char* layout;
};

// Panels the main menu may show, by type and the layout each reads.
constexpr PanelLayout kPanels[] = {
    {7, "kyv_confirmation"}, {18, "kyv_symbols"}, {85, "staticpanel"},
    {93, "cut_skip"},        {99, "esrb"},        {106, "kyv_help_bar"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMainLoop& loop = veskfuzz::EnsureSampleGame();
    CGuiPanelManager* gui = g_pAppBase->m_pGuiManager;
    if (!gui)
        veskfuzz::Fail("gui", "the program has no panel manager");
    for (const PanelLayout& panel : kPanels)
    {
        veskfuzz::PutOverrideResource(panel.layout, "gui", data, size);
        gui->DeletePanel(panel.type);
        gui->NewPanel(panel.type);
        loop.RunFrame();
        gui->DeletePanel(panel.type);
    }
    loop.RunFrame();
    return 0;
}
