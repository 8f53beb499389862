// A creature turning into another appearance where it stands (a transformation effect, a script, the
// player going back to its own looks), and the listeners and weapon hooks every new body model needs.
#include "creatures/creature.h"
#include "combat/cdfighter.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/styletable.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "models/part.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/scene.h"
#include "world/area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kStatusChiStageOne[] = {19, 20, 21};
constexpr int kTransformStatusChiCharged = 23;
constexpr int32_t kBlockCrust = 141;
constexpr int32_t kLargeBlockCrust = 190;
constexpr int32_t kKeshraCrust = 250;
constexpr int32_t kOmVehrCrust = 251;
// Activation listeners hear every event of the body model.
constexpr int32_t kListenerTime = 10;
constexpr uint8_t kListenerOnce = 1;
constexpr const char kWeaponHookPrefix[] = "WeapHook";
constexpr size_t kWeaponHookPrefixLength = sizeof(kWeaponHookPrefix) - 1;
// A transformed body is posed for a moment and let go of, so it stands posed before its first frame.
constexpr int32_t kPoseFlags = 3;
constexpr float kPoseStep = 0.001f;

CCreature* TransformListenerCreature(void* user)
{
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(reinterpret_cast<uintptr_t>(user)));
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

void OnEvadeListener(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    if (CCreature* pCreature = TransformListenerCreature(user))
        pCreature->OnEvadeAnimationEvent(event);
}

void OnTalkListener(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    if (CCreature* pCreature = TransformListenerCreature(user))
        pCreature->OnTalkEvent(event);
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(text + length - tail, suffix) == 0;
}

void CollectHooks(Part* pPart, std::vector<Part*>& out)
{
    if (pPart == nullptr)
        return;
    if (CCreature::IsWeaponHookPart(pPart) != 0)
        out.push_back(pPart);
    for (Part* pChild : pPart->m_apChildren)
        CollectHooks(pChild, out);
}

} // namespace

// ---- Weapon hooks ---------------------------------------------------------------------------------------------

int32_t CCreature::IsWeaponHookPart(const Part* pPart)
{
    const char* name = pPart != nullptr ? pPart->GetName() : nullptr;
    return name != nullptr && std::strncmp(name, kWeaponHookPrefix, kWeaponHookPrefixLength) == 0 ? 1 : 0;
}

int32_t CCreature::CompareWeaponHooks(const Part* pA, const Part* pB)
{
    return std::atoi(pA->GetName() + kWeaponHookPrefixLength) - std::atoi(pB->GetName() + kWeaponHookPrefixLength);
}

void CCreature::CollectWeaponHooks()
{
    m_lstWeaponHooks.clear();
    m_lstWeaponHooks.shrink_to_fit();
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    CollectHooks(pBody->FindPart("root"), m_lstWeaponHooks);
    std::stable_sort(m_lstWeaponHooks.begin(), m_lstWeaponHooks.end(),
                     [](const Part* a, const Part* b) { return CompareWeaponHooks(a, b) < 0; });
}

void CCreature::PoseNewModel(Gob* pModel, int32_t startFlags, float step, bool wakeScene, const char* endName,
                             int32_t endFlags)
{
    if (pModel == nullptr)
        return;
    pModel->PlayAnimation("pause", 1.0f, startFlags, 0.0f, -1.0f, nullptr);
    IScene* pScene = wakeScene ? pModel->GetScene() : nullptr;
    const bool wasEnabled = pScene != nullptr && pScene->IsEnabled();
    if (pScene != nullptr)
        pScene->Enable();
    pModel->UpdateInOwnScene(step);
    pModel->PlayAnimation(endName, 1.0f, endFlags, 0.0f, -1.0f, nullptr);
    if (pScene != nullptr && !wasEnabled)
        pScene->Disable();
}

// ---- Activation listeners -------------------------------------------------------------------------------------

void CCreature::RegisterActivateEvents()
{
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    void* user = reinterpret_cast<void*>(uintptr_t(GetObjectId()));
    const AnimationEventCallback callbacks[2] = {&OnEvadeListener, &OnTalkListener};
    for (int i = 0; i < 2; ++i)
        if (m_hActivateEvents[i] == nullptr)
            m_hActivateEvents[i] = pBody->AddAnimationEvent(callbacks[i], "*", user, kListenerTime, kListenerOnce);
}

void CCreature::OnTalkEvent(const char* event)
{
    // Only the talking spirits carry these crusts.
    if (event == nullptr || GetTag().Find(CQorString("wbloom")) < 0)
        return;
    struct Rule
    {
        const char* on;
        const char* off;
        const char* doneTalk;
        const char* doneFace;
        int32_t row;
    };
    static constexpr Rule kRules[] = {
        {"Talk_KeshraON", "Talk_KeshraOFF", "E_Talk_Keshra", "faceslutty", kKeshraCrust},
        {"Talk_OmVehrON", "Talk_OmVehrOFF", "E_Talk_OmVher", "faceangry", kOmVehrCrust},
    };
    const uint32_t id = GetObjectId();
    for (const Rule& rule : kRules)
    {
        if (std::strcmp(event, rule.on) == 0)
        {
            if (CCrustEffect::Find(id, rule.row) == nullptr)
                CCrustEffect::Create(rule.row, id, 0, -2, 1, 0, 1);
            return;
        }
        if (std::strcmp(event, rule.off) == 0 ||
            (StartsWith(event, "done") && (EndsWith(event, rule.doneTalk) || EndsWith(event, rule.doneFace))))
        {
            CCrustEffect::End(CCrustEffect::Find(id, rule.row));
            return;
        }
    }
}

// ---- Transform ------------------------------------------------------------------------------------------------

void CCreature::SaveFormBeforeTransform(int32_t appearance)
{
    // Going back to a form left earlier takes it, and every form left since, off the list; any other change
    // keeps the form being left (its style and appearance) for the way back.
    for (size_t i = m_aSavedForms.size(); i-- > 0;)
    {
        if (m_aSavedForms[i].m_nAppearance == appearance)
        {
            m_aSavedForms.resize(i);
            return;
        }
    }
    if (appearance == m_nTransformWord)
        return;
    CSavedForm form;
    form.m_nStyleId = m_nCurrentStyleId == 0x80000000u ? -1 : int32_t(m_nCurrentStyleId);
    form.m_bHasFormRecord = 1;
    form.m_nAppearance = m_nTransformWord;
    m_aSavedForms.push_back(form);
}

int CCreature::SaveForms(CResGFF* pGFF, CResStruct* pStats) const
{
    if (m_aSavedForms.empty())
        return 1;
    CResList forms;
    if (pGFF->AddListField(&forms, pStats, "SavedForms") == 0)
        return 0;
    int result = 1;
    for (const CSavedForm& form : m_aSavedForms)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &forms, 0) == 0)
        {
            result = 0;
            continue;
        }
        pGFF->WriteIntUnlessDefault(&element, form.m_nStyleId, "StyleId", -1);
        if (form.m_bHasFormRecord != 0)
            pGFF->WriteFieldByte(&element, 1, "FormRecord");
        pGFF->WriteIntUnlessDefault(&element, form.m_nAppearance, "Appearance", -1);
    }
    return result;
}

void CCreature::LoadForms(const CResGFF* pGFF, const CResStruct* pStats)
{
    m_aSavedForms.clear();
    const CResListElements elements(*pGFF, pStats, "SavedForms");
    if (!elements.Found())
        return;
    // A saved game can come from anyone: a form names a style the style table can hold and an appearance row
    // the appearance table has; anything else is left out, and the list stops at its bound.
    const C2DA* pAppearances = g_pRules != nullptr ? g_pRules->GetTable(kAppearanceTable) : nullptr;
    for (CResListElement element : elements)
    {
        if (int32_t(m_aSavedForms.size()) >= kMaxSavedForms)
        {
            QOR_WARNING("CCreature::LoadForms(): more saved forms than a creature keeps; the rest are left out");
            break;
        }
        if (!element.IsValid())
            continue;
        CSavedForm form;
        form.m_nStyleId = pGFF->ReadFieldInt(&element, "StyleId", nullptr, -1);
        form.m_bHasFormRecord = pGFF->ReadFieldByte(&element, "FormRecord", nullptr, 0) != 0 ? 1 : 0;
        form.m_nAppearance = pGFF->ReadFieldInt(&element, "Appearance", nullptr, -1);
        const bool styleFits = form.m_nStyleId == -1 || (form.m_nStyleId >= 0 && uint32_t(form.m_nStyleId) < CStyleTable::kMaxStyles);
        const bool rowFits = form.m_nAppearance == -1 ||
                             (form.m_nAppearance >= 0 && (pAppearances == nullptr || form.m_nAppearance < pAppearances->GetRowCount()));
        if (!styleFits || !rowFits || (form.m_bHasFormRecord != 0 && form.m_nAppearance < 0))
        {
            QOR_WARNING("CCreature::LoadForms(): a saved form names no style or appearance there is; it is left out");
            continue;
        }
        m_aSavedForms.push_back(form);
    }
}

void CCreature::Transform(int32_t appearance, int32_t headType)
{
    if (appearance < 0 || m_pAnimBase == nullptr || m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) == nullptr)
        return;
    // The new models need the area's scene: without an area the creature keeps the looks it has.
    if (GetArea() == nullptr)
    {
        QOR_WARNING("CCreature::Transform(): No area to attach to! Crashy crashy!");
        return;
    }

    // What the player sees carries over: place, facing, animation speed and the models' time scales.
    m_nTransformWord = GetAppearanceType();
    const float speed = GetAnimationSpeed();
    const double speedCopy = GetAnimationSpeedCopy();
    Gob* pOldBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pOldHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD);
    const float bodyDivisor = pOldBody->GetTimeScale();
    const float headDivisor = pOldHead != nullptr ? pOldHead->GetTimeScale() : bodyDivisor;
    const Vector position = GetPosition();
    const Vector facing = m_Positional.GetOrientation();

    SaveFormBeforeTransform(appearance);

    m_nAppearanceOverride = appearance;
    m_nHeadTypeOverride = headType;
    CCreatureAppearance& look = CreateAppearance(CResRef(), kHeadChannel);
    if (m_pAnimBase == nullptr)
    {
        QOR_WARNING("CCreature::Transform(): No AnimBase for a creature! Crashy crashy!");
        return;
    }
    const int32_t row = GetAppearanceType();
    look.CreateBodyAppearance(row);
    look.CreateHeadAppearance(GetHeadType(), 0);
    // The creature keeps its own copy of the row's gaits.
    LoadGaitSpeeds();
    // The models were loaded into the base after the creature took it.
    SetHasAnimationChannel(kBodyChannel, m_pAnimBase->HasBody());
    SetHasAnimationChannel(kHeadChannel, m_pAnimBase->HasHead());
    if (m_pStaticCResObject != nullptr)
    {
        const Vector tint = GetDecalTint();
        m_pAnimBase->SetTint(tint);
        m_pAnimBase->SetHeadTint(tint);
    }
    look.CreateShadow(row);
    m_pAnimBase->SetScene(g_pScene);
    // The old shapes went with the old body model; the new ones follow the new row's skeleton.
    m_pFighterShapes = std::make_unique<CCdFighter>(m_pAnimBase.get(), look.m_nSkeleton);

    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD);
    CollectWeaponHooks();

    // The appearance's own settings of the new row; an empty cell reads 0 and a missing column the table's
    // default (the personal radius has no 0.5 fallback here).
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kAppearanceTable) : nullptr;
    int32_t packing = 0;
    float radius = 0.0f;
    int32_t track = 0;
    bool tracks = false;
    if (pTable != nullptr)
    {
        pTable->GetInt(row, "AlwaysPacking", packing);
        pTable->GetFloat(row, "PERSPACE", radius);
        tracks = pTable->GetInt(row, "HEADTRACK", track);
    }
    m_nAlwaysPacking = packing;
    if (m_nAlwaysPacking != 0)
        UpdateStyleWeapon(0);
    m_fPersonalRadius = radius;
    look.m_nHeadTrack = tracks ? track : 0;
    look.m_fHeadArcH = 0.0f;
    look.m_fHeadArcV = 0.0f;
    if (tracks)
    {
        pTable->GetFloat(row, "HEAD_ARC_H", look.m_fHeadArcH);
        pTable->GetFloat(row, "HEAD_ARC_V", look.m_fHeadArcV);
    }
    m_strMisc = tracks ? CQorString("hturn_g") : CQorString();

    SetPosition(position, 1);
    SetFacingImmediate(facing);
    AddSoundAnimationEvents();
    RegisterActivateEvents();
    if (m_bInCombat != 0)
    {
        RegisterAnimationEvents();
        ReturnToReady(0.0f);
    }

    SetAnimationSpeed(speed);
    m_dAnimationSpeed = speedCopy;
    if (pBody != nullptr)
        pBody->SetTimeScale(bodyDivisor, true);
    if (pHead != nullptr)
        pHead->SetTimeScale(headDivisor, true);

    LoadCombatStuntModel();
    LoadAreaStuntModels();
    // A block, a heal and the charge of a chi power-up do not survive the change of body.
    StopBlocking(1);
    SetStatus(kStatusHealing, 0, -1, 2.0f);
    switch (m_nChargeStage)
    {
    case 0:
        SetStatus(kStatusChiPowerUp, 0, -1, 2.0f);
        break;
    case 1:
        for (int status : kStatusChiStageOne)
            SetStatus(status, 0, -1, 2.0f);
        break;
    case 2:
        SetStatus(kTransformStatusChiCharged, 0, -1, 2.0f);
        break;
    default:
        break;
    }
    look.SpawnCrust(row);
    PoseNewModel(pBody, kPoseFlags, kPoseStep, false, "", 0);
    PoseNewModel(pHead, kPoseFlags, kPoseStep, false, "", 0);
}
