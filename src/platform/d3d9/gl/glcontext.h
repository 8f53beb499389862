// The OpenGL context the GL device draws with: either a core-profile context on an SDL window, or, when there is
// no display (tests, CI), an EGL surfaceless context on Mesa. On a window the device draws the back buffer into
// the window's default framebuffer when the window shows it as it is (gldevice.h), and otherwise copies the
// finished frame there at Present; surfaceless it renders into its own framebuffer objects only.
#pragma once

#include <string>

struct SDL_Window;

namespace vesk::gl
{

// Owns one OpenGL 3.3 core context and makes it current on the calling thread.
class GLContext
{
public:
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Creates a context for the window, or a surfaceless one when the window is null or no display is available.
    // Returns null (with the reason in *error) when neither can be made.
    static GLContext* Create(SDL_Window* window, std::string* error);

    // True when no display is in use: there is no window framebuffer and Present only finishes the frame.
    static bool DisplayUnavailable();
    // For tests and benchmarks: under SDL's offscreen video driver, contexts made later for a window draw on that
    // window's own off-screen surface, as they would on a display, instead of being surfaceless.
    static void UseOffscreenWindowSurfaces(bool use);

    bool IsHeadless() const { return m_window == nullptr; }
    SDL_Window* Window() const { return m_window; }
    // Makes this context current on the calling thread. Which context is current is remembered per thread,
    // so every switch between contexts must go through here (not through EGL or SDL directly).
    void MakeCurrent();
    // Shows the window's default framebuffer; nothing when headless.
    void Swap();
    // Swap interval: 0 immediate, 1 wait for the vertical blank. Ignored headless.
    void SetSwapInterval(int interval);
    // Size of the window's drawable in pixels (0, 0 headless).
    void DrawableSize(int* width, int* height) const;
    // The PCI vendor id a GL_VENDOR text names (0x1002 AMD/ATI, 0x10DE NVIDIA, 0x8086 Intel), 0 for others.
    static unsigned VendorIdFromName(const char* vendor);
    // The vendor id of the last context made (0 before any): what the adapter identifier reports.
    static unsigned LastVendorId();
    // Sets the monitor gamma ramp through the window system; false when it does not take one (headless, Wayland).
    bool SetGammaRamp(const unsigned short* red, const unsigned short* green, const unsigned short* blue);

private:
    GLContext() = default;

    SDL_Window* m_window = nullptr;
    void* m_sdlContext = nullptr; // SDL_GLContext
    void* m_eglDisplay = nullptr;
    void* m_eglContext = nullptr;
};

} // namespace vesk::gl
