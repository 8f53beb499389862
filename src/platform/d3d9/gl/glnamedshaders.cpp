// GLSL bodies of the engine's named vertex programs (the contract is in glshaderregistry.h); the pixel
// shaders are in glpixelshaders.cpp. Programs without an entry run the stand-in.
#include "platform/d3d9/gl/glshaderregistry.h"

namespace vesk::gl
{

const NamedShaderSource kBuiltInVertexShaders[] = {
    {nullptr, nullptr},
};

} // namespace vesk::gl
