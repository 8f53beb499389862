#include "render/screenshot.h"

#include <climits>
#include <cstdio>
#include <string>

#include "base/d3dlog.h"
#include "base/settingsserializer.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/dx9state.h"

uint8_t ScreenShotRequested = 0;

namespace
{

// Opening for reading is the test of existence: the save resolves the name the same way, so a name found
// free here is never an existing file in other case.
bool FileExistsForReading(const char* name)
{
    std::string resolved;
    if (!ResolvePlatformPath(name, resolved))
        return false;
    FILE* file = std::fopen(resolved.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void SaveBackBuffer(IDirect3DDevice9* device)
{
    IDirect3DSurface9* backBuffer = nullptr;
    const HRESULT result = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (result != D3D_OK || !backBuffer)
    {
        D3DLogPrintf("ScreenShot: GetBackBuffer() call failed!\n    ");
        CheckHResult(result, "vrddxcore", 14703);
        return;
    }
    // Read with no write-back: the key is in the file already when the player wants to change it.
    const bool jpeg = SettingsSerializer::ReadInt("Game", "ScreenShotJpg", 1, true) != 0;
    char name[32];
    NextScreenShotName(jpeg ? ".jpg" : ".bmp", name, sizeof(name));
    if (D3DXSaveSurfaceToFileA(name, jpeg ? D3DXIFF_JPG : D3DXIFF_BMP, backBuffer, nullptr, nullptr) ==
        D3D_OK)
        D3DLogPrintf("ScreenShot: Saved to file %s\n", name);
    else
        D3DLogPrintf("ScreenShot: D3DXSaveSurfaceToFile() fails saving to file %s\n", name);
    backBuffer->Release();
}

} // namespace

void NextScreenShotName(const char* extension, char* out, size_t outSize)
{
    for (int number = 1; number < INT_MAX; ++number)
    {
        std::snprintf(out, outSize, "Screen%04i%s", number, extension);
        if (!FileExistsForReading(out))
            return;
    }
}

HRESULT ScreenShot(int)
{
    SetStreamSource(0, nullptr, 0, 0);
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (ScreenShotRequested)
    {
        if (device)
            SaveBackBuffer(device);
        ScreenShotRequested = 0;
    }
    return device ? device->Present(nullptr, nullptr, nullptr, nullptr) : D3DERR_INVALIDCALL;
}
