// Material texts (3010 "mat") as a model or GUI image asks for a material that has no binary form: the
// engine opens the text through the game's resource callbacks, applies it a trimmed line at a time and
// takes the textures it names.
#include "support/fuzzenv.h"

#include "render/material.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    veskfuzz::PutOverrideResource("fuzz", "mat", data, size);
    {
        std::unique_ptr<MaterialRecord> record(GetMaterialManager().LoadTextMaterial("fuzz"));
        if (record)
        {
            record->BindBaseTexture();
            record->HasEnvMap();
        }
    }
    veskfuzz::ReleaseTexturesAndMaterials();
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("mat", "a resource was left open");
    return 0;
}
