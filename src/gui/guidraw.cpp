/*
 * Supplies a backend that works without a device, the pointer to whichever backend is installed,
 * and a pixel texture held in memory. GetGuiDrawBackend picks the backend anew on each call, so a
 * handle made earlier stays with the backend that made it. Text measuring runs through one
 * splitter that turns text into word widths: CountLines wraps these greedily, and both
 * GetTextHeight and FitWidth build on its count.
 */
#include "gui/guidraw.h"

#include <algorithm>
#include <vector>

namespace
{

class CGuiNullTexture : public IGuiTexture
{
public:
    int32_t GetWidth() override { return 0; }
    int32_t GetHeight() override { return 0; }
    void Draw(const CGuiQuad&) override {}
};

// Measures and draws nothing: no device is needed.
class CGuiMetricBackend : public IGuiDrawBackend
{
public:
    std::unique_ptr<IGuiTexture> CreateTexture(const char* name) override
    {
        if (!name || !*name)
            return nullptr;
        return std::make_unique<CGuiNullTexture>();
    }
    std::unique_ptr<IGuiText> CreateText(const char* utf8, const char* font, const CGuiColour& colour) override
    {
        return std::make_unique<CGuiMetricText>(utf8, font, colour);
    }
    bool PushClipRect(const CGuiRect& rect, const CGuiColour&, bool, float) override
    {
        // No stack is kept, so the answer depends on the rectangle alone.
        return rect.width > 0 && rect.height > 0;
    }
    void PopClipRect() override {}
    void SetTextureWrap(bool) override {}
    void FlushQuads() override {}
    void ProcessPendingTextures() override {}
    void BeginDraw() override {}
    void EndDraw() override {}
};

IGuiDrawBackend* s_pBackend = nullptr;

// The words of one paragraph (text between newlines) as widths, spaces not counted.
std::vector<std::vector<int32_t>> Paragraphs(const std::string& text)
{
    // Starting with one paragraph gives text without a newline its line. "ab  cde\n" becomes {16,
    // 24} followed by an empty paragraph, which still counts as a line.
    std::vector<std::vector<int32_t>> paragraphs(1);
    int32_t word = 0;
    for (char c : text)
    {
        if (c == '\n' || c == ' ')
        {
            // The test keeps runs of spaces from adding words of width 0.
            if (word > 0)
                paragraphs.back().push_back(word);
            word = 0;
            if (c == '\n')
                paragraphs.emplace_back();
            continue;
        }
        // UTF-8 continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            word += kGuiMetricCharWidth;
    }
    if (word > 0)
        paragraphs.back().push_back(word);
    return paragraphs;
}

} // namespace

// The texel count uses the clamped members, which must stay declared before m_aTexels to be
// initialised first.
CGuiMemoryPixelTexture::CGuiMemoryPixelTexture(int32_t width, int32_t height)
    : m_nWidth(width < 1 ? 0 : width), m_nHeight(height < 1 ? 0 : height),
      m_aTexels(size_t(m_nWidth) * size_t(m_nHeight), uint16_t(0xFFFF))
{
}

void CGuiMemoryPixelTexture::WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    ++m_nWrites;
    // Rows and bits are indexed by texture coordinates, not relative to x0 and y0, so the grid
    // must cover the clipped rectangle. Texel 37 is bit 5 of word 1.
    for (int32_t i = std::max(y0, 0); i < std::min(y1, m_nHeight); ++i)
        for (int32_t j = std::max(x0, 0); j < std::min(x1, m_nWidth); ++j)
            m_aTexels[size_t(i) * size_t(m_nWidth) + size_t(j)] =
                (rows[i][j / 32] >> (j % 32)) & 1u ? uint16_t(0) : uint16_t(0xFFFF);
}

uint16_t CGuiMemoryPixelTexture::GetTexel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return m_aTexels[size_t(y) * size_t(m_nWidth) + size_t(x)];
}

IGuiDrawBackend& GetGuiDrawBackend()
{
    static CGuiMetricBackend builtIn;
    return s_pBackend ? *s_pBackend : builtIn;
}

void SetGuiDrawBackend(IGuiDrawBackend* backend)
{
    // Only the pointer is kept: install null or another backend before destroying this one.
    s_pBackend = backend;
}

CGuiMetricText::CGuiMetricText(const char* utf8, const char* font, const CGuiColour& colour)
    : m_sText(utf8 ? utf8 : ""), m_sFont(font ? font : ""), m_Colour(colour)
{
}

void CGuiMetricText::SetText(const char* utf8)
{
    m_sText = utf8 ? utf8 : "";
}

void CGuiMetricText::SetFont(const char* name)
{
    m_sFont = name ? name : "";
}

int32_t CGuiMetricText::CountLines(int32_t width) const
{
    if (m_sText.empty())
        return 0;
    int32_t lines = 0;
    for (const auto& words : Paragraphs(m_sText))
    {
        ++lines;
        int32_t used = 0;
        for (int32_t word : words)
        {
            const int32_t needed = used == 0 ? word : used + kGuiMetricCharWidth + word;
            // A width of 0 or less turns wrapping off, and a word wider than the limit keeps a
            // line to itself. Words 16 and 24 need 16 + 8 + 24 = 48, so width 48 gives one line
            // and 40 gives two.
            if (width > 0 && used > 0 && needed > width)
            {
                ++lines;
                used = word;
            }
            else
            {
                used = needed;
            }
        }
    }
    return lines;
}

int32_t CGuiMetricText::GetTextHeight(int32_t width)
{
    return CountLines(width < 0 ? m_Rect.width : width) * kGuiMetricLineHeight;
}

int32_t CGuiMetricText::FitWidth(int32_t lines)
{
    if (m_sText.empty() || lines < 1)
        return 0;
    // The one-line width of the widest paragraph is an upper bound; search down from it.
    // Words are never broken, so no width is narrower than the longest word.
    int32_t hi = 0;
    int32_t longestWord = 0;
    for (const auto& words : Paragraphs(m_sText))
    {
        int32_t width = 0;
        for (int32_t word : words)
        {
            width += (width ? kGuiMetricCharWidth : 0) + word;
            longestWord = word > longestWord ? word : longestWord;
        }
        hi = width > hi ? width : hi;
    }
    // Newlines alone already force too many lines here, so no width can help.
    if (CountLines(hi) > lines)
        return hi;
    // The loop keeps hi as a width that fits and lo as one ruled out. For "ab cde" in two lines,
    // lo is 23 and hi goes 48, 35, 29, 26, 24.
    int32_t lo = longestWord - 1;
    while (hi - lo > 1)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        if (CountLines(mid) <= lines)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}
