// D3DRender shaders: the table of the engine's 56 pixel shaders and the table of vertex-program device
// objects that the vertex program manager fills and binds.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace D3DRender
{

// Pixel shader slots, in table order. The per-draw set-ups, the frame-buffer effects and the colour-ramp
// pass select a shader by slot; the plain draw paths draw with none.
enum PixelShaderId : int
{
    kPSPassv0,
    kPSPassv1,
    kPSPasst0,
    kPSPasst1,
    kPSPasst2,
    kPSPasst3,
    kPSPass0coord,
    kPSPass1coord,
    kPSPass2coord,
    kPSPass3coord,
    kPSDecal,
    kPSTintedDecal,
    kPSTintedDecalAlphaTex,
    kPSDecalRimLightTintMask,
    kPSDecalAlpha4,
    kPSDecal4,
    kPSDecal3,
    kPSFog,
    kPSEnv,
    kPSBumpedDecal,
    kPSBumpedIrradiance,
    kPSBumpedDecalOnly,
    kPSIrradianceSphereMap,
    kPSIrradianceVertexAlpha,
    kPSIrradianceSphereMapLight,
    kPSIrradianceSphereMapColor,
    kPSGlazeDecalRimLight,
    kPSGlazeLightmapDecal,
    kPSGlazeColorDecal,
    kPSLightMap,
    kPSDecalColor,
    kPSDecalRimLight,
    kPSLightMapOnly,
    kPSColorOnly,
    kPSBumpyShiny,
    kPSBumpShinyUnlit,
    kPSBumpyShinyOcean,
    kPSPerPixelFlare,
    kPSFilmNoise,
    kPSAccumulation,
    kPSShockDistortion,
    kPSSaturation,
    kPSSingleSaturation,
    kPSOverbrighten,
    kPSBlur,
    kPSOverlayLM,
    kPSOverlayColor,
    kPSRimLight,
    kPSFabric,
    kPSFabricLight,
    kPSFabricColor,
    kPSFresnelLight,
    kPSFresnelColor,
    kPSFullScreenShadow,
    kPSDepthOfFieldShader64,
    kPSDepthOfFieldShader256,
    kPixelShaderCount
};

// The shader's file name without folder and extension: the primary file, or the shader 1.x fallback
// (which differs, by the suffix "1_1", for six shaders only).
const char* PixelShaderFileName(int id, bool fallback);
// Reads a whole compiled-program file ("shaderpc\\name.pso" or ".vso"). False when it cannot be opened or
// is not a plausible program file.
bool ReadShaderFile(const std::string& windowsPath, std::vector<unsigned char>& bytes);

// Loads every pixel shader from "shaderpc\<name>.pso" (the fallback files when the engine device has no
// pixel shader 2.0 or "Render"/"ForceShader1" is set) on the engine device. A file that cannot be opened
// or that the device refuses leaves its slot null, with a line on the debugger output. Returns 1.
// Runs after each device creation and reset.
int LoadPixelShaders();
// Releases every loaded pixel shader and clears its slot (before a reset or a device change).
void ReleasePixelShaders();
// The shader of a slot; null when it is not loaded or the id is out of range.
IDirect3DPixelShader9* GetPixelShader(int id);
// Direct SetPixelShader of a slot's shader (none for a null slot).
void SetPixelShaderById(int id);

// ---------------------------------------------------------------------------------------------------------
// Vertex program table: slots of {vertex declaration, vertex shader}; index 0 means no vertex program.

// Empties the table (releasing every slot) and appends 16 empty entries (the renderer's initialisation).
void ResetVertexProgramTable();
// Empties the table, releasing every slot (a device change and shutdown).
void ClearVertexProgramTable();
int GetVertexProgramTableCount();
// Takes a slot for a new program: the first empty entry from index 1 up, else a new one at the end.
int AllocVertexProgramSlot();
// Releases the slot's objects, then makes the declaration from the elements and the shader for the
// program `name` (its file bytes may be null). False when either creation fails; the slot keeps what
// was made.
bool CreateVertexProgramObjects(int index, const char* name, const void* bytes, UINT size,
                                const D3DVERTEXELEMENT9* elements);
// True when the index is below the table's count and its entry is taken.
bool IsVertexProgramSlot(int index);
// 0: no vertex program (nothing sent to the device). Otherwise the slot's declaration (when it has one)
// and shader are set and a vertex program counts as active. An index that names no slot acts as 0.
void BindVertexProgram(int index);
// Sets a declaration of the same program that reads its inputs from another vertex layout (elements ending
// with D3DDECL_END): a mesh whose packed streams place them elsewhere than the program's own declaration.
// Made on first use and kept with the slot, which releases it with its own objects.
void SetVertexProgramLayout(int index, const D3DVERTEXELEMENT9* elements);
// True while a vertex program other than index 0 is bound.
bool IsVertexProgramActive();
// For a device without engine vertex programs: sets a declaration of the elements (ending with D3DDECL_END)
// with no vertex shader, so the next pooled draw goes through the device's fixed-function pipeline reading
// the streams where the elements say. Declarations are made on first use and kept until
// ReleaseFixedFunctionLayouts (also run by ClearVertexProgramTable and the device objects' release).
void SetFixedFunctionLayout(const D3DVERTEXELEMENT9* elements);
// True once after SetFixedFunctionLayout set a declaration, and not after a program bind since: the
// pooled draw asks it, so a fixed-function draw only ever reads a layout made for it.
bool TakeFixedFunctionLayout();
void ReleaseFixedFunctionLayouts();
// Releases and removes each named slot (indices that name none are skipped).
void FreeVertexPrograms(int count, const int* indices);

} // namespace D3DRender
