// TextGob: a box of text lines standing in the 3D scene. The lines lie in the node's own x-y plane (x to the
// right from 0 to the box width, y downwards as negative values), optionally word-wrapped at the box width,
// scrollable by line or by pixel, each with a colour of the node's colour table and an optional scene object
// drawn with it; a caret can be moved and typed into, and a segment picks a line's object or the node.
// Measures come from the node's text font, an engine text object that counts a fixed pitch of 16 pixels a
// character and the font's line height; lengths are kept in hundredths of those pixels (a 16-pixel
// character is 0.16 wide). Other code reaches a node through ITextBox. In a scene the node is filed and
// drawn like a model's gob: its lines' glyphs lie in its plane (render/textgobdraw.h), and the scene's
// segment queries reach it.
#pragma once

#include "base/vectormath.h"
#include "models/gob.h"

#include <cstdint>
#include <string>
#include <vector>

class FontHandle;

// The engine text object of one font: a reference-counted font handle with its measures.
class TextFont
{
public:
    // Finds the shared text object of that name (16 characters) or makes one; a private one is never shared.
    static TextFont* Acquire(const char* name, bool privateCopy);
    // The first shared text object, or null.
    static TextFont* First();
    void AddRef() { ++m_nRefs; }
    // Destroys the object at 0.
    void Release();

    const char* GetName() const { return m_sName.c_str(); }
    int GetIndex() const;
    const FontHandle* GetHandle() const { return m_pHandle; }
    // The font's line height in pixels; 16 without metrics.
    float GetLineHeightPixels() const;
    // Characters of `text` (up to a line feed) that fit in `width` (hundredths of pixels; negative: no limit).
    int32_t Fit(const char* text, float width) const;
    // Width of n characters.
    static float Width(int32_t n);
    // The character position at x along the text, stopping at a line feed.
    static int32_t CharAt(const char* text, float x);

private:
    explicit TextFont(const char* name);
    ~TextFont();
    std::string m_sName;
    FontHandle* m_pHandle = nullptr;
    int32_t m_nRefs = 0;
    bool m_bPrivate = false;
};

// One line of a node.
struct TextLine
{
    virtual ~TextLine() = default;
    // The first fitting-count characters through the line drawer.
    virtual void Draw(TextFont* font);

    void SetText(const char* text, size_t n) { m_sText.assign(text, n); }
    void AppendText(const char* text, size_t n) { m_sText.append(text, n); }
    void InsertText(const char* text, size_t n, size_t position);
    void EraseText(size_t position, size_t n);

    std::string m_sText;
    int32_t m_nFit = 0;
    uint16_t m_nTag = 0;
    int16_t m_nColourIndex = 0;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fTop = 0.0f;
    Gob* m_pObject = nullptr;
};

// What other code asks of a text node.
class ITextBox
{
public:
    virtual ~ITextBox() = default;
    virtual GobController* AttachToGobPart(Gob* gob, const char* part, uint32_t flags) = 0;
    virtual GobController* CreateController(Gob* target, Part* targetPart, uint32_t flags) = 0;
    virtual void AttachBetweenParts(Gob* gob, const char* partA, const char* partB) = 0;
    // Stores the three values in the node's current controller when that is a kind-1002 one; true then.
    virtual bool SetControllerTargets(int32_t value, Gob* object, const void* list) = 0;
    virtual void SetTextPosition(float x, float y, float z) = 0;
    virtual void SetLineObject(int32_t line, Gob* gob) = 0;
    virtual Gob* GetLineObject(int32_t line) = 0;
    virtual int32_t GetUserValue() const = 0;
    virtual void SetUserValue(int32_t value) = 0;
    virtual int SetFont(const char* name) = 0;
    virtual int SetFontPrivate(const char* name, bool flag) = 0;
    virtual int GetFont() const = 0;
    virtual void SetHAlign(float value) = 0;
    virtual void SetVAlign(float value) = 0;
    virtual void SetColour(float r, float g, float b, float a) = 0;
    virtual void SetLineColour(int32_t index, float r, float g, float b, float a) = 0;
    virtual void ScrollToLine(int32_t line) = 0;
    virtual void ScrollToPixel(float y) = 0;
    virtual float GetLineWidth(int32_t line) const = 0;
    virtual float GetLineHeight(int32_t line) const = 0;
    virtual void SetLineHeight(int32_t line, float h) = 0;
    virtual void Remeasure() = 0;
    virtual void GetView(int32_t* first, int32_t* count) const = 0;
    virtual void SetWidth(float width) = 0;
    virtual void SetHeight(float height) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void AppendText(const char* text) = 0;
    virtual const char* GetLineText(int32_t line) const = 0;
    virtual int32_t GetLineCount() const = 0;
    virtual uint16_t GetLineTag(int32_t line) const = 0;
    virtual void SetLineTag(int32_t line, uint16_t tag) = 0;
    virtual void SetWrap(bool on) = 0;
    virtual void SetLineColourIndex(int32_t line, int16_t index) = 0;
    virtual int16_t GetLineColourIndex(int32_t line) const = 0;
    virtual int32_t GetColourCount() const = 0;
    virtual void AddLine(const char* text) = 0;
    virtual void InsertLine(const char* text, int32_t index) = 0;
    virtual void DeleteLine(int32_t index) = 0;
    virtual void SetLine(int32_t index, const char* text) = 0;
    virtual bool InsertAtCaret(const char* text) = 0;
    virtual void DeleteAtCaret(int32_t n) = 0;
    virtual int32_t GetCaretLine() const = 0;
    virtual bool SetCaretLine(int32_t line) = 0;
    virtual int32_t GetCaretPos() const = 0;
    virtual void SetCaretPos(int32_t pos) = 0;
    virtual bool CaretFromPoint(float x, float y, float z) = 0;
    virtual void SetCaretVisible(bool on) = 0;
    virtual void ReleaseFont() = 0;
    // The lines in order; owned by the box.
    virtual const std::vector<TextLine*>& GetLines() const = 0;
    virtual void SetSecondColour(float r, float g, float b, float a) = 0;
};

class TextGob : public Gob, public ITextBox
{
public:
    // A maximum of exactly 1 line turns wrapping off; a negative maximum allows 0x100000 lines.
    explicit TextGob(int32_t maxLines);
    ~TextGob() override;
    Gob* AsModelGob() override { return nullptr; }
    // The node draws without a model: the scene files and culls it by its box.
    bool HasModel() const override { return true; }
    using Gob::GetWorldBounds;
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override;
    void GetWorldBounds(Vector& outMin, Vector& outMax) override;
    // The scene's segment query: the box's plane is crossed inside the box (SegmentQuery).
    bool TestSegment(const Vector& start, Vector* end, SceneQuery* query) override;
    void Draw() override { Render(); }
    // Under the node's transform, each visible line's object and its glyphs, then the caret.
    void Render();
    // The line object hit by the segment, else the node when the box is crossed, else null; the crossing
    // point goes to *hit when asked.
    Gob* SegmentQuery(const Vector& start, const Vector& end, Vector* hit);

    // ---- ITextBox
    GobController* AttachToGobPart(Gob* gob, const char* part, uint32_t flags) override;
    // The attach controller of kind 3 to the target's part; null without a target or part.
    GobController* CreateController(Gob* target, Part* targetPart, uint32_t flags) override;
    void AttachBetweenParts(Gob* gob, const char* partA, const char* partB) override;
    bool SetControllerTargets(int32_t value, Gob* object, const void* list) override;
    void SetTextPosition(float x, float y, float z) override { SetPosition(x, y, z); }
    void SetLineObject(int32_t line, Gob* gob) override;
    Gob* GetLineObject(int32_t line) override;
    int32_t GetUserValue() const override { return GetUserWordA(); }
    void SetUserValue(int32_t value) override { SetUserWordA(value); }
    int SetFont(const char* name) override { return SetFontPrivate(name, false); }
    int SetFontPrivate(const char* name, bool flag) override;
    int GetFont() const override;
    void SetHAlign(float value) override { m_fHAlign = value; }
    void SetVAlign(float value) override { m_fVAlign = value; }
    void SetColour(float r, float g, float b, float a) override { SetLineColour(0, r, g, b, a); }
    void SetLineColour(int32_t index, float r, float g, float b, float a) override;
    void ScrollToLine(int32_t line) override;
    void ScrollToPixel(float y) override;
    float GetLineWidth(int32_t line) const override;
    float GetLineHeight(int32_t line) const override;
    void SetLineHeight(int32_t line, float h) override;
    void Remeasure() override;
    void GetView(int32_t* first, int32_t* count) const override;
    void SetWidth(float width) override { m_fWidth = width; }
    void SetHeight(float height) override { m_fHeight = height; }
    void SetText(const char* text) override;
    void AppendText(const char* text) override;
    const char* GetLineText(int32_t line) const override;
    int32_t GetLineCount() const override { return int32_t(m_aLines.size()); }
    uint16_t GetLineTag(int32_t line) const override;
    void SetLineTag(int32_t line, uint16_t tag) override;
    void SetWrap(bool on) override { m_bWrap = on; }
    void SetLineColourIndex(int32_t line, int16_t index) override;
    int16_t GetLineColourIndex(int32_t line) const override;
    int32_t GetColourCount() const override { return int32_t(m_aColours.size()); }
    void AddLine(const char* text) override;
    void InsertLine(const char* text, int32_t index) override;
    void DeleteLine(int32_t index) override;
    void SetLine(int32_t index, const char* text) override;
    bool InsertAtCaret(const char* text) override;
    void DeleteAtCaret(int32_t n) override;
    int32_t GetCaretLine() const override { return m_nCaretLine; }
    bool SetCaretLine(int32_t line) override;
    int32_t GetCaretPos() const override { return m_nCaretPos; }
    void SetCaretPos(int32_t pos) override;
    bool CaretFromPoint(float x, float y, float z) override;
    void SetCaretVisible(bool on) override { m_bCaretVisible = on; }
    void ReleaseFont() override;
    const std::vector<TextLine*>& GetLines() const override { return m_aLines; }
    void SetSecondColour(float r, float g, float b, float a) override { SetLineColour(1, r, g, b, a); }

    // The alignment factors, the font's name ("" without a font) and the node colour (colour entry 0).
    virtual float GetHAlign() const { return m_fHAlign; }
    virtual float GetVAlign() const { return m_fVAlign; }
    virtual const char* GetFontName() const { return m_pFont ? m_pFont->GetName() : ""; }
    virtual void GetColour(float* r, float* g, float* b, float* a) const;

    bool GetWrap() const { return m_bWrap; }
    int32_t GetMaxLines() const { return m_nMaxLines; }
    float GetCaretX() const { return m_fCaretX; }
    float GetVisibleHeight() const { return m_fVisibleHeight; }
    float GetTotalHeight() const { return m_fTotalHeight; }
    int32_t GetScrollBackCount() const { return m_nScrollBack; }
    const float* GetColourEntry(int32_t index) const { return m_aColours[size_t(index)].v; }
    TextFont* GetTextFont() const { return m_pFont; }
    // The values SetControllerTargets stored, while the controller they were stored for is still the
    // node's kind-1002 controller; false otherwise.
    bool GetControllerTargets(int32_t* value, Gob** object, const void** list) const;

    // What a frame's walk over the visible lines draws: a line's first n characters at a point of the node's
    // plane in a colour; the caret glyph the same way. The renderer's glyph drawer (DrawTextGobLine) by
    // default; null draws nothing.
    using LineDrawer = void (*)(const TextGob& node, const char* text, int32_t n, const Vector& at,
                                const float* colour);
    static void SetLineDrawer(LineDrawer drawer);

private:
    struct Colour
    {
        float v[4];
    };
    void Layout();
    void MeasureLine(TextLine& line);
    void WrapLine(int32_t index);
    void JoinLines(int32_t index);
    float AlignShift(const TextLine& line) const;
    TextLine* Line(int32_t index) const;
    void DrawAt(const char* text, int32_t n, const Vector& at, const float* colour) const;

    bool m_bWrap = true;
    TextFont* m_pFont = nullptr;
    std::string m_sCaret = "[";
    int32_t m_nCaretLine = 0;
    int32_t m_nCaretPos = 0;
    float m_fCaretX = 0.0f;
    float m_fHAlign = 0.0f;
    float m_fVAlign = 0.0f;
    std::vector<TextLine*> m_aLines;
    int32_t m_nMaxLines = 0;
    bool m_bCaretVisible = false;
    std::vector<Colour> m_aColours;
    int32_t m_nFirstVisible = 0;
    int32_t m_nVisibleCount = 0;
    int32_t m_nScrollBack = 0;
    float m_fWidth = 0.0f;
    float m_fHeight = -0.00001f;
    float m_fTotalHeight = 0.0f;
    float m_fVisibleHeight = 0.0f;
    float m_fPixelOffset = 0.0f;
    bool m_bPixelScrolled = false;
    float m_fPickMargin = 0.0f;
    float m_fFontLineHeight = 16.0f;
    // What SetControllerTargets stored, and for which controller.
    struct ControllerTargets
    {
        const GobController* controller = nullptr;
        int32_t value = 0;
        WeakRef<Gob> object;
        const void* list = nullptr;
    } m_controllerTargets;
};
