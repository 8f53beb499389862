// The GL contexts the device draws with: which one is current on a thread follows every switch, so GL calls
// after MakeCurrent reach that context, whichever was made or destroyed in between.
#include "platform/d3d9/gl/glcontext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using vesk::gl::GLContext;

// The last of `count` texture names made in the current context. Names are not shared between these
// contexts, and each numbers its own from 1, so the counts tell which context answers.
GLuint MakeTextures(int count)
{
    GLuint texture = 0;
    for (int i = 0; i < count; ++i)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    return texture;
}

TEST(GLContextTest, GlCallsReachTheContextMadeCurrentLastWhateverWasCreatedOrDestroyedBetween)
{
    std::unique_ptr<GLContext> first(GLContext::Create(nullptr, nullptr));
    if (!first)
        GTEST_SKIP() << "no OpenGL 3.3 core context can be made here";
    first->MakeCurrent();
    const GLuint firstTexture = MakeTextures(3);

    // Creating a context makes it current: the first must be made current again, not taken as still current.
    std::unique_ptr<GLContext> second(GLContext::Create(nullptr, nullptr));
    ASSERT_TRUE(second);
    EXPECT_FALSE(glIsTexture(firstTexture));
    const GLuint secondTexture = MakeTextures(5);
    ASSERT_NE(firstTexture, secondTexture);
    first->MakeCurrent();
    EXPECT_TRUE(glIsTexture(firstTexture));
    EXPECT_FALSE(glIsTexture(secondTexture));
    second->MakeCurrent();
    EXPECT_TRUE(glIsTexture(secondTexture));
    second->MakeCurrent();
    EXPECT_TRUE(glIsTexture(secondTexture));

    // Destroyed while current: nothing is current after it, and the first comes back when asked.
    second.reset();
    first->MakeCurrent();
    EXPECT_TRUE(glIsTexture(firstTexture));
    std::unique_ptr<GLContext> third(GLContext::Create(nullptr, nullptr));
    ASSERT_TRUE(third);
    EXPECT_FALSE(glIsTexture(firstTexture));
    first->MakeCurrent();
    EXPECT_TRUE(glIsTexture(firstTexture));
}

} // namespace

TEST(GLContextVendorTest, TheVendorTextNamesThePciVendor)
{
    struct Case
    {
        const char* vendor;
        unsigned id;
    };
    for (const Case& c :
         {Case{"ATI Technologies Inc.", 0x1002}, Case{"AMD", 0x1002}, Case{"NVIDIA Corporation", 0x10DE},
          Case{"Intel", 0x8086}, Case{"Mesa", 0}, Case{nullptr, 0}})
        EXPECT_EQ(vesk::gl::GLContext::VendorIdFromName(c.vendor), c.id) << (c.vendor ? c.vendor : "null");
}
