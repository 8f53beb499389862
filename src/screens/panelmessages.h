// CPanelMessages: the message log, the conversation lines the campaign has recorded (oldest first, the
// newest selected), with a button that replays the selected line's voice. The GUI manager holds it in its
// message-log slot; it has no panel type.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "screens/journalworld.h"
#include "sound/soundcue.h"

#include <vector>

class CGuiPanelManager;

class CPanelMessages : public CGuiPanel
{
public:
    explicit CPanelMessages(CGuiManager* manager);
    ~CPanelMessages() override;

    // A voice-over bank name is used as a folder and file name: only resource-name characters, at most 16.
    static bool IsSafeVoiceBankName(const CQorString& name);

    CGuiListBox& GetList() { return m_List; }
    CGuiButton& GetHearButton() { return m_ButtonHear; }
    CGuiButton& GetBackButton() { return m_ButtonBack; }
    // The log slot a row shows.
    int32_t GetRowRecord(int32_t row) const;
    CSoundCue& GetVoiceCue() { return m_VoiceCue; }

    void OnHear(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnButtonFocused(CGuiControl* control, intptr_t value);
    void OnButtonUnfocused(CGuiControl* control, intptr_t value);
    void OnRowFocused(CGuiControl* control, intptr_t value);
    void OnRowUnfocused(CGuiControl* control, intptr_t value);
    void OnListUp(CGuiControl* control, intptr_t value);
    void OnListDown(CGuiControl* control, intptr_t value);
    void OnListEvent46(CGuiControl* control, intptr_t value);
    void OnListEvent47(CGuiControl* control, intptr_t value);

private:
    CGuiButton* MakeMessageRow(int32_t slot);
    bool RecordOf(CGuiControl* row, CMessageLogRecord& out) const;
    CGuiColour RowColour(const CMessageLogRecord& record) const;

    CGuiButton m_ButtonHear;
    CGuiButton m_ButtonBack;
    CGuiLabel m_Title;
    CGuiListBox m_List;
    CSoundBankHandle* m_pVoiceBank = nullptr;
    CSoundCue m_VoiceCue;
    CGuiColour m_FocusColour;
    uint8_t m_nGender = 0;
};

// Builds the message log, keeps it in the manager's message-log slot and adds it modal with its open sound.
CPanelMessages* OpenMessageLog(CGuiPanelManager* panels);
