// The master panel: which saves it lists, the preview of a save's player (and the character select row it
// points at), an unreadable save, Cancel restoring the character select row, and Accept's question leading
// to a master load of the selected save.
#include "frontend/panelcharselect.h"
#include "frontend/panelmaster.h"
#include "frontend/savelist.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <string>

namespace
{
using namespace frontendtest;

// Opens the master panel over a character select panel and checks what each does to the other.
// SetUp provides three player rows, five save folders and readable contents for two of the saves.
// Previews move the character select to the saved player's row, Cancel puts it back, and accepting
// ends in a load request on the host. The character select has to be made first, since the master
// panel picks it up, with its current row, when it is created.
class MasterPanelTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        vesktest::TwoDATable players;
        players.columns = {"Label", "Appearance", "Name", "Style1", "Style2", "Body", "Mind", "Spirit", "C8", "C9",
                           "C10", "Desc", "Female", "Listed"};
        // The rows differ in appearance alone: 10, 12 and 13 are rows 0, 1 and 2. Appearance 13
        // therefore leads to row 2, and 99 to none.
        for (const char* appearance : {"10", "12", "13"})
            players.Row({"p", appearance, "500", "", "", "3", "3", "3", "", "", "", "600", "0", "1"});
        PutTable("players", players);
        // Folder times one day apart: the later the newer.
        const uint64_t day = 864000000000ull;
        const uint64_t base = 133000000000000000ull;
        // The two newest folders are the ones to be left out, so a list that failed to filter
        // would show it at row 0. What remains is msav0003, Msav0002, Msav0001 from newest to
        // oldest.
        m_host.m_folders = {{CQorString("Msav0001"), base},         {CQorString(".Msav0009"), base + 5 * day},
                            {CQorString("Save0004"), base + 4 * day}, {CQorString("msav0003"), base + 3 * day},
                            {CQorString("Msav0002"), base + 2 * day}};
        // Fields not set here keep their defaults; the preview test relies on this for the spirit
        // value.
        CMasterSaveValues values;
        values.nBody = 5;
        values.nHealthBase = 150;
        values.nFocus = 131;
        values.nOrigAppearance = 13;
        m_host.m_masters["msav0003"] = values;
        // The same object is changed and stored again, so this save shares the health and focus of
        // the first. Msav0001 gets no entry at all, which makes it the save that cannot be read.
        values.nBody = 2;
        values.nOrigAppearance = 99;
        m_host.m_masters["Msav0002"] = values;
    }
    void TearDown() override
    {
        // The panels go first, while what the base fixture set up for them still stands.
        Gui().DestroyPanels();
        FrontEndTest::TearDown();
    }

    CPanelMaster* OpenOverSelect(int32_t row)
    {
        m_pSelect = Gui().NewPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
        // Null is passed on, so the caller's ASSERT_NE stops the test before the panel is used.
        if (!m_pSelect)
            return nullptr;
        m_pSelect->SelectRow(row);
        return Gui().NewPanelAs<CPanelMaster>(kPanelMaster);
    }
    static std::string Folder(CPanelMaster& panel, int32_t i)
    {
        // A missing row, or one that is not a save item, leaves the cast null and gives an empty
        // name.
        auto* item = dynamic_cast<CSaveListItem*>(panel.m_lbGames.GetItem(i));
        return item ? item->GetFolder().CStr() : "";
    }
    static std::string Shown(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }

    // Not deleted by the tests; DestroyPanels in TearDown ends its life.
    CPanelCharSelect* m_pSelect = nullptr;
};

TEST_F(MasterPanelTest, OnlyManualSavesAreListedNewestFirstWithTheFirstSelected)
{
    // Row 1 and not 0, so that a start row that was merely left at zero would be noticed.
    CPanelMaster* panel = OpenOverSelect(1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetCharSelect(), m_pSelect);
    EXPECT_EQ(panel->GetCharSelectRow(), 1);
    ASSERT_EQ(panel->m_lbGames.GetItemCount(), 3) << "no hidden folder, no other save";
    EXPECT_EQ(Folder(*panel, 0), "msav0003") << "the lower-case prefix is a manual save too";
    EXPECT_EQ(Folder(*panel, 1), "Msav0002");
    EXPECT_EQ(Folder(*panel, 2), "Msav0001");
    EXPECT_EQ(panel->m_lbGames.GetSelection(), 0);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_bAccept);
    EXPECT_FALSE(panel->m_bStyles.IsVisible());
}

TEST_F(MasterPanelTest, APreviewShowsTheSavedPlayerAndPointsTheCharacterSelectAtIt)
{
    CPanelMaster* panel = OpenOverSelect(0);
    ASSERT_NE(panel, nullptr);
    // Row 0 is msav0003, with body 5 and appearance 13.
    panel->PreviewSave(panel->m_lbGames.GetItem(0));
    EXPECT_EQ(Shown(panel->m_lBodyStat), "5");
    EXPECT_EQ(Shown(panel->m_lHealthStat), "150");
    EXPECT_EQ(Shown(panel->m_lFocusStat), "131");
    EXPECT_EQ(Shown(panel->m_lSpiritStat), "0") << "a missing field reads 0";
    EXPECT_EQ(m_pSelect->GetCurrent(), 2) << "the row of appearance 13";

    // A save whose appearance no row has leaves the character select where it is.
    panel->PreviewSave(panel->m_lbGames.GetItem(1));
    EXPECT_EQ(Shown(panel->m_lBodyStat), "2");
    // Appearance 99 is in no row, so the select stays on row 2 from the first preview while the
    // values do change.
    EXPECT_EQ(m_pSelect->GetCurrent(), 2);

    // An unreadable save: the message, and the values shown stay.
    panel->PreviewSave(panel->m_lbGames.GetItem(2));
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSingleButton(), 1);
    // The 2 is from the second preview: the failed read neither clears the values nor brings back
    // the first ones.
    EXPECT_EQ(Shown(panel->m_lBodyStat), "2");
    box->GetOkButton().HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr) << "its button closes it";

    // Cancel undoes the previews.
    panel->Cancel(&panel->m_bCancel, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelMaster), nullptr);
    // Row 0 is where the select stood when the master panel was opened; the previews had moved it
    // to 2.
    EXPECT_EQ(m_pSelect->GetCurrent(), 0);
}

TEST_F(MasterPanelTest, AcceptAsksThenLoadsTheSelectedSaveAsAMasterGame)
{
    CPanelMaster* panel = OpenOverSelect(0);
    ASSERT_NE(panel, nullptr);
    // Row 1 is Msav0002, not the row selected on opening, so the load has to follow the selection.
    panel->m_lbGames.SelectItem(1, false);
    panel->ConfirmLoad(&panel->m_bAccept, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelMaster::kConfirmStrRef);
    EXPECT_EQ(box->GetSingleButton(), 0);
    EXPECT_TRUE(m_host.m_requests.empty()) << "nothing before the answer";
    box->GetOkButton().HandleInputEvent(5, 1);
    // The request number is the same 4 as for an ordinary load; the master flag in the load data
    // tells the two apart.
    ASSERT_EQ(m_host.m_requests, std::vector<int32_t>{4});
    EXPECT_STREQ(m_host.m_load.m_sSlot.CStr(), "Msav0002");
    EXPECT_EQ(m_host.m_load.m_bMaster, 1);
    EXPECT_NE(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    EXPECT_GE(m_host.m_nLoadingFrames, 2);

    // A save that cannot be unpacked posts nothing and says so.
    Gui().DeletePanel(kPanelLoadingScreen);
    m_host.m_requests.clear();
    panel->m_lbGames.SelectItem(2, false);
    // LoadMaster is called directly, without the question that ConfirmLoad asks. Row 2 is
    // Msav0001, which has no contents to unpack.
    panel->LoadMaster(&panel->m_bAccept, 1);
    EXPECT_TRUE(m_host.m_requests.empty());
    EXPECT_NE(Gui().GetPanel(kPanelConfirmation), nullptr);
}

TEST_F(MasterPanelTest, WithoutManualSavesNothingIsListedAndAcceptLoadsNothing)
{
    // Replaces the folders from SetUp. The one left is not a manual save, so the list is empty
    // though a save exists.
    m_host.m_folders = {{CQorString("Save0001"), 0}};
    CPanelMaster* panel = OpenOverSelect(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_lbGames.GetItemCount(), 0);
    // Nothing is selected in an empty list, and the load step has to leave without a request.
    panel->LoadMaster(&panel->m_bAccept, 1);
    EXPECT_TRUE(m_host.m_requests.empty());
}

} // namespace
