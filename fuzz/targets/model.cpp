// Binary models (2002 "mdl" with their 3016 "mdx" vertex data) and the animations they carry, as the scene
// loads a model by name: both files opened through the game's resource callbacks, every record, offset,
// count and index checked, the vertex and index buffers filled on the recording device, the materials and
// textures taken, a supermodel of another name loaded through the same road. The input holds the model
// file and its vertex data (see veskfuzz::SplitInput).
#include "support/fuzzenv.h"

#include "models/binarymodelreader.h"
#include "models/enginefile.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "render/bufferpool.h"
#include "render/d3drender_buffers.h"
#include "render/rendermodelmaterials.h"

namespace
{

// Every listed model, those nothing holds first (a supermodel is held by the models built on it).
void DestroyAllModels()
{
    while (GetModelListCount() > 0)
    {
        Model* victim = GetListedModel(0);
        for (int32_t i = 0; i < GetModelListCount(); ++i)
        {
            if (GetListedModel(i)->m_nRefCount == 0)
            {
                victim = GetListedModel(i);
                break;
            }
        }
        ModelBase::Destroy(victim);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::InstallGameCallbacks();
    veskfuzz::EnsureRecordingDevice();
    static bool s_materials = (InstallRendererModelMaterials(), true);
    (void)s_materials;
    const std::vector<veskfuzz::Bytes> parts = veskfuzz::SplitInput(data, size, 2);
    veskfuzz::PutOverrideResource("fuzz", "mdl", parts[0].data(), parts[0].size());
    veskfuzz::PutOverrideResource("fuzz", "mdx", parts[1].data(), parts[1].size());
    LoadModel("fuzz");
    DestroyAllModels();
    veskfuzz::ReleaseTexturesAndMaterials();
    if (EngineFileStackDepth() != 0)
        veskfuzz::Fail("model", "a load left a file on the engine's stack");
    if (veskfuzz::OpenEngineResources() != 0)
        veskfuzz::Fail("model", "a resource was left open");
    if (BufferPoolExists() && GetBufferPool()->VertexBytes() + GetBufferPool()->IndexBytes() != 0)
        veskfuzz::Fail("model", "a buffer outlived its model");
    return 0;
}
