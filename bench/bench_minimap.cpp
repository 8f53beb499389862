// The minimap's per-frame cost on the built-in drawing backend (no device): the frame's scrolling, icon
// placement and drawing of a large minimap over a 64 x 64 fog grid whose every cell changed since the last
// frame (the whole texture written again each frame, the worst case), with 20 map icons; next to it, the
// pixel-texture fill of the same 64 x 64 grid alone, the floor of that work.
#include "base/2da.h"
#include "base/qortable.h"
#include "gui/guidraw.h"
#include "gui/guipanelmanager.h"
#include "screens/panelareaminimap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kGridSide = 64;
constexpr int32_t kWordsPerRow = kGridSide / 32;

// One row of the world-map table: the area "bench", a 64 x 64 unit map at 3 pixels a unit, scrolling.
class BenchMapTable : public CQorTable
{
public:
    int32_t GetColumnCount() const override { return 21; }
    int32_t GetRowCount() const override { return 1; }
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        static const char* const kCells[21] = {"bench", "bench", "mm_bench", "0", "64", "64", "0",
                                               "",      "",      "",         "",  "",   "",   "",
                                               "1",     "3.0",   "",         "0", "",   "1",  "0.6"};
        out = row == 0 && column >= 0 && column < 21 ? kCells[column] : "";
        return !out.IsEmpty();
    }
    bool GetColumnLabel(int32_t column, CQorString& out) const override
    {
        out = ("c" + std::to_string(column)).c_str();
        return true;
    }
    bool GetRowLabel(int32_t row, CQorString& out) const override
    {
        out = std::to_string(row).c_str();
        return true;
    }
};

// The player walks a circle; every fog cell changes every frame; 10 waypoints and 10 creatures.
class BenchMiniMapWorld : public IMiniMapWorld
{
public:
    BenchMiniMapWorld() : m_aWords(size_t(kGridSide) * kWordsPerRow, 0u)
    {
        m_Table.CopyFrom(BenchMapTable());
        for (uint32_t i = 0; i < 20; ++i)
            m_aIcons.push_back({i + 1, i < 10, float(3 * i), float(64 - 3 * i), CQorString()});
    }
    const C2DA* GetTable() override { return &m_Table; }
    bool GetPlayer(float& x, float& y, float& heading) override
    {
        m_fAngle += 0.01f;
        x = 32.0f + 20.0f * std::cos(m_fAngle);
        y = 32.0f + 20.0f * std::sin(m_fAngle);
        heading = m_fAngle * 57.3f;
        return true;
    }
    bool GetFogGrid(int32_t& columns, int32_t& rows, const uint32_t*& words) override
    {
        columns = rows = kGridSide;
        words = m_aWords.data();
        return true;
    }
    bool TakeFogChanges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override
    {
        for (uint32_t& word : m_aWords)
            word = ~word;
        left = top = 0;
        right = bottom = kGridSide - 1;
        return true;
    }
    std::vector<Icon> CollectIcons() override { return m_aIcons; }
    bool GetIconState(const Icon& icon, float& x, float& y, bool& visible) override
    {
        x = icon.m_fX;
        y = icon.m_fY;
        visible = true;
        return true;
    }

private:
    C2DA m_Table;
    std::vector<uint32_t> m_aWords;
    std::vector<Icon> m_aIcons;
    float m_fAngle = 0.0f;
};

void BM_MiniMapFrameWithFogRefreshed(benchmark::State& state)
{
    BenchMiniMapWorld world;
    SetMiniMapWorld(&world);
    {
        CGuiPanelManager manager;
        CPanelAreaMiniMap map(&manager);
        map.SetArea("bench");
        map.SetMapMode(2);
        map.Update(1.0f);
        if (map.GetFogTexture() == nullptr || map.GetIcons().size() != 20)
            state.SkipWithError("no fog texture or icons");
        for (auto _ : state)
        {
            map.Update(0.033f);
            map.Draw(0.033f);
            benchmark::ClobberMemory();
        }
    }
    SetMiniMapWorld(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MiniMapFrameWithFogRefreshed);

void BM_PixelTextureFillAlone(benchmark::State& state)
{
    std::vector<uint32_t> words(size_t(kGridSide) * kWordsPerRow, 0u);
    std::vector<const uint32_t*> rows(kGridSide);
    for (int32_t i = 0; i < kGridSide; ++i)
        rows[size_t(i)] = words.data() + size_t(i) * kWordsPerRow;
    std::unique_ptr<IGuiPixelTexture> texture = GetGuiDrawBackend().CreatePixelTexture(kGridSide, kGridSide);
    for (auto _ : state)
    {
        for (uint32_t& word : words)
            word = ~word;
        texture->WriteBits(rows.data(), 0, 0, kGridSide, kGridSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PixelTextureFillAlone);

} // namespace
