/*
 * Edits a short name and shows it in a label that is refreshed after each change. Buttons and
 * typed input change the name or end the panel; ending it closes the panel first and then runs the
 * opener's accept or cancel callback. Done refuses a blank name, Back asks before dropping
 * changes, and the symbols panel can take over the editing and hand the text back. OpenKeyboard
 * places the panel in the manager's keyboard holder, which CloseSelf checks to decide how to
 * close.
 */
#include "gui/panelkeyboard.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelsymbols.h"
#include "gui/paneltypes.h"
#include "platform/crt/crt.h"

#include <cstring>

namespace
{
// The names table of the rules' numbered tables: "Male" and "Female" string references.
constexpr int32_t kNamesTable = 178;
constexpr int kRandomRetries = 100;

} // namespace

// Works on bytes: a last byte below 0x80 is a whole character and goes alone, while a higher one
// starts a search for its lead byte. Empty text comes back unchanged.
CQorString RemoveLastUtf8Character(const CQorString& text)
{
    const char* s = text.CStr();
    const int32_t length = s ? int32_t(std::strlen(s)) : 0;
    if (length == 0)
        return text;
    int32_t cut = length - 1;
    if (static_cast<unsigned char>(s[cut]) >= 0x80)
    {
        // Back over continuation bytes to the lead byte (both top bits set), within the last six bytes. A
        // continuation byte with no lead before it goes alone, never the characters before it.
        const int32_t stop = std::max(0, length - 6);
        // For "Zoë" (5A 6F C3 AB) cut starts at 3. AB is a continuation byte, so at steps back to
        // 2, where C3 is a lead byte; cut becomes 2 and "Zo" remains.
        int32_t at = cut;
        while (at > stop && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
            --at;
        if ((static_cast<unsigned char>(s[at]) & 0xC0) == 0xC0)
            cut = at;
    }
    return CQorString(std::string(s, size_t(cut)).c_str());
}

CPanelKeyboard::CPanelKeyboard(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_keyboard");
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_LabelText, "LabelText", true);
    LoadControl(&m_ButtonDone, "ButtonDone", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_ButtonRandom, "ButtonRandom", true);
    LoadControl(&m_bClear, "bClear", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    for (CGuiControl* control :
         {static_cast<CGuiControl*>(&m_TitleLabel), static_cast<CGuiControl*>(&m_LabelText),
          static_cast<CGuiControl*>(&m_ButtonDone), static_cast<CGuiControl*>(&m_ButtonDefault),
          static_cast<CGuiControl*>(&m_ButtonRandom), static_cast<CGuiControl*>(&m_bClear),
          static_cast<CGuiControl*>(&m_ButtonBack)})
        AddControl(control);
    for (int32_t event : {5, 9, 41})
    {
        m_ButtonDone.SetEventHandler(event, this, &CPanelKeyboard::OnDone);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelKeyboard::OnDefault);
        m_ButtonRandom.SetEventHandler(event, this, &CPanelKeyboard::OnRandom);
        m_bClear.SetEventHandler(event, this, &CPanelKeyboard::OnClear);
    }
    // Back answers only 5 and 41 on its button, not 9 like the others. Events 6, 7 and 37 reach
    // the same handler through the panel itself.
    m_ButtonBack.SetEventHandler(5, this, &CPanelKeyboard::OnBack);
    m_ButtonBack.SetEventHandler(41, this, &CPanelKeyboard::OnBack);
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelKeyboard::OnBack);
    AddEventHandler(11, this, &CPanelKeyboard::OnBackspace);
    AddEventHandler(12, this, &CPanelKeyboard::OnSymbols);
    // These two events are bound only so that OnConsume stops them here.
    AddEventHandler(20, this, &CPanelKeyboard::OnConsume);
    AddEventHandler(24, this, &CPanelKeyboard::OnConsume);
    for (CGuiButton* button : {&m_ButtonDone, &m_ButtonDefault, &m_ButtonRandom, &m_bClear, &m_ButtonBack})
    {
        button->SetEventHandler(29, this, &CPanelKeyboard::OnFocus);
        button->SetEventHandler(30, this, &CPanelKeyboard::OnFocusLost);
    }
    EndLoadFromLayout();
    SetFocusControl(&m_ButtonDone, 0);
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(130272);
    // The name is still empty, so this shows the cursor alone until the opener calls SetText.
    ShowText();
}

void CPanelKeyboard::ShowText()
{
    // Counts bytes, not characters, so an accented letter can use up two. The underscore goes only
    // into the label and never into m_sText; a 19-byte name shows it, a 20-byte one does not.
    const int32_t bytes = m_sText.IsEmpty() ? 0 : int32_t(std::strlen(m_sText.CStr()));
    CQorString shown = m_sText;
    if (bytes < kMaxNameBytes)
        shown = CQorString((std::string(m_sText.IsEmpty() ? "" : m_sText.CStr()) + "_").c_str());
    m_LabelText.GetText().SetText(shown);
}

void CPanelKeyboard::SetText(const CQorString& text)
{
    // The text given here is also what Default restores and what OnBack compares with, so a call
    // in the middle of editing makes the new text count as unchanged.
    m_sDefault = text;
    m_sText = text;
    ShowText();
}

void CPanelKeyboard::AppendText(const char* utf8)
{
    if (!utf8 || !*utf8)
        return;
    const std::string current = m_sText.IsEmpty() ? "" : m_sText.CStr();
    // The limit is checked before the character: a 19-byte name still takes one character of any size.
    if (int32_t(current.size()) >= kMaxNameBytes)
        return;
    // One character at most: a typed run longer than a UTF-8 character is refused.
    const size_t length = std::strlen(utf8);
    if (length > 4)
        return;
    m_sText = CQorString((current + utf8).c_str());
    ShowText();
}

void CPanelKeyboard::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // A control that is not in this table leaves the help line as it is.
    const std::pair<CGuiControl*, int32_t> helps[] = {
        {&m_ButtonBack, 130059},     {&m_ButtonDone, 130126},     {&m_bClear, 130269},
        {&m_ButtonDefault, 130270}, {&m_ButtonRandom, 130271},
    };
    for (const auto& [button, strRef] : helps)
        if (control == button)
            panels->SetHelpStrRef(strRef);
}

void CPanelKeyboard::OnFocusLost(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(130272);
}

void CPanelKeyboard::Backspace()
{
    m_sText = RemoveLastUtf8Character(m_sText);
    ShowText();
}

void CPanelKeyboard::OnBackspace(CGuiControl* control, intptr_t value)
{
    // Stricter than the other handlers, which take any value from 1 up: here a value of 2 is
    // ignored unless it is a mouse event.
    if (value == 1 || AsGuiMouse(value))
        Backspace();
}

void CPanelKeyboard::OnDone(CGuiControl* control, intptr_t value)
{
    // A value below 1 counts only when AsGuiMouse recognises it as a mouse event. The other button
    // handlers open with the same test.
    if (value < 1 && !AsGuiMouse(value))
        return;
    // Leading spaces are skipped for this test only: "   " is refused, while "  Ann" is accepted
    // with its spaces kept.
    const char* s = m_sText.IsEmpty() ? "" : m_sText.CStr();
    while (*s == ' ')
        ++s;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!*s)
    {
        if (auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr)
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kEmptyNameStrRef);
        }
        return;
    }
    if (GetManager())
        GetManager()->PlaySound(0);
    // Text and callback are copied before closing, so the callback does not depend on the members
    // of a panel that is going away. It runs last and finds the keyboard already closed.
    const CQorString text = m_sText;
    auto accept = m_Accept;
    CloseSelf();
    if (accept)
        accept(text);
}

void CPanelKeyboard::OnSymbols(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    auto* symbols = panels ? panels->NewPanelAs<CPanelSymbols>(kPanelSymbols) : nullptr;
    if (!symbols)
        return;
    symbols->SetDefaultText(m_sDefault);
    symbols->SetText(m_sText);
    // Both lambdas hold this panel's pointer, so the keyboard must outlive the symbols panel. That
    // is why it is made inactive below and not closed.
    symbols->SetReturnCallback(
        [this](const CQorString& text)
        {
            SetActive(true);
            m_sText = text;
            ShowText();
        });
    // Accepting there goes to the opener's callback, not back through OnDone.
    symbols->SetAcceptCallback(m_Accept);
    symbols->SetCancelCallback([this]() { SetActive(true); });
    // Reached only once the symbols panel exists; if it could not be made, the keyboard stays
    // active.
    SetActive(false);
}

void CPanelKeyboard::OnDefault(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    m_sText = m_sDefault;
    ShowText();
}

void CPanelKeyboard::OnRandom(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    C2DA* names = g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kNamesTable) : nullptr;
    // The row count must be above zero because the random row below is taken modulo that count.
    if (!names || names->GetRowCount() <= 0)
        return;
    const char* column = m_bFemale ? "Female" : "Male";
    int32_t strRef = 0;
    // The first draw may be followed by up to 100 more when a cell cannot be read, 101 in all, so
    // a table without usable cells cannot hang the panel.
    for (int attempt = 0; attempt <= kRandomRetries; ++attempt)
        if (names->GetInt(crt::rand() % names->GetRowCount(), C2DALabel(column), strRef))
            break;
    CQorString name;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(name, strRef, 0, uint8_t(m_bFemale ? 1 : 0));
    m_sText = name;
    ShowText();
}

void CPanelKeyboard::OnClear(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    m_sText = CQorString("");
    ShowText();
}

void CPanelKeyboard::OnBack(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    if (GetManager())
        GetManager()->PlaySound(1);
    CGuiPanelManager* panels = PanelsOf(this);
    // Text equal to the default has nothing to lose and cancels at once. The same happens when the
    // confirmation box cannot be created.
    const bool changed = !(m_sText == m_sDefault);
    if (changed && panels)
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(0);
            box->SetMessageStrRef(kDiscardStrRef);
            // The box's OK button calls back into this panel, which stays open beneath it. Until
            // OK is pressed, neither the name nor the callbacks are touched.
            box->GetOkButton().SetEventHandler(5, this, &CPanelKeyboard::CancelStep);
            box->GetOkButton().SetEventHandler(41, this, &CPanelKeyboard::CancelStep);
            return;
        }
    // The 1 gets past the value test in CancelStep and is also what the cancel callback receives.
    CancelStep(control, 1);
}

void CPanelKeyboard::CancelStep(CGuiControl* control, intptr_t value)
{
    if (value < 1 && !AsGuiMouse(value))
        return;
    // Removes the box when its OK button led here; coming straight from OnBack there may be none.
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelConfirmation);
    // Copied before closing for the same reason as the accept callback in OnDone.
    auto cancel = m_Cancel;
    CloseSelf();
    if (cancel)
        cancel(value);
}

void CPanelKeyboard::CloseSelf()
{
    // A keyboard in the holder must also be taken out of it, or the holder would go on pointing at
    // a closed panel. One that is not held is simply closed.
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (panels->GetHolder(CGuiPanelManager::kHolderKeyboard) == this)
        {
            CloseKeyboard(*panels);
            return;
        }
    Close(false);
}

// The returned panel has no default name and no callbacks yet; the opener sets them on it. Without
// callbacks, Done and Back still close the panel.
CPanelKeyboard* CGuiPanelManager::OpenKeyboard(int32_t titleStrRef)
{
    auto* keyboard = new CPanelKeyboard(this);
    keyboard->SetTitle(titleStrRef);
    SetHolder(kHolderKeyboard, keyboard);
    AddPanel(keyboard, kModal, true);
    return keyboard;
}

// The holder is emptied before the panel closes, so calling this with no keyboard open does
// nothing.
void CloseKeyboard(CGuiPanelManager& manager)
{
    // The panel may be running its own handler: the closing pass deletes it, not this call.
    if (CGuiPanel* keyboard = manager.ReleaseHolder(CGuiPanelManager::kHolderKeyboard))
        keyboard->Close(false);
}
