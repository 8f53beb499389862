/*
 * Runs the gem list, the sockets and the texts that amulet panels share. BuildGemList turns worn
 * and carried gems into rows, each with a signed index that says where its gem sits. A first press
 * on a row shows its description; a second one sets a flag, and the next Update calls OnUseGem,
 * which moves the gem between player and amulet and rebuilds the rows. Indexes hold only until the
 * gems change, so each move must be followed by RefreshGemList.
 */
#include "screens/panelamuletbase.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/tlkformat.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "screens/screenrows.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kAmuletInCombatStrRef = 129681;
constexpr int32_t kNoAmuletStrRef = 34425;
constexpr int32_t kSameGroupStrRef = 114377;
constexpr int32_t kAmuletFullStrRef = 129163;
constexpr int32_t kUsedFormatStrRef = 129401;
constexpr int32_t kTotalFormatStrRef = 119400;
constexpr int32_t kAmuletBlurHelpStrRef = 130138;
constexpr int32_t kGemOutSound = 14;
constexpr int32_t kGemInSound = 15;
// Text alignment: the horizontal bits are kept, the text centred vertically.
constexpr int32_t kAmuletEntryAlignment = 0x10;

// Without a talk table the result is an empty string, so callers need no check of their own.
CQorString AmuletText(int32_t strRef)
{
    CQorString text;
    CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (talk == nullptr)
        return text;
    CQorTlkResult result;
    talk->Fetch(strRef, result, 0, 0);
    return result.m_sText;
}
} // namespace

// ---- Entries and sockets

void CGemEntry::SetExtent(const CGuiRect& rect)
{
    CGuiIconTextLabel::SetExtent(rect);
    // The overlay lies over the square icon at the row's start.
    m_Overlay.SetExtent({rect.left, rect.top, rect.height, rect.height});
}

void CGemEntry::Draw(float frameTime)
{
    // The base draws first so that the overlay ends up on top. The overlay is drawn by hand, so
    // the row's visibility has to be tested here.
    CGuiIconTextLabel::Draw(frameTime);
    if (m_bOverlay && IsVisible())
        m_Overlay.Draw(frameTime);
}

void CFlashingGem::Draw(float frameTime)
{
    CGuiButton::Draw(frameTime);
    if (m_fFlash > 0.0f)
    {
        // The time is taken off before drawing, so the frame that uses it up still shows the
        // flash: 0.05 left with frames of 0.03 gives two flashing frames.
        m_fFlash -= frameTime;
        m_Overlay.Draw(frameTime);
    }
}

// ---- The base panel

CPanelAmuletBase::CPanelAmuletBase(CGuiManager* manager) : CGuiPanel(manager) {}

CPanelAmuletBase::~CPanelAmuletBase()
{
    CloseQuestionOf(*this);
    m_DescBox.ClearItems();
    m_GemList.ClearItems();
    // The panel holds raw pointers to the sockets, which this class owns; they must be forgotten
    // before the members are destroyed.
    for (auto& socket : m_apSockets)
        ForgetControl(socket.get());
}

CPlayerCreature* CPanelAmuletBase::Player()
{
    return GameObjectServices::GetPlayerCreature();
}

// Null means no player. A player without an amulet still has a holder, whose type is then 0, so
// callers test both.
CGemHolder* CPanelAmuletBase::Amulet()
{
    CPlayerCreature* player = Player();
    return player != nullptr ? &player->GetGemHolder() : nullptr;
}

CFlashingGem* CPanelAmuletBase::GetSocketControl(int32_t index) const
{
    return index >= 0 && index < GetSocketControlCount() ? m_apSockets[size_t(index)].get() : nullptr;
}

// The result is the signed index described at BuildGemList. A row that is no gem entry gives 0,
// which is also the index of carried gem 0.
int32_t CPanelAmuletBase::GetEntryIndex(int32_t row) const
{
    auto* entry = dynamic_cast<CGemEntry*>(m_GemList.GetItem(row));
    return entry != nullptr ? entry->m_nIndex : 0;
}

// Call this once, while the layout is loading, since it appends to the sockets. Layout names count
// from 1, so socket 0 binds to LabelSlot_1. If alphas is given, it must hold a value for each
// socket.
void CPanelAmuletBase::BindSockets(const float* alphas)
{
    CGemHolder* amulet = Amulet();
    const int32_t count = amulet != nullptr ? amulet->GetSocketCount() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto socket = std::make_unique<CFlashingGem>();
        const std::string tag = "LabelSlot_" + std::to_string(i + 1);
        LoadControl(socket.get(), tag.c_str(), true);
        CGuiImageProps props;
        props.Init("ui_impact", 0, 0, 18, 0.0f, CGuiColour{1.0f, 1.0f, 1.0f});
        // The overlay copies the socket's extent, so this has to follow LoadControl.
        socket->m_Overlay.SetExtentAndProps(socket->GetExtent(), props);
        if (alphas != nullptr)
            socket->GetBorder().GetProps().m_fAlpha = alphas[i];
        m_apSockets.push_back(std::move(socket));
    }
}

void CPanelAmuletBase::ShowAmuletImage()
{
    CGemHolder* amulet = Amulet();
    const int32_t type = amulet != nullptr ? amulet->GetType() : 0;
    // Types 1 to 4 have a picture, type 3 being ui_amulet_3; for other types the layout's picture
    // stays.
    if (type >= 1 && type <= 4)
        m_Amulet.GetBorder().GetProps().SetFillImage(("ui_amulet_" + std::to_string(type)).c_str());
}

void CPanelAmuletBase::SetHelp(int32_t strRef)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(strRef);
}

void CPanelAmuletBase::ShowMessage(int32_t strRef)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels != nullptr ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box == nullptr)
        return;
    box->SetSingleButton(1);
    box->SetMessageStrRef(strRef);
}

// ---- The gem list

CGemEntry* CPanelAmuletBase::MakeGemEntry(const CGem& gem, bool socketed)
{
    auto* entry = new CGemEntry;
    auto [rect, text, border, hilight] = ListProtoLook(m_GemList);
    // The row fills the list inside its padding: width 300, padding 5 and left 10 give 300 - 10 -
    // 10 = 280.
    rect.width = std::max(0, m_GemList.GetExtent().width - 2 * m_GemList.GetPadding() - rect.left);
    // Clears the low six bits, puts the lowest three back and adds the vertical centring: 0x4A
    // becomes 0x40, then 0x42, then 0x52.
    text.m_nFlags = (text.m_nFlags & ~0x3F) | (text.m_nFlags & 7) | kAmuletEntryAlignment;
    entry->SetExtent(rect);
    entry->SetProperties(text, border, hilight, rect.width, rect.height, 0);
    entry->GetText().SetStrRef(gem.m_nNameStrRef);
    // The text can be measured only once the properties are set, so the row is sized twice. With a
    // prototype height of 32 and a text height of 45 it ends at 45, and the overlay below uses
    // that final height.
    rect.height = std::max(rect.height, entry->GetText().GetTextHeight(rect.width));
    entry->SetExtent(rect);
    const std::string icon = gem.m_sIcon.CStr();
    entry->SetIcons(icon.c_str(), (icon + "h").c_str(), "i_amulet_on", 0, 1);
    if (socketed)
    {
        CGuiImageProps props;
        props.Init("ui_amuicon", 0, 0, 18, 0.0f, CGuiColour{1.0f, 1.0f, 1.0f});
        entry->m_Overlay.SetExtentAndProps({rect.left, rect.top, rect.height, rect.height}, props);
        entry->m_bOverlay = true;
    }
    entry->SetEventHandler(29, this, &CPanelAmuletBase::OnSelectEntry);
    return entry;
}

// Worn gems come first with index socket + 1, then the carried ones from last to first with index
// -i. Gems in sockets 0 and 2 plus three carried ones give 1, 3, -2, -1, 0. Empty places are
// skipped without renumbering the others.
void CPanelAmuletBase::BuildGemList()
{
    // The old rows are going away; a stale pointer could match a new row at the same address and
    // turn its first press into a use.
    m_pLastPressed = nullptr;
    std::vector<CGuiControl*> entries;
    CPlayerCreature* player = Player();
    if (player != nullptr)
    {
        CGemHolder& amulet = player->GetGemHolder();
        for (int32_t socket = 0; socket < amulet.GetSocketCount(); ++socket)
        {
            if (const CGem* gem = amulet.GetSocket(socket))
            {
                CGemEntry* entry = MakeGemEntry(*gem, true);
                entry->m_nIndex = socket + 1;
                entries.push_back(entry);
            }
        }
        for (int32_t i = int32_t(player->m_aGems.size()) - 1; i >= 0; --i)
        {
            if (const CGem* gem = player->m_aGems[size_t(i)].get())
            {
                CGemEntry* entry = MakeGemEntry(*gem, false);
                entry->m_nIndex = -i;
                entries.push_back(entry);
            }
        }
    }
    m_GemList.AddControls(entries, true, false, true, false);
}

void CPanelAmuletBase::RefreshGemList(bool step)
{
    const CGuiListBox::CScrollState state = m_GemList.GetScrollState();
    BuildGemList();
    ShowSocketGems();
    if (state.selection < 0)
    {
        if (m_GemList.GetItemCount() > 0)
            m_GemList.SelectItem(0, false);
        return;
    }
    m_GemList.RestoreScrollState(state);
    // A gem put in adds a worn row above and leaves the carried rows, so the same row number now
    // shows the preceding gem. With two worn and A, B, C carried, using B at row 3 leaves A at row
    // 3 and C at row 4; the step selects C. At the end of the list the selection stays.
    if (step && state.selection + 1 < m_GemList.GetItemCount())
        m_GemList.SelectItem(state.selection + 1, false);
}

void CPanelAmuletBase::ShowSocketGems()
{
    CGemHolder* amulet = Amulet();
    // Sockets without a gem are written too, so that the icon of a removed gem does not linger.
    for (int32_t i = 0; i < GetSocketControlCount(); ++i)
    {
        const CGem* gem = amulet != nullptr ? amulet->GetSocket(i) : nullptr;
        m_apSockets[size_t(i)]->GetBorder().GetProps().SetFillImage(gem != nullptr ? gem->m_sIcon.CStr() : "");
    }
}

void CPanelAmuletBase::UpdateUsedText()
{
    CGemHolder* amulet = Amulet();
    const int32_t sockets = amulet != nullptr ? amulet->GetSocketCount() : 0;
    // Seven sockets with three free give 4 of 7; without a player both numbers are 0.
    const int32_t used = std::max(0, sockets - (amulet != nullptr ? amulet->GetFreeSocketCount() : 0));
    CQorString text;
    TlkFormat(text, AmuletText(kUsedFormatStrRef).CStr(), used, sockets);
    m_UsedText.GetText().SetText(text);
}

void CPanelAmuletBase::UpdateTotalText()
{
    CQorString text;
    // Counts worn and carried rows together, so the list must be built first. Moving a gem between
    // the two leaves the total as it was, which is why OnUseGem updates just the used text.
    TlkFormat(text, AmuletText(kTotalFormatStrRef).CStr(), m_GemList.GetItemCount());
    m_TotalText.GetText().SetText(text);
}

// ---- Handlers

void CPanelAmuletBase::HandleInputEvent(int32_t event, intptr_t value)
{
    // This event and 26 scroll nothing in the panel itself: they go to the description box under
    // another number. With a value of 0 they take the normal path.
    if (value != 0 && event == 14)
    {
        m_DescBox.HandleInputEvent(13, value);
        return;
    }
    if (value != 0 && event == 26)
    {
        m_DescBox.HandleInputEvent(25, value);
        return;
    }
    CGemHolder* amulet = Amulet();
    if (event == 11 && (amulet == nullptr || amulet->GetType() == 0))
        return;
    CGuiPanel::HandleInputEvent(event, value);
}

void CPanelAmuletBase::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    if (m_bUsePending)
    {
        // Cleared before the call, so one request leads to one use. OnUseGem works on the list's
        // selected row and needs a value that counts as a press, hence the 1.
        m_bUsePending = false;
        OnUseGem(nullptr, 1);
    }
}

void CPanelAmuletBase::OnSelectEntry(CGuiControl* control, intptr_t value)
{
    // A double click reaches the list: it means the selected entry.
    auto* entry = dynamic_cast<CGemEntry*>(control == &m_GemList ? m_GemList.GetSelectedItem() : control);
    if (entry == nullptr || !IsGuiPress(value))
        return;
    if (entry == m_pLastPressed)
    {
        // Using rebuilds the list, and the entry is still handling its event: the use waits for the update.
        m_bUsePending = true;
        return;
    }
    m_pLastPressed = entry;
    CPlayerCreature* player = Player();
    const CGem* gem = nullptr;
    // Undoes the index: 3 means socket 2, 0 and -2 mean carried gems 0 and 2. The bound check
    // covers a carried list that has shrunk since the rows were built.
    if (player != nullptr && entry->m_nIndex >= 1)
        gem = player->GetGemHolder().GetSocket(entry->m_nIndex - 1);
    else if (player != nullptr && -entry->m_nIndex < int32_t(player->m_aGems.size()))
        gem = player->m_aGems[size_t(-entry->m_nIndex)].get();
    const int32_t strRef = gem != nullptr && gem->m_nDescStrRef != 0 ? gem->m_nDescStrRef : -1;
    m_DescBox.ShowSingleLabel(
        m_DescItem,
        [strRef](CGuiText& text) {
            if (strRef == -1)
                text.SetText(CQorString());
            else
                text.SetStrRef(strRef);
        },
        "CPanelAmuletBase::OnSelectEntry - the description box's prototype item is not a label");
}

void CPanelAmuletBase::OnUseGem(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    auto* entry = dynamic_cast<CGemEntry*>(m_GemList.GetSelectedItem());
    CPlayerCreature* player = Player();
    if (entry == nullptr || player == nullptr)
        return;
    CGemHolder& amulet = player->GetGemHolder();
    const bool socketed = entry->m_nIndex >= 1;
    // In combat neither direction is allowed. A carried gem without an amulet passes this test and
    // gets the more fitting no-amulet message below.
    if (player->m_bInCombat != 0 && (socketed || amulet.GetType() != 0))
    {
        ShowMessage(kAmuletInCombatStrRef);
        return;
    }
    if (socketed)
    {
        player->UnequipGem(entry->m_nIndex - 1);
        if (GetManager() != nullptr)
            GetManager()->PlaySound(kGemOutSound);
        // This rebuilds the rows, so entry must not be used afterwards.
        RefreshGemList(false);
        UpdateUsedText();
        return;
    }
    if (amulet.GetType() == 0)
    {
        ShowMessage(kNoAmuletStrRef);
        return;
    }
    // The list was built from the gems carried; one gone meanwhile is not used.
    const int32_t carried = -entry->m_nIndex;
    if (carried < 0 || carried >= int32_t(player->m_aGems.size()) || !player->m_aGems[size_t(carried)])
        return;
    // The reference serves the checks alone; do not read it once EquipGem has taken the gem.
    const CGem& gem = *player->m_aGems[size_t(carried)];
    if (!player->IsGemAllowed(gem.m_nKind))
    {
        ShowMessage(gem.m_nAlignmentStrRef);
        return;
    }
    int32_t freeSocket = -1;
    // The search goes on after a free socket is found, because a later one may hold a gem of the
    // same set: socket 1 free and a match in socket 4 is still refused. Set 0 conflicts with
    // nothing, and a conflict is reported ahead of a full amulet.
    for (int32_t socket = 0; socket < amulet.GetSocketCount(); ++socket)
    {
        const CGem* worn = amulet.GetSocket(socket);
        if (worn == nullptr)
        {
            if (freeSocket == -1)
                freeSocket = socket;
        }
        else if (gem.m_nUniqueSet != 0 && worn->m_nUniqueSet == gem.m_nUniqueSet)
        {
            ShowMessage(kSameGroupStrRef);
            return;
        }
    }
    if (freeSocket == -1)
    {
        ShowMessage(kAmuletFullStrRef);
        return;
    }
    player->EquipGem(carried, freeSocket);
    if (GetManager() != nullptr)
        GetManager()->PlaySound(kGemInSound);
    RefreshGemList(true);
    UpdateUsedText();
}

void CPanelAmuletBase::OnOpenAmulet(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this); panels != nullptr && IsGuiPress(value))
        panels->NewPanel(kPanelAmulet);
}

void CPanelAmuletBase::OnBlurHelp(CGuiControl* control, intptr_t value)
{
    SetHelp(kAmuletBlurHelpStrRef);
}

void CPanelAmuletBase::ForwardEvent46(CGuiControl* control, intptr_t value)
{
    // The box gets the event first, and stopping it then ends its handling here.
    m_DescBox.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelAmuletBase::ForwardEvent47(CGuiControl* control, intptr_t value)
{
    m_DescBox.HandleInputEvent(47, value);
    StopEvent();
}
