// The procedural texture kinds: rippling water, waves, the morvan field, frame cycling, the game of life,
// Perlin noise, random noise and the ring distortion.
#include "render/proceduraltexture.h"

#include "models/enginefile.h"
#include "platform/crt/crt.h"
#include "render/itexture.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <cstdio>
#include <string_view>

namespace
{

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Simulation grids from data are kept to a sane size.
constexpr int32_t kMaxGrid = 1024;

// Rounds the angle to the nearest of 32 steps round the circle, so the result moves in jumps. The
// mask folds negative and large angles too: x = -0.2 is step -1, which & 31 turns into 31.
float TableCos(float x)
{
    const int k = int(std::lround(x * 32.0f / kTwoPi)) & 31;
    return std::cos(kTwoPi * float(k) / 32.0f);
}

float TableSin(float x)
{
    const int k = int(std::lround(x * 32.0f / kTwoPi)) & 31;
    return std::sin(kTwoPi * float(k) / 32.0f);
}

// The second remainder serves negative v, where % answers a negative number: Wrap(-1, 31) is (-1 +
// 31) % 31 = 30. n must be above zero.
int Wrap(int v, int n)
{
    return ((v % n) + n) % n;
}

// Keyword of a line (first word, case-insensitive) and the text right after the keyword's length.
bool Is(const char* word, const char* keyword)
{
    return strcasecmp(word, keyword) == 0;
}

// A grid of floats sampled bilinearly with wrap-around.
float SampleGrid(const std::vector<float>& grid, int gridW, int gridH, float x, float y)
{
    // Cell centres lie at half coordinates. x = 0 gives x0 = -1 and tx = 0.5, the mean of the last
    // and first columns, so the result tiles without a seam.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = fx - float(x0), ty = fy - float(y0);
    const auto at = [&](int cx, int cy) { return grid[size_t(Wrap(cy, gridH)) * size_t(gridW) + size_t(Wrap(cx, gridW))]; };
    const float top = at(x0, y0) * (1.0f - tx) + at(x0 + 1, y0) * tx;
    const float bottom = at(x0, y0 + 1) * (1.0f - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

float Elapsed(float cap)
{
    const ProceduralClock& clock = GetProceduralClock();
    return std::min(clock.frameTime, cap) * clock.timeScale;
}

void SetListEntry(EngineArray<float>& list, int index, float value)
{
    // A negative value means there is nothing to store: ParseKeyword starts from -1, so a value
    // still at -1 leaves the list as it was.
    if (value < 0.0f)
        return;
    if (list.count <= index && !(list.Reserve(index + 1) && list.Resize(index + 1)))
        return;
    list[index] = value;
}

// Water is a height and a velocity per cell on a small grid of its own, stepped in time and then
// stretched over the texture, so the grid size need not match the texture size.
class WaterTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void ParseKeyword(const char* line) override
    {
        ProceduralTexture::ParseKeyword(line);
        const char* word = GetFirstWord(line);
        // The number added to line is the keyword's length, which counts on the keyword standing
        // at the very start of the line.
        if (Is(word, "forcecyclespeed"))
            ParseFloat(line + 15, &m_fForceCycleSpeed);
        else if (Is(word, "anglecyclespeed"))
            ParseFloat(line + 15, &m_fAngleCycleSpeed);
        else if (Is(word, "waterwidth"))
            ParseBoolOrInt(line + 10, &m_nGridW);
        else if (Is(word, "waterheight"))
            ParseBoolOrInt(line + 11, &m_nGridH);
    }

    void Init() override
    {
        if (m_bDistort)
            CopySourcePixels();
        // At least one cell must exist, since Wrap and the random cell choice in Update divide by
        // the grid size.
        m_nGridW = std::clamp(m_nGridW, 1, kMaxGrid);
        m_nGridH = std::clamp(m_nGridH, 1, kMaxGrid);
        const size_t cells = size_t(m_nGridW) * size_t(m_nGridH);
        m_heights.assign(cells, 127.0f);
        m_next.assign(cells, 127.0f);
        m_velocities.assign(cells, 0.0f);
        m_image.assign(Texels(), 0);
        m_scratch.assign(Texels(), 0);
    }

    void Update() override
    {
        if (m_heights.empty() || m_image.empty() || !NewFrame())
            return;
        // Simulates on every other new frame: the first flips parity to 1 and runs, the next flips
        // it to 0 and returns. NewFrame comes first, so repeated calls within one frame do not
        // flip it.
        m_nParity ^= 1;
        if (m_nParity == 0)
            return;
        const ProceduralClock& clock = GetProceduralClock();
        const float d = std::min(clock.frameTime, 0.04f) * m_fSpeed * clock.timeScale;
        const float toRadians = std::numbers::pi_v<float> / 180.0f;
        m_fForceAngle += d * m_fForceCycleSpeed * toRadians;
        m_fDirectionAngle += d * m_fAngleCycleSpeed * toRadians;
        if (m_fForceAngle > kTwoPi)
            m_fForceAngle -= kTwoPi;
        if (m_fDirectionAngle > kTwoPi)
            m_fDirectionAngle -= kTwoPi;
        // force lies between -0.05 and 0.45, which keeps the diagonal weights between 0.05 and
        // 0.95. Straight neighbours weigh 1 and the cell itself 0.
        const float force = TableCos(m_fForceAngle) * 0.25f + 0.2f;
        const float dir = TableCos(m_fDirectionAngle);
        const auto w = [&](float phi) { return TableCos(dir - phi) * force + 0.5f; };
        const float pi = std::numbers::pi_v<float>;
        const float weights[3][3] = {{w(pi / 4), 1.0f, w(3 * pi / 4)}, {1.0f, 0.0f, 1.0f}, {w(7 * pi / 4), 1.0f, w(5 * pi / 4)}};
        const int gw = m_nGridW, gh = m_nGridH;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
            {
                const size_t at = size_t(y) * size_t(gw) + size_t(x);
                const float h = m_heights[at];
                float a = -0.025f * m_velocities[at];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        a += weights[dy + 1][dx + 1] *
                             (m_heights[size_t(Wrap(y + dy, gh)) * size_t(gw) + size_t(Wrap(x + dx, gw))] - h);
                const float v = m_velocities[at];
                // A step under constant acceleration. New heights go to m_next because later cells
                // still read the old ones; the velocity can change in place, as no other cell
                // reads it.
                m_next[at] = h + d * (v + a * d / 2.0f);
                m_velocities[at] = v + a * d;
            }
        // One random cell gains 0 to 126 of upward velocity, which keeps the drag from bringing
        // the water to rest. The heights show it from the next step on.
        const size_t kick = size_t(crt::rand() % gh) * size_t(gw) + size_t(crt::rand() % gw);
        m_velocities[kick] += float(crt::rand() % 127);
        for (size_t i = 0; i < m_next.size(); ++i)
            if (m_next[i] < 40.0f || m_next[i] > 215.0f)
            {
                // A cell at a limit loses its velocity as well, or it would go on pushing against
                // the limit.
                m_next[i] = std::clamp(m_next[i], 40.0f, 215.0f);
                m_velocities[i] = 0.0f;
            }
        m_heights.swap(m_next);
        const int w0 = Width(), h0 = Height();
        for (int r = 0; r < h0; ++r)
            for (int c = 0; c < w0; ++c)
                m_image[size_t(r) * size_t(w0) + size_t(c)] = uint8_t(std::clamp(
                    SampleGrid(m_heights, gw, gh, float(c) * float(gw) / float(w0), float(r) * float(gh) / float(h0)),
                    0.0f, 255.0f));
        CrossFilter(w0, h0);
        UploadIntensity(m_image.data());
    }

    float m_fForceCycleSpeed = 57.29578f;
    float m_fAngleCycleSpeed = 2.864789f;
    int32_t m_nGridW = 31;
    int32_t m_nGridH = 31;

private:
    // Weighs a texel by 1/2 and its four neighbours by 1/8 each. Shifting the terms one by one
    // cannot overflow a byte (255 gives 127 + 4 * 31 = 251) but rounds down, so a flat 127 becomes
    // 123. Writing to m_scratch lets later texels read unfiltered neighbours.
    void CrossFilter(int w0, int h0)
    {
        const auto in = [&](int x, int y) { return m_image[size_t(Wrap(y, h0)) * size_t(w0) + size_t(Wrap(x, w0))]; };
        for (int y = 0; y < h0; ++y)
            for (int x = 0; x < w0; ++x)
                m_scratch[size_t(y) * size_t(w0) + size_t(x)] =
                    uint8_t((in(x, y) >> 1) + (in(x - 1, y) >> 3) + (in(x + 1, y) >> 3) + (in(x, y - 1) >> 3) +
                            (in(x, y + 1) >> 3));
        m_image.swap(m_scratch);
    }

    std::vector<float> m_heights, m_next, m_velocities;
    std::vector<uint8_t> m_image, m_scratch;
    float m_fForceAngle = 0.0f;
    float m_fDirectionAngle = 0.0f;
    int m_nParity = 0;
};

// A wave equation at full texture size. It stores no velocity: the difference between m_current
// and m_previous is the motion, so both fields must survive from one update to the next.
class WaveTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void Init() override
    {
        if (m_bDistort)
            CopySourcePixels();
        m_current.resize(Texels());
        for (float& v : m_current)
            v = float(crt::rand() % 256);
        m_previous.assign(Texels(), 127.0f);
        m_next.assign(Texels(), 0.0f);
        m_image.assign(Texels(), 0);
    }

    void Update() override
    {
        if (m_current.empty() || !NewFrame())
            return;
        const float e = Elapsed(0.04f);
        // The squared time step scales the neighbours' pull. A flat field of 100 gives 400f + (2 -
        // 4f) * 100 - 100 = 100, so it stays flat for any f.
        const float f = e * e;
        const int w = Width(), h = Height();
        const auto at = [&](const std::vector<float>& g, int x, int y) { return g[size_t(Wrap(y, h)) * size_t(w) + size_t(Wrap(x, w))]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m_next[size_t(y) * size_t(w) + size_t(x)] =
                    f * (at(m_current, x, y - 1) + at(m_current, x, y + 1) + at(m_current, x - 1, y) + at(m_current, x + 1, y)) +
                    (2.0f - 4.0f * f) * at(m_current, x, y) - at(m_previous, x, y);
        // The new field becomes current, the current one previous.
        m_previous.swap(m_current);
        m_current.swap(m_next);
        // The recurrence subtracts m_previous, so raising one past value by 0 to 31 pushes that
        // texel down by as much in the next update.
        m_previous[size_t(crt::rand()) % m_previous.size()] += float(crt::rand() % 32);
        for (size_t i = 0; i < m_current.size(); ++i)
        {
            m_current[i] = std::clamp(m_current[i], 40.0f, 215.0f);
            m_image[i] = uint8_t(m_current[i]);
        }
        UploadIntensity(m_image.data());
    }

private:
    std::vector<float> m_current, m_previous, m_next;
    std::vector<uint8_t> m_image;
};

// A wave field on a small grid with values centred on 0; 127 is added only for display. Update
// spreads a picture over three timer ticks: upper half, lower half, upload. In between it blends
// from m_previous to m_current.
class MorvanTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void ParseKeyword(const char* line) override
    {
        ProceduralTexture::ParseKeyword(line);
        const char* word = GetFirstWord(line);
        if (Is(word, "morvanwidth"))
            ParseBoolOrInt(line + 11, &m_nGridW);
        else if (Is(word, "morvanheight"))
            ParseBoolOrInt(line + 12, &m_nGridH);
    }

    void Init() override
    {
        if (m_bDistort)
            CopySourcePixels();
        m_fBlend = 0.0f;
        m_nGridW = std::clamp(m_nGridW, 1, kMaxGrid);
        m_nGridH = std::clamp(m_nGridH, 1, kMaxGrid);
        const size_t cells = size_t(m_nGridW) * size_t(m_nGridH);
        m_current.resize(cells);
        m_previous.assign(cells, 0.0f);
        m_next.assign(cells, 0.0f);
        for (int r = 0; r < m_nGridH; ++r)
            for (int c = 0; c < m_nGridW; ++c)
            {
                // Coordinates run from -1 towards 1. The sine makes a ring: 0 at the centre, 127
                // at radius 0.5, 0 again at radius 1 and negative in the corners.
                const float x = 2.0f * float(c) / float(m_nGridW) - 1.0f;
                const float y = 2.0f * float(r) / float(m_nGridH) - 1.0f;
                const float radius = std::sqrt(x * x + y * y);
                m_current[size_t(r) * size_t(m_nGridW) + size_t(c)] =
                    127.0f * std::sin(std::numbers::pi_v<float> * (1.0f - radius));
            }
        m_image.assign(Texels(), 127);
        // Two steps push the all-zero m_previous out, so the first blend runs between two fields
        // of the actual motion.
        Step();
        Step();
    }

    // WaveTexture's recurrence with f = 1/2: the cell's own factor 2 - 4f becomes 0, leaving half
    // the neighbour sum minus the past value. No time enters here; Update decides how often it
    // runs.
    void Step()
    {
        const int gw = m_nGridW, gh = m_nGridH;
        const auto at = [&](const std::vector<float>& g, int x, int y) { return g[size_t(Wrap(y, gh)) * size_t(gw) + size_t(Wrap(x, gw))]; };
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x)
                m_next[size_t(y) * size_t(gw) + size_t(x)] =
                    (at(m_current, x - 1, y) + at(m_current, x + 1, y) + at(m_current, x, y - 1) + at(m_current, x, y + 1)) / 2.0f -
                    at(m_previous, x, y);
        // Adds -128 to 127 to one random cell. The clamp that follows holds the field to
        // -127..128, which is 0..255 once 127 is added.
        m_next[size_t(crt::rand()) % m_next.size()] += float(crt::rand() % 256 - 128);
        for (float& v : m_next)
            v = std::clamp(v + 127.0f, 0.0f, 255.0f) - 127.0f;
        m_previous.swap(m_current);
        m_current.swap(m_next);
    }

    void Update() override
    {
        if (m_current.empty())
            return;
        const ProceduralClock& clock = GetProceduralClock();
        s_fAccumulator += Elapsed(1e10f);
        if (s_fAccumulator <= 0.03f || uint32_t(m_nLastFrame) == clock.frame)
            return;
        // Keeps only the part beyond whole ticks: 0.05 leaves 0.02. A long frame still counts as a
        // single tick.
        s_fAccumulator = std::fmod(s_fAccumulator, 0.03f);
        m_nLastFrame = int32_t(clock.frame);
        s_nPhase = (s_nPhase + 1) % 3;
        const int w = Width(), h = Height();
        if (s_nPhase == 0)
        {
            // The blend changes in phase 0 only, so the halves drawn in phases 0 and 1 share one
            // weight. Past 1 the fields move on: 1.2 takes one step and continues at 0.2.
            m_fBlend += clock.frameTime * m_fSpeed * clock.timeScale * 1.5f;
            while (m_fBlend > 1.0f)
            {
                Step();
                m_fBlend -= 1.0f;
            }
        }
        if (s_nPhase < 2)
        {
            // Colour mode needs the rows as much as distortion does.
            const int from = s_nPhase == 0 ? 0 : h / 2, to = s_nPhase == 0 ? h / 2 : h;
            for (int r = from; r < to; ++r)
                for (int c = 0; c < w; ++c)
                {
                    const float x = float(c) * float(m_nGridW) / float(w), y = float(r) * float(m_nGridH) / float(h);
                    const float v = (1.0f - m_fBlend) * SampleGrid(m_previous, m_nGridW, m_nGridH, x, y) +
                                    m_fBlend * SampleGrid(m_current, m_nGridW, m_nGridH, x, y) + 127.0f;
                    m_image[size_t(r) * size_t(w) + size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
                }
            return;
        }
        if (m_pOwner->IsHeightMap() || m_pOwner->IsNormalMap())
            Upload(m_image.data());
        else
            UploadIntensity(m_image.data());
    }

    int32_t m_nGridW = 15;
    int32_t m_nGridH = 15;

private:
    // Being static, one timer and one phase serve all morvan textures; starting at -1 makes the
    // first tick phase 0.
    static inline float s_fAccumulator = 0.0f;
    static inline int s_nPhase = -1;
    std::vector<float> m_current, m_previous, m_next;
    std::vector<uint8_t> m_image;
    float m_fBlend = 0.0f;
};

// Makes no pixels of its own: it walks the owner through its GetNumX by GetNumY cells, so Init has
// nothing to allocate and the upload path goes unused.
class CycleTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void ParseKeyword(const char* line) override
    {
        const char* word = GetFirstWord(line);
        if (Is(word, "fps"))
            ParseFloat(line + 3, &m_fFps);
        else if (Is(word, "loop"))
            ParseFlag(line + 4, &m_bLoop);
        ProceduralTexture::ParseKeyword(line);
    }

    void Init() override {}

    void Update() override
    {
        if (!NewFrame())
            return;
        m_fAccumulator += Elapsed(1e10f);
        // The rate is tested before the division, so zero or negative fps holds the current cell.
        if (m_bStopped || m_fFps <= 0.0f || m_fAccumulator <= 1.0f / m_fFps)
            return;
        // The remainder is dropped, so one update moves on by at most one cell, however long the
        // frame was.
        m_fAccumulator = 0.0f;
        const int32_t count = std::max(m_pOwner->GetNumX() * m_pOwner->GetNumY(), 1);
        const int32_t next = (m_nFrame + 1) % count;
        // Without looping the last cell stays on show: with 4 by 2 cells, frame 7 gives next = 0
        // and sets the stop flag instead.
        if (next == 0 && !m_bLoop)
        {
            m_bStopped = 1;
            return;
        }
        m_nFrame = next;
        m_pOwner->SetCurrentCell(m_nFrame);
    }

    int32_t GetFrame() const { return m_nFrame; }

    float m_fFps = 1.0f;
    uint8_t m_bLoop = 1;
    uint8_t m_bStopped = 0;

private:
    float m_fAccumulator = 0.0f;
    int32_t m_nFrame = 0;
};

// The game of life played in the texture's own pixels: byte 0 of a texel is the cell, non-zero
// when alive, and bytes 1 and 2, where the format has them, tint it.
class LifeTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void Init() override
    {
        const size_t b = size_t(BytesPerPixel());
        m_cells.assign(Texels() * b, 0);
        for (size_t i = 0; i < Texels(); ++i)
        {
            const uint8_t texel[4] = {uint8_t(crt::rand() % 100 > 60 ? 255 : 0), 0, 0, 255};
            std::memcpy(&m_cells[i * b], texel, std::min<size_t>(b, 4));
        }
        m_nLastFrame = int32_t(GetProceduralClock().frame);
        Upload(m_cells.data());
    }

    void Update() override
    {
        const uint32_t frame = GetProceduralClock().frame;
        if (m_cells.empty() || frame < uint32_t(m_nLastFrame) + 5)
            return;
        m_nLastFrame = int32_t(frame);
        const int w = Width(), h = Height();
        const size_t b = size_t(BytesPerPixel());
        // Neighbours are counted on a copy, because the cells are overwritten as the loop goes.
        const std::vector<uint8_t> before = m_cells;
        const auto alive = [&](int x, int y) { return before[(size_t(Wrap(y, h)) * size_t(w) + size_t(Wrap(x, w))) * b] != 0; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        neighbours += (dx || dy) && alive(x + dx, y + dy) ? 1 : 0;
                uint8_t* cell = &m_cells[(size_t(y) * size_t(w) + size_t(x)) * b];
                const bool wasAlive = cell[0] != 0;
                // Byte 2 carries history. A dying cell is set to 128 and then loses 4 per
                // generation, reaching 0 after 32 more; a living one gains 4 up to 255. A birth
                // continues from what the trail had left.
                const int third = b > 2 ? cell[2] : 0;
                if ((wasAlive && (neighbours == 2 || neighbours == 3)) || (!wasAlive && neighbours == 3))
                {
                    cell[0] = 255;
                    if (b >= 3)
                        cell[1] = cell[2] = uint8_t(std::min(third + 4, 255));
                }
                else
                {
                    cell[0] = 0;
                    if (b > 1)
                        cell[1] = 0;
                    if (b > 2)
                        cell[2] = uint8_t(wasAlive ? 128 : std::max(third - 4, 0));
                }
            }
        Upload(m_cells.data());
    }

    // Needs Init to have run, since the list must match the board in bytes, texels times bytes per
    // pixel. Nothing is uploaded here; Update shows the generation that follows from the seed.
    bool Seed(const std::vector<uint8_t>& cells)
    {
        if (cells.size() != m_cells.size())
            return false;
        m_cells = cells;
        return true;
    }

private:
    std::vector<uint8_t> m_cells;
};

class PerlinTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void Init() override
    {
        if (m_bDistort)
            CopySourcePixels();
        m_fBlend = 0.0f;
        m_first = Noise();
        m_second = Noise();
        m_image.assign(Texels(), 0);
    }

    void Update() override
    {
        if (m_image.empty() || !NewFrame())
            return;
        m_fBlend += Elapsed(1e10f) * 4.0f;
        // Each whole unit of blend retires the older picture and draws a new one: 2.5 runs the
        // loop twice and fades on from 0.5.
        while (m_fBlend > 1.0f)
        {
            m_first = m_second;
            m_second = Noise();
            m_fBlend -= 1.0f;
        }
        for (size_t i = 0; i < m_image.size(); ++i)
            m_image[i] = uint8_t((1.0f - m_fBlend) * float(m_first[i]) + m_fBlend * float(m_second[i]));
        UploadIntensity(m_image.data());
    }

private:
    std::vector<uint8_t> Noise() const
    {
        const int n = std::max(Width(), 1), h = Height();
        int octaves = 1;
        // Adds octaves while their grid is no wider than the texture: 64 texels give five, with
        // grids of 4, 8, 16, 32 and 64 cells.
        while (4 * (1 << octaves) <= n)
            ++octaves;
        std::vector<float> sum(Texels(), 127.0f);
        for (int o = 0; o < octaves; ++o)
        {
            const int s = 4 << o;
            std::vector<float> grid(size_t(s) * size_t(s));
            for (float& g : grid)
                g = std::trunc(127.0f + std::pow(0.5f, float(o)) * float(crt::rand() % 128 - 64));
            // Both axes are divided by the width, so noise cells stay square on an oblong texture.
            // Each octave adds its deviation from 127, half as strong as the one before; at 64
            // texels wide the sum stays within 3 to 246.
            for (int l = 0; l < h; ++l)
                for (int k = 0; k < n; ++k)
                    sum[size_t(l) * size_t(n) + size_t(k)] +=
                        float(std::lround(SampleGrid(grid, s, s, float(k) / float(n) * float(s), float(l) / float(n) * float(s)))) - 127.0f;
        }
        std::vector<uint8_t> out(sum.size());
        for (size_t i = 0; i < sum.size(); ++i)
            out[i] = uint8_t(int(sum[i]));
        return out;
    }

    std::vector<uint8_t> m_first, m_second, m_image;
    float m_fBlend = 0.0f;
};

class RandomTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    void Init() override
    {
        if (m_bDistort)
            CopySourcePixels();
        m_intensity.assign(Texels(), 0);
        m_colour.assign(Texels() * size_t(BytesPerPixel()), 0);
    }

    void Update() override
    {
        if (m_intensity.empty() || !NewFrame())
            return;
        for (uint8_t& v : m_intensity)
            v = uint8_t(crt::rand());
        UploadIntensity(m_intensity.data());
    }

private:
    std::vector<uint8_t> m_intensity;
};

class RingDistortTexture : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;

    int GetFormatFlag() const override { return 1; }

    void Init() override { m_pixels.assign(Texels() * 4, 0); }

    void Update() override
    {
        if (m_pixels.empty() || BytesPerPixel() != 4 || !NewFrame())
            return;
        const int w = Width(), h = Height();
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
            {
                // Dividing both axes by the width keeps the rings round. The + 1 puts the zero
                // point on texel 31 of a 64-wide texture, where r is 0 and the direction x / r
                // must not be computed.
                const float y = float(i + 1) / float(w) - 0.5f, x = float(j + 1) / float(w) - 0.5f;
                const float r = std::sqrt(x * x + y * y);
                const float s = std::cos(m_fPhase * 25.0f + r * 60.0f) * 0.03f;
                const float gx = r == 0.0f ? 0.0f : x / r * s, gy = r == 0.0f ? 0.0f : y / r * s;
                uint8_t* texel = &m_pixels[(size_t(i) * size_t(w) + size_t(j)) * 4];
                texel[0] = 255;
                // A byte of 128 means no shift. The ripple reaches 0.03 either way, so the values
                // run from 120 to 135.
                texel[1] = uint8_t(std::lround(std::clamp((gy + 0.5f) * 255.0f, 0.0f, 255.0f)));
                texel[2] = uint8_t(std::lround(std::clamp((gx + 0.5f) * 255.0f, 0.0f, 255.0f)));
                texel[3] = 255;
            }
        Upload(m_pixels.data());
        m_fPhase += Elapsed(1e10f);
        // Taking off whole turns does not make the rings jump, because the cosine multiplies the
        // phase by 25, a whole number. The reset above 100 bounds the loop after a huge time step.
        if (m_fPhase > 100.0f)
            m_fPhase = 0.0f;
        while (m_fPhase > kTwoPi)
            m_fPhase -= kTwoPi;
    }

private:
    std::vector<uint8_t> m_pixels;
    float m_fPhase = 0.0f;
};

} // namespace

// One clock, created on the first call, serves all kinds. It is handed out by mutable reference,
// so a change made through it reaches each texture's next update.
ProceduralClock& GetProceduralClock()
{
    static ProceduralClock clock;
    return clock;
}

ProceduralTexture::~ProceduralTexture()
{
    m_channelScale.SetCapacity(0);
    m_channelTranslate.SetCapacity(0);
}

int32_t ProceduralTexture::Width() const
{
    return std::max(m_pOwner->GetWidth(), 0);
}

int32_t ProceduralTexture::Height() const
{
    return std::max(m_pOwner->GetHeight(), 0);
}

int32_t ProceduralTexture::BytesPerPixel() const
{
    return std::clamp(m_pOwner->GetBytesPerPixel(), 1, 4);
}

// Answers true once per frame and texture, and claims the frame by doing so. Callers therefore
// test their other conditions first, so that an update which cannot run does not use the frame up.
bool ProceduralTexture::NewFrame()
{
    const uint32_t frame = GetProceduralClock().frame;
    if (uint32_t(m_nLastFrame) == frame)
        return false;
    m_nLastFrame = int32_t(frame);
    return true;
}

void ProceduralTexture::ParseKeyword(const char* line)
{
    if (!line)
        return;
    const char* word = GetFirstWord(line);
    char keyword[32];
    std::snprintf(keyword, sizeof(keyword), "%s", word);
    const size_t length = std::strlen(keyword);
    const char* value = line + std::min(length, std::strlen(line));
    if (Is(keyword, "channelscale"))
        ParseCountedFloatList(value, m_channelScale);
    else if (Is(keyword, "channeltranslate"))
        ParseCountedFloatList(value, m_channelTranslate);
    else if (Is(keyword, "distort"))
        ParseBoolOrInt(value, &m_bDistort);
    else if (Is(keyword, "distortangle"))
        ParseBoolOrInt(value, &m_bDistortAngle);
    else if (Is(keyword, "distortionamplitude"))
        ParseFloat(value, &m_fDistortionAmplitude);
    else if (Is(keyword, "speed"))
        ParseFloat(value, &m_fSpeed);
    else if (length == 13 && strncasecmp(keyword, "channelscale", 12) == 0 && keyword[12] >= '0' && keyword[12] <= '3')
    {
        // The digit picks the entry: in "channelscale2 0.5" character 12 is '2', so entry 2
        // becomes 0.5.
        float v = -1.0f;
        ParseFloat(value, &v);
        SetListEntry(m_channelScale, keyword[12] - '0', v);
    }
    else if (length == 17 && strncasecmp(keyword, "channeltranslate", 16) == 0 && keyword[16] >= '0' &&
             keyword[16] <= '3')
    {
        float v = -1.0f;
        ParseFloat(value, &v);
        SetListEntry(m_channelTranslate, keyword[16] - '0', v);
    }
}

void ProceduralTexture::CopySourcePixels()
{
    const uint8_t* texels = m_pOwner->GetTexels();
    const size_t size = Texels() * size_t(BytesPerPixel());
    // An empty m_source marks a picture that is missing or too short. Distort then answers null,
    // and Upload ignores null, so the texture is left as it is.
    if (!texels || size == 0 || int64_t(size) > m_pOwner->GetTexelSize())
    {
        m_source.clear();
        return;
    }
    m_source.assign(texels, texels + size);
}

// Moves source texels about by the intensity, as an angle or as a signed diagonal shift: amplitude
// 8 and intensity 167 give 8 * 40 / 128 - 0.5 = 2 rows and columns. The result lies in a static
// buffer shared by all textures and lasts until the next call.
const uint8_t* ProceduralTexture::Distort(const uint8_t* intensity)
{
    static uint8_t s_output[kDistortBufferSize];
    const int w = Width(), h = Height();
    const size_t b = size_t(BytesPerPixel());
    const size_t size = Texels() * b;
    if (!intensity || size == 0 || size > sizeof(s_output) || m_source.size() < size)
        return nullptr;
    const float a = m_fDistortionAmplitude;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
        {
            const int v = intensity[size_t(i) * size_t(w) + size_t(j)];
            int dx, dy;
            if (m_bDistortAngle)
            {
                const float angle = float(v) * kTwoPi / 256.0f;
                dy = int(std::nearbyint(a * TableCos(angle) - 0.5f));
                dx = int(std::nearbyint(a * TableSin(angle) - 0.5f));
            }
            else
                dx = dy = int(std::nearbyint(a * (float(v) - 127.0f) / 128.0f - 0.5f));
            const size_t from = size_t(Wrap(i + dy, h)) * size_t(w) + size_t(Wrap(j + dx, w));
            std::memcpy(&s_output[(size_t(i) * size_t(w) + size_t(j)) * b], &m_source[from * b], b);
        }
    return s_output;
}

const uint8_t* ProceduralTexture::Colourise(const uint8_t* intensity, uint8_t* destination)
{
    const size_t b = size_t(BytesPerPixel());
    if (!destination)
    {
        m_colour.resize(Texels() * b);
        destination = m_colour.data();
    }
    const auto scale = [this](int k) { return k < m_channelScale.count ? m_channelScale[k] : 1.0f; };
    const auto offset = [this](int k) { return k < m_channelTranslate.count ? m_channelTranslate[k] : 0.0f; };
    // Scales or offsets of 0 and below contribute nothing. Scale 0.5 and translate 0.25 turn 200
    // into 100 + 63 = 163. Without list entries the intensity passes through unchanged.
    const auto channel = [&](int k, int v, int full) {
        const float s = scale(k), o = offset(k);
        return (s > 0.0f ? int(s * float(v)) : 0) + (o > 0.0f ? int(o * float(full)) : 0);
    };
    for (size_t i = 0; i < Texels(); ++i)
    {
        const int v = intensity[i];
        uint8_t* out = destination + i * b;
        // Two-byte texels hold four channels of 4 bits, so the intensity drops to 0..15 first: 200
        // becomes 12, and with empty lists both bytes are 0xCC. The masks keep a channel out of
        // its neighbour's bits.
        if (b == 2)
            for (int k = 0; k < 2; ++k)
                out[k] = uint8_t((channel(2 * k, v >> 4, 15) & 0xF) | ((channel(2 * k + 1, v >> 4, 15) & 0xF) << 4));
        else
            for (size_t k = 0; k < b; ++k)
                out[k] = uint8_t(channel(int(k), v, 255));
    }
    return destination;
}

void ProceduralTexture::Upload(const uint8_t* image)
{
    if (image)
        m_pOwner->CreateDeviceTextures(true, image, int64_t(Texels()) * BytesPerPixel());
}

// With one byte per pixel the intensity already is the picture, so neither distortion nor the
// channel lists apply. Otherwise distortion takes precedence over colouring.
void ProceduralTexture::UploadIntensity(const uint8_t* intensity)
{
    if (BytesPerPixel() == 1)
        Upload(intensity);
    else if (m_bDistort)
        Upload(Distort(intensity));
    else
        Upload(Colourise(intensity, nullptr));
}

// The cast answers null for a null pointer or another kind, which makes the result false.
bool SeedLifeCells(ProceduralTexture* life, const std::vector<uint8_t>& cells)
{
    auto* kind = dynamic_cast<LifeTexture*>(life);
    return kind && kind->Seed(cells);
}

// Names must match exactly, case included, unlike the keywords. The new object has not run Init:
// keywords such as waterwidth have to be parsed before it, because Init sizes the grids from them.
// The caller receives a raw pointer from new.
ProceduralTexture* CreateProceduralTexture(const char* kind, ITexture* owner)
{
    if (!kind)
        return nullptr;
    const std::string_view k(kind);
    if (k == "water")
        return new WaterTexture(owner);
    if (k == "wave")
        return new WaveTexture(owner);
    if (k == "morvan")
        return new MorvanTexture(owner);
    if (k == "cycle")
        return new CycleTexture(owner);
    if (k == "life")
        return new LifeTexture(owner);
    if (k == "perlin")
        return new PerlinTexture(owner);
    if (k == "random")
        return new RandomTexture(owner);
    if (k == "ringtexdistort")
        return new RingDistortTexture(owner);
    return nullptr;
}
