/*
 * Draws a text as textured quads in two passes over its characters. The first pass only checks
 * that the glyphs are ready and requests the missing ones; the second writes four vertices per
 * glyph into a shared dynamic vertex buffer, which one indexed call then draws. The draw is
 * bracketed by BeginTextRenderState and EndTextRenderState, which share a single set of saved
 * states. The buffer is made on first use and given up through a device-object hook, so it does
 * not block a device reset.
 */
#include "render/fcstring.h"

#include <cstring>

#include "base/d3dlog.h"
#include "platform/d3d9/d3d9.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "render/vertexprogrammanager.h"

namespace
{

constexpr const char* kFcStringLogSource = "fcstring";
constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kTextVertexBytes = 28;

// The field order is the one Direct3D prescribes for kTextFvf: position with rhw, diffuse colour,
// then one texture coordinate pair. That is 16 + 4 + 8 = 28 bytes, the stride given to the stream.
struct TextVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TextVertex) == kTextVertexBytes);

IDirect3DVertexBuffer9* g_textBuffer = nullptr;

// g_savedStates runs parallel to this list, entry for entry. Shaders, vertex format and textures
// are not in it, so they are not restored after a text.
constexpr D3DRENDERSTATETYPE kSavedStates[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,
                                               D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF,  D3DRS_ALPHAFUNC,
                                               D3DRS_FILLMODE,         D3DRS_CULLMODE,  D3DRS_ZENABLE,
                                               D3DRS_STENCILENABLE,    D3DRS_LIGHTING};
DWORD g_savedStates[std::size(kSavedStates)] = {};

// The function-local static makes the registration happen once, however often the buffer is
// released and made again. The buffer lives in the default pool, which must be empty before a
// device reset.
void RegisterRelease()
{
    static const bool s_registered = (D3DRender::RegisterDeviceObjectHooks(ReleaseTextVertexBuffer, nullptr), true);
    (void)s_registered;
}

} // namespace

// There is one set of saved values and no stack: a second saving call before EndTextRenderState
// overwrites the first. With save false, a later EndTextRenderState puts back whatever was saved
// last.
void BeginTextRenderState(IDirect3DDevice9* device, bool save)
{
    if (!device)
        return;
    if (save)
        for (size_t i = 0; i < std::size(kSavedStates); ++i)
        {
            // Cull mode is read from the Dx9_State table and written through the global
            // SetRenderState, both here and on restore. The other states go straight to the
            // device, so they have to be put back before code relying on recorded states runs.
            if (kSavedStates[i] == D3DRS_CULLMODE)
                g_savedStates[i] = Dx9_State::s_renderStates[D3DRS_CULLMODE];
            else
                device->GetRenderState(kSavedStates[i], &g_savedStates[i]);
        }
    device->SetPixelShader(nullptr);
    // Pre-transformed vertices need the fixed-function path: no vertex program, and the next bind of one
    // must apply it again.
    device->SetVertexShader(nullptr);
    VertexProgramManager::Get().ForgetCurrentProgram();
    device->SetFVF(kTextFvf);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // With the greater-or-equal test, pixels whose alpha is below 8 of 255 are dropped before
    // blending.
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void EndTextRenderState(IDirect3DDevice9* device)
{
    if (!device)
        return;
    device->SetPixelShader(nullptr);
    for (size_t i = 0; i < std::size(kSavedStates); ++i)
    {
        if (kSavedStates[i] == D3DRS_CULLMODE)
            ::SetRenderState(D3DRS_CULLMODE, g_savedStates[i]);
        else
            device->SetRenderState(kSavedStates[i], g_savedStates[i]);
    }
}

void ReleaseTextVertexBuffer()
{
    if (g_textBuffer)
        g_textBuffer->Release();
    g_textBuffer = nullptr;
}

void DrawFontString(IDirect3DDevice9* device, CGlyphCache* cache, const CFontRecord* record, const uint16_t* text,
                    uint32_t colour, float x, float y, float scaleX, float scaleY)
{
    // A font without a record has no glyph sets: it draws nothing.
    if (!cache || !record || !text || !text[0])
        return;
    // The loop does not stop at the first missing glyph, so one call requests the missing ones
    // together. A line feed must be ready too but does not count as drawable, so a text of line
    // feeds alone ends here.
    bool ready = true;
    int drawable = 0;
    for (const uint16_t* p = text; *p; ++p)
    {
        const int fileId = record->GetFontFileId(*p);
        if (fileId < 0)
            continue;
        const GlyphKey key{*p, uint8_t(fileId)};
        const GlyphEntry* glyph = cache->FindGlyph(key);
        if (!glyph)
        {
            cache->RequestGlyph(key);
            ready = false;
        }
        else if (glyph->state != kGlyphReady)
            ready = false;
        else if (*p != '\n')
            ++drawable;
    }
    if (!ready || drawable == 0 || !device || !D3DRender::g_State.sceneOpen)
        return;

    D3DRender::EnsureQuadIndexBuffer(kTextVertexLimit / 4);
    if (!g_textBuffer)
    {
        RegisterRelease();
        if (CheckHResult(device->CreateVertexBuffer(kTextVertexLimit * kTextVertexBytes,
                                                    D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTextFvf,
                                                    D3DPOOL_DEFAULT, &g_textBuffer, nullptr),
                         kFcStringLogSource, 1727))
        {
            g_textBuffer = nullptr;
            return;
        }
    }
    void* data = nullptr;
    // Discarding gives fresh memory when the device still reads the previous text's vertices, so
    // rewriting from the start neither waits nor disturbs that draw.
    if (CheckHResult(g_textBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), kFcStringLogSource, 1732) || !data)
        return;
    auto* out = static_cast<TextVertex*>(data);

    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels: x = 10 starts the pen at 9.5.
    float penX = x - 0.5f, penY = y - 0.5f;
    D3DRender::g_State.boundTexture[D3DRender::GetCurrentStage()] = 0;
    BeginTextRenderState(device, true);
    device->SetTexture(0, cache->GetTexture());

    const float texW = float(cache->GetTextureWidth()), texH = float(cache->GetTextureHeight());
    const float cellH = float(cache->GetCellHeight());
    int written = 0;
    // Vertices are added four at a time and 1024 is a multiple of four, so the limit is met
    // exactly after 256 glyphs and the rest of the text is cut off.
    for (const uint16_t* p = text; *p && written < kTextVertexLimit; ++p)
    {
        const float f = record->GetScale(*p);
        // Metrics are meant for a 640x480 screen: at 1280 pixels wide, with both other factors 1,
        // sx is 2.
        const float sx = float(ScreenWidth) / 640.0f * f * scaleX;
        const float sy = float(ScreenHeight) / 480.0f * f * scaleY;
        const int fileId = record->GetFontFileId(*p);
        const GlyphEntry* glyph = fileId < 0 ? nullptr : cache->FindGlyph({*p, uint8_t(fileId)});
        if (!glyph || glyph->state != kGlyphReady)
        {
            // Taken over since the first pass: nothing of the text is drawn.
            g_textBuffer->Unlock();
            EndTextRenderState(device);
            return;
        }
        if (*p == '\n')
            continue;
        // A glyph moves the pen by left + width + advance in total. With left 1, width 8, advance
        // 1 and sx 2, the quad spans pen + 2 to pen + 18 and the next glyph starts from pen + 20.
        penX += float(glyph->left) * sx;
        const float left = penX, right = penX + float(glyph->width) * sx;
        const float uL = float(glyph->cellLeft) / texW, uR = float(glyph->cellLeft + glyph->width) / texW;
        const float vT = float(glyph->cellTop) / texH, vB = (float(glyph->cellTop) + cellH) / texH;
        const float top = penY + (CFontRecord::IsUpperRange(*p) ? float(record->m_nUpperOffset) * sy : 0.0f);
        const float bottom = top + cellH * sy;
        out[written++] = {left, top, 0.0f, 1.0f, colour, uL, vT};
        out[written++] = {right, top, 0.0f, 1.0f, colour, uR, vT};
        out[written++] = {right, bottom, 0.0f, 1.0f, colour, uR, vB};
        out[written++] = {left, bottom, 0.0f, 1.0f, colour, uL, vB};
        const uint16_t next = p[1];
        if (next)
        {
            const int nextId = record->GetFontFileId(next);
            const GlyphEntry* following = nextId < 0 ? nullptr : cache->FindGlyph({next, uint8_t(nextId)});
            if (following && following->state == kGlyphReady)
                penX += float(glyph->width + glyph->advance) * sx;
        }
    }
    g_textBuffer->Unlock();
    ::SetStreamSource(0, g_textBuffer, 0, kTextVertexBytes);
    // Each glyph gives four vertices and two triangles, hence half as many triangles as vertices:
    // 3 glyphs are 12 vertices and 6 triangles.
    CheckHResult(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(written), 0, UINT(written / 2)),
                 kFcStringLogSource, 1916);
    EndTextRenderState(device);
}
