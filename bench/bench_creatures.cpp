// Creature instance files: one creature saved into a GFF and loaded back (per object), next to the GFF
// writer alone writing the same fields the creature writes, so the ratio shows what the creature adds.
#include "base/resgff.h"
#include "creatures/creature.h"

#include <benchmark/benchmark.h>

namespace
{

// A creature with a few fields away from their defaults, as a saved area holds them.
void Prepare(CCreature& creature)
{
    CResGFF gff;
    CResStruct top;
    gff.CreateNew(&top, CQorString("SAV "));
    CResStruct stats;
    CResStruct other;
    gff.AddStructField(&stats, &top, "Stats", 0);
    gff.AddStructField(&other, &top, "Other", 0);
    gff.WriteFieldFloat(&stats, 25.0f, "Health");
    gff.WriteFieldInt(&stats, 3, "Alignment");
    gff.WriteFieldFloat(&other, 0.5f, "DestAlpha");
    creature.Load(&gff, &top);
    creature.SetTag(CQorString("cr_bench"));
}

void BM_CreatureSaveAndLoad(benchmark::State& state)
{
    CCreature creature(0x10000001u);
    Prepare(creature);
    CCreature loaded(0x10000002u);
    for (auto _ : state)
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("SAV "));
        benchmark::DoNotOptimize(creature.Save(&gff, &top));
        benchmark::DoNotOptimize(loaded.Load(&gff, &top));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CreatureSaveAndLoad);

// The writer alone: the same structs and changed fields written directly.
void BM_GffWriterSameFields(benchmark::State& state)
{
    for (auto _ : state)
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("SAV "));
        gff.WriteFieldString(&top, CQorString("cr_bench"), "Tag");
        CResStruct positional;
        CResStruct movement;
        CResStruct stats;
        CResStruct focus;
        CResStruct other;
        CResStruct prob;
        CResList styles;
        gff.AddStructField(&positional, &top, "Positional", 0);
        gff.WriteFieldVector(&positional, Vector(), "Position");
        gff.AddStructField(&movement, &top, "Movement", 0);
        gff.AddStructField(&stats, &top, "Stats", 0);
        gff.WriteFieldFloat(&stats, 25.0f, "Health");
        gff.WriteFieldInt(&stats, 3, "Alignment");
        gff.AddStructField(&focus, &stats, "Focus", 0);
        gff.WriteFieldDword(&stats, 0, "PreviousStyleId");
        gff.WriteFieldDword(&stats, 0x80000000u, "CurrentStyleId");
        gff.AddListField(&styles, &stats, "Styles");
        gff.AddStructField(&other, &top, "Other", 0);
        gff.WriteFieldFloat(&other, 0.5f, "DestAlpha");
        gff.AddStructField(&prob, &other, "CombatProb", 0);
        benchmark::DoNotOptimize(gff.ReadFieldFloat(&stats, "Health", nullptr, 0.0f));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GffWriterSameFields);

} // namespace
