// The mesh render paths: one shading recipe per material render path id, each binding its vertex program
// (rigid, or the skinned twin for a skin the graphics card deforms), loading the vertex and pixel constants
// that program and its pixel shader read, setting up the draw state by code, drawing the mesh and undoing
// the set-up.
//
// The constant registers each path writes are the contract with the GLSL programs of the same names
// (platform/d3d9/gl): a path and its programs change together. The paths run inside a scene's draw and
// read the current scene (lights, fog, ambient) and camera; the words below are shared with the scene's
// skin drawing, which reads which kind of program the last path bound.
#pragma once

#include <cstdint>

class MeshPart;
class ITexture;

// Words and switches the mesh paths share with the scene engine.
struct MeshRenderWords
{
    // The id of the path being drawn (0 for the fixed-function paths).
    int32_t pathWord = 0;
    // 0 fixed function, 1 rigid program, 2 skinned program.
    int32_t programKind = 0;
    // The dynamic-light switch: off, gobs have no nearest dynamic light.
    bool dynamicLights = true;
    // The scene's mip LOD bias, as float bits for SetMipLodBias.
    uint32_t mipLodBiasBits = 0;
    // The normal sign lit programs receive in register 13's w (-1 while back faces draw).
    float normalSign = 1.0f;
};
MeshRenderWords& GetMeshRenderWords();

// Saves the dynamic-light switch, clears it and restores it at the end of the scope.
class DynamicLightsOff
{
public:
    DynamicLightsOff() : m_saved(GetMeshRenderWords().dynamicLights) { GetMeshRenderWords().dynamicLights = false; }
    ~DynamicLightsOff() { GetMeshRenderWords().dynamicLights = m_saved; }
    DynamicLightsOff(const DynamicLightsOff&) = delete;
    DynamicLightsOff& operator=(const DynamicLightsOff&) = delete;

private:
    bool m_saved;
};

// The plain mesh draw every path ends in: the part's PushPrimitives.
void DrawMeshPart(MeshPart* part);

// The environment texture matrix for a cube texture on `stage` (camera-relative reflection); nothing for
// other textures or without cube texture support.
void PushEnvironmentMatrix(ITexture* texture, int stage);
void PopEnvironmentMatrix(ITexture* texture, int stage);

// Pixel-shader register 0 := (r, g, b, a).
void SetPixelColourConstant(float r, float g, float b, float a);

// The paths. The flag of RenderEnvironmentMapped selects draw state 9 over 8.
void RenderLightMapped(MeshPart* part);
void RenderFabric(MeshPart* part);
void RenderFresnel(MeshPart* part);
void RenderGlazeEnv(MeshPart* part);
void RenderGlaze(MeshPart* part);
void RenderLightMapGlazeEnv(MeshPart* part);
void RenderLightMapGlaze(MeshPart* part);
void RenderBumpedDecal(MeshPart* part);
void RenderBumpedIrradiance(MeshPart* part);
void RenderFlatRimLight(MeshPart* part);
void RenderFlatRimLightTintMask(MeshPart* part);
void RenderIrradianceSphere(MeshPart* part);
void RenderLightMapIrradianceSphere(MeshPart* part);
void RenderEnvironmentMapped(MeshPart* part, bool flag);
void RenderFlatNonTextured(MeshPart* part);
void RenderOverlay(MeshPart* part);
void RenderFlatDecal(MeshPart* part);
// The glaze decals (ids 12 and 13): the environment pass, then the decal over it without depth or stencil
// writes, with the vertex-program path on around both.
void RenderGlazeDecalPasses(MeshPart* part, void (*first)(MeshPart*), void (*second)(MeshPart*));
// Path 15: the light-mapped fabric, lit by the first light of the scene that affects rooms.
void RenderFabricLit(MeshPart* part);
