// CPathFinder: the hex-grid path searcher that every mover of the game shares.
//
// The campaign creates the one path finder with itself and deletes it with itself; the area points it at
// its grid when it finishes its activation. A mover owns a CPathRequest: StartSearch sets it up from the
// mover's cell to the goal cell, Search runs an A* search over the hex cells with the other creatures
// stamped into the grid as extra costs (footprints), and leaves the path (from the mover's next cell to
// the goal, thinned by a line test) in the request's path list. Nodes come from one pool of
// kNodePoolSize nodes made once, so no search allocates; a node limit and a time budget (milliseconds)
// bound a search, and the pool and a hard expansion limit bound it whatever the request asks.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <vector>

class CCreature;
class CGameObject;
class CGrid;

// One search node; taken from the pool, linked into one of a request's lists through m_pNext.
struct CPathNode
{
    uint16_t m_nG = 0;
    uint16_t m_nH = 0;
    CPathNode* m_pParent = nullptr;
    CPathNode* m_pNext = nullptr;
    uint32_t m_nCell = 0xFFFFFFFFu;

    uint16_t F() const { return uint16_t(m_nG + m_nH); }
};

// An intrusive singly linked list of nodes, kept in f order by Insert.
struct CPathNodeList
{
    CPathNode* m_pHead = nullptr;
    int32_t m_nCount = 0;

    // Before the first node whose f is not less than the node's own: among equal f the newest comes first.
    void Insert(CPathNode* node);
    // Unlinks and returns the node of that cell, or null.
    CPathNode* RemoveByCell(uint32_t cell);
    CPathNode* FindByCell(uint32_t cell) const;
    CPathNode* PopHead();
    void PushFront(CPathNode* node);
};

// The nodes are handed out first from the released ones (newest first), then from the untouched rest in
// index order. The untouched rest is only reserved, not written: a campaign makes a new pool at every
// load and most games search a few hundred nodes at a time, so clearing all of it up front would cost
// more than every search of a short session.
class CPathNodePool
{
public:
    explicit CPathNodePool(int32_t capacity);
    ~CPathNodePool();
    CPathNodePool(const CPathNodePool&) = delete;
    CPathNodePool& operator=(const CPathNodePool&) = delete;

    // A free node, unlinked and counted in use; null when the pool is exhausted.
    CPathNode* Acquire();
    // Back to the free list: parent cleared, cell freed.
    void Release(CPathNode* node);
    int32_t GetInUse() const { return m_nInUse; }
    int32_t GetCapacity() const { return m_nCapacity; }
    // Nodes ever handed out, which are the only ones constructed so far.
    int32_t GetTouched() const { return m_nTouched; }

private:
    CPathNode* m_pNodes = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nTouched = 0;
    CPathNode* m_pFree = nullptr;
    int32_t m_nInUse = 0;
};

// One mover's path search. The path list holds the cells still to walk, head first; the mover pops them
// as it reaches them and gives the nodes back with CPathFinder::ReleaseNode or ResetRequest.
struct CPathRequest
{
    CPathNodeList m_Open;
    CPathNodeList m_Closed;
    CPathNodeList m_Path;
    uint32_t m_nStartCell = 0xFFFFFFFFu;
    uint32_t m_nGoalCell = 0xFFFFFFFFu;
    // The goal's world position; its z is the ground height there.
    Vector m_vGoalPoint;
    // The object the mover heads for; never stamped as an obstacle.
    uint32_t m_nTargetId = 0xFFFFFFFFu;
    uint8_t m_bSearchStarted = 0;
    int32_t m_bFound = 0;
    int32_t m_bPossible = 1;
    int32_t m_nNodeLimit = -1;
    int32_t m_nTimeBudget = -1;
    // Read by the creature's path following, not by the search.
    float m_fMoverValue = 0.5f;
    int32_t m_bNoTurn = 0;
    float m_fFixedSpeed = 0.0f;
    float m_fArrivalDistanceSquared = 0.025f;
    CGameObject* m_pMover = nullptr;

    // A destination reached without a search: the request is reset and takes the point (z from the
    // ground). A point on no cell of the active grid warns "Trying to set an invalid NonSearch
    // Destination." and changes nothing.
    void SetNonSearchDestination(Vector& point);
};

class CPathFinder
{
public:
    // Nodes a search can use at once.
    static constexpr int32_t kNodePoolSize = 8192;
    // Results of Search.
    static constexpr uint8_t kFound = 0;
    static constexpr uint8_t kNoPath = 3;
    static constexpr uint8_t kTimedOut = 4;
    // Footprint costs: the player's cell and the ring around it, other creatures' cells and rings.
    static constexpr uint8_t kPlayerCentre = 253;
    static constexpr uint8_t kPlayerRing = 25;
    static constexpr uint8_t kCreatureCentre = 25;
    static constexpr uint8_t kCreatureRing = 5;
    // Expansions one search may make at most, whatever its node limit and budget: with costs that can
    // reopen nodes the open list could otherwise cycle for a long time.
    static constexpr int32_t kMaxExpansions = kNodePoolSize * 8;

    CPathFinder();
    CPathFinder(const CPathFinder&) = delete;
    CPathFinder& operator=(const CPathFinder&) = delete;

    // The area's grid, from its activation (null: no grid). The footprints recorded so far belong to the
    // grid they were stamped on, which is rebuilt or gone by now: they are dropped, never written back.
    void SetGrid(CGrid* grid);
    CGrid* GetGrid() const { return m_pGrid; }
    CPathNodePool& GetPool() { return m_Pool; }

    // Sets a request up: 1, or 0 when the start or goal is no cell of the grid (or the pool is empty).
    // The goal point's z becomes the ground height under it (written back).
    int StartSearch(uint32_t startCell, uint32_t goalCell, Vector& goalPoint, uint32_t targetId,
                    CPathRequest& request, int32_t nodeLimit, int32_t timeBudget);
    // kFound (path in the request; empty when the straight line is clear), kTimedOut (path to the node
    // expanded last) or kNoPath (the request is reset).
    uint8_t Search(CPathRequest& request);
    // Every node of the request's lists back to the pool; limits and flags to their idle values.
    void ResetRequest(CPathRequest& request);
    void ReturnSearchNodes(CPathRequest& request);
    // A node the mover popped from its path.
    void ReleaseNode(CPathNode* node) { m_Pool.Release(node); }
    // Samples one edge length apart from `from` towards `to`: each must lie on an unmasked cell whose
    // byte is `cost` (and not above 253).
    int IsLineClear(const Vector& from, const Vector& to, const CPathRequest& request, uint8_t cost) const;

    // Adds `centreValue` to the cell's byte and `ringValue` to its neighbours' (at most 252; a centre
    // value 253 marks the player), recording the old bytes. Cells at 253 or more are left alone.
    void StampFootprint(uint32_t cell, uint8_t centreValue, uint8_t ringValue);
    // Clears the dynamic mask and writes the recorded bytes back, newest first.
    void ClearFootprints();
    // The footprints of the player and the other creatures for this request's mover, then the combat
    // areas for a creature mover.
    void StampObstacles(CPathRequest& request);
    // A creature in combat mode inside combat areas that hold it is kept to their common inside (every
    // other cell masked); otherwise the inside of every active trigger whose combat area refuses entry
    // is masked.
    void StampCombatAreas(CCreature& mover);
    int32_t GetFootprintCount() const { return int32_t(m_aFootprints.size()); }
    // Expansions made by the last Search (for measurements).
    int32_t GetLastExpansions() const { return m_nLastExpansions; }

private:
    struct CFootprint
    {
        uint32_t m_nCell;
        uint8_t m_nSavedCost;
    };

    void ReleaseList(CPathNodeList& list);
    void SmoothPath(CPathRequest& request);
    bool CanSkipNode(const CPathNode* a, const CPathNode* c, const CPathRequest& request) const;

    // During a search the open list is a bucket per f value, each a stack of cells linked through the cell
    // index (the node inserted last on top), with a bit per non-empty bucket: it gives the nodes in the order
    // of the sorted list (by f, and among equal f the newest first) without walking it. Each cell knows its
    // node and the list holding it: the search looks every neighbour up by cell and moves nodes between the
    // lists. The closed list is only this index. The request's own lists hand their nodes over as the search
    // starts and are empty after it.
    enum : uint8_t
    {
        kInNoList = 0,
        kInOpen = 1,
        kInClosed = 2,
    };
    static constexpr uint32_t kOpenBuckets = 0x10000;
    struct CCellEntry
    {
        CPathNode* m_pNode = nullptr;
        // Neighbours in the open bucket (towards its top and its bottom).
        uint32_t m_nAbove = 0xFFFFFFFFu;
        uint32_t m_nBelow = 0xFFFFFFFFu;
        uint16_t m_nBucket = 0;
        uint8_t m_nList = kInNoList;
        // Listed in m_aIndexedCells for this search.
        uint8_t m_bIndexed = 0;
    };
    // On top of its bucket (the newest), or at the bottom (the oldest, for nodes handed over in list order).
    void OpenPush(CPathNode* node, bool onTop);
    CPathNode* OpenPopFront();
    void OpenRemove(uint32_t cell);
    void IndexCell(uint32_t cell, CPathNode* node, uint8_t list);
    // Every node still in the open buckets or the closed index back to the pool; the index cleared.
    void ReleaseSearchNodes();

    CPathNodePool m_Pool;
    CGrid* m_pGrid = nullptr;
    std::vector<CFootprint> m_aFootprints;
    int32_t m_nLastExpansions = 0;
    std::vector<CCellEntry> m_aCells;
    // The top cell of each open bucket, a bit per non-empty bucket, and no bucket below the lowest is used.
    std::vector<uint32_t> m_aBucketTop;
    std::vector<uint64_t> m_aBucketBits;
    uint32_t m_nLowestBucket = kOpenBuckets;
    // Cells indexed by the running search, cleared as it ends.
    std::vector<uint32_t> m_aIndexedCells;
};
