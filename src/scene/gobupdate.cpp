// The gob's one per-frame entry: what to update this frame, then the controller, the animations, the parts
// advanced every frame, the wind push, cloth settling, and the lights' world positions.
#include <cmath>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/cdvolume.h"
#include "scene/cloth.h"
#include "scene/danglybone.h"
#include "scene/lookat.h"
#include "scene/uvscroll.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/weakref.h"

namespace
{
// Model flag bits that keep a gob animating whatever its distance.
constexpr uint16_t kModelAlwaysAnimates = 0x1 | 0x4000 | 0x40 | 0x8;
} // namespace

// DecideUpdate stops animating shown gobs beyond this distance, except busy ones and those whose
// flags or model keep them animating.
void SetAnimateHierarchyLodFar(float distance)
{
    g_EnginePerformance.animateHierarchyLodFar = distance;
}

void SetDanglyBoneLodFar(float distance)
{
    g_EnginePerformance.danglyBoneLodFar = distance;
}

void SetWindUpdateLodFar(float distance)
{
    g_EnginePerformance.windUpdateLodFar = distance;
}

float GetDefaultLodFar()
{
    return 24.0f;
}

void Gob::UpdateCameraMeasures(ICamera* camera)
{
    if (!camera)
        return;
    float distance = Vector::Length(m_vPosition - camera->GetPosition());
    // Large gobs count as nearer: the distance is divided by radius / 3.52, so at radius 7.04 a
    // distance of 30 becomes 15. At 3.52 the divisor is 1, so there is no jump.
    if (m_fSphereRadius > 3.52f)
        distance /= m_fSphereRadius * 0.2840909f;
    m_fCameraDistance = distance;
    UpdateCameraDepth(camera);
    UpdateDistanceFade();
}

// On false nothing may run this frame and the four flags are left unwritten. A gob without a model
// skips the distance rule. One subject to it animates only while shown, near and not faded out; a
// fadeable one still gets its events.
bool Gob::DecideUpdate(bool* animate, bool* events, bool* controller, bool* callbacks)
{
    if (Scene* scene = dynamic_cast<Scene*>(GetScene()))
    {
        // Update writes this stamp after animating or handling events, which makes a second call
        // in the same frame stop here.
        if (m_nUpdateStamp == int32_t(scene->GetFrameCounter()))
            return false;
        // A camera keeps moving while its scene is disabled (a paused world is still looked at).
        if (!scene->IsEnabled() && !IsCamera())
            return false;
    }
    *controller = m_pController != nullptr;
    *animate = *events = *callbacks = true;
    if (!m_pModel)
        return true;
    const bool lodApplies = !IsBusy() && !TestFlags(kGobSceneBusy | kGobFlag8) && !m_bAnimateEveryFrame &&
                            !(m_pModel->m_nModelFlags & kModelAlwaysAnimates);
    if (lodApplies)
    {
        if (TestFlags(kGobShown))
        {
            *animate = *callbacks = m_fCameraDistance <= g_EnginePerformance.animateHierarchyLodFar && m_fFadeAlpha > 1e-6f;
            *events = *animate || TestFlags(kGobFadeable);
        }
        else
        {
            *animate = *callbacks = false;
            *events = TestFlags(kGobFadeable);
        }
    }
    return true;
}

void Gob::PushWind()
{
    Scene* scene = dynamic_cast<Scene*>(GetScene());
    if (!TestFlags(kGobFlag2000000) || !scene)
        return;
    const float radius = m_fWindPushRadius != 0.0f ? m_fWindPushRadius : 1.2f;
    // With no amount set, the push grows with the distance moved since the last completed Update:
    // a move of 0.03 stays under the threshold below, 0.05 pushes.
    const float amount =
        m_fWindPushAmount != 0.0f ? m_fWindPushAmount : Vector::Length(m_vPosition - m_vPreviousPosition);
    if (amount > 0.033333335f)
        scene->GetWindField().AddPush(m_vPosition, radius, amount, m_fWindPushStrength);
}

// The order matters: the controller runs first, the animations then pose the parts, and trails,
// cloth and bones work from that pose. The gob may be gone after the controller, the look-at or
// the animations, so the weak reference is asked before a member is touched again.
void Gob::Update(float dt)
{
    bool animate = false;
    bool events = false;
    bool controller = false;
    bool callbacks = false;
    if (!DecideUpdate(&animate, &events, &controller, &callbacks))
        return;
    WeakRef<ISceneGob> self(this);
    // Animations, trails and cloth advance by this, the controller by the plain dt: dt 0.04 at
    // speed 0.5 and time scale 1 gives 0.02.
    const float step = dt * GetSpeed() * GetTimeScale();
    if (controller)
    {
        m_pController->Update(dt);
        if (!self || !m_pController)
            return;
    }
    if (animate && m_pLookAt)
    {
        UpdateLookAt();
        if (!self)
            return;
    }
    if (animate && m_pModel && m_pModel->m_bHasAnimatedUV)
        ScrollAnimatedUVs(m_pRootPart);
    if (animate || events)
    {
        UpdateAnimations(step, animate, events);
        if (!self)
            return;
    }
    // The pose model's parts follow the pose just applied (they are drawn for this gob's shadows).
    if (animate)
        CopyPoseToLinkedParts();
    if (animate)
    {
        for (WeaponTrailPart* trail : m_apTrailParts)
            trail->AdvanceTrail(step);
        if (m_fCameraDistance < g_EnginePerformance.windUpdateLodFar && m_fFadeAlpha > 1e-6f)
            PushWind();
    }
    // A settle that runs once per request: bones go to rest and each cloth takes ten steps in one
    // frame. The flag stays set while the gob does not animate, so the settle waits for a frame
    // that does.
    if (animate && TestFlags(kGobFlag40000))
    {
        ResetDanglyBones();
        for (ClothPart* cloth : m_apClothParts)
        {
            cloth->UpdateBounds();
            for (int i = 0; i < 10; ++i)
                cloth->Step(step);
        }
        ClearFlags(kGobFlag40000);
    }
    if (animate && m_fCameraDistance < g_EnginePerformance.danglyBoneLodFar && m_fFadeAlpha > 1e-6f)
        SolveDanglyBones();
    Scene* scene = dynamic_cast<Scene*>(GetScene());
    if (scene && (animate || events))
        m_nUpdateStamp = int32_t(scene->GetFrameCounter());
    if (animate)
        SetFlags(kGobBoundsStale);
    // PushWind measures movement against this position, so it must be stored after the push.
    m_vPreviousPosition = m_vPosition;
    if (m_nHasLights)
        RefreshLightPositions();
}

namespace
{
// The transform a dangly root hangs from: its parent part's, else the gob's own.
void DanglyParentTransform(const Gob& gob, const DanglyBonePart& root, Vector* position, Quaternion* orientation)
{
    if (root.m_pParent)
        root.m_pParent->GetWorldTransform(position, orientation);
    else
    {
        *position = gob.GetPosition();
        *orientation = gob.GetOrientation();
    }
}
} // namespace

void Gob::ResetDanglyBones()
{
    for (DanglyBonePart* root : m_apDanglyRoots)
    {
        Vector position;
        Quaternion orientation;
        DanglyParentTransform(*this, *root, &position, &orientation);
        UpdateDanglyChain(*root, position, orientation);
    }
}

void Gob::SolveDanglyBones()
{
    // Below a time scale of 0.05 the bones are not solved at all.
    if (m_apDanglyRoots.empty() || !GetCurrentScene() || GetTimeScale() < 0.05f)
        return;
    // The volumes follow the animated pose before the bones test against them.
    for (CdVolume* volume : m_apVolumeParts)
    {
        if (volume)
            volume->UpdateWorld();
    }
    for (DanglyBonePart* root : m_apDanglyRoots)
    {
        Vector position;
        Quaternion orientation;
        DanglyParentTransform(*this, *root, &position, &orientation);
        SolveDanglyChain(*root, position, orientation);
    }
}

// Runs an Update even if the gob already had one this frame, with its own scene as the current
// one. At frame counter 100 the stamp becomes 99 to pass DecideUpdate's check, and its former
// value is put back so that this extra run does not block the regular one.
void Gob::UpdateInOwnScene(float dt)
{
    Scene* scene = dynamic_cast<Scene*>(GetScene());
    if (!scene)
    {
        Update(dt);
        return;
    }
    Scene* previousScene = GetCurrentScene();
    const int32_t previousStamp = m_nUpdateStamp;
    SetCurrentScene(scene);
    m_nUpdateStamp = int32_t(scene->GetFrameCounter()) - 1;
    WeakRef<ISceneGob> self(this);
    Update(dt);
    SetCurrentScene(previousScene);
    // The stamp is a member, so it is restored only if the gob outlived its update.
    if (self)
        m_nUpdateStamp = previousStamp;
}
