// Gems, the gem catalogue and the player's gem holder: building the catalogue, sockets by holder type,
// AddGem into the first free socket, combat-only effects, taking effects off, and the saved form.
#include "presentation_fixture.h"

#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject_effects.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "objects/gemtable.h"

#include "gameobject_fixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using presentationtest::ObjectIdInArea0;

// Effect rows: 1 a permanent change (type 40), 2 an untimed listed effect (type 41), 3 a timed one (42).
std::string EffectTable()
{
    vesktest::TwoDATable table;
    table.columns = {"2DA", "Row", "EffectID", "DurationType"};
    table.Row({"", "", "", ""});
    table.Row({"", "", "40", "0"});
    table.Row({"", "", "41", "2"});
    table.Row({"", "", "42", "1"});
    return vesktest::Build2DAText(table);
}

// Items: 0 a coin; gems 1 ruby (kind 1, no icon), 2 topaz (kind 2), 3 opal (kind 9, no such gem row),
// 4 onyx (kind 3).
std::string ItemTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "DescStrRef"};
    table.Row({"coin", "vesks", "", "1", "", "", "200", "300"});
    table.Row({"ruby", "gems", "1", "50", "", "gem_ruby", "201", "301"});
    table.Row({"topaz", "gems", "2", "70", "ic_topaz", "gem_topaz", "202", "302"});
    table.Row({"opal", "gems", "9", "90", "ic_opal", "gem_opal", "203", "303"});
    table.Row({"onyx", "gems", "3", "30", "ic_onyx", "gem_onyx", "204", "304"});
    return vesktest::Build2DAText(table);
}

// Gem rows: 1 ruby (two effects, the middle triple empty), 2 topaz and 3 onyx (combat only).
std::string GemTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Level",           "UpgradeCost", "Upgrade", "UniqueSet", "MinAlignment", "MaxAlignment",
                     "AlignmentSRTREF", "CombatOnly",  "Effect0", "Value0",    "Duration0",    "Effect1",
                     "Value1",          "Duration1",   "Effect2", "Value2",    "Duration2"};
    table.Row({});
    table.Row({"2", "100", "2", "4", "-10", "10", "555", "0", "1", "7", "0", "0", "9", "9", "3", "4", "2.5"});
    table.Row({"1", "80", "", "", "", "", "", "1", "2", "5", "0"});
    table.Row({"3", "", "", "", "", "", "", "1", "1", "3", "0"});
    return vesktest::Build2DAText(table);
}

constexpr int32_t kRuby = 1, kTopaz = 2, kOnyx = 3;

class GemTest : public presentationtest::PresentationTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{6, EffectTable()}, {ITEM_TABLE_INDEX, ItemTable()}, {71, GemTable()}};
    }

    void SetUp() override
    {
        PresentationTest::SetUp();
        m_pServices->m_GemTable.Create();
        m_Player.SetObjectId(ObjectIdInArea0(kObjectTypePlayerCreature, 0));
        // In play without an area to enter (a creature's activation needs one): the active flag is what the
        // gem effects ask for.
        m_Player.SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }

    CGemHolder& Holder() { return m_Player.GetGemHolder(); }
    // The listed effects on the player as (effect type, row index) pairs.
    std::vector<std::pair<int, int>> PlayerEffects()
    {
        std::vector<std::pair<int, int>> effects;
        CGameObject_Effects* part = m_Player.GetEffects();
        for (int32_t i = 0; i < part->GetEffectCount(); i++)
            effects.emplace_back(part->GetEffectAt(i)->m_nType, part->GetEffectAt(i)->m_nRowIndex);
        return effects;
    }

    CPlayerCreature m_Player;
};

TEST_F(GemTest, TheCatalogueHoldsEveryGemRowFilledFromItsItem)
{
    const CGemTable* catalogue = GetGemCatalogue();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->GetCount(), 4);

    CGem ruby;
    ASSERT_TRUE(catalogue->GetEntry(kRuby, &ruby));
    EXPECT_EQ(ruby.m_nKind, kRuby);
    EXPECT_EQ(ruby.m_nItemId, 1);
    EXPECT_EQ(ruby.m_nBaseCost, 50);
    EXPECT_EQ(ruby.m_sIcon, CQorString("IW_groundpile"));
    EXPECT_EQ(ruby.m_ResRef, CResRef("gem_ruby"));
    EXPECT_EQ(ruby.m_nNameStrRef, 201);
    EXPECT_EQ(ruby.m_nDescStrRef, 301);
    EXPECT_EQ(ruby.m_nLevel, 2);
    EXPECT_EQ(ruby.m_nUpgradeCost, 100);
    EXPECT_EQ(ruby.m_nUniqueSet, 4);
    EXPECT_EQ(ruby.m_nMinAlignment, -10);
    EXPECT_EQ(ruby.m_nAlignmentStrRef, 555);
    // The middle triple has type 0 and is skipped.
    ASSERT_EQ(ruby.m_aEffects.GetCount(), 2);
    EXPECT_EQ(ruby.m_aEffects[0].m_nType, 1);
    EXPECT_EQ(ruby.m_aEffects[0].m_nValue, 7);
    EXPECT_EQ(ruby.m_aEffects[0].m_nCurrentValue, 7);
    EXPECT_EQ(ruby.m_aEffects[1].m_nType, 3);
    EXPECT_FLOAT_EQ(ruby.m_aEffects[1].m_fDuration, 2.5f);
    EXPECT_FALSE(ruby.IsCombatOnly());

    CGem topaz;
    ASSERT_TRUE(catalogue->GetEntry(kTopaz, &topaz));
    EXPECT_EQ(topaz.m_sIcon, CQorString("ic_topaz"));
    EXPECT_TRUE(topaz.IsCombatOnly());

    // Row 0 no item names stays an empty gem; the opal's kind 9 has no row.
    CGem none;
    ASSERT_TRUE(catalogue->GetEntry(0, &none));
    EXPECT_EQ(none.m_nKind, -1);
    EXPECT_FALSE(catalogue->GetEntry(-1, &none));
    EXPECT_FALSE(catalogue->GetEntry(4, &none));
    EXPECT_FALSE(catalogue->GetEntry(kRuby, nullptr));

    std::unique_ptr<CGem> made(CGem::CGemFromKind(kRuby));
    EXPECT_EQ(made->m_nKind, kRuby);
    EXPECT_EQ(made->m_aEffects.GetCount(), 2);
    // A negative kind names no entry (it would read before the catalogue).
    std::unique_ptr<CGem> bad(CGem::CGemFromKind(-1));
    EXPECT_EQ(bad->m_nKind, -1);
    EXPECT_EQ(bad->m_aEffects.GetCount(), 0);
}

TEST_F(GemTest, UsableSocketsFollowTheHolderType)
{
    const std::pair<uint8_t, int32_t> cases[] = {{0, 0}, {1, 3}, {2, 5}, {3, 7}, {4, 7}, {5, 7}, {6, 0}};
    for (const auto& [type, sockets] : cases)
    {
        Holder().SetType(type);
        EXPECT_EQ(Holder().GetSocketCount(), sockets) << int(type);
        EXPECT_EQ(Holder().GetActive(), type != 0 ? 1 : 0);
    }
    Holder().SetType(2);
    Holder().PlaceGem(CGem::CGemFromKind(kRuby), 0);
    Holder().PlaceGem(CGem::CGemFromKind(kRuby), 3);
    EXPECT_EQ(Holder().GetFreeSocketCount(), 3);
    EXPECT_EQ(Holder().CountGem(kRuby), 2);
    EXPECT_EQ(Holder().CountGem(kTopaz), 0);
}

TEST_F(GemTest, AddGemFillsTheFirstFreeSocketAndRefusesWhenFull)
{
    Holder().SetType(2);
    Holder().PlaceGem(CGem::CGemFromKind(kRuby), 0);
    CGem* ruby = Holder().GetSocket(0);

    CGem* topaz = CGem::CGemFromKind(kTopaz);
    EXPECT_TRUE(Holder().AddGem(topaz));
    EXPECT_EQ(Holder().GetSocket(0), ruby);
    EXPECT_EQ(Holder().GetSocket(1), topaz);
    // The added gem's effect reached the player.
    EXPECT_EQ(PlayerEffects(), (std::vector<std::pair<int, int>>{{41, 5}}));

    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(Holder().AddGem(CGem::CGemFromKind(kOnyx)));
    EXPECT_EQ(Holder().GetFreeSocketCount(), 0);
    const size_t effectsBefore = PlayerEffects().size();

    // Full: the gem stays the caller's, every socketed gem and its effects stay.
    std::unique_ptr<CGem> extra(CGem::CGemFromKind(kTopaz));
    EXPECT_FALSE(Holder().AddGem(extra.get()));
    EXPECT_EQ(Holder().GetSocket(0), ruby);
    EXPECT_EQ(Holder().CountGem(kOnyx), 3);
    EXPECT_EQ(PlayerEffects().size(), effectsBefore);
    EXPECT_EQ(Holder().GetSocket(5), nullptr); // never beyond the usable sockets

    // A holder without usable sockets takes nothing.
    Holder().Clear();
    std::unique_ptr<CGem> another(CGem::CGemFromKind(kTopaz));
    EXPECT_FALSE(Holder().AddGem(another.get()));
}

TEST_F(GemTest, CombatTogglesOnlyCombatOnlyGemsAndRemovesTheirEffects)
{
    Holder().SetType(3);
    Holder().PlaceGem(CGem::CGemFromKind(kRuby), 0); // not combat only
    Holder().PlaceGem(CGem::CGemFromKind(kOnyx), 2); // effect row 1: a permanent change of 3
    Holder().PlaceGem(CGem::CGemFromKind(kTopaz), 4); // effect row 2: an untimed listed effect of 5

    m_Player.SetCombatMode(1);
    EXPECT_EQ(PlayerEffects(), (std::vector<std::pair<int, int>>{{40, 3}, {41, 5}}));
    m_Player.SetCombatMode(1); // no change of mode: nothing again
    EXPECT_EQ(PlayerEffects().size(), 2u);

    // Leaving combat: the permanent change is undone by its negation, the listed effect is removed.
    m_Player.SetCombatMode(0);
    EXPECT_EQ(PlayerEffects(), (std::vector<std::pair<int, int>>{{40, 3}, {40, -3}}));

    // Polymorphed, the gems are left alone.
    m_Player.m_bPolymorphed = 1;
    m_Player.SetCombatMode(1);
    EXPECT_EQ(PlayerEffects().size(), 2u);
}

TEST_F(GemTest, LeavingAFightTakesTheCombatOnlyGemsOffOnce)
{
    Holder().SetType(3);
    Holder().PlaceGem(CGem::CGemFromKind(kOnyx), 2);  // a permanent change of 3
    Holder().PlaceGem(CGem::CGemFromKind(kTopaz), 4); // an untimed listed effect of 5
    // A fighter in play: the fight's end runs only with a body.
    m_Player.SetAnimBase(std::make_unique<CCreatureAnimBase>());
    for (const int32_t keep : {0, 1})
    {
        m_Player.SetCombatMode(1);
        ASSERT_EQ(PlayerEffects(), (std::vector<std::pair<int, int>>{{40, 3}, {41, 5}})) << "keep " << keep;
        m_Player.SetStatus(8, keep, -1, 2.0f); // dying when effects are to be kept
        m_Player.LeaveCombat(keep);
        EXPECT_EQ(m_Player.m_bInCombat, 0);
        // Struck, the change and its single undoing go together; kept by a dying fighter, the gems still
        // come off (the listed effect goes).
        const std::vector<std::pair<int, int>> effects = PlayerEffects();
        if (keep == 0)
            EXPECT_TRUE(effects.empty()) << "keep 0";
        else
            EXPECT_EQ(std::count(effects.begin(), effects.end(), std::make_pair(41, 5)), 0) << "keep 1";
    }
}

TEST_F(GemTest, TheHolderSavesSevenSocketsAndLoadsEachGemBackIntoItsSocket)
{
    Holder().SetType(3);
    Holder().SetChanged(1);
    Holder().PlaceGem(CGem::CGemFromKind(kRuby), 0);
    CGem* onyx = CGem::CGemFromKind(kOnyx);
    onyx->m_aEffects[0].m_nCurrentValue = 1;
    Holder().PlaceGem(onyx, 4);

    int saved = 0;
    const vesktest::Bytes image =
        objtest::SaveImage([&](CResGFF* gff, CResStruct* s) { return Holder().Save(gff, s); }, &saved);
    ASSERT_EQ(saved, 1);
    {
        auto gff = objtest::Parse(image);
        CResStruct top;
        gff->GetTopLevelStruct(&top);
        CResList list;
        ASSERT_EQ(gff->GetListField(&list, &top, "OpenGemsList"), 1);
        ASSERT_EQ(gff->GetListCount(&list), 7);
        CResStruct element;
        ASSERT_EQ(gff->GetListElement(&element, &list, 1), 1);
        EXPECT_EQ(gff->GetFieldCount(&element), 0);
        EXPECT_EQ(gff->ReadFieldByte(&top, "Type", nullptr, 0), 3);
    }

    CPlayerCreature other;
    CGemHolder& loaded = other.GetGemHolder();
    ASSERT_EQ(objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    EXPECT_EQ(loaded.GetType(), 3);
    EXPECT_EQ(loaded.GetActive(), 1);
    EXPECT_EQ(loaded.GetChanged(), 1);
    for (int i = 0; i < CGemHolder::kSocketCount; ++i)
        EXPECT_EQ(loaded.GetSocket(i) != nullptr, i == 0 || i == 4) << i;
    const CGem* ruby = loaded.GetSocket(0);
    ASSERT_NE(ruby, nullptr);
    // Item data from the item table, template values from the catalogue.
    EXPECT_EQ(ruby->m_nItemId, 1);
    EXPECT_EQ(ruby->m_nKind, kRuby);
    EXPECT_EQ(ruby->m_nBaseCost, 50);
    EXPECT_EQ(ruby->m_ResRef, CResRef("gem_ruby"));
    EXPECT_EQ(ruby->m_nLevel, 2);
    EXPECT_EQ(ruby->m_nAlignmentStrRef, 555);
    ASSERT_EQ(ruby->m_aEffects.GetCount(), 2);
    EXPECT_FLOAT_EQ(ruby->m_aEffects[1].m_fDuration, 2.5f);
    const CGem* loadedOnyx = loaded.GetSocket(4);
    ASSERT_NE(loadedOnyx, nullptr);
    EXPECT_EQ(loadedOnyx->m_aEffects[0].m_nCurrentValue, 1);
    EXPECT_TRUE(loadedOnyx->HasEffectBelowValue());
    EXPECT_FALSE(ruby->HasEffectBelowValue());

    // The player carries the holder through its own save.
    int playerSaved = 0;
    const vesktest::Bytes playerImage =
        objtest::SaveImage([&](CResGFF* gff, CResStruct* s) { return m_Player.Save(gff, s); }, &playerSaved);
    ASSERT_EQ(playerSaved, 1);
    CPlayerCreature reloaded;
    ASSERT_EQ(
        objtest::LoadImage(playerImage, [&](CResGFF* gff, CResStruct* s) { return reloaded.Load(gff, s); }),
        1);
    EXPECT_EQ(reloaded.GetGemHolder().CountGem(kOnyx), 1);
    EXPECT_EQ(reloaded.GetGemHolder().GetType(), 3);
}

// Writes "OpenGemsList" with `elements` elements; element 0 holds a ruby "Gem" whose effect lacks
// "GemsEffectCurValue", element 1 has a field but no "Gem".
vesktest::Bytes HandWrittenHolder(int elements, bool withList = true)
{
    return vesktest::BuildGff("TST ",
                              [&](CResGFF& gff, const CResStruct& top)
                              {
                                  if (!withList)
                                      return;
                                  CResList list;
                                  gff.AddListField(&list, &top, "OpenGemsList");
                                  for (int i = 0; i < elements; ++i)
                                  {
                                      CResStruct element;
                                      gff.AddListElement(&element, &list, 0);
                                      if (i == 1)
                                          gff.WriteFieldInt(&element, 1, "Other");
                                      if (i != 0 && i != 8)
                                          continue;
                                      CResStruct gem;
                                      gff.AddStructField(&gem, &element, "Gem", 0);
                                      gff.WriteFieldWord(&gem, 1, "ItemID");
                                      CResList effects;
                                      gff.AddListField(&effects, &gem, "GemsEffectList");
                                      CResStruct effect;
                                      gff.AddListElement(&effect, &effects, 0);
                                      gff.WriteFieldDword(&effect, 1, "GemsEffectType");
                                      gff.WriteFieldDword(&effect, 6, "GemsEffectValue");
                                  }
                              });
}

TEST_F(GemTest, LoadingChecksTheListAndDefaultsTheCurrentValue)
{
    CGemHolder& holder = Holder();
    auto load = [&](const vesktest::Bytes& image)
    {
        holder.Clear();
        return objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return holder.Load(gff, s); });
    };

    ASSERT_EQ(load(HandWrittenHolder(3)), 1);
    const CGem* gem = holder.GetSocket(0);
    ASSERT_NE(gem, nullptr);
    ASSERT_EQ(gem->m_aEffects.GetCount(), 1);
    EXPECT_EQ(gem->m_aEffects[0].m_nValue, 6);
    EXPECT_EQ(gem->m_aEffects[0].m_nCurrentValue, 6);
    EXPECT_FLOAT_EQ(gem->m_aEffects[0].m_fDuration, 0.0f);
    // An element with fields but no "Gem" leaves its socket empty.
    EXPECT_EQ(holder.GetSocket(1), nullptr);

    EXPECT_EQ(load(HandWrittenHolder(0, false)), 0);

    // Elements beyond the seventh are not read into sockets that do not exist.
    ASSERT_EQ(load(HandWrittenHolder(9)), 1);
    EXPECT_EQ(holder.CountGem(kRuby), 1);
}

} // namespace
