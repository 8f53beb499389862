// Every pixel shader the engine loads by name has a GLSL body of its own that compiles on the GL device.
#include "gldevicefixture.h"
#include "platform/d3d9/gl/glshadergen.h"
#include "platform/d3d9/gl/glshaderregistry.h"
#include "render/d3drender_shaders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

// The base fixture brings up the GL device, which the direct GL calls in the test depend on.
class PixelShaderGLTest : public vesktest::GLDeviceFixture
{
};

} // namespace

TEST_F(PixelShaderGLTest, EveryNamedShaderHasItsOwnBodyThatCompiles)
{
    using namespace vesk::gl;
    // Both the normal and the fallback file name of each id are tried.
    for (int id = 0; id < D3DRender::kPixelShaderCount; ++id)
        for (bool fallback : {false, true})
        {
            const char* name = D3DRender::PixelShaderFileName(id, fallback);
            const uint32_t source = ShaderSourceId(ShaderStage::Pixel, name);
            ASSERT_NE(source, kStandInShaderSource) << name << " runs the stand-in";
            PixelTailKey tail;
            // The body is compiled together with a tail set to a greater-than alpha test.
            tail.alphaFunc = D3DCMP_GREATER;
            const std::string text = WrapNamedPixelShader(ShaderSourceBody(ShaderStage::Pixel, source), tail);
            const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
            const char* p = text.c_str();
            glShaderSource(shader, 1, &p, nullptr);
            glCompileShader(shader);
            GLint ok = GL_FALSE;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            char log[1024] = {};
            // The log is copied out before the shader is deleted; the zeroed buffer keeps it
            // terminated even when nothing is written.
            glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
            glDeleteShader(shader);
            EXPECT_EQ(ok, GL_TRUE) << name << ":\n" << log;
        }
}
