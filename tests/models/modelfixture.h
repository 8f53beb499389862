// Fixture of the model tests: a recording device for the vertex and index buffers, binary models written
// by the model writer and served through the game's resource callbacks, a counting stand-in for the
// texture registry and the material manager, and clean-up of every model, gob and buffer a test leaves.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/enginefile.h"
#include "models/modellist.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "render/bufferpool.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_fixture.h"
#include "render/engineservices.h"
#include "render/textureregistry.h"
#include "scene/hostcallbacks.h"
#include "writers/modelwriter.h"

namespace vesktest
{

using namespace veskwriters;

// Counts every reference to the textures and materials the model code takes. Shared materials are made
// on their first request (any id not in `missingIds`); every material is described with `facts`.
class FakeModelMaterials : public IModelMaterials
{
public:
    struct FakeTexture
    {
        std::string name;
        int refs = 0;
        bool missing = false;
        bool environmentMapped = false;
        bool customInfo = false;
        // Texture-information text applied to it, in order.
        std::vector<std::string> info;
    };
    struct FakeMaterial
    {
        int32_t id = -1;
        int refs = 0;
        bool shared = false;
        bool deleted = false;
        const FakeMaterial* copiedFrom = nullptr;
        Vector diffuse;
        Vector ambient;
        float falloff = 0.0f;
        float cubeMultiplier = 0.0f;
        float bumpCoordMultiplier = 1.0f;
        MaterialFacts facts;
        // The base texture (not counted), null for none.
        FakeTexture* base = nullptr;
    };

    std::vector<std::unique_ptr<FakeTexture>> textures;
    std::vector<std::unique_ptr<FakeMaterial>> materials;
    std::vector<std::string> textureRequests;
    // Whether new textures carried the deferred-loading mark at each request.
    std::vector<bool> deferredAtRequest;
    // The material and extra texture of each CreateDeferredTextures call.
    std::vector<std::pair<const FakeMaterial*, const FakeTexture*>> deferredCreations;
    std::vector<int32_t> missingIds;
    // Facts every new material starts with.
    MaterialFacts facts;

    static std::unique_ptr<FakeTexture> NewTexture(const std::string& name, int refs, bool missing = false)
    {
        auto texture = std::make_unique<FakeTexture>();
        texture->name = name;
        texture->refs = refs;
        texture->missing = missing;
        return texture;
    }
    static FakeTexture* Of(Texture* texture) { return reinterpret_cast<FakeTexture*>(texture); }
    static FakeMaterial* Of(Material* material) { return reinterpret_cast<FakeMaterial*>(material); }
    static const FakeMaterial* Of(const Material* material)
    {
        return reinterpret_cast<const FakeMaterial*>(material);
    }

    Texture* GetTexture(const char* name) override
    {
        textureRequests.emplace_back(name);
        deferredAtRequest.push_back(GetDeferNewTextures());
        for (auto& texture : textures)
        {
            if (texture->name == name)
            {
                ++texture->refs;
                return reinterpret_cast<Texture*>(texture.get());
            }
        }
        textures.push_back(NewTexture(name, 1));
        return reinterpret_cast<Texture*>(textures.back().get());
    }
    void ReleaseTexture(Texture* texture) override
    {
        if (texture)
            --Of(texture)->refs;
    }
    Material* GetMaterialById(int32_t id) override
    {
        for (int32_t missing : missingIds)
        {
            if (missing == id)
                return nullptr;
        }
        for (auto& material : materials)
        {
            if (material->shared && material->id == id)
            {
                ++material->refs;
                return reinterpret_cast<Material*>(material.get());
            }
        }
        FakeMaterial& made = Make(id);
        made.shared = true;
        return reinterpret_cast<Material*>(&made);
    }
    void ReleaseMaterial(Material* material) override
    {
        if (material)
            --Of(material)->refs;
    }
    Material* CreateMaterialCopy(const Material* source) override
    {
        FakeMaterial& made = Make(source ? Of(source)->id : -1);
        made.copiedFrom = Of(source);
        if (source)
        {
            made.facts = Of(source)->facts;
            made.base = Of(source)->base;
        }
        return reinterpret_cast<Material*>(&made);
    }
    void AddRefMaterial(Material* material) override { ++Of(material)->refs; }
    Texture* GetBaseTexture(const Material* material) override
    {
        return material ? reinterpret_cast<Texture*>(Of(material)->base) : nullptr;
    }
    const char* GetTextureName(const Texture* texture) override
    {
        return texture ? reinterpret_cast<const FakeTexture*>(texture)->name.c_str() : "";
    }
    bool IsMissingTexture(const Texture* texture) override
    {
        return texture && reinterpret_cast<const FakeTexture*>(texture)->missing;
    }
    void SetEnvironmentMapped(Texture* texture) override
    {
        if (texture)
            Of(texture)->environmentMapped = true;
    }
    void RememberCustomTextureInfo(Texture* texture) override
    {
        if (texture)
            Of(texture)->customInfo = true;
    }
    void ApplyTextureInfoText(Texture* texture, const char* text) override
    {
        if (texture)
            Of(texture)->info.emplace_back(text);
    }
    void DropMaterial(Material* material) override
    {
        if (material && --Of(material)->refs == 0)
            Of(material)->deleted = true;
    }
    void CreateDeferredTextures(Material* material, Texture* extra) override
    {
        deferredCreations.emplace_back(Of(material), Of(extra));
    }
    bool DescribeMaterial(const Material* material, MaterialFacts* out) override
    {
        if (!material)
            return false;
        *out = Of(material)->facts;
        return true;
    }
    void SetMaterialColour(Material* material, MaterialColour which, const Vector& colour) override
    {
        (which == MaterialColour::Diffuse ? Of(material)->diffuse : Of(material)->ambient) = colour;
    }
    void SetMaterialScalar(Material* material, MaterialScalar which, float value) override
    {
        FakeMaterial* m = Of(material);
        (which == MaterialScalar::Falloff          ? m->falloff
         : which == MaterialScalar::CubeMultiplier ? m->cubeMultiplier
                                                   : m->bumpCoordMultiplier) = value;
    }

    // References still held: to textures, to shared materials and to made (own) materials.
    int TextureRefs() const
    {
        int refs = 0;
        for (const auto& texture : textures)
            refs += texture->refs;
        return refs;
    }
    int MaterialRefs(bool shared) const
    {
        int refs = 0;
        for (const auto& material : materials)
        {
            if (material->shared == shared && !material->deleted)
                refs += material->refs;
        }
        return refs;
    }

private:
    FakeMaterial& Make(int32_t id)
    {
        materials.push_back(std::make_unique<FakeMaterial>());
        FakeMaterial& made = *materials.back();
        made.id = id;
        made.refs = 1;
        made.facts = facts;
        made.facts.m_nId = id;
        return made;
    }
};

class ModelFixture : public D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        setenv("VESK_WARNINGS", "1", 1);
        HostCallbacks host;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type)
        {
            ++opens;
            const auto found = files.find(Lower(std::string(name) + "." + ext));
            // An empty vector has no data to hand out: such a file reads as missing.
            if (found == files.end() || found->second.empty())
                return static_cast<const uint8_t*>(nullptr);
            ++openFiles;
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 2002;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [this](const uint8_t*, int32_t, uint16_t) { --openFiles; };
        InstallHostCallbacks(host);
        SetModelMaterials(&materials);
        m_savedDeclTypes = GetVertexPackingDeclTypes();
        // As in a fresh process: no device has named its vertex types yet (an earlier test's device did).
        SetVertexPackingDeclTypes(0);
        // The buffer check at the end counts this test's buffers only, not what an earlier one left pooled.
        D3DRender::DestroyBufferPool();
        m_savedVertexOpt = g_bVertexOptimisation;
        m_savedSkinSW = g_bSoftwareSkinning;
    }

    void TearDown() override
    {
        DestroyAllModels();
        EXPECT_EQ(EngineFileStackDepth(), 0) << "a load left a file on the stack";
        EXPECT_EQ(openFiles, 0) << "a file was not given back";
        EXPECT_EQ(LiveBuffers(), 0u) << "a buffer outlived its model";
        D3DRender::DestroyBufferPool();
        SetVertexPackingDeclTypes(m_savedDeclTypes);
        g_bVertexOptimisation = m_savedVertexOpt;
        g_bSoftwareSkinning = m_savedSkinSW;
        SetModelMaterials(nullptr);
        InstallHostCallbacks(HostCallbacks{});
        unsetenv("VESK_WARNINGS");
        D3DRenderFixture::TearDown();
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Serves the written model as name.mdl and name.mdx (the .mdx only when it holds bytes).
    BuiltModel Add(const MdlModel& model, const std::string& fileName = "")
    {
        BuiltModel built = BuildModel(model);
        Serve(fileName.empty() ? model.name : fileName, built);
        return built;
    }
    void Serve(const std::string& name, const BuiltModel& built)
    {
        files[Lower(name + ".mdl")] = built.mdl;
        if (built.mdx.empty())
            files.erase(Lower(name + ".mdx"));
        else
            files[Lower(name + ".mdx")] = built.mdx;
    }

    // Destroys every listed model, holders first (a model goes with the last model that uses it).
    static void DestroyAllModels()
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

    static uint32_t LiveBuffers()
    {
        if (!BufferPoolExists())
            return 0u;
        // The shared quad index buffer (made by the first quad or grass draw, kept for every later one)
        // belongs to no model.
        const uint32_t shared =
            D3DRender::GetQuadIndexBufferHandle() != kNoBufferHandle ? D3DRender::kQuadIndexBufferQuads * 12 : 0u;
        return GetBufferPool()->VertexBytes() + GetBufferPool()->IndexBytes() - shared;
    }

    // The bytes of a pooled buffer (its system copy).
    static const uint8_t* BufferBytes(int32_t handle)
    {
        return static_cast<const uint8_t*>(D3DRender::LockBuffer(handle, 0, 0, D3DLOCK_READONLY));
    }

    bool WarnedAbout(const std::string& text) const { return m_debugOutput.find(text) != std::string::npos; }

    std::map<std::string, std::vector<uint8_t>> files;
    int opens = 0;
    int openFiles = 0;
    FakeModelMaterials materials;

private:
    DWORD m_savedDeclTypes = 0;
    int m_savedVertexOpt = 1;
    int m_savedSkinSW = 0;
};

// ---- Model descriptions ----------------------------------------------------------------------------------

inline MdlNode Node(uint32_t kind, const std::string& name, std::vector<MdlNode> children = {})
{
    MdlNode node;
    node.kind = kind;
    node.name = name;
    node.children = std::move(children);
    return node;
}

// A square of two triangles (four vertices, six indices) at height z with normals up and one texture set.
inline MdlNode QuadNode(const std::string& name, float z = 0.0f, uint32_t kind = kMdlMesh)
{
    MdlNode node = Node(kind, name);
    MdlMesh& mesh = node.mesh;
    mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
    {
        MdlVertex v;
        v.position = {c[0], c[1], z};
        v.normal = PackNormal(0.0f, 0.0f, 1.0f);
        v.uv[0] = {c[0], c[1]};
        mesh.vertices.push_back(v);
    }
    mesh.faces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return node;
}

inline MdlModel SimpleModel(const std::string& name, std::vector<MdlNode> children = {})
{
    MdlModel model;
    model.name = name;
    model.root = Node(kMdlNode, name, std::move(children));
    return model;
}

} // namespace vesktest
