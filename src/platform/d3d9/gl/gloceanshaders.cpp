// The ocean's GLSL (the contract of the bodies is in glshaderregistry.h).
//
// The vertex program reads one grid point (t, cos a, sin a - 0.001): a direction a below the horizon (above
// it for a camera under the water) and t to the side. It turns the direction by the camera's yaw, follows it
// from the eye to the water plane, keeps the point within the ocean's bounds and lifts it by four sine waves
// that fade out between the clip distances. Registers:
//   c15.w tiling; c20 eye; c22 the plane (0, 0, 1, -height); c25 (0, 0.5, 1, 2); c26 (4, pi/2, pi, 2 pi);
//   c27 and c28 the sine and cosine series; c29 (1.02, 0.3, -1 / (far - near), far / (far - near));
//   c30..c34 wave heights, offsets, frequencies, directions x and y (one wave a column);
//   c35 (clock, side: 1 above the water, -1 below, UV speed, fresnel); c36..c38 the yaw rotation's columns;
//   c39 (UV direction x, y, 1, sideways spread of the grid); c40 bounds (min x, min y, max x, max y);
//   c93 (added colour, opacity), c94 the water's tint, c95 the reflection's tint.
// Outputs: vTex0 and vTex1 two scrolling layers of the water's pattern, vTex3 the reflection's place in the
// environment picture (the sky dome seen from straight above), vColor0 (tint, reflection share), vColor1
// (reflection tint, opacity).
#include "platform/d3d9/gl/gloceanshaders.h"

namespace vesk::gl
{

const char kOceanPlaneVertexBody[] = R"(
// x brought into -pi .. pi, where the series hold.
vec4 OceanWrap(vec4 x)
{
    return (fract(x / vc[26].w + vc[25].y) - vc[25].y) * vc[26].w;
}
vec4 OceanSin(vec4 x)
{
    vec4 x2 = x * x;
    return x * (vc[27].x + x2 * (vc[27].y + x2 * (vc[27].z + x2 * vc[27].w)));
}
vec4 OceanCos(vec4 x)
{
    vec4 x2 = x * x;
    return vc[25].z + x2 * (vc[28].x + x2 * (vc[28].y + x2 * (vc[28].z + x2 * vc[28].w)));
}
void VertexMain()
{
    vec3 grid = aPosition.xyz;
    float side = vc[35].y;
    vec3 eye = vc[20].xyz;
    float height = dot(vec4(eye, 1.0), vc[22]);
    // The horizon row never meets the plane: it is kept far off instead.
    float steep = max(grid.z, 0.0005);
    vec3 local = vec3(grid.x * vc[39].w, grid.y, -side * steep);
    vec3 ray = vec3(dot(local, vc[36].xyz), dot(local, vc[37].xyz), dot(local, vc[38].xyz));
    vec3 p = eye + ray * (abs(height) / steep);
    p.xy = clamp(p.xy, vc[40].xy, vc[40].zw);

    float distance = length(p.xy - eye.xy);
    float fade = clamp(distance * vc[29].z + vc[29].w, 0.0, 1.0);
    vec4 phase = OceanWrap(vc[26].w * (vc[32] * (vc[33] * p.x + vc[34] * p.y + vc[35].x) + vc[31]));
    vec4 amplitude = vc[30] * fade;
    p.z += dot(amplitude, OceanSin(phase));
    vec4 slope = amplitude * OceanCos(phase) * vc[32] * vc[26].w;
    vec3 normal = normalize(vec3(-dot(slope, vc[33]), -dot(slope, vc[34]), vc[25].z) * vec3(1.0, 1.0, side));

    vec4 world = vec4(p, 1.0);
    gl_Position = vec4(dot(world, vc[0]), dot(world, vc[1]), dot(world, vc[2]), dot(world, vc[3]));

    vec3 toEye = eye - p;
    toEye = length(toEye) > 0.0 ? normalize(toEye) : vec3(0.0, 0.0, side);
    float facing = abs(dot(normal, toEye));
    float glancing = max(vc[29].x - facing, 0.0);
    float reflection = clamp(vc[29].y + vc[35].w * glancing * glancing, 0.0, 1.0);

    vec2 scroll = vc[39].xy * (vc[35].x * vc[35].z);
    vec2 tiled = p.xy * vc[15].w;
    vTex0 = vec4(tiled + scroll, 0.0, 1.0);
    vTex1 = vec4(vec2(tiled.y, -tiled.x) * 0.7 - scroll * 0.6, 0.0, 1.0);
    vec3 r = reflect(-toEye, normal);
    vTex3 = vec4(r.xy / (vc[25].z + abs(r.z)) * vc[25].y + vc[25].y, 0.0, 1.0);
    vColor0 = vec4(vc[94].rgb, reflection);
    vColor1 = vec4(vc[95].rgb, vc[93].a);
}
)";

// The water: the pattern's two layers in the water's tint, the reflection mixed in by the fresnel share; the
// alpha is what shows through (the blend keeps that much of the frame behind): the pattern's clear part
// where the water does not reflect.
#define VESK_OCEAN_PIXEL(clearExpression)                                                                     \
    "uniform sampler2D s0;\n"                                                                                 \
    "uniform sampler2D s3;\n"                                                                                 \
    "vec4 PixelMain()\n{\n"                                                                                   \
    "    vec4 water = (texture(s0, vTex0.xy) + texture(s0, vTex1.xy)) * 0.5;\n"                              \
    "    vec3 sky = texture(s3, vTex3.xy).rgb * vColor1.rgb;\n"                                              \
    "    float reflection = vColor0.a;\n"                                                                     \
    "    vec3 rgb = mix(water.rgb * vColor0.rgb, sky, reflection);\n"                                         \
    "    float clear = (1.0 - water.a * vColor1.a) * (1.0 - reflection);\n"                                  \
    "    return vec4(clamp(rgb, 0.0, 1.0), " clearExpression ");\n}\n"

const char kOceanOnePassPixelBody[] = VESK_OCEAN_PIXEL("clear");
// Drawn twice over the rooms (before the buckets and after the last), each layer lets the square root through,
// so that the rooms under the water look as under the one-pass ocean and what stands in it gets one layer.
const char kOceanTwoPassPixelBody[] = VESK_OCEAN_PIXEL("sqrt(clear)");

#undef VESK_OCEAN_PIXEL

} // namespace vesk::gl
