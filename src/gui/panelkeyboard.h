// CPanelKeyboard: the name-entry panel (layout "kyv_keyboard"), where the player types a short name.
//
// The name is edited as UTF-8 and kept below 20 bytes; typed characters come from the input layer, and
// Done, Default, Random, Clear and Back buttons finish or change it. The opener hands over the default
// name and two callbacks: accept (with the name) and cancel. The name is only ever a display string: it
// never becomes part of a path.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <functional>

class CGuiPanelManager;

class CPanelKeyboard : public CGuiPanel
{
public:
    // A name holds at most this many bytes; the cursor shows while it is shorter.
    static constexpr int32_t kMaxNameBytes = 20;
    static constexpr int32_t kEmptyNameStrRef = 84327;
    static constexpr int32_t kDiscardStrRef = 123705;

    explicit CPanelKeyboard(CGuiManager* manager);

    void SetTitle(int32_t strRef) { m_TitleLabel.GetText().SetStrRef(strRef); }
    void SetText(const CQorString& text);
    // One typed character (UTF-8); kept only while the name is shorter than the limit.
    void AppendText(const char* utf8);
    void Backspace();
    void SetFemale(int32_t female) { m_bFemale = female; }
    void SetAcceptCallback(std::function<void(const CQorString&)> accept) { m_Accept = std::move(accept); }
    void SetCancelCallback(std::function<void(intptr_t)> cancel) { m_Cancel = std::move(cancel); }
    const CQorString& GetText() const { return m_sText; }
    const CQorString& GetShownText() { return m_LabelText.GetText().GetProps().m_sText; }

    void OnTextInput(const char* utf8) override { AppendText(utf8); }
    void OnTextBackspace() override { Backspace(); }

    void OnDone(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnRandom(CGuiControl* control, intptr_t value);
    void OnClear(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnBackspace(CGuiControl* control, intptr_t value);
    void OnConsume(CGuiControl* control, intptr_t value) { StopEvent(); }
    // The help bar names what the focused button does; without a focused button it asks for a name.
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnFocusLost(CGuiControl* control, intptr_t value);
    // Opens the symbols panel on the text; this panel waits inactive until it returns.
    void OnSymbols(CGuiControl* control, intptr_t value);

    CGuiLabel m_TitleLabel;
    CGuiLabel m_LabelText;
    CGuiButton m_ButtonDone;
    CGuiButton m_ButtonDefault;
    CGuiButton m_ButtonRandom;
    CGuiButton m_bClear;
    CGuiButton m_ButtonBack;

private:
    void ShowText();
    void CancelStep(CGuiControl* control, intptr_t value);
    void CloseSelf();

    CQorString m_sText;
    CQorString m_sDefault;
    std::function<void(const CQorString&)> m_Accept;
    std::function<void(intptr_t)> m_Cancel;
    int32_t m_bFemale = 0;
};

// Closes the manager's keyboard and forgets it.
void CloseKeyboard(CGuiPanelManager& manager);
// The text with its last UTF-8 character removed.
CQorString RemoveLastUtf8Character(const CQorString& text);
