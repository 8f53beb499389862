// GLSL bodies of the ocean: the vertex program that both ocean modes bind ("OceanPlaneVP",
// "OceanPlane2PassVP") and the one-pass and two-pass pixel shaders ("BumpyShinyOcean",
// "BumpyShinyOcean2Pass"). The named-shader lists refer to them.
#pragma once

namespace vesk::gl
{

extern const char kOceanPlaneVertexBody[];
extern const char kOceanOnePassPixelBody[];
extern const char kOceanTwoPassPixelBody[];

} // namespace vesk::gl
