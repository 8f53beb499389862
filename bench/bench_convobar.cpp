// The conversation bar's text fit: putting a spoken line into the top letterbox bar (the line's text taken
// and its tokens expanded, a label built from the list's prototype, the bar's height fitted to the text and
// its slide scheduled) for each of 200 lines, next to measuring the same 200 texts once each (a label's
// text height at the list's width), so the ratio is what the fit costs above the one measurement it needs.
// Both run on the built-in drawing backend (no device): its text metrics are what the fit reads.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/resgff.h"
#include "gui/guilabel.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconvo.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kBarLines = 200;

void WriteBenchRect(CResGFF& gff, const CResStruct& parent, int32_t l, int32_t t, int32_t w, int32_t h)
{
    CResStruct extent;
    gff.AddStructField(&extent, &parent, "EXTENT", 0);
    gff.WriteFieldInt(&extent, l, "LEFT");
    gff.WriteFieldInt(&extent, t, "TOP");
    gff.WriteFieldInt(&extent, w, "WIDTH");
    gff.WriteFieldInt(&extent, h, "HEIGHT");
}

// The sample game's top bar: 640 x 121, its list 8 units in from the top and the bottom.
vesktest::Bytes EntryBarLayout()
{
    return vesktest::BuildGff("GUI ",
                              [](CResGFF& gff, const CResStruct& root)
                              {
                                  WriteBenchRect(gff, root, 0, 0, 640, 121);
                                  CResList controls;
                                  gff.AddListField(&controls, &root, "CONTROLS");
                                  CResStruct list;
                                  gff.AddListElement(&list, &controls, 0);
                                  gff.WriteFieldInt(&list, 11, "CONTROLTYPE");
                                  gff.WriteFieldString(&list, CQorString("lbMain"), "TAG");
                                  gff.WriteFieldInt(&list, 0, "ID");
                                  WriteBenchRect(gff, list, 40, 8, 560, 105);
                                  CResStruct proto;
                                  gff.AddStructField(&proto, &list, "PROTOITEM", 0);
                                  gff.WriteFieldInt(&proto, 4, "CONTROLTYPE");
                                  WriteBenchRect(gff, proto, 0, 0, 560, 20);
                              });
}

// Lines of one to six wrapped rows at the list's width, as conversations have them.
std::vector<CQorLocString> BarLines()
{
    std::vector<CQorLocString> lines;
    const std::string words = "The ferry leaves at dusk and the reeds are watched by the heron of the marsh ";
    for (int i = 0; i < kBarLines; ++i)
    {
        std::string text;
        for (int w = 0; w <= i % 6; ++w)
            text += words;
        CQorLocString line;
        line.m_sText = text.c_str();
        lines.push_back(line);
    }
    return lines;
}

void BM_ConvoBarFitPerLineVsOneMeasurement(benchmark::State& state)
{
    vesktest::ScopedTempDir dir;
    CQorBase base(nullptr);
    CQorBase* previousBase = g_pQorBase;
    g_pQorBase = &base;
    base.GetAliasList()->AddAlias("OVERRIDE", "override");
    vesktest::MakeDirs(dir.Join("override"));
    vesktest::WriteFile(dir.Join("override/kyv_convoent.gui"), EntryBarLayout());
    CQorResMan resMan;
    CQorResMan* previousResMan = g_pResMan;
    g_pResMan = &resMan;
    resMan.AddDirectory("OVERRIDE:");
    {
        CGuiPanelManager manager;
        auto* entry = new CPanelConvoEntry(&manager);
        manager.AddPanel(entry, 0, false);
        entry->SetLayoutMode(1, 0.0f);
        const std::vector<CQorLocString> lines = BarLines();

        // The same texts in labels of the list's width, measured alone.
        std::vector<std::unique_ptr<CGuiLabel>> labels;
        for (const CQorLocString& line : lines)
        {
            auto label = std::make_unique<CGuiLabel>();
            label->SetExtent({0, 0, 560, 20});
            label->GetText().SetText(line.m_sText);
            labels.push_back(std::move(label));
        }

        int64_t heights = 0;
        auto fit = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            for (const CQorLocString& line : lines)
                entry->SetEntry(line, 0xFFFFFFFFu, 0);
            const double seconds = vesk_bench::SecondsSince(start);
            heights += entry->GetScheduler().GetPendingCount();
            // The replaced lines' labels are freed by the bar's next draw, outside the timing.
            entry->Draw(0.0f);
            return seconds;
        };
        auto measure = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            for (auto& label : labels)
                heights += label->GetText().GetTextHeight(560);
            return vesk_bench::SecondsSince(start);
        };
        vesk_bench::TimeAlternately(state, "fit_ms", fit, "measure_ms", measure);
        benchmark::DoNotOptimize(heights);
        if (entry->GetEntryText().IsEmpty())
            state.SkipWithError("the bar holds no line");
        state.SetItemsProcessed(int64_t(state.iterations()) * 4 * kBarLines);
    }
    g_pResMan = previousResMan;
    g_pQorBase = previousBase;
}
BENCHMARK(BM_ConvoBarFitPerLineVsOneMeasurement)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace
