/*
 * Moves weapon rows between a list of owned entries and three packed slots, then remembers the
 * slots' contents and launches the mission with them. The constructor binds the layout and the
 * handlers; SetMinigame must follow, to store the launch data and load the candidates. m_nNextSlot
 * links both sides: FillSlot advances it, OnRemove works it out again, and -1 means full. m_aItems
 * and the list box hold the same entries in the same order, so one selection index serves both and
 * RefillList has to follow a change of the vector. The focus decides what an activation does and
 * which description shows.
 */
#include "screens/panelmgspecialselect.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "render/guicursor.h"
#include "screens/screenrows.h"

#include <algorithm>
#include <new>
#include <string>

namespace
{
// Events of the panel: activate and double click, the two stepping axes, the pointer coming over it, back.
constexpr int32_t kSpSelActivate = 5;
constexpr int32_t kSpSelDoubleClick = 42;
constexpr int32_t kSpSelClick = 41;
constexpr int32_t kSpSelFocus = 29;
constexpr int32_t kSpSelPointerOver = 33;
constexpr int32_t kSpSelBack = 37;
} // namespace

CPanelMGSpecialSelect::CPanelMGSpecialSelect(CGuiManager* manager)
    : CGuiPanel(manager), m_Weapons(CResRef("mgweapons"), 0)
{
    StartLoadFromLayout("kyv_mgspsel");
    LoadControl(&m_LabelSelected, "LabelSelected", true);
    LoadControl(&m_LabelAvailable, "LabelAvailable", true);
    LoadControl(&m_ListAvailable, "ListAvailable", true);
    LoadControl(&m_TGuiLabel, "TGuiLabel", true);
    LoadControl(&m_ListDesc, "ListDesc", true);
    LoadControl(&m_LabelDescStr, "LabelDescStr", true);
    for (int32_t i = 0; i < kSlots; ++i)
    {
        CGuiIconTextLabel& slot = m_aBtnSpecial[size_t(i)];
        LoadControl(&slot, ("BtnSpecial" + std::to_string(i)).c_str(), true);
        // The slot buttons report focus alone. Activation is handled by the panel's OnSelect,
        // which looks at the focused control instead of the sender.
        slot.SetEventHandler(kSpSelFocus, this, &CPanelMGSpecialSelect::OnFocus);
    }
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    LoadControl(&m_ButtonStart, "ButtonStart", true);
    for (int32_t event : {kSpSelActivate, kSpSelDoubleClick})
        AddEventHandler(event, this, &CPanelMGSpecialSelect::OnSelect);
    for (int32_t event : {25, 13})
        AddEventHandler(event, this, &CPanelMGSpecialSelect::OnSlotStep);
    for (int32_t event : {18, 22})
        AddEventHandler(event, this, &CPanelMGSpecialSelect::OnAreaStep);
    AddEventHandler(kSpSelPointerOver, this, &CPanelMGSpecialSelect::OnPointerOver);
    AddEventHandler(kSpSelBack, this, &CPanelMGSpecialSelect::OnBack);
    for (int32_t event : {kSpSelActivate, kSpSelClick})
    {
        m_ButtonBack.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnBack);
        m_ButtonStart.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnStart);
    }
    m_ButtonBack.SetEventHandler(kSpSelFocus, this, &CPanelMGSpecialSelect::OnFocus);
    m_ButtonStart.SetEventHandler(kSpSelFocus, this, &CPanelMGSpecialSelect::OnFocus);
    m_ListAvailable.SetEventHandler(kSpSelFocus, this, &CPanelMGSpecialSelect::OnFocus);
    // The description label shows only as the description list's item; the prototype only as copies.
    m_LabelDescStr.SetVisible(false);
    m_TGuiLabel.SetVisible(false);
    EndLoadFromLayout();
    ShowSlots();
    ShowGuiCursor();
}

CPanelMGSpecialSelect::~CPanelMGSpecialSelect()
{
    // The lists let go of the entries before they are freed.
    m_ListAvailable.ClearItems();
    m_ListDesc.ClearItems();
    for (CMGSpecialItem* item : m_aItems)
        delete item;
}

// Reads one string reference from a weapon's row. An unloaded table, a row outside 0 to
// GetRowCount() - 1 or an unreadable cell gives -1, so callers may pass -1 for no weapon and get
// -1 back.
int32_t CPanelMGSpecialSelect::WeaponStrRef(int32_t weapon, int32_t column) const
{
    int32_t strRef = -1;
    if (!m_bWeaponsLoaded || weapon < 0 || weapon >= m_Weapons.GetRowCount() ||
        !m_Weapons.GetIntByIndex(weapon, column, strRef))
        return -1;
    return strRef;
}

CQorString CPanelMGSpecialSelect::WeaponIcon(int32_t weapon) const
{
    CQorString icon;
    if (!m_bWeaponsLoaded || weapon < 0 || weapon >= m_Weapons.GetRowCount() ||
        !m_Weapons.GetCell(weapon, kIconColumn, icon))
        return CQorString();
    return icon;
}

std::vector<int32_t> CPanelMGSpecialSelect::GetAvailable() const
{
    std::vector<int32_t> weapons;
    for (int32_t i = 0; i < m_ListAvailable.GetItemCount(); ++i)
    {
        const auto* item = static_cast<const CMGSpecialItem*>(m_ListAvailable.GetItem(i));
        weapons.push_back(item ? item->m_nWeapon : -1);
    }
    return weapons;
}

void CPanelMGSpecialSelect::SetMinigame(int32_t mission, const CQorString& name, const CQorString& second,
                                        uint8_t flag, int32_t value, uint8_t fromList)
{
    m_nMission = mission;
    m_sName = name;
    m_sSecond = second;
    m_bFlag = flag;
    m_nValue = value;
    m_bFromList = fromList;
    // From the game there is no list to go back to.
    if (fromList == 0)
        m_ButtonBack.SetVisible(false);
    LoadWeapons();
    SetFocusControl(&m_ListAvailable, 0);
    UpdateDescription();
}

// The caller has to put the result into m_aItems, since the destructor frees only what is there. A
// weapon with no readable name still gets an entry, only without a text set here.
CMGSpecialItem* CPanelMGSpecialSelect::MakeItem(int32_t weapon)
{
    auto* item = new (std::nothrow) CMGSpecialItem;
    if (item == nullptr)
        return nullptr;
    const CListProtoLook look = ListProtoLook(m_ListAvailable);
    item->SetExtent(look.rect);
    item->SetProperties(look.text, look.border, look.hilight, look.rect.width, look.rect.height, 0);
    item->m_nWeapon = weapon;
    const int32_t name = WeaponStrRef(weapon, kNameColumn);
    if (name != -1)
        item->GetText().SetStrRef(name);
    const CQorString icon = WeaponIcon(weapon);
    item->SetIcons(icon.CStr(), icon.CStr(), "", 0, 0);
    item->SetEventHandler(kSpSelFocus, this, &CPanelMGSpecialSelect::OnFocus);
    return item;
}

void CPanelMGSpecialSelect::RefillList()
{
    std::vector<CGuiControl*> controls(m_aItems.begin(), m_aItems.end());
    m_ListAvailable.ClearItems();
    m_ListAvailable.AddControls(controls, false, false, false, false);
}

// Redraws the buttons from the slot arrays, so it has to follow a change to them. An unused slot
// counts as weapon -1, which wipes what its button showed before.
void CPanelMGSpecialSelect::ShowSlots()
{
    for (int32_t k = 0; k < kSlots; ++k)
    {
        CGuiIconTextLabel& slot = m_aBtnSpecial[size_t(k)];
        const int32_t weapon = m_aSlotUsed[size_t(k)] ? m_aSlotWeapons[size_t(k)] : -1;
        const int32_t name = weapon == -1 ? -1 : WeaponStrRef(weapon, kNameColumn);
        if (name != -1)
            slot.GetText().SetStrRef(name);
        else
            slot.GetText().SetText(CQorString());
        const CQorString icon = weapon == -1 ? CQorString() : WeaponIcon(weapon);
        slot.SetIcons(icon.CStr(), icon.CStr(), "", 0, 0);
    }
}

// Writes at m_nNextSlot and moves it on: 0 to 1, 1 to 2, and 2 to -1 for full. With -1 the weapon
// is dropped silently, so callers check m_nNextSlot first.
void CPanelMGSpecialSelect::FillSlot(int32_t weapon)
{
    if (m_nNextSlot < 0 || m_nNextSlot >= kSlots)
        return;
    m_aSlotWeapons[size_t(m_nNextSlot)] = weapon;
    m_aSlotUsed[size_t(m_nNextSlot)] = 1;
    m_nNextSlot = m_nNextSlot + 1 < kSlots ? m_nNextSlot + 1 : -1;
}

// Gathers up to ten candidates, then sends each to a slot or to the list. Slots fill in candidate
// order, not in the order the options remember: candidates 3, 5, 7 with 7 and 3 remembered give
// slots 3 and 7 and a list holding 5.
void CPanelMGSpecialSelect::LoadWeapons()
{
    m_bWeaponsLoaded = m_Weapons.Load2DArray();
    if (!m_bWeaponsLoaded)
    {
        QOR_WARNING("CPanelMGSpecialSelect::LoadWeapons(): Couldn't open and load mgweapons.2da");
        return;
    }
    int32_t candidates[kMaxCandidates];
    std::fill(std::begin(candidates), std::end(candidates), -1);
    IGameOptions* options = GameObjectServices::GetOptions();
    if (m_bFromList)
    {
        for (int32_t i = 0; i < kMaxCandidates; ++i)
            candidates[i] = options ? options->GetMiniGameCollected(i) : -1;
    }
    else
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        CPlayerCreature* player = campaign ? campaign->GetPlayerCreature() : nullptr;
        if (player == nullptr)
        {
            QOR_WARNING("CPanelMGSpecialSelect::LoadWeapons(): No campaign, no player creature, no service.");
        }
        else
        {
            int32_t weapons[CCreature::kMinigameWeaponSlots];
            std::fill(std::begin(weapons), std::end(weapons), -1);
            const int32_t count = std::clamp(player->GetMinigameWeapons(weapons), 0, kMaxCandidates);
            std::copy(weapons, weapons + count, candidates);
        }
    }
    for (int32_t candidate : candidates)
    {
        // The first -1 ends the candidates, so anything after a gap is not offered.
        if (candidate == -1)
            break;
        bool remembered = false;
        for (int32_t k = 0; k < kSlots && options; ++k)
            remembered = remembered || options->GetMiniGameSpecial(k) == candidate;
        // A remembered choice goes straight into its slot while one is free.
        if (remembered && m_nNextSlot != -1)
        {
            FillSlot(candidate);
            continue;
        }
        if (CMGSpecialItem* item = MakeItem(candidate))
            m_aItems.push_back(item);
    }
    ShowSlots();
    RefillList();
}

int32_t CPanelMGSpecialSelect::FocusedSlot() const
{
    for (int32_t k = 0; k < kSlots; ++k)
        if (GetFocusControl() == &m_aBtnSpecial[size_t(k)])
            return k;
    return -1;
}

// Only the values 1 and 3 count as a press. The description is refreshed after the move because
// adding or removing can change the focus and the list's selection.
void CPanelMGSpecialSelect::OnSelect(CGuiControl*, intptr_t value)
{
    if (value != 1 && value != 3)
        return;
    const int32_t slot = FocusedSlot();
    if (GetFocusControl() == &m_ListAvailable)
        OnAdd();
    else if (slot != -1 && m_aSlotUsed[size_t(slot)])
        OnRemove();
    UpdateDescription();
}

void CPanelMGSpecialSelect::OnAdd()
{
    if (m_nNextSlot == -1)
    {
        CGuiPanelManager* panels = PanelsOf(this);
        auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
        if (box)
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kSlotsFullStrRef);
        }
        return;
    }
    const int32_t index = m_ListAvailable.GetSelection();
    if (index < 0 || size_t(index) >= m_aItems.size())
        return;
    // The weapon is copied into the slot first, then the entry leaves the vector and the list, and
    // only then is it deleted. Deleting it before ClearItems would leave the list box with a
    // dangling pointer.
    CMGSpecialItem* item = m_aItems[size_t(index)];
    FillSlot(item->m_nWeapon);
    ShowSlots();
    m_aItems.erase(m_aItems.begin() + index);
    m_ListAvailable.ClearItems();
    delete item;
    RefillList();
    if (!m_aItems.empty())
    {
        // The selection stays at the same index, now the next entry, or moves to the new last one:
        // adding index 2 of three entries selects min(2, 1) = 1.
        m_ListAvailable.SelectItem(std::min<int32_t>(index, int32_t(m_aItems.size()) - 1), false);
        SetFocusControl(&m_ListAvailable, 0);
    }
    else if (m_aSlotUsed[0])
    {
        SetFocusControl(&m_aBtnSpecial[0], 0);
    }
}

void CPanelMGSpecialSelect::OnRemove()
{
    const int32_t slot = FocusedSlot();
    if (slot == -1 || !m_aSlotUsed[size_t(slot)])
        return;
    // The list entry is made before the slot is touched, so a failed allocation leaves the weapon
    // in its slot.
    CMGSpecialItem* item = MakeItem(m_aSlotWeapons[size_t(slot)]);
    if (item == nullptr)
    {
        QOR_WARNING("CPanelMGSpecialSelect::OnRemove(): Couldn't allocate memory for new button");
        return;
    }
    m_aItems.push_back(item);
    RefillList();
    // The later slots move down one place: filled slots always start at slot 0.
    for (int32_t k = slot; k + 1 < kSlots; ++k)
    {
        m_aSlotWeapons[size_t(k)] = m_aSlotWeapons[size_t(k + 1)];
        m_aSlotUsed[size_t(k)] = m_aSlotUsed[size_t(k + 1)];
    }
    // The last slot has nothing to take over, so it is emptied by hand. Removing slot 0 from 4, 7,
    // 9 gives 7, 9, -1, and the search below sets m_nNextSlot to 2.
    m_aSlotWeapons[kSlots - 1] = -1;
    m_aSlotUsed[kSlots - 1] = 0;
    m_nNextSlot = -1;
    for (int32_t k = 0; k < kSlots && m_nNextSlot == -1; ++k)
        if (!m_aSlotUsed[size_t(k)])
            m_nNextSlot = k;
    ShowSlots();
    // The focus stays on the slot if a later weapon moved into it, else goes to the nearest filled
    // slot before it; with no slot filled it goes to the list.
    for (int32_t k = slot; k >= 0; --k)
    {
        if (m_aSlotUsed[size_t(k)])
        {
            SetFocusControl(&m_aBtnSpecial[size_t(k)], 0);
            return;
        }
    }
    SetFocusControl(&m_ListAvailable, 0);
}

void CPanelMGSpecialSelect::OnSlotStep(CGuiControl*, intptr_t value)
{
    const int32_t slot = FocusedSlot();
    if (slot == -1 || (value != 2 && value != -2))
        return;
    const int32_t direction = value == -2 ? 1 : -1;
    for (int32_t n = 1; n <= kSlots; ++n)
    {
        // Adding kSlots before the last modulo keeps the index from going negative: from slot 0
        // with value 2, n = 1 gives (-1 + 3) % 3 = 2, and if slot 2 is empty, n = 2 gives slot 1.
        // The round n = 3 comes back to the starting slot, so the focus is cleared only when no
        // slot is filled.
        const int32_t k = ((slot + direction * n) % kSlots + kSlots) % kSlots;
        if (m_aSlotUsed[size_t(k)])
        {
            SetFocusControl(&m_aBtnSpecial[size_t(k)], 1);
            UpdateDescription();
            return;
        }
    }
    SetFocusControl(nullptr, 0);
}

void CPanelMGSpecialSelect::OnAreaStep(CGuiControl*, intptr_t value)
{
    if (value != 2 && value != -2)
        return;
    // The cycle: available list, slot 0, Back, Start.
    CGuiControl* const cycle[4] = {&m_ListAvailable, &m_aBtnSpecial[0], &m_ButtonBack, &m_ButtonStart};
    int32_t at = 0;
    if (FocusedSlot() != -1)
        at = 1;
    else
        for (int32_t i = 0; i < 4; ++i)
            if (GetFocusControl() == cycle[i])
                at = i;
    const int32_t step = value == 2 ? 1 : -1;
    for (int32_t n = 1; n <= 4; ++n)
    {
        // Slot 0 stands for all slots, as filled ones start there, and is skipped when empty; a
        // hidden Back is skipped too. From the list with value 2, no slot filled and Back hidden,
        // places 1 and 2 are passed over and Start gets the focus.
        const int32_t i = ((at + step * n) % 4 + 4) % 4;
        if (i == 1 && !m_aSlotUsed[0])
            continue;
        if (i == 2 && !m_ButtonBack.IsVisible())
            continue;
        SetFocusControl(cycle[i], 1);
        break;
    }
    UpdateDescription();
}

void CPanelMGSpecialSelect::OnPointerOver(CGuiControl*, intptr_t)
{
    ShowGuiCursor();
}

void CPanelMGSpecialSelect::OnFocus(CGuiControl*, intptr_t value)
{
    if (value == 1)
        UpdateDescription();
}

// Takes the weapon from the list's selection or the focused filled slot. Another focus, such as
// Back, leaves -1, for which WeaponStrRef gives -1 and the label is emptied, so no earlier
// description stays up.
void CPanelMGSpecialSelect::UpdateDescription()
{
    int32_t weapon = -1;
    if (GetFocusControl() == &m_ListAvailable)
    {
        const auto* item = static_cast<const CMGSpecialItem*>(m_ListAvailable.GetSelectedItem());
        weapon = item ? item->m_nWeapon : -1;
    }
    else if (const int32_t slot = FocusedSlot(); slot != -1 && m_aSlotUsed[size_t(slot)])
    {
        weapon = m_aSlotWeapons[size_t(slot)];
    }
    const int32_t description = WeaponStrRef(weapon, kDescriptionColumn);
    m_ListDesc.ShowSingleLabel(
        m_LabelDescStr,
        [description](CGuiText& text) {
            if (description != -1)
                text.SetStrRef(description);
            else
                text.SetText(CQorString());
        },
        "CPanelMGSpecialSelect: description prototype");
}

void CPanelMGSpecialSelect::OnStart(CGuiControl*, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // An unused slot goes out as -1, both to the options and to the launch; LoadWeapons reads
    // these saved choices back the next time.
    int32_t weapons[kSlots];
    for (int32_t k = 0; k < kSlots; ++k)
        weapons[k] = m_aSlotUsed[size_t(k)] ? m_aSlotWeapons[size_t(k)] : -1;
    if (IGameOptions* options = GameObjectServices::GetOptions())
    {
        for (int32_t k = 0; k < kSlots; ++k)
            options->SetMiniGameSpecial(k, weapons[k]);
        options->SaveOptions();
    }
    // The launch data lives in this panel, which DeletePanel below destroys, so it is copied into
    // locals first; the post at the end may use only those.
    const int32_t mission = m_nMission;
    const CQorString name = m_sName, second = m_sSecond;
    const uint8_t flag = m_bFlag, fromList = m_bFromList;
    const int32_t launchValue = m_nValue;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelMiniGameSpecialSelect);
    // This panel is gone from here on.
    if (IApplication* application = GameObjectServices::GetApplication())
        application->PostMiniGameLaunch(mission, name, second, flag, launchValue, fromList, weapons[0], weapons[1],
                                        weapons[2]);
}

// The back event is bound on the panel too, so hiding the button is not enough: the check of
// m_bFromList keeps it from leaving when there is no list.
void CPanelMGSpecialSelect::OnBack(CGuiControl*, intptr_t value)
{
    if (!m_bFromList || value <= 0)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    panels->DeletePanel(kPanelMiniGameSpecialSelect);
    // This panel is gone from here on; the minigame list it came from opens again.
    panels->NewPanel(kPanelMiniGameList);
}
