// Loading a dialog: CConversation::Load of a 500-entry dialog (every entry with a line, scripts, three reply
// links and an animation; as many replies, each leading on to an entry) next to the GFF reader alone reading
// the same fields into locals, so the ratio is what building the conversation's records adds to the reads.
#include "base/resgff.h"
#include "story/conversation.h"
#include "support/gffbuilder.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace
{
// Two timed routes run over one dialog image that is built in memory on first use. One opens the
// image and fills a CConversation, the other opens it again and walks its lists, adding field
// values and text lengths into a single number. The writing functions and the plain reader are
// tied together by their string labels, so a field renamed on one side alone turns a real read
// into a failed lookup and shifts the ratio. The benchmark function hands both routes to the
// alternating timer and checks afterwards that the conversation held the expected number of
// entries.
constexpr int kDialogEntries = 500;

// Adds one link list to an entry, a reply or the top struct. The targets are consecutive indexes
// starting at first, and modulo must be the length of the list they point into, so that each index
// stays valid.
void WriteDialogLinks(CResGFF& gff, const CResStruct& owner, const char* label, int first, int count,
                      int modulo)
{
    CResList list;
    gff.AddListField(&list, &owner, label);
    for (int i = 0; i < count; ++i)
    {
        CResStruct link;
        gff.AddListElement(&link, &list, 0);
        gff.WriteFieldResRef(&link, CResRef(i == 0 ? "c_cond_check" : ""), "Active");
        gff.WriteFieldByte(&link, uint8_t(i & 1), "ReverseCond");
        gff.WriteFieldInt(&link, i, "DesignerNumber");
        // The remainder wraps links near the end back to the start: first 499 with count 3 and
        // modulo 500 gives 499, 0 and 1.
        gff.WriteFieldDword(&link, uint32_t((first + i) % modulo), "Index");
    }
}

// The image is a function-local static, so the first call builds it and later calls return the
// same bytes. The reference stays good for the rest of the run, and repeated runs measure
// identical input.
const vesktest::Bytes& DialogImage()
{
    static const vesktest::Bytes image =
        vesktest::BuildGff("DLG ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldResRef(&top, CResRef("cv_end"), "EndConversation");
                               CResList tags;
                               gff.AddListField(&tags, &top, "TagList");
                               for (const char* name : {"Ferryman", "Heron", "Warden"})
                               {
                                   CResStruct tag;
                                   gff.AddListElement(&tag, &tags, 0);
                                   gff.WriteFieldString(&tag, name, "Tag");
                               }
                               CQorLocString text;
                               // This one string object is written into all 500 entries and all
                               // 500 replies, so text length does not vary from record to record.
                               text.m_sText =
                                   "Well met, <PlayerName>. The <Green>ferry</Color> leaves at dusk.";
                               CResList entries;
                               gff.AddListField(&entries, &top, "EntryList");
                               for (int e = 0; e < kDialogEntries; ++e)
                               {
                                   CResStruct entry;
                                   gff.AddListElement(&entry, &entries, 0);
                                   // Cycles through -1, 0 and 1: entry 0 gets -1, entry 1 gets 0,
                                   // entry 2 gets 1, entry 3 gets -1 again.
                                   gff.WriteFieldInt(&entry, e % 3 - 1, "SpeakerIndex");
                                   gff.WriteFieldInt(&entry, -2, "ListenerIndex");
                                   gff.WriteFieldLocString(&entry, text, "Text");
                                   gff.WriteFieldResRef(&entry, CResRef("cv_entry_script"), "ScriptEntry");
                                   gff.WriteFieldResRef(&entry, CResRef("cv_after_line"), "Script");
                                   gff.WriteFieldString(&entry, "vo_line", "VoiceOver");
                                   gff.WriteFieldByte(&entry, 1, "Skippable");
                                   // Entry e offers replies e, e + 1 and e + 2, so neighbouring
                                   // entries share replies and each reply is reachable from three
                                   // entries.
                                   WriteDialogLinks(gff, entry, "RepliesList", e, 3, kDialogEntries);
                                   CResList animations;
                                   gff.AddListField(&animations, &entry, "AnimationList");
                                   CResStruct animation;
                                   gff.AddListElement(&animation, &animations, 0);
                                   gff.WriteFieldInt(&animation, -1, "Index");
                                   gff.WriteFieldWord(&animation, 1330, "Animation");
                                   gff.WriteFieldWord(&animation, 2, "Emotion");
                               }
                               CResList replies;
                               gff.AddListField(&replies, &top, "ReplyList");
                               for (int r = 0; r < kDialogEntries; ++r)
                               {
                                   CResStruct reply;
                                   gff.AddListElement(&reply, &replies, 0);
                                   gff.WriteFieldLocString(&reply, text, "Text");
                                   gff.WriteFieldResRef(&reply, CResRef("cv_reply_script"), "Script");
                                   gff.WriteFieldWord(&reply, 12, "Animation");
                                   gff.WriteFieldWord(&reply, 3, "Emotion");
                                   // Reply r leads to entry r + 1, and reply 499 wraps to entry 0.
                                   // The dialog is therefore a closed loop, held as plain index
                                   // numbers rather than nested structs, which keeps the file's
                                   // size finite.
                                   WriteDialogLinks(gff, reply, "EntriesList", r + 1, 1, kDialogEntries);
                               }
                               // Two starting links, to entries 0 and 1.
                               WriteDialogLinks(gff, top, "StartingList", 0, 2, kDialogEntries);
                           });
    return image;
}

// Every field the loader reads, read into locals; a checksum keeps the reads.
uint64_t ReadLinksAlone(const CResGFF& gff, const CResStruct& owner, const char* label)
{
    uint64_t sum = 0;
    for (CResListElement element : CResListElements(gff, &owner, label))
    {
        // An invalid element ends the walk instead of being skipped, so whatever follows it adds
        // nothing to the sum.
        if (!element.IsValid())
            break;
        sum += gff.ReadFieldResRef(&element, "Active", nullptr, CResRef()).GetLength();
        sum += gff.ReadFieldByte(&element, "ReverseCond", nullptr, 0);
        sum += uint32_t(gff.ReadFieldInt(&element, "DesignerNumber", nullptr, 0));
        sum += gff.ReadFieldDword(&element, "Index", nullptr, 0);
    }
    return sum;
}

// Goes through the lists in file order without following any link, so the loop in the dialog graph
// does not matter here. With this image it visits 500 × 3 + 500 + 2 = 2002 link records. The
// returned sum has no meaning of its own; the caller only has to consume it.
uint64_t ReadDialogAlone(const CResGFF& gff)
{
    uint64_t sum = 0;
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    sum += gff.ReadFieldResRef(&top, "EndConversation", nullptr, CResRef()).GetLength();
    for (CResListElement tag : CResListElements(gff, &top, "TagList"))
        sum += gff.ReadFieldString(&tag, "Tag", nullptr, CQorString()).GetLength();
    for (CResListElement entry : CResListElements(gff, &top, "EntryList"))
    {
        // The cast makes negative values large but well defined: -1 adds 4294967295. The 64-bit
        // sum has ample room for these.
        sum += uint32_t(gff.ReadFieldInt(&entry, "SpeakerIndex", nullptr, -1));
        sum += uint32_t(gff.ReadFieldInt(&entry, "ListenerIndex", nullptr, -2));
        sum += gff.ReadFieldLocString(&entry, "Text", nullptr, CQorLocString()).m_sText.GetLength();
        // The image holds no ScriptCamEntry or ScriptCamReplies, so these two labels time a lookup
        // that finds nothing. The same goes for CameraEntry and CameraReplies below.
        for (const char* label : {"ScriptEntry", "ScriptCamEntry", "Script", "ScriptCamReplies"})
            sum += gff.ReadFieldResRef(&entry, label, nullptr, CResRef()).GetLength();
        for (const char* label : {"CameraEntry", "CameraReplies", "VoiceOver"})
            sum += gff.ReadFieldString(&entry, label, nullptr, CQorString()).GetLength();
        sum += gff.ReadFieldByte(&entry, "Skippable", nullptr, 1);
        sum += ReadLinksAlone(gff, entry, "RepliesList");
        for (CResListElement animation : CResListElements(gff, &entry, "AnimationList"))
        {
            sum += uint32_t(gff.ReadFieldInt(&animation, "Index", nullptr, 0));
            sum += gff.ReadFieldWord(&animation, "Animation", nullptr, 0);
            sum += gff.ReadFieldWord(&animation, "Emotion", nullptr, 0);
        }
    }
    for (CResListElement reply : CResListElements(gff, &top, "ReplyList"))
    {
        sum += gff.ReadFieldLocString(&reply, "Text", nullptr, CQorLocString()).m_sText.GetLength();
        sum += ReadLinksAlone(gff, reply, "EntriesList");
        sum += gff.ReadFieldResRef(&reply, "Script", nullptr, CResRef()).GetLength();
        sum += gff.ReadFieldWord(&reply, "Animation", nullptr, 0xFFFF);
        sum += gff.ReadFieldWord(&reply, "Emotion", nullptr, 0);
    }
    sum += ReadLinksAlone(gff, top, "StartingList");
    return sum;
}

// The image opened as a demanded resource is, then loaded into a conversation; the same image read by the
// GFF reader alone. Timed alternately so the machine's load falls on both alike.
void BM_DialogLoadVsGffReadAlone(benchmark::State& state)
{
    // Fetched before either lambda runs, so building the image is not part of any measured time.
    const vesktest::Bytes& image = DialogImage();
    // Shared by reference with the load lambda and only ever switched on, so one short load
    // anywhere in the run is still known at the end.
    bool failed = false;
    const auto load = [&]
    {
        // The inner braces end the lifetime of the reader and the conversation before the clock is
        // read again, so the figure includes destroying the records as well as building them.
        const auto start = std::chrono::steady_clock::now();
        {
            vesktest::ServicedGff gff(image, "DLG ");
            CConversation conversation;
            conversation.Load(&gff, 1);
            failed |= conversation.GetEntryCount() != kDialogEntries;
            benchmark::DoNotOptimize(conversation.GetReplyCount());
        }
        return vesk_bench::SecondsSince(start);
    };
    const auto readAlone = [&]
    {
        // Opens the image anew as the load does, so both figures carry the cost of opening and
        // closing the reader and differ only in what is done with the fields.
        const auto start = std::chrono::steady_clock::now();
        {
            vesktest::ServicedGff gff(image, "DLG ");
            benchmark::DoNotOptimize(ReadDialogAlone(gff));
        }
        return vesk_bench::SecondsSince(start);
    };
    // One load whose time is thrown away, so costs met only the first time do not land on the
    // first measured load. It still takes part in the entry count check.
    load();
    vesk_bench::TimeAlternately(state, "load_ms", load, "gff_read_ms", readAlone);
    // Checked once after timing, because a partly loaded dialog would give a flattering figure
    // that must not be reported.
    if (failed)
        state.SkipWithError("the dialog did not load whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * int64_t(image.size()));
}
BENCHMARK(BM_DialogLoadVsGffReadAlone)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace
