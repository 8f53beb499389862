// Texture information texts (2022 "txi") as a texture reads its own when it is made: the engine opens the
// text through the game's resource callbacks and reads one keyword a line into the texture, its font
// record and its procedural object.
#include "support/fuzzenv.h"

#include "render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    veskfuzz::PutOverrideResource("fuzz", "txi", data, size);
    {
        Texture texture("fuzz", true);
        LoadTextureInfo(&texture, "fuzz");
        // A texture made again reads the text it kept.
        LoadTextureInfo(&texture, "fuzz");
    }
    veskfuzz::ReleaseTexturesAndMaterials();
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("txi", "a resource was left open");
    return 0;
}
