// The panel type table and CPanelFactory, which class each panel type builds.
//
// The table holds, for every panel type 1..109, the class name and layout of its panel, whether it is
// modal, and the steps NewPanel and DeletePanel take for it. The GUI framework does not know the screens
// built on it: each screen folder registers a maker for the panel types it owns once, when the application
// starts (RegisterFrontEndPanels, RegisterInGamePanels, and RegisterGuiPanels for the framework's own
// panels). A type of the table without a maker opens as a plain panel of its layout and says so once in the
// log, so a screen whose class comes later still opens, is found and closes by its type.
#pragma once

#include "gui/paneltypes.h"

#include <cstdint>

class CGuiPanel;
class CGuiManager;
class CGuiPanelManager;

// What NewPanel and DeletePanel do for a type.
struct CPanelTypeInfo
{
    enum ESteps : uint32_t
    {
        // Nothing is built and NewPanel stays quiet.
        kNothing = 0x001,
        // No panel: NewPanel asserts "Unhandled New Panel in the case statement".
        kUnhandled = 0x002,
        kShowCursor = 0x004,
        kHideCursor = 0x008,
        kGuiInput = 0x010,
        kCoversScreen = 0x020,
        kNoInputWhenInactive = 0x040,
        kModal = 0x080,
        // Close(atDraw = 1) in DeletePanel.
        kCloseAtDraw = 0x100,
    };
    const char* className;
    const char* layout;
    uint32_t steps;
    uint32_t tutorialId;
};

// The entry of a type; types outside 1..109 answer the "nothing" entry.
const CPanelTypeInfo& GetPanelTypeInfo(int32_t type);

class CPanelFactory
{
public:
    // Builds a new panel of one class, not yet added; `flag` is the one NewPanel was given.
    using PanelMaker = CGuiPanel* (*)(CGuiManager* manager, int32_t flag);

    // Gives a type its maker. A type outside 1..108, a null maker, or a type that has a maker already (two
    // screens claiming one type is a wiring fault) asserts, keeps the table as it was and answers false.
    bool RegisterMaker(int32_t type, PanelMaker maker);
    bool HasMaker(int32_t type) const;

    // A new panel of that type, not yet added: its registered class, or a plain panel of the type's layout
    // (logged once per type); null for a type that builds nothing.
    CGuiPanel* CreatePanel(CGuiManager* manager, int32_t type, int32_t flag);

    // Panels without a type number that the GUI manager holds (its holder slots): each is built for one
    // argument (a board number, a style record) by the maker its screen registers. Null without a maker.
    using HeldPanelMaker = CGuiPanel* (*)(CGuiManager* manager, intptr_t argument);
    static constexpr int32_t kMaxHeldMakers = 16;
    bool RegisterHeldMaker(int32_t holder, HeldPanelMaker maker);
    CGuiPanel* CreateHeldPanel(CGuiManager* manager, int32_t holder, intptr_t argument);

private:
    PanelMaker m_apMakers[kPanelTypeLast] = {};
    HeldPanelMaker m_apHeldMakers[kMaxHeldMakers] = {};
    bool m_abLogged[kPanelTypeLast] = {};
};

// The maker of a panel class whose constructor takes the manager, and of one that also takes the flag.
template <class T> CGuiPanel* MakePanel(CGuiManager* manager, int32_t)
{
    return new T(manager);
}
template <class T> CGuiPanel* MakePanelWithFlag(CGuiManager* manager, int32_t flag)
{
    return new T(manager, flag != 0);
}

// The process-wide factory that the GUI manager builds its panels with.
CPanelFactory& GetPanelFactory();

// Registers the GUI framework's own panels: the confirmation box, the conversation bars, the floating text
// box and the static backdrop.
void RegisterGuiPanels(CPanelFactory& factory);
