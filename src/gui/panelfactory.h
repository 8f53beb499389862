// CPanelFactory: which class each panel type builds.
//
// The GUI framework does not know the screens built on it. Each screen folder registers a maker for the
// panel types it owns once, when the application starts (RegisterFrontEndPanels, RegisterInGamePanels, and
// RegisterGuiPanels for the framework's own panels), and the GUI manager builds its panels through
// CreatePanelOfType. A type of the table without a maker builds a plain CGuiPanel, so a screen that has no
// class of its own yet still opens, is found and closes by its type.
#pragma once

#include "gui/paneltypes.h"

class CGuiPanel;

class CPanelFactory
{
public:
    // Builds a new panel of one class, not yet opened; `openArgument` is the variant NewPanel was given.
    using PanelMaker = CGuiPanel* (*)(int openArgument);

    // Gives a type its maker. A type outside 1..108, a null maker, or a type that has a maker already (two
    // screens claiming one type is a wiring fault) asserts, keeps the table as it was and answers false.
    bool RegisterMaker(int type, PanelMaker maker);
    bool HasMaker(int type) const;

    // A new panel of that type, not yet opened: its registered class, a plain CGuiPanel for a type of the
    // table without a maker, null for a type outside 1..108.
    CGuiPanel* CreatePanel(int type, int openArgument) const;

private:
    PanelMaker m_apMakers[kPanelTypeLast] = {};
};

// The maker of a panel class whose constructor takes the open argument.
template <class T> CGuiPanel* MakePanel(int openArgument)
{
    return new T(openArgument);
}

// The process-wide factory that the GUI manager builds its panels with.
CPanelFactory& GetPanelFactory();

// Builds a panel of that type with the process-wide factory (not yet opened); null for a type that has no
// panel.
CGuiPanel* CreatePanelOfType(int type, int openArgument);

// Registers the GUI framework's own panels: the confirmation box, the floating text box and the static
// backdrop.
void RegisterGuiPanels(CPanelFactory& factory);
