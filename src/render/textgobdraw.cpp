// The renderer's line drawer of the text scene node: a line's glyphs as quads lying in the node's plane.
// Each character stands in its 16-pixel fixed-pitch cell (a hundredth of a unit a pixel, as the node
// measures), the glyph's own left bearing and width inside it, its top at the line's top. The corners go
// through the world (the node's transform, pushed by TextGob::Render), view and projection stacks here
// and are drawn as screen-space vertices with their depth: the text is hidden behind what stands in front
// of it, and its glyph pixels (the alpha test drops the rest of each quad) keep what is drawn later behind
// it from covering it, whichever bucket draws first.
#include "render/textgobdraw.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/fcstring.h"
#include "render/guitext.h"
#include "render/textgob.h"

#include <cmath>
#include <vector>

namespace
{
constexpr float kTextUnitsPerPixel = 0.01f;
[[maybe_unused]] constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// A character is at most this many glyph quads of one draw.
constexpr int32_t kMaxCharacters = 256;

struct TextVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

uint32_t ToArgb(const float* rgba)
{
    auto channel = [](float value) {
        const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return uint32_t(std::lround(clamped * 255.0f));
    };
    return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

// A point of the node's plane on the screen; false behind the eye.
bool Project(const D3DXMATRIX& m, const D3DVIEWPORT9& viewport, float x, float y, float z, TextVertex& out)
{
    const D3DXVECTOR4 in{x, y, z, 1.0f};
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &in, &m);
    if (!(clip.w > 1e-6f))
        return false;
    const float rhw = 1.0f / clip.w;
    out.x = float(viewport.X) + (clip.x * rhw + 1.0f) * 0.5f * float(viewport.Width) - 0.5f;
    out.y = float(viewport.Y) + (1.0f - clip.y * rhw) * 0.5f * float(viewport.Height) - 0.5f;
    out.z = viewport.MinZ + clip.z * rhw * (viewport.MaxZ - viewport.MinZ);
    out.rhw = rhw;
    return true;
}
} // namespace

void DrawTextGobLine(const TextGob& node, const char* text, int32_t n, const Vector& at, const float* colour)
{
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    const TextFont* font = node.GetTextFont();
    const FontHandle* handle = font ? font->GetHandle() : nullptr;
    const D3DXMATRIX* world = D3DRender::GetTopMatrixOf(D3DRender::kMatrixWorld);
    const D3DXMATRIX* view = D3DRender::GetTopMatrixOf(D3DRender::kMatrixView);
    const D3DXMATRIX* projection = D3DRender::GetTopMatrixOf(D3DRender::kMatrixProjection);
    if (!device || !handle || !text || n <= 0 || !world || !view || !projection || !D3DRender::g_State.sceneOpen)
        return;
    CCacheFontManager& fonts = CCacheFontManager::Get();
    CGlyphCache* cache = fonts.GetGlyphCache(handle->GetFontIndex());
    const CFontRecord* record = fonts.GetFontRecord(handle->GetFontIndex());
    if (!cache || !record)
        return;

    // Each byte is one character, as the node counts them.
    n = n < kMaxCharacters ? n : kMaxCharacters;
    uint16_t wide[kMaxCharacters + 1];
    int32_t length = 0;
    for (; length < n && text[length]; ++length)
        wide[length] = static_cast<unsigned char>(text[length]);
    wide[length] = 0;
    QorCriticalSectionCreate(&g_hFontListLock);
    QorCriticalSectionEnter(&g_hFontListLock);
    for (int round = 0; round < 4 && cache->RequestString(wide, record); ++round)
        WaitForGlyphReads();
    QorCriticalSectionLeave(&g_hFontListLock);

    D3DXMATRIX worldView, full;
    D3DXMatrixMultiply(&worldView, world, view);
    D3DXMatrixMultiply(&full, &worldView, projection);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);

    const uint32_t argb = ToArgb(colour);
    const float texW = float(cache->GetTextureWidth()), texH = float(cache->GetTextureHeight());
    const float cellH = float(cache->GetCellHeight());
    std::vector<TextVertex> vertices;
    vertices.reserve(size_t(length) * 6);
    for (int32_t i = 0; i < length; ++i)
    {
        const uint16_t c = wide[i];
        const int fileId = record->GetFontFileId(c);
        const GlyphEntry* glyph = fileId < 0 ? nullptr : cache->FindGlyph({c, uint8_t(fileId)});
        if (c == '\n' || c == ' ' || !glyph || glyph->state != kGlyphReady || glyph->width <= 0)
            continue;
        const float scale = record->GetScale(c) * kTextUnitsPerPixel;
        const float left = at.x + TextFont::Width(i) + float(glyph->left) * scale;
        const float right = left + float(glyph->width) * scale;
        const float top = at.y - (CFontRecord::IsUpperRange(c) ? float(record->m_nUpperOffset) * scale : 0.0f);
        const float bottom = top - cellH * scale;
        TextVertex corner[4];
        if (!Project(full, viewport, left, top, at.z, corner[0]) || !Project(full, viewport, right, top, at.z, corner[1]) ||
            !Project(full, viewport, right, bottom, at.z, corner[2]) ||
            !Project(full, viewport, left, bottom, at.z, corner[3]))
            continue;
        const float uL = float(glyph->cellLeft) / texW, uR = float(glyph->cellLeft + glyph->width) / texW;
        const float vT = float(glyph->cellTop) / texH, vB = (float(glyph->cellTop) + cellH) / texH;
        const float u[4] = {uL, uR, uR, uL}, v[4] = {vT, vT, vB, vB};
        for (int k = 0; k < 4; ++k)
        {
            corner[k].colour = argb;
            corner[k].u = u[k];
            corner[k].v = v[k];
        }
        for (int k : {0, 1, 2, 0, 2, 3})
            vertices.push_back(corner[k]);
    }
    if (vertices.empty())
        return;

    D3DRender::g_State.boundTexture[D3DRender::GetCurrentStage()] = 0;
    BeginTextRenderState(device, true);
    DWORD zWrites = TRUE;
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zWrites);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetTexture(0, cache->GetTexture());
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(TextVertex));
    device->SetRenderState(D3DRS_ZWRITEENABLE, zWrites);
    EndTextRenderState(device);
}
