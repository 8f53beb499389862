// CGuiManager: the GUI manager.
//
// It keeps one open panel per panel type (1 to 108; type 109 is never a panel), builds a panel by type
// through the panel factory (gui/panelfactory.h) and opens it (NewPanel), finds it (GetPanel), closes and
// frees it (DeletePanel, DestroyPanels), holds the current-target panel outside the type table, and draws
// every open panel once a frame. It also keeps the game-running flag, the HUD-hiding reasons, the
// screen-fade state, and the process-wide GUI values that the main loop reads. Layout loading, input
// handling by the panels and the fade panel itself join it with the GUI framework; until then HandleInput
// reads nothing and a screen fade is done at once.
#pragma once

#include "gui/paneltypes.h"

#include <cstdint>
#include <vector>

class CGuiObject;
class CGuiPanel;
class CInputControlTable;
class CPanelCurSelObj;

class CGuiManager
{
public:
    CGuiManager();
    ~CGuiManager();
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // The open panel of that type, else a new panel of that type built, added and opened. `openArgument`
    // selects a variant (the loading screen takes 1 for its save form). Null for a type outside 1..108.
    CGuiPanel* NewPanel(int type, int openArgument = 0);
    // The open panel of that type, or null (type 109 and types outside 1..108 always null).
    CGuiPanel* GetPanel(int type) const;
    bool IsPanelOpen(int type) const { return GetPanel(type) != nullptr; }
    // GetPanel cast to the panel's class; null when the open panel is of another class.
    template <class T> T* GetPanelAs(int type) const { return dynamic_cast<T*>(GetPanel(type)); }
    template <class T> T* NewPanelAs(int type, int openArgument = 0)
    {
        return dynamic_cast<T*>(NewPanel(type, openArgument));
    }
    // Closes and frees the panel of that type when it is open. Types outside 1..109 assert.
    void DeletePanel(int type);
    // Closes and frees every panel, the current-target panel included; the teardown before a request.
    void DestroyPanels();
    // Adds a panel built by its caller to the open list, which then owns it (a panel of a type already open
    // is closed and freed first). A panel outside the type table is only opened and stays its caller's.
    void AddPanel(CGuiPanel* panel, int modal, int openSound);
    int GetOpenPanelCount() const;

    // Builds the current-target panel into its holder and adds it, not modal, with its open sound.
    void CreateCurSelObjPanel();
    CPanelCurSelObj* GetCurSelObjPanel() const { return m_pCurSelObjPanel; }

    // Draws every open panel in opening order; once a frame after the world.
    void Draw(float frameTime);
    // The GUI's input for this frame from the GUI control table, for a port or -1 for all.
    void HandleInput(CInputControlTable* table, int port);

    // The screen fade: StartScreenFade (fade-in flag, first seconds, second seconds, colour 0xAARRGGBB).
    void StartScreenFade(int fadeIn, float firstTime, float secondTime, uint32_t colour);
    bool IsScreenFadeDone() const { return !m_bScreenFadeRunning; }
    void EndScreenFade();

    // HUD and floating labels hidden for a set of reason bits (32 the application, 2 cutscenes).
    void SetHudHidden(int hidden, uint32_t reasonBit);
    void ShowFloaties(int show, uint32_t reasonBit);
    uint32_t GetHudHiddenMask() const { return m_nHudHiddenMask; }
    uint32_t GetFloatiesHiddenMask() const { return m_nFloatiesHiddenMask; }

    // Set while a game runs (started or loaded); cleared by the teardown.
    int m_bInGame = 0;

private:
    void FreePanel(CGuiPanel* panel);

    CGuiPanel* m_apPanels[kPanelTypeLast] = {};
    // Types in the order their panels opened, for drawing.
    std::vector<int> m_aOpenOrder;
    CPanelCurSelObj* m_pCurSelObjPanel = nullptr;
    bool m_bScreenFadeRunning = false;
    uint32_t m_nHudHiddenMask = 0;
    uint32_t m_nFloatiesHiddenMask = 0;
};

// ---- Process-wide GUI values
// -------------------------------------------------------------------------------

// Active panels that show a 3D scene of their own; while it is not 0 the world is not drawn.
extern int32_t g_nPanelScenesActive;
// The GUI mouse position on the 640x480 screen. Starts at the centre of the static 640x480 screen,
// (320, 240), at any resolution.
extern int32_t g_nGuiMouseX;
extern int32_t g_nGuiMouseY;

// The deferred-deletion list: GUI objects that cannot be deleted while their own code runs are handed
// over here and deleted by the next paused frame, oldest first.
void DeferGuiObjectDeletion(CGuiObject* object);
void DeleteDeferredGuiObjects();
int GetDeferredGuiObjectCount();
