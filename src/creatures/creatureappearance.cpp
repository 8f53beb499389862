/*
 * Turns table rows into the models and movement values of one creature. CreateBodyAppearance comes
 * first: it reads the drive values, loads the body and marks the head stale. CreateHeadAppearance
 * needs the body row when it has to pick a head by neck socket, and the shadow, part-set and
 * height methods ask the animation base for the body. CCreature::GetAppearance creates the object
 * on first use and brings its animation base and drive values up to date on each call.
 */
#include "creatures/creatureappearance.h"

#include "creatures/creature.h"
#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "models/gob.h"
#include "models/part.h"
#include "objects/animbase.h"
#include "platform/crt/crt.h"

#include <strings.h>
#include <vector>

namespace
{

constexpr int32_t kHeadsTableIndex = 4;

// The fallback is put back after a failed lookup, so the result does not depend on what GetFloat
// left in value. Callers that pass a field's current value as the fallback keep that field when
// the cell is missing.
float ReadFloat(const C2DA* table, int32_t row, const char* column, float fallback)
{
    float value = fallback;
    if (table != nullptr && !table->GetFloat(row, column, value))
        value = fallback;
    return value;
}

int32_t ReadInt(const C2DA* table, int32_t row, const char* column, int32_t fallback)
{
    int32_t value = fallback;
    if (table != nullptr && !table->GetInt(row, column, value))
        value = fallback;
    return value;
}

// A missing table or cell reads as an empty string, so callers cannot tell it from a cell that is
// empty.
CQorString ReadText(const C2DA* table, int32_t row, const char* column)
{
    CQorString value;
    if (table != nullptr && !table->GetString(row, column, value))
        value = CQorString();
    return value;
}

} // namespace

// A null base does not stop construction; GetAppearance assigns the pointer again on each call.
CCreatureAppearance::CCreatureAppearance(CCreatureAnimBase* pAnimBase, uint32_t ownerId)
    : m_pAnimBase(pAnimBase), m_nOwnerId(ownerId)
{
    if (pAnimBase == nullptr)
        QOR_WARNING("CCreatureAppearance(): pAnimBase is NULL!");
}

// A table given to SetTables wins over the rules' one. The result is null when there is neither,
// and the Read helpers then answer their fallbacks.
C2DA* CCreatureAppearance::AppearanceTable() const
{
    if (m_pAppearanceTable != nullptr)
        return m_pAppearanceTable;
    return g_pRules != nullptr ? g_pRules->GetTable(CCreature::kAppearanceTable) : nullptr;
}

C2DA* CCreatureAppearance::HeadsTable() const
{
    if (m_pHeadsTable != nullptr)
        return m_pHeadsTable;
    return g_pRules != nullptr ? g_pRules->GetTable(kHeadsTableIndex) : nullptr;
}

void CCreatureAppearance::ReadDriveValues(int32_t row)
{
    const C2DA* table = AppearanceTable();
    m_nDriveRow = row;
    // A missing cell leaves the field as it was; a zero takes the default below.
    m_fAcceleration = ReadFloat(table, row, "DRIVEACCL", m_fAcceleration);
    m_fMaxSpeed = ReadFloat(table, row, "DriveMaxSpeed", m_fMaxSpeed);
    m_fSneakSpeed = ReadFloat(table, row, "DriveAnimSneak", m_fSneakSpeed);
    m_fWalkSpeed = ReadFloat(table, row, "DriveAnimWalk", m_fWalkSpeed);
    m_fJogSpeed = ReadFloat(table, row, "DriveAnimJog", m_fJogSpeed);
    m_fRunSpeed = ReadFloat(table, row, "DriveAnimRun", m_fRunSpeed);
    m_nSpinRate = ReadInt(table, row, "SpinRate", m_nSpinRate);
    m_nAnimModBase = ReadInt(table, row, "AnimModBase", m_nAnimModBase);
    // When the cell exists, the row's bits replace the current ones; CreateHeadAppearance later
    // adds the head's bits with OR.
    m_nBlockedGroups = ReadInt(table, row, "AnimGroupsBlocked", m_nBlockedGroups);
    m_fAnimMoveScale = ReadFloat(table, row, "AnimMoveScale", m_fAnimMoveScale);
    // Unlike the speeds above, head tracking does not carry over from the previous row when its
    // cell is missing.
    int32_t headTrack = 0;
    if (table != nullptr && table->GetInt(row, "HEADTRACK", headTrack))
    {
        m_nHeadTrack = headTrack;
        m_fHeadArcH = ReadFloat(table, row, "HEAD_ARC_H", 0.0f);
        m_fHeadArcV = ReadFloat(table, row, "HEAD_ARC_V", 0.0f);
    }
    else
    {
        m_nHeadTrack = 0;
        m_fHeadArcH = m_fHeadArcV = 0.0f;
    }

    // The three top speeds are set together, so a value written to one of them lasts only until
    // the next read. A cell of 5.5 gives 5.5 in all three; a cell of 0 gives 6.0 in all three
    // through the default below.
    m_fMaxSpeedA = m_fMaxSpeed;
    m_fMaxSpeedB = m_fMaxSpeed;
    if (m_fAcceleration == 0.0f)
        m_fAcceleration = kDefaultAcceleration;
    if (m_fMaxSpeed == 0.0f)
        m_fMaxSpeed = m_fMaxSpeedA = m_fMaxSpeedB = kDefaultMaxSpeed;
    if (m_fSneakSpeed == 0.0f)
        m_fSneakSpeed = kDefaultSneak;
    if (m_fWalkSpeed == 0.0f)
        m_fWalkSpeed = kDefaultWalk;
    if (m_fJogSpeed == 0.0f)
        m_fJogSpeed = kDefaultJog;
    if (m_fRunSpeed == 0.0f)
        m_fRunSpeed = kDefaultRun;
}

// The drive values are read before the row is compared, so a repeated call refreshes them without
// touching the model. The result says nothing about whether the model loaded.
int CCreatureAppearance::CreateBodyAppearance(int32_t row)
{
    const C2DA* table = AppearanceTable();
    ReadDriveValues(row);
    if (row == m_nBodyRow)
        return 1;

    const CResRef model(ReadText(table, row, "MODELA"));
    CQorString message;
    if (!model.IsValid())
    {
        message.Format("CCreatureAppearance::CreateBodyAppearance(): Bad appearance index %d", row);
        QOR_ASSERT(message.CStr());
    }
    if (m_pAnimBase != nullptr)
    {
        m_pAnimBase->ReleaseModel(CANIMBASE_CREATURE_BODY);
        if (m_pAnimBase->LoadModel(model, CANIMBASE_CREATURE_BODY) == 0)
        {
            message.Format("CCreatureAppearance::CreateBodyAppearance(): Model not found %s", model.CStr());
            QOR_ASSERT(message.CStr());
        }
    }
    ClearHeadOverride();
    // Must follow LoadModel, because it hands the personal space to the model that is in the body
    // slot at that moment.
    NoteBodyLoaded(row);
    return 1;
}

void CCreatureAppearance::ClearHeadOverride()
{
    // Forgotten as well as taken off, so that reapplying the head's looks does not bring it back.
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetOverrideTexture(0, 1, "", CANIMBASE_CREATURE_HEAD);
}

void CCreatureAppearance::NoteBodyLoaded(int32_t row)
{
    const C2DA* table = AppearanceTable();
    m_nBodyRow = row;
    // Makes the next CreateHeadAppearance load again even when it is asked for the head row
    // already held.
    m_bHeadStale = 1;
    SelectSkeleton(ReadText(table, row, "SKELETON"));
    // The crust skeleton and personal space keep their previous values when the cell is missing,
    // while the damage-animation and evade cells below fall back to fixed ones.
    m_nCrustSkeleton = ReadInt(table, row, "CrustSkeleton", m_nCrustSkeleton);
    m_fPersonalSpace = ReadFloat(table, row, "PERSPACE", m_fPersonalSpace);
    if (Gob* body = BodyModel())
        body->SetPersonalSpace(m_fPersonalSpace);
    m_bPlayDamageAnimations = ReadInt(table, row, "PlayDamageAnimations", 1);
    m_sFloatyHook = ReadText(table, row, "FloatyHook");
    // Only the value 1 turns this on; 0, 2 or a missing cell all give 0.
    m_bEvadeAI = ReadInt(table, row, "EvadeAI", 0) == 1 ? 1 : 0;
}

Gob* CCreatureAppearance::BodyModel() const
{
    return m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// A negative type is first resolved to a heads row; after that both kinds of call share the same
// path, which loads only when the head is stale or the row differs.
int CCreatureAppearance::CreateHeadAppearance(int32_t type, int32_t randomPick)
{
    const C2DA* heads = HeadsTable();
    if (type < 0)
    {
        const int32_t socket = ReadInt(AppearanceTable(), m_nBodyRow, "NeckSocketType", 0);
        std::vector<int32_t> candidates;
        if (socket > 0 && heads != nullptr)
        {
            // Rows without a SocketType read as -1 and cannot match, since only sockets above 0
            // are searched for.
            for (int32_t row = 0; row < heads->GetRowCount(); ++row)
                if (ReadInt(heads, row, "SocketType", -1) == socket)
                    candidates.push_back(row);
        }
        if (candidates.empty())
        {
            ClearHeadOverride();
            return 1;
        }
        // With candidates 4, 7 and 9, a rand() of 8 gives 8 % 3 = 2 and so row 9; without
        // randomPick the answer is row 4. The empty list has returned above, so the modulo never
        // divides by zero.
        type = randomPick ? candidates[size_t(crt::rand()) % candidates.size()] : candidates.front();
    }

    if (m_bHeadStale || type != m_nHeadRow)
    {
        m_bHeadStale = 0;
        const CQorString name = ReadText(heads, type, "MODEL");
        const CResRef model(name);
        if (m_pAnimBase != nullptr)
            m_pAnimBase->ReleaseModel(CANIMBASE_CREATURE_HEAD);
        if (model.IsValid() && m_pAnimBase != nullptr && m_pAnimBase->LoadModel(model, CANIMBASE_CREATURE_HEAD) != 0)
        {
            ClearHeadOverride();
            m_nHeadRow = type;
            if (type >= 0)
                m_nBlockedGroups |= ReadInt(heads, type, "AnimGroupsBlocked", 0);
            return 1;
        }
        // Tells a named model that would not load from a row that has no head, which is marked by
        // the text INVALID in any letter case or by an unusable name.
        if (model.IsValid() && strcasecmp(name.CStr(), "INVALID") != 0)
            m_sLastWarning.Format("CCreatureAppearance::CreateHeadAppearance(): Failed to load head model.  "
                                  "Missing resource: %s.mdl",
                                  name.CStr());
        else
            m_sLastWarning.Format("CCreatureAppearance::CreateHeadAppearance(): Failed to load head model.  "
                                  "Heads 2da claims there is no head for appearance type %d.",
                                  type);
        QOR_WARNING(m_sLastWarning.CStr());
        return 0;
    }
    ClearHeadOverride();
    return 1;
}

// Without a body it returns before reading anything, so the previous shadow scale and model stay.
int CCreatureAppearance::CreateShadow(int32_t row)
{
    if (m_pAnimBase == nullptr || !m_pAnimBase->HasBody())
        return 0;
    Gob* body = BodyModel();
    const C2DA* table = AppearanceTable();
    m_fShadowScale = ReadFloat(table, row, "ShadowScale", 1.0f);
    m_ShadowModel = CResRef(ReadText(table, row, "ShadowModel"));
    // A shadow model that cannot be set only warns; the part set is still chosen and the result is
    // not affected.
    if (body != nullptr && m_ShadowModel.IsValid() && !body->SetShadowModel(m_ShadowModel.CStr()))
    {
        m_sLastWarning.Format("CCreatureAppearance::CreateShadow(): Missing shadow model %s", m_ShadowModel.CStr());
        QOR_WARNING(m_sLastWarning.CStr());
    }
    // SelectPartSet1 returns early when its flag is already set and would not reach a newly loaded
    // model, so in that case the model is told directly below.
    if (!m_bPartSet1)
        return SelectPartSet1();
    // A new body model learns which of its mesh-part sets to draw.
    if (body != nullptr)
        body->SelectPartSet1();
    return 1;
}

// A missing table, cell or animation base returns 0 and leaves the current crust running.
int CCreatureAppearance::SpawnCrust(int32_t row)
{
    int32_t crust = -1;
    const C2DA* table = AppearanceTable();
    if (table == nullptr || !table->GetInt(row, "SpawnCrust", crust) || m_pAnimBase == nullptr)
        return 0;
    if (crust == m_nCrustRow)
        return 1;
    // One spawn crust at a time: the old row's goes before the new one starts.
    if (m_nCrustRow >= 0)
        CCrustEffect::End(CCrustEffect::Find(m_nOwnerId, m_nCrustRow));
    m_nCrustRow = crust;
    return CCrustEffect::Create(crust, m_nOwnerId, 0, -2, 1, 1, 1) != nullptr ? 1 : 0;
}

// The position in kKinds is stored as the kind, so its order must match ESkeleton: "Toad" matches
// index 3, which is kSkeletonToad. Letter case is ignored.
void CCreatureAppearance::SelectSkeleton(const CQorString& text)
{
    static const char* const kKinds[] = {"human", "golem",   "rat", "toad",   "elephant",
                                         "bull",  "horse",   "fox", "dweller"};
    m_nSkeleton = kSkeletonOther;
    for (int32_t kind = 0; kind < int32_t(sizeof(kKinds) / sizeof(kKinds[0])); ++kind)
    {
        if (strcasecmp(text.CStr(), kKinds[kind]) == 0)
        {
            m_nSkeleton = kind;
            return;
        }
    }
}

// The flag changes only when there is a body, so a failed call can be repeated later. A set that
// is already chosen answers 1 before the body is checked.
int CCreatureAppearance::SelectPartSet1()
{
    if (m_bPartSet1)
        return 1;
    if (m_pAnimBase == nullptr || !m_pAnimBase->HasBody())
        return 0;
    m_bPartSet1 = 1;
    if (Gob* body = BodyModel())
        body->SelectPartSet1();
    return 1;
}

// Mirror of SelectPartSet1 on the same flag, where 0 means set 2.
int CCreatureAppearance::SelectPartSet2()
{
    if (!m_bPartSet1)
        return 1;
    if (m_pAnimBase == nullptr || !m_pAnimBase->HasBody())
        return 0;
    m_bPartSet1 = 0;
    if (Gob* body = BodyModel())
        body->SelectPartSet2();
    return 1;
}

Part* CCreatureAppearance::GetCameraHook() const
{
    Gob* body = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (body == nullptr)
        return nullptr;
    if (Part* hook = body->FindPartByName("CAMERAHOOK"))
        return hook;
    return body->FindPart("root");
}

float CCreatureAppearance::GetHeadBoneHeight() const
{
    if (m_pAnimBase == nullptr || !m_pAnimBase->HasBody())
        return 0.0f;
    Gob* body = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    Vector part;
    // A bone at world height exactly 0 is treated like a missing one and gives the default.
    if (body == nullptr || !body->GetPartWorldTransform("HeadBone", &part, nullptr) || part.z == 0.0f)
        return kDefaultHeadHeight;
    Vector base;
    m_pAnimBase->GetPosition(base);
    // Both heights are in world space: a bone at 11.7 on a creature standing at 10.0 gives 1.7.
    return part.z - base.z;
}

float CCreatureAppearance::GetCameraHookHeight() const
{
    Gob* body = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (body == nullptr)
        return 0.0f;
    Vector hook;
    if (body->GetPartLocalTransform("CAMERAHOOK", &hook, nullptr))
        return hook.z;
    return GetHeadBoneHeight();
}

// Deleting here, where the class is complete, lets code that has only a forward declaration own an
// appearance.
void CCreatureAppearanceDeleter::operator()(CCreatureAppearance* pAppearance) const
{
    delete pAppearance;
}

CCreatureAppearance& CCreature::GetAppearance()
{
    if (m_pAppearance == nullptr)
        m_pAppearance.reset(new CCreatureAppearance(m_pAnimBase.get(), GetObjectId()));
    // The animation base may have been replaced since.
    m_pAppearance->m_pAnimBase = m_pAnimBase.get();
    // The creature's own appearance type counts only when it has a static resource or an override
    // of 0 or more; otherwise row 0 is used.
    const int32_t row = m_pStaticCResObject != nullptr || GetAppearanceOverride() >= 0 ? GetAppearanceType() : 0;
    // The drive row starts at -1, so row 0 is also read on the first call. Only the drive values
    // are refreshed here; no model is loaded.
    if (row != m_pAppearance->m_nDriveRow)
        m_pAppearance->ReadDriveValues(row);
    return *m_pAppearance;
}
