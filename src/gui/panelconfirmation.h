// CPanelConfirmation: the game's one message box (panel 7): a message with an OK button and a Cancel
// button, from the layout "kyv_confirmation".
//
// Screens and game systems open it to tell the player something (one button) or to ask a yes/no question
// (two buttons). It sizes itself to its message, centres itself on the 640x480 screen and can keep the game
// paused while open. On its own it only closes itself; a caller that acts on the answer installs its own
// handlers on the buttons (events 5, 9 and 41). It also carries the minigame-encounter question (fight or
// travel on), whose answer it carries out itself.
#pragma once

#include <initializer_list>

#include "base/qorstring.h"
#include "base/resref.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;

class CPanelConfirmation : public CGuiPanel
{
public:
    explicit CPanelConfirmation(CGuiManager* manager);
    ~CPanelConfirmation() override;

    void SetMessageStrRef(int32_t strRef);
    void SetMessageText(const CQorString& text);
    // 1 the one-button form (Cancel hidden), 0 the two-button form.
    void SetSingleButton(int32_t single);
    // Asks a question with both buttons: the OK button's given events (by default its press, the accept key
    // and the pad's confirm) go to the asking panel's handler.
    template <class T>
    void Ask(int32_t strRef, T* target, void (T::*method)(CGuiControl*, intptr_t),
             std::initializer_list<int32_t> okEvents = {5, 9, 41})
    {
        SetSingleButton(0);
        SetMessageStrRef(strRef);
        for (int32_t event : okEvents)
            m_OkButton.SetEventHandler(event, target, method);
    }
    int32_t GetSingleButton() const { return m_CancelButton.IsVisible() ? 0 : 1; }
    void HoldGamePause();
    bool HoldsGamePause() const { return m_pPause != nullptr; }
    void SetCancelScript(const CResRef& script) { m_CancelScript = script; }
    void SetMGEncounter(int32_t row, const CQorString& area, const CQorString& waypoint);
    // The trigger (its object id) whose area transition raised the encounter.
    void SetMGTrigger(uint32_t triggerId) { m_nMGTrigger = triggerId; }
    // The buttons' texts by string reference.
    void SetButtonStrRefs(int32_t ok, int32_t cancel);

    void FitToMessage();
    void LayoutButtons();
    void CenterOnScreen();

    CGuiLabel& GetMessageLabel() { return m_Message; }
    CGuiButton& GetOkButton() { return m_OkButton; }
    CGuiButton& GetCancelButton() { return m_CancelButton; }
    int32_t GetMessageStrRef() { return m_Message.GetText().GetProps().m_nStrRef; }
    CQorString GetMessageText() { return m_Message.GetText().GetProps().m_sText; }
    int32_t GetConfirmStrRef() { return m_OkButton.GetText().GetProps().m_nStrRef; }
    int32_t GetCancelStrRef() { return m_CancelButton.GetText().GetProps().m_nStrRef; }

    void OnOk(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);

    CResRef m_CancelScript;
    CQorString m_sMGArea;
    CQorString m_sMGTag;
    int32_t m_nMGRow = -1;
    uint32_t m_nMGTrigger = 0xFFFFFFFFu;
    int32_t m_bMGEncounterPending = 0;

private:
    void CloseBox();

    CGuiLabel m_Message;
    CGuiButton m_OkButton;
    CGuiButton m_CancelButton;
    std::unique_ptr<CGuiHostToken> m_pPause;
};
