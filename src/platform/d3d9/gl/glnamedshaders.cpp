// GLSL bodies of the engine's named vertex programs (the contract is in glshaderregistry.h); the pixel
// shaders are in glpixelshaders.cpp.
//
// The fixed-function replacements transform the position by c0..c3 and output the colour of register 94,
// multiplied by the vertex colour in the "Diffuse" forms, with their texture sets passed through. Programs
// without an entry run the stand-in.
#include "platform/d3d9/gl/glshaderregistry.h"

#define VESK_CLIP_POSITION                                                                                     \
    "    vec4 p = vec4(aPosition.xyz, 1.0);\n"                                                                 \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"

#define VESK_FF_BODY(colour, textures) "void VertexMain()\n{\n" VESK_CLIP_POSITION colour textures "}\n"

#define VESK_FF_PLAIN "    vColor0 = vc[94];\n"
#define VESK_FF_DIFFUSE "    vColor0 = aColor0 * vc[94];\n"
#define VESK_T1 "    vTex0 = aTexCoord0;\n"
#define VESK_T2 VESK_T1 "    vTex1 = aTexCoord1;\n"
#define VESK_T3 VESK_T2 "    vTex2 = aTexCoord2;\n"
#define VESK_T4 VESK_T3 "    vTex3 = aTexCoord3;\n"

namespace vesk::gl
{

const NamedShaderSource kBuiltInVertexShaders[] = {
    {"FFVP", VESK_FF_BODY(VESK_FF_PLAIN, "")},
    {"FFTex1VP", VESK_FF_BODY(VESK_FF_PLAIN, VESK_T1)},
    {"FFTex2VP", VESK_FF_BODY(VESK_FF_PLAIN, VESK_T2)},
    {"FFTex3VP", VESK_FF_BODY(VESK_FF_PLAIN, VESK_T3)},
    {"FFTex4VP", VESK_FF_BODY(VESK_FF_PLAIN, VESK_T4)},
    {"FFTex4VPass", VESK_FF_BODY(VESK_FF_PLAIN, VESK_T4)},
    {"FFDiffuseVP", VESK_FF_BODY(VESK_FF_DIFFUSE, "")},
    {"FFDiffuseTex1VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T1)},
    {"FFDiffuseTex2VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T2)},
    {"FFDiffuseTex3VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T3)},
    {"FFDiffuseTex4VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T4)},
    {nullptr, nullptr},
};

} // namespace vesk::gl
