#include "app/gamehostcallbacks.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/qorstring.h"
#include "base/res.h"
#include "base/resref.h"
#include "base/restga.h"
#include "base/restxb.h"
#include "models/binarydataresource.h"
#include "render/engineresholders.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <map>

namespace
{
// The kinds of resource the engine opens, by extension (upper case, without the dot).
struct EngineResourceKind
{
    const char* extension;
    uint16_t type;
};
constexpr EngineResourceKind kEngineResourceKinds[] = {
    {"MDL", 2002}, {"MDX", 3016}, {"TXI", 2022}, {"MAT", 3010}, {"MAB", 3011},
    {"TGA", 3},    {"VIS", 3001}, {"TXB", 3017}, {"PVD", 11},   {"LYT", 3000},
};
constexpr uint16_t kResTypeTxi = 2022;

struct OpenEntry
{
    CRes* res = nullptr;
    int opens = 0;
    // Rasters: whether the holder is a binary texture.
    bool binary = false;
};

// Data handed out -> the resource that holds it and how often it is open. Every open holds one holder
// and one demand of the resource; every close gives both back, so two opens of one model share its data
// and the holder lives until the second close.
std::map<const uint8_t*, OpenEntry>& OpenResources()
{
    static std::map<const uint8_t*, OpenEntry> open;
    return open;
}

void DropHolder(CRes* res)
{
    if (g_pResMan && g_pResMan->ReleaseResObject(res) == 0)
        delete res;
}

// Undoes a holder and, when it got one, its demand.
void GiveBack(CRes* res)
{
    if (res->GetDemands() > 0)
        res->Release();
    DropHolder(res);
}

// The resource of that name and type with one more holder (a new one of class R when none is attached);
// null when the game has no such resource.
template <class R> CRes* HoldResource(const CResRef& resRef, uint16_t resType)
{
    return g_pResMan->HoldResObject(resRef, resType, [] { return static_cast<CRes*>(new R); });
}

// Records one more open of `data` held by `res`.
void RecordOpen(const uint8_t* data, CRes* res, bool binary)
{
    OpenEntry& entry = OpenResources()[data];
    entry.res = res;
    entry.binary = binary;
    ++entry.opens;
}

// Gives back one open of `data`; false when it was not handed out here.
bool CloseOpen(const uint8_t* data)
{
    auto found = OpenResources().find(data);
    if (found == OpenResources().end())
        return false;
    CRes* res = found->second.res;
    if (--found->second.opens == 0)
        OpenResources().erase(found);
    res->Release();
    DropHolder(res);
    return true;
}

const EngineResourceKind* FindKind(const char* extension)
{
    if (*extension == '.')
        ++extension;
    for (const EngineResourceKind& kind : kEngineResourceKinds)
        if (CQorString(kind.extension).CompareNoCase(CQorString(extension)))
            return &kind;
    return nullptr;
}

// The trailing data of a binary texture of that name, for a TXI open; null when there is none.
const uint8_t* OpenTrailingData(const CResRef& resRef, int32_t* size)
{
    if (!g_pResMan->Exists(resRef, RESTYPE_TXB))
        return nullptr;
    CRes* res = HoldResource<CResTXB>(resRef, RESTYPE_TXB);
    if (!res)
        return nullptr;
    auto* txb = static_cast<CResTXB*>(res);
    const uint8_t* data = res->Demand() ? txb->GetTrailingData() : nullptr;
    if (!data)
    {
        GiveBack(res);
        return nullptr;
    }
    RecordOpen(data, res, true);
    *size = ~int32_t(txb->GetTrailingSize());
    return data;
}

// Data blocks handed out and not closed yet.
int g_nOpenDataBlocks = 0;

// An opaque data block: a holder of its own, demanded, that stays alive until the close finds it through
// the stamp in front of the data. Null (the holder gone again) when the block cannot be had.
const uint8_t* OpenBinaryData(const CResRef& resRef, int32_t* size, uint16_t* type)
{
    auto* holder = new BinaryDataResource(resRef);
    if (!holder->Demand())
    {
        delete holder;
        return nullptr;
    }
    *size = int32_t(holder->GetSize());
    *type = RESTYPE_PVD;
    ++g_nOpenDataBlocks;
    return static_cast<const uint8_t*>(holder->GetData());
}

const uint8_t* OpenResource(const char* name, const char* extension, int32_t* size, uint16_t* type)
{
    if (!g_pResMan || !g_pQorBase || !name || !*name || !extension || !size || !type)
        return nullptr;
    const EngineResourceKind* kind = FindKind(extension);
    if (!kind)
        return nullptr;
    const CResRef resRef(name);
    if (kind->type == kResTypeTxi)
        if (const uint8_t* trailing = OpenTrailingData(resRef, size))
            return trailing;
    if (kind->type == RESTYPE_PVD)
        return OpenBinaryData(resRef, size, type);
    CRes* res = HoldResource<CRes>(resRef, kind->type);
    if (!res)
        return nullptr;
    auto* data = static_cast<const uint8_t*>(res->Demand());
    if (!data)
    {
        DropHolder(res);
        return nullptr;
    }
    RecordOpen(data, res, false);
    *size = int32_t(res->GetSize());
    *type = kind->type;
    return data;
}

void CloseResource(const uint8_t* data, int32_t /*size*/, uint16_t type)
{
    if (CloseOpen(data) || type != RESTYPE_PVD || !data)
        return;
    // Only data this module handed out as a data block carries a holder's stamp.
    uint16_t stamped = 0;
    CQorResHolderBase* holder = ResolveHolderStamp(data, true, &stamped);
    if (holder && stamped == RESTYPE_PVD)
    {
        delete holder;
        --g_nOpenDataBlocks;
    }
}

// Of a binary texture and a TGA of one name, the source that wins: a loose folder first, then a resource
// image, a capsule and the key files; the binary texture wins a tie.
bool PreferBinaryTexture(const CResRef& resRef)
{
    int32_t txbKind = 0;
    int32_t tgaKind = 0;
    if (!g_pResMan->Exists(resRef, RESTYPE_TXB, &txbKind))
        txbKind = 0;
    if (!g_pResMan->Exists(resRef, RESTYPE_TGA, &tgaKind))
        tgaKind = 0;
    for (int32_t kind : {2, 4, 3, 1})
    {
        if (txbKind == kind)
            return true;
        if (tgaKind == kind)
            return false;
    }
    return false;
}

// A binary texture's header as the engine's loader reports it.
struct TxbInfo
{
    int32_t width = 0, height = 0, format = 0;
    uint32_t compressed = 0, plain = 0, trailing = 0, value4 = 0, value16 = 0;
    uint8_t byte14 = 0, byte13 = 0;

    void Fill(int32_t* outWidth, int32_t* outHeight, int8_t* outFormat, int32_t* compressedSize,
              int32_t* uncompressedSize, int32_t* trailingLength, int32_t* frameCount, float* alphaMean,
              float* byteMean, int8_t* mipCount) const
    {
        *outWidth = width;
        *outHeight = height;
        *outFormat = int8_t(format);
        *compressedSize = int32_t(compressed);
        *uncompressedSize = int32_t(plain);
        *trailingLength = int32_t(trailing);
        *frameCount = byte14;
        *alphaMean = std::bit_cast<float>(value4);
        *byteMean = std::bit_cast<float>(value16);
        *mipCount = int8_t(byte13);
    }
};

bool ReadTxbInfo(const CResTXB& txb, TxbInfo& info)
{
    return txb.GetTextureInfo(&info.width, &info.height, &info.format, &info.compressed, &info.plain,
                              &info.trailing, &info.byte14, &info.value4, &info.value16, &info.byte13);
}

uint8_t* LoadTxbRaster(const char* name, int32_t* width, int32_t* height, int8_t* format,
                       int32_t* compressedSize, int32_t* uncompressedSize, int32_t* trailingLength,
                       int32_t* frameCount, float* alphaMean, float* byteMean, int8_t* mipCount)
{
    if (!g_pResMan || !name || !*name)
        return nullptr;
    const CResRef resRef(name);
    if (!PreferBinaryTexture(resRef))
        return nullptr;
    CRes* res = HoldResource<CResTXB>(resRef, RESTYPE_TXB);
    if (!res)
        return nullptr;
    auto* txb = static_cast<CResTXB*>(res);
    TxbInfo info;
    if (!res->Demand() || !ReadTxbInfo(*txb, info) ||
        (info.format != 1 && info.format != 3 && info.format != 4))
    {
        GiveBack(res);
        return nullptr;
    }
    uint8_t* pixels = txb->GetPixelData();
    RecordOpen(pixels, res, true);
    info.Fill(width, height, format, compressedSize, uncompressedSize, trailingLength, frameCount, alphaMean,
              byteMean, mipCount);
    return pixels;
}

// TGA pixels are the engine's own copy in the file's B, G, R order (a loose file when there is no resource);
// the copy is freed when the engine gives it back.
std::set<const uint8_t*>& TgaCopies()
{
    static std::set<const uint8_t*> copies;
    return copies;
}

uint8_t* LoadTgaRaster(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    if (!name || !*name)
        return nullptr;
    int32_t w = 0, h = 0, bytes = 0;
    uint8_t* pixels = LoadTgaResourceRaster(name, &w, &h, &bytes);
    if (!pixels)
        return nullptr;
    if ((bytes != 1 && bytes != 3 && bytes != 4) || w <= 0 || h <= 0)
    {
        std::free(pixels);
        return nullptr;
    }
    TgaCopies().insert(pixels);
    *width = w;
    *height = h;
    *bytesPerPixel = bytes;
    return pixels;
}

void ReleaseRaster(uint8_t* texels, int32_t /*size*/, int32_t /*trailing*/, bool fromBinary)
{
    const bool tgaCopy = TgaCopies().count(texels) != 0;
    auto found = OpenResources().find(texels);
    if (!tgaCopy && found == OpenResources().end())
        return;
    if ((tgaCopy ? false : found->second.binary) != fromBinary)
    {
        QOR_WARNING(fromBinary
                        ? "CVerdanInterface::ReleaseRaster(): Trying to release something as a processed "
                          "texture even though it is not."
                        : "CVerdanInterface::ReleaseRaster(): Trying to release something as a TGA even "
                          "though it is not.");
        return;
    }
    if (tgaCopy)
    {
        TgaCopies().erase(texels);
        std::free(texels);
        return;
    }
    CloseOpen(texels);
}

CQorString ImagePath(const char* name)
{
    return CQorString("HD0:\\Data\\") + CQorString(name);
}

// Resource-image names come from layout data: a name that could leave the data folder is refused.
bool IsPlainImageName(const char* name)
{
    return name && *name && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

int AddResourceImage(const char* name, int background)
{
    if (!g_pResMan || !IsPlainImageName(name))
        return 0;
    return g_pResMan->AddResourceImage(ImagePath(name), background, 1);
}

void ReleaseResourceImage(const char* name)
{
    if (g_pResMan && IsPlainImageName(name))
        g_pResMan->ReleaseResourceImage(ImagePath(name));
}

int GetResourceImageState(const char* name)
{
    if (!g_pResMan || !IsPlainImageName(name))
        return 0;
    return g_pResMan->GetResourceImageState(ImagePath(name));
}
int IsResourceImageLoaded(const char* name)
{
    if (!g_pResMan || !IsPlainImageName(name))
        return 0;
    return g_pResMan->IsResourceImageLoaded(ImagePath(name));
}

uint32_t GetResourceImageSize(const char* name)
{
    if (!g_pResMan || !IsPlainImageName(name))
        return 0;
    return g_pResMan->GetResourceImageSize(ImagePath(name));
}

const char* GetDataPath()
{
    return g_pResMan ? g_pResMan->GetDataPath().CStr() : "";
}

// The info queries name a texture without its folder; longer names than a texture name are refused.
bool IsInfoName(const char* name)
{
    return name && *name && std::strlen(name) <= 16;
}

// Demands the resource for the length of `read`, then gives back the holder and the demand (a holder
// another user holds stays).
template <class R, class Read> int ReadWithoutKeeping(const char* name, uint16_t resType, Read read)
{
    if (!g_pResMan || !IsInfoName(name))
        return 0;
    CRes* res = HoldResource<R>(CResRef(name), resType);
    if (!res)
        return 0;
    const int result = res->Demand() && read(*static_cast<R*>(res)) ? 1 : 0;
    GiveBack(res);
    return result;
}

int GetTgaInfo(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    return ReadWithoutKeeping<CResTGA>(name, RESTYPE_TGA, [&](const CResTGA& tga) {
        int32_t w = 0, h = 0, bits = 0;
        if (!tga.GetImageInfo(&w, &h, &bits))
            return false;
        *width = w;
        *height = h;
        *bytesPerPixel = bits / 8;
        return true;
    });
}

int GetTxbInfo(const char* name, int32_t* width, int32_t* height, int8_t* format, int32_t* compressedSize,
               int32_t* uncompressedSize, int32_t* trailingLength, int32_t* frameCount, float* alphaMean,
               float* byteMean, int8_t* mipCount)
{
    return ReadWithoutKeeping<CResTXB>(name, RESTYPE_TXB, [&](const CResTXB& txb) {
        TxbInfo info;
        if (!ReadTxbInfo(txb, info))
            return false;
        info.Fill(width, height, format, compressedSize, uncompressedSize, trailingLength, frameCount, alphaMean,
                  byteMean, mipCount);
        return true;
    });
}
} // namespace

HostCallbacks MakeGameHostCallbacks()
{
    HostCallbacks callbacks;
    callbacks.openResource = OpenResource;
    callbacks.closeResource = CloseResource;
    callbacks.loadTxbRaster = LoadTxbRaster;
    callbacks.loadTgaRaster = LoadTgaRaster;
    callbacks.releaseRaster = ReleaseRaster;
    callbacks.addResourceImage = AddResourceImage;
    callbacks.releaseResourceImage = ReleaseResourceImage;
    callbacks.getResourceImageState = GetResourceImageState;
    callbacks.isResourceImageLoaded = IsResourceImageLoaded;
    callbacks.getResourceImageSize = GetResourceImageSize;
    callbacks.getDataPath = GetDataPath;
    callbacks.getTgaInfo = GetTgaInfo;
    callbacks.getTxbInfo = GetTxbInfo;
    return callbacks;
}

int GetOpenHostResourceCount()
{
    return int(OpenResources().size() + TgaCopies().size()) + g_nOpenDataBlocks;
}
