#include "combat/visualeffect.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "objects/gameobject_visualeffects.h"
#include "render/engineservices.h"

namespace
{
constexpr int32_t kVisualEffectTable = 7;

// Kind codes of the row's "Type": T 1, E 2, B 3, M 5, R 6; anything else is outside the arbitration.
uint8_t KindFromType(const CQorString& type)
{
    if (type == "T")
        return 1;
    if (type == "E")
        return 2;
    if (type == "B")
        return 3;
    if (type == "M")
        return 5;
    if (type == "R")
        return 6;
    return CVisualEffect::kKindNone;
}

// The type priority of an "M" effect: it gives way to every effect of its kind with a smaller one.
constexpr uint8_t kMaterialPriority = 20;
} // namespace

int32_t GetVisualEffectRow(int32_t id)
{
    return g_pRules != nullptr ? g_pRules->GetVisualEffectRow(id) : -1;
}

CVisualEffect::CVisualEffect(CGameObject_VisualEffects* pHolder) : m_pHolder(pHolder)
{
}

bool CVisualEffect::LoadVisualEffect(uint16_t id, int32_t instant, uint32_t targetId, int32_t lodClass,
                                     uint32_t ownerId, int32_t duration, const CQorString& node,
                                     const CQorString& modelName, const Vector& position)
{
    m_nId = id;
    m_nOwnerId = ownerId;
    m_nTargetId = targetId;
    m_nLodClass = lodClass;
    m_sNode = node;
    m_sModelName = modelName;
    m_vOffset = position;
    if (m_pHolder == nullptr || m_pHolder->GetOwner() == nullptr)
        return false;
    const int32_t row = GetVisualEffectRow(id);
    if (row < 0)
        return false;
    CQorString type;
    g_pRules->GetTable(kVisualEffectTable)->GetString(row, "Type", type);
    m_nKind = KindFromType(type);
    m_nPriority = m_nKind == 5 ? kMaterialPriority : 0;
    m_bLooping = instant == 0 ? 1 : 0;
    m_nDuration = m_bLooping != 0 && duration > 0 ? duration : 0;
    m_nAgeMs = 0;
    m_bFinished = 0;
    m_bEnding = 0;
    m_bShown = 1;
    return true;
}

void CVisualEffect::Update()
{
    if (m_bFinished != 0)
        return;
    // An ending effect has no model to fade: it is done at its next step.
    if (m_bEnding != 0)
    {
        m_bFinished = 1;
        return;
    }
    m_nAgeMs += uint32_t(FrameTime * 1000.0f);
    if (m_bLooping == 0)
    {
        if (m_nAgeMs >= kImpactMs)
            m_bFinished = 1;
    }
    else if (m_nDuration > 0 && m_nAgeMs >= kImpactMs + uint32_t(m_nDuration))
    {
        m_bFinished = 1;
    }
}

bool CVisualEffect::Refresh(uint32_t targetId)
{
    if (m_bEnding != 0 || m_bFinished != 0)
        return false;
    m_nTargetId = targetId;
    m_nAgeMs = 0;
    return true;
}
