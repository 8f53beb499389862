/*
 * Keeps a child gob on a part of a parent gob. The constructor moves the child into the parent's
 * scene, places it on the part, links the two and then subscribes to the parent's notifications.
 * From then on the child follows by two paths: Update copies the part's world transform on each
 * call, and OnParentNotify reacts at once to the parent's changes. The derived controllers let the
 * base Update place the child and then adjust the result with an offset, an extra rotation or the
 * child's former orientation. The parent is watched, not owned, and may vanish first.
 */
#include "scene/attachcontroller.h"

#include "models/gob.h"
#include "models/part.h"
#include "platform/crt/crt.h"
#include "scene/scene.h"

#include <cstdio>
#include <cstring>

// The key must be the whole first word, in any case, with no blanks before it. `value` then points
// right behind it: "diewithoutparent 1" yields " 1". It is left alone when nothing matches.
bool MatchControllerKey(const char* line, const char* key, const char** value)
{
    if (!line)
        return false;
    const size_t wordLength = std::strcspn(line, " \t\r\n");
    const size_t length = std::strlen(key);
    if (wordLength != length || crt::strnicmp(line, key, length) != 0)
        return false;
    *value = line + length;
    return true;
}

// Accepts an integer or TRUE/FALSE in any case. Numbers are passed on as they are, so "2" gives
// 2.0. `out` keeps its value on failure.
bool ReadControllerSwitch(const char* text, float& out)
{
    int value = 0;
    if (std::sscanf(text, "%d", &value) == 1)
    {
        out = float(value);
        return true;
    }
    char word[8] = {};
    // Seven characters and the terminator fill the buffer. Both words are shorter than that, so a
    // longer word cut here cannot pass for one of them.
    if (std::sscanf(text, "%7s", word) != 1)
        return false;
    if (crt::stricmp(word, "TRUE") == 0)
        out = 1.0f;
    else if (crt::stricmp(word, "FALSE") == 0)
        out = 0.0f;
    else
        return false;
    return true;
}

namespace
{
bool ReadAttachVector(const char* text, Vector& out)
{
    // Read into a local first, so a line with fewer than three numbers leaves `out` unchanged.
    Vector v;
    if (std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z) != 3)
        return false;
    out = v;
    return true;
}
} // namespace

// Parent and part are used unchecked and must not be null.
AttachController::AttachController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags)
    : GobController(child), m_pPart(part), m_nCopyFlags(copyFlags)
{
    AddGob(parent);
    m_Parent.Assign(parent);
    // Into the parent's scene, in the same one of its two gob lists.
    SetSceneEx(child, nullptr, 1, 3);
    SetSceneEx(child, parent->GetScene(), parent->GetSceneListIndex(), 3);
    Vector p;
    Quaternion q;
    part->GetWorldTransform(&p, &q);
    child->TurnTo(q.w, q.x, q.y, q.z);
    child->MoveTo(p.x, p.y, p.z);
    child->Notify(kGobEventTransform, nullptr);
    parent->AddChild(child);
    // The child's scale is compared relative to its base scale: base 2 and scale 3 give 1.5, which
    // a parent at 1.5 leaves alone. A base of zero would divide by zero.
    if (child->GetBaseScale() != 0.0f && parent->GetScale() != child->GetScale() / child->GetBaseScale())
        child->SetScale(parent->GetScale(), false);
    // Subscribed last, so no notification reaches this controller before it is set up.
    m_pListener = parent->AddNotifyListener(&AttachController::OnParentNotify, kGobEventAll, this, 10.0f, 1);
}

AttachController::~AttachController()
{
    Gob* parent = m_Parent.Get();
    Gob* child = GetOwner();
    if (parent && child)
    {
        // Two gobs attached to each other: the parent's own controller keeps its link.
        const GobController* parentController = parent->GetController(-1);
        if (!parentController || parentController->GetTargetGob() != child)
            parent->RemoveChild(child);
    }
    if (parent && m_pListener)
        parent->RemoveNotifyListener(m_pListener);
    m_pListener = nullptr;
    m_Parent.Release();
}

bool AttachController::Update(float dt)
{
    // The base update may destroy the child or replace this controller. The child is therefore
    // watched from outside, and members are read only once it still names this controller as its
    // own.
    WeakRef<Gob> owner(GetOwner());
    const IScene* scene = GetCurrentScene();
    // A disabled scene skips only the base update; the child still follows its part below.
    if (!scene || scene->IsEnabled())
    {
        if (!GobController::Update(dt))
            return false;
    }
    Gob* child = owner.Get();
    if (child && child->GetController(-1) == this)
    {
        if (m_Parent)
        {
            Vector p;
            Quaternion q;
            m_pPart->GetWorldTransform(&p, &q);
            child->SetOrientation(q.w, q.x, q.y, q.z);
            child->SetPosition(p.x, p.y, p.z);
        }
        else
        {
            // Either call deletes this controller.
            if (m_bDieWithoutParent)
                delete child;
            else
                child->SetController(nullptr, true);
            return false;
        }
    }
    return true;
}

int AttachController::OnSceneChanged(int32_t layer)
{
    Gob* parent = m_Parent.Get();
    Gob* child = GetOwner();
    if (!parent || !child)
        return 0;
    SetSceneEx(child, parent->GetScene(), parent->GetSceneListIndex(), layer);
    return 1;
}

int AttachController::ParseKey(const char* line)
{
    const char* value = nullptr;
    if (!MatchControllerKey(line, "diewithoutparent", &value))
        return 0;
    float flag = 0.0f;
    if (!ReadControllerSwitch(value, flag))
        return 0;
    // Any nonzero number switches it on; the value itself is stored.
    m_bDieWithoutParent = int32_t(flag);
    return 1;
}

void AttachController::Reapply()
{
    Gob* child = GetOwner();
    if (!child || !m_Parent)
        return;
    Vector p;
    Quaternion q;
    m_pPart->GetWorldTransform(&p, &q);
    child->SetOrientation(q.w, q.x, q.y, q.z);
    child->SetPosition(p.x, p.y, p.z);
    // Passes the move on, so gobs attached to the child follow at once in their turn.
    child->Notify(kGobEventTransform, nullptr);
}

// Mirrors the parent's changes onto the child. Bit 1 of the copy flags lets speed and time scale
// through, bit 2 the alpha; the other events do not depend on them.
void AttachController::OnParentNotify(Gob* parent, int32_t key, void* user, void* argument)
{
    auto* self = static_cast<AttachController*>(user);
    Gob* child = self->GetOwner();
    if (!child)
        return;
    switch (key)
    {
    case kGobEventTransform:
        self->Reapply();
        break;
    case kGobEventColourModifier:
    {
        const Vector& colour = parent->GetScaledColourOffset();
        child->SetColourOffsetAndScale(colour.x, colour.y, colour.z, parent->GetColourOffsetScale(), true);
        break;
    }
    case kGobEventShown:
        // Only showing is passed on; a parent that is hidden leaves the child as it is.
        if (parent->IsShown())
            child->Show();
        break;
    case kGobEventRimLight:
    {
        const Vector& colour = parent->GetColourOffset();
        child->SetColourOffset(colour.x, colour.y, colour.z, true);
        break;
    }
    case kGobEventSpeed:
        if (self->m_nCopyFlags & 1)
            child->SetSpeed(parent->GetSpeed());
        break;
    case kGobEventTimeScale:
        if (self->m_nCopyFlags & 1)
            child->SetTimeScale(parent->GetTimeScale(), true);
        break;
    case kGobEventModAlpha:
        if (self->m_nCopyFlags & 2)
            child->SetModAlpha(parent->GetModAlpha());
        break;
    case kGobEventScene:
        // Without an argument the layer is 3, the same value the constructor uses.
        self->OnSceneChanged(argument ? *static_cast<const int32_t*>(argument) : 3);
        break;
    case kGobEventDestroyed:
        // Without this switch nothing happens here: the next Update finds the parent gone and
        // takes the controller off the child.
        if (self->m_bDieWithoutParent)
        {
            // The child owns this controller: deleting it deletes the controller too.
            self->SetOwner(nullptr);
            delete child;
        }
        break;
    default:
        break;
    }
}

AttachOffsetController::AttachOffsetController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags)
    : AttachController(child, parent, part, copyFlags)
{
}

bool AttachOffsetController::Update(float dt)
{
    // After false this controller may already be deleted, so none of its members may be touched.
    if (!AttachController::Update(dt))
        return false;
    Gob* child = GetOwner();
    if (!child)
        return true;
    const Quaternion& q = child->GetOrientation();
    Vector offset = m_vTranslation;
    // A unit quaternion with w of 1 or -1 is no rotation, so the offset can be added as it stands.
    if (m_bUnrotated == 0 && q.w != 1.0f && q.w != -1.0f)
    {
        // Copied because `offset` is also the output of the rotation.
        const Vector local = offset;
        Quaternion::Rotate(offset, q, local);
    }
    const Vector p = child->GetPosition() + offset;
    child->SetPosition(p.x, p.y, p.z);
    return true;
}

int AttachOffsetController::ParseKey(const char* line)
{
    const char* value = nullptr;
    // A matching key with a bad vector returns 0 here and is not offered to the base.
    if (MatchControllerKey(line, "m_vTranslation", &value))
        return ReadAttachVector(value, m_vTranslation) ? 1 : 0;
    return AttachController::ParseKey(line);
}

AttachRotateController::AttachRotateController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags)
    : AttachController(child, parent, part, copyFlags)
{
}

bool AttachRotateController::Update(float dt)
{
    if (!AttachController::Update(dt))
        return false;
    Gob* child = GetOwner();
    if (!child)
        return true;
    Quaternion r;
    Quaternion::FromEulerDegrees(r, m_vRotation.z, m_vRotation.x, m_vRotation.y);
    // The order of the factors matters: the extra turn is the right-hand one. It builds on the
    // orientation the base update has just set, so it does not add up from call to call.
    const Quaternion turned = child->GetOrientation() * r;
    child->SetOrientation(turned.w, turned.x, turned.y, turned.z);
    return true;
}

int AttachRotateController::ParseKey(const char* line)
{
    const char* value = nullptr;
    if (MatchControllerKey(line, "m_vRotation", &value))
        return ReadAttachVector(value, m_vRotation) ? 1 : 0;
    return AttachController::ParseKey(line);
}

AttachPositionController::AttachPositionController(Gob* child, Gob* parent, Part* part, uint32_t copyFlags)
    : AttachController(child, parent, part, copyFlags)
{
}

bool AttachPositionController::Update(float dt)
{
    Gob* child = GetOwner();
    // Taken as a copy before the base update turns the child to the part, and put back afterwards,
    // so only the position follows.
    const Quaternion kept = child ? child->GetOrientation() : Quaternion::Identity;
    // The base update may delete the child even when it returns true, hence the guard.
    WeakRef<Gob> guard(child);
    if (!AttachController::Update(dt))
        return false;
    if (Gob* still = guard.Get())
        still->SetOrientation(kept.w, kept.x, kept.y, kept.z);
    return true;
}
