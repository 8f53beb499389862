/*
 * Expands the tables of default device states into arrays and writes them to the current device
 * and the shadow arrays. Each sparse table becomes one array of names and one of values, both
 * indexed by the state number, and a null name marks a number its table does not list.
 * ApplyDefaults walks these arrays: first the render states, then stage by stage the texture-stage
 * states, the overrides that differ by stage, and the sampler states. A device must have been set
 * before the call, since without one neither device nor shadows change.
 */
#include "render/dx9state.h"

#include <bit>
#include <cstddef>
#include <iterator>

DWORD Dx9_State::s_renderStates[Dx9_State::kRenderStates];
DWORD Dx9_State::s_stageStates[Dx9_State::kStages][Dx9_State::kStageStates];
DWORD Dx9_State::s_samplerStates[Dx9_State::kStages][Dx9_State::kSamplerStates];
// SetDevice stores this pointer without taking a reference, so it must be replaced or cleared
// before the device goes away.
IDirect3DDevice9* Dx9_State::s_pDevice = nullptr;

namespace
{

constexpr DWORD kFloatOne = std::bit_cast<DWORD>(1.0f);

// One table row. The index is the Direct3D enumerant and must be smaller than the array the row is
// expanded into.
struct StateDefault
{
    int index;
    const char* name;
    DWORD value;
};

// Several values differ from the device's own defaults on purpose: blending is on with source alpha and
// inverse source alpha, culling is clockwise, the depth test is less-or-equal, the alpha reference is 2.
constexpr StateDefault kRenderStateTable[] = {
    {7, "ZEnable", 1},
    {8, "FillMode", 3},
    {9, "ShadeMode", 2},
    {14, "ZWriteEnable", 1},
    {15, "AlphaTestEnable", 0},
    {16, "LastPixel", 1},
    {19, "SrcBlend", 5},
    {20, "DestBlend", 6},
    {22, "CullMode", 2},
    {23, "ZFunc", 4},
    {24, "AlphaRef", 2},
    {25, "AlphaFunc", 8},
    {26, "DitherEnable", 0},
    {27, "AlphaBlendEnable", 1},
    {28, "FogEnable", 0},
    {29, "SpecularEnable", 0},
    {34, "FogColor", 0},
    {35, "FogTableMode", 0},
    {36, "FogStart", 0},
    {37, "FogEnd", kFloatOne},
    {38, "FogDensity", 0},
    {48, "RangeFogEnable", 0},
    {52, "StencilEnable", 0},
    {53, "StencilFail", 1},
    {54, "StencilZFail", 1},
    {55, "StencilPass", 1},
    {56, "StencilFunc", 8},
    {57, "StencilRef", 0},
    {58, "StencilMask", 0xFFFFFFFF},
    {59, "StencilWriteMask", 0xFFFFFFFF},
    {60, "TextureFactor", 0xFFFFFFFF},
    {128, "Wrap0", 0},
    {129, "Wrap1", 0},
    {130, "Wrap2", 0},
    {131, "Wrap3", 0},
    {132, "Wrap4", 0},
    {133, "Wrap5", 0},
    {134, "Wrap6", 0},
    {135, "Wrap7", 0},
    {136, "Clipping", 1},
    {137, "Lighting", 1},
    {139, "Ambient", 0},
    {140, "FogVertexMode", 0},
    {141, "ColorVertex", 1},
    {142, "LocalViewer", 1},
    {143, "NormalizeNormals", 0},
    {145, "DiffuseMaterialSource", 1},
    {146, "SpecularMaterialSource", 2},
    {147, "AmbientMaterialSource", 0},
    {148, "EmissiveMaterialSource", 0},
    {151, "VertexBlend", 0},
    {152, "ClipPlaneEnable", 0},
    {154, "PointSize", 0},
    {155, "PointSize_Min", kFloatOne},
    {156, "PointSpriteEnable", 0},
    {157, "PointScaleEnable", 0},
    {158, "PointScale_A", kFloatOne},
    {159, "PointScale_B", 0},
    {160, "PointScale_C", 0},
    {161, "MultiSampleAntialias", 1},
    {162, "MultiSampleMask", 0xFFFFFFFF},
    {163, "PatchedEdgeStyle", 0},
    {165, "DebugMonitorToken", 0},
    {166, "PointSize_Max", 0},
    {167, "IndexedVertexBlendEnable", 0},
    {168, "ColorWriteEnable", 15},
    {170, "TweenFactor", 0},
    {171, "BlendOp", 1},
    {172, "PositionDegree", 3},
    {173, "NormalDegree", 1},
    {174, "ScissorTestEnable", 0},
    {176, "AntialiasedLineEnable", 0},
    {178, "MinTessellationLevel", kFloatOne},
    {179, "MaxTessellationLevel", kFloatOne},
    {180, "AdaptiveTess_X", 0},
    {181, "AdaptiveTess_Y", 0},
    {182, "AdaptiveTess_Z", kFloatOne},
    {183, "AdaptiveTess_W", 0},
    {184, "EnableAdaptiveTessellation", 0},
    {185, "TwoSidedStencilMode", 0},
    {186, "CCW_StencilFail", 1},
    {187, "CCW_StencilZFail", 1},
    {188, "CCW_StencilPass", 1},
    {189, "CCW_StencilFunc", 8},
    {190, "ColorWriteEnable1", 15},
    {191, "ColorWriteEnable2", 15},
    {192, "ColorWriteEnable3", 15},
    {193, "BlendFactor", 0xFFFFFFFF},
    {194, "SRGBWriteEnable", 0},
    {195, "DepthBias", 0},
    {198, "Wrap8", 0},
    {199, "Wrap9", 0},
    {200, "Wrap10", 0},
    {201, "Wrap11", 0},
    {202, "Wrap12", 0},
    {203, "Wrap13", 0},
    {204, "Wrap14", 0},
    {205, "Wrap15", 0},
    {206, "SeparateAlphaBlendEnable", 0},
    {207, "SrcBlendAlpha", 2},
    {208, "DestBlendAlpha", 1},
    {209, "BlendOpAlpha", 1},
};
// Stops the build when a row is lost or added by accident; an intended change to the table must
// change this count too. A wrong index or value goes unnoticed here.
static_assert(std::size(kRenderStateTable) == 102);

// Every stage disabled, arguments texture and current.
constexpr StateDefault kStageStateTable[] = {
    {1, "ColorOp", 1},         {2, "ColorArg1", 2},
    {3, "ColorArg2", 1},       {4, "AlphaOp", 1},
    {5, "AlphaArg1", 2},       {6, "AlphaArg2", 1},
    {7, "BumpEnvMat00", 0},    {8, "BumpEnvMat01", 0},
    {9, "BumpEnvMat10", 0},    {10, "BumpEnvMat11", 0},
    {11, "TexCoordIndex", 0},  {22, "BumpEnvLScale", 0},
    {23, "BumpEnvLOffset", 0}, {24, "TextureTransformFlags", 0},
    {26, "ColorArg0", 1},      {27, "AlphaArg0", 1},
    {28, "ResultArg", 1},      {32, "Constant", 0},
};

// Wrap addressing, point filtering, no mip filter.
constexpr StateDefault kSamplerStateTable[] = {
    {1, "AddressU", 1},    {2, "AddressV", 1},       {3, "AddressW", 1},     {4, "BorderColor", 0},
    {5, "MagFilter", 1},   {6, "MinFilter", 1},      {7, "MipFilter", 0},    {8, "MipMapLodBias", 0},
    {9, "MaxMipLevel", 0}, {10, "MaxAnisotropy", 1}, {11, "SRGBTexture", 0}, {12, "ElementIndex", 0},
    {13, "DMapOffset", 0},
};

// Spreads a table over an array indexed by state number. The row {7, "ZEnable", 1} fills names[7],
// while names[0] to names[6] stay null because no row has those numbers. If two rows shared an
// index, the later one would win.
template <std::size_t N, std::size_t M>
constexpr std::array<const char*, N> NamesOf(const StateDefault (&table)[M])
{
    std::array<const char*, N> names{};
    for (const StateDefault& entry : table)
        names[static_cast<std::size_t>(entry.index)] = entry.name;
    return names;
}

// Same expansion for the values. Gaps become 0, which is also a real default for many states, so a
// reader must consult the name array to tell a listed state from a gap.
template <std::size_t N, std::size_t M>
constexpr std::array<DWORD, N> DefaultsOf(const StateDefault (&table)[M])
{
    std::array<DWORD, N> values{};
    for (const StateDefault& entry : table)
        values[static_cast<std::size_t>(entry.index)] = entry.value;
    return values;
}

// Where ApplyDefaults' results are logged.
constexpr const char* kApplyDefaultsFile = ".\\Kyv\\Dx9_State";

// Logs a refused write and carries on, so one state the device rejects does not keep the later
// ones from being set. The line is a fixed number chosen by the caller and identifies the group of
// writes in the log.
void CheckDefaultWrite(HRESULT hr, int line)
{
    if (hr != D3D_OK)
        CheckHResult(hr, kApplyDefaultsFile, line);
}

} // namespace

// Names and defaults are built from the same table, so a state cannot have a name at one index and
// its value at another.
const std::array<const char*, Dx9_State::kRenderStates> Dx9_State::kRenderStateNames =
    NamesOf<Dx9_State::kRenderStates>(kRenderStateTable);
const std::array<const char*, Dx9_State::kStageStates> Dx9_State::kStageStateNames =
    NamesOf<Dx9_State::kStageStates>(kStageStateTable);
const std::array<const char*, Dx9_State::kSamplerStates> Dx9_State::kSamplerStateNames =
    NamesOf<Dx9_State::kSamplerStates>(kSamplerStateTable);
const std::array<DWORD, Dx9_State::kRenderStates> Dx9_State::kRenderStateDefaults =
    DefaultsOf<Dx9_State::kRenderStates>(kRenderStateTable);
const std::array<DWORD, Dx9_State::kStageStates> Dx9_State::kStageStateDefaults =
    DefaultsOf<Dx9_State::kStageStates>(kStageStateTable);
const std::array<DWORD, Dx9_State::kSamplerStates> Dx9_State::kSamplerStateDefaults =
    DefaultsOf<Dx9_State::kSamplerStates>(kSamplerStateTable);

// Calls the device directly instead of going through the inline setters, so each device write here
// has to be paired by hand with its shadow store. A new write without that store would leave the
// shadow out of step.
void Dx9_State::ApplyDefaults()
{
    IDirect3DDevice9* device = s_pDevice;
    if (!device)
        return;

    for (int state = 0; state < kRenderStates; ++state)
    {
        // The default stored for an unlisted number is only the zero fill, so sending it would
        // write a value that no table row asked for.
        if (!kRenderStateNames[state])
            continue;
        CheckDefaultWrite(
            device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), kRenderStateDefaults[state]), 437);
        // Stored even when the device refused the write, as the inline setters do.
        s_renderStates[state] = kRenderStateDefaults[state];
    }

    // If the capability query fails, the count is 0: every stage is then treated as absent, and
    // only the stage shadows are filled.
    D3DCAPS9 caps{};
    const DWORD deviceStages = device->GetDeviceCaps(&caps) == D3D_OK ? caps.MaxTextureBlendStages : 0;

    // Bounded by the shadow array, so a device with more than 8 stages has only its first 8 set.
    // With 4 device stages, 0 to 3 are written and 4 to 7 get shadow values only.
    for (DWORD stage = 0; stage < static_cast<DWORD>(kStages); ++stage)
    {
        const bool onDevice = stage < deviceStages;
        for (int type = 0; type < kStageStates; ++type)
        {
            if (!kStageStateNames[type])
                continue;
            if (onDevice)
                CheckDefaultWrite(device->SetTextureStageState(stage,
                                                               static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                                               kStageStateDefaults[type]),
                                  453);
            s_stageStates[stage][type] = kStageStateDefaults[type];
        }
        // From here on everything needs a real stage. The sampler shadows of an absent stage
        // therefore keep whatever they held before.
        if (!onDevice)
            continue;

        // The table has just disabled every stage, so stage 0 is switched on afterwards; done
        // before the loop, it would be overwritten. With the table's arguments, colour becomes
        // texture times current, which on stage 0 is the diffuse colour, and alpha comes from the
        // texture alone.
        if (stage == 0)
        {
            CheckDefaultWrite(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), 467);
            s_stageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
            CheckDefaultWrite(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), 471);
            s_stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        }
        // The table can hold only one value for all stages, and it is 0. This replaces it, so that
        // stage 3, for example, reads texture coordinate set 3.
        s_stageStates[stage][D3DTSS_TEXCOORDINDEX] = stage;
        CheckDefaultWrite(device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage), 476);

        // The stage number doubles as the sampler number, so samplers beyond the device's blend
        // stages are not touched.
        for (int type = 0; type < kSamplerStates; ++type)
        {
            if (!kSamplerStateNames[type])
                continue;
            CheckDefaultWrite(device->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type),
                                                      kSamplerStateDefaults[type]),
                              483);
            s_samplerStates[stage][type] = kSamplerStateDefaults[type];
        }
    }
}
