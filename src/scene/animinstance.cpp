// Playing, blending, advancing and finishing a gob's animation instances, and delivering its events.
#include "scene/animinstance.h"
#include "scene/lookat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "scene/animapply.h"
#include "scene/animcontroller.h"
#include "scene/facialtrack.h"
#include "scene/weakref.h"

// True while PlayAnimation carries out a stop. It is shared by the whole process, so a start
// request for another gob made by a handler during the stop is ignored too.
bool g_bAnimationStopping = false;
// Describes the root-motion instance being applied. UpdateAnimations fills it before the apply and
// resets it after, and the instance's destructor clears the pointer if a listener deletes the
// instance meanwhile.
RootMotionContext g_RootMotion;
float g_fEngineFrameTime = 0.0f;

namespace
{
bool SameName(const char* a, const char* b)
{
    // The comparison ignores case, and a null on either side matches nothing.
    return a && b && crt::stricmp(a, b) == 0;
}

const char* NameOf(const AnimationInstance* instance)
{
    return instance->animation ? instance->animation->m_szName : "";
}

// Sets the process-wide stopping switch for a scope and puts back the value it had.
class StoppingScope
{
public:
    // Keeping the earlier value lets stops nest: when a handler inside one stop asks for another,
    // the end of the inner stop leaves the switch on for the outer.
    StoppingScope() : m_bPrevious(g_bAnimationStopping) { g_bAnimationStopping = true; }
    ~StoppingScope() { g_bAnimationStopping = m_bPrevious; }

private:
    bool m_bPrevious;
};

// Fires "<prefix><name>", the name cut to what the 64-byte buffer holds.
void FireNamed(Gob* gob, const char* prefix, const AnimationInstance* instance)
{
    char event[64];
    // There is no separator, so finishing "walk" fires "donewalk".
    std::snprintf(event, sizeof(event), "%s%s", prefix, NameOf(instance));
    gob->FireEvent(event, 0);
}

// Puts the layered instances below `index` that drop under a layer into the finished state, stopping at the
// first instance that is not layered.
void DropUnderLayer(EngineArray<AnimationInstance*>& list, int32_t index)
{
    // Lower list positions lie on top, so "below" means a higher index. The instances are marked
    // and not removed, which leaves the caller's indices valid; UpdateAnimations takes them out on
    // its next call.
    for (int32_t j = index + 1; j < list.count; ++j)
    {
        AnimationInstance* below = list[j];
        if (!(below->flags & kAnimLayered))
            break;
        if (below->flags & kAnimDropUnderLayer)
            below->state = kAnimStateFinished;
    }
}

Part* FindMotionPart(Part* part, int depth = 0)
{
    // The depth limit bounds the recursion. The search is depth first, and the first match wins.
    if (!part || depth > 64)
        return nullptr;
    if (part->AsGobNodePart())
        return part;
    for (Part* child : part->m_apChildren)
        if (Part* found = FindMotionPart(child, depth + 1))
            return found;
    return nullptr;
}
} // namespace

// ---- Instances and holders

AnimationInstance::~AnimationInstance()
{
    // Deletion can come from a listener in the middle of an apply, so the context must not keep
    // pointing at this instance; the cut mark records that it went away.
    if (g_RootMotion.instance == this)
    {
        g_RootMotion.instance = nullptr;
        g_RootMotion.cut = true;
    }
    // Observers are the addresses of the holders' own pointers. Nulling them here is what lets
    // code test a holder after firing an event, and it means a holder must not change its address
    // while it is assigned.
    for (int32_t i = observers.count - 1; i >= 0; --i)
        *observers[i] = nullptr;
    observers.Clear();
    state = kAnimStateDestroyed;
}

float AnimationInstance::GetLength() const
{
    return animation ? animation->m_fLength : 0.0f;
}

void AnimationInstance::BeginFadeOut()
{
    // An instance still fading in keeps its weight and progress, so one at 0.4 fades down from
    // 0.4. A full one starts from 1 with fresh progress, and the other states are left alone.
    if (state == kAnimStateFadingIn)
        state = kAnimStateFadingOut;
    else if (state == kAnimStateFull)
    {
        state = kAnimStateFadingOut;
        weight = 1.0f;
        fadeProgress = 0.0f;
    }
}

PoseCurveInstance::PoseCurveInstance(Animation* animation, const float* positionList,
                                     const float* poseFractions, int32_t poseCount, float curveDuration)
    : AnimationInstance(animation), count(poseCount > 0 ? poseCount : 0), duration(curveDuration)
{
    // Pose fractions become seconds of the animation: 0.25 of a 2 s animation is 0.5 s. A null
    // list counts as zeros.
    const float length = animation ? animation->m_fLength : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        positions.Append(positionList ? positionList[i] : 0.0f);
        poseTimes.Append(poseFractions ? poseFractions[i] * length : 0.0f);
    }
    // If an append did not take, the count drops to the shorter list so that FindKeys stays inside
    // both.
    if (positions.count != count || poseTimes.count != count)
        count = std::min(positions.count, poseTimes.count);
}

void AnimationInstanceHolder::Assign(AnimationInstance* instance)
{
    // Releasing first unregisters from the earlier instance, so assigning the same instance again
    // leaves one registration.
    Release();
    m_pInstance = instance;
    if (instance)
        instance->observers.Append(&m_pInstance);
}

void AnimationInstanceHolder::Release()
{
    // This ends the watch and does not delete the instance.
    if (m_pInstance)
        m_pInstance->observers.Remove(&m_pInstance);
    m_pInstance = nullptr;
}

void DeleteAnimationInstance(AnimationInstance* instance)
{
    delete instance;
}

// ---- Events

void Gob::FireEvent(const char* name, int32_t argument)
{
    // A callback may destroy this gob, so the weak reference is tested before a member is touched
    // again.
    WeakRef<ISceneGob> self(this);
    // The mark is cleared before a listener is called. When a callback removes a lower entry and
    // the list shifts down, the walk meets the same listener again and passes over it.
    for (AnimationEventListener* listener : m_aAnimationListeners)
        listener->pending = 1;
    for (int32_t i = m_aAnimationListeners.count - 1; i >= 0;)
    {
        AnimationEventListener* listener = m_aAnimationListeners[i];
        if (!listener->pending)
        {
            --i;
            continue;
        }
        listener->pending = 0;
        // An empty name or "*" hears all events; other names must match apart from case.
        if (listener->callback &&
            (listener->name[0] == '\0' || std::strcmp(listener->name, "*") == 0 || SameName(listener->name, name)))
        {
            listener->callback(this, name, listener->user, argument);
            if (!self)
                return;
        }
        // The callback may have shortened the list, so the index is brought back inside it before
        // stepping down.
        i = std::min(i, m_aAnimationListeners.count) - 1;
    }
}

void Gob::FireTimedEvents(const Animation* animation, float previous, float time, int32_t bits)
{
    if (!animation)
        return;
    WeakRef<ISceneGob> self(this);
    // The animation's event list may go with the gob: copy what each step needs before firing.
    const std::vector<TimedAnimationEvent>& events = animation->m_aEvents;
    auto fireRange = [&](bool forward, auto&& crossed)
    {
        // The weak reference is tested before the list is indexed again, since a handler may have
        // destroyed the gob and the list with it. Reverse play walks the list from its end.
        const int32_t n = int32_t(events.size());
        for (int32_t k = 0; k < n && self; ++k)
        {
            const TimedAnimationEvent event = events[size_t(forward ? k : n - 1 - k)];
            if (crossed(event.m_fTime))
                FireEvent(event.m_szName, event.m_nValue);
        }
        return bool(self);
    };
    // Forward play fires events with previous < e <= time, so one exactly at the new time fires
    // now and not again next frame. A time behind the previous one means a wrap: from 1.8 to 0.1
    // the events after 1.8 fire first, then those up to 0.1. Reverse play mirrors this with time
    // <= e < previous.
    const float p = previous;
    const float t = time;
    if (!(bits & 0x1))
    {
        if (bits & 0x2)
            fireRange(true, [](float e) { return e > -1e9f && e <= 1e9f; });
        else if (t >= p)
            fireRange(true, [p, t](float e) { return p < e && e <= t; });
        else if (fireRange(true, [p](float e) { return e > p && e <= 1e9f; }))
            fireRange(true, [t](float e) { return e > -1e9f && e <= t; });
    }
    else if (t <= p)
        fireRange(false, [p, t](float e) { return t <= e && e < p; });
    else if (fireRange(false, [p](float e) { return e >= -1e9f && e < p; }))
        fireRange(false, [t](float e) { return e >= t && e < 1e9f; });
}

// ---- Starting and finishing

void Gob::FinishInstance(AnimationInstance* instance, bool dropLookAt)
{
    // The callers take the instance out of the list first, so this method owns it. The "done"
    // handler may delete it or the gob; the holder and the weak reference show which is left. An
    // instance that outlives the gob is still deleted here.
    WeakRef<ISceneGob> self(this);
    AnimationInstanceHolder held;
    held.Assign(instance);
    FireNamed(this, "done", instance);
    // The look-at controller goes with its instance (its destructor deletes the instance).
    if (self && dropLookAt && held.Get() && m_pLookAt && m_pLookAt->GetInstance() == held.Get())
        DropLookAt();
    if (held.Get())
        DeleteAnimationInstance(held.Get());
}

void Gob::StartInstance(AnimationInstance* instance)
{
    if ((instance->flags & kAnimNoFadeIn) || instance->fadeTime == 0.0f)
        SetFlags(kGobFlag40000);
    // The keep flag works once: it is cleared as it is used, and a later start resets the motion
    // part to the origin and identity.
    if (instance->flags & kAnimKeepMotionPart)
        instance->flags &= ~kAnimKeepMotionPart;
    else if (Part* motion = FindMotionPart(m_pRootPart))
    {
        motion->m_vPosition = Vector{};
        motion->m_qOrientation = Quaternion::Identity;
    }
    // The handler may delete the instance or the gob, so callers hold both and test them on
    // return.
    FireNamed(this, "start", instance);
}

int Gob::PlayAnimation(const char* name, float speed, int32_t flags, float startTime, float fadeTime,
                       int32_t* status)
{
    // The pose-curve flag belongs to the instances PlayPoseCurve makes; from a caller it would
    // make the insertion below treat a plain instance as one.
    flags &= ~kAnimPoseCurve;
    const bool noName = !name || !*name || std::strcmp(name, "NULL") == 0;

    // Stop requests.
    if (flags & (kAnimStopQueued | kAnimStopNamed))
    {
        // A stop by name without a name does nothing, rather than stopping everything.
        if ((flags & kAnimStopNamed) && (!name || !*name))
            return 1;
        WeakRef<ISceneGob> self(this);
        StoppingScope stopping;
        for (int32_t i = m_aInstances.count - 1; i >= 0 && self;)
        {
            AnimationInstance* instance = m_aInstances[i];
            // With kAnimStopQueued the queued instances match, narrowed by the name if one is
            // given. With kAnimStopNamed the name alone decides.
            const bool matches = ((flags & kAnimStopNamed) || (instance->flags & kAnimQueued)) &&
                                 (!name || !*name || SameName(NameOf(instance), name));
            if (!matches)
            {
                --i;
                continue;
            }
            // The instance leaves the list before its "done" event, so a handler that stops or
            // starts animations cannot reach it a second time.
            m_aInstances.RemoveAt(i);
            FinishInstance(instance, true);
            if (!self)
                break;
            i = std::min(i, m_aInstances.count) - 1;
        }
        return 1;
    }
    // Stop all.
    if (noName)
    {
        WeakRef<ISceneGob> self(this);
        StoppingScope stopping;
        // The count is read again on each turn because handlers may change the list. Their own
        // PlayAnimation starts are ignored while the stopping switch is on, so they cannot refill
        // it.
        while (self && m_aInstances.count > 0)
        {
            AnimationInstance* instance = m_aInstances[m_aInstances.count - 1];
            m_aInstances.RemoveAt(m_aInstances.count - 1);
            FinishInstance(instance, true);
        }
        return 1;
    }
    // A handler called back during a stop asks for more: ignored.
    if (g_bAnimationStopping)
        return 1;

    // Reuse.
    AnimationInstanceHolder held;
    bool reused = false;
    if (!(flags & kAnimAlwaysNew))
    {
        for (int32_t i = m_aInstances.count - 1; i >= 0; --i)
        {
            if (SameName(NameOf(m_aInstances[i]), name))
            {
                held.Assign(m_aInstances[i]);
                break;
            }
        }
        if (held.Get())
        {
            if (flags & kAnimEndNow)
            {
                // The running instance stays in the list and UpdateAnimations finishes it on its
                // next advance, with the usual "done" event.
                held.Get()->flags |= kAnimEndNow | kAnimOnce;
                return 1;
            }
            // Set for a match by name alone. An instance picked up through "current" keeps this
            // false and gets a "start" event again.
            reused = true;
        }
        else if (crt::stricmp(name, "current") == 0)
            held.Assign(GetCurrentInstance());
        // A reused instance is taken out so that it can go in again at the place its new flags
        // call for.
        if (held.Get())
            m_aInstances.Remove(held.Get());
    }

    Model* addModel = nullptr;
    Animation* animation = FindAnimation(name, &addModel);
    // For "current" the lookup may find nothing, which is fine as long as an instance is held.
    if (!held.Get() && !animation)
    {
        if (status)
            *status = kPlayNoSuchAnimation;
        return 0;
    }
    const float length = held.Get() ? held.Get()->GetLength() : animation->m_fLength;
    if (startTime < 0.0f)
        startTime = 0.0f;
    // Wraps the start into the animation: 5 s in a 2 s animation becomes 1 s. A zero length is
    // left out because the loop would not end.
    if (length > 0.0f)
        while (startTime > length)
            startTime -= length;

    AnimationInstance* instance = held.Get();
    if (!instance)
    {
        instance = new AnimationInstance(animation);
        // Forward play begins just below 0 so that an event at time 0 falls inside the first
        // previous < e <= time range. An explicit start time replaces this.
        if (speed == 0.0f)
            instance->time = 0.0f;
        else if (speed < 0.0f)
            instance->time = animation->m_fLength + 1e-7f;
        else
            instance->time = -1e-7f;
        if (startTime != 0.0f)
            instance->time = startTime;
        if (flags & kAnimNoFadeIn)
        {
            instance->weight = 1.0f;
            instance->state = kAnimStateFull;
        }
        else
        {
            // A fade time of -1 asks for the animation's own transition time.
            instance->fadeTime = fadeTime == -1.0f ? animation->m_fTransitionTime : fadeTime;
            instance->weight = 0.0f;
            instance->state = kAnimStateFadingIn;
        }
        instance->fadeProgress = 0.0f;
        held.Assign(instance);
    }
    else if (instance->state == kAnimStateFinished || instance->state == kAnimStateFadingOut)
    {
        // A reused instance on its way out returns at full weight and keeps its time. One still
        // fading in carries on with its fade.
        instance->weight = 1.0f;
        instance->state = kAnimStateFull;
    }
    if (animation && instance->animation == animation)
        instance->positionScale = GetAnimationScale(m_pModel, animation, addModel);
    instance->speed = speed;
    instance->flags = flags;
    instance->startTime = startTime;

    // Insertion: a layered instance goes below the leading pose curves; others below the leading layered
    // instances (and queued ones, unless the new one is queued too).
    int32_t at = 0;
    const bool queued = (flags & kAnimQueued) != 0;
    if (flags & kAnimLayered)
        while (at < m_aInstances.count && (m_aInstances[at]->flags & kAnimPoseCurve))
            ++at;
    else
        while (at < m_aInstances.count && ((m_aInstances[at]->flags & kAnimLayered) ||
                                           (!queued && (m_aInstances[at]->flags & kAnimQueued))))
            ++at;
    // If the insertion fails, the instance belongs to no list, even a reused one, so it has to be
    // deleted here.
    if (!m_aInstances.InsertAt(instance, at))
    {
        DeleteAnimationInstance(instance);
        return 0;
    }

    // The new instance continues at the time of the one directly below it. In this case the lower
    // instances are not finished and no "start" event fires.
    if ((flags & kAnimTakeOverTime) && at + 1 < m_aInstances.count)
        instance->time = m_aInstances[at + 1]->time;
    else if (!(flags & (kAnimLayered | kAnimQueued)))
    {
        // An ordinary animation replaces everything below it, from the end of the list up. The
        // parts keep the pose they were left in, which is what the new instance then fades in
        // over.
        WeakRef<ISceneGob> self(this);
        while (m_aInstances.count > at + 1)
        {
            AnimationInstance* below = m_aInstances[m_aInstances.count - 1];
            m_aInstances.RemoveAt(m_aInstances.count - 1);
            FinishInstance(below, true);
            // No stopping switch is on here, so a "done" handler may play something that removes
            // the new instance or may destroy the gob. The status tells the caller which happened.
            if (!self || !held.Get())
            {
                if (status)
                    *status = self ? kPlayInstanceDestroyed : kPlayGobDestroyed;
                return 0;
            }
            // Handlers may have shortened the list, so the insertion place is kept inside it.
            at = std::min(at, m_aInstances.count - 1);
        }
        if (!reused)
        {
            StartInstance(instance);
            if (!self || !held.Get())
            {
                if (status)
                    *status = self ? kPlayInstanceDestroyed : kPlayGobDestroyed;
                return 0;
            }
        }
    }
    // With no fade-in there is no later moment of reaching full weight, so the layers below are
    // dropped now; otherwise UpdateAnimations does it when the fade completes.
    if ((flags & kAnimLayered) && instance->state == kAnimStateFull)
    {
        const int32_t index = m_aInstances.Find(instance);
        if (index >= 0)
            DropUnderLayer(m_aInstances, index);
    }
    held.Release();
    return 1;
}

void Gob::PlayPoseCurve(const char* name, const float* positions, const float* poseFractions, int32_t count,
                        float duration)
{
    Animation* animation = FindAnimation(name, nullptr);
    if (!animation)
        return;
    auto* instance = new PoseCurveInstance(animation, positions, poseFractions, count, duration);
    instance->time = 0.0f;
    instance->weight = 0.0f;
    instance->fadeTime = animation->m_fTransitionTime;
    // Index 0 makes it the last to be applied, on top of the others, because UpdateAnimations
    // walks the list from the end.
    instance->flags = kAnimOnce | kAnimLayered | kAnimPoseCurve;
    instance->state = kAnimStateFadingIn;
    if (!m_aInstances.InsertAt(instance, 0))
        DeleteAnimationInstance(instance);
}

void PoseCurveInstance::FindKeys(int32_t& lower, int32_t& upper, float& fraction) const
{
    // Positions are fractions of the duration and must ascend. With 0, 0.5 and 1 and a time at
    // 0.75 of the duration, the poses are 1 and 2 and the fraction is 0.5. Before the first or
    // past the last position both indices name the same end pose. The count must be at least 1,
    // which ApplyPoseCurve checks.
    const float u = duration != 0.0f ? time / duration : 0.0f;
    int32_t i = 0;
    while (i < count && positions[i] < u)
        ++i;
    fraction = 0.0f;
    if (i > 0 && i < count)
    {
        const float span = positions[i] - positions[i - 1];
        fraction = span != 0.0f ? (u - positions[i - 1]) / span : 0.0f;
    }
    lower = i == count ? count - 1 : std::max(i - 1, 0);
    upper = i == count ? count - 1 : i;
}

// ---- The per-frame driver

namespace
{
Part* FindPartOfNode(Part* part, const ModelNode* node)
{
    if (part == nullptr || node == nullptr)
        return nullptr;
    // Parts are matched by node identity, not by name.
    if (part->m_pNode == node)
        return part;
    Part* const* children = part->GetChildren();
    for (int32_t i = 0; i < part->GetChildCount(); ++i)
        if (Part* found = FindPartOfNode(children[i], node))
            return found;
    return nullptr;
}

// Puts every linked part back at its reference part's place plus the link's offset (turned by the
// reference's world orientation), so a blended pose cannot pull the two apart.
void ResolveNodeLinks(Gob& gob)
{
    if (gob.m_pModel == nullptr)
        return;
    for (const TransitionSnap& link : gob.m_pModel->m_aSnaps)
    {
        Part* linked = FindPartOfNode(gob.m_pRootPart, link.m_pSnapNode);
        Part* reference = FindPartOfNode(gob.m_pRootPart, link.m_pReferenceNode);
        // A link is passed over when either of its nodes has no part in this gob.
        if (linked == nullptr || reference == nullptr)
            continue;
        Vector position;
        Quaternion orientation;
        reference->GetWorldTransform(&position, &orientation);
        Vector offset;
        Quaternion::Rotate(offset, orientation, link.m_vOffset);
        Vector target = position + offset;
        // A part's position is relative to its parent, so the world target is converted first.
        // Without a parent the gob is the frame: its position is subtracted, then the conjugate
        // undoes its rotation. The orientation of the linked part stays as animated.
        if (Part* parent = linked->GetParent())
        {
            Quaternion unused;
            parent->WorldToLocal(&target, &unused);
        }
        else
        {
            const Quaternion& q = gob.m_qOrientation;
            Quaternion::Rotate(target, Quaternion{q.w, -q.x, -q.y, -q.z}, target - gob.m_vPosition);
        }
        linked->m_vPosition = target;
    }
}

// Lays a pose-curve instance over the parts: between the two poses around its time.
void ApplyPoseCurve(Gob& gob, PoseCurveInstance& curve)
{
    if (curve.count < 1 || !curve.animation || !curve.animation->m_pRoot)
        return;
    int32_t lower = 0, upper = 0;
    float fraction = 0.0f;
    curve.FindKeys(lower, upper, fraction);
    ModelNode* root = curve.animation->m_pRoot.get();
    // A from time of -100 selects blending over the parts' current values, so the last pose gives
    // way as the weight falls. Otherwise the mix of the two poses replaces the values outright and
    // the fade-in weight is not used.
    if (curve.state == kAnimStateFadingOut)
        ApplyAnimation(gob.m_pRootPart, root, 0, -100.0f, curve.poseTimes[upper], curve.weight);
    else
        ApplyAnimation(gob.m_pRootPart, root, 0, curve.poseTimes[lower], curve.poseTimes[upper], fraction);
}
} // namespace

void Gob::UpdateAnimations(float dt, bool animate, bool events)
{
    WeakRef<ISceneGob> self(this);
    // Finished instances leave first.
    for (int32_t i = m_aInstances.count - 1; i >= 0; --i)
    {
        // A "done" handler may have shortened the list, so the index is checked again before use.
        if (i >= m_aInstances.count)
            continue;
        AnimationInstance* instance = m_aInstances[i];
        if (instance->state != kAnimStateFinished)
            continue;
        m_aInstances.RemoveAt(i);
        FinishInstance(instance, true);
        if (!self)
            return;
    }

    // Stays true while nothing further down the list is playing, which is when a queued instance
    // may start. Walking from the end means the bottom instance is advanced and applied first.
    bool first = true;
    bool fadedIn = false;
    for (int32_t i = m_aInstances.count - 1; i >= 0; --i)
    {
        if (i >= m_aInstances.count)
            continue;
        AnimationInstance* instance = m_aInstances[i];
        if (!instance->animation)
        {
            instance->state = kAnimStateFinished;
            continue;
        }
        if (instance->state == kAnimStateIdle || instance->state == kAnimStateFinished)
            continue;
        if (instance->flags & kAnimQueued)
        {
            if (!first)
                continue;
            instance->flags &= ~kAnimQueued;
            AnimationInstanceHolder held;
            held.Assign(instance);
            StartInstance(instance);
            if (!self)
                return;
            if (!held.Get())
                continue;
        }
        first = false;

        const float step = dt * instance->speed;
        bool skipRest = false;
        if (instance->state == kAnimStateFadingIn || instance->state == kAnimStateFadingOut)
        {
            // With a 0.5 s fade, speed 1 and frames of 0.1 s, the weight moves by 0.2 a frame. A
            // step of 1 completes the fade at once, as happens when the fade time is zero or used
            // up.
            const float fadeStep = (instance->fadeTime <= 0.0f || step + instance->fadeProgress >= instance->fadeTime)
                                       ? 1.0f
                                       : step / instance->fadeTime;
            instance->fadeProgress += dt;
            if (instance->state == kAnimStateFadingIn)
            {
                instance->weight += fadeStep;
                if (instance->weight >= 1.0f)
                {
                    instance->weight = 1.0f;
                    instance->state = kAnimStateFull;
                    // At full weight a plain instance hides everything below it, so those are
                    // finished; a layered one drops just the flagged layers. They were already
                    // applied this frame and leave on the next update.
                    if (instance->flags & kAnimLayered)
                        DropUnderLayer(m_aInstances, i);
                    else
                        for (int32_t j = i + 1; j < m_aInstances.count; ++j)
                            m_aInstances[j]->state = kAnimStateFinished;
                }
            }
            else
            {
                instance->weight -= fadeStep;
                if (instance->weight <= 0.0f)
                {
                    instance->weight = 0.0f;
                    instance->state = kAnimStateFinished;
                    skipRest = true;
                }
            }
        }
        if (skipRest)
            continue;

        const float length = instance->GetLength();
        // Time stands still during a fade-out, so the end pose is held while the weight falls.
        if (instance->state != kAnimStateFadingOut)
        {
            instance->previousTime = instance->time;
            instance->time += step;
            const bool ended = (instance->speed < 0.0f && instance->time < 0.0f) ||
                               (instance->speed >= 0.0f && instance->time > length) ||
                               (instance->flags & kAnimEndNow);
            if (ended && !(instance->flags & kAnimOnce))
            {
                if (instance->flags & kAnimLoopEvent)
                {
                    // The "loop" handler may delete the instance, so it is watched before the time
                    // is wrapped.
                    AnimationInstanceHolder held;
                    held.Assign(instance);
                    FireNamed(this, "loop", instance);
                    if (!self)
                        return;
                    if (!held.Get())
                        continue;
                }
                if (instance->speed >= 0.0f)
                {
                    // In a 2 s animation 2.1 wraps to 0.1. Just one length is taken off, so an
                    // overshoot to 5 gives 3 and is then cut to 2.
                    instance->time -= length;
                    if (instance->time > length)
                        instance->time = length;
                }
                else
                {
                    instance->time += length;
                    if (instance->time < 0.0f)
                        instance->time = 0.0f;
                }
            }
            else if (ended)
            {
                // Lets a queued instance above start in this same frame. The time is pinned to the
                // end, so the final pose is still applied now, and the instance is removed on the
                // next update.
                first = true;
                instance->fadeProgress = 0.0f;
                instance->time = instance->speed >= 0.0f ? length : 0.0f;
                if (instance->IsPoseCurve() && instance->fadeTime > 0.0f)
                    instance->BeginFadeOut();
                else
                    instance->state = kAnimStateFinished;
            }
        }
        // Bit 0x1 marks reverse play and 0x2 a step longer than the whole animation, for which
        // FireTimedEvents fires the full list once.
        int32_t bits = 0;
        if (instance->speed < 0.0f)
            bits |= 0x1;
        if (!(instance->flags & kAnimOnce) && step > length)
            bits |= 0x2;

        g_fAnimationPositionScale = instance->positionScale;
        if (instance->flags & kAnimRootMotion)
            g_RootMotion = {instance, bits, length};
        // Root-motion listeners hear the instance while it is applied and may stop it (or destroy the gob).
        AnimationInstanceHolder applied;
        applied.Assign(instance);
        if (animate)
        {
            // The from time for a plain animation lies below -95, which selects blending over the
            // current values, and it also carries the previous time: 0.5 s becomes -100.5. Facial
            // tracks are pose curves too, so they are tested before the general pose-curve case.
            if (!instance->IsPoseCurve())
            {
                if (instance->animation->m_pRoot)
                    ApplyAnimation(m_pRootPart, instance->animation->m_pRoot.get(), 0,
                                       -100.0f - instance->previousTime, instance->time, instance->weight);
            }
            else if (FacialTrackInstance* track = instance->AsFacialTrack())
                ApplyFacialTrack(*this, *track);
            else
                ApplyPoseCurve(*this, static_cast<PoseCurveInstance&>(*instance));
        }
        // Both globals are reset before the early exits, so a destroyed gob or instance cannot
        // leave its values behind for the next one.
        g_RootMotion = {};
        g_fAnimationPositionScale = 1.0f;
        if (!self)
            return;
        if (!applied.Get())
            continue;
        applied.Release();
        if (animate && !instance->IsPoseCurve())
        {
            SetFlags(kGobAnimated);
            if (instance->state == kAnimStateFadingIn)
                fadedIn = true;
        }
        if (TestFlags(kGobSceneBusy))
        {
            SetFlags(kGobFlag40000);
            ClearFlags(kGobSceneBusy);
        }
        ClearFlags(kGobFlag8000);
        // Links are corrected while a fade-in mixes poses, and before the events so that handlers
        // find the parts in place. Once set, the mark also holds for the instances applied on top.
        if (fadedIn && m_pModel && !m_pModel->m_aSnaps.empty())
            ResolveNodeLinks(*this);
        if (events)
        {
            // Events come last because a handler may destroy the gob, and nothing of it may be
            // used after that.
            FireTimedEvents(instance->animation, instance->previousTime, instance->time, bits);
            if (!self)
                return;
        }
    }
}
