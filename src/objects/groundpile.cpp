/*
 * Runs a pile of items lying on the ground: it is filled, spawned into the active area with a
 * model, and then updated until it is picked up or expires. SetContents or
 * SetContentsFromInventory must come before Spawn, since they choose the model name, position and
 * duration that Spawn uses. Once spawned, the pile is in the area's list, and UpdateAll or
 * DeleteAll frees it. The active flag allows pickup, expiry and drifting, while the done flag, set
 * when a closing animation ends or cannot play, marks the pile for deletion.
 */
#include "objects/groundpile.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "objects/worldtimer.h"
#include "world/area.h"

#include <cmath>
#include <cstring>

namespace
{
// Item table columns (by index).
constexpr int32_t kPileItemCategoryColumn = 1;
// For an item of category "powerups" this column holds its row in the power-up table.
constexpr int32_t kItemPowerUpRow = 2;
constexpr int32_t kPileItemIconColumn = 4;
// Statuses that keep a creature from picking a pile up.
constexpr int kStatusTransformed = 72;
// Binding type of a pile's model.
constexpr uint8_t kPileBindingType = 9;
// The movement flags of a drifting pile: it goes where it is pushed, without collision.
constexpr uint32_t kDriftMoveFlags = 0x1F;

const C2DA* RulesTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

void WorldTimeNow(uint32_t& day, uint32_t& ms)
{
    day = ms = 0;
    if (const CWorldTimer* pTimer = GameObjectServices::GetGameTimer())
        pTimer->GetWorldTime(day, ms);
}

// (day, ms) + seconds on the game clock's calendar; unchanged without a clock.
void AddSeconds(uint32_t day, uint32_t ms, float seconds, uint32_t& outDay, uint32_t& outMs)
{
    outDay = day;
    outMs = ms;
    if (const CWorldTimer* pTimer = GameObjectServices::GetGameTimer())
        pTimer->AddWorldTimes(day, ms, uint32_t(pTimer->GetDaysFromSeconds(seconds)),
                              uint32_t(pTimer->GetTimeOfDayFromSeconds(seconds)), outDay, outMs);
}

// 1 later, 0 equal, -1 earlier (the game clock's comparison; equal without a clock).
int32_t CompareTimes(uint32_t day1, uint32_t ms1, uint32_t day2, uint32_t ms2)
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    // With no clock everything compares as equal. In Update a timed pile then counts as expired,
    // since equal is enough there, while drifting does not start, since it needs a strictly later
    // time.
    return pTimer != nullptr ? pTimer->CompareWorldTimes(day1, ms1, day2, ms2) : 0;
}

void OnPileModelEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    // The listener lives on the pile's own model, so it never outlives the pile.
    static_cast<CGroundPile*>(user)->OnModelEvent(event);
}

int32_t CombatDifficulty()
{
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    return pOptions != nullptr ? pOptions->GetCombatDifficulty() : 1;
}
} // namespace

// ---- CMoveDataGroundPile ---------------------------------------------------------------------------------------

CMoveDataGroundPile::CMoveDataGroundPile(CGroundPile* pPile) : CMoveData(nullptr), m_pPile(pPile)
{
    // Without a pile the base's defaults stay in place, and ApplyMove then reports success without
    // moving anything.
    if (pPile == nullptr)
        return;
    m_vPosition = pPile->GetPosition();
    // Target and wished facing begin at the pile's present pose, so the movement comes from the
    // velocity that Update sets.
    m_vTarget = m_vPosition;
    m_vFacing = pPile->m_Positional.GetOrientation();
    m_vWishedFacing = m_vFacing;
    m_fAcceleration = 1000.0f;
    m_fSpinRate = 0.0f;
    m_fRadius = 1.0f;
    m_fHeight = 0.1f;
    m_fMaxSpeed = 40.0f;
    m_nMode = 0;
    m_bValid = 1;
}

int32_t CMoveDataGroundPile::ApplyMove(const Vector& position, const Vector& /*facing*/, const Vector& /*velocity*/)
{
    // Goes through the pile's own SetPosition, which puts it on the ground and takes the model
    // along.
    if (m_pPile != nullptr)
        m_pPile->SetPosition(position);
    return 1;
}

// ---- CGroundPile -----------------------------------------------------------------------------------------------

CGroundPile::CGroundPile() = default;

CGroundPile::~CGroundPile()
{
    delete m_pAnimBase;
    m_pAnimBase = nullptr;
}

Gob* CGroundPile::GetModel() const
{
    return m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// Chooses the model name from the item's icon and, for power-ups, replaces the pile's usage and
// duration settings with those of the power-up table. Other items leave these settings as the
// caller made them.
void CGroundPile::TakeItemSettings(int32_t itemRow)
{
    const C2DA* pItems = RulesTable(ITEM_TABLE_INDEX);
    CQorString icon;
    if (pItems != nullptr && pItems->GetCell(itemRow, kPileItemIconColumn, icon) && !icon.IsEmpty())
        m_sModelName = icon;
    else
        m_sModelName = kTestIcon;
    CQorString category;
    if (pItems == nullptr || !pItems->GetCell(itemRow, kPileItemCategoryColumn, category) ||
        category != "powerups")
        return;
    const int32_t powerUp = pItems->GetIntOrZero(itemRow, kItemPowerUpRow);
    const C2DA* pPowerUps = RulesTable(kPowerUpTable);
    if (pPowerUps == nullptr)
        return;
    // Missing cells read as the accessors' defaults.
    int32_t value = 0;
    pPowerUps->GetInt(powerUp, "UseableByNPC", value);
    m_bUseableByNPC = value;
    float range = 0.0f;
    pPowerUps->GetFloat(powerUp, "GravityRange", range);
    m_fGravityRange = range;
    // Cleared before each read, so that a missing cell cannot take over the number of the column
    // read before it.
    value = 0;
    pPowerUps->GetInt(powerUp, "CanUseTransformed", value);
    m_bCanUseTransformed = value;
    value = 0;
    pPowerUps->GetInt(powerUp, "DurationType", value);
    m_nDurationType = uint8_t(value);
    value = 0;
    pPowerUps->GetInt(powerUp, "Duration", value);
    m_nDuration = value;
    value = 0;
    pPowerUps->GetInt(powerUp, "CombatOnly", value);
    m_bCombatOnly = value;
}

int CGroundPile::SetContents(int32_t itemRow, int32_t count, const Vector& position, const Vector& orientation,
                             uint8_t durationType, int32_t duration)
{
    // Stored before TakeItemSettings runs, because a power-up's own duration has to win over the
    // one passed in.
    m_nDuration = duration;
    m_nDurationType = durationType;
    // A row outside the range adds no item, but the pile still gets a model name and a position.
    if (itemRow >= 0 && itemRow < ITEM_ID_NONE)
        m_Inventory.AddItem(uint16_t(itemRow), count, 1);
    TakeItemSettings(itemRow);
    m_Positional.SetPosition(position);
    m_Positional.SetOrientationVector(orientation);
    return 1;
}

int CGroundPile::SetContentsFromInventory(CGameObject_Inventory* pSource, const Vector& position,
                                          const Vector& orientation)
{
    // Starts as a pile that does not expire and is not tied to combat. This comes before
    // TakeItemSettings, which may change it when the only item is a power-up.
    m_nDurationType = 0;
    m_nDuration = -1;
    m_bUseableByNPC = 0;
    m_bCombatOnly = 0;
    if (pSource != nullptr)
        pSource->MoveAllInto(&m_Inventory);
    // Counted after the move, so stacks the pile already had are included. A single stack shows
    // its own item's icon model; two or more share the general one.
    if (m_Inventory.GetCount() < 2)
    {
        const CInventoryItem* pFirst = m_Inventory.GetItemAt(0);
        TakeItemSettings(pFirst != nullptr ? int32_t(pFirst->m_nItemId) : -1);
    }
    else
        m_sModelName = kTestIcon;
    m_Positional.SetPosition(position);
    m_Positional.SetOrientationVector(orientation);
    return 1;
}

int CGroundPile::LoadModel(const CQorString& modelName, uint8_t slot)
{
    // Any earlier model goes first, so the pile can be loaded again without a leak. An empty name
    // still returns 1, though no model has been loaded.
    delete m_pAnimBase;
    m_pAnimBase = new CAnimBase;
    m_pAnimBase->SetType(kPileBindingType);
    if (modelName.IsEmpty())
        return 1;
    return m_pAnimBase->LoadModel(CResRef(modelName.CStr()), slot);
}

bool CGroundPile::PlayOnModel(const char* name, int32_t flags)
{
    Gob* pModel = GetModel();
    return pModel != nullptr && pModel->PlayAnimation(name, 1.0f, flags, 0.0f, -1.0f, nullptr) != 0;
}

void CGroundPile::PlayClosing(const char* name)
{
    // A model without the animation (it would play its "default" in its place) never sends the end event,
    // and the pile would stay forever.
    const CAnimChannels* pChannels = m_pAnimBase != nullptr ? m_pAnimBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
    // A negative length means the model lacks the animation. Marking the pile done lets the next
    // UpdateAll free it; in the normal case OnModelEvent sets the same flag when the animation
    // ends.
    if (pChannels == nullptr || pChannels->GetLength(name) < 0.0f || !PlayOnModel(name, kAnimPlayOnce))
        m_bDone = 1;
}

int CGroundPile::Spawn()
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    // Without an area the pile would join no list and nobody would ever free it: its owner deletes it.
    if (pArea == nullptr)
        return 0;
    LoadModel(m_sModelName, CANIMBASE_CREATURE_BODY);
    // The model itself is tested and not LoadModel's result, which is 1 for an empty name too.
    Gob* pModel = GetModel();
    if (pModel == nullptr)
    {
        QOR_ASSERT("No model for this ground pile. Missing resource?");
        // Nothing to show or pick up: the pile stays out of every list and its owner deletes it.
        return 0;
    }
    m_pAnimBase->SetScene(pArea->GetProviderScene());
    // SetContents stored the position before there was a model. Setting it again puts the pile on
    // the active area's ground and passes the result to the model.
    SetPosition(m_Positional.GetPosition());
    m_pAnimBase->SetDirection(m_Positional.GetOrientation());
    PlayOnModel("appear", kAnimPlayOnce);
    // Queued, so it follows the "appear" animation instead of cutting it off.
    PlayOnModel("default", kAnimPlayQueued);
    // From here on the area's list is responsible for the pile, so the code that spawned it must
    // not delete it.
    pArea->m_aGroundPiles.Add(this);
    WorldTimeNow(m_nSpawnDay, m_nSpawnTime);
    // Type 1 is a pile with a time limit in seconds: a duration of 30 expires 30 seconds after the
    // spawn time on the game clock.
    if (m_nDurationType == 1)
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        AddSeconds(m_nSpawnDay, m_nSpawnTime, float(m_nDuration), day, ms);
        m_nExpireDay = int32_t(day);
        m_nExpireTime = int32_t(ms);
    }
    else
    {
        // -1 in both fields marks a pile without an expiry time; Update tests for exactly this
        // pair.
        m_nExpireDay = -1;
        m_nExpireTime = -1;
    }
    // The delay is kept in milliseconds and AddSeconds takes seconds. Update applies this time to
    // the drift towards the player and not to a pickup by touch.
    AddSeconds(m_nSpawnDay, m_nSpawnTime, float(kPickupDelayMs) / 1000.0f, m_nPickupDay, m_nPickupTime);
    m_bActive = 1;
    pModel->AddAnimationEvent(&OnPileModelEvent, "donepickedup", this, 10, 1);
    pModel->AddAnimationEvent(&OnPileModelEvent, "donedisappear", this, 10, 1);
    return 1;
}

void CGroundPile::OnModelEvent(const char* name)
{
    // Just sets a flag, because the event comes from the pile's own model and deleting the pile
    // here would destroy that model during its callback.
    if (name != nullptr && (std::strcmp(name, "donepickedup") == 0 || std::strcmp(name, "donedisappear") == 0))
        m_bDone = 1;
}

void CGroundPile::Update()
{
    // UpdateAll removes done piles before it calls Update, so this branch serves a direct call.
    // After the delete no member may be touched, hence the immediate return.
    if (m_bDone != 0)
    {
        if (CArea* pArea = GameObjectServices::GetActiveArea())
            pArea->m_aGroundPiles.Remove(this);
        delete this;
        return;
    }
    uint32_t day = 0;
    uint32_t ms = 0;
    WorldTimeNow(day, ms);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (m_bActive != 0)
    {
        const bool expired = !(m_nExpireDay == -1 && m_nExpireTime == -1) &&
                             CompareTimes(day, ms, uint32_t(m_nExpireDay), uint32_t(m_nExpireTime)) >= 0;
        // A missing player counts as the end of combat, so a combat-only pile closes then as well.
        const bool combatOver = m_bCombatOnly != 0 && (pPlayer == nullptr || pPlayer->m_bInCombat == 0);
        if (expired || combatOver)
        {
            // Cleared so that later updates skip this block; otherwise the closing animation would
            // start again on every update.
            m_bActive = 0;
            PlayClosing("disappear");
            return;
        }
    }
    // Expiry is handled above this test, so piles still run out while there is no player.
    if (pPlayer == nullptr || !pPlayer->HasPositional())
        return;
    const Vector toPlayer = pPlayer->GetPosition() - GetPosition();
    const float distance = std::sqrt(Vector::LengthSquared(toPlayer));
    // A successful pickup clears the active flag, which also stops the drift below. If PickUp
    // refuses, the pile stays active and is tried again on the next update.
    if (m_bActive != 0 && pPlayer->GetPersonalRadius() > distance)
        PickUp(pPlayer);
    const int32_t difficulty = CombatDifficulty();
    // Difficulty shrinks the pull: with a gravity range of 6 it reaches 6 units at difficulty 0
    // and 3 at difficulty 1, and from 2 upwards there is none.
    if (difficulty < 2 && distance < m_fGravityRange / float(difficulty + 1) && m_bActive != 0 &&
        CompareTimes(day, ms, m_nPickupDay, m_nPickupTime) > 0)
    {
        const float length = float(FastSqrt(double(Vector::LengthSquared(toPlayer))));
        // At zero distance there is no direction to move in, and the division below would be by
        // zero.
        if (!(length > 0.0f))
            return;
        CMoveDataGroundPile data(this);
        data.m_pArea = pPlayer->GetArea();
        data.m_fDt = CCreature::GetFrameSeconds();
        data.m_nFlags = kDriftMoveFlags;
        // The factor gives a velocity towards the player of size 10 minus the distance, so the
        // pile speeds up as it gets nearer: 2 units away it is 8, 4 units away it is 6.
        data.SetWishedVelocity(toPlayer * ((10.0f - length) / length));
        CMover::Move(data);
    }
}

void CGroundPile::PickUp(CCreature* pCreature)
{
    // Refusing leaves the pile active with its contents untouched, so it can still be collected
    // once the status has passed.
    if (pCreature == nullptr || pCreature->HasStatus(CCreature::kStatusDead) ||
        pCreature->HasStatus(CCreature::kStatusDying) ||
        (pCreature->HasStatus(kStatusTransformed) && m_bCanUseTransformed == 0))
        return;
    m_bActive = 0;
    // At most this marks the pile as done; it does not delete it, so the inventory can still be
    // read below.
    PlayClosing("pickedup");
    for (int32_t i = 0; i < m_Inventory.GetCount(); i++)
    {
        const CInventoryItem* pItem = m_Inventory.GetItemAt(i);
        pCreature->AcquireItem(int32_t(pItem->m_nItemId), int32_t(pItem->m_nCount), 0);
    }
    // The pile lives on until its animation ends, so it is emptied now and cannot hand out the
    // items a second time.
    m_Inventory.ClearStacks();
}

void CGroundPile::AddToScene()
{
    m_bActive = 1;
    if (m_pAnimBase != nullptr)
    {
        CArea* pArea = GameObjectServices::GetActiveArea();
        m_pAnimBase->SetScene(pArea != nullptr ? pArea->GetProviderScene() : nullptr);
    }
}

void CGroundPile::RemoveFromScene()
{
    // A hidden pile is neither picked up nor expired. Its expiry time is not moved, so a pile
    // whose time ran out while hidden disappears on the first update after it is shown.
    m_bActive = 0;
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetScene(nullptr);
}

void CGroundPile::SetPosition(const Vector& position)
{
    m_Positional.SetPositionOnGround(position, GameObjectServices::GetActiveArea());
    // The model gets the position after it was put on the ground, not the one passed in, so what
    // is seen agrees with what Update measures.
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetPosition(m_Positional.GetPosition());
}

void CGroundPile::UpdateAll(CQorArrayList<CGroundPile*>& piles)
{
    // The index advances only while the entry is still the same pile, because a removal moves the
    // next one into its place: if entry 1 of three goes, the former entry 2 is handled next at
    // index 1. After Update the pointer is compared but not followed, as the pile may be gone.
    for (int32_t i = 0; i < piles.GetCount();)
    {
        CGroundPile* pPile = piles[i];
        if (pPile->m_bDone != 0)
        {
            // The list's own entry goes, whichever area holds it.
            piles.RemoveAt(i);
            // Deleted after its entry has left the list, so the list does not hold a pointer to a
            // freed pile.
            delete pPile;
            continue;
        }
        pPile->Update();
        // A pile may pick itself up into deletion only on a later update; the entry is still this pile.
        if (i < piles.GetCount() && piles[i] == pPile)
            i++;
    }
}

void CGroundPile::ShowAll(CQorArrayList<CGroundPile*>& piles, int32_t show)
{
    for (CGroundPile* pPile : piles)
    {
        if (show != 0)
            pPile->AddToScene();
        else
            pPile->RemoveFromScene();
    }
}

void CGroundPile::DeleteAll(CQorArrayList<CGroundPile*>& piles)
{
    for (CGroundPile* pPile : piles)
        delete pPile;
    // Emptied right after the deletions, so that no later pass over the list meets a deleted pile.
    piles.SetSize(0);
}
