// Binary textures (3017 "txb") as the engine's textures read them: the 128-byte header, the pixel data and
// the trailing text, through the game's raster and size callbacks (and its ".txi" open of the trailing
// text), then as a texture of the registry with its device textures.
#include "support/imagetarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    veskfuzz::PutOverrideResource("fuzz", "txb", data, size);
    const HostCallbacks& callbacks = GetHostCallbacks();
    int32_t width = 0;
    int32_t height = 0;
    int8_t format = 0;
    int32_t compressed = 0;
    int32_t plain = 0;
    int32_t trailing = 0;
    int32_t frames = 0;
    float alphaMean = 0;
    float byteMean = 0;
    int8_t mips = 0;
    callbacks.getTxbInfo("fuzz", &width, &height, &format, &compressed, &plain, &trailing, &frames, &alphaMean,
                         &byteMean, &mips);
    if (uint8_t* texels = callbacks.loadTxbRaster("fuzz", &width, &height, &format, &compressed, &plain, &trailing,
                                                  &frames, &alphaMean, &byteMean, &mips))
        callbacks.releaseRaster(texels, compressed, trailing, true);
    veskfuzz::MakeAndDropTexture("fuzz");
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("txb", "a resource was left open");
    return 0;
}
