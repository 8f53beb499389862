/*
 * Keeps process-wide engine settings in file-level variables and passes several of them on to
 * D3DRender. Getters answer from the stored values without asking the renderer, except for
 * brightness, which D3DRender holds. Textures handed over for a frame go into the current one of
 * two lists; a flip switches to the other list and releases what it held. The material table is
 * one flat byte array, replaced whole by each new table. TextureFrameUpdate only marks the memory
 * figure as out of date, and the next read samples it.
 */
#include "scene/verdaninterface.h"

#include "models/roommodels.h"
#include "render/d3drender.h"
#include "render/d3drender_gamma.h"
#include "render/displaysettings.h"
#include "render/framebuffereffects.h"
#include "render/dx9state.h"
#include "render/itexture.h"
#include "render/textureregistry.h"

#include "platform/win32/system.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
bool g_bFocusTrails = false;
bool g_bScreenTint = false;
bool g_bScreenTintB = false;
EngineColour g_TintColourA;
EngineColour g_TintColourB;
float g_fTintAmountA = 0.0f;
float g_fTintAmountB = 0.0f;
bool g_bDepthOfField = false;
float g_fFocusTrailStrength = 0.0f;
// The fourth value starts at 1, the lowest that SetBloomParams stores.
float g_aBloomParams[4] = {0.0f, 0.0f, 0.0f, 1.0f};
bool g_bBloomRestart = false;
float g_aRenderFloatPair[2] = {0.1f, 0.0f};
int g_nRenderLevel = 2;
// On outside cutscenes and the minigame: gobs then fade with their distance.
bool g_bGobAnchorSync = true;

// Rows of five bytes, one row per material; a flag sits at material * 5 + column.
std::vector<uint8_t> g_aSurfaceMaterials;
int g_nSurfaceMaterialCount = 0;
int g_nTriggerSurfaceMaterial = 0x40000000;

float g_fAvailablePhysicalKB = 0.0f;
// Set by each frame's texture step: the figure is sampled again at its next read.
bool g_bAvailableMemoryStale = false;
// Null selects SampleAvailableMemoryKB.
float (*g_pMemorySampler)() = nullptr;

float SampleAvailableMemoryKB()
{
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    // dwLength is filled in before the call, and the byte count is scaled to KB afterwards:
    // 1048576 bytes read as 1024.
    GlobalMemoryStatus(&status);
    return static_cast<float>(status.dwAvailPhys) * (1.0f / 1024.0f);
}
} // namespace

void CVerdanInterface::InstallHostCallbacks(const HostCallbacks& callbacks)
{
    ::InstallHostCallbacks(callbacks);
    // Rooms load their models through the models library once the game can hand out resources.
    InstallRoomModelHooks();
}

void StartFocusTrails()
{
    g_bFocusTrails = true;
    D3DRender::StartFocusTrails();
}
void StopFocusTrails()
{
    g_bFocusTrails = false;
    D3DRender::StopFocusTrails();
}
bool AreFocusTrailsOn()
{
    return g_bFocusTrails;
}

void EnableScreenTint()
{
    g_bScreenTint = true;
    D3DRender::SetScreenTintOn(true);
}
void DisableScreenTint()
{
    g_bScreenTint = false;
    D3DRender::SetScreenTintOn(false);
}
bool IsScreenTintEnabled()
{
    return g_bScreenTint;
}
void EnableScreenTintB()
{
    g_bScreenTintB = true;
}
void DisableScreenTintB()
{
    g_bScreenTintB = false;
}
bool IsScreenTintBEnabled()
{
    return g_bScreenTintB;
}

void SetScreenTint(float r, float g, float b, float amount)
{
    g_TintColourA = {r, g, b};
    // Both halves get the same values, so GetScreenTintPair returns two equal pairs after a
    // single-colour call.
    g_TintColourB = g_TintColourA;
    g_fTintAmountA = amount;
    g_fTintAmountB = amount;
    D3DRender::SetScreenTint(Vector{r, g, b}, amount);
}

void SetScreenTintPair(const EngineColour& colourA, float amountA, const EngineColour& colourB, float amountB)
{
    g_TintColourA = colourA;
    g_fTintAmountA = amountA;
    g_TintColourB = colourB;
    g_fTintAmountB = amountB;
    D3DRender::SetScreenTintPair(Vector{colourA.r, colourA.g, colourA.b}, amountA, Vector{colourB.r, colourB.g, colourB.b},
                                 amountB);
}

void GetScreenTint(EngineColour* colour, float* amount)
{
    if (colour)
        *colour = g_TintColourA;
    if (amount)
        *amount = g_fTintAmountA;
}

void GetScreenTintPair(EngineColour* colourA, float* amountA, EngineColour* colourB, float* amountB)
{
    GetScreenTint(colourA, amountA);
    if (colourB)
        *colourB = g_TintColourB;
    if (amountB)
        *amountB = g_fTintAmountB;
}

void SetFocusTrailStrength(float strength)
{
    g_fFocusTrailStrength = strength;
    D3DRender::SetFocusTrailStrength(strength);
}
float GetFocusTrailStrength()
{
    return g_fFocusTrailStrength;
}

void SetBloomParams(float a, float b, float c, float d)
{
    g_aBloomParams[0] = a;
    g_aBloomParams[1] = b;
    g_aBloomParams[2] = c;
    // A fourth value of 0.25 is stored as 1, while 3 stays 3.
    g_aBloomParams[3] = d < 1.0f ? 1.0f : d;
    g_bBloomRestart = true;
    D3DRender::SetBloomParams(a, b, c, d);
}
void GetBloomParams(float* a, float* b, float* c, float* d)
{
    float* outs[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = g_aBloomParams[i];
}
bool TakeBloomRestart()
{
    // Reading clears the flag, so only the first caller after a change sees true, and several
    // changes before that read count as one restart.
    return std::exchange(g_bBloomRestart, false);
}

void SetRenderFloatPair(float first, float second)
{
    // The limits are applied on storing, so readers need no check of their own: (0.05, -2) is kept
    // as (0.1, 0).
    g_aRenderFloatPair[0] = std::max(first, 0.1f);
    g_aRenderFloatPair[1] = std::max(second, 0.0f);
}
void GetRenderFloatPair(float* first, float* second)
{
    if (first)
        *first = g_aRenderFloatPair[0];
    if (second)
        *second = g_aRenderFloatPair[1];
}
void SetRenderLevel(int level)
{
    // Only two results exist: levels 1 and 2 give 2, levels 3 and 7 give 4.
    g_nRenderLevel = level < 3 ? 2 : 4;
}
int GetRenderLevel()
{
    return g_nRenderLevel;
}

void SetGobAnchorSync(bool on)
{
    g_bGobAnchorSync = on;
}
bool GetGobAnchorSync()
{
    return g_bGobAnchorSync;
}

namespace
{
int g_nDisplayContextUses = 0;
} // namespace

void SetRenderDevice(IDirect3DDevice9* device)
{
    D3DRender::SetEngineDevice(device);
}

DisplaySettings* GetDisplayContext()
{
    // Counts calls, not holders: nothing here lowers the number again.
    ++g_nDisplayContextUses;
    return GetDisplaySettings();
}

int GetDisplayContextUseCount()
{
    return g_nDisplayContextUses;
}

const char* GetModelVersionName(int version)
{
    static const char* const kNames[] = {"VR0027", "VR0028", "VR0029", "VR0030", "VR0031"};
    // The range test comes before the lookup, as version - 3 is the index: version 5 reads entry
    // 2, "VR0029".
    return version >= 3 && version <= 7 ? kNames[version - 3] : "INVALID";
}

void SetFillModeCode(int code)
{
    static constexpr DWORD kModes[] = {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID, D3DFILL_WIREFRAME};
    if (code >= 0 && code < 4)
        SetRenderState(D3DRS_FILLMODE, kModes[code]);
}

MeshVertexKey::MeshVertexKey(const Vector& position_, const Vector& e_, const Vector* a_, const Vector* b_,
                             const Vector* c_, const Vector* d_, const Vector* colour_, const float* further_)
    : position(position_), e(e_)
{
    // The two arrays run in step, and the index is also the bit number in present. With only a and
    // c given, bits 0 and 2 are set and present is 5.
    const Vector* optional[] = {a_, b_, c_, d_};
    Vector* slots[] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
    {
        if (optional[i])
        {
            *slots[i] = *optional[i];
            present = uint8_t(present | (1 << i));
        }
    }
    if (colour_)
        colour = *colour_;
    if (further_)
        further = *further_;
}

bool MeshVertexKey::Equals(const MeshVertexKey& other) const
{
    // The limit is a distance of 0.001: points 0.0005 apart give 2.5e-7 and match, points 0.002
    // apart give 4e-6 and do not. Being a tolerance, the match does not chain: two keys may both
    // equal a third without equalling each other, so the result of a merge can depend on the order
    // of comparison.
    auto near = [](const Vector& p, const Vector& q) { return Vector::LengthSquared(p - q) < 1e-6f; };
    const float apart = further - other.further;
    return near(position, other.position) && near(a, other.a) && near(b, other.b) && near(c, other.c) &&
           near(d, other.d) && near(e, other.e) && near(colour, other.colour) && apart * apart < 1e-6f;
}

char* SafeStrncpy(char* buffer, const char* source, int size)
{
    if (size < 1 || !buffer)
        return nullptr;
    // strncpy adds no terminator when the source fills the buffer, hence the write to the last
    // byte: size 4 and "abcdef" leave "abc". A shorter source has the rest of the buffer filled
    // with zeros, so all size bytes must be writable.
    std::strncpy(buffer, source ? source : "", size_t(size));
    buffer[size - 1] = '\0';
    return buffer;
}

int SafeSnprintf(char* buffer, int size, const char* format, ...)
{
    if (size < 1 || !buffer)
        return 0;
    va_list args;
    va_start(args, format);
    // The result is the length the whole text would need, not what was stored: 12345 printed into
    // size 4 leaves "123" and returns 5. A result of size or more therefore means the text was
    // cut, and a negative one that formatting failed.
    const int result = std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    return result;
}

void SetDepthOfField(bool on)
{
    g_bDepthOfField = on;
    D3DRender::SetDepthOfFieldOn(on);
}
bool GetDepthOfField()
{
    return g_bDepthOfField;
}

void SetBrightness(float value)
{
    // The renderer owns the display gamma; the engine interface only hands the option through.
    D3DRender::SetBrightness(value);
}

float GetBrightness()
{
    return D3DRender::GetBrightness();
}

void SetSurfaceMaterialTable(int count, int triggerMaterial, const uint8_t* walk, const uint8_t* drivable,
                             const uint8_t* trigger, const uint8_t* flareBlock, const uint8_t* fifth)
{
    g_aSurfaceMaterials.clear();
    // A negative count gives an empty table, for which GetSurfaceMaterialFlag answers 0
    // throughout.
    g_nSurfaceMaterialCount = count > 0 ? count : 0;
    g_nTriggerSurfaceMaterial = triggerMaterial;
    g_aSurfaceMaterials.resize(static_cast<size_t>(g_nSurfaceMaterialCount) * 5u);
    for (int i = 0; i < g_nSurfaceMaterialCount; ++i)
    {
        // Material 3 starts at byte 15. Each column that is not null must hold at least count
        // entries.
        uint8_t* row = &g_aSurfaceMaterials[static_cast<size_t>(i) * 5u];
        row[0] = walk ? walk[i] : 1;
        row[1] = drivable ? drivable[i] : 1;
        row[2] = trigger ? trigger[i] : 1;
        row[3] = flareBlock ? flareBlock[i] : 0;
        row[4] = fifth ? fifth[i] : 0;
    }
}

uint8_t GetSurfaceMaterialFlag(int material, int column)
{
    // The bounds are checked before the index is formed, since a column of 5 would otherwise read
    // the next material's first byte.
    if (material < 0 || material >= g_nSurfaceMaterialCount || column < 0 || column > 4)
        return 0;
    return g_aSurfaceMaterials[static_cast<size_t>(material) * 5u + static_cast<size_t>(column)];
}

int GetSurfaceMaterialCount()
{
    return g_nSurfaceMaterialCount;
}
int GetTriggerSurfaceMaterial()
{
    return g_nTriggerSurfaceMaterial;
}

namespace
{
// Two alternating lists: a texture tracked in one frame is released at the end of the next, when no
// batched quad can still refer to it.
std::vector<ITexture*> g_FrameTextures[2];
int g_nFrameList = 0;

void ReleaseFrameList(std::vector<ITexture*>& list)
{
    std::vector<ITexture*> releasing;
    // The list is emptied before the first release, so a texture tracked while the releases run
    // goes into the emptied list and does not disturb this loop.
    releasing.swap(list);
    for (ITexture* texture : releasing)
        ReleaseTexture(texture);
}
} // namespace

void TrackGuiTexture(ITexture* texture)
{
    // Nothing filters duplicates: a texture tracked twice is released twice, so each call must
    // hand over a reference of its own.
    if (texture)
        g_FrameTextures[g_nFrameList].push_back(texture);
}

void FlipFrameTextures()
{
    // The switch comes before the release. A texture tracked in list 0 survives the first flip,
    // which empties list 1 and makes it current, and is released by the second, which returns to
    // list 0. Releasing before switching would drop textures tracked in the frame just ended.
    g_nFrameList ^= 1;
    ReleaseFrameList(g_FrameTextures[g_nFrameList]);
}

void ReleaseFrameTextures()
{
    FlipFrameTextures();
}

void UntrackGuiTextureByName(const char* name)
{
    if (!name)
        return;
    for (std::vector<ITexture*>& list : g_FrameTextures)
    {
        // Runs from the end so that an erase moves only entries already looked at. The test
        // happens before the decrement, so the unsigned index is never used after passing zero.
        for (size_t i = list.size(); i-- > 0;)
        {
            ITexture* texture = list[i];
            if (texture && strcasecmp(texture->GetName(), name) == 0)
            {
                // The entry leaves the list before its reference is given up, so the list does not
                // hold a pointer to a texture that may be gone.
                list.erase(list.begin() + std::ptrdiff_t(i));
                ReleaseTexture(texture);
            }
        }
    }
}

void ReleaseCachedTextures()
{
    // Both lists are emptied without a flip, so the current list stays the same and tracking can
    // go on afterwards.
    ReleaseFrameList(g_FrameTextures[0]);
    ReleaseFrameList(g_FrameTextures[1]);
}

void TextureFrameUpdate()
{
    ProcessPendingTextures();
    RefreshProceduralTextures();
    // The figure is taken when it is next read: a frame may run this step several times (the loading
    // screen's frame and the scene's own), and the machine's figure costs a system read each time.
    g_bAvailableMemoryStale = true;
}

float GetAvailablePhysicalMemoryKB()
{
    if (g_bAvailableMemoryStale)
    {
        // Cleared so that further reads return the stored figure until the next
        // TextureFrameUpdate.
        g_bAvailableMemoryStale = false;
        g_fAvailablePhysicalKB = g_pMemorySampler ? g_pMemorySampler() : SampleAvailableMemoryKB();
    }
    return g_fAvailablePhysicalKB;
}

void SetAvailableMemorySampler(float (*sampler)())
{
    // The stored figure is left alone: a new sampler is first asked at a read that follows a
    // TextureFrameUpdate, unless a sample was already due.
    g_pMemorySampler = sampler;
}
