// IStyleScreenPlayer: what the fighting-style screens (the floating selector, its flash, the stances screen,
// the quick-slot maps and the quick select) read and change of the player and of the game around it.
//
// The screens never hold the player: each call asks again, so a screen opened before a load sees the loaded
// player. The built-in implementation reads the player creature, the style tables, the campaign and the
// options through the services hub; a test installs its own to drive the screens without a world.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CGuiButton;
class CGuiListBox;
class CGuiPanelManager;
class CStyleDescriptor;

class IStyleScreenPlayer
{
public:
    // Quick slots of the style map; an empty slot holds -1.
    static constexpr int32_t kQuickSlots = 10;

    virtual ~IStyleScreenPlayer() = default;

    // ---- The player
    virtual bool Exists() = 0;
    // The known styles in learning order; an entry with a negative id is empty.
    virtual int32_t GetStyleCount() = 0;
    virtual CStyleDescriptor* GetStyle(int32_t index) = 0;
    // Slots outside 0..9 read -1 and are not written.
    virtual int32_t GetQuickSlot(int32_t slot) = 0;
    virtual void SetQuickSlot(int32_t slot, int32_t styleId) = 0;
    virtual int32_t GetMapCurrent() = 0;
    virtual void SetMapCurrent(int32_t styleId) = 0;
    virtual int32_t GetStylePoints() = 0;
    virtual void SetStylePoints(int32_t points) = 0;
    virtual bool IsPolymorphed() = 0;
    virtual bool IsInCombat() = 0;
    virtual bool HasStatus(int32_t status) = 0;
    virtual int32_t GetCurrentStyleId() = 0;
    virtual bool HasChiForStyle(int32_t styleId, int32_t show) = 0;
    virtual void StartStyleSwitch(int32_t styleId, int32_t force, int32_t tag) = 0;
    virtual float GetChi() = 0;
    virtual float GetFocus() = 0;
    // The requirement of the style's cost for a stat (1 chi, 2 focus); 0 without one.
    virtual int32_t GetStyleCostCondition(int32_t styleId, int32_t stat) = 0;
    // Sets the player's sound set for its appearance and, with `playSound`, plays the style's switch cue.
    virtual void PlayStyleSwitch(int32_t styleId, bool playSound) = 0;

    // ---- The style tables
    virtual int32_t GetStyleTableCount() = 0;
    virtual int32_t GetStyleSchool(int32_t styleId) = 0;
    // The style-school table's column 2 at the school row reads a non-zero integer.
    virtual bool IsSchoolShown(int32_t school) = 0;
    // The school's image (column 5).
    virtual CQorString GetSchoolImage(int32_t school) = 0;

    // ---- The game around the player
    // The style flash's target: the player's head projected to the screen (0..1 each way); false when the
    // head is behind the camera or hidden by scenery.
    virtual bool ProjectPlayerHead(float& x, float& y) = 0;
    virtual int32_t GetChapter() = 0;
    // The option that enables the style flash (1 by default).
    virtual int32_t GetStyleFlashOption() = 0;
    // The application's controller flag: while 0 the selector never takes its d-pad form.
    virtual int32_t GetControllerFlag() = 0;
    // The talk table's button-token mode (1: the controller's buttons).
    virtual int32_t GetButtonTokenMode() = 0;
    // A cutscene runs or the campaign's silencing value is set: no switch sound.
    virtual bool IsSwitchSoundSilenced() = 0;
    // The application takes play input (its input state is 0).
    virtual bool IsPlayInput() = 0;
};

// The installed implementation (the built-in one while none is installed).
IStyleScreenPlayer& GetStyleScreenPlayer();
// Installs an implementation (not owned); null restores the built-in one.
void SetStyleScreenPlayer(IStyleScreenPlayer* player);

namespace stylescreens
{
// The talk-table text of a string reference ("" when it has none).
CQorString FetchText(int32_t strRef);
// The style of an id among the player's known styles; null when none (or no player).
CStyleDescriptor* FindPlayerStyle(IStyleScreenPlayer& player, int32_t styleId);
// Whether the style screens show a known style: a non-negative id below the style table's count whose
// school is shown.
bool IsStyleShown(IStyleScreenPlayer& player, const CStyleDescriptor* style);
// The key digit of a quick slot: "1" .. "9", then "0".
CQorString SlotDigit(int32_t slot);
// "ui_spoints_" and the level less one.
CQorString PointsImage(int32_t level);
// A new item for a list, a copy of the list's prototype item (a button or an icon-text label), `height`
// units high (0 keeps the prototype's height); owned by the caller until the list takes it.
template <class T> T* MakeListItem(CGuiListBox& list, int32_t height);
// Closes the GUI manager's popup panel (the style screens' pop-up) and forgets it.
void ClosePopup(CGuiPanelManager& panels);
// Opens the style level-up screen for a style; the level-up screen installs how (nothing until one does).
using StyleLevelUpOpener = void (*)(CGuiPanelManager& panels, CStyleDescriptor& style);
void SetStyleLevelUpOpener(StyleLevelUpOpener opener);
void OpenStyleLevelUp(CGuiPanelManager& panels, CStyleDescriptor& style);
// The floating style selector the GUI manager holds reads the quick slots again.
void RefreshFloatStyle(CGuiPanelManager* panels, int32_t flag);
} // namespace stylescreens
