// Frame time of the GL device layer against the same drawing in plain OpenGL, in one run, and the rate of
// render-state writes through the renderer's state cache.
//
// A frame clears colour and depth at 640x480 and draws 10,000 textured, vertex-coloured triangles, either in
// one draw or in 100 draws of 100 that switch texture and blending between draws. The device frames go through
// the device interface (fixed-function state, generated shaders, state tracking); the plain frames make the
// fewest GL calls that draw the same pixels. Both end with glFinish so the time is the whole frame's. Headless
// runs use Mesa's software rasteriser (llvmpipe).
//
// One benchmark times both: each iteration draws a device frame, two plain frames and a device frame again
// (A-B-B-A), so a change in the machine's load falls on both sides alike, and the counters give each side's
// mean frame time and their ratio (the layer's cost); cpu_ratio is the same ratio in the calling thread's
// processor time (the layer's own work, state tracking and vertex binning). Each benchmark puts the device and the plain context in
// the state it needs before it starts, whatever ran before it. The context switch between the two is made
// outside the timed frames.
//
// The environment is fixed here, never in the game: main sets glibc's trim and mmap thresholds because
// llvmpipe allocates and frees its bins every frame and would otherwise make glibc shrink and regrow the heap,
// swinging frames by 2-4x; and it runs the benchmarks once per llvmpipe thread count (benchmain.h).
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/gldevice.h"
#include "render/dx9state.h"

#include "support/presentparams.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTriangles = 10000;
constexpr int kDraws = 100;

struct Vertex
{
    float x, y, z;
    DWORD color;
    float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Small triangles spread over the screen in pixel coordinates, the same for both paths.
std::vector<Vertex> MakeTriangles()
{
    std::vector<Vertex> vertices;
    vertices.reserve(kTriangles * 3);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kTriangles; ++i)
    {
        const float x = next() * (kWidth - 16), y = next() * (kHeight - 16), z = next();
        const DWORD color = 0xFF000000u | (seed & 0xFFFFFF);
        vertices.push_back({x, y, z, color, 0.0f, 0.0f});
        vertices.push_back({x + 16.0f, y, z, color, 1.0f, 0.0f});
        vertices.push_back({x, y + 16.0f, z, color, 0.0f, 1.0f});
    }
    return vertices;
}

// Pixel coordinates to clip space (row vectors): x right, y down, depth 0..1.
D3DMATRIX PixelProjection()
{
    D3DMATRIX m{};
    m._11 = 2.0f / kWidth;
    m._22 = -2.0f / kHeight;
    m._33 = 1.0f;
    m._41 = -1.0f;
    m._42 = 1.0f;
    m._44 = 1.0f;
    return m;
}

std::vector<uint32_t> Checker(uint32_t a, uint32_t b)
{
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texels[y * 64 + x] = ((x / 8 + y / 8) & 1) ? a : b;
    return texels;
}

// The device, its buffer and textures, made once for the run.
struct DeviceScene
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DTexture9* textures[2] = {};
    bool ready = false;

    DeviceScene()
    {
        d3d = CreateGLDirect3D();
        if (!d3d)
            return;
        if (!vesktest::CreateImmediateWindowedDevice(d3d, kWidth, kHeight, &device))
            return;
        const std::vector<Vertex> vertices = MakeTriangles();
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_MANAGED, &buffer, nullptr);
        void* memory = nullptr;
        buffer->Lock(0, 0, &memory, 0);
        memcpy(memory, vertices.data(), bytes);
        buffer->Unlock();
        const std::vector<uint32_t> looks[2] = {Checker(0xFFFFFFFF, 0xFF808080), Checker(0xFFFFC080, 0xFF4080FF)};
        for (int t = 0; t < 2; ++t)
        {
            device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr);
            D3DLOCKED_RECT locked{};
            textures[t]->LockRect(0, &locked, nullptr, 0);
            for (int y = 0; y < 64; ++y)
                memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &looks[t][y * 64], 64 * 4);
            textures[t]->UnlockRect(0);
        }
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ready = eglGetCurrentContext() != EGL_NO_CONTEXT;
    }

    // The renderer's known state (the render-state cache's defaults), then what the frame needs: whatever an
    // earlier benchmark left behind (lighting, fog, alpha test, culling) is undone.
    void ApplyFrameState()
    {
        Dx9_State::SetDevice(device);
        Dx9_State::ApplyDefaults();
        Dx9_State::SetDevice(nullptr);
        const D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
        const D3DMATRIX projection = PixelProjection();
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        const struct
        {
            D3DRENDERSTATETYPE state;
            DWORD value;
        } states[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZWRITEENABLE, TRUE},
                      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_LIGHTING, FALSE},
                      {D3DRS_FOGENABLE, FALSE},          {D3DRS_ALPHATESTENABLE, FALSE},
                      {D3DRS_CULLMODE, D3DCULL_NONE},    {D3DRS_ALPHABLENDENABLE, FALSE},
                      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                      {D3DRS_SCISSORTESTENABLE, FALSE},  {D3DRS_STENCILENABLE, FALSE},
                      {D3DRS_COLORWRITEENABLE, 0xF},     {D3DRS_FILLMODE, D3DFILL_SOLID}};
        for (const auto& entry : states)
            device->SetRenderState(entry.state, entry.value);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetFVF(kFVF);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->SetTexture(0, textures[0]);
    }

    // The comparison switches to the device's context before timing a device frame, through the device: the
    // contexts remember which of them is current.
    void MakeCurrent() const { static_cast<vesk::gl::GLDevice*>(device)->MakeCurrent(); }
};

DeviceScene& Scene()
{
    static DeviceScene scene;
    return scene;
}

// The same drawing with plain GL calls in a context of its own.
struct PlainScene
{
    std::unique_ptr<vesk::gl::GLContext> context;
    GLuint fbo = 0, color = 0, depth = 0, vao = 0, vbo = 0, program = 0, textures[2] = {};
    bool ready = false;

    PlainScene()
    {
        context.reset(vesk::gl::GLContext::Create(nullptr, nullptr));
        if (!context)
            return;
        context->MakeCurrent();
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);

        const char* vertexSource = "#version 330 core\n"
                                   "layout(location = 0) in vec3 aPosition;\n"
                                   "layout(location = 5) in vec4 aColor;\n"
                                   "layout(location = 7) in vec2 aTex;\n"
                                   "uniform mat4 uProjection;\n"
                                   "out vec4 vColor;\nout vec2 vTex;\n"
                                   "void main()\n{\n"
                                   "    gl_Position = uProjection * vec4(aPosition, 1.0);\n"
                                   "    vColor = aColor;\n    vTex = aTex;\n}\n";
        const char* pixelSource = "#version 330 core\n"
                                  "in vec4 vColor;\nin vec2 vTex;\nout vec4 fragColor;\n"
                                  "uniform sampler2D uTexture;\n"
                                  "void main()\n{\n    fragColor = texture(uTexture, vTex) * vColor;\n}\n";
        GLuint shaders[2];
        const char* sources[2] = {vertexSource, pixelSource};
        program = glCreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            shaders[i] = glCreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            glShaderSource(shaders[i], 1, &sources[i], nullptr);
            glCompileShader(shaders[i]);
            glAttachShader(program, shaders[i]);
        }
        glLinkProgram(program);
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        glUseProgram(program);
        const D3DMATRIX projection = PixelProjection();
        glUniformMatrix4fv(glGetUniformLocation(program, "uProjection"), 1, GL_FALSE, &projection.m[0][0]);

        const std::vector<Vertex> vertices = MakeTriangles();
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, color)));
        glEnableVertexAttribArray(7);
        glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));

        const std::vector<uint32_t> looks[2] = {Checker(0xFFFFFFFF, 0xFF808080), Checker(0xFFFFC080, 0xFF4080FF)};
        glGenTextures(2, textures);
        for (int t = 0; t < 2; ++t)
        {
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, looks[t].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Everything the frame depends on, set again before each benchmark.
    void ApplyFrameState()
    {
        context->MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
    }
};

PlainScene& Plain()
{
    static PlainScene scene;
    return scene;
}

// One device frame of kTriangles triangles in `draws` draws; from the second draw on, neighbouring draws
// change the texture and the blending, as a scene's batches do.
double DeviceFrame(DeviceScene& scene, int draws)
{
    const int perDraw = kTriangles / draws;
    IDirect3DDevice9* device = scene.device;
    scene.MakeCurrent();
    const auto start = std::chrono::steady_clock::now();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    device->BeginScene();
    for (int d = 0; d < draws; ++d)
    {
        device->SetTexture(0, scene.textures[d & 1]);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, (d & 2) ? TRUE : FALSE);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(d * perDraw * 3), UINT(perDraw));
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
    return vesk_bench::SecondsSince(start);
}

// The same frame in plain GL calls: the floor the device's own work is measured against.
double PlainFrame(PlainScene& scene, int draws)
{
    const int perDraw = kTriangles / draws;
    scene.context->MakeCurrent();
    const auto start = std::chrono::steady_clock::now();
    glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int d = 0; d < draws; ++d)
    {
        glBindTexture(GL_TEXTURE_2D, scene.textures[d & 1]);
        (d & 2) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, d * perDraw * 3, perDraw * 3);
    }
    glFinish();
    return vesk_bench::SecondsSince(start);
}

// Device and plain frames of state.range(0) draws, A-B-B-A. The iteration time is the four frames'; the
// counters are the mean device and plain frame times and their ratio.
void BM_DeviceVsPlainFrame(benchmark::State& state)
{
    DeviceScene& device = Scene();
    PlainScene& plain = Plain();
    if (!device.ready || !plain.ready)
    {
        state.SkipWithError("no GL device or context");
        return;
    }
    device.ApplyFrameState();
    plain.ApplyFrameState();
    const int draws = int(state.range(0));
    // One untimed pair first: programs are linked and textures placed at the first draw.
    DeviceFrame(device, draws);
    PlainFrame(plain, draws);
    // The calling thread's processor time of each side as well: the work the device layer adds per call
    // happens on this thread, while llvmpipe's rasterising threads wait for a core on a busy machine.
    double deviceCpu = 0.0, plainCpu = 0.0;
    const auto onThread = [](double& total, auto&& frame)
    {
        const double cpu = vesk_bench::ThreadCpuSeconds();
        const double seconds = frame();
        total += vesk_bench::ThreadCpuSeconds() - cpu;
        return seconds;
    };
    vesk_bench::TimeAlternately(
        state, "device_ms", [&] { return onThread(deviceCpu, [&] { return DeviceFrame(device, draws); }); },
        "plain_ms", [&] { return onThread(plainCpu, [&] { return PlainFrame(plain, draws); }); });
    state.counters["cpu_ratio"] = plainCpu > 0.0 ? deviceCpu / plainCpu : 0.0;
    state.counters["lp_threads"] = vesk_bench::LlvmpipeThreads();
}

// Writes through the renderer's render-state cache (the write-through setters the renderer uses) into the GL
// device; every write changes the value, so the device records a change each time. It starts from the
// cache's known state; the frame benchmark sets its own state again whatever this one leaves.
void BM_StateCacheWrites(benchmark::State& state)
{
    DeviceScene& scene = Scene();
    if (!scene.ready)
    {
        state.SkipWithError("no GL device");
        return;
    }
    Dx9_State::SetDevice(scene.device);
    Dx9_State::ApplyDefaults();
    static const D3DRENDERSTATETYPE kStates[] = {D3DRS_ALPHABLENDENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
                                                 D3DRS_CULLMODE,         D3DRS_SRCBLEND,     D3DRS_FOGENABLE,
                                                 D3DRS_LIGHTING,         D3DRS_ALPHAREF};
    DWORD flip = 0;
    for (auto _ : state)
    {
        flip ^= 1;
        for (D3DRENDERSTATETYPE s : kStates)
            SetRenderState(s, s == D3DRS_CULLMODE || s == D3DRS_SRCBLEND ? 2 + flip : flip);
        SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE + flip);
        SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT + flip);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (std::size(kStates) + 2));
    Dx9_State::SetDevice(nullptr);
}

} // namespace

BENCHMARK(BM_StateCacheWrites);
BENCHMARK(BM_DeviceVsPlainFrame)
    ->Arg(1)
    ->Arg(kDraws)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    return vesk_bench::RunPerLlvmpipeThreadCount(argc, argv);
}
