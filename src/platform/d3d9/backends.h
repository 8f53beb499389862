// Which implementation of the device interface Direct3DCreate9 hands out.
//
// The game runs on the OpenGL backend. Tests of the renderer select the recording backend (no GPU, a
// record of every call; platform/d3d9/recording/recordingdevice.h) or hand over an object they configured.
// The OpenGL backend (platform/d3d9/gl/) defines CreateGLDirect3D.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>

enum class D3DBackend
{
    GL,          // the OpenGL device (default)
    Recording,   // a fresh recording device object with its default adapter, modes and caps
    Unavailable, // Direct3DCreate9 fails (returns null)
};

// Selects the backend of later Direct3DCreate9 calls; process-wide, not thread-safe (tests set it up front).
void SetDirect3DBackend(D3DBackend backend);
D3DBackend GetDirect3DBackend();

// Makes later Direct3DCreate9 calls return `object` with a new reference, whatever the backend, so a test
// can configure adapters, caps and failures before the code under test creates its device object. Null
// ends the override. The override holds its own reference until it is replaced or ended.
void SetDirect3DOverride(IDirect3D9* object);

// The OpenGL backend's device object (with one reference), or null when OpenGL cannot run here.
IDirect3D9* CreateGLDirect3D();

// The GL objects the OpenGL device holds now, by kind (a long run reads them to see whether any kind piles
// up). All zero when no GL device has made anything.
struct GLObjectCounts
{
    int64_t textures = 0;
    int64_t buffers = 0;
    int64_t programs = 0;
    int64_t shaders = 0;
    int64_t framebuffers = 0;
    int64_t renderbuffers = 0;
    int64_t vertexArrays = 0;
    int64_t samplers = 0;

    int64_t Total() const
    {
        return textures + buffers + programs + shaders + framebuffers + renderbuffers + vertexArrays + samplers;
    }
};
GLObjectCounts GetLiveGLObjectCounts();
