// Materials: how a mesh (or a GUI image) is drawn — render path, opacity modes, colours, blending,
// double-sidedness and up to six textures — read from ".mat" text or ".mab" binary files, and the
// process-wide manager that shares numbered materials by reference count.
//
// The material block (Material) is embedded in model parts and GUI texture handles; the material record
// (MaterialRecord) adds the six texture names and the id that the files carry. The models use this API:
//   MaterialRecord* m = GetMaterialManager().GetMaterialById(12);   // shared, counted
//   m->BindBaseTexture(); m->ApplyBlend(); ...draw...; m->RestoreBlend();
//   GetMaterialManager().ReleaseMaterial(m);
// Texture references are counted references of the texture registry (textureregistry.h); a material
// releases them when it is cleared or destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class ITexture;

// Z writes as the engine believes them (cleared while additive materials draw).
extern int g_bZWriteShadow;

// Size of a binary material record without its size word.
constexpr int32_t kMaterialRecordSize = 292;
constexpr int32_t kMaterialNameSize = 32;

class Material
{
public:
    Material() = default;
    // Releases the texture references.
    virtual ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Releases each texture reference that is set and clears it.
    void ReleaseTextures();
    void Clear() { ReleaseTextures(); }
    // Releases its own references, copies every value and takes its own references to the other's textures.
    void CopyFrom(const Material& other);
    // Slots 0..3 release their reference and take the texture of the name (the default texture for a
    // null, empty or "NULL" name); other slots do nothing.
    void SetTexture(int slot, const char* name);
    // Releases all references, then slots 0..3 from the names as SetTexture does.
    void SetTextureNames(const char* t0, const char* t1, const char* t2, const char* t3);
    // Unless the name is "NULL" (any case), the bump map becomes that texture; else none.
    void SetBumpTexture(const char* name);
    // Unless "NULL" (any case), the environment map becomes that texture (marked as used as one), and the
    // base texture is marked environment-mapped accordingly.
    void SetEnvTexture(const char* name);
    // A new base texture that keeps the old one's list (permanent unless it was temporary) and environment
    // mapping; nothing without a base texture or when it is the default texture.
    void ReplaceBaseTexture(const char* name);
    // Applies "downsamplemax <value>" to the texture of slot 0..3.
    void SetDownsampleMax(int value, int slot);
    // Binds the base texture (the default texture when there is none or it is missing) and answers its
    // device handle (0 for the default texture).
    int32_t BindBaseTexture();
    int32_t GetBaseHandle() const;
    bool HasEnvMap() const;
    static bool IsPunchThrough(int src, int dest) { return src == 2 && dest == 3; }
    // Blend function from the pair; additive (0, 2) also stops Z writes, punch-through (2, 3) alpha-tests at
    // 0.35. RestoreBlend undoes it. The 2D forms leave Z writes alone.
    void ApplyBlend() const;
    void RestoreBlend() const;
    void ApplyBlend2D() const;
    void RestoreBlend2D() const;
    // False without a bump map, or after dropping (with a message box) one that is processed but neither a
    // height map nor a normal map.
    bool CheckBumpmap();

    int32_t RenderPathID = -1;
    int32_t Opacity1 = 1;
    int32_t Opacity2 = 1;
    float CubeMultiplier = 0.0f;
    float BumpCoordMultiplier = 1.0f;
    float TerrainCoordMultiplier = 1.0f;
    float Falloff = 0.0f;
    float WaterAlpha = 1.0f;
    uint8_t BumpMapIsSpecular = 0;
    uint8_t DoubleSided = 0;
    float Diffuse[3] = {0.5f, 0.5f, 0.5f};
    float Ambient[3] = {0.2f, 0.2f, 0.2f};
    ITexture* Texture[4] = {nullptr, nullptr, nullptr, nullptr};
    ITexture* BumpMap = nullptr;
    ITexture* EnvMap = nullptr;
    int32_t m_nBlendSrc = 0;
    int32_t m_nBlendDest = 1;
    int32_t m_nRefCount = 0;

protected:
    // Slots 0..3 as SetTexture, without releasing first.
    void TakeSlot(int slot, const char* name);
    // The environment map's marks once it is set.
    void MarkEnvMap();
};

// The ".mat"/".mab" form: the block plus the six texture names and an id.
class MaterialRecord : public Material
{
public:
    MaterialRecord();

    // Takes the texture references the names ask for (after the record was filled from a file).
    void ResolveTextures();
    // Fills the record from the 292 bytes after a ".mab" size word (texture reference words skipped);
    // names are cut to 31 characters.
    void ReadBinary(const uint8_t* bytes);
    // Applies one trimmed ".mat" line.
    void ParseLine(const char* line);

    // Texture0..Texture3, bumpmap, envmap.
    char m_szNames[6][kMaterialNameSize];
    int32_t m_nId = -1;
};

// Orders materials by content: id, render path, flags, multipliers, opacities, colours, sidedness and
// texture names (not the blend pair). Negative, zero or positive.
int CompareMaterialContent(const MaterialRecord& a, const MaterialRecord& b);

class MaterialManager
{
public:
    MaterialManager() = default;
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    // A new record from "<name>.mab", or from "<name>.mat" when there is no ".mab"; null when neither is
    // usable. The caller owns it.
    MaterialRecord* LoadBinaryMaterial(const char* name);
    MaterialRecord* LoadTextMaterial(const char* name);
    // The shared material of a number (read once from "<id>.mab"), one more reference; null when absent
    // or bad.
    MaterialRecord* GetMaterialById(int32_t id);
    // One reference back; freed (textures released) with the last.
    void ReleaseMaterial(MaterialRecord* record);
    void PushMaterialTable();
    void PopMaterialTable();
    // Shared materials held now.
    int32_t GetSharedCount() const { return int32_t(m_owned.size()); }
    // Frees every shared material and table (the end of a test or of the process).
    void Clear();

    int32_t m_nMode = 0;

private:
    std::vector<MaterialRecord*> m_contentTable;
    std::vector<MaterialRecord*> m_idTable;
    std::vector<MaterialRecord*> m_owned;
    std::vector<std::vector<MaterialRecord*>> m_tableStack;
};

MaterialManager& GetMaterialManager();
