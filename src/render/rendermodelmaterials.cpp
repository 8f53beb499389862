/*
 * Answers the models' requests for textures and materials from the renderer's texture registry and
 * shared material manager. One object without fields implements the interface; installing hands
 * over its address, uninstalling hands over null. Two kinds of material pass through it: shared
 * records, fetched by id and given back to the manager, and private copies, which carry a
 * reference count and are deleted here when it runs out. The two must not be mixed when released:
 * ReleaseMaterial casts to a record without checking, while DropMaterial may delete what it is
 * given.
 */
#include "render/rendermodelmaterials.h"

#include "models/modelmaterials.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/textureregistry.h"

#include <string>

namespace
{

class RendererModelMaterials final : public IModelMaterials
{
public:
    Texture* GetTexture(const char* name) override
    {
        // The leading :: reaches the registry's function; a plain GetTexture would find this
        // method first and call itself. The same holds for ReleaseTexture and
        // RememberCustomTextureInfo.
        ITexture* texture = ::GetTexture(name);
        return texture ? texture->AsTexture() : nullptr;
    }
    void ReleaseTexture(Texture* texture) override
    {
        if (texture)
            ::ReleaseTexture(texture);
    }
    Material* GetMaterialById(int32_t id) override { return GetMaterialManager().GetMaterialById(id); }
    void ReleaseMaterial(Material* material) override
    {
        // Only the manager hands out shared materials, and every one of them is a record.
        if (material)
            GetMaterialManager().ReleaseMaterial(static_cast<MaterialRecord*>(material));
    }
    // A null source yields a freshly constructed material instead of null, so the result needs a
    // DropMaterial in either case.
    Material* CreateMaterialCopy(const Material* source) override
    {
        Material* copy = new Material();
        if (source)
            copy->CopyFrom(*source);
        // Set after CopyFrom, so the caller starts with exactly one reference whatever the copy
        // took over from the source.
        copy->m_nRefCount = 1;
        return copy;
    }
    void AddRefMaterial(Material* material) override
    {
        if (material)
            ++material->m_nRefCount;
    }
    void DropMaterial(Material* material) override
    {
        // A new copy counts 1 and AddRefMaterial makes it 2; the first drop leaves 1 and returns,
        // the second reaches 0 and goes on to delete.
        if (!material || --material->m_nRefCount > 0)
            return;
        material->Clear();
        delete material;
    }
    void ReplaceBaseTexture(Material* material, const char* name) override
    {
        if (material)
            material->ReplaceBaseTexture(name);
    }
    void RestoreBaseTexture(Material* material, const Material* source) override
    {
        // The name to go back to is read from the shared record. For a null source or a private
        // copy the cast gives null, and the material keeps its present texture.
        const MaterialRecord* record = dynamic_cast<const MaterialRecord*>(source);
        if (material && record)
            material->ReplaceBaseTexture(record->m_szNames[0]);
    }
    void CreateDeferredTextures(Material* material, Texture* extra) override
    {
        if (material)
            for (ITexture* slot : material->Texture)
                if (Texture* texture = slot ? slot->AsTexture() : nullptr; texture && texture->IsDeferred())
                    texture->ClearDeferredMark();
        // Handled apart from the slots because it need not belong to the material; it is processed
        // even when the material is null.
        if (extra && extra->IsDeferred())
            extra->ClearDeferredMark();
    }
    Texture* GetBaseTexture(const Material* material) override
    {
        ITexture* base = material ? material->Texture[0] : nullptr;
        // A default texture is reported as no base texture at all.
        return base && !base->IsDefaultTexture() ? base->AsTexture() : nullptr;
    }
    const char* GetTextureName(const Texture* texture) override { return texture ? texture->GetName() : ""; }
    bool IsMissingTexture(const Texture* texture) override { return texture && texture->IsMissing(); }
    void SetEnvironmentMapped(Texture* texture) override
    {
        if (texture)
            texture->SetEnvironmentMapped(true);
    }
    void RememberCustomTextureInfo(Texture* texture) override { ::RememberCustomTextureInfo(texture); }
    void ApplyTextureInfoText(Texture* texture, const char* text) override
    {
        if (!texture || !text)
            return;
        // One keyword a line; each line is applied as the texture's information file would apply it.
        std::string line;
        for (const char* c = text;; ++c)
        {
            if (*c == '\n' || *c == '\r' || *c == '\0')
            {
                // A CR LF pair ends a line twice, the second time with an empty buffer. "a\r\nb"
                // applies a at the CR, nothing at the LF and b at the terminator, so the test for
                // the end has to follow this call.
                if (!line.empty())
                    ApplyTextureInfoLine(texture, line.c_str());
                line.clear();
                if (*c == '\0')
                    break;
            }
            else
            {
                line += *c;
            }
        }
    }
    bool DescribeMaterial(const Material* material, MaterialFacts* facts) override
    {
        if (!material || !facts)
            return false;
        // The id is written for shared records alone; for a private copy the field keeps whatever
        // the caller put there.
        if (const MaterialRecord* record = dynamic_cast<const MaterialRecord*>(material))
            facts->m_nId = record->m_nId;
        facts->m_nRenderPathId = material->RenderPathID;
        facts->m_nOpacity1 = material->Opacity1;
        facts->m_nBlendSrc = material->m_nBlendSrc;
        facts->m_nBlendDest = material->m_nBlendDest;
        for (int i = 0; i < 3; ++i)
        {
            const ITexture* texture = material->Texture[i];
            // A default texture counts as absent here, yet its means are still read below. An
            // empty slot reports 1.0 for both means.
            facts->m_abHasTexture[i] = texture && !texture->IsDefaultTexture();
            facts->m_afAlphaMean[i] = texture ? texture->GetAlphaMean() : 1.0f;
            facts->m_afByteMean[i] = texture ? texture->GetByteMean() : 1.0f;
        }
        facts->m_nBaseTextureHandle = material->Texture[0] ? material->Texture[0]->GetCurrentHandle() : 0;
        return true;
    }
    void SetMaterialColour(Material* material, MaterialColour which, const Vector& colour) override
    {
        if (!material)
            return;
        // Every value other than Diffuse selects the ambient colour.
        float* target = which == MaterialColour::Diffuse ? material->Diffuse : material->Ambient;
        target[0] = colour.x;
        target[1] = colour.y;
        target[2] = colour.z;
    }
    void SetMaterialScalar(Material* material, MaterialScalar which, float value) override
    {
        if (!material)
            return;
        switch (which)
        {
        case MaterialScalar::Falloff:
            material->Falloff = value;
            break;
        case MaterialScalar::CubeMultiplier:
            material->CubeMultiplier = value;
            break;
        case MaterialScalar::BumpCoordMultiplier:
            material->BumpCoordMultiplier = value;
            break;
        }
    }
};

RendererModelMaterials g_rendererMaterials;

} // namespace

void InstallRendererModelMaterials()
{
    SetModelMaterials(&g_rendererMaterials);
}

void UninstallRendererModelMaterials()
{
    SetModelMaterials(nullptr);
}
