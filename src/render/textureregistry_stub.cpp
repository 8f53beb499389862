// The texture registry's whole-registry operations until the registry exists (see textureregistry.h).
#include "render/textureregistry.h"

void ReloadAllTextures()
{
}

void ReleaseAllTextures()
{
}
