/*
 * Turns an indexed triangle list into one strip by trying several growth settings and keeping the
 * cheapest result. The adjacency table is built once and shared by the settings; its used flags
 * steer the growth, so they must be cleared between two settings. For each setting BuildStripList
 * grows triangle sequences, CutIntoChunks cuts them and has each piece emitted afresh, and
 * JoinChunks orders the pieces against a simulated vertex cache. GrowStrip and EmitStripIndices
 * must agree on what a straight step is, or the lengths predicted while growing would not match
 * the indices written.
 */
#include "render/stripbuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr int kCacheSize = 18;
constexpr int kChunkTriangles = 18;
constexpr uint32_t kMaxStripIndices = 1024;

// Simulated FIFO vertex cache: a hit never moves an entry.
struct CStripVertexCache
{
    uint16_t index[kCacheSize];
    // Who touched the entry last: 0 for an empty one, 1 for output already committed, 2 for a
    // chunk on trial.
    uint32_t tag[kCacheSize];
    int position = 0;
    int hits = 0;

    CStripVertexCache()
    {
        std::fill(std::begin(index), std::end(index), uint16_t(0xFFFF));
        std::fill(std::begin(tag), std::end(tag), 0u);
    }

    // Returns whether the vertex was cached. The hits counter is narrower: it rises only when the
    // entry carries another tag, which is then replaced, so a trial counts each reused entry once
    // and ignores vertices the chunk brought in itself.
    bool Push(uint32_t pushTag, uint16_t vertex)
    {
        for (int i = 0; i < kCacheSize; ++i)
            if (index[i] == vertex)
            {
                if (tag[i] != pushTag)
                {
                    tag[i] = pushTag;
                    ++hits;
                }
                return true;
            }
        index[position] = vertex;
        tag[position] = pushTag;
        position = (position + 1) % kCacheSize;
        return false;
    }
};

struct Strip
{
    // 1 when the first triangle is emitted in its own vertex order, so the strip must begin at an
    // even output position; 0 when it must begin at an odd one.
    int parity = 1;
    std::vector<int> triangles;
    std::vector<uint16_t> indices;
    int connectivity = 0;
};

// Edge k of a triangle runs from corner k to corner k + 1, and a neighbour must run the same edge
// the other way, which holds for equal winding. Triangles (0,1,2) and (2,1,3) meet on edge 1 of
// the first and edge 0 of the second.
class CTriangleAdjacency
{
public:
    CTriangleAdjacency(uint32_t triCount, const uint16_t* indices)
        : m_pIndices(indices), m_neighbour(size_t(triCount) * 3, -1), m_sharedEdge(size_t(triCount) * 3, 0),
          m_word(triCount, 0)
    {
        const int count = int(triCount);
        for (int a = 0; a < count; ++a)
            for (int k = 0; k < 3; ++k)
            {
                // While the table is built, bit k of the word says that edge k is linked. A link
                // found from a lower triangle is already entered here, so the search need only
                // look at later triangles.
                if (m_word[a] & (1u << k))
                    continue;
                const uint16_t from = V(a, k + 1), to = V(a, k);
                bool matched = false;
                for (int i = a + 1; i < count && !matched; ++i)
                {
                    if (m_word[i] == 7)
                        continue;
                    for (int j = 0; j < 3; ++j)
                        if (V(i, j) == from && V(i, j + 1) == to)
                        {
                            Link(a, k, i, j);
                            matched = true;
                            break;
                        }
                }
            }
        // From here on the same word serves as the used flag, so the edge bits have to go or
        // linked triangles would look taken.
        std::fill(m_word.begin(), m_word.end(), 0u);
    }

    uint16_t V(int t, int k) const { return m_pIndices[size_t(t) * 3 + size_t(((k % 3) + 3) % 3)]; }
    int Neighbour(int t, int k) const { return m_neighbour[size_t(t) * 3 + size_t(k)]; }
    int SharedEdge(int t, int k) const { return m_sharedEdge[size_t(t) * 3 + size_t(k)]; }
    bool Used(int t) const { return m_word[size_t(t)] != 0; }
    void SetUsed(int t, bool used) { m_word[size_t(t)] = used ? 1u : 0u; }
    bool Free(int t) const { return t >= 0 && !Used(t); }
    int FreeNeighbours(int t) const
    {
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += Free(Neighbour(t, k)) ? 1 : 0;
        return n;
    }
    // Unlike FreeNeighbours this ignores the used flags, so it gives the same count after the
    // strips have claimed the triangles.
    int ExistingNeighbours(int t) const
    {
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += Neighbour(t, k) >= 0 ? 1 : 0;
        return n;
    }
    // The edge of t whose neighbour is `other`; -1 for none.
    int EdgeTo(int t, int other) const
    {
        for (int k = 0; k < 3; ++k)
            if (Neighbour(t, k) == other)
                return k;
        return -1;
    }

private:
    void Link(int a, int k, int i, int j)
    {
        m_neighbour[size_t(a) * 3 + size_t(k)] = i;
        m_sharedEdge[size_t(a) * 3 + size_t(k)] = j;
        m_neighbour[size_t(i) * 3 + size_t(j)] = a;
        m_sharedEdge[size_t(i) * 3 + size_t(j)] = k;
        m_word[size_t(a)] |= 1u << k;
        m_word[size_t(i)] |= 1u << j;
    }

    const uint16_t* m_pIndices;
    std::vector<int> m_neighbour;
    std::vector<int> m_sharedEdge;
    std::vector<uint32_t> m_word;
};

struct Setting
{
    bool lookahead;
    bool allowSwaps;
};

// Greedy strip growth from a start triangle; leaves every triangle unused again.
std::vector<int> GrowStrip(CTriangleAdjacency& adj, int start, int startEdge, const Setting& setting, int parity,
                           int* swapsOut)
{
    std::vector<int> strip;
    int swaps = 0;
    if (adj.Used(start))
    {
        *swapsOut = 0;
        return strip;
    }
    strip.push_back(start);
    // Marked only while growing, so that the strip cannot run into itself. The marks are taken
    // back at the end, which lets the caller try many starts and claim just the chosen one.
    adj.SetUsed(start, true);
    int w = 1 - parity;
    // startEdge is treated as the edge by which the strip entered; with parity 1 and startEdge 0
    // it leaves by edge 1.
    const int exit = (startEdge + 2 - parity) % 3;
    int d = adj.Neighbour(start, exit);
    int c = adj.SharedEdge(start, exit);
    uint32_t n = 3;
    while (n < kMaxStripIndices && d >= 0)
    {
        if (adj.Used(d))
            break;
        // With entry edge c, the edge that continues the zigzag alternates with w: c + 2 for w =
        // 0, c + 1 for w = 1. The remaining edge h can be taken only by repeating an index.
        const int gEdge = (c + 2 - w) % 3;
        const int hEdge = (c + 1 + w) % 3;
        const int g = adj.Neighbour(d, gEdge);
        const int h = adj.Neighbour(d, hEdge);
        const bool gFree = adj.Free(g);
        const bool hFree = adj.Free(h);
        bool straight = gFree;
        if (straight && setting.lookahead && hFree)
        {
            const int ncG = adj.FreeNeighbours(g);
            const int ncH = adj.FreeNeighbours(h);
            bool settled = false;
            // The neighbour with fewer free neighbours of its own is preferred, since it is the
            // likelier one to be left isolated. On a tie the triangles one straight step behind g
            // and h decide, and going straight needs a free one behind g.
            if (ncH == ncG)
            {
                const int gOn = adj.Neighbour(g, (w + adj.SharedEdge(d, gEdge) + 1) % 3);
                const int hOn = adj.Neighbour(h, ((1 - w) + adj.SharedEdge(d, hEdge) + 1) % 3);
                settled = adj.Free(gOn) &&
                          (!adj.Free(hOn) || adj.FreeNeighbours(hOn) >= adj.FreeNeighbours(gOn));
            }
            if (ncH < ncG || (ncH == ncG && !settled))
                straight = false;
        }
        int next = 0, nextEdge = 0;
        bool turned = false;
        if (!straight && setting.allowSwaps && hFree)
        {
            next = h;
            nextEdge = adj.SharedEdge(d, hEdge);
            turned = true;
            // A turn costs one extra index and leaves w as it was, because two indices were added
            // instead of one.
            ++n;
            ++swaps;
        }
        else
        {
            next = g;
            nextEdge = g >= 0 ? adj.SharedEdge(d, gEdge) : 0;
        }
        strip.push_back(d);
        adj.SetUsed(d, true);
        ++n;
        d = next;
        c = nextEdge;
        if (!turned)
            w = 1 - w;
    }
    for (int t : strip)
        adj.SetUsed(t, false);
    *swapsOut = swaps;
    return strip;
}

// Writes the indices for a triangle sequence, starting at parity p. b is the edge by which the
// current triangle was entered, and k the edge shared with the next one; the last triangle takes
// the default exit and so never pays for a turn.
std::vector<uint16_t> EmitStripIndices(const CTriangleAdjacency& adj, const std::vector<int>& sequence, int p)
{
    std::vector<uint16_t> out;
    int b = -1;
    for (size_t i = 0; i < sequence.size(); ++i)
    {
        const int t = sequence[i];
        const int defaultExit = ((b + 2 - p) % 3 + 3) % 3;
        int k = defaultExit;
        if (i + 1 < sequence.size())
        {
            const int toNext = adj.EdgeTo(t, sequence[i + 1]);
            if (toNext >= 0)
                k = toNext;
        }
        if (i == 0)
        {
            // The corner opposite the exit edge goes first, so the last two indices are the edge
            // shared with the next triangle. For k = 0 and p = 1 the order is corners 2, 0, 1.
            if (p == 1)
                out.insert(out.end(), {adj.V(t, k + 2), adj.V(t, k), adj.V(t, k + 1)});
            else
                out.insert(out.end(), {adj.V(t, k + 2), adj.V(t, k + 1), adj.V(t, k)});
        }
        else if (k == defaultExit)
            out.push_back(adj.V(t, b + 2));
        else
        {
            // Repeating the older of the last two indices makes a degenerate triangle and turns
            // the strip. Two indices leave the parity unchanged, hence the double flip of p.
            out.push_back(adj.V(t, b + 1 - p));
            out.push_back(adj.V(t, b + 2));
            p = 1 - p;
        }
        p = 1 - p;
        b = adj.SharedEdge(t, k);
    }
    return out;
}

std::vector<Strip> BuildStripList(CTriangleAdjacency& adj, int triCount, const Setting& setting)
{
    std::vector<Strip> strips;
    const int parity = 1;
    for (;;)
    {
        int bestValence = 5;
        double bestRatio = 2.0;
        int bestTriangle = -1, bestEdge = 0;
        for (int t = 0; t < triCount; ++t)
        {
            if (adj.Used(t))
                continue;
            int e = adj.FreeNeighbours(t);
            // An isolated triangle ranks behind those with 1 to 3 free neighbours, so it is
            // started only when no connected one is left.
            if (e == 0)
                e = 4;
            if (e > bestValence)
                continue;
            for (int edge = 0; edge < 3; ++edge)
            {
                int swaps = 0;
                const std::vector<int> trial = GrowStrip(adj, t, edge, setting, parity, &swaps);
                const int length = int(trial.size()) + swaps + 2;
                // The share of turns in the index count: four triangles with one turn give 1 / 7.
                // A lone triangle counts as 1.0, the worst value, though it has no turn.
                const double ratio = length == 3 ? 1.0 : double(swaps) / double(length);
                if (e < bestValence || (e == bestValence && ratio < bestRatio))
                {
                    bestValence = e;
                    bestRatio = ratio;
                    bestTriangle = t;
                    bestEdge = edge;
                }
            }
        }
        if (bestTriangle < 0)
            break;
        int swaps = 0;
        Strip strip;
        strip.parity = parity;
        // Growth depends only on the flags and arguments, so this repeats the winning trial
        // exactly. At least the start triangle is claimed in each round, which ends the outer
        // loop.
        strip.triangles = GrowStrip(adj, bestTriangle, bestEdge, setting, parity, &swaps);
        for (int t : strip.triangles)
            adj.SetUsed(t, true);
        strip.indices = EmitStripIndices(adj, strip.triangles, parity);
        strips.push_back(std::move(strip));
    }
    return strips;
}

// Each piece is emitted anew from its triangles at the strip's parity, not sliced from the strip's
// indices, so it stands alone and can be moved or reversed.
std::vector<Strip> CutIntoChunks(const CTriangleAdjacency& adj, const std::vector<Strip>& strips)
{
    std::vector<Strip> chunks;
    for (const Strip& strip : strips)
        for (size_t first = 0; first < strip.triangles.size(); first += kChunkTriangles)
        {
            Strip chunk;
            chunk.parity = strip.parity;
            const size_t last = std::min(strip.triangles.size(), first + kChunkTriangles);
            chunk.triangles.assign(strip.triangles.begin() + long(first), strip.triangles.begin() + long(last));
            chunk.indices = EmitStripIndices(adj, chunk.triangles, chunk.parity);
            for (int t : chunk.triangles)
                chunk.connectivity += adj.ExistingNeighbours(t);
            chunks.push_back(std::move(chunk));
        }
    return chunks;
}

// Runs the chunk through a copy of the cache, so the committed state stays untouched however many
// chunks are tried.
int CacheHits(const CStripVertexCache& committed, const std::vector<uint16_t>& indices, bool reversed)
{
    CStripVertexCache trial = committed;
    if (reversed)
        for (auto it = indices.rbegin(); it != indices.rend(); ++it)
            trial.Push(2, *it);
    else
        for (uint16_t index : indices)
            trial.Push(2, index);
    return trial.hits;
}

std::vector<uint16_t> JoinChunks(std::vector<Strip> chunks)
{
    // At most three extra indices per chunk: two for the bridge and one for the padding.
    size_t capacity = 3 * chunks.size() + 2;
    for (const Strip& chunk : chunks)
        capacity += chunk.indices.size();
    std::vector<uint16_t> out;
    out.reserve(capacity);
    CStripVertexCache committed;
    while (!chunks.empty())
    {
        size_t best = 0;
        int bestScore = -1;
        bool bestReversed = false;
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            const int forward = CacheHits(committed, chunks[i].indices, false);
            const int backward = CacheHits(committed, chunks[i].indices, true);
            const int score = std::max(forward, backward);
            if (score > bestScore ||
                (score == bestScore && chunks[i].connectivity < chunks[best].connectivity))
            {
                best = i;
                bestScore = score;
                bestReversed = backward > forward;
            }
        }
        Strip& chosen = chunks[best];
        if (bestReversed)
        {
            std::reverse(chosen.indices.begin(), chosen.indices.end());
            // Reading a strip backwards turns each triangle round and also moves it to another
            // position. With an even index count the two effects cancel; with an odd one, as in a,
            // b, c becoming c, b, a, the winding flips and the parity must follow.
            if (chosen.indices.size() % 2 == 1)
                chosen.parity = 1 - chosen.parity;
        }
        std::swap(chunks[0], chunks[best]);
        const Strip& chunk = chunks[0];
        const uint16_t f = chunk.indices[0];
        size_t from = 0;
        const size_t written = out.size();
        const int parityHere = written % 2 == 0 ? 1 : 0;
        // The chunk begins with the edge the output ends on, at a fitting parity, so its first two
        // indices are already there.
        if (written > 0 && chunk.indices.size() >= 2 && chunk.indices[0] == out[written - 2] &&
            chunk.indices[1] == out[written - 1] && chunk.parity == parityHere)
            from = 2;
        else
        {
            if (written > 0 && f != out.back())
            {
                const uint16_t last = out.back();
                out.push_back(last);
                out.push_back(f);
            }
            // With 5 indices written, a bridge makes 7; a chunk of parity 1 needs an even start,
            // so its first index is repeated and it begins at 8.
            if (chunk.parity != (out.size() % 2 == 0 ? 1 : 0))
                out.push_back(f);
        }
        for (size_t i = from; i < chunk.indices.size(); ++i)
        {
            out.push_back(chunk.indices[i]);
            // Bridge and padding indices are not pushed: they repeat the vertex just written or
            // the one about to be pushed, so they would not change the cache contents.
            committed.Push(1, chunk.indices[i]);
        }
        chunks.erase(chunks.begin());
    }
    return out;
}

} // namespace

int64_t StripCost(const uint16_t* indices, uint32_t indexCount, uint32_t triCount)
{
    CStripVertexCache cache;
    int64_t misses = 0;
    for (uint32_t i = 0; i < indexCount; ++i)
        misses += cache.Push(1, indices[i]) ? 0 : 1;
    // A miss weighs as much as five indices. A single triangle has 3 misses and 3 indices: 2 x (15
    // + 3 - 1) - 4 = 30.
    return 2 * (5 * misses + int64_t(indexCount) - int64_t(triCount)) - 4;
}

uint32_t BuildTriangleStrips(uint32_t triCount, const uint16_t* indices, uint32_t* outIndexCount,
                             uint16_t** outIndices, uint32_t /*flags*/)
{
    if (triCount == 0 || !indices || !outIndices)
        return 0;
    CTriangleAdjacency adjacency(triCount, indices);
    // Lookahead without swaps is not listed because it would change nothing: with swaps off,
    // growth takes g whatever the lookahead decided.
    const Setting settings[] = {{true, true}, {false, true}, {false, false}};
    std::vector<uint16_t> best;
    int64_t bestCost = 0;
    for (const Setting& setting : settings)
    {
        std::vector<uint16_t> joined =
            JoinChunks(CutIntoChunks(adjacency, BuildStripList(adjacency, int(triCount), setting)));
        // BuildStripList leaves the triangles marked as used; without this the next setting would
        // find no start and produce no strip.
        for (uint32_t t = 0; t < triCount; ++t)
            adjacency.SetUsed(int(t), false);
        const int64_t cost = StripCost(joined.data(), uint32_t(joined.size()), triCount);
        if (best.empty() || cost < bestCost)
        {
            best = std::move(joined);
            bestCost = cost;
        }
    }
    // When the allocation fails, the result is 0 and neither output parameter is written.
    auto* out = static_cast<uint16_t*>(std::malloc(best.size() * sizeof(uint16_t)));
    if (!out)
        return 0;
    std::memcpy(out, best.data(), best.size() * sizeof(uint16_t));
    *outIndices = out;
    if (outIndexCount)
        *outIndexCount = uint32_t(best.size());
    return uint32_t(best.size());
}
