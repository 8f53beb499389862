// The front-end screens' panel makers.
#pragma once

class CPanelFactory;

// Registers the panel types whose classes the front-end screens hold (main menu, loading screen, the
// hide-load cover); once, at start-up.
void RegisterFrontEndPanels(CPanelFactory& factory);
