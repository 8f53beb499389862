/*
 * Turns GUI rectangles into textured quads in a 0..1 space with y upwards, which the viewport of
 * the top clip entry maps to pixels. SetupGuiViewport fills the base entry, BeginLite2D sets the
 * matching projection, and pushes nest further entries whose opacities multiply. A rectangle is
 * then drawn at once or gathered in a batch that shares one texture, tint kind and alpha. Batched
 * positions are fractions of the entry on top when they were added, so the flush has to come
 * before the viewport or the stack top changes.
 */
#include "render/guioverlay.h"

#include <cmath>
#include <cstring>

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "render/d3drender.h"
#include "render/d3drender_gui.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"

namespace
{

// Rectangles in screen pixels, already offset by their parents; `depth` records whether the entry
// draws with the depth test on.
GuiClipEntry s_clipStack[kGuiClipStackSize] = {};
// Parallel to s_clipStack: each entry holds its own factor, and GetGuiOpacity forms the product.
float s_clipOpacity[kGuiClipStackSize] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// Index of the entry in use, not a count: 0 is the base entry, which PopGuiClipRect leaves in
// place.
int16_t s_clipTop = 0;
// A single slot, so each ApplyGuiClipViewport needs its RestoreGuiViewport before the next one
// overwrites it.
D3DVIEWPORT9 s_savedViewport = {0, 0, 0, 0, 0.0f, 1.0f};

// The quad batch: vertices of 5 words (x, y, z, u, v) or, tinted, 6 (x, y, z, colour, u, v).
uint32_t s_batch[kGuiBatchWords];
// Words used in s_batch; 0 means that nothing is pending.
int s_batchWords = 0;
bool s_batchTinted = false;
float s_batchAlpha = 1.0f;
const void* s_batchTexture = nullptr;
IDirect3DBaseTexture9* s_batchDeviceTexture = nullptr;
Material* s_batchMaterial = nullptr;
const void* s_batchOwner = nullptr;

// Expects 0..1: 0.5 gives 128, but the mask wraps instead of clamping, so 2.0 becomes 510 and then
// 254.
int RoundByte(float value)
{
    return int(std::lround(value * 255.0f)) & 0xFF;
}

// White with the alpha truncated, not rounded as in RoundByte: an opacity of 1 and alpha 0.5 give
// 0x7FFFFFFF.
uint32_t UntintedColour(float alpha)
{
    return (uint32_t(int(GetGuiOpacity() * alpha * 255.0f) & 0xFF) << 24) | 0xFFFFFFu;
}

uint32_t RectColour(const GuiRect& rect)
{
    if (!rect.IsTinted())
        return UntintedColour(rect.alpha);
    return (uint32_t(RoundByte(GetGuiOpacity() * rect.alpha)) << 24) | (uint32_t(RoundByte(rect.tint[0])) << 16) |
           (uint32_t(RoundByte(rect.tint[1])) << 8) | uint32_t(RoundByte(rect.tint[2]));
}

// One corner: position in fractions of the clip rectangle (y up) and texture coordinates.
struct Corner
{
    float x, y, u, v;
};

// The rectangle as 4 (or, with mirrored halves, 8) corners in quad order. `rotation` receives the matrix
// that turns the rectangle when its angle is not a multiple of 90 (or it is centred); false when none.
int BuildGeometry(const GuiImage& image, const GuiRect& rect, Corner* out, D3DXMATRIX* rotation, bool* rotated)
{
    const GuiClipEntry& top = s_clipStack[s_clipTop];
    // An entry of zero width or height counts as 1, which keeps the divisions here and in the
    // rotation finite.
    const float topW = top.width ? float(top.width) : 1.0f;
    const float topH = top.height ? float(top.height) : 1.0f;
    // Rectangle pixels are relative to the clip entry: x 50 and width 100 in an entry 200 wide
    // become 0.25 and 0.5.
    const float x = float(rect.x) / topW, y = float(rect.y) / topH;
    const float w = float(rect.width) / topW, h = float(rect.height) / topH;

    // Entry i of a row is the corner that receives texture corner i. Bit 2 of the orientation
    // swaps top and bottom, bit 3 left and right, and both together pick the last row.
    static constexpr int kMirrorOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    int order[4];
    std::memcpy(order, kMirrorOrder[(rect.orientation >> 2) & 3], sizeof(order));
    float angle = rect.angle;
    // One turn is added at most: -90 becomes 270 and takes the quarter-turn path, while -450 stays
    // negative and goes through the matrix.
    if (angle < 0.0f)
        angle += 360.0f;

    *rotated = false;
    // -1 means that a matrix is needed. The comparison is exact and stops at 270, so 360 also
    // takes the matrix path; 0 needs neither branch.
    int turns = -1;
    if (!rect.centred)
        for (int k = 0; k < 4; ++k)
            if (angle == float(k * 90))
                turns = k;
    if (turns > 0)
    {
        // A quarter turn only moves the texture corners round; the rectangle stays where it is.
        int turned[4];
        // For one turn the row 0,1,2,3 becomes 1,2,3,0: the image's top left lands at the bottom
        // left, counter-clockwise like the matrix path.
        for (int i = 0; i < 4; ++i)
            turned[i] = order[(i + turns) % 4];
        std::memcpy(order, turned, sizeof(order));
    }
    else if (turns < 0)
    {
        // The pivot is the middle of the clip entry when centred, otherwise the rectangle's own
        // middle, with y flipped to run upwards.
        const float px = rect.centred ? 0.5f : x + w * 0.5f;
        const float py = rect.centred ? 0.5f : 1.0f - (y + h * 0.5f);
        D3DXMATRIX a, b;
        D3DXMatrixTranslation(rotation, -px, -py, 0.0f);
        // The turn happens in pixels, as fractions would shear in an entry that is not square. In
        // one of 200 by 100, an offset of (0.25, 0) is 50 pixels; turned by 90 degrees it becomes
        // (0, 0.5).
        D3DXMatrixScaling(&a, topW, topH, 1.0f);
        D3DXMatrixMultiply(rotation, rotation, &a);
        D3DXMatrixRotationZ(&a, angle * 3.14159265358979f / 180.0f);
        D3DXMatrixMultiply(rotation, rotation, &a);
        D3DXMatrixScaling(&a, 1.0f / topW, 1.0f / topH, 1.0f);
        D3DXMatrixMultiply(rotation, rotation, &a);
        D3DXMatrixTranslation(&b, px, py, 0.0f);
        D3DXMatrixMultiply(rotation, rotation, &b);
        *rotated = true;
    }

    // Positions of the corners 0..3 (top left, bottom left, bottom right, top right) and the texture
    // corners the order hands them.
    Corner c[4] = {{x, 1.0f - y, 0, 0}, {x, 1.0f - y - h, 0, 0}, {x + w, 1.0f - y - h, 0, 0}, {x + w, 1.0f - y, 0, 0}};
    // v grows upwards like y, so the top corners get texScaleV and the bottom ones 0.
    const float uv[4][2] = {{0.0f, rect.texScaleV}, {0.0f, 0.0f}, {rect.texScaleU, 0.0f},
                            {rect.texScaleU, rect.texScaleV}};
    for (int i = 0; i < 4; ++i)
    {
        c[order[i]].u = uv[i][0];
        c[order[i]].v = uv[i][1];
    }
    // Texels are sampled at their centres: half a texel inwards along the direction the mapping runs.
    float du = 0.5f / float(image.width > 0 ? image.width : 1);
    float dv = 0.5f / float(image.height > 0 ? image.height : 1);
    // The top left corner is compared with both neighbours because after a quarter turn u runs
    // along the vertical edges. Unmirrored with positive scales, du stays positive and dv turns
    // negative, as v falls from the top left downwards.
    if (c[3].u < c[0].u || c[0].u > c[1].u)
        du = -du;
    if (c[3].v < c[0].v || c[0].v > c[1].v)
        dv = -dv;
    for (Corner& corner : c)
    {
        corner.u += du;
        corner.v += dv;
    }
    if (!rect.mirrored)
    {
        std::memcpy(out, c, sizeof(c));
        return 4;
    }
    // Two halves: the left with the texture as mapped, the right with it mirrored left to right.
    const float mid = x + w * 0.5f;
    // Both halves meet at `mid` with the right edge's texture coordinates, so an unturned image
    // runs from 0 to texScaleU and back to 0, apart from the half-texel shift. The seam corners
    // are doubled to keep two separate quads.
    out[0] = c[0];
    out[1] = c[1];
    out[2] = {mid, c[2].y, c[2].u, c[2].v};
    out[3] = {mid, c[3].y, c[3].u, c[3].v};
    out[4] = {mid, c[0].y, c[3].u, c[3].v};
    out[5] = {mid, c[1].y, c[2].u, c[2].v};
    out[6] = {c[2].x, c[2].y, c[1].u, c[1].v};
    out[7] = {c[3].x, c[3].y, c[0].u, c[0].v};
    return 8;
}

// Copies the float's bits into the word buffer and advances the caller's pointer by one word.
void PutWord(uint32_t*& out, float value)
{
    std::memcpy(out++, &value, 4);
}

bool AntiAliasingOn()
{
    return RenderSystem::Get().GetSettings().m_nAntiAliasing != 0;
}

} // namespace

// Call it with the stack at its base: the rectangle goes into entry 0 but the opacity into the
// current top, and only then are they the same entry.
void SetupGuiViewport()
{
    int32_t viewport[4];
    D3DRender::GetViewport(viewport);
    s_clipStack[0] = {int16_t(viewport[0]), int16_t(viewport[1]), int16_t(viewport[2]), int16_t(viewport[3]),
                      0};
    s_clipOpacity[s_clipTop] = 1.0f;

    // The 3D drawing left its last program bound; forgetting it makes the GUI's first bind apply its own.
    VertexProgramManager::Get().ForgetCurrentProgram();
    D3DRender::BindVertexProgram(0);
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->SetVertexShader(nullptr);
}

// Only the projection is pushed; the view and world matrices are overwritten with identity. Pair
// it with EndLite2D, which pops the projection.
void BeginLite2D()
{
    SetRenderState(D3DRS_LIGHTING, FALSE);
    SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::SetOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);

    D3DRender::SetMatrixMode(D3DRender::kMatrixView);
    D3DRender::LoadIdentity();
    D3DRender::ApplyMatrixMode(D3DRender::kMatrixView);
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::LoadIdentity();
    D3DRender::ApplyMatrixMode(D3DRender::kMatrixWorld);

    SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::SetBlendFunc(D3DRender::kBlendSrcAlpha, D3DRender::kBlendInvSrcAlpha);
}

// Lighting and the depth test are switched on whatever they were before BeginLite2D, and alpha
// blending stays enabled.
void EndLite2D()
{
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

int GetGuiClipTop()
{
    return s_clipTop;
}

// Checks the index against the stack size, not the top, so an entry above the top returns whatever
// was last stored there.
const GuiClipEntry* GetGuiClipEntry(int index)
{
    return index >= 0 && index < kGuiClipStackSize ? &s_clipStack[index] : nullptr;
}

// Factors of 1, 0.5 and 0.5 from the base to the top give 0.25.
float GetGuiOpacity()
{
    float opacity = 1.0f;
    for (int i = 0; i <= s_clipTop; ++i)
        opacity *= s_clipOpacity[i];
    return opacity;
}

// Returns 1 when an entry was pushed and 0 when refused; pop only after a 1. Position and size
// come in GUI units and are scaled to pixels: x 101 at a scale of 1.5 inside a parent at 30 gives
// 151 + 30 = 181. The rectangle is not cut to its parent.
int PushGuiClipRect(int x, int y, int width, int height, const float* tint, bool clearDepth, float alpha)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (s_clipTop + 1 >= kGuiClipStackSize)
    {
        // Deeper nesting than the stack holds: refused, so the caller's matching pop is skipped too.
        QOR_WARNING("PushGuiClipRect: the GUI clip stack is full");
        return 0;
    }
    const GuiClipEntry& parent = s_clipStack[s_clipTop];
    GuiClipEntry entry;
    entry.x = int16_t(int(float(x) * ScreenScaleX) + parent.x);
    entry.y = int16_t(int(float(y) * ScreenScaleY) + parent.y);
    entry.width = int16_t(float(width) * ScreenScaleX);
    entry.height = int16_t(float(height) * ScreenScaleY);
    entry.depth = clearDepth ? 1 : 0;
    ++s_clipTop;
    s_clipStack[s_clipTop] = entry;
    s_clipOpacity[s_clipTop] = alpha;

    // A tint of -1 in all three channels means no fill, the same as a null pointer.
    if (tint && !(tint[0] == -1.0f && tint[1] == -1.0f && tint[2] == -1.0f))
    {
        const D3DRender::GuiPlainVertex quad[4] = {
            {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
            {0.0f, 1.0f, 0.0f, 0.0f, 0.0f}};
        // The fill takes this entry's own alpha, not the product from GetGuiOpacity.
        const uint32_t colour = (uint32_t(RoundByte(alpha)) << 24) | (uint32_t(RoundByte(tint[0])) << 16) |
                                (uint32_t(RoundByte(tint[1])) << 8) | uint32_t(RoundByte(tint[2]));
        D3DRender::DrawGuiElement(false, quad, 4, nullptr, nullptr, colour, nullptr);
    }
    if (clearDepth)
    {
        if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
            CheckHResult(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), "vrddxcore",
                         __LINE__);
        SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    return 1;
}

// The depth test follows the entry that becomes the top again, so leaving a depth-cleared entry
// for a flat one switches it off.
void PopGuiClipRect()
{
    if (s_clipTop > 0)
        --s_clipTop;
    SetRenderState(D3DRS_ZENABLE, s_clipStack[s_clipTop].depth ? D3DZB_TRUE : D3DZB_FALSE);
}

// False means that the entry lies wholly off screen and no viewport was saved or set, so the
// caller skips both the drawing and the restore.
bool ApplyGuiClipViewport()
{
    const GuiClipEntry& top = s_clipStack[s_clipTop];
    if (top.x > ScreenWidth || top.y > ScreenHeight || top.x + top.width < 0 || top.y + top.height < 0)
        return false;
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->GetViewport(&s_savedViewport);
    SetGuiViewportRect(top.x, top.y, top.width, top.height);
    return true;
}

// Goes through the clamping setter again, which also resets the view matrix and sets the depth
// range to 0..1.
void RestoreGuiViewport()
{
    SetGuiViewportRect(int(s_savedViewport.X), int(s_savedViewport.Y), int(s_savedViewport.Width),
                       int(s_savedViewport.Height));
}

void SetGuiViewportRect(int x, int y, int width, int height)
{
    if (x < 0)
    {
        // What hangs over the left edge is cut off, not shifted: x -20 with width 100 becomes x 0
        // with width 80.
        width += x;
        x = 0;
    }
    else if (x + width >= ScreenWidth)
        width = ScreenWidth - x;
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    else if (y + height >= ScreenHeight)
        height = ScreenHeight - y;
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        // A rectangle cut to less than nothing gets size 0, as a negative value would turn huge in
        // the unsigned DWORD.
        const D3DVIEWPORT9 viewport = {DWORD(x), DWORD(y), DWORD(width > 0 ? width : 0), DWORD(height > 0 ? height : 0),
                                       0.0f, 1.0f};
        device->SetViewport(&viewport);
    }
    const int mode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(D3DRender::kMatrixView);
    D3DRender::LoadIdentity();
    D3DRender::SetMatrixMode(mode);
}

// The same render states as BeginLite2D, without touching the matrices.
void Begin2DBlend()
{
    SetRenderState(D3DRS_LIGHTING, FALSE);
    SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DRender::SetBlendFunc(D3DRender::kBlendSrcAlpha, D3DRender::kBlendInvSrcAlpha);
}

// Each value is truncated to pixels on its own: 101 at a scale of 1.25 gives 126.
void GuiRect::SetRect(int newX, int newY, int newWidth, int newHeight)
{
    x = int32_t(float(newX) * ScreenScaleX);
    y = int32_t(float(newY) * ScreenScaleY);
    width = int32_t(float(newWidth) * ScreenScaleX);
    height = int32_t(float(newHeight) * ScreenScaleY);
}

void GuiRect::SetTexScale(float u, float v)
{
    texScaleU = u;
    texScaleV = v;
}

void GuiRect::SetOrientation(uint8_t flags, float angleDegrees, bool centredPivot)
{
    orientation = flags;
    angle = angleDegrees;
    centred = centredPivot ? 1 : 0;
}

// A null `rgb` stores -1 in each channel, the marker for no tint.
void GuiRect::SetColour(const float* rgb, float newAlpha)
{
    for (int i = 0; i < 3; ++i)
        tint[i] = rgb ? rgb[i] : -1.0f;
    alpha = newAlpha;
}

// Draws at once and leaves the batch alone, so rectangles still pending there are drawn after this
// one.
void DrawGuiRect(const GuiImage& image, const GuiRect& rect)
{
    Corner corners[8];
    D3DXMATRIX rotation;
    bool rotated = false;
    const int count = BuildGeometry(image, rect, corners, &rotation, &rotated);
    if (rotated)
    {
        // The caller's matrix mode is put back after the push and again after the pop, so only the
        // world matrix changes, and only for this quad.
        const int mode = D3DRender::GetMatrixMode();
        D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
        D3DRender::PushMatrix();
        D3DRender::LoadMatrix(&rotation);
        D3DRender::SetMatrixMode(mode);
    }
    D3DRender::GuiPlainVertex vertices[8];
    for (int i = 0; i < count; ++i)
        vertices[i] = {corners[i].x, corners[i].y, 0.0f, corners[i].u, corners[i].v};
    const bool antiAliased = AntiAliasingOn();
    if (antiAliased)
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    // A device texture takes precedence; the material is passed only without one.
    D3DRender::DrawGuiElement(false, vertices, count, image.deviceTexture ? nullptr : image.material, nullptr,
                              RectColour(rect), image.deviceTexture);
    if (antiAliased)
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    if (rotated)
    {
        const int mode = D3DRender::GetMatrixMode();
        D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
        D3DRender::PopMatrix();
        D3DRender::SetMatrixMode(mode);
    }
}

void AddGuiRectToBatch(const GuiImage& image, const GuiRect& rect)
{
    const bool tinted = rect.IsTinted();
    const int needed = (rect.mirrored ? 8 : 4) * (tinted ? 6 : 5);
    const void* batchTexture = image.batchTexture ? image.batchTexture : image.deviceTexture;
    // The pending quads share one draw call, so a change of texture, tint kind or alpha ends the
    // batch. A plain rectangle needs 20 words, a tinted one 24, a mirrored one twice that.
    if (batchTexture != s_batchTexture || tinted != s_batchTinted || rect.alpha != s_batchAlpha ||
        s_batchWords + needed >= kGuiBatchWords)
        FlushGuiQuads(s_batchAlpha);
    // Stored only after the flush above, which still has to draw with the previous values.
    s_batchTexture = batchTexture;
    s_batchDeviceTexture = image.deviceTexture;
    s_batchMaterial = image.material;
    s_batchOwner = image.owner;
    s_batchTinted = tinted;
    s_batchAlpha = rect.alpha;

    Corner corners[8];
    D3DXMATRIX rotation;
    bool rotated = false;
    const int count = BuildGeometry(image, rect, corners, &rotation, &rotated);
    // The batch draws with whatever world matrix holds at the flush, so a turn is applied here.
    if (rotated)
        for (int i = 0; i < count; ++i)
        {
            // Both coordinates are copied first, because the second line needs the x from before
            // the turn.
            const float x = corners[i].x, y = corners[i].y;
            corners[i].x = x * rotation._11 + y * rotation._21 + rotation._41;
            corners[i].y = x * rotation._12 + y * rotation._22 + rotation._42;
        }
    // A tinted vertex fixes the opacity now; an untinted batch takes it at the flush.
    const uint32_t colour = RectColour(rect);
    uint32_t* out = s_batch + s_batchWords;
    for (int i = 0; i < count; ++i)
    {
        PutWord(out, corners[i].x);
        PutWord(out, corners[i].y);
        PutWord(out, 0.0f);
        if (tinted)
            *out++ = colour;
        PutWord(out, corners[i].u);
        PutWord(out, corners[i].v);
    }
    s_batchWords += needed;
}

// `alpha` counts only for an untinted batch, as tinted vertices carry their own. An empty batch
// returns before any drawing, and the texture and tint kind stay remembered afterwards.
void FlushGuiQuads(float alpha)
{
    if (s_batchWords == 0)
        return;
    ProcessPendingTextures();
    Material* material = s_batchDeviceTexture ? nullptr : s_batchMaterial;
    if (s_batchTinted)
        D3DRender::DrawGuiElement(true, s_batch, s_batchWords / 6, material, nullptr, 0, s_batchDeviceTexture);
    else
        D3DRender::DrawGuiElement(false, s_batch, s_batchWords / 5, material, nullptr, UntintedColour(alpha),
                                  s_batchDeviceTexture);
    s_batchWords = 0;
}

// Call it while the owner's texture and material still exist, since pending quads are drawn with
// them here. The owner is compared with that of the last rectangle added; null is ignored.
void ForgetGuiBatchOwner(const void* owner)
{
    if (!owner || owner != s_batchOwner)
        return;
    FlushGuiQuads(s_batchAlpha);
    s_batchOwner = nullptr;
    s_batchTexture = nullptr;
    s_batchDeviceTexture = nullptr;
    s_batchMaterial = nullptr;
}

int GetGuiBatchWords()
{
    return s_batchWords;
}

bool IsGuiBatchTinted()
{
    return s_batchTinted;
}

// The alpha of the last rectangle added, which a flush does not reset.
float GetGuiBatchAlpha()
{
    return s_batchAlpha;
}
