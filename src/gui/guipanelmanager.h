// CGuiPanelManager: the application's GUI manager, with the panels by type number.
//
// Every screen, banner and window of the game is a panel type (1 to 108; 109 is never a panel) that any
// subsystem opens (NewPanel), finds (GetPanel) and closes (DeletePanel) by its number. The manager keeps
// the open panel of each type in its type table and takes the per-type steps of the panel type table
// (gui/panelfactory.h) at those moments: modal or not, cursor, GUI input state, covering the world, tutorial
// pop-up, the steps before closing. It also keeps the panels that live outside the table (the screen fade,
// the chapter narration, the current target, the floating style selector and other single-instance
// helpers), hides and shows the HUD panels by a set of reasons, and forwards help-bar texts.
#pragma once

#include "gui/guimanager.h"
#include "gui/paneltypes.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;
class CPanelCurSelObj;
class CPanelKeyboard;
class CPanelScreenFade;
class CRoom;
class CStyleDescriptor;
struct CNarrationPage;

// The HUD-hiding reasons.
enum EHudHiddenReason : uint32_t
{
    kHudHiddenByTabs = 1,
    kHudHiddenByCutscene = 2,
    kHudHiddenByStore = 4,
    kHudHiddenByApp = 32,
};

// The help bar's side of SetHelpText and SetHelpStrRef; the help bar panel implements it.
class IGuiHelpText
{
public:
    virtual ~IGuiHelpText() = default;
    virtual void SetText(const CQorString& text) = 0;
    virtual void SetStrRef(int32_t strRef) = 0;
};

class CGuiPanelManager : public CGuiManager
{
public:
    CGuiPanelManager();
    ~CGuiPanelManager() override;

    CGuiPanelManager* GetPanelManager() override { return this; }
    // Closes a panel by its type: the first type entry that holds it.
    void ClosePanel(CGuiPanel* panel) override;
    // The cutscene skip: a press of the primary or middle mouse button or of input slot 11 while a cutscene
    // runs asks the campaign to skip it.
    void OnInputEvent(int32_t event, int32_t value) override;

    // Opens the panel of a type, or keeps the open one (cancelling its pending automatic close). `flag`
    // goes to the constructors that take one (the main menu, the loading screen). Answers the open panel.
    CGuiPanel* NewPanel(int32_t type, int32_t flag = 0);
    // Marks the open panel of a type closing and empties its entry; nothing when none is open.
    void DeletePanel(int32_t type);
    // The open panel of a type; null for type 109 and types outside the table.
    CGuiPanel* GetPanel(int32_t type) const;
    bool IsPanelOpen(int32_t type) const { return GetPanel(type) != nullptr; }
    template <class T> T* GetPanelAs(int32_t type) const { return dynamic_cast<T*>(GetPanel(type)); }
    template <class T> T* NewPanelAs(int32_t type, int32_t flag = 0)
    {
        NewPanel(type, flag);
        return GetPanelAs<T>(type);
    }
    // The type whose entry holds the panel; 0 when none does.
    int32_t GetPanelType(const CGuiPanel* panel) const;

    // Show 0 adds the reasons to the HUD-hiding mask, any other value removes them; then the HUD panels
    // follow the mask.
    void SetHudHidden(int32_t show, uint32_t reasons);
    uint32_t GetHudHiddenMask() const { return m_nHudHiddenMask; }
    // Floaty labels hidden for a set of reasons (show 0 adds them).
    void ShowFloaties(int32_t show, uint32_t reasons);
    uint32_t GetFloatiesHiddenMask() const { return m_nFloatiesHiddenMask; }
    void SetHelpText(const CQorString& text);
    void SetHelpStrRef(int32_t strRef);
    // Makes the name-entry panel with its title, keeps it as the manager's keyboard and adds it as a modal
    // panel with its sound; answers it.
    CPanelKeyboard* OpenKeyboard(int32_t titleStrRef);
    // The string reference the help bar was last given (-1 after a text, 0 before any).
    int32_t GetHelpStrRef() const { return m_nHelpStrRef; }

    void StartScreenFade(int32_t fadeIn, float delay, float duration, float red, float green, float blue);
    bool IsScreenFadeDone() const;
    void EndScreenFade();
    CPanelScreenFade* GetFadePanel() const { return m_pFadePanel; }
    bool HoldsFadeInputRequest() const { return m_pFadeInputRequest != nullptr; }

    // Opens the in-game tabs on the world map with a destination (not in combat).
    void OpenInGameTab(const CQorString& destination);
    // The first page opens the narration panel (held, modal, with its open sound and the GUI input) and
    // shows at once; while the panel is open every later page is queued behind the others.
    void ShowChapterNarrationPage(const CNarrationPage& page);
    // The model view's copy of the player's room: taken from the active area's room under the player, with
    // the position, field of view and far distance of the area's view (the campaign camera).
    void AttachPlayerRoom();
    // While a game runs in a loaded area, the area's grass is read again and its room settings are applied
    // from the copy; the copy always goes.
    void DetachPlayerRoom();
    CRoom* GetRoomCopy() const { return m_pRoomCopy.get(); }
    void CreateCurSelObjPanel();
    CPanelCurSelObj* GetCurSelObjPanel() const { return m_pCurSelObjPanel; }
    // The teardown before a pending request: the holders are deleted and every panel of the type table but
    // the loading screen is removed and deleted; the fade and the narration panel stay.
    void DestroyPanels();

    // A panel outside the type table kept by the manager (the holders); adding replaces and deletes the
    // held one. Null empties the holder.
    enum EHolder
    {
        kHolderKeyboard,
        kHolderNarration,
        kHolderStyleScreen,
        kHolderFloatStyle,
        kHolderStyleLevelUp,
        kHolderScoreBoard,
        kHolderDebug,
        kHolderMessageLog,
        kHolderMinigame,
        kHolderSplash,
        kHolderCount,
    };
    void SetHolder(EHolder holder, CGuiPanel* panel);
    // Builds the score-board panel of a board (a row of the score-board table), holds it in the score-board
    // slot and adds it modal with its open sound; null when no screen registered its maker.
    CGuiPanel* OpenScoreBoard(int32_t board);
    // Builds the minigame's flight HUD when a mission starts, holds it in the minigame slot (the ship finds
    // it there) and adds it, active and not modal; null when no screen registered its maker.
    CGuiPanel* CreateFlightHud();
    // Builds the style level-up screen for one of the player's styles, holds it in the level-up slot, adds
    // it modal with its open sound and lets it take the GUI input while active.
    CGuiPanel* OpenStyleLevelUp(CStyleDescriptor* style);
    CGuiPanel* GetHolder(EHolder holder) const { return m_apHolders[holder]; }
    // Empties the holder without deleting its panel (a panel that closes itself, deleted by the closing
    // pass); answers the panel.
    CGuiPanel* ReleaseHolder(EHolder holder)
    {
        CGuiPanel* panel = m_apHolders[holder];
        m_apHolders[holder] = nullptr;
        return panel;
    }

    // Set while a game runs (started or loaded); cleared by the teardown.
    int32_t m_bInGame = 0;
    // Set while the in-game tabs are open: the pages they open then name their back button for the tabs.
    int32_t m_bTabsOpen = 0;
    // Set by panels that page with the triggers: the input layer then reads the wheel as the triggers.
    int32_t m_bWheelAsTriggers = 0;

private:
    // Deletes a panel the manager may still hold (removed first).
    void DeleteHeld(CGuiPanel*& panel);

    CPanelScreenFade* m_pFadePanel = nullptr;
    CPanelCurSelObj* m_pCurSelObjPanel = nullptr;
    CGuiPanel* m_apHolders[kHolderCount] = {};
    CGuiPanel* m_apTypes[kPanelTypeLast] = {};
    int32_t m_nHelpStrRef = 0;
    std::unique_ptr<CGuiHostToken> m_pFadeInputRequest;
    std::unique_ptr<CRoom> m_pRoomCopy;
    uint32_t m_nHudHiddenMask = 0;
    uint32_t m_nFloatiesHiddenMask = 0;
};
