// The renderer's two ocean pixel shaders: the one-pass ocean draws with the table's "BumpyShinyOcean" (the
// shader draw state 12 sets), the two-pass ocean with "BumpyShinyOcean2Pass", a shader of its own that is
// loaded beside the table. Both blend with the codes (1, 0): the alpha they answer is how much of what lies
// behind the water shows through it.
#pragma once

namespace D3DRender
{

constexpr const char* kOceanTwoPassPixelShader = "BumpyShinyOcean2Pass";

// Loads the two-pass ocean shader from "shaderpc\BumpyShinyOcean2Pass.pso" on the engine device (a missing
// file or a refused shader leaves it null, with a line on the debugger output); the pixel-shader load runs
// it. ReleaseOceanPixelShaders gives it back.
void LoadOceanPixelShaders();
void ReleaseOceanPixelShaders();
// Sets the ocean shader of the mode on the engine device (none when it is not loaded).
void SetOceanPixelShader(bool twoPass);

} // namespace D3DRender
