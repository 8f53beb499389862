/*
 * Builds a grid of character keys from a table, or from 'A' onward without one, and edits a single
 * UTF-8 string with them. The handlers change that string through Append, SetText or Backspace,
 * and each of these redraws the label through ShowText. Done, Return and Cancel leave the panel:
 * they copy what they still need to locals, delete the panel and then call the opener's callback.
 * The constructor has to create the keys before LinkKeys can join them to the fixed buttons for
 * directional movement.
 */
#include "gui/panelsymbols.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "combat/rules.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/paneltypes.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t kKeySpacingY = 27;

// The event value is either a number or a pointer carried in the same integer. The second test
// still matters, because an address in the upper half of the range reads as negative.
bool PressedOrPointer(intptr_t value)
{
    return value >= 1 || AsGuiMouse(value) != nullptr;
}

// Counts bytes, not characters: an accented letter in UTF-8 counts as two. The name limit is
// compared with this count throughout.
int32_t ByteLength(const CQorString& text)
{
    return text.IsEmpty() ? 0 : int32_t(std::strlen(text.CStr()));
}
} // namespace

std::string Utf16UnitToUtf8(uint32_t unit)
{
    std::string out;
    // A zero would end the C string early and a value above 0xFFFF is no single unit, so both give
    // the empty result too.
    if (unit == 0 || unit > 0xFFFF || (unit >= 0xD800 && unit <= 0xDFFF))
        return out;
    if (unit < 0x80)
        out += char(unit);
    else if (unit < 0x800)
    {
        // Two bytes carry 5 and 6 bits: 0xE9 becomes 0xC3 0xA9.
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    }
    else
    {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes 0xE2 0x82 0xAC.
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
    return out;
}

CPanelSymbols::CPanelSymbols(CGuiManager* manager) : CGuiPanel(manager)
{
    // The load stays open until EndLoadFromLayout below, so the generated keys join the panel
    // within the same load as the layout's own controls.
    StartLoadFromLayout("kyv_symbols");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelLegend, "LabelLegend"},         {&m_TitleLabel, "TitleLabel"},   {&m_LabelText, "LabelText"},
        {&m_ButtonCancel, "ButtonCancel"},       {&m_ButtonBackspace, "ButtonBackspace"},
        {&m_ButtonAlpha, "ButtonAlpha"},         {&m_SpaceButton, "SpaceButton"}, {&m_ButtonDone, "ButtonDone"},
        {&m_bClear, "bClear"},                   {&m_ButtonDefault, "ButtonDefault"},
        {&m_LabelAlpha, "LabelAlpha"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);
    for (int32_t event : {5, 9, 41})
    {
        m_SpaceButton.SetEventHandler(event, this, &CPanelSymbols::OnSpace);
        m_bClear.SetEventHandler(event, this, &CPanelSymbols::OnClear);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelSymbols::OnDefault);
        m_ButtonDone.SetEventHandler(event, this, &CPanelSymbols::OnDone);
    }
    for (int32_t event : {5, 41})
    {
        m_ButtonBackspace.SetEventHandler(event, this, &CPanelSymbols::OnBackspace);
        m_ButtonAlpha.SetEventHandler(event, this, &CPanelSymbols::OnReturn);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelSymbols::OnCancel);
    }
    // The panel itself is bound to the same handlers as the buttons, so these three must not rely
    // on the control they are passed.
    AddEventHandler(11, this, &CPanelSymbols::OnBackspace);
    for (int32_t event : {12, 37})
        AddEventHandler(event, this, &CPanelSymbols::OnReturn);
    for (int32_t event : {6, 7})
        AddEventHandler(event, this, &CPanelSymbols::OnCancel);
    for (CGuiButton* button : {&m_ButtonCancel, &m_ButtonBackspace, &m_ButtonAlpha, &m_SpaceButton, &m_ButtonDone,
                               &m_bClear, &m_ButtonDefault})
    {
        button->SetEventHandler(29, this, &CPanelSymbols::OnFocus);
        button->SetEventHandler(30, this, &CPanelSymbols::OnFocusLost);
    }
    // The template only lends its look and place to the keys.
    m_LabelAlpha.SetVisible(false);

    const C2DA* symbols =
        g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kSymbolTable) : nullptr;
    // The panel has room for 72 keys; a longer table shows its first 72 symbols.
    m_nKeyCount = symbols ? std::min(symbols->GetRowCount(), kMaxKeys) : kMaxKeys;
    // Rounds up, so a part-filled row counts: 60 keys make 5 rows and 61 make 6.
    m_nRowCount = (m_nKeyCount + kKeysPerRow - 1) / kKeysPerRow;
    const CGuiRect proto = m_LabelAlpha.GetExtent();
    for (int32_t i = 0; i < m_nKeyCount; ++i)
    {
        auto key = std::make_unique<CGuiButton>();
        const int32_t row = i / kKeysPerRow;
        const int32_t column = i % kKeysPerRow;
        // Columns are the template's width plus 1 apart. Key 14 falls in row 1, column 2: two such
        // steps to the right and 27 down from the template's place.
        key->Initialize(CGuiRect{proto.left + column * (proto.width + 1), proto.top + row * kKeySpacingY, proto.width,
                                 proto.height},
                        m_LabelAlpha);
        // The template handed to Initialize is hidden, so each key is shown explicitly.
        key->SetVisible(true);
        for (int32_t event : {5, 9, 41})
            key->SetEventHandler(event, this, &CPanelSymbols::OnKey);
        key->SetEventHandler(30, this, &CPanelSymbols::OnFocusLost);
        if (symbols)
        {
            // Zero converts to an empty string, so a row whose value stays 0 leaves the key's text
            // as Initialize made it.
            int32_t unit = 0;
            symbols->GetInt(i, C2DALabel("Label"), unit);
            const std::string text = Utf16UnitToUtf8(uint32_t(unit));
            if (!text.empty())
                key->GetText().SetText(CQorString(text.c_str()));
        }
        else
        {
            // Past 'Z' the keys run on through the characters that follow it, always as UTF-8.
            key->GetText().SetText(CQorString(Utf16UnitToUtf8(uint32_t('A' + i)).c_str()));
        }
        // The panel gets a raw pointer while m_aKeys keeps the ownership; the destructor has to
        // undo this registration.
        AddControl(key.get());
        m_aKeys.push_back(std::move(key));
    }
    EndLoadFromLayout();
    // Needs the finished key list, since it indexes m_aKeys up to m_nKeyCount.
    LinkKeys();
    if (!m_aKeys.empty())
        SetFocusControl(m_aKeys.front().get(), 0);
    ShowText();
}

CPanelSymbols::~CPanelSymbols()
{
    // Members are destroyed before the base class, so the keys are withdrawn here; otherwise the
    // base would be left with pointers to freed buttons.
    for (auto& key : m_aKeys)
        ForgetControl(key.get());
}

// Sets where each direction leads. Left and right wrap within a row, while up from the first row
// and down past the last key lead to the fixed buttons. With 30 keys, the last row is 24 to 29:
// right from 29 goes to 24, and down from 20 goes to Space because there is no key 32.
void CPanelSymbols::LinkKeys()
{
    using D = CGuiSelectable::EDirection;
    const int32_t count = m_nKeyCount;
    for (int32_t i = 0; i < count; ++i)
    {
        CGuiButton& key = *m_aKeys[size_t(i)];
        const int32_t rowStart = i - i % kKeysPerRow;
        const int32_t rowEnd = std::min(rowStart + kKeysPerRow, count) - 1;
        key.SetMoveTo(D::kUp, i - kKeysPerRow >= 0 ? m_aKeys[size_t(i - kKeysPerRow)].get()
                                                   : static_cast<CGuiControl*>(&m_ButtonCancel));
        key.SetMoveTo(D::kDown, i + kKeysPerRow < count ? m_aKeys[size_t(i + kKeysPerRow)].get()
                                                        : static_cast<CGuiControl*>(&m_SpaceButton));
        key.SetMoveTo(D::kLeft, m_aKeys[size_t(i == rowStart ? rowEnd : i - 1)].get());
        key.SetMoveTo(D::kRight, m_aKeys[size_t(i == rowEnd ? rowStart : i + 1)].get());
    }
    // A table without rows leaves no keys, and the links into the grid are then null.
    CGuiControl* first = m_aKeys.empty() ? nullptr : m_aKeys.front().get();
    CGuiControl* last = m_aKeys.empty() ? nullptr : m_aKeys.back().get();
    m_ButtonCancel.SetMoveTo(D::kUp, &m_ButtonBackspace);
    m_ButtonCancel.SetMoveTo(D::kDown, first);
    m_ButtonCancel.SetMoveTo(D::kRight, &m_ButtonDone);
    m_ButtonDone.SetMoveTo(D::kUp, &m_ButtonBackspace);
    m_ButtonDone.SetMoveTo(D::kDown, first);
    m_ButtonDone.SetMoveTo(D::kLeft, &m_ButtonCancel);
    m_ButtonDone.SetMoveTo(D::kRight, &m_ButtonAlpha);
    m_ButtonAlpha.SetMoveTo(D::kUp, &m_ButtonBackspace);
    m_ButtonAlpha.SetMoveTo(D::kDown, first);
    m_ButtonAlpha.SetMoveTo(D::kLeft, &m_ButtonDone);
    m_ButtonBackspace.SetMoveTo(D::kDown, &m_ButtonCancel);
    m_SpaceButton.SetMoveTo(D::kUp, last);
    m_SpaceButton.SetMoveTo(D::kDown, &m_ButtonDefault);
    m_ButtonDefault.SetMoveTo(D::kDown, &m_bClear);
    m_bClear.SetMoveTo(D::kUp, &m_ButtonDefault);
    m_bClear.SetMoveTo(D::kDown, &m_ButtonBackspace);
}

// The underscore marks that there is room for more. It goes only into the label, never into
// m_sText, so the callbacks don't receive it.
void CPanelSymbols::ShowText()
{
    std::string shown = m_sText.IsEmpty() ? "" : m_sText.CStr();
    if (ByteLength(m_sText) < CPanelKeyboard::kMaxNameBytes)
        shown += "_";
    m_LabelText.GetText().SetText(CQorString(shown.c_str()));
}

// Applies no length limit: a longer text is kept whole, shown without the underscore, and takes no
// further keys until it is shortened.
void CPanelSymbols::SetText(const CQorString& text)
{
    m_sText = text;
    ShowText();
}

// Leaves the length check to its callers. The argument must not be null, as it is joined to a
// std::string.
void CPanelSymbols::Append(const char* utf8)
{
    m_sText = CQorString((std::string(m_sText.IsEmpty() ? "" : m_sText.CStr()) + utf8).c_str());
    ShowText();
}

void CPanelSymbols::Backspace()
{
    m_sText = RemoveLastUtf8Character(m_sText);
    ShowText();
}

// Only a lone space is taken from typed input; other text is ignored. The value 1 makes OnSpace
// treat it as a press.
void CPanelSymbols::OnTextInput(const char* utf8)
{
    if (utf8 && std::strcmp(utf8, " ") == 0)
        OnSpace(&m_SpaceButton, 1);
}

void CPanelSymbols::OnKey(CGuiControl* control, intptr_t value)
{
    auto* key = control ? control->AsButton() : nullptr;
    if (!PressedOrPointer(value) || !key)
        return;
    // A 19-byte name still takes one more key, whatever its size.
    if (ByteLength(m_sText) > CPanelKeyboard::kMaxNameBytes - 1)
        return;
    // The key's label is also what it types, so a key without text types nothing. From 19 bytes, a
    // three-byte symbol brings the name to 22.
    const CQorString& text = key->GetText().GetProps().m_sText;
    if (!text.IsEmpty())
        Append(text.CStr());
}

void CPanelSymbols::OnSpace(CGuiControl* control, intptr_t value)
{
    if (PressedOrPointer(value) && ByteLength(m_sText) < CPanelKeyboard::kMaxNameBytes)
        Append(" ");
}

// Stricter than PressedOrPointer: among plain numbers only exactly 1 erases, so larger values are
// ignored.
void CPanelSymbols::OnBackspace(CGuiControl* control, intptr_t value)
{
    if (value == 1 || AsGuiMouse(value))
        Backspace();
}

void CPanelSymbols::OnClear(CGuiControl* control, intptr_t value)
{
    if (PressedOrPointer(value))
        SetText(CQorString(""));
}

void CPanelSymbols::OnDefault(CGuiControl* control, intptr_t value)
{
    if (PressedOrPointer(value))
        SetText(m_sDefault);
}

// Accepts the text unless it is empty or all spaces. In that case a message box opens and this
// panel stays as it is.
void CPanelSymbols::OnDone(CGuiControl* control, intptr_t value)
{
    if (!PressedOrPointer(value))
        return;
    // The pointer skips leading spaces for the test only; the text handed on keeps them.
    const char* s = m_sText.IsEmpty() ? "" : m_sText.CStr();
    while (*s == ' ')
        ++s;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!*s)
    {
        if (auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr)
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(CPanelKeyboard::kEmptyNameStrRef);
        }
        return;
    }
    if (GetManager())
        GetManager()->PlaySound(0);
    // Deleting the panel can destroy this object, so the text and the callback are copied first
    // and only locals are used afterwards.
    const CQorString text = m_sText;
    auto accept = m_Accept;
    if (panels)
    {
        panels->DeletePanel(kPanelSymbols);
        // The opener's accept may close the keyboard itself; what it leaves is closed here.
        if (accept)
            accept(text);
        CloseKeyboard(*panels);
    }
}

// Hands the text back without checking it, even when empty. Unlike Done, it calls its callback
// even when there is no panel manager.
void CPanelSymbols::OnReturn(CGuiControl* control, intptr_t value)
{
    if (!PressedOrPointer(value))
        return;
    if (GetManager())
        GetManager()->PlaySound(1);
    const CQorString text = m_sText;
    auto back = m_Return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelSymbols);
    if (back)
        back(text);
}

// Asks before dropping a text that differs from the default. If the text is unchanged or no box
// can be opened, it cancels at once.
void CPanelSymbols::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!PressedOrPointer(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!(m_sText == m_sDefault) && panels)
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->Ask(CPanelKeyboard::kDiscardStrRef, this, &CPanelSymbols::CancelStep, {5, 41});
            return;
        }
    // The handler's own value was already tested, so a plain 1 is passed to get through the same
    // test in CancelStep.
    CancelStep(control, 1);
}

// Reached directly from OnCancel or from the confirmation box. The box goes first, because its
// handler points to this panel.
void CPanelSymbols::CancelStep(CGuiControl* control, intptr_t value)
{
    if (!PressedOrPointer(value))
        return;
    auto cancel = m_Cancel;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelConfirmation);
        panels->DeletePanel(kPanelSymbols);
    }
    // Back to the name-entry panel with the text it had: the symbols' edits are dropped, the entry goes on.
    if (cancel)
        cancel();
}

// Looks the focused button up by address. A control that is not listed leaves the help text as it
// was.
void CPanelSymbols::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (control == &m_ButtonAlpha)
    {
        panels->SetHelpText(CQorString("Select alphabet characters"));
        return;
    }
    const std::pair<CGuiControl*, int32_t> helps[] = {
        {&m_ButtonCancel, 130059}, {&m_ButtonBackspace, 302}, {&m_ButtonDone, 130126},
        {&m_SpaceButton, 65953},   {&m_bClear, 130269},       {&m_ButtonDefault, 130270},
    };
    for (const auto& [button, strRef] : helps)
        if (control == button)
            panels->SetHelpStrRef(strRef);
}

// The character keys share this handler but have no focus handler, so moving between them brings
// up no help for single symbols.
void CPanelSymbols::OnFocusLost(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(130272);
}
