// The stances screen over a layout built in code and a player the test sets: the order of the rows, what
// each column shows, assigning the selected style to a quick slot in and out of a fight, the polymorphed
// form, and the points reminder on every fourth opening.
#include "screens/panelpcstyles.h"

#include "gui/panelconfirmation.h"

#include <algorithm>

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

// The tests write learnt styles, quick slots, points and combat state into the fixture's player,
// then construct a CPanelPcStyles that reads them. A change made after construction needs a new
// panel, a refresh or a call on the panel to show up, so most tests set their state first.
class PcStylesTest : public StyleScreensTest
{
protected:
    void SetUp() override
    {
        StyleScreensTest::SetUp();
        // Names sort as Ash, Birch, Cedar, Dune, Elm; ids 10..14 are learnt in another order.
        m_talk.m_texts[601] = "Elm";
        m_talk.m_texts[602] = "Cedar";
        m_talk.m_texts[603] = "Ash";
        m_talk.m_texts[604] = "Dune";
        m_talk.m_texts[605] = "Birch";
        m_player.Learn(10, 601, 3);
        // The fourth argument puts Cedar in school 2. The other four belong to school 1, so hiding
        // school 2 drops one row and hiding both leaves none.
        m_player.Learn(11, 602, 1, 2);
        m_player.Learn(12, 603);
        m_player.Learn(13, 604);
        m_player.Learn(14, 605);
        // The layout has to be in place before a panel is constructed. Its tags name the controls
        // the tests reach as panel members, such as lsStanceNames and lAdvancementPoints.
        PutScreen("kyv_stance", {60, 40, 520, 400},
                  {"ButtonInfo", "ButtonRemap", "ButtonBack", "lName", "lLevel", "lSchool", "lPoints",
                   "lAdvancementPoints", "ListBoxDesc", "Llegend", "Lsta", "lsStanceIcons", "lsStanceNames",
                   "lsStanceSchools", "lsStanceLevels"});
        // The countdown is reached through a static function and outlives each panel. Without this
        // reset, the openings of one test would shift the opening on which the next one sees the
        // reminder.
        CPanelPcStyles::ReminderCounter() = CPanelPcStyles::kReminderEvery;
    }
    static std::vector<int32_t> Ids(const CPanelPcStyles& panel)
    {
        std::vector<int32_t> ids;
        for (const CStyleDescriptor* style : panel.GetStyles())
            ids.push_back(style->m_nStyleId);
        return ids;
    }
    // The row must exist and hold a button, because both results are dereferenced without a check.
    static CGuiButton& Icon(CPanelPcStyles& panel, int32_t row)
    {
        return *panel.m_lsStanceIcons.GetItem(row)->AsButton();
    }
};

// Elm and Dune sit on slot indices 0 and 1 and lead in that order. Birch is mapped too, but index
// 9 lies outside the first four, so it is sorted by name after Ash. Cedar drops out with its
// school, which gives 10, 13, 12, 14.
TEST_F(PcStylesTest, QuickSlotsOneToFourLeadInSlotOrderAndTheRestFollowByName)
{
    m_player.slots[0] = 10; // Elm
    m_player.slots[1] = 13; // Dune
    m_player.slots[9] = 14; // Birch, on the tenth slot
    m_player.hiddenSchools.insert(2); // Cedar's school is not shown
    m_player.points = 0;
    CPanelPcStyles panel(m_gui.get());
    EXPECT_EQ(Ids(panel), (std::vector<int32_t>{10, 13, 12, 14}));
    EXPECT_EQ(panel.m_lsStanceNames.GetItemCount(), 4);

    EXPECT_STREQ(Icon(panel, 0).GetText().GetProps().m_sText.CStr(), "1");
    EXPECT_STREQ(Icon(panel, 1).GetText().GetProps().m_sText.CStr(), "2");
    EXPECT_STREQ(Icon(panel, 2).GetText().GetProps().m_sText.CStr(), "") << "Ash is on no slot";
    // Labels count from 1, so index 0 reads "1" and index 9 takes the digit 0 instead of "10".
    EXPECT_STREQ(Icon(panel, 3).GetText().GetProps().m_sText.CStr(), "0") << "the tenth slot's digit";
    auto nameColour = [&](int32_t row) {
        return panel.m_lsStanceNames.GetItem(row)->AsButton()->GetText().GetProps().m_Colour;
    };
    // Birch is black although it does not lead the list: any mapped slot decides the colour here,
    // while the order looks at the first four slots.
    EXPECT_EQ(nameColour(3), (CGuiColour{0.0f, 0.0f, 0.0f})) << "mapped";
    EXPECT_EQ(nameColour(2), (CGuiColour{0.91f, 0.91f, 0.91f})) << "unmapped";
    CQorString level;
    // The level column draws its value as a border fill picture. Elm's level 3 gives the picture
    // ending in 2, one less than the level.
    panel.m_lsStanceLevels.GetItem(0)->AsButton()->GetBorder().GetProps().m_Fill.CopyToString(level);
    EXPECT_STRCASEEQ(level.CStr(), "ui_spoints_2") << "level 3";
    EXPECT_STREQ(panel.m_lAdvancementPoints.GetText().GetProps().m_sText.CStr(), "0");

    // No style of a shown school: empty columns, 0, and the points still show.
    m_player.hiddenSchools.insert(1);
    m_player.points = 7;
    CPanelPcStyles empty(m_gui.get());
    EXPECT_EQ(empty.Refresh(), 0);
    EXPECT_EQ(empty.m_lsStanceNames.GetItemCount(), 0);
    EXPECT_STREQ(empty.m_lAdvancementPoints.GetText().GetProps().m_sText.CStr(), "7");
}

// Slot index 2 holds the current style in each case and is given Dune instead. The slot itself
// must change every time; what differs is whether the player also starts a style switch.
TEST_F(PcStylesTest, AssigningToTheCurrentStylesSlotSwitchesOnlyInAFightWithChiAndNeverOutsideTheRows)
{
    struct Case
    {
        const char* what;
        bool inCombat;
        int32_t chi;
        bool noSwitchStatus;
        bool switches;
    };
    const Case cases[] = {
        {"out of a fight only the mapped style changes", false, 100, false, false},
        {"in a fight with the chi the switch starts", true, 100, false, true},
        {"without the chi it does not", true, 0, false, false},
        {"status 84 holds it", true, 100, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An earlier case leaves Dune in this slot and may have changed mapCurrent, so the whole
        // starting state is written again for each case.
        m_player.slots[2] = 12; // Ash, the current style
        m_player.currentStyle = 12;
        m_player.mapCurrent = 12;
        m_player.inCombat = c.inCombat;
        m_player.chi = float(c.chi);
        // Dune costs 10 chi, so the cases with 100 can pay and the case with 0 cannot.
        m_player.chiCost[13] = 10;
        m_player.statuses.clear();
        if (c.noSwitchStatus)
            m_player.statuses.insert(84);
        m_player.switches.clear();
        CPanelPcStyles panel(m_gui.get());
        const auto& styles = panel.GetStyles();
        // The row is looked up by id because its position depends on the mapped slots and the
        // names. A fixed row number could select another style.
        const int32_t dune = int32_t(std::find_if(styles.begin(), styles.end(), [](const CStyleDescriptor* s) {
                                         return s->m_nStyleId == 13;
                                     }) - styles.begin());
        panel.m_lsStanceNames.SelectItem(dune, false);
        panel.AssignSelectedStyleToQuickSlot(2);
        EXPECT_EQ(m_player.slots[2], 13);
        EXPECT_EQ(m_player.switches.size(), c.switches ? 1u : 0u);
        // When a switch starts, mapCurrent stays at Ash and the switch request carries the change.
        // In the other cases mapCurrent moves to Dune directly, including the two in a fight where
        // the switch is held back.
        EXPECT_EQ(m_player.mapCurrent, c.switches ? 12 : 13);
        EXPECT_EQ(Ids(panel)[2], 13) << "the rows are built again: slot 3 leads";
    }

    // A selection outside the rows changes nothing.
    CPanelPcStyles panel(m_gui.get());
    panel.m_lsStanceNames.SelectItem(-1, false);
    panel.AssignSelectedStyleToQuickSlot(4);
    // Index 4 was not mapped before, and -1 is the value of an empty slot.
    EXPECT_EQ(m_player.slots[4], -1);
}

TEST_F(PcStylesTest, PolymorphedTheButtonsFadeAndDoNothingAndFocusStartsOnBack)
{
    m_player.polymorphed = true;
    m_player.points = 3;
    CPanelPcStyles panel(m_gui.get());
    EXPECT_EQ(panel.GetFocusControl(), &panel.m_ButtonBack);
    // Event 5 with value 1 is a press of the button. It must not open panel 43, which the same
    // press does open further down once the player is back in the own form.
    panel.m_ButtonRemap.HandleInputEvent(5, 1);
    EXPECT_FALSE(m_gui->IsPanelOpen(43));
    // Ten updates of 0.1 make one second, enough for the fade to settle at 0.3.
    for (int i = 0; i < 10; ++i)
        panel.m_ButtonInfo.Update(0.1f);
    EXPECT_FLOAT_EQ(panel.m_ButtonInfo.GetBorder().GetProps().m_fAlpha, 0.3f);
    // Eight openings would cover two reminders, and the player has 3 points, so the polymorphed
    // form is the one thing left that holds the reminder back.
    for (int i = 0; i < 8; ++i)
        panel.OnOpen();
    EXPECT_FALSE(m_gui->IsPanelOpen(kPanelConfirmation)) << "no reminder while polymorphed";

    m_player.polymorphed = false;
    // The starting focus is read straight after construction, so the other form is tested on a new
    // panel.
    CPanelPcStyles own(m_gui.get());
    EXPECT_EQ(own.GetFocusControl(), &own.m_ButtonInfo);
    own.m_ButtonRemap.HandleInputEvent(5, 1);
    EXPECT_TRUE(m_gui->IsPanelOpen(43)) << "Remap opens the quick-slot map";
}

TEST_F(PcStylesTest, WithPointsTheReminderShowsOnTheFourthAndEighthOpeningAndFormatsOnlyOneInteger)
{
    m_talk.m_texts[30195] = "You have %d points.";
    m_player.points = 5;
    std::vector<int> shownAt;
    // Each opening makes a new panel and deletes it again, so the count of openings has to survive
    // outside the panel for the reminder to come on 4 and 8.
    for (int opening = 1; opening <= 8; ++opening)
    {
        CGuiPanel* panel = m_gui->NewPanel(CPanelPcStyles::kPanelType);
        ASSERT_NE(panel, nullptr);
        if (auto* box = m_gui->GetPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            shownAt.push_back(opening);
            EXPECT_STREQ(box->GetMessageText().CStr(), "You have 5 points.");
            EXPECT_EQ(box->GetSingleButton(), 1);
            // A box left open would be found again on the next pass and counted as a reminder of
            // that opening.
            m_gui->DeletePanel(kPanelConfirmation);
        }
        m_gui->DeletePanel(CPanelPcStyles::kPanelType);
    }
    EXPECT_EQ(shownAt, (std::vector<int>{4, 8}));

    // A text asking for a string prints as it stands.
    m_talk.m_texts[30195] = "You have %s points.";
    // The counter runs down, and a value of 1 makes the very next opening due, which spares three
    // openings here.
    CPanelPcStyles::ReminderCounter() = 1;
    m_gui->NewPanel(CPanelPcStyles::kPanelType);
    auto* box = m_gui->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    // In printf-style formatting %s would read the integer 5 as a pointer to characters. The text
    // is therefore shown unformatted, with its placeholder left in.
    EXPECT_STREQ(box->GetMessageText().CStr(), "You have %s points.");
}

} // namespace
