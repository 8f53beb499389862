// GUI text objects and font handles.
//
// A GuiText is a block of UTF-16 text in one font with a position and size in virtual-screen units
// (640x480), laid out into lines on demand (word wrap at the font's break rule) and drawn glyph by glyph
// through the font strings. Any change of text, length or font empties the layout; the next Draw rebuilds
// it. A FontHandle is a named font that draws single strings (the debug screen text uses one). Main thread
// only; glyph reads are waited for under the font-list lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Alignment bits: horizontal 1 left, 2 centre, 4 right; vertical 8 top, 16 centre, 32 bottom.
enum GuiTextAlign : uint8_t
{
    kAlignLeft = 1,
    kAlignHCentre = 2,
    kAlignRight = 4,
    kAlignTop = 8,
    kAlignVCentre = 16,
    kAlignBottom = 32,
};

class GuiText
{
public:
    GuiText(const char* utf8, const char* fontName, const float* colour);

    void GetColour(float* out) const;
    void SetColour(const float* colour);
    // Stores the index without touching the layout.
    void SetFontIndex(int index) { m_nFontIndex = index; }
    int GetFontIndex() const { return m_nFontIndex; }
    float GetTextScale() const { return m_fTextScale; }
    // Characters the text holds room for, the terminator included.
    int GetCapacity() const { return int(m_text.capacity()) + 1; }
    // Cuts the text to n characters, or makes room for n without changing it.
    void SetLength(int n);
    void SetText(const char* utf8);
    const std::u16string& GetText() const { return m_text; }
    void SetAlignment(uint8_t alignment) { m_nAlignment = alignment; }
    uint8_t GetAlignment() const { return m_nAlignment; }
    void SetVerticalAlign(uint8_t bits) { m_nAlignment = uint8_t((m_nAlignment & 0x07) | (bits & 0x38)); }
    uint8_t GetVerticalAlign() const { return m_nAlignment & 0x38; }
    void SetHorizontalAlign(uint8_t bits) { m_nAlignment = uint8_t((m_nAlignment & 0x38) | (bits & 0x07)); }
    uint8_t GetHorizontalAlign() const { return m_nAlignment & 0x07; }
    void SetMarker(int16_t marker) { m_nMarker = marker; }
    int16_t GetMarker() const { return m_nMarker; }
    void ClearMarker() { m_nMarker = -1; }
    const char* GetFontName() const;
    // Finds or loads the font; a different font empties the layout.
    void SetFont(const char* name);
    // The font's line height x the text scale.
    float GetLineHeight() const;
    // Breaks the text into lines no wider than `wrapWidth` (-1: the text's own width).
    void Layout(int wrapWidth);
    // Lines x line height at that wrap width, without changing the text's own layout.
    float GetTextHeight(int wrapWidth);
    // The narrowest width (at least 30) at which the text needs at most `lines` lines.
    int FitWidth(int lines);
    int GetLineCount() const { return int(m_lineStarts.size()); }
    const std::vector<int32_t>& GetLineStarts() const { return m_lineStarts; }
    const std::vector<int32_t>& GetLineWidths() const { return m_lineWidths; }

    void GetPositionFraction(float* x, float* y) const;
    void GetPosition(int* x, int* y) const;
    void SetPositionFraction(float x, float y);
    void SetPosition(int x, int y);
    void GetSizeFraction(float* width, float* height) const;
    void GetSize(int* width, int* height) const;
    void SetSizeFraction(float width, float height);
    void SetSize(int width, int height);

    // Draws the lines inside the current clip rectangle with the opacity x alpha.
    void Draw(float alpha);
    void DrawOpaque() { Draw(1.0f); }

private:
    void ClearLayout();

    int32_t m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0;
    float m_fTextScale = 1.0f;
    std::u16string m_text;
    int m_nFontIndex = -1;
    float m_colour[3] = {1.0f, 1.0f, 1.0f};
    std::vector<int32_t> m_lineWidths;
    std::vector<int32_t> m_lineStarts;
    int16_t m_nMarker = -1;
    uint8_t m_nAlignment = kAlignLeft | kAlignTop;
};

GuiText* CreateGuiText(const char* utf8, const char* fontName, const float* colour);

// A named font that draws single strings.
class FontHandle
{
public:
    explicit FontHandle(const char* name);
    explicit FontHandle(int fontIndex);
    ~FontHandle();
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;

    // Draws the first n bytes (at most 1023, each byte one character) at (x, y) screen pixels in the debug
    // text colour; answers the bytes taken.
    int DrawText(const char* text, int n, int x, int y);
    int GetIndex() const { return m_nIndex; }
    int GetFontIndex() const { return m_nFontIndex; }
    const char* GetName() const { return m_szName; }
    // The handle at a list index, or null.
    static FontHandle* Get(int index);
    static int Count();

private:
    void Register();

    int m_nIndex = -1;
    char m_szName[16] = {};
    [[maybe_unused]] int32_t m_nRefCount = 0;
    int m_nFontIndex = -1;
};

// Destroys every handle (last first), the font-list lock, and empties the font manager. At shutdown.
void DestroyAllFontHandles();

// Fixed-pitch text for the text scene node: every character, whatever its glyph, is 16 pixels wide.
constexpr int kFixedPitchAdvance = 16;

// One line of fixed-pitch text: its first character's index in the text, its character count (without
// a newline that ends it) and its width in pixels.
struct FixedPitchLine
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t width = 0;
};

// The line's width (16 pixels a character), cut to maxWidth when that is not negative; stored in the line.
int MeasureFixedPitchText(FixedPitchLine* line, int maxWidth);
// Takes as many whole characters of text, from line->start, as fit in `width` pixels, stopping at the end
// of the text and, with stopAtNewline, before a newline. Sets the line's length and width and answers the
// index where the next line starts (past a newline that ended this one).
int FitFixedPitchText(FixedPitchLine* line, const char* text, int width, bool stopAtNewline);
