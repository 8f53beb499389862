/*
 * Lets the engine hold image and binary-texture resources, and copies an image out for callers
 * that want their own buffer. Both holders demand the resource, check it, stamp the spot right
 * behind the pixel data and set a flag. The data accessors answer only while that flag is set, and
 * Release undoes the steps once. The raw header readers need neither demand nor flag. The loader
 * works through a temporary holder and turns to a loose file when the resource is not usable.
 */
#include "render/engineresholders.h"

#include <cstdlib>
#include <cstring>

#include "base/bytecursor.h"
#include "render/tgafile.h"

namespace
{

// The first `size` bytes of a resource without demanding it. A resource that is already read is copied
// from its data: a raw read would also overwrite the size the manager keeps for that data.
bool ReadHeader(CRes* res, uint32_t size, uint8_t* buffer)
{
    if (!res)
        return false;
    if (res->m_pResource)
    {
        // The copy below must not run past the end of the data already held.
        if (res->GetSize() < size)
            return false;
        std::memcpy(buffer, res->m_pResource, size);
        return true;
    }
    // A file shorter than the header reads short (and some sources then report success with less).
    return res->ReadRaw(size, buffer) && res->GetSize() >= size;
}

} // namespace

TgaResHolder::TgaResHolder(const CResRef& name, int32_t request)
{
    SetResRef(name, request);
}

TgaResHolder::~TgaResHolder()
{
    Release();
}

// A successful Demand is either kept with the flag set or given back before returning, so an
// answer of 0 leaves nothing to release. Calling again while stamped takes no second demand, and
// one Release is enough.
int TgaResHolder::DemandAndStamp()
{
    CResTGA* res = GetResource();
    if (m_bStamped || !res)
        return m_bStamped;
    if (!res->Demand())
        return 0;
    int32_t width = 0, height = 0, bits = 0;
    const bool known = res->GetImageInfo(&width, &height, &bits);
    // Computed in 64 bits because the product in bits can exceed 32. A 256 by 128 image at 24 bits
    // needs 98304 bytes; a zero or negative side makes the result 0, which is refused below.
    const uint64_t needed = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * uint64_t(bits) / 8;
    if (!known || !(bits == 8 || bits == 24 || bits == 32) || needed == 0 || !res->GetPixelData() ||
        res->GetPixelDataSize() < needed)
    {
        res->Release();
        return 0;
    }
    // Placed by the size computed from the dimensions, not by the size of the data, so the stamp
    // follows the last pixel even when the file has more bytes after it.
    Stamp(res->GetPixelData() + needed, false, RESTYPE_TGA);
    m_bStamped = 1;
    return 1;
}

void TgaResHolder::Release()
{
    if (!m_bStamped)
        return;
    m_bStamped = 0;
    // The stamps are cleared while the demand still holds the data they sit in; releasing first
    // could leave them in memory that is no longer held.
    ClearStamps();
    if (m_pRes)
        m_pRes->Release();
}

bool TgaResHolder::GetImageInfo(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const
{
    return m_bStamped && GetResource()->GetImageInfo(width, height, bitsPerPixel);
}

const uint8_t* TgaResHolder::GetPixels() const
{
    return m_bStamped ? GetResource()->GetPixelData() : nullptr;
}

uint32_t TgaResHolder::GetPixelSize() const
{
    int32_t width = 0, height = 0, bits = 0;
    if (!GetImageInfo(&width, &height, &bits))
        return 0;
    return uint32_t(width) * uint32_t(height) * uint32_t(bits) / 8;
}

// Each output pointer may be null. The depth is not checked, so success here does not promise that
// DemandAndStamp will accept the image. A depth of 24 gives 3 bytes.
bool TgaResHolder::GetRawHeaderInfo(int32_t* width, int32_t* height, int32_t* bytesPerPixel) const
{
    uint8_t header[18] = {};
    if (!ReadHeader(m_pRes, sizeof header, header))
        return false;
    if (width)
        *width = bytecursor::LoadU16(header + 12);
    if (height)
        *height = bytecursor::LoadU16(header + 14);
    if (bytesPerPixel)
        *bytesPerPixel = header[16] / 8;
    return true;
}

TxbResHolder::TxbResHolder(const CResRef& name, int32_t request)
{
    SetResRef(name, request);
}

TxbResHolder::~TxbResHolder()
{
    Release();
}

int TxbResHolder::DemandAndStamp()
{
    CResTXB* res = GetResource();
    if (m_bStamped || !res)
        return m_bStamped;
    if (!res->Demand())
        return 0;
    int32_t width = 0, height = 0, format = 0;
    uint32_t compressed = 0, plain = 0;
    if (!res->GetTextureInfo(&width, &height, &format, &compressed, &plain, nullptr, nullptr, nullptr, nullptr,
                             nullptr) ||
        !(format == 1 || format == 3 || format == 4) || !res->GetPixelData())
    {
        res->Release();
        return 0;
    }
    // A nonzero compressed size wins over the plain one. The result is kept so that GetDataSize
    // reports the same length that placed the stamp.
    m_nDataSize = compressed ? compressed : plain;
    Stamp(res->GetPixelData() + m_nDataSize, false, RESTYPE_TXB);
    m_bStamped = 1;
    return 1;
}

void TxbResHolder::Release()
{
    if (!m_bStamped)
        return;
    m_bStamped = 0;
    m_nDataSize = 0;
    ClearStamps();
    if (m_pRes)
        m_pRes->Release();
}

const uint8_t* TxbResHolder::GetPixelData() const
{
    return m_bStamped ? GetResource()->GetPixelData() : nullptr;
}

uint32_t TxbResHolder::GetDataSize() const
{
    return m_bStamped ? m_nDataSize : 0;
}

bool TxbResHolder::GetRawHeaderInfo(TxbRawHeaderInfo* info) const
{
    uint8_t header[CResTXB::kHeaderSize] = {};
    // On failure the caller's structure is left unchanged.
    if (!info || !ReadHeader(m_pRes, sizeof header, header))
        return false;
    *info = TxbRawHeaderInfo();
    info->width = bytecursor::LoadU16(header + 8);
    info->height = bytecursor::LoadU16(header + 10);
    const uint8_t flags = header[12];
    // The lowest set flag decides: 6 has bits 2 and 4 set and gives format 3.
    info->format = (flags & 1) ? 1 : (flags & 2) ? 3 : (flags & 4) ? 4 : 0;
    const uint32_t dataSize = bytecursor::LoadU32(header);
    // The same reading as the serviced texture: byte 15 marks the data size as compressed.
    (header[15] ? info->compressedSize : info->plainSize) = dataSize;
    info->value4 = bytecursor::LoadU32(header + 4);
    info->value16 = bytecursor::LoadU32(header + 16);
    return true;
}

uint8_t* LoadTgaResourceRaster(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    if (!name || !*name)
        return nullptr;
    // The holder gives its demand back when the function returns, so its pixels cannot be handed
    // out directly and have to be copied.
    TgaResHolder holder{CResRef(name)};
    if (!holder.DemandAndStamp())
    {
        // The loose-file reader hands out R, G, B; the device textures take the file's B, G, R.
        uint8_t* pixels = LoadTgaRaster(name, width, height, bytesPerPixel);
        // The dimensions are read only once the loose file has loaded.
        if (pixels)
            SwapRedBlue(pixels, *width, *height, *bytesPerPixel);
        return pixels;
    }
    int32_t bits = 0;
    holder.GetImageInfo(width, height, &bits);
    *bytesPerPixel = bits / 8;
    const uint32_t size = holder.GetPixelSize();
    // The caller owns the copy and must release it with free. If the allocation fails, the result
    // is null although the dimensions have already been written.
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (!copy)
        return nullptr;
    std::memcpy(copy, holder.GetPixels(), size);
    return copy;
}
