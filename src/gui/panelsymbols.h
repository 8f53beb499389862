// CPanelSymbols: the symbols panel (panel 18, layout "kyv_symbols"), a grid of up to 72 character keys that a
// controller user steps through to spell a name. The name-entry panel opens it with its text; Return hands
// the edited text back, Done accepts it for the name-entry panel's opener, Cancel returns without it.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <functional>
#include <memory>
#include <vector>

class CPanelSymbols : public CGuiPanel
{
public:
    static constexpr int32_t kMaxKeys = 72;
    static constexpr int32_t kKeysPerRow = 12;
    static constexpr int32_t kSymbolTable = 95;

    explicit CPanelSymbols(CGuiManager* manager);
    ~CPanelSymbols() override;

    void SetDefaultText(const CQorString& text) { m_sDefault = text; }
    void SetText(const CQorString& text);
    const CQorString& GetText() const { return m_sText; }
    const CQorString& GetShownText() { return m_LabelText.GetText().GetProps().m_sText; }
    void SetAcceptCallback(std::function<void(const CQorString&)> accept) { m_Accept = std::move(accept); }
    void SetCancelCallback(std::function<void()> cancel) { m_Cancel = std::move(cancel); }
    void SetReturnCallback(std::function<void(const CQorString&)> back) { m_Return = std::move(back); }

    int32_t GetKeyCount() const { return m_nKeyCount; }
    int32_t GetRowCount() const { return m_nRowCount; }
    CGuiButton& GetKey(int32_t i) { return *m_aKeys[size_t(i)]; }

    // The input layer's space and backspace while the panel is active.
    void OnTextInput(const char* utf8) override;
    void OnTextBackspace() override { Backspace(); }
    void Backspace();

    void OnKey(CGuiControl* control, intptr_t value);
    void OnSpace(CGuiControl* control, intptr_t value);
    void OnBackspace(CGuiControl* control, intptr_t value);
    void OnClear(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnDone(CGuiControl* control, intptr_t value);
    void OnReturn(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnFocusLost(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelLegend;
    CGuiLabel m_TitleLabel;
    CGuiLabel m_LabelText;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonBackspace;
    CGuiButton m_ButtonAlpha;
    CGuiButton m_SpaceButton;
    CGuiButton m_ButtonDone;
    CGuiButton m_bClear;
    CGuiButton m_ButtonDefault;
    CGuiButton m_LabelAlpha;

private:
    void ShowText();
    void Append(const char* utf8);
    void CancelStep(CGuiControl* control, intptr_t value);
    void LinkKeys();

    std::vector<std::unique_ptr<CGuiButton>> m_aKeys;
    CQorString m_sText;
    CQorString m_sDefault;
    std::function<void(const CQorString&)> m_Accept;
    std::function<void()> m_Cancel;
    std::function<void(const CQorString&)> m_Return;
    int32_t m_nKeyCount = 0;
    int32_t m_nRowCount = 0;
};

// The UTF-8 form of a UTF-16 code unit; empty for a lone surrogate, which does not convert.
std::string Utf16UnitToUtf8(uint32_t unit);
