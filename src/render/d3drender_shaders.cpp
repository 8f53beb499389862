/*
 * Keeps three stores of Direct3D 9 objects for the renderer: a fixed array of pixel shaders read
 * from files, a growable table of vertex programs, and a list of vertex declarations for drawing
 * without a vertex shader. LoadPixelShaders fills the first through ReadShaderFile, and
 * SetPixelShaderById hands a slot to the device. A vertex program index comes from
 * AllocVertexProgramSlot, gets its device objects in CreateVertexProgramObjects and is then bound;
 * SetVertexProgramLayout can follow the bind to swap the declaration. The program and
 * fixed-function paths share two flags, so that choosing one cancels the other.
 */
#include "render/d3drender_shaders.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/d3dlog.h"
#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/oceanshaders.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"

namespace D3DRender
{
namespace
{
// A compiled pixel shader is a few kilobytes; anything past this is not one and is not read in.
constexpr long kMaxShaderFileBytes = 1 << 20;

struct PixelShaderEntry
{
    // Serves both as the file stem under shaderpc and as the name given to
    // CreatePixelShaderByName.
    const char* name;
    bool hasFallback; // the shader 1.x file is "<name>1_1"
};

// Indexed directly by PixelShaderId, so the rows must stay in the enum's order; a row added in one
// place only would pair the later ids with the wrong files.
const PixelShaderEntry kPixelShaders[kPixelShaderCount] = {
    {"Passv0", false},
    {"Passv1", false},
    {"Passt0", false},
    {"Passt1", false},
    {"Passt2", false},
    {"Passt3", false},
    {"Pass0coord", false},
    {"Pass1coord", false},
    {"Pass2coord", false},
    {"Pass3coord", false},
    {"Decal", false},
    {"TintedDecal", false},
    {"TintedDecalAlphaTex", false},
    {"DecalRimLightTintMask", false},
    {"DecalAlpha4", false},
    {"Decal4", false},
    {"Decal3", false},
    {"Fog", false},
    {"Env", false},
    {"BumpedDecal", true},
    {"BumpedIrradiance", false},
    {"BumpedDecalOnly", false},
    {"IrradianceSphereMap", true},
    {"IrradianceVertexAlpha", true},
    {"IrradianceSphereMapLight", true},
    {"IrradianceSphereMapColor", true},
    {"GlazeDecalRimLight", false},
    {"GlazeLightmapDecal", false},
    {"GlazeColorDecal", false},
    {"LightMap", false},
    {"DecalColor", false},
    {"DecalRimLight", false},
    {"LightMapOnly", false},
    {"ColorOnly", false},
    {"BumpyShiny", false},
    {"BumpShinyUnlit", false},
    {"BumpyShinyOcean", false},
    {"PerPixelFlare", false},
    {"FilmNoise", false},
    {"Accumulation", false},
    {"ShockDistortion", false},
    {"Saturation", true},
    {"SingleSaturation", false},
    {"Overbrighten", false},
    {"Blur", false},
    {"OverlayLM", false},
    {"OverlayColor", false},
    {"RimLight", false},
    {"Fabric", false},
    {"FabricLight", false},
    {"FabricColor", false},
    {"FresnelLight", false},
    {"FresnelColor", false},
    {"FullScreenShadow", false},
    {"DepthOfFieldShader64", false},
    {"DepthOfFieldShader256", false},
};

// Names of the fallback files, built once ("BumpedDecal1_1").
std::string g_fallbackNames[kPixelShaderCount];
// Holds a reference for each loaded shader, dropped by ReleasePixelShaders or by the next load.
IDirect3DPixelShader9* g_pixelShaders[kPixelShaderCount] = {};

// A declaration of the slot's program read from another vertex layout (see SetVertexProgramLayout).
struct LayoutVariant
{
    // Includes the terminating element, because SameElements compares the terminator as part of
    // the layout.
    std::vector<D3DVERTEXELEMENT9> elements;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// Owned by g_vertexPrograms through raw pointers. ReleaseSlot lets go of the device objects but
// leaves the slot itself allocated, so it can be filled again under the same index.
struct VertexProgramSlot
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* shader = nullptr;
    std::vector<LayoutVariant> variants;
};
// An entry's position is the index callers hold, so a freed entry becomes null in place and the
// others never move.
std::vector<VertexProgramSlot*> g_vertexPrograms;
bool g_vertexProgramActive = false;

// Fixed-function declarations, made on the device they were made for.
std::vector<LayoutVariant> g_fixedFunctionLayouts;
IDirect3DDevice9* g_fixedFunctionLayoutDevice = nullptr;
bool g_fixedFunctionLayoutSet = false;

void DebugLine(const char* prefix, const std::string& path)
{
    std::string text = prefix;
    text += path;
    text += "\n";
    OutputDebugStringA(text.c_str());
}

} // namespace

// Measures the file by seeking to its end, then reads it in one call. After a failed read the
// vector may hold partial contents, so it is meaningful only when the result is true.
bool ReadShaderFile(const std::string& windowsPath, std::vector<unsigned char>& bytes)
{
    std::string path;
    if (!ResolvePlatformPath(windowsPath.c_str(), path))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    // The limit is inclusive: 1 << 20 is 1,048,576 bytes. A failed ftell leaves -1, which must be
    // stopped here, before the cast to size_t would turn it into an enormous length.
    ok = ok && size >= 0 && size <= kMaxShaderFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(size_t(size));
        // An empty file counts as success with no bytes; LoadPixelShaders then passes a null
        // pointer and a size of 0 to the creation call.
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

namespace
{

void ReleaseSlot(VertexProgramSlot* slot)
{
    if (!slot)
        return;
    SafeRelease(slot->declaration);
    SafeRelease(slot->shader);
    for (LayoutVariant& variant : slot->variants)
        SafeRelease(variant.declaration);
    slot->variants.clear();
}

// The count must include the terminator. Fields are compared one by one, and element order
// matters.
bool SameElements(const std::vector<D3DVERTEXELEMENT9>& a, const D3DVERTEXELEMENT9* b, size_t count)
{
    if (a.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (a[i].Stream != b[i].Stream || a[i].Offset != b[i].Offset || a[i].Type != b[i].Type ||
            a[i].Method != b[i].Method || a[i].Usage != b[i].Usage || a[i].UsageIndex != b[i].UsageIndex)
            return false;
    }
    return true;
}
} // namespace

const char* PixelShaderFileName(int id, bool fallback)
{
    if (id < 0 || id >= kPixelShaderCount)
        return "";
    const PixelShaderEntry& entry = kPixelShaders[id];
    if (!fallback || !entry.hasFallback)
        return entry.name;
    // Built on first request and not changed afterwards, so the returned pointer stays valid
    // between calls.
    std::string& name = g_fallbackNames[id];
    if (name.empty())
        name = std::string(entry.name) + "1_1";
    return name.c_str();
}

int LoadPixelShaders()
{
    IDirect3DDevice9* device = GetEngineDevice();
    // The render system's current device answers; before it has one, the engine device itself.
    D3DCAPS9 caps{};
    if (RenderDevice* current = g_pRenderSystem->GetCurrentDevice())
        caps = current->GetCaps();
    else if (device)
        device->GetDeviceCaps(&caps);
    const int forceShader1 = SettingsSerializer::ReadInt("Render", "ForceShader1", 0);
    // Shader model 1.4 has major version 1 and picks the fallback names, while 2.0 keeps the
    // primary ones. With no device to ask, the zeroed caps give version 0 and also pick the
    // fallback.
    const bool fallback = D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion) < 2 || forceShader1 != 0;

    for (int id = 0; id < kPixelShaderCount; ++id)
    {
        // A second load must not leak what the first one made.
        SafeRelease(g_pixelShaders[id]);
        const char* name = PixelShaderFileName(id, fallback);
        const std::string path = std::string("shaderpc\\") + name + ".pso";
        std::vector<unsigned char> bytes;
        if (!ReadShaderFile(path, bytes))
        {
            DebugLine("LoadPixelShaders(): CAN'T OPEN A FILE: ", path);
            continue;
        }
        // Without a device the files are still read, and each one found is then reported as a
        // failed creation through the negative error code.
        HRESULT hr = device ? device->CreatePixelShaderByName(name, bytes.empty() ? nullptr : bytes.data(),
                                                              UINT(bytes.size()), &g_pixelShaders[id])
                            : D3DERR_INVALIDCALL;
        if (hr < 0)
        {
            g_pixelShaders[id] = nullptr;
            DebugLine("CreatePixelShader() fails: ", path);
        }
    }
    LoadOceanPixelShaders();
    return 1;
}

void ReleasePixelShaders()
{
    for (IDirect3DPixelShader9*& shader : g_pixelShaders)
        SafeRelease(shader);
    ReleaseOceanPixelShaders();
}

IDirect3DPixelShader9* GetPixelShader(int id)
{
    if (id < 0 || id >= kPixelShaderCount)
        return nullptr;
    return g_pixelShaders[id];
}

void SetPixelShaderById(int id)
{
    // An id out of range resolves to null, which makes the device draw without a pixel shader.
    if (IDirect3DDevice9* device = GetEngineDevice())
        device->SetPixelShader(GetPixelShader(id));
}

void ClearVertexProgramTable()
{
    ReleaseFixedFunctionLayouts();
    for (VertexProgramSlot*& slot : g_vertexPrograms)
    {
        ReleaseSlot(slot);
        delete slot;
        slot = nullptr;
    }
    g_vertexPrograms.clear();
    g_vertexProgramActive = false;
}

void ResetVertexProgramTable()
{
    ClearVertexProgramTable();
    // Entry 0 stays reserved, which leaves 1 to 15 free, so the first allocation after a reset
    // returns 1.
    g_vertexPrograms.resize(16, nullptr);
}

int GetVertexProgramTableCount()
{
    return int(g_vertexPrograms.size());
}

int AllocVertexProgramSlot()
{
    // Reuses the lowest freed index: with 1 and 3 taken, the next program gets 2. The entry is
    // filled at once, so a second call cannot return the same index before its device objects
    // exist.
    for (size_t i = 1; i < g_vertexPrograms.size(); ++i)
    {
        if (!g_vertexPrograms[i])
        {
            g_vertexPrograms[i] = new VertexProgramSlot();
            return int(i);
        }
    }
    // Index 0 stands for "no program" and is never handed out.
    if (g_vertexPrograms.empty())
        g_vertexPrograms.push_back(nullptr);
    g_vertexPrograms.push_back(new VertexProgramSlot());
    return int(g_vertexPrograms.size() - 1);
}

bool IsVertexProgramSlot(int index)
{
    return index >= 0 && index < int(g_vertexPrograms.size()) && g_vertexPrograms[size_t(index)] != nullptr;
}

bool CreateVertexProgramObjects(int index, const char* name, const void* bytes, UINT size,
                                const D3DVERTEXELEMENT9* elements)
{
    IDirect3DDevice9* device = GetEngineDevice();
    if (index <= 0 || index >= int(g_vertexPrograms.size()) || !device)
        return false;
    VertexProgramSlot*& slot = g_vertexPrograms[size_t(index)];
    // An empty entry inside the table may be filled without AllocVertexProgramSlot; index 0 was
    // refused above, which keeps it meaning no program.
    if (!slot)
        slot = new VertexProgramSlot();
    // The old objects go first, because the creation calls below write straight into these
    // pointers and would lose the references.
    ReleaseSlot(slot);

    HRESULT hr =
        elements ? device->CreateVertexDeclaration(elements, &slot->declaration) : D3DERR_INVALIDCALL;
    if (CheckHResult(hr, kLogSource, 6811))
    {
        slot->declaration = nullptr;
        return false;
    }
    hr = device->CreateVertexShaderByName(name ? name : "", bytes, size, &slot->shader);
    if (CheckHResult(hr, kLogSource, 6816))
    {
        slot->shader = nullptr;
        return false;
    }
    return true;
}

void BindVertexProgram(int index)
{
    // Cleared on every bind, index 0 included, so a fixed-function layout set earlier cannot be
    // taken by a draw that follows.
    g_fixedFunctionLayoutSet = false;
    if (index == 0 || !IsVertexProgramSlot(index))
    {
        g_vertexProgramActive = false;
        return;
    }
    // The flag records the request, not the device's answer: it is set even when there is no
    // device or a call below fails.
    g_vertexProgramActive = true;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    VertexProgramSlot* slot = g_vertexPrograms[size_t(index)];
    if (slot->declaration)
        CheckHResult(device->SetVertexDeclaration(slot->declaration), kLogSource, 6966);
    CheckHResult(device->SetVertexShader(slot->shader), kLogSource, 6969);
}

void SetVertexProgramLayout(int index, const D3DVERTEXELEMENT9* elements)
{
    IDirect3DDevice9* device = GetEngineDevice();
    if (!elements || !device || index <= 0 || !IsVertexProgramSlot(index))
        return;
    size_t count = 0;
    while (elements[count].Stream != 0xFF)
        ++count;
    // Counting the terminator makes the stored copy a complete declaration, and gives a layout
    // that is only the beginning of another a different length.
    ++count;
    VertexProgramSlot* slot = g_vertexPrograms[size_t(index)];
    for (const LayoutVariant& variant : slot->variants)
    {
        if (SameElements(variant.elements, elements, count))
        {
            // A remembered layout with no declaration was refused earlier; the declaration already
            // on the device then stays in use.
            if (variant.declaration)
                CheckHResult(device->SetVertexDeclaration(variant.declaration), kLogSource, __LINE__);
            return;
        }
    }
    LayoutVariant variant;
    variant.elements.assign(elements, elements + count);
    if (CheckHResult(device->CreateVertexDeclaration(elements, &variant.declaration), kLogSource, __LINE__))
        variant.declaration = nullptr;
    // A layout the device refuses is remembered too, so it is not asked again every draw.
    slot->variants.push_back(variant);
    if (variant.declaration)
        CheckHResult(device->SetVertexDeclaration(variant.declaration), kLogSource, __LINE__);
}

void SetFixedFunctionLayout(const D3DVERTEXELEMENT9* elements)
{
    g_fixedFunctionLayoutSet = false;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!elements || !device)
        return;
    // Declarations belong to the device that made them, so a change of engine device drops the
    // whole list before any lookup.
    if (device != g_fixedFunctionLayoutDevice)
    {
        ReleaseFixedFunctionLayouts();
        g_fixedFunctionLayoutDevice = device;
    }
    size_t count = 0;
    while (elements[count].Stream != 0xFF)
        ++count;
    ++count;
    const LayoutVariant* found = nullptr;
    for (const LayoutVariant& variant : g_fixedFunctionLayouts)
    {
        if (SameElements(variant.elements, elements, count))
        {
            found = &variant;
            break;
        }
    }
    if (!found)
    {
        LayoutVariant variant;
        variant.elements.assign(elements, elements + count);
        if (CheckHResult(device->CreateVertexDeclaration(elements, &variant.declaration), kLogSource,
                         __LINE__))
            variant.declaration = nullptr;
        // A layout the device refuses is remembered too, so it is not asked again every draw.
        g_fixedFunctionLayouts.push_back(variant);
        // Taken only after push_back, because growing the vector may move its elements and leave
        // an earlier pointer dangling.
        found = &g_fixedFunctionLayouts.back();
    }
    // For a refused layout the ready flag is already false, and a bound vertex program still
    // counts as active.
    if (!found->declaration)
        return;
    g_vertexProgramActive = false;
    // The || stops at the first failure, so the vertex shader is cleared only once the declaration
    // is set. The layout is offered to the next draw only when both calls succeed.
    const bool failed =
        CheckHResult(device->SetVertexDeclaration(found->declaration), kLogSource, __LINE__) ||
        CheckHResult(device->SetVertexShader(nullptr), kLogSource, __LINE__);
    g_fixedFunctionLayoutSet = !failed;
}

bool TakeFixedFunctionLayout()
{
    // Reading also clears the flag, so one SetFixedFunctionLayout call serves one draw.
    const bool set = g_fixedFunctionLayoutSet;
    g_fixedFunctionLayoutSet = false;
    return set;
}

void ReleaseFixedFunctionLayouts()
{
    for (LayoutVariant& variant : g_fixedFunctionLayouts)
        SafeRelease(variant.declaration);
    g_fixedFunctionLayouts.clear();
    g_fixedFunctionLayoutDevice = nullptr;
    g_fixedFunctionLayoutSet = false;
}

bool IsVertexProgramActive()
{
    return g_vertexProgramActive;
}

void FreeVertexPrograms(int count, const int* indices)
{
    if (!indices)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Index 0 and freed entries are skipped, so an index listed twice is released on its first
        // turn and passed over on its second. The table never shrinks here, and other programs
        // keep their indices.
        const int index = indices[i];
        if (!IsVertexProgramSlot(index))
            continue;
        VertexProgramSlot*& slot = g_vertexPrograms[size_t(index)];
        ReleaseSlot(slot);
        delete slot;
        slot = nullptr;
    }
}

} // namespace D3DRender
