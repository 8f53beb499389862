// CPathFinder: the hex-grid path searcher that every mover of the game shares.
//
// The campaign creates the one path finder with itself and deletes it with itself; the area points it at
// its grid when it finishes its activation. So far the path finder has its life cycle only; its node pool
// (kNodePoolSize nodes), the search, the footprints of creatures and the path requests join it with the
// areas subsystem.
#pragma once

#include <cstdint>

// One creature's path search; its nodes come from the path finder's pool.
struct CPathRequest
{
    int32_t m_nNodeCount = 0;
};

class CPathFinder
{
public:
    // Nodes a search can use at once.
    static constexpr int32_t kNodePoolSize = 8192;

    CPathFinder() = default;
    // Undoes the cell costs stamped for creatures (none are stamped yet).
    void ClearFootprints() {}
    // Returns a request's nodes to the pool.
    void ResetRequest(CPathRequest& request) { request.m_nNodeCount = 0; }
    CPathFinder(const CPathFinder&) = delete;
    CPathFinder& operator=(const CPathFinder&) = delete;
};
