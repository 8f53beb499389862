// The render-state cache: a shadow copy of every render state, texture-stage state and sampler state the
// renderer sets on the device, and the one known state the device is put into after every creation and
// reset.
//
// All renderer code changes device state through the write-through setters below, so the shadow always
// holds the last value written. Code that must restore a state it changes (the 2D layer, the movie
// player, text drawing) reads the shadow instead of asking the device. The setters are inline: each is a
// device call, a result check and one store, with no search and no comparison.
#pragma once

#include <array>

#include "base/d3dlog.h"
#include "platform/d3d9/d3d9.h"

// The shadows, the device they write to, and the default tables. One process-wide instance (static
// members); main thread only.
class Dx9_State
{
public:
    static constexpr int kRenderStates = 256;
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 36;
    static constexpr int kSamplerStates = 16;

    // The shadows: zero at process start, meaningful after the first ApplyDefaults.
    static DWORD s_renderStates[kRenderStates];
    static DWORD s_stageStates[kStages][kStageStates];
    static DWORD s_samplerStates[kStages][kSamplerStates];

    // The device the setters write to: the render system's current device. The render system sets it
    // whenever its current device changes (null when there is none).
    static IDirect3DDevice9* s_pDevice;
    static void SetDevice(IDirect3DDevice9* device) { s_pDevice = device; }
    static IDirect3DDevice9* Device() { return s_pDevice; }

    // The state names (null for every state the cache does not manage) and the defaults, indexed by the
    // device's state enumerants. A state without a name is never written by ApplyDefaults.
    static const std::array<const char*, kRenderStates> kRenderStateNames;
    static const std::array<const char*, kStageStates> kStageStateNames;
    static const std::array<const char*, kSamplerStates> kSamplerStateNames;
    static const std::array<DWORD, kRenderStates> kRenderStateDefaults;
    static const std::array<DWORD, kStageStates> kStageStateDefaults;
    static const std::array<DWORD, kSamplerStates> kSamplerStateDefaults;

    // Writes the defaults to the current device and the shadows: every named render state; for each stage
    // the device has (MaxTextureBlendStages), its named stage states, modulate / select-argument-1 on
    // stage 0, texture coordinate index = stage, and its named sampler states. Stages the device does not
    // have get the table defaults in their shadow only. The render system calls it after every device
    // creation and reset; the current device must exist.
    static void ApplyDefaults();
};

// The file name under which the setters' results are logged.
inline constexpr const char* kDx9StateSetterFile = "..\\commoninclude\\Kyv\\Dx9_State";

// Cached SetRenderState: the device call, its result checked, the value stored in the shadow whatever the
// result. Never skipped when the shadow already holds the value. True on failure (also when there is no
// current device: the call is then logged as invalid and only the shadow changes).
inline bool SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    IDirect3DDevice9* device = Dx9_State::s_pDevice;
    const HRESULT hr = device ? device->SetRenderState(state, value) : D3DERR_INVALIDCALL;
    const bool failed = hr != D3D_OK && CheckHResult(hr, kDx9StateSetterFile, 111);
    if (static_cast<DWORD>(state) < static_cast<DWORD>(Dx9_State::kRenderStates))
        Dx9_State::s_renderStates[state] = value;
    return failed;
}

// Cached SetTextureStageState, as SetRenderState.
inline bool SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    IDirect3DDevice9* device = Dx9_State::s_pDevice;
    const HRESULT hr = device ? device->SetTextureStageState(stage, type, value) : D3DERR_INVALIDCALL;
    const bool failed = hr != D3D_OK && CheckHResult(hr, kDx9StateSetterFile, 125);
    if (stage < static_cast<DWORD>(Dx9_State::kStages) && static_cast<DWORD>(type) < Dx9_State::kStageStates)
        Dx9_State::s_stageStates[stage][type] = value;
    return failed;
}

// Cached SetSamplerState, as SetRenderState.
inline bool SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    IDirect3DDevice9* device = Dx9_State::s_pDevice;
    const HRESULT hr = device ? device->SetSamplerState(sampler, type, value) : D3DERR_INVALIDCALL;
    const bool failed = hr != D3D_OK && CheckHResult(hr, kDx9StateSetterFile, 139);
    if (sampler < static_cast<DWORD>(Dx9_State::kStages) &&
        static_cast<DWORD>(type) < Dx9_State::kSamplerStates)
        Dx9_State::s_samplerStates[sampler][type] = value;
    return failed;
}

// The device's SetStreamSource with its result checked; no shadow. True on failure.
inline bool SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    IDirect3DDevice9* device = Dx9_State::s_pDevice;
    const HRESULT hr = device ? device->SetStreamSource(stream, buffer, offset, stride) : D3DERR_INVALIDCALL;
    return hr != D3D_OK && CheckHResult(hr, kDx9StateSetterFile, 153);
}
