/*
 * Runs the companion roster page: it builds the buttons for records that the roster table places
 * and keeps portraits, selection frame, mode caption and description in step with the player
 * creature. The panel stores no selection of its own; SelectedRecord reads the active companion
 * from the player at each call, so a handler must change the player first and refresh the controls
 * afterwards. Focus changes go through OnFocus to UpdateModeButtons, which ends in
 * ShowDescription, while presses go to OnModeButton or OnSelectHenchman. Table records and GUI
 * slots are separate numberings, and record 10 appears as slot 7 or 8.
 */
#include "screens/panelhenchmen.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "screens/panelingametabs.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"
#include "world/store.h"

#include <algorithm>

#include <string>

namespace
{
constexpr int32_t kRosterTable = 84;
constexpr int32_t kAvailabilityTable = 62;
constexpr int32_t kModeTable = 80;
constexpr int32_t kAvailabilityTextColumn = 2;
constexpr int32_t kModeNameColumn = 7;
// Doubles as a result and an argument: SelectedRecord returns it for no active companion, and
// SelectHenchman receives it when the current one is sent home.
constexpr int32_t kNoHench = 255;
constexpr int32_t kFormsRecord = 10;
constexpr int32_t kStoreRecord = 12;
constexpr int32_t kInCombatStrRef = 97960;
constexpr int32_t kKioskStrRef = 117002;
constexpr int32_t kLockedStrRef = 75014;
constexpr int32_t kRecordOneStrRef = 110164;
constexpr int32_t kModeCaptionStrRef = 109454;
constexpr int32_t kKioskDescStrRef = 107081;
constexpr int32_t kRosterBackStrRef = 115254;
constexpr float kDimmed = 0.3f;

// The cue of the last quote, shared by the roster's openings.
CSoundCue& QuoteCue()
{
    // A function-local static outlives the panel, so closing the roster does not destroy the cue.
    static CSoundCue cue;
    return cue;
}

const C2DA* RosterTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

CPlayerCreature* RosterPlayer()
{
    return GameObjectServices::GetPlayerCreature();
}

// Folds a missing player and a negative active companion into kNoHench, so callers test one value:
// an active companion of 3 gives 3, while -1 gives 255.
int32_t SelectedRecord()
{
    CPlayerCreature* player = RosterPlayer();
    return player != nullptr && player->m_nActiveHenchman >= 0 ? player->m_nActiveHenchman : kNoHench;
}

// Form 0 stands in for a missing player or a record outside the player's slots, which keeps the
// index within m_aHenchmanRecords.
int32_t CurrentForm(int32_t record)
{
    CPlayerCreature* player = RosterPlayer();
    if (player == nullptr || record < 0 || record >= CPlayerCreature::kHenchmanSlotCount)
        return 0;
    return player->m_aHenchmanRecords[record].m_nCurSubtype;
}

bool IsRecruited(int32_t record, int32_t form)
{
    CPlayerCreature* player = RosterPlayer();
    return player != nullptr && player->GetHenchmanFlag(record, form) == 1;
}

int32_t Restriction(int32_t record)
{
    CPlayerCreature* player = RosterPlayer();
    return player != nullptr ? player->GetHenchmanCombatModeType(record) : 0;
}

bool RosterKiosk()
{
    IApplication* application = GameObjectServices::GetApplication();
    return application != nullptr && application->IsKioskMode();
}
} // namespace

std::pair<int32_t, int32_t> HenchmanGuiSlotToRecord(int32_t slot)
{
    if (slot == 7)
        return {kFormsRecord, 0};
    if (slot == 8)
        return {kFormsRecord, 1};
    // Record number 10 is accepted as well as slots 7 and 8, because the buttons carry records in
    // m_nUserValue; the form then comes from the player.
    if (slot == kFormsRecord)
        return {kFormsRecord, CurrentForm(kFormsRecord)};
    return {slot, 0};
}

// Reads the button position from the roster table's GUIIndex column. A value outside 0..12 counts
// as no button, so table data cannot index past m_aButtons.
int32_t CPanelHenchmen::GuiIndexOf(int32_t record)
{
    const C2DA* roster = RosterTable(kRosterTable);
    int32_t slot = -1;
    if (roster == nullptr || !roster->GetInt(record, "GUIIndex", slot))
        return -1;
    return slot >= 0 && slot < kButtonCount ? slot : -1;
}

// Record 10 gives 8 when its form is nonzero and 7 otherwise; other records return their own
// number, not their GUIIndex. To reach a button, callers therefore turn the result back into a
// record and pass that to GuiIndexOf.
int32_t CPanelHenchmen::SelectedSlot() const
{
    const int32_t record = SelectedRecord();
    if (record == kNoHench)
        return -1;
    if (record == kFormsRecord)
        return CurrentForm(kFormsRecord) != 0 ? 8 : 7;
    return record;
}

// Controls are loaded and wired first, then the state is applied: portraits, initial focus, mode
// buttons, description, frame. The polymorph dimming comes last, so it follows the fades already
// asked for.
CPanelHenchmen::CPanelHenchmen(CGuiManager* manager) : CGuiPanel(manager)
{
    CGuiPanelManager* panels = PanelsOf(this);
    StartLoadFromLayout("kyv_henchmen");
    LoadControl(&m_AttackButton, "ButtonAttack", true);
    LoadControl(&m_SupportButton, "ButtonSupport", true);
    for (CGuiButton* button : {&m_AttackButton, &m_SupportButton})
    {
        button->SetEventHandler(5, this, &CPanelHenchmen::OnModeButton);
        button->SetEventHandler(41, this, &CPanelHenchmen::OnModeButton);
        button->SetEventHandler(29, this, &CPanelHenchmen::OnFocus);
    }
    LoadControl(&m_BackButton, "ButtonBack", true);
    // The back button's caption changes when the roster is opened as a page of the in-game tabs.
    if (panels != nullptr && panels->m_bTabsOpen)
        m_BackButton.GetText().SetStrRef(kRosterBackStrRef);
    m_BackButton.SetEventHandler(5, this, &CPanelHenchmen::OnBack);
    m_BackButton.SetEventHandler(41, this, &CPanelHenchmen::OnBack);
    m_BackButton.SetEventHandler(29, this, &CPanelHenchmen::OnFocus);
    AddEventHandler(6, this, &CPanelHenchmen::OnBack);
    AddEventHandler(37, this, &CPanelHenchmen::OnBack);
    AddEventHandler(46, this, &CPanelHenchmen::ForwardEvent46);
    AddEventHandler(47, this, &CPanelHenchmen::ForwardEvent47);
    AddEventHandler(3, this, &CPanelHenchmen::ForwardScrollUp);
    AddEventHandler(26, this, &CPanelHenchmen::ForwardScrollUp);
    AddEventHandler(4, this, &CPanelHenchmen::ForwardScrollDown);
    AddEventHandler(14, this, &CPanelHenchmen::ForwardScrollDown);
    if (panels != nullptr)
        panels->SetHelpStrRef(130275);
    LoadControl(&m_Select, "lSelect", true);
    LoadControl(&m_Mode, "lMode", true);
    LoadControl(&m_Legend, "Llegend", true);
    LoadControl(&m_Lhen, "Lhen", true);
    LoadControl(&m_Desc, "lbDesc", true);
    m_Desc.m_fRepeatInterval = 0.01f;
    m_Desc.m_fRepeatReset = 0.01f;
    for (int32_t record = 0; record < CPlayerCreature::kHenchmanSlotCount; ++record)
    {
        // Records the table gives no valid position are skipped, and their entry in m_aButtons is
        // never loaded from the layout.
        const int32_t slot = GuiIndexOf(record);
        if (slot < 0)
            continue;
        CGuiButton& button = m_aButtons[slot];
        // Layout tags count from 1 while slots count from 0: slot 4 loads "5_ButtonHench". The
        // button keeps the record, not the slot, as its user value, and the handlers read it back
        // from there.
        LoadControl(&button, (std::to_string(slot + 1) + "_ButtonHench").c_str(), true);
        button.m_nUserValue = record;
        button.SetEventHandler(29, this, &CPanelHenchmen::OnFocus);
        button.SetEventHandler(5, this, &CPanelHenchmen::OnSelectHenchman);
        button.SetEventHandler(41, this, &CPanelHenchmen::OnSelectHenchman);
    }
    EndLoadFromLayout();
    SetPortraits();
    const int32_t selected = SelectedSlot();
    // Slot 7 or 8 becomes record 10 again before the table lookup. With nobody active, focus goes
    // to the button of record 0, if it has one.
    const int32_t focusSlot = selected >= 0 ? GuiIndexOf(HenchmanGuiSlotToRecord(selected).first) : GuiIndexOf(0);
    if (focusSlot >= 0)
        SetFocusControl(&m_aButtons[focusSlot], 0);
    if (selected < 0)
    {
        FadeButton(m_AttackButton, false);
        FadeButton(m_SupportButton, false);
    }
    ShowDescription(selected >= 0 ? selected : 0);
    PlaceSelectionFrame();
    CPlayerCreature* player = RosterPlayer();
    // A polymorphed player sees the whole roster dimmed, and the two mode buttons are disabled as
    // well.
    if (player != nullptr && player->m_bPolymorphed != 0)
    {
        for (CGuiButton* button : {&m_AttackButton, &m_SupportButton})
        {
            button->GetScheduler().AddAlphaFade(1.0f, kDimmed, 0.1f, 0.5f, 0.0f, 0);
            button->SetDisabled(true);
        }
        for (CGuiButton& button : m_aButtons)
            button.GetScheduler().AddAlphaFade(1.0f, kDimmed, 0.1f, 0.5f, 0.0f, 0);
    }
}

CPanelHenchmen::~CPanelHenchmen()
{
    // m_DescItem is declared after m_Desc and so is destroyed before it; the list is emptied while
    // its item still exists.
    m_Desc.ClearItems();
}

// Starts the fade from the button's present alpha, so a button already at 0.3 that stays disabled
// does not flash to full brightness first. The disabled state changes at once, without waiting for
// the fade.
void CPanelHenchmen::FadeButton(CGuiButton& button, bool enabled)
{
    const float from = button.GetBorder().GetProps().m_fAlpha;
    button.GetScheduler().AddAlphaFade(from, enabled ? 1.0f : kDimmed, 0.05f, 0.5f, 0.0f, 1);
    button.SetDisabled(!enabled);
}

// Opens a confirmation box with a single button. If the box cannot be created the message is
// dropped, and callers carry on without knowing.
void CPanelHenchmen::ShowMessage(int32_t strRef)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels != nullptr ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box == nullptr)
        return;
    box->SetSingleButton(1);
    box->SetMessageStrRef(strRef);
}

void CPanelHenchmen::SetPortraits()
{
    CPlayerCreature* player = RosterPlayer();
    for (int32_t record = 0; record < CPlayerCreature::kHenchmanSlotCount && player != nullptr; ++record)
    {
        const int32_t slot = GuiIndexOf(record);
        if (slot < 0)
            continue;
        const CQorString portrait = player->GetHenchmanPortrait(record, 0);
        // The normal and highlight borders get the same picture, so the portrait stays when the
        // button is highlighted.
        m_aButtons[slot].GetBorder().GetProps().SetFillImage(portrait.CStr());
        m_aButtons[slot].GetHilightBorder().GetProps().SetFillImage(portrait.CStr());
    }
}

// Lays the frame around the active companion's button, widened by the frame's own border thickness
// on all sides. A button at (100, 50) of 64 by 64 with a thickness of 4 gives (96, 46) and 72 by
// 72. Without a selection or a button, m_Placeholder's extent is used instead.
void CPanelHenchmen::PlaceSelectionFrame()
{
    const int32_t selected = SelectedSlot();
    const int32_t slot = selected >= 0 ? GuiIndexOf(HenchmanGuiSlotToRecord(selected).first) : -1;
    CGuiRect rect = slot >= 0 ? m_aButtons[slot].GetExtent() : m_Placeholder.GetExtent();
    const int32_t grow = m_Select.GetBorder().GetProps().GetDimension();
    m_Select.SetExtent({rect.left - grow, rect.top - grow, rect.width + 2 * grow, rect.height + 2 * grow});
}

void CPanelHenchmen::ShowDescription(int32_t slot)
{
    // Callers may pass the record number 10 from a button; it is first turned into the slot of the
    // form in use.
    if (slot == kFormsRecord)
        slot = CurrentForm(kFormsRecord) != 0 ? 8 : 7;
    const auto [record, form] = HenchmanGuiSlotToRecord(slot);
    CPlayerCreature* player = RosterPlayer();
    // -1 means no text: a companion not recruited shows an empty description, except in kiosk
    // mode, which has a text of its own.
    int32_t strRef = -1;
    if (IsRecruited(record, form) && player != nullptr)
        strRef = player->GetHenchmanDescription(record);
    else if (RosterKiosk())
        strRef = kKioskDescStrRef;
    m_Desc.ShowSingleLabel(
        m_DescItem,
        [strRef](CGuiText& text) {
            if (strRef == -1)
                text.SetText(CQorString());
            else
                text.SetStrRef(strRef);
        },
        "CPanelHenchmen::ShowDescription - the description list's prototype item is not a label");
}

// Tells whether a press on attack or support may take effect. The companion must be recruited and
// free of restriction 1 or 2; slot 1 and the store record are refused outright.
bool CPanelHenchmen::CanChangeMode(int32_t slot) const
{
    const auto [record, form] = HenchmanGuiSlotToRecord(slot);
    if (!IsRecruited(record, form) || slot == 1 || slot == kStoreRecord)
        return false;
    const int32_t restriction = Restriction(record);
    if (restriction == 1 || restriction == 2)
        return false;
    CPlayerCreature* player = RosterPlayer();
    CCreature* creature = player != nullptr ? player->GetHenchmanObject(slot) : nullptr;
    // A companion with no object in the world may still change mode; one that has an object needs
    // health above 0.
    return creature == nullptr || creature->GetHealth() > 0;
}

// The buttons and the caption describe the active companion, whichever slot is passed in; the slot
// chooses only the description. Focusing another portrait therefore changes the text but not the
// mode shown.
void CPanelHenchmen::UpdateModeButtons(int32_t slot)
{
    CPlayerCreature* player = RosterPlayer();
    int32_t s = SelectedRecord();
    if (s == kFormsRecord)
        s = CurrentForm(kFormsRecord) != 0 ? 8 : 7;
    const bool recruited = s != kNoHench && player != nullptr && player->GetHenchmanFlag(s, 0) == 1;
    const int32_t restriction = s != kNoHench ? Restriction(s) : 0;
    if (!recruited || (player != nullptr && player->m_bPolymorphed != 0))
    {
        FadeButton(m_AttackButton, false);
        FadeButton(m_SupportButton, false);
    }
    else
    {
        // Restriction 0 lights both buttons, 2 only attack and 1 only support. Under 1 or 2 the
        // lit button shows the fixed mode, since CanChangeMode still refuses the press.
        FadeButton(m_AttackButton, restriction == 0 || restriction == 2);
        FadeButton(m_SupportButton, restriction == 0 || restriction == 1);
    }
    // Both strings are fetched into the same result, so the caption is copied out before the
    // mode's name overwrites it. Without a talk table the label is shown empty.
    if (recruited)
    {
        CQorString text;
        CQorTlkResult part;
        if (CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr)
        {
            talk->Fetch(kModeCaptionStrRef, part, 1, 0);
            text = part.m_sText;
            const C2DA* modes = RosterTable(kModeTable);
            const int32_t name = modes != nullptr ? modes->GetIntOrZero(player->GetHenchmanRow(s), kModeNameColumn) : 0;
            talk->Fetch(name, part, 1, 0);
            text += part.m_sText;
        }
        m_Mode.GetText().SetText(text);
        m_Mode.SetVisible(true);
    }
    else
        m_Mode.SetVisible(false);
    const int32_t selected = SelectedSlot();
    // The back button belongs to no companion, so while it has focus the active one is described,
    // or slot 0 if there is none.
    ShowDescription(GetFocusControl() == &m_BackButton ? (selected >= 0 ? selected : 0) : slot);
}

void CPanelHenchmen::OnFocus(CGuiControl* control, intptr_t value)
{
    if (control == nullptr)
        return;
    int32_t slot = 0;
    // These three buttons carry no record, so they use the active companion's slot; std::max turns
    // the -1 for nobody into 0.
    if (control == &m_AttackButton || control == &m_SupportButton || control == &m_BackButton)
        slot = std::max(0, SelectedSlot());
    else
        slot = int32_t(control->m_nUserValue);
    UpdateModeButtons(slot);
    int32_t help = 130275;
    if (control == &m_AttackButton)
        help = 130273;
    else if (control == &m_SupportButton)
        help = 130274;
    else if (control == &m_BackButton)
        help = 88618;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(help);
}

void CPanelHenchmen::OnModeButton(CGuiControl* control, intptr_t value)
{
    CPlayerCreature* player = RosterPlayer();
    const int32_t slot = SelectedSlot();
    // The state is checked again at the press, because the companion's health or restriction may
    // have changed since the buttons were last updated.
    if (!IsGuiPress(value) || player == nullptr || slot < 0 || !CanChangeMode(slot))
        return;
    // Row 1 is support and row 0 is attack. The row is stored before the refresh, which reads it
    // back for the caption.
    player->SetHenchmanRow(slot, control == &m_SupportButton ? 1 : 0);
    UpdateModeButtons(slot);
}

// Works through the refusals in order: combat, kiosk mode, the companion already active, then
// availability. A choice that passes them switches companions, and reaching the end starts the
// quote.
void CPanelHenchmen::OnSelectHenchman(CGuiControl* control, intptr_t value)
{
    CPlayerCreature* player = RosterPlayer();
    if (!IsGuiPress(value) || control == nullptr || player == nullptr)
        return;
    const int32_t r = int32_t(control->m_nUserValue);
    const int32_t current = SelectedRecord();
    CCreature* companion = current != kNoHench ? player->GetHenchmanObject(current) : nullptr;
    // Either the player or the companion now in the party being in combat is enough to block the
    // change.
    if (player->m_bInCombat != 0 || (companion != nullptr && companion->m_bInCombat != 0))
    {
        ShowMessage(kInCombatStrRef);
        return;
    }
    if (RosterKiosk())
    {
        ShowMessage(kKioskStrRef);
        return;
    }
    const auto [record, form] = HenchmanGuiSlotToRecord(r);
    // Choosing the active companion in its current form does nothing, so neither the switch nor
    // the quote is repeated.
    if (record == current && form == CurrentForm(record))
        return;
    const int32_t flag = player->GetHenchmanFlag(record, form);
    const bool allowed = flag == 1 && player->GetHenchLock() == 0;
    if (!allowed)
    {
        // A recruited record 12 lands here only when the roster is locked: it then opens its store
        // instead of showing the lock message, and goes on to the quote. With the roster unlocked
        // it joins like other companions.
        if (record == kStoreRecord && flag == 1)
        {
            CGameObject* object = GameObjectServices::FindObject(
                GameObjectServices::GetCampaign() != nullptr
                    ? GameObjectServices::GetCampaign()->GetObjectIdByTag(CQorString("q00h_henchstorea"), 0, 0)
                    : 0xFFFFFFFFu);
            if (object != nullptr && object->AsStore() != nullptr)
                object->AsStore()->OpenStore();
        }
        else
        {
            int32_t strRef = kLockedStrRef;
            // A locked roster has one fixed message. Otherwise the companion's flag is the row of
            // the availability table whose text column gives the reason.
            if (player->GetHenchLock() == 0)
            {
                const C2DA* availability = RosterTable(kAvailabilityTable);
                strRef = availability != nullptr ? availability->GetIntOrZero(flag, kAvailabilityTextColumn) : 0;
            }
            ShowMessage(strRef);
            return;
        }
    }
    else if (record == 1)
    {
        ShowMessage(kRecordOneStrRef);
        return;
    }
    else
    {
        // The companion leaving goes home to its waypoint, then the new one joins with the game running.
        if (companion != nullptr)
        {
            // The waypoint's tag is "wp_base" plus the companion's tag from its last underscore
            // on: "p_north_abc" gives "wp_base_abc". A tag with no underscore gives plain
            // "wp_base".
            const std::string tag = companion->GetTag().CStr();
            const size_t cut = tag.rfind('_');
            const std::string home = "wp_base" + (cut == std::string::npos ? std::string() : tag.substr(cut));
            ICampaign* campaign = GameObjectServices::GetCampaign();
            const uint32_t waypoint =
                campaign != nullptr ? campaign->GetObjectIdByTag(CQorString(home.c_str()), 0, 0) : 0xFFFFFFFFu;
            // The companion is sent away separately only if its waypoint exists; otherwise the
            // single SelectHenchman call below handles the whole change.
            if (GameObjectServices::FindObject(waypoint) != nullptr)
                player->SelectHenchman(kNoHench, 0, waypoint, 0xFFFFFFFFu, 1);
        }
        // The newcomer arrives in a running world: the roster's pause is lifted for the switch only.
        IGuiHost* host = GetGuiHost();
        // The previous pause value is kept and put back, rather than a fixed 1, so a game that was
        // not paused is not left paused by the switch.
        const int32_t paused = host != nullptr ? host->GetPaused() : 0;
        if (host != nullptr)
            host->SetPaused(0);
        player->SelectHenchman(record, form, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
        if (host != nullptr)
            host->SetPaused(paused);
        // These read the active companion from the player, so they must follow SelectHenchman; run
        // earlier they would still show the old one.
        ShowDescription(r);
        PlaceSelectionFrame();
        UpdateModeButtons(r);
        player->ClearSelectedObject(0);
    }
    // The shared cue is released before it is reused, even if the new companion has no quote, so
    // the previous quote does not carry on.
    QuoteCue().Release();
    const CQorString quote = player->GetHenchmanQuote(record, form);
    if (g_pSound != nullptr && !quote.IsEmpty())
        g_pSound->PlayCue(&QuoteCue(), quote.CStr(), -1, 0, 0);
    // Counts selections that get this far, including those with an empty quote or no sound system.
    ++m_nQuotes;
}

void CPanelHenchmen::OnBack(CGuiControl* control, intptr_t value)
{
    // Inside the in-game tabs this closes the whole tab set; opened alone, only the roster goes.
    CloseTabPage(*this, kPanelHenchmen, control, value);
}

void CPanelHenchmen::ForwardEvent46(CGuiControl* control, intptr_t value)
{
    m_Desc.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelHenchmen::ForwardEvent47(CGuiControl* control, intptr_t value)
{
    m_Desc.HandleInputEvent(47, value);
    StopEvent();
}

// Events 3 and 26 both become the list's event 25 with value 1. A zero value scrolls nothing, but
// the event is still stopped here.
void CPanelHenchmen::ForwardScrollUp(CGuiControl* control, intptr_t value)
{
    if (value != 0)
        m_Desc.HandleInputEvent(25, 1);
    StopEvent();
}

// The counterpart for events 4 and 14, passed to the list as event 13.
void CPanelHenchmen::ForwardScrollDown(CGuiControl* control, intptr_t value)
{
    if (value != 0)
        m_Desc.HandleInputEvent(13, 1);
    StopEvent();
}
