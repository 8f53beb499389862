// A creature's known styles in its saved form: the enabled styles go into "Stats" as the "Styles" list
// and come back with their levels, values and resistances and the current and previous style; a list
// from an edited or broken file loses only its bad elements.
#include "creatures/creaturefixture.h"
#include "creatures/rulesandmodels.h"

#include "base/resgff.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::Element;
using creaturetest::LoadImage;
using vesktest::Bytes;

// Supplies the two routes by which the tests reach the style code. A round trip saves a real
// creature with SaveImage and reads the bytes into another one, while the tests of odd input write
// the "Stats" fields by hand through StatsWith and AddStyleElement. LoadStats then calls
// LoadStyles alone, so its own result can be seen, whereas LoadImage runs the creature's whole
// load.
class CreatureStylesSaveTest : public CreatureFixture
{
protected:
    CCreature* Creature(uint32_t index) { return Object<CCreature>(kObjectTypeCreature, index, true); }

    static Bytes SaveImage(CCreature* pCreature)
    {
        return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            // Save takes a pointer it may write through, and top is const here, so a copy is
            // handed over.
            CResStruct element = top;
            EXPECT_EQ(pCreature->Save(&gff, &element), 1);
        });
    }

    // The id and level are set after Clear so that whatever it resets cannot undo them. Fields a
    // test does not set keep the values Clear leaves.
    static std::unique_ptr<CStyleDescriptor> Style(int32_t id, uint8_t level)
    {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->Clear();
        pStyle->m_nStyleId = id;
        pStyle->m_nStyleLevel = level;
        return pStyle;
    }

    // One element of "Styles" with just an id (and, unless left out, its "ResistList").
    static void AddStyleElement(CResGFF& gff, const CResList& list, uint32_t id, bool withResistList = true)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, id, "StyleId");
        gff.WriteFieldInt(&element, 0, "FirstLoad");
        if (withResistList)
        {
            CResList resist;
            gff.AddListField(&resist, &element, "ResistList");
        }
    }

    // A null entry is reported as -2 instead of being dereferenced, so a hole in the list shows up
    // as a failed comparison and not as a crash.
    static std::vector<int32_t> Ids(const CCreature* pCreature)
    {
        std::vector<int32_t> ids;
        for (const std::unique_ptr<CStyleDescriptor>& pStyle : pCreature->m_lstStyles)
            ids.push_back(pStyle != nullptr ? pStyle->m_nStyleId : -2);
        return ids;
    }

    // LoadStyles over the "Stats" struct of the image; its result.
    static int LoadStats(CCreature* pCreature, const Bytes& image)
    {
        vesktest::ServicedGff gff(image, "SAV ");
        // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot
        // be used in a function that returns int.
        EXPECT_EQ(gff.Result(), 1);
        CResStruct top;
        CResStruct stats;
        gff.GetTopLevelStruct(&top);
        EXPECT_NE(gff.GetStructField(&stats, &top, "Stats"), 0);
        return pCreature->LoadStyles(&gff, &stats);
    }

    static Bytes StatsWith(const std::function<void(CResGFF&, const CResStruct&)>& fill)
    {
        // Element also offers the top struct and one more struct to its callback; both are
        // ignored, so the fill function can reach nothing but "Stats".
        return Element([&](CResGFF& gff, const CResStruct&, const CResStruct& stats, const CResStruct&) {
            fill(gff, stats);
        });
    }
};

TEST_F(CreatureStylesSaveTest, KnownStylesLevelsValuesAndTheCurrentStyleComeBackButNotADisabledStyle)
{
    CCreature* pCreature = Creature(0);
    // The callback adds nothing, so the creature starts from the fixture's plain element and the
    // styles pushed below are the test's own.
    ASSERT_EQ(LoadImage(pCreature, Element([](CResGFF&, const CResStruct&, const CResStruct&, const CResStruct&) {})), 1);
    auto pFirst = Style(2, 3);
    pFirst->m_lstResistances = {{1, 0.5f}, {7, 2.0f}};
    pFirst->m_aFactors[CStyleDescriptor::kChiOpp] = 0.05f;
    pFirst->m_fTimeSpentInStyle = 12.0f;
    // The disabled style sits between the two enabled ones on purpose: leaving it out of the file
    // moves the third style forward, which a stale index would reveal.
    auto pDisabled = Style(5, 2);
    pDisabled->Disable();
    auto pThird = Style(9, 7);
    pThird->m_nLevelInfo = 0x21;
    pThird->m_sWeaponRef = CQorString("w_staff");
    pThird->m_nWeaponCount = 1;
    pCreature->m_lstStyles.push_back(std::move(pFirst));
    pCreature->m_lstStyles.push_back(std::move(pDisabled));
    pCreature->m_lstStyles.push_back(std::move(pThird));
    // Index 2 is right for the three entries in memory. After the round trip the list is {2, 9},
    // so style 9 must be found again at index 1; the index has to follow from the id and not from
    // the old position.
    pCreature->m_nCurrentStyleIndex = 2;
    pCreature->m_nCurrentStyleId = 9;
    pCreature->m_nPreviousStyleId = 2;
    const Bytes image = SaveImage(pCreature);

    {
        // The file itself is read before any creature loads it. This shows that the writer leaves
        // style 5 out, which the loaded list alone could not tell from a reader that drops it.
        vesktest::ServicedGff gff(image, "SAV ");
        CResStruct top;
        CResStruct stats;
        gff.GetTopLevelStruct(&top);
        ASSERT_NE(gff.GetStructField(&stats, &top, "Stats"), 0);
        const CResListElements styles(gff, &stats, "Styles");
        EXPECT_EQ(styles.Count(), 2) << "the disabled style is not written";
        EXPECT_EQ(gff.ReadFieldDword(&stats, "CurrentStyleId", nullptr, 0), 9u);
    }

    // A second creature receives the image, so nothing left in the first one can make the checks
    // below pass.
    CCreature* pOther = Creature(1);
    ASSERT_EQ(LoadImage(pOther, image), 1);
    ASSERT_EQ(Ids(pOther), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(pOther->GetCurrentStyleIndex(), 1);
    EXPECT_EQ(pOther->m_nCurrentStyleId, 9u);
    EXPECT_EQ(pOther->m_nPreviousStyleId, 2u);
    EXPECT_EQ(pOther->FindKnownStyle(5), -1);
    const CStyleDescriptor& first = *pOther->m_lstStyles[0];
    EXPECT_EQ(first.m_nStyleLevel, 3);
    EXPECT_FLOAT_EQ(first.m_aFactors[CStyleDescriptor::kChiOpp], 0.05f);
    EXPECT_FLOAT_EQ(first.m_fTimeSpentInStyle, 12.0f);
    ASSERT_EQ(first.m_lstResistances.size(), 2u);
    EXPECT_EQ(first.m_lstResistances[1].m_nResistanceId, 7);
    EXPECT_FLOAT_EQ(first.m_lstResistances[1].m_fAmount, 2.0f);
    const CStyleDescriptor& third = *pOther->m_lstStyles[1];
    EXPECT_EQ(third.m_nStyleLevel, 7);
    EXPECT_EQ(third.m_nLevelInfo, 0x21u);
    EXPECT_STREQ(third.m_sWeaponRef.CStr(), "w_staff");
    EXPECT_EQ(third.m_nFirstLoad, 0);

    // Saved again, the loaded creature gives the same file.
    EXPECT_TRUE(SaveImage(pOther) == image);
}

// Five elements go in and three of them are bad in different ways. The good ones stand first and
// last, so the reader has to step over the bad run and carry on instead of stopping at the first
// fault.
TEST_F(CreatureStylesSaveTest, ABrokenStyleElementIsLeftOutAndTheRestAreTaken)
{
    CCreature* pCreature = Creature(0);
    const Bytes image = StatsWith([](CResGFF& gff, const CResStruct& stats) {
        gff.WriteFieldDword(&stats, 4, "CurrentStyleId");
        gff.WriteFieldDword(&stats, 3, "PreviousStyleId");
        CResList list;
        gff.AddListField(&list, &stats, "Styles");
        AddStyleElement(gff, list, 3);
        AddStyleElement(gff, list, 8, false);                      // no "ResistList"
        AddStyleElement(gff, list, CStyleTable::kMaxStyles);       // an id no style table holds
        // The value is 0xFFFFFFF0. With the top bit taken off, 0x7FFFFFF0 remains as the id, so
        // the disabled mark must not let the element past the range check.
        AddStyleElement(gff, list, 0x80000000u | 0x7FFFFFF0u);     // disabled, but no such style either
        AddStyleElement(gff, list, 4);
    });
    // The result is 0 as soon as elements were dropped, although the good ones were taken; a
    // caller must not read 0 as "nothing loaded".
    EXPECT_EQ(LoadStats(pCreature, image), 0);
    EXPECT_EQ(Ids(pCreature), (std::vector<int32_t>{3, 4}));
    // The index counts the kept styles: id 4 is the fifth element in the file but the second of
    // {3, 4}, hence 1.
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 1);
    EXPECT_EQ(pCreature->m_nCurrentStyleId, 4u);
    EXPECT_EQ(pCreature->m_nPreviousStyleId, 3u);
    // The creature's load goes on past it.
    CCreature* pOther = Creature(1);
    // The same "Stats" that made LoadStyles return 0 still gives 1 here, so a damaged style list
    // does not fail the whole creature.
    EXPECT_EQ(LoadImage(pOther, image), 1);
    EXPECT_EQ(Ids(pOther), (std::vector<int32_t>{3, 4}));

    // No more elements than the style table can hold are read.
    const Bytes tooMany = StatsWith([](CResGFF& gff, const CResStruct& stats) {
        gff.WriteFieldDword(&stats, 0xFFFFFFFFu, "CurrentStyleId");
        CResList list;
        gff.AddListField(&list, &stats, "Styles");
        // The bound is inclusive, which writes kMaxStyles + 1 elements, one too many. The ids run
        // 0, 1, 2, 3, 0 and so on, so the full count expected below also shows that repeated ids
        // are kept.
        for (uint32_t i = 0; i <= CStyleTable::kMaxStyles; ++i)
            AddStyleElement(gff, list, i % 4);
    });
    EXPECT_EQ(LoadStats(pCreature, tooMany), 0);
    EXPECT_EQ(pCreature->m_lstStyles.size(), size_t(CStyleTable::kMaxStyles));
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 0);
}

// Each case leaves out one of the two fields the loader needs before it replaces anything. The
// style 6 set up by hand must survive as the current one, but the previous id is still
// overwritten: it becomes 3 when the file names 3 as current, and 0xFFFFFFFF when it names none.
TEST_F(CreatureStylesSaveTest, WithoutAStyleBlockTheCreatureKeepsItsStyles)
{
    struct Case
    {
        const char* what;
        std::function<void(CResGFF&, const CResStruct&)> fill;
        uint32_t previous;
    };
    const Case cases[] = {
        {"no \"CurrentStyleId\"", [](CResGFF& gff, const CResStruct& stats) {
             CResList list;
             gff.AddListField(&list, &stats, "Styles");
             AddStyleElement(gff, list, 3);
         }, 0xFFFFFFFFu},
        {"no \"Styles\"", [](CResGFF& gff, const CResStruct& stats) {
             gff.WriteFieldDword(&stats, 3, "CurrentStyleId");
         }, 3u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = Creature(0);
        // Both cases use creature 0, so the list and the current style are set up anew before each
        // load.
        pCreature->m_lstStyles.clear();
        pCreature->m_lstStyles.push_back(Style(6, 2));
        pCreature->m_nCurrentStyleIndex = 0;
        pCreature->m_nCurrentStyleId = 6;
        EXPECT_EQ(LoadStats(pCreature, StatsWith(c.fill)), 0);
        EXPECT_EQ(Ids(pCreature), (std::vector<int32_t>{6}));
        EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 0);
        EXPECT_EQ(pCreature->m_nCurrentStyleId, 6u);
        EXPECT_EQ(pCreature->m_nPreviousStyleId, c.previous) << "defaults to the current id read";
    }
}

TEST_F(CreatureStylesSaveTest, NoCurrentIdMakesTheFirstStyleCurrentAndACostlyPreviousStyleGivesWay)
{
    vesktest::TwoDATable styles;
    styles.columns = {"Label", "StyleCost"};
    // Rows 0 to 9 stand for the style ids, and row 6 alone has a cost other than zero.
    for (int row = 0; row < 10; ++row)
        styles.Row({"s" + std::to_string(row), row == 6 ? "5" : "0"});
    creaturetest::ScopedRulesTables rules(m_dir.Join("override"));
    rules.Put(18, styles);
    // Load comes after Put, so that the rules are read with the cost table already in place.
    rules.Load();

    struct Case
    {
        uint32_t previous;
        uint32_t expected;
    };
    // Style 6 costs 5, so as the previous style it is replaced by 2, the style that became
    // current. Style 7 costs nothing and stays, and a missing previous style stays missing.
    for (const Case& c : {Case{6, 2}, Case{7, 7}, Case{0xFFFFFFFFu, 0xFFFFFFFFu}})
    {
        CCreature* pCreature = Creature(0);
        const Bytes image = StatsWith([&](CResGFF& gff, const CResStruct& stats) {
            gff.WriteFieldDword(&stats, 0xFFFFFFFFu, "CurrentStyleId");
            gff.WriteFieldDword(&stats, c.previous, "PreviousStyleId");
            CResList list;
            gff.AddListField(&list, &stats, "Styles");
            for (uint32_t id : {2u, 6u, 7u})
                AddStyleElement(gff, list, id);
        });
        // With both ids present and no element dropped the result is 1, unlike in the tests above.
        EXPECT_EQ(LoadStats(pCreature, image), 1);
        EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 0);
        EXPECT_EQ(pCreature->m_nCurrentStyleId, 2u);
        EXPECT_EQ(pCreature->m_nPreviousStyleId, c.expected) << c.previous;
    }
}

} // namespace
