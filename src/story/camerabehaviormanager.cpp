/*
 * Decides which behaviour moves the campaign camera for one player and carries out the change from
 * one to the next. A request goes through ResolveRequest and ActivateBehavior, which copies the
 * room's settings, winds up the kind being left, works out where the new kind starts and, where a
 * blend is wanted, starts a transition toward that place. Update, run once a frame, waits for the
 * transition to end and lets AttachActiveBehavior hand the chosen instance to the camera. So
 * m_nCurrentType is the kind chosen and m_pRunning the instance last handed over, and the two
 * differ while a transition runs. Player input is withheld through a single token, dropped at the
 * hand-over or at the end of the combat-end wait.
 */
#include "story/camerabehaviormanager.h"

#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/combatservices.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "story/cutscenecamera.h"
#include "story/beziertrack.h"
#include "world/area.h"
#include "world/room.h"
#include "world/trigger.h"

#include <algorithm>
#include <cmath>

namespace
{

// The object whose conversation or cutscene runs: the cutscene camera's first wait owner.
uint32_t CutsceneSubjectId()
{
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr ? campaign->GetCutsceneSubjectId() : kInvalidObjectId;
}

// Statuses under which the player model fades back in whatever the camera's distance.
constexpr int kFadeInStatuses[] = {7, 6, 27};
// The status the combat camera's framing gives the fighters of the player's combat areas while it blends in.
constexpr int kStatusCombatCameraBlend = 63;

// Both ids lead to the same instance in GetBehavior, so tests for "a cutscene camera" go through
// here rather than comparing with one id.
bool IsCutsceneType(int32_t type)
{
    return type == kCameraBehaviorCutscene || type == kCameraBehaviorCutsceneAlt;
}

bool Paused()
{
    const IApplication* app = GameObjectServices::GetApplication();
    return app != nullptr && app->IsPaused();
}

// Without a campaign no cutscene counts as running, so camera requests are not held back.
bool CutsceneRuns()
{
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr && campaign->GetCutsceneDepth() > 0;
}

// The room whose walk mesh lies under the point in the active area.
CRoom* RoomAt(const Vector& point)
{
    const CArea* area = GameObjectServices::GetActiveArea();
    return area != nullptr ? area->GetRoomAtPoint(point, nullptr, nullptr) : nullptr;
}

// The player's body model (slot 255) and its head (254); null when not loaded.
Gob* BodyModel(CPlayerCreature& player)
{
    CAnimBase* anim = player.GetAnimBase();
    return anim != nullptr ? anim->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

Gob* HeadModel(CPlayerCreature& player)
{
    CAnimBase* anim = player.GetAnimBase();
    return anim != nullptr ? anim->GetModel(CANIMBASE_CREATURE_HEAD) : nullptr;
}

// Head and body are separate models and must get the same alpha, or one would stay solid while the
// other fades. Either may be missing.
void SetPlayerModelAlpha(CPlayerCreature& player, float alpha)
{
    if (Gob* body = BodyModel(player))
        body->SetModAlpha(alpha);
    if (Gob* head = HeadModel(player))
        head->SetModAlpha(alpha);
}

} // namespace

// The campaign may have no camera yet, in which case the instances are made without an owner and
// CreateMissingBehaviors gives them one on a later Update. The body's alpha at this moment becomes
// the ceiling FadePlayerModel fades back to; without a body the member keeps its initial value.
CCameraBehaviorManager::CCameraBehaviorManager(CPlayerCreature& player) : m_Player(player)
{
    CreateMissingBehaviors();
    if (Gob* body = BodyModel(player))
        m_fMaxAlpha = body->GetModAlpha();
}

CCameraBehaviorManager::~CCameraBehaviorManager()
{
    // The campaign camera must not keep running a behaviour that goes with the holder.
    if (ICamera* camera = Camera())
    {
        // The comparison is by address, so a controller that some other code put on the camera is
        // left in place.
        const GobController* controller = camera->GetController(-1);
        for (int32_t type :
             {kCameraBehaviorPlayer, kCameraBehaviorTrack, kCameraBehaviorCutscene, kCameraBehaviorTransition,
              kCameraBehaviorCombat, kCameraBehaviorFirstPerson, kCameraBehaviorFree})
            if (controller != nullptr && controller == static_cast<const GobController*>(GetBehavior(type)))
            {
                camera->SetController(nullptr, false);
                break;
            }
    }
    m_pRunning = nullptr;
    ReleaseInputToken();
    // The instances go with the manager; they must not call back into it while it is being destroyed.
    for (int32_t type :
         {kCameraBehaviorPlayer, kCameraBehaviorTrack, kCameraBehaviorCutscene, kCameraBehaviorTransition,
          kCameraBehaviorCombat, kCameraBehaviorFirstPerson, kCameraBehaviorFree})
        if (CBehaviorCamera* behavior = GetBehavior(type))
            behavior->m_pManager = nullptr;
}

// Fills an empty slot and leaves a filled one alone, so it can be called every frame without
// losing the state an instance keeps between its turns. Camera gob and body model may both be null
// here; CreateMissingBehaviors and Rebind supply them later.
void CCameraBehaviorManager::CreateBehavior(int32_t type)
{
    ICamera* camera = Camera();
    Gob* gob = camera != nullptr ? camera->GetGob() : nullptr;
    Gob* hook = GetCameraTarget();
    CBehaviorCamera* made = nullptr;
    switch (type)
    {
    case kCameraBehaviorPlayer:
        if (!m_pPlayer)
            made = (m_pPlayer = std::make_unique<CBehaviorPlayerCamera>(gob, hook, 4.0f, 2.0f)).get();
        break;
    case kCameraBehaviorTrack:
        if (!m_pTrack)
            made = (m_pTrack = std::make_unique<CBehaviorTrackCamera>(gob, hook, nullptr)).get();
        break;
    case kCameraBehaviorCutscene:
    case kCameraBehaviorCutsceneAlt:
        if (!m_pCutscene)
            made = (m_pCutscene = std::make_unique<CBehaviorCutsceneCamera>(camera, CutsceneSubjectId())).get();
        break;
    case kCameraBehaviorTransition:
        if (!m_pTransition)
            made = (m_pTransition = std::make_unique<CBehaviorTransitionCamera>(gob)).get();
        break;
    case kCameraBehaviorCombat:
        if (!m_pCombat)
            made = (m_pCombat = std::make_unique<CBehaviorCombatCamera>(gob, m_Player.GetObjectId(), 0u)).get();
        break;
    case kCameraBehaviorFirstPerson:
        if (!m_pRoom)
            made = (m_pRoom = std::make_unique<CBehaviorFirstPersonCamera>(gob, hook)).get();
        break;
    case kCameraBehaviorFree:
        if (!m_pFixed)
            made = (m_pFixed = std::make_unique<CBehaviorFreeCamera>(gob, hook)).get();
        break;
    default:
        break;
    }
    // Reached with a pointer only for an instance made by this call. The destructor clears the
    // same back pointer before the slots are destroyed.
    if (made != nullptr)
        made->m_pManager = this;
}

void CCameraBehaviorManager::CreateMissingBehaviors()
{
    constexpr int32_t kKinds[] = {
        kCameraBehaviorFree,   kCameraBehaviorCutscene,    kCameraBehaviorCombat,    kCameraBehaviorTrack,
        kCameraBehaviorPlayer, kCameraBehaviorFirstPerson, kCameraBehaviorTransition};
    for (const int32_t type : kKinds)
        CreateBehavior(type);
    // Instances made before the campaign had its camera, or for a camera since replaced, move to the
    // present one.
    ICamera* camera = Camera();
    Gob* gob = camera != nullptr ? camera->GetGob() : nullptr;
    // With no camera gob the instances keep the owner they have, instead of being cut loose from
    // it.
    if (gob == nullptr)
        return;
    for (const int32_t type : kKinds)
        if (CBehaviorCamera* behavior = GetBehavior(type); behavior != nullptr && behavior->GetOwner() != gob)
            behavior->SetOwner(gob);
}

void CCameraBehaviorManager::ForgetBehavior(int32_t type)
{
    ForgetBehavior(GetBehavior(type));
}

// For an instance that is being destroyed by someone else: the slot gives up ownership without
// deleting, since a reset would destroy the object a second time. The pointer is compared and not
// followed. The emptied slot is filled with a fresh instance by CreateMissingBehaviors on the next
// Update.
void CCameraBehaviorManager::ForgetBehavior(const CBehaviorCamera* behavior)
{
    if (behavior == nullptr)
        return;
    // Cleared as well as the slot, because Update and SetBehaviorFlag would otherwise go on using
    // the dead instance.
    if (m_pRunning == behavior)
        m_pRunning = nullptr;
    // Released, not reset: the instance is on its way out already.
    const auto drop = [behavior](auto& slot)
    {
        if (slot.get() == behavior)
            (void)slot.release();
    };
    drop(m_pPlayer);
    drop(m_pTrack);
    drop(m_pCutscene);
    drop(m_pTransition);
    drop(m_pCombat);
    drop(m_pRoom);
    drop(m_pFixed);
}

void CCameraBehaviorManager::Run(CBehaviorCamera* behavior)
{
    // Remembered even when there is no camera to take it: Update sees a running behaviour but no
    // controller on the camera once one exists, and attaches the active kind then.
    m_pRunning = behavior;
    ICamera* camera = Camera();
    if (behavior == nullptr || camera == nullptr)
        return;
    behavior->SetOwner(camera->GetGob());
    // An instance the camera already holds is not set again, so calling Run twice for one switch,
    // as a cutscene or free camera switch does, changes nothing the second time.
    if (camera->GetController(-1) != behavior)
        camera->SetController(behavior, false);
}

// Null for 0, for the plain base type and for a slot that is empty at the moment; ActivateBehavior
// relies on this to turn down unknown types.
CBehaviorCamera* CCameraBehaviorManager::GetBehavior(int32_t type) const
{
    switch (type)
    {
    case kCameraBehaviorPlayer:
        return m_pPlayer.get();
    case kCameraBehaviorTrack:
        return m_pTrack.get();
    case kCameraBehaviorCutscene:
    case kCameraBehaviorCutsceneAlt:
        return m_pCutscene.get();
    case kCameraBehaviorTransition:
        return m_pTransition.get();
    case kCameraBehaviorCombat:
        return m_pCombat.get();
    case kCameraBehaviorRoom:
        return m_pRoom.get();
    case kCameraBehaviorFixed:
        return m_pFixed.get();
    default:
        return nullptr;
    }
}

// Looked up afresh on every call and not kept, so a replaced campaign camera is picked up without
// any notice to the manager.
ICamera* CCameraBehaviorManager::Camera() const
{
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr ? campaign->GetCamera() : nullptr;
}

// A snapshot taken at the time of the call: it does not follow later moves or turns of the player.
// Without a position the feet stay at the default vector, and without a loaded body there is no
// hook.
CCameraSubject CCameraBehaviorManager::Subject() const
{
    CCameraSubject subject;
    if (m_Player.HasPositional())
    {
        subject.m_vFeet = m_Player.GetPosition();
        subject.m_vFacing = m_Player.GetOrientation();
    }
    // The body model's camera hook, where the model has one.
    if (Gob* body = BodyModel(m_Player))
        subject.m_bHasHook = body->GetPartWorldTransform("CAMERAHOOK", &subject.m_vHook, nullptr);
    if (m_pCombat)
    {
        const uint32_t first = m_pCombat->GetFirstCombatant();
        uint32_t other = m_pCombat->GetSecondCombatant();
        // The opponent is whichever combatant is not the player. With the pair (player, 0) the
        // second is rejected, the first turns out to be the player, and no opponent is reported;
        // with (enemy, player) the first is used.
        if (other == m_Player.GetObjectId() || other == 0)
            other = first;
        CGameObject* opponent =
            other != m_Player.GetObjectId() ? GameObjectServices::FindObject(other) : nullptr;
        if (opponent != nullptr && opponent->HasPositional())
        {
            subject.m_bHasOpponent = true;
            subject.m_vOpponent = opponent->GetPosition();
        }
    }
    return subject;
}

// At most one token is held however often this is called, so a single ReleaseInputToken undoes any
// number of calls. Without an application a plain token fills the slot, which keeps that
// bookkeeping the same.
void CCameraBehaviorManager::TakeInputToken()
{
    if (!m_pInputToken)
    {
        IApplication* app = GameObjectServices::GetApplication();
        m_pInputToken = app != nullptr ? app->RequestNoInputState() : std::make_unique<CApplicationToken>();
    }
}

void CCameraBehaviorManager::ReleaseInputToken()
{
    m_pInputToken.reset();
}

bool CCameraBehaviorManager::HasHostileParticipant() const
{
    return m_Player.CountHostileParticipants() > 0;
}

bool CCameraBehaviorManager::CombatIsOver() const
{
    return m_Player.IsCombatOver();
}

void CCameraBehaviorManager::SetParticipantStatus(int on)
{
    m_Player.MarkCombatParticipants(on);
}

// Gives the type to switch to, or 0 to refuse. Only a request for the player camera, made in
// combat while the player can engage, is ever changed. Then, with nothing current yet, it becomes
// the combat camera; with no target it stands when leaving the combat, first-person or free
// camera, or a 0x1070 cutscene without hostile participants; otherwise it is refused. So with the
// combat camera current and a target chosen, asking for 0x106E gives 0 and the combat camera
// stays.
int32_t CCameraBehaviorManager::ResolveRequest(int32_t requested) const
{
    if (m_Player.m_bInCombat == 0 || requested != kCameraBehaviorPlayer || m_Player.m_bCanEngage == 0)
        return requested;
    const bool noTarget = m_Player.GetCurrentTargetId() == OBJECT_INVALID;
    if (m_nCurrentType == kCameraBehaviorCutscene && noTarget && !HasHostileParticipant())
        return requested;
    if (noTarget && (m_nCurrentType == kCameraBehaviorCombat || m_nCurrentType == kCameraBehaviorRoom ||
                     m_nCurrentType == kCameraBehaviorFixed))
        return requested;
    return m_nCurrentType == 0 ? kCameraBehaviorCombat : 0;
}

// The direction depends on m_nCurrentType at the time of the call. From HandleCameraInput that is
// still 0x1073, so the player faces where the view looked; from ActivateBehavior it is already the
// new kind, and for kinds other than the player camera the player's facing stays as it is.
void CCameraBehaviorManager::EndRoomCamera()
{
    Vector direction;
    if (m_pRoom->AlignPlayerWithCameraView(m_nCurrentType, direction))
    {
        m_Player.SetOrientation(direction, 1, 0, 360.0f);
        // The qualified name picks CGameObject's own version, so the base object's facing is set
        // as well as the creature's.
        m_Player.CGameObject::SetOrientation(direction);
    }
}

// While a cutscene runs, requests for other kinds are dropped, not queued.
void CCameraBehaviorManager::SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings)
{
    if (CutsceneRuns() && !IsCutsceneType(type))
        return;
    // Set before the outcome is known. If ActivateBehavior refuses, the next Update merely
    // attaches the kind that is already current once more.
    m_bSwitchPending = 1;
    ActivateBehavior(type, settings);
}

// Chooses the camera from the room the player stands in: its track if it has one, else the
// first-person view if the player has that toggled on, else the player camera. Unlike
// SetCameraBehavior it makes no check for a running cutscene.
void CCameraBehaviorManager::RestoreDefRoomCameraBehavior()
{
    m_bSwitchPending = 1;
    CRoom* room = m_Player.HasPositional() ? RoomAt(m_Player.GetPosition()) : nullptr;
    if (room == nullptr)
    {
        QOR_WARNING(
            "RestoreDefRoomCameraBehavior: No room found when trying to restore default camera behavior");
        return;
    }
    const CAreaCameraTrack* settings = room->m_pCameraSettings.get();
    if (settings != nullptr && settings->m_pTrack != nullptr)
        ActivateBehavior(kCameraBehaviorTrack, settings);
    else if (m_Player.m_bRoomCameraToggle != 0)
        m_Player.m_bRoomCameraRequest = 1;
    else
        ActivateBehavior(kCameraBehaviorPlayer, settings);
}

namespace
{
// The manager's own copy of a room's settings record, its track included.
std::unique_ptr<CAreaCameraTrack> CopyRoomCameraSettings(const CAreaCameraTrack& from)
{
    // A deep copy, so the room can go away while the camera still uses its settings. The fields
    // are copied one by one: a field added to CAreaCameraTrack must be added here too, or the
    // cameras see its default.
    auto copy = std::make_unique<CAreaCameraTrack>();
    if (from.m_pTrack != nullptr)
        copy->m_pTrack = std::make_unique<CBezierTrack>(*from.m_pTrack);
    copy->m_fFieldOfView = from.m_fFieldOfView;
    copy->m_fDistance = from.m_fDistance;
    copy->m_fHeight = from.m_fHeight;
    copy->m_fTargetOffset = from.m_fTargetOffset;
    copy->m_fTransitionTime = from.m_fTransitionTime;
    copy->m_fHeightMax = from.m_fHeightMax;
    copy->m_anTransitions[0] = from.m_anTransitions[0];
    copy->m_anTransitions[1] = from.m_anTransitions[1];
    copy->m_bGroundFollow = from.m_bGroundFollow;
    copy->m_bAllowFirstPerson = from.m_bAllowFirstPerson;
    return copy;
}
} // namespace

void CCameraBehaviorManager::ReplaceSettings(const CAreaCameraTrack* settings)
{
    // Copied first: the request may name the copy being replaced.
    std::unique_ptr<CAreaCameraTrack> copy =
        settings != nullptr ? CopyRoomCameraSettings(*settings) : nullptr;
    // The old record has to stay alive until the users below have let go of it; the assignment at
    // the end destroys it.
    const CAreaCameraTrack* old = m_pSettings.get();
    if (old != nullptr)
    {
        // Nothing may keep reading the old copy: the track camera idles, the transition forgets it.
        if (m_pTrack && m_pTrack->GetSettings() == old)
            m_pTrack->SetTrack(nullptr, nullptr, nullptr);
        if (m_pTransition && m_pTransition->GetSettings() == old)
            m_pTransition->ForgetSettings();
    }
    m_pSettings = std::move(copy);
}

// Does everything for a switch except the final hand-over of most kinds, which Update makes when
// no transition runs. The order matters: the settings are replaced first, then the old kind is
// wound up and its input token dropped, and only then does the new kind's branch run, which may
// take a token of its own.
void CCameraBehaviorManager::ActivateBehavior(int32_t requested, const CAreaCameraTrack* settings)
{
    if (m_bLocked != 0)
        return;
    const int32_t type = ResolveRequest(requested);
    // The transition kind cannot be asked for: it is the step between two kinds and is started
    // below when the switch blends.
    if (type == 0 || GetBehavior(type) == nullptr || type == kCameraBehaviorTransition)
        return;
    // Changed ahead of the clean-up because EndRoomCamera reads the new type to decide how the
    // player should face.
    m_nPreviousType = m_nCurrentType;
    m_nCurrentType = type;
    ICamera* camera = Camera();
    Gob* cameraGob = camera != nullptr ? camera->GetGob() : nullptr;
    Gob* hook = GetCameraTarget();
    const CCameraSubject subject = Subject();
    if (settings == nullptr)
    {
        // The room under the player, else under the camera, gives the settings; none under either ends the
        // switch with the type already changed (the activation still hands its behaviour over).
        CRoom* room = RoomAt(subject.m_vFeet);
        if (room == nullptr && camera != nullptr)
            room = RoomAt(camera->GetPosition());
        if (room == nullptr)
        {
            ReplaceSettings(nullptr);
            return;
        }
        settings = room->m_pCameraSettings.get();
    }
    ReplaceSettings(settings);
    // From here on only the manager's copy is read, since `settings` may have pointed at the
    // record just destroyed. It can be null when the room has no settings, and each use below has
    // to allow for that.
    const CAreaCameraTrack* record = m_pSettings.get();

    // A switch may arrive halfway through an earlier one. The old transition is stopped where it
    // is, and the new one sets out from the camera's present place.
    if (m_pTransition->IsRunning())
    {
        m_pTransition->Stop();
        ReleaseInputToken();
    }
    if (m_nPreviousType == kCameraBehaviorFirstPerson && m_pRoom->IsRunning())
    {
        m_bSwitchMarker = 1;
        EndRoomCamera();
        // Cleared so that HandleCameraInput does not start the view again on the next frame.
        m_Player.m_bRoomCameraRequest = 0;
    }
    // Leaving the combat camera gives back the opacity of everything it faded.
    if (m_nPreviousType == kCameraBehaviorCombat && type != kCameraBehaviorCombat && m_pCombat)
        m_pCombat->RestoreFadedObjects();
    // A new switch cuts short a combat-end wait still in progress and gives back its input.
    // Leaving combat for the player camera can begin a new wait further down.
    if (m_bTransitionFlag != 0)
    {
        ReleaseInputToken();
        m_bTransitionFlag = 0;
    }

    // Falls back to the camera's own place, so a kind that yields no start position asks the
    // transition for no movement. With `blend` false no transition starts at all.
    Vector destination = camera != nullptr ? camera->GetPosition() : Vector();
    bool blend = true;
    if (IsCutsceneType(type))
    {
        // Saved only when coming from the player camera. A switch from one cutscene kind to the
        // other thus keeps the place from before the first.
        if (m_nPreviousType == kCameraBehaviorPlayer && camera != nullptr)
        {
            m_vSavedCamera = camera->GetPosition();
            m_vSavedPlayer = subject.m_vFeet;
            m_bHaveSaved = 1;
        }
        m_pCutscene->Reinitialize(camera, CutsceneSubjectId());
        Run(m_pCutscene.get());
        blend = false;
    }
    else if (type == kCameraBehaviorCombat)
    {
        m_Player.m_bRoomCameraRequest = 0;
        // No input is withheld after a scripted hand-over, nor when coming from the first-person
        // view. The hand-over mark serves one switch and is cleared right after.
        if (m_bScriptedHandOver == 0 && m_nPreviousType != kCameraBehaviorFirstPerson)
            TakeInputToken();
        m_bScriptedHandOver = 0;
        // On for the length of the blend; AttachActiveBehavior turns it off when the combat camera
        // takes over.
        SetParticipantStatus(1);
        m_pCombat->Reset(false);
        m_pCombat->SetMaxHeight(record != nullptr ? record->m_fHeightMax : 3.0f);
        CCameraPose start;
        // A frame time of 0 asks for the pose at the start of the camera's turn. If there is none,
        // the destination stays the camera's present place.
        if (camera != nullptr && m_pCombat->ComputePose(subject, *camera, 0.0f, start))
            destination = start.m_vPosition;
    }
    else if (type == kCameraBehaviorFirstPerson)
    {
        TakeInputToken();
        destination = m_pRoom->Start(subject).m_vPosition;
    }
    else if (type == kCameraBehaviorFree)
    {
        if (CCombat* pCombat = CCombatAI::GetCombatManager())
            pCombat->m_fSceneValue = 0.0f;
        Run(m_pFixed.get());
        blend = false;
    }
    else if (type == kCameraBehaviorTrack)
    {
        destination = m_pTrack->SetTrack(record, cameraGob, hook);
        // Without a usable curve there is no start point to blend to, so Update attaches the track
        // camera directly.
        if (record == nullptr || record->m_pTrack == nullptr || record->m_pTrack->GetCurveCount() == 0)
            blend = false;
        else if (camera != nullptr && record->m_fFieldOfView > 0.0f)
            camera->SetFieldOfView(record->m_fFieldOfView);
    }
    else
    {
        const bool fromCutscene = IsCutsceneType(m_nPreviousType);
        // Must come before ComputeDesiredPosition below, which works from the settings and target
        // attached here.
        m_pPlayer->Attach(record, cameraGob, hook, true);
        if (fromCutscene && m_Player.m_bInCombat == 0 && m_bRestore != 0 && m_bHaveSaved != 0 &&
            camera != nullptr)
        {
            // Back from a cutscene: the camera's place before it, moved as the player moved, at once.
            camera->SetPosition(m_vSavedCamera + (subject.m_vFeet - m_vSavedPlayer));
            m_bHaveSaved = 0;
            m_vSavedCamera = Vector();
            m_vSavedPlayer = Vector();
            blend = false;
        }
        else if (m_nPreviousType == kCameraBehaviorCombat && CombatIsOver())
        {
            BeginCombatEndTransition();
        }
        // Marks the next switch to the combat camera as one that leaves the player's input alone.
        if (m_Player.m_bCanEngage == 0)
            m_bScriptedHandOver = 1;
        if (camera != nullptr && record != nullptr && record->m_fFieldOfView > 0.0f)
            camera->SetFieldOfView(record->m_fFieldOfView);
        if (camera != nullptr)
            destination = m_pPlayer->ComputeDesiredPosition(camera->GetPosition(), true);
    }

    if (blend && camera != nullptr)
    {
        // A switch that must not jump puts the camera on the new kind's start at once.
        if (m_bNoJump != 0)
            camera->SetPosition(destination);
        m_pTransition->Start(destination, record,
                             CBehaviorCamera::AimPoint(subject, record ? record->m_fTargetOffset : 0.0f),
                             cameraGob, hook);
        // If the transition did not start, nothing is handed over here, and the pending switch
        // lets Update attach the new kind itself.
        if (m_pTransition->IsRunning())
            Run(m_pTransition.get());
        if (CPlayerControl* control = m_Player.GetPlayerControl())
            control->m_bCameraRelative = 1;
    }
    // FadePlayerModel works only under the player and combat cameras, so a half-faded player would
    // otherwise stay that way under a cutscene or track camera.
    if (Gob* body = BodyModel(m_Player); body != nullptr && body->GetModAlpha() != m_fMaxAlpha)
        SetPlayerModelAlpha(m_Player, m_fMaxAlpha);
    // The marks hold for one completed switch. A request that returned early above leaves them as
    // they were, so they still apply to the next one.
    m_bSwitchMarker = 0;
    m_bNoJump = 0;
    m_bRestore = 1;
}

// Gives the camera the instance for the chosen kind, at the end of a transition or directly when
// there was none, and then returns the player's input.
void CCameraBehaviorManager::AttachActiveBehavior()
{
    switch (m_nCurrentType)
    {
    case kCameraBehaviorPlayer:
    case kCameraBehaviorTransition:
        Run(m_pPlayer.get());
        break;
    case kCameraBehaviorCombat:
        SetParticipantStatus(0);
        Run(m_pCombat.get());
        break;
    case kCameraBehaviorTrack:
        if (ICamera* camera = Camera())
            m_pTrack->SetTrack(m_pSettings.get(), camera->GetGob(), GetCameraTarget());
        Run(m_pTrack.get());
        break;
    case kCameraBehaviorRoom:
        // Begins the view again from the player's present heading with a level pitch, so it starts
        // straight ahead.
        m_pRoom->Begin(Vector::GetHeading(CBehaviorCamera::FlatFacing(Subject())));
        Run(m_pRoom.get());
        break;
    case kCameraBehaviorFixed:
        Run(m_pFixed.get());
        break;
    case kCameraBehaviorCutscene:
    case kCameraBehaviorCutsceneAlt:
        Run(m_pCutscene.get());
        break;
    default:
        break;
    }
    // During a combat-end wait the token stays, although the player camera already runs;
    // UpdateCombatEndWait or the next switch drops it.
    if (m_bTransitionFlag == 0)
        ReleaseInputToken();
}

// Missing instances and new models are dealt with first, so that whatever is attached below has a
// valid owner and target. The frame time is not used: waiting and fading go by calls, not seconds.
void CCameraBehaviorManager::Update(float /*frameTime*/)
{
    CreateMissingBehaviors();
    Rebind();
    // A behaviour whose model went away let go of the camera; once there is a model again the active kind
    // takes the camera back.
    ICamera* camera = Camera();
    if (camera != nullptr && camera->GetController(-1) == nullptr && m_pRunning != nullptr &&
        m_bSwitchPending == 0 && !IsTransitionRunning() && GetCameraTarget() != nullptr)
        AttachActiveBehavior();
    // While a transition runs the flag stays set, and the hand-over happens on the first Update
    // after it ends.
    if (m_bSwitchPending != 0 && !IsTransitionRunning())
    {
        AttachActiveBehavior();
        m_bSwitchPending = 0;
    }
    // A finished transition hands over to the active kind at once.
    else if (m_pRunning == m_pTransition.get() && !IsTransitionRunning())
        AttachActiveBehavior();
    FadePlayerModel();
}

// Moves the player's alpha one kFadeStep per call toward solid or toward the minimum, depending on
// how close the camera is, so the model does not block the view.
void CCameraBehaviorManager::FadePlayerModel()
{
    Gob* body = BodyModel(m_Player);
    ICamera* camera = Camera();
    const int32_t running = GetRunningType();
    if ((running != kCameraBehaviorPlayer && running != kCameraBehaviorCombat) || body == nullptr ||
        camera == nullptr || !m_Player.HasPositional())
        return;
    const bool combat = running == kCameraBehaviorCombat;
    const float nearDistance = combat ? kCombatFadeNearDistance : kFadeNearDistance;
    const float minAlpha = combat ? kCombatFadeMinAlpha : kFadeMinAlpha;
    const Vector away = camera->GetPosition() - m_Player.GetPosition();
    // Measured on the ground from the edge of the player: a camera 2 units away horizontally from
    // a player of radius 0.5 is at 1.5, whatever its height.
    const float distance = std::sqrt(away.x * away.x + away.y * away.y) - m_Player.GetPersonalRadius();
    const float alpha = body->GetModAlpha();
    const bool far = distance > nearDistance;
    // The exact comparison works because the clamp below stops on m_fMaxAlpha itself, so a model
    // that is solid again costs nothing more.
    if (far && alpha == m_fMaxAlpha)
        return;
    bool fadeIn = far;
    for (const int status : kFadeInStatuses)
        fadeIn = fadeIn || m_Player.HasStatus(status);
    // Knocked back or getting up, the player shows whatever the camera's distance.
    if (const CCombatAnimQueue* queue = m_Player.m_pAnimQueue.get())
    {
        const int32_t kind = queue->GetCurrentKind();
        fadeIn = fadeIn || kind == CCombatAnimQueue::kKindKnockBack || kind == CCombatAnimQueue::kKindKnockBackFar ||
                 kind == CCombatAnimQueue::kKindGetUp;
    }
    // A large opponent next to the combat camera hides nothing of the player worth fading for.
    if (combat && !fadeIn)
    {
        CGameObject* object = GameObjectServices::FindObject(m_Player.GetCurrentTargetId());
        CCreature* target = object != nullptr && object != &m_Player ? object->AsCreature() : nullptr;
        if (target != nullptr && target->GetPersonalRadius() > 1.0f)
        {
            const Vector toTarget = camera->GetPosition() - target->GetPosition();
            const float reach = GetCombatServices().GetAttackReach(*target);
            // The test is the gap between the camera and the target's reach, again on the ground:
            // a camera 4 units from a target that reaches 3 has a gap of 1, and the player turns
            // solid if that is within the near distance.
            fadeIn = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y) - reach <= nearDistance;
        }
    }
    // The lower bound is applied last, so it wins should m_fMaxAlpha ever be below it.
    const float next = std::max(std::min(alpha + (fadeIn ? kFadeStep : -kFadeStep), m_fMaxAlpha), minAlpha);
    SetPlayerModelAlpha(m_Player, next);
}

// Goes to the instance running now, which may be the transition; the kind that takes over next
// does not inherit it.
void CCameraBehaviorManager::SetBehaviorFlag(int32_t value)
{
    if (m_pRunning != nullptr)
        m_pRunning->m_nInputHold = value;
}

// Answers 1 when the combat camera took the row and 0 when it is not the running one, which
// includes the blend leading up to it.
int32_t CCameraBehaviorManager::SendCombatCameraEvent(int32_t row)
{
    if (m_pRunning == nullptr || m_pRunning != m_pCombat.get())
        return 0;
    m_pCombat->SetCameraMode(row, true);
    return 1;
}

Gob* CCameraBehaviorManager::GetCameraTarget() const
{
    return BodyModel(m_Player);
}

void CCameraBehaviorManager::Rebind()
{
    // The player and track cameras follow the body model: a new body (a change of form, a new area) is
    // followed from now on.
    Gob* hook = GetCameraTarget();
    // Between two models the cameras keep their old target, rather than being attached to nothing.
    if (hook == nullptr)
        return;
    // Compared first, so an unchanged model does not attach the player camera anew every frame.
    if (m_pPlayer && m_pPlayer->GetTarget() != hook)
        m_pPlayer->Attach(m_pSettings.get(), nullptr, hook, false);
    if (m_pTrack && m_pTrack->GetTarget() != hook)
    {
        ICamera* camera = Camera();
        if (camera != nullptr && m_pTrack->GetSettings() != nullptr)
            m_pTrack->SetTrack(m_pTrack->GetSettings(), camera->GetGob(), hook);
    }
    // The first-person and free cameras hang on the present model too; a running view keeps the model it
    // took out of the scene until it ends.
    if (m_pRoom && !m_pRoom->IsRunning() && m_pRoom->GetAnchor() != hook)
        m_pRoom->SetAnchor(hook);
    if (m_pFixed && m_pFixed->GetAnchor() != hook)
        m_pFixed->SetAnchor(hook);
}

void CCameraBehaviorManager::OnPlayerTransformed()
{
    Rebind();
    // The combat camera frames the player alone until targeting names the opponent again.
    if (m_pCombat)
        m_pCombat->SetCombatants(m_Player.GetObjectId(), kInvalidObjectId, true);
    // Asking for the player camera again attaches it to the new model with the room's settings and
    // blends to the place that suits it.
    if (GetRunningType() == kCameraBehaviorPlayer && !CutsceneRuns())
        SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    else if (GetRunningType() == kCameraBehaviorCombat)
        m_pCombat->SetCameraMode(kTransformCameraRow, true);
    // The present target goes back in last, after the camera mode was chosen with the player
    // alone.
    m_pCombat->SetCombatants(m_Player.GetObjectId(), m_Player.GetCurrentTargetId(), true);
}

// Starts, runs or ends the first-person view on the player's request, and otherwise passes the
// frame's input to the running kind. The answer is the control's camera-relative flag: 0 for the
// free camera and 1 for the others as of the last frame that passed input on, and 0 when the
// player has no control.
int32_t CCameraBehaviorManager::HandleCameraInput(float forward, float side, float lookX, float lookY,
                                                  float dt, float mouseX, float mouseY, int rise)
{
    CPlayerControl* control = m_Player.GetPlayerControl();
    if (control == nullptr)
        return 0;
    // The combat camera reads the frame's look axis itself (its manual orbit).
    if (m_pCombat)
        m_pCombat->SetLookInput(lookX);
    if (m_Player.m_bRoomCameraRequest != 0 && !m_pRoom->IsRunning())
    {
        CRoom* room = m_Player.HasPositional() ? RoomAt(m_Player.GetPosition()) : nullptr;
        const CAreaCameraTrack* settings = room != nullptr ? room->m_pCameraSettings.get() : nullptr;
        // A room can forbid the view only while its track camera runs; under other kinds its flag
        // is ignored.
        const bool forbidden = settings != nullptr && GetRunningType() == kCameraBehaviorTrack &&
                               settings->m_bAllowFirstPerson == 0;
        // A request that cannot be met now is dropped. One made during a cutscene is kept and
        // tried again each frame until the cutscene is over.
        if (m_bLocked != 0 || forbidden || Paused())
            m_Player.m_bRoomCameraRequest = 0;
        else if (!CutsceneRuns())
        {
            SetCameraBehavior(kCameraBehaviorRoom, settings);
            // Taken: the view runs until the player asks again.
            if (m_pRoom->IsRunning())
                m_Player.m_bRoomCameraRequest = 0;
        }
    }
    else if (m_Player.m_bRoomCameraRequest == 0 || !m_pRoom->IsRunning())
    {
        ICamera* camera = Camera();
        switch (GetRunningType())
        {
        case kCameraBehaviorPlayer:
            m_pPlayer->HandleInput(lookX, lookY, mouseX, mouseY, dt);
            break;
        case kCameraBehaviorRoom:
            if (m_pRoom->IsRunning() && camera != nullptr)
            {
                const Vector direction = m_pRoom->HandleInput(lookX, lookY, *camera);
                m_Player.SetOrientation(direction, 1, 0, 360.0f);
                m_Player.CGameObject::SetOrientation(direction);
            }
            else
                SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
            break;
        case kCameraBehaviorFixed:
            if (camera != nullptr)
                m_pFixed->HandleInput(forward, side, lookX, lookY, dt, rise, *camera);
            break;
        default:
            break;
        }
        // The running type is read again because the switch just above may have changed it.
        control->m_bCameraRelative = GetRunningType() == kCameraBehaviorFixed ? 0 : 1;
    }
    else
    {
        // Asked again while the view runs: the view ends and the player faces the way it looked; the player
        // camera takes over on the next frame.
        m_bSwitchMarker = 1;
        EndRoomCamera();
        m_Player.m_bRoomCameraRequest = 0;
    }
    return control->m_bCameraRelative;
}

void CCameraBehaviorManager::BeginCombatEndTransition()
{
    m_bTransitionFlag = 1;
    // Reset so that UpdateCombatEndWait counts this wait from its beginning.
    m_nWaitCounter = 0;
    // Nothing shot in the fight flies on into the end of it.
    m_Player.DeactivateProjectiles();
    // A scripted fight lets go of the scene it held; otherwise the player waits for the end of the fight
    // without input.
    if (m_Player.m_bScriptedCombat != 0)
    {
        if (CCombat* pCombat = CCombatAI::GetCombatManager())
            pCombat->ReleaseScriptedHold();
    }
    else
    {
        if (IApplication* app = GameObjectServices::GetApplication())
            app->ResetCombatPlayerInput();
        TakeInputToken();
    }
}

// Puts a limit on the combat-end wait, so the player cannot be left without input for good. The
// counter goes up before the test: with a limit of N, calls 1 to N keep waiting and call N + 1
// gives up and returns the input.
void CCameraBehaviorManager::UpdateCombatEndWait()
{
    if (m_bTransitionFlag == 0)
        return;
    if (++m_nWaitCounter <= kCombatEndWaitFrames)
        return;
    QOR_WARNING("CCameraBehaviorManager: the combat-end transition waited too long and was abandoned");
    ReleaseInputToken();
    m_bTransitionFlag = 0;
}

// Gives the player's manager, making it on first use if `make` is set; otherwise the answer may be
// null.
CCameraBehaviorManager* GetPlayerCameraManager(CPlayerCreature& player, bool make)
{
    if (!player.m_pCameraManager && make)
    {
        // Stored on the player before the first switch, so that code reached from that switch and
        // asking for the manager finds this one instead of making another.
        player.m_pCameraManager = std::make_unique<CCameraBehaviorManager>(player);
        CCameraBehaviorManager& holder = *player.m_pCameraManager;
        holder.m_bSwitchMarker = 1;
        // The first switch puts the camera in place at once instead of travelling from wherever it
        // was. If a cutscene holds that switch back, the mark waits for the first one that
        // completes.
        holder.m_bNoJump = 1;
        if (!CutsceneRuns())
            holder.SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    }
    return player.m_pCameraManager.get();
}
