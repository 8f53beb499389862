/*
 * Keeps one record for each arm of the cross, filled from the player's first four quick slots, and
 * draws the labels from those records. One numbering runs through the code: 0 left, 1 right, 2 up,
 * 3 down, which is the index into the label arrays and also the quick slot number. A direction
 * handler goes through Select, which stores the direction in m_nSelected, to ShowDirection, which
 * redraws the cross. OnAccept then acts on m_nSelected: it hands the slot to the stances panel at
 * once, or opens a confirmation whose answer arrives in OnReplace.
 */
#include "screens/panelstylemap.h"

#include "base/qordebug.h"
#include "combat/styledescriptor.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "screens/panelpcstyles.h"
#include "screens/stylescreenplayer.h"

#include <string>

namespace
{
// Indexed by direction (left, right, up, down); entry 4 is the cross with no direction chosen.
const char* const kCrossImages[5] = {"ui_ex_cbasel", "ui_ex_cbaser", "ui_ex_cbaseu", "ui_ex_cbased", "ui_ex_cbase"};

CGuiPanelManager* StyleMapPanels(CGuiManager* manager)
{
    return manager != nullptr ? manager->GetPanelManager() : nullptr;
}
} // namespace

CPanelStyleMap::CPanelStyleMap(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("stylemap");
    LoadControl(&m_lTitle, "lTitle", true);
    LoadControl(&m_LabelUp, "LabelUp", true);
    LoadControl(&m_LabelDown, "LabelDown", true);
    LoadControl(&m_LabelLeft, "LabelLeft", true);
    LoadControl(&m_LabelRight, "LabelRight", true);
    LoadControl(&m_LabelNameUp, "LabelNameUp", true);
    LoadControl(&m_LabelNameDown, "LabelNameDown", true);
    LoadControl(&m_LabelNameRight, "LabelNameRight", true);
    LoadControl(&m_LabelNameLeft, "LabelNameLeft", true);
    LoadControl(&m_LabelA, "LabelA", true);
    LoadControl(&m_LabelAText, "LabelAText", true);
    LoadControl(&m_LabelB, "LabelB", true);
    LoadControl(&m_LabelBText, "LabelBText", true);
    LoadControl(&m_LabelDPad, "LabelDPad", true);
    LoadControl(&m_LabelDPadText, "LabelDPadText", true);
    LoadControl(&m_lInstructions, "lInstructions", true);
    LoadControl(&m_lStyleLvlT, "lStyleLvlT", true);
    LoadControl(&m_lStyleLvlB, "lStyleLvlB", true);
    LoadControl(&m_lStyleLvlR, "lStyleLvlR", true);
    LoadControl(&m_lStyleLvlL, "lStyleLvlL", true);
    LoadControl(&m_LabelCross, "LabelCross", true);
    LoadControl(&m_ListBoxStyles, "ListBoxStyles", true);
    LoadControl(&m_lReplace, "lReplace", true);
    LoadControl(&m_lReplaceName, "lReplaceName", true);
    LoadControl(&m_lReplaceLevel, "lReplaceLevel", true);
    LoadControl(&m_lTo, "lTo", true);
    LoadControl(&m_lToName, "lToName", true);
    LoadControl(&m_lToLevel, "lToLevel", true);
    AddEventHandler(5, this, &CPanelStyleMap::OnAccept);
    AddEventHandler(6, this, &CPanelStyleMap::OnClose);
    AddEventHandler(7, this, &CPanelStyleMap::OnClose);
    // These point to virtual members, so a derived panel's overrides are the ones called, although
    // the registration is made here in the base constructor.
    AddEventHandler(13, this, &CPanelStyleMap::SelectDown);
    AddEventHandler(25, this, &CPanelStyleMap::SelectUp);
    AddEventHandler(18, this, &CPanelStyleMap::SelectLeft);
    AddEventHandler(22, this, &CPanelStyleMap::SelectRight);
    EndLoadFromLayout();
    Refresh();
    SetFocusControl(&m_LabelCross, 0);
    // 255 fails the "less than 4" tests, so accepting before a direction is chosen leads to the
    // box with kChooseStrRef.
    m_nSelected = kNoDirection;
    m_ListBoxStyles.SetVisible(false);
}

CPanelStyleMap::~CPanelStyleMap() = default;

int32_t CPanelStyleMap::FillRecord(CStyleRecord& record, int32_t styleId)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Without a player the lookup is skipped and style stays null, so both failures share the exit
    // below; only the unknown style is worth a warning.
    const CStyleDescriptor* style = player.Exists() ? stylescreens::FindPlayerStyle(player, styleId) : nullptr;
    if (style == nullptr)
    {
        // A slot naming a style the player no longer knows keeps the record as it was.
        if (player.Exists())
            QOR_WARNING("CPanelStyleMap::FillRecord(): the player does not know the style; the record is kept.");
        return 0;
    }
    record.m_nStyleId = style->m_nStyleId;
    record.m_nNameRef = style->m_nNameRef;
    record.m_sIcon = style->m_sIconRef;
    record.m_nLevel = style->m_nStyleLevel;
    record.m_sPoints = stylescreens::PointsImage(style->m_nStyleLevel);
    return 1;
}

// The direction must be 0 to 3: it indexes the three arrays unchecked, and their order has to
// match the slot numbering.
void CPanelStyleMap::DrawDirection(int32_t direction, const CStyleRecord& record)
{
    CGuiLabel* icons[4] = {&m_LabelLeft, &m_LabelRight, &m_LabelUp, &m_LabelDown};
    CGuiLabel* names[4] = {&m_LabelNameLeft, &m_LabelNameRight, &m_LabelNameUp, &m_LabelNameDown};
    CGuiLabel* points[4] = {&m_lStyleLvlL, &m_lStyleLvlR, &m_lStyleLvlT, &m_lStyleLvlB};
    icons[direction]->GetBorder().GetProps().SetFillImage(record.m_sIcon.CStr());
    names[direction]->GetText().SetStrRef(record.m_nNameRef);
    points[direction]->GetBorder().GetProps().SetFillImage(record.m_sPoints.CStr());
}

// Reads the slots again and repaints all four arms. The drawing also runs without a player, from
// whatever the records hold.
void CPanelStyleMap::Refresh()
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (player.Exists())
    {
        for (int32_t slot : {2, 3, 0, 1})
        {
            const int32_t id = player.GetQuickSlot(slot);
            if (id != -1)
                FillRecord(m_aSlots[slot], id);
        }
    }
    for (int32_t direction = 0; direction < 4; ++direction)
        DrawDirection(direction, m_aSlots[direction]);
}

// Repaints the cross for a chosen direction and fills in the labels for the style that would be
// replaced. Any direction outside 0 to 3 gives the neutral cross and leaves the replace labels
// alone.
void CPanelStyleMap::ShowDirection(int32_t direction, int32_t preview)
{
    // Drawing all arms from their records first wipes a preview left on another arm by an earlier
    // call.
    for (int32_t d = 0; d < 4; ++d)
        DrawDirection(d, m_aSlots[d]);
    const bool valid = direction >= 0 && direction < 4;
    m_LabelCross.GetBorder().GetProps().SetFillImage(kCrossImages[valid ? direction : 4]);
    if (!valid)
        return;
    const CStyleRecord& record = m_aSlots[direction];
    m_lReplaceName.GetText().SetStrRef(record.m_nNameRef);
    // The picture number is one below the level and never negative: level 3 gives ui_spoints_2,
    // levels 1 and 0 both give ui_spoints_0.
    const int32_t level = record.m_nLevel < 2 ? 0 : record.m_nLevel - 1;
    m_lReplaceLevel.GetBorder().GetProps().SetFillImage(("ui_spoints_" + std::to_string(level)).c_str());
    // The preview only paints over the arm; m_aSlots keeps the real contents, so the next redraw
    // brings them back.
    if (preview != 0 && m_Current.m_nStyleId >= 0)
        DrawDirection(direction, m_Current);
}

// Shared by the four direction handlers. Values other than 1 and -1 are ignored and leave the
// selection as it was.
void CPanelStyleMap::Select(int32_t direction, intptr_t value)
{
    if (value != 1 && value != -1)
        return;
    m_nSelected = uint8_t(direction);
    ShowDirection(direction, 1);
}

void CPanelStyleMap::SelectLeft(CGuiControl*, intptr_t value)
{
    Select(0, value);
}

void CPanelStyleMap::SelectRight(CGuiControl*, intptr_t value)
{
    Select(1, value);
}

void CPanelStyleMap::SelectUp(CGuiControl*, intptr_t value)
{
    Select(2, value);
}

void CPanelStyleMap::SelectDown(CGuiControl*, intptr_t value)
{
    Select(3, value);
}

// Without a panel manager the panel can only close itself; otherwise the manager removes it and
// the pop-up state is ended as well.
void CPanelStyleMap::CloseSelf()
{
    CGuiPanelManager* panels = StyleMapPanels(GetManager());
    if (panels == nullptr)
    {
        Close(false);
        return;
    }
    // GetPanelType is virtual, so the same code removes panel 43 or, for the derived form, panel
    // 82.
    panels->DeletePanel(GetPanelType());
    stylescreens::ClosePopup(*panels);
}

void CPanelStyleMap::OnAccept(CGuiControl*, intptr_t value)
{
    CGuiPanelManager* panels = StyleMapPanels(GetManager());
    if (panels == nullptr)
        return;
    if (value > 0 && m_nSelected < 4)
    {
        const int32_t slot = m_nSelected;
        const int32_t held = GetStyleScreenPlayer().GetQuickSlot(slot);
        // A slot reading -1 has nothing to replace, so the assignment goes ahead without a
        // question.
        if (held == -1 || held == m_Current.m_nStyleId)
        {
            // The stances panel knows which style is selected and makes the assignment; if it
            // isn't open, nothing is assigned but the map still closes.
            if (auto* stances = panels->GetPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType))
                stances->AssignSelectedStyleToQuickSlot(slot);
            CloseSelf();
            Refresh();
            return;
        }
        // The box is given only the callback. The slot stays in m_nSelected, where OnReplace reads
        // it when the answer comes.
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
            box->Ask(kReplaceStrRef, this, &CPanelStyleMap::OnReplace, {5, 9});
        return;
    }
    if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        box->SetMessageStrRef(kChooseStrRef);
        box->SetSingleButton(1);
    }
}

// Answer to the replace question. A value of 0 or less changes nothing here and leaves the map
// open with its selection.
void CPanelStyleMap::OnReplace(CGuiControl*, intptr_t value)
{
    CGuiPanelManager* panels = StyleMapPanels(GetManager());
    if (panels == nullptr || value <= 0 || m_nSelected >= 4)
        return;
    if (GetStyleScreenPlayer().Exists() && m_Current.m_nStyleId >= 0)
    {
        if (auto* stances = panels->GetPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType))
            stances->AssignSelectedStyleToQuickSlot(m_nSelected);
    }
    // The confirmation goes first, then the map itself, and the floating selector is refreshed
    // last so that it is updated after the assignment.
    panels->DeletePanel(kPanelConfirmation);
    CloseSelf();
    Refresh();
    stylescreens::RefreshFloatStyle(panels, 1);
}

void CPanelStyleMap::OnClose(CGuiControl*, intptr_t value)
{
    if (value >= 1)
        CloseSelf();
}

// Leaves out the base version, so m_nSelected stays at 255; the list shown here was hidden by the
// base constructor.
void CPanelStyleMapPick::SelectLeft(CGuiControl*, intptr_t)
{
    m_ListBoxStyles.SetVisible(true);
}
