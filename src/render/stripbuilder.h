// BuildTriangleStrips: turns an indexed triangle list into one triangle strip for an 18-entry FIFO vertex
// cache.
//
// The model preparation compares the result with the plain list and keeps the cheaper. The routine builds a
// same-winding adjacency table, grows strips greedily under three settings, cuts each strip into chunks of
// at most 18 triangles, joins the chunks (degenerate bridges, a padding index where a chunk would start at
// the wrong parity) in the order that reuses the simulated cache most, and keeps the setting whose result
// misses the cache least. Every triangle keeps its winding. Stateless; all memory is per call.
#pragma once

#include <cstdint>

// Returns the number of indices of the strip and hands out a malloc'd array of them in *outIndices (the
// caller frees it with free()); *outIndexCount, when given, receives the count too. 0 and nothing written
// for triCount 0 or a null index list. `flags` is reserved (0).
uint32_t BuildTriangleStrips(uint32_t triCount, const uint16_t* indices, uint32_t* outIndexCount,
                             uint16_t** outIndices, uint32_t flags);

// The figure the builder minimises: 2 x (5 x cache misses + index count - triangle count) - 4, with the
// misses of a fresh 18-entry FIFO cache fed the whole sequence.
int64_t StripCost(const uint16_t* indices, uint32_t indexCount, uint32_t triCount);
