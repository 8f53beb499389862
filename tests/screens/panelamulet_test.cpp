// The amulet tab and the amulet view: the gem list (socketed first), using a gem into the amulet and back,
// the refusals, the counts' texts and the scores the view shows.
#include "screens/panelamulet.h"
#include "screens/panelamuletinventory.h"
#include "screens/panelingametabs.h"

#include "../creatures/creaturefixture.h"
#include "base/qortlktable.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "objects/gemtable.h"

#include "gui/guitest_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using creaturetest::ScopedRulesTables;

// Opens the amulet tab and the amulet view through the GUI manager and checks them against a
// player whose gems, rules tables and layouts are made up here. The fixture writes tables and
// layouts into the override folder first, then each test sets the amulet's type, carries gems and
// only then opens a panel. Gems move between the player's carried list and the holder's sockets,
// and the tests read both sides: the panel's rows and texts, and the player's charm. Texts come
// from this small talk table, which the fixture installs for the time of a test.
class AmuletTalkTable : public CQorTlkTable
{
public:
    // An unknown strRef gives an empty text and false. The last two arguments play no part in the
    // lookup.
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        const auto it = m_Texts.find(strRef);
        result.m_sText = it == m_Texts.end() ? "" : it->second.c_str();
        return it != m_Texts.end();
    }
    // 601, 602 and 611 are the name and description references used by the item rows in SetUp. The
    // map stays editable so that a test can swap a format while a panel is open.
    std::map<int32_t, std::string> m_Texts = {
        {129401, "%d of %d sockets"}, {119400, "%d gems"}, {601, "Moss"}, {602, "Onyx"}, {611, "Soft moss."}};
};

// Writes the layouts of both panels. Each gets its own tags plus seven socket labels and two list
// boxes, so one builder serves the tab and the view.
void WriteAmuletLayouts(const std::string& folder)
{
    // The tags are taken by value because the socket labels are appended to them inside.
    const auto write = [&](const char* name, std::vector<std::string> tags) {
        vesktest::WriteFile(folder + "/" + name + ".gui", vesktest::BuildGff("GUI ", [&](CResGFF& gff, const CResStruct& top) {
            guitest::WriteRect(gff, top, {0, 0, 640, 480});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            // One counter runs through the labels and the list boxes, so no two controls of a
            // layout share an id.
            int32_t id = 0;
            for (int32_t socket = 1; socket <= 7; ++socket)
                tags.push_back("LabelSlot_" + std::to_string(socket));
            for (const std::string& tag : tags)
                guitest::AddControl(gff, list, tag.c_str(), id++, {0, 0, 100, 20});
            for (const char* tag : {"ListBoxGems", "LBDescription"})
            {
                // A list box also carries a PROTOITEM struct with a type and a rectangle of its
                // own: type 4 for the description, 6 for the gem list.
                CResStruct control = guitest::AddControl(gff, list, tag, id++, {40, 80, 300, 200});
                CResStruct proto;
                gff.AddStructField(&proto, &control, "PROTOITEM", 0);
                // The tag is wrapped in a string because comparing two char pointers would compare
                // addresses, not text.
                gff.WriteFieldInt(&proto, std::string(tag) == "LBDescription" ? 4 : 6, "CONTROLTYPE");
                guitest::WriteRect(gff, proto, {0, 0, 280, 20});
            }
        }));
    };
    write("kyv_amuletinv", {"LabelAmulet", "LLegend", "Lamu", "ButtonSelect", "ButtonStats", "ButtonOrganize",
                            "ButtonBack", "LabelGemList", "LabelGemDsc", "lTotalText", "lUsedText", "LabelNoAmulet"});
    write("kyv_amulet3", {"ButtonBack", "LabelAmulet", "LabelBodyDisplay", "lNumCharm", "lCharm1Score"});
}

// Holds what the tests share: the draw backend, the rules tables and the talk table. The base
// class supplies the player and the temporary folder.
class PanelAmuletTest : public creaturetest::CreatureFixture
{
protected:
    // The order matters: tables are put before Load, the gem table is built from loaded tables,
    // and the layouts are on disk before the override directory is registered again.
    void SetUp() override
    {
        CreatureFixture::SetUp();
        SetGuiDrawBackend(&m_backend);
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable effects;
        effects.columns = {"Label", "2DA", "Row", "EffectID", "DurationType"};
        // The 49 blank rows, 0 to 48, push the charm effect to row 49, the number the moss gem
        // names in Effect0.
        for (int row = 0; row < 49; ++row)
            effects.Row({"r" + std::to_string(row), "", "", "", ""});
        effects.Row({"Charm", "", "", "27", "0"});
        m_rules->Put(6, effects);
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "DescStrRef"};
        // The row order follows the gem kinds, so Carry(0) is moss, Carry(1) onyx and Carry(2)
        // agate. Agate has neither name nor description reference.
        items.Row({"moss", "gems", "0", "60", "i_moss", "", "601", "611"});
        items.Row({"onyx", "gems", "1", "40", "i_onyx", "", "602", ""});
        items.Row({"agate", "gems", "2", "40", "i_agate", "", "", ""});
        m_rules->Put(12, items);
        vesktest::TwoDATable gems;
        gems.columns = {"Label",        "CombatOnly", "Level",   "UniqueSet", "MinAlignment",
                        "MaxAlignment", "Effect0",    "Value0",  "Duration0"};
        // Moss points at effect row 49 with value 2, which raises charm by 2 for each one worn.
        // Its UniqueSet of 0 lets several be worn together, while onyx and agate share set 4 and
        // exclude each other.
        gems.Row({"moss", "0", "0", "0", "0", "255", "49", "2", "0"});
        gems.Row({"onyx", "0", "0", "4", "0", "255", "0", "0", "0"});
        gems.Row({"agate", "0", "0", "4", "0", "255", "0", "0", "0"});
        m_rules->Put(71, gems);
        m_rules->Load();
        GameObjectServices::GetGemTable()->Build();
        WriteAmuletLayouts(m_dir.Join("override"));
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        // Kept so that TearDown can put it back; m_talk dies with the fixture and must not stay
        // installed.
        m_pPreviousTalk = m_base->m_pTlkTable;
        m_base->m_pTlkTable = &m_talk;
        Player()->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        Player()->SetAttributes(3, 4, 5);
    }
    // The panels go first, while the talk table, the rules and the draw backend they were opened
    // with are still in place.
    void TearDown() override
    {
        Gui()->DestroyPanels();
        m_base->m_pTlkTable = m_pPreviousTalk;
        m_rules.reset();
        SetGuiDrawBackend(nullptr);
        CreatureFixture::TearDown();
    }

    CGuiPanelManager* Gui() { return GameObjectServices::GetGuiManager(); }
    // Appends to the player's gems, which own the gem from then on. The index is therefore the
    // order of carrying, and the newest gem has the highest one.
    void Carry(int32_t kind)
    {
        std::unique_ptr<CGem> gem(CGem::CGemFromKind(kind));
        Player()->m_aGems.push_back(std::move(gem));
    }
    // The tab, without the tutorial box its first opening may bring.
    CPanelAmuletInventory* OpenTab()
    {
        auto* tab = Gui()->NewPanelAs<CPanelAmuletInventory>(kPanelAmuletInventory);
        // Removing the box here also keeps a later Asked() from taking the tutorial's message for
        // a refusal.
        Gui()->DeletePanel(kPanelConfirmation);
        return tab;
    }
    // Returns the message of the open confirmation box, or 0 if none is open, and closes it so
    // that the next call sees only what came after.
    int32_t Asked()
    {
        auto* box = Gui()->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        const int32_t strRef = box != nullptr ? box->GetMessageStrRef() : 0;
        Gui()->DeletePanel(kPanelConfirmation);
        return strRef;
    }
    // Reads the list as entry numbers: n above 0 is socket n - 1, while 0 and below is the carried
    // gem at index -n. So {1, -1, 0} means socket 0, then carried gems 1 and 0.
    static std::vector<int32_t> Entries(CPanelAmuletBase& panel)
    {
        std::vector<int32_t> entries;
        for (int32_t row = 0; row < panel.GetGemList().GetItemCount(); ++row)
            entries.push_back(panel.GetEntryIndex(row));
        return entries;
    }
    // Returns a std::string so that expectations compare characters, not pointers.
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }

    guitest::FakeBackend m_backend;
    std::unique_ptr<ScopedRulesTables> m_rules;
    AmuletTalkTable m_talk;
    CQorTlkTable* m_pPreviousTalk = nullptr;
};

TEST_F(PanelAmuletTest, SocketedGemsComeFirstAndTheCountsFormatWithTheirOwnConversionsOnly)
{
    CGemHolder& amulet = Player()->GetGemHolder();
    // Type 2 gives five sockets here; the other tests use type 1, which gives three.
    amulet.SetType(2);
    for (int32_t kind : {0, 1, 0, 2, 0})
        Carry(kind);
    // Each call moves one carried gem into the next socket, leaving two of the five carried.
    for (int32_t socket : {0, 1, 2})
        ASSERT_EQ(Player()->EquipGem(0, socket), 1);
    CPanelAmuletInventory* tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetSocketControlCount(), 5);
    EXPECT_EQ(Entries(*tab), (std::vector<int32_t>{1, 2, 3, -1, 0})) << "the carried gems from the last";
    EXPECT_EQ(Text(tab->GetUsedText()), "3 of 5 sockets");
    // The total counts worn and carried gems together, 3 + 2.
    EXPECT_EQ(Text(tab->GetTotalText()), "5 gems");
    EXPECT_EQ(tab->m_nTutorialId, 117370u);

    // A talk table whose text asks for other conversions is shown as it stands.
    m_talk.m_Texts[129401] = "%s of %n";
    tab->UpdateUsedText();
    // Neither %s nor %n fits an integer argument, so passing such a text to a printf-style call
    // would be undefined behaviour.
    EXPECT_EQ(Text(tab->GetUsedText()), "%s of %n");
}

TEST_F(PanelAmuletTest, APressShowsTheDescriptionTheSecondUsesItAndTheRefusalsChangeNothing)
{
    CGemHolder& amulet = Player()->GetGemHolder();
    amulet.SetType(1);
    for (int32_t kind : {2, 1, 0})
        Carry(kind);
    CPanelAmuletInventory* tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(Entries(*tab), (std::vector<int32_t>{-2, -1, 0}));
    // Later checks are relative to this value, taken before a gem is worn.
    const int32_t charm = Player()->GetCharm();

    // The moss gem (kind 0, last carried) is listed and selected first, which describes it; a second press
    // on it (a double click) sets it.
    EXPECT_EQ(Text(tab->GetDescriptionItem()), "Soft moss.");
    tab->GetGemList().HandleInputEvent(42, 1);
    EXPECT_EQ(amulet.GetSocket(0), nullptr) << "not while the entry handles its event";
    // The press only requests the use; Update carries it out. Moss leaves carried index 2 for
    // socket 0, so the rows turn from {-2, -1, 0} into {1, -1, 0}.
    tab->Update(0.02f);
    ASSERT_NE(amulet.GetSocket(0), nullptr);
    EXPECT_EQ(amulet.GetSocket(0)->m_nKind, 0);
    EXPECT_EQ(Player()->GetCharm(), charm + 2) << "the gem's charm effect";
    EXPECT_EQ(Entries(*tab), (std::vector<int32_t>{1, -1, 0}));
    EXPECT_EQ(tab->GetGemList().GetSelection(), 1) << "the selection moved on";
    EXPECT_EQ(Text(tab->GetUsedText()), "1 of 3 sockets");

    // One attempt: the row to select, the combat flag and the message expected, 0 when the gem is
    // accepted.
    struct Case
    {
        const char* m_sName;
        int32_t m_nRow;
        int32_t m_nInCombat;
        int32_t m_nExpected;
    };
    // Row 1 is the onyx (group 4); once it is set the agate of the same group is refused.
    const Case cases[] = {{"the onyx", 1, 0, 0}, {"the agate of the onyx's group", 2, 0, 114377},
                          {"a worn gem in combat", 0, 1, 129681}, {"a carried gem in combat", 2, 1, 129681}};
    // The cases build on each other: the first sets the onyx, and the rest need it worn. The agate
    // gives 114377 out of combat but 129681 in it, so combat is checked before the group.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_sName);
        Player()->m_bInCombat = c.m_nInCombat;
        tab->GetGemList().SelectItem(c.m_nRow, false);
        const std::vector<int32_t> before = Entries(*tab);
        // Called directly, the handler acts at once, so no Update is needed before reading the
        // result.
        tab->OnUseGem(nullptr, 1);
        EXPECT_EQ(Asked(), c.m_nExpected);
        // Only a refusal must leave the rows alone; setting the onyx turns its entry from -1 into
        // 2.
        if (c.m_nExpected != 0)
        {
            EXPECT_EQ(Entries(*tab), before);
        }
    }
    // The last case leaves the flag set, which would refuse the uses below.
    Player()->m_bInCombat = 0;

    // Three sockets, two taken by moss and onyx: a third fills it, then the amulet is full.
    Carry(0);
    // One moss gem for the last socket and one to be turned away.
    Carry(0);
    // Carry bypasses the panel, so the list has to be rebuilt. The rows are then {1, 2, -2, -1,
    // 0}, and row 2 is the newest moss gem.
    tab->RefreshGemList(false);
    tab->GetGemList().SelectItem(2, false);
    tab->OnUseGem(nullptr, 1);
    EXPECT_EQ(Asked(), 0);
    EXPECT_EQ(amulet.GetFreeSocketCount(), 0);
    // The rows are now {1, 2, 3, -1, 0}, so row 3 is the moss gem left over.
    tab->GetGemList().SelectItem(3, false);
    tab->OnUseGem(nullptr, 1);
    EXPECT_EQ(Asked(), 129163);

    // A worn gem goes back to the carried ones, its charm with it.
    tab->GetGemList().SelectItem(0, false);
    tab->OnUseGem(nullptr, 1);
    EXPECT_EQ(amulet.GetSocket(0), nullptr);
    EXPECT_EQ(Player()->GetCharm(), charm + 2) << "one moss gem is still worn";
}

TEST_F(PanelAmuletTest, WithoutAmuletAndGemsOnlyBackWorksAndOrganizingAnOrderedListOnlySaysSo)
{
    CPanelAmuletInventory* tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetFocusControl(), &tab->GetBackButton());
    for (CGuiButton* button : {&tab->GetSelectButton(), &tab->GetStatsButton(), &tab->GetOrganizeButton()})
    {
        EXPECT_TRUE(button->IsDisabled());
        EXPECT_FLOAT_EQ(button->GetBorder().GetProps().m_fAlpha, 0.3f);
    }
    // A press on a disabled button must do nothing, so the amulet view stays closed.
    tab->GetStatsButton().HandleInputEvent(5, 1);
    EXPECT_FALSE(Gui()->IsPanelOpen(kPanelAmulet));
    Gui()->DeletePanel(kPanelAmuletInventory);
    Gui()->Draw(0.02f);

    // Moss at index 0 and onyx at 1 are listed as {-1, 0}, which organizing already counts as
    // ordered.
    Carry(0);
    Carry(1);
    tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    tab->GetOrganizeButton().HandleInputEvent(5, 1);
    // The box is fetched directly instead of through Asked() because its single button is checked
    // as well.
    auto* box = Gui()->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 111127);
    EXPECT_EQ(box->GetSingleButton(), 1) << "nothing to confirm";
    EXPECT_EQ(Entries(*tab), (std::vector<int32_t>{-1, 0}));
}

TEST_F(PanelAmuletTest, UnderTheTabsUpAndDownWalkTheGemListWhereverTheFocusIsButOnceOnTheList)
{
    Player()->GetGemHolder().SetType(1);
    for (int32_t kind : {0, 1, 2})
        Carry(kind);
    // On its own the page leaves the list to its focus.
    CPanelAmuletInventory* tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->GetGemList().GetSelection(), 0);
    tab->HandleInputEvent(13, -1);
    EXPECT_EQ(tab->GetGemList().GetSelection(), 0);
    Gui()->DeletePanel(kPanelAmuletInventory);
    Gui()->Draw(0.02f);

    auto* tabs = Gui()->NewPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    ASSERT_NE(tabs, nullptr);
    tabs->SelectTabByKey(kPanelAmuletInventory, CQorString());
    tab = OpenTab();
    ASSERT_NE(tab, nullptr);
    // The focus has to be off the list here, or the steps below would not show that the page
    // itself passes them on.
    ASSERT_EQ(tab->GetFocusControl(), &tab->GetSelectButton());
    struct Step
    {
        int32_t event;
        intptr_t value;
        int32_t selection;
    };
    // The steps add up from row 0: event 13 with -1 goes down to 1 and 2, event 25 with 1 goes
    // back up to 1, and a value of 0 moves nothing.
    for (const Step& step : {Step{13, -1, 1}, Step{13, -1, 2}, Step{25, 1, 1}, Step{13, 0, 1}})
    {
        tab->HandleInputEvent(step.event, step.value);
        EXPECT_EQ(tab->GetGemList().GetSelection(), step.selection) << step.event << " " << step.value;
    }
    // With the focus on the list it takes the step itself, once.
    tab->SetFocusControl(&tab->GetGemList(), 0);
    tab->HandleInputEvent(13, -1);
    EXPECT_EQ(tab->GetGemList().GetSelection(), 2);
    Gui()->DeletePanel(kPanelInGameTabs);
}

TEST_F(PanelAmuletTest, TheViewShowsTheScoresWithTheWornGemsCharm)
{
    Player()->GetGemHolder().SetType(1);
    Carry(0);
    // The gem is worn before the view opens, so the scores already include it.
    ASSERT_EQ(Player()->EquipGem(0, 0), 1);
    ASSERT_NE(Gui()->NewPanel(kPanelAmulet), nullptr);
    auto* view = Gui()->GetPanelAs<CPanelAmulet>(kPanelAmulet);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Text(*view->GetScoreLabel("LabelBodyDisplay")), "3");
    EXPECT_EQ(Text(*view->GetScoreLabel("lCharm1Score")), "3");
    EXPECT_EQ(Text(*view->GetScoreLabel("lNumCharm")), std::to_string(Player()->GetCharm()));
    EXPECT_EQ(Player()->GetCharm(), 4 + 2) << "(3 + 4) / 2 rounded up, and the gem's 2";
    // The socket is filled with the icon named in the moss item row; letter case is ignored.
    EXPECT_STRCASEEQ(view->GetSocketControl(0)->GetBorder().GetProps().m_Fill.CStr(), "i_moss");
}

} // namespace
