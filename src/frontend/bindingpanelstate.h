// What the two binding panels (keyboard/mouse and controller) share: their modes and the status delay
// that paces them, so that the press which starts a capture is not taken by it and a status message
// stays readable before the lists take input again.
#pragma once

#include "gui/guilistbox.h"
#include "gui/guimanager.h"
#include "gui/panelconfirmation.h"
#include "platform/win32/system.h"

#include <cstdint>

enum EBindingMode : int32_t
{
    kBindingSettling = 0,
    kBindingIdle = 1,
    kBindingArming = 2,
    kBindingCapturing = 3,
    kBindingAsking = 4,
    kBindingAccepted = 5,
    kBindingCancelled = 6,
    // The controller panel only: left and right step a stick function's axis.
    kBindingChoosingAxis = 7,
};

// Status texts of both panels.
constexpr int32_t kBindingIdleStrRef = 130649;
constexpr int32_t kBindingAcceptedStrRef = 130652;
constexpr int32_t kBindingCancelledStrRef = 130653;
constexpr int32_t kBindingConflictStrRef = 130654;
constexpr int32_t kBindingSaveQuestionStrRef = 106991;
constexpr int32_t kBindingYesStrRef = 35200;
constexpr int32_t kBindingNoStrRef = 35201;

// The controls page both panels return to in the front end.
constexpr int32_t kBindingControlsPage = 13;

// A fresh press either way (1, or -1 for down and left) or the pointer.
inline bool IsBindingPress(intptr_t value)
{
    return value == 1 || value == -1 || AsGuiMouse(value) != nullptr;
}

// A row built for a binding list: laid out like the list's prototype item, 15 high at 480 lines and
// taller in step with the screen.
inline CGuiRect BindingRowRect(CGuiListBox& list, const CGuiManager* manager)
{
    constexpr int32_t kRowHeight = 15;
    CGuiControl* proto = list.GetProtoItem();
    CGuiRect rect = proto ? proto->GetExtent() : CGuiRect{0, 0, list.GetExtent().width, kRowHeight};
    const int32_t screenHeight = manager ? manager->GetScreenHeight() : 480;
    rect.height = (kRowHeight * screenHeight + 240) / 480;
    return rect;
}

class CBindingStatusDelay
{
public:
    static constexpr int32_t kDelayMs = 1500;

    void Start()
    {
        m_nDelayMs = kDelayMs;
        m_nDelayStart = GetTickCount();
    }
    bool IsRunning() const { return m_nDelayMs > 0; }
    // True once, when a running delay has lasted its time (it then stops).
    bool Expire()
    {
        if (m_nDelayMs <= 0 || GetTickCount() - m_nDelayStart < uint32_t(m_nDelayMs))
            return false;
        m_nDelayMs = 0;
        return true;
    }

private:
    int32_t m_nDelayMs = 0;
    uint32_t m_nDelayStart = 0;
};

// Leaves a binding panel of that type: deletes it (and, when asked, the save question over it) and, in the
// front end, opens the controls page again.
void LeaveBindingPanel(CGuiPanel& panel, int32_t panelType, bool withQuestion);

// Asks whether to save the edited bindings: yes runs `save`, no runs `close`. Null (and an assertion naming
// `caller`) when no confirmation box opens.
CPanelConfirmation* OpenBindingSaveQuestion(CGuiPanel& panel, const char* caller);
template <class T>
void AskToSaveBindings(T& panel, void (T::*save)(CGuiControl*, intptr_t), void (T::*close)(CGuiControl*, intptr_t),
                       const char* caller)
{
    CPanelConfirmation* box = OpenBindingSaveQuestion(panel, caller);
    if (!box)
        return;
    for (int32_t event : {5, 41})
    {
        box->GetOkButton().SetEventHandler(event, &panel, save);
        box->GetCancelButton().SetEventHandler(event, &panel, close);
    }
}
