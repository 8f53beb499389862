// The focus statistics panel (94): rows from "focuseffects" without gaps for nameless rows, greyed once the
// focus maximum reaches a row's threshold, the bar and its number, a row's description on accept; and the
// score board's score formats, whose tokens the talk table lays out.
#include "screens/panelfocusstat.h"
#include "screens/panelscoreboard.h"

#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelfactory.h"
#include "support/twodabuilder.h"

#include "gui/guitest_fixture.h"

namespace
{

using namespace guitest;

// These tests write a small effects table and a layout into the override directory, build the
// panel from them and read back its buttons, numbers, colours and bar. Both files must be written
// before the panel is constructed, since the rows are checked straight after construction.
// Accepting a row goes through the GUI manager, which opens a confirmation box holding that row's
// description. The score test needs no panel: it calls a static formatter and reads the tokens it
// leaves in the talk table.
class FocusStatTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The confirmation box is created by its panel type, so its class must be registered and
        // its layout present before a row is accepted.
        RegisterGuiPanels(GetPanelFactory());
        PutLayout("kyv_confirmation", [](CResGFF& gff, const CResStruct& top) { WriteRect(gff, top, {0, 0, 200, 100}); });
    }
    void PutFocusLayout()
    {
        PutLayout("focusstat", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 400, 300});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            int32_t id = 0;
            for (const char* tag : {"lTitle", "pbFocus", "lStatTitle", "lCurFocus", "lB", "lBText", "la", "latext",
                                    "ldpad", "ldpadtext"})
                AddControl(gff, list, tag, id++, {10, 10, 100, 16});
            for (int32_t n = 0; n < 3; ++n)
            {
                AddControl(gff, list, ("bStat" + std::to_string(n)).c_str(), id++, {10, 40 + 20 * n, 100, 16});
                const CResStruct label = AddControl(gff, list, ("LabelStatNum" + std::to_string(n)).c_str(), id++,
                                                    {120, 40 + 20 * n, 40, 16});
                CResStruct text;
                gff.AddStructField(&text, &label, "TEXT", 0);
                // Three different channel values make a swapped or default colour show up when the
                // locked row is compared with them.
                gff.WriteFieldVector(&text, Vector{0.5f, 0.25f, 0.125f}, "COLOR");
            }
        });
    }
    void PutEffects(const std::vector<std::vector<std::string>>& rows)
    {
        vesktest::TwoDATable table;
        table.columns = {"Label", "Threshold", "Effect", "Parameter", "Name", "Description"};
        for (const auto& row : rows)
            table.Row(row);
        vesktest::WriteFile(m_dir.Join("override/focuseffects.2da"), vesktest::Build2DAText(table));
        // Dropping the directory and adding it again makes the resource manager pick up the table
        // just written.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }

    CGuiPanelManager m_gui;
};

TEST_F(FocusStatTest, RowsSkipNamelessOnesAndGreyOnceTheThresholdIsReached)
{
    PutFocusLayout();
    // Without a player the focus maximum is 0: a threshold of 0 is reached.
    PutEffects({{"ward", "0", "0", "1.0", "100", "110"},
                {"blank", "5", "0", "1.0", "****", "111"},
                {"time", "10", "53", "0.4", "102", "112"}});
    CPanelFocusStat panel(&m_gui);
    ASSERT_EQ(panel.GetRowCount(), 2);
    EXPECT_EQ(panel.GetStatButton(1).GetName(), CQorString("bStat1")) << "the next free number, no gap";
    EXPECT_EQ(panel.GetStatNumber(1).GetText().GetProps().m_sText, CQorString("10"));
    EXPECT_EQ(panel.GetStatButton(0).GetText().GetProps().m_Colour, CPanelFocusStat::kReachedColour)
        << "a maximum equal to the threshold shows light grey";
    EXPECT_EQ(panel.GetStatNumber(1).GetText().GetProps().m_Colour, (CGuiColour{0.5f, 0.25f, 0.125f}))
        << "locked rows take the first number's layout colour";
    EXPECT_EQ(panel.GetFocusControl(), &panel.GetStatButton(0));
    EXPECT_EQ(panel.m_pbFocus.GetMaxValue(), 10) << "the last row's threshold";
    EXPECT_EQ(panel.m_pbFocus.GetValue(), 0);

    // The number over the bar is placed during Update, so its extent is read after this call.
    panel.Update(0.016f);
    const CGuiRect fill = panel.m_pbFocus.GetProgressBorder().GetExtent();
    EXPECT_EQ(panel.m_lCurFocus.GetExtent().left, fill.left) << "a number wider than the fill starts at the fill";
    EXPECT_EQ(panel.m_lCurFocus.GetExtent().width, 8);

    panel.GetStatButton(1).HandleInputEvent(5, 1);
    auto* box = m_gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    // 112 belongs to the third table row, which shows that the button keeps its own row's
    // description although a row before it was skipped.
    EXPECT_EQ(box->GetMessageStrRef(), 112);
    EXPECT_EQ(box->GetSingleButton(), 1);
}

TEST_F(FocusStatTest, ATableOfNamelessRowsShowsNoRowAndStillOpens)
{
    PutFocusLayout();
    // A name of 0 counts as nameless, just like an empty cell.
    PutEffects({{"blank", "5", "0", "1.0", "****", "111"}, {"zero", "6", "0", "1.0", "0", "111"}});
    // The assertion is raised while the panel is being built, so the count is taken beforehand.
    const int before = m_boxes.AssertCount();
    CPanelFocusStat panel(&m_gui);
    EXPECT_EQ(panel.GetRowCount(), 0);
    EXPECT_GT(m_boxes.AssertCount(), before) << "the assertion";
    EXPECT_EQ(panel.GetFocusControl(), nullptr);
    // The maximum comes from the last table row, threshold 6, even though that row is not shown.
    EXPECT_EQ(panel.m_pbFocus.GetMaxValue(), 6);
}

TEST_F(FocusStatTest, ScoreFormatsSplitTheScoreIntoTheTalkTablesTokens)
{
    struct Case
    {
        int32_t format;
        // In format 2, 3725 = 1 x 3600 + 2 x 60 + 5. In format 1, 125000 = 2 x 60000 + 83 x 60 +
        // 20.
        int32_t score;
        const char* tokens[3];
    } const cases[] = {{2, 3725, {"1", "2", "5"}}, {1, 125000, {"2", "83", "20"}}};
    for (const Case& c : cases)
    {
        // The returned text is ignored here because the split values are left in tokens 0 to 2.
        // Each call overwrites them, so they are compared before the next case.
        CPanelScoreBoard::FormatScore(c.format, c.score);
        for (int32_t i = 0; i < 3; ++i)
        {
            const CQorString* token = m_talk.GetCustomToken(i);
            ASSERT_NE(token, nullptr);
            EXPECT_EQ(*token, CQorString(c.tokens[i])) << c.format << " token " << i;
        }
    }
    // Format 0 gives the plain number with its sign.
    EXPECT_EQ(CPanelScoreBoard::FormatScore(0, -42), CQorString("-42"));
}

} // namespace
