// Texture lookup by name, GUI quads through the 2D overlay against the same quads in plain OpenGL (one run,
// so the ratio is the overlay's cost), and the triangle-strip builder.
//
// A GUI frame draws 2000 textured 16x16-pixel rectangles at 640x480 inside BeginLite2D/EndLite2D: the
// overlay batches them (102 quads a draw, its batch size) and maps them through the clip rectangle; the
// plain frames make the same quads from the rectangles, upload them in the same chunks and draw them with
// the fewest GL calls. Both clear first and end with glFinish, neither presents. Headless runs use Mesa's
// software rasteriser.
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glcontext.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/guioverlay.h"
#include "render/itexture.h"
#include "render/stripbuilder.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"

#include "support/presentparams.h"
#include "support/testenv.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kQuads = 2000;
// At 102 quads a draw, the 2000 quads split into 19 full chunks (1938 quads) and a last one of 62,
// so a plain frame makes 20 draw calls.
constexpr int kQuadsPerDraw = kGuiBatchWords / 20;

// ---- Texture lookup

void BM_TextureLookupHit(benchmark::State& state)
{
    // Holding a reference to each of the 1000 textures for the whole run means the release inside
    // the timed loop is not the last one, so the loop measures finding a texture, not making or
    // destroying it.
    std::vector<ITexture*> held;
    char name[32];
    for (int i = 0; i < 1000; ++i)
    {
        std::snprintf(name, sizeof(name), "tex_%04d", i);
        held.push_back(GetTexture(name));
    }
    int i = 0;
    for (auto _ : state)
    {
        // The step of 7 shares no factor with 1000, so the names come in scattered order and none
        // repeats until all 1000 have been asked for: 0, 7, 14, and so on, with pass 143 giving
        // 1001 % 1000 = 1. The formatting of the name is part of the measured time.
        std::snprintf(name, sizeof(name), "TEX_%04d", (i++ * 7) % 1000);
        ITexture* texture = GetTexture(name);
        benchmark::DoNotOptimize(texture);
        ReleaseTexture(texture);
    }
    for (ITexture* texture : held)
        ReleaseTexture(texture);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TextureLookupHit);

// ---- Strip builder

void BM_StripBuilder(benchmark::State& state)
{
    // A grid mesh of n x n squares, two triangles each.
    const int n = int(state.range(0));
    std::vector<uint16_t> indices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Corners are numbered row by row with n + 1 to a row. For n = 8, the square at x = 1,
            // y = 1 has a = 10, b = 11, c = 19, d = 20. The larger run, n = 32, has 33 x 33 = 1089
            // corners, which fits 16-bit indices.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            // Both triangles wind the same way and share the edge between b and c, so neighbouring
            // faces can be joined into strips.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    const uint32_t triangles = uint32_t(indices.size() / 3);
    for (auto _ : state)
    {
        uint16_t* strip = nullptr;
        benchmark::DoNotOptimize(BuildTriangleStrips(triangles, indices.data(), nullptr, &strip, 0));
        // The builder hands its strip over through the pointer, and the caller frees it on every
        // pass, inside the timing; otherwise memory would grow with the iteration count.
        std::free(strip);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(BM_StripBuilder)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// ---- GUI quads

// Rectangles spread over the virtual screen.
std::vector<GuiRect> MakeRects()
{
    std::vector<GuiRect> rects(kQuads);
    // The fixed seed gives the overlay and the plain benchmark the same rectangles, which their
    // ratio depends on.
    uint32_t seed = 12345;
    for (GuiRect& rect : rects)
    {
        // The unsigned product wraps at 32 bits. The first step gives 87628868, which places the
        // first rectangle at x = 87628868 % 624 = 548 and y = 85575 % 464 = 199. The ranges stop
        // 16 short of the screen size, so each rectangle lies wholly on screen.
        seed = seed * 1664525u + 1013904223u;
        rect.SetRect(int(seed % (kWidth - 16)), int((seed >> 10) % (kHeight - 16)), 16, 16);
        rect.batch = 1;
    }
    return rects;
}

// Builds the device and the engine state the overlay draws with. The flag is set as the
// constructor's last step, so an early return leaves it false and the benchmark skips.
struct OverlayScene
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    bool ready = false;

    OverlayScene()
    {
        d3d = CreateGLDirect3D();
        if (!d3d)
            return;
        if (!vesktest::CreateImmediateWindowedDevice(d3d, kWidth, kHeight, &device))
            return;
        // The engine reaches the device through these two globals, so they are set before the
        // engine's own set-up calls below.
        Dx9_State::SetDevice(device);
        D3DRender::g_State.engineDevice = device;
        D3DRender::CreateMatrixStacks();
        D3DRender::CreateDynamicBuffers();
        D3DRender::SetViewport(0, 0, kWidth, kHeight);
        device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // A checkerboard of opaque white and grey squares, 8 texels wide. Rows are stepped by the
        // locked pitch, which is in bytes and may exceed 64 * 4, hence the division by 4 for
        // 32-bit texels.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] =
                    ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF808080u;
        texture->UnlockRect(0);
        ready = true;
    }
};

// Argument 0: the device's fixed-function path (no vertex programs made, the colour travels in the
// vertices); 1: the engine's vertex programs (plain vertices, the colour as a constant).
void BM_GuiQuadsOverlay(benchmark::State& state)
{
    // The library calls this function several times, for each argument and while it settles the
    // iteration count; the static scene is built on the first call only.
    static OverlayScene scene;
    if (!scene.ready)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // The programs are made from program files in a scratch folder (the device's own GLSL by name).
    static vesktest::ScopedTempDir programFiles;
    // Programs made by an earlier call are dropped first, so argument 0 runs without them whatever
    // ran before it.
    VertexProgramManager::Get().Release();
    if (state.range(0))
    {
        vesktest::MakeDirs(programFiles.Join("shaderpc"));
        for (const char* name : {"FFTex1VP", "FFDiffuseTex1VP"})
            vesktest::WriteFile(programFiles.Join(std::string("shaderpc/") + name + ".vso"), std::string("vs"));
        VertexProgramManager::Get().Initialize();
        // Checked before timing, so that a failed load is reported instead of another drawing path
        // being timed under this argument.
        const VertexProgram* program = VertexProgramManager::Get().Find("FFTex1VP");
        if (!program || !D3DRender::IsVertexProgramSlot(program->ShaderId()))
        {
            state.SkipWithError("the vertex programs were not made");
            return;
        }
    }
    const std::vector<GuiRect> rects = MakeRects();
    GuiImage image;
    image.deviceTexture = scene.texture;
    image.width = image.height = 64;
    for (auto _ : state)
    {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        scene.device->BeginScene();
        SetupGuiViewport();
        BeginLite2D();
        for (const GuiRect& rect : rects)
            AddGuiRectToBatch(image, rect);
        // Flushed before the 2D section closes, so the quads added this frame are drawn within it
        // and counted in its time.
        FlushGuiQuads(1.0f);
        EndLite2D();
        scene.device->EndScene();
        // Waits until the drawing is done; without it the loop could time little more than the
        // queuing of commands.
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_GuiQuadsOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Four packed floats, 16 bytes, read by the shader as one vec4: the position in pixels in xy and
// the texture coordinates in zw.
struct PlainVertex
{
    float x, y, u, v;
};

void BM_GuiQuadsPlainGL(benchmark::State& state)
{
    static std::unique_ptr<vesk::gl::GLContext> context(vesk::gl::GLContext::Create(nullptr, nullptr));
    if (!context)
    {
        state.SkipWithError("no GL context");
        return;
    }
    // The overlay benchmark may have left its device's context current in this process, and the
    // object names below belong to this context.
    context->MakeCurrent();
    static GLuint fbo = 0, color = 0, vao = 0, vbo = 0, program = 0, texture = 0;
    // The framebuffer name doubles as the "already set up" mark. The bindings and blend state made
    // here stay in the context, and the timed loop relies on them without binding anything again.
    if (!fbo)
    {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Maps pixels to clip space with y pointing down: x = 160 gives -0.5 and y = 120 gives
        // 0.5. The 320 and 240 are half of kWidth and kHeight written out, so they must change
        // together.
        const char* vertexSource = "#version 330 core\nlayout(location = 0) in vec4 aVertex;\nout vec2 vTex;\n"
                                   "void main()\n{\n    gl_Position = vec4(aVertex.x / 320.0 - 1.0, 1.0 - aVertex.y / "
                                   "240.0, 0.0, 1.0);\n    vTex = aVertex.zw;\n}\n";
        const char* pixelSource = "#version 330 core\nin vec2 vTex;\nout vec4 fragColor;\nuniform sampler2D uTexture;\n"
                                  "void main()\n{\n    fragColor = texture(uTexture, vTex);\n}\n";
        program = glCreateProgram();
        const char* sources[2] = {vertexSource, pixelSource};
        for (int i = 0; i < 2; ++i)
        {
            const GLuint shader = glCreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            glShaderSource(shader, 1, &sources[i], nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // A shader still attached is only marked for deletion and lives on as long as the
            // program needs it.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        glUseProgram(program);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glEnableVertexAttribArray(0);
        // The vertex array records the buffer bound at this call, so the buffer is bound first.
        // Later uploads refill the same buffer name, which keeps this set-up valid.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(PlainVertex), nullptr);
        std::vector<uint32_t> texels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texels[y * 64 + x] = ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF808080u;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter expects mipmaps and only level 0 exists, so without a plain
        // filter the texture would be incomplete and would not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    const std::vector<GuiRect> rects = MakeRects();
    std::vector<PlainVertex> vertices;
    // Room for all 12000 vertices up front; clearing keeps the capacity, so the timed loop does
    // not reallocate.
    vertices.reserve(rects.size() * 6);
    for (auto _ : state)
    {
        // The vertices are made from the rectangles every frame, as the overlay makes its own.
        vertices.clear();
        for (const GuiRect& r : rects)
        {
            const float x0 = float(r.x), y0 = float(r.y), x1 = x0 + float(r.width), y1 = y0 + float(r.height);
            vertices.insert(vertices.end(), {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}, {x0, y0, 0, 0},
                                             {x1, y1, 1, 1}, {x1, y0, 1, 0}});
        }
        // The same colour as the overlay's 0xFF203040 once stored in 8 bits: 0.125 * 255 = 31.9,
        // which rounds to 32, or 0x20.
        glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int first = 0; first < kQuads; first += kQuadsPerDraw)
        {
            const int quads = std::min(kQuadsPerDraw, kQuads - first);
            // A full chunk is 102 * 6 * 16 = 9792 bytes. Giving the buffer new storage each time
            // lets the driver keep the old data for draws still under way instead of waiting for
            // them.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads * 6 * sizeof(PlainVertex)), &vertices[size_t(first) * 6],
                         GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, quads * 6);
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_GuiQuadsPlainGL)->Unit(benchmark::kMillisecond);

} // namespace
