// The custom style panel: which styles it offers and in what order, pre-choosing the fixed ones, choosing the
// second style, Done only once a second style is chosen and its question leading to the name entry, and Back
// clearing the choice on the way back to the custom stats.
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelcustomstyle.h"
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/paneltypes.h"

#include "combat/rules.h"

#include "frontendtest_fixture.h"

#include <memory>
#include <string>

namespace
{
using namespace frontendtest;

// Builds its own rules with a style table made for each test and puts them in the global g_pRules,
// so the global has to be saved before a test and restored after it.
class CustomStyleTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        m_pPreviousRules = g_pRules;
        // Icons are told apart by their layout IDs.
        PutLayout("kyv_char_style",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {270, 20, 360, 440});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      // Gives the layout four style slots, each an icon and a button side by side.
                      // Icons have IDs 10 to 13 and buttons 20 to 23, and 50 units separate one
                      // slot from the next.
                      for (int32_t i = 0; i < 4; ++i)
                      {
                          const std::string n = std::to_string(i + 1);
                          guitest::AddControl(gff, list, ("lStyleIcon" + n).c_str(), 10 + i, {20, 60 + 50 * i, 40, 40});
                          guitest::AddControl(gff, list, ("bStyle" + n).c_str(), 20 + i, {64, 60 + 50 * i, 120, 30});
                      }
                  });
    }
    void TearDown() override
    {
        // The panels go first, while the rules they were built from still exist. The global is put
        // back before those rules are shut down and freed, so it does not point to a dead object.
        Gui().DestroyPanels();
        g_pRules = m_pPreviousRules;
        if (m_pRules)
            m_pRules->Shutdown();
        m_pRules.reset();
        FrontEndTest::TearDown();
    }

    // The style table as rules table 18: rows of (name, availability); the icon base is "st<row>".
    void PutStyles(const std::vector<std::pair<int, int>>& rows)
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // Rules tables are found by their row in this list, so rows 0 to 17 are fillers that bring
        // "styles" to row 18.
        for (int i = 0; i <= 18; ++i)
            master.Row({i == 18 ? "styles" : "none", "0", "****", "****"});
        PutTable("2DAs", master);
        vesktest::TwoDATable styles;
        styles.columns = {"Label", "Name", "Desc", "Icon", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "Available"};
        // The description number is the name number plus 10. Seven empty cells fill columns 4 to
        // 10, so the availability lands in column 11.
        for (size_t r = 0; r < rows.size(); ++r)
            styles.Row({"s", std::to_string(rows[r].first), std::to_string(rows[r].first + 10), "st" + std::to_string(r),
                        "****", "****", "****", "****", "****", "****", "****", std::to_string(rows[r].second)});
        PutTable("styles", styles);
        // Rules made by an earlier call are shut down before they are replaced. Both tables are
        // written by now, since Initialize is what reads them.
        if (m_pRules)
            m_pRules->Shutdown();
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize();
        g_pRules = m_pRules.get();
    }

    CPanelCustomStyle* Open(CCustomCharacter* record)
    {
        auto* panel = Gui().NewPanelAs<CPanelCustomStyle>(kPanelCustomStyle);
        if (panel)
            panel->SetRecord(record);
        return panel;
    }
    // The icon shows that picture (names compare without regard to case).
    static bool Shows(CPanelCustomStyle& panel, size_t i, const char* picture)
    {
        return panel.GetStyleIcon(i).GetBorder().GetProps().m_Fill == picture;
    }

    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPreviousRules = nullptr;
};

TEST_F(CustomStyleTest, OnlyOfferedStylesAreListedWithTheFixedOnesFirst)
{
    // Availability 0 is not offered, 1 can be chosen, and 2 is fixed.
    PutStyles({{100, 1}, {101, 0}, {102, 1}, {103, 2}, {104, 1}});
    const std::vector<CStyleEntry> entries = BuildStyleEntries(g_pRules->GetTable(18));
    ASSERT_EQ(entries.size(), 4u) << "row 1 is not offered";
    // The styles that are not fixed do not keep their table order. The result is that of
    // exchanging the fixed row with the first entry: 0, 2, 3 becomes 3, 2, 0, and row 4 follows.
    const int expectedRows[] = {3, 2, 0, 4};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].nRow, expectedRows[i]) << i;
    EXPECT_EQ(entries[0].bFixed, 1);
    EXPECT_EQ(entries[0].nNameStrRef, 103);
    // The icon names are the table's base with "c" added for a chosen style and "d" for one that
    // is not.
    EXPECT_STREQ(entries[0].sChosenIcon.CStr(), "st3c");
    EXPECT_STREQ(entries[0].sUnchosenIcon.CStr(), "st3d");

    CCustomCharacter record{3, 3, 4, -1, -1};
    CPanelCustomStyle* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetEntries().size(), 4u);
    // Buttons follow the entries and not the table: button 1 is entry 1, which is row 2 and so has
    // name 102.
    EXPECT_EQ(panel->GetStyleButton(1).GetText().GetProps().m_nStrRef, 102);
    EXPECT_EQ(panel->GetFocusControl(), &panel->GetStyleButton(0));
}

TEST_F(CustomStyleTest, OneFixedStyleWaitsForASecondChoiceThatCanBeReplaced)
{
    // The entries come out as rows 1, 0, 2. Slot 0 is the fixed row 1, slot 1 is row 0 and slot 2
    // is row 2, while the record stores row numbers.
    PutStyles({{100, 1}, {101, 2}, {102, 1}});
    CCustomCharacter record{3, 3, 4, -1, -1};
    CPanelCustomStyle* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    // Opening the panel with the record is enough to fill the first style. The second stays -1,
    // which is what keeps Done dim and inert.
    EXPECT_EQ(record.nStyleA, 1);
    EXPECT_EQ(record.nStyleB, -1);
    EXPECT_TRUE(Shows(*panel, 0, "st1c"));
    EXPECT_TRUE(Shows(*panel, 1, "st0d"));
    EXPECT_FLOAT_EQ(panel->m_ButtonDone.GetText().GetAlpha(), 0.3f);
    panel->OnDone(&panel->m_ButtonDone, 1);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr) << "Done is inert without a second style";

    // Choosing by icon: the icon's button takes the focus and its style becomes the second.
    panel->OnChoose(&panel->GetStyleIcon(2), 1);
    EXPECT_EQ(record.nStyleB, 2);
    EXPECT_EQ(panel->GetFocusControl(), &panel->GetStyleButton(2));
    panel->SetFocusControl(&panel->GetStyleButton(1), 0);
    panel->OnChoose(&panel->GetStyleButton(1), 1);
    // Slot 1 holds row 0, so 0 here is a real choice, and a check for a missing style has to
    // compare with -1. The icon of the replaced row 2 goes back to its "d" picture.
    EXPECT_EQ(record.nStyleB, 0) << "a new choice replaces the earlier one";
    EXPECT_TRUE(Shows(*panel, 1, "st0c"));
    EXPECT_TRUE(Shows(*panel, 2, "st2d"));
    EXPECT_FLOAT_EQ(panel->m_ButtonDone.GetText().GetAlpha(), 1.0f);

    // The fixed style cannot be chosen as the second.
    panel->SetFocusControl(&panel->GetStyleButton(0), 0);
    panel->OnChoose(&panel->GetStyleButton(0), 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelCustomStyle::kFixedStyleStrRef);
    EXPECT_EQ(box->GetSingleButton(), 1);
    // The refusal leaves the second style already chosen in place.
    EXPECT_EQ(record.nStyleB, 0);
}

TEST_F(CustomStyleTest, TwoFixedStylesArePreChosenAndDoneIsAvailableAtOnce)
{
    // Three styles are fixed, but the record has room for two. Rows 0 and 2 fill it, in table
    // order, and stand in the first two slots.
    PutStyles({{100, 2}, {101, 1}, {102, 2}, {103, 2}});
    CCustomCharacter record{3, 3, 4, -1, -1};
    CPanelCustomStyle* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(record.nStyleA, 0);
    EXPECT_EQ(record.nStyleB, 2) << "the third fixed style is ignored";
    EXPECT_TRUE(Shows(*panel, 0, "st0c"));
    EXPECT_TRUE(Shows(*panel, 1, "st2c"));
    EXPECT_FLOAT_EQ(panel->m_ButtonDone.GetText().GetAlpha(), 1.0f);
}

TEST_F(CustomStyleTest, BackClearsTheChoiceAndReturningPreChoosesAgain)
{
    PutStyles({{100, 1}, {101, 2}});
    CCustomCharacter record{3, 3, 4, -1, -1};
    CPanelCustomStyle* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    panel->SetFocusControl(&panel->GetStyleButton(1), 0);
    panel->OnChoose(&panel->GetStyleButton(1), 1);
    ASSERT_EQ(record.nStyleB, 0);
    // Back clears the fixed style along with the chosen one, so the record looks as it did before
    // the panel opened. The draw then completes the closing.
    panel->OnBack(&panel->m_ButtonBack, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomStyle), nullptr);
    EXPECT_EQ(record.nStyleA, -1);
    EXPECT_EQ(record.nStyleB, -1);
    auto* stats = Gui().GetPanelAs<CPanelCustomStats>(kPanelCustomStats);
    ASSERT_NE(stats, nullptr);
    // The record's stats are not cleared with the styles, so the stats panel opens on 3, 3, 4 and
    // has no points left.
    EXPECT_EQ(stats->GetStat(2), 4) << "the stats already spent stay";

    // The stats' Accept comes back here with the fixed style chosen again.
    stats->OnAccept(&stats->m_ButtonAccept, 1);
    Gui().Draw(0.0f);
    panel = Gui().GetPanelAs<CPanelCustomStyle>(kPanelCustomStyle);
    ASSERT_NE(panel, nullptr);
    // The same record travels from panel to panel by pointer, so no panel may put a copy in its
    // place.
    EXPECT_EQ(panel->GetRecord(), &record);
    EXPECT_EQ(record.nStyleA, 1);
}

TEST_F(CustomStyleTest, DoneAsksAndItsOkLeadsToTheNameEntryOfTheCharacterSelect)
{
    // Row 0 is fixed and row 1 is free to choose, which leads to the styles 0 and 1 checked at the
    // end.
    PutStyles({{100, 2}, {101, 1}});
    vesktest::TwoDATable players;
    players.columns = {"Label", "Appearance", "Name", "Style1", "Style2", "Body", "Mind", "Spirit", "C8", "C9", "C10",
                       "Desc", "Female", "Listed"};
    players.Row({"a", "1", "140200", "0", "1", "4", "3", "3", "****", "****", "****", "140210", "0", "1"});
    PutTable("players", players);
    auto* select = Gui().NewPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    ASSERT_NE(select, nullptr);
    // Leads to the custom stats, working on a record that the character select panel holds. The
    // style panel later receives the same one.
    select->OnTechnique(&select->m_ButtonTechnique, 1);
    auto* stats = Gui().GetPanelAs<CPanelCustomStats>(kPanelCustomStats);
    ASSERT_NE(stats, nullptr);
    stats->SetFocusControl(&stats->m_bBody, 0);
    // Four raises bring Body from 2 to 6 and use up the points, so the Accept that follows opens
    // the style panel instead of the message about points left.
    for (int i = 0; i < 4; ++i)
        stats->RaiseFocused();
    stats->OnAccept(&stats->m_ButtonAccept, 1);
    Gui().Draw(0.0f);
    auto* panel = Gui().GetPanelAs<CPanelCustomStyle>(kPanelCustomStyle);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetRecord(), select->GetCustom());
    panel->SetFocusControl(&panel->GetStyleButton(1), 0);
    panel->OnChoose(&panel->GetStyleButton(1), 1);
    panel->OnDone(&panel->m_ButtonDone, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelCustomStyle::kConfirmStrRef);
    // This box has two buttons because it asks a question, unlike the one-button notices about a
    // fixed style or points left.
    EXPECT_EQ(box->GetSingleButton(), 0);
    box->GetOkButton().HandleInputEvent(5, 1);
    // The style panel and its question both go with this draw. The character select panel stays,
    // since the name entry belongs to it and its record is read below.
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomStyle), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_NE(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard), nullptr) << "the name is asked for";
    ASSERT_NE(select->GetCustom(), nullptr);
    EXPECT_EQ(select->GetCustom()->nBody, 6);
    // Packs both styles into one number: style 0 times 10 plus style 1 is 1. An unset style of -1
    // in either place would give a different result.
    EXPECT_EQ(select->GetCustom()->nStyleA * 10 + select->GetCustom()->nStyleB, 1);
}

} // namespace
