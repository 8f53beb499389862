/*
 * Launches, flies and ends a projectile. A setup method binds the model and adds a path chosen by
 * the table row, Activate starts the flight, and Update steps the first path each frame until it
 * hits a creature, runs out or has no path. Update then raises the impact event on itself, which
 * plays the ending animation, stops the flight and runs the spell's script. Later updates wait for
 * that animation before deleting the object. The projectile owns its paths, beam, model and
 * pending hit effect, and keeps a style's resource image locked until Deactivate or Remove.
 */
#include "world/projectile.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "base/qoraliaslist.h"
#include "base/qorresman.h"
#include "combat/cdtree.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatcd.h"
#include "combat/combatstyles.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "scene/scene.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/projectilepath.h"

#include <cmath>

namespace
{
// Indices passed to g_pRules->GetTable: the first table holds the projectile rows, the second is
// read for "ImpactScript" and the third for the "Hook" node names.
constexpr int32_t kShotProjectileTable = 10;
constexpr int32_t kShotSpellTable = 13;
constexpr int32_t kShotHookTable = 25;
// The binding kind of a projectile's model.
constexpr uint8_t kShotProjectileBindingType = 5;
// The slot a projectile's model is loaded into, and the one asked for when a shooter's or target's
// body is wanted.
constexpr uint8_t kShotBodySlot = 255;
constexpr int32_t kShotStatusShooterGuarded = 23;
// A target within this angle of the shooter's facing is aimed at.
constexpr float kShotAimArc = 0.5235988f;
// Closer than this (squared) and a creature's shot flies along its facing instead.
constexpr float kShotMinAimDistanceSq = 6.0f;
// Where a trap aims on its target above the target's feet.
constexpr float kShotTrapAimHeight = 1.3f;
// Where a shot starts above a shooter whose model has no spawn node.
constexpr float kShotFallbackSpawnHeight = 1.3f;
// A beam follows its hand's place only (attach kind 3) and is not stretched over less than this.
constexpr int kShotBeamAttachKind = 3;
// Also guards StretchBeam against turning along a zero span and dividing by a model length near
// zero.
constexpr float kShotBeamLeastSpan = 0.01f;

// These values are compared with the "Type" and "TypeNoTarget" columns, so they must stay in step
// with the table data. Types 1 and 4 use the line path, 5 the beam path, 2 homing and 3 wander; 4
// and 5 also get a beam model.
enum ShotMotionType : int32_t
{
    kShotMotionStraight = 1,
    kShotMotionHoming = 2,
    kShotMotionWander = 3,
    kShotMotionStraightBeam = 4,
    kShotMotionBeam = 5,
};

C2DA* ShotRulesTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

bool ShotHasTableRow(const C2DA* pTable, int32_t row)
{
    return pTable != nullptr && row >= 0 && row < pTable->GetRowCount();
}

// The fallback covers a missing table, a row out of range and a cell that cannot be read. It is
// set again after a failed read in case the call changed the value.
int32_t ShotRowInt(const C2DA* pTable, int32_t row, const char* column, int32_t fallback)
{
    int32_t value = fallback;
    if (ShotHasTableRow(pTable, row) && !pTable->GetInt(row, column, value))
        value = fallback;
    return value;
}

CQorString ShotRowString(const C2DA* pTable, int32_t row, const char* column)
{
    CQorString value;
    if (ShotHasTableRow(pTable, row))
        pTable->GetString(row, column, value);
    return value;
}

// Null both for an id that finds no object and for an object that is not a creature, so a
// placeable's id gives null here.
CCreature* ShotCreatureOf(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// A straight flight's heading and reach; a shot with a body sweeps its own collision shapes along the way.
void AimLinePath(CProjectileLinePath& path, CAnimBase* pBase, const Vector& direction, float speed, float range)
{
    path.m_vDirection = direction;
    path.m_fSpeed = speed;
    path.m_fRange = range;
    if (pBase != nullptr && pBase->GetModel(kShotBodySlot) != nullptr)
    {
        auto pTree = std::make_unique<CCdTree>();
        pTree->BuildUnknown(pBase, 0);
        path.m_pCollisionTree = std::move(pTree);
    }
}

Vector ShotUnit(const Vector& v)
{
    Vector out;
    return Vector::Normalized(out, v);
}

// Angle between two unit directions.
float ShotAngleOf(const Vector& a, const Vector& b)
{
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN and the comparisons with kShotAimArc would fail.
    return std::acos(std::clamp(Vector::Dot(a, b), -1.0f, 1.0f));
}

CQorString ShotHookName(int32_t row)
{
    return ShotRowString(ShotRulesTable(kShotHookTable), row, "Hook");
}

Gob* ShotBodyOf(CGameObject* pObject)
{
    CAnimBase* pBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    return pBase != nullptr ? pBase->GetModel(kShotBodySlot) : nullptr;
}

// The combat manager's style table, or null without a manager.
const CStyleTable* ShotStyleTableOfManager()
{
    CCombat* pCombat = CCombatAI::GetCombatManager();
    CCombatStyles* pStyles = pCombat != nullptr ? pCombat->GetStyles() : nullptr;
    return pStyles != nullptr ? pStyles->GetStyleTable() : nullptr;
}
} // namespace

CProjectile::CProjectile()
{
    BindParts();
    m_AI.SetAILevel(0);
}

CProjectile::~CProjectile()
{
    // Virtual calls in a destructor do not reach derived classes; the qualified name shows which
    // Remove runs.
    CProjectile::Remove();
}

// ---- Life ------------------------------------------------------------------------------------------------

void CProjectile::Remove()
{
    // Also for a projectile that leaves without being deactivated (its slot reused, the pool torn down):
    // a style image it holds must not stay locked for the rest of the run.
    UnlockStyleImage();
    ReleaseFlight();
    m_FlightCue.Release();
    // Cleared after UnlockStyleImage, which needs the index to work out the name of the image to
    // release.
    m_nStyleIndex = -1;
    CGameObject::Remove();
}

void CProjectile::Init()
{
    CGameObject::Init();
    ReleaseFlight();
    m_FlightCue.Release();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_idShooter = kInvalidObjectId;
    m_fSpeedMultiplier = 1.0f;
    m_bFlying = 0;
    m_nSpellRow = 0;
    m_vDesiredPosition = Vector();
    m_idDesiredTarget = kInvalidObjectId;
    m_nProjectileRow = 0;
    m_nMotionType = 0;
    m_nStyleIndex = -1;
    m_nMoveIndex = -1;
    // The flag is cleared without unlocking, so an image still held must have been released
    // through Remove or Deactivate beforehand.
    m_bImageLocked = 0;
    m_sSoundName = CQorString();
    m_bEndedWithoutHit = 0;
    m_nEffectRow = -1;
    m_nEffectParameter = -1;
}

void CProjectile::Activate()
{
    CGameObject::Activate();
    // The name comes from the setup methods, so a shot has to be set up before it is activated for
    // its sound to be heard.
    if (!m_sSoundName.IsEmpty())
        m_SoundSource.CSoundSource::PlayCue(&m_FlightCue, m_sSoundName.CStr(), -1, -1.0f, 0);
    m_bFlying = 1;
}

void CProjectile::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
    m_nEffectRow = -1;
    m_nEffectParameter = -1;
    // The style index is left alone here, since UnlockStyleImage still needs it on the next line.
    ReleaseFlight();
    UnlockStyleImage();
}

// Deletes what the flight owns through raw pointers and clears those pointers, so a second call,
// such as Remove after Deactivate, finds nothing to delete twice.
void CProjectile::ReleaseFlight()
{
    for (CProjectilePath* pPath : m_apMotions)
        delete pPath;
    m_apMotions.clear();
    m_apMotions.shrink_to_fit();
    delete m_pBeam;
    m_pBeam = nullptr;
    m_pAnimBase.reset();
    delete m_pHitEffect;
    m_pHitEffect = nullptr;
}

// Lock and unlock both build the name here from m_nStyleIndex, so the index must not change while
// the image is locked. No table, no record, an invalid name or a refused one gives an empty
// string, which the callers take as no image.
CQorString CProjectile::StyleImageName() const
{
    const CStyleTable* pTable = ShotStyleTableOfManager();
    const CStyleTableEntry* pEntry = pTable != nullptr && m_nStyleIndex >= 0
                                         ? pTable->GetRecord(uint32_t(m_nStyleIndex))
                                         : nullptr;
    if (pEntry == nullptr || !pEntry->m_cFirstResImage.IsValid())
        return CQorString();
    CQorString name;
    pEntry->m_cFirstResImage.CopyToString(name);
    if (!IsSafeArchiveRecordName(name.CStr()))
    {
        CQorString warning;
        warning.Format("Style resource image name '%s' refused", name.CStr());
        QOR_WARNING(warning.CStr());
        return CQorString();
    }
    return CQorString("HD0:Data\\") + name;
}

void CProjectile::UnlockStyleImage()
{
    if (m_bImageLocked != 0 && g_pResMan != nullptr)
    {
        const CQorString image = StyleImageName();
        if (!image.IsEmpty())
            g_pResMan->UnlockResourceImage(image);
    }
    // Cleared even when no unlock was possible, so a later call does not try again.
    m_bImageLocked = 0;
}

// ---- Saving: projectiles never come back from a save -----------------------------------------------------

int CProjectile::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // The result is held in a local, so no member is read after the object has been given up for
    // deletion below.
    const int result = CGameObject::Load(pGFF, pStruct);
    int32_t found = 0;
    m_nSpellRow = int32_t(pGFF->ReadFieldDword(pStruct, "SpellId", &found, 0));
    m_vDesiredPosition = pGFF->ReadFieldVector(pStruct, "DesiredPos", &found, Vector());
    m_idDesiredTarget = pGFF->ReadFieldDword(pStruct, "DesiredTarget", &found, kInvalidObjectId);
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->DeleteObject(GetObjectId());
    return result;
}

int CProjectile::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    // Fields at their default are left out. Load reads a missing one as the same default: 0, the
    // zero vector or kInvalidObjectId.
    if (m_nSpellRow != 0 && pGFF->WriteFieldDword(pStruct, uint32_t(m_nSpellRow), "SpellId") == 0)
        return 0;
    if ((m_vDesiredPosition.x != 0.0f || m_vDesiredPosition.y != 0.0f || m_vDesiredPosition.z != 0.0f) &&
        pGFF->WriteFieldVector(pStruct, m_vDesiredPosition, "DesiredPos") == 0)
        return 0;
    if (m_idDesiredTarget != kInvalidObjectId &&
        pGFF->WriteFieldDword(pStruct, m_idDesiredTarget, "DesiredTarget") == 0)
        return 0;
    return 1;
}

// ---- Model -----------------------------------------------------------------------------------------------

bool CProjectile::HasModel() const
{
    return m_pAnimBase != nullptr && m_pAnimBase->HasBody();
}

Gob* CProjectile::GetModel() const
{
    return m_pAnimBase != nullptr ? m_pAnimBase->GetModel(kShotBodySlot) : nullptr;
}

void CProjectile::BindModel(const CResRef& name, int32_t /*flag*/)
{
    // A fresh animation base replaces the old model. It is made for an invalid name too, so
    // position and direction calls still have something to act on, though no body is loaded.
    m_pAnimBase = std::make_unique<CAnimBase>();
    m_pAnimBase->SetType(kShotProjectileBindingType);
    if (name.IsValid())
        m_pAnimBase->LoadModel(name, kShotBodySlot);
}

void CProjectile::ShowModel()
{
    if (m_pAnimBase == nullptr)
        return;
    CArea* pArea = GameObjectServices::GetActiveArea();
    // Without an active area the model is given a null scene.
    m_pAnimBase->SetScene(pArea != nullptr ? pArea->GetProviderScene() : nullptr);
    PlayModelAnimation("travel01", 0);
}

void CProjectile::PlayModelAnimation(const char* name, int32_t flags)
{
    CAnimChannels* pChannels = m_pAnimBase != nullptr ? m_pAnimBase->GetChannels(kShotBodySlot) : nullptr;
    // An animation that is still running is not started again, so repeated calls do not set it
    // back to its first frame.
    if (pChannels != nullptr && !IsModelPlaying(name))
        pChannels->Play(name, 1.0f, uint32_t(flags), 0.0f, -1.0f);
}

bool CProjectile::IsModelPlaying(const char* name) const
{
    CAnimChannels* pChannels = m_pAnimBase != nullptr ? m_pAnimBase->GetChannels(kShotBodySlot) : nullptr;
    if (pChannels == nullptr)
        return false;
    // Starting below zero makes an animation that Find does not fill in count as not playing.
    float time = -1.0f;
    float length = -1.0f;
    pChannels->Find(name, time, length);
    // A one-shot holds its last frame once over: that is no longer playing.
    return time >= 0.0f && time < length;
}

void CProjectile::SetPosition(const Vector& position)
{
    // The object's own position and its model's are separate, so both are moved here; changing one
    // alone would draw the shot away from where it is.
    m_Positional.SetPosition(position);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetPosition(position);
}

void CProjectile::SetDirection(const Vector& direction)
{
    m_Positional.SetOrientationVector(direction);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetDirection(direction);
}

// Takes ownership: the path is deleted by DropFirstMotion or ReleaseFlight.
void CProjectile::AddMotion(CProjectilePath* pPath)
{
    if (pPath != nullptr)
        m_apMotions.push_back(pPath);
}

void CProjectile::DropFirstMotion()
{
    if (m_apMotions.empty())
        return;
    delete m_apMotions.front();
    m_apMotions.erase(m_apMotions.begin());
}

void CProjectile::SetHitEffect(CGameEffect* pEffect)
{
    // Takes ownership of the new effect. The comparison keeps a repeated call with the same
    // pointer from deleting the effect it is about to store.
    if (pEffect != m_pHitEffect)
        delete m_pHitEffect;
    m_pHitEffect = pEffect;
}

void CProjectile::CreateBeam(uint32_t shooterId, const CQorString& spawnNode)
{
    const CQorString beamModel = ShotRowString(ShotRulesTable(kShotProjectileTable), m_nProjectileRow, "BeamModel");
    // Both the row's beam model and a body on the shooter are needed; without either, an existing
    // beam is left as it is.
    Gob* pShooterModel = ShotBodyOf(GameObjectServices::FindObject(shooterId));
    if (beamModel.IsEmpty() || pShooterModel == nullptr)
        return;
    delete m_pBeam;
    m_pBeam = CreateModelGob(beamModel.CStr(), "beam", nullptr, nullptr, nullptr);
    if (m_pBeam == nullptr)
        return;
    m_pBeam->SetScene(pShooterModel->GetScene(), 0);
    // Hung from the shooter's hand (its place only: the beam turns itself), it reaches out to the flying
    // model, which it follows each frame.
    m_pBeam->AttachToGobPart(pShooterModel, spawnNode.IsEmpty() ? "root" : spawnNode.CStr(), kShotBeamAttachKind, 0);
    Vector low;
    Vector high;
    // The length is measured along z before the first stretch, so it is the unstretched size that
    // StretchBeam divides by.
    m_pBeam->GetFreshBounds(&low, &high);
    m_fBeamLength = high.z - low.z;
    if (Gob* pModel = GetModel())
        StretchBeam(*m_pBeam, pModel->GetPosition(), m_fBeamLength);
}

// Turns the beam's z axis towards the target point and scales it to reach there. With a span of 6,
// a model length of 2 and a base scale of 1.5 the scale set is 6 / (2 * 1.5) = 2, and 2 * 1.5 * 2
// gives 6 again. A span below the least one keeps the previous pose.
void CProjectile::StretchBeam(Gob& beam, const Vector& to, float modelLength)
{
    const Vector span = to - beam.GetPosition();
    const float length = std::sqrt(Vector::LengthSquared(span));
    if (length < kShotBeamLeastSpan)
        return;
    Quaternion turn;
    Quaternion::FromTwoVectors(turn, Vector::ZAxis, span);
    beam.SetOrientation(turn.w, turn.x, turn.y, turn.z);
    // The scale set is taken times the model's base scale.
    const float base = beam.GetBaseScale() > 0.0f ? beam.GetBaseScale() : 1.0f;
    beam.SetScale(length / ((modelLength > kShotBeamLeastSpan ? modelLength : 1.0f) * base), false);
}

// ---- Launching -------------------------------------------------------------------------------------------

int32_t CProjectile::SetupFromTable(int32_t row, uint32_t shooterId, uint32_t targetId, float speed, float range)
{
    const C2DA* pTable = ShotRulesTable(kShotProjectileTable);
    // Stored first because CreateBeam and the end of the flight look up their columns through this
    // row.
    m_nProjectileRow = row;
    const CQorString modelName = ShotRowString(pTable, row, "Model");
    SetResRef(CResRef(modelName.CStr()));

    // The style index must be set before this call for the image to be locked. The flag stops a
    // second setup from locking twice, as there is one unlock to match.
    if (CCombatAI::GetCombatManager() != nullptr && m_bImageLocked == 0 && m_nStyleIndex >= 0)
    {
        const CQorString image = StyleImageName();
        if (!image.IsEmpty() && g_pResMan != nullptr)
        {
            g_pResMan->LockResourceImage(image);
            m_bImageLocked = 1;
            // Over the limit the setup fails with 0 before a model or path exists. The flag is
            // already set, so Deactivate or Remove still releases the image.
            if (g_pResMan->GetLockedImageCount() > kMaxLockedImages)
                return 0;
        }
    }

    BindModel(CResRef(modelName.CStr()), 255);
    ShowModel();

    // The column depends on whether a target id was given, not on whether that object still
    // exists.
    m_nMotionType = ShotRowInt(pTable, row, targetId == kInvalidObjectId ? "TypeNoTarget" : "Type", 0);
    CCreature* pShooter = ShotCreatureOf(shooterId);
    CCreature* pTarget = ShotCreatureOf(targetId);
    const int32_t spawnRow = ShotRowInt(pTable, row, "SpawnPoint", 0);
    const int32_t targetRow = ShotRowInt(pTable, row, "TargetPoint", 0);

    // Where the shot leaves the shooter: its model's spawn node, else a body height above its feet.
    Vector spawn;
    CQorString spawnNode;
    if (pShooter != nullptr)
    {
        // The node name is kept only when the point was found. Otherwise it stays empty and
        // CreateBeam hangs the beam from "root".
        if (FindProjectileHookPoint(pShooter, spawnRow, spawn))
            spawnNode = ShotHookName(spawnRow);
        else
            spawn = pShooter->GetPosition() + Vector{0.0f, 0.0f, kShotFallbackSpawnHeight};
    }

    switch (m_nMotionType)
    {
    case kShotMotionStraight:
    case kShotMotionStraightBeam:
    case kShotMotionBeam:
    {
        // Still answers 1, but with no path added the first update ends the flight without a hit.
        if (pShooter == nullptr)
            return 1;
        // No return lies between here and AddMotion, which takes over the raw pointer.
        CProjectileLinePath* pPath =
            m_nMotionType == kShotMotionBeam ? new CProjectileBeamPath() : new CProjectileLinePath();
        pPath->m_pProjectile = this;
        pPath->m_idShooter = shooterId;
        pPath->SetPosition(spawn);
        SetPosition(spawn);

        Vector facing = pShooter->GetOrientation();
        CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
        // For a straight shot by the player with a body, the forward direction of the animation
        // base replaces the object's orientation.
        if (m_nMotionType == kShotMotionStraight && pPlayer != nullptr && pPlayer->GetObjectId() == shooterId &&
            pShooter->GetAnimBase() != nullptr && ShotBodyOf(pShooter) != nullptr)
            pShooter->GetAnimBase()->GetForward(facing);
        facing = ShotUnit(facing);

        Vector aim = facing;
        Vector flight = facing;
        float angle = 0.0f;
        if (m_nMotionType == kShotMotionStraight)
        {
            if (pTarget != nullptr)
            {
                Vector aimPoint = pTarget->GetPosition();
                if (targetRow > 0)
                    FindProjectileHookPoint(pTarget, targetRow, aimPoint);
                aim = ShotUnit(aimPoint - spawn);
                angle = ShotAngleOf(aim, facing);
                const float distanceSq = Vector::LengthSquared(pTarget->GetPosition() - pShooter->GetPosition());
                // The target must lie within 30 degrees of the facing and at a squared distance of
                // at least 6. A target 2 units away (4) is shot at along the facing, one 3 units
                // away (9) directly. A cutscene drops both conditions.
                if (GameObjectServices::InCutscene() || (angle <= kShotAimArc && distanceSq >= kShotMinAimDistanceSq))
                    flight = aim;
            }
        }
        else
        {
            if (pTarget != nullptr)
                aim = ShotUnit(pTarget->GetPosition() - pShooter->GetPosition());
            else
                aim = ShotUnit(Vector{facing.x, facing.y, 0.0f});
            angle = ShotAngleOf(aim, facing);
            if (angle <= kShotAimArc)
                flight = aim;
        }
        AimLinePath(*pPath, m_pAnimBase.get(), flight, speed, range);
        m_sSoundName = ShotRowString(pTable, row, "Sound");
        AddMotion(pPath);
        // The model may turn to the target even when the path follows the facing, as happens with
        // a target that is straight ahead but too close.
        SetDirection(angle <= kShotAimArc ? aim : facing);
        // Comes after SetPosition, because the first stretch reaches for the model's current
        // position.
        if (m_nMotionType != kShotMotionStraight)
            CreateBeam(shooterId, spawnNode);
        return 1;
    }
    case kShotMotionHoming:
    case kShotMotionWander:
    {
        // These paths need a shooter with a body. Without one no path is added and the first
        // update ends the flight.
        if (pShooter == nullptr || ShotBodyOf(pShooter) == nullptr)
            return 1;
        CProjectileHomingPath* pPath =
            m_nMotionType == kShotMotionWander ? new CProjectileWanderPath() : new CProjectileHomingPath();
        pPath->m_pProjectile = this;
        pPath->m_idShooter = shooterId;
        // The target is kept as an id and not a pointer, since it can disappear during the flight;
        // Update handles arriving at an object that is gone.
        pPath->m_idTarget = targetId;
        pPath->m_nTargetHookRow = targetRow;
        pPath->SetPosition(spawn);
        SetPosition(spawn);
        // Homing and wandering shots take the speed alone; the range given by the caller is not
        // used for them.
        pPath->m_fSpeed = speed;
        AddMotion(pPath);
        return 1;
    }
    default:
        // No path: the first update ends the flight without a hit.
        return 1;
    }
}

void CProjectile::SetupFromPlaceable(int32_t row, uint32_t placeableId, const Vector& start, uint32_t targetId,
                                     float speed, float range)
{
    const C2DA* pTable = ShotRulesTable(kShotProjectileTable);
    m_nProjectileRow = row;
    const CQorString modelName = ShotRowString(pTable, row, "Model");
    BindModel(CResRef(modelName.CStr()), 255);
    ShowModel();
    // Read from "TypeNoTarget" even when a target is given; the target merely decides the
    // direction below.
    m_nMotionType = ShotRowInt(pTable, row, "TypeNoTarget", 0);
    // Other types get no path, so the first update ends them without a hit.
    if (m_nMotionType != kShotMotionStraight)
        return;
    auto* pPath = new CProjectileLinePath();
    pPath->m_pProjectile = this;
    pPath->m_idShooter = placeableId;
    pPath->SetPosition(start);
    SetPosition(start);
    // Used when neither target nor placeable can give a direction. The order is the target's
    // position raised by kShotTrapAimHeight, then the placeable's model, then its orientation.
    Vector direction{0.0f, 1.0f, 0.0f};
    if (CGameObject* pTarget = GameObjectServices::FindObject(targetId); pTarget != nullptr && pTarget->HasPositional())
        direction = ShotUnit(pTarget->GetPosition() + Vector{0.0f, 0.0f, kShotTrapAimHeight} - start);
    else if (CGameObject* pPlaceable = GameObjectServices::FindObject(placeableId))
    {
        CAnimBase* pBase = pPlaceable->GetAnimBase();
        if (pBase != nullptr && ShotBodyOf(pPlaceable) != nullptr)
            pBase->GetForward(direction);
        else if (pPlaceable->HasPositional())
            direction = pPlaceable->GetOrientation();
        direction = ShotUnit(direction);
    }
    AimLinePath(*pPath, m_pAnimBase.get(), direction, speed, range);
    m_sSoundName = ShotRowString(pTable, row, "Sound");
    AddMotion(pPath);
    SetDirection(direction);
}

// ---- Flight ----------------------------------------------------------------------------------------------

void CProjectile::Update()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    const float dt = pApp != nullptr ? pApp->GetFrameTime() : 0.0f;
    // Advanced before the flying test, because the ending animation has to go on after the flight
    // for the wait below to finish.
    if (m_pAnimBase != nullptr)
        m_pAnimBase->UpdateChannels(dt);

    if (m_bFlying == 0)
    {
        // Keeps the object while its ending animation is shown. A projectile without a body is
        // deleted on its first update after the impact.
        if (HasModel() && (IsModelPlaying("cessation") || IsModelPlaying("expire")))
            return;
        if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
            pStorage->DeleteObject(GetObjectId());
        return;
    }

    CGameObject::Update();

    bool ending = false;
    bool endedWithoutHit = false;
    uint32_t hitId = kInvalidObjectId;
    Vector hitPoint;
    CProjectilePath* pPath = GetFirstMotion();
    // A shot that has left the rooms ends like one without a path: no hit, and the path is not
    // stepped.
    if (GetRoomIndex() < 0 || pPath == nullptr)
    {
        ending = true;
        endedWithoutHit = true;
    }
    else
    {
        const bool arrived = pPath->Step(dt);
        // A finished path no longer moves the shot, which stays at its last position for the
        // effects below.
        if (!pPath->IsDone())
            SetPosition(pPath->GetPosition());
        // Follows SetPosition so that the beam reaches the place the model has in this frame.
        if (m_pBeam != nullptr && GetModel() != nullptr)
            StretchBeam(*m_pBeam, GetModel()->GetPosition(), m_fBeamLength);
        if (arrived)
        {
            hitId = pPath->GetHitId();
            hitPoint = pPath->GetHitPosition();
            CCreature* pHit = ShotCreatureOf(hitId);
            CCreature* pShooter = ShotCreatureOf(m_idShooter);
            // A creature outside the shooter's fight is flown through while the shooter can still fight.
            if (pHit != nullptr && pShooter != nullptr && !pShooter->SharesCombatAreaWith(pHit) &&
                pShooter->GetHealth() > pShooter->m_nMinimumHealth)
            {
                m_bEndedWithoutHit = 0;
                return;
            }
            // Arrived at nothing (a homing target gone): a path that never finishes would hold its slot
            // and its style image for good, so the flight ends here.
            if (GameObjectServices::FindObject(hitId) == nullptr)
            {
                hitId = kInvalidObjectId;
                ending = true;
                endedWithoutHit = true;
            }
        }
        // A path can finish on the step in which it arrives; that still counts as a hit. Finishing
        // without arriving means the shot ran out.
        if (pPath->IsDone())
        {
            ending = true;
            endedWithoutHit = endedWithoutHit || !arrived;
        }
    }

    if (hitId != kInvalidObjectId)
    {
        // Not null: an id that finds no object was replaced by kInvalidObjectId above.
        CGameObject* pHitObject = GameObjectServices::FindObject(hitId);
        if (pHitObject->AsCreature() == nullptr)
        {
            HitObject(pHitObject);
            // A placeable hears the hit and the shot flies on through it.
            if (!ending)
                return;
        }
        else
            HitCreature(*pHitObject->AsCreature(), hitPoint);
    }
    else if (!ending)
        return;

    // Set before the impact event, whose handler reads it to choose between "expire" and
    // "cessation".
    m_bEndedWithoutHit = endedWithoutHit ? 1 : 0;
    // Taken before the impact script runs, so the effect below appears where the flight ended.
    const Vector endPoint = m_Positional.GetPosition();
    CScriptEvent* pImpact = new CScriptEvent();
    pImpact->m_nType = kImpactEventType;
    CAIVariantData payload;
    payload.SetScriptEvent(pImpact);
    // Called directly and not queued, so the flight is already stopped when the next line runs.
    // The handler takes the event out of the payload and deletes it.
    EventHandler(AI_EVENT_SCRIPT_EVENT, GetObjectId(), payload, 0, 0);
    DropFirstMotion();
    const int32_t targetEffect = ShotRowInt(ShotRulesTable(kShotProjectileTable), m_nProjectileRow, "TargetEffect", 0);
    // The row's target effect marks a flight that ended without a hit; impact visuals for a
    // style's hit come from HitCreature.
    if (m_bEndedWithoutHit != 0 && targetEffect > 0)
    {
        if (CArea* pArea = GameObjectServices::GetActiveArea())
            pArea->VisualEffect_CreateInArea(uint16_t(targetEffect), 1, 1, 0, 0.0f, endPoint);
    }
    // The beam goes at once, while the model stays for its ending animation.
    delete m_pBeam;
    m_pBeam = nullptr;
}

void CProjectile::HitObject(CGameObject* pObject)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    // Other objects get no event. The test comes before the event is created, so there is nothing
    // to free on this return.
    if (pObject->AsPlaceable() == nullptr || pMaster == nullptr)
        return;
    const uint32_t hitId = pObject->GetObjectId();
    CScriptEvent* pEvent = new CScriptEvent();
    pEvent->m_nType = kPlaceableHitEventType;
    pEvent->SetObject(0, hitId);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    // Sent with the shooter's id as the caller, so the placeable learns who hit it rather than
    // which projectile.
    pMaster->AddEvent(0, 0, m_idShooter, hitId, AI_EVENT_SCRIPT_EVENT, payload);
}

void CProjectile::HitCreature(CCreature& creature, const Vector& hitPoint)
{
    const uint32_t hitId = creature.GetObjectId();
    // A shot needs both a style and a move to be resolved as a combat hit. With either at -1 it
    // just applies an effect: the one handed over by SetHitEffect, or one made from the effect
    // row.
    if (m_nStyleIndex == -1 || m_nMoveIndex == -1)
    {
        if (m_nEffectRow == -1)
        {
            if (m_pHitEffect != nullptr)
            {
                CGameEffect* pEffect = m_pHitEffect;
                // Given up before the effect is applied, so ReleaseFlight does not delete an
                // effect that now belongs to the creature.
                m_pHitEffect = nullptr;
                creature.ApplyEffect(pEffect, 0, 0);
            }
        }
        else if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        {
            if (CGameEffect* pEffect = pCampaign->CreateGameEffect(m_nEffectRow, m_nEffectParameter))
            {
                // The shooter, not the projectile, is recorded as creator; the projectile is
                // deleted soon after the hit.
                pEffect->SetCreator(m_idShooter);
                pEffect->SetHostile(1);
                creature.ApplyEffect(pEffect, 0, 0);
            }
        }
        return;
    }
    CCombat* pCombat = CCombatAI::GetCombatManager();
    CCombatCD* pCollision = pCombat != nullptr ? pCombat->GetCollision() : nullptr;
    CCreature* pShooter = ShotCreatureOf(m_idShooter);
    const int32_t guarded = pShooter != nullptr && pShooter->HasStatus(kShotStatusShooterGuarded) ? 1 : 0;
    if (pCollision != nullptr)
        pCollision->ResolveHit(m_idShooter, hitId, m_nMoveIndex, m_nStyleIndex, -1, 1, hitPoint, 0, 0, 0, guarded);
    // Looked up apart from the collision manager, so the impact visuals appear even when no hit
    // could be resolved.
    if (const CStyleAnim* pAnim = CCombatCD::FindAnim(m_nStyleIndex, m_nMoveIndex))
    {
        // Here 0 is a usable effect number and negative means none, while for the crust below 0
        // already means none.
        if (pAnim->m_nImpactVisualEffect >= 0)
        {
            if (CArea* pArea = GameObjectServices::GetActiveArea())
                pArea->VisualEffect_CreateInArea(uint16_t(pAnim->m_nImpactVisualEffect), 1, 1, 0, 0.0f,
                                                 m_Positional.GetPosition());
        }
        if (pAnim->m_nImpactCrust > 0)
            CCrustEffect::Create(pAnim->m_nImpactCrust, hitId, 1, 1000, 1, 0, 1);
    }
}

// ---- Impact ----------------------------------------------------------------------------------------------

void CProjectile::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                               uint32_t /*dueTime*/)
{
    // Once the flight has stopped further events are dropped, so one shot cannot play its impact
    // twice. The payload has to be freed on this path because nobody takes the event out of it.
    if (m_bFlying == 0 || eventId != AI_EVENT_SCRIPT_EVENT)
    {
        payload.Free();
        return;
    }
    CScriptEvent* pEvent = payload.TakeScriptEvent();
    if (pEvent == nullptr)
    {
        QOR_ASSERT("CProjectile::EventHandler is processing an event without a CScriptEvent.");
        return;
    }
    // Read before the delete, as the event is gone afterwards.
    const bool impact = pEvent->m_nType == kImpactEventType;
    delete pEvent;
    if (!impact)
        return;

    if (HasModel())
    {
        if (m_bEndedWithoutHit != 0 && !IsModelPlaying("expire"))
            PlayModelAnimation("expire", kAnimPlayOnce);
        else if (!IsModelPlaying("cessation"))
            PlayModelAnimation("cessation", kAnimPlayOnce);
    }
    // The script name comes from the spell row, so a row without an "ImpactScript" ends with just
    // its animation.
    const CQorString script = ShotRowString(ShotRulesTable(kShotSpellTable), m_nSpellRow, "ImpactScript");
    m_FlightCue.Release();
    // Cleared before the script runs, so an impact event the script sends back to this projectile
    // is refused by the test at the top.
    m_bFlying = 0;
    if (!script.IsEmpty())
    {
        // The script gets this projectile's id, and the object still exists then: it is deleted by
        // a later update.
        if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
            pMachine->RunScript(script.CStr(), GetObjectId(), 1);
    }
}
