/*
 * Finds a way over the hex grid with an A* search, after trying the straight line to the goal.
 * StartSearch puts the start node into a request; Search then stamps creatures and combat areas
 * into the grid, expands cells and leaves the smoothed path in the request. Nodes come from one
 * fixed pool, and during a search they belong to an index with an entry per cell, whose open cells
 * are also chained in buckets by F(). Stamps change the grid's own cost bytes and mask, so their
 * old values are kept in m_aFootprints until ClearFootprints puts them back. Search refuses a
 * request that StartSearch did not accept.
 */
#include "world/pathfinder.h"

#include "base/qordebug.h"
#include "creatures/creature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "world/area.h"
#include "world/hexgrid.h"
#include "world/trigger.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
// AI action numbers during which a creature is not stamped: it is on its way somewhere else.
constexpr int32_t kActionMoveToPoint = 5;
constexpr int32_t kActionJumpToPoint = 1;
// Tested for the player alone; another creature with this action is still stamped.
constexpr int32_t kActionDrive = 28;
// A bit of the creature's GetFlags(); when it is set, the creature leaves no stamp.
constexpr uint32_t kFlagNoFootprint = 0x40;

// An object without AI gives -1, which equals none of the action numbers above, so it is treated
// as standing in the way.
int32_t CurrentAction(CGameObject* object)
{
    CGameObject_AI* ai = object->GetAI();
    return ai != nullptr ? ai->GetCurrentAction() : -1;
}

// Stops at 65535: 65500 + 100 would wrap to 64 and make a very expensive route look cheap.
uint16_t SaturatedAdd(uint16_t a, uint32_t b)
{
    const uint32_t sum = uint32_t(a) + b;
    return sum > 0xFFFFu ? uint16_t(0xFFFF) : uint16_t(sum);
}

// Without an active area the point keeps the height it came with.
float GroundHeight(const Vector& point)
{
    CArea* area = GameObjectServices::GetActiveArea();
    return area != nullptr ? area->GetHeightAtPoint(point.x, point.y, point.z, 0, 0) : point.z;
}
} // namespace

// ---- Lists and pool --------------------------------------------------------------------------------------------

void CPathNodeList::Insert(CPathNode* node)
{
    ++m_nCount;
    const uint16_t f = node->F();
    CPathNode** link = &m_pHead;
    // The walk stops at the first node that is not lower, so a new node goes in front of its
    // equals: 7 put into 5, 7, 9 lands before the old 7.
    while (*link != nullptr && (*link)->F() < f)
        link = &(*link)->m_pNext;
    node->m_pNext = *link;
    *link = node;
}

CPathNode* CPathNodeList::RemoveByCell(uint32_t cell)
{
    // `link` points at the pointer that leads to the node, so the head needs no case of its own.
    // The node is only unlinked; giving it back to the pool is up to the caller.
    for (CPathNode** link = &m_pHead; *link != nullptr; link = &(*link)->m_pNext)
    {
        if ((*link)->m_nCell == cell)
        {
            CPathNode* node = *link;
            *link = node->m_pNext;
            node->m_pNext = nullptr;
            --m_nCount;
            return node;
        }
    }
    return nullptr;
}

CPathNode* CPathNodeList::FindByCell(uint32_t cell) const
{
    for (CPathNode* node = m_pHead; node != nullptr; node = node->m_pNext)
    {
        if (node->m_nCell == cell)
            return node;
    }
    return nullptr;
}

CPathNode* CPathNodeList::PopHead()
{
    CPathNode* node = m_pHead;
    if (node == nullptr)
        return nullptr;
    m_pHead = node->m_pNext;
    node->m_pNext = nullptr;
    --m_nCount;
    return node;
}

// Ignores the order Insert keeps. Search uses it to turn the chain of parents, which runs from the
// end to the start, into a path that begins at the start.
void CPathNodeList::PushFront(CPathNode* node)
{
    node->m_pNext = m_pHead;
    m_pHead = node;
    ++m_nCount;
}

// Only raw storage is taken here; Acquire constructs a node when its slot is first used. A
// capacity of zero or less gives a pool whose Acquire returns null.
CPathNodePool::CPathNodePool(int32_t capacity)
    : m_pNodes(capacity > 0 ? std::allocator<CPathNode>().allocate(size_t(capacity)) : nullptr),
      m_nCapacity(capacity > 0 ? capacity : 0)
{
}

CPathNodePool::~CPathNodePool()
{
    // Nodes are trivially destructible: only the storage is given back.
    static_assert(std::is_trivially_destructible_v<CPathNode>);
    if (m_pNodes != nullptr)
        std::allocator<CPathNode>().deallocate(m_pNodes, size_t(m_nCapacity));
}

CPathNode* CPathNodePool::Acquire()
{
    // Returned nodes are used again before untouched slots. Such a node still has its old m_nG and
    // m_nH, so the caller must set both.
    CPathNode* node = m_pFree;
    if (node != nullptr)
        m_pFree = node->m_pNext;
    else if (m_nTouched < m_nCapacity)
        node = ::new (static_cast<void*>(m_pNodes + m_nTouched++)) CPathNode();
    else
        return nullptr;
    node->m_pNext = nullptr;
    ++m_nInUse;
    return node;
}

void CPathNodePool::Release(CPathNode* node)
{
    if (node == nullptr)
        return;
    // The node must already be out of its list, because m_pNext now links the free list. Releasing
    // the same node twice in a row would make that list point back to itself.
    node->m_pParent = nullptr;
    node->m_nCell = CGrid::kNoCell;
    node->m_pNext = m_pFree;
    m_pFree = node;
    --m_nInUse;
}

// ---- Requests ------------------------------------------------------------------------------------------------------

void CPathRequest::SetNonSearchDestination(Vector& point)
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    CPathFinder* finder = campaign != nullptr ? campaign->GetPathFinder() : nullptr;
    const CGrid* grid = finder != nullptr ? finder->GetGrid() : nullptr;
    // Without clamping, a point beside the grid is refused, and both the request and the point
    // stay as they were.
    if (grid == nullptr || grid->GetCellAtPosition(point.x, point.y, false) == CGrid::kNoCell)
    {
        QOR_WARNING("Trying to set an invalid NonSearch Destination.");
        return;
    }
    // Drops nodes and path of an earlier search; the goal point is not touched by the reset and is
    // set afterwards.
    finder->ResetRequest(*this);
    point.z = GroundHeight(point);
    m_vGoalPoint = point;
}

// All buckets start empty: no top cell and no bit set. The index by cell gets its size in Search,
// when the grid is known.
CPathFinder::CPathFinder()
    : m_Pool(kNodePoolSize), m_aBucketTop(kOpenBuckets, CGrid::kNoCell), m_aBucketBits(kOpenBuckets / 64, 0)
{
}

void CPathFinder::ReleaseList(CPathNodeList& list)
{
    // PopHead unlinks the node before Release uses its link for the free list.
    while (CPathNode* node = list.PopHead())
        m_Pool.Release(node);
}

void CPathFinder::ResetRequest(CPathRequest& request)
{
    ReleaseList(request.m_Open);
    ReleaseList(request.m_Closed);
    ReleaseList(request.m_Path);
    // Negative limits mean no limit: Search sets no deadline for a budget below zero, and no count
    // of used nodes equals -1. Cells, goal point, target and mover are kept, so StartSearch must
    // set its limits after this call.
    request.m_nNodeLimit = -1;
    request.m_nTimeBudget = -1;
    request.m_bSearchStarted = 0;
    request.m_bFound = 0;
    request.m_bPossible = 1;
}

// Unlike ResetRequest, this keeps the path and the result flags.
void CPathFinder::ReturnSearchNodes(CPathRequest& request)
{
    ReleaseList(request.m_Open);
    ReleaseList(request.m_Closed);
}

// ---- Footprints --------------------------------------------------------------------------------------------------

void CPathFinder::StampFootprint(uint32_t cell, uint8_t centreValue, uint8_t ringValue)
{
    if (m_pGrid == nullptr || !m_pGrid->IsCell(cell))
        return;
    // Step -1 is the centre cell, 0 to 5 are its neighbours.
    for (int32_t i = -1; i < 6; ++i)
    {
        const uint32_t target = i < 0 ? cell : m_pGrid->GetNeighbour(cell, i);
        if (target == CGrid::kNoCell)
            continue;
        const uint8_t old = m_pGrid->GetCellByte(target);
        // Blocked cells and the player's marker stay as they are and are not listed, so a later
        // creature cannot overwrite the player's cell.
        if (old >= CGrid::kCostPlayer)
            continue;
        // The list only grows when StartSearch did not reserve enough: a bounds-checked append.
        m_aFootprints.push_back({target, old});
        uint8_t value = 0;
        if (i < 0 && centreValue == CGrid::kCostPlayer)
            value = CGrid::kCostPlayer;
        else
        {
            // Stamps add up, in 32 bits so that 200 + 100 gives 300 and is cut to 252 instead of
            // wrapping to 44. The cap keeps a crowded cell passable and below the special values.
            const uint32_t sum = uint32_t(old) + (i < 0 ? centreValue : ringValue);
            value = uint8_t(sum > CGrid::kCostHighest ? CGrid::kCostHighest : sum);
        }
        m_pGrid->SetCellByte(target, value);
    }
}

void CPathFinder::SetGrid(CGrid* grid)
{
    m_pGrid = grid;
    // The saved costs refer to cells of the former grid and must not be written into the new one;
    // stamps still in the former grid are not taken back here.
    m_aFootprints.clear();
}

void CPathFinder::ClearFootprints()
{
    if (m_pGrid != nullptr)
    {
        m_pGrid->FillDynamicMask(0);
        // Backwards, because overlapping stamps list a cell more than once. A cell of cost 1
        // stamped twice with 10 is saved as 1, then as 11; undoing 11 first and 1 last gives the
        // original cost.
        for (size_t i = m_aFootprints.size(); i-- > 0;)
            m_pGrid->SetCellByte(m_aFootprints[i].m_nCell, m_aFootprints[i].m_nSavedCost);
    }
    m_aFootprints.clear();
}

void CPathFinder::StampObstacles(CPathRequest& request)
{
    // Stamps of an earlier search go first, otherwise they would be saved as original costs. This
    // also empties the mask, so it has to come before StampCombatAreas.
    ClearFootprints();
    if (m_pGrid == nullptr)
        return;
    CGameObject* mover = request.m_pMover;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    CPlayerCreature* player = campaign != nullptr ? campaign->GetPlayerCreature() : nullptr;
    // The player is no obstacle to itself, and a target is left unstamped so that its own
    // footprint does not make the goal expensive or mark it.
    if (player != nullptr && (mover == nullptr || mover->AsPlayerCreature() == nullptr) &&
        player->GetObjectId() != request.m_nTargetId && player->HasPositional())
    {
        const int32_t action = CurrentAction(player);
        if (action != kActionMoveToPoint && action != kActionJumpToPoint && action != kActionDrive)
        {
            const Vector p = player->GetPosition();
            StampFootprint(m_pGrid->GetCellAtPosition(p.x, p.y, false), kPlayerCentre, kPlayerRing);
        }
    }
    if (CObjectStorage* storage = GameObjectServices::GetObjectStorage())
    {
        uint32_t cursor = 0;
        for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypeCreature, cursor); object != nullptr;
             object = storage->GetNextObjectOfType(kObjectTypeCreature, cursor))
        {
            CCreature* creature = object->AsCreature();
            if (creature == nullptr)
                continue;
            if (creature->AsPlayerCreature() != nullptr)
            {
                QOR_ASSERT("Why is the player on the creature list?");
                continue;
            }
            const int32_t action = CurrentAction(creature);
            // Left out are the mover, the target, creatures that are inactive, dead or dying,
            // those being moved elsewhere, and those without a position.
            if (creature == mover || creature->GetObjectId() == request.m_nTargetId || !creature->IsActive() ||
                creature->HasStatus(CCreature::kStatusDead) || creature->HasStatus(CCreature::kStatusDying) ||
                action == kActionMoveToPoint || action == kActionJumpToPoint ||
                (creature->GetFlags() & kFlagNoFootprint) != 0 || !creature->HasPositional())
                continue;
            const Vector p = creature->GetPosition();
            StampFootprint(m_pGrid->GetCellAtPosition(p.x, p.y, false), kCreatureCentre, kCreatureRing);
        }
    }
    if (CCreature* creature = mover != nullptr ? mover->AsCreature() : nullptr)
        StampCombatAreas(*creature);
    // The mover can always leave the cell it stands in.
    m_pGrid->SetMasked(request.m_nStartCell, false);
}

// Works in one of two ways. A mover in combat inside areas that hold it finds the whole grid
// blocked except the cells inside all of them; otherwise the cells of areas that forbid entering
// are blocked. The first case returns early, so the entry rules are then not looked at. Changes go
// to the mask, not to the cost bytes.
void CPathFinder::StampCombatAreas(CCreature& mover)
{
    // The cells from the one at the box's near corner to the one at its far corner, row by row; a box
    // with a corner off the grid (unclamped) or a far corner below or left of the near one walks nothing.
    auto walkBox = [this](float minX, float minY, float maxX, float maxY, bool clamp, auto&& visit) {
        const uint32_t nearCell = m_pGrid->GetCellAtPosition(minX - 0.1f, minY, clamp);
        const uint32_t farCell = m_pGrid->GetCellAtPosition(maxX + 0.1f, maxY, clamp);
        if (!m_pGrid->IsCell(nearCell) || !m_pGrid->IsCell(farCell))
            return;
        // The box is walked by row and column, not from index to index: with 10 columns, cells 23
        // and 45 give 23 to 25, 33 to 35 and 43 to 45.
        const uint32_t columns = uint32_t(m_pGrid->GetColumns());
        for (uint32_t row = nearCell / columns; row <= farCell / columns; ++row)
        {
            for (uint32_t column = nearCell % columns; column <= farCell % columns; ++column)
                visit(row * columns + column);
        }
    };

    // The triggers the mover stands in (creatures keep no list of their own yet): those whose combat
    // area is on and keeps its participants in.
    std::vector<CTrigger*> holding;
    CTriggerIdList standing;
    if (mover.HasPositional())
        GetTriggersAtPoint(mover.GetPosition(), &standing, true);
    for (uint32_t id : standing)
    {
        CGameObject* object = GameObjectServices::FindObject(id);
        // An id that no longer leads to an object, or leads to something other than a trigger, is
        // passed over.
        CTrigger* trigger = object != nullptr ? object->AsTrigger() : nullptr;
        const CTriggerCombatArea* area = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
        if (area != nullptr && area->IsOn() && !area->IsLeaveAllowed())
            holding.push_back(trigger);
    }

    if (mover.m_bInCombat != 0 && !holding.empty())
    {
        m_pGrid->FillDynamicMask(0xFF);
        // Starting from the widest range, each outline narrows the box to what they share: x
        // ranges 0..20 and 10..30 leave 10..20.
        float minX = -FLT_MAX, minY = -FLT_MAX, maxX = FLT_MAX, maxY = FLT_MAX;
        for (CTrigger* trigger : holding)
        {
            const CPolygon& outline = trigger->GetGeometry();
            minX = std::max(minX, outline.GetMinX());
            minY = std::max(minY, outline.GetMinY());
            maxX = std::min(maxX, outline.GetMaxX());
            maxY = std::min(maxY, outline.GetMaxY());
        }
        // Clamped, because an area may reach beyond the grid and its part on the grid must still
        // be opened.
        walkBox(minX, minY, maxX, maxY, true, [&](uint32_t cell) {
            const Vector centre = m_pGrid->GetCellCenter(cell);
            for (CTrigger* trigger : holding)
            {
                // One holding trigger that is inactive or does not contain the centre is enough to
                // keep the cell blocked.
                if (!trigger->IsActive() || !trigger->GetGeometry().ContainsPoint(centre))
                    return;
            }
            m_pGrid->SetMasked(cell, false);
        });
        return;
    }

    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    if (storage == nullptr)
        return;
    uint32_t cursor = 0;
    for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypeTrigger, cursor); object != nullptr;
         object = storage->GetNextObjectOfType(kObjectTypeTrigger, cursor))
    {
        CTrigger* trigger = object->AsTrigger();
        const CTriggerCombatArea* area = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
        if (area == nullptr || area->IsEnterAllowed() || !trigger->IsActive())
            continue;
        const CPolygon& outline = trigger->GetGeometry();
        walkBox(outline.GetMinX(), outline.GetMinY(), outline.GetMaxX(), outline.GetMaxY(), false,
                [&](uint32_t cell) {
                    // The cell's centre decides; a cell that the outline merely grazes stays open.
                    if (outline.ContainsPoint(m_pGrid->GetCellCenter(cell)))
                        m_pGrid->SetMasked(cell, true);
                });
    }
}

// ---- Searching -----------------------------------------------------------------------------------------------------

int CPathFinder::StartSearch(uint32_t startCell, uint32_t goalCell, Vector& goalPoint, uint32_t targetId,
                             CPathRequest& request, int32_t nodeLimit, int32_t timeBudget)
{
    // Both resets come before the fields are set, since ResetRequest would overwrite the limits.
    // If the start is refused, m_bSearchStarted stays 0 and Search answers with kNoPath.
    ClearFootprints();
    ResetRequest(request);
    request.m_nNodeLimit = nodeLimit;
    request.m_nStartCell = startCell;
    request.m_nGoalCell = goalCell;
    request.m_nTimeBudget = timeBudget;
    request.m_bFound = 0;
    request.m_bPossible = 1;
    // A cell outside the grid would be read by every later step: it fails here like no cell at all.
    if (m_pGrid == nullptr || !m_pGrid->IsCell(startCell) || !m_pGrid->IsCell(goalCell))
        return 0;
    CPathNode* start = m_Pool.Acquire();
    if (start == nullptr)
        return 0;
    // Cost and estimate must be set before Insert, which sorts by F(). The parent stays null,
    // which later ends the walk back along the path.
    start->m_nG = 0;
    start->m_nH = uint16_t(m_pGrid->GetDistanceEstimate(startCell, goalCell));
    start->m_nCell = startCell;
    request.m_Open.Insert(start);
    request.m_bSearchStarted = 1;
    // The height is written into the caller's point too, as it is passed by reference.
    goalPoint.z = GroundHeight(goalPoint);
    request.m_vGoalPoint = goalPoint;
    request.m_nTargetId = targetId;
    // Room for every creature's seven stamps and the player's, so that no search allocates.
    if (CObjectStorage* storage = GameObjectServices::GetObjectStorage())
        m_aFootprints.reserve(size_t(7) * (storage->GetSlotCount(kObjectTypeCreature) + 1));
    return 1;
}

void CPathFinder::IndexCell(uint32_t cell, CPathNode* node, uint8_t list)
{
    CCellEntry& entry = m_aCells[cell];
    // Each cell is listed once, however often its list changes, so ReleaseSearchNodes can reset
    // the touched cells without going over the whole grid.
    if (entry.m_bIndexed == 0)
    {
        entry.m_bIndexed = 1;
        m_aIndexedCells.push_back(cell);
    }
    entry.m_nList = list;
    entry.m_pNode = list != kInNoList ? node : nullptr;
}

// Chains an open cell into the bucket of its F(). The chain runs through the cell entries, and
// m_nG and m_nH must be final before the call.
void CPathFinder::OpenPush(CPathNode* node, bool onTop)
{
    const uint32_t cell = node->m_nCell;
    IndexCell(cell, node, kInOpen);
    CCellEntry& entry = m_aCells[cell];
    const uint16_t bucket = node->F();
    // The bucket is remembered because Search lowers a node's cost before it calls OpenRemove; F()
    // would then name another bucket than the one the cell is in.
    entry.m_nBucket = bucket;
    uint32_t& top = m_aBucketTop[bucket];
    if (onTop || top == CGrid::kNoCell)
    {
        entry.m_nAbove = CGrid::kNoCell;
        entry.m_nBelow = top;
        if (top != CGrid::kNoCell)
            m_aCells[top].m_nAbove = cell;
        top = cell;
    }
    else
    {
        // Appending walks the whole chain. Search uses it only to take over the request's open
        // list, whose order has to be kept.
        uint32_t bottom = top;
        while (m_aCells[bottom].m_nBelow != CGrid::kNoCell)
            bottom = m_aCells[bottom].m_nBelow;
        m_aCells[bottom].m_nBelow = cell;
        entry.m_nAbove = bottom;
        entry.m_nBelow = CGrid::kNoCell;
    }
    // One bit per bucket, 64 to a word: bucket 130 is bit 2 of word 2.
    m_aBucketBits[bucket / 64] |= uint64_t(1) << (bucket % 64);
    if (bucket < m_nLowestBucket)
        m_nLowestBucket = bucket;
}

// Unlinks the cell from its bucket and leaves m_nList and m_pNode alone, so the caller has to put
// the cell into another list or into none.
void CPathFinder::OpenRemove(uint32_t cell)
{
    CCellEntry& entry = m_aCells[cell];
    if (entry.m_nAbove != CGrid::kNoCell)
        m_aCells[entry.m_nAbove].m_nBelow = entry.m_nBelow;
    else
        m_aBucketTop[entry.m_nBucket] = entry.m_nBelow;
    if (entry.m_nBelow != CGrid::kNoCell)
        m_aCells[entry.m_nBelow].m_nAbove = entry.m_nAbove;
    // A bit left set for an empty bucket would make OpenPopFront look up kNoCell as a cell.
    if (m_aBucketTop[entry.m_nBucket] == CGrid::kNoCell)
        m_aBucketBits[entry.m_nBucket / 64] &= ~(uint64_t(1) << (entry.m_nBucket % 64));
    entry.m_nAbove = entry.m_nBelow = CGrid::kNoCell;
}

CPathNode* CPathFinder::OpenPopFront()
{
    // The lowest non-empty bucket at or above the lowest one used so far.
    for (uint32_t word = m_nLowestBucket / 64; word < kOpenBuckets / 64; ++word)
    {
        uint64_t bits = m_aBucketBits[word];
        // In the first word the buckets below the lowest one are masked out: for bucket 70 these
        // are the bits below 6 of word 1.
        if (word == m_nLowestBucket / 64)
            bits &= ~uint64_t(0) << (m_nLowestBucket % 64);
        if (bits == 0)
            continue;
        const uint32_t bucket = word * 64 + uint32_t(std::countr_zero(bits));
        m_nLowestBucket = bucket;
        // The top is the newest cell, so among equal F() the search follows its latest step first.
        const uint32_t cell = m_aBucketTop[bucket];
        CPathNode* node = m_aCells[cell].m_pNode;
        OpenRemove(cell);
        return node;
    }
    // The next call then ends at once, until OpenPush lowers the value again.
    m_nLowestBucket = kOpenBuckets;
    return nullptr;
}

void CPathFinder::ReleaseSearchNodes()
{
    for (uint32_t cell : m_aIndexedCells)
    {
        CCellEntry& entry = m_aCells[cell];
        // Open cells need no proper unlinking: every one of them is indexed, so whole buckets and
        // bit words can be cleared.
        if (entry.m_nList == kInOpen)
        {
            m_aBucketTop[entry.m_nBucket] = CGrid::kNoCell;
            m_aBucketBits[entry.m_nBucket / 64] = 0;
        }
        // Nodes handed over to the path are marked kInNoList and survive this.
        if (entry.m_nList != kInNoList)
            m_Pool.Release(entry.m_pNode);
        entry = CCellEntry();
    }
    m_aIndexedCells.clear();
    m_nLowestBucket = kOpenBuckets;
}

uint8_t CPathFinder::Search(CPathRequest& request)
{
    m_nLastExpansions = 0;
    if (m_pGrid == nullptr || request.m_bSearchStarted == 0)
    {
        ClearFootprints();
        ResetRequest(request);
        return kNoPath;
    }
    const bool hasDeadline = request.m_nTimeBudget >= 0;
    // The budget counts milliseconds: 5 adds 5000 to the microsecond clock.
    const uint64_t deadline =
        hasDeadline ? GameObjectServices::Microseconds() + 1000u * uint64_t(request.m_nTimeBudget) : 0;
    uint8_t result = kFound;
    CPathNode* last = nullptr;

    // A creature a cutscene places without walking goes straight to its goal: no path, no stamps.
    CCreature* moverCreature = request.m_pMover != nullptr ? request.m_pMover->AsCreature() : nullptr;
    if (moverCreature != nullptr && moverCreature->GetCutsceneWalkFlag() == 0)
    {
        request.m_bFound = 1;
        ReturnSearchNodes(request);
        return kFound;
    }

    StampObstacles(request);
    // Read after the stamping, since a combat area may just have masked the goal. A blocked goal
    // skips the line test and the whole search.
    const uint8_t goalCost = m_pGrid->GetCellCost(request.m_nGoalCell);
    if (goalCost == CGrid::kCostSearchBlocked || goalCost == CGrid::kCostBlocked)
        request.m_bPossible = 0;
    else
    {
        CGameObject* mover = request.m_pMover;
        // The line begins where the mover really stands, which need not be the centre of its cell.
        const Vector from = mover != nullptr && mover->HasPositional() ? mover->GetPosition()
                                                                        : m_pGrid->GetCellCenter(request.m_nStartCell);
        // Only cells of cost 1, a 0 in the file, count as clear here, so a line through a stamp or
        // over costlier ground leads to the full search.
        if (IsLineClear(from, request.m_vGoalPoint, request, 1) != 0)
            request.m_bFound = 1;
    }

    // Kept apart because the loop below sets m_bFound as well, and only a direct hit has no nodes
    // to build a path from.
    const bool direct = request.m_bFound != 0;
    const uint32_t cellCount = uint32_t(m_pGrid->GetCellCount());
    // A finished search leaves each entry reset, so the index is rebuilt only when the number of
    // cells changes.
    if (m_aCells.size() != cellCount)
    {
        m_aCells.assign(cellCount, CCellEntry());
        m_aIndexedCells.clear();
    }
    // The request's lists hand their nodes over: the closed ones to the index, the open ones to the buckets in
    // the list's order (its head, which the sorted list gives first among equal f, stays the newest).
    // A cell has one node in a search; a second one for the same cell goes back to the pool.
    for (CPathNodeList* list : {&request.m_Closed, &request.m_Open})
    {
        for (CPathNode* node = list->m_pHead; node != nullptr;)
        {
            // The link is cleared, and Release would reuse it, so the next node is read first.
            CPathNode* next = node->m_pNext;
            node->m_pNext = nullptr;
            if (node->m_nCell >= cellCount || m_aCells[node->m_nCell].m_pNode != nullptr)
                m_Pool.Release(node);
            else if (list == &request.m_Open)
                OpenPush(node, false);
            else
                IndexCell(node->m_nCell, node, kInClosed);
            node = next;
        }
    }
    // The lists are emptied without a release, since their nodes now belong to the index.
    request.m_Open = CPathNodeList();
    request.m_Closed = CPathNodeList();

    // The goal's row and column for the estimate, and the grid's shape for the neighbours.
    const uint32_t columns = uint32_t(m_pGrid->GetColumns());
    // Signed values, so that the differences in the estimate can be negative before std::abs.
    const int32_t lastRow = m_pGrid->GetRows() - 1;
    const int32_t lastColumn = int32_t(columns) - 1;
    const int32_t goalRow = int32_t(request.m_nGoalCell / columns);
    const int32_t goalColumn = int32_t(request.m_nGoalCell % columns);
    while (request.m_bFound == 0 && request.m_bPossible != 0)
    {
        // Reaching the limit of expansions ends the search just as an empty open list does.
        CPathNode* node = m_nLastExpansions < kMaxExpansions ? OpenPopFront() : nullptr;
        if (node == nullptr)
        {
            request.m_bPossible = 0;
            break;
        }
        ++m_nLastExpansions;
        last = node;
        const uint32_t cell = node->m_nCell;
        // The popped cell leaves the index until it is closed below. Otherwise its entry would
        // still call it open, and a node released early would stay reachable through it.
        IndexCell(cell, nullptr, kInNoList);
        // The goal counts when it is taken from the open list, not when it is first seen, so a
        // cheaper way found in between can still replace its parent.
        if (cell == request.m_nGoalCell)
            request.m_bFound = 1;
        // A player's footprint is never expanded, unless the search starts or ends there.
        else if (!m_pGrid->IsMasked(cell) && m_pGrid->GetCellByte(cell) == CGrid::kCostPlayer &&
                 cell != request.m_nStartCell)
        {
            // The cell was never expanded here, so the node is given back at once and `last` must
            // not keep it.
            m_Pool.Release(node);
            last = nullptr;
            continue;
        }
        // The six neighbours clockwise from the upper right, as CGrid::GetNeighbour gives them; odd rows are
        // shifted half a cell to the right. Rows and columns are kept apart so that the estimate needs no division.
        const int32_t row = int32_t(cell / columns);
        const int32_t column = int32_t(cell - uint32_t(row) * columns);
        const bool odd = (row & 1) != 0;
        const int32_t right = odd ? column + 1 : column; // the column above and below towards the right
        const int32_t left = right - 1;                  // and towards the left
        const bool firstRow = row == 0, topRow = row == lastRow;
        const bool firstColumn = column == 0, endColumn = column == lastColumn;
        // With 10 columns, cell 23 (row 2, even) has the neighbours 33, 24, 13, 12, 22 and 32;
        // cell 33 (row 3, odd) has 44, 34, 24, 23, 32 and 43. Odd rows therefore lack right-hand
        // diagonals in the last column, and even rows lack left-hand ones in the first.
        const struct
        {
            bool m_bExists;
            int32_t m_nRow;
            int32_t m_nColumn;
        } neighbours[6] = {
            {!topRow && !(odd && endColumn), row + 1, right},
            {!endColumn, row, column + 1},
            {!firstRow && !(odd && endColumn), row - 1, right},
            {!firstRow && !(!odd && firstColumn), row - 1, left},
            {!firstColumn, row, column - 1},
            {!topRow && !(!odd && firstColumn), row + 1, left},
        };
        for (const auto& next : neighbours)
        {
            if (!next.m_bExists)
                continue;
            const uint32_t neighbour = uint32_t(next.m_nRow) * columns + uint32_t(next.m_nColumn);
            const uint8_t cost = m_pGrid->GetCellCost(neighbour);
            if (cost == CGrid::kCostSearchBlocked || cost == CGrid::kCostBlocked)
                continue;
            // Stepping into the player's cell costs 1, not 253; it can be entered as a goal but is
            // not passed through.
            const uint16_t g = SaturatedAdd(node->m_nG, cost == CGrid::kCostPlayer ? 1u : cost);
            // The same sum as GetDistanceEstimate, which gave the start node its value: from row
            // 2, column 3 to row 5, column 7 it is 3 + 4 = 7.
            const uint16_t h = uint16_t(std::abs(next.m_nColumn - goalColumn) + std::abs(next.m_nRow - goalRow));
            CCellEntry& entry = m_aCells[neighbour];
            if (CPathNode* known = entry.m_pNode)
            {
                // Equal cost keeps the old parent. A closed node is opened again in the same way
                // as an open one gets its new place.
                if (g < known->m_nG)
                {
                    // Out of its list and back into the open list as its newest node.
                    known->m_nG = g;
                    known->m_pParent = node;
                    known->m_nH = h;
                    // A closed node is in no bucket, so there is nothing to unlink.
                    if (entry.m_nList == kInOpen)
                        OpenRemove(neighbour);
                    OpenPush(known, true);
                }
                continue;
            }
            CPathNode* fresh = m_Pool.Acquire();
            if (fresh == nullptr)
            {
                // An empty pool ends the search after this cell; the break leaves only the
                // neighbour loop, so the cell is still closed and its node released later.
                request.m_bPossible = 0;
                break;
            }
            // The count covers the whole pool, not this request alone. The new node is still
            // filled and pushed, so the cleanup finds it.
            if (m_Pool.GetInUse() == request.m_nNodeLimit)
                request.m_bPossible = 0;
            fresh->m_nCell = neighbour;
            fresh->m_pParent = node;
            fresh->m_nG = g;
            fresh->m_nH = h;
            OpenPush(fresh, true);
        }
        IndexCell(cell, node, kInClosed);
        // Running out of time counts as found: the path then leads to the cell expanded last
        // instead of the goal, and kTimedOut tells the caller so. A goal reached in this same
        // round is not reported as late.
        if (hasDeadline && request.m_bFound == 0 && GameObjectServices::Microseconds() >= deadline)
        {
            request.m_bFound = 1;
            result = kTimedOut;
        }
    }

    if (request.m_bFound == 0)
    {
        // The reset also sets m_bPossible back to 1, so after a failure only the return value
        // tells that there is no path.
        ReleaseSearchNodes();
        ClearFootprints();
        ResetRequest(request);
        return kNoPath;
    }
    // A direct hit leaves the path empty, with the goal point as the only destination.
    if (!direct && last != nullptr)
    {
        // The parents from the node taken last back to the start leave their lists for the path.
        for (CPathNode* node = last; node != nullptr;)
        {
            CPathNode* parent = node->m_pParent;
            CCellEntry& entry = m_aCells[node->m_nCell];
            // A node on the way may have been reopened at a lower cost and still sit in a bucket,
            // which must not keep a cell whose node has left the index.
            if (entry.m_nList == kInOpen)
                OpenRemove(node->m_nCell);
            // This mark keeps ReleaseSearchNodes from giving the path's nodes back to the pool.
            entry.m_nList = kInNoList;
            entry.m_pNode = nullptr;
            request.m_Path.PushFront(node);
            node = parent;
        }
        SmoothPath(request);
    }
    // On success the stamps stay in the grid until ClearFootprints runs, at the latest with the
    // next StartSearch; SmoothPath above has read its costs with them in place.
    ReleaseSearchNodes();
    return result;
}

void CPathFinder::SmoothPath(CPathRequest& request)
{
    CPathNodeList& path = request.m_Path;
    if (path.m_pHead == nullptr || path.m_pHead->m_pNext == nullptr)
        return;
    // The first node is the start cell, where the mover already is.
    m_Pool.Release(path.PopHead());
    CPathNode* a = path.m_pHead;
    // A node is removed when its two neighbours can be joined directly, and `a` then tries the
    // next one. If all lines are clear, A, B, C, D becomes A, C, D and then A, D; the first and
    // last nodes always stay.
    while (a != nullptr && a->m_pNext != nullptr && a->m_pNext->m_pNext != nullptr)
    {
        CPathNode* b = a->m_pNext;
        CPathNode* c = b->m_pNext;
        if (CanSkipNode(a, c, request))
        {
            a->m_pNext = c;
            // The link is changed by hand, so the list's count has to follow by hand too.
            --path.m_nCount;
            m_Pool.Release(b);
        }
        else
            a = b;
    }
}

// Both ends and the sampled cells between them must share one cost, so a shortcut does not lead
// over dearer ground that the search went around, such as a creature's ring.
bool CPathFinder::CanSkipNode(const CPathNode* a, const CPathNode* c, const CPathRequest& request) const
{
    const uint8_t cost = m_pGrid->GetCellCost(a->m_nCell);
    return cost == m_pGrid->GetCellCost(c->m_nCell) &&
           IsLineClear(m_pGrid->GetCellCenter(a->m_nCell), m_pGrid->GetCellCenter(c->m_nCell), request, cost) != 0;
}

int CPathFinder::IsLineClear(const Vector& from, const Vector& to, const CPathRequest& /*request*/,
                             uint8_t cost) const
{
    if (m_pGrid == nullptr)
        return 0;
    const Vector delta = to - from;
    const float length = Vector::Length(delta);
    // Two equal points are clear without any cell being looked at; the division below needs a
    // length other than zero.
    if (length == 0.0f)
        return 1;
    // An infinite length would make t zero, and the loop's own condition would then never end the
    // walk.
    if (!std::isfinite(length))
        return 0;
    // The share of the line that one edge length covers. With edge 1 and length 3.5 it is about
    // 0.286, so the samples lie at 0, 1, 2 and 3.
    const float t = m_pGrid->GetEdge() / length;
    const Vector step = delta * t;
    // Each sample is one edge length further; a sample off the grid fails, so the walk ends there.
    for (int64_t k = 0; float(k) * t <= 1.0f; ++k)
    {
        // Each position is worked out from the start, so rounding errors do not add up along the
        // line.
        const uint32_t cell =
            m_pGrid->GetCellAtPosition(from.x + float(k) * step.x, from.y + float(k) * step.y, false);
        if (cell == CGrid::kNoCell || m_pGrid->IsMasked(cell))
            return 0;
        const uint8_t byte = m_pGrid->GetCellByte(cell);
        // The cost must match exactly, so a cheaper cell breaks the line just as a dearer one
        // does.
        if (byte > CGrid::kCostPlayer || byte != cost)
            return 0;
    }
    return 1;
}
