// Presentation parameters of the small windowed devices that tests create on either device backend.
#pragma once

#include "platform/d3d9/d3d9.h"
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

// A hardware device on `d3d` with that back buffer, presenting without waiting for the display (for
// benchmarks, whose frames must not wait on a refresh). False when it cannot be made.
inline bool CreateImmediateWindowedDevice(IDirect3D9* d3d, UINT width, UINT height, IDirect3DDevice9** device)
{
    D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(width, height);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device) ==
           D3D_OK;
}

} // namespace vesktest
