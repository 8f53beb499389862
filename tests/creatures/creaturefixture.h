// Shared fixture of the creature tests: the world fixture with a pool of creatures, an "animations" table
// and an "animpriority" table built in code, and a way to give a creature a model made only of named
// animation lengths; and creature instance images to load.
#pragma once

#include "../world/worldfixture.h"

#include "base/2da.h"
#include "base/qortable.h"
#include "base/resgff.h"
#include "combat/crusteffect.h"
#include "rulesandmodels.h"
#include "creatures/animationsystem.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace creaturetest
{

// A table of text cells for C2DA::CopyFrom.
class MemTable : public CQorTable
{
public:
    MemTable(int32_t rows, int32_t columns) : m_cells(size_t(rows), std::vector<std::string>(size_t(columns))) {}
    void Set(int32_t row, int32_t column, const std::string& text) { m_cells[size_t(row)][size_t(column)] = text; }
    int32_t GetColumnCount() const override { return int32_t(m_cells.empty() ? 0 : m_cells[0].size()); }
    int32_t GetRowCount() const override { return int32_t(m_cells.size()); }
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
            return false;
        const std::string& text = m_cells[size_t(row)][size_t(column)];
        out = CQorString(text.c_str());
        return !text.empty();
    }
    bool GetColumnLabel(int32_t column, CQorString& out) const override
    {
        if (!m_labels.empty())
        {
            out = CQorString(m_labels[size_t(column)].c_str());
            return true;
        }
        out = CQorString(("c" + std::to_string(column)).c_str());
        return true;
    }
    bool GetRowLabel(int32_t row, CQorString& out) const override
    {
        out = CQorString(std::to_string(row).c_str());
        return true;
    }
    std::vector<std::string> m_labels;

private:
    std::vector<std::vector<std::string>> m_cells;
};

inline std::unique_ptr<C2DA> ToTable(const MemTable& table)
{
    auto result = std::make_unique<C2DA>();
    EXPECT_TRUE(result->CopyFrom(table));
    return result;
}

// Rows of "animations": enough for every id the controller picks (up to 271).
constexpr int32_t kAnimationRows = 280;
constexpr int32_t kAnimationColumns = 27;

// Loads a creature instance image into the creature; Load's result.
inline int LoadImage(CCreature* pCreature, const vesktest::Bytes& image)
{
    CResGFF gff;
    EXPECT_EQ(vesktest::LoadGffFile(gff, image, "creature.sav"), 0);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    return pCreature->Load(&gff, &top);
}

// A creature instance with the structs Load needs ("Positional" with a position, "Stats", "Other") and
// whatever `fill` adds to the top, stats and other structs.
inline vesktest::Bytes Element(
    const std::function<void(CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&)>& fill)
{
    return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        CResStruct positional;
        CResStruct stats;
        CResStruct other;
        gff.AddStructField(&positional, &top, "Positional", 0);
        gff.WriteFieldVector(&positional, Vector{1, 2, 0}, "Position");
        gff.AddStructField(&stats, &top, "Stats", 0);
        gff.AddStructField(&other, &top, "Other", 0);
        fill(gff, top, stats, other);
    });
}

class CreatureFixture : public worldtest::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 4, 0));
    }
    void TearDown() override
    {
        // Crusts the creatures started outlive them in the process-wide registry.
        CCrustEffect::ClearAll();
        m_pCrustRules.reset();
        WorldTest::TearDown();
    }

    // Crusts are made only from rows of the crust table (2DA 37): a rules object whose only table is one
    // of plain rows (no models), for the tests that watch crusts come and go.
    void UseCrustTable()
    {
        m_pCrustRules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        m_pCrustRules->Put(37, PlainCrustTable());
        m_pCrustRules->Load();
    }
    static vesktest::TwoDATable PlainCrustTable()
    {
        vesktest::TwoDATable crusts;
        crusts.columns = {"Label"};
        for (int row = 0; row < 400; ++row)
            crusts.Row({"r" + std::to_string(row)});
        return crusts;
    }
    std::unique_ptr<ScopedRulesTables> m_pCrustRules;

    // Every row named "a<id>", looping, kind 0.
    static MemTable PlainAnimations()
    {
        MemTable table(kAnimationRows, kAnimationColumns);
        for (int32_t row = 0; row < kAnimationRows; ++row)
        {
            table.Set(row, CAnimationContainer::kColName, "a" + std::to_string(row));
            table.Set(row, CAnimationContainer::kColLooping, "1");
            table.Set(row, CAnimationContainer::kColKind, "0");
        }
        return table;
    }

    // Kinds 0, 1 (type 1) and 2 (blocked by type 1).
    static MemTable Priorities()
    {
        MemTable table(3, 2);
        table.m_labels = {"TypeID", "BlockedBy"};
        table.Set(0, 0, "0");
        table.Set(0, 1, "0");
        table.Set(1, 0, "1");
        table.Set(1, 1, "0");
        table.Set(2, 0, "0");
        table.Set(2, 1, "1");
        return table;
    }

    CAnimationSystem& System() { return *m_app->m_pAnimationSystem; }

    void InstallTables(const MemTable& animations)
    {
        const std::unique_ptr<C2DA> priority = ToTable(Priorities());
        System().InitializeFrom(ToTable(animations), priority.get());
    }

    // Creature `index` of the pool with a body that knows "a0".."a279" (2 seconds each).
    CCreature* ModelledCreature(uint32_t index)
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index, true);
        std::map<std::string, float> lengths;
        for (int32_t row = 0; row < kAnimationRows; ++row)
            lengths["a" + std::to_string(row)] = 2.0f;
        auto pBase = std::make_unique<CCreatureAnimBase>();
        pBase->UseCatalogueBody(lengths);
        pCreature->SetAnimBase(std::move(pBase));
        return pCreature;
    }

    static CAnimChannels& Body(CCreature* pCreature)
    {
        return *pCreature->GetAnimBase()->GetChannels(CANIMBASE_CREATURE_BODY);
    }
};

} // namespace creaturetest
