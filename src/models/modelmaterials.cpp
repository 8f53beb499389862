/*
 * Holds the pointer through which model code reaches textures and materials, with a do-nothing
 * implementation behind it so that callers need no test for a missing renderer.
 */
#include "models/modelmaterials.h"

namespace
{
// Until the renderer installs its registries there are no textures or materials.
class NoModelMaterials : public IModelMaterials
{
public:
    Texture* GetTexture(const char*) override { return nullptr; }
    void ReleaseTexture(Texture*) override {}
    Material* GetMaterialById(int32_t) override { return nullptr; }
    void ReleaseMaterial(Material*) override {}
    Material* CreateMaterialCopy(const Material*) override { return nullptr; }
    void AddRefMaterial(Material*) override {}
    void DropMaterial(Material*) override {}
    // False tells the caller that the facts were not filled in.
    bool DescribeMaterial(const Material*, MaterialFacts*) override { return false; }
    void SetMaterialColour(Material*, MaterialColour, const Vector&) override {}
    void SetMaterialScalar(Material*, MaterialScalar, float) override {}
};

NoModelMaterials g_noMaterials;
IModelMaterials* g_pMaterials = &g_noMaterials;
} // namespace

IModelMaterials& ModelMaterials()
{
    return *g_pMaterials;
}

void SetModelMaterials(IModelMaterials* materials)
{
    // The pointer is never null, so ModelMaterials can dereference it unchecked. References
    // counted by the previous implementation are not carried over.
    g_pMaterials = materials ? materials : &g_noMaterials;
}
