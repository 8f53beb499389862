/*
 * Renders the game's scene a second time into an off-screen target and writes the pixels as a TGA
 * file. The save resolves the file name, derives the picture's size from the viewport, draws
 * through the chosen camera, copies the target into system memory, then encodes and writes it. The
 * device's target, depth surface and viewport are saved before the switch and put back afterwards,
 * even when a surface could not be created. The blank picture shares the naming and the encoder
 * but needs no device. The name counter is the one piece of state kept between calls, and it
 * advances even for a request that then fails.
 */
#include "render/scenesnapshot.h"

#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "models/gob.h"
#include "platform/crt/crt.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/framebuffereffects.h"
#include "render/tgafile.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Longest name taken from the caller, without the appended extension.
constexpr size_t kMaxSnapshotName = 256;
// No identification text or colour map follows the header, so the pixels begin right at this
// offset.
constexpr size_t kSnapshotTgaHeaderSize = 18;

// Raised before it is used, so the first unnamed snapshot of a run is "snap1.tga". It starts over
// with the process.
int32_t s_nSnapshotCounter = 0;

// Takes the pointer by reference so that it can clear it. Null is accepted, which lets the
// clean-up run over objects that were never created.
template <class T> void ReleaseSnapshotObject(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}

// An uncompressed 32-bit true-colour TGA of pixels in B, G, R, A order, top row first; rows are stored
// bottom-up.
std::vector<uint8_t> EncodeSnapshotTga(int width, int height, const uint8_t* bgra, size_t pitch)
{
    // The zero fill matters twice: header fields not set below must be 0, and without source
    // pixels the colours stay black. A 128 x 96 picture takes 18 + 49152 = 49170 bytes.
    std::vector<uint8_t> bytes(kSnapshotTgaHeaderSize + size_t(width) * size_t(height) * 4, 0);
    bytes[2] = 2;
    CByteWriter header(bytes);
    header.PatchU16(12, uint16_t(width));
    header.PatchU16(14, uint16_t(height));
    bytes[16] = 32;
    bytes[17] = 8; // eight alpha bits, origin bottom-left
    for (int y = 0; y < height; ++y)
    {
        // Flips the picture: with height 96, source row 0 goes to stored row 95 and source row 95
        // directly behind the header.
        uint8_t* out = bytes.data() + kSnapshotTgaHeaderSize + size_t(height - 1 - y) * size_t(width) * 4;
        // A locked surface's rows may be padded, so the source advances by its pitch and not by
        // width * 4.
        const uint8_t* in = bgra ? bgra + size_t(y) * pitch : nullptr;
        for (int x = 0; x < width; ++x)
        {
            if (in)
                std::memcpy(out + 4 * x, in + 4 * x, 3);
            out[4 * x + 3] = 0xFF; // every pixel opaque
        }
    }
    return bytes;
}

// Restores the switches the snapshot turned off for its render, whatever way it leaves.
struct SnapshotSwitches
{
    // Member initialisers run before the constructor's body, so these two hold the values from
    // before the switches are cleared.
    int softShadows = g_bSoftShadows;
    int effects = g_bFrameBufferEffectsOn;
    SnapshotSwitches()
    {
        g_bSoftShadows = 0;
        g_bFrameBufferEffectsOn = 0;
        D3DRender::SetTrailsAllowed(false);
    }
    ~SnapshotSwitches()
    {
        g_bSoftShadows = softShadows;
        g_bFrameBufferEffectsOn = effects;
        D3DRender::SetTrailsAllowed(true);
    }
};

// The current scene wins; the two names are tried in order only when there is none. The result can
// still be null.
Scene* SnapshotScene()
{
    if (Scene* scene = GetCurrentScene())
        return scene;
    if (Scene* scene = FindSceneByName("mainscene"))
        return scene;
    return FindSceneByName("scene");
}

// The object named "camera" that looks at the snapshot's scene. Several scenes may each have one (the GUI's
// and the game's): the registry numbers the later ones ("camera1"), so those of the scene are taken too,
// the plain name first.
Camera* SnapshotCamera(const Scene* scene)
{
    Camera* named = dynamic_cast<Camera*>(FindGobByName("camera"));
    if (!scene || (named && named->GetScene() == scene))
        return named;
    for (int32_t i = 0; i < GetGobCount(); ++i)
    {
        Camera* camera = dynamic_cast<Camera*>(GetRegisteredGob(i));
        // Only the first six letters are compared, without case, so "camera1" and "Camera2" both
        // match; the first match in registry order is taken.
        if (camera && camera->GetScene() == scene && crt::strnicmp(camera->GetName(), "camera", 6) == 0)
            return camera;
    }
    // No camera looks at this scene: the plain "camera" is used although it belongs to another
    // one, or null when there is none.
    return named;
}

} // namespace

void SceneSnapshotFileName(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    if (!name || std::strcmp(name, "NULL") == 0)
    {
        ++s_nSnapshotCounter;
        std::snprintf(out, outSize, "snap%d.tga", int(s_nSnapshotCounter));
        return;
    }
    // A longer name is cut at the limit, and the extension test then looks at the end of the cut
    // name. 256 characters, ".tga" and the terminator fit the callers' 264-byte buffers.
    const size_t length = strnlen(name, kMaxSnapshotName);
    const bool hasExtension = length >= 4 && crt::stricmp(name + length - 4, ".tga") == 0;
    std::snprintf(out, outSize, "%.*s%s", int(length), name, hasExtension ? "" : ".tga");
}

void SceneSnapshotSize(int viewportWidth, int viewportHeight, int size, int square, int* width, int* height)
{
    // Rounds up to a multiple of 4 (801 becomes 804, 800 stays). The lower bounds of 1 keep the
    // divisions below from dividing by zero.
    const int rounded = std::max((viewportWidth + 3) & ~3, 1);
    const int tall = std::max(viewportHeight, 1);
    // At size 256 a 1280 x 720 viewport gives 256 x 144, since 720 * 256 / 1280 = 144. The
    // comparison uses the rounded width, so 798 x 800 counts as square and takes the other branch.
    if (rounded > viewportHeight)
    {
        *width = size;
        *height = square ? size : int(int64_t(viewportHeight) * size / rounded);
    }
    else
    {
        // A viewport not wider than tall is scaled by its longer side, its height.
        *height = size;
        *width = square ? size : int(int64_t(rounded) * size / tall);
    }
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
}

bool CanRenderSceneSnapshot()
{
    return SnapshotCamera(SnapshotScene()) && D3DRender::GetEngineDevice() && SnapshotScene();
}

bool WriteBlankSceneSnapshot(const char* name, int size)
{
    char fileName[kMaxSnapshotName + 8];
    SceneSnapshotFileName(name, fileName, sizeof(fileName));
    // Out-of-range sizes are clamped here, where SaveSceneSnapshot refuses them: 0 gives a 1 x 1
    // picture and 5000 one of 4096 x 4096.
    const int side = std::clamp(size, 1, 4096);
    const std::vector<uint8_t> bytes = EncodeSnapshotTga(side, side, nullptr, 0);
    return WriteFileReplacing(fileName, bytes.data(), bytes.size()) != FALSE;
}

bool SaveSceneSnapshot(const char* name, int size, int square)
{
    char fileName[kMaxSnapshotName + 8];
    SceneSnapshotFileName(name, fileName, sizeof(fileName));
    if (size <= 0 || size > 4096)
        return false;

    int32_t viewport[4] = {0, 0, 0, 0};
    D3DRender::GetViewport(viewport);
    int width = 0, height = 0;
    SceneSnapshotSize(viewport[2], viewport[3], size, square, &width, &height);

    // Nothing is touched unless there is a camera to render with and a device to render on.
    Scene* scene = SnapshotScene();
    Camera* camera = SnapshotCamera(scene);
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!camera || !device || !scene)
    {
        QOR_WARNING("SaveSceneSnapshot: no \"camera\" object, device or scene to render the snapshot with");
        return false;
    }

    // Wipes the target that is bound on entry. Its binding is restored at the end, but its pixels
    // are not.
    CheckHResult(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0),
                 "vrddxcore", __LINE__);
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    D3DVIEWPORT9 savedViewport{};
    device->GetViewport(&savedViewport);
    // Used when no depth surface is bound or its description cannot be read; otherwise the
    // snapshot's depth surface copies the bound one's format.
    D3DFORMAT depthFormat = D3DFMT_D24S8;
    if (savedDepth)
    {
        D3DSURFACE_DESC desc{};
        if (savedDepth->GetDesc(&desc) == D3D_OK)
            depthFormat = desc.Format;
    }

    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* copy = nullptr;
    bool written = false;
    // The chain stops at the first failure, leaving the later pointers null, and control falls
    // through to the clean-up with `written` still false. Colour and depth are both without
    // multisampling, as Direct3D wants them to match.
    if (device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &texture, nullptr) == D3D_OK &&
        texture->GetSurfaceLevel(0, &target) == D3D_OK &&
        device->CreateDepthStencilSurface(UINT(width), UINT(height), depthFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                          &depth, nullptr) == D3D_OK &&
        device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) == D3D_OK)
    {
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(depth);
        const D3DVIEWPORT9 whole = {0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
        device->SetViewport(&whole);
        const Vector fog = scene->GetFogColour();
        // D3DCOLOR_ARGB keeps only the low eight bits of each channel: a fog component of 1.2
        // gives 306, which would wrap to 50 without the clamp.
        const D3DCOLOR clear = D3DCOLOR_ARGB(255, std::clamp(crt::FloatToInt(fog.x * 255.0f), 0, 255),
                                             std::clamp(crt::FloatToInt(fog.y * 255.0f), 0, 255),
                                             std::clamp(crt::FloatToInt(fog.z * 255.0f), 0, 255));
        CheckHResult(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f, 0),
                     "vrddxcore", __LINE__);
        D3DRender::LoadIdentity();
        {
            // The inner block ends this object's life right after the render, so the switches are
            // back before the copy and the file write.
            SnapshotSwitches switches;
            // Inside a frame that is already open the snapshot neither opens nor closes one.
            const bool frameOpen = D3DRender::g_State.sceneOpen;
            if (!frameOpen)
                D3DRender::BeginFrame();
            camera->Render();
            if (!frameOpen)
                D3DRender::EndFrame();
        }
        if (D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, target, nullptr, nullptr, D3DX_DEFAULT, 0) == D3D_OK)
        {
            D3DLOCKED_RECT locked{};
            if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK && locked.pBits)
            {
                // The encoder must run before the unlock, because the locked pointer is valid only
                // until then. A8R8G8B8 lies in memory as B, G, R, A, the order it expects.
                const std::vector<uint8_t> bytes = EncodeSnapshotTga(
                    width, height, static_cast<const uint8_t*>(locked.pBits), size_t(locked.Pitch));
                copy->UnlockRect();
                written = WriteFileReplacing(fileName, bytes.data(), bytes.size()) != FALSE;
            }
        }
    }
    ReleaseSnapshotObject(copy);
    ReleaseSnapshotObject(depth);
    ReleaseSnapshotObject(target);
    ReleaseSnapshotObject(texture);
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    // Must follow SetRenderTarget, which resets the viewport to the whole of the new target.
    device->SetViewport(&savedViewport);
    ReleaseSnapshotObject(savedTarget);
    ReleaseSnapshotObject(savedDepth);
    return written;
}
