/*
 * Shows the player's quick style slots as numbered icons or, in pad mode, as a four-way cross. A
 * press remembers a slot, a release in combat switches to its style, and a long hold opens the
 * quick style panel. A switch runs through SelectSlot, StartSlotStyle and SetCurrentStyle, which
 * name, flash and highlight the slot. The pad mode is shared by the run and decides which labels
 * stand for the slots, so it is changed through SetDpadMode, which also redraws. Redraws and names
 * that cannot be shown yet wait for Draw, which also advances the hold and cooldown times.
 */
#include "screens/panelfloatstyle.h"

#include "combat/styledescriptor.h"
#include "gui/guipanelmanager.h"
#include "screens/panelstyleflash.h"
#include "screens/panelstylequick.h"
#include "screens/stylescreenplayer.h"

#include <cmath>

namespace
{
constexpr int32_t kPanelStyleQuick = 81;
constexpr int32_t kPanelStyleFlash = 88;
constexpr int32_t kGuiSoundRefused = 6;
constexpr int32_t kStatusSwapped = 29;
constexpr int32_t kStatusHidden = 54;
constexpr int32_t kStatusNoSwitch = 84;
constexpr int32_t kFlashGrowth = 16;
constexpr float kFlashSeconds = 0.75f;
constexpr CGuiColour kChosenNumber{0.6f, 0.48f, 0.1f};
constexpr CGuiColour kOtherNumber{0.1f, 0.1f, 0.1f};

// 1 while the selector shows the pad's cross; shared by every selector of the run.
int32_t g_nFloatStyleDpadMode = 0;

float LabelAlphaOf(CGuiLabel& label)
{
    return label.GetBorder().GetProps().m_fAlpha;
}

void SetLabelAlphaAtOnce(CGuiLabel& label, float alpha)
{
    label.GetScheduler().AddAlphaFade(alpha, alpha, 1.0f, 0.0f, 0.0f, 0);
    // Written directly as well, so code that reads the alpha in the same frame already sees it.
    label.GetBorder().GetProps().m_fAlpha = alpha;
    label.GetText().SetAlpha(alpha);
    label.SetVisible(alpha > 0.0f);
}

// The sign only tells the side: left and down arrive negative, right and up positive. 1 is a
// press, 2 a release and 3 a hold.
bool IsChoose(int32_t value)
{
    return value == 1 || value == -1;
}

bool IsSwitch(int32_t value)
{
    return value == 2 || value == -2;
}

bool NoDebugPanel(CGuiManager* manager)
{
    // A missing manager or panel manager counts as no debug panel, so switching stays allowed.
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    return panels == nullptr || panels->GetHolder(CGuiPanelManager::kHolderDebug) == nullptr;
}
} // namespace

CPanelFloatStyle::CPanelFloatStyle(CGuiManager* manager) : CGuiPanel(manager)
{
    SetActive(false);
    StartLoadFromLayout("kyv_floatstyle");
    LoadControl(&m_LabelCross, "LabelCross", true);
    LoadControl(&m_LabelCrossLeft, "LabelCrossLeft", true);
    LoadControl(&m_LabelCrossRight, "LabelCrossRight", true);
    LoadControl(&m_LabelCrossUp, "LabelCrossUp", true);
    LoadControl(&m_LabelCrossDown, "LabelCrossDown", true);
    LoadControl(&m_LabelStyleName, "LabelStyleName", true);
    LoadControl(&m_LabelLeft, "LabelLeft", true);
    LoadControl(&m_LabelRight, "LabelRight", true);
    LoadControl(&m_LabelUp, "LabelUp", true);
    LoadControl(&m_LabelDown, "LabelDown", true);
    LoadControl(&m_LabelFlash, "LabelFlash", true);
    LoadControl(&m_lExploreDir, "lExploreDir", true);
    AddEventHandler(25, this, &CPanelFloatStyle::OnUp);
    AddEventHandler(13, this, &CPanelFloatStyle::OnDown);
    AddEventHandler(18, this, &CPanelFloatStyle::OnLeft);
    AddEventHandler(22, this, &CPanelFloatStyle::OnRight);
    // The numbered slots are copies of two template labels, 30 units apart; the templates are not kept.
    CGuiLabel iconTemplate;
    CGuiLabel hotKeyTemplate;
    LoadControl(&iconTemplate, "LabelIcon", false);
    LoadControl(&hotKeyTemplate, "LabelHotKey", false);
    for (int32_t n = 0; n < kSlots; ++n)
    {
        CGuiRect icon = iconTemplate.GetExtent();
        icon.left += kIconSpacing * n;
        m_aIcons[n].Initialize(icon, iconTemplate);
        CGuiRect key = hotKeyTemplate.GetExtent();
        key.left += kIconSpacing * n;
        m_aHotKeys[n].Initialize(key, hotKeyTemplate);
        m_aHotKeys[n].GetText().SetText(stylescreens::SlotDigit(n));
        AddControl(&m_aIcons[n]);
        AddControl(&m_aHotKeys[n]);
    }
    EndLoadFromLayout();
    for (CGuiLabel* cross : {&m_LabelCross, &m_LabelCrossLeft, &m_LabelCrossRight, &m_LabelCrossUp, &m_LabelCrossDown})
        cross->SetVisible(false);
    SetFocusControl(&m_LabelStyleName, 0);
    SetLabelAlphaAtOnce(m_LabelFlash, 0.0f);
    // While the panel is inactive this only notes a pending redraw for Draw.
    RefreshSlots(1);

    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (player.Exists())
    {
        // Takes up the style stored by StartSlotStyle if a slot still holds it; otherwise, in
        // combat, slot 0 is tried. Flag 0 keeps the flash away.
        const int32_t mapped = FindSlotOfStyle(player.GetMapCurrent());
        if (mapped >= 0)
            SelectSlot(mapped, 0);
        else
        {
            // As a release of the left direction, without its switch sound.
            SetDpadMode(1);
            HandleStyleInput(-2);
            if (NoDebugPanel(GetManager()) && player.IsInCombat())
            {
                if (player.GetQuickSlot(0) == -1)
                    GetManager()->PlaySound(kGuiSoundRefused);
                else
                    SelectSlot(0, 0);
            }
        }
    }
    // Comes last because the fallback above asks for pad mode; the button setting decides the mode
    // the panel starts in.
    SetDpadMode(player.GetButtonTokenMode() == 1 ? 1 : 0);
}

CPanelFloatStyle::~CPanelFloatStyle() = default;

int32_t CPanelFloatStyle::GetDpadModeFlag()
{
    return g_nFloatStyleDpadMode;
}

void CPanelFloatStyle::HandleInputEvent(int32_t event, intptr_t value)
{
    if (GetStyleScreenPlayer().IsPlayInput())
        CGuiPanel::HandleInputEvent(event, value);
}

void CPanelFloatStyle::Update(float frameTime)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (g_nFloatStyleDpadMode == 1)
        m_lExploreDir.SetVisible(player.Exists() && !player.IsInCombat());
    // The button setting wins over a mode that the last input chose, if the two differ.
    const int32_t wanted = player.GetButtonTokenMode() == 1 ? 1 : 0;
    if (wanted != g_nFloatStyleDpadMode)
        SetDpadMode(wanted);
    CGuiPanel::Update(frameTime);
}

void CPanelFloatStyle::Draw(float frameTime)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Returning here also stops the hold and cooldown times, and leaves pending work for a later
    // draw.
    if (player.HasStatus(kStatusHidden))
        return;
    if (m_bRedrawPending != 0)
        RefreshSlots(1);
    if (m_nPendingStyleName != -1 && player.Exists())
    {
        const int32_t pending = m_nPendingStyleName;
        m_nPendingStyleName = -1;
        ShowStyleName(pending);
    }
    if (m_bHolding != 0)
        m_fHoldTime += frameTime;
    if (m_fCooldown > 0.0f)
        m_fCooldown -= frameTime;
    CGuiPanel::Draw(frameTime);
}

void CPanelFloatStyle::OnRight(CGuiControl*, intptr_t value)
{
    if (value > 0)
        DirectionInput(kRight, int32_t(value));
}

void CPanelFloatStyle::OnLeft(CGuiControl*, intptr_t value)
{
    if (value < 0)
        DirectionInput(kLeft, int32_t(value));
}

void CPanelFloatStyle::OnUp(CGuiControl*, intptr_t value)
{
    if (value > 0)
        DirectionInput(kUp, int32_t(value));
}

void CPanelFloatStyle::OnDown(CGuiControl*, intptr_t value)
{
    if (value < 0)
        DirectionInput(kDown, int32_t(value));
}

// The direction doubles as the quick slot number. A press stores the slot and, outside combat,
// highlights it; the switch waits for the release and needs combat, no debug panel and a filled
// slot.
void CPanelFloatStyle::DirectionInput(int32_t direction, int32_t value)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    SetDpadMode(1);
    if (IsChoose(value))
    {
        m_nChosenSlot = direction;
        if (player.Exists() && !player.IsInCombat())
            HighlightSlot(direction);
    }
    // Comes after the slot is stored, since a long hold opens the quick panel for that slot.
    HandleStyleInput(value);
    if (IsSwitch(value) && NoDebugPanel(GetManager()) && player.Exists() && player.IsInCombat())
    {
        if (player.GetQuickSlot(direction) == -1)
            GetManager()->PlaySound(kGuiSoundRefused);
        else
            SelectSlot(direction, 1);
    }
}

void CPanelFloatStyle::OnSlotInput(int32_t slot, int32_t value)
{
    if (value <= 0 || slot < 0 || slot >= kSlots)
        return;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    SetDpadMode(0);
    if (IsChoose(value))
    {
        m_nChosenSlot = slot;
        if (player.Exists() && !player.IsInCombat())
            HighlightSlot(slot);
    }
    HandleStyleInput(value);
    // The release acts on the slot pressed last, not on the key let go: pressing slot 2, then slot
    // 4, and releasing 2 selects slot 4.
    if (IsSwitch(value) && m_nChosenSlot >= 0 && NoDebugPanel(GetManager()) && player.Exists() &&
        player.IsInCombat())
    {
        if (player.GetQuickSlot(m_nChosenSlot) == -1)
            GetManager()->PlaySound(kGuiSoundRefused);
        else
            SelectSlot(m_nChosenSlot, 1);
    }
}

// Measures a hold across calls: a press or release resets it, a 3 starts it unless the quick panel
// is open, and Draw adds the time. The panel opens only when a further input finds the time at
// kHoldSeconds or more.
void CPanelFloatStyle::HandleStyleInput(int32_t value)
{
    if (m_nChosenSlot < 0)
        return;
    CGuiPanelManager* panels = GetManager() != nullptr ? GetManager()->GetPanelManager() : nullptr;
    if (IsChoose(value) || IsSwitch(value))
    {
        m_bHolding = 0;
        m_fHoldTime = 0.0f;
    }
    else if ((value == 3 || value == -3) && (panels == nullptr || !panels->IsPanelOpen(kPanelStyleQuick)))
        m_bHolding = 1;
    if (m_bHolding == 0 || m_fHoldTime < kHoldSeconds)
        return;
    // Reset before opening, so one hold opens the panel once.
    m_bHolding = 0;
    m_fHoldTime = 0.0f;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (panels == nullptr || !player.Exists())
        return;
    auto* quick = panels->NewPanelAs<CPanelStyleQuick>(kPanelStyleQuick);
    if (quick == nullptr)
        return;
    quick->m_nQuickSlot = m_nChosenSlot;
    quick->SelectStyle(player.GetQuickSlot(m_nChosenSlot));
    CGuiRect slot = SlotLabel(m_nChosenSlot) != nullptr ? SlotLabel(m_nChosenSlot)->GetExtent() : CGuiRect{};
    // Label extents are relative to this panel, so its origin is added: with the panel at 100, 400
    // a label at 30, 10 is passed on as 130, 410.
    slot.left += GetExtent().left;
    slot.top += GetExtent().top;
    quick->PlaceAtSlot(slot.left, slot.top, slot.width, slot.height);
}

// Outside combat a slot is only highlighted. In combat the style is started on the player first,
// then shown by SetCurrentStyle; a running cooldown drops the request.
void CPanelFloatStyle::SelectSlot(int32_t slot, int32_t flag)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (slot < 0 || slot >= kSlots || player.HasStatus(kStatusSwapped))
        return;
    if (!player.IsInCombat())
    {
        HighlightSlot(slot);
        return;
    }
    if (m_fCooldown > 0.0f)
        return;
    // Set before the chi and status tests, so a refused attempt also has to wait out the cooldown.
    m_fCooldown = kSwitchCooldown;
    const int32_t style = player.GetQuickSlot(slot);
    if (!player.HasChiForStyle(style, 1) || player.HasStatus(kStatusNoSwitch))
        return;
    StartSlotStyle(slot);
    // Choosing the current style again would be cut short in SetCurrentStyle; the force flag
    // carries it through.
    if (style == m_nCurrentStyle)
        m_bForce = 1;
    SetCurrentStyle(style, flag != 0 ? 1 : 0);
}

void CPanelFloatStyle::StartSlotStyle(int32_t slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    const int32_t style = player.GetQuickSlot(slot);
    // Stored even when the slot is empty or a status blocks the switch; the constructor reads it
    // back.
    player.SetMapCurrent(style);
    if (style != -1 && !player.HasStatus(kStatusSwapped) && !player.HasStatus(kStatusHidden))
        player.StartStyleSwitch(style, 0, 1);
}

void CPanelFloatStyle::SetCurrentStyle(int32_t styleId, int32_t flag)
{
    // The same style without force does nothing for flag 0; with another flag the name, highlight
    // and sound are repeated but not the flash, as flag becomes 0.
    if (m_bForce == 0 && styleId == m_nCurrentStyle)
    {
        if (flag == 0)
            return;
        flag = 0;
    }
    m_bForce = 0;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Must run before m_nCurrentStyle changes, because ShowStyleName fades the name in only for a
    // style that differs from it.
    ShowStyleName(styleId);
    const int32_t slot = FindSlotOfStyle(styleId);
    if (m_nCurrentStyle != -1 && flag != 0 && player.IsInCombat())
        FlashSlot(slot);
    HighlightSlot(slot);
    m_nCurrentStyle = styleId;
    if (player.Exists() && !player.IsSwitchSoundSilenced())
        player.PlayStyleSwitch(styleId, flag != 0 && player.IsInCombat());
}

void CPanelFloatStyle::PokeLeft()
{
    OnLeft(nullptr, 0);
}

void CPanelFloatStyle::ShowStyleName(int32_t styleId)
{
    m_LabelStyleName.GetText().SetText(CQorString());
    CGuiEventScheduler& fades = m_LabelStyleName.GetScheduler();
    const float alpha = LabelAlphaOf(m_LabelStyleName);
    if (styleId == -1)
    {
        fades.AddAlphaFade(alpha, 0.0f, 0.05f, 0.25f, 0.0f, 0);
        return;
    }
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (!player.Exists())
    {
        m_nPendingStyleName = styleId;
        return;
    }
    if (const CStyleDescriptor* style = stylescreens::FindPlayerStyle(player, styleId))
        m_LabelStyleName.GetText().SetStrRef(style->m_nNameRef);
    // The name grows upwards from the label's bottom edge.
    CGuiRect rect = m_LabelStyleName.GetExtent();
    // Example: top 400 and height 20 put the bottom at 420; a new height of 36 moves the top to
    // 384.
    const int32_t bottom = rect.top + rect.height;
    rect.height = m_LabelStyleName.GetText().GetTextHeight(rect.width) +
                  m_LabelStyleName.GetBorder().GetProps().GetDimension() / 2;
    rect.top = bottom - rect.height;
    m_LabelStyleName.SetExtent(rect);
    if (styleId != m_nCurrentStyle)
    {
        // Fades in over 0.15 s; a second fade starting at 5 s takes 0.25 s, so the name is gone at
        // 5.25 s.
        fades.AddAlphaFade(alpha, 1.0f, 0.05f, 0.15f, 0.0f, 0);
        fades.AddAlphaFade(1.0f, 0.0f, 0.05f, 0.25f, 5.0f, 1);
    }
}

// A slot of -1 clears the highlight: in number mode no digit matches, in pad mode the plain cross
// remains, and the shown name is left alone.
void CPanelFloatStyle::HighlightSlot(int32_t slot)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (g_nFloatStyleDpadMode == 1)
    {
        if (player.IsInCombat())
            ShowDpadChoice(slot);
        else
            ShowDpadExplore(slot);
        return;
    }
    if (slot >= 0)
        ShowStyleName(player.GetQuickSlot(slot));
    for (int32_t n = 0; n < kSlots; ++n)
        m_aHotKeys[n].GetText().SetColour(n == slot ? kChosenNumber : kOtherNumber);
}

CGuiLabel* CPanelFloatStyle::CrossLabel(int32_t direction)
{
    switch (direction)
    {
    case kLeft:
        return &m_LabelCrossLeft;
    case kRight:
        return &m_LabelCrossRight;
    case kUp:
        return &m_LabelCrossUp;
    case kDown:
        return &m_LabelCrossDown;
    default:
        return &m_LabelCross;
    }
}

void CPanelFloatStyle::ShowDpadChoice(int32_t direction)
{
    CGuiLabel* shown = CrossLabel(direction);
    for (CGuiLabel* cross : {&m_LabelCross, &m_LabelCrossLeft, &m_LabelCrossRight, &m_LabelCrossUp, &m_LabelCrossDown})
        SetLabelAlphaAtOnce(*cross, cross == shown ? m_fSelectorAlpha : 0.0f);
    if (direction >= 0 && direction < kSlots)
        ShowStyleName(GetStyleScreenPlayer().GetQuickSlot(direction));
}

void CPanelFloatStyle::ShowDpadExplore(int32_t direction)
{
    m_LabelCross.SetVisible(true);
    SetExploreArrow(direction);
    if (direction >= 0 && direction < kSlots)
        ShowStyleName(GetStyleScreenPlayer().GetQuickSlot(direction));
}

void CPanelFloatStyle::SetExploreArrow(int32_t direction)
{
    // Up and no direction stay at 0; the angle grows by 90 through left, down and right.
    float degrees = 0.0f;
    if (direction == kLeft)
        degrees = 90.0f;
    else if (direction == kRight)
        degrees = 270.0f;
    else if (direction == kDown)
        degrees = 180.0f;
    m_fExploreArrowRotation = degrees;
}

CGuiLabel* CPanelFloatStyle::SlotLabel(int32_t slot)
{
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    if (g_nFloatStyleDpadMode == 1)
    {
        // The order must match the direction numbers, since callers pass either as the slot; pad
        // mode has no label for slots 4 and up.
        CGuiLabel* directions[4] = {&m_LabelLeft, &m_LabelRight, &m_LabelUp, &m_LabelDown};
        return slot < 4 ? directions[slot] : nullptr;
    }
    return &m_aIcons[slot];
}

// A copy of the slot's picture grows and fades over it, so the slot itself is untouched. A label
// at 100, 50 of 32 by 32 grows to 84, 34 and 64 by 64. A style without a slot gives -1, hence no
// label and no flash.
void CPanelFloatStyle::FlashSlot(int32_t slot)
{
    CGuiLabel* label = SlotLabel(slot);
    if (!IsActive() || label == nullptr)
        return;
    const CGuiRect from = label->GetExtent();
    const CGuiRect to{from.left - kFlashGrowth, from.top - kFlashGrowth, from.width + 2 * kFlashGrowth,
                      from.height + 2 * kFlashGrowth};
    CQorString image;
    label->GetBorder().GetProps().m_Fill.CopyToString(image);
    m_LabelFlash.SetExtent(from);
    m_LabelFlash.GetBorder().GetProps().SetFillImage(image.CStr());
    m_LabelFlash.GetScheduler().AddExtentMove(from, to, kFlashSeconds, 0.0f, 0);
    m_LabelFlash.GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, kFlashSeconds, 0.0f, 0);
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    CGuiPanelManager* panels = GetManager() != nullptr ? GetManager()->GetPanelManager() : nullptr;
    if (panels == nullptr || player.GetChapter() > 1 || player.GetStyleFlashOption() < 1)
        return;
    if (auto* flash = panels->NewPanelAs<CPanelStyleFlash>(kPanelStyleFlash))
        flash->Start(image.CStr(), to.left + GetExtent().left, to.top + GetExtent().top, to.width, to.height);
}

void CPanelFloatStyle::RefreshSlots(int32_t flag)
{
    if (!IsActive())
    {
        m_bRedrawPending = 1;
        return;
    }
    m_bRedrawPending = 0;
    if (GetStyleScreenPlayer().Exists())
    {
        // Clears the old highlight first; UpdateSlotImage then sets it on the matching slot.
        HighlightSlot(-1);
        for (int32_t slot = 0; slot < kSlots; ++slot)
            UpdateSlotImage(slot);
        for (int32_t slot = 0; slot < 4; ++slot)
            UpdateSlotImage(slot);
    }
    // Makes the next SetCurrentStyle go through even for the style already current.
    m_bForce = 1;
}

void CPanelFloatStyle::UpdateSlotImage(int32_t slot)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    CGuiLabel* label = SlotLabel(slot);
    const bool tenSlots = g_nFloatStyleDpadMode != 1;
    if (label == nullptr)
        return;
    const int32_t styleId = player.GetQuickSlot(slot);
    const CStyleDescriptor* style = stylescreens::FindPlayerStyle(player, styleId);
    if (styleId == -1 || style == nullptr)
    {
        label->SetVisible(false);
        if (tenSlots)
            m_aHotKeys[slot].SetVisible(false);
        label->GetBorder().GetProps().SetFillImage("");
        return;
    }
    // Must precede IsStyleLocked, which reads these two costs.
    m_aFocusNeeded[slot] = player.GetStyleCostCondition(styleId, 2);
    m_aChiNeeded[slot] = player.GetStyleCostCondition(styleId, 1);
    label->SetVisible(true);
    if (tenSlots)
        m_aHotKeys[slot].SetVisible(true);
    // A locked style uses the icon name with d added, so an icon named abc becomes abcd.
    CQorString image = style->m_sIconRef;
    if (IsStyleLocked(slot))
        image += CQorString("d");
    label->GetBorder().GetProps().SetFillImage(image.CStr());
    const bool inCombat = player.IsInCombat();
    if ((inCombat && styleId == m_nCurrentStyle) || (!inCombat && slot == m_nChosenSlot))
        HighlightSlot(slot);
}

bool CPanelFloatStyle::IsStyleLocked(int32_t slot) const
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Only whole points count: 19.8 chi is 19 and does not pay a cost of 20.
    return std::trunc(player.GetChi()) < float(m_aChiNeeded[slot]) ||
           std::trunc(player.GetFocus()) < float(m_aFocusNeeded[slot]);
}

// Called when a bar changed, but redraws only if a lock flips. With a cost of 20, chi falling from
// 25 to 18 redraws and from 18 to 15 does not. The states are stored for each slot before the one
// refresh.
void CPanelFloatStyle::OnStatsChanged()
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    const float chi = player.GetChi();
    const float focus = player.GetFocus();
    bool changed = false;
    for (int32_t n = 0; n < kSlots; ++n)
    {
        const int32_t chiLocked = chi >= float(m_aChiNeeded[n]) ? 0 : 1;
        const int32_t focusLocked = focus >= float(m_aFocusNeeded[n]) ? 0 : 1;
        changed = changed || chiLocked != m_aChiLocked[n] || focusLocked != m_aFocusLocked[n];
        m_aChiLocked[n] = chiLocked;
        m_aFocusLocked[n] = focusLocked;
    }
    if (changed)
        RefreshSlots(1);
}

void CPanelFloatStyle::SetDpadMode(int32_t flag)
{
    // Without a controller the mode stays 0 whatever is asked. It is set before the refresh
    // because SlotLabel picks its labels by it.
    g_nFloatStyleDpadMode = GetStyleScreenPlayer().GetControllerFlag() == 0 ? 0 : flag;
    const bool dpad = g_nFloatStyleDpadMode == 1;
    for (int32_t n = 0; n < kSlots; ++n)
    {
        m_aIcons[n].SetVisible(!dpad);
        m_aHotKeys[n].SetVisible(!dpad);
    }
    // Nothing is shown here for pad mode; RefreshSlots does that for the direction labels of
    // filled slots.
    if (!dpad)
    {
        for (CGuiLabel* label : {&m_LabelCross, &m_LabelCrossLeft, &m_LabelCrossRight, &m_LabelCrossUp,
                                 &m_LabelCrossDown, &m_LabelLeft, &m_LabelRight, &m_LabelUp, &m_LabelDown,
                                 &m_lExploreDir})
            label->SetVisible(false);
    }
    RefreshSlots(1);
}

void CPanelFloatStyle::SetShown(int32_t flag)
{
    m_LabelStyleName.SetVisible(flag != 0);
}

int32_t CPanelFloatStyle::GetNameTop() const
{
    if (IsActive() && m_LabelStyleName.IsVisible())
        return m_LabelStyleName.GetExtent().top;
    return 480;
}

void CPanelFloatStyle::SetImprovisedWeapon(int32_t flag)
{
    if (flag == 0)
        SetAlpha(1.0f);
    else if (flag == 1)
    {
        SetAlpha(0.5f);
        // SetAlpha dims the name too, so it is brought back to full afterwards. Flags other than 0
        // and 1 change nothing.
        SetLabelAlphaAtOnce(m_LabelStyleName, 1.0f);
    }
}

void CPanelFloatStyle::SetAlpha(float alpha)
{
    // Kept for ShowDpadChoice, which applies it to later cross changes.
    m_fSelectorAlpha = alpha;
    if (g_nFloatStyleDpadMode == 1)
    {
        for (CGuiLabel* label : {&m_LabelCross, &m_LabelCrossLeft, &m_LabelCrossRight, &m_LabelCrossUp,
                                 &m_LabelCrossDown, &m_LabelLeft, &m_LabelRight, &m_LabelUp, &m_LabelDown})
            label->GetScheduler().AddAlphaFade(alpha, alpha, 1.0f, 0.0f, 0.0f, 0);
    }
    else
    {
        for (int32_t n = 0; n < kSlots; ++n)
        {
            m_aIcons[n].GetScheduler().AddAlphaFade(alpha, alpha, 1.0f, 0.0f, 0.0f, 0);
            m_aHotKeys[n].GetScheduler().AddAlphaFade(alpha, alpha, 1.0f, 0.0f, 0.0f, 0);
        }
    }
    SetLabelAlphaAtOnce(m_LabelStyleName, alpha);
    // The crosses were just given one alpha alike, so the highlight is applied again to pick out
    // the current style's slot.
    HighlightSlot(FindSlotOfStyle(m_nCurrentStyle));
}

int32_t CPanelFloatStyle::FindSlotOfStyle(int32_t styleId) const
{
    // Without this test an empty slot, which also holds -1, would be found.
    if (styleId == -1)
        return -1;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // A style held by two slots is reported at the lower one.
    for (int32_t n = 0; n < kSlots; ++n)
        if (player.GetQuickSlot(n) == styleId)
            return n;
    return -1;
}
