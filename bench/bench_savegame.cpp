// Saving and loading a game whose area holds 1,000 objects, in this process on a copy of the sample data,
// each next to plain stdio moving the same bytes.
//
// The game is the sample's new campaign with its area's pools grown to 600 placeables, 300 waypoints and
// 100 creatures (static slots); that area is written once into the in-progress folder and entered again, so
// every figure works on a real saved area. "Save" is a slot save with its archive and thumbnail; "Load" is
// the whole load request: teardown, service rebuild, unpacking the slot, reading the campaign and area files,
// building the pools and activating the area. The platform clock stands still, so the loading screen's
// pauses and the request's message-handling wait cost nothing, and the recording device records its clears
// without filling memory and its StretchRect calls without copying texels (a software clear or copy of a whole
// frame, which the loading frames' effect passes ask for dozens of times per load, is a cost of the test device,
// not of the game).
//
// The baselines are the files a save leaves behind (the in-progress folder and the slot folder): fwrite
// writes copies of them into a scratch folder, one fopen, fwrite and fclose per file; the flushed fwrite does
// as the save's own writes do, through the file layer's write seam, for each file: a new file, fflush and
// fsync, and a rename over the copy; fread reads them back.
// Each pair is timed alternately (A-B-B-A) and the ratio is a counter; cpu_ratio is the same ratio in the
// thread's processor time. The save/load cycle benchmark reports the heap's growth per cycle over 50 cycles
// after a warm-up, and the peak resident memory; built with AddressSanitizer it also checks for leaks.
//
// The game runs on the recording device by default. With VESK_BENCH_GL=1 in the environment it runs on the GL
// device the program uses headless instead, so the load's frames cost what the game's drawing costs (the
// counter gl_device says which one ran).
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "objects/gameobject.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"

#include "benchgame.h"

#include "support/sampleinstall.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>

// Built with AddressSanitizer (the sanitizer build's copy of this program), the cycle benchmark is also the
// leak check: the heap figures come from the sanitizer's allocator and a leak check runs after the cycles.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_BENCH_ASAN 1
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's count of the bytes the program holds (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#define VESK_BENCH_ASAN 0
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kSlot = "bench";
constexpr int kCycles = 50;

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The running program with the big area saved in slot kSlot, for the whole run.
bool UseGlDevice()
{
    const char* value = std::getenv("VESK_BENCH_GL");
    return value && value[0] == '1';
}

class BigGame
{
public:
    BigGame() : m_game(benchgame::SampleGameOptions{false, UseGlDevice()})
    {
        if (!m_game.Started())
            return;
        CCampaign* campaign = g_pAppBase->m_pCampaign;

        // Grow three pools of the area and give every object a name and a place.
        const struct
        {
            uint32_t type;
            int32_t count;
            const char* blueprint;
        } pools[] = {{kObjectTypePlaceable, 600, "pl_chest"},
                     {kObjectTypeWaypoint, 300, "wp_marsh"},
                     {kObjectTypeCreature, 100, "cr_heron"}};
        for (const auto& pool : pools)
        {
            campaign->AllocateList(0, pool.type, pool.count, 0);
            for (int32_t i = 0; i < pool.count; ++i)
            {
                CGameObject* object = campaign->GetObjectByIndex(pool.type, uint32_t(i), true);
                CQorString tag;
                tag.Format("%s_%d", pool.blueprint, i);
                object->SetResRef(CResRef(pool.blueprint));
                object->SetTag(tag);
                if (CGameObject_Positional* positional = object->GetPositional())
                    positional->SetPosition(Vector(float(i % 40), float(i / 40), 0.0f));
            }
        }
        // Enter the grown area from its saved files, then keep it in the benchmark's slot.
        if (!campaign->SaveGame("INPROGRESS", 4))
            return;
        m_game.CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
        m_bReady = g_pAppBase->m_pCampaign && g_pAppBase->m_pCampaign->GetActiveArea() &&
                   g_pAppBase->m_pCampaign->SaveGame(kSlot, 0, true);
    }

    // Plays a few frames, as a player does after a load: the objects' activation events are delivered.
    // Without them every load would add its events to the next save, and the game would grow from one cycle
    // to the next.
    void Play() { m_game.Play(3); }
    void CarryOut(CAppRequest* request) { m_game.CarryOut(request); }

    bool Ready() const { return m_bReady; }

    void ForgetDeviceRecords() { m_game.ForgetDeviceRecords(); }
    size_t DeviceCount() const { return m_game.DeviceCount(); }

private:
    benchgame::SampleGame m_game;
    bool m_bReady = false;
};

BigGame& Game()
{
    static BigGame game;
    return game;
}

// The native path of an alias folder ("SAVE:bench").
fs::path AliasFolder(const char* alias)
{
    CQorString windowsPath;
    std::string path;
    if (!g_pQorBase || !g_pQorBase->GetAliasList()->ResolveFileName(alias, 0xFFFF, windowsPath) ||
        !ResolvePlatformPath(windowsPath.CStr(), path))
        return fs::path();
    return fs::path(path);
}

// The files a save writes, with their bytes, and a scratch folder to write copies of them into.
class SavedFiles
{
public:
    SavedFiles()
    {
        for (const char* alias : {"SCRATCH:INPROGRESS", "SAVE:bench"})
        {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(AliasFolder(alias), error))
            {
                if (!entry.is_regular_file())
                    continue;
                std::string bytes(size_t(entry.file_size()), '\0');
                if (FILE* file = std::fopen(entry.path().c_str(), "rb"))
                {
                    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
                    std::fclose(file);
                }
                m_Files.push_back({entry.path(), std::move(bytes)});
            }
        }
        m_Scratch = fs::temp_directory_path() / ("bench_savegame_" + std::to_string(getpid()));
        fs::create_directories(m_Scratch);
    }
    ~SavedFiles()
    {
        std::error_code error;
        fs::remove_all(m_Scratch, error);
    }

    int64_t Bytes() const
    {
        int64_t total = 0;
        for (const File& file : m_Files)
            total += int64_t(file.bytes.size());
        return total;
    }
    bool Empty() const { return m_Files.empty(); }

    // Writes a copy of every file into the scratch folder; the seconds it took.
    double Write() const
    {
        const auto start = std::chrono::steady_clock::now();
        int index = 0;
        for (const File& file : m_Files)
        {
            const fs::path copy = m_Scratch / (std::to_string(index++) + file.path.extension().string());
            if (FILE* out = std::fopen(copy.c_str(), "wb"))
            {
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
                std::fclose(out);
            }
        }
        return vesk_bench::SecondsSince(start);
    }

    // Writes a copy of every file as the game's savers do, by hand with stdio: into a new file, flushed to the
    // disk (fflush, fsync) and renamed over the copy; the seconds it took.
    double WriteFlushedAndRenamed() const
    {
        const auto start = std::chrono::steady_clock::now();
        int index = 0;
        for (const File& file : m_Files)
        {
            const fs::path copy = m_Scratch / (std::to_string(index++) + file.path.extension().string());
            const fs::path fresh = m_Scratch / ".new.tmp";
            if (FILE* out = std::fopen(fresh.c_str(), "wb"))
            {
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
                std::fflush(out);
                fsync(fileno(out));
                std::fclose(out);
                std::rename(fresh.c_str(), copy.c_str());
            }
        }
        return vesk_bench::SecondsSince(start);
    }

    // Reads every file the save wrote; the seconds it took.
    double Read()
    {
        const auto start = std::chrono::steady_clock::now();
        for (const File& file : m_Files)
        {
            if (FILE* in = std::fopen(file.path.c_str(), "rb"))
            {
                m_Buffer.resize(file.bytes.size());
                benchmark::DoNotOptimize(std::fread(m_Buffer.data(), 1, m_Buffer.size(), in));
                std::fclose(in);
            }
        }
        return vesk_bench::SecondsSince(start);
    }

private:
    struct File
    {
        fs::path path;
        std::string bytes;
    };
    std::vector<File> m_Files;
    fs::path m_Scratch;
    std::vector<char> m_Buffer;
};

bool Save()
{
    return g_pAppBase->m_pCampaign->SaveGame(kSlot, 0, true) != 0;
}

bool Load(BigGame& game)
{
    game.CarryOut(new CAppRequestLoad(CQorString(kSlot), g_nGameMode, 0));
    return g_pAppBase->m_pCampaign && g_pAppBase->m_pCampaign->GetActiveArea();
}

// Times `operation` (a save or a load) against `baseline` on the files of one save, A-B-B-A.
template <typename Operation, typename Baseline>
void TimeAgainstStdio(benchmark::State& state, const char* name, Operation operation, const char* baselineName,
                      Baseline baseline)
{
    BigGame& game = Game();
    if (!game.Ready() || !Save())
    {
        state.SkipWithError("the sample game with 1,000 objects could not be set up");
        return;
    }
    SavedFiles files;
    if (files.Empty())
    {
        state.SkipWithError("the save left no files");
        return;
    }
    bool failed = false;
    double operationCpu = 0.0, baselineCpu = 0.0;
    const auto timed = [&]
    {
        game.ForgetDeviceRecords();
        const double cpu = vesk_bench::ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        failed |= !operation(game);
        const double seconds = vesk_bench::SecondsSince(start);
        operationCpu += vesk_bench::ThreadCpuSeconds() - cpu;
        game.Play();
        return seconds;
    };
    const auto plain = [&]
    {
        const double cpu = vesk_bench::ThreadCpuSeconds();
        const double seconds = baseline(files);
        baselineCpu += vesk_bench::ThreadCpuSeconds() - cpu;
        return seconds;
    };
    vesk_bench::TimeAlternately(state, name, timed, baselineName, plain);
    if (failed)
        state.SkipWithError("a save or load failed");
    state.counters["file_KB"] = double(files.Bytes()) / 1024.0;
    state.counters["gl_device"] = UseGlDevice() ? 1.0 : 0.0;
    // The same ratio in this thread's processor time, which a busy machine disturbs far less.
    state.counters["cpu_ratio"] = baselineCpu > 0.0 ? operationCpu / baselineCpu : 0.0;
    const double runs = 2.0 * double(state.iterations());
    state.counters[std::string(name) + "_cpu"] = 1000.0 * operationCpu / runs;
    state.counters[std::string(baselineName) + "_cpu"] = 1000.0 * baselineCpu / runs;
}

void BM_SaveVsFwrite(benchmark::State& state)
{
    TimeAgainstStdio(
        state, "save_ms", [](BigGame&) { return Save(); }, "fwrite_ms",
        [](SavedFiles& files) { return files.Write(); });
}
BENCHMARK(BM_SaveVsFwrite)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread);

// The same save next to stdio doing what the save's writes do for safety (flush to the disk, rename into
// place): what is left is the cost of the file layer and its write seam.
void BM_SaveVsFlushedFwrite(benchmark::State& state)
{
    TimeAgainstStdio(
        state, "save_ms", [](BigGame&) { return Save(); }, "flushed_fwrite_ms",
        [](SavedFiles& files) { return files.WriteFlushedAndRenamed(); });
}
BENCHMARK(BM_SaveVsFlushedFwrite)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread);

void BM_LoadVsFread(benchmark::State& state)
{
    TimeAgainstStdio(
        state, "load_ms", [](BigGame& game) { return Load(game); }, "fread_ms",
        [](SavedFiles& files) { return files.Read(); });
}
BENCHMARK(BM_LoadVsFread)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread);

// Heap bytes in use (every arena; under AddressSanitizer, which replaces the allocator, its own exact count).
double HeapInUseKilobytes()
{
#if VESK_BENCH_ASAN
    return double(__sanitizer_get_current_allocated_bytes()) / 1024.0;
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
#endif
}

// kCycles save and load cycles after a warm-up of ten: the heap's growth per cycle, which is 0 when nothing
// accumulates from one cycle to the next. The heap is read after every cycle, once the recording device has
// forgotten its records (a record kept over many cycles would be the test device's growth, and the capacity
// it leaves behind would still count after it is emptied), and the growth is the least-squares slope of
// those readings, so where in its cycle the allocator happens to stand at the end does not decide it. In the
// sanitizer build it is the leak check of the cycles: run it alone with
// --benchmark_filter=BM_SaveLoadCycles; leaks_found is 0 when no block was lost.
void BM_SaveLoadCycles(benchmark::State& state)
{
    BigGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 1,000 objects could not be set up");
        return;
    }
    const auto cycle = [&]
    {
        const bool ok = Save() && Load(game);
        game.Play();
        game.ForgetDeviceRecords();
        return ok;
    };
    bool ok = true;
    double growth = 0.0, total = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; ok && i < 10; ++i)
            ok = cycle();
        std::vector<double> heap;
        for (int i = 0; ok && i < kCycles; ++i)
        {
            ok = cycle();
            heap.push_back(HeapInUseKilobytes());
        }
        const double n = double(heap.size());
        double meanX = 0.0, meanY = 0.0;
        for (size_t i = 0; i < heap.size(); ++i)
        {
            meanX += double(i) / n;
            meanY += heap[i] / n;
        }
        double covariance = 0.0, variance = 0.0;
        for (size_t i = 0; i < heap.size(); ++i)
        {
            covariance += (double(i) - meanX) * (heap[i] - meanY);
            variance += (double(i) - meanX) * (double(i) - meanX);
        }
        growth = variance > 0.0 ? covariance / variance : 0.0;
        total = heap.empty() ? 0.0 : heap.back() - heap.front();
    }
    if (!ok)
        state.SkipWithError("a save or load failed");
#if VESK_BENCH_ASAN
    // 1 when the leak checker finds memory nothing points to any more (its report, with the allocating
    // stacks, goes to the error output); the run carries on either way.
    state.counters["leaks_found"] = __lsan_do_recoverable_leak_check();
#endif
    state.counters["heap_growth_KB_per_cycle"] = growth;
    state.counters["heap_first_to_last_KB"] = total;
    state.counters["devices"] = double(game.DeviceCount());
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_SaveLoadCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
