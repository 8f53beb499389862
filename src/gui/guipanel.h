// CGuiObject and CGuiPanel: what every panel and control shares, and the base of every panel.
//
// A GUI object has a rectangle, a name, a parent and the two pointers that route pointer input to a child
// (the capture child, the hit child). A panel owns the array of its controls (the controls themselves are
// its subclass's members), loads them from a GUI layout resource, draws them inside its own clip rectangle
// with its alpha, dispatches input first to its registered handlers and then to one control, and carries
// the flags by which the GUI manager orders, draws and closes it. Concrete panels build their controls in
// their constructor, bind each to the layout by tag between StartLoadFromLayout and EndLoadFromLayout, and
// replace only some of the virtual operations.
#pragma once

#include "base/qorstring.h"
#include "base/resgff.h"
#include "gui/guidraw.h"
#include "gui/guieventscheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGuiControl;
class CGuiListBox;
class CGuiManager;
class CGuiPanel;
class CGuiBorder;
class CGuiHostToken;

// A handler: a member function of a panel or control taking (the control the event is bound for, value).
class CGuiHandlerTarget
{
public:
    virtual ~CGuiHandlerTarget() = default;
};
using GuiCallback = void (CGuiHandlerTarget::*)(CGuiControl* control, intptr_t value);

// Casts a member function of a handler class to the callback type the tables keep.
template <class T> GuiCallback GuiHandler(void (T::*method)(CGuiControl*, intptr_t))
{
    return static_cast<GuiCallback>(method);
}

struct CGuiHandlerEntry
{
    CGuiHandlerTarget* target = nullptr;
    GuiCallback callback = nullptr;
    int32_t event = 0;
};

class CGuiObject : public CGuiHandlerTarget
{
public:
    CGuiObject() = default;
    virtual ~CGuiObject() = default;
    CGuiObject(const CGuiObject&) = delete;
    CGuiObject& operator=(const CGuiObject&) = delete;

    virtual void SetExtent(const CGuiRect& rect) { m_Extent = rect; }
    // Panels move their focus control here; list boxes select the item.
    virtual void SetFocusControl(CGuiControl* control, int32_t playSound) {}
    virtual CGuiPanel* AsPanel() { return nullptr; }
    virtual CGuiListBox* AsListBox() { return nullptr; }
    virtual CGuiControl* AsControl() { return nullptr; }
    virtual void HandleInputEvent(int32_t event, intptr_t value) {}
    virtual void Capture(CGuiObject* child) { m_pCaptureChild = child; }
    virtual void ReleaseCapture(CGuiObject* child) { m_pCaptureChild = nullptr; }
    // The object itself when the point lies in its rectangle, edges included.
    virtual CGuiObject* HitTest(int32_t x, int32_t y);

    const CGuiRect& GetExtent() const { return m_Extent; }
    const CQorString& GetName() const { return m_sName; }
    void SetName(const CQorString& name) { m_sName = name; }
    CGuiObject* GetParent() const { return m_pParent; }
    void SetParent(CGuiObject* parent) { m_pParent = parent; }
    CGuiObject* GetCaptureChild() const { return m_pCaptureChild; }
    CGuiObject* GetHitChild() const { return m_pHitChild; }
    void SetHitChild(CGuiObject* child) { m_pHitChild = child; }

protected:
    CGuiRect m_Extent;
    CGuiObject* m_pCaptureChild = nullptr;
    CGuiObject* m_pHitChild = nullptr;
    CQorString m_sName;
    CGuiObject* m_pParent = nullptr;
};

// While one lives the application neither renders the world nor treats it as visible.
class CGuiScreenCoverToken
{
public:
    CGuiScreenCoverToken();
    virtual ~CGuiScreenCoverToken();
    CGuiScreenCoverToken(const CGuiScreenCoverToken&) = delete;
    CGuiScreenCoverToken& operator=(const CGuiScreenCoverToken&) = delete;
};

// The backdrop pictures that panels and the manager choose by index.
extern const char* const g_aszGuiBackgroundNames[5];

class CGuiPanel : public CGuiObject
{
public:
    enum EFlags : uint32_t
    {
        kLoading = 0x001,
        kActive = 0x002,
        kBlocking = 0x004,
        kVisible = 0x020,
        kCloseAtDraw = 0x040,
        kCloseMask = 0x180,
        kCloseShift = 7,
        kEarly = 0x200,
        kEventGoesOn = 0x400,
    };
    // Layout IDs beyond this are refused: an ID pads the control array up to it.
    static constexpr int32_t kMaxControlId = 1024;

    explicit CGuiPanel(CGuiManager* manager);
    ~CGuiPanel() override;

    // ---- Virtual operations
    void SetExtent(const CGuiRect& rect) override;
    void SetFocusControl(CGuiControl* control, int32_t playSound) override;
    CGuiPanel* AsPanel() override { return this; }
    void HandleInputEvent(int32_t event, intptr_t value) override;
    void Capture(CGuiObject* child) override;
    void ReleaseCapture(CGuiObject* child) override;
    CGuiObject* HitTest(int32_t x, int32_t y) override;
    // Called by the panel factory right after it creates and adds a panel.
    virtual void OnOpen();
    virtual void Draw(float frameTime);
    virtual void Update(float frameTime);
    // Called by the manager when the panel is added or re-added, and when it lets the panel go.
    virtual void OnAdded() {}
    virtual void OnRemoved() {}
    virtual void SetActive(bool active);
    virtual bool IsActive() const { return (m_nFlags & kActive) != 0; }
    // Marks the panel closing (and deleted by the manager's next closing pass); atDraw keeps it through the
    // input pass to the end of the draw pass.
    virtual void Close(bool atDraw);
    virtual CQorString GetBackgroundName() const;
    virtual void PreDraw(float frameTime) {}
    virtual void PostDraw(float frameTime) {}
    // Typed text for panels that take names; the input layer's text entry reaches them.
    virtual void OnTextInput(const char* utf8) {}
    virtual void OnTextBackspace() {}
    // Called by the panel manager's DeletePanel before it closes the panel (a panel's own steps before
    // closing, such as the tabs closing the open tab's panel).
    virtual void BeforeDelete() {}
    // The in-game tabs: opens the tab of that panel type, optionally on a world-map destination.
    virtual void SelectTabByKey(int32_t panelType, const CQorString& destination) {}
    // The world map: takes a destination to show and refreshes its view (the tabs hand it over).
    virtual void ShowMapDestination(const CQorString& destination) {}
    // The companion panel: shows the companion of that index (name and portrait); 255 fades it out.
    virtual void ShowHenchman(int32_t index, const CQorString& name, const CQorString& portrait) {}
    // The floating style selector: an improvised weapon is held (1) or no longer (0).
    virtual void SetImprovisedWeapon(int32_t held) {}
    // A panel that opens behind a fade (the in-game tabs) and has not finished opening yet.
    virtual bool IsAwaitingOpen() const { return false; }
    // The part of the panel that holds its content, relative to the panel; panels that draw a frame or a
    // margin around their content answer less than their whole extent.
    virtual CGuiRect GetContentRect() const { return {0, 0, m_Extent.width, m_Extent.height}; }
    // The stances screen tells the player that style points wait to be spent (after a level-up).
    virtual void ShowStylePointsNotice() {}
    // The floating style selector: the player's style became current (flag 1 also flashes and sounds it),
    // the quick slots are read again, the chi or focus changed.
    virtual void SetCurrentStyle(int32_t styleId, int32_t flag) {}
    virtual void RefreshSlots(int32_t flag) {}
    virtual void OnStatsChanged() {}

    // ---- Loading
    void StartLoadFromLayout(const char* resref);
    // Binds a member control to the layout element of that tag; with `store` the control goes into the
    // control array at its layout ID.
    void LoadControl(CGuiControl* control, const char* tag, bool store);
    void EndLoadFromLayout();
    // A layout without member controls of the panel's own: start and end at once.
    void LoadLayout(const char* resref)
    {
        StartLoadFromLayout(resref);
        EndLoadFromLayout();
    }
    bool IsLoading() const { return (m_nFlags & kLoading) != 0; }

    // ---- Controls and handlers
    int32_t AddControl(CGuiControl* control);
    void RemoveControl(CGuiControl* control);
    // RemoveControl for every control `remove` picks, in one pass over the list.
    void RemoveControlsIf(const std::function<bool(const CGuiControl*)>& remove);
    void BringControlToFront(CGuiControl* control);
    void SendControlToBack(CGuiControl* control);
    const std::vector<CGuiControl*>& GetControls() const { return m_aControls; }
    CGuiControl* GetFocusControl() const { return m_pFocusControl; }
    // Drops every pointer the panel keeps to a control about to go (focus, capture, hit child, array).
    void ForgetControl(CGuiControl* control);
    template <class T> void AddEventHandler(int32_t event, T* target, void (T::*method)(CGuiControl*, intptr_t))
    {
        AddEventHandler(event, static_cast<CGuiHandlerTarget*>(target), GuiHandler(method));
    }
    void AddEventHandler(int32_t event, CGuiHandlerTarget* target, GuiCallback callback);
    // Keeps the event from the bound control; called by a handler.
    void StopEvent() { m_nFlags &= ~kEventGoesOn; }
    void RefreshControlLayouts();

    // ---- Handlers panels share (the chapter narration pages, the minigame weapon choice), bound like any
    // other; they work on the panel's help member and list box named here.
    void SetSharedHandlerTargets(CGuiControl* helpMember, CGuiListBox* list)
    {
        m_pHelpMember = helpMember;
        m_pHandlerList = list;
    }
    CGuiListBox* GetSharedHandlerList() const { return m_pHandlerList; }
    // Focus gained (value 1): the help bar shows its text for the help member, and nothing for another
    // control.
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    // Value 1: the help bar shows nothing.
    void OnClearHelp(CGuiControl* control, intptr_t value);
    void OnShowCursor(CGuiControl* control, intptr_t value);
    // A fresh press (value 1 or the pointer) scrolls the list box one step up (its event 25) or down (13),
    // as its scroll buttons do.
    void OnScrollListUp(CGuiControl* control, intptr_t value);
    void OnScrollListDown(CGuiControl* control, intptr_t value);
    // The page keys: the event stops at the panel and the list box pages up (46) or down (47) with the value.
    void OnPageListUp(CGuiControl* control, intptr_t value);
    void OnPageListDown(CGuiControl* control, intptr_t value);
    // The help bar text the shared focus handler shows.
    static constexpr int32_t kSharedHelpStrRef = 130068;

    // ---- Look and state
    void SetAlpha(float alpha);
    float GetAlpha() const { return m_fAlpha; }
    void SetBackgroundImage(const char* resref);
    CQorString GetBackgroundImage() const;
    CGuiBorder& GetBackground() { return *m_pBackground; }
    const CGuiColour& GetColour() const { return m_Colour; }
    void SetColour(const CGuiColour& colour) { m_Colour = colour; }
    uint32_t GetFlags() const { return m_nFlags; }
    void SetFlag(uint32_t flag, bool on) { m_nFlags = on ? (m_nFlags | flag) : (m_nFlags & ~flag); }
    int32_t GetCloseState() const { return int32_t((m_nFlags & kCloseMask) >> kCloseShift); }
    void ClearClose() { m_nFlags &= ~(kCloseMask | kCloseAtDraw); }
    bool IsVisible() const { return (m_nFlags & kVisible) != 0; }
    // Active and visible.
    bool IsShown() const { return IsActive() && IsVisible(); }
    CGuiManager* GetManager() const { return m_pManager; }
    void SetManager(CGuiManager* manager) { m_pManager = manager; }
    CGuiEventScheduler& GetScheduler() { return m_Scheduler; }

    // Stores the flag and applies SetActive with the current active state, so the token follows at once.
    void SetGuiInput(int32_t flag);
    void SetCoversScreen(int32_t flag);
    int32_t GetGuiInput() const { return m_bGuiInput; }
    int32_t GetCoversScreen() const { return m_bCoversScreen; }
    bool HoldsInputRequest() const { return m_pInputRequest != nullptr; }
    bool HoldsScreenCover() const { return m_pScreenCover != nullptr; }

    int8_t m_nOpenSound = -1;
    uint8_t m_nBackdropIndex = 0;
    float m_fAutoCloseTime = 0.0f;
    int32_t m_bInputWhenInactive = 1;
    uint32_t m_nTutorialId = 0;

    // Draws and updates seen, for the panels whose callers pace them by hand (the loading frame).
    int32_t GetDrawCount() const { return m_nDrawCount; }
    float GetUpdateTime() const { return m_fUpdateTime; }

protected:
    const CResGFF* GetLayoutReader() const { return m_pLayout.get(); }
    const CResList& GetControlsList() const { return m_ControlsList; }

    CGuiControl* m_pFocusControl = nullptr;
    std::vector<CGuiControl*> m_aControls;
    // The shared handlers' help member and list box (null: none).
    CGuiControl* m_pHelpMember = nullptr;
    CGuiListBox* m_pHandlerList = nullptr;
    uint32_t m_nFlags = kActive | kVisible;
    CGuiColour m_Colour{0.0f, 0.0f, 0.0f};

private:
    void StoreControl(CGuiControl* control, int32_t id);

    CGuiManager* m_pManager;
    std::unique_ptr<CResGFF> m_pLayout;
    CResList m_ControlsList;
    float m_fAlpha = 1.0f;
    std::unique_ptr<CGuiBorder> m_pBackground;
    std::vector<CGuiHandlerEntry> m_aHandlers;
    CGuiEventScheduler m_Scheduler;
    std::unique_ptr<CGuiScreenCoverToken> m_pScreenCover;
    int32_t m_bCoversScreen = 0;
    std::unique_ptr<CGuiHostToken> m_pInputRequest;
    int32_t m_bGuiInput = 0;
    int32_t m_nDrawCount = 0;
    float m_fUpdateTime = 0.0f;
};
