// The world map and the journal in the running sample game: a script opens the map on the fen as its
// destination, clicks on the fen's marker and on the question's OK take the player there; a click on the
// journal's tab shows the way to the fen with its three roads, any one of which will do, and its buttons open
// the message log and the plot items.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "screens/guijournal.h"
#include "screens/panelcollplot.h"
#include "screens/panelingametabs.h"
#include "screens/panelmessages.h"
#include "screens/panelworldmap.h"
#include "script/virtualmachine.h"
#include "story/journal.h"
#include "world/area.h"
#include "writers/scriptassembler.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class WorldMapEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static void Run(const std::string& source)
    {
        CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
        vm->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        vm->RunByteCode(address, code.data(), int32_t(code.size()));
        vm->m_Stack.ClearStack();
    }
    static CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }

    // Frames until the tabs have faded in and opened their page.
    void OpenTabs()
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
            if (tabs && !tabs->IsAwaitingOpen())
                break;
            Frames(*m_loop, 1);
        }
        Frames(*m_loop, 2);
    }
    // A click on a control's centre, the control's rectangle given relative to its panel.
    void ClickAt(const CGuiRect& panel, const CGuiRect& control)
    {
        const int x = (panel.left + control.left + control.width / 2) * ScreenWidth / 640;
        const int y = (panel.top + control.top + control.height / 2) * ScreenHeight / 480;
        vesktest::PushLeftClick(x, y, [&] { Frames(*m_loop, 1); });
        Frames(*m_loop, 1);
    }
};

TEST_F(WorldMapEndToEnd, TheMapTravelsToTheFen)
{
    BeginNewGame();
    PlayUntilControlled();
    ASSERT_NE(Area(), nullptr);
    ASSERT_STREQ(Area()->GetTag().CStr(), "duskmarsh");

    Run("PushConstant string \"fenhold\"\nCallCommand 752 1\n");
    OpenTabs();
    auto* map = Gui().GetPanelAs<CPanelWorldMap>(kPanelWorldMap);
    ASSERT_NE(map, nullptr) << "the tabs opened on the world map";
    EXPECT_TRUE(map->IsTravelAllowed());
    EXPECT_EQ(map->GetView(), 0) << "the world view";
    ASSERT_EQ(map->GetAreaCount(), 2) << "both sample areas";
    EXPECT_STREQ(map->GetAreaButton(map->GetCurrentArea())->m_sTag.CStr(), "duskmarsh");
    int32_t fen = -1;
    for (int32_t i = 0; i < map->GetAreaCount(); ++i)
        if (map->GetAreaButton(i)->m_sTag == "fenhold")
            fen = i;
    ASSERT_GE(fen, 0);
    EXPECT_EQ(map->GetSelectedArea(), fen) << "the destination is highlighted";
    EXPECT_TRUE(map->GetAreaButton(fen)->m_bHasPicture);

    ClickAt(map->GetExtent(), map->GetAreaButton(fen)->GetExtent());
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr) << "the click on the fen's marker asks";
    EXPECT_STREQ(box->GetMessageText().CStr(), "Travel to Fen Hold?");
    // (The area change itself raises the sound parts' assertions, as any transition to the fen does.)
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ClickAt(box->GetExtent(), box->GetOkButton().GetExtent());
    EXPECT_EQ(Gui().GetPanel(kPanelInGameTabs), nullptr) << "travel closes the tabs";
    EXPECT_STREQ(g_pAppBase->GetWorldMapDestination(), "fenhold");

    for (int frame = 0; frame < 400 && !(Area() && Area()->GetTag() == "fenhold"); ++frame)
        Frames(*m_loop, 1);
    ASSERT_NE(Area(), nullptr);
    EXPECT_STREQ(Area()->GetTag().CStr(), "fenhold") << "the travel script moved the player";
}

TEST_F(WorldMapEndToEnd, TheJournalShowsAQuestWhoseTasksAreAlternatives)
{
    BeginNewGame();
    PlayUntilControlled();
    Run("PushConstant int 0\nPushConstant string \"q_fenpath\"\nCallCommand 743 2\n");
    ASSERT_NE(Player()->m_Journal.GetQuestByResRef(CResRef("q_fenpath")), nullptr);

    g_pAppBase->m_bOpenInGameTabs = 1;
    OpenTabs();
    auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(tabs->GetTabLabel(4), nullptr);
    ClickAt(tabs->GetExtent(), tabs->GetTabLabel(4)->GetExtent());
    Frames(*m_loop, 2);
    auto* journal = Gui().GetPanelAs<CGuiJournal>(kPanelJournal);
    ASSERT_NE(journal, nullptr) << "the click on the journal's tab opened it";

    CGuiListBox& quests = journal->GetQuestList();
    ASSERT_EQ(quests.GetItemCount(), 1);
    EXPECT_STREQ(quests.GetItem(0)->AsLabel()->GetText().GetProps().m_sText.CStr(), "The way to the fen");
    CGuiListBox& tasks = journal->GetTaskList();
    ASSERT_EQ(tasks.GetItemCount(), 5) << "three roads and the two separators between them";
    const char* expected[] = {"Cross by the ferry", "- or -", "Wade the shallows", "- or -",
                              "Take the reed path"};
    for (int32_t row = 0; row < 5; ++row)
        EXPECT_STREQ(tasks.GetItem(row)->AsLabel()->GetText().GetProps().m_sText.CStr(), expected[row])
            << row;
    EXPECT_FALSE(journal->IsSeparatorRow(0));
    EXPECT_TRUE(journal->IsSeparatorRow(1));
    EXPECT_STREQ(journal->GetDescription().GetText().GetProps().m_sText.CStr(),
                 "Fen Hold lies past the marsh. Any one road will take you there.");

    // Review opens the message log over the journal, and its Back closes it; Plot opens the plot items.
    ClickAt(journal->GetExtent(), journal->GetReviewButton().GetExtent());
    auto* log = dynamic_cast<CPanelMessages*>(Gui().GetHolder(CGuiPanelManager::kHolderMessageLog));
    ASSERT_NE(log, nullptr) << "the click on Review opened the message log";
    EXPECT_EQ(Gui().GetModalStack().back(), log);
    ClickAt(log->GetExtent(), log->GetBackButton().GetExtent());
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderMessageLog), nullptr);
    ClickAt(journal->GetExtent(), journal->GetPlotButton().GetExtent());
    auto* plot = Gui().GetPanelAs<CPanelCollPlot>(kPanelCollPlot);
    ASSERT_NE(plot, nullptr) << "the click on Plot opened the plot items";
    EXPECT_EQ(plot->GetCategory(), CPanelCollPlot::kPlotItems);
    ClickAt(plot->GetExtent(), plot->GetBackButton().GetExtent());
    EXPECT_EQ(Gui().GetPanel(kPanelCollPlot), nullptr);

    Gui().DeletePanel(kPanelInGameTabs);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelJournal), nullptr);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
