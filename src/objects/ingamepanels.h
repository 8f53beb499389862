// What creatures and world objects tell the in-game panels: the improvised-weapon panel's remaining uses, the
// heads-up display's style panel (the current style shown, the styles refreshed) and a localized text shown in
// a panel (the area transition panel's). The panels' classes install their implementation; until they do, the
// built-in one has no panel class to fill: a text goes to the first label of the panel's layout, the style
// selector the GUI manager holds is told through its panel operations, and the callers still open and close
// the panels by their types.
#pragma once

#include <cstdint>

class CGuiPanel;
class CQorLocString;
class CQorString;
class CResRef;

class IInGamePanels
{
public:
    virtual ~IInGamePanels() = default;

    // The improvised-weapon panel (89) is set up with the style's icon, name and remaining uses.
    virtual void SetupImprovWeapon(CGuiPanel& panel, const CResRef& icon, int32_t nameStrRef, int32_t remaining);
    // The improvised-weapon panel (89) shows this many uses added to its bar.
    virtual void SetImprovWeaponRemaining(CGuiPanel& panel, int32_t value);
    // The heads-up display's style selector shows the style; it reads the player's quick slots again; it
    // dims while the player holds an improvised weapon (1) and comes back when it is dropped (0).
    virtual void ShowHudStyle(int32_t styleId);
    virtual void RefreshHudStyles();
    virtual void SetHudImprovisedWeapon(int32_t flag);
    // The panel shows the text, resolved from the talk table when it has a string reference.
    virtual void DisplayLocString(CGuiPanel& panel, const CQorLocString& text);
    // The companion panel (33) shows the companion (its name and portrait); index 255 fades it out.
    virtual void ShowHenchman(CGuiPanel& panel, int32_t index, const CQorString& name, const CQorString& portrait);
};

// The installed panels (the built-in ones when none is installed).
IInGamePanels& GetInGamePanels();
// Installs the panels' implementation (not owned; it must outlive its installation); null restores the
// built-in one.
void SetInGamePanels(IInGamePanels* panels);
