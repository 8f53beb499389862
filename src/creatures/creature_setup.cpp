// Small services of the creature's set-up: taking effects of one type off, letting go of a style's resource
// images, and putting the models back to their own size.
#include "creatures/creature.h"

#include "base/qoraliaslist.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "combat/combatstyles.h"
#include "combat/gameeffect.h"
#include "combat/styletable.h"
#include "models/gob.h"
#include "objects/animbase.h"

namespace creature_setup
{
// "HD0:Data\<name>" for a style's image; empty for no name or one that would leave the data folder.
CQorString StyleImagePath(const CResRef& name)
{
    if (!name.IsValid())
        return CQorString();
    CQorString text;
    name.CopyToString(text);
    if (!IsSafeArchiveRecordName(text.CStr()))
    {
        QOR_WARNING_F("Style resource image name '%s' refused", text.CStr());
        return CQorString();
    }
    return CQorString("HD0:Data\\") + text;
}

void ReleaseStyleImage(const CResRef& name)
{
    const CQorString path = StyleImagePath(name);
    if (!path.IsEmpty() && g_pResMan != nullptr)
        g_pResMan->ReleaseResourceImage(path);
}
} // namespace creature_setup

void CCreature::RemoveEffectsOfType(uint16_t type)
{
    // Each removal may change the list (a remove handler can take other effects with it): look again.
    for (int32_t guard = m_Effects.GetEffectCount(); guard >= 0; --guard)
    {
        CGameEffect* pEffect = m_Effects.FindEffect(type, -1);
        if (pEffect == nullptr || m_Effects.RemoveEffect(pEffect) != 1)
            return;
    }
}

void CCreature::RemoveFirstEffectOfType(uint16_t type)
{
    if (CGameEffect* pEffect = m_Effects.FindEffect(type, -1))
        m_Effects.RemoveEffect(pEffect);
}

int32_t CCreature::ReleaseStyleImages(int32_t style)
{
    CAnimBase* pBase = GetAnimBase();
    Gob* pBody = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    Gob* pHead = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_HEAD) : nullptr;
    if (pBody == nullptr && pHead == nullptr)
        return 0;
    const CCombatStyles* pStyles = CCombatStyles::Get();
    const CStyleTableEntry* pRecord = pStyles != nullptr ? pStyles->GetStyleRecordAt(style) : nullptr;
    if (pRecord == nullptr)
        return 1;
    // The style's own image, held while it is the creature's; the animation set's image goes with it.
    if (pRecord->m_cSecondResImage.IsValid())
    {
        creature_setup::ReleaseStyleImage(pRecord->m_cSecondResImage);
        m_bStyleImageLoaded = 0;
    }
    if (pRecord->m_cFirstResImage.IsValid() && pRecord->m_cThirdResImage.IsValid())
        creature_setup::ReleaseStyleImage(pRecord->m_cThirdResImage);
    return 1;
}

void CCreature::ResetModelScale()
{
    CAnimBase* pBase = GetAnimBase();
    if (pBase == nullptr)
        return;
    for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
        if (Gob* pModel = pBase->GetModel(slot))
            pModel->SetScale(1.0f, false);
}
