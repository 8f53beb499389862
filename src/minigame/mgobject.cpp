/*
 * Runs the life of one pooled minigame object around its scene model. Create builds the model,
 * collision tree and hook lists and calls Spawn, which registers the animation handlers; Update
 * then turns a spawned object active once it is in view and frees it when it leaves. TakeDamage
 * adds up damage and starts the death animation, whose donedie event leads through OnDieDone to
 * Deactivate. Tree, hooks and event handles all refer to the model, so they have to be given up
 * before it is deleted.
 */
#include "minigame/mgobject.h"

#include "base/qordebug.h"
#include "combat/cdtree.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/part.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"
#include "scene/scene.h"
#include "scene/cdvolume.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The time step of the model's first update, which poses it where it was placed.
constexpr float kMGFirstPoseStep = 0.000001f;
// Animation-event registration values of the object's model.
constexpr int32_t kMGEventExtra = 10;
constexpr uint8_t kMGEventByte = 1;
// Updates a hit flash lasts.
constexpr int32_t kMGFlashUpdates = 2;
// How much of a ghosted model shows.
constexpr float kMGGhostAlpha = 0.35f;
// A model that stays on the ground after its death animation, and one that never flashes when hit.
constexpr const char* kMGSiegeModel = "C_SiegeSAM_";
constexpr const char* kMGSpiritShieldModel = "MG_095_SpiritS";
constexpr float kMGSiegeDieSpeed = 0.66f;

bool MGIsPrimaryHook(Part* part)
{
    const char* name = part != nullptr ? part->GetName() : nullptr;
    return name != nullptr && crt::strnicmp(name, "WeapHook_prim", 13) == 0;
}

bool MGIsSecondaryHook(Part* part)
{
    const char* name = part != nullptr ? part->GetName() : nullptr;
    return name != nullptr && std::strncmp(name, "WeapHook_sec", 12) == 0;
}

// The number written in the last two characters of a hook's name.
int MGHookNumber(const Part* part)
{
    const char* name = part->GetName();
    const size_t length = std::strlen(name);
    // WeapHook_prim03 gives 3 from its last two characters, while a name ending in letters, such
    // as WeapHook_prim, gives 0 and sorts ahead of 01.
    return std::atoi(name + (length >= 2 ? length - 2 : 0));
}

// The user pointer is the object that Spawn passed as this, so the handler has to leave the model
// before the object is destroyed.
void MGOnDieEvent(Gob* /*gob*/, const char* /*event*/, void* user, int32_t /*argument*/)
{
    static_cast<CMGObject*>(user)->OnDieDone();
}

void MGOnSpawnEvent(Gob* /*gob*/, const char* /*event*/, void* user, int32_t /*argument*/)
{
    static_cast<CMGObject*>(user)->OnSpawnDone();
}

AnimationEventListener* MGListener(MGAnimEventHandle handle)
{
    return reinterpret_cast<AnimationEventListener*>(handle);
}

} // namespace

CMGObject::CMGObject() = default;

CMGObject::~CMGObject()
{
    m_DeathCue.Release();
    // The handlers hold a pointer to this object, and a model it does not own lives on, so they
    // are removed before the model is let go.
    RemoveAnimationEvents();
    ReleaseModel();
}

void CMGObject::ReleaseModel()
{
    // The tree points into the model's parts: it goes first.
    delete m_pCollisionTree;
    m_pCollisionTree = nullptr;
    // The hooks are parts of the model too.
    m_PrimaryHooks.Clear();
    m_SecondaryHooks.Clear();
    if (m_bOwnsModel)
        delete m_pModel;
    m_pModel = nullptr;
    // The handles are merely forgotten here; callers run RemoveAnimationEvents first, or an
    // unowned model would keep calling back.
    m_hDieEvent = 0;
    m_hSpawnEvent = 0;
}

void CMGObject::Update(float /*dt*/)
{
    if (m_pModel == nullptr)
    {
        m_nState = kStateFree;
        return;
    }
    m_bInView = CMiniGame::GetCurrent() != nullptr &&
                CMiniGame::GetCurrent()->IsInView(m_pModel->GetPosition(), m_fRadius);
    // Leaving the view ends an active object, while one in kStateSpawned may still be on its way
    // in and is kept.
    if (m_nState == kStateActive && !m_bInView)
    {
        Deactivate();
        return;
    }
    // Sets active from whatever state the object had, so Update must not run on a destroyed
    // object; the manager's update pass calls it for live ones.
    if (m_bInView)
        m_nState = kStateActive;
    if (m_nFlashCountdown > 0 && --m_nFlashCountdown == 0)
        ClearMaterialOverride();
}

bool CMGObject::IsInvulnerable()
{
    return m_nState == kStateInvulnerable;
}

bool CMGObject::IsProjectile()
{
    return false;
}

bool CMGObject::IsPlayer()
{
    return false;
}

bool CMGObject::IsShootable()
{
    return false;
}

void CMGObject::Spawn()
{
    if (m_pModel == nullptr)
        return;
    m_pModel->SetScene(g_pScene, 3);
    // A respawn registers afresh: one handler per event, however often the object spawns.
    RemoveAnimationEvents();
    m_hDieEvent = reinterpret_cast<MGAnimEventHandle>(
        m_pModel->AddAnimationEvent(&MGOnDieEvent, "donedie", this, kMGEventExtra, kMGEventByte));
    m_hSpawnEvent = 0;
    // A result of 0 means the model could not play spawn; it then goes straight to pause, and no
    // donespawn handler is registered.
    if (m_pModel->PlayAnimation("spawn", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr) != 0)
        m_hSpawnEvent = reinterpret_cast<MGAnimEventHandle>(
            m_pModel->AddAnimationEvent(&MGOnSpawnEvent, "donespawn", this, kMGEventExtra, kMGEventByte));
    else
        m_pModel->PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr);
    // Starting at stage 0 keeps a first hit below a quarter of the hit points from playing a
    // damage animation.
    m_nDamageStage = 0;
    m_nState = kStateSpawned;
}

void CMGObject::RemoveAnimationEvents()
{
    if (m_pModel != nullptr)
    {
        if (m_hDieEvent != 0)
            m_pModel->RemoveAnimationEvent(MGListener(m_hDieEvent));
        if (m_hSpawnEvent != 0)
            m_pModel->RemoveAnimationEvent(MGListener(m_hSpawnEvent));
    }
    m_hDieEvent = 0;
    m_hSpawnEvent = 0;
}

void CMGObject::OnSpawnDone()
{
    if (!IsLive() || m_pModel == nullptr)
        return;
    // A model with no pause animation to go on with is destroyed as soon as its spawn animation
    // ends.
    if (m_pModel->PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr) == 0)
        TakeDamage(MG_KILL_DAMAGE);
}

void CMGObject::OnDieDone()
{
    // The siege launcher's wreck stays where it fell.
    if (m_Name == kMGSiegeModel)
        return;
    Deactivate();
}

void CMGObject::Deactivate()
{
    if (m_nState == kStateFree)
        return;
    m_nState = kStateFree;
    if (m_pModel != nullptr)
        m_pModel->SetScene(nullptr, 3);
    if (!m_bOwnsModel)
        return;
    // Without a mission that has its ships the model stays until the object is made again or goes.
    CMiniGame* pMission = CMiniGame::GetCurrent();
    if (pMission != nullptr && pMission->GetShip(0) != nullptr)
    {
        RemoveAnimationEvents();
        ReleaseModel();
    }
    else
    {
        delete m_pCollisionTree;
        m_pCollisionTree = nullptr;
    }
}

// Damage adds up against fixed hit points: -1 marks an object that takes no damage, and a negative
// amount heals by lowering the count. The state is not looked at, so callers have to test IsLive
// where a second death would matter.
bool CMGObject::TakeDamage(int32_t amount)
{
    if (m_nHitPoints == -1)
        return false;
    // A second kill on an object already destroyed must not wrap the count round.
    const int64_t total = int64_t(m_nDamage) + int64_t(amount);
    // Two hits of MG_KILL_DAMAGE make 2147483648, one more than INT32_MAX, so the sum is taken in
    // 64 bits and clamped to 2147483647.
    m_nDamage = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    if (m_nDamage >= m_nHitPoints)
    {
        const Vector position = GetPosition();
        m_DeathCue.Release();
        if (g_pSound != nullptr && m_pDeathSoundName != nullptr)
            g_pSound->PlayCueAtPosition(&m_DeathCue, m_pDeathSoundName, position.x, position.y, position.z, -1);
        if (m_pModel != nullptr && m_hSpawnEvent != 0)
        {
            m_pModel->RemoveAnimationEvent(MGListener(m_hSpawnEvent));
            m_hSpawnEvent = 0;
        }
        if (m_pModel == nullptr)
        {
            Deactivate();
            return true;
        }
        if (m_Name == kMGSiegeModel)
        {
            m_pModel->PlayAnimation("die", kMGSiegeDieSpeed, kAnimOnce, 0.0f, -1.0f, nullptr);
            // OnDieDone leaves this model alone, so the object stays in kStateDestroyed and its
            // pool slot is not handed out meanwhile.
            m_nState = kStateDestroyed;
            return true;
        }
        ClearMaterialOverride();
        // Without a die animation there would be no donedie event to free the object, so it is
        // freed at once.
        if (m_pModel->PlayAnimation("die", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr) != 0)
            m_nState = kStateDestroyed;
        else
            Deactivate();
        return true;
    }
    // The damage animation shows the quarter of the hit points taken so far.
    // Hit points of 0 or less (a table cell left out) have no quarters to show.
    const int32_t stage =
        m_nHitPoints > 0 ? crt::FloatToInt(float(m_nDamage) / float(m_nHitPoints) * 100.0f) / 25 : m_nDamageStage;
    // With 200 hit points, a damage of 40 is 20 percent and stage 0, 50 is 25 percent and stage 1
    // (damage01), and 150 is stage 3. Further hits within the same quarter play nothing.
    if (stage != m_nDamageStage && m_pModel != nullptr)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "damage0%d", int(stage));
        m_pModel->PlayAnimation(name, 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr);
        m_nDamageStage = stage;
    }
    if (!(IsProjectile() && !IsShootable()) && !(m_Name == kMGSpiritShieldModel))
    {
        m_nFlashCountdown = kMGFlashUpdates;
        SetMaterialOverride("om_MGFlash");
    }
    return false;
}

// When the model cannot be made the state is left as it was, so a free pool slot stays free.
int32_t CMGObject::Create(const CResRef& modelName, const Vector& position, float speed, int32_t hitPoints,
                          int32_t contactDamage, int32_t team, int32_t tag)
{
    RemoveAnimationEvents();
    ReleaseModel();
    m_bOwnsModel = 1;

    m_pModel = CreateModelGob(modelName.CStr(), "", nullptr, nullptr, nullptr);
    if (m_pModel == nullptr)
    {
        m_Name = CResRef();
        return 0;
    }
    m_pCollisionTree = new CCdTree();
    m_pCollisionTree->BuildUnknownFromModel(m_pModel, 0);
    // The order matters: the volumes copy world positions when synced, so the model must first be
    // placed and then posed by an update.
    m_pModel->SetPosition(position.x, position.y, position.z);
    m_pModel->UpdateInOwnScene(kMGFirstPoseStep);
    SyncCollisionVolumes();

    // Spawn is virtual and runs before the name, radius, hit points and team are set, so an
    // override still sees the slot's earlier values.
    Spawn();

    m_fSpeed = speed;
    Vector boxMin;
    Vector boxMax;
    m_pModel->GetBounds(&boxMin, &boxMax);
    // Half the diagonal of the bounding box: a box of 2 by 4 by 4 has a diagonal of 6 and gives a
    // radius of 3.
    m_fRadius = Vector::Length(boxMax - boxMin) * 0.5f;
    m_Name = modelName;
    m_nHitPoints = hitPoints;
    m_nContactDamage = contactDamage;
    m_nTeam = team;
    m_nDamage = 0;

    EngineArray<Part*> parts;
    m_pModel->ForEachPart(&MGIsPrimaryHook, parts);
    for (Part* part : parts)
        m_PrimaryHooks.Append(part);
    parts.Clear();
    m_pModel->ForEachPart(&MGIsSecondaryHook, parts);
    for (Part* part : parts)
        m_SecondaryHooks.Append(part);
    SortWeaponHooks(m_PrimaryHooks);
    SortWeaponHooks(m_SecondaryHooks);

    m_DeathCue.Release();
    m_nTag = tag;
    return 1;
}

void CMGObject::SortWeaponHooks(EnginePtrArray<Part>& hooks)
{
    // A stable sort leaves hooks with equal numbers in the order the model listed them.
    std::stable_sort(hooks.begin(), hooks.end(),
                     [](Part* a, Part* b) { return CompareWeaponHooks(&a, &b) < 0; });
}

int CMGObject::CompareWeaponHooks(const void* a, const void* b)
{
    const int left = MGHookNumber(*static_cast<Part* const*>(a));
    const int right = MGHookNumber(*static_cast<Part* const*>(b));
    return left < right ? -1 : left > right ? 1 : 0;
}

void CMGObject::SyncCollisionVolumes()
{
    if (m_pModel == nullptr)
        return;
    // The volumes keep world positions of their own, taken when asked; a moved model moves them here.
    for (CdVolume* pVolume : m_pModel->m_apVolumeParts)
        if (pVolume != nullptr)
            pVolume->UpdateWorld();
}

Vector CMGObject::GetPosition() const
{
    if (m_pModel == nullptr)
    {
        QOR_WARNING("CMGObject::GetPosition(): The model for this CMGObject is NULL.");
        return Vector();
    }
    return m_pModel->GetPosition();
}

Vector* CMGObject::GetWeaponHook(int32_t weapon, int32_t hookIndex) const
{
    static Vector s_vHook;
    // Cleared first so that a failed lookup gives the origin and not the hook of an earlier call.
    s_vHook = Vector();
    const EnginePtrArray<Part>* hooks = nullptr;
    if (weapon == kWeaponPrimary)
        hooks = &m_PrimaryHooks;
    else if (weapon == kWeaponSecondary)
        hooks = &m_SecondaryHooks;
    else
    {
        QOR_WARNING("CMGObject::GetWeaponHook(): Unknown weapon id");
        return &s_vHook;
    }
    if (hookIndex < 0 || hookIndex >= hooks->count || (*hooks)[hookIndex] == nullptr)
        return &s_vHook;
    Quaternion orientation;
    (*hooks)[hookIndex]->GetWorldTransform(&s_vHook, &orientation);
    return &s_vHook;
}

CMGObject* CMGObject::Fire(int32_t weaponRow, int32_t weapon, int32_t hookIndex)
{
    if (weaponRow == -1)
        return nullptr;
    // Copied at once, because the vector GetWeaponHook returns is shared by all objects.
    const Vector hook = *GetWeaponHook(weapon, hookIndex);
    CMiniGame* pMission = CMiniGame::GetCurrent();
    CMGObject* pShot = pMission != nullptr ? pMission->FireWeapon(weaponRow, hook, m_nTeam, m_nTag) : nullptr;
    if (m_pModel != nullptr)
    {
        if (weapon == kWeaponPrimary)
            m_pModel->PlayAnimation("Fire_prim", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr);
        else if (weapon == kWeaponSecondary)
            m_pModel->PlayAnimation("fire_sec", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr);
    }
    return pShot;
}

bool CMGObject::IsOnScreen() const
{
    CMiniGame* pMission = CMiniGame::GetCurrent();
    return pMission != nullptr && pMission->IsInView(GetPosition(), m_fRadius);
}

bool CMGObject::Overlaps(const CMGObject& other) const
{
    const float reach = m_fRadius + other.m_fRadius;
    // Comparing squares avoids a square root. Radii of 2 and 3 at a distance of exactly 5 give 25
    // < 25, so objects that just touch do not overlap.
    return Vector::LengthSquared(GetPosition() - other.GetPosition()) < reach * reach;
}

void CMGObject::SetMaterialOverride(const char* name)
{
    // The pointer is kept, not the text, so the name must outlive the look. Any name but
    // om_MGGhost, null included, gives the flash.
    m_pMaterialOverride = name;
    if (m_pModel == nullptr)
        return;
    // The engine draws no named override materials: the flash lights the model up and the ghost fades it.
    if (name != nullptr && std::strcmp(name, "om_MGGhost") == 0)
        m_pModel->SetModAlpha(kMGGhostAlpha);
    else
        m_pModel->SetColourOffset(1.0f, 1.0f, 1.0f, false);
}

void CMGObject::ClearMaterialOverride()
{
    m_pMaterialOverride = nullptr;
    if (m_pModel == nullptr)
        return;
    m_pModel->SetColourOffset(0.0f, 0.0f, 0.0f, false);
    m_pModel->SetModAlpha(1.0f);
}
