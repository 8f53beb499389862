#include "platform/d3d9/gl/glcontext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vesk::gl
{

namespace
{

// One EGL display for the whole process, initialised with the first surfaceless context and kept: EGL display
// initialisation is not reference-counted, and terminating it unloads the driver (which the next device would
// load again, and which leaves the driver's own allocations unaccounted for at exit).
std::mutex g_eglMutex;
EGLDisplay g_eglDisplay = EGL_NO_DISPLAY;

EGLDisplay AcquireEglDisplay(std::string* error)
{
    std::lock_guard<std::mutex> lock(g_eglMutex);
    if (g_eglDisplay != EGL_NO_DISPLAY)
        return g_eglDisplay;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        *error = "eglInitialize failed on the surfaceless platform";
        return EGL_NO_DISPLAY;
    }
    g_eglDisplay = display;
    return display;
}

unsigned s_nVendorId = 0;

bool ContextIsUsable(std::string* error)
{
    if (epoxy_gl_version() < 33)
    {
        *error = "the OpenGL context is older than 3.3";
        return false;
    }
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control"))
    {
        *error = "the OpenGL context lacks GL_ARB_clip_control";
        return false;
    }
    s_nVendorId = GLContext::VendorIdFromName(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    return true;
}

// The context this thread last made current through MakeCurrent (or Create), null when none is. Asking EGL
// which context is current costs microseconds a call through its dispatch library, and the device asks before
// every draw.
thread_local GLContext* t_current = nullptr;

bool g_offscreenWindowSurfaces = false;

bool OffscreenVideoDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "offscreen") == 0;
}

} // namespace

unsigned GLContext::VendorIdFromName(const char* vendor)
{
    if (!vendor)
        return 0;
    const std::string name(vendor);
    if (name.find("ATI") != std::string::npos || name.find("AMD") != std::string::npos ||
        name.find("Advanced Micro Devices") != std::string::npos)
        return 0x1002;
    if (name.find("NVIDIA") != std::string::npos)
        return 0x10DE;
    if (name.find("Intel") != std::string::npos)
        return 0x8086;
    return 0;
}

unsigned GLContext::LastVendorId()
{
    return s_nVendorId;
}

bool GLContext::DisplayUnavailable()
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
        return true;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

void GLContext::UseOffscreenWindowSurfaces(bool use)
{
    g_offscreenWindowSurfaces = use;
}

GLContext* GLContext::Create(SDL_Window* window, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;

    if (window && (!DisplayUnavailable() || (g_offscreenWindowSurfaces && OffscreenVideoDriver())))
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context)
        {
            SDL_GL_MakeCurrent(window, context);
            if (ContextIsUsable(error))
            {
                auto* result = new GLContext();
                result->m_window = window;
                result->m_sdlContext = context;
                t_current = result;
                return result;
            }
            SDL_GL_DeleteContext(context);
            t_current = nullptr;
        }
        else
        {
            *error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
        }
        // Fall through to a surfaceless context: the game can still run (and be tested) without showing frames.
    }

    EGLDisplay display = AcquireEglDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        *error = "eglBindAPI(EGL_OPENGL_API) failed";
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        *error = "eglCreateContext failed for an OpenGL 3.3 core context";
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) || !ContextIsUsable(error))
    {
        if (error->empty())
            *error = "eglMakeCurrent failed without a surface";
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        t_current = nullptr;
        return nullptr;
    }
    auto* result = new GLContext();
    result->m_eglDisplay = display;
    result->m_eglContext = context;
    t_current = result;
    return result;
}

GLContext::~GLContext()
{
    if (m_sdlContext)
    {
        // This leaves no context current on the thread, whichever was.
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_sdlContext));
        t_current = nullptr;
    }
    if (m_eglContext)
    {
        EGLDisplay display = static_cast<EGLDisplay>(m_eglDisplay);
        if (eglGetCurrentContext() == static_cast<EGLContext>(m_eglContext))
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(m_eglContext));
    }
    // A context made later at this address must not pass for current.
    if (t_current == this)
        t_current = nullptr;
}

void GLContext::MakeCurrent()
{
    if (t_current == this)
        return;
    if (m_sdlContext)
    {
        // SDL skips the call while it believes its context is current, which it still does after another
        // context was made current through EGL: it is told to let go first.
        if (SDL_GL_GetCurrentContext() == m_sdlContext)
            SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_sdlContext));
    }
    else
        eglMakeCurrent(static_cast<EGLDisplay>(m_eglDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(m_eglContext));
    t_current = this;
}

void GLContext::Swap()
{
    if (m_sdlContext)
        SDL_GL_SwapWindow(m_window);
}

void GLContext::SetSwapInterval(int interval)
{
    if (m_sdlContext)
        SDL_GL_SetSwapInterval(interval);
}

void GLContext::DrawableSize(int* width, int* height) const
{
    *width = 0;
    *height = 0;
    if (m_sdlContext)
        SDL_GL_GetDrawableSize(m_window, width, height);
}

bool GLContext::SetGammaRamp(const unsigned short* red, const unsigned short* green, const unsigned short* blue)
{
    if (!m_window)
        return false;
    return SDL_SetWindowGammaRamp(m_window, red, green, blue) == 0;
}

} // namespace vesk::gl
