// The panel factory: panels by type number with their per-type steps, the HUD-hiding reasons, the
// teardown, the screen fade and the confirmation box.
#include "app/gamepanels.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/panelchapnarration.h"
#include "gui/panelconfirmation.h"
#include "gui/panelconvo.h"
#include "gui/panelfactory.h"
#include "gui/panelscreenfade.h"
#include "render/guicursor.h"
#include "screens/panelhelpbar.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelworldmap.h"

#include "guitest_fixture.h"

namespace
{
using namespace guitest;

int g_nOpens = 0;

// A host that counts the tokens it hands out and says what a test wants of the player.
class FakeHost : public IGuiHost
{
public:
    // The count is the number of tokens alive: up in the constructor, down in the destructor. The
    // reference points into the host, so a token must be destroyed before its FakeHost is.
    class Token : public CGuiHostToken
    {
    public:
        explicit Token(int& count) : m_count(count) { ++m_count; }
        ~Token() override { --m_count; }

    private:
        int& m_count;
    };
    // Input requests and pauses share the token type but count apart. A panel that holds one of
    // each gives m_nInput 1 and m_nPauses 1, and each count falls when the owner of its token lets
    // go.
    std::unique_ptr<CGuiHostToken> RequestGuiInputState() override { return std::make_unique<Token>(m_nInput); }
    std::unique_ptr<CGuiHostToken> HoldPause() override { return std::make_unique<Token>(m_nPauses); }
    void ResetIdleTimer() override {}
    int32_t GetCutsceneCount() override { return 0; }
    void SkipCutscene() override {}
    int32_t GetPanelTutorialFlag() override { return m_bTutorials; }
    void ShowTutorialPopup(uint32_t, uint32_t id) override { m_tutorials.push_back(id); }
    void RunScript(const char* name) override { m_scripts.push_back(name); }
    bool IsPlayerInCombatMode() override { return false; }
    bool IsPlayerPolymorphed() override { return m_bPolymorphed; }
    bool PlayerHasUnspentPoints() override { return m_bUnspent; }
    int32_t GetSavedInGameTab() override { return m_nTab; }
    void SetSavedInGameTab(int32_t tab) override { m_nTab = tab; }
    void UpdateHeartbeat() override {}
    void StopHeartbeat() override {}
    void StartMiniGameEncounter(int32_t, const char*, const char*) override {}
    void RetryAreaTransition(uint32_t) override {}
    void SetPendingAreaNames(const char*, const char*) override {}
    // The menu resources: holders counted, the mode of the last one and the calls that switch the archive.
    class MenuToken : public CGuiMenuResourcesToken
    {
    public:
        explicit MenuToken(FakeHost& host) : m_host(host) { ++m_host.m_nMenuHolders; }
        ~MenuToken() override { --m_host.m_nMenuHolders; }
        // Counts the call and leaves the holder count alone, so a test can tell the archive switch
        // from the release of the resources, which is the destructor.
        void UnloadArchive() override { ++m_host.m_nArchiveSwitches; }

    private:
        FakeHost& m_host;
    };
    std::unique_ptr<CGuiMenuResourcesToken> AcquireMenuResources(int32_t mode) override
    {
        m_nMenuMode = mode;
        return std::make_unique<MenuToken>(*this);
    }
    int32_t GetPlayerAmuletValue() override { return m_nAmulet; }

    int m_nInput = 0;
    int m_nPauses = 0;
    int32_t m_bTutorials = 0;
    int32_t m_nTab = 0;
    bool m_bPolymorphed = false;
    bool m_bUnspent = false;
    int m_nMenuHolders = 0;
    int32_t m_nMenuMode = -1;
    int m_nArchiveSwitches = 0;
    int32_t m_nAmulet = 0;
    std::vector<uint32_t> m_tutorials;
    std::vector<std::string> m_scripts;
};

// A help bar that keeps what it was handed last.

class PanelFactoryTest : public GuiTest
{
protected:
    // The panel types are registered and the host is set before a test body runs, because opening
    // a panel needs both: the factory looks up the type, and the panel asks the host for input,
    // pauses and tutorials.
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        SetGuiHost(&m_host);
        g_nOpens = 0;
    }
    void TearDown() override
    {
        // The manager goes first, while the host is still set, because its panels may hold tokens
        // that count down in m_host. A test that has already reset m_gui is fine here, as
        // resetting an empty unique_ptr does nothing.
        m_gui.reset();
        SetGuiHost(nullptr);
        GuiTest::TearDown();
    }
    CGuiPanelManager& Gui() { return *m_gui; }

    FakeHost m_host;
    // Built with the fixture object, before SetUp has set the host. It is declared after m_host,
    // so even plain member destruction would take the manager down first.
    std::unique_ptr<CGuiPanelManager> m_gui = std::make_unique<CGuiPanelManager>();
};

TEST_F(PanelFactoryTest, NewPanelOpensATypeOnceAndCancelsItsAutomaticClose)
{
    m_host.m_bTutorials = 1;
    CGuiPanel* first = Gui().NewPanel(kPanelWorldMap);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nTutorialId, 107172u);
    // A close time other than zero gives the second NewPanel something to cancel; the zero checked
    // below then has to come from that call.
    first->m_fAutoCloseTime = 2.0f;
    EXPECT_EQ(Gui().NewPanel(kPanelWorldMap), first);
    EXPECT_FLOAT_EQ(first->m_fAutoCloseTime, 0.0f);
    EXPECT_EQ(Gui().GetPanels().size(), 1u);
    EXPECT_EQ(m_host.m_tutorials, (std::vector<uint32_t>{107172})) << "one OnOpen";

    // The character record's tutorial is conditional: no unspent points, no tutorial.
    Gui().NewPanel(kPanelCharRecord);
    // Tutorials are switched on and m_bUnspent is still false, so the zero id comes from the
    // missing points and not from the tutorial flag.
    EXPECT_EQ(Gui().GetPanel(kPanelCharRecord)->m_nTutorialId, 0u);
}

TEST_F(PanelFactoryTest, TypesWithoutAPanelAssertOrStayQuiet)
{
    // An unhandled type number raises one assertion box, whose text the fixture's box recorder
    // keeps.
    Gui().NewPanel(38);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(m_boxes.Boxes()[0].text.find("Unhandled New Panel in the case statement"), std::string::npos);
    for (int type : {1, 77, 109})
        EXPECT_EQ(Gui().NewPanel(type), nullptr);
    Gui().DeletePanel(16);
    // Still one box: neither the three types of the loop, which return null, nor the deletion of
    // type 16 has added a second.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    Gui().DeletePanel(15);
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_NE(m_boxes.Boxes()[1].text.find("Unhandled Delete Panel in the case statement"), std::string::npos);
    EXPECT_TRUE(Gui().GetPanels().empty());
}

TEST_F(PanelFactoryTest, PerTypeStepsSetModalInputAndScreenCover)
{
    Gui().NewPanel(kPanelConfirmation);
    CGuiPanel* box = Gui().GetPanel(kPanelConfirmation);
    // FindModal gives the position in the modal stack, so 0 means that the box is modal and is the
    // first entry.
    EXPECT_EQ(Gui().FindModal(box), 0);
    EXPECT_TRUE(box->HoldsInputRequest());
    EXPECT_EQ(m_host.m_nInput, 1);
    // Deleting closes at once for GetPanel; the panel goes in the next closing pass.
    Gui().DeletePanel(kPanelConfirmation);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    // The pointer can still be read here because deletion only marks the panel as closing. After
    // the Draw below the panel is gone, so from there on the test looks at the host's count
    // instead.
    EXPECT_EQ(box->GetCloseState(), 2);
    Gui().Draw(0.01f);
    EXPECT_EQ(m_host.m_nInput, 0) << "its input request went with it";

    Gui().NewPanel(kPanelLoadingScreen, 1);
    EXPECT_FALSE(Gui().GetPanel(kPanelLoadingScreen)->HoldsScreenCover()) << "the save form shows the world";
    Gui().DeletePanel(kPanelLoadingScreen);
    // No Draw comes between the deletion and this call, so the old loading screen can still be
    // waiting for its closing pass. The request must yield a panel in the form chosen by 0, not
    // the closing one opened with 1.
    Gui().NewPanel(kPanelLoadingScreen, 0);
    EXPECT_TRUE(Gui().GetPanel(kPanelLoadingScreen)->HoldsScreenCover());
}

TEST_F(PanelFactoryTest, APanelTypeWithoutAClassOpensAsAPlainPanelOfItsLayout)
{
    // The layout has an extent and no controls, which is enough for a plain panel. The odd
    // rectangle 1, 2, 3, 4 shows that the extent was read from this layout.
    PutLayout("kyv_maplegend", [](CResGFF& gff, const CResStruct& top) { WriteRect(gff, top, {1, 2, 3, 4}); });
    CGuiPanel* legend = Gui().NewPanel(100);
    ASSERT_NE(legend, nullptr);
    EXPECT_STREQ(legend->GetName().CStr(), "CGuiPanel.kyv_maplegend");
    EXPECT_EQ(legend->GetExtent(), (CGuiRect{1, 2, 3, 4}));
    EXPECT_EQ(Gui().FindModal(legend), 0);
}

TEST_F(PanelFactoryTest, HudPanelsFollowTheHidingReasons)
{
    for (int type : {kPanelMiniMap, kPanelAreaTransition, kPanelPlayerStatus, kPanelFloatingCombat})
        Gui().NewPanel(type);
    // This panel is added by hand and known to the manager through its holder slot. It has no type
    // number of its own here, so the checks ask the pointer and not the active() helper.
    auto* floatStyle = new CGuiPanel(m_gui.get());
    Gui().AddPanel(floatStyle, 0, false);
    Gui().SetHolder(CGuiPanelManager::kHolderFloatStyle, floatStyle);
    // The helper dereferences GetPanel without a null check, so it may be used only for the types
    // opened in the loop above.
    auto active = [this](int type) { return Gui().GetPanel(type)->IsActive(); };

    // The first argument is 0 to hide and 1 to show; the second is a mask of reasons. The app's
    // reason takes away the mini map and the area transition, while the status and floating combat
    // panels stay.
    Gui().SetHudHidden(0, kHudHiddenByApp);
    EXPECT_FALSE(active(kPanelMiniMap));
    EXPECT_FALSE(active(kPanelAreaTransition));
    EXPECT_TRUE(floatStyle->IsActive());
    EXPECT_TRUE(active(kPanelPlayerStatus));
    EXPECT_TRUE(active(kPanelFloatingCombat));

    Gui().SetHudHidden(1, kHudHiddenByApp);
    // The float style panel works the other way round from the mini map: it is active while the
    // app hides the HUD and inactive once the HUD is back.
    EXPECT_FALSE(floatStyle->IsActive());
    EXPECT_TRUE(active(kPanelMiniMap));

    // Reasons are separate bits. Two are set here and the tabs' bit is cleared on the next line,
    // which leaves the cutscene's bit, and one remaining bit is enough to keep the panels hidden.
    // Unlike the app's reason, this one also hides the status and floating combat panels.
    Gui().SetHudHidden(0, kHudHiddenByTabs | kHudHiddenByCutscene);
    Gui().SetHudHidden(1, kHudHiddenByTabs);
    for (int type : {kPanelMiniMap, kPanelAreaTransition, kPanelPlayerStatus, kPanelFloatingCombat})
        EXPECT_FALSE(active(type)) << "the cutscene still hides " << type;
}

TEST_F(PanelFactoryTest, DestroyPanelsKeepsTheLoadingScreenTheFadeAndTheNarration)
{
    Gui().NewPanel(kPanelLoadingScreen);
    Gui().NewPanel(kPanelJournal);
    Gui().NewPanel(kPanelConfirmation);
    // The fade lasts one second and no time passes before the teardown, so it is still running
    // when DestroyPanels meets it.
    Gui().StartScreenFade(0, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    auto* narration = new CGuiPanel(m_gui.get());
    Gui().AddPanel(narration, CGuiManager::kModal, true);
    // The holder slot is what marks this panel as the narration. It is a plain CGuiPanel, so the
    // teardown cannot be going by its class.
    Gui().SetHolder(CGuiPanelManager::kHolderNarration, narration);
    Gui().CreateCurSelObjPanel();

    Gui().DestroyPanels();
    EXPECT_NE(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelJournal), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_EQ(Gui().GetCurSelObjPanel(), nullptr);
    const auto& held = Gui().GetPanels();
    // The three are the loading screen, the fade and the narration. The count is taken with no
    // Draw in between, so DestroyPanels removes the others at once and does not leave them for a
    // closing pass.
    EXPECT_EQ(held.size(), 3u);
    EXPECT_NE(std::find(held.begin(), held.end(), Gui().GetFadePanel()), held.end());
    EXPECT_NE(std::find(held.begin(), held.end(), narration), held.end());
}

TEST_F(PanelFactoryTest, NarrationPagesOpenOnePanelAndShowInTheOrderTheyCame)
{
    // The title number serves as the mark of a page, so the checks can tell which one is showing.
    auto page = [](int32_t title, int32_t done)
    {
        CNarrationPage p;
        p.m_nTitleStrRef = title;
        p.m_bDoneAllowed = done;
        p.m_Layout = "chapnarrow";
        return p;
    };
    Gui().ShowChapterNarrationPage(page(11, 1));
    auto* narration = dynamic_cast<CPanelChapNarration*>(Gui().GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(narration, nullptr);
    EXPECT_STRCASEEQ(narration->GetLayoutName().CStr(), "chapnarrow");
    EXPECT_EQ(narration->GetCurrentPage().m_nTitleStrRef, 11) << "the first page shows at once";
    // Calling back() on an empty vector is undefined, so the test has to stop here if the stack is
    // empty.
    ASSERT_FALSE(Gui().GetModalStack().empty());
    EXPECT_EQ(Gui().GetModalStack().back(), narration);
    EXPECT_EQ(narration->GetGuiInput(), 1);
    EXPECT_EQ(m_host.m_nPauses, 1);

    Gui().ShowChapterNarrationPage(page(12, 1));
    Gui().ShowChapterNarrationPage(page(13, 1));
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderNarration), narration);
    EXPECT_EQ(Gui().GetPanels().size(), 1u);
    // The queue counts the waiting pages, 12 and 13; page 11 is on show and no longer part of it.
    EXPECT_EQ(narration->GetQueuedCount(), 2u);
    EXPECT_EQ(narration->GetCurrentPage().m_nTitleStrRef, 11);

    for (int32_t expected : {12, 13})
    {
        narration->NextPage();
        EXPECT_EQ(narration->GetCurrentPage().m_nTitleStrRef, expected);
    }
    narration->NextPage();
    EXPECT_NE(narration->GetCloseState(), 0) << "Done on the last page closes the panel";
    // The holder slot is emptied as the panel starts to close, although the panel object can still
    // be read. That is what lets the next request open a new panel instead of queueing on a
    // closing one.
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderNarration), nullptr);

    // A page that forbids Done keeps the panel up; the next request after the close opens a new panel.
    Gui().ShowChapterNarrationPage(page(14, 0));
    auto* second = dynamic_cast<CPanelChapNarration*>(Gui().GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(second, nullptr);
    // No Draw has run since the first panel closed, so its memory has not been reused and
    // comparing the two pointers means something.
    EXPECT_NE(second, narration);
    second->NextPage();
    EXPECT_EQ(second->GetCloseState(), 0);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderNarration), second);
    // Destroying the manager destroys both narration panels, the closing one and the open one, and
    // with them their pause tokens. Gui() must not be called after this line.
    m_gui.reset();
    EXPECT_EQ(m_host.m_nPauses, 0) << "the pause ends with the panels";
}

TEST_F(PanelFactoryTest, AFadeInReachesHalfWayAfterAboutNineTenthsOfASecondAndIgnoresLongGaps)
{
    Gui().StartScreenFade(0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    CPanelScreenFade* fade = Gui().GetFadePanel();
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->GetAlpha(), 1.0f) << "a fade out of no duration covers at once";
    EXPECT_TRUE(Gui().HoldsFadeInputRequest());
    // The first argument 1 asks for a fade in, here over two seconds, starting from the full cover
    // of the fade before.
    Gui().StartScreenFade(1, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    // Nine steps of 0.1 s make 0.9 s of the 2 s. A straight line would leave an alpha of 0.55, so
    // the 0.5 expected below shows that the fade does not run evenly over time. The clock and the
    // update step advance by the same amount.
    for (int i = 0; i < 9; ++i)
    {
        AdvanceMs(100);
        fade->Update(0.1f);
    }
    EXPECT_NEAR(fade->GetAlpha(), 0.5f, 1e-4f);
    AdvanceMs(5000);
    fade->Update(5.0f);
    EXPECT_NEAR(fade->GetAlpha(), 0.5f, 1e-4f) << "a gap of 5 s is not counted";
    // The 15 rounds add 1.5 s to the 0.9 s counted so far, 2.4 s in all, which is more than the 2
    // s needed. The limit ends the loop even if the fade does not finish.
    for (int i = 0; i < 15 && Gui().GetFadePanel(); ++i)
    {
        AdvanceMs(100);
        fade->Update(0.1f);
        // In the last round the fade has closed itself by this line. It can still be read because
        // the loop calls Update and not Draw, so no closing pass has destroyed it.
        EXPECT_LE(fade->GetAlpha(), 0.5f) << "a fade in only falls";
    }
    EXPECT_EQ(Gui().GetFadePanel(), nullptr) << "a finished fade in closes itself";
    EXPECT_FALSE(Gui().HoldsFadeInputRequest());
    EXPECT_TRUE(Gui().IsScreenFadeDone());
}

TEST_F(PanelFactoryTest, TheConfirmationBoxFitsCentresAndMovesTheFocusForOneButton)
{
    PutLayout("kyv_confirmation",
              [](CResGFF& gff, const CResStruct& top)
              {
                  WriteRect(gff, top, {0, 0, 300, 150});
                  CResList list;
                  gff.AddListField(&list, &top, "CONTROLS");
                  AddControl(gff, list, "LabelConfirmation", 0, {20, 20, 260, 40});
                  AddControl(gff, list, "ButtonOk", 1, {0, 0, 80, 24});
                  AddControl(gff, list, "ButtonCancel", 2, {0, 0, 80, 24});
              });
    auto* box = Gui().NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    // With two buttons the focus starts on Cancel.
    EXPECT_EQ(box->GetFocusControl(), &box->GetCancelButton());
    // 25 characters of 8 units: one line of 200, so the label is 210 x 26 and the box 250 wide.
    box->SetMessageText("Save over this old game?!");
    const CGuiRect& label = box->GetMessageLabel().GetExtent();
    EXPECT_EQ(label.width, 210);
    EXPECT_EQ(label.height, 26);
    // The width is the label's 210 plus a margin of 20 on each side. The height runs from the top
    // down: 20 + 26 + 10 puts the buttons at 56, then 24 for a button and 20 below it make 100. On
    // the 640 x 480 screen the box lands at 195, 190.
    const CGuiRect& r = box->GetExtent();
    EXPECT_EQ(r.width, 250);
    EXPECT_EQ(label.left, 20);
    EXPECT_EQ(box->GetOkButton().GetExtent().top, 20 + 26 + 10);
    EXPECT_EQ(r.height, 56 + 24 + 20);
    EXPECT_EQ(r.left, (640 - r.width) / 2);
    EXPECT_EQ(r.top, (480 - r.height) / 2);
    // The two buttons of 80 leave 90 units, split into three gaps of 30. OK stands at 30 and
    // Cancel at 140, which ends at 220 and leaves the same 30 on the right.
    const int32_t gap = (250 - 160) / 3;
    EXPECT_EQ(box->GetOkButton().GetExtent().left, gap);
    EXPECT_EQ(box->GetCancelButton().GetExtent().left, 80 + 2 * gap);

    box->SetSingleButton(1);
    EXPECT_EQ(box->GetFocusControl(), &box->GetOkButton());
    EXPECT_EQ(box->GetOkButton().GetExtent().left, (250 - 80) / 2);
    // Asking for one button a second time must change nothing; the focus stays on OK.
    box->SetSingleButton(1);
    EXPECT_EQ(box->GetFocusControl(), &box->GetOkButton());

    // A single word wider than 400 units ends the line search instead of looping.
    box->SetMessageText(CQorString(std::string(60, 'w').c_str()));
    // Sixty characters of 8 units are 480, past the wrap width of 400, and there is no space to
    // break at. The word keeps its full width and the label adds its usual 10.
    EXPECT_EQ(box->GetMessageLabel().GetExtent().width, 480 + 10);

    box->HoldGamePause();
    // The second call finds the pause already held and takes no further token, so a single release
    // on closing is enough.
    box->HoldGamePause();
    EXPECT_EQ(m_host.m_nPauses, 1);
    box->HandleInputEvent(5, 1);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr) << "OK closes the box";
    Gui().Draw(0.01f);
    EXPECT_EQ(m_host.m_nPauses, 0);
}

TEST_F(PanelFactoryTest, TabsWrapAroundBothWays)
{
    auto* status = Gui().NewPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus);
    ASSERT_NE(status, nullptr);
    // The notice is put up before the tabs open, so that they find it on the status panel and show
    // their own journal notice.
    status->ShowNotice(1);
    auto* tabs = Gui().NewPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(m_host.m_nPauses, 1);
    EXPECT_EQ(Gui().GetHudHiddenMask(), uint32_t(kHudHiddenByTabs));
    // The menu's resources are held from the start, their archive added in the background.
    EXPECT_EQ(m_host.m_nMenuHolders, 1);
    EXPECT_EQ(m_host.m_nMenuMode, 1);
    EXPECT_EQ(m_host.m_nArchiveSwitches, 0);
    // The opening fade of half a second, then the tabs open on tab 0.
    for (int i = 0; i < 8 && tabs->IsAwaitingOpen(); ++i)
    {
        AdvanceMs(100);
        Gui().Draw(0.1f);
    }
    ASSERT_FALSE(tabs->IsAwaitingOpen());
    EXPECT_EQ(m_host.m_nArchiveSwitches, 1) << "the archive comes to the foreground once the screen is black";
    EXPECT_NE(Gui().GetPanel(kPanelCharRecord), nullptr);
    EXPECT_TRUE(tabs->GetJournalNotice().IsVisible()) << "the HUD announces a journal entry";
    // Event 20 steps back one tab. From tab 0 it wraps to 8, the last one, and the panel of the
    // old tab closes as the options open.
    tabs->HandleInputEvent(20, 1);
    EXPECT_EQ(tabs->GetSelectedTab(), 8);
    EXPECT_EQ(GetCurrentInGameTab(), 8);
    EXPECT_NE(Gui().GetPanel(kPanelOptions), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelCharRecord), nullptr);
    // The value 2 is not a press and must not move the tabs. Had it moved them back to 7, event 24
    // would lead to 8 and not wrap round to 0.
    tabs->HandleInputEvent(20, 2);
    tabs->HandleInputEvent(24, 1);
    EXPECT_EQ(tabs->GetSelectedTab(), 0);

    Gui().DeletePanel(kPanelInGameTabs);
    EXPECT_EQ(Gui().GetPanel(kPanelCharRecord), nullptr) << "the open tab's panel closes with the tabs";
    EXPECT_EQ(Gui().GetHudHiddenMask(), 0u);
    // The hiding reason is already gone at this point, but the pause and the menu resources are
    // tokens of the tabs panel and are released when this Draw destroys it.
    Gui().Draw(0.1f);
    EXPECT_EQ(m_host.m_nPauses, 0);
    EXPECT_EQ(m_host.m_nMenuHolders, 0);
    EXPECT_EQ(m_host.m_nArchiveSwitches, 1);
}

TEST_F(PanelFactoryTest, TheAmuletInventoryShowsTheTutorialOfThePlayersAmulet)
{
    m_host.m_bTutorials = 1;
    // Indexed by the amulet value. Values 1 and 4 share a tutorial; 0 and 5 have none, which shows
    // as id 0 and an empty list.
    const uint32_t expected[] = {0, 71426, 117370, 19536, 71426, 0};
    for (int32_t amulet = 0; amulet < 6; ++amulet)
    {
        m_host.m_nAmulet = amulet;
        // Emptied each round, so that the list holds only what this opening shows.
        m_host.m_tutorials.clear();
        CGuiPanel* inventory = Gui().NewPanel(kPanelAmuletInventory);
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(inventory->m_nTutorialId, expected[amulet]) << "amulet " << amulet;
        EXPECT_EQ(m_host.m_tutorials, expected[amulet] ? std::vector<uint32_t>{expected[amulet]}
                                                       : std::vector<uint32_t>{})
            << "amulet " << amulet;
        // The inventory has to be closed before the next round: NewPanel hands back a panel that
        // is already open, which would keep the old id and show no new tutorial.
        Gui().DeletePanel(kPanelAmuletInventory);
        Gui().Draw(0.1f);
    }
    m_host.m_bTutorials = 0;
    // Amulet 2 has a tutorial in the table above, so the zero id below is due to the switched-off
    // flag.
    m_host.m_nAmulet = 2;
    CGuiPanel* inventory = Gui().NewPanel(kPanelAmuletInventory);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->m_nTutorialId, 0u) << "no tutorials while they are off";
}

TEST_F(PanelFactoryTest, TheScreenFadeDrawsWithoutMultisampling)
{
    Gui().StartScreenFade(0, 0.0f, 0.0f, 0.2f, 0.4f, 0.6f);
    for (const bool multisampling : {false, true})
    {
        m_backend.m_bMultisampling = multisampling;
        m_backend.m_log.clear();
        // A step of zero draws the fade without moving it on, so both rounds draw the same full
        // cover.
        Gui().Draw(0.0f);
        std::vector<std::string> expected = {"push fill", "pop"};
        // Multisampling is switched off before the fill and back on after the pop. When it was off
        // to begin with, the fade leaves the setting alone, and the log holds the fill alone.
        if (multisampling)
            expected = {"multisampling off", "push fill", "pop", "multisampling on"};
        EXPECT_EQ(m_backend.m_log, expected);
    }
}

TEST_F(PanelFactoryTest, NarrationPagesShowTheHelpOfDoneAndScrollTheirTextByStickAndPageKeys)
{
    PutLayout("kyv_help_bar",
              [](CResGFF& gff, const CResStruct& top)
              {
                  WriteRect(gff, top, {0, 440, 640, 40});
                  CResList list;
                  gff.AddListField(&list, &top, "CONTROLS");
                  AddControl(gff, list, "LabelHelp", 0, {0, 0, 640, 40});
              });
    PutLayout("kyv_chapnarrow",
              [](CResGFF& gff, const CResStruct& top)
              {
                  WriteRect(gff, top, {0, 0, 640, 480});
                  CResList list;
                  gff.AddListField(&list, &top, "CONTROLS");
                  AddControl(gff, list, "ButtonDone", 0, {500, 440, 100, 24});
                  AddControl(gff, list, "ListBoxText", 1, {20, 60, 600, 100});
                  AddControl(gff, list, "TitleLabel", 2, {20, 20, 600, 30});
                  AddControl(gff, list, "LabelText", -1, {0, 0, 580, 20});
              });
    // Two hundred words of four letters, 15 to a line of the list's 600 units: 14 lines of 16 units, far
    // taller than the list's 100.
    std::string text;
    // Each word with its space is 5 characters of 8 units, 40 in all. A line of 600 takes 15 of
    // them, and 200 / 15 rounds up to 14 lines, 224 units high.
    for (int i = 0; i < 200; ++i)
        text += "word ";
    m_talk.m_texts[501] = text;
    // The help bar has to be open before the narration, because the page puts its focus on Done as
    // it opens and the help text needs a bar to appear in.
    auto* help = dynamic_cast<CPanelHelpBar*>(Gui().NewPanel(kPanelHelpBar));
    ASSERT_NE(help, nullptr);
    CNarrationPage page;
    page.m_Layout = "chapnarrow";
    page.m_nTextStrRef = 501;
    Gui().ShowChapterNarrationPage(page);
    auto* narration = dynamic_cast<CPanelChapNarration*>(Gui().GetHolder(CGuiPanelManager::kHolderNarration));
    ASSERT_NE(narration, nullptr);

    // The page opens with the focus on Done, whose help shows; losing the focus clears it.
    EXPECT_EQ(help->m_LabelHelp.GetText().GetProps().m_nStrRef, CGuiPanel::kSharedHelpStrRef);
    // Taking the focus away must clear both the string number and the text, or the old help would
    // stay on the bar.
    narration->SetFocusControl(nullptr, 0);
    EXPECT_EQ(help->m_LabelHelp.GetText().GetProps().m_nStrRef, -1);
    EXPECT_STREQ(help->m_LabelHelp.GetText().GetProps().m_sText.CStr(), "");

    // The text scrolls a line for each press of the sticks (either one), a page for each page key.
    CGuiListBox& list = narration->GetTextList();
    // A list that fits its text has nothing to scroll, and the checks below would then say nothing
    // about the events.
    ASSERT_TRUE(list.IsOversized());
    const int32_t first = list.GetFirstLine();
    for (int32_t event : {13, 14})
    {
        const int32_t before = list.GetFirstLine();
        narration->HandleInputEvent(event, 1);
        EXPECT_EQ(list.GetFirstLine(), before + 1) << "event " << event;
    }
    narration->HandleInputEvent(13, 3);
    EXPECT_EQ(list.GetFirstLine(), first + 2) << "a held stick is no press";
    for (int32_t event : {25, 26})
        narration->HandleInputEvent(event, 1);
    EXPECT_EQ(list.GetFirstLine(), first);
    narration->HandleInputEvent(47, 1);
    // The page size is measured and not fixed in the test. It has to exceed 1 to tell a page from
    // the single line of a stick press.
    const int32_t page1 = list.GetFirstLine() - first;
    EXPECT_GT(page1, 1);
    // The page key stops at the panel: with the list focused it still pages once, not twice.
    narration->HandleInputEvent(46, 1);
    ASSERT_EQ(list.GetFirstLine(), first);
    // With the focus on the list, the same key could be handled by the panel and again by the
    // list. The expected distance of one page rules that out.
    narration->SetFocusControl(&list, 0);
    narration->HandleInputEvent(47, 1);
    EXPECT_EQ(list.GetFirstLine() - first, page1);

    // The pointer moving over the page shows the cursor.
    HideGuiCursor();
    narration->HandleInputEvent(33, GuiMouseValue());
    EXPECT_TRUE(IsGuiCursorShown());
}

TEST_F(PanelFactoryTest, TabsOpenOnTheCharacterRecordWhileAnUnpolymorphedPlayerHasPointsToAssign)
{
    struct Case
    {
        bool unspent, polymorphed;
        int32_t tab;
    };
    // The journal (tab 4) was current when the tabs closed last.
    for (const Case& c : {Case{false, false, 4}, Case{true, false, 0}, Case{true, true, 4}})
    {
        m_host.m_bUnspent = c.unspent;
        m_host.m_bPolymorphed = c.polymorphed;
        // Set again each round because closing the tabs saves the open one. The second case ends
        // on tab 0, which would otherwise be the saved tab of the third.
        m_host.m_nTab = 4;
        auto* tabs = Gui().NewPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < 8 && tabs->IsAwaitingOpen(); ++i)
        {
            AdvanceMs(100);
            Gui().Draw(0.1f);
        }
        ASSERT_FALSE(tabs->IsAwaitingOpen());
        EXPECT_EQ(GetCurrentInGameTab(), c.tab) << "points " << c.unspent << ", polymorphed " << c.polymorphed;
        Gui().DeletePanel(kPanelInGameTabs);
        Gui().Draw(0.1f);
    }
}

TEST_F(PanelFactoryTest, TabsHandTheWorldMapItsDestinationAndRunTheirCloseScriptWhenDestroyed)
{
    // The status HUD has no journal entry to announce.
    ASSERT_NE(Gui().NewPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus), nullptr);

    // Opens the tabs by way of a destination instead of a type number; the panel is then fetched
    // by its type. It still fades in before a tab opens, hence the loop.
    Gui().OpenInGameTab("marsh_gate");
    auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < 8 && tabs->IsAwaitingOpen(); ++i)
    {
        AdvanceMs(100);
        Gui().Draw(0.1f);
    }
    ASSERT_FALSE(tabs->IsAwaitingOpen());
    EXPECT_EQ(GetCurrentInGameTab(), 5);
    // Handed a destination, the map shows the world and allows travel.
    auto* map = Gui().GetPanelAs<CPanelWorldMap>(kPanelWorldMap);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsTravelAllowed());
    EXPECT_EQ(map->GetView(), 0);
    EXPECT_TRUE(tabs->IsSingleTab());
    EXPECT_FALSE(tabs->GetTabLabel(0)->IsVisible()) << "only the map's tab shows";
    EXPECT_FALSE(tabs->GetJournalNotice().IsVisible()) << "the HUD has no journal notice";

    // The script name is read when the panel goes, so setting it after the opening is early
    // enough. The list compared below also shows that it runs once.
    tabs->m_sCloseScript = "tabs_closed";
    Gui().DeletePanel(kPanelInGameTabs);
    Gui().Draw(0.1f);
    EXPECT_EQ(m_host.m_scripts, (std::vector<std::string>{"tabs_closed"}));
    EXPECT_EQ(m_host.m_nTab, 5) << "the open tab is remembered";
}

TEST_F(PanelFactoryTest, TheReplyBarUnderOpenedTabsIsNotDrawnButStaysModal)
{
    auto* reply = Gui().NewPanelAs<CPanelConvoReply>(kConvoReplyPanelType);
    ASSERT_NE(reply, nullptr);
    reply->SetLayoutMode(1, 0.0f);
    reply->Update(1.0f);
    auto* tabs = Gui().NewPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->IsAwaitingOpen());
    int32_t draws = reply->GetDrawCount();
    // Drawn directly and not through the manager, so that the count can rise by this one call at
    // most.
    reply->Draw(0.01f);
    EXPECT_EQ(reply->GetDrawCount(), draws + 1) << "drawn while the tabs fade in";
    for (int i = 0; i < 8 && tabs->IsAwaitingOpen(); ++i)
    {
        AdvanceMs(100);
        Gui().Draw(0.1f);
    }
    ASSERT_FALSE(tabs->IsAwaitingOpen());
    // Read again because the manager's Draw calls in the loop may have drawn the reply bar while
    // the tabs were fading in.
    draws = reply->GetDrawCount();
    reply->Draw(0.01f);
    EXPECT_EQ(reply->GetDrawCount(), draws) << "hidden under the opened tabs";
    // Any position from 0 up means that the bar is still in the modal stack. Being hidden stops
    // its drawing and does not take it off the stack.
    EXPECT_GE(Gui().FindModal(reply), 0) << "still a modal panel";
}

} // namespace
