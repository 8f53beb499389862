/*
 * Builds GLSL source text for the GL device as plain strings, without touching GL or keeping state
 * between calls. Vertex stages are either generated from a fixed-function key or wrapped around a
 * body that defines VertexMain; pixel stages do the same with PixelMain. Shared helpers write the
 * attributes and varyings first and the closing steps last, so generated and wrapped stages can be
 * paired as long as both were built with the same flat-shading choice. What the keys hold is baked
 * into the text as code, while changing values such as matrices, lights and fog parameters arrive
 * through uniforms.
 */
#include "platform/d3d9/gl/glshadergen.h"

#include "platform/d3d9/d3d9types.h"

#include <algorithm>

namespace vesk::gl
{

namespace
{

// Texture coordinate generation modes (the coordinate index's high word).
enum : uint8_t
{
    // Has no case of its own in the vertex generator: this value and any unlisted one reach the
    // default branch, which reads a coordinate set of the vertex.
    kGenPassThru = 0,
    kGenCameraNormal = 1,
    kGenCameraPosition = 2,
    kGenReflection = 3,
    kGenSphereMap = 4,
};

// The explicit locations are a contract with the vertex declarations, whose attributes are bound
// by location number. Renumbering one here alone would feed an input with another element's data.
void AppendVertexInterface(std::string& s, bool flatShade)
{
    // GLSL wants the version directive ahead of all other code, so this has to be the first text
    // appended to a vertex stage.
    s += "#version 330 core\n"
         "layout(location = 0) in vec4 aPosition;\n"
         "layout(location = 1) in vec4 aBlendWeight;\n"
         "layout(location = 2) in vec4 aBlendIndices;\n"
         "layout(location = 3) in vec4 aNormal;\n"
         "layout(location = 4) in vec4 aPSize;\n"
         "layout(location = 5) in vec4 aColor0;\n"
         "layout(location = 6) in vec4 aColor1;\n"
         "layout(location = 7) in vec4 aTexCoord0;\n"
         "layout(location = 8) in vec4 aTexCoord1;\n"
         "layout(location = 9) in vec4 aTexCoord2;\n"
         "layout(location = 10) in vec4 aTexCoord3;\n"
         "layout(location = 11) in vec4 aTexCoord4;\n"
         "layout(location = 12) in vec4 aTexCoord5;\n"
         "layout(location = 13) in vec4 aTexCoord6;\n"
         "layout(location = 14) in vec4 aTexCoord7;\n"
         "layout(location = 15) in vec4 aTangent;\n";
    // GLSL 3.30 requires the same interpolation qualifier on both sides of a varying, so the pixel
    // stage must be generated with the same flatShade value or the program does not link.
    s += flatShade ? "flat out vec4 vColor0;\nflat out vec4 vColor1;\n" : "out vec4 vColor0;\nout vec4 vColor1;\n";
    // Separate names, not an array: the linker drops the sets the pixel stage does not read, which matters
    // on a software rasteriser where every varying is interpolated per pixel.
    s += "out vec4 vTex0;\nout vec4 vTex1;\nout vec4 vTex2;\nout vec4 vTex3;\n"
         "out vec4 vTex4;\nout vec4 vTex5;\nout vec4 vTex6;\nout vec4 vTex7;\n"
         "out float vFog;\n"
         "out float vFogDepth;\n"
         "uniform vec2 uPixelShift;\n";
}

// The device's clip space to GL's: y negated (see the device's initialisation), and the half-pixel shift of
// the pixel centres when the viewport cannot carry it.
void AppendClipToGL(std::string& s)
{
    // The shift is multiplied by w so that the perspective divide leaves it constant on screen:
    // with w 4 and a shift of 0.001, 0.004 is added here and 0.001 remains after the divide. It is
    // added after the flip, so it is measured in GL's y direction. gl_Position must be complete
    // before this runs.
    s += "    gl_Position.xy = gl_Position.xy * vec2(1.0, -1.0) + uPixelShift * gl_Position.w;\n";
}

// Varyings link by name, so these inputs have to stay in step with the outputs of the vertex
// interface, in type as well as name.
void AppendPixelInterface(std::string& s, bool flatShade)
{
    s += "#version 330 core\n";
    s += flatShade ? "flat in vec4 vColor0;\nflat in vec4 vColor1;\n" : "in vec4 vColor0;\nin vec4 vColor1;\n";
    s += "in vec4 vTex0;\nin vec4 vTex1;\nin vec4 vTex2;\nin vec4 vTex3;\n"
         "in vec4 vTex4;\nin vec4 vTex5;\nin vec4 vTex6;\nin vec4 vTex7;\n"
         "in float vFog;\n"
         "in float vFogDepth;\n"
         "out vec4 fragColor;\n"
         "uniform float uAlphaRef;\n"
         "uniform vec4 uFogColor;\n"
         "uniform vec4 uFogParams;\n";
}

// main() of every pixel stage: the colour from PixelMain, then the alpha test on the 8-bit alpha (as the
// device compares it), then fog.
void AppendPixelTail(std::string& s, const PixelTailKey& tail)
{
    // GLSL needs a function declared before it is called, so the text defining PixelMain must
    // already be in the string.
    s += "void main()\n{\n    vec4 color = PixelMain();\n";
    // Zero leaves the test out entirely, so the shader then contains no discard. Otherwise alpha
    // is rounded to the nearest step: 0.5 becomes floor(127.5 + 0.5) = 128 and passes "a >= r"
    // with a reference of 128.
    if (tail.alphaFunc)
    {
        // Indexed by the D3DCMP values, 1 (never) to 8 (always). Slot 0 is a filler that the
        // enclosing condition keeps out of reach.
        static const char* const kCompare[] = {"", "false", "a < r", "a == r", "a <= r", "a > r",
                                               "a != r", "a >= r", "true"};
        // A value above 8 is treated as "always", which also keeps the index inside the table.
        const int func = tail.alphaFunc <= 8 ? tail.alphaFunc : 8;
        s += "    int a = int(floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5));\n"
             "    int r = int(uAlphaRef);\n";
        // The table holds the condition for keeping a pixel, hence the negation: function 5 yields
        // "if (!(a > r)) discard".
        s += std::string("    if (!(") + kCompare[func] + "))\n        discard;\n";
    }
    // Modes 1 to 3 work out the factor per pixel from the interpolated depth, mode 4 takes the one
    // the vertex stage computed. A new mode must declare f too, because the mix below reads it for
    // every nonzero mode.
    switch (tail.fogMode)
    {
    case 1: s += "    float f = exp(-uFogParams.z * vFogDepth);\n"; break;
    case 2: s += "    float fd = uFogParams.z * vFogDepth;\n    float f = exp(-fd * fd);\n"; break;
    // Linear fog: with y (the end) 100 and w 0.02, a depth of 75 gives (100 - 75) * 0.02 = 0.5,
    // half fog.
    case 3: s += "    float f = (uFogParams.y - vFogDepth) * uFogParams.w;\n"; break;
    case 4: s += "    float f = vFog;\n"; break;
    default: break;
    }
    // A factor of 1 keeps the pixel's colour and 0 gives pure fog. The clamp is needed because the
    // linear form leaves that range outside the fog band. Alpha is not fogged.
    if (tail.fogMode)
        s += "    color.rgb = mix(uFogColor.rgb, color.rgb, clamp(f, 0.0, 1.0));\n";
    s += "    fragColor = color;\n}\n";
}

std::string Num(int value)
{
    return std::to_string(value);
}

// Material colour of one kind: the vertex colour its source names when the vertex has it, else the material.
std::string MaterialSource(const FFVertexKey& key, uint8_t source, const char* material)
{
    // The returned names are locals of the generated main(), declared there for every key, so the
    // result is usable only inside that function.
    if (key.colorVertex && source == D3DMCS_COLOR1 && key.hasColor0)
        return "color0";
    if (key.colorVertex && source == D3DMCS_COLOR2 && key.hasColor1)
        return "color1";
    return material;
}

// Appends a bare expression without a semicolon; the caller closes the statement.
void AppendTexCoordInput(std::string& s, int set, int dims)
{
    // Missing components read as the device fills them: the one after the last given is 1, the rest 0, so a
    // 2D set transforms as (u, v, 1, 0) and its translation lives in the third row.
    const std::string a = "aTexCoord" + Num(set);
    switch (dims)
    {
    case 1: s += "vec4(" + a + ".x, 1.0, 0.0, 0.0)"; break;
    case 2: s += "vec4(" + a + ".xy, 1.0, 0.0)"; break;
    case 3: s += "vec4(" + a + ".xyz, 1.0)"; break;
    case 4: s += a; break;
    // Zero dimensions means the vertex lacks the set. The value equals the one written to unused
    // coordinate outputs.
    default: s += "vec4(0.0, 0.0, 0.0, 1.0)"; break;
    }
}

} // namespace

// The statements are emitted in order of dependency: position, eye-space position and normal come
// first because lighting, fog, coordinate generation and point size read them, and the colours are
// written out last because lighting replaces them.
std::string GenerateFFVertexShader(const FFVertexKey& key)
{
    std::string s;
    // Just a guess at the length to save reallocations; longer text still works.
    s.reserve(6000);
    AppendVertexInterface(s, key.flatShade);
    s += "uniform mat4 uWorldViewProj;\n"
         "uniform mat4 uWorldView;\n"
         "uniform mat3 uNormalMatrix;\n"
         "uniform mat4 uTexMatrix[8];\n"
         "uniform vec4 uRhwScale;\n"
         "uniform vec4 uRhwOffset;\n"
         "uniform vec4 uMatDiffuse;\n"
         "uniform vec4 uMatAmbient;\n"
         "uniform vec4 uMatSpecular;\n"
         "uniform vec4 uMatEmissive;\n"
         "uniform float uMatPower;\n"
         "uniform vec4 uGlobalAmbient;\n"
         "uniform vec4 uLightDiffuse[8];\n"
         "uniform vec4 uLightSpecular[8];\n"
         "uniform vec4 uLightAmbient[8];\n"
         "uniform vec4 uLightPosition[8];\n"
         "uniform vec4 uLightDirection[8];\n"
         "uniform vec4 uLightAtten[8];\n"
         "uniform vec4 uLightSpot[8];\n"
         "uniform vec4 uFogParams;\n"
         "uniform vec4 uPointParams;\n"
         "uniform vec4 uPointScale;\n"
         "void main()\n{\n";
    // A vertex without colours reads as opaque white diffuse and zero specular, so unlit geometry
    // shows its texture unchanged under a modulate stage.
    s += key.hasColor0 ? "    vec4 color0 = aColor0;\n" : "    vec4 color0 = vec4(1.0);\n";
    s += key.hasColor1 ? "    vec4 color1 = aColor1;\n" : "    vec4 color1 = vec4(0.0);\n";
    // Declared with defaults for every key, since pretransformed vertices and vertices without a
    // normal skip the assignments, yet coordinate generation may still name these variables.
    s += "    vec4 eyePos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vec3 eyeNormal = vec3(0.0);\n";
    // The input w holds 1/w: 0.5 gives w = 2, and ndc * 2 divided by 2 restores the screen
    // position. Carrying the real w rather than 1 keeps the varyings perspective-correct. A zero
    // input falls back to 1 to avoid the division.
    if (key.pretransformed)
    {
        // Screen position in pixels, depth and 1/w: back to clip space of the current viewport.
        s += "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "    vec3 ndc = aPosition.xyz * uRhwScale.xyz + uRhwOffset.xyz;\n"
             "    gl_Position = vec4(ndc * w, w);\n"
             "    vFogDepth = aPosition.z;\n";
        AppendClipToGL(s);
    }
    else
    {
        // The incoming w is ignored and set to 1, so translation applies whatever the vertex
        // supplies.
        s += "    vec4 position = vec4(aPosition.xyz, 1.0);\n"
             "    eyePos = uWorldView * position;\n"
             "    gl_Position = uWorldViewProj * position;\n"
             "    vFogDepth = abs(eyePos.z);\n";
        AppendClipToGL(s);
        if (key.hasNormal)
        {
            // Without normalizeNormals, any scale in the matrix stays in the normal and changes
            // the brightness. The length check avoids normalising a zero vector, whose result is
            // undefined.
            s += "    eyeNormal = uNormalMatrix * aNormal.xyz;\n";
            if (key.normalizeNormals)
                s += "    if (dot(eyeNormal, eyeNormal) > 0.0)\n        eyeNormal = normalize(eyeNormal);\n";
        }
    }

    // Pretransformed vertices have no eye-space position or normal to light, so they keep their
    // own colours even when the key asks for lighting.
    const bool lighting = key.lighting && !key.pretransformed;
    if (lighting)
    {
        // The four material colours are copied before the light loop because the lit result
        // overwrites color0 and color1, which may be their sources.
        s += "    vec4 mDiffuse = " + MaterialSource(key, key.diffuseSource, "uMatDiffuse") + ";\n";
        s += "    vec4 mAmbient = " + MaterialSource(key, key.ambientSource, "uMatAmbient") + ";\n";
        s += "    vec4 mSpecular = " + MaterialSource(key, key.specularSource, "uMatSpecular") + ";\n";
        s += "    vec4 mEmissive = " + MaterialSource(key, key.emissiveSource, "uMatEmissive") + ";\n";
        s += "    vec3 ambient = uGlobalAmbient.rgb;\n"
             "    vec3 diffuse = vec3(0.0);\n"
             "    vec3 specular = vec3(0.0);\n"
             "    vec3 toViewer = " +
             std::string(key.localViewer ? "normalize(-eyePos.xyz)" : "vec3(0.0, 0.0, 1.0)") + ";\n";
        for (int i = 0; i < kFFLights; ++i)
        {
            // An empty slot emits no code. Live lights keep their slot number as the uniform
            // index, so gaps between lights are allowed.
            const int type = key.lightType[i];
            if (!type)
                continue;
            const std::string n = Num(i);
            // Each light gets its own GLSL block so that L, atten and the other locals can be
            // declared again for the next one.
            s += "    {\n        vec3 L;\n        float atten = 1.0;\n";
            if (type == D3DLIGHT_DIRECTIONAL)
            {
                // The uniform points the way the light travels while L points towards the light,
                // hence the sign. Attenuation stays 1, as there is no distance.
                s += "        L = -uLightDirection[" + n + "].xyz;\n";
            }
            else
            {
                // The w of the position is the range; beyond it the light contributes nothing.
                // Inside it, factors (1, 0, 0.25) at distance 2 give a denominator of 1 + 0 + 1 =
                // 2 and an attenuation of 0.5. A vertex exactly at the light gets a fixed
                // direction instead of a division by zero.
                s += "        vec3 d = uLightPosition[" + n + "].xyz - eyePos.xyz;\n"
                     "        float dist = length(d);\n"
                     "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
                     "        vec4 at = uLightAtten[" + n + "];\n"
                     "        float denom = at.x + at.y * dist + at.z * dist * dist;\n"
                     "        atten = dist <= uLightPosition[" + n + "].w ? (denom > 0.0 ? 1.0 / denom : 1.0) : 0.0;\n";
                if (type == D3DLIGHT_SPOT)
                {
                    // Angles are compared as cosines, so a larger rho is nearer the axis. With x
                    // 0.9 (inner cone), y 0.7 (outer cone) and exponent 1, a rho of 0.8 gives (0.8
                    // - 0.7) / 0.2 = 0.5. The exponent sits in the w of the attenuation vector
                    // fetched above.
                    s += "        float rho = dot(-L, uLightDirection[" + n + "].xyz);\n"
                         "        vec4 sp = uLightSpot[" + n + "];\n"
                         "        float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 :\n"
                         "            pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0, 1.0), at.w));\n"
                         "        atten *= spot;\n";
                }
            }
            // Ambient light needs no normal, so it is added even for vertices without one; diffuse
            // and specular are skipped for those.
            s += "        ambient += uLightAmbient[" + n + "].rgb * atten;\n";
            if (key.hasNormal)
            {
                s += "        float nl = max(dot(eyeNormal, L), 0.0);\n"
                     "        diffuse += uLightDiffuse[" + n + "].rgb * nl * atten;\n";
                if (key.specularEnable)
                {
                    // The nl check stops highlights from appearing on faces turned away from the
                    // light.
                    s += "        if (nl > 0.0)\n"
                         "        {\n"
                         "            vec3 H = normalize(L + toViewer);\n"
                         "            specular += uLightSpecular[" + n + "].rgb *\n"
                         "                pow(max(dot(eyeNormal, H), 0.0), uMatPower) * atten;\n"
                         "        }\n";
                }
            }
            s += "    }\n";
        }
        // Lights affect colour only: alpha comes straight from the diffuse source, so transparency
        // does not depend on the lighting.
        s += "    color0 = vec4(mEmissive.rgb + mAmbient.rgb * ambient + mDiffuse.rgb * diffuse, mDiffuse.a);\n";
        s += key.specularEnable ? "    color1 = vec4(mSpecular.rgb * specular, mSpecular.a);\n"
                                : "    color1 = vec4(0.0, 0.0, 0.0, color1.a);\n";
    }

    // Fog factor for per-vertex fog: computed from eye distance, or taken from colour 1's alpha.
    if (key.fogVertexMode && !key.pretransformed)
    {
        // Range fog uses the true distance: at eye position (3, 0, 4) it is 5, where the plane
        // depth is 4. It avoids fog shifting as the camera turns.
        s += std::string("    float fogDist = ") + (key.rangeFog ? "length(eyePos.xyz)" : "abs(eyePos.z)") + ";\n";
        switch (key.fogVertexMode)
        {
        case D3DFOG_EXP: s += "    vFog = exp(-uFogParams.z * fogDist);\n"; break;
        case D3DFOG_EXP2: s += "    vFog = exp(-(uFogParams.z * fogDist) * (uFogParams.z * fogDist));\n"; break;
        default: s += "    vFog = (uFogParams.y - fogDist) * uFogParams.w;\n"; break;
        }
        // Clamped per vertex, before interpolation. Clamping only in the pixel stage would give
        // another gradient on triangles that cross the edge of the fog band.
        s += "    vFog = clamp(vFog, 0.0, 1.0);\n";
    }
    else
    {
        // With no vertex fog computed, the application supplies the factor in the specular alpha;
        // 1 means unfogged.
        s += key.hasColor1 ? "    vFog = aColor1.a;\n" : "    vFog = 1.0;\n";
    }

    for (int i = 0; i < 8; ++i)
    {
        const std::string n = Num(i);
        // Outputs past the active stages still get a value, since a pixel stage reading an
        // unwritten varying would see undefined data.
        if (i >= key.texStages)
        {
            s += "    vTex" + n + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            continue;
        }
        s += "    {\n        vec4 t = ";
        switch (key.texGen[i])
        {
        case kGenCameraNormal: s += "vec4(eyeNormal, 1.0)"; break;
        case kGenCameraPosition: s += "vec4(eyePos.xyz, 1.0)"; break;
        case kGenReflection: s += "vec4(reflect(normalize(eyePos.xyz), eyeNormal), 1.0)"; break;
        // This case first closes the declaration of t with a dummy value, because it needs helper
        // statements, and then assigns t; the shared semicolon below ends it. For r = (0, 0, 1), m
        // is 2 * sqrt(4) = 4 and the result is the map's centre, (0.5, 0.5).
        case kGenSphereMap:
            s += "vec4(0.0);\n"
                 "        vec3 r = reflect(normalize(eyePos.xyz), eyeNormal);\n"
                 "        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
                 "        t = vec4(r.x / max(m, 1e-6) + 0.5, r.y / max(m, 1e-6) + 0.5, 0.0, 1.0)";
            break;
        // The input set need not match the stage: stage 1 with source 0 reads aTexCoord0, so
        // several stages can share one set.
        default: AppendTexCoordInput(s, key.texSource[i], key.inputTexDims[key.texSource[i] & 7]); break;
        }
        s += ";\n";
        // Applies to generated coordinates as well as to those read from the vertex.
        if (key.texTransform[i])
            s += "        t = uTexMatrix[" + n + "] * t;\n";
        s += "        vTex" + n + " = t;\n    }\n";
    }

    if (!key.pretransformed)
    {
        s += key.hasPSize ? "    float psize = aPSize.x;\n" : "    float psize = uPointParams.x;\n";
        if (key.pointScale)
        {
            // Size shrinks with eye distance: with factors (0, 0, 1), w 600, size 1 and distance
            // 10, the result is 600 * 1 / sqrt(100) = 60 pixels. The small lower bound protects
            // the inverse root when all factors are zero.
            s += "    float pd = length(eyePos.xyz);\n"
                 "    psize = uPointScale.w * psize * inversesqrt(max(uPointScale.x + uPointScale.y * pd +\n"
                 "                                                    uPointScale.z * pd * pd, 1e-6));\n";
        }
        // The upper limit counts only when positive, so zero means no maximum. The final floor of
        // 1 is needed because GL leaves sizes of zero or less undefined.
        s += "    psize = max(psize, uPointParams.y);\n"
             "    if (uPointParams.z > 0.0)\n        psize = min(psize, uPointParams.z);\n"
             "    gl_PointSize = max(psize, 1.0);\n";
    }
    else
    {
        s += key.hasPSize ? "    gl_PointSize = max(aPSize.x, 1.0);\n" : "    gl_PointSize = max(uPointParams.x, 1.0);\n";
    }
    // Lit sums can exceed 1, and saturating them here, before interpolation, keeps overbright
    // vertices from spreading their excess across the triangle.
    s += "    vColor0 = clamp(color0, 0.0, 1.0);\n"
         "    vColor1 = clamp(color1, 0.0, 1.0);\n"
         "}\n";
    return s;
}

namespace
{

// The expression of one stage argument as a vec4, before modifiers.
std::string ArgSource(uint8_t arg, int stage)
{
    // The mask strips the complement and alpha-replicate bits, which the two callers handle.
    // Texture arguments name a local "tex" plus the stage number, so that local must be emitted
    // before the expression is used.
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE: return "vColor0";
    case D3DTA_CURRENT: return "current";
    case D3DTA_TEXTURE: return "tex" + Num(stage);
    case D3DTA_TFACTOR: return "uTFactor";
    case D3DTA_SPECULAR: return "vColor1";
    case D3DTA_TEMP: return "temp";
    case D3DTA_CONSTANT: return "uStageConst[" + Num(stage) + "]";
    default: return "current";
    }
}

// The argument as a colour (vec3) with its modifiers.
std::string ColorArg(uint8_t arg, int stage)
{
    // Replication is applied before the complement, so both flags on diffuse give "(vec3(1.0) -
    // vColor0.aaa)". The brackets matter because Operation pastes arguments in without adding its
    // own.
    std::string v = ArgSource(arg, stage) + ((arg & D3DTA_ALPHAREPLICATE) ? ".aaa" : ".rgb");
    if (arg & D3DTA_COMPLEMENT)
        v = "(vec3(1.0) - " + v + ")";
    return v;
}

// The argument as an alpha (float) with its modifiers.
std::string AlphaArg(uint8_t arg, int stage)
{
    // Alpha replication has no effect here, as the argument already is the alpha.
    std::string v = ArgSource(arg, stage) + ".a";
    if (arg & D3DTA_COMPLEMENT)
        v = "(1.0 - " + v + ")";
    return v;
}

// One texture operation. a0..a2 are the argument expressions of the result's type; alpha1 is argument 1's alpha
// (the colour-and-alpha mixing operations read it); tex is the stage's texel.
std::string Operation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                      const std::string& alpha1, const std::string& tex, bool isAlpha)
{
    // Most formulas work for both vec3 and float operands; this constant covers a place where the
    // type must be spelled out.
    const std::string one = isAlpha ? "1.0" : "vec3(1.0)";
    switch (op)
    {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + ") * 2.0";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + ") * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // The blend operations share this order: a weight of 1 gives argument 1 and 0 gives argument
    // 2.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vColor0.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    // Argument 1 is taken as already multiplied by the texture's alpha, so only argument 2 is
    // weighted.
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_PREMODULATE: return a1;
    // The four mixing operations are defined for colour alone; used as an alpha operation they
    // pass argument 1 through.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return isAlpha ? a1 : a1 + " + " + alpha1 + " * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return isAlpha ? a1 : a1 + " * " + a2 + " + " + alpha1;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return isAlpha ? a1 : "(1.0 - " + alpha1 + ") * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return isAlpha ? a1 : "(" + one + " - " + a1 + ") * " + a2 + " + " + alpha1;
    case D3DTOP_DOTPRODUCT3:
        // Each channel is expanded from 0..1 to -1..1 first, so 0.5 counts as zero: (1, 0.5, 0.5)
        // dotted with itself gives 1. The scalar is then spread over all three channels.
        return isAlpha ? a1 : "vec3(dot((" + a1 + " - 0.5) * 2.0, (" + a2 + " - 0.5) * 2.0))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;
    }
}

// Must agree with the sampling code, which passes .xy for type 1 and .xyz for the others. Type 0
// means no texture, and the caller filters it out.
const char* SamplerType(uint8_t textureType)
{
    switch (textureType)
    {
    case 2: return "samplerCube";
    case 3: return "sampler3D";
    default: return "sampler2D";
    }
}

} // namespace

std::string GenerateFFPixelShader(const FFPixelKey& key, const PixelTailKey& tail)
{
    std::string s;
    s.reserve(4000);
    AppendPixelInterface(s, key.flatShade);
    s += "uniform vec4 uTFactor;\n"
         "uniform vec4 uStageConst[8];\n"
         "uniform vec4 uBumpEnvMat[8];\n"
         "uniform vec4 uBumpEnvLum[8];\n";
    int stages = 0;
    // The first disabled or unset stage ends the chain, and later stages are ignored even if
    // configured. The bound is tested first so the array is not read past its end.
    while (stages < kFFStages && key.stage[stages].colorOp != D3DTOP_DISABLE && key.stage[stages].colorOp != 0)
        ++stages;
    for (int i = 0; i < stages; ++i)
    {
        if (key.stage[i].textureType)
            s += std::string("uniform ") + SamplerType(key.stage[i].textureType) + " s" + Num(i) + ";\n";
    }
    // Diffuse is the starting value of current, so with no active stage the result is the vertex
    // colour.
    s += "vec4 PixelMain()\n{\n"
         "    vec4 current = vColor0;\n"
         "    vec4 temp = vec4(0.0);\n";
    for (int i = 0; i < stages; ++i)
    {
        const FFStageKey& st = key.stage[i];
        const std::string n = Num(i);
        const FFStageKey* previous = i > 0 ? &key.stage[i - 1] : nullptr;
        const bool bumped =
            previous && (previous->colorOp == D3DTOP_BUMPENVMAP || previous->colorOp == D3DTOP_BUMPENVMAPLUMINANCE);
        if (st.textureType)
        {
            // For point sprites every textured stage takes the position within the point instead
            // of its coordinate set.
            s += "    vec4 coord" + n + " = " +
                 (key.pointSprite ? std::string("vec4(gl_PointCoord, 0.0, 1.0)")
                                  : "vTex" + Num(st.coordSource & 7)) +
                 ";\n";
            // The value picks the divisor: 3 means z, so (2, 4, 2) becomes (1, 2, 1). A zero
            // divisor leaves the coordinate as it is.
            if (st.projected >= 1 && st.projected <= 4)
            {
                const char* comp[] = {"x", "y", "z", "w"};
                s += "    if (coord" + n + "." + comp[st.projected - 1] + " != 0.0)\n        coord" + n +
                     ".xyz /= coord" + n + "." + comp[st.projected - 1] + ";\n";
            }
            if (bumped)
            {
                // The previous stage's texel is a (du, dv) offset turned by its bump matrix.
                const std::string p = Num(i - 1);
                // With matrix (0.1, 0, 0, 0.1) and a texel of (0.5, -0.5) the coordinate moves by
                // (0.05, -0.05). This follows the projection so that the offset is not divided
                // too.
                s += "    coord" + n + ".xy += vec2(uBumpEnvMat[" + p + "].x * tex" + p + ".x + uBumpEnvMat[" + p +
                     "].z * tex" + p + ".y, uBumpEnvMat[" + p + "].y * tex" + p + ".x + uBumpEnvMat[" + p +
                     "].w * tex" + p + ".y);\n";
            }
            s += "    vec4 tex" + n + " = texture(s" + n + ", coord" + n +
                 (st.textureType == 1 ? ".xy" : ".xyz") + ");\n";
            if (bumped && previous->colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
            {
                const std::string p = Num(i - 1);
                // The bump texel's third channel dims this stage's colour as scale times value
                // plus offset: 0.5 * 1 + 0.25 = 0.75. Alpha is left alone.
                s += "    tex" + n + ".rgb *= clamp(tex" + p + ".z * uBumpEnvLum[" + p + "].x + uBumpEnvLum[" + p +
                     "].y, 0.0, 1.0);\n";
            }
        }
        else
        {
            // A stage without a texture reads its texture argument as opaque white.
            s += "    vec4 tex" + n + " = vec4(1.0);\n";
        }
        // Skipping here comes after the texel was emitted, since the next stage reads it; current
        // and temp pass on unchanged.
        if (st.colorOp == D3DTOP_BUMPENVMAP || st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
            continue; // bump stages only perturb the next stage's coordinates

        const std::string texName = "tex" + n;
        const std::string color = Operation(st.colorOp, ColorArg(st.colorArg[0], i), ColorArg(st.colorArg[1], i),
                                            ColorArg(st.colorArg[2], i), AlphaArg(st.colorArg[1], i), texName, false);
        std::string alpha;
        // Refers to the colour local, so that line must be emitted before the alpha line. The
        // stage's own alpha operation is ignored in this case.
        if (st.colorOp == D3DTOP_DOTPRODUCT3)
            alpha = "c" + n + ".r"; // the dot product goes to alpha as well
        else if (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == 0)
            alpha = "current.a";
        else
            alpha = Operation(st.alphaOp, AlphaArg(st.alphaArg[0], i), AlphaArg(st.alphaArg[1], i),
                              AlphaArg(st.alphaArg[2], i), AlphaArg(st.alphaArg[1], i), texName, true);
        // Colour and alpha go to locals first, so both expressions read the previous stage's
        // current before it is replaced.
        s += "    vec3 c" + n + " = " + color + ";\n";
        s += "    float a" + n + " = " + alpha + ";\n";
        // Saturating after each stage keeps the excess of an operation such as MODULATE4X from
        // reaching the next one.
        s += std::string("    ") + (st.resultTemp ? "temp" : "current") + " = clamp(vec4(c" + n + ", a" + n +
             "), 0.0, 1.0);\n";
    }
    if (key.specularAdd)
        s += "    current.rgb = clamp(current.rgb + vColor1.rgb, 0.0, 1.0);\n";
    // Only current is returned: a result left in temp is lost unless a later stage reads it.
    s += "    return current;\n}\n";
    AppendPixelTail(s, tail);
    return s;
}

// The body must define VertexMain and write gl_Position in the device's clip space, without
// flipping y itself.
std::string WrapNamedVertexShader(const std::string& body, bool flatShade, int liveLights)
{
    std::string s;
    s.reserve(body.size() + 2000);
    AppendVertexInterface(s, flatShade);
    // Defined ahead of the body so that its preprocessor conditions can use it. The count is held
    // between 0 and kNamedBodyLights, so -3 becomes 0.
    s += "#define VESK_LIVE_LIGHTS " + Num(liveLights < 0 ? 0 : std::min(liveLights, kNamedBodyLights)) + "\n";
    s += "uniform vec4 vc[256];\n";
    s += body;
    // Outputs get defaults before VertexMain runs, so a body may write just those it needs. The
    // fog depth of -1 marks "not set": if it is still negative afterwards, the clip-space w takes
    // its place.
    s += "\nvoid main()\n{\n"
         "    vColor0 = vec4(1.0);\n"
         "    vColor1 = vec4(0.0);\n"
         "    vTex0 = vTex1 = vTex2 = vTex3 = vTex4 = vTex5 = vTex6 = vTex7 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vFog = 1.0;\n"
         "    vFogDepth = -1.0;\n"
         "    gl_PointSize = 1.0;\n"
         "    VertexMain();\n"
         "    if (vFogDepth < 0.0)\n        vFogDepth = gl_Position.w;\n";
    AppendClipToGL(s);
    s += "}\n";
    return s;
}

// The body must define PixelMain returning a vec4. Flat shading is read from the tail key here,
// whereas the fixed-function generator takes it from its pixel key.
std::string WrapNamedPixelShader(const std::string& body, const PixelTailKey& tail)
{
    std::string s;
    s.reserve(body.size() + 1500);
    AppendPixelInterface(s, tail.flatShade);
    s += "uniform vec4 pc[32];\n";
    s += body;
    // Keeps main() on its own line even if the body ends in a line comment without a newline.
    s += "\n";
    AppendPixelTail(s, tail);
    return s;
}

} // namespace vesk::gl
