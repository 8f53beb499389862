// The texture registry's whole-registry operations, so far over an empty registry: both return at once.
// Registering textures, taking them back to pending and releasing their device textures come with the
// texture registry itself.
#include "render/textureregistry.h"

void ReloadAllTextures()
{
}

void ReleaseAllTextures()
{
}
