// GFF throughput: building and writing a file image, reading one in place (as a demanded resource is
// read) and loading one from disk with GetFileData, in bytes per second on a file of about 10 MB; and
// GetFileData's load and validation alone next to a memcpy of the same bytes (the ratio is the counter).
#include "base/resgff.h"
#include "support/gffbuilder.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// Areas of creature-like records: every field type, a nested struct and a short list of items each.
// Lists of a few hundred elements, as saved games hold them.
constexpr int kAreas = 100;
// With 100 areas this makes 13,500 records. Each record adds a stats struct and three items, so
// the image holds 67,601 structs counting the top one and the areas. The bytes per second figures
// are only comparable between runs that keep both counts.
constexpr int kRecordsPerArea = 135;

// The labels and types written here are the ones ReadRecord asks for, so a field added, renamed or
// retyped in one has to change in the other. The values follow from the index alone, which makes
// each build of the image hold the same records.
void FillRecord(CResGFF& gff, const CResStruct& record, int i)
{
    // Only the first 16 bytes are given and the language zeroes the other 16. ReadRecord reads all
    // 32 back and adds blob[3], which is 4, to its sum.
    static const uint8_t blob[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The two localized strings take the two forms apart: one carries its own text, the other only
    // a string reference.
    CQorLocString text, reference;
    text.m_sText = "A localized line of text";
    reference.m_nStrRef = 12345;

    gff.WriteFieldByte(&record, uint8_t(i), "Byte");
    // The index runs to 134, so the negated value leaves the int8_t range near the end: 128 gives
    // -128, while 129 wraps round to 127.
    gff.WriteFieldChar(&record, int8_t(-i), "Char");
    gff.WriteFieldWord(&record, uint16_t(i), "Word");
    gff.WriteFieldDword(&record, uint32_t(i) * 7u, "Dword");
    gff.WriteFieldInt(&record, -i, "Int");
    gff.WriteFieldDword64(&record, uint32_t(i), 0x1234u, "Dword64");
    gff.WriteFieldFloat(&record, float(i) * 0.5f, "Float");
    gff.WriteFieldString(&record, "creature_description_text", "String");
    gff.WriteFieldResRef(&record, CResRef("c_record_model"), "ResRef");
    gff.WriteFieldBinary(&record, blob, sizeof(blob), "Binary");
    gff.WriteFieldOrientation(&record, Quaternion{1.0f, 0.0f, 0.0f, 0.0f}, "Orientation");
    gff.WriteFieldVector(&record, Vector{float(i), 2.0f, 3.0f}, "Position");
    gff.WriteFieldLocString(&record, text, "LocText");
    gff.WriteFieldLocString(&record, reference, "LocRef");

    CResStruct stats;
    // The call fills in the handle that the next three writes go through, so it has to come before
    // them.
    gff.AddStructField(&stats, &record, "Stats", 1);
    gff.WriteFieldInt(&stats, 10, "Strength");
    gff.WriteFieldInt(&stats, 12, "Agility");
    gff.WriteFieldFloat(&stats, 1.25f, "Speed");

    CResList items;
    gff.AddListField(&items, &record, "Items");
    for (int j = 0; j < 3; ++j)
    {
        CResStruct item;
        gff.AddListElement(&item, &items, 2);
        gff.WriteFieldResRef(&item, CResRef("i_sword"), "Tag");
        gff.WriteFieldInt(&item, j, "Slot");
        gff.WriteFieldWord(&item, 1, "Stack");
        gff.WriteFieldFloat(&item, 0.75f, "Condition");
    }
}

// Builds the tree depth first: an element is added to its list, its handle is filled in, and its
// fields are written before the next element is added. ReadAll walks the same labels in the same
// order.
void FillLarge(CResGFF& gff, const CResStruct& top)
{
    gff.WriteFieldString(&top, "Benchmark", "Name");
    CResList areas;
    gff.AddListField(&areas, &top, "Areas");
    for (int a = 0; a < kAreas; ++a)
    {
        CResStruct area;
        gff.AddListElement(&area, &areas, 3);
        gff.WriteFieldInt(&area, a, "Index");
        CResList records;
        gff.AddListField(&records, &area, "Records");
        for (int i = 0; i < kRecordsPerArea; ++i)
        {
            CResStruct record;
            // The struct's type is its index kept within a byte. At 135 records the mask changes
            // nothing; a count above 256 would make the types repeat from 0.
            gff.AddListElement(&record, &records, i & 0xFF);
            FillRecord(gff, record, i);
        }
    }
}

const vesktest::Bytes& LargeImage()
{
    // Built on the first call and shared by later ones, so the reference stays good until the
    // process ends. The benchmarks make their first call ahead of their timed loops, which keeps
    // the building out of their times.
    static const vesktest::Bytes image = []
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, "BNC ");
        FillLarge(gff, top);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        // The buffer comes back owned by the caller as an array, so its bytes are copied out
        // before delete[] releases it.
        gff.WriteToBuffer(&buffer, &size);
        vesktest::Bytes bytes(buffer, buffer + size);
        delete[] buffer;
        return bytes;
    }();
    return image;
}

// Reads every field of one record; returns a checksum so nothing is optimised away.
uint64_t ReadRecord(const CResGFF& gff, const CResStruct& record)
{
    uint64_t sum = 0;
    // The readers report here whether the field was there. The benchmark does not look at it, and
    // each call reuses the same variable.
    int32_t found = 0;
    uint8_t blob[32];
    sum += gff.ReadFieldByte(&record, "Byte", &found, 0);
    // Going through uint8_t adds a negative value as a small number instead of sign-extending it
    // to 64 bits: -1 counts as 255.
    sum += uint8_t(gff.ReadFieldChar(&record, "Char", &found, 0));
    sum += gff.ReadFieldWord(&record, "Word", &found, 0);
    sum += gff.ReadFieldDword(&record, "Dword", &found, 0);
    sum += uint32_t(gff.ReadFieldInt(&record, "Int", &found, 0));
    sum += gff.ReadFieldDword64(&record, "Dword64", &found, 0);
    // The fraction is cut off: record 3 stores 1.5 and adds 1. Converting a negative float to an
    // unsigned type is undefined in C++, so the floats written by FillRecord have to stay at zero
    // or above.
    sum += uint64_t(gff.ReadFieldFloat(&record, "Float", &found, 0.0f));
    sum += uint64_t(gff.ReadFieldString(&record, "String", &found, "").GetLength());
    sum += uint64_t(gff.ReadFieldResRef(&record, "ResRef", &found, CResRef()).GetLength());
    gff.ReadFieldBinary(&record, blob, sizeof(blob), "Binary", &found, nullptr);
    sum += blob[3];
    sum += uint64_t(gff.ReadFieldOrientation(&record, "Orientation", &found, Quaternion()).w);
    sum += uint64_t(gff.ReadFieldVector(&record, "Position", &found, Vector()).x);
    sum += uint64_t(gff.ReadFieldLocString(&record, "LocText", &found, CQorLocString()).m_sText.GetLength());
    sum += uint64_t(gff.ReadFieldLocString(&record, "LocRef", &found, CQorLocString()).m_nStrRef);

    CResStruct stats;
    gff.GetStructField(&stats, &record, "Stats");
    sum += uint32_t(gff.ReadFieldInt(&stats, "Strength", &found, 0));
    sum += uint32_t(gff.ReadFieldInt(&stats, "Agility", &found, 0));
    sum += uint64_t(gff.ReadFieldFloat(&stats, "Speed", &found, 0.0f));

    CResList items;
    gff.GetListField(&items, &record, "Items");
    const int32_t itemCount = gff.GetListCount(&items);
    for (int32_t j = 0; j < itemCount; ++j)
    {
        CResStruct item;
        gff.GetListElement(&item, &items, j);
        sum += uint64_t(gff.ReadFieldResRef(&item, "Tag", &found, CResRef()).GetLength());
        sum += uint32_t(gff.ReadFieldInt(&item, "Slot", &found, 0));
        sum += gff.ReadFieldWord(&item, "Stack", &found, 0);
        sum += uint64_t(gff.ReadFieldFloat(&item, "Condition", &found, 0.0f));
    }
    return sum;
}

// Reads every field of every record of every area.
uint64_t ReadAll(const CResGFF& gff)
{
    uint64_t sum = 0;
    int32_t found = 0;
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    CResList areas;
    gff.GetListField(&areas, &top, "Areas");
    // The counts come from the file rather than from kAreas and kRecordsPerArea, so the walk
    // follows whatever image it is given.
    const int32_t areaCount = gff.GetListCount(&areas);
    for (int32_t a = 0; a < areaCount; ++a)
    {
        CResStruct area;
        gff.GetListElement(&area, &areas, a);
        sum += uint32_t(gff.ReadFieldInt(&area, "Index", &found, 0));
        CResList records;
        gff.GetListField(&records, &area, "Records");
        const int32_t count = gff.GetListCount(&records);
        for (int32_t i = 0; i < count; ++i)
        {
            CResStruct record;
            gff.GetListElement(&record, &records, i);
            sum += ReadRecord(gff, record);
        }
    }
    return sum;
}

// The timed part is the whole life of a GFF: creating it, filling it, writing it out, and freeing
// both the buffer and the object at the end of the iteration. Sizes are added up as they are
// returned, so this benchmark does not need LargeImage.
void BM_GffBuildAndWriteToBuffer(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, "BNC ");
        FillLarge(gff, top);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        gff.WriteToBuffer(&buffer, &size);
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_GffBuildAndWriteToBuffer)->Unit(benchmark::kMillisecond);

void BM_GffReadInPlace(benchmark::State& state)
{
    const vesktest::Bytes image = LargeImage();
    for (auto _ : state)
    {
        // A new reader is made for each iteration, so setting it up and tearing it down count in
        // the time together with the walk over all fields.
        vesktest::ServicedGff gff(image, "BNC ");
        benchmark::DoNotOptimize(ReadAll(gff));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_GffReadInPlace)->Unit(benchmark::kMillisecond);

// The large image in a scratch file for as long as it lives.
class ScratchGffFile
{
public:
    // The process id in the name keeps two runs at the same time from sharing a file. Two objects
    // within one process would have the same path, and the first to go would remove the file under
    // the other, so each benchmark holds just one.
    ScratchGffFile()
        : m_sPath((std::filesystem::temp_directory_path() / ("bench_gff_" + std::to_string(getpid()) + ".gff"))
                      .string())
    {
        const vesktest::Bytes& image = LargeImage();
        FILE* file = std::fopen(m_sPath.c_str(), "wb");
        // A file that could not be opened gives false before fwrite is reached, and a short write
        // gives false as well.
        m_bWritten = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // fclose stands first in the condition so that the file is closed even after a failed
        // write. Its result counts because buffered bytes may only reach the disk at that point.
        if (file)
            m_bWritten = std::fclose(file) == 0 && m_bWritten;
    }
    ~ScratchGffFile() { std::remove(m_sPath.c_str()); }
    const std::string& Path() const { return m_sPath; }
    bool Written() const { return m_bWritten; }

private:
    std::string m_sPath;
    bool m_bWritten = false;
};

void BM_GffGetFileDataAndRead(benchmark::State& state)
{
    const ScratchGffFile file;
    for (auto _ : state)
    {
        CResGFF gff;
        // Written is tested first, so a file that was not fully written is never loaded.
        if (!file.Written() || gff.GetFileData(file.Path().c_str()) != GFF_FILEDATA_OK)
        {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break after it.
            state.SkipWithError("GetFileData failed");
            break;
        }
        benchmark::DoNotOptimize(ReadAll(gff));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeImage().size()));
}
BENCHMARK(BM_GffGetFileDataAndRead)->Unit(benchmark::kMillisecond);

// GetFileData alone (open, read, check the header and that every section lies inside the file, and free the
// GFF again) against a memcpy of the file's bytes into a buffer that stays allocated: the file is in the page
// cache, so the ratio is the reader's cost over the least that moving its bytes can cost.
void BM_GffLoadAndValidateVsMemcpy(benchmark::State& state)
{
    const ScratchGffFile file;
    const vesktest::Bytes& image = LargeImage();
    // The vector zeroes its bytes here, so its pages are already touched and the timed memcpy does
    // not pay for their first use.
    std::vector<uint8_t> copy(image.size());
    // The load lambda can return only its time, so failures are gathered here across all loads and
    // reported once the timing is over.
    bool failed = !file.Written();
    const auto load = [&]
    {
        // The inner block ends the GFF's life before the clock is read, which is what puts freeing
        // it into the measured time.
        const auto start = std::chrono::steady_clock::now();
        {
            CResGFF gff;
            failed |= gff.GetFileData(file.Path().c_str()) != GFF_FILEDATA_OK;
        }
        return vesk_bench::SecondsSince(start);
    };
    const auto memcpyBytes = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), image.data(), image.size());
        // Nothing reads the copy, so this barrier makes the compiler treat memory as observed and
        // keep the writes.
        benchmark::ClobberMemory();
        return vesk_bench::SecondsSince(start);
    };
    // One load outside the measurement warms the caches and the heap. Its time is dropped, but a
    // failure in it still sets the flag.
    load();
    vesk_bench::TimeAlternately(state, "load_ms", load, "memcpy_ms", memcpyBytes);
    if (failed)
        state.SkipWithError("GetFileData failed");
    // An iteration is counted as four passes over the image, loads and copies together, so the
    // factor has to agree with the number of calls TimeAlternately makes in each iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * int64_t(image.size()));
}
BENCHMARK(BM_GffLoadAndValidateVsMemcpy)
    ->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace
