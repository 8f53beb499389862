/*
 * Keeps one atomic tally per kind of GL object, which the counted wrappers raise and lower and
 * GetLiveGLObjectCounts copies into a plain struct.
 */
#include "platform/d3d9/gl/globjectcounts.h"

namespace vesk::gl
{

namespace
{

// Static storage starts the tallies at zero; Count only sizes the array and is out of range as an
// index.
std::atomic<int64_t> g_LiveGLObjects[size_t(GLObjectKind::Count)];

} // namespace

void AddLiveGLObjects(GLObjectKind kind, int64_t delta)
{
    g_LiveGLObjects[size_t(kind)].fetch_add(delta, std::memory_order_relaxed);
}

} // namespace vesk::gl

GLObjectCounts GetLiveGLObjectCounts()
{
    using vesk::gl::GLObjectKind;
    // Relaxed loads keep each number whole, but the set is no single snapshot if another thread is
    // counting meanwhile.
    auto live = [](GLObjectKind kind) { return vesk::gl::g_LiveGLObjects[size_t(kind)].load(std::memory_order_relaxed); };
    GLObjectCounts counts;
    counts.textures = live(GLObjectKind::Texture);
    counts.buffers = live(GLObjectKind::Buffer);
    counts.programs = live(GLObjectKind::Program);
    counts.shaders = live(GLObjectKind::Shader);
    counts.framebuffers = live(GLObjectKind::Framebuffer);
    counts.renderbuffers = live(GLObjectKind::Renderbuffer);
    counts.vertexArrays = live(GLObjectKind::VertexArray);
    counts.samplers = live(GLObjectKind::Sampler);
    return counts;
}
