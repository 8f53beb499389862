// A style descriptor built from the tables: the style table's record, the resistances of the appearance
// (else of the style) read from the resistance table, the resistance against an attacker, the weapons
// with their collision trees shared with the fighters that carry them; and a creature learning a style,
// arming itself with its weapons and taking them off again.
#include "creatures/creaturefixture.h"
#include "creatures/rulesandmodels.h"

#include "base/resgff.h"
#include "combat/cdfighter.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "objects/animbase.h"
#include "support/gffbuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace
{
using creaturetest::ScopedRulesTables;
using creaturetest::ScopedServedModels;
using vesktest::Bytes;

// Builds a sphere node that a weapon's collision tree can take as one part. A model without such a
// volume cannot serve as a weapon, which is why "tbare" is given a plain node instead.
veskwriters::MdlNode WeaponVolume(const std::string& name)
{
    veskwriters::MdlNode node;
    node.kind = veskwriters::kMdlSphere;
    node.name = name;
    node.volume.radius = 0.1f;
    node.volume.clothRadius = 0.1f;
    return node;
}

// Gives each test the same three rules tables, two style records and three models. The style table
// is reached through a shared instance, so what SetUp enters there has to be taken out again by
// TearDown.
class StyleDescriptorTablesTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        // The base SetUp has to run first, because the tables go into a folder under the fixture's
        // own directory.
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        // Appearances: 0 resists as id 1, 1 has no id of its own, 2 names a row the resistance table lacks.
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "ResistanceID"};
        appearance.Row({"monk", "1"});
        appearance.Row({"plain", "****"});
        appearance.Row({"broken", "40"});
        appearance.Row({"negative", "-3"});
        m_rules->Put(3, appearance);
        // Styles: 0 resists as id 2; 1 has none.
        vesktest::TwoDATable styles;
        styles.columns = {"Label", "ResistanceID"};
        styles.Row({"palm", "2"});
        styles.Row({"reed", "****"});
        m_rules->Put(18, styles);
        // Resistances: row r, column c (1..3) resists attackers of id c - 1.
        vesktest::TwoDATable resist;
        resist.columns = {"Label", "Vs0", "Vs1", "Vs2"};
        resist.Row({"r0", "0", "0", "0"});
        // Row 1 yields two resistances, 2.9 against id 0 and -1.5 against id 2. The cell holding 0
        // yields no entry, so ids need not be consecutive in the descriptor's list.
        resist.Row({"r1", "2.9", "0", "-1.5"});
        // Row 2 yields a single entry, 40 against id 1; an empty cell counts for as little as a 0.
        resist.Row({"r2", "0", "40", "****"});
        m_rules->Put(92, resist);
        m_rules->Load();

        // A fresh record comes from each call, so style 1 can start from the same icon, heal speed
        // and chi cost and change only its name and weapons. Style 0 keeps the record's default
        // weapon fields.
        const auto palmEntry = [] {
            CStyleTableEntry palm;
            palm.m_nNameStrRef = 500;
            palm.m_nDescStrRef = 501;
            palm.m_cIcon = "ic_palm";
            palm.m_fHealSpeed = 2.0f;
            palm.m_fChiHealCost = 1.0f;
            return palm;
        };
        CStyleTable::Shared().SetEntry(0, palmEntry());
        CStyleTableEntry reed = palmEntry();
        reed.m_nNameStrRef = 510;
        // Two primaries and one secondary give the two sets different sizes, so a test can tell
        // them apart by count alone.
        reed.m_nWeaponCount = 2;
        reed.m_cWeaponModel = "tstaff";
        reed.m_nSecWeaponCount = 1;
        reed.m_cSecWeaponModel = "tfan";
        CStyleTable::Shared().SetEntry(1, std::move(reed));

        m_models.Add(ScopedServedModels::Plain("tstaff", {WeaponVolume("staff_Collision")}));
        m_models.Add(ScopedServedModels::Plain("tfan", {WeaponVolume("fan_Collision")}));
        m_models.Add(ScopedServedModels::Plain("tbare", {ScopedServedModels::Node("grip")}));
    }
    void TearDown() override
    {
        // Without this, records 0 and 1 would stay in the shared table and change what later tests
        // in the same process load.
        CStyleTable::Shared().Clear();
        CreatureFixture::TearDown();
    }

    // Saves the style into a fresh GFF image, opens that image again and probes it for each known
    // label. The result therefore shows what was really written, including fields a reader would
    // quietly replace by a default.
    static std::set<std::string> SavedLabels(const CStyleDescriptor& style)
    {
        const Bytes image = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            // Save wants a struct it may change, while the builder hands out a const one, hence
            // the copy.
            CResStruct element = top;
            EXPECT_EQ(style.Save(&gff, &element), 1);
        });
        vesktest::ServicedGff gff(image, "SAV ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        std::set<std::string> labels;
        for (const char* label :
             {"StyleId", "StyleSchool", "StyleLevel", "StyleAdvanceInfo", "StyleLevelInfo", "StyleHealthMod",
              "StyleChiMod", "StyleFocusMod", "StyleDrunkMod", "StyleHealthOpp", "StyleChiOpp", "StyleFocusOpp",
              "StyleDrunkOpp", "StyleEffectOpp", "StyleHealthBlk", "StyleChiBlk", "StyleFocusBlk", "StyleDrunkBlk",
              "StyleEffectBlk", "VisualEffect", "VisualEffectNode", "ImpactEffect", "SpeedMult", "HealSpeed",
              "ChiHealCost", "TimeSpentInStyle", "ChiChMult", "NameRef", "DescRef", "IconRef", "Duration",
              "WeaponCount", "WeaponRef", "SecWeaponCount", "SecWeaponRef", "DurationMult", "RangeMult", "AOEMult",
              "FillByChoices", "FirstLoad", "ResistList"})
        {
            // The -1 is what GetFieldType returns for a label the struct lacks, so 0 or more means
            // the field is there.
            if (gff.GetFieldType(&top, label, -1) >= 0)
                labels.insert(label);
        }
        // The probe sees only labels in the list above. Comparing with the struct's own field
        // count catches a field saved under some other label; a new descriptor field must be added
        // to the list.
        EXPECT_EQ(int32_t(labels.size()), gff.GetFieldCount(&top)) << "a field outside the descriptor's labels";
        return labels;
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    ScopedServedModels m_models;
};

TEST_F(StyleDescriptorTablesTest, ALearntStyleTakesItsRecordAndTheResistancesOfItsAppearanceElseItsStyle)
{
    struct Case
    {
        const char* what;
        int32_t row;
        int32_t appearance;
        std::vector<std::pair<int32_t, float>> resistances;
    };
    // Only a missing id, a negative one or a missing appearance row falls back to the style.
    // Appearance 2 does name an id, 40, so the style is not asked, and as the resistance table has
    // no row 40 the list stays empty. Appearance 99 has no row at all and ends at style 0's id 2,
    // which gives 40 against id 1.
    const Case cases[] = {
        {"the appearance's id", 0, 0, {{0, 2.9f}, {2, -1.5f}}},
        {"an appearance without one takes the style's", 0, 1, {{1, 40.0f}}},
        {"a negative id as well", 0, 3, {{1, 40.0f}}},
        {"neither has one", 1, 1, {}},
        {"an id the resistance table lacks", 0, 2, {}},
        {"an appearance row the table lacks", 0, 99, {{1, 40.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CStyleDescriptor style;
        // The arguments are style row, level, school and appearance. School 2 is stored, but the
        // level 4 is not: the descriptor stays at level 1.
        style.Load(c.row, 4, 2, c.appearance);
        EXPECT_EQ(style.m_nStyleId, c.row);
        EXPECT_EQ(style.m_nSchool, 2);
        EXPECT_EQ(style.m_nStyleLevel, 1) << "the level given is not the descriptor's";
        EXPECT_EQ(style.m_nFirstLoad, 1);
        // This has to stop the test on a mismatch, since the loop below indexes the descriptor's
        // list by the expected size.
        ASSERT_EQ(style.m_lstResistances.size(), c.resistances.size());
        for (size_t i = 0; i < c.resistances.size(); ++i)
        {
            EXPECT_EQ(style.m_lstResistances[i].m_nResistanceId, c.resistances[i].first);
            EXPECT_FLOAT_EQ(style.m_lstResistances[i].m_fAmount, c.resistances[i].second);
        }
    }

    // A fresh descriptor saves its id, what the table gave and the three multipliers, with "FirstLoad" 0.
    CStyleDescriptor palm;
    EXPECT_EQ(palm.Load(0, 1, 0, 1), 1);
    // The load gave one resistance, taken from the style. With the list emptied, "ResistList" is
    // still expected among the labels, because an empty list is saved too.
    palm.m_lstResistances.clear();
    // "StyleId" is absent because 0 is its default, and "ChiHealCost" because the table's 1 is the
    // default as well. The heal speed of 2 differs from its default of 1 and is written.
    EXPECT_EQ(SavedLabels(palm), (std::set<std::string>{"NameRef", "DescRef", "IconRef", "HealSpeed", "DurationMult",
                                                         "RangeMult", "AOEMult", "FirstLoad", "ResistList"}));
    CStyleDescriptor reed;
    // Style 1 has an id other than the default, so here the label must appear.
    reed.Load(1, 1, 0, 1);
    EXPECT_EQ(SavedLabels(reed).count("StyleId"), 1u);

    // A style row the table lacks gives zeros and empty names, but a heal speed of at least 1 as a load
    // gives, so that the descriptor comes back from a save as it went.
    CStyleDescriptor missing;
    EXPECT_EQ(missing.Load(77, 1, 0, 1), 1);
    EXPECT_EQ(missing.m_nNameRef, 0);
    EXPECT_FLOAT_EQ(missing.m_fHealSpeed, 1.0f);
    EXPECT_TRUE(missing.m_sIconRef.IsEmpty());
    EXPECT_EQ(missing.GetWeapons(), nullptr);
    const auto image = [](const CStyleDescriptor& style) {
        return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            CResStruct element = top;
            style.Save(&gff, &element);
        });
    };
    const Bytes saved = image(missing);
    vesktest::ServicedGff gff(saved, "SAV ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    CStyleDescriptor back;
    ASSERT_EQ(back.LoadFromGff(gff, &top), 1);
    // Comparing whole images checks each saved field at once: had the load raised or replaced a
    // value, the second save would differ from the first.
    EXPECT_TRUE(image(back) == saved);

    // A new appearance adds its own resistances to those there are.
    CStyleDescriptor style;
    // Appearance 1 has no id, so this load gives one entry from the style, 40 against id 1.
    // LoadResistances(0) then appends the two of row 1 behind it, which puts id 2 at index 2.
    style.Load(0, 1, 0, 1);
    style.LoadResistances(0);
    ASSERT_EQ(style.m_lstResistances.size(), 3u);
    EXPECT_EQ(style.m_lstResistances[2].m_nResistanceId, 2);
    // None of these three appearances leads to a resistance row, and unlike Load this call does
    // not turn to the style: a fallback would have appended the style's 40 a second time.
    style.LoadResistances(1);
    style.LoadResistances(3);
    style.LoadResistances(2);
    EXPECT_EQ(style.m_lstResistances.size(), 3u);
}

TEST_F(StyleDescriptorTablesTest, TheResistanceAgainstAnAttackerIsTheWholeAmountOfItsStylesOrItsAppearancesId)
{
    CStyleDescriptor style;
    // Id 2 appears twice, with different amounts, to show that the search stops at the first match
    // and does not add the amounts up.
    style.m_lstResistances = {{2, 2.9f}, {1, -1.5f}, {2, 7.0f}};
    CCreature* pAttacker = Object<CCreature>(kObjectTypeCreature, 0, true);
    pAttacker->SetAppearanceOverride(0); // resistance id 1
    const uint32_t attacker = pAttacker->GetObjectId();
    struct Case
    {
        const char* what;
        int32_t style;
        uint32_t attacker;
        int32_t expected;
    };
    // Style 0 has id 2, whose first entry 2.9 is cut to 2. Styles 1 and 50 give no id, so the
    // attacker's appearance supplies id 1, and -1.5 is cut toward zero to -1. Style -1 means no
    // style and gives 0 at once, even though the attacker's appearance would have matched an
    // entry.
    const Case cases[] = {
        {"the style's id, the first entry, truncated", 0, attacker, 2},
        {"no style", -1, attacker, 0},
        {"a style without an id: the attacker's appearance", 1, attacker, -1},
        {"no such attacker", 1, kInvalidObjectId, 0},
        {"a style row the table lacks", 50, attacker, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(style.GetResistance(c.style, c.attacker), c.expected) << c.what;
    // 3.0e9 is above the largest int32_t, 2147483647. A plain C++ cast of such a value is
    // undefined, so the expected result is pinned to the one x86 truncation gives, the lowest
    // int32_t.
    style.m_lstResistances = {{1, 3.0e9f}};
    EXPECT_EQ(style.GetResistance(1, attacker), int32_t(0x80000000u)) << "out of range, as the hardware truncates";
}

TEST_F(StyleDescriptorTablesTest, WeaponsAreLoadedWithTheirTreesAndSharedUntilTheLastLetsGo)
{
    CStyleDescriptor reed;
    ASSERT_EQ(reed.Load(1, 1, 0, 1), 1);
    ASSERT_NE(reed.GetWeapons(), nullptr);
    // Each weapon of the count has a model and a tree of its own, even though both primaries use
    // the same model name.
    ASSERT_EQ(reed.GetWeapons()->m_apModels.size(), 2u);
    ASSERT_EQ(reed.GetWeapons()->m_apTrees.size(), 2u);
    EXPECT_EQ(reed.GetWeapons()->m_apTrees[1]->GetPartCount(), 1);
    ASSERT_NE(reed.GetSecWeapons(), nullptr);
    EXPECT_EQ(reed.GetSecWeapons()->m_apModels.size(), 1u);
    EXPECT_EQ(reed.GetLoadedWeapon(), CResRef("tstaff"));

    // A copy keeps the same models; the last of the two to let go deletes them.
    CStyleDescriptor copy;
    // AddWeaponRef shares the sets of the other descriptor and loads nothing itself. It returns 2
    // from a source with primary and secondary weapons, and -1 from one that has none.
    EXPECT_EQ(copy.AddWeaponRef(reed), 2);
    EXPECT_EQ(CStyleDescriptor().AddWeaponRef(CStyleDescriptor()), -1);
    // A weak pointer watches the set without being an owner, so it expires exactly when the last
    // descriptor lets go.
    std::weak_ptr<CCdWeaponSet> watch = reed.GetWeapons();
    reed.ReleaseWeapon();
    EXPECT_EQ(reed.GetWeapons(), nullptr);
    EXPECT_FALSE(watch.expired());
    copy.ReleaseWeapon();
    EXPECT_TRUE(watch.expired());

    struct Case
    {
        const char* what;
        const char* model;
        int32_t count;
        int32_t result;
    };
    // A count of 0 is a success that loads nothing, whatever the model name says. The other cases
    // fail and leave no set behind, and a count above kMaxWeaponsPerStyle is refused however large
    // it is.
    const Case cases[] = {
        {"no weapons, a model name", "tstaff", 0, 1},
        {"a model that does not exist", "tnothere", 1, 0},
        {"a model without volumes", "tbare", 1, 0},
        {"no model name", "", 1, 0},
        {"more weapons than any body", "tstaff", CStyleDescriptor::kMaxWeaponsPerStyle + 1, 0},
        {"a count from an edited file", "tstaff", 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CStyleDescriptor style;
        style.m_sWeaponRef = CQorString(c.model);
        style.m_nWeaponCount = c.count;
        // The refresh takes over the name and count just set in the fields and succeeds even for
        // weapons that cannot be loaded; only LoadWeapon reports the failure.
        EXPECT_EQ(style.RefreshWeapon(), 1);
        EXPECT_EQ(style.LoadWeapon(), c.result);
        EXPECT_EQ(style.GetWeapons(), nullptr);
        // After a failure the name and count noted for loading are cleared as well, so the
        // descriptor does not claim weapons it could not get.
        if (c.result == 0)
        {
            EXPECT_FALSE(style.GetLoadedWeapon().IsValid());
            EXPECT_EQ(style.GetLoadedWeaponCount(), 0);
        }
    }

    // A weapon count that drops to 0 lets the loaded models go at the refresh.
    CStyleDescriptor armed;
    armed.Load(1, 1, 0, 1);
    armed.m_nWeaponCount = 0;
    // No LoadWeapon follows: the refresh alone has to notice the changed count and drop the
    // models.
    armed.RefreshWeapon();
    EXPECT_EQ(armed.GetWeapons(), nullptr);
    EXPECT_EQ(armed.GetLoadedWeaponCount(), 0);
}

TEST_F(StyleDescriptorTablesTest, ACreatureLearnsAStyleAndCarriesItsWeaponsInItsFighterTree)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetAppearanceOverride(0);
    // Starts from an empty list, so the sizes and index 0 below refer only to the style learnt
    // here.
    pCreature->m_lstStyles.clear();
    pCreature->AddStyle(1, 3);
    pCreature->AddStyle(1, 5);
    ASSERT_EQ(pCreature->m_lstStyles.size(), 1u) << "a known style is not learnt twice";
    CStyleDescriptor& reed = *pCreature->m_lstStyles[0];
    // Unlike Load, AddStyle does keep the level it is given. The second call, with level 5, found
    // the style known and enabled and left the 3 in place.
    EXPECT_EQ(reed.m_nStyleLevel, 3);
    EXPECT_EQ(reed.m_nNameRef, 510);
    ASSERT_EQ(reed.m_lstResistances.size(), 2u) << "the appearance's resistances";
    // Learnt again after it was disabled, it starts afresh.
    reed.m_nNameRef = 1;
    // The name reference was set to 1 as a marker; finding 510 again below shows that the record
    // was read anew. Disabling leaves the descriptor in the list, and learning the style again
    // reuses that object, so the reference stays valid.
    reed.Disable();
    pCreature->AddStyle(1, 2);
    ASSERT_EQ(pCreature->m_lstStyles.size(), 1u);
    EXPECT_TRUE(reed.IsEnabled());
    EXPECT_EQ(reed.m_nNameRef, 510);
    EXPECT_EQ(reed.m_nStyleLevel, 2);

    // Armed, the creature's fighter tree sweeps with the style's weapon trees, primaries first.
    auto pBase = std::make_unique<CCreatureAnimBase>();
    // The body is the model without volumes, so the children counted below are weapon trees only.
    ASSERT_EQ(pBase->LoadModel(CResRef("tbare"), CANIMBASE_CREATURE_BODY), 1);
    pCreature->SetAnimBase(std::move(pBase));
    // The anim base has been moved into the creature, so the fighter must get it from there; pBase
    // is null by now.
    pCreature->m_pFighterShapes = std::make_unique<CCdFighter>(pCreature->GetAnimBase(), 0);
    pCreature->m_nCurrentStyleIndex = 0;
    pCreature->UpdateStyleWeapon(1);
    const std::vector<CCdTree*>& children = pCreature->m_pFighterShapes->GetChildren();
    // Two primaries and one secondary make three children, with the secondary at index 2.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], reed.GetWeapons()->m_apTrees[0].get());
    EXPECT_EQ(children[2], reed.GetSecWeapons()->m_apTrees[0].get());
    // The children are plain pointers into the set's trees. The fighter also holds the shared set
    // itself, which keeps those pointers valid even if the style lets go first.
    EXPECT_EQ(pCreature->m_pFighterShapes->GetSharedWeapons(), reed.GetWeapons());

    // Taken off (unless the creature always packs them), the fighter lets them go with the style.
    std::weak_ptr<CCdWeaponSet> watch = reed.GetWeapons();
    pCreature->m_nAlwaysPacking = 0;
    // Both owners, the style and the fighter, have to release the set in this one call; if either
    // kept it, the watch would not expire.
    pCreature->DetachStyleWeapons();
    EXPECT_TRUE(pCreature->m_pFighterShapes->GetChildren().empty());
    EXPECT_TRUE(watch.expired());
}

TEST_F(StyleDescriptorTablesTest, AResistListWithBadCountsOrIndicesLosesOnlyWhatIsBad)
{
    // A blueprint's descriptor of style 0 with two resistances.
    const Bytes good = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
        // There is no "FirstLoad" here, which marks the struct as a blueprint's, so its name and
        // other values are taken from the style table.
        gff.WriteFieldDword(&top, 0, "StyleId");
        CResList list;
        gff.AddListField(&list, &top, "ResistList");
        for (int32_t id : {3, 5})
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            gff.WriteFieldInt(&element, id, "ResistStyle");
            gff.WriteFieldFloat(&element, 0.5f, "ResistAmount");
        }
    });
    const int32_t field = vesktest::GffFindFieldRecord(good, "ResistList");
    ASSERT_GE(field, 0);
    // In a GFF field record the third dword, at offset 8, says where the list's data lies. That
    // data starts with the element count, followed by one struct index per element: the count is
    // at `list`, the first index at `list` + 4 and the second at `list` + 8.
    const size_t list = vesktest::GffListIndicesPos(good, vesktest::GetU32(good, vesktest::GffFieldPos(good, uint32_t(field)) + 8));
    struct Case
    {
        const char* what;
        size_t position;
        uint32_t value;
        size_t kept;
    };
    // A count the list indices cannot hold makes the whole list unreadable; a bad element is left out.
    const Case cases[] = {
        {"a count far beyond the list", list, 0x7FFFFFFFu, 0},
        {"a count one beyond", list, 3, 0},
        {"an element index beyond the structs", list + 8, 999, 1},
        {"an element that is the top struct", list + 4, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages one dword of a fresh copy, so no case sees the damage of another.
        Bytes bad = good;
        vesktest::SetU32(bad, c.position, c.value);
        vesktest::ServicedGff gff(bad, "SAV ");
        // The file as a whole still opens; the damage only matters once the list is read.
        ASSERT_EQ(gff.Result(), 1);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CStyleDescriptor style;
        style.LoadFromGff(gff, &top);
        EXPECT_EQ(style.m_nNameRef, 500) << "the blueprint's values still come from the table";
        EXPECT_EQ(style.m_lstResistances.size(), c.kept);
        for (const CStyleResistance& entry : style.m_lstResistances)
            EXPECT_TRUE(entry.m_nResistanceId == 3 || entry.m_nResistanceId == 5);
    }

    // A "ResistList" that is no list fails the load; the data fields are read all the same.
    const Bytes notAList = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldDword(&top, 1, "StyleId");
        // The field has the right label but is an Int, so it cannot be opened as a list.
        gff.WriteFieldInt(&top, 4, "ResistList");
    });
    vesktest::ServicedGff gff(notAList, "SAV ");
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    CStyleDescriptor style;
    EXPECT_EQ(style.LoadFromGff(gff, &top), 0);
    EXPECT_EQ(style.m_nNameRef, 510);
    EXPECT_TRUE(style.m_lstResistances.empty());

    // A blueprint's style id the table lacks keeps the blueprint's own values.
    const Bytes stranger = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& s) {
        gff.WriteFieldDword(&s, 0x7FFFFFFFu, "StyleId");
        gff.WriteFieldInt(&s, 42, "NameRef");
        CResList list;
        // The empty list is needed for the result of 1 below, since a struct without a
        // "ResistList" fails the load.
        gff.AddListField(&list, &s, "ResistList");
    });
    vesktest::ServicedGff strangerGff(stranger, "SAV ");
    strangerGff.GetTopLevelStruct(&top);
    CStyleDescriptor unknown;
    EXPECT_EQ(unknown.LoadFromGff(strangerGff, &top), 1);
    EXPECT_EQ(unknown.m_nNameRef, 42);
}

} // namespace
