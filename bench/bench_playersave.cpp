// The player's saved struct: a player with a level, money, a filled focus meter, carried and worn gems,
// statistics and its thirteen companion records saved into a GFF and loaded back together with one
// companion creature, next to the GFF writer alone writing structs and lists of the same shape, so the
// ratio shows what the player's and the companion's own code add to the writing.
#include "base/resgff.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

// Times two ways of filling an in-memory GFF. The first prepares a player and a companion once,
// then in each iteration saves both into a new GFF and loads them back into a second pair of
// objects. The second issues writer calls by hand and loads nothing. The constants here size the
// gem and kill lists on both sides, so a change to them keeps the two shapes alike; other counts
// and labels are written out by hand and must be kept in step with what the creatures save.
constexpr int kCarriedGems = 3;
constexpr int kWornGems = 2;
constexpr int kKills = 6;

// The caller owns the gem. The item id, effect type and effect values match the numbers WriteGem
// writes.
std::unique_ptr<CGem> BenchGem(int32_t item, int32_t kind)
{
    auto gem = std::make_unique<CGem>();
    gem->m_nItemId = item;
    gem->m_nKind = kind;
    CGemEffect effect;
    effect.m_nType = 3;
    effect.m_nValue = 5;
    effect.m_nCurrentValue = 5;
    gem->m_aEffects.Add(effect);
    return gem;
}

// Fills the lists and records that give the saved struct its size. Call it once per player,
// because gems and kills are appended to whatever is there.
void Prepare(CPlayerCreature& player, CCreature& companion)
{
    player.m_nLevel = 4;
    player.SetExperience(2400);
    player.SetMoney(315, 0);
    player.SetAttributes(4, 5, 3);
    player.m_FocusMeter.SetMaximum(60.0f);
    player.m_FocusMeter.SetCurrent(42.5f);
    player.m_FocusMeter.SetPackets(4);
    for (int i = 0; i < kCarriedGems; ++i)
        player.m_aGems.push_back(BenchGem(9, i));
    // Worn gems get kinds 4 and 5 in slots 0 and 1, apart from the carried kinds 0 to 2. release()
    // ends the unique_ptr's ownership, so the gem is handed over as a raw pointer.
    for (int i = 0; i < kWornGems; ++i)
        player.GetGemHolder().PlaceGem(BenchGem(9, 4 + i).release(), i);
    // Gives the pairs (0, 0), (1, 3) up to (5, 15), the same numbers the hand-written KillList
    // uses.
    for (int i = 0; i < kKills; ++i)
        player.m_Stats.m_aKills.push_back({i, i * 3});
    player.m_Stats.m_nKills = 15;
    // One script value, matched by the single ScriptList element on the writer's side.
    player.m_Stats.SetScriptValue(7, 2);
    for (int i = 0; i < CPlayerCreature::kHenchmanSlotCount; ++i)
    {
        CHenchmanRecord& record = player.m_aHenchmanRecords[i];
        record.m_sBaseResref = CQorString(("hm_bench" + std::to_string(i)).c_str());
        // Levels cycle through 0 to 3 and states alternate, so record 6 gets level 2, state 0 and
        // combat time 6.
        record.m_nLevel = uint8_t(i % 4);
        record.m_nState = uint8_t(i % 2);
        record.m_fCombatTime = float(i);
    }
    companion.SetTag(CQorString("hm_bench0"));
    companion.m_FocusMeter.SetMaximum(30.0f);
    companion.m_FocusMeter.SetCurrent(12.0f);
}

void BM_PlayerAndCompanionSaveAndLoad(benchmark::State& state)
{
    CPlayerCreature player(0x10000001u);
    CCreature companion(0x10000002u);
    Prepare(player, companion);
    // The load targets live outside the loop, so from the second iteration on Load runs on objects
    // that already hold the previous load's data.
    CPlayerCreature loadedPlayer(0x10000003u);
    CCreature loadedCompanion(0x10000004u);
    for (auto _ : state)
    {
        // A new GFF for each iteration keeps the fields of one save from piling up on the next;
        // its construction and destruction are part of the time.
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("SAV "));
        CResStruct playerStruct;
        CResStruct companionStruct;
        // AddStructField sets up playerStruct and companionStruct as handles into the GFF, so both
        // calls must come before the saves that write through them.
        gff.AddStructField(&playerStruct, &top, "PlayerCreature", 0);
        gff.AddStructField(&companionStruct, &top, "Companion", 0);
        benchmark::DoNotOptimize(player.Save(&gff, &playerStruct));
        benchmark::DoNotOptimize(companion.Save(&gff, &companionStruct));
        // Reads through the same handles from the GFF just written, with no file in between.
        benchmark::DoNotOptimize(loadedPlayer.Load(&gff, &playerStruct));
        benchmark::DoNotOptimize(loadedCompanion.Load(&gff, &companionStruct));
    }
    // One item is a save and a load of both creatures.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlayerAndCompanionSaveAndLoad);

// A gem's saved struct: its item id and one effect.
void WriteGem(CResGFF& gff, const CResStruct& element)
{
    // The local structs and lists here are handles: each Add call attaches one to its parent, and
    // later writes go through it.
    CResStruct gem;
    gff.AddStructField(&gem, &element, "Gem", 0);
    gff.WriteFieldWord(&gem, 9, "ItemID");
    CResList effects;
    gff.AddListField(&effects, &gem, "GemsEffectList");
    CResStruct effect;
    gff.AddListElement(&effect, &effects, 0);
    gff.WriteFieldDword(&effect, 3, "GemsEffectType");
    gff.WriteFieldDword(&effect, 5, "GemsEffectValue");
    gff.WriteFieldDword(&effect, 5, "GemsEffectCurValue");
    gff.WriteFieldFloat(&effect, 0.0f, "GemsEffectDuration");
}

// A creature's fields as a saved area holds them: position, movement, stats with the focus meter, others.
void WriteCreature(CResGFF& gff, const CResStruct& top)
{
    gff.WriteFieldString(&top, CQorString("hm_bench0"), "Tag");
    gff.WriteFieldVector(&top, Vector{1.0f, 2.0f, 3.0f}, "Position");
    gff.WriteFieldVector(&top, Vector{1.0f, 0.0f, 0.0f}, "Orientation");
    CResStruct movement;
    gff.AddStructField(&movement, &top, "Movement", 0);
    gff.WriteFieldFloat(&movement, 1.0f, "Speed");
    CResStruct stats;
    gff.AddStructField(&stats, &top, "Stats", 0);
    gff.WriteFieldFloat(&stats, 25.0f, "Health");
    CResStruct focus;
    gff.AddStructField(&focus, &stats, "Focus", 0);
    // Four floats under the focus struct; the number and type of the fields matter for the cost,
    // not the value 1.0.
    for (const char* label : {"STAT_MAX", "STAT_CUR", "TIMEFACTOR", "DAMAGE"})
        gff.WriteFieldFloat(&focus, 1.0f, label);
    gff.WriteFieldDword(&stats, 0x80000000u, "PreviousStyleId");
    gff.WriteFieldDword(&stats, 0x80000000u, "CurrentStyleId");
    CResList styles;
    gff.AddListField(&styles, &stats, "Styles");
    CResStruct other;
    gff.AddStructField(&other, &top, "Other", 0);
    // CombatProb gets no fields, so it costs just the struct itself.
    CResStruct prob;
    gff.AddStructField(&prob, &other, "CombatProb", 0);
}

// The writer alone: the player's groups (character fields, style map, stats with the focus meter, gems and
// amulet, statistics, thirteen companion records) and a companion of the same shape as the saved ones.
void BM_GffWriterSameShape(benchmark::State& state)
{
    for (auto _ : state)
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("SAV "));
        CResStruct player;
        gff.AddStructField(&player, &top, "PlayerCreature", 0);
        WriteCreature(gff, player);
        // Six integer fields, each holding the placeholder 4.
        for (const char* label : {"PlayerOrigApp", "CurrentXP", "Level", "Polymorphed", "HenchLock", "CurrentArea"})
            gff.WriteFieldInt(&player, 4, label);
        CResStruct map;
        gff.AddStructField(&map, &player, "Map", 0);
        // Labels Map1 to Map12 are built as strings inside the timed loop, so that work counts
        // towards the writer's time.
        for (int slot = 1; slot <= 12; ++slot)
            gff.WriteFieldDword(&map, 0xFFFFFFFFu, ("Map" + std::to_string(slot)).c_str());
        CResStruct looks;
        gff.AddStructField(&looks, &player, "Looks", 0);
        gff.WriteFieldByte(&looks, 0, "Gender");
        CResList gems;
        gff.AddListField(&gems, &player, "Gems");
        for (int i = 0; i < kCarriedGems; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &gems, 0);
            WriteGem(gff, element);
        }
        CResStruct amulet;
        gff.AddStructField(&amulet, &player, "Amulet", 0);
        CResList sockets;
        gff.AddListField(&sockets, &amulet, "OpenGemsList");
        // The list has seven elements whatever the number of worn gems; with kWornGems at 2,
        // elements 0 and 1 hold a gem and the other five stay empty.
        for (int i = 0; i < 7; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &sockets, 0);
            if (i < kWornGems)
                WriteGem(gff, element);
        }
        CResStruct progress;
        gff.AddStructField(&progress, &player, "Progress", 0);
        // The same total Prepare puts in m_nKills.
        gff.WriteFieldInt(&progress, 15, "Kills");
        for (const char* label : {"KillList", "SynergyList", "ScriptList"})
        {
            CResList list;
            gff.AddListField(&list, &progress, label);
            // Picks the length from the label's letters: KillList starts with K and gets 6,
            // ScriptList has c as its second letter and gets 1, SynergyList matches neither and
            // stays empty. A new label in the loop above needs checking against both tests.
            const int count = label[0] == 'K' ? kKills : label[1] == 'c' ? 1 : 0;
            for (int i = 0; i < count; ++i)
            {
                CResStruct element;
                gff.AddListElement(&element, &list, 0);
                gff.WriteFieldInt(&element, i, "App");
                gff.WriteFieldInt(&element, i * 3, "Data");
            }
        }
        CResStruct henchmen;
        gff.AddStructField(&henchmen, &player, "Henchmen", 0);
        CResList records;
        gff.AddListField(&records, &henchmen, "HenchList");
        // Shares the slot count with the player class, and repeats Prepare's formulas for level,
        // state and combat time.
        for (int i = 0; i < CPlayerCreature::kHenchmanSlotCount; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &records, 0);
            gff.WriteFieldString(&element, CQorString("hm_bench"), "BaseResref");
            gff.WriteFieldByte(&element, uint8_t(i % 4), "Level");
            gff.WriteFieldByte(&element, uint8_t(i % 2), "State");
            gff.WriteFieldFloat(&element, float(i), "CombatTime");
            gff.WriteFieldDword(&element, 2, "CombatMode");
        }
        gff.WriteFieldByte(&henchmen, 255, "Selected");
        CResStruct companion;
        // The companion hangs off the top struct beside PlayerCreature, as in the save benchmark.
        gff.AddStructField(&companion, &top, "Companion", 0);
        WriteCreature(gff, companion);
        // Reading a count back from the finished GFF gives the loop a result the compiler has to
        // keep.
        benchmark::DoNotOptimize(gff.GetFieldCount(&top));
    }
    // One item is one player and one companion written, without the load that the other
    // benchmark's item includes.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GffWriterSameShape);

} // namespace
