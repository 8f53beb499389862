// D3DRender's GUI element draw and its debug shapes.
//
// DrawGuiElement is the one draw through which the 2D overlay (guioverlay.h) puts GUI quads on the screen:
// quads come in fractions of the current clip rectangle, the current world matrix is applied to them on the
// CPU (so rotated and mirrored rectangles share one draw), they are mapped into the device viewport, clipped
// by a scissor rectangle and drawn from one of the two GUI dynamic vertex buffers. DrawSphere and
// DrawCylinder draw flat-coloured debug shapes from small pooled meshes built on first use.
//
// All three leave the matrix stacks, the fill and cull modes and the scissor test as they found them.
#pragma once

#include <cstdint>

class IDirect3DBaseTexture9;
class ITexture;
class Material;

namespace D3DRender
{

// A GUI vertex with a colour (24 bytes) and without (20 bytes); input runs of quads a, b, c, d.
struct GuiColourVertex
{
    float x, y, z;
    uint32_t colour; // A8R8G8B8
    float u, v;
};
struct GuiPlainVertex
{
    float x, y, z;
    float u, v;
};

// The GUI tiling switch: while set, a power-of-two texture draws with wrap addressing. The border drawing
// sets it before each fill and it keeps its value between draws.
void SetGuiTiling(bool on);
bool GetGuiTiling();

// Draws count / 4 quads (count a multiple of 4, at most 2048) of coloured or plain vertices. Stage 0 gets
// the device texture when given, else the texture, else the material's base texture, else nothing.
// `colour` (A8R8G8B8) tints plain vertices.
void DrawGuiElement(bool coloured, const void* vertices, int count, Material* material, ITexture* texture,
                    uint32_t colour, IDirect3DBaseTexture9* deviceTexture);

// Fill codes: sphere 0 points, 1 wireframe, 2 solid; cylinder 1 wireframe, anything else solid.
void DrawSphere(float radius, const float centre[3], const float colour[3], int fill);
// An open six-sided tube of the radius from one point to the other.
void DrawCylinder(float radius, const float from[3], const float to[3], const float colour[3], int fill);
// The buffer pool was destroyed: the debug meshes are built again on their next draw.
void ForgetDebugShapes();

} // namespace D3DRender
