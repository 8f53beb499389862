// D3DRender's per-draw state set-up: the one switch through which every shaded draw selects its pixel
// shader, binds its textures on stages 0..3 and adjusts the few render and sampler states its shader needs.
//
// Callers (the mesh render paths, model node and skin rendering, the particle emitters, the scene's passes)
// call it in pairs around a draw with the same code: enable true before, enable false after. Each of the
// 39 codes names one pixel shader and one texture layout; a tear-down undoes only what its set-up changed
// away from the engine's defaults (stages 1..3 unbound, wrap addressing, specular off) and never resets the
// pixel shader. The set-up leaves the current stage at 0.
#pragma once

class ITexture;

namespace D3DRender
{

constexpr int kDrawStateCodeCount = 39;

// Code 0 resets the stages and states (enable true only); codes 28 and above 38 do nothing. A texture that
// the code binds may be null: that stage is then left as it is (a caller error the set-up survives).
void SetupDrawState(int code, bool enable, ITexture* t0, ITexture* t1, ITexture* t2, ITexture* t3);

} // namespace D3DRender
