// What the image targets share: a texture made from the override folder's image of a name through the
// texture registry, as a model or a GUI image asks for it (its texels read through the game's resource
// callbacks, its ".txi" read, its device textures made on the recording device, then let go).
#pragma once

#include "support/fuzzenv.h"

#include "render/itexture.h"
#include "render/textureregistry.h"
#include "scene/hostcallbacks.h"

namespace veskfuzz
{

inline void MakeAndDropTexture(const char* name)
{
    ITexture* texture = GetTexture(name);
    ProcessPendingTextures();
    if (texture)
    {
        texture->Bind();
        ReleaseTexture(texture);
    }
    ReleaseTexturesAndMaterials();
}

} // namespace veskfuzz
