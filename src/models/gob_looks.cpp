// How game code changes a gob's looks without touching its model: colour offsets, a tint of its parts, a
// material for every mesh part, the focus look, the mesh-part set and the shadow model.
#include "models/gob.h"

#include "models/modelmaterials.h"
#include "models/part.h"
#include "models/partclasses.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <cstdlib>
#include <vector>

// Setters here either store per-gob values that getters later combine, or walk the tree under
// m_pRootPart and change its parts at once. The two colour offsets are kept side by side and raise
// the same event; GetColourOffsetInForce picks between them. Walks do nothing when there is no
// root part. The shadow model is a further tree attached to the root and remembered by pointer, so
// it can be detached on its own.
void Gob::SetColourOffset(float r, float g, float b, bool notify)
{
    m_vColourOffset = Vector{r, g, b};
    if (notify)
        Notify(kGobEventColourModifier, nullptr);
}

void Gob::SetColourOffsetAndScale(float r, float g, float b, float scale, bool notify)
{
    m_vScaledColourOffset = Vector{r, g, b};
    m_fColourOffsetScale = scale;
    if (notify)
        Notify(kGobEventColourModifier, nullptr);
}

Vector Gob::GetColourOffsetInForce() const
{
    const Vector& v = m_vScaledColourOffset;
    // The scaled offset wins as soon as any of its four numbers is non-zero: (0.2, 0, 0) at scale
    // 0.5 gives (0.1, 0, 0) and the plain offset is ignored. A non-zero colour at scale 0
    // therefore gives black, not the plain offset; all four must be zero to fall back.
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || m_fColourOffsetScale != 0.0f)
        return v * m_fColourOffsetScale;
    return m_vColourOffset;
}

void Gob::ApplyTintToParts(int32_t mode, const Vector& colour)
{
    // Other modes leave an earlier tint in force; they do not clear it.
    if (mode != 1)
        return;
    m_vPartTint = colour;
    m_bPartTint = true;
}

Vector Gob::GetPartColourFactor() const
{
    if (!m_bPartTint)
        return Vector{1.0f, 1.0f, 1.0f};
    // Doubling makes 0.5 the neutral tint: 0.5 * 2 = 1, the same factor as no tint, while 1.0
    // doubles the channel.
    return m_vPartTint * 2.0f;
}

bool Gob::SetMaterial(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    // The whole string must be one decimal number, so "12a" fails on the leftover character. errno
    // is needed where long has 32 bits: there an overflow is clamped to 0x7fffffff, which would
    // pass the range test.
    if (end == name || *end != '\0' || errno != 0 || id < 0 || id > 0x7fffffffL)
        return false;
    IModelMaterials& materials = ModelMaterials();
    Material* shared = materials.GetMaterialById(int32_t(id));
    if (shared == nullptr)
        return false;
    // The parts share one copy of their own, so later colour changes stay with this gob.
    Material* copy = materials.CreateMaterialCopy(shared);
    // Released ahead of the null test, so the failure path gives the shared material back too.
    materials.ReleaseMaterial(shared);
    if (copy == nullptr)
        return false;
    std::vector<Part*> parts;
    if (m_pRootPart != nullptr)
        CollectPartsPreOrder(m_pRootPart, parts);
    for (Part* part : parts)
    {
        if (MeshPart* mesh = part->AsMeshPart())
            mesh->SetMaterial(copy);
    }
    // The creation reference is given up only once every mesh part has been handed the copy. A gob
    // without mesh parts still returns true.
    materials.DropMaterial(copy);
    return true;
}

void Gob::DropPartMaterials()
{
    std::vector<Part*> parts;
    if (m_pRootPart != nullptr)
        CollectPartsPreOrder(m_pRootPart, parts);
    for (Part* part : parts)
    {
        if (MeshPart* mesh = part->AsMeshPart())
            mesh->SetMaterial(nullptr);
    }
}

Gob::OverrideTextureHold::~OverrideTextureHold()
{
    ModelMaterials().ReleaseTexture(m_pTexture);
}

bool Gob::SetOverrideTexture(const char* name)
{
    return SetTextureOverride(name);
}

void Gob::SetMotionEffect(int32_t on, float strength, float radius, float amount)
{
    SetBit(kGobFlag2000000, on != 0);
    m_fWindPushStrength = strength;
    m_fWindPushRadius = radius;
    m_fWindPushAmount = amount;
}

void Gob::SetFocusLook(bool on)
{
    // Only a real change reaches the snapshot call; repeating the current state does nothing.
    if (on == HasFocusLook())
        return;
    CaptureMotionSnapshot(this, on);
}

namespace
{
void ClearEmitters(Part* part)
{
    if (part == nullptr)
        return;
    if (EmitterPart* emitter = part->AsEmitterPart())
        emitter->m_fSpawnAccumulator = 0.0f;
    Part* const* children = part->GetChildren();
    for (int32_t i = 0; i < part->GetChildCount(); ++i)
        ClearEmitters(children[i]);
}

void SwitchEmitters(Part* part, float value)
{
    if (part == nullptr)
        return;
    if (EmitterPart* emitter = part->AsEmitterPart())
        emitter->m_fSwitch = value;
    Part* const* children = part->GetChildren();
    for (int32_t i = 0; i < part->GetChildCount(); ++i)
        SwitchEmitters(children[i], value);
}
} // namespace

void Gob::SetEmittersSwitch(float value)
{
    SwitchEmitters(m_pRootPart, value);
}

void Gob::ClearEmitterState()
{
    ClearEmitters(m_pRootPart);
}

bool Gob::GetRootPosition(Vector* out) const
{
    if (m_pRootPart == nullptr)
        return false;
    // A null out is allowed, which turns the call into a plain test for a root part.
    if (out != nullptr)
        *out = m_pRootPart->m_vPosition;
    return true;
}

bool Gob::SetRootPosition(const Vector& position)
{
    if (m_pRootPart == nullptr)
        return false;
    m_pRootPart->m_vPosition = position;
    return true;
}

bool Gob::GetRootOrientation(Quaternion* out) const
{
    if (m_pRootPart == nullptr)
        return false;
    if (out != nullptr)
        *out = m_pRootPart->m_qOrientation;
    return true;
}

bool Gob::SetRootOrientation(const Quaternion& orientation)
{
    if (m_pRootPart == nullptr)
        return false;
    m_pRootPart->m_qOrientation = orientation;
    return true;
}

namespace
{
// The set a mesh part's name puts it in: 1 or 2 for the suffixes "_ps1" and "_ps2", else 0 (both sets).
int32_t PartSetOf(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    // Only "_ps" is compared, ignoring case, and the digit is judged apart: "arm_PS2" matches at
    // index 3 and gives 2, while "arm_ps3" gives 0.
    if (length < 4 || strncasecmp(name + length - 4, "_ps", 3) != 0)
        return 0;
    const char last = name[length - 1];
    return last == '1' ? 1 : last == '2' ? 2 : 0;
}
} // namespace

void Gob::SelectPartSet(int32_t set)
{
    // Any value but 2 selects set 1.
    m_nPartSet = set == 2 ? 2 : 1;
    std::vector<Part*> parts;
    if (m_pRootPart != nullptr)
        CollectPartsPreOrder(m_pRootPart, parts);
    for (Part* part : parts)
    {
        if (MeshPart* mesh = part->AsMeshPart())
        {
            const int32_t own = PartSetOf(mesh->GetName());
            // Written for both outcomes, so switching sets also brings back parts hidden before.
            // With set 1 chosen, a "_ps2" part is out and an unsuffixed one stays in.
            mesh->m_bOutOfPartSet = own != 0 && own != m_nPartSet;
        }
    }
}

bool Gob::SetShadowModel(const char* name)
{
    // The old shadow goes by its own tree, not by name: a shadow model may share a part name with the body.
    if (m_pShadowRoot != nullptr &&
        std::find(m_apAttachedRoots.begin(), m_apAttachedRoots.end(), m_pShadowRoot) != m_apAttachedRoots.end())
        DetachPartTree(m_pShadowRoot);
    // Cleared before the new model is tried, so a failed attach leaves the gob with no shadow and
    // an empty name.
    m_pShadowRoot = nullptr;
    m_szShadowModel[0] = '\0';
    // Asking for no shadow counts as success, and so does a gob without a root part to hang one
    // on.
    if (name == nullptr || name[0] == '\0' || strcasecmp(name, "NULL") == 0 || m_pRootPart == nullptr)
        return true;
    if (!AttachModel(name, m_pRootPart->GetName()))
        return false;
    // Relies on AttachModel adding the new root at the end of the list; nothing may attach another
    // tree in between.
    m_pShadowRoot = m_apAttachedRoots.empty() ? nullptr : m_apAttachedRoots.back();
    std::snprintf(m_szShadowModel, sizeof(m_szShadowModel), "%s", name);
    return true;
}
