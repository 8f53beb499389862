// GLSL bodies of the engine's named vertex programs (the contract is in glshaderregistry.h); the pixel
// shaders are in glpixelshaders.cpp.
//
// The fixed-function replacements transform the position by c0..c3 and output the colour of register 94,
// multiplied by the vertex colour in the "Diffuse" forms, with their texture sets passed through. Programs
// without an entry run the stand-in.
//
// The shaded programs light in view space (c8..c11 the transposed world-view matrix): up to three lights
// from register 87 down, five registers each (position, ambient colour, diffuse colour, unused,
// attenuation (a0, a1, a2) for 1 / (a0 + a1 d + a2 d^2)); the loop stops after the last light that can
// shine (VESK_LIVE_LIGHTS, which the device defines per program it builds: an unused light adds nothing but
// still costs every vertex its share of the program). Lit programs receive the lights in world space
// and turn them into view space with the camera's axes (registers 92, 91, 90) and position (88); the
// bump-mapped ones receive them in view space already. They output vColor0 = (register 93's emissive and
// ambient + the lights, register 93's alpha), vColor1 = a rim term, vTex0/vTex2 = texture set 0,
// vTex1 = set 1 (the light map), vTex3 = a view-space normal lookup (rim light and sphere maps). The
// skinned twins first blend the position and normal by up to three bones (the fourth weight is not read), whose blend indices are the first
// of the three registers holding each bone's 3 x 4 matrix. The plain shaded programs (not the bumped or glaze
// ones) scale their colour by the part's tint in register 94, as the fixed-function replacements do.
#include "platform/d3d9/gl/gloceanshaders.h"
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

#define VESK_VIEW_HELPERS                                                                                      \
    "vec3 ViewPos(vec4 p)\n{\n    return vec3(dot(p, vc[8]), dot(p, vc[9]), dot(p, vc[10]));\n}\n"             \
    "vec3 ViewDir(vec3 n)\n{\n    vec3 v = vec3(dot(n, vc[8].xyz), dot(n, vc[9].xyz), dot(n, vc[10].xyz));\n"   \
    "    return length(v) > 0.0 ? normalize(v) : vec3(0.0, 0.0, 1.0);\n}\n"                                   \
    "vec3 LightPos(int r, bool world)\n{\n    vec3 l = vc[r].xyz;\n    if (!world)\n        return l;\n"      \
    "    vec3 d = l - vc[88].xyz;\n    return d.x * vc[92].xyz + d.y * vc[91].xyz + d.z * vc[90].xyz;\n}\n"     \
    "vec3 Lights(vec3 pos, vec3 n, bool world)\n{\n    vec3 sum = vec3(0.0);\n"                                \
    "    for (int i = 0; i < VESK_LIVE_LIGHTS; ++i)\n    {\n        int r = 87 - 5 * i;\n"                     \
    "        vec3 d = LightPos(r, world) - pos;\n        float dist = length(d);\n"                              \
    "        vec3 a = vc[r - 4].xyz;\n        float att = 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-4);\n" \
    "        float lambert = dist > 0.0 ? max(dot(n, d / dist), 0.0) : 0.0;\n"                                   \
    "        sum += (vc[r - 1].rgb + vc[r - 2].rgb * lambert) * att;\n    }\n    return sum;\n}\n"

#define VESK_SKIN_HELPERS                                                                                      \
    "vec4 SkinPos(vec4 p)\n{\n    vec3 s = vec3(0.0);\n    float total = 0.0;\n"                              \
    "    for (int k = 0; k < 3; ++k)\n    {\n        int r = clamp(int(aBlendIndices[k] + 0.5), 0, 253);\n"     \
    "        float w = aBlendWeight[k];\n        total += w;\n"                                                  \
    "        s += w * vec3(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2]));\n    }\n"                        \
    "    return total > 0.0 ? vec4(s, 1.0) : p;\n}\n"                                                           \
    "vec3 SkinDir(vec3 n)\n{\n    vec3 s = vec3(0.0);\n    float total = 0.0;\n"                              \
    "    for (int k = 0; k < 3; ++k)\n    {\n        int r = clamp(int(aBlendIndices[k] + 0.5), 0, 253);\n"     \
    "        float w = aBlendWeight[k];\n        total += w;\n"                                                  \
    "        s += w * vec3(dot(n, vc[r].xyz), dot(n, vc[r + 1].xyz), dot(n, vc[r + 2].xyz));\n    }\n"            \
    "    return total > 0.0 ? s : n;\n}\n"

#define VESK_RIGID_INPUT "    vec4 p = vec4(aPosition.xyz, 1.0);\n    vec3 nIn = aNormal.xyz;\n"
#define VESK_SKIN_INPUT "    vec4 p = SkinPos(vec4(aPosition.xyz, 1.0));\n    vec3 nIn = SkinDir(aNormal.xyz);\n"

// world: the program receives world-space lights. colour: the vertex colour carries baked light.
#define VESK_SHADED_MAIN(input, world, colour)                                                                 \
    "void VertexMain()\n{\n" input                                                                          \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vec3 pos = ViewPos(p);\n    vec3 n = ViewDir(nIn);\n"                                               \
    "    vec3 light = vc[93].rgb + Lights(pos, n, " world ");\n"                                             \
    "    vColor0 = vec4(clamp((" colour ") * vc[94].rgb, 0.0, 1.0), vc[93].a);\n"                             \
    "    float rim = 1.0 - abs(dot(n, length(pos) > 0.0 ? -normalize(pos) : vec3(0.0, 0.0, 1.0)));\n"          \
    "    vColor1 = vec4(vec3(rim * rim), 1.0);\n"                                                             \
    "    vTex0 = aTexCoord0;\n    vTex1 = aTexCoord1;\n    vTex2 = aTexCoord0;\n"                              \
    "    vTex3 = vec4(0.5 + 0.5 * n.x, 0.5 - 0.5 * n.y, 0.0, 1.0);\n}\n"

// The tangent frame (tangent, binormal, normal) of a bump-mapped vertex, as TANGENT 0 to 2.
#define VESK_RIGID_FRAME "    vec3 tIn = aTangent.xyz;\n    vec3 bIn = aTexCoord6.xyz;\n    vec3 mIn = aTexCoord7.xyz;\n"
#define VESK_SKIN_FRAME                                                                                        \
    "    vec3 tIn = SkinDir(aTangent.xyz);\n    vec3 bIn = SkinDir(aTexCoord6.xyz);\n"                        \
    "    vec3 mIn = SkinDir(aTexCoord7.xyz);\n"

// The bump-mapped programs: lit like the others, and the direction to the first light in the vertex's
// tangent frame, packed into 0..1, in vColor1 for the pixel stage to dot with the bump map's normal
// (straight along the normal when the mesh has no frame). Texture set 0 scaled by register 14's x
// addresses the bump map.
#define VESK_BUMPED_MAIN(input, frame, world)                                                                  \
    "void VertexMain()\n{\n" input frame                                                                     \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vec3 pos = ViewPos(p);\n    vec3 n = ViewDir(nIn);\n"                                               \
    "    vColor0 = vec4(clamp(vc[93].rgb + Lights(pos, n, " world "), 0.0, 1.0), vc[93].a);\n"               \
    "    vec3 l = LightPos(87, " world ") - pos;\n    l = length(l) > 0.0 ? normalize(l) : n;\n"             \
    "    vec3 tangentLight = vec3(0.0, 0.0, 1.0);\n"                                                         \
    "    if (dot(tIn, tIn) > 0.0 && dot(mIn, mIn) > 0.0)\n"                                                  \
    "        tangentLight = vec3(dot(l, ViewDir(tIn)), dot(l, ViewDir(bIn)), dot(l, ViewDir(mIn)));\n"        \
    "    vColor1 = vec4(0.5 + 0.5 * tangentLight, 1.0);\n"                                                   \
    "    vTex0 = aTexCoord0;\n    vTex1 = vec4(aTexCoord0.xy * vc[14].x, 0.0, 1.0);\n"                      \
    "    vTex2 = aTexCoord0;\n    vTex3 = vec4(0.5 + 0.5 * n.x, 0.5 - 0.5 * n.y, 0.0, 1.0);\n}\n"

// The light-mapped glaze's decal pass: lit like the others, and the direction to the first light in the
// vertex's tangent frame (its normal part turned with register 13's normal sign, so back faces drawn with
// the sign at -1 light from behind) in vTex3, which the pixel stage normalises and dots with the bump map
// (stage 2, texture set 0 scaled by register 14's w); the direction to the eye in the same frame in vTex4,
// for the falloff. Texture sets 0 and 1 address the base and light map.
#define VESK_GLAZE_LIGHT_MAIN(input, frame, colour)                                                            \
    "void VertexMain()\n{\n" input frame                                                                     \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vec3 pos = ViewPos(p);\n    vec3 n = ViewDir(nIn);\n"                                               \
    "    vec3 light = vc[93].rgb + Lights(pos, n, true);\n"                                                   \
    "    vColor0 = vec4(clamp(" colour ", 0.0, 1.0), vc[93].a);\n"                                            \
    "    vec3 l = LightPos(87, true) - pos;\n    l = length(l) > 0.0 ? normalize(l) : n;\n"                   \
    "    vec3 tangentLight = vec3(0.0, 0.0, 1.0);\n"                                                         \
    "    if (dot(tIn, tIn) > 0.0 && dot(mIn, mIn) > 0.0)\n"                                                  \
    "        tangentLight = vec3(dot(l, ViewDir(tIn)), dot(l, ViewDir(bIn)), dot(l, ViewDir(mIn)));\n"        \
    "    vec3 v = length(pos) > 0.0 ? -normalize(pos) : vec3(0.0, 0.0, 1.0);\n"                             \
    "    vec3 tangentEye = vec3(0.0, 0.0, 1.0);\n"                                                           \
    "    if (dot(tIn, tIn) > 0.0 && dot(mIn, mIn) > 0.0)\n"                                                  \
    "        tangentEye = vec3(dot(v, ViewDir(tIn)), dot(v, ViewDir(bIn)), dot(v, ViewDir(mIn)));\n"          \
    "    float sign = vc[13].w < 0.0 ? -1.0 : 1.0;\n"                                                        \
    "    tangentLight.z *= sign;\n    tangentEye.z *= sign;\n"                                               \
    "    vTex0 = aTexCoord0;\n    vTex1 = aTexCoord1;\n"                                                     \
    "    vTex2 = vec4(aTexCoord0.xy * vc[14].w, 0.0, 1.0);\n"                                                \
    "    vTex3 = vec4(tangentLight, 1.0);\n    vTex4 = vec4(tangentEye, 1.0);\n}\n"

// The glaze's environment pass: lit like the others; the bump map (stage 0) addressed by texture set 0
// times register 14's x; the vertex's tangent frame in view space in vTex1, vTex2 and vTex4 (tangent,
// binormal, normal; only the normal when the mesh has no frame) with the eye-to-vertex direction in their
// w, from which the pixel stage turns the bump map's normal into view space and reflects the eye about it;
// the falloff (register 14's w) in vColor1.x.
#define VESK_GLAZE_ENV_MAIN(input, frame, world)                                                               \
    "void VertexMain()\n{\n" input frame                                                                     \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vec3 pos = ViewPos(p);\n    vec3 n = ViewDir(nIn);\n"                                               \
    "    vColor0 = vec4(clamp(vc[93].rgb + Lights(pos, n, " world "), 0.0, 1.0), vc[93].a);\n"               \
    "    vec3 e = length(pos) > 0.0 ? normalize(pos) : vec3(0.0, 0.0, 1.0);\n"                               \
    "    vec3 t = vec3(0.0);\n    vec3 b = vec3(0.0);\n    vec3 m = n;\n"                                     \
    "    if (dot(tIn, tIn) > 0.0 && dot(mIn, mIn) > 0.0)\n"                                                  \
    "    {\n        t = ViewDir(tIn);\n        b = ViewDir(bIn);\n        m = ViewDir(mIn);\n    }\n"        \
    "    vTex0 = vec4(aTexCoord0.xy * vc[14].x, 0.0, 1.0);\n"                                                \
    "    vTex1 = vec4(t, e.x);\n    vTex2 = vec4(b, e.y);\n    vTex4 = vec4(m, e.z);\n"                   \
    "    vColor1 = vec4(vc[14].w, 0.0, 0.0, 1.0);\n}\n"

#define VESK_GLAZE_ENV(world) VESK_VIEW_HELPERS VESK_GLAZE_ENV_MAIN(VESK_RIGID_INPUT, VESK_RIGID_FRAME, world)
#define VESK_SKIN_GLAZE_ENV(world)                                                                             \
    VESK_VIEW_HELPERS VESK_SKIN_HELPERS VESK_GLAZE_ENV_MAIN(VESK_SKIN_INPUT, VESK_SKIN_FRAME, world)

#define VESK_GLAZE_LIGHT(colour) VESK_VIEW_HELPERS VESK_GLAZE_LIGHT_MAIN(VESK_RIGID_INPUT, VESK_RIGID_FRAME, colour)
#define VESK_SKIN_GLAZE_LIGHT                                                                                  \
    VESK_VIEW_HELPERS VESK_SKIN_HELPERS VESK_GLAZE_LIGHT_MAIN(VESK_SKIN_INPUT, VESK_SKIN_FRAME, "light")

#define VESK_BUMPED(world) VESK_VIEW_HELPERS VESK_BUMPED_MAIN(VESK_RIGID_INPUT, VESK_RIGID_FRAME, world)
#define VESK_SKIN_BUMPED(world)                                                                                \
    VESK_VIEW_HELPERS VESK_SKIN_HELPERS VESK_BUMPED_MAIN(VESK_SKIN_INPUT, VESK_SKIN_FRAME, world)

#define VESK_LIT VESK_VIEW_HELPERS VESK_SHADED_MAIN(VESK_RIGID_INPUT, "true", "light")
#define VESK_LIT_CAMERA VESK_VIEW_HELPERS VESK_SHADED_MAIN(VESK_RIGID_INPUT, "false", "light")
#define VESK_LIT_COLOUR VESK_VIEW_HELPERS VESK_SHADED_MAIN(VESK_RIGID_INPUT, "true", "aColor0.rgb * light")
#define VESK_SKIN_LIT VESK_VIEW_HELPERS VESK_SKIN_HELPERS VESK_SHADED_MAIN(VESK_SKIN_INPUT, "true", "light")
#define VESK_SKIN_LIT_CAMERA VESK_VIEW_HELPERS VESK_SKIN_HELPERS VESK_SHADED_MAIN(VESK_SKIN_INPUT, "false", "light")

// The fixed-function lighting replacement: register 94's colour lit by the object's lights.
#define VESK_FF_LIT                                                                                            \
    VESK_VIEW_HELPERS "void VertexMain()\n{\n" VESK_RIGID_INPUT                                               \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vec3 light = Lights(ViewPos(p), ViewDir(nIn), true);\n"                                              \
    "    vColor0 = vec4(clamp(vc[94].rgb * light, 0.0, 1.0), vc[94].a);\n}\n"

// The shadow volume of the scene's stencil shadow pass. Register 14 holds the light's position in view
// space; register 13 = (extruded share, kept share, offset, reach). A vertex whose normal faces away from
// the light takes 13.x of the reach 13.w, one that faces it 13.y (the passes set 1 and 0, so the unlit half
// of the mesh moves the whole reach away from the light and the lit half stays as the volume's near cap);
// every vertex also moves 13.z further away from the light, which keeps that cap just behind the caster's
// own lit surface. The move is made along the light's ray in view space and taken back into the model by
// the normal transform c4..c7, so the gob's scale does not shorten it. Register 16 is the volume's colour
// and register 17 what an extruded vertex adds to it; the counting passes write no colour, so it only shows
// when a caller draws a volume with colour writes on.
#define VESK_SHADOW_EXTRUDE(input)                                                                             \
    VESK_VIEW_HELPERS "void VertexMain()\n{\n" input                                                         \
    "    vec3 dir = ViewPos(p) - vc[14].xyz;\n    dir = length(dir) > 0.0 ? normalize(dir) : vec3(0.0);\n"    \
    "    float share = dot(ViewDir(nIn), dir) > 0.0 ? vc[13].x : vc[13].y;\n"                                 \
    "    vec3 move = dir * (share * vc[13].w + vc[13].z);\n"                                                 \
    "    p.xyz += vec3(dot(move, vc[4].xyz), dot(move, vc[5].xyz), dot(move, vc[6].xyz));\n"                  \
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"                    \
    "    vColor0 = vc[16] + share * vc[17];\n}\n"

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
    // Grass blades stand in world space; the blade image (set 0) is lit by the ground's light map (set 1).
    {"LightmapGrassVP", VESK_FF_BODY("    vColor0 = vec4(1.0);\n", VESK_T2)},
    {"FFDiffuseTex1VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T1)},
    {"FFDiffuseTex2VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T2)},
    {"FFDiffuseTex3VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T3)},
    {"FFDiffuseTex4VP", VESK_FF_BODY(VESK_FF_DIFFUSE, VESK_T4)},
    {"LightMappedVP", VESK_LIT},
    {"LightMapFabricVP", VESK_LIT},
    {"LightMapFresnelVP", VESK_LIT},
    {"LightMapGlazeVP", VESK_GLAZE_LIGHT("light")},
    {"LightMapIrradianceSphereVP", VESK_LIT},
    {"LightMapOverlayVP", VESK_LIT},
    {"FabricVP", VESK_LIT},
    {"FabricVertexALphaVP", VESK_LIT},
    {"ClothFabricVP", VESK_LIT},
    {"ClothFabricVertexAlphaVP", VESK_LIT},
    {"GlazeVP", VESK_LIT},
    {"GlazeEnvVP", VESK_GLAZE_ENV("true")},
    {"BumpedIrradianceVP", VESK_BUMPED("true")},
    {"RimLitVP", VESK_LIT},
    {"IrradianceSphereVP", VESK_LIT},
    {"IrradianceVertexAlphaVP", VESK_LIT},
    {"NonRimLitVP", VESK_LIT},
    {"IrradianceNoTexVP", VESK_LIT},
    {"VertexColorVP", VESK_LIT_COLOUR},
    {"VertexColorFabricVP", VESK_LIT_COLOUR},
    {"VertexColorFresnelVP", VESK_LIT_COLOUR},
    {"VertexColorGlazeVP", VESK_GLAZE_LIGHT("aColor0.rgb * light")},
    {"VertexColorIrradianceSphereVP", VESK_LIT_COLOUR},
    {"VertexColorOverlayVP", VESK_LIT_COLOUR},
    {"VertexColorOverlayTex1VP", VESK_LIT_COLOUR},
    {"BumpedDecalVP", VESK_BUMPED("false")},
    {"LightMapGlazeEnvVP", VESK_GLAZE_ENV("false")},
    {"VertexColorGlazeEnvVP", VESK_GLAZE_ENV("false")},
    {"SkinTexVP", VESK_SKIN_LIT},
    {"SkinFabricVP", VESK_SKIN_LIT},
    {"SkinFabricVertexAlphaVP", VESK_SKIN_LIT},
    {"SkinGlazeVP", VESK_SKIN_LIT},
    {"SkinGlazeEnvVP", VESK_SKIN_GLAZE_ENV("true")},
    {"SkinLightMapGlazeVP", VESK_SKIN_GLAZE_LIGHT},
    {"SkinBumpedIrradianceVP", VESK_SKIN_BUMPED("true")},
    {"SkinRimLitVP", VESK_SKIN_LIT},
    {"SkinIrradianceSphereVP", VESK_SKIN_LIT},
    {"SkinIrradianceVertexAlphaVP", VESK_SKIN_LIT},
    {"SkinIrradianceVertexAlphaVP1_1", VESK_SKIN_LIT},
    {"SkinLightMapIrradianceSphereVP", VESK_SKIN_LIT},
    {"SkinFlatNonTexturedVP", VESK_SKIN_LIT},
    {"SkinFlatDecalVP", VESK_SKIN_LIT},
    {"SkinBumpedDecalVP", VESK_SKIN_BUMPED("false")},
    {"SkinLightMapGlazeEnvVP", VESK_SKIN_GLAZE_ENV("false")},
    {"FFLitVP", VESK_FF_LIT},
    {"ShadowGPUVariantVP", VESK_SHADOW_EXTRUDE(VESK_RIGID_INPUT)},
    {"ShadowSkinVariantVP", VESK_SKIN_HELPERS VESK_SHADOW_EXTRUDE(VESK_SKIN_INPUT)},
    {"OceanPlaneVP", kOceanPlaneVertexBody},
    {"OceanPlane2PassVP", kOceanPlaneVertexBody},
    {nullptr, nullptr},
};

} // namespace vesk::gl
