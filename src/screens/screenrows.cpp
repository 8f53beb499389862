/*
 * Builds list rows that look like a list's prototype item, and closes a confirmation box whose
 * asker is going away. ListProtoLook reads the prototype, MakeListRow applies that look to a new
 * row, and FitRowToText may then change the row's height once its text is set.
 */
#include "screens/screenrows.h"

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include <algorithm>

namespace
{
// The text look's pulsing bit.
constexpr int32_t kPulsingTextFlag = 0x40;
constexpr int32_t kDefaultRowHeight = 16;
} // namespace

CListProtoLook ListProtoLook(const CGuiListBox& list)
{
    CListProtoLook look;
    // Set first, so it stays in force when the prototype is missing or is neither button nor
    // label.
    look.rect = CGuiRect{0, 0, list.GetExtent().width, kDefaultRowHeight};
    CGuiControl* proto = list.GetProtoItem();
    if (CGuiButton* button = proto != nullptr ? proto->AsButton() : nullptr)
    {
        look.rect = button->GetExtent();
        look.text = button->GetText().GetProps();
        look.border = button->GetBorder().GetProps();
        look.hilight = button->GetHilightBorder().GetProps();
    }
    else if (CGuiLabel* label = proto != nullptr ? proto->AsLabel() : nullptr)
    {
        // The label branch fills no highlight border, so that one keeps its default.
        look.rect = label->GetExtent();
        look.text = label->GetText().GetProps();
        look.border = label->GetBorder().GetProps();
    }
    return look;
}

CGuiIconTextLabel* MakeListRow(const CGuiListBox& list, bool pulsing)
{
    auto* row = new CGuiIconTextLabel;
    CGuiControl* proto = list.GetProtoItem();
    // The look is a copy: the pulsing flag added below touches this row and not the prototype.
    auto [rect, text, border, hilight] = ListProtoLook(list);
    if (pulsing)
        text.m_nFlags |= kPulsingTextFlag;
    row->SetExtent(rect);
    row->SetProperties(text, border, hilight, rect.width, rect.height, 0);
    if (proto != nullptr)
        row->SetFlag(CGuiControl::kVisible, true);
    return row;
}

void FitRowToText(CGuiIconTextLabel& row, int32_t minimum)
{
    CGuiRect rect = row.GetExtent();
    rect.height = std::max(minimum, row.GetText().GetTextHeight(rect.width));
    row.SetExtent(rect);
}

int32_t ListProtoHeight(const CGuiListBox& list)
{
    return list.GetProtoItem() != nullptr ? list.GetProtoItem()->GetExtent().height : 0;
}

void CloseQuestionOf(CGuiPanel& panel)
{
    CGuiPanelManager* panels = PanelsOf(&panel);
    auto* box = panels != nullptr ? panels->GetPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box == nullptr)
        return;
    CGuiHandlerTarget* target = nullptr;
    GuiCallback callback = nullptr;
    // The OK button's handler for event 5 tells whose question it is; a box that answers to
    // another panel stays open.
    if (!box->GetOkButton().GetEventHandler(5, &target, &callback) || target != &panel)
        return;
    // The handlers go before the box does, so the OK button can no longer call the panel through
    // these events while the box is being deleted.
    for (int32_t event : {5, 9, 41})
        box->GetOkButton().SetEventHandler(event, nullptr, nullptr);
    panels->DeletePanel(kPanelConfirmation);
}
