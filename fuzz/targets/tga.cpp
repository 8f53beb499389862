// TGA images (3 "tga", types 1, 2, 3, 9 and 10) as the engine's textures read them: the header and the
// colour map checked, run-length packets expanded, through the game's raster and size callbacks and then
// as a texture of the registry. The same bytes as a plain file through the engine's own file loader; an
// image that loads is written again and must load back with the same pixels (rows in file order).
#include "support/imagetarget.h"

#include "render/tgafile.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    veskfuzz::PutOverrideResource("fuzz", "tga", data, size);
    const HostCallbacks& callbacks = GetHostCallbacks();
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    callbacks.getTgaInfo("fuzz", &width, &height, &bytesPerPixel);
    if (uint8_t* texels = callbacks.loadTgaRaster("fuzz", &width, &height, &bytesPerPixel))
        callbacks.releaseRaster(texels, width * height * bytesPerPixel, 0, false);
    veskfuzz::MakeAndDropTexture("fuzz");
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("tga", "a resource was left open");

    const std::string path = veskfuzz::ScratchFolder() + "/Scratch/fuzz.tga";
    veskfuzz::WriteScratchFile("Scratch/fuzz.tga", data, size);
    GetTgaFileInfo(path.c_str(), &width, &height, &bytesPerPixel);
    uint8_t* pixels = LoadTgaFile(path.c_str(), &width, &height, &bytesPerPixel);
    if (!pixels)
        return 0;
    const std::string again = veskfuzz::ScratchFolder() + "/Scratch/fuzzagain.tga";
    const size_t bytes = size_t(width) * size_t(height) * size_t(bytesPerPixel);
    if (WriteTgaFile(again.c_str(), width, height, bytesPerPixel, pixels))
    {
        // The writer stores the top row first in the file's bottom-up order, and the loader hands rows
        // out in file order: the image comes back upside down.
        FlipImageRows(pixels, width, height, bytesPerPixel);
        int32_t w = 0;
        int32_t h = 0;
        int32_t b = 0;
        uint8_t* reread = LoadTgaFile(again.c_str(), &w, &h, &b);
        if (!reread || w != width || h != height || b != bytesPerPixel || std::memcmp(reread, pixels, bytes) != 0)
            veskfuzz::Fail("tga", "a written image loads back differently");
        std::free(reread);
    }
    std::free(pixels);
    return 0;
}
