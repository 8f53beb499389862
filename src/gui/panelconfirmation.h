// CPanelConfirmation: the confirmation box (panel 7): a message with one or two buttons.
//
// So far it keeps its message (a string reference or a text), its button texts, the single-button
// switch, whether it holds the game paused, and the minigame-encounter choice it carries on. Drawing and
// the buttons' input join it with the GUI framework.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelConfirmation : public CGuiPanel
{
public:
    explicit CPanelConfirmation(int openArgument);

    void SetMessageStrRef(int32_t strRef);
    void SetMessageText(const char* text);
    int32_t GetMessageStrRef() const { return m_nMessageStrRef; }
    const CQorString& GetMessageText() const { return m_sMessageText; }
    // One button (the cancel button hidden) when set.
    void SetSingleButton(int single) { m_bSingleButton = single; }
    int GetSingleButton() const { return m_bSingleButton; }
    void SetButtonStrRefs(int32_t confirm, int32_t cancel);
    int32_t GetConfirmStrRef() const { return m_nConfirmStrRef; }
    int32_t GetCancelStrRef() const { return m_nCancelStrRef; }
    // Keeps the game paused while the box is open.
    void HoldGamePause() { m_bHoldsGamePause = 1; }
    int HoldsGamePause() const { return m_bHoldsGamePause; }

    // The minigame encounter offered by the box: the encounter row and the destination, then pending.
    void SetMGEncounter(int32_t row, const char* area, const char* tag)
    {
        m_nMGRow = row;
        m_sMGArea = area;
        m_sMGTag = tag;
        m_bMGEncounterPending = 1;
    }
    // The trigger that offered the encounter (its object id).
    void SetMGTrigger(uint32_t triggerId) { m_nMGTrigger = triggerId; }

    int32_t m_nMGRow = -1;
    CQorString m_sMGArea;
    CQorString m_sMGTag;
    uint32_t m_nMGTrigger = 0xFFFFFFFF;
    int m_bMGEncounterPending = 0;

private:
    int32_t m_nMessageStrRef = -1;
    CQorString m_sMessageText;
    int m_bSingleButton = 0;
    int32_t m_nConfirmStrRef = -1;
    int32_t m_nCancelStrRef = -1;
    int m_bHoldsGamePause = 0;
};
