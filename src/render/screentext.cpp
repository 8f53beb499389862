// The console font is a font handle of "fnt_console" (the engine's text scene node is not built, and the
// handle is all the debug text needs of it); the built-in drawer draws through that handle.
#include "render/screentext.h"

#include <cstdio>
#include <cstring>

#include "base/enginearray.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/guitext.h"
#include "render/rendersystem.h"
#include "render/textgob.h"

namespace
{

// The queue owns its lines: those still queued when the process ends go with it.
struct ScreenTextQueue : EngineArray<ScreenTextEntry*>
{
    ScreenTextQueue() = default;
    ScreenTextQueue(const ScreenTextQueue&) = delete;
    ScreenTextQueue& operator=(const ScreenTextQueue&) = delete;
    ~ScreenTextQueue()
    {
        for (int i = 0; i < count; ++i)
            delete data[i];
    }
};
// Lines are appended at the end and removals close the gap, so index order is age order, oldest
// first.
ScreenTextQueue s_entries;
// Start and end colours copied into each new line.
float s_debugColours[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
// Holds a line's blended colour only while that line is being drawn; ScreenTextEntry::Draw puts
// the previous value back afterwards.
float s_textColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

bool s_consoleFontLoaded = false;
FontHandle* s_consoleFont = nullptr;
TextGob* s_consoleNode = nullptr;

void DrawWithConsoleFont(const char* text, int length, int x, int y)
{
    if (s_consoleFont)
        s_consoleFont->DrawText(text, length, x, y);
}

// Never null, since SetConsoleTextDrawer replaces null with the built-in drawer; DrawLine calls it
// unchecked.
ConsoleTextDrawer s_drawer = &DrawWithConsoleFont;

// Character cells: 10 pixels wide, 14 high.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 14;

bool IsShownLine(const ScreenTextEntry& entry)
{
    if (!g_pRenderSystem->GetSettings().m_bShowFrameRate)
        return false;
    return std::strncmp(entry.text, "FPS", 3) == 0 || std::strncmp(entry.text, "Mou", 3) == 0;
}

void DrawLine(const ScreenTextEntry& entry)
{
    if (!IsShownLine(entry))
        return;
    int32_t viewport[4];
    D3DRender::GetViewport(viewport);
    // Besides skipping tiny viewports, this guarantees at least 30 columns and 7 rows, so the cell
    // divisions below cannot divide by zero.
    if (viewport[2] < 300 || viewport[3] < 100)
        return;

    const int rows = viewport[3] / kCellHeight;
    const int columns = viewport[2] / kCellWidth;
    // With 34 rows (480 pixels), row 40 is held at 33, row -1 becomes 33 and row -50 stops at 0.
    int row = entry.row;
    if (row >= rows)
        row = rows - 1;
    else if (row < 0)
        row = row + rows < 0 ? 0 : row + rows;
    // With 64 columns, an 8-character line at column -1 starts at -1 + 64 - 8 + 1 = 56 and ends in
    // the last cell, 63.
    int column = entry.column;
    if (column < 0)
        column += columns - entry.length + 1;
    // Pulls a line that would run off the right edge back to the left. One longer than the grid
    // gets a negative column, which is drawn from x = 0.
    if (column + entry.length > columns)
        column = columns - entry.length;

    SetRenderState(D3DRS_LIGHTING, FALSE);
    // Loading waits for the first line that passes the filters above. The flag is set even if no
    // handle was obtained, so the load is not retried for each line.
    if (!s_consoleFontLoaded)
        LoadConsoleFont();
    // Cells are counted in the viewport but spread over the screen: a 640-pixel viewport on a
    // 1280-pixel screen gives 64 columns of 20 pixels.
    const int x = column < 0 ? 0 : column * (ScreenWidth / columns);
    const int y = row * (ScreenHeight / rows);
    s_drawer(entry.text, entry.length, x, y);
    SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Moves only the lines behind the index, so a walk from the end may delete as it goes without
// skipping a line.
void DeleteEntryAt(int index)
{
    delete s_entries.data[index];
    for (int i = index + 1; i < s_entries.count; ++i)
        s_entries.data[i - 1] = s_entries.data[i];
    --s_entries.count;
}

} // namespace

bool ScreenTextEntry::Draw()
{
    // Runs from 0 to 1 over the line's life: with 1 of 4 seconds left it is 0.75, a quarter start
    // colour and three quarters end colour. A line without a duration keeps its start colour.
    const float t = duration > 0.0f ? (duration - timeLeft) / duration : 0.0f;
    float colour[4];
    for (int i = 0; i < 4; ++i)
        colour[i] = startColour[i] * (1.0f - t) + endColour[i] * t;
    D3DRender::SetCurrentColourV(colour);

    float saved[4];
    std::memcpy(saved, s_textColour, sizeof(saved));
    std::memcpy(s_textColour, colour, sizeof(colour));
    DrawLine(*this);
    std::memcpy(s_textColour, saved, sizeof(saved));

    // Ageing happens even when DrawLine showed nothing, so hidden lines expire too. A line with
    // exactly 0 seconds left is drawn once more.
    timeLeft -= FrameTime;
    return !(duration > 0.0f && timeLeft < 0.0f);
}

ScreenTextEntry* AddScreenText(const char* text, int column, int row, float seconds)
{
    // Zero-initialised, so null text leaves an empty line of length 0.
    auto* entry = new ScreenTextEntry{};
    if (text)
        std::snprintf(entry->text, sizeof(entry->text), "%s", text);
    entry->length = int32_t(std::strlen(entry->text));
    entry->column = column;
    entry->row = row;
    entry->duration = seconds;
    entry->timeLeft = seconds;

    for (int i = s_entries.count - 1; i >= 0; --i)
    {
        const ScreenTextEntry& other = *s_entries.data[i];
        if (other.row != row)
            continue;
        // Touching spans count as overlapping: a 5-character line at column 0 replaces one at
        // column 5. Rows and columns are compared as given, before negative values are resolved to
        // the grid.
        const bool overlaps = column < other.column ? column + entry->length >= other.column
                                                    : other.column + other.length >= column;
        if (overlaps)
            DeleteEntryAt(i);
    }

    if (!s_entries.Append(entry))
    {
        delete entry;
        return nullptr;
    }
    // The colours are copied now, so a later SetScreenTextColours leaves queued lines as they are.
    // The queue owns the returned entry, which is gone once the line expires or is replaced.
    std::memcpy(entry->startColour, s_debugColours[0], sizeof(entry->startColour));
    std::memcpy(entry->endColour, s_debugColours[1], sizeof(entry->endColour));
    return entry;
}

void DrawScreenText()
{
    // Only the projection is pushed and popped; the world matrix is left at identity, with world
    // as the current mode.
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::SetOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::LoadIdentity();

    // Newest first; a line that runs out is removed behind the walk.
    for (int i = s_entries.count - 1; i >= 0; --i)
    {
        if (!s_entries.data[i]->Draw())
            DeleteEntryAt(i);
    }

    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
}

void SetScreenTextColours(const char* text)
{
    float values[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const int read = text ? std::sscanf(text, "%f %f %f %f %f %f %f %f", &values[0], &values[1], &values[2],
                                        &values[3], &values[4], &values[5], &values[6], &values[7])
                          : 0;
    std::memcpy(s_debugColours[0], &values[0], sizeof(s_debugColours[0]));
    // Six values such as "0.5 0 0 1 1 0" give the end colour 1, 0, 1, 1, the last two being
    // defaults. Empty text makes sscanf return a negative count, which also lands here.
    if (read <= 4)
        std::memcpy(s_debugColours[1], &values[0], sizeof(s_debugColours[1]));
    else
        std::memcpy(s_debugColours[1], &values[4], sizeof(s_debugColours[1]));
}

void ClearScreenText()
{
    for (int i = s_entries.count - 1; i >= 0; --i)
        delete s_entries.data[i];
    s_entries.count = 0;
    s_entries.SetCapacity(0);
}

int GetScreenTextCount()
{
    return s_entries.count;
}

ScreenTextEntry* GetScreenTextEntry(int index)
{
    return index >= 0 && index < s_entries.count ? s_entries.data[index] : nullptr;
}

const float* GetScreenTextColour()
{
    return s_textColour;
}

bool IsConsoleFontLoaded()
{
    return s_consoleFontLoaded;
}

void LoadConsoleFont()
{
    // A one-line text node holds the console font; its font's handle draws the lines.
    delete s_consoleNode;
    s_consoleNode = new TextGob(1);
    s_consoleFont = FontHandle::Get(s_consoleNode->SetFont("fnt_console"));
    s_consoleFontLoaded = true;
}

// Clearing the pointers makes a second call harmless, and clearing the flag lets the next drawn
// line load the font again.
void ReleaseConsoleFont()
{
    delete s_consoleNode;
    s_consoleNode = nullptr;
    s_consoleFont = nullptr;
    s_consoleFontLoaded = false;
}

void SetConsoleTextDrawer(ConsoleTextDrawer drawer)
{
    s_drawer = drawer ? drawer : &DrawWithConsoleFont;
}
