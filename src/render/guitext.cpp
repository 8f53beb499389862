/*
 * Wraps and draws GUI text through the cached font glyphs, keeps a registry of font handles for
 * direct drawing, and measures fixed-pitch lines. UTF-8 input becomes UTF-16; Layout brings the
 * glyphs into the cache and records a start and a width for each line, and Draw turns those into
 * aligned calls to DrawFontString inside the current clip rectangle. Changing the text, its length
 * or the font empties the recorded lines, and Draw lays out again when it finds none. Waits for
 * glyph reads happen under the shared font-list lock, which DestroyAllFontHandles destroys once
 * the handles are gone.
 */
#include "render/guitext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/qorcriticalsection.h"
#include "base/textconvert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/system.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/fcstring.h"
#include "render/guioverlay.h"
#include "render/rendersystem.h"
#include "render/screentext.h"

namespace
{

// A line draws at most this many characters.
constexpr int kMaxLineCharacters = 127;
// Sizes the stack buffer in DrawText, which adds one more unit for the terminating zero.
constexpr int kMaxDrawTextBytes = 1023;

// A handle's position here equals its m_nIndex; Register and the destructor keep the two in step.
std::vector<FontHandle*> g_fontHandles;

// Blanks are swallowed where a line wraps. The newline is left out because Layout treats it as a
// forced break; 0x3000 is the ideographic space.
bool IsBlank(char16_t c)
{
    return c == '\t' || c == '\r' || c == ' ' || c == 0x3000;
}

std::u16string FromUtf8(const char* text)
{
    if (!text)
        return {};
    // The byte count plus one is always enough room: one to three UTF-8 bytes give one UTF-16 unit
    // and four bytes give two.
    std::vector<char16_t> buffer(std::strlen(text) + 1);
    if (Utf8ToUtf16(text, buffer.data(), buffer.size()) == 0)
        return {};
    return std::u16string(buffer.data());
}

// Brings every glyph of the text into the cache, waiting for the reads under the font-list lock. False
// without a cache or record. The rounds are bounded: a text with more distinct glyphs than the cache holds
// would otherwise chase its own tail.
bool EnsureGlyphs(int fontIndex, const std::u16string& text)
{
    CCacheFontManager& fonts = CCacheFontManager::Get();
    CGlyphCache* cache = fonts.GetGlyphCache(fontIndex);
    const CFontRecord* record = fonts.GetFontRecord(fontIndex);
    if (!cache || !record)
        return false;
    QorCriticalSectionCreate(&g_hFontListLock);
    QorCriticalSectionEnter(&g_hFontListLock);
    const auto* units = reinterpret_cast<const uint16_t*>(text.c_str());
    // Each round asks for the glyphs and waits for the reads, until nothing more is requested.
    // Running out of rounds still returns true, so callers must cope with single glyphs that are
    // not resident.
    for (int round = 0; round < 8 && cache->RequestString(units, record); ++round)
        WaitForGlyphReads();
    QorCriticalSectionLeave(&g_hFontListLock);
    return true;
}

// The glyph of a character, or null when it has none (or is not resident).
const GlyphEntry* GlyphOf(CGlyphCache* cache, const CFontRecord* record, char16_t c)
{
    // A negative file id means no font file covers the character; the id is also half of the cache
    // key, so it has to be found first.
    const int fileId = record->GetFontFileId(uint16_t(c));
    if (fileId < 0)
        return nullptr;
    const GlyphEntry* glyph = cache->FindGlyph({uint16_t(c), uint8_t(fileId)});
    return glyph && glyph->state == kGlyphReady ? glyph : nullptr;
}

// Restores the viewport it found when it goes out of scope.
class SavedViewport
{
public:
    // The device pointer is not owned and must stay valid until the destructor has run.
    explicit SavedViewport(IDirect3DDevice9* device) : m_pDevice(device) { device->GetViewport(&m_viewport); }
    ~SavedViewport() { m_pDevice->SetViewport(&m_viewport); }

private:
    IDirect3DDevice9* m_pDevice;
    D3DVIEWPORT9 m_viewport{};
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// GuiText

GuiText::GuiText(const char* utf8, const char* fontName, const float* colour) : m_fTextScale(::GetTextScale())
{
    // Order matters: the font index has to be settled before SetText, which makes sure that a
    // glyph cache exists for it. A null colour or font name keeps the member's default. The text
    // scale is captured once here for glyph widths and drawing, whereas GetLineHeight reads the
    // current one.
    if (colour)
        SetColour(colour);
    if (fontName)
        m_nFontIndex = CCacheFontManager::Get().LoadFont(fontName);
    SetText(utf8);
}

// The caller owns the returned object.
GuiText* CreateGuiText(const char* utf8, const char* fontName, const float* colour)
{
    return new GuiText(utf8, fontName, colour);
}

// The buffer must have room for the whole of m_colour; SetColour reads the same amount.
void GuiText::GetColour(float* out) const
{
    std::memcpy(out, m_colour, sizeof(m_colour));
}

void GuiText::SetColour(const float* colour)
{
    std::memcpy(m_colour, colour, sizeof(m_colour));
}

void GuiText::ClearLayout()
{
    m_lineWidths.clear();
    m_lineStarts.clear();
}

// The length counts UTF-16 units, not UTF-8 bytes, and a negative one counts as 0.
void GuiText::SetLength(int n)
{
    // A length beyond the text only makes room: no characters are added, and none cut earlier come back.
    const size_t length = size_t(std::max(n, 0));
    if (length < m_text.size())
        m_text.resize(length);
    else
        m_text.reserve(length);
    ClearLayout();
}

void GuiText::SetText(const char* utf8)
{
    m_text = FromUtf8(utf8);
    CCacheFontManager::Get().EnsureGlyphCache(m_nFontIndex);
    ClearLayout();
}

const char* GuiText::GetFontName() const
{
    return CCacheFontManager::Get().GetFontName(m_nFontIndex);
}

void GuiText::SetFont(const char* name)
{
    // Names that resolve to the same font index keep the existing line breaks.
    const int index = CCacheFontManager::Get().LoadFont(name);
    if (index == m_nFontIndex)
        return;
    m_nFontIndex = index;
    ClearLayout();
}

float GuiText::GetLineHeight() const
{
    return CCacheFontManager::Get().GetLineHeight(m_nFontIndex) * ::GetTextScale();
}

// Greedy wrapping in one pass. Each wrap pushes the finished line's width and the next line's
// start, and the last width is pushed after the loop, so both lists end with the same size. A
// wrapWidth of -1 means the text's own width.
void GuiText::Layout(int wrapWidth)
{
    // Returns before clearing, so an unplaced or empty text keeps whatever lines it had.
    if ((m_nX == 0 && m_nWidth == 0) || m_text.empty())
        return;
    ClearLayout();
    if (!EnsureGlyphs(m_nFontIndex, m_text))
        return;
    CCacheFontManager& fonts = CCacheFontManager::Get();
    CGlyphCache* cache = fonts.GetGlyphCache(m_nFontIndex);
    const CFontRecord* record = fonts.GetFontRecord(m_nFontIndex);
    const float w = wrapWidth == -1 ? float(m_nWidth) : float(wrapWidth);
    const float h = record->GetLineHeight();
    const auto* units = reinterpret_cast<const uint16_t*>(m_text.c_str());
    const int length = int(m_text.size());

    m_lineStarts.push_back(0);
    float lineWidth = 0.0f;  // W
    // Width gathered since the last break point; it is what moves to the next line when the text
    // wraps there.
    float sinceBreak = 0.0f; // B
    // 0 doubles as "no break point on this line".
    int breakPoint = 0;      // P
    for (int i = 0; i < length; ++i)
    {
        const char16_t c = m_text[size_t(i)];
        const GlyphEntry* glyph = GlyphOf(cache, record, c);
        // A glyph that is not resident ends the measuring; the current line then closes with the
        // width reached so far.
        if (!glyph)
            break;
        float a = float(glyph->left + glyph->width + glyph->advance) * m_fTextScale * record->GetScale(uint16_t(c));
        // A glyph without any width still takes half a line height. FitWidth's advance applies the
        // same rule, so that its estimate agrees with the layout.
        if (a == 0.0f)
            a = h * 0.5f;
        const bool newline = c == '\n';
        if (newline || CanBreakBefore(units, i, m_lineStarts.back()))
        {
            breakPoint = i;
            sinceBreak = 0.0f;
            // A newline as the very last character opens no further line.
            if (newline && i + 1 == length)
                break;
        }
        // Six units are kept free at the right edge. With w = 100 the limit is 94: a line at 90
        // wraps before a character 4 wide, but still takes one 3 wide.
        if (w - 6.0f <= a + lineWidth || newline)
        {
            int next;
            if (breakPoint != 0)
            {
                // Wraps at the last break point, and a blank there is dropped from the next line's
                // start. With lineWidth 90 and sinceBreak 30 the finished line is 60 wide and the
                // new one begins at 30.
                next = IsBlank(m_text[size_t(breakPoint)]) ? breakPoint + 1 : breakPoint;
                m_lineWidths.push_back(int32_t(lineWidth - sinceBreak));
                breakPoint = 0;
            }
            else
            {
                // No break point since the line began, so a word too long for the line is split
                // before this character.
                next = newline ? i + 1 : i;
                m_lineWidths.push_back(int32_t(lineWidth));
                sinceBreak = 0.0f;
                breakPoint = i;
            }
            m_lineStarts.push_back(next);
            lineWidth = sinceBreak;
            // The rest of a run of blanks is stepped over unmeasured; only the width of the first
            // is added below.
            while (IsBlank(c) && i + 1 < length && IsBlank(m_text[size_t(i + 1)]))
                ++i;
        }
        lineWidth += a;
        sinceBreak += a;
    }
    m_lineWidths.push_back(int32_t(lineWidth));
}

// Recorded lines answer directly only for the text's own width. Otherwise a trial layout is made
// and the previous lines are put back, so measuring never changes what Draw shows.
float GuiText::GetTextHeight(int wrapWidth)
{
    if (wrapWidth == -1 && !m_lineStarts.empty())
        return float(m_lineStarts.size()) * GetLineHeight();
    const std::vector<int32_t> widths = m_lineWidths, starts = m_lineStarts;
    Layout(wrapWidth);
    const float height = float(m_lineStarts.size()) * GetLineHeight();
    m_lineWidths = widths;
    m_lineStarts = starts;
    return height;
}

// Looks for a narrow width at which the text wraps into at most the given number of lines. It
// tries widths with Layout itself, so the wrapping rules apply exactly, and restores the recorded
// lines at the end. Returns 0 for fewer than one line or when the font has no cache or record.
int GuiText::FitWidth(int lines)
{
    if (lines < 1 || !EnsureGlyphs(m_nFontIndex, m_text))
        return 0;
    CCacheFontManager& fonts = CCacheFontManager::Get();
    CGlyphCache* cache = fonts.GetGlyphCache(m_nFontIndex);
    const CFontRecord* record = fonts.GetFontRecord(m_nFontIndex);
    const float h = record->GetLineHeight();
    // A missing glyph counts as half a line height here, while Layout stops at it.
    auto advance = [&](char16_t c) {
        const GlyphEntry* glyph = GlyphOf(cache, record, c);
        const float a = glyph ? float(glyph->left + glyph->width + glyph->advance) * m_fTextScale *
                                    record->GetScale(uint16_t(c))
                              : 0.0f;
        return a == 0.0f ? h * 0.5f : a;
    };
    float total = 0.0f;
    for (char16_t c : m_text)
        if (c != '\n')
            total += advance(c);
    const std::vector<int32_t> widths = m_lineWidths, starts = m_lineStarts;
    // First guess: the unwrapped width shared evenly among the lines, at least 30. A total of
    // 200.4 over 3 lines gives (201 + 1) / 3, rounded up to 68.
    int start = std::max(30, int(std::ceil((std::ceil(total) + 1.0f) / float(lines))));
    int result = start;
    Layout(start);
    if (int(m_lineStarts.size()) > lines)
    {
        // Measures the text that spilled past the allowed lines; adding that much width is the
        // upper estimate. The index is valid because there are more line starts than `lines`.
        float rest = 0.0f;
        for (size_t i = size_t(m_lineStarts[size_t(lines)]); i < m_text.size(); ++i)
            rest += advance(m_text[i]);
        const int r = int(std::ceil(rest));
        if (r <= 4)
            result = start + r;
        else
        {
            // `lo` is a width known to need too many lines. The search stops at a fitting width at
            // most 6 above it: with start 100 and r 40, hi is 145 and the tries are 123, 112 and
            // 106 if all of them fit.
            int lo = start, hi = start + r + 5;
            // Each step halves [lo, hi]; the bound only guards against a layout that never settles.
            for (int step = 0; step < 64; ++step)
            {
                const int mid = (lo + hi + 1) / 2;
                result = mid;
                Layout(mid);
                if (int(m_lineStarts.size()) > lines)
                    lo = mid;
                else if (mid - lo - 1 <= 5)
                    break;
                else
                    hi = mid;
                if (lo >= hi)
                    break;
            }
        }
    }
    m_lineWidths = widths;
    m_lineStarts = starts;
    return result;
}

// A clip rectangle without width or height yields 0 instead of dividing by zero.
void GuiText::GetPositionFraction(float* x, float* y) const
{
    const GuiClipEntry* clip = GetGuiClipEntry(GetGuiClipTop());
    *x = clip->width ? float(m_nX) / float(clip->width) : 0.0f;
    *y = clip->height ? float(m_nY) / float(clip->height) : 0.0f;
}

void GuiText::GetPosition(int* x, int* y) const
{
    *x = m_nX;
    *y = m_nY;
}

void GuiText::SetPositionFraction(float x, float y)
{
    const GuiClipEntry* clip = GetGuiClipEntry(GetGuiClipTop());
    // Truncated toward zero: a clip width of 640 and x = 0.333 give 213.
    m_nX = int32_t(float(clip->width) * x);
    m_nY = int32_t(float(clip->height) * y);
}

void GuiText::SetPosition(int x, int y)
{
    m_nX = x;
    m_nY = y;
}

void GuiText::GetSizeFraction(float* width, float* height) const
{
    const GuiClipEntry* clip = GetGuiClipEntry(GetGuiClipTop());
    *width = clip->width ? float(m_nWidth) / float(clip->width) : 0.0f;
    *height = clip->height ? float(m_nHeight) / float(clip->height) : 0.0f;
}

void GuiText::GetSize(int* width, int* height) const
{
    *width = m_nWidth;
    *height = m_nHeight;
}

void GuiText::SetSizeFraction(float width, float height)
{
    const GuiClipEntry* clip = GetGuiClipEntry(GetGuiClipTop());
    m_nWidth = int32_t(float(clip->width) * width);
    m_nHeight = int32_t(float(clip->height) * height);
}

// Recorded line breaks stay as they are; a new width counts from the next Layout.
void GuiText::SetSize(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
}

// Draws the recorded lines from top to bottom, converting to screen pixels with the screen scales.
// The given alpha is multiplied by the opacity of the whole clip stack.
void GuiText::Draw(float alpha)
{
    if ((m_nX == 0 && m_nWidth == 0) || m_text.empty())
        return;
    if (m_lineStarts.empty())
        Layout(-1);
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    CCacheFontManager& fonts = CCacheFontManager::Get();
    CGlyphCache* cache = fonts.GetGlyphCache(m_nFontIndex);
    const CFontRecord* record = fonts.GetFontRecord(m_nFontIndex);
    if (m_lineStarts.empty() || !device || !cache || !record)
        return;
    const GuiClipEntry& clip = *GetGuiClipEntry(GetGuiClipTop());
    if (clip.x > ScreenWidth || clip.y > ScreenHeight)
        return;
    // Must precede the viewport change, since it stores the viewport to put back when Draw
    // returns.
    SavedViewport saved(device);
    SetGuiViewportRect(clip.x, clip.y, clip.width, clip.height);

    // Rounds to the nearest byte, so 0.5 becomes 128. The mask does not clamp, so inputs belong in
    // 0..1.
    auto channel = [](float value) { return uint32_t(std::lround(value * 255.0f)) & 0xFF; };
    const uint32_t colour = channel(GetGuiOpacity() * alpha) << 24 | channel(m_colour[0]) << 16 |
                            channel(m_colour[1]) << 8 | channel(m_colour[2]);
    const float lineHeight = GetLineHeight();
    const float step = lineHeight * ScreenScaleY;
    float top = float(m_nY) * ScreenScaleY + float(clip.y);
    // Height left over in the box, in pixels: a box of 100 with two lines of 20 at scale 1.5
    // leaves 90, and centring moves the text down by 45. Text taller than its box gives a negative
    // value and moves up instead.
    const float spare = (float(m_nHeight) - float(m_lineStarts.size()) * lineHeight) * ScreenScaleY;
    if (m_nAlignment & kAlignVCentre)
        top += spare * 0.5f;
    else if (m_nAlignment & kAlignBottom)
        top += spare;

    const float clipBottom = float(clip.y + clip.height);
    uint16_t line[kMaxLineCharacters + 1];
    // Stops at the first line whose rounded top reaches the clip's bottom edge; the lines below it
    // would be outside too.
    for (size_t i = 0; i < m_lineStarts.size() && std::round(top) < clipBottom; ++i, top += step)
    {
        const int32_t width = i < m_lineWidths.size() ? m_lineWidths[i] : 0;
        // Skipped lines still advance `top`, so an empty line keeps its height.
        if (top < -step || width == 0)
            continue;
        float left = float(clip.x + int(float(m_nX) * ScreenScaleX));
        // Spare width in unscaled units. Below 1 the line stays at the left edge, so a line wider
        // than its box runs over on the right only.
        const float room = float(m_nWidth - width);
        if (room >= 1.0f && (m_nAlignment & kAlignHCentre))
            left += room * ScreenScaleX * 0.5f;
        else if (room >= 1.0f && (m_nAlignment & kAlignRight))
            left += room * ScreenScaleX;
        // A line runs up to the next line's start, the last one to the end of the text; characters
        // beyond the buffer's limit are not drawn.
        const size_t begin = size_t(m_lineStarts[i]);
        const size_t end = i + 1 < m_lineStarts.size() ? size_t(m_lineStarts[i + 1]) : m_text.size();
        const size_t count = std::min(end > begin ? end - begin : 0, size_t(kMaxLineCharacters));
        for (size_t k = 0; k < count; ++k)
            line[k] = uint16_t(m_text[begin + k]);
        line[count] = 0;
        DrawFontString(device, cache, record, line, colour, left, top, m_fTextScale, m_fTextScale);
    }
}

// ---------------------------------------------------------------------------------------------------------
// FontHandle

FontHandle::FontHandle(const char* name)
{
    m_nFontIndex = CCacheFontManager::Get().LoadFont(name);
    // strncpy writes no terminator when the name has 15 or more characters, so the zero after them
    // must already be in m_szName.
    if (name)
        std::strncpy(m_szName, name, 15);
    Register();
}

FontHandle::FontHandle(int fontIndex) : m_nFontIndex(fontIndex)
{
    if (const char* name = CCacheFontManager::Get().GetFontName(fontIndex))
        std::strncpy(m_szName, name, 15);
    Register();
}

void FontHandle::Register()
{
    m_nIndex = int(g_fontHandles.size());
    g_fontHandles.push_back(this);
}

FontHandle::~FontHandle()
{
    auto found = std::find(g_fontHandles.begin(), g_fontHandles.end(), this);
    if (found == g_fontHandles.end())
        return;
    // Handles behind the erased one have moved down a place, so their stored indices follow.
    found = g_fontHandles.erase(found);
    for (; found != g_fontHandles.end(); ++found)
        --(*found)->m_nIndex;
}

FontHandle* FontHandle::Get(int index)
{
    return index >= 0 && index < int(g_fontHandles.size()) ? g_fontHandles[size_t(index)] : nullptr;
}

int FontHandle::Count()
{
    return int(g_fontHandles.size());
}

// Each byte becomes one character, with no UTF-8 decoding. Drawing ends at n or at the text's
// terminator, but the return value is the clamped n, even if the text was shorter. A null text
// draws an empty string.
int FontHandle::DrawText(const char* text, int n, int x, int y)
{
    n = std::clamp(n, 0, kMaxDrawTextBytes);
    uint16_t wide[kMaxDrawTextBytes + 1];
    int length = 0;
    for (; length < n && text && text[length]; ++length)
        wide[length] = static_cast<unsigned char>(text[length]);
    wide[length] = 0;

    const float* rgba = GetScreenTextColour();
    auto channel = [](float value) { return uint32_t(std::lround(value * 255.0f)) & 0xFF; };
    const uint32_t colour = channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);

    CCacheFontManager& fonts = CCacheFontManager::Get();
    QorCriticalSectionCreate(&g_hFontListLock);
    QorCriticalSectionEnter(&g_hFontListLock);
    // Lets glyph reads already under way finish before drawing; unlike EnsureGlyphs, it requests
    // none for this text itself.
    WaitForGlyphReads();
    QorCriticalSectionLeave(&g_hFontListLock);
    DrawFontString(D3DRender::GetEngineDevice(), fonts.GetGlyphCache(m_nFontIndex), fonts.GetFontRecord(m_nFontIndex),
                   wide, colour, float(x), float(y), ::GetTextScale(), ::GetTextScale());
    return n;
}

void DestroyAllFontHandles()
{
    // Each destructor removes its handle from the list, which is what ends the loop. Deleting from
    // the back leaves no indices to shift. Every registered handle must have been allocated with
    // new.
    while (!g_fontHandles.empty())
        delete g_fontHandles.back();
    QorCriticalSectionDestroy(&g_hFontListLock);
    CCacheFontManager::Get().Clean();
}

int MeasureFixedPitchText(FixedPitchLine* line, int maxWidth)
{
    if (!line)
        return 0;
    // Multiplied in 64 bits so that a huge length cannot overflow. A negative maxWidth means no
    // limit other than the 32-bit range. If the advance were 8, 10 characters with maxWidth 50
    // would give 50.
    const int64_t width = int64_t(std::max(line->length, 0)) * kFixedPitchAdvance;
    line->width = int32_t(maxWidth >= 0 ? std::min<int64_t>(width, maxWidth) : std::min<int64_t>(width, INT32_MAX));
    return line->width;
}

// Fills the line with as many whole characters as fit from its start and returns where the next
// line begins. A null text or a width below one advance gives length 0.
int FitFixedPitchText(FixedPitchLine* line, const char* text, int width, bool stopAtNewline)
{
    if (!line)
        return 0;
    const int start = std::max(line->start, 0);
    const int fits = std::max(width, 0) / kFixedPitchAdvance;
    int n = 0;
    int next = start;
    if (text)
    {
        const size_t available = std::strlen(text);
        while (size_t(start) + size_t(n) < available && n < fits)
        {
            if (stopAtNewline && text[start + n] == '\n')
                break;
            ++n;
        }
        next = start + n;
        // The newline is consumed but not counted in the length. For "ab\ncd" from 0, the length
        // is 2 and the next start 3, even when exactly two characters fit, so no empty line
        // follows.
        if (stopAtNewline && size_t(next) < available && text[next] == '\n')
            ++next;
    }
    line->start = start;
    line->length = n;
    line->width = n * kFixedPitchAdvance;
    return next;
}
