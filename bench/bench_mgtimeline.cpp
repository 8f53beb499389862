// The minigame timeline: parsing a 2,000-line text. The table holds 400 events, so two texts are timed:
// one whose 400 events are spread between 1,600 comment and note lines (every line is read), and one of
// 2,000 event lines, where reading stops at the 400th.
#include "minigame/mgtimeline.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int kLines = 2000;

// One event line of each kind in turn, the heavy WAYPOINT line among them.
std::string EventLine(int i)
{
    const std::string time = std::to_string(i / 4) + "." + std::to_string(i % 4 * 25);
    switch (i % 8)
    {
    case 0:
        return time + " se KAMIKAZE 0 TL 1.0 12 HEALTH";
    case 1:
        return time + " se WAYPOINT 1 C 6 LT ITL ITC IC IRC RB 10 WEAPON";
    case 2:
        return time + " se TURRET 2 4.5 " + std::to_string(60 + i) + " 0 180";
    case 3:
        return time + " spu 0.35 BOMB";
    case 4:
        return time + "\tsss\t4";
    case 5:
        return time + " popup 147100 3.0 0.6 NONBLOCKING";
    case 6:
        return time + " se ENDBOSS 4 TC ITC 6 LIFE";
    default:
        return time + " se MINE 18 0.5";
    }
}

std::string MixedText()
{
    std::string text;
    int events = 0;
    for (int line = 0; line < kLines; line++)
    {
        if (line % 5 == 4)
            text += EventLine(events++);
        else if (line % 5 == 1)
            text += "#   wave " + std::to_string(line) + ": skimmers from the left, then the heron";
        else if (line % 5 == 3)
            text += "note";
        text += "\r\n";
    }
    return text;
}

std::string EventText()
{
    std::string text;
    for (int line = 0; line < kLines; line++)
        text += EventLine(line) + "\n";
    return text;
}

// Bytes are counted only for a text that is read to its end.
void RunParse(benchmark::State& state, const std::string& text, int expected, bool wholeText)
{
    auto timeline = std::make_unique<CMGTimeLine>();
    for (auto _ : state)
    {
        timeline->Init();
        const int32_t count = timeline->ReadEvents(text.data(), text.size());
        if (count != expected)
        {
            state.SkipWithError("unexpected event count");
            break;
        }
        benchmark::DoNotOptimize(timeline->m_aEvents[count - 1]);
    }
    if (wholeText)
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_MGTimeLineParse_2000Lines_400Events(benchmark::State& state)
{
    static const std::string text = MixedText();
    RunParse(state, text, kLines / 5, true);
}
BENCHMARK(BM_MGTimeLineParse_2000Lines_400Events);

void BM_MGTimeLineParse_2000EventLines_StopsAt400(benchmark::State& state)
{
    static const std::string text = EventText();
    RunParse(state, text, CMGTimeLine::kMaxEvents, false);
}
BENCHMARK(BM_MGTimeLineParse_2000EventLines_StopsAt400);

} // namespace
