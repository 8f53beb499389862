// The engine's resource holders: one holder class per resource the engine demands from the game's
// resources (TGA images, binary textures, visibility, material and texture-information text, model vertex
// data). Each adds accessors for the held data and, when demanded, stamps its resource type and holder
// handle into the spare bytes around the data (before a body, or after the pixels or data), so that a bare
// data pointer leads back to its holder (ResolveHolderStamp).
//
// A holder that is released twice releases its demand once; renaming it to the name it holds keeps the
// resource. Main thread only.
#pragma once

#include "base/qorresholder.h"
#include "base/resbody.h"
#include "base/restga.h"
#include "base/restxb.h"

#include <cstdint>

// A holder of a plain-body resource, stamped in front of the body (`kPrefix`) or after it.
template <class TRes, uint16_t kType, bool kPrefix> class BodyResHolder : public CQorResHolder<TRes, kType>
{
public:
    explicit BodyResHolder(const CResRef& name = CResRef(), int32_t request = 0) { this->SetResRef(name, request); }
    ~BodyResHolder() override { Release(); }

    // 1 when the body is there and stamped, else 0 (nothing held).
    int DemandAndStamp()
    {
        TRes* res = this->GetResource();
        if (m_bStamped || !res)
            return m_bStamped;
        if (!res->Demand())
            return 0;
        if (!res->GetBody())
        {
            res->Release();
            return 0;
        }
        auto* body = static_cast<uint8_t*>(res->GetBody());
        this->Stamp(kPrefix ? body : body + res->GetBodySize(), kPrefix, kType);
        m_bStamped = 1;
        return 1;
    }
    // Gives back the demand of a stamp; a second call does nothing.
    void Release()
    {
        if (!m_bStamped)
            return;
        m_bStamped = 0;
        this->ClearStamps();
        if (this->m_pRes)
            this->m_pRes->Release();
    }
    bool IsStamped() const { return m_bStamped != 0; }
    // The body while stamped, else null and 0.
    void* GetBody() const { return m_bStamped ? this->GetResource()->GetBody() : nullptr; }
    uint32_t GetBodySize() const { return m_bStamped ? this->GetResource()->GetBodySize() : 0; }

private:
    int32_t m_bStamped = 0;
};

using VisResHolder = BodyResHolder<CResVIS, RESTYPE_VIS, true>;
using MatResHolder = BodyResHolder<CResMAT, RESTYPE_MAT, true>;
using MabResHolder = BodyResHolder<CResMAB, RESTYPE_MAB, true>;
using TxiResHolder = BodyResHolder<CResTXI, RESTYPE_TXI, true>;
using MdxResHolder = BodyResHolder<CResMDX, RESTYPE_MDX, false>;

// A TGA image: accepted at 8, 24 or 32 bits a pixel when the data holds every pixel; stamped after them.
class TgaResHolder : public CQorResHolder<CResTGA, RESTYPE_TGA>
{
public:
    explicit TgaResHolder(const CResRef& name = CResRef(), int32_t request = 0);
    ~TgaResHolder() override;

    // 1 when the image is usable and stamped; otherwise the demand is given back and 0.
    int DemandAndStamp();
    void Release();
    bool IsStamped() const { return m_bStamped != 0; }
    // While stamped: width, height and bits per pixel (false otherwise); the pixels and their byte count.
    bool GetImageInfo(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const;
    const uint8_t* GetPixels() const;
    uint32_t GetPixelSize() const;
    // Width, height and bytes per pixel from the file's 18-byte header, read without demanding the image
    // (a texture can be sized before its pixels are wanted). False when the header cannot be read whole.
    bool GetRawHeaderInfo(int32_t* width, int32_t* height, int32_t* bytesPerPixel) const;

private:
    int32_t m_bStamped = 0;
};

// What the 128-byte header of a binary texture says, read without demanding the texture.
struct TxbRawHeaderInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0; // 1, 3 or 4; 0 when no format flag is set
    uint32_t compressedSize = 0;
    uint32_t plainSize = 0;
    uint32_t value4 = 0;
    uint32_t value16 = 0;
};

// A binary texture: accepted in the formats 1, 3 and 4; stamped after its pixel data.
class TxbResHolder : public CQorResHolder<CResTXB, RESTYPE_TXB>
{
public:
    explicit TxbResHolder(const CResRef& name = CResRef(), int32_t request = 0);
    ~TxbResHolder() override;

    int DemandAndStamp();
    void Release();
    bool IsStamped() const { return m_bStamped != 0; }
    const uint8_t* GetPixelData() const;
    // Compressed size when there is one, else the plain size; 0 while not stamped.
    uint32_t GetDataSize() const;
    // The texture description from the header alone, without a demand. False when it cannot be read whole.
    bool GetRawHeaderInfo(TxbRawHeaderInfo* info) const;

private:
    int32_t m_bStamped = 0;
    uint32_t m_nDataSize = 0;
};

// The raster loader the game installs as its TGA callback: the image of a TGA resource (or, without one, of
// a loose file), as a malloc'd copy in the file's B, G, R (, A) order, which is the byte order of the
// device's 32-bit texture formats; rows in file order; null when neither is usable.
uint8_t* LoadTgaResourceRaster(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
