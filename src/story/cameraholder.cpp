/*
 * Chooses which camera behaviour moves the campaign camera and steps it. A request goes through
 * Switch, which records the type, copies the settings, prepares the target behaviour and may start
 * an eased transition towards it. Activate then makes the chosen behaviour the running one, and
 * Update calls it once no transition runs, before stepping whatever is running and fading the
 * player model. The pending mark links the two halves: requests set it and Update clears it. The
 * behaviours must exist before the first Switch, so the constructor makes them.
 */
#include "story/cameraholder.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "world/area.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>

namespace
{

// Statuses under which the player model fades back in whatever the camera's distance.
constexpr int kFadeInStatuses[] = {7, 6, 27};

bool IsCutsceneType(int32_t type)
{
    return type == kCameraBehaviorCutscene || type == kCameraBehaviorCutsceneAlt;
}

// Nested cutscenes count as one running cutscene until the depth is back at 0; without a campaign
// none runs.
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

// Head and body get the same value because the fade reads only the body's alpha and writes the
// result to both; either model may be absent.
void SetPlayerModelAlpha(CPlayerCreature& player, float alpha)
{
    if (Gob* body = BodyModel(player))
        body->SetModAlpha(alpha);
    if (Gob* head = HeadModel(player))
        head->SetModAlpha(alpha);
}

} // namespace

// The opacity the body has at this moment becomes the ceiling for later fades. Without a loaded
// body the member keeps its initial value.
CCameraHolder::CCameraHolder(CPlayerCreature& player) : m_Player(player)
{
    MakeMissing();
    if (Gob* body = BodyModel(player))
        m_fMaxAlpha = body->GetModAlpha();
}

CCameraHolder::~CCameraHolder()
{
    // Borrowed pointer to one of the owned behaviours, dropped before the members are destroyed.
    m_pRunning = nullptr;
}

// Fills an empty slot only, so repeated calls keep the existing instance and its state. `made`
// stays null when the slot was full or the type is unknown, and then no back pointer is written.
void CCameraHolder::MakeBehavior(int32_t type)
{
    CBehaviorCamera* made = nullptr;
    switch (type)
    {
    case kCameraBehaviorPlayer:
        if (!m_pPlayer)
            made = (m_pPlayer = std::make_unique<CBehaviorPlayerCamera>()).get();
        break;
    case kCameraBehaviorTrack:
        if (!m_pTrack)
            made = (m_pTrack = std::make_unique<CBehaviorTrackCamera>()).get();
        break;
    case kCameraBehaviorCutscene:
    case kCameraBehaviorCutsceneAlt:
        if (!m_pCutscene)
            made = (m_pCutscene = std::make_unique<CBehaviorCutsceneCamera>()).get();
        break;
    case kCameraBehaviorTransition:
        if (!m_pTransition)
            made = (m_pTransition = std::make_unique<CBehaviorTransitionCamera>()).get();
        break;
    default:
        break;
    }
    if (made != nullptr)
        made->m_pHolder = this;
}

void CCameraHolder::MakeMissing()
{
    MakeBehavior(kCameraBehaviorCutscene);
    MakeBehavior(kCameraBehaviorTrack);
    MakeBehavior(kCameraBehaviorPlayer);
    MakeBehavior(kCameraBehaviorTransition);
}

// Null for a type without a slot, which Switch uses to refuse the request before it changes
// anything.
CBehaviorCamera* CCameraHolder::GetBehavior(int32_t type) const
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
    default:
        return nullptr;
    }
}

ICamera* CCameraHolder::Camera() const
{
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr ? campaign->GetCamera() : nullptr;
}

// A player without a position gives a subject with its default values.
CCameraSubject CCameraHolder::Subject() const
{
    CCameraSubject subject;
    if (m_Player.HasPositional())
    {
        subject.m_vFeet = m_Player.GetPosition();
        subject.m_vFacing = m_Player.GetOrientation();
    }
    return subject;
}

void CCameraHolder::SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings)
{
    if (CutsceneRuns() && !IsCutsceneType(type))
        return;
    // Marked before Switch, which may refuse. The type is then unchanged, and the next activation
    // merely hands over the current type's behaviour again.
    m_bSwitchPending = 1;
    Switch(type, settings);
}

// Unlike SetCameraBehavior this does not test for a cutscene. When no room is found the mark stays
// set, so the current type is activated again.
void CCameraHolder::RestoreDefRoomCameraBehavior()
{
    m_bSwitchPending = 1;
    CRoom* room = m_Player.HasPositional() ? RoomAt(m_Player.GetPosition()) : nullptr;
    if (room == nullptr)
    {
        QOR_WARNING("RestoreDefRoomCameraBehavior: No room found when trying to restore default camera behavior");
        return;
    }
    const CAreaCameraTrack* settings = room->m_pCameraSettings.get();
    if (settings != nullptr && settings->m_pTrack != nullptr)
        Switch(kCameraBehaviorTrack, settings);
    else
        Switch(kCameraBehaviorPlayer, settings);
}

void CCameraHolder::Switch(int32_t type, const CAreaCameraTrack* settings)
{
    if (m_bLocked != 0 || GetBehavior(type) == nullptr || type == kCameraBehaviorTransition)
        return;
    m_nPreviousType = m_nCurrentType;
    m_nCurrentType = type;
    ICamera* camera = Camera();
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
            m_Track.reset();
            return;
        }
        settings = room->m_pCameraSettings.get();
    }
    if (settings != nullptr)
        m_Track.emplace(*settings);
    else
        m_Track.reset();

    // An older blend has to end first: the test before the new blend starts requires that no
    // transition is running.
    m_pTransition->Stop();

    CBehaviorCamera* target = nullptr;
    bool blend = true;
    if (IsCutsceneType(type))
    {
        if (m_nPreviousType == kCameraBehaviorPlayer && camera != nullptr)
        {
            // Both places are kept because the way back needs the player's movement as well as the
            // camera's old position.
            m_vSavedCamera = camera->GetPosition();
            m_vSavedPlayer = subject.m_vFeet;
            m_bHaveSaved = 1;
        }
        m_pCutscene->SetCutsceneObject(0x7F000000u);
        m_pRunning = m_pCutscene.get();
        blend = false;
    }
    else if (type == kCameraBehaviorTrack)
    {
        if (!m_Track || !m_Track->m_bHasTrack)
        {
            blend = false;
        }
        else
        {
            m_pTrack->Attach(*m_Track);
            if (camera != nullptr && m_Track->m_fFieldOfView > 0.0f)
                camera->SetFieldOfView(m_Track->m_fFieldOfView);
            target = m_pTrack.get();
        }
    }
    else
    {
        const bool fromCutscene = IsCutsceneType(m_nPreviousType);
        if (fromCutscene && m_Player.m_bInCombat == 0 && m_bRestore != 0 && m_bHaveSaved != 0 && camera != nullptr)
        {
            // Shifts the saved camera by the player's movement. With the camera saved at (10, 5,
            // 3), the player saved at (12, 5, 0) and now at (20, 5, 0), the shift is (8, 0, 0) and
            // the camera lands at (18, 5, 3). The saved place is used once, and a blend would only
            // delay the return.
            camera->SetPosition(m_vSavedCamera + (subject.m_vFeet - m_vSavedPlayer));
            m_bHaveSaved = 0;
            m_vSavedCamera = Vector();
            m_vSavedPlayer = Vector();
            blend = false;
        }
        // Receives the address of the holder's own copy, not of the room's record; null means
        // there are no settings.
        m_pPlayer->Attach(m_Track ? &*m_Track : nullptr);
        if (camera != nullptr && m_Track && m_Track->m_fFieldOfView > 0.0f)
            camera->SetFieldOfView(m_Track->m_fFieldOfView);
        target = m_pPlayer.get();
    }

    if (blend && target != nullptr && camera != nullptr && !m_pTransition->IsRunning())
    {
        CCameraPose start{camera->GetPosition(), camera->GetOrientation()};
        if (m_bNoJump != 0)
        {
            // Puts the camera on the target's own pose first, so the transition starts where it
            // should end and no sweep is seen.
            target->ComputePose(subject, *camera, 0.0f, start);
            camera->SetPosition(start.m_vPosition);
            camera->SetOrientation(start.m_qOrientation);
        }
        m_pTransition->Start(start, target, subject, *camera, m_Track ? m_Track->m_fTransitionTime : 0.0f);
        // The transition takes over only if it really started; otherwise the pending activation
        // brings in the target.
        if (m_pTransition->IsRunning())
            m_pRunning = m_pTransition.get();
    }
    // The fade works only under the player camera, so a model left faded here would stay
    // translucent under another one.
    if (Gob* body = BodyModel(m_Player); body != nullptr && body->GetModAlpha() != m_fMaxAlpha)
        SetPlayerModelAlpha(m_Player, m_fMaxAlpha);
    // These marks hold for one completed switch. The early returns above leave them set for the
    // next one.
    m_bSwitchMarker = 0;
    m_bNoJump = 0;
    m_bRestore = 1;
}

// A type not listed, such as the initial 0, leaves the running behaviour as it was.
void CCameraHolder::Activate()
{
    switch (m_nCurrentType)
    {
    case kCameraBehaviorPlayer:
    case kCameraBehaviorTransition:
        m_pRunning = m_pPlayer.get();
        break;
    case kCameraBehaviorTrack:
        if (m_Track)
            m_pTrack->Attach(*m_Track);
        m_pRunning = m_pTrack.get();
        break;
    case kCameraBehaviorCutscene:
    case kCameraBehaviorCutsceneAlt:
        m_pRunning = m_pCutscene.get();
        break;
    default:
        break;
    }
}

void CCameraHolder::Update(float frameTime)
{
    // While a blend runs the request stays pending, otherwise the target would cut the blend
    // short.
    if (m_bSwitchPending != 0 && !IsTransitionRunning())
    {
        Activate();
        m_bSwitchPending = 0;
    }
    ICamera* camera = Camera();
    if (camera == nullptr || m_pRunning == nullptr)
        return;
    m_pRunning->Step(*camera, Subject(), frameTime);
    // A finished transition hands over to its target at once, so no frame stands still in between.
    if (m_pRunning == m_pTransition.get() && !m_pTransition->IsRunning())
        Activate();
    FadePlayerModel();
}

void CCameraHolder::FadePlayerModel()
{
    Gob* body = BodyModel(m_Player);
    ICamera* camera = Camera();
    if (GetRunningType() != kCameraBehaviorPlayer || body == nullptr || camera == nullptr || !m_Player.HasPositional())
        return;
    const Vector away = camera->GetPosition() - m_Player.GetPosition();
    // Horizontal distance only, measured from the edge of the player's radius: 1.0 away with a
    // radius of 0.3 counts as 0.7. Height plays no part.
    const float distance = std::sqrt(away.x * away.x + away.y * away.y) - m_Player.GetPersonalRadius();
    const float alpha = body->GetModAlpha();
    const bool far = distance > kFadeNearDistance;
    if (far && alpha == m_fMaxAlpha)
        return;
    bool fadeIn = far;
    for (const int status : kFadeInStatuses)
        fadeIn = fadeIn || m_Player.HasStatus(status);
    // With a step of 0.05 and a maximum of 1, an alpha of 0.97 fading in gives 1.02 and is cut to
    // 1. Taking the maximum itself, not a sum close to it, is what the exact comparison above
    // relies on.
    const float next = std::max(std::min(alpha + (fadeIn ? kFadeStep : -kFadeStep), m_fMaxAlpha), kFadeMinAlpha);
    SetPlayerModelAlpha(m_Player, next);
}

void CCameraHolder::SetBehaviorFlag(int32_t value)
{
    // Reaches whichever behaviour runs now, possibly the transition; with none running the value
    // is dropped.
    if (m_pRunning != nullptr)
        m_pRunning->m_nInputHold = value;
}

CCameraHolder* GetPlayerCameraHolder(CPlayerCreature& player, bool make)
{
    if (!player.m_pCameraHolder && make)
    {
        player.m_pCameraHolder = std::make_unique<CCameraHolder>(player);
        CCameraHolder& holder = *player.m_pCameraHolder;
        // Set before the request, since Switch reads m_bNoJump to place the camera at once. During
        // a cutscene no request is made, and the marks wait for the next completed switch.
        holder.m_bSwitchMarker = 1;
        holder.m_bNoJump = 1;
        if (!CutsceneRuns())
            holder.SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    }
    return player.m_pCameraHolder.get();
}
