#include "render/proceduraltexture.h"

#include "render/itexture.h"

void ProceduralTexture::CopyOwnerTexels()
{
    const uint8_t* texels = m_pOwner ? m_pOwner->GetTexels() : nullptr;
    const int64_t size = m_pOwner ? m_pOwner->GetTexelSize() : 0;
    if (!texels || size <= 0)
    {
        m_texels.clear();
        return;
    }
    m_texels.assign(texels, texels + size);
}
