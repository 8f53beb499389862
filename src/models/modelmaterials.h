// What the model code needs of textures and materials, behind one narrow interface.
//
// Models name their textures (light-map and flare textures) and their materials (by number); parts keep
// counted references to them and make per-instance copies of materials. The texture registry and the
// material manager of the renderer own those objects: they install an implementation of this interface at
// start-up, and until they do every lookup answers "none", so models load and gobs work without pictures.
// The model code holds Texture and Material only as opaque pointers.
#pragma once

#include <cstdint>

#include "base/vectormath.h"

class Texture;
class Material;

// What the translucency test of a mesh part asks of a material (the material's own fields and the means
// of its first three texture slots).
struct MaterialFacts
{
    int32_t m_nId = -1;
    int32_t m_nRenderPathId = -1;
    int32_t m_nOpacity1 = 1;
    int32_t m_nBlendSrc = 0;
    int32_t m_nBlendDest = 1;
    // Per texture slot 0..2: a texture is set, its mean alpha (0..1) and its mean byte value (0..1).
    bool m_abHasTexture[3] = {};
    float m_afAlphaMean[3] = {1.0f, 1.0f, 1.0f};
    float m_afByteMean[3] = {1.0f, 1.0f, 1.0f};
    // The device handle of the slot 0 texture, 0 without one: room meshes are grouped by it.
    int32_t m_nBaseTextureHandle = 0;
};

// The material properties a part may change on its own copy of a material.
enum class MaterialColour
{
    Diffuse,
    Ambient,
};
enum class MaterialScalar
{
    Falloff,
    CubeMultiplier,
    BumpCoordMultiplier,
};

class IModelMaterials
{
public:
    virtual ~IModelMaterials() = default;

    // A counted reference to the texture of that name (made when the registry does not have it), or null.
    virtual Texture* GetTexture(const char* name) = 0;
    // Gives one reference back; nothing for null.
    virtual void ReleaseTexture(Texture* texture) = 0;

    // The shared material of that number with one more reference, or null when there is none.
    virtual Material* GetMaterialById(int32_t id) = 0;
    // Gives one reference to a shared material back; nothing for null.
    virtual void ReleaseMaterial(Material* material) = 0;

    // A new material with the defaults, one reference held by the caller, holding a copy of `source`.
    virtual Material* CreateMaterialCopy(const Material* source) = 0;
    // One more reference to a material made by CreateMaterialCopy.
    virtual void AddRefMaterial(Material* material) = 0;
    // One reference fewer; at none the material is cleared and deleted. Nothing for null.
    virtual void DropMaterial(Material* material) = 0;

    // Fills the facts of a material; false for null.
    virtual bool DescribeMaterial(const Material* material, MaterialFacts* facts) = 0;
    virtual void SetMaterialColour(Material* material, MaterialColour which, const Vector& colour) = 0;
    virtual void SetMaterialScalar(Material* material, MaterialScalar which, float value) = 0;
    // A new base texture (slot 0) of that name on a material made by CreateMaterialCopy; a material whose
    // base texture is the default texture keeps it. The built-in implementation has no textures.
    virtual void ReplaceBaseTexture(Material* material, const char* name)
    {
        (void)material;
        (void)name;
    }
    // The base texture the source material names, back on a copy made of it.
    virtual void RestoreBaseTexture(Material* material, const Material* source)
    {
        (void)material;
        (void)source;
    }
    // The appearance operations of a gob. The material's base texture (slot 0), not a new reference; null
    // without one and for the default texture.
    virtual Texture* GetBaseTexture(const Material* material)
    {
        (void)material;
        return nullptr;
    }
    // The name a texture is listed under ("" for null).
    virtual const char* GetTextureName(const Texture* texture)
    {
        (void)texture;
        return "";
    }
    // Whether the texture's file could not be found (it then draws as the default texture).
    virtual bool IsMissingTexture(const Texture* texture)
    {
        (void)texture;
        return false;
    }
    // Marks the texture as one that an environment map is drawn over.
    virtual void SetEnvironmentMapped(Texture* texture) { (void)texture; }
    // Applies texture-information text (one keyword line or several) to the texture.
    virtual void ApplyTextureInfoText(Texture* texture, const char* text)
    {
        (void)texture;
        (void)text;
    }
    // Remembers the texture in the process-wide list of textures with custom information.
    virtual void RememberCustomTextureInfo(Texture* texture) { (void)texture; }
    // Makes now each texture of the material's four slots, and `extra`, that carries the deferred-loading
    // mark, clearing the mark. Either may be null; the built-in implementation has no textures.
    virtual void CreateDeferredTextures(Material* material, Texture* extra)
    {
        (void)material;
        (void)extra;
    }
};

// The installed implementation; the built-in one answers none to every lookup.
IModelMaterials& ModelMaterials();
// Installs an implementation (not owned; it must outlive its installation); null restores the built-in one.
void SetModelMaterials(IModelMaterials* materials);
