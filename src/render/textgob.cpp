/*
 * Keeps a box of text lines that can be edited, scrolled, drawn and picked as a node in the scene.
 * Text changes first measure or wrap the affected lines with the font, then Layout works out from
 * the line heights which lines are visible; Render, the caret and picking rely on those results.
 * Lengths are in hundredths of pixels, the box hangs down from the node's origin, and y falls from
 * line to line. A node owns its lines and holds one reference on its font, which other nodes may
 * share. The line drawer, the font tables and the name counter are common to the process.
 */
#include "render/textgob.h"

#include "models/part.h"
#include "platform/crt/crt.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/guitext.h"
#include "render/textgobdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
// Stands in for a negative maximum, so the line checks need no special case.
constexpr int32_t kUnlimitedLines = 0x100000;
// A character is 16 pixels wide; lengths are kept in hundredths of pixels.
constexpr float kUnitsPerPixel = 0.01f;

std::vector<TextFont*>& SharedFonts()
{
    static std::vector<TextFont*> fonts;
    return fonts;
}

std::map<std::string, TextFont*>& PrivateFonts()
{
    static std::map<std::string, TextFont*> fonts;
    return fonts;
}

TextGob::LineDrawer g_pLineDrawer = DrawTextGobLine;

// The controller kind whose targets a node stores.
constexpr int32_t kTargetedControllerKind = 1002;

// The process-wide name of the next node: "string0" first, then "string1", "string2", ...
char g_szNextName[32] = "string0";
int32_t g_nNodeCount = 0;

// A line that ends this way is closed: JoinLines pulls nothing up into it, and the caret may stand
// on the line after it.
bool EndsInLineFeed(const TextLine& line)
{
    return !line.m_sText.empty() && line.m_sText.back() == '\n';
}
} // namespace

// ---- TextFont

TextFont::TextFont(const char* name) : m_sName(std::string(name ? name : "").substr(0, 16))
{
    // The name is cut to 16 characters, with null taken as empty, as in Acquire, so the stored
    // name and the lookup key agree.
    m_pHandle = new FontHandle(m_sName.c_str());
}

TextFont::~TextFont()
{
    // The handle registry may have been emptied at shutdown already.
    for (int i = 0; i < FontHandle::Count(); ++i)
        if (FontHandle::Get(i) == m_pHandle)
        {
            delete m_pHandle;
            break;
        }
}

// The caller gets one reference and gives it back with Release. Shared fonts are matched without
// regard to case, private ones by the exact key, and the key is the name's first 16 characters.
TextFont* TextFont::Acquire(const char* name, bool privateCopy)
{
    const std::string key = std::string(name ? name : "").substr(0, 16);
    if (privateCopy)
    {
        // Made once for the name and remembered.
        TextFont*& font = PrivateFonts()[key];
        if (!font)
        {
            font = new TextFont(key.c_str());
            font->m_bPrivate = true;
            // This first reference belongs to the table, and the AddRef below is the caller's, so
            // the font outlives its last user.
            font->m_nRefs = 1;
        }
        font->AddRef();
        return font;
    }
    for (TextFont* font : SharedFonts())
        if (crt::strnicmp(font->m_sName.c_str(), key.c_str(), 16) == 0 && font->m_sName.size() == key.size())
        {
            font->AddRef();
            return font;
        }
    auto* font = new TextFont(key.c_str());
    // Here the first reference is the caller's own; the list holds none.
    font->m_nRefs = 1;
    SharedFonts().push_back(font);
    return font;
}

TextFont* TextFont::First()
{
    return SharedFonts().empty() ? nullptr : SharedFonts().front();
}

void TextFont::Release()
{
    if (--m_nRefs > (m_bPrivate ? 1 : 0))
        return;
    if (m_bPrivate)
        return; // the remembered private copy stays for the next node of that name
    // The font leaves the list before it is deleted, so that neither Acquire nor First can hand
    // out a dead pointer.
    auto& fonts = SharedFonts();
    fonts.erase(std::remove(fonts.begin(), fonts.end(), this), fonts.end());
    delete this;
}

int TextFont::GetIndex() const
{
    return m_pHandle ? m_pHandle->GetIndex() : -1;
}

float TextFont::GetLineHeightPixels() const
{
    const float height = m_pHandle ? CCacheFontManager::Get().GetLineHeight(m_pHandle->GetFontIndex()) : 0.0f;
    // A font without a known height counts as 16 pixels high, so lines do not collapse to zero.
    return height > 0.0f ? height : 16.0f;
}

// Counts the characters of the text that fit the width; a negative width sets no limit. The small
// addition keeps a quotient such as 47.9999, meant as 48 pixels, from being truncated to 47.
int32_t TextFont::Fit(const char* text, float width) const
{
    FixedPitchLine line;
    const int pixels = width < 0.0f ? INT32_MAX : int(width / kUnitsPerPixel + 0.001f);
    FitFixedPitchText(&line, text, pixels, true);
    return line.length;
}

float TextFont::Width(int32_t n)
{
    return float(n) * float(kFixedPitchAdvance) * kUnitsPerPixel;
}

// Uses the number of characters that fit to the left of x as the caret position, so caret and
// wrapping share one measure.
int32_t TextFont::CharAt(const char* text, float x)
{
    if (!text || x <= 0.0f)
        return 0;
    FixedPitchLine line;
    FitFixedPitchText(&line, text, int(x / kUnitsPerPixel + 0.001f), true);
    return line.length;
}

// ---- TextLine

void TextLine::Draw(TextFont* font) {}

void TextLine::InsertText(const char* text, size_t n, size_t position)
{
    // std::string throws for a position beyond its end, so the position is limited here and
    // checked in EraseText.
    m_sText.insert(std::min(position, m_sText.size()), text, n);
}

void TextLine::EraseText(size_t position, size_t n)
{
    if (position < m_sText.size())
        m_sText.erase(position, n);
}

// ---- TextGob

TextGob::TextGob(int32_t maxLines) : Gob(g_szNextName)
{
    // The base has taken the current name before this body runs, so the body prepares the name of
    // the next node.
    ++g_nNodeCount;
    std::snprintf(g_szNextName, sizeof(g_szNextName), "string%d", int(g_nNodeCount));
    // Only a box made for exactly one line does not wrap; InsertAtCaret cuts its text to the fit
    // instead.
    m_bWrap = maxLines != 1;
    // This may be null when no shared font exists yet. Lines then stay unmeasured until
    // SetFontPrivate runs and remeasures them.
    m_pFont = TextFont::First();
    if (m_pFont)
        m_pFont->AddRef();
    m_nMaxLines = maxLines < 0 ? kUnlimitedLines : maxLines;
    if (maxLines > 0)
        m_aLines.reserve(size_t(std::min(maxLines, 4096)));
    // Entry 0 always exists, and the table only ever grows, so GetColour and Render may take the
    // front entry without a check.
    m_aColours.push_back(Colour{{1.0f, 1.0f, 1.0f, 1.0f}});
}

TextGob::~TextGob()
{
    for (TextLine* line : m_aLines)
        delete line;
    m_aLines.clear();
    ReleaseFont();
}

// Applies to every node; a null drawer suppresses the text while the lines' objects still draw.
void TextGob::SetLineDrawer(LineDrawer drawer)
{
    g_pLineDrawer = drawer;
}

TextLine* TextGob::Line(int32_t index) const
{
    return index >= 0 && index < int32_t(m_aLines.size()) ? m_aLines[size_t(index)] : nullptr;
}

float TextGob::AlignShift(const TextLine& line) const
{
    return (m_fWidth - line.m_fWidth) * m_fHAlign;
}

// Stores how much of the text fits, but never changes the text. Without a font the old measures
// stay.
void TextGob::MeasureLine(TextLine& line)
{
    if (!m_pFont)
        return;
    // A box without a width fits everything.
    line.m_nFit = m_pFont->Fit(line.m_sText.c_str(), m_fWidth > 0.0f ? m_fWidth : -1.0f);
    line.m_fWidth = TextFont::Width(line.m_nFit);
    line.m_fHeight = m_pFont->GetLineHeightPixels() * kUnitsPerPixel;
    line.m_fTop = 0.0f;
}

// Moves what does not fit to the front of the next line and goes on there until a line holds its
// text. Text only travels downwards: joining it again is the work of JoinLines. Callers run Layout
// afterwards, because the number of lines may have grown.
void TextGob::WrapLine(int32_t index)
{
    for (int32_t i = index; i < int32_t(m_aLines.size()); ++i)
    {
        TextLine& line = *m_aLines[size_t(i)];
        MeasureLine(line);
        if (!m_bWrap)
            return;
        size_t k = size_t(line.m_nFit);
        // One space and one line feed at the break stay with the upper line. With \"ab cd\" and a
        // fit of 2, k becomes 3 and only \"cd\" moves on.
        if (k < line.m_sText.size() && line.m_sText[k] == ' ')
            ++k;
        if (k < line.m_sText.size() && line.m_sText[k] == '\n')
            ++k;
        // When nothing fits, moving the whole text down would repeat on each new line without end,
        // so the loop stops here.
        if (k == 0 || k >= line.m_sText.size())
            return;
        // At the maximum the last line keeps its overflow in its text; only the part that fits is
        // drawn.
        if (int32_t(m_aLines.size()) >= m_nMaxLines && i + 1 >= int32_t(m_aLines.size()))
            return;
        if (i + 1 == int32_t(m_aLines.size()))
        {
            auto* next = new TextLine;
            next->m_nTag = line.m_nTag;
            next->m_nColourIndex = line.m_nColourIndex;
            next->m_fWidth = line.m_fWidth;
            next->m_fHeight = line.m_fHeight;
            next->m_fTop = line.m_fTop;
            m_aLines.push_back(next);
        }
        // The vector holds pointers, so the reference to the current line stays valid even if the
        // push above moved the vector's storage.
        TextLine& next = *m_aLines[size_t(i + 1)];
        next.m_sText.insert(0, line.m_sText.substr(k));
        line.m_sText.resize(k);
    }
}

// Works out which lines show from the first visible one on. It must run after any change of
// heights, line count or scroll place, since it also keeps the first line in range.
void TextGob::Layout()
{
    const int32_t count = int32_t(m_aLines.size());
    m_nFirstVisible = std::clamp(m_nFirstVisible, 0, count);
    // A negative height means a box without a height limit; the tolerance lets a height of zero,
    // even slightly below it, still count as a real one. The added 0.001 absorbs rounding, so a
    // line that fits exactly is not dropped.
    float limit = m_fHeight > -0.000005f ? m_fHeight + 0.001f : 10000000.0f;
    // Part of the first line is scrolled out at the top, and that much more text fits at the
    // bottom.
    if (m_bPixelScrolled)
        limit += m_fPixelOffset;
    m_fTotalHeight = 0.0f;
    for (const TextLine* line : m_aLines)
        m_fTotalHeight += line->m_fHeight;
    float sum = 0.0f;
    int32_t visible = 0;
    for (int32_t i = m_nFirstVisible; i < count; ++i)
    {
        const float next = sum + m_aLines[size_t(i)]->m_fHeight;
        if (next > limit)
        {
            // Scrolled by pixels, the line that crosses the edge shows in part.
            if (m_bPixelScrolled)
            {
                sum = next;
                ++visible;
            }
            break;
        }
        sum = next;
        ++visible;
    }
    m_nVisibleCount = visible;
    m_fVisibleHeight = sum;
    int32_t back = 0;
    for (int32_t i = m_nFirstVisible - 1; i >= 0; --i)
    {
        const float next = sum + m_aLines[size_t(i)]->m_fHeight;
        if (next > limit)
            break;
        sum = next;
        ++back;
    }
    m_nScrollBack = back;
}

// Changing the font changes the measures, so the whole text is wrapped and laid out again. The old
// reference goes first, which destroys a shared font this node was the last to hold.
int TextGob::SetFontPrivate(const char* name, bool flag)
{
    ReleaseFont();
    m_pFont = TextFont::Acquire(name, flag);
    m_fFontLineHeight = m_pFont->GetLineHeightPixels();
    Remeasure();
    return m_pFont->GetIndex();
}

int TextGob::GetFont() const
{
    return m_pFont ? m_pFont->GetIndex() : -1;
}

void TextGob::ReleaseFont()
{
    if (m_pFont)
        m_pFont->Release();
    m_pFont = nullptr;
}

GobController* TextGob::AttachToGobPart(Gob* gob, const char* part, uint32_t flags)
{
    return Gob::AttachToGobPart(gob, part, 3, flags);
}

GobController* TextGob::CreateController(Gob* target, Part* targetPart, uint32_t flags)
{
    if (!target || !targetPart)
        return nullptr;
    return Gob::CreateController(target, targetPart, 3, flags);
}

// Succeeds only while a controller of the targeted kind is attached. Its address is kept beside
// the values as the key by which GetControllerTargets recognises them; of the list only the
// pointer is stored.
bool TextGob::SetControllerTargets(int32_t value, Gob* object, const void* list)
{
    const GobController* controller = GetController(kTargetedControllerKind);
    if (!controller)
        return false;
    m_controllerTargets.controller = controller;
    m_controllerTargets.value = value;
    m_controllerTargets.object.Assign(object);
    m_controllerTargets.list = list;
    return true;
}

bool TextGob::GetControllerTargets(int32_t* value, Gob** object, const void** list) const
{
    // A replaced controller does not inherit the values stored for the one before it.
    const GobController* controller = GetController(kTargetedControllerKind);
    if (!controller || controller != m_controllerTargets.controller)
        return false;
    if (value)
        *value = m_controllerTargets.value;
    if (object)
        *object = m_controllerTargets.object.Get();
    if (list)
        *list = m_controllerTargets.list;
    return true;
}

// The box reaches down from y = 0 and gets a small thickness in z. Without a fixed height the
// visible lines give it.
void TextGob::GetLocalBounds(Vector& outMin, Vector& outMax) const
{
    const float height = m_fHeight > -0.000005f ? m_fHeight : m_fVisibleHeight;
    outMin = {0.0f, -height, -0.001f};
    outMax = {std::max(m_fWidth, 0.0f), 0.0f, 0.001f};
    // A box without a width is as wide as its widest line.
    for (const TextLine* line : m_aLines)
        outMax.x = std::max(outMax.x, line->m_fWidth);
}

void TextGob::GetWorldBounds(Vector& outMin, Vector& outMax)
{
    Vector low, high;
    GetLocalBounds(low, high);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Each bit of the corner number picks the high or low end of one axis: corner 5 takes high
        // x, low y and high z. Rotation can make any corner the extreme one, so all eight are
        // tried.
        const Vector local{(corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                           (corner & 4) ? high.z : low.z};
        Vector turned;
        Quaternion::Rotate(turned, GetOrientation(), local);
        const Vector world = turned + GetPosition();
        outMin = corner == 0 ? world : Vector{std::min(outMin.x, world.x), std::min(outMin.y, world.y),
                                              std::min(outMin.z, world.z)};
        outMax = corner == 0 ? world : Vector{std::max(outMax.x, world.x), std::max(outMax.y, world.y),
                                              std::max(outMax.z, world.z)};
    }
}

// On a hit the end is pulled back to the hit point; on a miss it is left alone.
bool TextGob::TestSegment(const Vector& start, Vector* end, SceneQuery* /*query*/)
{
    Vector hit;
    if (!end || !SegmentQuery(start, *end, &hit))
        return false;
    *end = hit;
    return true;
}

void TextGob::AttachBetweenParts(Gob* gob, const char* partA, const char* partB)
{
    if (!gob)
        return;
    Vector a, b;
    Quaternion qa, qb;
    if (!gob->GetPartLocalTransform(partA, &a, &qa) || !gob->GetPartLocalTransform(partB, &b, &qb))
        return;
    // The distance between the two parts gives the box size, and the width must be set before the
    // text is wrapped to it. If either part is missing, the box stays as it was and is not
    // attached.
    m_fWidth = std::fabs(b.x - a.x);
    m_fHeight = std::fabs(b.y - a.y);
    if (m_pFont)
        Remeasure();
    AttachToGobPart(gob, partA, 0);
}

void TextGob::SetLineObject(int32_t line, Gob* gob)
{
    if (TextLine* l = Line(line))
        l->m_pObject = gob;
}

Gob* TextGob::GetLineObject(int32_t line)
{
    TextLine* l = Line(line);
    return l && l->m_pObject ? l->m_pObject->AsModelGob() : nullptr;
}

void TextGob::SetLineColour(int32_t index, float r, float g, float b, float a)
{
    if (index < 0)
        return;
    // Entries skipped by the growth are white: setting index 3 in a fresh table also makes white
    // entries 1 and 2.
    if (size_t(index) >= m_aColours.size())
        m_aColours.resize(size_t(index) + 1, Colour{{1.0f, 1.0f, 1.0f, 1.0f}});
    m_aColours[size_t(index)] = Colour{{r, g, b, a}};
}

void TextGob::GetColour(float* r, float* g, float* b, float* a) const
{
    const float* colour = m_aColours.front().v;
    if (r)
        *r = colour[0];
    if (g)
        *g = colour[1];
    if (b)
        *b = colour[2];
    if (a)
        *a = colour[3];
}

// Scrolling by lines ends pixel scrolling, so the first line is again shown from its top.
void TextGob::ScrollToLine(int32_t line)
{
    m_nFirstVisible = std::clamp(line, 0, int32_t(m_aLines.size()));
    m_bPixelScrolled = false;
    m_fPixelOffset = 0.0f;
    Layout();
}

void TextGob::ScrollToPixel(float y)
{
    const float position = y * kUnitsPerPixel;
    if (position > m_fTotalHeight)
    {
        ScrollToLine(int32_t(m_aLines.size()) - 1);
        return;
    }
    float top = 0.0f;
    for (int32_t i = 0; i < int32_t(m_aLines.size()); ++i)
    {
        const float height = m_aLines[size_t(i)]->m_fHeight;
        if (position < top + height || i + 1 == int32_t(m_aLines.size()))
        {
            m_nFirstVisible = i;
            m_fPixelOffset = position - top;
            m_bPixelScrolled = true;
            Layout();
            return;
        }
        top += height;
    }
}

float TextGob::GetLineWidth(int32_t line) const
{
    const TextLine* l = Line(line);
    return l ? l->m_fWidth * 100.0f : 0.0f;
}

float TextGob::GetLineHeight(int32_t line) const
{
    const TextLine* l = Line(line);
    return l ? l->m_fHeight * 100.0f : 0.0f;
}

// Takes effect in the visible range at the next Layout, and with a font the next measuring of the
// line replaces it by the font's height.
void TextGob::SetLineHeight(int32_t line, float h)
{
    if (TextLine* l = Line(line))
        l->m_fHeight = h * kUnitsPerPixel;
}

void TextGob::Remeasure()
{
    // The size is read anew on each pass because wrapping may append lines.
    for (int32_t i = 0; i < int32_t(m_aLines.size()); ++i)
        WrapLine(i);
    Layout();
}

void TextGob::GetView(int32_t* first, int32_t* count) const
{
    if (first)
        *first = m_nFirstVisible;
    if (count)
        *count = m_nVisibleCount;
}

void TextGob::SetText(const char* text)
{
    for (TextLine* line : m_aLines)
        delete line;
    m_aLines.clear();
    m_nFirstVisible = 0;
    AppendText(text);
    const int32_t count = int32_t(m_aLines.size());
    // The caret's line has gone, so the caret moves to the end of the last line.
    if (m_nCaretLine > count - 1)
    {
        m_nCaretLine = std::max(count - 1, 0);
        const TextLine* last = Line(m_nCaretLine);
        m_nCaretPos = last ? int32_t(last->m_sText.size()) : 0;
        m_fCaretX = TextFont::Width(m_nCaretPos);
    }
}

void TextGob::AppendText(const char* text)
{
    // Text needs a line to go into, so an empty box gets one whatever its maximum.
    if (m_aLines.empty())
        m_aLines.push_back(new TextLine);
    const int32_t last = int32_t(m_aLines.size()) - 1;
    m_aLines.back()->m_sText += text ? text : "";
    WrapLine(last);
    Layout();
}

// The pointer reaches into the line's own string, so it is good only until that text changes or
// the line goes; a missing line gives null.
const char* TextGob::GetLineText(int32_t line) const
{
    const TextLine* l = Line(line);
    return l ? l->m_sText.c_str() : nullptr;
}

uint16_t TextGob::GetLineTag(int32_t line) const
{
    const TextLine* l = Line(line);
    return l ? l->m_nTag : 0;
}

void TextGob::SetLineTag(int32_t line, uint16_t tag)
{
    if (TextLine* l = Line(line))
        l->m_nTag = tag;
}

void TextGob::SetLineColourIndex(int32_t line, int16_t index)
{
    if (TextLine* l = Line(line))
        l->m_nColourIndex = index;
}

int16_t TextGob::GetLineColourIndex(int32_t line) const
{
    const TextLine* l = Line(line);
    return l ? l->m_nColourIndex : 0;
}

void TextGob::AddLine(const char* text)
{
    // The box holds at most its maximum of lines; a line past it is not made.
    if (int32_t(m_aLines.size()) >= m_nMaxLines)
        return;
    auto* line = new TextLine;
    line->m_sText = text ? text : "";
    m_aLines.push_back(line);
    if (m_pFont)
        WrapLine(int32_t(m_aLines.size()) - 1);
    Layout();
}

void TextGob::InsertLine(const char* text, int32_t index)
{
    if (int32_t(m_aLines.size()) >= m_nMaxLines)
        return;
    auto* line = new TextLine;
    line->m_sText = text ? text : "";
    // A negative index inserts at the top and one past the end appends. The new line is measured
    // but not wrapped, so a long text shows only the part that fits.
    const size_t at = size_t(std::clamp(index, 0, int32_t(m_aLines.size())));
    m_aLines.insert(m_aLines.begin() + long(at), line);
    MeasureLine(*line);
    Layout();
}

void TextGob::DeleteLine(int32_t index)
{
    if (!Line(index))
        return;
    delete m_aLines[size_t(index)];
    m_aLines.erase(m_aLines.begin() + index);
    // A line above the view has gone, so the first index steps back and the same lines stay in
    // view.
    if (index < m_nFirstVisible)
        --m_nFirstVisible;
    Layout();
}

void TextGob::SetLine(int32_t index, const char* text)
{
    // An index past the maximum would make lines up to it (a huge index, a huge allocation).
    if (index < 0 || index >= m_nMaxLines)
        return;
    bool added = false;
    // Writing past the end fills the gap with empty lines first, and only then does the layout
    // need to run again.
    while (int32_t(m_aLines.size()) <= index)
    {
        m_aLines.push_back(new TextLine);
        added = true;
    }
    TextLine& line = *m_aLines[size_t(index)];
    line.m_sText = text ? text : "";
    MeasureLine(line);
    if (added)
        Layout();
}

// Inserts into the caret's line, or starts a new line when the caret stands just after the last
// one. The caret then advances by the inserted length, which SetCaretPos fits to the text as it is
// after wrapping or cutting.
bool TextGob::InsertAtCaret(const char* text)
{
    if (!text || m_nCaretLine < 0 || m_nCaretLine >= m_nMaxLines)
        return false;
    const int32_t n = int32_t(std::strlen(text));
    if (TextLine* line = Line(m_nCaretLine))
    {
        line->InsertText(text, size_t(n), size_t(m_nCaretPos));
        if (m_bWrap)
            WrapLine(m_nCaretLine);
        else
        {
            MeasureLine(*line);
            if (m_pFont && size_t(line->m_nFit) < line->m_sText.size())
                line->m_sText.resize(size_t(line->m_nFit));
        }
        Layout();
        SetCaretPos(m_nCaretPos + n);
        return true;
    }
    // Beyond the existing lines only the very next one can be started.
    if (m_nCaretLine != int32_t(m_aLines.size()))
        return false;
    AddLine(text);
    m_nCaretPos = 0;
    SetCaretPos(n);
    return true;
}

// Refills a shortened line from the one below: both texts are joined and wrapped again. With a fit
// of 5, \"ab \" and \"cd ef\" become \"ab cd \" and \"ef\". A line feed at the end of the upper
// line forbids it.
void TextGob::JoinLines(int32_t index)
{
    TextLine* line = Line(index);
    TextLine* next = Line(index + 1);
    if (!line || !next || EndsInLineFeed(*line))
        return;
    line->m_sText += next->m_sText;
    next->m_sText.clear();
    WrapLine(index);
    // Wrapping may have stopped before it reached this line, whose old measures no longer match
    // its text.
    MeasureLine(*next);
    if (next->m_sText.empty() && Line(index + 1) == next)
        DeleteLine(index + 1);
}

void TextGob::DeleteAtCaret(int32_t n)
{
    TextLine* line = Line(m_nCaretLine);
    if (!line || n <= 0)
        return;
    const int32_t length = int32_t(line->m_sText.size());
    const int32_t pos = std::clamp(m_nCaretPos, 0, length);
    // Deletes forward only, and never past the end of the caret's line.
    n = std::min(n, length - pos);
    if (n <= 0)
        return;
    // This can be true only with the caret at 0, since n is at most the rest after it: the whole
    // line goes, not just its text.
    if (n == length)
        DeleteLine(m_nCaretLine);
    else
    {
        line->EraseText(size_t(pos), size_t(n));
        MeasureLine(*line);
        JoinLines(m_nCaretLine);
        Layout();
    }
    SetCaretPos(pos);
}

// Moves the caret to another line near the same horizontal place and scrolls that line into view.
// False leaves the caret unchanged.
bool TextGob::SetCaretLine(int32_t line)
{
    const int32_t count = int32_t(m_aLines.size());
    if (line < 0 || line > count)
        return false;
    if (line == count)
    {
        // The line just after the last can take the caret only if the box is empty or the last
        // line is closed by a line feed, and only while the maximum allows another line.
        const bool open = count == 0 || EndsInLineFeed(*m_aLines.back());
        if (!open || count >= m_nMaxLines)
            return false;
        m_nCaretLine = line;
        m_nCaretPos = 0;
        m_fCaretX = 0.0f;
        return true;
    }
    const TextLine* old = Line(m_nCaretLine);
    const TextLine& target = *m_aLines[size_t(line)];
    // The caret keeps its place across the lines' alignments.
    const float x = (old ? AlignShift(*old) : 0.0f) + m_fCaretX - AlignShift(target);
    m_nCaretLine = line;
    m_nCaretPos = TextFont::CharAt(target.m_sText.c_str(), x);
    m_fCaretX = TextFont::Width(m_nCaretPos);
    if (line < m_nFirstVisible)
        ScrollToLine(line);
    else if (line >= m_nFirstVisible + m_nVisibleCount && m_nVisibleCount > 0)
        ScrollToLine(line - m_nVisibleCount + 1);
    return true;
}

// Accepts a position outside the line and carries it over into the neighbouring line, by one line
// at most.
void TextGob::SetCaretPos(int32_t pos)
{
    const int32_t count = int32_t(m_aLines.size());
    // Position -1 after a line of 5 characters becomes position 4 of that line.
    if (pos < 0 && m_nCaretLine > 0 && m_nCaretLine <= count)
    {
        --m_nCaretLine;
        pos += int32_t(m_aLines[size_t(m_nCaretLine)]->m_sText.size());
    }
    const TextLine* line = Line(m_nCaretLine);
    const int32_t length = line ? int32_t(line->m_sText.size()) : 0;
    pos = std::max(pos, 0);
    // The place after a line feed belongs to the next line: position 5 in a closed line of 5
    // characters becomes position 0 of the one below.
    if (line && (pos > length || (pos == length && EndsInLineFeed(*line))))
    {
        if (m_nCaretLine + 1 < count)
        {
            pos -= length;
            ++m_nCaretLine;
            pos = std::min(pos, int32_t(m_aLines[size_t(m_nCaretLine)]->m_sText.size()));
        }
        else
            pos = length;
    }
    m_nCaretPos = std::min(pos, length);
    m_fCaretX = TextFont::Width(m_nCaretPos);
}

// Places the caret at a point given in world space. When no line lies at that height, the caret
// goes to the end of the text and the result is false.
bool TextGob::CaretFromPoint(float x, float y, float z)
{
    Vector local = Vector{x, y, z} - GetPosition();
    const Quaternion& q = GetOrientation();
    // A quaternion and its negative describe the same rotation, so both forms of the identity skip
    // the turn.
    const bool identity = q == Quaternion::Identity || q == Quaternion{-1.0f, 0.0f, 0.0f, 0.0f};
    if (!identity)
    {
        Quaternion inverse;
        Quaternion::Inverse(inverse, q);
        Vector turned;
        Quaternion::Rotate(turned, inverse, local);
        local = turned;
    }
    // Depth grows downwards from the top of the first visible line, including its scrolled-off
    // part: with an offset of 0.08, y = -0.10 lies at 0.18, in the second line if lines are 0.16
    // high.
    const float depth = -(local.y - m_fPixelOffset);
    float top = 0.0f;
    for (int32_t i = m_nFirstVisible; i < int32_t(m_aLines.size()); ++i)
    {
        const TextLine& line = *m_aLines[size_t(i)];
        if (depth >= top && depth < top + line.m_fHeight)
        {
            m_nCaretLine = i;
            m_nCaretPos = TextFont::CharAt(line.m_sText.c_str(), local.x - AlignShift(line));
            m_fCaretX = TextFont::Width(m_nCaretPos);
            return true;
        }
        top += line.m_fHeight;
    }
    if (m_aLines.empty())
    {
        m_nCaretLine = 0;
        m_nCaretPos = 0;
    }
    else
    {
        m_nCaretLine = int32_t(m_aLines.size()) - 1;
        m_nCaretPos = int32_t(m_aLines.back()->m_sText.size());
    }
    m_fCaretX = TextFont::Width(m_nCaretPos);
    return false;
}

void TextGob::DrawAt(const char* text, int32_t n, const Vector& at, const float* colour) const
{
    if (g_pLineDrawer && n > 0)
        g_pLineDrawer(*this, text, n, at, colour);
}

void TextGob::Render()
{
    static const float kCaretColour[4] = {1.0f, 0.9f, 0.2f, 1.0f};
    // The lines lie in the node's plane: the world matrix carries the node's transform while they draw.
    const int previousMode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::PushMatrix();
    D3DRender::MultTransformLocal(GetOrientation(), GetPosition());
    // The top of the first line. In a box 1.0 high with 0.48 of text, a vertical alignment of 1
    // starts it at about -0.52, so the text ends at the bottom edge.
    float y = m_fPixelOffset - (m_fHeight - m_fVisibleHeight) * m_fVAlign + 0.001f;
    int32_t colourIndex = 0;
    const float* colour = m_aColours.front().v;
    const int32_t end = std::min(m_nFirstVisible + m_nVisibleCount, int32_t(m_aLines.size()));
    float drawn = 0.0f;
    for (int32_t i = m_nFirstVisible; i < end; ++i)
    {
        const TextLine& line = *m_aLines[size_t(i)];
        // Snapped to hundredths, so glyphs stand on whole pixels.
        const float shift = std::round(AlignShift(line) * 100.0f + 1000000.5f) - 1000000.0f;
        const Vector at{shift * 0.01f, y - line.m_fTop, 0.0f};
        if (line.m_pObject)
        {
            // The line's object stands in the line's frame.
            D3DRender::PushMatrix();
            D3DRender::TranslateLocal(at.x, at.y, at.z);
            line.m_pObject->Draw();
            // The object's drawing may have selected another matrix mode, and the pop has to act
            // on the world matrix.
            D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
            D3DRender::PopMatrix();
        }
        // An index outside the table is ignored, so such a line keeps the colour of the line drawn
        // before it.
        if (line.m_nColourIndex != colourIndex && line.m_nColourIndex >= 0 &&
            size_t(line.m_nColourIndex) < m_aColours.size())
        {
            colourIndex = line.m_nColourIndex;
            colour = m_aColours[size_t(colourIndex)].v;
        }
        DrawAt(line.m_sText.c_str(), line.m_nFit, at, colour);
        if (i == m_nCaretLine && m_bCaretVisible)
            DrawAt(m_sCaret.c_str(), 1, Vector{at.x + m_fCaretX, at.y, 0.001f}, kCaretColour);
        y -= line.m_fHeight;
        drawn += line.m_fHeight;
    }
    const float lineHeight = m_fFontLineHeight * kUnitsPerPixel;
    // The caret stands on the line not yet made, which the loop cannot reach. It is drawn only if
    // the box has no height limit or one more line of the font fits.
    if (m_nCaretLine == int32_t(m_aLines.size()) && m_bCaretVisible &&
        (m_fHeight < -0.000005f || drawn + lineHeight < m_fHeight))
        DrawAt(m_sCaret.c_str(), 1, Vector{0.0f, y, 0.001f}, kCaretColour);
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(previousMode);
}

// Cuts the segment with the text's plane in the node's own frame. The result is the object of a
// visible line if one is hit, otherwise this node, or null when the box is missed.
Gob* TextGob::SegmentQuery(const Vector& start, const Vector& end, Vector* hit)
{
    const Quaternion& q = GetOrientation();
    Quaternion inverse;
    Quaternion::Inverse(inverse, q);
    Vector a, b;
    Quaternion::Rotate(a, inverse, start - GetPosition());
    Quaternion::Rotate(b, inverse, end - GetPosition());
    // Both ends on one side never reach the plane, and equal z values would divide by zero below.
    if ((a.z > 0.0f && b.z > 0.0f) || (a.z < 0.0f && b.z < 0.0f) || a.z == b.z)
        return nullptr;
    // With z = 3 at the start and -1 at the end the plane is crossed at 3 / 4 of the way. Rotation
    // and translation keep this ratio, so it also serves for the world-space hit.
    const float t = a.z / (a.z - b.z);
    const Vector p = a + (b - a) * t;
    const float height = m_fHeight > -0.000005f ? m_fHeight : m_fVisibleHeight;
    // The pick margin widens the box to the left and right only.
    if (p.x < -m_fPickMargin || p.x > m_fWidth + m_fPickMargin || p.y > 0.0f || p.y < -height)
        return nullptr;
    // Set before the objects are tried, so the reported point lies in the text's plane even when
    // an object is returned.
    if (hit)
        *hit = start + (end - start) * t;
    // Each visible line's object is offered the segment in the frame of its line, where it is drawn.
    float y = m_fPixelOffset - (m_fHeight - m_fVisibleHeight) * m_fVAlign + 0.001f;
    const int32_t last = std::min(m_nFirstVisible + m_nVisibleCount, int32_t(m_aLines.size()));
    for (int32_t i = m_nFirstVisible; i < last; ++i)
    {
        const TextLine& line = *m_aLines[size_t(i)];
        if (line.m_pObject)
        {
            const float shift = std::round(AlignShift(line) * 100.0f + 1000000.5f) - 1000000.0f;
            const Vector origin{shift * 0.01f, y - line.m_fTop, 0.0f};
            // A separate end for each object, because TestSegment may move it.
            Vector lineEnd = b - origin;
            if (line.m_pObject->TestSegment(a - origin, &lineEnd, nullptr))
                return line.m_pObject;
        }
        y -= line.m_fHeight;
    }
    return this;
}
