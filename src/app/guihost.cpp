/*
 * Answers the GUI framework's questions and requests by forwarding them to the application object,
 * its campaign, options, script machine and panel manager. One static object serves as both host
 * and input sink, and InstallGuiHost registers it together with the renderer's drawing back end.
 * The object caches no pointer to the game: methods that need it read g_pAppBase at the time of
 * the call and answer 0 or false, or do nothing, while a part is absent. MakeGuiInput works apart
 * from that object and fills the input record from the control table first, then the mouse, then
 * the keyboard.
 */
#include "app/guihost.h"

#include "app/appbase.h"
#include "app/campaign.h"
#include "app/appglobals.h"
#include "app/appservices.h"
#include "app/gameoptions.h"
#include "app/input/devicemapping.h"
#include "app/input/xbinput.h"
#include "app/inputstaterequest.h"
#include "creatures/playercreature.h"
#include "gui/guidrawrenderer.h"
#include "gui/guihost.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "script/virtualmachine.h"
#include "story/tutoriallist.h"

namespace
{
// DirectInput key codes the GUI reads.
constexpr int kKeyPageUp = 201;
constexpr int kKeyPageDown = 209;
constexpr int kGuiKeyLeftShift = 42;
constexpr int kGuiKeyRightShift = 54;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeyRightCtrl = 157;
constexpr int kGuiKeyLeftAlt = 56;
constexpr int kKeyRightAlt = 184;

// Ties a T to the lifetime of a GUI token: the T is built with the token and ends with it, so the
// GUI keeps an input-state request or a pause just as long as it keeps the pointer.
template <class T> class CHostToken : public CGuiHostToken
{
public:
    template <class... A> explicit CHostToken(A... args) : m_Token(args...) {}

private:
    T m_Token;
};

// A menu panel's use of the in-game menu resources, given back with the token.
class CMenuResourcesToken : public CGuiMenuResourcesToken
{
public:
    explicit CMenuResourcesToken(int32_t mode) { m_Resources.Acquire(mode); }
    // Can be called while the token lives on; m_Resources itself stays until the token is
    // destroyed.
    void UnloadArchive() override { m_Resources.UnloadArchive(); }

private:
    CInGameMenuResources m_Resources;
};

// Null without an application object as well as without a panel manager, so callers test one
// pointer instead of two.
CGuiPanelManager* HostPanels()
{
    return g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
}

// Null without an application or a campaign; callers treat that as no player and answer false or
// 0.
CPlayerCreature* Player()
{
    return g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
}

class CAppGuiHost : public IGuiHost, public IGuiInputSink
{
public:
    // ---- IGuiHost
    std::unique_ptr<CGuiHostToken> RequestGuiInputState() override
    {
        // The cast passes a temporary int32_t, because make_unique takes its arguments by
        // reference and would otherwise bind to kGui itself.
        return std::make_unique<CHostToken<CInputStateRequest>>(int32_t(CInputStateRequest::kGui));
    }
    std::unique_ptr<CGuiHostToken> HoldPause() override { return std::make_unique<CHostToken<CScopedPause>>(); }
    void ResetIdleTimer() override
    {
        if (g_pAppBase)
            g_pAppBase->ResetIdleTimer();
    }
    int32_t GetCutsceneCount() override
    {
        return g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetCutsceneDepth() : 0;
    }
    void SkipCutscene() override
    {
        if (g_pAppBase && g_pAppBase->m_pCampaign)
            g_pAppBase->m_pCampaign->SkipCutscene();
    }
    int32_t GetPanelTutorialFlag() override
    {
        return g_pAppBase && g_pAppBase->m_pOptions ? g_pAppBase->m_pOptions->m_bPanelFlag : 0;
    }
    // The option bits carry the hint's category in their top byte.
    void ShowTutorialPopup(uint32_t optionBits, uint32_t tutorialId) override
    {
        ::ShowTutorialPopup(nullptr, optionBits >> 24, tutorialId, CQorString(), kInvalidObjectId);
    }
    void RunScript(const char* name) override
    {
        if (g_pAppBase && g_pAppBase->m_pVirtualMachine)
            g_pAppBase->m_pVirtualMachine->RunScript(name, 0xFFFFFFFFu, 0);
    }
    bool IsPlayerInCombatMode() override { return g_pAppBase && g_pAppBase->IsPlayerInCombatMode(); }
    bool IsPlayerPolymorphed() override { return Player() && Player()->m_bPolymorphed; }
    bool PlayerHasUnspentPoints() override { return Player() && Player()->m_nUnassignedPts > 0; }
    int32_t GetSavedInGameTab() override { return m_nInGameTab; }
    void SetSavedInGameTab(int32_t tab) override { m_nInGameTab = tab; }
    void UpdateHeartbeat() override
    {
        if (CPlayerCreature* player = Player())
            player->UpdateHeartbeat();
    }
    void StopHeartbeat() override
    {
        if (CPlayerCreature* player = Player())
            player->StopHeartbeat();
    }
    std::unique_ptr<CGuiMenuResourcesToken> AcquireMenuResources(int32_t mode) override
    {
        return std::make_unique<CMenuResourcesToken>(mode);
    }
    int32_t GetPlayerAmuletValue() override { return Player() ? Player()->GetGemHolder().GetType() : 0; }
    int32_t GetPaused() override { return g_pAppBase ? g_pAppBase->m_bPaused : 0; }
    void SetPaused(int32_t paused) override
    {
        if (g_pAppBase)
            g_pAppBase->SetPaused(paused, 0);
    }
    void ResetActivePort() override
    {
        if (g_pAppBase)
            g_pAppBase->m_Input.ResetActivePort(0, 0);
    }
    void StartMiniGameEncounter(int32_t, const char*, const char*) override {}
    void RetryAreaTransition(uint32_t) override {}
    void SetPendingAreaNames(const char* area, const char* waypoint) override
    {
        if (g_pAppBase && g_pAppBase->m_pCampaign)
            g_pAppBase->m_pCampaign->SetPendingAreaNames(area, waypoint);
    }

    // ---- IGuiInputSink
    bool IsTextEntryOpen() override
    {
        CGuiPanelManager* gui = HostPanels();
        // The presence of both is enough here; unlike the symbols panel below, neither is asked
        // whether it is active.
        return gui && gui->GetPanel(kPanelCharacterSelect) && gui->GetHolder(CGuiPanelManager::kHolderKeyboard);
    }
    bool IsSymbolsPanelActive() override
    {
        CGuiPanel* symbols = HostPanels() ? HostPanels()->GetPanel(kPanelSymbols) : nullptr;
        return symbols && symbols->IsActive();
    }
    // Goes to whatever panel the keyboard holder has at that moment; without one the character is
    // dropped.
    void AppendText(const char* utf8) override
    {
        if (CGuiPanel* keyboard =
                HostPanels() ? HostPanels()->GetHolder(CGuiPanelManager::kHolderKeyboard) : nullptr)
            keyboard->OnTextInput(utf8);
    }
    void Backspace() override
    {
        if (CGuiPanel* keyboard =
                HostPanels() ? HostPanels()->GetHolder(CGuiPanelManager::kHolderKeyboard) : nullptr)
            keyboard->OnTextBackspace();
    }
    // Tests only that the panel exists. The device mapping asks IsSymbolsPanelActive first and
    // calls Backspace instead when the answer is false.
    void SymbolsBackspace() override
    {
        if (CGuiPanel* symbols = HostPanels() ? HostPanels()->GetPanel(kPanelSymbols) : nullptr)
            symbols->OnTextBackspace();
    }
    void SymbolsTypeSpace() override
    {
        if (CGuiPanel* symbols = HostPanels() ? HostPanels()->GetPanel(kPanelSymbols) : nullptr)
            symbols->OnTextInput(" ");
    }
    bool WantsWheelAsTriggers() override { return HostPanels() && HostPanels()->m_bWheelAsTriggers; }

private:
    // The last open in-game tab; the campaign keeps it with its saved data once the tabs join it.
    int32_t m_nInGameTab = 0;
};

// Static, so the pointers handed out by InstallGuiHost stay valid while the program runs.
CAppGuiHost s_GuiHost;
} // namespace

void InstallGuiHost()
{
    SetGuiHost(&s_GuiHost);
    SetGuiDrawBackend(&GetRendererGuiDrawBackend());
    SetGuiInputSink(&s_GuiHost);
}

// The order matters: the table fills every slot, then the mouse overwrites slots 0 to 2, with or
// without a table.
void MakeGuiInput(const CInputControlTable* table, const CInputDevices& devices, CGuiInput& out)
{
    // Clears what an earlier frame left, which the early return and the OR-ed modifiers below rely
    // on.
    out = CGuiInput();
    if (table)
        for (int i = 0; i < CGuiInput::kSlotCount; ++i)
        {
            // The input layer reports a button's release as -1; the GUI reads 2 (and negative values only
            // as the other direction of an axis or the wheel).
            const int32_t value = table->GetRecord(i).nValue;
            // These slots carry a direction, so their -1 must survive. For example, -1 in slot 5
            // becomes 2, while -1 in slot 3 stays -1.
            const bool signedSlot = i == 3 || i == 4 || i == 15 || i == 16 || i == 27 || i == 28;
            out.slots[i] = value == -1 && !signedSlot ? 2 : value;
        }
    // The mouse slots are the mouse buttons themselves: 1 went down this frame, 2 came up, 3 held.
    const DIMOUSESTATE& mouse = devices.GetMouseState();
    const DIMOUSESTATE& before = devices.GetPreviousMouseState();
    // Button order of the GUI: primary, secondary, middle.
    for (int i = 0; i < 3; ++i)
    {
        // DirectInput sets the high bit of a button's byte while it is down.
        const bool now = (mouse.rgbButtons[i] & 0x80) != 0;
        const bool was = (before.rgbButtons[i] & 0x80) != 0;
        // Down now but not before gives 1, down in both 3, up after down 2, and up in both 0.
        out.slots[i] = now ? (was ? 3 : 1) : (was ? 2 : 0);
    }
    const BYTE* keys = devices.GetKeyboardState();
    const BYTE* previous = devices.GetPreviousKeyboardState();
    // Without both keyboard states the page keys and modifiers keep their reset values; the slots
    // are already filled.
    if (!keys || !previous)
        return;
    auto down = [keys](int key) { return (keys[key] & 0x80) != 0; };
    // A release gives 0 here, not the 2 that the mouse slots use.
    auto state = [&](int key) { return down(key) ? ((previous[key] & 0x80) ? 3 : 1) : 0; };
    out.pageUp = state(kKeyPageUp);
    out.pageDown = state(kKeyPageDown);
    // Either key of a pair sets the same bit: 1 for shift, 2 for control, 4 for alt. Left shift
    // with right alt gives 5.
    if (down(kGuiKeyLeftShift) || down(kGuiKeyRightShift))
        out.modifiers |= 1;
    if (down(kKeyLeftCtrl) || down(kKeyRightCtrl))
        out.modifiers |= 2;
    if (down(kGuiKeyLeftAlt) || down(kKeyRightAlt))
        out.modifiers |= 4;
}
