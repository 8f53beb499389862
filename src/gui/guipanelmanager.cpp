/*
 * Keeps at most one open panel for each type number and runs the steps tied to opening and closing
 * it. NewPanel fills the type's entry, adds the panel to the manager's list and applies the
 * table's steps; DeletePanel lets the panel prepare, closes it and empties the entry, but does not
 * free the object. Panels outside the table hang on holder slots or on their own pointers, and
 * SetHolder frees what it replaces. Two bit masks record why the HUD and the floaties are hidden,
 * so one reason can end while another lasts.
 */
#include "gui/guipanelmanager.h"

#include "gui/floaty.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guipanel.h"
#include "gui/panelchapnarration.h"
#include "gui/panelcurselobj.h"
#include "gui/panelfactory.h"
#include "gui/panelscreenfade.h"
#include "objects/gameobjectservices.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "world/area.h"
#include "world/room.h"

namespace
{
void AssertUnhandledDelete()
{
    QorAssert(__LINE__, "cpanelmain", "Unhandled Delete Panel in the case statement");
}
} // namespace

CGuiPanelManager::CGuiPanelManager()
{
    m_nScreenWidth = 640;
    m_nScreenHeight = 480;
}

// The fade and target panels have derived pointer types, which DeleteHeld's CGuiPanel*& cannot
// bind to. Each therefore goes through a local copy, and its member has to be cleared by hand
// first.
CGuiPanelManager::~CGuiPanelManager()
{
    if (m_pFadePanel)
    {
        CGuiPanel* fade = m_pFadePanel;
        m_pFadePanel = nullptr;
        DeleteHeld(fade);
    }
    for (CGuiPanel*& holder : m_apHolders)
        DeleteHeld(holder);
    if (m_pCurSelObjPanel)
    {
        CGuiPanel* panel = m_pCurSelObjPanel;
        m_pCurSelObjPanel = nullptr;
        DeleteHeld(panel);
    }
    for (CGuiPanel*& panel : m_apTypes)
        DeleteHeld(panel);
    m_pFadeInputRequest.reset();
    if (m_pRoomCopy)
    {
        m_pRoomCopy->ClearResources();
        m_pRoomCopy.reset();
    }
}

// The slot is emptied before the panel is removed and deleted, so code that runs during either
// step finds no pointer to a dying panel there. A null slot is left as it is.
void CGuiPanelManager::DeleteHeld(CGuiPanel*& panel)
{
    if (!panel)
        return;
    CGuiPanel* doomed = panel;
    panel = nullptr;
    RemovePanel(doomed);
    delete doomed;
}

CGuiPanel* CGuiPanelManager::GetPanel(int32_t type) const
{
    return IsPanelTableType(type) ? m_apTypes[type] : nullptr;
}

// Searches from entry 1, which leaves 0 free to mean that no entry holds the panel. A panel that
// DeletePanel has closed also answers 0, even while it still waits in the manager's list.
int32_t CGuiPanelManager::GetPanelType(const CGuiPanel* panel) const
{
    if (!panel)
        return 0;
    for (int32_t type = 1; type < kPanelTypeLast; ++type)
        if (m_apTypes[type] == panel)
            return type;
    return 0;
}

// A second call for an open type returns the existing panel; its flag is ignored and neither the
// table's steps nor OnOpen run again. The result is null for an unhandled type, for a type with
// nothing to build and when the factory makes no panel, so callers must test it.
CGuiPanel* CGuiPanelManager::NewPanel(int32_t type, int32_t flag)
{
    if (CGuiPanel* open = GetPanel(type))
    {
        open->m_fAutoCloseTime = 0.0f;
        return open;
    }
    const CPanelTypeInfo& info = GetPanelTypeInfo(type);
    if (info.steps & CPanelTypeInfo::kUnhandled)
    {
        QorAssert(__LINE__, "cpanelmain", "Unhandled New Panel in the case statement");
        return nullptr;
    }
    if (!IsPanelTableType(type) || (info.steps & CPanelTypeInfo::kNothing))
        return nullptr;
    // The cursor steps come before the factory call, so they have taken effect even when the
    // factory then returns null.
    if (info.steps & CPanelTypeInfo::kShowCursor)
        ShowGuiCursor();
    if (info.steps & CPanelTypeInfo::kHideCursor)
        HideGuiCursor();
    CGuiPanel* panel = GetPanelFactory().CreatePanel(this, type, flag);
    if (!panel)
        return nullptr;
    panel->SetManager(this);
    // The entry is filled before AddPanel and the steps below, so whatever they trigger can
    // already find the panel by its type.
    m_apTypes[type] = panel;
    if (type == kPanelPlayerStatus)
        panel->SetExtent({15, 120, 100, 500});
    // This type gets its GUI input before AddPanel and the others after it. The later test leaves
    // it out so that the table's step does not set it a second time.
    if (type == kPanelMiniGameSpecialSelect)
        panel->SetGuiInput(1);
    AddPanel(panel, (info.steps & CPanelTypeInfo::kModal) ? kModal : 0, true);
    if ((info.steps & CPanelTypeInfo::kGuiInput) && type != kPanelMiniGameSpecialSelect)
        panel->SetGuiInput(1);
    if (info.steps & CPanelTypeInfo::kCoversScreen)
        panel->SetCoversScreen(1);
    if (info.steps & CPanelTypeInfo::kNoInputWhenInactive)
        panel->m_bInputWhenInactive = 0;
    CGuiPanel* pauseBanner = GetPanel(kPanelPauseBanner);
    switch (type)
    {
    case kPanelOptions:
        if (pauseBanner)
        {
            pauseBanner->m_bInputWhenInactive = 0;
            pauseBanner->SetActive(false);
        }
        break;
    case kPanelInGameTabs:
        // Zero means hide in both calls. DeletePanel makes the opposite calls with the same reason
        // bit, so the two places must change together.
        SetHudHidden(0, kHudHiddenByTabs);
        ShowFloaties(0, kHudHiddenByTabs);
        if (pauseBanner)
            pauseBanner->SetActive(false);
        break;
    case kPanelPauseBanner:
        // The banner never puts the input layer into the GUI state.
        panel->SetGuiInput(0);
        break;
    case kPanelLoadingScreen:
        // Replaces what the kCoversScreen step set above: flag 0 covers the screen, any other
        // value leaves it uncovered.
        panel->SetCoversScreen(flag == 0 ? 1 : 0);
        break;
    default:
        break;
    }
    // The panel may have been closed by its own steps; its entry says whether it is still the type's.
    if (m_apTypes[type] != panel)
        return GetPanel(type);
    IGuiHost* host = GetGuiHost();
    if (host && host->GetPanelTutorialFlag())
    {
        uint32_t tutorial = info.tutorialId;
        // The table's tutorial is replaced for this type: the condition is unspent points and no
        // combat together, and if either fails the id is 0.
        if (type == kPanelCharRecord)
            tutorial = host->PlayerHasUnspentPoints() && !host->IsPlayerInCombatMode() ? 125344 : 0;
        else if (type == kPanelAmuletInventory)
        {
            // By the amulet the player wears: the first and fourth share their tutorial.
            static constexpr uint32_t kAmuletTutorials[] = {0, 71426, 117370, 19536, 71426};
            const int32_t amulet = host->GetPlayerAmuletValue();
            // An amulet value of 2 picks 117370, while -1 or 5 falls outside the five entries and
            // gives 0.
            tutorial = amulet >= 0 && amulet < 5 ? kAmuletTutorials[amulet] : 0;
        }
        panel->m_nTutorialId = tutorial;
    }
    // OnOpen runs last, when the entry, the input state and the tutorial id are already in place
    // for it to read.
    panel->OnOpen();
    return panel;
}

// A number outside the accepted range, or type 15, asserts; an accepted type with no open panel
// returns quietly.
void CGuiPanelManager::DeletePanel(int32_t type)
{
    if (type < 1 || type > kPanelTypeLast || type == 15)
    {
        AssertUnhandledDelete();
        return;
    }
    CGuiPanel* panel = GetPanel(type);
    if (!panel)
        return;
    panel->BeforeDelete();
    // The panel's own steps may have closed it already.
    panel = GetPanel(type);
    if (!panel)
        return;
    // The entry stays filled while Close runs. Once it is emptied, NewPanel can build a fresh
    // panel of this type although the old object has not been deleted yet.
    panel->Close((GetPanelTypeInfo(type).steps & CPanelTypeInfo::kCloseAtDraw) != 0);
    m_apTypes[type] = nullptr;
    if (type == kPanelInGameTabs)
    {
        // Takes back only the tabs' own reason; the HUD and floaties stay hidden if another reason
        // is still set in their masks.
        SetHudHidden(1, kHudHiddenByTabs);
        ShowFloaties(1, kHudHiddenByTabs);
        if (CGuiPanel* pauseBanner = GetPanel(kPanelPauseBanner))
            pauseBanner->SetActive(true);
    }
}

void CGuiPanelManager::ClosePanel(CGuiPanel* panel)
{
    // A panel no entry holds reaches DeletePanel (0), which only asserts.
    DeletePanel(GetPanelType(panel));
}

void CGuiPanelManager::OnInputEvent(int32_t event, int32_t value)
{
    IGuiHost* host = GetGuiHost();
    if (host && value > 0 && (event == 0 || event == 2 || event == 11) && host->GetCutsceneCount() > 0)
        host->SkipCutscene();
}

// Reasons add up as bits: tabs (1) and store (4) give mask 5, and removing the tabs leaves 4, so
// the HUD stays hidden until the store's reason goes too.
void CGuiPanelManager::SetHudHidden(int32_t show, uint32_t reasons)
{
    m_nHudHiddenMask = show == 0 ? (m_nHudHiddenMask | reasons) : (m_nHudHiddenMask & ~reasons);
    // The application's reason on its own (mask 32) does not count as hidden here, but tabs plus
    // application (33) does. The area transition and the mini map are stricter and need a mask of
    // 0.
    const bool hidden = m_nHudHiddenMask != 0 && m_nHudHiddenMask != kHudHiddenByApp;
    auto set = [](CGuiPanel* panel, bool active)
    {
        if (panel)
            panel->SetActive(active);
    };
    set(GetPanel(kPanelFloatingCombat), !hidden);
    if (CGuiPanel* floatStyle = m_apHolders[kHolderFloatStyle])
    {
        floatStyle->SetActive(!hidden);
        if (!hidden)
            floatStyle->GetScheduler().AddAlphaFade(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0);
        // This last call decides the selector's state: it ends up active only when the mask is
        // exactly 32, whatever the call above set.
        floatStyle->SetActive(m_nHudHiddenMask == kHudHiddenByApp);
    }
    set(GetPanel(kPanelAreaTransition), m_nHudHiddenMask == 0);
    set(m_pCurSelObjPanel, !hidden);
    set(GetPanel(kPanelMiniMap), m_nHudHiddenMask == 0);
    for (int32_t type : {kPanelHenchman, kPanelImprovWeapon, kPanelPlayerStatus, kPanelTextTwoImage, kPanelTutorial})
        set(GetPanel(type), !hidden);
}

void CGuiPanelManager::ShowFloaties(int32_t show, uint32_t reasons)
{
    m_nFloatiesHiddenMask = show ? (m_nFloatiesHiddenMask & ~reasons) : (m_nFloatiesHiddenMask | reasons);
    // The floaty lists keep the process-wide mask that every hider shares.
    ::ShowFloaties(show, reasons);
}

void CGuiPanelManager::SetHelpText(const CQorString& text)
{
    // The reference is recorded even when no help bar is open; the cast of a null panel then gives
    // null and the text goes nowhere.
    m_nHelpStrRef = -1;
    if (auto* help = dynamic_cast<IGuiHelpText*>(GetPanel(kPanelHelpBar)))
        help->SetText(text);
}

void CGuiPanelManager::SetHelpStrRef(int32_t strRef)
{
    m_nHelpStrRef = strRef;
    if (auto* help = dynamic_cast<IGuiHelpText*>(GetPanel(kPanelHelpBar)))
        help->SetStrRef(strRef);
}

// The first call builds the modal panel and takes the input token. A call during a fade reuses
// both and just hands StartFade the new values.
void CGuiPanelManager::StartScreenFade(int32_t fadeIn, float delay, float duration, float red, float green,
                                       float blue)
{
    if (!m_pFadePanel)
    {
        m_pFadePanel = new CPanelScreenFade(this);
        AddPanel(m_pFadePanel, kModal, true);
        if (!m_pFadeInputRequest)
            m_pFadeInputRequest = RequestGuiInputToken();
    }
    m_pFadePanel->StartFade(fadeIn, delay, duration, red, green, blue);
}

// Having no fade panel counts as done, so code waiting on this does not hang when no fade was
// started or it has been ended.
bool CGuiPanelManager::IsScreenFadeDone() const
{
    return !m_pFadePanel || m_pFadePanel->IsDone();
}

void CGuiPanelManager::EndScreenFade()
{
    if (!m_pFadePanel)
        return;
    // The panel is closed, not deleted, and the pointer is dropped at once, so the next
    // StartScreenFade builds a new panel and requests the input again.
    m_pFadePanel->Close(false);
    m_pFadePanel = nullptr;
    m_pFadeInputRequest.reset();
    if (IGuiHost* host = GetGuiHost())
        host->ResetIdleTimer();
}

// Tabs that are already open are kept and only their selection changes. Without a host the combat
// test is skipped and the tabs open.
void CGuiPanelManager::OpenInGameTab(const CQorString& destination)
{
    if (IGuiHost* host = GetGuiHost(); host && host->IsPlayerInCombatMode())
        return;
    NewPanel(kPanelInGameTabs, 0);
    if (CGuiPanel* tabs = GetPanel(kPanelInGameTabs))
        tabs->SelectTabByKey(kPanelWorldMap, destination);
}

void CGuiPanelManager::ShowChapterNarrationPage(const CNarrationPage& page)
{
    if (auto* open = dynamic_cast<CPanelChapNarration*>(m_apHolders[kHolderNarration]))
    {
        open->QueuePage(page);
        return;
    }
    auto* panel = new CPanelChapNarration(this, page.m_Layout);
    // The holder is filled before the page is shown, so the next page finds the panel and is
    // queued. The panel keeps the layout of the page that opened it.
    SetHolder(kHolderNarration, panel);
    AddPanel(panel, kModal, true);
    panel->SetGuiInput(1);
    panel->ShowPage(page);
}

// Without a camera view nothing changes. Without a player or a room under the player, an earlier
// copy is kept and just its position and view values are refreshed.
void CGuiPanelManager::AttachPlayerRoom()
{
    CArea* area = GameObjectServices::GetActiveArea();
    ICamera* view = area ? area->GetProviderCamera() : nullptr;
    if (!view)
        return;
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        if (CRoom* room = area->GetRoomAtPoint(player->GetPosition(), nullptr, nullptr))
        {
            if (!m_pRoomCopy)
                m_pRoomCopy = std::make_unique<CRoom>();
            m_pRoomCopy->CopyFrom(*room);
        }
    }
    if (m_pRoomCopy)
    {
        m_pRoomCopy->m_vPosition = view->GetPosition();
        m_pRoomCopy->m_afViewValues[0] = view->GetFieldOfView();
        m_pRoomCopy->m_afViewValues[1] = view->GetFarDistance();
    }
}

void CGuiPanelManager::DetachPlayerRoom()
{
    CArea* area = GameObjectServices::GetActiveArea();
    if (m_bInGame && area && area->IsArtFileLoaded())
    {
        area->ReloadArtFileGrass();
        // UpdateRoom reads the copy, so this must come before the copy is cleared and freed below.
        area->UpdateRoom(nullptr, m_pRoomCopy.get(), 0);
    }
    if (m_pRoomCopy)
    {
        // The copy's colour ramp is its original's: clearing it first leaves that effect alone.
        m_pRoomCopy->ClearResources();
        m_pRoomCopy.reset();
    }
}

void CGuiPanelManager::CreateCurSelObjPanel()
{
    if (m_pCurSelObjPanel)
    {
        CGuiPanel* old = m_pCurSelObjPanel;
        m_pCurSelObjPanel = nullptr;
        DeleteHeld(old);
    }
    m_pCurSelObjPanel = new CPanelCurSelObj(this);
    AddPanel(m_pCurSelObjPanel, 0, true);
}

void CGuiPanelManager::SetHolder(EHolder holder, CGuiPanel* panel)
{
    // Storing the held panel again must return here, since DeleteHeld would otherwise free the
    // very panel about to be stored.
    if (m_apHolders[holder] == panel)
        return;
    DeleteHeld(m_apHolders[holder]);
    m_apHolders[holder] = panel;
}

CGuiPanel* CGuiPanelManager::OpenScoreBoard(int32_t board)
{
    // The new panel is made before SetHolder deletes the old one, so a failed creation leaves the
    // held board in place. CreateFlightHud and OpenStyleLevelUp keep the same order.
    CGuiPanel* panel = GetPanelFactory().CreateHeldPanel(this, kHolderScoreBoard, board);
    if (panel == nullptr)
        return nullptr;
    SetHolder(kHolderScoreBoard, panel);
    AddPanel(panel, kModal, true);
    panel->SetActive(true);
    return panel;
}

CGuiPanel* CGuiPanelManager::CreateFlightHud()
{
    CGuiPanel* panel = GetPanelFactory().CreateHeldPanel(this, kHolderMinigame, 0);
    if (panel == nullptr)
        return nullptr;
    SetHolder(kHolderMinigame, panel);
    AddPanel(panel, 0, true);
    panel->SetActive(true);
    return panel;
}

CGuiPanel* CGuiPanelManager::OpenStyleLevelUp(CStyleDescriptor* style)
{
    // The factory's last argument is a plain integer, a board number for the score board; here it
    // carries the style's pointer.
    CGuiPanel* panel =
        GetPanelFactory().CreateHeldPanel(this, kHolderStyleLevelUp, reinterpret_cast<intptr_t>(style));
    if (panel == nullptr)
        return nullptr;
    SetHolder(kHolderStyleLevelUp, panel);
    AddPanel(panel, kModal, true);
    panel->SetGuiInput(1);
    panel->SetActive(panel->IsVisible());
    return panel;
}

void CGuiPanelManager::DestroyPanels()
{
    // kHolderNarration is absent from this list, which is what lets the narration panel outlive
    // the teardown.
    for (EHolder holder : {kHolderKeyboard, kHolderStyleScreen, kHolderFloatStyle, kHolderStyleLevelUp,
                           kHolderScoreBoard, kHolderDebug, kHolderMessageLog, kHolderMinigame, kHolderSplash})
        DeleteHeld(m_apHolders[holder]);
    if (m_pCurSelObjPanel)
    {
        CGuiPanel* panel = m_pCurSelObjPanel;
        m_pCurSelObjPanel = nullptr;
        DeleteHeld(panel);
    }
    // The loading screen stays up; panels no entry holds (the fade, the narration) stay too.
    for (size_t i = 0; i < m_aPanels.size();)
    {
        CGuiPanel* panel = m_aPanels[i];
        const int32_t type = GetPanelType(panel);
        if (type == 0 || type == kPanelLoadingScreen)
        {
            ++i;
            continue;
        }
        // The index does not advance after a removal, relying on RemovePanel to take the panel out
        // of the list. ClosePanel still works afterwards because it looks in the type entries, not
        // in the list.
        RemovePanel(panel);
        ClosePanel(panel);
        // Cleared again here because DeletePanel returns before doing so for type 15, and the
        // entry must not outlive the delete below.
        m_apTypes[type] = nullptr;
        delete panel;
    }
    // Panels already closing (entry emptied, waiting for a closing pass) go with the rest of the table's.
    for (size_t i = 0; i < m_aPanels.size();)
    {
        CGuiPanel* panel = m_aPanels[i];
        // The fade and the narration are excluded even when closing: their pointers are still
        // held, and freeing them here would leave those pointers dangling.
        if (panel && panel->GetCloseState() == 2 && panel != m_pFadePanel &&
            panel != m_apHolders[kHolderNarration] && GetPanelType(panel) == 0)
        {
            RemovePanel(panel);
            delete panel;
            continue;
        }
        ++i;
    }
}
