// The symbols panel: its keys from the symbol table (or A, B, C, ... without one), their places and links,
// the length limit, and the round trips with the name-entry panel (Return, Cancel, Done).
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/panelsymbols.h"
#include "gui/paneltypes.h"

#include "combat/rules.h"

#include "frontendtest_fixture.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
using namespace frontendtest;
using D = CGuiSelectable::EDirection;

// SetUp writes the layout with one control, LabelAlpha, and the key places checked below are
// worked out from it. g_pRules is global: a test that needs a symbol table replaces it through
// PutSymbols before it makes the panel, and TearDown puts the earlier pointer back.
class SymbolsTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Kept because PutSymbols points g_pRules at an object that dies with the test.
        m_pPreviousRules = g_pRules;
        PutLayout("kyv_symbols",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {60, 60, 520, 360});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      // The template for the keys: key 0 takes this place, and the others follow
                      // at steps of 41 across and 27 down.
                      guitest::AddControl(gff, list, "LabelAlpha", 0, {14, 80, 40, 24});
                  });
    }
    void TearDown() override
    {
        // The panels go while the rules they were made with still exist. The global pointer is
        // then restored before those rules are shut down and freed, so it never points at a dead
        // object.
        Gui().DestroyPanels();
        g_pRules = m_pPreviousRules;
        // Null in a test that did not call PutSymbols.
        if (m_pRules)
            m_pRules->Shutdown();
        m_pRules.reset();
        FrontEndTest::TearDown();
    }

    // The symbol table as rules table 95, one UTF-16 code unit a row.
    void PutSymbols(const std::vector<uint32_t>& units)
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // Rows 0 to 94 are fillers, because the table's number is its row's position in the master
        // table.
        for (int i = 0; i <= 95; ++i)
            master.Row({i == 95 ? "symbols" : "none", "0", "****", "****"});
        PutTable("2DAs", master);
        vesktest::TwoDATable symbols;
        symbols.columns = {"Label"};
        for (uint32_t unit : units)
            symbols.Row({std::to_string(unit)});
        PutTable("symbols", symbols);
        // Both tables have to be in place by now, since Initialize reads them.
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize();
        g_pRules = m_pRules.get();
    }

    static std::string KeyText(CPanelSymbols& panel, int32_t i)
    {
        return panel.GetKey(i).GetText().GetProps().m_sText.CStr();
    }

    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPreviousRules = nullptr;
};

TEST_F(SymbolsTest, WithoutTheTableSeventyTwoLetterKeysStandInLinkedRows)
{
    auto* panel = Gui().NewPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetKeyCount(), 72);
    EXPECT_EQ(panel->GetRowCount(), 6);
    EXPECT_EQ(KeyText(*panel, 0), "A");
    EXPECT_EQ(KeyText(*panel, 25), "Z");
    const CGuiRect key13 = panel->GetKey(13).GetExtent();
    // 14 + 41 = 55 and 80 + 27 = 107. The panel's own corner at (60, 60) is not added.
    EXPECT_EQ(key13.left, 14 + 1 * 41) << "row 1, column 1, inside the panel";
    EXPECT_EQ(key13.top, 80 + 27);
    EXPECT_EQ(key13.width, 40);
    EXPECT_EQ(panel->GetFocusControl(), &panel->GetKey(0));

    struct Link
    {
        int32_t key;
        D direction;
        CGuiControl* target;
    };
    // With 12 keys to a row, up and down step by 12 (5 to 17), while left and right wrap within
    // the row (0 to 11, 71 to 60). The top row leads up to Cancel and the bottom row down to the
    // space button.
    const Link links[] = {
        {0, D::kUp, &panel->m_ButtonCancel},   {5, D::kDown, &panel->GetKey(17)}, {17, D::kUp, &panel->GetKey(5)},
        {0, D::kLeft, &panel->GetKey(11)},     {11, D::kRight, &panel->GetKey(0)}, {13, D::kLeft, &panel->GetKey(12)},
        {60, D::kDown, &panel->m_SpaceButton}, {71, D::kRight, &panel->GetKey(60)},
    };
    for (const Link& link : links)
        EXPECT_EQ(panel->GetKey(link.key).GetMoveTo(link.direction), link.target) << link.key << " " << link.direction;
    // The way back up goes to the last key, 71, although key 60 also leads down to the space
    // button.
    EXPECT_EQ(panel->m_SpaceButton.GetMoveTo(D::kUp), &panel->GetKey(71));
    EXPECT_EQ(panel->m_ButtonDone.GetMoveTo(D::kDown), &panel->GetKey(0));
}

TEST_F(SymbolsTest, TheTableLabelsTheKeysAndTheLimitTakesOneMoreKeyOfAnySize)
{
    // 'e' acute (2 bytes), a lone surrogate (does not convert), the euro sign (3 bytes).
    PutSymbols({0xE9, 0xD800, 0x20AC});
    auto* panel = Gui().NewPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetKeyCount(), 3);
    EXPECT_EQ(KeyText(*panel, 0), "\xC3\xA9");
    // A lone surrogate has no UTF-8 form, yet its key is still made, so key i stays row i of the
    // table.
    EXPECT_EQ(KeyText(*panel, 1), "") << "the key keeps the template's text";
    EXPECT_EQ(KeyText(*panel, 2), "\xE2\x82\xAC");

    // 19 letters are still below the limit, so the shown text carries the cursor.
    panel->SetText(CQorString("abcdefghijklmnopqrs"));
    EXPECT_EQ(std::string(panel->GetShownText().CStr()), "abcdefghijklmnopqrs_");
    // The limit is checked before the character is added, not after: 19 bytes pass, and the euro
    // sign goes in whole, giving 19 + 3 = 22.
    panel->OnKey(&panel->GetKey(2), 1);
    EXPECT_EQ(std::string(panel->GetText().CStr()), "abcdefghijklmnopqrs\xE2\x82\xAC");
    EXPECT_EQ(std::string(panel->GetShownText().CStr()), panel->GetText().CStr()) << "no cursor at the limit";
    panel->OnKey(&panel->GetKey(0), 1);
    panel->OnSpace(&panel->m_SpaceButton, 1);
    EXPECT_EQ(std::strlen(panel->GetText().CStr()), 22u) << "keys and space do nothing past the limit";
    panel->OnBackspace(&panel->m_ButtonBackspace, 1);
    EXPECT_EQ(std::string(panel->GetText().CStr()), "abcdefghijklmnopqrs") << "the whole 3-byte character goes";
}

TEST_F(SymbolsTest, TheNameEntryHandsItsTextOverAndTakesItBack)
{
    CPanelKeyboard* keyboard = Gui().OpenKeyboard(301);
    ASSERT_NE(keyboard, nullptr);
    // A marker that shows whether the accept callback has run; only Done may change it.
    CQorString accepted("none");
    keyboard->SetAcceptCallback([&accepted](const CQorString& name) { accepted = name; });
    keyboard->SetText(CQorString("Ama"));
    keyboard->AppendText("n");

    // Return: the edited text comes back.
    keyboard->OnSymbols(nullptr, 1);
    auto* symbols = Gui().GetPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(symbols, nullptr);
    EXPECT_FALSE(keyboard->IsActive());
    EXPECT_STREQ(symbols->GetText().CStr(), "Aman");
    // Without a symbol table the keys are letters in order, so key 3 adds "D".
    symbols->OnKey(&symbols->GetKey(3), 1);
    symbols->OnReturn(&symbols->m_ButtonAlpha, 1);
    // The closed panel leaves the manager during Draw. The symbols pointer is dead afterwards,
    // which is why it is fetched again for each round.
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelSymbols), nullptr);
    EXPECT_TRUE(keyboard->IsActive());
    EXPECT_STREQ(keyboard->GetText().CStr(), "AmanD");

    // Cancel after a change asks first, then returns without the change.
    keyboard->OnSymbols(nullptr, 1);
    symbols = Gui().GetPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(symbols, nullptr);
    // Clearing makes the text differ from the "AmanD" handed over, which is what makes Cancel ask.
    symbols->OnClear(&symbols->m_bClear, 1);
    symbols->OnCancel(&symbols->m_ButtonCancel, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelKeyboard::kDiscardStrRef);
    box->GetOkButton().HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelSymbols), nullptr);
    EXPECT_TRUE(keyboard->IsActive());
    EXPECT_STREQ(keyboard->GetText().CStr(), "AmanD");
    // Neither Return nor a confirmed Cancel reports a name to the opener.
    EXPECT_STREQ(accepted.CStr(), "none");

    // Done accepts for the opener and closes both panels.
    keyboard->OnSymbols(nullptr, 1);
    symbols = Gui().GetPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(symbols, nullptr);
    symbols->OnDone(&symbols->m_ButtonDone, 1);
    Gui().Draw(0.0f);
    EXPECT_STREQ(accepted.CStr(), "AmanD");
    EXPECT_EQ(Gui().GetPanel(kPanelSymbols), nullptr);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderKeyboard), nullptr);
}

} // namespace
