// CGameServices: the game services the application owns, and their slots in the services hub.
#pragma once

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

#include <memory>
#include <utility>

class CAIMaster;
class CAnimationSystem;
class CAppBase;
class CCampaign;
class CCombat;
class CGameOptions;
class CGemTable;
class CGuiPanelManager;
class CQorMoviePlayer;
class CQorString;
class CRules;
class CRumbleManager;
class CVirtualMachine;
class CVirtualMachineCommands;
class CWorldTimer;

// COwnedService owns one service and keeps the places that name it current: its slot in the services hub
// (or a process-wide pointer such as g_pRules), and the application object's raw field once the set is
// attached to one. Replacing or dropping the service destroys the old one while those places still name
// it, as code that it reaches during its destruction expects, and then names the new one (or none). A
// slot that names another owner's service meanwhile is left to that owner.
template <class T, class THub = T> class COwnedService
{
public:
    explicit COwnedService(THub** hubSlot = nullptr) : m_ppHubSlot(hubSlot) {}
    ~COwnedService() { Reset(); }
    COwnedService(const COwnedService&) = delete;
    COwnedService& operator=(const COwnedService&) = delete;

    template <class... Args> T* Create(Args&&... args)
    {
        return Reset(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Takes `service` over (null: none) and returns it.
    T* Reset(std::unique_ptr<T> service = nullptr)
    {
        std::unique_ptr<T> previous = std::exchange(m_pService, std::move(service));
        const bool slotNamedPrevious = m_ppHubSlot != nullptr && previous != nullptr &&
                                       *m_ppHubSlot == static_cast<THub*>(previous.get());
        previous.reset();
        if (m_pService != nullptr || slotNamedPrevious)
            Publish();
        else if (m_ppField != nullptr)
            *m_ppField = nullptr;
        return m_pService.get();
    }
    T* Get() const { return m_pService.get(); }
    T* operator->() const { return m_pService.get(); }

    // The application object's raw field that names the service from now on.
    void BindField(T** field)
    {
        m_ppField = field;
        *m_ppField = m_pService.get();
    }

private:
    void Publish()
    {
        if (m_ppHubSlot != nullptr)
            *m_ppHubSlot = m_pService.get();
        if (m_ppField != nullptr)
            *m_ppField = m_pService.get();
    }

    std::unique_ptr<T> m_pService;
    THub** m_ppHubSlot = nullptr;
    T** m_ppField = nullptr;
};

// The application object's services as the game reaches them.
class CApplicationInterface final : public IApplication
{
public:
    explicit CApplicationInterface(CAppBase& app) : m_App(app) {}

    int32_t GetBuildNumber() const override;
    int32_t GetInputState() const override;
    const CDyingTypeTable* GetDyingTypes() const override;
    void BeginRoomHenchmanArrival(int32_t row, int32_t mode) override;
    bool IsPaused() const override;
    int32_t GetGameMode() const override;
    bool IsCombatPaused() const override;
    float GetFrameTime() const override;
    float GetGameFrameTime() const override;
    uint64_t GetFrameCounter() const override;
    bool IsFirstInputPortIdle() const override;
    std::unique_ptr<CApplicationToken> RequestNoInputState() override;
    std::unique_ptr<CApplicationToken> RequestPlaceableInputState() override;
    void UpdateScreenTint() override;
    CQorArrayList<CInterpolator*>* GetRunningInterpolators() override;
    uint32_t GetFocusCreatureId() const override;
    void DeactivateFocusMode(int32_t playSound) override;
    bool IsSafePlacementMode() const override;
    bool IsKioskMode() const override;
    bool IsAlternateControl() const override;
    float GetSecondsSinceInput() const override;
    void StepLoadingScreen() override;
    bool IsAutoLoadMode() const override;
    CResRef GetAutoLoadLayout() const override;
    bool ReadAutoLoadSetting(const char* key, CQorString& text) const override;
    void SetStartPositionOverride(bool hasPosition, float x, float y, float z) override;
    bool GetBindingText(int32_t action, int32_t slot, CQorString& out) const override;
    bool IsPlayerInCombatMode() override;
    void EndPlayerCombatAreas() override;
    void SetCombatAreaInput(int32_t noInput) override;
    void DoMGEncounter(const CQorString& area, const CQorString& waypoint, int32_t row, uint32_t triggerId) override;
    std::unique_ptr<ICombatPlayerInput> CreatePlayerInput(CCombat& owner) override;
    void HoldCombatInput(int32_t hold) override;
    void HideHud() override;
    void ShowHud() override;
    void OnCombatModeEnded() override;
    void SetFadeColour(const Vector& colour, float alpha) override;
    void GetFadeColour(Vector& colour, float& alpha) const override;
    void ResetCombatPlayerInput() override;
    bool IsGameWindowActive() const override;
    void SetDepthOfFieldFocus(uint32_t objectId) override;
    uint32_t GetDepthOfFieldFocus() const override;
    void SetDepthOfFieldFocusValue(float value) override;
    float GetDepthOfFieldFocusValue() const override;
    int32_t GetMiniGameStat(int32_t index) const override;
    const char* GetDeviceControlName(int32_t function) const override;
    bool CheckAndMarkCutsceneSeen(const CQorString& movie) override;
    void PlayMovieWithLoadingScreen(const CQorString& movie, const CQorString& second) override;
    void SetCommandLock(int32_t locked) override;
    void SetScreenFilter(int32_t on) override;
    CQorString GetWorldMapDestination() const override;
    void SetWorldMapDestination(const CQorString& name) override;
    CQorMoviePlayer* GetMoviePlayer() const override;
    void RequestPause(int32_t pause, int32_t showMenu) override;
    void LaunchMiniGameMission(int32_t mission, const CQorString& first, const CQorString& second, int32_t weapon1,
                               int32_t weapon2, int32_t weapon3) override;
    void PostMiniGameLaunch(int32_t mission, const CQorString& first, const CQorString& second, uint8_t flag,
                            int32_t value, uint8_t fromList, int32_t weapon1, int32_t weapon2,
                            int32_t weapon3) override;
    void EndGameWithMovie(const CQorString& movie) override;
    void ReturnToMenus() override;
    void SendMemoryReport() override;
    int32_t KeyNameToStrRef(const char* name) const override;

private:
    CAppBase& m_App;
};

// CGameServices is responsible for the lifetime of the game services: one owning set, declared in the order
// the services are created and so destroyed in reverse, each service named in the services hub
// (objects/gameobjectservices.h) while it exists. The application object holds one set and its raw fields
// (CAppBase::m_pCampaign and the rest) point into it; its teardown drops the services of a game in its own
// order and the rest go with the set. A test builds the same set, whole or only the services it needs.
class CGameServices
{
public:
    CGameServices();
    // Destroys the services in the reverse of their declaration order.
    ~CGameServices();
    CGameServices(const CGameServices&) = delete;
    CGameServices& operator=(const CGameServices&) = delete;

    // Points the application object's raw fields at the services and names the application object in the
    // hub. Called once, by the application object's construction.
    void Attach(CAppBase& app);

    // The application object's services for the game (the hub's IApplication).
    COwnedService<CApplicationInterface, IApplication> m_Application;

    // ---- For the whole run (CAppBase::CreateRunServices)
    COwnedService<CGuiPanelManager> m_GuiManager;
    COwnedService<CGameOptions, IGameOptions> m_Options;
    COwnedService<CAnimationSystem> m_AnimationSystem;

    // ---- For one game, rebuilt by every request (CAppBase::CreateGameServices)
    // Also g_pRules.
    COwnedService<CRules> m_Rules;
    // The script machine's command table outlives the machine that calls it.
    COwnedService<CVirtualMachineCommands> m_Commands;
    COwnedService<CVirtualMachine> m_VirtualMachine;
    COwnedService<CAIMaster> m_AIMaster;
    COwnedService<CWorldTimer> m_FocusTimer;
    COwnedService<CWorldTimer> m_GameTimer;
    COwnedService<CWorldTimer> m_RealTimer;
    COwnedService<CCampaign, ICampaign> m_Campaign;
    COwnedService<CCombat> m_Combat;
    // The attract movie's name.
    COwnedService<CQorString> m_Attract;
    COwnedService<CRumbleManager> m_Rumble;
    COwnedService<CQorMoviePlayer> m_MoviePlayer;
    COwnedService<CGemTable> m_GemTable;
};
