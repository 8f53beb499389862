/*
 * Turns one part of a gob towards a part of another by feeding a small two-key animation that is
 * rebuilt as both move. StartLookAt creates the controller and puts its animation instance in the
 * gob's list; UpdateLookAt then refreshes the keys on each call while the instance lives, and
 * tears both down once it has finished. Ending a look is gradual: a release is only noted at
 * first, and the next Update freezes the pose and starts the fade-out. Finishing an instance can
 * run listeners that change or destroy the gob, so that step is guarded wherever it occurs.
 */
#include "scene/lookat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "scene/animcontroller.h"

namespace
{
constexpr float kMaxLookAngle = 89.0f;
// The wanted key lies 0.25 s (64 ticks) after the start key.
constexpr int16_t kWantedKeyTicks = 64;

Quaternion LookAtInverseOf(const Quaternion& q)
{
    Quaternion out;
    return Quaternion::Inverse(out, q);
}
} // namespace

GobAnimationController::GobAnimationController() = default;
GobAnimationController::~GobAnimationController() = default;

// Signs of the limits are ignored and both angles are capped: a yaw limit of -120 becomes 89. The
// own part must have a model node, which BuildAnimation reads without a test.
LookAtController::LookAtController(Gob* target, Part* targetPart, Gob* own, Part* ownPart, float yawLimit,
                                   float pitchLimit, float fadeTime, float distanceLimit)
    : m_target(target), m_pOwn(own), m_pTargetPart(targetPart), m_pOwnPart(ownPart),
      m_fYawLimit(std::min(std::fabs(yawLimit), kMaxLookAngle)),
      m_fPitchLimit(std::min(std::fabs(pitchLimit), kMaxLookAngle)), m_fFadeTime(std::fabs(fadeTime)),
      m_fDistanceLimit(std::fabs(distanceLimit))
{
    BuildAnimation();
}

// The instance plays the animation this controller owns, so it has to leave the gob's list and be
// deleted before that animation goes. The loop runs backwards because RemoveAt shifts later
// entries down.
LookAtController::~LookAtController()
{
    if (AnimationInstance* instance = m_instance.Get())
    {
        for (int32_t i = m_pOwn->m_aInstances.count - 1; i >= 0; --i)
        {
            if (m_pOwn->m_aInstances[i] == instance)
                m_pOwn->m_aInstances.RemoveAt(i);
        }
        DeleteAnimationInstance(instance);
    }
    m_target.Release();
}

void LookAtController::BuildAnimation()
{
    m_pAnimation = std::make_unique<Animation>();
    Animation& animation = *m_pAnimation;
    std::snprintf(animation.m_szName, sizeof(animation.m_szName), "LookAtAnimation");
    animation.m_fLength = m_fFadeTime;
    animation.m_fTransitionTime = m_fFadeTime;

    auto looking = std::make_unique<AnimNode>();
    looking->m_pOwner = &animation;
    looking->m_nNodeNumber = m_pOwnPart->m_pNode->m_nNodeNumber;
    looking->m_nAnimatedKind = m_pOwnPart->m_pNode->m_nKind;
    NodeController turn;
    turn.m_nTargetOffset = kControllerTargetOrientation;
    turn.m_nBaseOffset = -1;
    turn.m_nType = kColumnsQuaternion;
    turn.m_nKeyCount = 2;
    looking->m_aControllers.push_back(turn);
    looking->m_anKeyTimes = {0, kWantedKeyTicks};
    // Two keys of four floats, x, y, z, w, both the identity rotation until the first Update
    // writes real ones.
    looking->m_afKeyValues = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    // One pass-through node for each ancestor, so the animation reaches the part from the gob's root.
    std::unique_ptr<ModelNode> top = std::move(looking);
    for (const Part* up = m_pOwnPart->m_pParent; up; up = up->m_pParent)
    {
        auto parent = std::make_unique<AnimNode>();
        parent->m_pOwner = &animation;
        parent->m_nNodeNumber = up->m_pNode ? up->m_pNode->m_nNodeNumber : 0;
        parent->m_nAnimatedKind = up->m_pNode ? up->m_pNode->m_nKind : kNodeBase;
        top->m_pParent = parent.get();
        parent->m_apChildren.push_back(top.release());
        top = std::move(parent);
    }
    animation.m_pRoot = std::move(top);
}

// Each node in the chain has at most one child, so the walk ends at the turning node, the deepest.
// Index 0 is the start key and 1 the wanted key, four floats further on.
void LookAtController::SetKey(int index, const Quaternion& q)
{
    AnimNode* node = nullptr;
    for (ModelNode* at = m_pAnimation->m_pRoot.get(); at; at = at->m_apChildren.empty() ? nullptr : at->m_apChildren[0])
        node = AsAnimNode(at);
    float* key = node->m_afKeyValues.data() + index * 4;
    key[0] = q.x;
    key[1] = q.y;
    key[2] = q.z;
    key[3] = q.w;
}

Quaternion LookAtController::GetStartKey() const
{
    const ModelNode* at = m_pAnimation->m_pRoot.get();
    while (!at->m_apChildren.empty())
        at = at->m_apChildren[0];
    const float* key = AsAnimNode(const_cast<ModelNode*>(at))->m_afKeyValues.data();
    return {key[3], key[0], key[1], key[2]};
}

Quaternion LookAtController::GetWantedKey() const
{
    const ModelNode* at = m_pAnimation->m_pRoot.get();
    while (!at->m_apChildren.empty())
        at = at->m_apChildren[0];
    const float* key = AsAnimNode(const_cast<ModelNode*>(at))->m_afKeyValues.data() + 4;
    return {key[3], key[0], key[1], key[2]};
}

bool LookAtController::IsAlive() const
{
    const AnimationInstance* instance = m_instance.Get();
    return instance && instance->state != kAnimStateFinished;
}

void LookAtController::Update()
{
    AnimationInstance* instance = m_instance.Get();
    if (!instance)
        return;
    auto* target = static_cast<Gob*>(m_target.Get());
    if (!target)
        Release();
    else
    {
        const Vector apart = target->GetPosition() - m_pOwn->GetPosition();
        // Squares are compared to spare a root: with a limit of 10, a gap of 12 gives 144 > 100
        // and ends the look.
        if (Vector::LengthSquared(apart) > m_fDistanceLimit * m_fDistanceLimit)
            Release();
    }

    if (m_bReleased)
    {
        // The fade-out is set up once; repeating it on later calls would keep resetting the
        // instance's time.
        if (m_bReleaseApplied)
            return;
        m_bReleaseApplied = true;
        // Equal keys hold the part at its present orientation, so nothing turns any further while
        // the weight fades.
        SetKey(0, m_pOwnPart->m_qOrientation);
        SetKey(1, m_pOwnPart->m_qOrientation);
        instance->time = 0.0f;
        instance->flags = kAnimOnce | kAnimLayered;
        // An instance caught fading in keeps its partial weight and progress, so it does not jump
        // to full strength before fading out.
        if (instance->state == kAnimStateFadingIn)
            instance->state = kAnimStateFadingOut;
        else if (instance->state == kAnimStateFull)
        {
            instance->state = kAnimStateFadingOut;
            instance->weight = 1.0f;
            instance->fadeProgress = 0.0f;
        }
        m_pAnimation->m_fLength = 0.0f;
        return;
    }

    Vector ownPosition;
    Quaternion ownOrientation;
    m_pOwnPart->GetWorldTransform(&ownPosition, &ownOrientation);
    Vector targetPosition;
    Quaternion targetOrientation;
    m_pTargetPart->GetWorldTransform(&targetPosition, &targetOrientation);
    // The frame the part would have in the world in its rest pose.
    const Quaternion& rest = m_pOwnPart->m_pNode->m_qOrientation;
    // Undoing the part's local turn leaves its parent's world orientation, and rest is then
    // applied on top. Measuring the direction in this frame ties the limits to the rest pose, so
    // turns do not add up from frame to frame: with a yaw limit of 45, a heading of 70 gives 45
    // however far the part has already turned.
    const Quaternion frame = ownOrientation * LookAtInverseOf(m_pOwnPart->m_qOrientation) * rest;
    Vector direction;
    Quaternion::Rotate(direction, LookAtInverseOf(frame), targetPosition - ownPosition);
    const float heading = std::clamp(Vector::GetHeading(direction), -m_fYawLimit, m_fYawLimit);
    const float pitch = std::clamp(Vector::GetPitch(direction), -m_fPitchLimit, m_fPitchLimit);
    Quaternion turn;
    Quaternion::FromEulerDegrees(turn, heading, pitch, 0.0f);
    // The turn restarts from the present pose on each call, with the time set back to 0. A frame
    // of 0.05 s is a fifth of the 0.25 s between the keys, so the part approaches the target in
    // shares instead of snapping to it.
    SetKey(0, m_pOwnPart->m_qOrientation);
    SetKey(1, rest * turn);
    instance->time = 0.0f;
    instance->weight = 1.0f;
    instance->state = kAnimStateFull;
}

// ---- The gob's side

void Gob::StartLookAt(Gob* target, const char* targetPartName, const char* ownPartName, float yawLimit,
                      float pitchLimit, float fadeTime, float distanceLimit)
{
    Part* targetPart = target && targetPartName ? target->FindPartByName(targetPartName) : nullptr;
    Part* ownPart = ownPartName ? FindPartByName(ownPartName) : nullptr;
    if (!targetPart || !ownPart || !IsLookAtSwitchedOn(ownPartName))
    {
        ReleaseLookAt();
        return;
    }
    if (LookAtController* previous = m_pLookAt)
    {
        if (AnimationInstance* old = previous->GetInstance())
        {
            const int32_t at = m_aInstances.Find(old);
            if (at >= 0)
                m_aInstances.RemoveAt(at);
            // FinishInstance may run a listener that destroys this gob. The weak reference shows
            // whether it still exists, and no member may be touched if it does not.
            WeakRef<ISceneGob> self(this);
            FinishInstance(old, false);
            if (!self)
                return;
        }
        // A "done" listener may have replaced the controller already.
        if (m_pLookAt == previous)
            DropLookAt();
    }
    auto* controller =
        new LookAtController(target, targetPart, this, ownPart, yawLimit, pitchLimit, fadeTime, distanceLimit);
    auto* instance = new AnimationInstance(controller->GetAnimation());
    instance->time = 0.0f;
    // Weight 0 hides the identity keys until the first Update has written real ones and raises the
    // weight to 1.
    instance->weight = 0.0f;
    instance->fadeTime = controller->GetAnimation()->m_fTransitionTime;
    instance->flags = kAnimLayered;
    instance->state = kAnimStateFull;
    m_aInstances.InsertAt(instance, 0);
    // Without an instance IsAlive is false, and the next UpdateLookAt would delete the controller.
    controller->SetInstance(instance);
    m_pLookAt = controller;
}

void Gob::SetLookAtSwitch(const char* partName, bool on)
{
    if (partName == nullptr)
        return;
    const auto same = [partName](const std::string& name) { return strcasecmp(name.c_str(), partName) == 0; };
    const auto found = std::find_if(m_aLookAtOffParts.begin(), m_aLookAtOffParts.end(), same);
    if (on)
    {
        if (found != m_aLookAtOffParts.end())
            m_aLookAtOffParts.erase(found);
        return;
    }
    // A name is stored once, so a single erase is enough to switch the part on again.
    if (found == m_aLookAtOffParts.end())
        m_aLookAtOffParts.emplace_back(partName);
    // Ends the running look whichever part it turns. Switching a part on again does not restart
    // one.
    ReleaseLookAt();
}

bool Gob::IsLookAtSwitchedOn(const char* partName) const
{
    if (partName == nullptr)
        return true;
    for (const std::string& name : m_aLookAtOffParts)
        if (strcasecmp(name.c_str(), partName) == 0)
            return false;
    return true;
}

void Gob::ReleaseLookAt()
{
    if (m_pLookAt)
        m_pLookAt->Release();
}

void Gob::UpdateLookAt()
{
    if (!m_pLookAt)
        return;
    if (m_pLookAt->IsAlive())
    {
        m_pLookAt->Update();
        return;
    }
    LookAtController* controller = m_pLookAt;
    if (AnimationInstance* instance = controller->GetInstance())
    {
        const int32_t at = m_aInstances.Find(instance);
        if (at >= 0)
            m_aInstances.RemoveAt(at);
        WeakRef<ISceneGob> self(this);
        FinishInstance(instance, false);
        if (!self)
            return;
    }
    // A listener may have started another look during FinishInstance, which already deleted this
    // controller; only a controller still in place is deleted here.
    if (m_pLookAt == controller)
    {
        delete controller;
        m_pLookAt = nullptr;
    }
}

void Gob::DropLookAt()
{
    delete m_pLookAt;
    m_pLookAt = nullptr;
}
