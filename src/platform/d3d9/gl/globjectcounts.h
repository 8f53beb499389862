// Live counts of the GL objects the device made: every glGen*/glCreate* of the device code goes through one
// of these wrappers, and so does every matching delete, so a long run can see a kind of object pile up
// (GetLiveGLObjectCounts in platform/d3d9/backends.h reads them). Names 0 are neither counted nor uncounted:
// GL makes nothing for them.
#pragma once

#include "platform/d3d9/backends.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>

namespace vesk::gl
{

enum class GLObjectKind
{
    Texture,
    Buffer,
    Program,
    Shader,
    Framebuffer,
    Renderbuffer,
    VertexArray,
    Sampler,
    Count,
};

// Adds `delta` to the live count of a kind.
void AddLiveGLObjects(GLObjectKind kind, int64_t delta);

inline int64_t CountGLNames(GLsizei n, const GLuint* names)
{
    int64_t count = 0;
    for (GLsizei i = 0; i < n; ++i)
        count += names[i] != 0 ? 1 : 0;
    return count;
}

#define VESK_GL_COUNTED_PAIR(Kind, GenName, DeleteName)                                                        \
    inline void Counted##GenName(GLsizei n, GLuint* names)                                                     \
    {                                                                                                          \
        GenName(n, names);                                                                                     \
        AddLiveGLObjects(GLObjectKind::Kind, CountGLNames(n, names));                                          \
    }                                                                                                          \
    inline void Counted##DeleteName(GLsizei n, const GLuint* names)                                            \
    {                                                                                                          \
        AddLiveGLObjects(GLObjectKind::Kind, -CountGLNames(n, names));                                         \
        DeleteName(n, names);                                                                                  \
    }

VESK_GL_COUNTED_PAIR(Texture, glGenTextures, glDeleteTextures)
VESK_GL_COUNTED_PAIR(Buffer, glGenBuffers, glDeleteBuffers)
VESK_GL_COUNTED_PAIR(Framebuffer, glGenFramebuffers, glDeleteFramebuffers)
VESK_GL_COUNTED_PAIR(Renderbuffer, glGenRenderbuffers, glDeleteRenderbuffers)
VESK_GL_COUNTED_PAIR(VertexArray, glGenVertexArrays, glDeleteVertexArrays)
VESK_GL_COUNTED_PAIR(Sampler, glGenSamplers, glDeleteSamplers)

#undef VESK_GL_COUNTED_PAIR

inline GLuint CountedglCreateShader(GLenum type)
{
    const GLuint shader = glCreateShader(type);
    if (shader != 0)
        AddLiveGLObjects(GLObjectKind::Shader, 1);
    return shader;
}
inline void CountedglDeleteShader(GLuint shader)
{
    if (shader != 0)
        AddLiveGLObjects(GLObjectKind::Shader, -1);
    glDeleteShader(shader);
}
inline GLuint CountedglCreateProgram()
{
    const GLuint program = glCreateProgram();
    if (program != 0)
        AddLiveGLObjects(GLObjectKind::Program, 1);
    return program;
}
inline void CountedglDeleteProgram(GLuint program)
{
    if (program != 0)
        AddLiveGLObjects(GLObjectKind::Program, -1);
    glDeleteProgram(program);
}

} // namespace vesk::gl
