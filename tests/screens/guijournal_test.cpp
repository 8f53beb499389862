// The journal (panel 19), the collected items (25) and the message log over layouts built in code and a
// world the test describes: task groups and their "or" rows, the filters, kiosk mode, the item categories,
// and the log's order, bounds, colours and voice.
#include "screens/guijournal.h"

#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "screens/journalworld.h"
#include "screens/panelcollplot.h"
#include "screens/panelmessages.h"
#include "screens/panelplayerstatus.h"
#include "story/journal.h"

#include "gui/guitest_fixture.h"

#include <string>
#include <vector>

namespace
{

using namespace guitest;

// The text goes into m_sText and m_nStrRef keeps its default; a test that needs a talk-table
// number, as the message log's voice does, sets it afterwards.
CQorLocString Text(const std::string& text)
{
    CQorLocString value;
    value.m_sText = text.c_str();
    return value;
}

// One task as AddQuest takes it. The name is also the stem of the task's summary ("south" gets
// "south summary"), so an assertion on the description shows which task the panel picked.
struct TaskSpec
{
    std::string name;
    bool complete = false;
};

// One task group as AddQuest takes it. With both flags left out it is an active OR group, so a
// brace list that holds nothing but tasks means "any one of these".
struct GroupSpec
{
    std::vector<TaskSpec> tasks;
    bool andGroup = false;
    bool active = true;
};

// The world the panels see once SetUp has passed it to SetJournalWorld. Tests set its public
// fields directly and do so before opening a panel. The journal inside is a real CJournal filled
// through its own resource reader, so quest parsing is exercised along with the panels.
class FakeJournalWorld : public IJournalWorld
{
public:
    CJournal* GetJournal() override { return m_bHasJournal ? &m_Journal : nullptr; }
    uint8_t GetPlayerGender() override { return 0; }
    bool IsKioskMode() override { return m_bKiosk; }
    int32_t GetGameMode() override { return 0; }
    bool IsPlayerSwapped() override { return false; }
    std::vector<uint16_t> GetInventoryItems() override { return m_Items; }
    // Everything is derived from the item type, so a test picks a category by picking a number: 61
    // gives category 6, name 9061 and description 9561, while 5 gives category 0.
    CJournalItemInfo GetItemInfo(uint16_t itemType) override
    {
        CJournalItemInfo info;
        info.m_nCategory = itemType / 10;
        info.m_nNameStrRef = 9000 + itemType;
        info.m_nDescStrRef = 9500 + itemType;
        return info;
    }
    // Count and start are free values, not taken from m_Log, so a test can claim 250 messages over
    // 100 slots or a negative start and see how the log bounds them.
    int32_t GetMessageCount() override { return m_nCount; }
    int32_t GetMessageStart() override { return m_nStart; }
    bool GetMessage(int32_t slot, CMessageLogRecord& out) override
    {
        // A slot outside m_Log is refused and leaves the caller's record as it was. The sign is
        // tested first because the cast to size_t below would turn a negative slot into a huge
        // index.
        if (slot < 0 || slot >= int32_t(m_Log.size()))
            return false;
        out = m_Log[size_t(slot)];
        return true;
    }
    CQorString ExpandTokens(const CQorString& text) override { return text; }
    // Voice calls are noted in order and the handle and cue are left alone, so a test can check
    // that a release comes before each play without any sound.
    void ReleaseVoice(CSoundBankHandle*&, CSoundCue&) override { m_Voice.push_back("release"); }
    void PlayVoice(const CQorString& bank, const CQorString& cue, CSoundBankHandle*&, CSoundCue&) override
    {
        m_Voice.push_back(std::string("play ") + bank.CStr() + " " + cue.CStr());
    }

    // Builds the quest as a resource in memory and hands it to the journal. The ASSERT lines
    // return from this function alone: the calling test is marked failed but runs on, so later
    // failures there may only follow from this one.
    void AddQuest(const std::string& name, const std::vector<GroupSpec>& groups, bool complete = false,
                  int type = 0, bool updated = false)
    {
        // The resource ends with this call. The tests read the quest afterwards from m_Journal,
        // which therefore must not depend on gff or top once AddQuest has returned.
        CResGFF gff;
        CResStruct top;
        ASSERT_NE(gff.CreateNew(&top, CQorString("QST ")), 0);
        gff.WriteFieldLocString(&top, Text(name), "QuestName");
        gff.WriteFieldLocString(&top, Text(name + " story"), "QuestDescription");
        gff.WriteFieldInt(&top, 1, "QuestActive");
        gff.WriteFieldInt(&top, complete ? 1 : 0, "QuestComplete");
        gff.WriteFieldInt(&top, type, "QuestType");
        gff.WriteFieldInt(&top, updated ? 1 : 0, "QuestUpdated");
        CResList tasks;
        gff.AddListField(&tasks, &top, "TaskList");
        CResList groupList;
        int index = 0;
        // indices[g] holds the task numbers of group g. Numbers run on through the whole quest
        // because all tasks share one TaskList: groups of three and two tasks give {0, 1, 2} and
        // {3, 4}.
        std::vector<std::vector<int>> indices;
        for (const GroupSpec& group : groups)
        {
            indices.emplace_back();
            for (const TaskSpec& task : group.tasks)
            {
                CResStruct element;
                gff.AddListElement(&element, &tasks, 0);
                gff.WriteFieldLocString(&element, Text(task.name), "TaskName");
                gff.WriteFieldLocString(&element, Text(task.name + " summary"), "TaskSummary");
                gff.WriteFieldInt(&element, task.complete ? 1 : 0, "Complete");
                // Counts in the order in which the elements are added, so each number is the
                // task's position in TaskList. Adding a task element without this step would shift
                // every later group onto the wrong tasks.
                indices.back().push_back(index++);
            }
        }
        gff.AddListField(&groupList, &top, "TaskGroupList");
        // A second pass, since a group stores no tasks of its own but only their positions in the
        // list written above.
        for (size_t g = 0; g < groups.size(); ++g)
        {
            CResStruct element;
            gff.AddListElement(&element, &groupList, 0);
            CResList entries;
            gff.AddListField(&entries, &element, "TaskIndexList");
            for (int task : indices[g])
            {
                CResStruct entry;
                gff.AddListElement(&entry, &entries, 0);
                gff.WriteFieldInt(&entry, task, "Task");
            }
            gff.WriteFieldInt(&element, groups[g].active ? 1 : 0, "Active");
            gff.WriteFieldInt(&element, groups[g].andGroup ? 1 : 0, "ANDGroup");
        }
        ASSERT_NE(m_Journal.AddQuest(&top, &gff), nullptr);
    }

    CJournal m_Journal;
    bool m_bHasJournal = true;
    bool m_bKiosk = false;
    std::vector<uint16_t> m_Items;
    int32_t m_nCount = 0;
    int32_t m_nStart = 0;
    std::vector<CMessageLogRecord> m_Log;
    std::vector<std::string> m_Voice;
};

// Reads a list from top to bottom whichever row type it uses: the quest list has labels, the
// message log buttons. Any other control becomes "?", so an unexpected row shows up as a text
// mismatch instead of a null access.
std::vector<std::string> RowTexts(CGuiListBox& list)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list.GetItemCount(); ++i)
    {
        CGuiLabel* label = list.GetItem(i)->AsLabel();
        CGuiButton* button = list.GetItem(i)->AsButton();
        texts.push_back(label    ? label->GetText().GetProps().m_sText.CStr()
                        : button ? button->GetText().GetProps().m_sText.CStr()
                                 : "?");
    }
    return texts;
}

// The fixture for all three screens. m_world is declared after m_gui and so is destroyed before
// it, which is why TearDown takes the panels down itself instead of leaving them to the manager's
// destructor.
class JournalScreensTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        CPanelFactory& factory = GetPanelFactory();
        // The factory is shared and may hold a maker from an earlier test in the same run, so each
        // maker is registered only when it is missing.
        if (!factory.HasMaker(kPanelJournal))
            factory.RegisterMaker(kPanelJournal, MakePanel<CGuiJournal>);
        if (!factory.HasMaker(kPanelCollPlot))
            factory.RegisterMaker(kPanelCollPlot, MakePanel<CPanelCollPlot>);
        if (!factory.HasMaker(kPanelPlayerStatus))
            factory.RegisterMaker(kPanelPlayerStatus, MakePanel<CPanelPlayerStatus>);
        // The same class under a second panel number. The panel therefore has to close under the
        // number it was opened with, not under a fixed one.
        if (!factory.HasMaker(kPanelCollPlotAlt))
            factory.RegisterMaker(kPanelCollPlotAlt, MakePanel<CPanelCollPlot>);
        // Has to be set before a panel is opened, because the panels fill their lists from the
        // world while they are being made.
        SetJournalWorld(&m_world);
        // The text of the separator rows between the tasks of an OR group.
        m_talk.m_texts[2090] = "- or -";
        PutLayout("kyv_journal",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      for (const char* button : {"ButtonFilter", "ButtonReview", "ButtonPlot", "ButtonExit"})
                          AddControl(gff, list, button, id++, {40 + 140 * (id - 1), 350, 130, 28});
                      AddControl(gff, list, "ListBoxQuests", id++, {40, 82, 260, 250});
                      AddControl(gff, list, "ListBoxTasks", id++, {320, 82, 280, 110});
                      AddControl(gff, list, "ListboxDesc", id++, {320, 200, 280, 132});
                      AddControl(gff, list, "LabelDescription", id++, {320, 200, 260, 22});
                      AddControl(gff, list, "LabelFilter", id++, {40, 56, 260, 22});
                  });
        // Several of these rectangles are inputs to later assertions: the filter back's top and
        // height (56 and 26), the filter label's top (58), the Back button's width (150) and the
        // panel's width (640). Changing one means changing the expected positions too.
        PutLayout("kyv_coll_plot",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      AddControl(gff, list, "Lfilterback", id++, {40, 56, 260, 26});
                      AddControl(gff, list, "LabelFilter", id++, {44, 58, 252, 22});
                      AddControl(gff, list, "ListBoxTitle", id++, {40, 90, 260, 250});
                      AddControl(gff, list, "LBDesc", id++, {320, 90, 280, 250});
                      AddControl(gff, list, "ButtonFilter", id++, {40, 360, 150, 28});
                      AddControl(gff, list, "ButtonBack", id++, {450, 360, 150, 28});
                      AddControl(gff, list, "LabelA", id++, {40, 410, 24, 24});
                  });
        PutLayout("kyv_message",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      AddControl(gff, list, "lsChoices", 0, {40, 60, 560, 320});
                      AddControl(gff, list, "ButtonHear", 1, {40, 400, 150, 28});
                      AddControl(gff, list, "ButtonBack", 2, {450, 400, 150, 28});
                  });
    }
    void TearDown() override
    {
        // The panels go first, while the world they were opened on is still set. The pointer is
        // cleared next because m_world dies with the fixture, and the base class is torn down
        // last.
        m_gui.DestroyPanels();
        SetJournalWorld(nullptr);
        GuiTest::TearDown();
    }

    // Gives null when the panel takes itself away while opening, so callers check the result
    // before using it.
    CGuiJournal* OpenJournal() { return m_gui.NewPanelAs<CGuiJournal>(kPanelJournal); }

    CGuiPanelManager m_gui;
    FakeJournalWorld m_world;
};

TEST_F(JournalScreensTest, OrGroupsSeparateTheirOpenTasksAndTheSelectionSkipsTheSeparators)
{
    // Four groups, each for one rule: an OR group with three open tasks, an AND group with two, an
    // AND group with one task done, which drops just that task, and an OR group where one finished
    // task settles the whole group. That leaves eight rows, with separators at 1 and 3.
    m_world.AddQuest("Reed watch", {{{{"north"}, {"south"}, {"east"}}},
                                    {{{"ferry"}, {"chest"}}, true},
                                    {{{"done one", true}, {"open one"}}, true},
                                    {{{"won"}, {"lost", true}}}});
    CGuiJournal* journal = OpenJournal();
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(RowTexts(journal->GetQuestList()), (std::vector<std::string>{"Reed watch"}));
    // The OR group of three: five rows; the AND groups without separators; a complete OR group not at all.
    EXPECT_EQ(RowTexts(journal->GetTaskList()),
              (std::vector<std::string>{"north", "- or -", "south", "- or -", "east", "ferry", "chest",
                                        "open one"}));
    // On opening, the description belongs to the selected quest; a task's summary replaces it once
    // a task is selected.
    EXPECT_EQ(journal->GetDescription().GetText().GetProps().m_sText, CQorString("Reed watch story"));

    CGuiListBox& tasks = journal->GetTaskList();
    // The skip direction comes from the row selected before, so the starting row matters. From 0,
    // asking for 1 is a move down and ends on 2; from 2, asking for 3 ends on 4; from 4, asking
    // for 3 is a move up and ends on 2.
    tasks.SelectItem(0, false);
    tasks.SelectItem(1, false);
    EXPECT_EQ(tasks.GetSelection(), 2) << "down onto a separator goes on to the next task";
    EXPECT_EQ(journal->GetDescription().GetText().GetProps().m_sText, CQorString("south summary"));
    tasks.SelectItem(3, false);
    EXPECT_EQ(tasks.GetSelection(), 4);
    tasks.SelectItem(3, false);
    EXPECT_EQ(tasks.GetSelection(), 2) << "up onto a separator goes back to the previous task";
    // The pointer must not be able to pick a separator either: it passes through the row, and the
    // row takes no clicks.
    EXPECT_TRUE(tasks.GetItem(1)->GetFlags() & CGuiControl::kPointerTransparent);
    EXPECT_FALSE(tasks.GetItem(1)->GetFlags() & CGuiControl::kClickable);
}

TEST_F(JournalScreensTest, FourFilterPressesReturnToTheOpenQuestsAndCompletedQuestsShowNoTasks)
{
    // The finished quest has type 0 like "Main road", which shows that the type filter leaves
    // completed quests out. The quests are added in the reverse of the order in which the list
    // shows them.
    m_world.AddQuest("Old errand", {{{{"gone"}}}}, true);
    m_world.AddQuest("Main road", {{{{"walk"}}}}, false, 0);
    m_world.AddQuest("Side path", {{{{"wander"}}}}, false, 1);
    CGuiJournal* journal = OpenJournal();
    ASSERT_NE(journal, nullptr);
    // Indexed by the number of presses: all open quests, open quests of type 0, open quests of
    // type 1, completed quests, then the first list again.
    const std::vector<std::vector<std::string>> expected = {
        {"Side path", "Main road"}, {"Main road"}, {"Side path"}, {"Old errand"}, {"Side path", "Main road"}};
    const int32_t names[] = {20461, 27364, 27370, 35742, 20461};
    for (int press = 0; press <= 4; ++press)
    {
        // Pass 0 presses nothing and checks the state the journal opens in.
        if (press > 0)
            journal->GetFilterButton().HandleInputEvent(5, GuiMouseValue());
        // The filter runs through 0, 1, 2, 3 and wraps, so the fourth press gives 4 % 4 = 0.
        EXPECT_EQ(journal->GetFilter(), press % 4);
        EXPECT_EQ(RowTexts(journal->GetQuestList()), expected[size_t(press)]) << "press " << press;
        EXPECT_EQ(journal->GetQuestList().GetSelection(), 0);
        EXPECT_EQ(journal->GetFilterLabel().GetText().GetProps().m_nStrRef, names[press]);
        if (press == 3)
        {
            EXPECT_EQ(journal->GetTaskList().GetItemCount(), 0) << "completed quests list no tasks";
            // With no tasks to move to, input 18 from the highlighted quest list lands on the
            // filter button. Focus and highlight are then put back, so that the fourth press
            // starts from the same state as the others.
            journal->GetQuestList().SetHilight(1);
            journal->HandleInputEvent(18, 1);
            EXPECT_EQ(journal->GetFocusControl(), &journal->GetFilterButton());
            journal->SetFocusControl(&journal->GetQuestList(), 0);
            journal->GetFilterButton().SetHilight(0);
        }
    }
    // The same input with the value 1 changes nothing, while GuiMouseValue() in the loop did. The
    // filter stays at 0, where the last pass left it.
    journal->GetFilterButton().HandleInputEvent(5, 1);
    EXPECT_EQ(journal->GetFilter(), 0) << "the press itself is left to its release";
}

TEST_F(JournalScreensTest, KioskModeDimsThreeButtonsThatDoNothingAndSameNamedQuestsShowTheFirst)
{
    m_world.m_bKiosk = true;
    m_world.AddQuest("Twin", {{{{"first task"}}}});
    m_world.AddQuest("Twin", {{{{"second task"}}}});
    CGuiJournal* journal = OpenJournal();
    ASSERT_NE(journal, nullptr);
    // Twelve steps of 0.05 make 0.6 in all, so a change of alpha that is spread over several draws
    // has run its course before the values are read.
    for (int i = 0; i < 12; ++i)
        journal->Draw(0.05f);
    for (CGuiButton* button :
         {&journal->GetFilterButton(), &journal->GetReviewButton(), &journal->GetPlotButton()})
        EXPECT_FLOAT_EQ(button->GetBorder().GetProps().m_fAlpha, 0.3f);
    EXPECT_FLOAT_EQ(journal->GetExitButton().GetBorder().GetProps().m_fAlpha, 1.0f);
    // The dimmed buttons still receive the input that works outside kiosk mode. The filter has to
    // stay at 0 and no collected-items panel may appear.
    journal->GetFilterButton().HandleInputEvent(5, GuiMouseValue());
    journal->GetPlotButton().HandleInputEvent(5, GuiMouseValue());
    EXPECT_EQ(journal->GetFilter(), 0);
    EXPECT_EQ(m_gui.GetPanel(kPanelCollPlot), nullptr);

    // Both quests have a row of their own, yet either row lists the task of the quest added first:
    // the name decides which quest is shown, not the row.
    ASSERT_EQ(RowTexts(journal->GetQuestList()), (std::vector<std::string>{"Twin", "Twin"}));
    for (int32_t row : {0, 1})
    {
        journal->GetQuestList().SelectItem(row, false);
        EXPECT_EQ(RowTexts(journal->GetTaskList()), (std::vector<std::string>{"first task"})) << row;
    }
}

TEST_F(JournalScreensTest, TheExitButtonNamesTheTabsOnlyWhileTheTabsAreOpen)
{
    m_world.AddQuest("Path", {{{{"a task"}}}});
    m_gui.m_bInGame = 1;
    CGuiJournal* alone = OpenJournal();
    ASSERT_NE(alone, nullptr);
    EXPECT_NE(alone->GetExitButton().GetText().GetProps().m_nStrRef, 115254) << "opened on its own in a game";
    // The first journal has to go before the second is opened, because the button's text is
    // checked right after opening, with the tab flag already in place.
    m_gui.DeletePanel(kPanelJournal);

    m_gui.m_bTabsOpen = 1;
    CGuiJournal* paged = OpenJournal();
    ASSERT_NE(paged, nullptr);
    EXPECT_EQ(paged->GetExitButton().GetText().GetProps().m_nStrRef, 115254) << "a page of the tabs";
}

TEST_F(JournalScreensTest, AnUpdatedQuestPulsesUntilThePointerReachesItsTasks)
{
    m_world.AddQuest("Fresh", {{{{"look"}}}}, false, 0, true);
    CGuiJournal* journal = OpenJournal();
    ASSERT_NE(journal, nullptr);
    // This one label is read before and after the pointer moves, so marking the quest as read has
    // to change the row in place; rebuilding the list would leave the pointer dangling.
    CGuiLabel* row = journal->GetQuestList().GetItem(0)->AsLabel();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->GetText().GetProps().m_nFlags & 0x40) << "pulsing";
    journal->GetQuestList().SetHilight(1);
    journal->OnPointerMove(&journal->GetQuestList(), 0);
    EXPECT_TRUE(row->GetText().GetProps().m_nFlags & 0x40) << "the quest list itself does not mark it read";
    journal->OnPointerMove(&journal->GetTaskList(), 0);
    EXPECT_FALSE(row->GetText().GetProps().m_nFlags & 0x40);
    // The flag is cleared in the journal itself and not just on the row, so the quest does not
    // pulse again when the panel is next opened.
    EXPECT_FALSE(m_world.m_Journal.GetQuest(0, 0)->m_nFlags & CQuest::kUpdated);
}

TEST_F(JournalScreensTest, OpeningTheJournalTakesOneOfEachJournalNoticeOffTheStatusPanel)
{
    // The status panel must be open before the journal, since opening the journal is what removes
    // the notices. Each is shown once, so taking one of each leaves no journal notice, and the
    // level-up notice has to stay.
    auto* status = m_gui.NewPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus);
    ASSERT_NE(status, nullptr);
    status->ShowNotice(CPanelPlayerStatus::kJournal);
    status->ShowNotice(CPanelPlayerStatus::kJournalQuest);
    status->ShowNotice(CPanelPlayerStatus::kLevelUp);
    ASSERT_NE(OpenJournal(), nullptr);
    EXPECT_FALSE(status->HasNotice(CPanelPlayerStatus::kJournal));
    EXPECT_FALSE(status->HasNotice(CPanelPlayerStatus::kJournalQuest));
    EXPECT_TRUE(status->HasNotice(CPanelPlayerStatus::kLevelUp));
}

TEST_F(JournalScreensTest, WithoutAJournalThePanelTakesItselfAway)
{
    m_world.m_bHasJournal = false;
    EXPECT_EQ(OpenJournal(), nullptr);
    // A draw with no time passing lets the manager finish the removal; afterwards the panel can no
    // longer be found by its number.
    m_gui.Draw(0.0f);
    EXPECT_EQ(m_gui.GetPanel(kPanelJournal), nullptr);
}

TEST_F(JournalScreensTest, TheCollectedItemsOfferTheirCategoriesInTurn)
{
    // Categories by item type: 6x plot items, 7x minigame weapons, 8x improvements.
    m_world.m_Items = {61, 81, 71, 82, 5};
    auto* items = m_gui.NewPanelAs<CPanelCollPlot>(kPanelCollPlot);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetCategory(), CPanelCollPlot::kAllItems);
    // Without a category the list shows everything, including item 5, whose category 0 belongs to
    // none of the filters.
    EXPECT_EQ(items->GetItemList().GetItemCount(), 5);
    // The first category added becomes the current one and the second only joins the cycle.
    // Category 3 takes the improvements 81 and 82, hence two rows; category 4 takes the weapon 71,
    // hence one.
    items->AddCategory(3);
    items->AddCategory(4);
    EXPECT_EQ(items->GetCategory(), 3);
    EXPECT_EQ(items->GetItemList().GetItemCount(), 2);
    EXPECT_TRUE(items->GetFilterLabel().IsVisible());
    EXPECT_TRUE(items->GetFilterBack().IsVisible());
    // With the filter shown, the list starts 4 below the filter back: 56 + 26 + 4 = 86.
    EXPECT_EQ(items->GetItemList().GetExtent().top, 56 + 26 + 4);
    for (int32_t expected : {4, 3, 4})
    {
        items->GetFilterButton().HandleInputEvent(5, 1);
        EXPECT_EQ(items->GetCategory(), expected);
    }
    EXPECT_EQ(items->GetItemList().GetItemCount(), 1);
    m_gui.DeletePanel(kPanelCollPlot);
    // The draw clears out the deleted panel before another is opened under the same number.
    m_gui.Draw(0.0f);

    // From the journal: plot items only, no filter, Back in the middle.
    items = m_gui.NewPanelAs<CPanelCollPlot>(kPanelCollPlot);
    items->AddCategory(2);
    EXPECT_EQ(items->GetCategory(), 2);
    EXPECT_EQ(items->GetItemList().GetItemCount(), 1);
    // A single category leaves nothing to switch between, so the filter controls are hidden, the
    // Back button is centred at (640 - 150) / 2 = 245 and the list moves up to 58 + 4 = 62.
    EXPECT_FALSE(items->GetFilterButton().IsVisible());
    EXPECT_FALSE(items->GetFilterLabel().IsVisible());
    EXPECT_EQ(items->GetBackButton().GetExtent().left, (640 - 150) / 2);
    EXPECT_EQ(items->GetItemList().GetExtent().top, 58 + 4);
    items->GetBackButton().HandleInputEvent(5, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelCollPlot), nullptr);

    // Opened under its second number, Back closes it all the same.
    items = m_gui.NewPanelAs<CPanelCollPlot>(kPanelCollPlotAlt);
    ASSERT_NE(items, nullptr);
    items->GetBackButton().HandleInputEvent(5, 0);
    EXPECT_NE(m_gui.GetPanel(kPanelCollPlotAlt), nullptr) << "a release is no press";
    // Input 6 sent to the panel itself closes it just as its Back button does.
    items->HandleInputEvent(6, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelCollPlotAlt), nullptr);
}

TEST_F(JournalScreensTest, TheMessageLogListsItsRingOldestFirstWithinItsHundredSlots)
{
    m_world.m_Log.resize(100);
    for (int i = 0; i < 100; ++i)
        m_world.m_Log[size_t(i)].m_Line = Text("line " + std::to_string(i));
    // The first and last values are slots in the log, not row numbers; -1 stands for no record.
    struct Case
    {
        int32_t count, start;
        int32_t rows, first, last;
    };
    // Row r shows slot (start + r) wrapped at 100. From 37 a full log ends at (37 + 99) % 100 =
    // 36; a count of 250 is cut to 100; a start of -3 wraps to 97, so three rows show 97 to 99; a
    // negative count gives no rows.
    const Case cases[] = {
        {0, 0, 0, -1, -1},  {100, 37, 100, 37, 36}, {250, 37, 100, 37, 36},
        {3, -3, 3, 97, 99}, {-5, 0, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        m_world.m_nCount = c.count;
        m_world.m_nStart = c.start;
        CPanelMessages* log = OpenMessageLog(&m_gui);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->GetList().GetItemCount(), c.rows) << c.count << " from " << c.start;
        EXPECT_EQ(log->GetRowRecord(0), c.first);
        // With no rows this asks for row -1, which has to answer -1 like any other row that does
        // not exist. The selection is -1 then as well.
        EXPECT_EQ(log->GetRowRecord(c.rows - 1), c.last);
        EXPECT_EQ(log->GetList().GetSelection(), c.rows - 1) << "the newest line is selected";
        if (c.rows == 100)
        {
            // The wrap itself: 37 + 63 = 100, which is slot 0.
            EXPECT_EQ(log->GetRowRecord(63), 0);
        }
        // Empties the holder so that the next case does not start with this log in it.
        m_gui.SetHolder(CGuiPanelManager::kHolderMessageLog, nullptr);
    }
}

TEST_F(JournalScreensTest, TheLogColoursNarrationAndReplaysOnlyVoicesWithSafeBankNames)
{
    // The spoken record has all that a voice needs: a bank, and a line number whose talk entry is
    // 42. The narration has neither a speaker nor a bank.
    CMessageLogRecord spoken;
    spoken.m_Speaker = Text("Heron");
    spoken.m_Line = Text("Hello");
    spoken.m_Line.m_nStrRef = 140500;
    spoken.m_VoiceBank = CResRef("vo_heron");
    CMessageLogRecord narration;
    narration.m_Line = Text("The reeds sway.");
    m_talk.m_texts[140500] = "Hello";
    m_talk.m_entries[140500] = 42;
    m_world.m_Log = {spoken, narration};
    m_world.m_nCount = 2;
    CPanelMessages* log = OpenMessageLog(&m_gui);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(RowTexts(log->GetList()), (std::vector<std::string>{"Heron: Hello", "The reeds sway."}));
    // Read while row 1 is selected, so this is the colour of an unselected spoken line.
    EXPECT_EQ(log->GetList().GetItem(0)->AsButton()->GetText().GetProps().m_Colour,
              (CGuiColour{0.91f, 0.91f, 0.91f}));
    EXPECT_FLOAT_EQ(log->GetHearButton().GetText().GetAlpha(), 0.3f) << "the selected narration has no voice";

    log->GetList().SelectItem(0, false);
    EXPECT_FLOAT_EQ(log->GetHearButton().GetText().GetAlpha(), 1.0f);
    // Pressed twice to show that a replay first releases the voice before it. The cue is the talk
    // entry padded to six digits, 42 becoming 000042, and the bank name arrives in capitals.
    log->GetHearButton().HandleInputEvent(5, 1);
    log->GetHearButton().HandleInputEvent(5, 1);
    EXPECT_EQ(m_world.m_Voice, (std::vector<std::string>{"release", "play VO_HERON 000042", "release",
                                                         "play VO_HERON 000042"}));
    // Selection overrides the narration colour: the selected row has the default colour, and the
    // blue tint is back once row 0 is selected.
    log->GetList().SelectItem(1, false);
    EXPECT_EQ(log->GetList().GetItem(1)->AsButton()->GetText().GetProps().m_Colour, CGuiColour{});
    log->GetList().SelectItem(0, false);
    EXPECT_EQ(log->GetList().GetItem(1)->AsButton()->GetText().GetProps().m_Colour,
              (CGuiColour{0.5f, 0.5f, 0.91f}));

    struct Name
    {
        const char* bank;
        bool safe;
    };
    // Letters of either case, digits and underscores pass; dots and both slashes do not. Length is
    // tested at its edges: empty fails, 16 characters pass and 17 fail.
    for (const Name& n : {Name{"vo_heron", true}, Name{"VO2", true}, Name{"..", false},
                          Name{"vo/heron", false}, Name{"vo\\heron", false}, Name{"a.b", false},
                          Name{"", false}, Name{"abcdefghijklmnop", true}, Name{"abcdefghijklmnopq", false}})
        EXPECT_EQ(CPanelMessages::IsSafeVoiceBankName(n.bank), n.safe) << n.bank;
    m_world.m_Voice.clear();
    // Changes the world's record while the log is open with row 0 selected. The press has to look
    // the record up again, and with this bank it must not even release the earlier voice.
    m_world.m_Log[0].m_VoiceBank = CResRef("..");
    log->GetHearButton().HandleInputEvent(5, 1);
    EXPECT_TRUE(m_world.m_Voice.empty()) << "a bank name that leaves its folder is no voice";
}

} // namespace
