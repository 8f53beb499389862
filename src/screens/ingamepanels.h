// The in-game screens' panel makers.
#pragma once

class CPanelFactory;

// Registers the panel types whose classes the in-game screens hold (minimap, in-game tabs, player
// status); once, at start-up.
void RegisterInGamePanels(CPanelFactory& factory);
