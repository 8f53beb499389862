// CMiniGame: one mission of the flying shoot-'em-up, owned by the campaign. A scrolling flight over a layout
// of rooms seen from a fixed-angle camera that travels along y, with one or two player ships and the
// object manager's enemies, projectiles and power-ups that the timeline releases over time.
//
// The campaign creates the mission, gives it a camera, calls Go, runs Update each unpaused frame and
// ProcessInput from the input layer's minigame state, and deletes it when the request that ends the
// mission is carried out. While it exists it is the current mission that the minigame objects reach.
#pragma once

#include "base/enginearray.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "minigame/mginput.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "minigame/mgtimeline.h"
#include "minigame/minigameresult.h"
#include "sound/soundcue.h"
#include "world/room.h"

#include <cstdint>

class CLayout;
class CMGObject;
class CMGPlayerShip;
struct Plane;
class CPanelMGSpecials;
class CResGFF;
class Gob;
class ICamera;
class IScene;
struct CSoundBankHandle;

class CMiniGame : public CSceneProvider
{
public:
    // Resource image names: the layout's two and one per room.
    static constexpr int32_t kResourceImageCount = 64;
    static constexpr int32_t kMaxRooms = kResourceImageCount - 2;
    // The data file.
    static constexpr const char* kDataFileName = "FlyerMinigame";
    static constexpr uint16_t kDataFileType = 2064;
    // Missions whose high scores the options keep.
    static constexpr int32_t kMissionCount = 20;
    // The second ship starts this far along x from the first.
    static constexpr float kSecondShipOffset = 15.0f;
    // Music tracks: the mission's area and override tracks, and the one requested at the end.
    static constexpr uint16_t kAreaMusicTrack = 9050;
    static constexpr uint16_t kOverrideMusicTrack = 9000;
    static constexpr uint16_t kEndMusicTrack = 9400;
    // The banner text whose pop-up ends a boss stage.
    static constexpr int32_t kSuccessStrRef = 119434;

    CMiniGame();
    ~CMiniGame() override;
    CMiniGame(const CMiniGame&) = delete;
    CMiniGame& operator=(const CMiniGame&) = delete;

    // ---- Scene provider
    IScene* GetProviderScene() override;
    ICamera* GetProviderCamera() override;
    CPlayerCreature* GetProviderPlayer() override;
    bool HasCurrentRoom() override;
    IScene* GetScene() const;

    // The current mission (the one most recently constructed and not yet destroyed), or null.
    static CMiniGame* GetCurrent() { return s_pCurrent; }

    // ---- The campaign's calls
    // The campaign camera, which the campaign keeps owning; the mission draws its scene with it.
    void SetCamera(ICamera* camera) { m_pCamera = camera; }
    ICamera* GetCamera() const { return m_pCamera; }
    // Starts the mission: the two ignored values are the launch's loading-screen row and hint; `port` is
    // the controller port and `carried` the three special-weapon ids (-1 none; null: none).
    void Go(int32_t mission, int32_t group, int32_t ignoredA, int32_t ignoredB, uint8_t twoPlayers, int32_t port,
            uint8_t fromList, const int32_t* carried);
    // 1 when the mission was loaded, 0 otherwise.
    int32_t Load(int32_t mission, int32_t group);
    // Builds the rooms of a layout; true when it has at least one room.
    bool LoadLayoutInfo(const CResRef& layoutName, CLayout& layout);
    void Update(float dt);
    // Records: one per ship, the second may be null.
    void ProcessInput(CMGInputRecord* const* records);
    void Finish();
    void UpdateEnding(float dt);
    void Retry();

    // ---- The timeline text
    void ReadTimeLine(const CResRef& name);
    void ReadTimeLineEvents(const char* text, int32_t size);

    // ---- Services of the minigame objects
    void CountKill(int32_t n);
    void SetEndDelay(float seconds);
    void StartSlowMotion(float duration);
    void StartCameraShake(float duration, float magnitude);
    void PlayVoiceOver(const char* cueName);
    void StartOverrideMusic();
    void StopOverrideMusic();
    void OnPlayerDestroyed();
    // The four side planes of the camera's view (left, right, top, bottom; normals outward): those of the
    // camera's last view, worked out from its pose when it has none yet. False without a camera.
    bool GetViewPlanes(Plane planes[4]) const;
    // Gives the camera the planes of its current pose (a view started and ended, nothing drawn).
    void RefreshViewPlanes() const;
    bool IsInView(const Vector& point, float margin) const;
    bool IsInsideView(const Vector& point, float margin) const;
    void ClampToView(Vector& point, float margin) const;
    bool CollidesWithShip(CMGObject* object, int32_t shipIndex);
    float GetGroundHeight(float x, float y, float z, int32_t flag) const;
    CMGObject* FireWeapon(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag);

    // ---- Screen tint, camera
    bool HasScreenTint() const;
    void GetScreenTint(float& r, float& g, float& b, float& alpha) const;
    void GetCameraPosition(Vector* out) const;
    void SetCameraPosition(float x, float y, float z);
    void SetCameraAngle(float angle);
    void SetClipPlanes(float nearClip, float farClip);

    // ---- Reading the mission
    int32_t GetShipCount() const { return m_nShipCount; }
    // Ship i, null outside 0..count-1.
    CMGPlayerShip* GetShip(int32_t index) const;
    CMGObjManager& GetObjManager() { return m_ObjManager; }
    CMGTimeLine& GetTimeLine() { return m_TimeLine; }
    const CMiniGameResult& GetResult() const { return m_Result; }
    int32_t GetMission() const { return m_nMission; }
    int32_t GetGroup() const { return m_nGroup; }
    bool IsFromList() const { return m_bFromList != 0; }
    bool IsEnding() const { return m_bEnding != 0; }
    bool IsEndFadeStarted() const { return m_bEndFadeStarted != 0; }
    bool IsSlowMotionOn() const { return m_bSlowMotionOn != 0; }
    float GetTimeScale() const { return m_fTimeScale; }
    float GetScrollSpeed() const { return m_fScrollSpeed; }
    float GetFlightHeight() const { return m_fFlightHeight; }
    float GetEndDelay() const { return m_fEndDelay; }
    int32_t GetRoomCount() const { return m_nRoomCount; }
    CRoom* GetRoom(int32_t index) const;
    const EngineArray<CMGDamageBark>& GetDamageBarks() const { return m_DamageBarks; }
    // The first ship's position while it has a model (the sound listener follows it).
    bool GetPlayerShipPosition(Vector* position) const;

    void SetReturnFolder(const char* folder) { m_sReturnFolder = folder; }
    const CQorString& GetReturnFolder() const { return m_sReturnFolder; }

    // ---- Process-wide values of the minigame
    // The ships' base speed and speed increment ("Globals").
    static float s_fSpeedBase;
    static float s_fSpeedIncrement;
    // The bomb reticle model ("ReticleModelBomb") and its scale from the model table.
    static CResRef s_BombReticleModel;
    static float s_fBombReticleScale;
    // Set while a mission runs (the scene engine reads it).
    static bool s_bRunning;
    // The resource image holding the minigame's data file.
    static constexpr const char* kDataImage = "HD0:\\Data\\Minigame-a";

    // Marked when the mission ends for a relaunch.
    int32_t m_bRelaunching = 0;

    // ---- Members, in order
    CQorString m_asResourceImages[kResourceImageCount];
    float m_fShakeSequenceTime = 0.0f;
    int32_t m_nShakeSequenceStage = 0;
    uint8_t m_bSiege = 0;
    float m_fEndDelay = 5.0f;
    uint8_t m_bSlowMotionOn = 0;
    float m_fSlowMotionDuration = 0.0f;
    float m_fSlowMotionElapsed = 0.0f;
    float m_fTimeScale = 1.0f;
    CMGShip* m_pLifeDrainShip = nullptr;
    uint8_t m_bEnding = 0;
    CRoom* m_pRooms = nullptr;
    int32_t m_nRoomCount = 0;
    uint8_t m_bQuitRequested = 0;
    CResRef m_TimeLineName;
    CResRef m_DataFileName;
    ICamera* m_pCamera = nullptr;
    float m_fNearClip = 0.1f;
    float m_fFarClip = 100.0f;
    Vector m_vCameraRotation;
    Vector m_vLoadedCameraPosition;
    float m_fScrollSpeed = 0.0f;
    float m_fScrollSpeedTarget = 0.0f;
    float m_fCameraHeightTarget = 0.0f;
    int32_t m_nShipCount = 0;
    CMGPlayerShip* m_pShips = nullptr;
    CMGObjManager m_ObjManager;
    CSoundBankHandle* m_pVOBank = nullptr;
    CSoundCue m_VOCue;
    Gob* m_pCameraTracker = nullptr;
    int32_t m_bTwoPlayers = 0;
    float m_fCameraAngle = 0.0f;
    float m_fFlightHeight = 0.0f;
    float m_fFlightHeightTarget = 0.0f;
    Vector m_vCameraBase;
    Vector m_vShakeOffset;
    float m_fShakeTimeLeft = 0.0f;
    float m_fShakeDuration = 0.0f;
    float m_fShakeMagnitude = 0.0f;
    int32_t m_nEnemiesKilled = 0;
    int32_t m_nFriendliesLost = 0;
    int32_t m_nEnemiesToEnd = -1;
    int32_t m_nFriendliesToEnd = -1;
    CMGTimeLine m_TimeLine;
    uint8_t m_bFromList = 0;
    uint8_t m_bEndFadeStarted = 0;
    CQorString m_sAmbientSoundName;
    CSoundCue m_AmbientCue;
    CMiniGameResult m_Result;
    CPanelMGSpecials* m_pSpecialsHud = nullptr;
    EngineArray<CMGDamageBark> m_DamageBarks;
    int32_t m_nMusicOverrideDepth = 0;
    int32_t m_nMission = -1;
    int32_t m_nGroup = -1;

    // The ending timers (seconds of the banner wait before the end fade, and of the end fade).
    float m_fBannerEndTimer = 0.0f;
    float m_fEndingTimer = 0.0f;

private:
    static CMiniGame* s_pCurrent;
    CQorString m_sReturnFolder;
    // Uses of the minigame data image that Load took; the destructor gives them back, so the image goes
    // once no mission needs it instead of gaining a use with every flight.
    int32_t m_nDataImageUses = 0;
};
