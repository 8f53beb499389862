// GLSL bodies of the engine's 56 named pixel shaders (the contract is in glshaderregistry.h).
//
// Each body computes what its draw code sets it up for: the texture stages it is given (stage 0 the base
// texture, stage 1 a light map or environment, stage 2 a mask or detail, stage 3 a rim light, environment or
// light map, as the per-draw state codes bind them), the interpolated colours (vColor0 the lit diffuse
// colour, vColor1 the specular or rim term of the vertex programs) and the constants the draw paths load:
// c0 usually (tint or diffuse x 2, opacity), c1 (colour, alpha), c2 and c3 per effect. The colour-ramp and
// flare passes look each channel up in its ramp table: red 1 x 256 on stage 1, green 256 x 1 on stage 2,
// blue 1 x 256 on stage 3. The six shader 1.x fallbacks ("...1_1") compute the same.
#include "platform/d3d9/gl/gloceanshaders.h"
#include "platform/d3d9/gl/glshaderregistry.h"

namespace vesk::gl
{

namespace
{

#define S0 "uniform sampler2D s0;\n"
#define S1 "uniform sampler2D s1;\n"
#define S2 "uniform sampler2D s2;\n"
#define S3 "uniform sampler2D s3;\n"
#define T0 "texture(s0, vTex0.xy)"
#define T1 "texture(s1, vTex1.xy)"
#define T2 "texture(s2, vTex2.xy)"
#define T3 "texture(s3, vTex3.xy)"
#define BODY(code) "vec4 PixelMain()\n{\n" code "\n}\n"

// Ramp lookups shared by the colour-ramp and flare passes.
#define RAMPS S0 S1 S2 S3 "vec3 Ramp(vec3 c)\n{\n    return vec3(texture(s1, vec2(0.5, c.r)).r, texture(s2, vec2(c.g, 0.5)).g,\n                texture(s3, vec2(0.5, c.b)).b);\n}\n"

// How much of the glaze's reflection a pixel keeps for its falloff f (-1..1) and how squarely it faces the
// viewer: f = 0 keeps all of it, f > 0 fades it where the surface faces the viewer (strongest at grazing
// angles), f < 0 fades it at grazing angles instead.
#define GLAZE_FALLOFF                                                                                          \
    "float FalloffWeight(float f, float facing)\n{\n    facing = clamp(facing, 0.0, 1.0);\n"                  \
    "    return clamp(f >= 0.0 ? 1.0 - f * facing : 1.0 + f * (1.0 - facing), 0.0, 1.0);\n}\n"

// The light-mapped glaze's bump lighting: the bump map's normal (stage 2) dotted with the vertex program's
// tangent-space light direction (vTex3, normalised as the normalisation cube on stage 3 would). The decal
// covers the reflection drawn before it by 1 - CubeMultiplier (c1.a); the falloff (c1.x) thins the
// reflection, so thickens the cover, by how squarely the bumped surface faces the eye (vTex4).
#define GLAZE_BUMP_LIGHT                                                                                       \
    "    vec3 bump = normalize(" T2 ".rgb * 2.0 - 1.0);\n"                                                    \
    "    vec3 toLight = length(vTex3.xyz) > 0.0 ? normalize(vTex3.xyz) : vec3(0.0, 0.0, 1.0);\n"              \
    "    float lit = clamp(dot(bump, toLight), 0.0, 1.0);\n"                                              \
    "    vec3 toEye = length(vTex4.xyz) > 0.0 ? normalize(vTex4.xyz) : vec3(0.0, 0.0, 1.0);\n"               \
    "    float cover = 1.0 - (1.0 - pc[1].a) * FalloffWeight(pc[1].x, dot(bump, toEye));\n"

// The glaze's environment lookup: the bump map's normal (stage 0) turned into view space by the vertex's
// tangent frame (vTex1, vTex2, vTex4), the eye direction (their w) reflected about it, and the environment
// cube map on stage 3 sampled along the reflection. The falloff (vColor1.x) scales the reflection by how
// squarely the bumped surface faces the viewer.
#define GLAZE_REFLECTION                                                                                       \
    "    vec3 bump = " T0 ".rgb * 2.0 - 1.0;\n"                                                               \
    "    vec3 normal = bump.x * vTex1.xyz + bump.y * vTex2.xyz + bump.z * vTex4.xyz;\n"                       \
    "    normal = length(normal) > 0.0 ? normalize(normal) : vec3(0.0, 0.0, -1.0);\n"                         \
    "    vec3 eye = vec3(vTex1.w, vTex2.w, vTex4.w);\n"                                                       \
    "    eye = length(eye) > 0.0 ? normalize(eye) : vec3(0.0, 0.0, 1.0);\n"                                  \
    "    vec3 r = reflect(eye, normal);\n"                                                                    \
    "    float keep = FalloffWeight(vColor1.x, -dot(normal, eye));\n"                                          \
    "    vec3 reflection = texture(s3, length(r) > 0.0 ? r : vec3(0.0, 0.0, -1.0)).rgb * keep;\n"

#define S3_CUBE "uniform samplerCube s3;\n"

const char* const kBumpedDecal = S0 S1 S3 BODY(
    "    vec4 base = " T0 ";\n"
    "    vec3 n = normalize(" T1 ".rgb * 2.0 - 1.0);\n"
    "    float lit = clamp(dot(n, normalize(vColor1.rgb * 2.0 - 1.0)), 0.0, 1.0);\n"
    "    return vec4(base.rgb * clamp(vColor0.rgb * lit + " T3 ".rgb, 0.0, 1.0), base.a * vColor0.a);");

const char* const kIrradianceSphereMap = S0 S1 S2 S3 BODY(
    "    vec4 base = " T0 ";\n"
    "    vec3 irradiance = " T1 ".rgb * pc[1].rgb;\n"
    "    vec3 rgb = base.rgb * irradiance + " T2 ".rgb * pc[1].a + " T3 ".rgb * vColor1.rgb;\n"
    "    return vec4(clamp(rgb, 0.0, 1.0), base.a * pc[0].a);");

const char* const kIrradianceVertexAlpha = S0 S1 S2 S3 BODY(
    "    vec4 base = " T0 ";\n"
    "    vec3 rgb = base.rgb * " T1 ".rgb * pc[1].rgb + " T2 ".rgb * pc[1].a + " T3 ".rgb * vColor1.rgb;\n"
    "    return vec4(clamp(rgb, 0.0, 1.0), vColor0.a * pc[0].a);");

const char* const kIrradianceSphereMapLight = S0 S1 S2 S3 BODY(
    "    vec4 base = " T0 ";\n"
    "    vec3 rgb = base.rgb * " T1 ".rgb * pc[1].rgb + " T3 ".rgb * " T2 ".a * pc[1].a;\n"
    "    return vec4(clamp(rgb, 0.0, 1.0), base.a * pc[0].a);");

const char* const kIrradianceSphereMapColor = S0 S2 S3 BODY(
    "    vec4 base = " T0 ";\n"
    "    vec3 rgb = base.rgb * vColor0.rgb * pc[1].rgb + " T3 ".rgb * " T2 ".a * pc[1].a;\n"
    "    return vec4(clamp(rgb, 0.0, 1.0), base.a * pc[0].a);");

const char* const kSaturation = S0 S1 BODY(
    "    vec4 screen = " T0 ";\n"
    "    float grey = dot(screen.rgb, pc[0].rgb);\n"
    "    vec4 tint = mix(pc[1], pc[2], " T1 ".r);\n"
    "    return vec4(mix(screen.rgb, grey * tint.rgb, tint.a), 1.0);");

} // namespace

const NamedShaderSource kBuiltInPixelShaders[] = {
    {"Passv0", BODY("    return vColor0;")},
    {"Passv1", BODY("    return vColor1;")},
    {"Passt0", S0 BODY("    return " T0 ";")},
    {"Passt1", S1 BODY("    return " T1 ";")},
    {"Passt2", S2 BODY("    return " T2 ";")},
    {"Passt3", S3 BODY("    return " T3 ";")},
    {"Pass0coord", BODY("    return vec4(vTex0.xyz, 1.0);")},
    {"Pass1coord", BODY("    return vec4(vTex1.xyz, 1.0);")},
    {"Pass2coord", BODY("    return vec4(vTex2.xyz, 1.0);")},
    {"Pass3coord", BODY("    return vec4(vTex3.xyz, 1.0);")},
    {"Decal", S0 BODY("    return " T0 " * vColor0;")},
    {"TintedDecal", S0 BODY("    vec4 base = " T0 ";\n"
                            "    return vec4(base.rgb * vColor0.rgb * pc[0].rgb * 2.0, base.a * pc[1].a);")},
    {"TintedDecalAlphaTex", S0 S1 BODY("    vec4 base = " T0 ";\n"
                                       "    return vec4(base.rgb * vColor0.rgb * pc[0].rgb * 2.0, " T1 ".a * pc[1].a);")},
    {"DecalRimLightTintMask",
     S0 S3 BODY("    vec4 base = " T0 ";\n"
                "    vec3 tinted = mix(base.rgb, base.rgb * pc[0].rgb * 2.0, base.a);\n"
                "    return vec4(clamp(tinted * vColor0.rgb + " T3 ".rgb * vColor1.rgb, 0.0, 1.0), pc[0].a);")},
    {"DecalAlpha4", S0 S1 S2 S3 BODY("    return " T0 " * pc[0] + " T1 " * pc[1] + " T2 " * pc[2] + " T3 " * pc[3];")},
    {"Decal4", S0 S1 S2 S3 BODY("    return (" T0 " + " T1 " + " T2 " + " T3 ") * 0.25;")},
    {"Decal3", S0 S1 S2 BODY("    return (" T0 " + " T1 " + " T2 ") / 3.0;")},
    {"Fog", BODY("    return vec4(pc[0].rgb, vColor0.a);")},
    {"Env", S1 BODY("    return vec4(" T1 ".rgb * vColor0.rgb, vColor0.a * pc[0].a);")},
    {"BumpedDecal", kBumpedDecal},
    {"BumpedDecal1_1", kBumpedDecal},
    {"BumpedIrradiance", S0 S3 BODY("    vec4 base = " T0 ";\n"
                                    "    return vec4(clamp(base.rgb * " T3 ".rgb * 2.0, 0.0, 1.0), base.a);")},
    {"BumpedDecalOnly",
     S0 S1 BODY("    vec4 base = " T0 ";\n"
                "    vec3 n = normalize(" T1 ".rgb * 2.0 - 1.0);\n"
                "    float lit = clamp(dot(n, normalize(vColor1.rgb * 2.0 - 1.0)), 0.0, 1.0);\n"
                "    return vec4(base.rgb * vColor0.rgb * lit, base.a * vColor0.a);")},
    {"IrradianceSphereMap", kIrradianceSphereMap},
    {"IrradianceSphereMap1_1", kIrradianceSphereMap},
    {"IrradianceVertexAlpha", kIrradianceVertexAlpha},
    {"IrradianceVertexAlpha1_1", kIrradianceVertexAlpha},
    {"IrradianceSphereMapLight", kIrradianceSphereMapLight},
    {"IrradianceSphereMapLight1_1", kIrradianceSphereMapLight},
    {"IrradianceSphereMapColor", kIrradianceSphereMapColor},
    {"IrradianceSphereMapColor1_1", kIrradianceSphereMapColor},
    {"GlazeDecalRimLight",
     S0 S3 BODY("    vec4 base = " T0 ";\n"
                "    vec3 rgb = base.rgb * vColor0.rgb * pc[1].rgb + " T3 ".rgb * vColor1.rgb;\n"
                "    return vec4(clamp(rgb, 0.0, 1.0), pc[0].a * max(base.a, pc[1].a));")},
    {"GlazeLightmapDecal", S0 S1 S2 GLAZE_FALLOFF BODY("    vec4 base = " T0 ";\n" GLAZE_BUMP_LIGHT
                                         "    return vec4(clamp(base.rgb * " T1 ".rgb * pc[0].rgb * lit, 0.0, 1.0),\n"
                                         "                pc[0].a * max(base.a, cover));")},
    {"GlazeColorDecal", S0 S2 GLAZE_FALLOFF BODY("    vec4 base = " T0 ";\n" GLAZE_BUMP_LIGHT
                                   "    return vec4(clamp(base.rgb * vColor0.rgb * pc[0].rgb * lit, 0.0, 1.0),\n"
                                   "                pc[0].a * max(base.a, cover));")},
    {"LightMap", S0 S1 BODY("    vec4 base = " T0 ";\n"
                            "    return vec4(clamp(base.rgb * " T1 ".rgb * pc[0].rgb * 2.0, 0.0, 1.0), base.a * pc[1].a);")},
    {"DecalColor", S0 BODY("    vec4 base = " T0 ";\n"
                           "    return vec4(clamp(base.rgb * vColor0.rgb * pc[0].rgb * 2.0, 0.0, 1.0), base.a * pc[1].a);")},
    {"DecalRimLight",
     S0 S3 BODY("    vec4 base = " T0 ";\n"
                "    vec3 rgb = base.rgb * vColor0.rgb * pc[0].rgb + " T3 ".rgb * vColor1.rgb;\n"
                "    return vec4(clamp(rgb, 0.0, 1.0), base.a * pc[1].a);")},
    {"LightMapOnly", S1 BODY("    return vec4(clamp(" T1 ".rgb * pc[0].rgb * 2.0, 0.0, 1.0), pc[1].a);")},
    {"ColorOnly", BODY("    return vec4(clamp(vColor0.rgb * pc[0].rgb * 2.0, 0.0, 1.0), vColor0.a * pc[1].a);")},
    {"BumpyShiny", S0 S3_CUBE GLAZE_FALLOFF BODY(GLAZE_REFLECTION
                                                 "    return vec4(reflection * vColor0.rgb * pc[0].rgb, pc[0].a);")},
    {"BumpShinyUnlit", S0 S3_CUBE GLAZE_FALLOFF BODY(GLAZE_REFLECTION
                                                     "    return vec4(reflection * pc[0].rgb, pc[0].a);")},
    {"BumpyShinyOcean", kOceanOnePassPixelBody},
    {"BumpyShinyOcean2Pass", kOceanTwoPassPixelBody},
    {"PerPixelFlare", RAMPS BODY("    return vec4(Ramp(" T0 ".rgb), 1.0);")},
    {"FilmNoise", S0 S1 BODY("    return vec4(" T0 ".rgb * " T1 ".rgb, 1.0);")},
    {"Accumulation", S0 S1 BODY("    return vec4(mix(" T1 ".rgb, " T0 ".rgb, pc[0].rgb), 1.0);")},
    {"ShockDistortion", S0 S1 BODY("    vec2 offset = (" T1 ".rg * 2.0 - 1.0) * pc[0].x;\n"
                                   "    return texture(s0, vTex0.xy + offset);")},
    {"Saturation", kSaturation},
    {"Saturation1_1", kSaturation},
    {"SingleSaturation", S0 BODY("    vec4 screen = " T0 ";\n"
                                 "    float grey = dot(screen.rgb, pc[0].rgb);\n"
                                 "    return vec4(mix(screen.rgb, grey * pc[1].rgb, pc[1].a), 1.0);")},
    {"Overbrighten", RAMPS BODY("    return vec4(Ramp(" T0 ".rgb), 1.0);")},
    {"Blur", S0 BODY("    vec2 texel = 1.0 / vec2(textureSize(s0, 0));\n"
                     "    return (" T0 " + texture(s0, vTex0.xy + vec2(texel.x, 0.0)) +\n"
                     "            texture(s0, vTex0.xy - vec2(texel.x, 0.0)) + texture(s0, vTex0.xy + vec2(0.0, texel.y)) +\n"
                     "            texture(s0, vTex0.xy - vec2(0.0, texel.y))) * 0.2;")},
    {"OverlayLM", S0 S1 S2 S3 BODY("    vec4 base = " T0 ";\n"
                                   "    vec3 layered = mix(base.rgb, " T3 ".rgb, " T2 ".a * pc[0].z + pc[2].z);\n"
                                   "    return vec4(clamp(layered * " T1 ".rgb * pc[1].rgb, 0.0, 1.0), pc[1].a);")},
    {"OverlayColor", S0 S2 S3 BODY("    vec4 base = " T0 ";\n"
                                   "    vec3 layered = mix(base.rgb, " T3 ".rgb, " T2 ".a * pc[0].z + pc[2].z);\n"
                                   "    return vec4(clamp(layered * vColor0.rgb * pc[1].rgb, 0.0, 1.0), pc[1].a);")},
    {"RimLight", S3 BODY("    return vec4(" T3 ".rgb * vColor1.rgb, vColor0.a);")},
    {"Fabric", S0 S1 S2 S3 BODY("    vec3 sheen = " T1 ".rgb * vColor1.rgb * " T2 ".r;\n"
                                "    vec3 rgb = " T0 ".rgb * vColor0.rgb * pc[1].rgb + sheen + " T3 ".rgb * vColor1.a;\n"
                                "    return vec4(clamp(rgb, 0.0, 1.0), pc[1].a);")},
    {"FabricLight", S0 S1 S2 S3 BODY("    vec3 rgb = (" T0 ".rgb * vColor0.rgb + " T1 ".rgb * vColor1.rgb * " T2 ".r) * pc[1].rgb;\n"
                                     "    return vec4(clamp(rgb * " T3 ".rgb * 2.0, 0.0, 1.0), pc[1].a);")},
    {"FabricColor", S0 S1 S2 BODY("    vec3 rgb = (" T0 ".rgb * vColor0.rgb + " T1 ".rgb * vColor1.rgb * " T2 ".r) * pc[1].rgb;\n"
                                  "    return vec4(clamp(rgb, 0.0, 1.0), pc[1].a);")},
    {"FresnelLight", S0 S1 S2 S3 BODY("    vec3 base = " T0 ".rgb * " T3 ".rgb * pc[1].rgb;\n"
                                      "    float fresnel = clamp(vColor1.a * pc[0].x, 0.0, 1.0) * (1.0 - pc[0].a);\n"
                                      "    vec3 rgb = mix(base, " T2 ".rgb, fresnel) + " T1 ".rgb * vColor1.rgb;\n"
                                      "    return vec4(clamp(rgb, 0.0, 1.0), pc[1].a);")},
    {"FresnelColor", S0 S1 S2 BODY("    vec3 base = " T0 ".rgb * vColor0.rgb * pc[1].rgb;\n"
                                   "    float fresnel = clamp(vColor1.a * pc[0].x, 0.0, 1.0) * (1.0 - pc[0].a);\n"
                                   "    vec3 rgb = mix(base, " T2 ".rgb, fresnel) + " T1 ".rgb * vColor1.rgb;\n"
                                   "    return vec4(clamp(rgb, 0.0, 1.0), pc[1].a);")},
    {"FullScreenShadow", S0 BODY("    return vec4(vColor0.rgb, " T0 ".a * vColor0.a);")},
    {"DepthOfFieldShader64", S0 S1 S2 BODY("    return vec4(mix(" T0 ".rgb, " T1 ".rgb, " T2 ".a), 1.0);")},
    {"DepthOfFieldShader256", S0 S1 S2 BODY("    return vec4(mix(" T0 ".rgb, " T1 ".rgb, " T2 ".a), 1.0);")},
    {nullptr, nullptr},
};

#undef S0
#undef S1
#undef S2
#undef S3
#undef T0
#undef T1
#undef T2
#undef T3
#undef BODY
#undef RAMPS

} // namespace vesk::gl
