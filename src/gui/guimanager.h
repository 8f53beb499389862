// CGuiManager: the GUI manager, and CGuiMouse, the GUI's pointer state.
//
// The manager holds every open panel in drawing order, keeps the stack of modal panels, turns the frame's
// input into GUI events and hands them to the panels (the top active modal panel alone when there is one),
// draws and updates every panel once a frame in fixed passes after the world, removes the panels that asked
// to close in its closing passes (never while an event is being handled), plays the GUI's named sounds and
// draws a full-screen backdrop behind blocking panels. The application's manager is the subclass
// CGuiPanelManager (gui/guipanelmanager.h), which adds the panels by type number.
#pragma once

#include "base/qorstring.h"
#include "story/interpolator.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGuiLabel;
class CGuiManager;
class CGuiObject;
class CGuiPanel;
class CGuiPanelManager;

// The GUI input of one frame: the 29 slots of the GUI control table (1 pressed this frame, 2 released, 3
// held; negative for the other direction of an axis), and the keyboard keys the GUI reads itself.
struct CGuiInput
{
    static constexpr int kSlotCount = 29;
    int32_t slots[kSlotCount] = {};
    // Page Up / Page Down: 1 went down this frame, 3 down already, 0 up.
    int32_t pageUp = 0;
    int32_t pageDown = 0;
    // 1 Shift, 2 Ctrl, 4 Alt.
    uint32_t modifiers = 0;
};

// The GUI's pointer state; pointer events carry its address as their value.
class CGuiMouse
{
public:
    enum EBits : uint32_t
    {
        kPrimary = 0x01,
        kSecondary = 0x02,
        kMiddle = 0x04,
        kWheel = 0x10,
        kMoved = 0x20,
    };
    enum EModifiers : uint32_t
    {
        kShift = 1,
        kCtrl = 2,
        kAlt = 4,
    };

    // Takes the pointer position (and, with an input record, the buttons, wheel and modifiers) and finds
    // the target again when a button changed.
    void Read(CGuiManager& manager, const CGuiInput* input);
    // Sends this frame's pointer events to the target.
    void SendButtonEvents();
    // The pointer position source: the window-space position in pixels; false when there is none. By
    // default the system cursor relative to the game window.
    using PositionSource = bool (*)(int32_t& x, int32_t& y);
    static void SetPositionSource(PositionSource source);
    // Back to the start state (centre of the screen, no target, no click under way).
    void Reset();

    int32_t x = 320;
    int32_t y = 240;
    uint32_t lastTime = 0;
    int32_t clickCount = -1;
    int32_t centreX = 320;
    int32_t centreY = 240;
    CGuiPanel* target = nullptr;
    uint32_t pressed = 0;
    uint32_t released = 0;
    uint32_t held = 0;
    int32_t wheel = 0;
    uint32_t modifiers = 0;

private:
    int32_t m_nWindowX = -1;
    int32_t m_nWindowY = -1;
};

// The one pointer state, and the panel that holds the pointer capture (null when none).
extern CGuiMouse g_GuiMouse;
extern CGuiPanel* g_pGuiCaptureOwner;
// Set at the start of every draw pass: panels are drawn only while it is set.
extern int32_t g_bGuiDrawing;
// The pointer state when `value` is a pointer event's value, else null.
CGuiMouse* AsGuiMouse(intptr_t value);
// A fresh press (1) or a pointer event: the values a button's handler acts on.
bool IsGuiPress(intptr_t value);
// The panel manager of the GUI manager that holds `panel`, or null (also for a null panel).
CGuiPanelManager* PanelsOf(CGuiPanel* panel);
inline intptr_t GuiMouseValue()
{
    return reinterpret_cast<intptr_t>(&g_GuiMouse);
}
// Releases the pointer capture when `panel` holds it.
void ReleaseMouse(CGuiPanel* panel);
// The point made relative to the innermost object (the object and each control parent above it).
void GuiToLocalCoords(CGuiObject* object, int32_t& x, int32_t& y);

class CGuiManager
{
public:
    // Flags of AddPanel.
    enum
    {
        kModal = 1,
        kBlocking = 2,
    };

    CGuiManager();
    virtual ~CGuiManager();
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // The object that answers panel-type queries: null here.
    virtual CGuiPanelManager* GetPanelManager() { return nullptr; }
    // Closes a panel by its type (the subclass); nothing here.
    virtual void ClosePanel(CGuiPanel* panel) {}
    // Sees every keyboard or controller event before any panel.
    virtual void OnInputEvent(int32_t event, int32_t value) {}

    void AddPanel(CGuiPanel* panel, int32_t flags, bool playSound);
    bool RemovePanel(CGuiPanel* panel);
    bool PushModalPanel(CGuiPanel* panel);
    CGuiPanel* PopModalPanel();
    void BringPanelToFront(CGuiPanel* panel);
    void SendPanelToBack(CGuiPanel* panel);
    int32_t FindPanel(const CGuiPanel* panel) const;
    int32_t FindModal(const CGuiPanel* panel) const;
    void UpdateVisibility();
    void PlaySound(int32_t index);
    int32_t GetSoundCount() const { return int32_t(m_aSounds.size()); }
    const CQorString& GetSoundName(int32_t index) const { return m_aSounds[size_t(index)]; }

    // Once a frame while the application is in the GUI input state.
    void HandleInput(const CGuiInput& input);
    // Once a frame after the world is rendered.
    void Draw(float frameTime);

    // The top active modal panel when there is one (which alone is considered), else the topmost active
    // panel whose hit test succeeds.
    CGuiPanel* FindPanelUnderMouse(int32_t x, int32_t y);
    // Removes every pointer to a panel that is going away: the list, the modal stack, the pointer target and
    // the capture.
    void ForgetPanel(CGuiPanel* panel);

    const std::vector<CGuiPanel*>& GetPanels() const { return m_aPanels; }
    const std::vector<CGuiPanel*>& GetModalStack() const { return m_aModalStack; }
    // The GUI's own running interpolators: advanced with each drawn frame's time, freed with the manager.
    CInterpolatorList& GetInterpolators() { return m_Interpolators; }
    int32_t GetBlockingCount() const { return m_nBlockingCount; }
    void SetBackdropName(const char* name) { m_sBackdropName = name; }
    const CQorString& GetBackdropName() const { return m_sBackdropName; }
    int16_t GetScreenWidth() const { return m_nScreenWidth; }
    int16_t GetScreenHeight() const { return m_nScreenHeight; }

protected:
    // The closing pass: removes the closing panels (deleting those of close state 2); with `skipAtDraw` a
    // panel closed at draw stays.
    void RunClosingPass(bool skipAtDraw);
    void DrawBackdrop(float frameTime);
    // Takes the null entries out of a list, warning for each.
    void DropDeletedPanels(std::vector<CGuiPanel*>& list);

    int32_t m_nUnused = 0;
    int16_t m_nScreenWidth = 0;
    int16_t m_nScreenHeight = 0;
    uint8_t m_nBlockingCount = 0;
    CQorString m_sBackdropName = "800x600back";
    std::unique_ptr<CGuiLabel> m_pBackdropLabel;
    std::vector<CGuiPanel*> m_aPanels;
    std::vector<CGuiPanel*> m_aModalStack;
    std::vector<CQorString> m_aSounds;
    CInterpolatorList m_Interpolators;
};

// Active panels that cover the screen; while it is not 0 the world is not drawn.
extern int32_t g_nPanelScenesActive;
// The GUI mouse position on the 640x480 screen (the pointer state's).
extern int32_t& g_nGuiMouseX;
extern int32_t& g_nGuiMouseY;

// The deferred-deletion list: GUI objects that cannot be deleted while their own code runs are handed over
// here and deleted by the next paused frame, oldest first.
void DeferGuiObjectDeletion(CGuiObject* object);
void DeleteDeferredGuiObjects();
int GetDeferredGuiObjectCount();

