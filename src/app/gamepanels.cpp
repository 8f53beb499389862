#include "app/gamepanels.h"

#include "frontend/frontendpanels.h"
#include "gui/panelfactory.h"
#include "screens/ingamepanels.h"

void RegisterGamePanels()
{
    // The factory outlives every application object of the process (tests make many); registering a
    // type again would assert.
    static const bool registered = []
    {
        CPanelFactory& factory = GetPanelFactory();
        RegisterGuiPanels(factory);
        RegisterFrontEndPanels(factory);
        RegisterInGamePanels(factory);
        return true;
    }();
    (void)registered;
}
