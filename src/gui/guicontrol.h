// CGuiControl and CGuiSelectable: the base of every control a panel holds, and of those the controller can
// move the focus between.
//
// A control adds to the GUI object a table of event handlers (one per event), behaviour flags, its layout
// ID, its sound indexes and an event scheduler, and implements the common reaction to focus, pointer and
// click events. A selectable control adds four neighbours (up, left, down, right): layout IDs until its
// panel finishes loading, control pointers afterwards.
#pragma once

#include "gui/guipanel.h"

class CGuiButton;
class CGuiCheckButton;
class CGuiHilightLabel;
class CGuiLabel;
class CGuiProgressBar;
class CGuiScrollBar;
class CGuiScrollingLabel;
class CGuiSelectable;
class CGuiSlider;

// Pointer events (0-4 the mouse slots, 33-42 made by the pointer state) carry the pointer state as value.
constexpr bool IsPointerEvent(int32_t event)
{
    return (event >= 0 && event <= 4) || (event >= 33 && event <= 42);
}

class CGuiControl : public CGuiObject
{
public:
    enum EFlags : uint32_t
    {
        kHilit = 0x01,
        kVisible = 0x02,
        kPointerTransparent = 0x04,
        kClickable = 0x08,
        kFocusOnHover = 0x10,
        kFocusOnClick = 0x20,
        // A dimmed button that ignores its activation (5, 9 and 41); focus still moves onto it.
        kDisabled = 0x40,
    };

    CGuiControl();
    ~CGuiControl() override;

    CGuiControl* AsControl() override { return this; }
    void HandleInputEvent(int32_t event, intptr_t value) override;
    // The control asks its parent to hold the pointer for it, and to let it go.
    virtual void OnCaptured(CGuiObject* child);
    virtual void OnReleased(CGuiObject* child);
    CGuiObject* HitTest(int32_t x, int32_t y) override;
    virtual int32_t GetHeight() { return m_Extent.height; }
    // A plain control shows nothing.
    virtual void Draw(float frameTime) { Update(frameTime); }
    virtual void Update(float frameTime) { m_Scheduler.UpdateControl(this, frameTime); }
    virtual void SetHilight(int32_t flag) { SetFlag(kHilit, flag != 0); }
    virtual void LoadFromLayout(const CResGFF& gff, const CResStruct* s);
    virtual CGuiSelectable* AsSelectable() { return nullptr; }
    virtual CGuiLabel* AsLabel() { return nullptr; }
    virtual CGuiHilightLabel* AsHilightLabel() { return nullptr; }
    virtual CGuiButton* AsButton() { return nullptr; }
    virtual CGuiCheckButton* AsCheckButton() { return nullptr; }
    virtual CGuiSlider* AsSlider() { return nullptr; }
    virtual CGuiProgressBar* AsProgressBar() { return nullptr; }
    virtual CGuiScrollBar* AsScrollBar() { return nullptr; }
    virtual CGuiScrollingLabel* AsScrollingLabel() { return nullptr; }
    // The control itself when visible, else null.
    virtual CGuiControl* GetMoveTarget(int32_t direction) { return IsVisible() ? this : nullptr; }

    // A null callback removes the event's entry; a new event with a null callback does nothing.
    template <class T> void SetEventHandler(int32_t event, T* target, void (T::*method)(CGuiControl*, intptr_t))
    {
        SetEventHandler(event, static_cast<CGuiHandlerTarget*>(target), method ? GuiHandler(method) : nullptr);
    }
    void SetEventHandler(int32_t event, CGuiHandlerTarget* target, GuiCallback callback);
    bool GetEventHandler(int32_t event, CGuiHandlerTarget** target, GuiCallback* callback) const;
    // Makes the panel the parent and loads from the "CONTROLS" element whose "TAG" equals the tag.
    void LoadFromPanelLayout(CGuiPanel* panel, const CResGFF& gff, const CResList& controls, const char* tag);
    // Makes `parent` the parent and loads from the struct field `label` when there is one.
    void LoadFromStruct(CGuiObject* parent, const CResGFF& gff, const CResStruct* s, const char* label);

    uint32_t GetFlags() const { return m_nFlags; }
    void SetFlag(uint32_t flag, bool on) { m_nFlags = on ? (m_nFlags | flag) : (m_nFlags & ~flag); }
    bool IsVisible() const { return (m_nFlags & kVisible) != 0; }
    void SetVisible(bool visible) { SetFlag(kVisible, visible); }
    bool IsHilit() const { return (m_nFlags & kHilit) != 0; }
    bool IsDisabled() const { return (m_nFlags & kDisabled) != 0; }
    void SetDisabled(bool disabled) { SetFlag(kDisabled, disabled); }
    int32_t GetId() const { return m_nId; }
    void SetId(int32_t id) { m_nId = id; }
    int32_t GetLastEvent() const { return m_nLastEvent; }
    intptr_t GetLastValue() const { return m_nLastValue; }
    CGuiEventScheduler& GetScheduler() { return m_Scheduler; }
    // The panel that holds the control (through a list box), or null.
    CGuiPanel* GetPanel() const;

    int8_t m_nActivateSound = 0;
    int8_t m_nFocusSound = 4;
    intptr_t m_nUserValue = 0;
    int32_t m_b6Vertex = 0;

protected:
    // Plays a GUI sound through the manager of the control's panel.
    void PlayPanelSound(int32_t index) const;
    // The pointer position carried by a pointer event's value, made local to `frame`.
    void PointerLocalTo(intptr_t value, CGuiObject* frame, int32_t& x, int32_t& y) const;

    std::vector<CGuiHandlerEntry> m_aHandlers;
    uint32_t m_nFlags = kVisible | kClickable | kFocusOnHover;
    int32_t m_nLastEvent = -1;
    intptr_t m_nLastValue = 0;
    int32_t m_nId = -1;
    CGuiEventScheduler m_Scheduler;
};

class CGuiSelectable : public CGuiControl
{
public:
    enum EDirection
    {
        kUp = 0,
        kLeft = 1,
        kDown = 2,
        kRight = 3,
    };

    void HandleInputEvent(int32_t event, intptr_t value) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiSelectable* AsSelectable() override { return this; }
    CGuiControl* GetMoveTarget(int32_t direction) override;

    void SetMoveTo(int32_t direction, CGuiControl* control);
    CGuiControl* GetMoveTo(int32_t direction) const;
    // The IDs read from "MOVETO", replaced by controls when the panel finishes loading.
    int32_t GetMoveToId(int32_t direction) const;
    void LinkNeighbours(const std::vector<CGuiControl*>& controls);

private:
    CGuiControl* m_apMoveTo[4] = {};
    int32_t m_anMoveToId[4] = {};
};
