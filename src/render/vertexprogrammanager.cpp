/*
 * Keeps the engine's vertex programs by name, creates them from compiled shader files and binds
 * them with the constants they need. Initialize walks a fixed table, turns each row's layout
 * string into a vertex declaration and hands it with the file's bytes to D3DRender, which holds
 * the device objects under a slot number. Drawing code gets a program from Find or from the
 * fixed-function selectors and calls Bind, which sends light constants for lit programs and, with
 * reuse on, skips work for the program remembered as current. Release deletes all programs and
 * lets Initialize run again.
 */
#include "render/vertexprogrammanager.h"

#include "base/settingsserializer.h"
#include "models/modelrecords.h"
#include "models/vertexpacking.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/engineservices.h"
#include "render/meshrenderpaths.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"

namespace
{

// One row of the program table; Initialize copies its flags into the program and builds the
// declaration from its layout.
struct ProgramEntry
{
    const char* name;
    // Per stream "s:" then elements: P position, N normal, W blend weights, I blend indices, T0..T3
    // texture sets (T1f a one-float set 1), C colour, B the three tangent-frame vectors.
    const char* layout;
    // Makes Bind send the normal sign and, when there is a scene, the light constants.
    bool lit;
    // Handed unchanged to UploadLightConstants by Bind; it has no effect on a row that is not lit.
    bool lightFlag;
    bool fixedFunction;
};

constexpr const char* kSK = "0:P N 1:W I";
constexpr const char* kSKT = "0:P N 1:W I 2:T0";
constexpr const char* kSKTT = "0:P N 1:W I 2:T0 3:T1";
constexpr const char* kSKTTf = "0:P N 1:W I 2:T0 3:T1f";
constexpr const char* kSKTB = "0:P N 1:W I 2:T0 3:B";
// Elements of one stream follow each other: here T1 takes bytes 0 to 7 of stream 3 and the tangent
// vectors start at byte 8.
constexpr const char* kSKTTB = "0:P N 1:W I 2:T0 3:T1 B";
// The unskinned layouts leave stream 1 out instead of renumbering, so T0 is in stream 2 with or
// without skinning.
constexpr const char* kST = "0:P N 2:T0";
constexpr const char* kSTTf = "0:P N 2:T0 3:T1f";
constexpr const char* kSTT = "0:P N 2:T0 3:T1";
constexpr const char* kSTC = "0:P N 2:T0 3:C";
constexpr const char* kSTTT = "0:P N 2:T0 3:T1 T2";
constexpr const char* kSTTC = "0:P N 2:T0 3:T1 C";
constexpr const char* kSTB = "0:P N 2:T0 3:B";
constexpr const char* kSTTB = "0:P N 2:T0 3:T1 B";
constexpr const char* kSTCB = "0:P N 2:T0 3:C B";

// The twelfth entry is renamed for devices without version-2 vertex programs.
constexpr int kIrradianceVertexAlphaEntry = 11;

// The name is both the key for Find and the shader's file name, and the fixed-function selectors
// ask for the "FF" rows by these exact names. Order matters for the row reached through
// kIrradianceVertexAlphaEntry: a row inserted before it means changing that index.
const ProgramEntry kPrograms[] = {
    {"SkinTexVP", kSKTT, true, true, false},
    {"SkinFabricVP", kSKT, true, true, false},
    {"SkinFabricVertexAlphaVP", kSKTTf, true, true, false},
    {"SkinGlazeVP", kSKTB, true, true, false},
    {"SkinGlazeEnvVP", kSKTB, true, false, false},
    {"SkinLightMapGlazeVP", kSKTTB, true, true, false},
    {"SkinLightMapGlazeEnvVP", kSKTTB, true, false, false},
    {"SkinBumpedDecalVP", kSKTB, false, false, false},
    {"SkinBumpedIrradianceVP", kSKTB, true, true, false},
    {"SkinRimLitVP", kSKT, true, true, false},
    {"SkinIrradianceSphereVP", kSKT, true, true, false},
    {"SkinIrradianceVertexAlphaVP", kSKTTf, true, true, false},
    {"SkinLightMapIrradianceSphereVP", kSKTT, true, true, false},
    {"SkinFlatNonTexturedVP", kSK, true, true, false},
    {"SkinFlatDecalVP", kSKT, true, true, false},
    {"LightMappedVP", kSTT, true, false, false},
    {"VertexColorVP", kSTC, true, false, false},
    {"LightMapFabricVP", kSTT, true, false, false},
    {"VertexColorFabricVP", kSTC, true, false, false},
    {"LightMapFresnelVP", kSTT, true, false, false},
    {"VertexColorFresnelVP", kSTC, true, false, false},
    {"LightMapGlazeEnvVP", kSTTB, false, false, false},
    {"VertexColorGlazeEnvVP", kSTCB, false, false, false},
    {"LightMapGlazeVP", kSTTB, true, false, false},
    {"VertexColorGlazeVP", kSTCB, true, false, false},
    {"LightMapIrradianceSphereVP", kSTT, true, false, false},
    {"VertexColorIrradianceSphereVP", kSTC, true, false, false},
    {"LightMapOverlayVP", kSTTT, true, false, false},
    {"VertexColorOverlayVP", kSTTC, true, false, false},
    {"FabricVP", kST, true, true, false},
    {"FabricVertexALphaVP", kSTTf, true, true, false},
    {"ClothFabricVP", kST, true, true, false},
    {"ClothFabricVertexAlphaVP", kSTTf, true, true, false},
    {"GlazeVP", kSTB, true, true, false},
    {"GlazeEnvVP", kSTB, true, false, false},
    {"BumpedDecalVP", kSTB, false, false, false},
    {"BumpedIrradianceVP", kSTB, true, true, false},
    {"RimLitVP", kST, true, true, false},
    {"IrradianceSphereVP", kST, true, true, false},
    {"IrradianceVertexAlphaVP", kSTTf, true, true, false},
    {"ShadowVariantVP", "0:P", false, false, false},
    {"ShadowGPUVariantVP", "0:P N", false, false, false},
    {"ShadowSkinVariantVP", kSK, false, false, false},
    {"OceanPlaneVP", "0:P", false, false, false},
    {"OceanPlane2PassVP", "0:P", false, false, false},
    {"LightmapGrassVP", "0:P 1:T0 T1", false, false, false},
    {"FFVP", "0:P", false, false, true},
    {"FFTex1VP", "0:P T0", false, false, true},
    {"FFTex2VP", "0:P T0 T1", false, false, true},
    {"FFTex3VP", "0:P T0 T1 T2", false, false, true},
    {"FFTex4VP", "0:P T0 T1 T2 T3", false, false, true},
    {"FFDiffuseVP", "0:P C", false, false, true},
    {"FFDiffuseTex1VP", "0:P C T0", false, false, true},
    {"FFDiffuseTex2VP", "0:P C T0 T1", false, false, true},
    {"FFDiffuseTex3VP", "0:P C T0 T1 T2", false, false, true},
    {"FFDiffuseTex4VP", "0:P C T0 T1 T2 T3", false, false, true},
    {"FFLitVP", "0:P N", true, false, true},
    {"HeatDistortionVP", "0:P T0 T1", false, false, false},
    {"FFTex4VPass", "0:P T0 T1 T2 T3", false, false, true},
    {"NonRimLitVP", kST, true, false, false},
    {"VertexColorOverlayTex1VP", kSTC, true, false, false},
    {"IrradianceNoTexVP", "0:P N", true, false, false},
};
// Adding or removing a row stops the build here until the count is changed, a reminder to check
// the index above as well.
static_assert(sizeof(kPrograms) / sizeof(kPrograms[0]) == 62);

// Sizes in bytes, used to place each element behind the one before it. A type missing here would
// count as 4 and shift every later element of its stream.
WORD TypeSize(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        // Covers D3DDECLTYPE_D3DCOLOR and D3DDECLTYPE_UBYTE4, the two 4-byte types that
        // MakeElements also uses.
        return 4;
    }
}

// The declaration of a layout, with the packed forms of the device (`declTypes`, when packing is on).
std::vector<D3DVERTEXELEMENT9> MakeElements(const char* layout, bool optimise, DWORD declTypes)
{
    // Either bit of a mask is enough: declTypes 0x4 turns on byte indices only, 0x8 short weights
    // only. With optimise off both stay wide. The vertex buffers must hold the same forms, as the
    // device reads them by this declaration.
    const bool byteIndices = optimise && (declTypes & 0x5);
    const bool shortWeights = optimise && (declTypes & 0xA);
    std::vector<D3DVERTEXELEMENT9> elements;
    WORD stream = 0;
    // Each stream counts its own offset, for streams 0 to 3; a larger digit in a layout would
    // index past the array. In "1:W I" the indices land at byte 16 behind float weights, or at
    // byte 8 behind short ones.
    WORD offsets[4] = {};
    auto add = [&](BYTE type, BYTE usage, BYTE index)
    {
        elements.push_back({stream, offsets[stream], type, D3DDECLMETHOD_DEFAULT, usage, index});
        offsets[stream] = WORD(offsets[stream] + TypeSize(type));
    };
    for (const char* p = layout; *p; ++p)
    {
        // Looking one character ahead is fine at the last one, where it meets the terminating
        // zero. The digit sets the stream, the extra step lands on the colon, and the loop moves
        // on to the first element.
        if (p[1] == ':')
        {
            stream = WORD(p[0] - '0');
            ++p;
            continue;
        }
        switch (*p)
        {
        case 'P':
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
            break;
        case 'N':
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
            break;
        case 'W':
            add(shortWeights ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0);
            break;
        case 'I':
            add(byteIndices ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDINDICES, 0);
            break;
        case 'C':
            add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
            break;
        case 'B':
            // The three vectors share the tangent usage and differ by index 0 to 2. They follow
            // the weights' packing choice: 8 bytes each when short, 12 when float.
            for (BYTE i = 0; i < 3; ++i)
                add(shortWeights ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, i);
            break;
        case 'T':
        {
            // The digit becomes the usage index. "T1f" is a single float for set 1, and the
            // pointer skips the digit and the "f" so that neither is read as an element.
            const BYTE set = BYTE(p[1] - '0');
            const bool single = p[2] == 'f';
            add(single ? D3DDECLTYPE_FLOAT1 : D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, set);
            p += single ? 2 : 1;
            break;
        }
        default:
            break;
        }
    }
    // Direct3D takes no element count, so the array has to finish with this marker.
    elements.push_back(D3DDECL_END());
    return elements;
}

// Prefers the render system's current device, then the engine device. With neither, the result is
// all zeros, which Initialize takes as a device below version 2 with no packed vertex types.
D3DCAPS9 CurrentCaps()
{
    D3DCAPS9 caps{};
    if (RenderDevice* current = g_pRenderSystem ? g_pRenderSystem->GetCurrentDevice() : nullptr)
        caps = current->GetCaps();
    else if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->GetDeviceCaps(&caps);
    return caps;
}

void DebugLine(const char* prefix, const std::string& path)
{
    OutputDebugStringA((prefix + path + "\n").c_str());
}

} // namespace

VertexProgramManager& VertexProgramManager::Get()
{
    static VertexProgramManager s_manager;
    return s_manager;
}

// Deletes the program objects but does not call FreeVertexPrograms; giving the device slots back
// is the work of Release.
VertexProgramManager::~VertexProgramManager()
{
    for (VertexProgram* program : m_programs)
        delete program;
}

// A name not seen before gets a new, empty program, so the result is null only for a null name.
// Initialize later fills that same object, so a pointer fetched earlier stays good until Release
// deletes it.
VertexProgram* VertexProgramManager::Find(const char* name)
{
    if (!name)
        return nullptr;
    if (auto found = m_byName.find(std::string_view(name)); found != m_byName.end())
        return found->second;
    m_programs.push_back(new VertexProgram(name));
    VertexProgram* program = m_programs.back();
    // The key views the program's own name, not the caller's buffer, which may be gone after the
    // call.
    m_byName.emplace(std::string_view(program->Name()), program);
    return program;
}

// Runs once until Release. It needs a device for real capabilities, and g_bVertexOptimisation must
// have its final value, because the declarations are fixed here.
void VertexProgramManager::Initialize()
{
    if (m_bInitialised)
        return;
    const D3DCAPS9 caps = CurrentCaps();
    const bool forceShader1 = SettingsSerializer::ReadInt("Render", "ForceShader1", 0) != 0;
    // The ForceShader1 setting makes a newer device take the same path as one below version 2.
    const bool version1 = D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) < 2 || forceShader1;
    for (int i = 0; i < int(sizeof(kPrograms) / sizeof(kPrograms[0])); ++i)
    {
        const ProgramEntry& entry = kPrograms[i];
        // On that path the one entry becomes "SkinIrradianceVertexAlphaVP1_1", in the registry as
        // well as in the file path.
        const std::string name =
            i == kIrradianceVertexAlphaEntry && version1 ? std::string(entry.name) + "1_1" : entry.name;
        VertexProgram* program = Find(name.c_str());
        // Remembered by pointer because its registered name depends on the device;
        // GetSkinIrradianceVertexAlpha then need not know which was used.
        if (i == kIrradianceVertexAlphaEntry)
            m_pSkinIrradianceVertexAlpha = program;
        // Has to come before CreateFromBytecode, which passes these elements on when the device
        // objects are made.
        program->m_elements = MakeElements(entry.layout, g_bVertexOptimisation != 0, caps.DeclTypes);
        program->m_bLit = entry.lit;
        program->m_bLightFlag = entry.lightFlag;
        program->m_bFixedFunction = entry.fixedFunction;
        program->m_nLightMode = 3;
        const std::string path = "shaderpc\\" + name + ".vso";
        std::vector<unsigned char> bytes;
        // A missing file costs only its own program: it stays registered with its layout and flags
        // but is not created, and the loop goes on.
        if (!D3DRender::ReadShaderFile(path, bytes))
        {
            DebugLine("VertexProgramManager::Initialize(): Can't open shader file: ", path);
            continue;
        }
        program->CreateFromBytecode(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    }
    // Set even when some files were missing, so those are not tried again until Release has reset
    // the manager.
    m_bInitialised = true;
}

// Before Initialize there is no stored pointer and the plain table name is looked up, without the
// "1_1" ending.
VertexProgram* VertexProgramManager::GetSkinIrradianceVertexAlpha()
{
    return m_pSkinIrradianceVertexAlpha ? m_pSkinIrradianceVertexAlpha : Find(kPrograms[kIrradianceVertexAlphaEntry].name);
}

// Every pointer obtained from Find or the selectors is invalid afterwards; callers must fetch
// their programs again.
void VertexProgramManager::Release()
{
    for (VertexProgram* program : m_programs)
    {
        // Only a created program owns a slot; for the others m_shaderId is not one to give back.
        if (program->m_bCreated)
        {
            const int id = program->m_shaderId;
            D3DRender::FreeVertexPrograms(1, &id);
        }
        delete program;
    }
    m_programs.clear();
    m_byName.clear();
    // Both pointers refer to programs just deleted. A stale current pointer could match a new
    // program at the same address and make Bind skip it.
    m_pCurrent = nullptr;
    m_pSkinIrradianceVertexAlpha = nullptr;
    m_bInitialised = false;
}

VertexProgram* VertexProgramManager::SelectFixedFunction(uint32_t flags, bool allowLit)
{
    if (!(flags & kSelPosition))
        return nullptr;
    // With a normal the answer is "FFLitVP" or nothing; it never falls back to an unlit program
    // for such vertices.
    if (flags & kSelNormal)
        return allowLit && !(flags & kSelColour) && !(flags & 0xF000) ? Find("FFLitVP") : nullptr;
    static const char* const kColoured[] = {"FFDiffuseTex1VP", "FFDiffuseTex2VP", "FFDiffuseTex3VP",
                                            "FFDiffuseTex4VP", "FFDiffuseVP"};
    static const char* const kPlain[] = {"FFTex1VP", "FFTex2VP", "FFTex3VP", "FFTex4VP", "FFVP"};
    const char* const* names = (flags & kSelColour) ? kColoured : kPlain;
    // Index 4 is the untextured name, last in both arrays. The lowest texture bit wins: kSelColour
    // with kSelTex1 << 1 gives index 1, "FFDiffuseTex2VP".
    int index = 4;
    for (int i = 0; i < 4; ++i)
    {
        if (flags & (kSelTex1 << i))
        {
            index = i;
            break;
        }
    }
    return Find(names[index]);
}

// The mesh must not be null. Null comes back when its format has a bit of 0xF80 or no position, or
// when SelectFixedFunction refuses the combination.
VertexProgram* VertexProgramManager::SelectForMesh(const MeshNode* mesh)
{
    const uint32_t format = mesh->m_nVertexFormat;
    if (format & 0xF80)
        return nullptr;
    uint32_t flags = 0;
    if (format & kVfPosition)
        flags |= kSelPosition;
    if (format & kVfNormal)
        flags |= kSelNormal;
    if (format & kVfColour)
        flags |= kSelColour;
    // Counts the sets and ignores which they are: a mesh with kVfTex0 and kVfTex2 has two and
    // selects kSelTex1 << 1. Zero is kept apart because the shift would be by -1.
    int sets = 0;
    for (uint32_t bit : {kVfTex0, kVfTex1, kVfTex2, kVfTex3})
        sets += (format & bit) ? 1 : 0;
    flags |= sets ? (kSelTex1 << (sets - 1)) : kSelNoTexture;
    return SelectFixedFunction(flags, true);
}

void VertexProgramManager::SetConstantColour(float r, float g, float b, float a)
{
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!device)
        return;
    const float colour[4] = {r, g, b, a};
    // Writes one register of four floats, number 94; the last argument counts registers, not
    // floats.
    device->SetVertexShaderConstantF(94, colour, 1);
}

// Forgetting the current program makes the next Bind do its full work, whichever way the switch
// went.
void VertexProgramManager::SetProgramReuse(bool on)
{
    m_bReuse = on;
    m_pCurrent = nullptr;
}

// The current program is forgotten as well; otherwise, with reuse on, binding the same program
// next could return early while program 0 is still bound.
void VertexProgramManager::UnbindVertexProgram()
{
    m_pCurrent = nullptr;
    D3DRender::BindVertexProgram(0);
}

// Changes only the device's binding; the remembered current program stays as it is.
void VertexProgramManager::BindNoVertexProgram()
{
    D3DRender::BindVertexProgram(0);
}

// A program already created answers true and ignores the new bytes. Without elements a null
// declaration is passed on.
bool VertexProgram::CreateFromBytecode(const void* data, uint32_t size)
{
    if (m_bCreated)
        return true;
    const int slot = D3DRender::AllocVertexProgramSlot();
    if (!D3DRender::CreateVertexProgramObjects(slot, m_name.c_str(), data, size,
                                               m_elements.empty() ? nullptr : m_elements.data()))
    {
        // The slot was taken before creation was tried, so a failure has to hand it back;
        // m_bCreated stays false and a later call may try again.
        D3DRender::FreeVertexPrograms(1, &slot);
        return false;
    }
    m_shaderId = slot;
    m_bCreated = true;
    return true;
}

// Order matters: the normal sign goes out before the reuse test, so a changed sign reaches the
// device even when the same program is bound again.
void VertexProgram::Bind()
{
    VertexProgramManager& manager = VertexProgramManager::Get();
    Scene* scene = GetCurrentScene();
    if (m_bLit)
    {
        const float sign[4] = {0.0f, 0.0f, 0.0f, GetMeshRenderWords().normalSign};
        if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
            device->SetVertexShaderConstantF(13, sign, 1);
    }
    // With reuse on, the current program is bound already; only a changed light choice is sent again.
    if (manager.GetProgramReuse() && manager.GetCurrent() == this)
    {
        // Without a scene, or with the light choice unchanged, nothing more is sent. After a
        // change the code falls through and repeats the whole bind.
        if (!scene || !scene->GetLightManager().TakeSelectionChanged())
            return;
    }
    manager.SetCurrent(this);
    // Lit programs read the object's lights in world space, as many as their light mode says.
    if (m_bLit && scene)
        scene->GetLightManager().UploadLightConstants(m_nLightMode, m_bLightFlag, false);
    // Constants live on the device apart from the program, so those sent before this call apply to
    // it.
    D3DRender::BindVertexProgram(m_shaderId);
}
