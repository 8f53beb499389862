// Binary materials (3011 "mab") as a model or GUI image asks for one by name: the engine opens the file
// through the game's resource callbacks, reads the size word and the record, and takes the textures it
// names. A record that reads is written again with the writer and must read back the same, bit for bit.
#include "support/fuzzenv.h"

#include "render/material.h"
#include "writers/materialwriter.h"

#include <memory>

namespace
{

veskwriters::MabMaterial ToWriter(const MaterialRecord& record)
{
    veskwriters::MabMaterial out;
    out.renderPathId = record.RenderPathID;
    out.opacity1 = record.Opacity1;
    out.opacity2 = record.Opacity2;
    out.cubeMultiplier = record.CubeMultiplier;
    out.bumpCoordMultiplier = record.BumpCoordMultiplier;
    out.terrainCoordMultiplier = record.TerrainCoordMultiplier;
    out.falloff = record.Falloff;
    out.waterAlpha = record.WaterAlpha;
    out.bumpMapIsSpecular = record.BumpMapIsSpecular;
    out.doubleSided = record.DoubleSided;
    for (int i = 0; i < 3; ++i)
    {
        out.diffuse[size_t(i)] = record.Diffuse[i];
        out.ambient[size_t(i)] = record.Ambient[i];
    }
    out.blendSrc = record.m_nBlendSrc;
    out.blendDest = record.m_nBlendDest;
    for (int i = 0; i < 6; ++i)
        out.textures[size_t(i)] = record.m_szNames[i];
    out.id = record.m_nId;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    veskfuzz::PutOverrideResource("fuzz", "mab", data, size);
    std::unique_ptr<MaterialRecord> record(GetMaterialManager().LoadBinaryMaterial("fuzz"));
    if (record)
    {
        const veskwriters::Bytes written = veskwriters::BuildMaterial(ToWriter(*record));
        veskfuzz::PutOverrideResource("fuzzagain", "mab", written.data(), written.size());
        std::unique_ptr<MaterialRecord> again(GetMaterialManager().LoadBinaryMaterial("fuzzagain"));
        // Compared as written again, bit for bit (a NaN multiplier is a value like any other here).
        if (!again || veskwriters::BuildMaterial(ToWriter(*again)) != written)
            veskfuzz::Fail("mab", "a written material reads back differently");
    }
    record.reset();
    veskfuzz::ReleaseTexturesAndMaterials();
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("mab", "a resource was left open");
    return 0;
}
