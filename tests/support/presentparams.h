// Presentation parameters of the small windowed devices that tests create on either device backend.
#pragma once

#include "platform/d3d9/d3d9types.h"

namespace vesktest
{

// A windowed width x height X8R8G8B8 back buffer, one of them, discarded on present, with a D24S8
// depth-stencil surface.
inline D3DPRESENT_PARAMETERS WindowedPresentParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

} // namespace vesktest
