// ProceduralTexture: the object through which a texture animates its own image.
//
// A texture whose texture information names a procedural kind ("water", "wave", "morvan", "cycle", "life",
// "perlin", "random", "ringtexdistort") owns one of these. The texture hands it every later ".txi" line
// (ParseKeyword), initialises it once its texels are loaded (Init) and calls Update on every bind; the
// object computes a new image at most once per render frame and gives it to the texture, which refills its
// device texture. Most kinds compute an 8-bit intensity image and either displace the texture's source
// texels by it ("distort") or turn it into colour through per-channel scales and offsets. The owner texture
// outlives its procedural object. Main thread only.
#pragma once

#include "base/enginearray.h"

#include <cstdint>
#include <vector>

class ITexture;

// What the kinds read of the frame: the render frame number, the frame time in seconds and the scene's time
// scale. The texture registry advances it once a frame (RefreshProceduralTextures); tests set it directly.
struct ProceduralClock
{
    uint32_t frame = 0;
    float frameTime = 0.0f;
    float timeScale = 1.0f;
};
ProceduralClock& GetProceduralClock();

// Images passed through Distort must fit this many bytes (w x h x bytes per texel).
constexpr int32_t kDistortBufferSize = 262144;

class ProceduralTexture
{
public:
    explicit ProceduralTexture(ITexture* owner) : m_pOwner(owner) {}
    virtual ~ProceduralTexture();
    ProceduralTexture(const ProceduralTexture&) = delete;
    ProceduralTexture& operator=(const ProceduralTexture&) = delete;

    // Advances the image, at most once per render frame (called by the texture's Bind).
    virtual void Update() = 0;
    // Takes the owner's freshly loaded, uncompressed texels as the starting image.
    virtual void Init() = 0;
    // Reads the keywords common to all kinds from one ".txi" line; kinds add their own.
    virtual void ParseKeyword(const char* line);
    // 1 when the device texture is to be made linear (one mip level, clamped); only the ring distortion.
    virtual int GetFormatFlag() const { return 0; }
    // The owner's source texels displaced by an intensity image (one byte a texel), in a process-wide
    // buffer; null when there is no source copy or the image does not fit the buffer.
    virtual const uint8_t* Distort(const uint8_t* intensity);
    // Copies the owner's texels (w x h x b bytes) as the source of Distort.
    virtual void CopySourcePixels();
    // An intensity image made colour through the channel scales and offsets, into `destination` (w x h x b
    // bytes) or, when null, into the object's own colour buffer; answers the image.
    const uint8_t* Colourise(const uint8_t* intensity, uint8_t* destination);

    ITexture* GetOwner() const { return m_pOwner; }
    const std::vector<uint8_t>& GetSourcePixels() const { return m_source; }

    int32_t m_nLastFrame = 0;
    int32_t m_bDistort = 0;
    int32_t m_bDistortAngle = 1;
    float m_fDistortionAmplitude = 5.0f;
    float m_fSpeed = 1.0f;
    EngineArray<float> m_channelScale;
    EngineArray<float> m_channelTranslate;

protected:
    int32_t Width() const;
    int32_t Height() const;
    int32_t BytesPerPixel() const;
    size_t Texels() const { return size_t(Width()) * size_t(Height()); }
    // True (and the frame remembered) the first time it is asked in a render frame.
    bool NewFrame();
    // Gives an image of w x h x b bytes to the owner's device textures.
    void Upload(const uint8_t* image);
    // One byte a texel uploads the intensity image itself; otherwise Distort or Colourise of it.
    void UploadIntensity(const uint8_t* intensity);

    ITexture* m_pOwner;
    std::vector<uint8_t> m_source;
    std::vector<uint8_t> m_colour;
};

// Replaces the cell image of a "life" object (w x h x b bytes) to start from a known pattern; false for
// another kind or another size.
bool SeedLifeCells(ProceduralTexture* life, const std::vector<uint8_t>& cells);

// A new object of the kind (the word compared with case), or null for any other word.
ProceduralTexture* CreateProceduralTexture(const char* kind, ITexture* owner);
