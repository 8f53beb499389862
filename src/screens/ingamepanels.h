// The in-game screens' panel makers.
#pragma once

class CGuiPanelManager;
class CPanelFactory;

// Registers the panel types whose classes the in-game screens hold (minimap, combat HUD, in-game
// tabs, player status, cutscene-skip prompt); once, at start-up.
void RegisterInGamePanels(CPanelFactory& factory);

// Brings up the heads-up display once an area's objects are active: the combat HUD (39, made active), the
// player status (68), the floating style selector (built once and held by the manager), and the current
// henchman (33) when it is not open.
void OpenGameplayHud(CGuiPanelManager* gui);
