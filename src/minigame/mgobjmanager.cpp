/*
 * Keeps the minigame's shots, enemies, power-ups and effects in fixed pools and drives them each
 * frame. LoadParams reads the weapon and enemy tables first, since firing a weapon refuses any row
 * that is not loaded. A fire or spawn call finds a free slot, sets the object up there and returns
 * it, or null when the pool is full or the set-up fails. Update then resolves collisions, which
 * deal damage and award points, and afterwards updates what is still live. An object gives its
 * slot back by going to kStateFree, so nothing is allocated per shot.
 */
#include "minigame/mgobjmanager.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/cdtree.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "platform/crt/crt.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// The anchor code of the view's centre (a DOT row with repeat 1 is placed there).
constexpr int32_t kMGAnchorCentre = 12;

// Whether the two objects' collision trees touch.
bool MGTouch(CMGObject* a, CMGObject* b)
{
    CCdTree* pA = a->GetCollisionTree();
    CCdTree* pB = b->GetCollisionTree();
    // An object without a collision tree touches nothing, which covers objects whose tree went
    // when they were deactivated.
    return pA != nullptr && pB != nullptr && pA->CollideAll(pB, 0.0f) != 0;
}

// The cast holds only for objects out of the enemy pools, which is where the callers get them
// through ForEachEnemy.
bool MGIsFriendlyEnemy(CMGObject* object)
{
    return static_cast<CMGEnemy*>(object)->IsFriendly();
}

// One row of a parameter table read as a chain of cells: the first missing or empty cell ends the chain,
// and every field after it keeps its default.
class MGRowChain
{
public:
    MGRowChain(const C2DA& table, int32_t row) : m_Table(table), m_nRow(row) {}

    bool Text(int32_t column, CQorString& field)
    {
        CQorString text;
        // Once one cell has failed, m_bWhole stays false and later cells are not even read, so
        // filled cells behind a gap are ignored.
        if (m_bWhole && m_Table.GetCell(m_nRow, column, text))
            field = text;
        else
            m_bWhole = false;
        return m_bWhole;
    }
    // A sound cell: "*" stands for no sound, so that a row can go on past it.
    bool Sound(int32_t column, CQorString& field)
    {
        if (!Text(column, field))
            return false;
        if (field == "*")
            field = CQorString();
        return true;
    }
    bool Int(int32_t column, int32_t& field)
    {
        int32_t value = 0;
        // The value goes through a local so that a failed read leaves the field's default in
        // place.
        if (m_bWhole && m_Table.GetIntByIndex(m_nRow, column, value))
            field = value;
        else
            m_bWhole = false;
        return m_bWhole;
    }
    bool Float(int32_t column, float& field)
    {
        float value = 0.0f;
        if (m_bWhole && m_Table.GetFloatByIndex(m_nRow, column, value))
            field = value;
        else
            m_bWhole = false;
        return m_bWhole;
    }
    bool IsWhole() const { return m_bWhole; }

private:
    // Held by reference: the table has to outlive the chain.
    const C2DA& m_Table;
    int32_t m_nRow;
    bool m_bWhole = true;
};

// Matches the cell's exact text, case included. SPREAD is an air-to-air weapon that also sets the
// spread flag; for the other kinds the flag keeps its earlier value. Unknown text gives
// kMGWeaponNone, for which FireWeapon makes nothing.
int32_t MGWeaponKind(const CQorString& text, int32_t& spread)
{
    struct Entry
    {
        const char* m_sName;
        int32_t m_nKind;
    };
    static const Entry kKinds[] = {
        {"AIR_TO_AIR", kMGWeaponAirToAir},     {"SPREAD", kMGWeaponAirToAir},
        {"GROUND_ROCKET", kMGWeaponGroundRocket}, {"AIR_TO_GROUND", kMGWeaponAirToGround},
        {"GROUND_TO_AIR", kMGWeaponGroundToAir}, {"BARREL", kMGWeaponBarrel},
        {"MINE", kMGWeaponMine},                {"EXPLOSION", kMGWeaponExplosion},
        {"HOMING", kMGWeaponHoming},            {"TRACKING", kMGWeaponTracking},
        {"DOT", kMGWeaponDot},                  {"INVISIBILITY", kMGWeaponInvisibility},
        {"FREEZE", kMGWeaponFreeze},            {"LIFE_DRAIN", kMGWeaponLifeDrain},
        {"A2A_WEAPHOOK", kMGWeaponA2AWeapHook}};
    for (const Entry& entry : kKinds)
        if (std::strcmp(text.CStr(), entry.m_sName) == 0)
        {
            if (std::strcmp(entry.m_sName, "SPREAD") == 0)
                spread = 1;
            return entry.m_nKind;
        }
    return kMGWeaponNone;
}

// Any text but the three exact names gives tag 0.
int32_t MGEnemyTag(const CQorString& text)
{
    if (std::strcmp(text.CStr(), "BODY") == 0)
        return CMGEnemyParams::kTagBody;
    if (std::strcmp(text.CStr(), "MIND") == 0)
        return CMGEnemyParams::kTagMind;
    if (std::strcmp(text.CStr(), "SPIRIT") == 0)
        return CMGEnemyParams::kTagSpirit;
    return 0;
}

} // namespace

// ---- Weapon style tables

CMGWeaponStyleTable::~CMGWeaponStyleTable()
{
    Clear();
}

// A table that loads but has no rows counts as success, and GetValue then answers -1 for
// everything. False means the table could not be read or memory ran out, and the old rows are gone
// in either case.
bool CMGWeaponStyleTable::Load(const CResRef& name)
{
    Clear();
    m_Name = name;
    C2DA table(name, 0);
    if (!table.Load2DArray())
        return false;
    const int32_t count = table.GetRowCount();
    if (count <= 0)
        return true;
    m_pRows = new (std::nothrow) int32_t[size_t(count)][kColumnCount];
    if (m_pRows == nullptr)
        return false;
    m_nRowCount = count;
    for (int32_t row = 0; row < count; ++row)
    {
        // A row keeps the cells read before its first missing one; the others name no weapon.
        for (int32_t column = 0; column < kColumnCount; ++column)
            m_pRows[row][column] = -1;
        for (int32_t column = 0; column < kColumnCount; ++column)
        {
            int32_t value = 0;
            // A row with columns 0 and 1 filled and column 2 missing keeps those two and has -1
            // from column 2 on, even if a later cell is filled.
            if (!table.GetIntByIndex(row, column, value))
                break;
            m_pRows[row][column] = value;
        }
    }
    return true;
}

void CMGWeaponStyleTable::Clear()
{
    delete[] m_pRows;
    m_pRows = nullptr;
    m_nRowCount = 0;
}

// The -1 for a position outside the table is also the value of an empty cell, and CMGObject::Fire
// takes it as no shot.
int32_t CMGWeaponStyleTable::GetValue(int32_t row, int32_t column) const
{
    if (row < 0 || row >= m_nRowCount || column < 0 || column >= kColumnCount)
        return -1;
    return m_pRows[row][column];
}

CMGObjManager::CMGObjManager() = default;

CMGObjManager::~CMGObjManager()
{
    delete[] m_pWeaponParams;
    delete[] m_pEnemyParams;
}

// ---- Slots

int32_t CMGObjManager::FindOpenSlot(CMGObject* poolStart, int32_t capacity, CMGObject* atCursor, int32_t* cursor)
{
    // The search goes round the pool from the cursor, so that slots are used in turn instead of
    // the first ones being tried every time.
    int32_t index = *cursor;
    CMGObject* pObject = atCursor;
    if (index < 0 || index >= capacity)
    {
        index = 0;
        pObject = poolStart;
    }
    // Looks at each slot once at most: with a capacity of 4 and the cursor at 3, the order is 3,
    // 0, 1, 2. Stepping goes through the virtual Next because the pools hold larger derived
    // classes, and adding 1 to a CMGObject pointer would move by the wrong size.
    for (int32_t examined = 0; examined < capacity; ++examined)
    {
        if (pObject->GetState() == CMGObject::kStateFree)
        {
            *cursor = index;
            return index;
        }
        if (++index == capacity)
        {
            index = 0;
            pObject = poolStart;
        }
        else
            pObject = pObject->Next();
    }
    QOR_WARNING("CMGObjManager::FindOpenSlot(): Couldn't find an open slot.");
    // The cursor is left where it was, so the next search starts from the same slot.
    return -1;
}

// The slot is found but not marked as taken: it stays free until the object's own set-up changes
// its state. Taking two slots before setting up the first would therefore give the same one twice.
template <class T, size_t N> T* CMGObjManager::TakeSlot(T (&pool)[N], int32_t& cursor)
{
    const int32_t capacity = int32_t(N);
    // The object passed has to be the one at the cursor; a cursor out of range falls back to slot
    // 0 here, as it does inside FindOpenSlot.
    const int32_t slot = FindOpenSlot(pool, capacity, &pool[cursor >= 0 && cursor < capacity ? cursor : 0], &cursor);
    return slot < 0 ? nullptr : &pool[slot];
}

// The pointer leads into the loaded array, so it is good only until the weapon table is loaded
// again.
CMGWeaponParams* CMGObjManager::GetWeaponParams(int32_t row) const
{
    return m_pWeaponParams != nullptr && row >= 0 && row < m_nWeaponCount ? &m_pWeaponParams[row] : nullptr;
}

CMGEnemyParams* CMGObjManager::GetEnemyParams(int32_t row) const
{
    return m_pEnemyParams != nullptr && row >= 0 && row < m_nEnemyCount ? &m_pEnemyParams[row] : nullptr;
}

// ---- Weapons

template <class T, size_t N, class Init>
T* CMGObjManager::FireInto(T (&pool)[N], int32_t& cursor, CMGWeaponParams* row, Init&& init)
{
    T* pShot = TakeSlot(pool, cursor);
    if (pShot == nullptr)
        return nullptr;
    // The shot gets pointers into the row's strings, not copies, so the row must stay loaded for
    // as long as the shot may play these sounds. They are set before init, which can then rely on
    // them.
    pShot->m_pDeathSoundName = row->m_sDeathSound.CStr();
    pShot->m_pFireSound = row->m_sFireSound.CStr();
    // A shot whose model could not be made leaves its slot free; the firer gets nothing to aim.
    return init(*pShot) ? pShot : nullptr;
}

// Picks the pool by the row's kind. Null does not have to mean that nothing happened: freeze and
// life drain do their work on the spot and have no shot to return.
CMGObject* CMGObjManager::FireWeapon(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag)
{
    // Every row outside the table is refused, negative ones included.
    CMGWeaponParams* row = GetWeaponParams(weaponRow);
    if (row == nullptr)
        return nullptr;
    // The qualified name calls the base class set-up directly, whatever the shot's class may
    // define itself.
    const auto plain = [&](CMGProjectile& shot) { return shot.CMGProjectile::Init(row, position, team, tag); };
    // The kinds with a set-up of their own.
    const auto own = [&](auto& shot) { return shot.Init(row, position, team, tag); };
    switch (row->m_nKind)
    {
    // Both kinds share the bullet pool and its cursor; they differ only in the row they carry.
    case kMGWeaponAirToAir:
    case kMGWeaponA2AWeapHook:
        return FireInto(m_aBullets, m_nBulletCursor, row, plain);
    case kMGWeaponGroundRocket:
        return FireInto(m_aGroundRockets, m_nGroundRocketCursor, row, own);
    case kMGWeaponAirToGround:
        return FireInto(m_aBombs, m_nBombCursor, row, own);
    case kMGWeaponGroundToAir:
        return FireInto(m_aGroundToAir, m_nGroundToAirCursor, row, plain);
    case kMGWeaponBarrel:
        return FireInto(m_aBarrels, m_nBarrelCursor, row, own);
    case kMGWeaponMine:
        return FireInto(m_aMines, m_nMineCursor, row, plain);
    case kMGWeaponHoming:
        return FireInto(m_aHomingMissiles, m_nHomingMissileCursor, row, own);
    case kMGWeaponTracking:
        return FireInto(m_aTrackingDrones, m_nTrackingDroneCursor, row, plain);
    case kMGWeaponDot:
        return FireInto(m_aDamageOverTime, m_nDamageOverTimeCursor, row,
                        [&](CMGDamageOverTime& shot)
                        {
                            // A copy, because the anchor lookup below writes its point over it.
                            Vector at = position;
                            CMiniGame* pMission = CMiniGame::GetCurrent();
                            if (row->m_nRepeat == 1 && pMission != nullptr)
                                pMission->GetTimeLine().GetAnchorPoint(&at, kMGAnchorCentre, 0.0f);
                            return shot.SetupDot(row, at, team, tag);
                        });
    case kMGWeaponFreeze:
        // A freeze fired while slow motion is already on does nothing, so it neither restarts the
        // effect nor plays the sound again.
        if (CMiniGame* pMission = CMiniGame::GetCurrent(); pMission != nullptr && !pMission->IsSlowMotionOn())
        {
            pMission->StartSlowMotion(row->m_fValueA);
            if (g_pSound != nullptr)
                g_pSound->PlayOneShotCueAt(row->m_sFireSound.CStr(), position, -1);
        }
        return nullptr;
    case kMGWeaponLifeDrain:
        if (CMiniGame* pMission = CMiniGame::GetCurrent(); pMission != nullptr && pMission->m_pLifeDrainShip)
        {
            CMGShip* pShip = pMission->m_pLifeDrainShip;
            // The waiting ship is cleared before the drain runs, so one request leads to one drain
            // even if the drain sets off further firing.
            pMission->m_pLifeDrainShip = nullptr;
            ApplyLifeDrain(pShip, row);
        }
        return nullptr;
    // Kinds without a case also end here, among them explosions, which SpawnExplosion makes
    // instead.
    default:
        return nullptr;
    }
}

CMGMine* CMGObjManager::SpawnMine(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag)
{
    CMGWeaponParams* row = GetWeaponParams(weaponRow);
    if (row == nullptr)
        return nullptr;
    // The shot goes into the mine pool whatever kind the row names, unlike in FireWeapon.
    return FireInto(m_aMines, m_nMineCursor, row,
                    [&](CMGMine& mine) { return mine.CMGProjectile::Init(row, position, team, tag); });
}

void CMGObjManager::ApplyLifeDrain(CMGShip* ship, CMGWeaponParams* row)
{
    if (ship == nullptr || row == nullptr)
        return;
    // For this kind of row the first value is the weapon that each drained enemy fires at the
    // ship; the table column is a float, hence the conversion.
    const int32_t weapon = crt::FloatToInt(row->m_fValueA);
    int32_t drained = 0;
    ForEachEnemy(
        [&](CMGObject* pObject)
        {
            // An enemy off the screen or without a primary hook is passed over: it does not fire,
            // takes no damage and adds nothing to the healing.
            if (!pObject->IsLive() || !pObject->IsOnScreen() || pObject->m_PrimaryHooks.count < 1)
                return;
            CMGEnemy* pEnemy = static_cast<CMGEnemy*>(pObject);
            pEnemy->FireAt(weapon, ship);
            pEnemy->TakeDamage(row->m_nContactDamage);
            ++drained;
        });
    // The drain heals the ship by what it took from the enemies (a table's damage is not trusted to fit).
    const int64_t healed = std::clamp<int64_t>(int64_t(row->m_nContactDamage) * drained, -INT32_MAX, INT32_MAX);
    // Healing is damage with a negative amount: a contact damage of 40 and three drained enemies
    // give -120. The clamp stops at -INT32_MAX and not at INT32_MIN because the negation of
    // INT32_MIN would not fit.
    ship->TakeDamage(int32_t(-healed));
    if (g_pSound != nullptr)
        g_pSound->PlayOneShotCueAt(row->m_sFireSound.CStr(), ship->GetPosition(), -1);
}

// ---- Spawns

CMGKamikaze* CMGObjManager::SpawnKamikaze(int32_t row, const Vector& position, float speed, float turn,
                                          float lingerTime, float approachValue, int32_t powerUp)
{
    CMGKamikaze* pEnemy = TakeSlot(m_aKamikazes, m_nKamikazeCursor);
    // A full pool and a failed set-up give the same null, so the caller cannot tell them apart.
    // The spawn methods below answer in the same way.
    if (pEnemy == nullptr || !pEnemy->Spawn(row, position, speed, turn, lingerTime, approachValue, powerUp))
        return nullptr;
    return pEnemy;
}

CMGWaypointEnemy* CMGObjManager::SpawnWaypointEnemy(int32_t row, int32_t anchorCount, const int32_t* anchors,
                                                    int32_t splineType, float speed, int32_t powerUp)
{
    CMGWaypointEnemy* pEnemy = TakeSlot(m_aWaypointEnemies, m_nWaypointEnemyCursor);
    if (pEnemy == nullptr || !pEnemy->Spawn(row, anchorCount, anchors, splineType, speed, powerUp))
        return nullptr;
    return pEnemy;
}

CMGEndBoss* CMGObjManager::SpawnEndBoss(int32_t row, const Vector& startPosition, const Vector& stationPoint,
                                        float speed, int32_t powerUp)
{
    CMGEndBoss* pBoss = TakeSlot(m_aEndBosses, m_nEndBossCursor);
    if (pBoss == nullptr || !pBoss->Spawn(row, startPosition, stationPoint, speed, powerUp))
        return nullptr;
    return pBoss;
}

CMGSpiritBoss* CMGObjManager::SpawnSpiritBoss(int32_t row, const Vector& startPosition, const Vector& stationPoint,
                                              float speed, int32_t powerUp)
{
    CMGSpiritBoss* pBoss = TakeSlot(m_aSpiritBoss, m_nSpiritBossCursor);
    if (pBoss == nullptr)
        return nullptr;
    // The result is kept for the end, because the balls below are set up and linked before it is
    // returned.
    const bool made = pBoss->Spawn(row, startPosition, stationPoint, speed, powerUp);
    // The balls are made afresh in their fixed slots whether or not the boss could be.
    for (int32_t i = 0; i < kSpiritBallCount; ++i)
    {
        // The balls do not go through TakeSlot: ball i is slot i, so spawning a boss replaces
        // whatever ball was there.
        CMGSpiritBall& ball = m_aSpiritBalls[i];
        ball.Spawn(CResRef("MG_096_SpirBall"), startPosition, 0.0f, 4000, 1000, CMGObject::kTeamHostile);
        // The link goes both ways, so boss and balls can reach each other without a search.
        ball.m_pBoss = pBoss;
        pBoss->m_apBalls[i] = &ball;
    }
    return made ? pBoss : nullptr;
}

CMGTurret* CMGObjManager::SpawnTurret(int32_t row, const Vector& position, float /*spawnValue*/, float heading)
{
    CMGTurret* pTurret = TakeSlot(m_aTurrets, m_nTurretCursor);
    if (pTurret == nullptr || !pTurret->Spawn(row, position, heading))
        return nullptr;
    return pTurret;
}

CMGPowerUp* CMGObjManager::SpawnPowerUp(const CResRef& modelName, const Vector& position, int32_t kind)
{
    CMGPowerUp* pPowerUp = TakeSlot(m_aPowerUps, m_nPowerUpCursor);
    if (pPowerUp == nullptr || pPowerUp->Create(modelName, position, kind) == 0)
        return nullptr;
    return pPowerUp;
}

CMGImpactEffect* CMGObjManager::SpawnImpactEffect(const CResRef& modelName, const Vector& position,
                                                  CMGObject* followed)
{
    CMGImpactEffect* pEffect = TakeSlot(m_aImpactEffects, m_nImpactEffectCursor);
    if (pEffect == nullptr || !pEffect->Spawn(modelName, position, followed))
        return nullptr;
    return pEffect;
}

CMGExplosion* CMGObjManager::SpawnExplosion(const Vector& position, int32_t team, int32_t tag)
{
    // Explosions use one fixed row of the weapon table, so none can appear until that table is
    // loaded. The row is checked before a slot is looked for.
    CMGWeaponParams* row = GetWeaponParams(CMGExplosion::kWeaponRow);
    if (row == nullptr)
        return nullptr;
    CMGExplosion* pExplosion = TakeSlot(m_aExplosions, m_nExplosionCursor);
    if (pExplosion == nullptr)
        return nullptr;
    return pExplosion->Init(row, position, team, tag) ? pExplosion : nullptr;
}

// ---- Enemy iteration

CMGObject* CMGObjManager::EnemySlot(int32_t pool, int32_t index)
{
    // The pool numbers must agree with the order in EnemyPoolCapacity, and the index is not
    // checked here; callers keep it below the capacity of the pool.
    switch (pool)
    {
    case 0:
        return &m_aKamikazes[index];
    case 1:
        return &m_aWaypointEnemies[index];
    case 2:
        return &m_aTurrets[index];
    case 3:
        return &m_aEndBosses[index];
    case 4:
        return &m_aSpiritBoss[index];
    case 5:
        return &m_aSpiritBalls[index];
    default:
        return nullptr;
    }
}

int32_t CMGObjManager::EnemyPoolCapacity(int32_t pool)
{
    static constexpr int32_t kCapacities[kEnemyPoolCount] = {kKamikazeCount, kWaypointEnemyCount, kTurretCount,
                                                             kEndBossCount,  kSpiritBossCount,    kSpiritBallCount};
    // A pool number past the end gives 0, which NextEnemy relies on when it steps beyond the last
    // pool.
    return pool >= 0 && pool < kEnemyPoolCount ? kCapacities[pool] : 0;
}

// Sets the walk back to the first slot of pool 0, the kamikazes, so the capacity set here must be
// that pool's.
void CMGObjManager::ResetEnemyIterator()
{
    m_nIteratorPool = 0;
    m_nIteratorIndex = 0;
    m_pIteratorObject = nullptr;
    m_nIteratorCapacity = kKamikazeCount;
}

// Hands out one slot per call, free ones included, so the caller tests the state. After the last
// slot of the last pool it returns null until ResetEnemyIterator is called.
CMGObject* CMGObjManager::NextEnemy()
{
    if (m_nIteratorPool < 0 || m_nIteratorPool >= kEnemyPoolCount)
        return nullptr;
    m_pIteratorObject = EnemySlot(m_nIteratorPool, m_nIteratorIndex);
    // The position moves on before the object is returned, so the stored index already names the
    // slot of the next call.
    if (++m_nIteratorIndex >= m_nIteratorCapacity)
    {
        ++m_nIteratorPool;
        m_nIteratorIndex = 0;
        m_nIteratorCapacity = EnemyPoolCapacity(m_nIteratorPool);
    }
    return m_pIteratorObject;
}

// Passes every slot of the enemy pools to fn, live or not, and cannot be stopped early; a caller
// that is done sets a flag and ignores the rest.
template <class Fn> void CMGObjManager::ForEachEnemy(Fn&& fn)
{
    // A walk of its own rather than the shared iterator: a hit in the middle of a walk may start another
    // (a boss's death clears the screen), and the outer walk must not lose its place.
    for (int32_t pool = 0; pool < kEnemyPoolCount; ++pool)
        for (int32_t i = 0; i < EnemyPoolCapacity(pool); ++i)
            fn(EnemySlot(pool, i));
}

bool CMGObjManager::HasLiveFriendly()
{
    bool found = false;
    // Once one is found, the flag short-circuits the tests for the remaining slots.
    ForEachEnemy([&](CMGObject* pEnemy) { found = found || (pEnemy->IsLive() && MGIsFriendlyEnemy(pEnemy)); });
    return found;
}

// ---- Damage and update

template <class T, size_t N, class Fn> void CMGObjManager::ForEachLive(T (&pool)[N], Fn&& fn)
{
    // The state is tested just before each call, so an object destroyed earlier in the walk is
    // skipped and one spawned into a later slot is still visited.
    for (T& object : pool)
        if (object.IsLive())
            fn(object);
}

// Without projectiles it hurts live mines, barrels, power-ups and the hostile enemies on the
// screen. With them it also reaches bullets, rockets, bombs and ground-to-air shots, and hostile
// enemies outside the view. Friendly enemies are spared both ways, and no points are awarded here.
void CMGObjManager::DamageAll(int32_t amount, uint8_t withProjectiles)
{
    const auto hurt = [amount](CMGObject& object) { object.TakeDamage(amount); };
    if (withProjectiles)
    {
        ForEachLive(m_aBullets, hurt);
        ForEachLive(m_aGroundRockets, hurt);
        ForEachLive(m_aBombs, hurt);
        ForEachLive(m_aGroundToAir, hurt);
    }
    ForEachLive(m_aMines, hurt);
    ForEachLive(m_aBarrels, hurt);
    ForEachEnemy(
        [&](CMGObject* pEnemy)
        {
            if (pEnemy->IsLive() && !MGIsFriendlyEnemy(pEnemy) && (withProjectiles || pEnemy->IsOnScreen()))
                pEnemy->TakeDamage(amount);
        });
    ForEachLive(m_aPowerUps, hurt);
}

void CMGObjManager::Update(float dt)
{
    // Collisions are tested at the positions the last update left, and what they destroy is no
    // longer live when the update pass runs.
    ResolveCollisions();
    UpdateObjects(dt);
}

void CMGObjManager::UpdateObjects(float dt)
{
    m_nLivingEnemies = 0;
    const auto update = [dt](CMGObject& object) { object.Update(dt); };
    const auto updateEnemy = [this, dt](CMGObject& object)
    {
        object.Update(dt);
        // Counted after the update, so an enemy that left the view in it is not included. Enemies
        // still waiting to come into view are counted, and so are friendly ones.
        if (object.IsLive())
            ++m_nLivingEnemies;
    };
    // The order of the pools decides when a new shot first moves: a bullet fired by a waypoint
    // enemy is updated in the same pass, one fired by a turret in the next frame. Impact effects
    // come last, after the other pools have moved.
    ForEachLive(m_aKamikazes, updateEnemy);
    ForEachLive(m_aWaypointEnemies, updateEnemy);
    ForEachLive(m_aBullets, update);
    ForEachLive(m_aGroundRockets, update);
    ForEachLive(m_aTurrets, updateEnemy);
    ForEachLive(m_aBombs, update);
    ForEachLive(m_aGroundToAir, update);
    ForEachLive(m_aPowerUps, update);
    ForEachLive(m_aMines, update);
    ForEachLive(m_aBarrels, update);
    ForEachLive(m_aExplosions, update);
    ForEachLive(m_aHomingMissiles, update);
    ForEachLive(m_aTrackingDrones, update);
    ForEachLive(m_aDamageOverTime, update);
    ForEachLive(m_aEndBosses, updateEnemy);
    ForEachLive(m_aSpiritBalls, updateEnemy);
    ForEachLive(m_aSpiritBoss, updateEnemy);
    ForEachLive(m_aImpactEffects, update);
}

// ---- Collisions

void CMGObjManager::AwardPoints(CMGObject* attacker, int32_t points)
{
    CMGObject* pScorer = attacker;
    // A shot's points belong to whoever fired it. The owner may be null or not a player, and then
    // nobody scores.
    if (!pScorer->IsPlayer() && pScorer->IsProjectile())
        pScorer = static_cast<CMGProjectile*>(attacker)->GetOwner();
    if (pScorer != nullptr && pScorer->IsPlayer())
        static_cast<CMGShip*>(pScorer)->AddKill(points);
}

bool CMGObjManager::IsPlayerOutOfLives(CMGObject* object)
{
    // IsPlayer comes first because the cast to a ship holds only for players.
    return object->IsPlayer() && static_cast<CMGShip*>(object)->GetLives() <= 0;
}

// Deals one side of a hit, the attacker's contact damage to the victim, and tells the mission when
// that took a player's last life. The damage the attacker takes in return is left to the caller.
bool CMGObjManager::ScoreHit(CMGObject* attacker, CMGObject* victim)
{
    const bool destroyed = victim->TakeDamage(attacker->GetContactDamage());
    CMiniGame* pMission = CMiniGame::GetCurrent();
    if (destroyed && pMission != nullptr && IsPlayerOutOfLives(victim))
        pMission->OnPlayerDestroyed();
    return destroyed;
}

// Tests one object against the enemies of the chosen side and then against mines, barrels, drones
// and homing missiles that are not the player's. Each touch hurts both sides by the other's
// contact damage, so a sturdy object can hit several targets in one pass.
void CMGObjManager::CollideWithEnemies(CMGObject* object, int32_t target)
{
    if (!object->IsLive())
        return;
    // Set when the object itself is destroyed; the walks cannot be broken off, so each later step
    // tests it and does nothing.
    bool ended = false;
    ForEachEnemy(
        [&](CMGObject* pObject)
        {
            // The tree test stands last because it is the costly one; the state and side tests
            // rule out most slots before it.
            if (ended || !pObject->IsLive() || MGIsFriendlyEnemy(pObject) != (target == kTargetFriendly) ||
                !MGTouch(object, pObject))
                return;
            CMGEnemy* pEnemy = static_cast<CMGEnemy*>(pObject);
            // Set before the damage is dealt, so that the enemy's own damage handling can see what
            // hit it. It is cleared again below if the object survives the hit.
            pEnemy->m_pLastHitBy = object;
            if (pEnemy->TakeDamage(object->GetContactDamage()) && pEnemy->GetRow() != nullptr)
                AwardPoints(object, pEnemy->GetRow()->m_nPoints);
            // The object takes its damage even when the enemy was destroyed by the same touch.
            if (object->TakeDamage(pEnemy->GetContactDamage()))
                ended = true;
            else
                pEnemy->m_pLastHitBy = nullptr;
        });
    const auto againstShot = [&](CMGProjectile& shot)
    {
        if (ended || shot.GetTeam() == CMGObject::kTeamPlayer || !shot.IsLive() || !MGTouch(object, &shot))
            return;
        if (ScoreHit(object, &shot) && shot.GetWeaponRow() != nullptr)
            AwardPoints(object, shot.GetWeaponRow()->m_nPoints);
        if (object->TakeDamage(shot.GetContactDamage()))
            ended = true;
    };
    for (CMGMine& mine : m_aMines)
        againstShot(mine);
    for (CMGBarrel& barrel : m_aBarrels)
        againstShot(barrel);
    for (CMGTrackingDrone& drone : m_aTrackingDrones)
        againstShot(drone);
    for (CMGHomingMissile& missile : m_aHomingMissiles)
        againstShot(missile);
    CMiniGame* pMission = CMiniGame::GetCurrent();
    // Asked once after all the tests, for the case where the object is itself a ship that lost its
    // last life here.
    if (ended && pMission != nullptr && IsPlayerOutOfLives(object))
        pMission->OnPlayerDestroyed();
}

// Tests a hostile object against the player's tracking drones first and then the ships, so an
// object destroyed on a drone does no harm to a ship.
void CMGObjManager::CollideWithShips(CMGObject* object)
{
    for (CMGTrackingDrone& drone : m_aTrackingDrones)
    {
        // Tested again on every round, since an earlier hit may have ended the object.
        if (!object->IsLive())
            return;
        if (drone.GetTeam() != CMGObject::kTeamPlayer || !drone.IsLive() || !MGTouch(object, &drone))
            continue;
        drone.TakeDamage(object->GetContactDamage());
        if (object->TakeDamage(drone.GetContactDamage()))
            return;
    }
    CMiniGame* pMission = CMiniGame::GetCurrent();
    if (pMission == nullptr)
        return;
    for (int32_t i = 0; i < pMission->GetShipCount(); ++i)
    {
        CMGShip* pShip = pMission->GetShip(i);
        if (!object->IsLive())
            return;
        // Only ships in kStateActive can be hit, so one that is still spawning, ghosted by
        // invulnerability or playing its death animation is passed over.
        if (pShip == nullptr || pShip->IsInvulnerable() || pShip->GetState() != CMGObject::kStateActive ||
            !pMission->CollidesWithShip(object, i))
            continue;
        if (pShip->TakeDamage(object->GetContactDamage()) && pShip->GetLives() <= 0)
            pMission->OnPlayerDestroyed();
        if (object->TakeDamage(pShip->GetContactDamage()))
            return;
    }
}

void CMGObjManager::SyncCollisionVolumes()
{
    const auto sync = [](CMGObject& object) { object.SyncCollisionVolumes(); };
    // Explosions, damage-over-time objects and impact effects are left out: the collision pass
    // does not use a tree of theirs. A new pool that is to be tested by MGTouch has to be added
    // here.
    ForEachLive(m_aKamikazes, sync);
    ForEachLive(m_aBullets, sync);
    ForEachLive(m_aGroundRockets, sync);
    ForEachLive(m_aWaypointEnemies, sync);
    ForEachLive(m_aEndBosses, sync);
    ForEachLive(m_aSpiritBoss, sync);
    ForEachLive(m_aSpiritBalls, sync);
    ForEachLive(m_aTurrets, sync);
    ForEachLive(m_aBombs, sync);
    ForEachLive(m_aGroundToAir, sync);
    ForEachLive(m_aBarrels, sync);
    ForEachLive(m_aMines, sync);
    ForEachLive(m_aPowerUps, sync);
    ForEachLive(m_aHomingMissiles, sync);
    ForEachLive(m_aTrackingDrones, sync);
    // The ships belong to the mission and not to a pool, so they are synced separately, whatever
    // their state.
    if (CMiniGame* pMission = CMiniGame::GetCurrent())
        for (int32_t i = 0; i < pMission->GetShipCount(); ++i)
            if (CMGShip* pShip = pMission->GetShip(i))
                pShip->SyncCollisionVolumes();
}

void CMGObjManager::ResolveCollisions()
{
    // Has to come first: the trees would otherwise be tested where the volumes stood at the last
    // sync, not where the models are now.
    SyncCollisionVolumes();
    // Whether a hostile shot also tests the friendlies; a friendly that dies during the pass is simply
    // not found.
    const bool friendlyAlive = HasLiveFriendly();
    const auto shotLikeBullet = [&](CMGObject& shot)
    {
        if (!shot.IsLive())
            return;
        if (shot.GetTeam() == CMGObject::kTeamPlayer)
            CollideWithEnemies(&shot, kTargetHostile);
        else
        {
            CollideWithShips(&shot);
            // The ships were tested first, and a shot used up on one of them must not go on to hit
            // a friendly.
            if (friendlyAlive && shot.IsLive())
                CollideWithEnemies(&shot, kTargetFriendly);
        }
    };
    // Hostile shots of this group are tested against drones and ships but not against friendly
    // enemies.
    const auto shotLikeRocket = [&](CMGObject& shot)
    {
        if (!shot.IsLive())
            return;
        if (shot.GetTeam() == CMGObject::kTeamPlayer)
            CollideWithEnemies(&shot, kTargetHostile);
        else
            CollideWithShips(&shot);
    };
    for (CMGBullet& shot : m_aBullets)
        shotLikeBullet(shot);
    for (CMGHomingMissile& shot : m_aHomingMissiles)
        shotLikeBullet(shot);
    for (CMGTrackingDrone& shot : m_aTrackingDrones)
        shotLikeBullet(shot);
    for (CMGGroundRocket& shot : m_aGroundRockets)
        shotLikeRocket(shot);
    for (CMGBomb& shot : m_aBombs)
        shotLikeRocket(shot);
    for (CMGGroundToAir& shot : m_aGroundToAir)
        shotLikeBullet(shot);
    for (CMGMine& shot : m_aMines)
        shotLikeRocket(shot);
    for (CMGBarrel& shot : m_aBarrels)
        shotLikeRocket(shot);

    CMiniGame* pMission = CMiniGame::GetCurrent();
    // Without a mission the count is 0, which keeps the loops below from using the null pointer.
    const int32_t shipCount = pMission != nullptr ? pMission->GetShipCount() : 0;
    for (CMGExplosion& explosion : m_aExplosions)
    {
        if (!explosion.IsLive())
            continue;
        // The flag ends the loop at the first ship hit and, as it stays with the explosion, keeps
        // later frames from hurting a ship again.
        for (int32_t i = 0; i < shipCount && !explosion.m_bHitOnce; ++i)
        {
            CMGShip* pShip = pMission->GetShip(i);
            if (pShip == nullptr || pShip->IsInvulnerable() || pShip->GetState() != CMGObject::kStateActive ||
                pShip->GetCollisionTree() == nullptr)
                continue;
            // An explosion is tested as a point with m_fScale as its reach against the ship's
            // tree, and so needs no tree of its own.
            if (pShip->GetCollisionTree()->TestPoint(explosion.GetPosition(), explosion.m_fScale) != 0)
            {
                ScoreHit(&explosion, pShip);
                explosion.m_bHitOnce = 1;
            }
        }
    }
    // Hostile enemies run into drones and ships here; the walk after it lets the friendly ones run
    // into the hostile ones. Both test the state again, because earlier hits may have destroyed an
    // enemy.
    ForEachEnemy(
        [&](CMGObject* pEnemy)
        {
            if (pEnemy->IsLive() && !MGIsFriendlyEnemy(pEnemy))
                CollideWithShips(pEnemy);
        });
    ForEachEnemy(
        [&](CMGObject* pEnemy)
        {
            if (pEnemy->IsLive() && MGIsFriendlyEnemy(pEnemy))
                CollideWithEnemies(pEnemy, kTargetHostile);
        });
    for (CMGPowerUp& powerUp : m_aPowerUps)
        for (int32_t i = 0; i < shipCount && powerUp.IsLive(); ++i)
        {
            CMGShip* pShip = pMission->GetShip(i);
            // The comparison of radii is cheap and rules out distant ships before the mission's
            // own collision test is asked.
            if (pShip == nullptr || !pShip->IsLive() || !powerUp.Overlaps(*pShip) ||
                !pMission->CollidesWithShip(&powerUp, i))
                continue;
            pShip->PickUp(powerUp.GetKind());
            // Once this takes the power-up out of the live states, the loop condition keeps a
            // second ship from picking it up too.
            powerUp.TakeDamage(MG_KILL_DAMAGE);
        }
}

// ---- Tables

int32_t CMGObjManager::LoadParams()
{
    // Opened before the other tables, because each of their rows looks its model scale up in it.
    // If it fails to load there is only a warning, and the return value does not show it.
    m_pModelTable = std::make_unique<C2DA>(CResRef("mgmodels"), 0);
    if (!m_pModelTable->Load2DArray())
        QOR_WARNING("CMGObjManager::LoadParams(): Could not load mgmodels.2da");
    // If the enemy table fails, the weapon table is not loaded at all.
    const bool loaded = LoadEnemyParams() && LoadWeaponParams();

    CMiniGame* pMission = CMiniGame::GetCurrent();
    CMGShip* pShip = pMission != nullptr && pMission->GetShipCount() > 0 ? pMission->GetShip(0) : nullptr;
    const CQorString bombReticle = CQorString(CMiniGame::s_BombReticleModel.CStr()).LowerCase();
    for (int32_t row = 0; row < m_pModelTable->GetRowCount(); ++row)
    {
        CQorString name;
        float scale = 1.0f;
        // A row without a name or without a scale is skipped, and the scale in force before stays.
        if (!m_pModelTable->GetCell(row, 0, name) || !m_pModelTable->GetFloatByIndex(row, 1, scale))
            continue;
        name = name.LowerCase();
        // Each row sets one scale at most, tried in the order bomb reticle, ship reticle, ship.
        // Both names are put in lower case, so the table's spelling does not matter.
        if (name == bombReticle)
            CMiniGame::s_fBombReticleScale = scale;
        else if (pShip != nullptr && name == CQorString(pShip->GetReticleName().CStr()).LowerCase())
            pShip->SetReticleScale(scale);
        else if (pShip != nullptr && name == CQorString(pShip->m_Name.CStr()).LowerCase())
            pShip->SetScale(scale);
    }
    // From here on FindWeaponRow gives -1 and LookUpModelScale gives 1, so scales can be looked up
    // only while LoadParams runs.
    m_pModelTable.reset();
    return loaded ? 1 : 0;
}

// Searches the model table, so the result is a row of mgmodels and not an index for
// GetWeaponParams. The first match wins, without regard to case.
int32_t CMGObjManager::FindWeaponRow(const CQorString& modelName) const
{
    if (m_pModelTable == nullptr || modelName.IsEmpty())
        return -1;
    for (int32_t row = 0; row < m_pModelTable->GetRowCount(); ++row)
    {
        CQorString name;
        if (m_pModelTable->GetCell(row, 0, name) && strcasecmp(name.CStr(), modelName.CStr()) == 0)
            return row;
    }
    return -1;
}

float CMGObjManager::LookUpModelScale(const CQorString& modelName) const
{
    const int32_t row = FindWeaponRow(modelName);
    float scale = 1.0f;
    // The row test comes first: it is negative when no table is open, and the null pointer is then
    // not used.
    if (row < 0 || !m_pModelTable->GetFloatByIndex(row, 1, scale))
        return 1.0f;
    return scale;
}

template <class Params, class ReadRow>
bool CMGObjManager::LoadParamTable(const char* name, Params*& params, int32_t& count, ReadRow&& readRow)
{
    // The old rows go before the new table is read, so a failed load leaves an empty table.
    // Pointers got earlier from the parameter getters are no longer valid after this.
    delete[] params;
    params = nullptr;
    count = 0;
    C2DA table(CResRef(name), 0);
    if (!table.Load2DArray())
        return false;
    const int32_t rowCount = table.GetRowCount();
    if (rowCount <= 0)
        return false;
    // Held by a smart pointer until accepted, so that a refused table is freed on the way out.
    auto rows = std::make_unique<Params[]>(size_t(rowCount));
    bool lastComplete = false;
    for (int32_t r = 0; r < rowCount; ++r)
    {
        Params& row = rows[size_t(r)];
        // Overwritten by every row, so only the last one decides. A short row in the middle is
        // accepted and keeps its defaults past the gap.
        lastComplete = readRow(table, r, row);
        // Looked up after the row is read, since it needs the model name.
        row.m_fModelScale = LookUpModelScale(row.m_sModelName);
    }
    // A table whose last row stops short is taken as cut off, and refused whole.
    if (!lastComplete)
        return false;
    // Ownership passes to the manager's raw pointer, which the destructor or the next load
    // deletes.
    params = rows.release();
    count = rowCount;
    return true;
}

bool CMGObjManager::LoadWeaponParams()
{
    return LoadParamTable("mgweapons", m_pWeaponParams, m_nWeaponCount,
                          [](const C2DA& table, int32_t r, CMGWeaponParams& row)
                          {
                              CQorString model;
                              // The model name is read outside the chain, so a weapon with an
                              // empty model cell still gets the rest of its row.
                              if (table.GetCell(r, 2, model))
                                  row.m_sModelName = model;
                              return ReadWeaponChain(table, r, row);
                          });
}

// The order of the calls is the order of the chain: a row whose first gap is column 14 keeps
// everything up to its points in column 13 and has defaults for the chi cost, name, icon and
// description.
bool CMGObjManager::ReadWeaponChain(const C2DA& table, int32_t r, CMGWeaponParams& row)
{
    MGRowChain chain(table, r);
    CQorString kind;
    if (chain.Text(1, kind))
        row.m_nKind = MGWeaponKind(kind, row.m_bSpread);
    chain.Float(3, row.m_fFireInterval);
    chain.Int(4, row.m_nRepeat);
    chain.Float(5, row.m_fValueA);
    chain.Float(6, row.m_fValueB);
    chain.Float(7, row.m_fSpeed);
    chain.Int(8, row.m_nHitPoints);
    chain.Int(9, row.m_nContactDamage);
    chain.Sound(10, row.m_sFireSound);
    chain.Sound(11, row.m_sDeathSound);
    chain.Text(12, row.m_sImpactModel);
    chain.Int(13, row.m_nPoints);
    chain.Text(14, row.m_sText14);
    // Column 17 is read before 16, so a gap in 17 also loses the name in 16. Column 15 is not
    // read, and a gap there ends nothing.
    chain.Int(17, row.m_nChiCost);
    chain.Int(16, row.m_nNameStrRef);
    CQorString icon;
    if (chain.Text(18, icon))
        row.m_Icon = icon;
    chain.Int(19, row.m_nDescriptionStrRef);
    return chain.IsWhole();
}

bool CMGObjManager::LoadEnemyParams()
{
    return LoadParamTable("mgenemies", m_pEnemyParams, m_nEnemyCount,
                          [](const C2DA& table, int32_t r, CMGEnemyParams& row)
                          { return ReadEnemyChain(table, r, row); });
}

bool CMGObjManager::ReadEnemyChain(const C2DA& table, int32_t r, CMGEnemyParams& row)
{
    MGRowChain chain(table, r);
    // Unlike for weapons, the model name is part of the chain here: a row without one keeps the
    // defaults for every field.
    chain.Text(1, row.m_sModelName);
    chain.Int(2, row.m_nBehaviour);
    chain.Int(3, row.m_nHitPoints);
    chain.Int(4, row.m_nContactDamage);
    chain.Int(5, row.m_nPrimaryWeapon);
    chain.Int(6, row.m_nSecondaryWeapon);
    chain.Sound(7, row.m_sDeathSound);
    chain.Int(8, row.m_nPoints);
    chain.Int(9, row.m_nTallyScore);
    chain.Text(10, row.m_sDeathEffectModel);
    chain.Sound(11, row.m_sLoopingSound);
    CQorString tag;
    // The last cell of the chain, so the table's last row must have some text in it or the whole
    // table is refused. Text that names no tag will do and gives 0.
    if (chain.Text(12, tag))
        row.m_nTag = MGEnemyTag(tag);
    return chain.IsWhole();
}
