// How much a draw call reads, the same on both device backends.
#pragma once

#include "platform/d3d9/d3d9types.h"

#include <cstdint>

// Vertices (or indices) that `primitives` primitives of a type read; 0 for an unknown type.
constexpr uint64_t PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return uint64_t(primitives) * 2;
    case D3DPT_LINESTRIP:
        return uint64_t(primitives) + 1;
    case D3DPT_TRIANGLELIST:
        return uint64_t(primitives) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return uint64_t(primitives) + 2;
    default:
        return 0;
    }
}
