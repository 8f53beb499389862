#include "app/gamehostcallbacks.h"

#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "base/resref.h"
#include "render/engineresholders.h"

#include <cstdlib>
#include <map>

namespace
{
struct OpenEntry
{
    CRes* res = nullptr;
    int opens = 0;
};

// Data handed out -> the resource that holds it and how often it is open. Every open holds one holder
// and one demand of the resource; every close gives both back.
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

const uint8_t* OpenResource(const char* name, const char* extension, int32_t* size, uint16_t* type)
{
    if (!g_pResMan || !g_pQorBase || !name)
        return nullptr;
    const uint16_t resType = g_pQorBase->GetResTypeFromExtension(extension ? extension : "");
    if (resType == kResTypeInvalid)
        return nullptr;
    const CResRef resRef(name);
    CRes* res = g_pResMan->GetResObject(resRef, resType);
    if (!res)
    {
        res = new CRes;
        if (g_pResMan->SetResObject(resRef, resType, res) == RES_ID_NONE)
        {
            DropHolder(res);
            return nullptr;
        }
    }
    auto* data = static_cast<const uint8_t*>(res->Demand());
    if (!data)
    {
        DropHolder(res);
        return nullptr;
    }
    OpenEntry& entry = OpenResources()[data];
    entry.res = res;
    ++entry.opens;
    if (size)
        *size = int32_t(res->GetSize());
    if (type)
        *type = resType;
    return data;
}

void CloseResource(const uint8_t* data, int32_t /*size*/, uint16_t /*type*/)
{
    auto found = OpenResources().find(data);
    if (found == OpenResources().end())
        return;
    CRes* res = found->second.res;
    if (--found->second.opens == 0)
        OpenResources().erase(found);
    res->Release();
    DropHolder(res);
}
} // namespace

HostCallbacks MakeGameHostCallbacks()
{
    HostCallbacks callbacks;
    callbacks.openResource = OpenResource;
    callbacks.closeResource = CloseResource;
    // Textures come from the game's TGA resources (loose files when there is none).
    callbacks.loadTgaRaster = LoadTgaResourceRaster;
    callbacks.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
    return callbacks;
}

int GetOpenHostResourceCount()
{
    return int(OpenResources().size());
}
