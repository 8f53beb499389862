/*
 * Chooses which object Direct3DCreate9 returns from two process-wide settings, an override object
 * and a backend choice. The override wins over the backend, and the version check comes before
 * both.
 */
#include "platform/d3d9/backends.h"

#include "platform/d3d9/recording/recordingdevice.h"

namespace
{
D3DBackend g_backend = D3DBackend::GL;
IDirect3D9* g_override = nullptr;
} // namespace

void SetDirect3DBackend(D3DBackend backend)
{
    g_backend = backend;
}

D3DBackend GetDirect3DBackend()
{
    return g_backend;
}

void SetDirect3DOverride(IDirect3D9* object)
{
    // The new reference is taken before the old one is dropped, so setting the current object
    // again cannot destroy it.
    if (object)
        object->AddRef();
    if (g_override)
        g_override->Release();
    g_override = object;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (g_override)
    {
        g_override->AddRef();
        return g_override;
    }
    switch (g_backend)
    {
    case D3DBackend::GL:
        return CreateGLDirect3D();
    case D3DBackend::Recording:
        return new RecordingDirect3D();
    case D3DBackend::Unavailable:
        break;
    }
    return nullptr;
}
