/*
 * Draws borders, images and texts through the GUI backend and keeps their texture and text handles
 * in step with property records. The records are filled from layout structs or by setters; a new
 * image name reloads that one texture, while a new text or font rebuilds the text handle. Each
 * Draw first runs the drawable's scheduler, then takes either the drawable's own alpha or the
 * shared pulse. The pulse is read from clocks that drawing never moves, so drawables drawn in the
 * same frame pulse in step.
 */
#include "gui/guidrawable.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "base/vectormath.h"

#include <algorithm>
#include <cmath>

namespace
{
float s_fDrawablePulseTime = 0.0f;
float s_fControlPulseTime = 0.0f;

// A triangle wave between `low` and 1.0 with a period of 1.5 s, starting at 1.0.
float Pulse(float time, float low)
{
    // With low at 0.4, a phase of 0.375 gives 0.7, 0.75 gives the minimum 0.4, and 1.125 gives 0.7
    // again.
    const float phase = std::fmod(time, 1.5f);
    const float fraction = phase < 0.75f ? phase / 0.75f : (1.5f - phase) / 0.75f;
    return 1.0f - fraction * (1.0f - low);
}

int32_t RoundHalfUp(float v)
{
    // The floor makes halves go up for negative values too: 2.5 becomes 3 and -0.5 becomes 0,
    // where a plain cast after adding 0.5 would go wrong below that.
    return int32_t(std::floor(v + 0.5f));
}
} // namespace

void AdvanceGuiPulseClocks(float frameTime)
{
    // Wrapping at the wave's period leaves its shape unchanged and keeps the clock small, so short
    // frame times are not lost to float rounding in a long session.
    s_fDrawablePulseTime = std::fmod(s_fDrawablePulseTime + frameTime, 1.5f);
    s_fControlPulseTime = std::fmod(s_fControlPulseTime + frameTime, 1.5f);
}

float GetGuiDrawablePulse()
{
    return Pulse(s_fDrawablePulseTime, 0.4f);
}

float GetGuiControlPulse()
{
    return Pulse(s_fControlPulseTime, 0.2f);
}

void ResetGuiPulseClocks()
{
    s_fDrawablePulseTime = 0.0f;
    s_fControlPulseTime = 0.0f;
}

bool ReadGuiRect(const CResGFF& gff, const CResStruct* parent, CGuiRect& out)
{
    CResStruct s;
    // Without an EXTENT struct the caller's rectangle stays untouched; with one, all four values
    // are overwritten.
    if (!gff.GetStructField(&s, parent, "EXTENT"))
        return false;
    out.left = gff.ReadFieldInt(&s, "LEFT", nullptr, 0);
    out.top = gff.ReadFieldInt(&s, "TOP", nullptr, 0);
    out.width = gff.ReadFieldInt(&s, "WIDTH", nullptr, 0);
    out.height = gff.ReadFieldInt(&s, "HEIGHT", nullptr, 0);
    return true;
}

CGuiColour ReadGuiColour(const CResGFF& gff, const CResStruct* s, const CGuiColour& def)
{
    const Vector v = gff.ReadFieldVector(s, "COLOR", nullptr, Vector{def.r, def.g, def.b});
    return CGuiColour{v.x, v.y, v.z};
}

void DrawHilitFrame(bool hilit, CGuiBorder& border, CGuiBorder& hilight, CGuiDrawable& over, float frameTime)
{
    // Draw also advances the scheduler, so only the border that is shown has its events run in
    // this frame.
    if (hilit)
        hilight.Draw(frameTime);
    else
        border.Draw(frameTime);
    over.Draw(frameTime);
}

// ---- Borders
// -------------------------------------------------------------------------------------------------

void CGuiBorderProps::Init(const char* corner, const char* edge, const char* fill, int32_t fillStyle,
                           int32_t dimension, float alpha, const CGuiColour& colour, int32_t innerOffset)
{
    // The names are stored without loading anything, since the constructor calls this before an
    // owner is set.
    m_Corner = corner;
    m_Edge = edge;
    m_Fill = fill;
    // Both whole-tile flags are switched on here whatever the caller passes, and fillStyle is cut
    // to its two low bits so that it cannot spill into the other flags.
    m_nStyle = (m_nStyle & ~(kFillStyleMask | kPulseFrame | kPulseFill)) | (fillStyle & kFillStyleMask) |
               kWholeAcross | kWholeDown;
    m_nDimension = dimension;
    m_fAlpha = alpha;
    m_Colour = colour;
    m_nInnerOffset = innerOffset;
}

void CGuiBorderProps::CopyFrom(const CGuiBorderProps& other)
{
    // The assignment also copies the other record's owner. Without putting ours back, later
    // setters would reload the textures of the wrong border.
    CGuiBorder* owner = m_pOwner;
    *this = other;
    m_pOwner = owner;
    // All three textures are reloaded, even where the names were equal; a record without an owner
    // only takes the values.
    if (m_pOwner)
        for (int kind = 0; kind < 3; ++kind)
            m_pOwner->Reload(kind);
}

void CGuiBorderProps::SetCornerImage(const char* name, bool force)
{
    // With force, an unchanged name is loaded again, from the backend installed at that moment.
    if (m_Corner == CResRef(name) && !force)
        return;
    m_Corner = name;
    // The number picks the slot in Reload: 0 corner, 1 edge, 2 fill.
    if (m_pOwner)
        m_pOwner->Reload(0);
}

void CGuiBorderProps::SetEdgeImage(const char* name, bool force)
{
    if (m_Edge == CResRef(name) && !force)
        return;
    m_Edge = name;
    if (m_pOwner)
        m_pOwner->Reload(1);
}

void CGuiBorderProps::SetFillImage(const char* name, bool force)
{
    if (m_Fill == CResRef(name) && !force)
        return;
    m_Fill = name;
    if (m_pOwner)
        m_pOwner->Reload(2);
}

void CGuiBorderProps::SetPulseFlags(bool pulsing, bool frame, bool fill)
{
    // Clearing all three first lets a call switch flags off as well. Draw wants kPulsing together
    // with a frame or fill flag, so kPulsing alone changes no alpha.
    m_nStyle &= ~(kPulsing | kPulseFrame | kPulseFill);
    m_nStyle |= (pulsing ? kPulsing : 0) | (frame ? kPulseFrame : 0) | (fill ? kPulseFill : 0);
}

int32_t CGuiBorderProps::GetDimension() const
{
    if (m_nDimension != 0)
        return m_nDimension;
    // A corner texture without an edge texture gives 0, and GetInnerRect then insets nothing.
    if (m_pOwner && m_pOwner->m_pCorner && m_pOwner->m_pEdge)
        return m_pOwner->m_pCorner->GetWidth();
    return 0;
}

CGuiBorder::CGuiBorder()
{
    // Drawables cannot be copied, so this pointer stays right for the border's whole life.
    m_Props.m_pOwner = this;
}

void CGuiBorder::Reload(int kind)
{
    const CResRef* names[3] = {&m_Props.m_Corner, &m_Props.m_Edge, &m_Props.m_Fill};
    std::unique_ptr<IGuiTexture>* slots[3] = {&m_pCorner, &m_pEdge, &m_pFill};
    // The old texture is released before the new one is made. An empty name leaves the slot null,
    // which Draw takes as a part that is absent.
    slots[kind]->reset();
    if (names[kind]->IsValid())
    {
        *slots[kind] = GetGuiDrawBackend().CreateTexture(names[kind]->CStr());
        // Counts requests, including those for which the backend returned null.
        ++m_nLoads;
    }
}

void CGuiBorder::LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label)
{
    CResStruct s;
    if (!gff.GetStructField(&s, parent, label))
        return;
    // The whole-tile flags are left out of the mask because the layout does not carry them.
    m_Props.m_nStyle =
        (m_Props.m_nStyle & ~(CGuiBorderProps::kFillStyleMask | CGuiBorderProps::kPulsing |
                              CGuiBorderProps::kPulseFrame | CGuiBorderProps::kPulseFill)) |
        (gff.ReadFieldInt(&s, "FILLSTYLE", nullptr, 2) & CGuiBorderProps::kFillStyleMask);
    m_Props.m_nDimension = gff.ReadFieldInt(&s, "DIMENSION", nullptr, 0);
    m_Props.m_nInnerOffset = gff.ReadFieldInt(&s, "INNEROFFSET", nullptr, 0);
    m_Props.m_Colour = ReadGuiColour(gff, &s, CGuiColour{});
    m_Props.m_b6Vertex = gff.ReadFieldByte(&s, "Obj_6VertexPoly", nullptr, 0);
    const uint8_t pulsing = gff.ReadFieldByte(&s, "PULSING", nullptr, 0);
    // Bit 1 pulses the frame and bit 2 the fill, so 3 pulses both. The flags were cleared above,
    // so 0 needs no call.
    if (pulsing)
        m_Props.SetPulseFlags(true, (pulsing & 1) != 0, (pulsing & 2) != 0);
    // The setters compare names, so reading the same layout again keeps the loaded textures. Each
    // temporary CResRef lives until its call ends, which keeps the CStr pointer valid.
    m_Props.SetCornerImage(gff.ReadFieldResRef(&s, "CORNER", nullptr, CResRef()).CStr());
    m_Props.SetEdgeImage(gff.ReadFieldResRef(&s, "EDGE", nullptr, CResRef()).CStr());
    m_Props.SetFillImage(gff.ReadFieldResRef(&s, "FILL", nullptr, CResRef()).CStr());
}

CGuiRect CGuiBorder::GetInnerRect() const
{
    const int32_t inset = m_Props.GetDimension();
    CGuiRect r = m_Extent;
    r.left += inset;
    r.top += inset;
    // A border 10 wide with an inset of 8 gives width 0 instead of -6.
    r.width = std::max(0, r.width - 2 * inset);
    r.height = std::max(0, r.height - 2 * inset);
    return r;
}

void CGuiBorder::Draw(float frameTime)
{
    // Runs before the size test so that events go on while the border has no area.
    m_Scheduler.UpdateDrawable(this, frameTime);
    if (m_Extent.width <= 0 || m_Extent.height <= 0)
        return;
    // Where a part pulses, the shared value replaces the property alpha; the two are not
    // multiplied.
    float frameAlpha = m_Props.m_fAlpha;
    float fillAlpha = m_Props.m_fAlpha;
    if (m_Props.m_nStyle & CGuiBorderProps::kPulsing)
    {
        if (m_Props.m_nStyle & CGuiBorderProps::kPulseFrame)
            frameAlpha = GetGuiDrawablePulse();
        if (m_Props.m_nStyle & CGuiBorderProps::kPulseFill)
            fillAlpha = GetGuiDrawablePulse();
    }
    // The fill goes first because it covers the whole extent, and the frame must lie over its rim.
    if (m_pFill)
        DrawFill(fillAlpha);
    if (m_pCorner)
        DrawFrame(frameAlpha);
    else if (m_pEdge)
        QOR_WARNING("CGuiBorder::Draw - if edge image exists, corner image should also exist.");
    GetGuiDrawBackend().FlushQuads();
}

void CGuiBorder::DrawFill(float alpha)
{
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    CGuiQuad quad;
    quad.rect = m_Extent;
    quad.colour = m_Props.m_Colour;
    quad.alpha = alpha;
    quad.rotation = m_Props.m_fFillRotation;
    const int32_t w = m_pFill->GetWidth();
    const int32_t h = m_pFill->GetHeight();
    switch (m_Props.GetFillStyle())
    {
    case 0:
    {
        // An image without a size would make the repeat counts below divide by zero.
        if (w <= 0 || h <= 0)
            return;
        // The wrap mode is backend state left over from earlier drawing, so each fill style sets
        // it for itself.
        backend.SetTextureWrap(true);
        quad.repeatU = float(m_Extent.width) / float(w);
        quad.repeatV = float(m_Extent.height) / float(h);
        // Rounds to whole tiles, at least one: 100 over a 32-wide image is 3.125 and becomes 3
        // slightly stretched tiles, while 10 over 32 would round to 0 and is raised to 1.
        if (m_Props.m_nStyle & CGuiBorderProps::kWholeAcross)
            quad.repeatU = float(std::max(1, RoundHalfUp(quad.repeatU)));
        if (m_Props.m_nStyle & CGuiBorderProps::kWholeDown)
            quad.repeatV = float(std::max(1, RoundHalfUp(quad.repeatV)));
        break;
    }
    case 1:
        backend.SetTextureWrap(false);
        // Each axis is handled alone: a smaller image is centred at its own size, a larger one is
        // squeezed into the extent. A 40-wide image in an extent of 100 starts 30 in.
        if (w < m_Extent.width)
            quad.rect = {m_Extent.left + (m_Extent.width - w) / 2, quad.rect.top, w, quad.rect.height};
        if (h < m_Extent.height)
            quad.rect = {quad.rect.left, m_Extent.top + (m_Extent.height - h) / 2, quad.rect.width, h};
        break;
    // Styles 2 and 3 both end here and stretch the image over the extent.
    default:
        backend.SetTextureWrap(false);
        if (m_Props.m_b6Vertex)
        {
            // Draw has already turned away sides below 1, so the result is never negative.
            quad.rect.width -= 1;
            quad.rect.height -= 1;
        }
        break;
    }
    m_pFill->Draw(quad);
}

void CGuiBorder::DrawFrame(float alpha)
{
    // The raw dimension is read because GetDimension would give 0 for a corner without an edge
    // texture, and the corners are still drawn then.
    int32_t corner = m_Props.m_nDimension;
    const int32_t cornerW = m_pCorner->GetWidth();
    if (corner == 0)
    {
        // These checks only warn; drawing carries on with the corner's width as the size for both
        // directions.
        if (cornerW != m_pCorner->GetHeight())
            QOR_WARNING("CGuiBorder::Draw - corner image height and width need to be the same");
        if (m_pEdge && m_pEdge->GetHeight() != m_pCorner->GetHeight())
            QOR_WARNING("CGuiBorder::Draw - corner image height and edge image height should be the same");
        corner = cornerW;
    }
    const int32_t edge = corner;
    const CGuiRect& r = m_Extent;
    // Along a side too short for an edge between two corners, the corners share the side.
    int32_t cornerX = corner;
    int32_t cornerY = corner;
    // With corners of 16, a side of 48 leaves exactly 16 and gets an edge, while a side of 40
    // leaves 8, gets none, and its corners become 20 each. Width and height are decided
    // separately.
    const bool edgesAcross = r.width - 2 * corner >= edge;
    const bool edgesDown = r.height - 2 * corner >= edge;
    if (!edgesAcross)
        cornerX = r.width / 2;
    if (!edgesDown)
        cornerY = r.height / 2;
    CGuiQuad quad;
    quad.colour = m_Props.m_Colour;
    quad.alpha = alpha;
    // Clockwise from the top left, in the same order as the flips below, which turn the one
    // top-left image into the other three corners.
    const CGuiRect corners[4] = {{r.left, r.top, cornerX, cornerY},
                                 {r.left + r.width - cornerX, r.top, cornerX, cornerY},
                                 {r.left + r.width - cornerX, r.top + r.height - cornerY, cornerX, cornerY},
                                 {r.left, r.top + r.height - cornerY, cornerX, cornerY}};
    const int32_t flips[4] = {0, 8, 12, 4};
    for (int i = 0; i < 4; ++i)
    {
        quad.rect = corners[i];
        quad.flip = flips[i];
        m_pCorner->Draw(quad);
    }
    // The edge size is 0 when the corner texture has no width, and the repeat counts below divide
    // by it.
    if (!m_pEdge || edge <= 0)
        return;
    // The quad is reused and still carries the flip of the last corner.
    quad.flip = 0;
    if (edgesAcross)
    {
        const int32_t room = r.width - 2 * cornerX;
        // A side of 100 with corners of 16 has room for 68, and 68 / 16 = 4.25 becomes 4 repeats.
        quad.repeatU = float(RoundHalfUp(float(room) / float(edge)));
        quad.repeatV = 1.0f;
        // The strip reaches one unit under the corner at each end: in that example it runs from 15
        // to 85, while the right corner starts at 84.
        quad.rect = {r.left + cornerX - 1, r.top, room + 2, edge};
        quad.rotation = 0.0f;
        m_pEdge->Draw(quad);
        quad.rect.top = r.top + r.height - edge;
        quad.rotation = 180.0f;
        m_pEdge->Draw(quad);
    }
    if (edgesDown)
    {
        const int32_t room = r.height - 2 * cornerY;
        quad.repeatU = float(RoundHalfUp(float(room) / float(edge)));
        quad.repeatV = 1.0f;
        // The rectangle is given as it stands on screen, narrow and tall, while repeatU still
        // counts tiles along the length of the side.
        quad.rect = {r.left, r.top + cornerY - 1, edge, room + 2};
        quad.rotation = 90.0f;
        m_pEdge->Draw(quad);
        quad.rect.left = r.left + r.width - edge;
        quad.rotation = 270.0f;
        m_pEdge->Draw(quad);
    }
}

// ---- Images
// --------------------------------------------------------------------------------------------------

void CGuiImageProps::Init(const char* name, int32_t drawStyle, int32_t flip, int32_t alignment, float rotation,
                          const CGuiColour& colour)
{
    m_Name = name;
    // The bits are rebuilt from nothing, which also ends pulsing. Draw style 1, flip 8 and
    // alignment 18 give 2 | 32 | 1152 = 1186.
    m_nBits = (drawStyle ? kOwnSize : 0) | ((flip << kFlipShift) & kFlipMask) | ((alignment & 0x3F) << kAlignShift);
    m_fRotation = rotation;
    m_Colour = colour;
    m_fAlpha = 1.0f;
}

void CGuiImage::SetImage(const char* name, bool force)
{
    // An unchanged name is still tried again when it has no texture, so an earlier load that gave
    // none is repeated.
    if (m_Props.m_Name == CResRef(name) && !force && (m_pTexture || !m_Props.m_Name.IsValid()))
        return;
    m_Props.m_Name = name;
    m_pTexture = !m_Props.m_Name.IsValid() ? nullptr : GetGuiDrawBackend().CreateTexture(m_Props.m_Name.CStr());
    // The new texture may have another size, so the draw rectangle has to be worked out again.
    SetExtent(m_Extent);
}

void CGuiImage::SetExtentAndProps(const CGuiRect& rect, const CGuiImageProps& props)
{
    const CResRef old = m_Props.m_Name;
    m_Props = props;
    // The old name goes back in so that SetImage can see whether the image changes; with the new
    // name already stored it would keep the old texture.
    m_Props.m_Name = old;
    m_Extent = rect;
    SetImage(props.m_Name.CStr());
    // SetImage returns early for an unchanged image, yet the alignment or size style may have
    // changed.
    SetExtent(rect);
}

void CGuiImage::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    m_DrawRect = rect;
    if (!(m_Props.m_nBits & CGuiImageProps::kOwnSize) || !m_pTexture)
        return;
    // The size is read here and not in Draw, so a texture whose size becomes known later needs
    // another SetExtent.
    const int32_t w = m_pTexture->GetWidth();
    const int32_t h = m_pTexture->GetHeight();
    const int32_t align = m_Props.GetAlignment();
    // A rectangle at 10, 100 wide, puts a 40-wide image at 40 when centred and at 70 when
    // right-aligned. Without either bit it stays at 10, and centre wins if both are set.
    if (w < rect.width)
    {
        m_DrawRect.width = w;
        if (align & 2)
            m_DrawRect.left = rect.left + (rect.width - w) / 2;
        else if (align & 4)
            m_DrawRect.left = rect.left + rect.width - w;
    }
    if (h < rect.height)
    {
        m_DrawRect.height = h;
        if (align & 16)
            m_DrawRect.top = rect.top + (rect.height - h) / 2;
        else if (align & 32)
            m_DrawRect.top = rect.top + rect.height - h;
    }
}

void CGuiImage::LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label)
{
    CResStruct s;
    if (!gff.GetStructField(&s, parent, label))
        return;
    // Works on a copy so that the current image name is still there to compare against. The layout
    // supplies no colour here, so the present one is passed through.
    CGuiImageProps props = m_Props;
    props.Init(gff.ReadFieldResRef(&s, "IMAGE", nullptr, CResRef()).CStr(),
               gff.ReadFieldInt(&s, "DRAWSTYLE", nullptr, 0), gff.ReadFieldInt(&s, "FLIPSTYLE", nullptr, 0),
               gff.ReadFieldInt(&s, "ALIGNMENT", nullptr, 18), gff.ReadFieldFloat(&s, "ROTATE", nullptr, 0.0f),
               m_Props.m_Colour);
    SetExtentAndProps(m_Extent, props);
}

void CGuiImage::Draw(float frameTime)
{
    m_Scheduler.UpdateDrawable(this, frameTime);
    if (!m_pTexture || m_DrawRect.width <= 0 || m_DrawRect.height <= 0)
        return;
    CGuiQuad quad;
    quad.rect = m_DrawRect;
    quad.flip = m_Props.GetFlip();
    quad.rotation = m_Props.m_fRotation;
    quad.colour = m_Props.m_Colour;
    quad.alpha = (m_Props.m_nBits & CGuiImageProps::kPulsing) ? GetGuiDrawablePulse() : m_Props.m_fAlpha;
    m_pTexture->Draw(quad);
}

// ---- Texts
// ---------------------------------------------------------------------------------------------------

CGuiText::CGuiText()
{
    // Even an empty text gets a handle, so line height and alignment work from the start.
    Rebuild();
}

void CGuiText::Rebuild()
{
    m_pRendered = GetGuiDrawBackend().CreateText(m_Props.m_sText.CStr(), m_Props.m_Font.CStr(), m_Props.m_Colour);
    if (m_pRendered)
    {
        // A new handle knows neither alignment nor rectangle, so both are passed on at every
        // rebuild. The mask keeps the pulsing flag 0x40 out of the alignment.
        m_pRendered->SetAlignment(m_Props.m_nFlags & 0x3F);
        m_pRendered->SetRect(m_Extent);
    }
}

void CGuiText::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    if (m_pRendered)
        m_pRendered->SetRect(rect);
}

void CGuiText::SetText(const CQorString& text)
{
    m_Props.m_sText = text;
    m_Props.m_nStrRef = -1;
    Rebuild();
}

void CGuiText::SetStrRef(int32_t strRef)
{
    if (strRef == -1)
    {
        // The text on display is kept.
        m_Props.m_nStrRef = -1;
        return;
    }
    CQorString text;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 0, 0);
    SetText(text);
    // Must follow SetText, which resets the reference to -1. The reference is kept even if there
    // was no talk table and the text came out empty.
    m_Props.m_nStrRef = strRef;
}

void CGuiText::SetColour(const CGuiColour& colour)
{
    m_Props.m_Colour = colour;
    if (m_pRendered)
        m_pRendered->SetColour(colour);
}

void CGuiText::SetAlignment(int32_t bits)
{
    // Keeps the pulsing flag, which shares this field with the alignment.
    m_Props.m_nFlags = (m_Props.m_nFlags & ~0x3F) | (bits & 0x3F);
    if (m_pRendered)
        m_pRendered->SetAlignment(bits & 0x3F);
}

void CGuiText::SetFont(const char* name)
{
    m_Props.m_Font = name;
    Rebuild();
}

void CGuiText::CopyProps(const CGuiTextProps& props)
{
    m_Props = props;
    Rebuild();
}

void CGuiText::LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label)
{
    CResStruct s;
    if (!gff.GetStructField(&s, parent, label))
        return;
    // Font, colour and flags are written directly because the SetText below rebuilds the handle
    // once with all of them; they have to be in place before it.
    m_Props.m_Font = gff.ReadFieldResRef(&s, "FONT", nullptr, CResRef("fnt_console"));
    m_Props.m_Colour = ReadGuiColour(gff, &s, CGuiColour{});
    m_Props.m_nFlags = (gff.ReadFieldInt(&s, "ALIGNMENT", nullptr, 9) & 0x3F) |
                       (gff.ReadFieldByte(&s, "PULSING", nullptr, 0) ? 0x40 : 0);
    SetText(gff.ReadFieldString(&s, "TEXT", nullptr, CQorString()));
    // The fallback 0xFFFFFFFF turns into -1, meaning no reference. A real reference replaces the
    // text read from TEXT.
    const int32_t strRef = int32_t(gff.ReadFieldDword(&s, "STRREF", nullptr, 0xFFFFFFFFu));
    if (strRef != -1)
        SetStrRef(strRef);
}

int32_t CGuiText::GetTextHeight(int32_t width)
{
    return m_pRendered ? m_pRendered->GetTextHeight(width) : 0;
}

int32_t CGuiText::GetTextWidth(int32_t lines)
{
    return m_pRendered ? m_pRendered->FitWidth(lines) : 0;
}

int32_t CGuiText::GetLineHeight()
{
    return m_pRendered ? m_pRendered->GetLineHeight() : 0;
}

void CGuiText::Draw(float frameTime)
{
    m_Scheduler.UpdateDrawable(this, frameTime);
    if (!m_pRendered)
        return;
    // A pulsing text ignores m_fAlpha, so setting that to 0 hides it only while it does not pulse.
    const float alpha = (m_Props.m_nFlags & 0x40) ? GetGuiDrawablePulse() : m_fAlpha;
    if (alpha > 0.0f)
        m_pRendered->Draw(alpha);
}
