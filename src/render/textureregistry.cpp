// The process-wide texture registry, pending list, temporary and permanent lists and handle list.
#include "render/textureregistry.h"

#include "base/d3dlog.h"
#include "models/devicecaps.h"
#include "platform/d3dx/d3dx9.h"
#include "render/d3drender_textures.h"
#include "render/engineservices.h"
#include "render/proceduraltexture.h"
#include "scene/scene.h"
#include "render/texture.h"
#include "scene/verdaninterface.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Finds textures by name, counts their references, queues them to be made, and holds on to the
// device textures of released ones for reuse. A new texture goes from GetOrCreateTexture to the
// pending list; Process makes it, and FinishProcessing then rebuilds the handle list from the
// permanent textures. During a hold, SetDeviceTexturesAside moves a texture's handle array into a
// record, and ReuseDeviceTexturesSetAside gives it to a texture with the same name, recipe and
// cell count. All of this shares the one Registry behind R(), which is used without locks.
struct SetAside
{
    char name[kTextureNameLength + 1] = {};
    TextureRecipe recipe;
    // Owned by the record, which has no destructor: GiveBack must run, or a texture take the
    // array, before the record is erased. Copies of the record share the pointer.
    int32_t* handles = nullptr;
    int32_t cells = 0;
    int64_t bytes = 0;
    // Kept until the end of the next request's hold rather than this one's (a texture a load made, let go
    // in that load's hold or during play).
    bool untilNextRequest = false;
};

struct Registry
{
    std::vector<SetAside> setAside;
    int64_t setAsideBytes = 0;
    bool holding = false;
    // Counts the holds, so that a texture knows whether the current one made it.
    uint32_t holdNumber = 0;
    // Sorted by name hash; equal hashes in creation order.
    std::vector<Texture*> textures;
    std::vector<Texture*> pending;
    std::vector<Texture*> temporary;
    std::vector<Texture*> permanent;
    // Textures whose information game code changed after loading (a gob's texture-information text).
    std::vector<Texture*> customInfo;
    std::vector<int32_t> handles;
    int32_t highestHandle = 0;
    int32_t registeredCount = 0;
    int32_t processedCount = 0;
    Texture* defaultTexture = nullptr;
    int32_t bindCount = 0;
    bool newTemporary = false;
    bool noMipmap = false;
    // New textures carry the deferred-loading mark while set.
    bool deferNew = true;
};

Registry& R()
{
    static Registry registry;
    return registry;
}

void RemoveFrom(std::vector<Texture*>& list, Texture* texture)
{
    auto found = std::find(list.begin(), list.end(), texture);
    if (found != list.end())
        list.erase(found);
}

// The first index whose key is not below `key`.
size_t LowerBound(uint16_t key)
{
    const std::vector<Texture*>& textures = R().textures;
    return size_t(std::lower_bound(textures.begin(), textures.end(), key,
                                   [](const Texture* t, uint16_t k) { return t->m_nNameHash < k; }) -
                  textures.begin());
}

// Orders the permanent list by alpha mean and rebuilds the handle list after textures were made.
void FinishProcessing();

void ProcessAllPending()
{
    Registry& r = R();
    while (!r.pending.empty())
    {
        // Popped before Process, with the list tested afresh each round, so a texture queued
        // during Process is made in the same run.
        Texture* texture = r.pending.back();
        r.pending.pop_back();
        texture->Process();
    }
    FinishProcessing();
}

void FinishProcessing()
{
    Registry& r = R();
    // Stable insertion sort, highest alpha mean first: an entry moves up only past strictly smaller ones.
    for (size_t i = 1; i < r.permanent.size(); ++i)
    {
        Texture* moving = r.permanent[i];
        size_t j = i;
        while (j > 0 && r.permanent[j - 1]->m_fAlphaMean < moving->m_fAlphaMean)
        {
            r.permanent[j] = r.permanent[j - 1];
            --j;
        }
        r.permanent[j] = moving;
    }
    r.processedCount = r.registeredCount;
    r.handles.clear();
    r.highestHandle = 0;
    for (Texture* texture : r.permanent)
    {
        if (texture->IsMissing() || !texture->m_pHandles)
            continue;
        const int32_t cells = texture->HandleCount();
        for (int32_t i = 0; i < cells; ++i)
        {
            r.handles.push_back(texture->m_pHandles[i]);
            r.highestHandle = std::max(r.highestHandle, texture->m_pHandles[i]);
        }
    }
}

// Deletes the handle array in either case, but frees the device textures only when `free` is set.
// The record stays in the list for the caller to erase; a second call on it would subtract its
// bytes twice.
void GiveBack(SetAside& entry, bool free)
{
    if (free)
        for (int32_t i = 0; i < entry.cells; ++i)
            D3DRender::FreeTextureHandle(entry.handles[i]);
    delete[] entry.handles;
    entry.handles = nullptr;
    R().setAsideBytes -= entry.bytes;
}

void DropOldestSetAside()
{
    Registry& r = R();
    GiveBack(r.setAside.front(), true);
    r.setAside.erase(r.setAside.begin());
}

} // namespace

// Takes over the handle array of a texture. On true the array belongs to the new record while
// texture->m_pHandles still points at it, so the caller has to drop that pointer without freeing.
// On false nothing has changed hands and no older record was dropped.
bool SetDeviceTexturesAside(Texture* texture)
{
    Registry& r = R();
    if (!texture || !texture->m_bRecipeValid || !texture->m_pHandles)
        return false;
    // Outside a hold, only a texture made during some hold is kept; 0 marks one made outside.
    if (!r.holding && texture->m_nMadeInHold == 0)
        return false;
    const int32_t cells = texture->HandleCount();
    for (int32_t i = 0; i < cells; ++i)
        if (!D3DRender::GetDeviceTexture(texture->m_pHandles[i]))
            return false;
    // The whole mip chain is a third more than the image.
    const int64_t bytes = int64_t(texture->m_Recipe.texelSize) * 4 / 3;
    // Refused before the loop below, which would otherwise throw out the records one by one and
    // still not make room. A texelSize of 3,145,728 counts as 4,194,304 here.
    if (bytes > kSetAsideBytes)
        return false;
    while (!r.setAside.empty() &&
           (int32_t(r.setAside.size()) >= kSetAsideTextures || r.setAsideBytes + bytes > kSetAsideBytes))
        DropOldestSetAside();
    SetAside entry;
    std::memcpy(entry.name, texture->m_szName, sizeof(entry.name));
    entry.recipe = texture->m_Recipe;
    entry.handles = texture->m_pHandles;
    entry.cells = cells;
    entry.bytes = bytes;
    // What the current request made and already let go (the loading screen's images when its panel
    // closes) is asked for again by the next request, not this one.
    entry.untilNextRequest = !r.holding || texture->m_nMadeInHold == r.holdNumber;
    for (int32_t i = 0; i < cells; ++i)
        D3DRender::SetTextureHandleAside(entry.handles[i]);
    r.setAside.push_back(entry);
    r.setAsideBytes += bytes;
    return true;
}

// Searches from the newest record back and tries only the first match. If one of its cells cannot
// be taken, the whole record is freed; the texture has already been through FreeHandles by then,
// so false means that new device textures are needed.
bool ReuseDeviceTexturesSetAside(Texture* texture, const TextureRecipe& recipe)
{
    Registry& r = R();
    const int32_t cells = std::max<int32_t>(texture->CellCount(), 1);
    for (size_t k = r.setAside.size(); k-- > 0;)
    {
        SetAside& entry = r.setAside[k];
        if (entry.cells != cells || !(entry.recipe == recipe) ||
            strcasecmp(entry.name, texture->m_szName) != 0)
            continue;
        // Each cell's handle made current in turn, as MakeDeviceTextures leaves them.
        texture->FreeHandles();
        bool taken = true;
        for (int32_t i = 0; i < cells && taken; ++i)
            taken = D3DRender::ReuseTexture(texture, entry.handles[i], false);
        if (!taken)
        {
            GiveBack(entry, true);
            r.setAside.erase(r.setAside.begin() + std::ptrdiff_t(k));
            return false;
        }
        texture->m_pHandles = entry.handles;
        texture->m_nHandleCount = entry.cells;
        texture->m_nCurrentHandle = entry.handles[0];
        // Cleared first, so GiveBack only takes the bytes off the total and does not delete the
        // array that now belongs to the texture.
        entry.handles = nullptr;
        GiveBack(entry, false);
        r.setAside.erase(r.setAside.begin() + std::ptrdiff_t(k));
        return true;
    }
    return false;
}

void HoldReleasedTextures()
{
    Registry& r = R();
    r.holding = true;
    // 0 means "outside a hold" in CurrentTextureHold, so the counter skips it when it wraps.
    if (++r.holdNumber == 0)
        r.holdNumber = 1;
    // What waited for this request is given back with the rest of this hold.
    for (SetAside& entry : r.setAside)
        entry.untilNextRequest = false;
}

// Ends the hold and frees the records not marked to wait. A texture made and let go in hold 7
// waits until hold 8 ends, because HoldReleasedTextures clears its mark when 8 starts; one made in
// hold 6 and let go in 7 goes at the end of 7.
void ReleaseHeldTextures()
{
    Registry& r = R();
    r.holding = false;
    for (size_t k = r.setAside.size(); k-- > 0;)
        if (!r.setAside[k].untilNextRequest)
        {
            GiveBack(r.setAside[k], true);
            r.setAside.erase(r.setAside.begin() + std::ptrdiff_t(k));
        }
}

uint32_t CurrentTextureHold()
{
    return R().holding ? R().holdNumber : 0;
}

void DropTexturesSetAside(bool free)
{
    Registry& r = R();
    r.holding = false;
    for (SetAside& entry : r.setAside)
        GiveBack(entry, free);
    r.setAside.clear();
}

int32_t CountTexturesSetAside()
{
    return int32_t(R().setAside.size());
}

// Multiplies the lower-cased characters modulo 65101, so the result fits 16 bits: "ab" gives 97 *
// 98 = 9506. A product ignores order, so "ba" gives 9506 as well, and equal hashes must be
// followed by a comparison of names. Null and empty names give 0.
uint16_t TextureNameHash(const char* name)
{
    int32_t h = 1;
    for (const char* c = name; c && *c; ++c)
        h = int32_t((int64_t(h) * int64_t(tolower(static_cast<unsigned char>(*c)))) % 65101);
    return name && *name ? uint16_t(h) : 0;
}

void RegisterTexture(Texture* texture)
{
    Registry& r = R();
    size_t at = LowerBound(texture->m_nNameHash);
    while (at < r.textures.size() && r.textures[at]->m_nNameHash == texture->m_nNameHash)
        ++at;
    r.textures.insert(r.textures.begin() + long(at), texture);
    (texture->m_bTemporary ? r.temporary : r.permanent).push_back(texture);
    ++r.registeredCount;
}

// Picks the list by m_bTemporary, as RegisterTexture did, so the flag must not change while the
// texture is registered. The pending list is not touched; RemovePendingTexture does that.
void UnregisterTexture(Texture* texture)
{
    Registry& r = R();
    auto found = std::find(r.textures.begin(), r.textures.end(), texture);
    if (found == r.textures.end())
        return;
    r.textures.erase(found);
    RemoveFrom(texture->m_bTemporary ? r.temporary : r.permanent, texture);
    RemoveFrom(r.customInfo, texture);
    --r.registeredCount;
}

void AddPendingTexture(Texture* texture)
{
    Registry& r = R();
    if (std::find(r.pending.begin(), r.pending.end(), texture) == r.pending.end())
        r.pending.push_back(texture);
}

void RemovePendingTexture(Texture* texture)
{
    RemoveFrom(R().pending, texture);
}

void CountTextureBind()
{
    ++R().bindCount;
}

ITexture* FindTexture(const char* name)
{
    if (!name)
        return nullptr;
    // Cut to the length of a stored name, because the hash of a longer one would not match.
    char cut[kTextureNameLength + 1];
    std::snprintf(cut, sizeof(cut), "%s", name);
    const uint16_t key = TextureNameHash(cut);
    const std::vector<Texture*>& textures = R().textures;
    for (size_t i = LowerBound(key); i < textures.size() && textures[i]->m_nNameHash == key; ++i)
        if (strcasecmp(textures[i]->m_szName, cut) == 0)
            return textures[i];
    return nullptr;
}

// The caller gets one reference in either case. `special` counts only for a new texture; one found
// under the name keeps its own mark.
ITexture* GetOrCreateTexture(const char* name, bool special)
{
    if (ITexture* found = FindTexture(name))
        return AddRefTexture(found);
    auto* texture = new Texture(name, false);
    texture->m_bSpecial = special ? 1 : 0;
    LoadTextureInfo(texture, texture->m_szName);
    // Queued even when it is to be made at once, since MakeTextureNow ignores a texture that is
    // not pending.
    AddPendingTexture(texture);
    texture->m_nRefCount = 1;
    texture->m_bDeferred = R().deferNew ? 1 : 0;
    if (!texture->m_bDeferred)
        MakeTextureNow(texture);
    return texture;
}

void SetDeferNewTextures(bool on)
{
    R().deferNew = on;
}

bool GetDeferNewTextures()
{
    return R().deferNew;
}

void MakeTextureNow(Texture* texture)
{
    Registry& r = R();
    if (!texture || std::find(r.pending.begin(), r.pending.end(), texture) == r.pending.end())
        return;
    RemoveFrom(r.pending, texture);
    texture->Process();
    FinishProcessing();
}

void Texture::ClearDeferredMark()
{
    m_bDeferred = 0;
    MakeTextureNow(this);
}

ITexture* GetTexture(const char* name)
{
    return GetOrCreateTexture(name, false);
}

ITexture* AddRefTexture(ITexture* texture)
{
    if (texture)
        ++texture->AsTexture()->m_nRefCount;
    return texture;
}

void ReleaseTexture(ITexture* texture)
{
    if (!texture)
        return;
    Texture* t = texture->AsTexture();
    // The default texture lives until the teardown whatever its count says.
    if (t->IsDefaultTexture())
    {
        if (t->m_nRefCount > 1)
            --t->m_nRefCount;
        return;
    }
    if (--t->m_nRefCount <= 0)
        delete t;
}

// Made on first use and marked processed, without being queued here. No reference is added for the
// caller, unlike in GetTexture.
ITexture* GetDefaultTexture()
{
    Registry& r = R();
    if (!r.defaultTexture)
    {
        r.defaultTexture = new Texture("", true);
        r.defaultTexture->m_nRefCount = 1;
        r.defaultTexture->m_bProcessed = 1;
    }
    return r.defaultTexture;
}

ITexture* GetNormalizationCubeMap()
{
    return SupportsProgramMaskB() ? GetOrCreateTexture("NormCubeMap", true) : nullptr;
}

// Returns the number of registered textures after the run, not of those just made: 2 pending among
// 50 registered give 50. With nothing pending it returns 0.
int32_t ProcessPendingTextures()
{
    if (R().pending.empty())
        return 0;
    ProcessAllPending();
    return R().processedCount;
}

void ReloadAllTextures()
{
    // Everything is made again on the current device: nothing set aside is taken over.
    DropTexturesSetAside(true);
    Registry& r = R();
    r.pending = r.textures;
    for (Texture* texture : r.pending)
        texture->ResetForReload();
    r.pending = r.textures;
    ProcessAllPending();
}

void ReleaseAllTextures()
{
    // Both alternating frame lists hold references.
    ReleaseCachedTextures();
    Registry& r = R();
    while (!r.textures.empty())
        delete r.textures.front();
    delete r.defaultTexture;
    r.defaultTexture = nullptr;
    // Comes before the registry is replaced, which would lose the records without freeing their
    // device textures. The new registry also resets the switches: deferral on, temporary and
    // no-mipmap off.
    DropTexturesSetAside(true);
    r = Registry{};
}

// The name matters only if this texture's information was never looked up; otherwise
// LoadTextureInfo parses the kept text again. Queuing the texture lets Process run with the new
// values.
void ReloadTextureInfo(ITexture* texture, const char* name)
{
    if (!texture)
        return;
    LoadTextureInfo(texture->AsTexture(), name);
    AddPendingTexture(texture->AsTexture());
}

void RememberCustomTextureInfo(ITexture* texture)
{
    Texture* t = texture ? texture->AsTexture() : nullptr;
    Registry& r = R();
    // Only registered textures: the list must not outlive what it names.
    if (!t || std::find(r.textures.begin(), r.textures.end(), t) == r.textures.end())
        return;
    if (std::find(r.customInfo.begin(), r.customInfo.end(), t) == r.customInfo.end())
        r.customInfo.push_back(t);
}

bool HasCustomTextureInfo(const ITexture* texture)
{
    const Registry& r = R();
    return texture && std::find(r.customInfo.begin(), r.customInfo.end(), texture) != r.customInfo.end();
}

int32_t CountCustomTextureInfo()
{
    return int32_t(R().customInfo.size());
}

// The members change at once, but the texture is made again only when the pending list is
// processed. The line is not added to the kept text.
void ApplyTextureInfoLine(ITexture* texture, const char* line)
{
    if (!texture || !line)
        return;
    ParseTextureInfoLine(texture->AsTexture(), line);
    AddPendingTexture(texture->AsTexture());
}

void SetTextureFrame(const char* name, int32_t frame, int32_t mode)
{
    ITexture* found = FindTexture(name);
    if (!found)
        return;
    Texture* texture = found->AsTexture();
    const int32_t count = texture->CellCount();
    if (count <= 0)
        return;
    // With 4 cells, mode 0 wraps: 5 gives 1 and -1 gives 3, the added count making up for the
    // negative remainder. Mode 1 clamps 5 to 3 and -1 to 0. In other modes the frame goes on
    // unchanged.
    if (mode == 0)
        frame = ((frame % count) + count) % count;
    else if (mode == 1)
        frame = std::clamp(frame, 0, count - 1);
    texture->SetCurrentCell(frame);
}

void SaveTextureToFile(ITexture* texture)
{
    if (!texture)
        return;
    IDirect3DBaseTexture9* device = D3DRender::GetDeviceTexture(texture->GetCurrentHandle());
    if (!device)
    {
        D3DLogPrintf("SaveTextureToFile(): No device texture for %s!\n", texture->GetName());
        return;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "TexSave\\%s.dds", texture->GetName());
    D3DXSaveTextureToFileA(path, D3DXIFF_DDS, device, nullptr);
}

// Only procedural textures bound since the last refresh move on. The loop walks the live list, so
// Bind must not register or unregister textures, and the current stage is left with the last one
// refreshed.
void RefreshProceduralTextures()
{
    ProceduralClock& clock = GetProceduralClock();
    ++clock.frame;
    clock.frameTime = FrameTime;
    clock.timeScale = g_pScene ? g_pScene->GetSecondaryTimeScale() : 1.0f;
    for (Texture* texture : R().textures)
        if (texture->m_bBoundSinceRefresh && texture->GetProcedural())
        {
            // Forgetting the stage's binding makes Bind bind again and advance the animation.
            D3DRender::SetBoundTextureCache(D3DRender::GetCurrentStage(), 0);
            texture->Bind();
            texture->m_bBoundSinceRefresh = 0;
        }
}

void SetNewTexturesTemporary(bool on)
{
    R().newTemporary = on;
}

bool GetNewTexturesTemporary()
{
    return R().newTemporary;
}

// Read when LoadTextureInfo runs, so textures loaded earlier keep their mipmap setting until their
// information is loaded again.
void SetNoMipmapTextures(bool on)
{
    R().noMipmap = on;
}

bool GetNoMipmapTextures()
{
    return R().noMipmap;
}

// The pointer holds until the next FinishProcessing or ReleaseAllTextures, which refill or replace
// the list.
const int32_t* GetTextureHandleList(int32_t* count)
{
    if (count)
        *count = int32_t(R().handles.size());
    return R().handles.data();
}

int32_t GetHighestTextureHandle()
{
    return R().highestHandle;
}

int32_t CountTextureFrame()
{
    return R().bindCount;
}

int32_t GetRegisteredTextureCount()
{
    return R().registeredCount;
}
