/*
 * Creates, lists, advances and ends the visual effects of one owner. A request either becomes a
 * global lighting or colour-ramp change, extends a listed effect, or loads a new one that
 * AddLoaded lists, attaches and starts. Adding, ending, finishing and removing an effect are each
 * followed by ArbitrateKind, since each can change which effect of a kind is shown. The list owns
 * its effects: DestroyVisualEffect only ends one, and the object is deleted later by Update or by
 * DestroyAll.
 */
#include "objects/gameobject_visualeffects.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "combat/ampeffect.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "story/engineanimation.h"
#include "world/area.h"
#include "world/room.h"

namespace
{
constexpr int32_t kVisualEffectTable = 7;
constexpr int32_t kPixelFlareTable = 73;
constexpr int32_t kAmpEffectTable = 110;
// Engine values a pixel flare animates: the lighting colour and the lighting value.
constexpr int32_t kEngineVectorLightColor = 102;
constexpr int32_t kEngineFloatLightValue = 25;
// Pi divided by 180, so 90 degrees become about 1.5708 radians.
constexpr float kRadiansPerDegree = 0.017453292f;

// A null table gives 0, which the callers read as "no such entry".
int32_t ReadInt(const C2DA* pTable, int32_t row, const char* column)
{
    int32_t value = 0;
    if (pTable != nullptr)
        pTable->GetInt(row, column, value);
    return value;
}
} // namespace

CGameObject_VisualEffects::~CGameObject_VisualEffects()
{
    DestroyAll();
}

// A missing owner also gives false, so the area path needs no null test of its own while
// CreateVisualEffect has to make one.
bool CGameObject_VisualEffects::OwnerIsArea() const
{
    return m_pOwner != nullptr && m_pOwner->AsArea() != nullptr;
}

CVisualEffect* CGameObject_VisualEffects::GetEffectAt(int32_t index) const
{
    if (index < 0)
        return nullptr;
    // Each step costs one unit of index, so index 2 in a list of two runs off the end and gives
    // null.
    QorListPosition position = m_Effects.GetHeadPosition();
    for (; position != nullptr && index > 0; --index)
        position = position->next;
    return position != nullptr ? static_cast<CVisualEffect*>(position->data) : nullptr;
}

int32_t CGameObject_VisualEffects::CreateVisualEffect(uint16_t id, int32_t instant, int32_t lodClass,
                                                      CGameObject* pTarget, float angle, int32_t duration,
                                                      const CQorString& ownerNode, const CQorString& targetNode,
                                                      const Vector& offset)
{
    if (m_pOwner == nullptr || OwnerIsArea())
        return 0;
    // A negative row only skips the diversions; the request still goes on to LoadVisualEffect,
    // whose result decides.
    const int32_t row = GetVisualEffectRow(id);
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kVisualEffectTable) : nullptr;
    if (row >= 0)
    {
        // The flare is tested first, so a row with both columns set makes only the flare. As 0
        // means none, row 0 of either table cannot be reached from here. A diverted request adds
        // nothing to m_Effects, so HasVisualEffect and DestroyVisualEffect do not find it.
        const int32_t flare = ReadInt(pTable, row, "PixelFlare");
        if (flare > 0)
            return CreatePixelFlare(flare);
        const int32_t amp = ReadInt(pTable, row, "AmpEffect");
        if (amp > 0)
            return CreateAmpEffect(amp);
    }
    const uint32_t targetId = pTarget != nullptr ? pTarget->GetObjectId() : kInvalidObjectId;
    const uint32_t ms = duration > 0 ? uint32_t(duration) : 0;

    if (instant == 0 && id != 3 && id != 4)
    {
        // The node the new effect would hang from: effects fall back to "root" where the body lacks theirs.
        CQorString node = ownerNode;
        CAnimBase* pBase = m_pOwner->GetAnimBase();
        Gob* pBody = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
        // The search below must compare the node actually used. If a body lacks the requested
        // node, the first effect hangs from "root", and a second request under the old name would
        // miss it and make a duplicate. Without a body model the name is kept as given.
        if (pBody != nullptr && pBody->FindPart(node.CStr()) == nullptr)
            node = "root";
        for (QorListPosition pos = m_Effects.GetHeadPosition(); pos != nullptr; pos = pos->next)
        {
            CVisualEffect* pEffect = static_cast<CVisualEffect*>(pos->data);
            if (pEffect->GetId() != id || pEffect->IsFinished() || !pEffect->HasDuration() ||
                !(pEffect->GetOwnerNode() == node))
                continue;
            // Only the first match is tried. If it cannot be extended, the search stops and a new
            // effect is made beside it.
            if (pEffect->Extend(ms))
                return 1;
            break;
        }
    }

    CVisualEffect* pEffect = new CVisualEffect(this);
    if (!pEffect->LoadVisualEffect(id, instant, ms, lodClass, m_pOwner->GetObjectId(), targetId, targetNode,
                                   ownerNode, offset, Vector()))
    {
        // The effect is not in the list yet, so it is deleted directly and no arbitration is
        // needed.
        delete pEffect;
        return 0;
    }
    AddLoaded(pEffect, angle);
    return 1;
}

int32_t CGameObject_VisualEffects::CreateVisualEffectInArea(uint16_t id, int32_t instant, int32_t lodClass,
                                                            int32_t /*unused*/, float angle,
                                                            const Vector& position)
{
    if (!OwnerIsArea())
        return 0;
    CVisualEffect* pEffect = new CVisualEffect(this);
    // An area effect has no target, no node names and no duration; its place is given by the last
    // argument, where CreateVisualEffect passes a zero vector and uses the offset instead.
    if (!pEffect->LoadVisualEffect(id, instant, 0, lodClass, m_pOwner->GetObjectId(), kInvalidObjectId,
                                   CQorString(), CQorString(), Vector(), position))
    {
        delete pEffect;
        return 0;
    }
    AddLoaded(pEffect, angle);
    return 1;
}

void CGameObject_VisualEffects::AddLoaded(CVisualEffect* pEffect, float angle)
{
    // The effect has to be listed before the arbitration below, or it would not take part. At the
    // tail it also wins against earlier effects of equal priority.
    m_Effects.AddTail(pEffect);
    // Without an area model there is nothing to turn, and the angle is ignored.
    if (CAnimBase* pBase = pEffect->GetAreaAnimBase())
        pBase->SetOrientation(Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, angle * kRadiansPerDegree));
    pEffect->Attach(0);
    pEffect->Start();
    // This comes after Attach, so that a new effect that loses to a listed one has its models
    // taken off again at once.
    ArbitrateKind(pEffect->GetKind());
}

int32_t CGameObject_VisualEffects::DestroyVisualEffect(uint16_t id)
{
    for (QorListPosition pos = m_Effects.GetHeadPosition(); pos != nullptr; pos = pos->next)
    {
        CVisualEffect* pEffect = static_cast<CVisualEffect*>(pos->data);
        // Finished effects can stay listed for a while; skipping them lets repeated calls reach
        // the next effect with the same id.
        if (pEffect->GetId() != id || pEffect->IsFinished())
            continue;
        // The effect stays in the list, and one that was extended with duration 0 needs a further
        // End. A result of 1 therefore means that End was called, not that the effect is gone.
        pEffect->End(0);
        ArbitrateKind(pEffect->GetKind());
        return 1;
    }
    return 0;
}

void CGameObject_VisualEffects::DestroyAll()
{
    while (!m_Effects.IsEmpty())
    {
        // Each effect leaves the list before it is destroyed, so the list never holds a deleted
        // pointer. No arbitration follows, because no effect is left to be shown.
        CVisualEffect* pEffect = static_cast<CVisualEffect*>(m_Effects.RemoveHead());
        pEffect->Destroy();
        delete pEffect;
    }
}

// Finished effects that are still listed count too, so this can be true while DestroyVisualEffect
// finds nothing to end.
bool CGameObject_VisualEffects::HasVisualEffect(uint16_t id) const
{
    for (QorListPosition pos = m_Effects.GetHeadPosition(); pos != nullptr; pos = pos->next)
    {
        if (static_cast<const CVisualEffect*>(pos->data)->GetId() == id)
            return true;
    }
    return false;
}

// Works in two passes, because the winner is known only once the whole list has been seen.
// Finished effects neither compete nor get changed.
void CGameObject_VisualEffects::ArbitrateKind(uint8_t kind)
{
    if (kind == CVisualEffect::kKindNone)
        return;
    CVisualEffect* pWinner = nullptr;
    for (QorListPosition pos = m_Effects.GetHeadPosition(); pos != nullptr; pos = pos->next)
    {
        CVisualEffect* pEffect = static_cast<CVisualEffect*>(pos->data);
        if (pEffect->GetKind() != kind || pEffect->IsFinished())
            continue;
        // For priorities 0, 3, 1, 1 in list order, the first is shown at once, 3 leads, the first
        // 1 replaces it, and the second 1 replaces that because the comparison accepts equals.
        if (pEffect->GetPriority() == 0)
            pEffect->ReattachModels();
        else if (pWinner == nullptr || pEffect->GetPriority() <= pWinner->GetPriority())
            pWinner = pEffect;
    }
    for (QorListPosition pos = m_Effects.GetHeadPosition(); pos != nullptr; pos = pos->next)
    {
        CVisualEffect* pEffect = static_cast<CVisualEffect*>(pos->data);
        if (pEffect->GetKind() != kind || pEffect->IsFinished() || pEffect->GetPriority() == 0)
            continue;
        if (pEffect == pWinner)
            pEffect->ReattachModels();
        else if (pEffect->IsAttached())
            pEffect->DetachModels();
    }
}

void CGameObject_VisualEffects::Update()
{
    QorListPosition pos = m_Effects.GetHeadPosition();
    while (pos != nullptr)
    {
        QorListPosition current = pos;
        // The next position is taken first, because Remove below may take the current node away.
        pos = pos->next;
        CVisualEffect* pEffect = static_cast<CVisualEffect*>(current->data);
        // Finishing is noticed by comparing the state before and after the step, so this
        // arbitration runs once, when the effect finishes. A hidden effect of the same kind can
        // then appear before the finished one becomes removable.
        const bool wasFinished = pEffect->IsFinished();
        pEffect->Update();
        if (!wasFinished && pEffect->IsFinished())
            ArbitrateKind(pEffect->GetKind());
        if (!pEffect->IsRemovable())
            continue;
        m_Effects.Remove(current);
        // The kind is copied because the effect no longer exists when ArbitrateKind needs it.
        const uint8_t kind = pEffect->GetKind();
        pEffect->Destroy();
        delete pEffect;
        ArbitrateKind(kind);
    }
}

int32_t CGameObject_VisualEffects::CreatePixelFlare(int32_t row)
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kPixelFlareTable) : nullptr;
    // The 0 returned here is passed on by CreateVisualEffect as its own result; it does not fall
    // back to an ordinary effect.
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("CGameObject_VisualEffects::CreatePixelFlare: no pixel-flare row %d", int(row));
        return 0;
    }
    Vector color;
    float value = 0.0f;
    bool restored = false;
    // A restoring row takes colour and value from the owner's current room. If the owner has no
    // area or room, the flag stays false and the row's own columns are used.
    if (ReadInt(pTable, row, "RestoreDefault") > 0 && m_pOwner != nullptr)
    {
        CArea* pArea = m_pOwner->GetArea();
        CRoom* pRoom = pArea != nullptr ? pArea->GetRoom(m_pOwner->GetRoomIndex()) : nullptr;
        if (pRoom != nullptr)
        {
            color = pRoom->m_vDefaultColor;
            value = pRoom->m_fDefaultLighting;
            restored = true;
        }
    }
    float duration = 0.0f;
    int32_t blendType = 0;
    if (pTable != nullptr)
    {
        if (!restored)
        {
            // These cells are read by position: 1 to 3 for the colour, 4 for the value, then 5 and
            // 6 for duration and blend type. Moving a column in the table changes what is read.
            pTable->GetFloatByIndex(row, 1, color.x);
            pTable->GetFloatByIndex(row, 2, color.y);
            pTable->GetFloatByIndex(row, 3, color.z);
            pTable->GetFloatByIndex(row, 4, value);
        }
        // Duration and blend type come from the row even when the room's defaults supply the
        // target values.
        pTable->GetFloatByIndex(row, 5, duration);
        if (!pTable->GetIntByIndex(row, 6, blendType))
            blendType = 0;
    }
    // Both animations get the same duration and blend type, so colour and value change together.
    // Neither is kept in m_Effects, so DestroyAll does not reach them.
    AddEngineAnimation(new CAnimateVector(kEngineVectorLightColor, color, duration, blendType));
    AddEngineAnimation(new CAnimateFloat(kEngineFloatLightValue, value, duration, blendType));
    return 1;
}

int32_t CGameObject_VisualEffects::CreateAmpEffect(int32_t row)
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kAmpEffectTable) : nullptr;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("CGameObject_VisualEffects::CreateAmpEffect: no colour-ramp row %d", int(row));
        return 0;
    }
    CQorString file;
    float blendTime = 0.0f;
    // A row without a file name creates nothing but still counts as handled, so CreateVisualEffect
    // reports 1 and does not try to load an effect for it.
    if (pTable != nullptr && pTable->GetString(row, "File", file) && !file.IsEmpty())
    {
        pTable->GetFloat(row, "BlendTime", blendTime);
        CAmpEffect::Create(CResRef(file), blendTime);
    }
    return 1;
}

// ---- CGameObject's visual-effect accessors -----------------------------------------------------------

int32_t CGameObject::VisualEffect_Create(uint16_t id, int32_t instant, int32_t lodClass, CGameObject* pTarget,
                                         float angle, int32_t duration, const CQorString& ownerNode,
                                         const CQorString& targetNode, const Vector& position)
{
    CGameObject_VisualEffects* pVisualEffects = GetVisualEffects();
    if (pVisualEffects == nullptr)
    {
        QOR_ASSERT("CGameObject::VisualEffect_Create() Object does not have visual effect data");
        return 0;
    }
    // The position arrives as the offset of CreateVisualEffect, not as a point in the area;
    // VisualEffect_CreateInArea takes such a point.
    return pVisualEffects->CreateVisualEffect(id, instant, lodClass, pTarget, angle, duration, ownerNode,
                                              targetNode, position);
}

int32_t CGameObject::VisualEffect_CreateInArea(uint16_t id, int32_t instant, int32_t lodClass, int32_t unused,
                                               float angle, const Vector& position)
{
    CGameObject_VisualEffects* pVisualEffects = GetVisualEffects();
    if (pVisualEffects == nullptr)
    {
        QOR_ASSERT("CGameObject::VisualEffect_CreateInArea() Object does not have visual effect data");
        return 0;
    }
    return pVisualEffects->CreateVisualEffectInArea(id, instant, lodClass, unused, angle, position);
}

int32_t CGameObject::VisualEffect_Destroy(uint16_t id)
{
    CGameObject_VisualEffects* pVisualEffects = GetVisualEffects();
    if (pVisualEffects == nullptr)
    {
        QOR_ASSERT("CGameObject::VisualEffect_Destroy() Object does not have visual effect data");
        return 0;
    }
    return pVisualEffects->DestroyVisualEffect(id);
}

void CGameObject::VisualEffect_DestroyAll()
{
    CGameObject_VisualEffects* pVisualEffects = GetVisualEffects();
    if (pVisualEffects == nullptr)
    {
        QOR_ASSERT("CGameObject::VisualEffect_DestroyAll() Object does not have visual effect data");
        return;
    }
    // This deletes the effects immediately, unlike VisualEffect_Destroy, which leaves the removal
    // to a later Update.
    pVisualEffects->DestroyAll();
}
