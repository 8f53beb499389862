// Finding a gob's animations by name and asking or adjusting what it plays.
#include <cstdio>
#include <cstring>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"

namespace
{
// Ignores case. A null on either side is no match, even when both are null.
bool SameAnimName(const char* a, const char* b)
{
    return a && b && crt::stricmp(a, b) == 0;
}

Animation* FindOwnAnimation(const Model* model, const char* name)
{
    for (const auto& animation : model->m_aAnimations)
        if (animation && SameAnimName(animation->m_szName, name))
            return animation.get();
    return nullptr;
}

// The recursion of Model::FindAnimation; a supermodel chain that loops ends after 32 steps.
Animation* FindModelAnimation(const Model* model, const char* name, bool follow, int depth = 0)
{
    if (!model || depth > 32)
        return nullptr;
    if (Animation* found = FindOwnAnimation(model, name))
        return found;
    // The supermodel's answer includes its own "default". When no model of the chain has the name,
    // the "default" furthest up the chain therefore wins over the nearer ones.
    if (follow && model->m_pSuperModel)
        if (Animation* found = FindModelAnimation(model->m_pSuperModel, name, true, depth + 1))
            return found;
    return FindOwnAnimation(model, "default");
}

bool HoldsAnimation(const Model* model, const Animation* animation)
{
    for (const auto& own : model->m_aAnimations)
        if (own.get() == animation)
            return true;
    return false;
}
} // namespace

Animation* Model::FindAnimation(const char* name, bool follow) const
{
    return FindModelAnimation(this, name, follow);
}

// Searches in a fixed order: the gob's own model, the added models in list order, the supermodel
// chain, and last the own model's "default". `outAddModel` is set only when an added model
// supplied the animation, and is null otherwise.
Animation* Gob::FindAnimation(const char* name, Model** outAddModel) const
{
    if (outAddModel)
        *outAddModel = nullptr;
    if (!name || !m_pModel)
        return nullptr;
    if (Animation* found = FindOwnAnimation(m_pModel, name))
        return found;
    for (const AddAnimationModelEntry& entry : m_aAddAnimationModels)
    {
        Model* add = entry.model;
        // Without following supermodels the lookup still falls back to the added model's own
        // "default", so such a model answers for names it lacks and the search ends here.
        if (Animation* found = add ? add->FindAnimation(name, false) : nullptr)
        {
            if (outAddModel)
                *outAddModel = add;
            return found;
        }
    }
    if (m_pModel->m_pSuperModel)
        if (Animation* found = m_pModel->m_pSuperModel->FindAnimation(name, true))
            return found;
    return FindOwnAnimation(m_pModel, "default");
}

// Multiplies the model factors of the models passed on the way to the one that holds the
// animation; the holder's own factor is left out. With factors 2 and 1.5 on the model and its
// supermodel, an animation held one level further up gets 1 * 2 * 1.5 = 3. An override of at least
// 1e-6 replaces all this.
float Gob::GetAnimationScale(const Model* model, const Animation* animation, const Model* addModel) const
{
    if (m_fAnimationScaleOverride >= 1e-6f)
        return m_fAnimationScaleOverride;
    float scale = 1.0f;
    const Model* current = model;
    if (addModel)
    {
        // A borrowed animation counts the gob model's factor once, then the walk goes on from the
        // added model: held there directly, it gets just that factor.
        scale = model ? model->m_fModelFactor : 1.0f;
        current = addModel;
    }
    // The depth limit ends the walk on a supermodel chain that loops. An animation not found on
    // the way gets 1, not the product so far.
    for (int depth = 0; current && depth < 32; ++depth, current = current->m_pSuperModel)
    {
        if (HoldsAnimation(current, animation))
            return scale;
        scale *= current->m_fModelFactor;
    }
    return 1.0f;
}

// The lowest index wins, so this is the uppermost instance that is neither layered nor queued.
AnimationInstance* Gob::GetCurrentInstance() const
{
    for (AnimationInstance* instance : m_aInstances)
        if (!(instance->flags & (kAnimLayered | kAnimQueued)))
            return instance;
    return nullptr;
}

bool Gob::IsAnyInstanceBusy() const
{
    for (const AnimationInstance* instance : m_aInstances)
        if (instance->flags & kAnimKeepsGobBusy)
            return true;
    return false;
}

// The lookup falls back to "default", so an unknown name can still answer true; length and owner
// then describe that fallback.
bool Gob::HasAnimation(const char* name, float* length, const char** ownerName) const
{
    const Animation* animation = FindAnimation(name, nullptr);
    if (length)
        *length = animation ? animation->m_fLength : 0.0f;
    if (ownerName)
        *ownerName = animation && animation->m_pModel ? animation->m_pModel->m_szName : "";
    return animation != nullptr;
}

void Gob::SetAnimationFlags(const char* name, int32_t bits, uint8_t set)
{
    if (!name)
        return;
    // Only kAnimOnce, kAnimNoFadeIn, kAnimKeepsGobBusy and kAnimDropUnderLayer may be changed from
    // here: 0x5 is cut to 0x1, so kAnimLoopEvent stays as it was.
    bits &= 0x2803;
    for (AnimationInstance* instance : m_aInstances)
    {
        if (!instance->animation || !SameAnimName(instance->animation->m_szName, name))
            continue;
        instance->flags = set ? (instance->flags | bits) : (instance->flags & ~bits);
    }
}

// A time of -1 tells the caller that nothing of that name is playing. The length may still be
// valid then, since it comes from the lookup. Both outputs are written without a check and must
// not be null.
AnimationInstance* Gob::FindAnimationInstance(const char* name, float* time, float* length) const
{
    if (!name)
    {
        *time = -1.0f;
        *length = -1.0f;
        return nullptr;
    }
    for (AnimationInstance* instance : m_aInstances)
    {
        // The length is the animation's own, not GetLength(), so a pose-curve instance does not
        // report its curve's duration here.
        if (instance->animation && SameAnimName(instance->animation->m_szName, name))
        {
            *time = instance->time;
            *length = instance->animation->m_fLength;
            return instance;
        }
    }
    *time = -1.0f;
    const Animation* animation = FindAnimation(name, nullptr);
    *length = animation ? animation->m_fLength : -1.0f;
    return nullptr;
}

// An index out of range returns null and leaves the outputs untouched, so the result has to be
// checked before they are read.
AnimationInstance* Gob::GetInstance(int32_t index, const char** name, float* time, float* length, int32_t* flags,
                                    float* speed) const
{
    if (index < 0 || index >= m_aInstances.count)
        return nullptr;
    AnimationInstance* instance = m_aInstances[index];
    *name = instance->animation ? instance->animation->m_szName : "";
    *time = instance->time;
    *length = instance->animation ? instance->animation->m_fLength : 0.0f;
    *flags = instance->flags;
    *speed = instance->speed;
    return instance;
}

// Walks up from the last index past instances that are fading out, to the first that is not. If
// all plain ones met are fading, the last one visited is returned. The outputs are written only
// when an instance is returned.
AnimationInstance* Gob::GetTopInstance(const char** name, float* time, float* length, int32_t* flags,
                                       float* speed) const
{
    AnimationInstance* candidate = nullptr;
    for (int32_t i = m_aInstances.count - 1; i >= 0; --i)
    {
        AnimationInstance* instance = m_aInstances[i];
        // A layered or queued instance ends the walk: at the last index it makes the result null,
        // further up it leaves the fading instance found below it.
        if (instance->flags & (kAnimLayered | kAnimQueued))
            break;
        candidate = instance;
        if (instance->state != kAnimStateFadingOut)
            break;
    }
    if (!candidate)
        return nullptr;
    *name = candidate->animation ? candidate->animation->m_szName : "";
    *time = candidate->time;
    *length = candidate->animation ? candidate->animation->m_fLength : 0.0f;
    *flags = candidate->flags;
    *speed = candidate->speed;
    return candidate;
}

// Instances that fade in or out count as playing; idle, finished and queued ones do not.
bool Gob::IsPlayingGobAnimation() const
{
    for (const AnimationInstance* instance : m_aInstances)
        if (instance->state != kAnimStateIdle && instance->state != kAnimStateFinished &&
            !(instance->flags & kAnimQueued) && instance->animation && instance->animation->m_bGobAnimation)
            return true;
    return false;
}

// The gob's list owns the listener. The returned pointer is the handle for RemoveAnimationEvent,
// or null when the list could not take it.
AnimationEventListener* Gob::AddAnimationEvent(AnimationEventCallback callback, const char* name, void* user,
                                               int32_t extra, uint8_t byte)
{
    auto* listener = new AnimationEventListener;
    // A null name becomes the empty one, which hears every event. Names are cut to 31 characters
    // plus the terminator.
    std::snprintf(listener->name, sizeof(listener->name), "%s", name ? name : "");
    listener->callback = callback;
    listener->user = user;
    listener->extra = extra;
    listener->byte = byte;
    if (!m_aAnimationListeners.Append(listener))
    {
        delete listener;
        return nullptr;
    }
    return listener;
}

void Gob::RemoveAnimationEvent(AnimationEventListener* listener)
{
    // The pointer is looked up before it is used, so one that is not in the list is ignored and
    // not deleted.
    const int32_t index = m_aAnimationListeners.Find(listener);
    if (index < 0)
        return;
    m_aAnimationListeners.RemoveAt(index);
    delete listener;
}

// Acts on the last index, the instance that is applied to the parts first.
void Gob::SetTopInstanceFlags(int32_t bits)
{
    if (m_aInstances.count > 0)
        m_aInstances[m_aInstances.count - 1]->flags |= bits;
}

// The value must consist of bits that are set: 0x5 - 0x1 leaves 0x4, but 0x4 - 0x1 borrows and
// gives 0x3.
void Gob::SubtractTopInstanceFlags(int32_t value)
{
    if (m_aInstances.count == 0)
        return;
    int32_t& flags = m_aInstances[m_aInstances.count - 1]->flags;
    // Kept as a subtraction, not a bit clear: callers subtract bits they set themselves.
    if (flags != 0 && value != 0)
        flags -= value;
}

void Gob::DestroyAnimations()
{
    DropLookAt();
    while (m_aInstances.count > 0)
    {
        // Taken out of the list before it is deleted, so the list never holds a dead instance.
        AnimationInstance* instance = m_aInstances[m_aInstances.count - 1];
        m_aInstances.RemoveAt(m_aInstances.count - 1);
        DeleteAnimationInstance(instance);
    }
    m_aInstances.Clear();
    for (AnimationEventListener* listener : m_aAnimationListeners)
        delete listener;
    m_aAnimationListeners.Clear();
    // Gives back the reference that AddAnimationModel took for each entry.
    for (const AddAnimationModelEntry& entry : m_aAddAnimationModels)
        ModelBase::Release(entry.model);
    m_aAddAnimationModels.clear();
}
