// ProceduralTexture: the object through which a texture animates its own image.
//
// A texture whose texture information names a procedural kind owns one of these. The texture drives it: an
// update on every bind, an initialisation from the loaded texels, every later texture-information line, and
// the linear query when its device textures are made. The kinds ("water", "life", "perlin", "morvan",
// "wave", "cycle", "random", "ringtexdistort") derive from it and keep their own state; the owner texture
// outlives its procedural object.
#pragma once

#include <cstdint>
#include <vector>

class ITexture;

class ProceduralTexture
{
public:
    explicit ProceduralTexture(ITexture* owner) : m_pOwner(owner) {}
    // Kinds free their own buffers first, then this frees the common texel copy.
    virtual ~ProceduralTexture() = default;
    ProceduralTexture(const ProceduralTexture&) = delete;
    ProceduralTexture& operator=(const ProceduralTexture&) = delete;

    // Advances the image for this bind (called by the texture's Bind).
    virtual void Update() = 0;
    // Takes the owner's freshly loaded, uncompressed texels as the starting image.
    virtual void InitFromTexels() = 0;
    // Reads the kind's keywords from one texture-information line.
    virtual void ParseLine(const char* line) = 0;
    // True when the device texture is to be made linear: one mip level, clamped sampling.
    virtual bool IsLinear() const { return false; }
    // Displaces a texel buffer by the distortion keywords.
    virtual void Distort(uint8_t* texels) = 0;
    // Copies the owner texture's texels into this object's own buffer (empty when the owner holds none).
    virtual void CopyOwnerTexels();

    ITexture* GetOwner() const { return m_pOwner; }
    const std::vector<uint8_t>& GetTexelCopy() const { return m_texels; }

protected:
    ITexture* m_pOwner;
    std::vector<uint8_t> m_texels;
};
