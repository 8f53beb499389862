// The GUI panel commands run by assembled code: messages, narration pages, the in-game tabs, floaty
// labels, the minimap, and minigame missions.
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "app/gamepanels.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "screens/panelmgspecialselect.h"
#include "gui/panelchapnarration.h"
#include "objects/iapplication.h"
#include "screens/panelareaminimap.h"
#include "story/tutoriallist.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Runs short assembled scripts through the virtual machine and checks what the game's commands
// leave behind in the GUI panels, the player creature and the application. Each script is text
// joined from small push and call pieces; values go on the stack in reverse, so the one pushed
// last is the command's first argument. The application here is a recorder that the fixture places
// in the services hub during setup and takes out again at teardown. Tests then read the panels
// from the GUI manager, or the recorded pauses and launches.
class LaunchApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    void RequestPause(int32_t pause, int32_t showMenu) override
    {
        m_nPause = pause;
        m_nPauseMenu = showMenu;
    }
    void LaunchMiniGameMission(int32_t mission, const CQorString&, const CQorString&, int32_t w1, int32_t w2,
                               int32_t w3) override
    {
        // The two string arguments are dropped; a row holds the mission followed by its three
        // weapons.
        m_aLaunches.push_back({mission, w1, w2, w3});
    }
    // -1 stands for no request yet, so it can't be mistaken for a real 0 or 1.
    int32_t m_nPause = -1;
    int32_t m_nPauseMenu = -1;
    std::vector<std::vector<int32_t>> m_aLaunches;
};

class GuiPanelCommandsTest : public objtest::AIWorldTest
{
protected:
    // The item table with four minigame weapons (rows 8-11, weapons 21-24).
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "DescStrRef"};
        // Eight filler rows push the weapons down to row 8, because an item's number is its row.
        for (int i = 0; i < 8; ++i)
            items.Row({"item" + std::to_string(i), "gems", "****", "1", "****", "****", "****", "****"});
        // Row 8 + i gets Kind 21 + i, so item 10 is weapon 23.
        for (int i = 0; i < 4; ++i)
            items.Row({"mg" + std::to_string(i), "mgweapons", std::to_string(21 + i), "1", "****", "****", "****",
                       "****"});
        return {{ITEM_TABLE_INDEX, vesktest::Build2DAText(items)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        // The maker has to be in place before the list below allocates the player creature.
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = GameObjectServices::GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        // Attached after the swap, so that the machine runs the new command set and not the one
        // held before.
        Machine().AttachCommands(m_pServices->m_Commands.Get());
        m_pPreviousApp = std::exchange(GameObjectServices::Hub().m_pApplication, &m_App);
    }
    void TearDown() override
    {
        // The hub must let go of m_App here, since that member dies with the fixture.
        GameObjectServices::Hub().m_pApplication = m_pPreviousApp;
        AIWorldTest::TearDown();
    }

    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }
    CVirtualMachine& Machine() { return *m_pServices->m_VirtualMachine.Get(); }
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(Machine(), source); }
    int32_t Value(const std::string& source)
    {
        Machine().m_Stack.ClearStack();
        EXPECT_EQ(Run(source), 0);
        const int32_t result = Machine().m_Stack.m_nStackPointer > 0 ? Machine().m_Stack.m_pValues[0].m_nInt : -1000;
        Machine().m_Stack.ClearStack();
        return result;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    static std::string Str(const std::string& text) { return "PushConstant string \"" + text + "\"\n"; }
    // The count is of arguments, not stack cells: a vector is pushed as three floats but counts
    // once.
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    LaunchApplication m_App;
    IApplication* m_pPreviousApp = nullptr;
    CPlayerCreature* m_pPlayer = nullptr;
};

TEST_F(GuiPanelCommandsTest, AMessageStaysUnlessReplaced)
{
    // The replace flag is pushed first and the text number last, so this asks for text 501 without
    // replacing.
    ASSERT_EQ(Run(Int(0) + Int(501) + Call(208, 2)), 0);
    CGuiPanel* pFirst = Gui().GetPanel(kPanelAreaTransition);
    ASSERT_NE(pFirst, nullptr);
    // A mark on the open panel tells it from a new one.
    pFirst->SetBackgroundImage("first");
    // Read back from the panel rather than compared with the literal, so the test doesn't depend
    // on how the name is stored.
    const CQorString mark = pFirst->GetBackgroundImage();
    ASSERT_EQ(Run(Int(0) + Int(502) + Call(208, 2)), 0);
    ASSERT_EQ(Gui().GetPanel(kPanelAreaTransition), pFirst);
    EXPECT_EQ(pFirst->GetBackgroundImage(), mark) << "the open message is kept";
    ASSERT_EQ(Run(Int(1) + Int(503) + Call(208, 2)), 0);
    ASSERT_NE(Gui().GetPanel(kPanelAreaTransition), nullptr);
    // The mark is compared, not the address: a new panel could be allocated where the old one
    // stood. For the same reason pFirst must not be used after the replacement.
    EXPECT_NE(Gui().GetPanel(kPanelAreaTransition)->GetBackgroundImage(), mark);
}

TEST_F(GuiPanelCommandsTest, ANarrationPageOfSixArgumentsHasNoColoursAndTheChapterBackground)
{
    // Read from the end: title 70, text 71, and the background name as the sixth argument.
    ASSERT_EQ(Run(Str("img_reeds") + Int(1) + Float(2.5f) + Str("extra") + Int(71) + Int(70) + Call(900, 6)), 0);
    auto* pPanel = dynamic_cast<CPanelChapNarration*>(Gui().GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(pPanel, nullptr);
    const CNarrationPage& page = pPanel->GetCurrentPage();
    EXPECT_EQ(page.m_nTitleStrRef, 70);
    EXPECT_EQ(page.m_nTextStrRef, 71);
    EXPECT_EQ(page.m_Background, CResRef("img_reeds"));
    EXPECT_EQ(page.m_bTitleColourUsed, 0);
    EXPECT_EQ(page.m_vTextColour.x, 0.0f);
    // The script passes no such name, so the layout is the command's own choice.
    EXPECT_EQ(page.m_Layout, CResRef("chapscreen"));

    // A second page queues behind.
    const std::string vecA = Float(0.0f) + Float(1.0f) + Float(0.0f);
    const std::string vecB = Float(1.0f) + Float(0.0f) + Float(0.0f);
    ASSERT_EQ(Run(Str("bg") + Int(1) + vecA + Int(1) + vecB + Int(1) + Str("") + Int(1) + Float(0.0f) + Str("") +
                  Int(0) + Int(0) + Call(900, 11)),
              0);
    // The page on show isn't part of the queue, so two pages give a count of 1.
    EXPECT_EQ(pPanel->GetQueuedCount(), 1u);
}

TEST_F(GuiPanelCommandsTest, TabsFloatiesAndTheMinimap)
{
    ASSERT_EQ(Run(Int(0) + Call(933, 1)), 0);
    EXPECT_EQ(Gui().GetFloatiesHiddenMask() & 8u, 8u);
    ASSERT_EQ(Run(Int(1) + Call(933, 1)), 0);
    // The whole mask is compared, so the command must clear its bit 8 and leave no other bit set.
    EXPECT_EQ(Gui().GetFloatiesHiddenMask(), 0u);

    ASSERT_EQ(Run(Int(2) + Call(1012, 1)), 0);
    auto* pMap = Gui().GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap);
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(pMap->GetMapMode(), 2);

    // Pending feedback is planted first, so that the zeros checked below show that command 943
    // cleared it.
    m_pPlayer->m_nFeedbackXP = 40;
    m_pPlayer->m_aFeedbackStyles.Add(3);
    ASSERT_EQ(Run(Call(943, 0)), 0);
    EXPECT_EQ(m_pPlayer->m_nFeedbackXP, 0);
    EXPECT_EQ(m_pPlayer->m_aFeedbackStyles.GetCount(), 0);
    EXPECT_TRUE(Gui().IsPanelOpen(kPanelInGameTabs));
    EXPECT_EQ(Run(Str("sel") + Int(9) + Call(1025, 2)), 0) << "tab 9 opens the tabs and selects nothing";
}

TEST_F(GuiPanelCommandsTest, AMissionStartsWithThreeWeaponsAndAsksWithFour)
{
    // Rows 8, 9 and 10 of the item table, which are weapons 21, 22 and 23.
    for (uint16_t item : {8, 9, 10})
        m_pPlayer->GetInventory()->AddItem(item, 1, 1);
    ASSERT_EQ(Run(Str("wp_b") + Str("wp_a") + Int(4) + Call(147, 3)), 0);
    EXPECT_EQ(m_App.m_nPause, 1);
    EXPECT_EQ(m_App.m_nPauseMenu, 0);
    ASSERT_EQ(m_App.m_aLaunches.size(), 1u);
    EXPECT_EQ(m_App.m_aLaunches[0], (std::vector<int32_t>{4, 21, 22, 23}));
    EXPECT_FALSE(Gui().IsPanelOpen(kPanelMiniGameSpecialSelect));

    m_pPlayer->GetInventory()->AddItem(11, 1, 1);
    ASSERT_EQ(Run(Str("wp_b") + Str("wp_a") + Int(5) + Call(147, 3)), 0);
    // Still the launch of mission 4; starting mission 5 at once would have made it 2.
    EXPECT_EQ(m_App.m_aLaunches.size(), 1u) << "the player chooses first";
    auto* pSelect = Gui().GetPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect);
    ASSERT_NE(pSelect, nullptr);
    // The panel holds the mission number while the choice is open.
    EXPECT_EQ(pSelect->GetMission(), 5);
}

TEST_F(GuiPanelCommandsTest, ATutorialsKindSelectsTheCategoryInItsIdsTopByte)
{
    // The list lives outside the fixture, so it is emptied before and after to keep counts from
    // leaking between tests.
    ClearTutorialList();
    struct Case
    {
        int32_t kind;
        uint32_t category;
    } const cases[] = {{8, 11}, {0, 2}, {18, 22}, {25, 1}, {-1, 1}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(Run(Int(300) + Int(c.kind) + Call(947, 2)), 0) << c.kind;
        int32_t index = -1;
        // The shift binds before the or: category 11 with tutorial 300 gives 0x0B00012C. The
        // differing top byte keeps the cases apart although they share the number 300, so a shown
        // one counts 1.
        const uint32_t id = c.category << 24 | 300u;
        // Category 1 shows nothing and is never counted.
        EXPECT_EQ(GetTutorialCount(id, &index), c.category == 1 ? 0 : 1) << c.kind;
    }
    ClearTutorialList();
}

} // namespace
