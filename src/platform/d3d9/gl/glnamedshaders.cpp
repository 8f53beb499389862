// GLSL bodies of the engine's named vertex programs and pixel shaders (the contract is in glshaderregistry.h).
// Programs without an entry run the stand-in. The vertex programs are in glvertexprograms.cpp.
#include "platform/d3d9/gl/glshaderregistry.h"

namespace vesk::gl
{

const NamedShaderSource kBuiltInPixelShaders[] = {
    {nullptr, nullptr},
};

} // namespace vesk::gl
