// The GLSL that stands for each named engine program (vertex programs and pixel shaders are created by name).
//
// A vertex body defines `void VertexMain()`. It reads the attributes aPosition, aBlendWeight, aBlendIndices,
// aNormal, aPSize, aColor0, aColor1, aTexCoord0..aTexCoord7 and aTangent (all vec4; the tangent frame's
// second and third vectors (TANGENT 1 and 2) arrive in aTexCoord6 and aTexCoord7; D3DCOLOR arrives as
// r, g, b, a in 0..1, UBYTE4 as 0..255) and the constant registers `uniform vec4 vc[256]` (c0..c255 as the
// program's caller set them: c0..c3 hold the transposed clip transform, so the position is
// vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]))). It writes gl_Position in the device's
// clip space, and any of vColor0, vColor1, vTex0..vTex7 (oD0, oD1, oT0..oT7), vFog (fog factor) and
// vFogDepth; unwritten outputs keep white, black, (0, 0, 0, 1), 1 and the clip w. A body that names
// VESK_LIVE_LIGHTS bounds its loop over the lights of registers 87 down (five each) by it: the device
// defines it per draw as the count up to the last light that can add anything (a colour not zero) and keeps
// one program per count.
//
// A pixel body declares the samplers it reads as `uniform sampler2D s0;` (samplerCube / sampler3D as needed;
// s0..s3 are texture stages 0..3) and defines `vec4 PixelMain()` returning the colour. It reads vColor0,
// vColor1, vTex0..vTex7 and the constant registers `uniform vec4 pc[32]` (c0..c31). Alpha test and fog follow
// it as the render states say.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::gl
{

enum class ShaderStage
{
    Vertex,
    Pixel,
};

// One named program's GLSL body, as a later subsystem supplies it.
struct NamedShaderSource
{
    const char* name;
    const char* body;
};

// The id of the stand-in bodies: a vertex stage that transforms by c0..c3 and passes colour 0 and texture set 0,
// and a pixel stage that modulates texture stage 0 by colour 0.
constexpr uint32_t kStandInShaderSource = 0;

// The source id for a program name (matched without regard to case); the stand-in for a name without a body.
uint32_t ShaderSourceId(ShaderStage stage, const char* name);
// The body of a source id (the stand-in for an unknown id).
const std::string& ShaderSourceBody(ShaderStage stage, uint32_t id);
// Adds or replaces the body of a name and answers its id. Meant for start-up, before devices compile programs.
uint32_t RegisterShaderSource(ShaderStage stage, const char* name, const std::string& body);

// The bodies built into the program, by name (glnamedshaders.cpp); each list ends with a null name.
extern const NamedShaderSource kBuiltInVertexShaders[];
extern const NamedShaderSource kBuiltInPixelShaders[];

} // namespace vesk::gl
