// The style map over a layout built in code and a player the test sets: a chosen direction placing the
// stances screen's style, the replace question for a taken slot, the pick form of panel 82, and slots
// naming styles the player does not know.
#include "screens/panelstylemap.h"

#include "gui/panelconfirmation.h"
#include "screens/panelpcstyles.h"

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

class StyleMapTest : public StyleScreensTest
{
protected:
    void SetUp() override
    {
        StyleScreensTest::SetUp();
        m_talk.m_texts[901] = "Palm";
        m_talk.m_texts[902] = "Reed";
        // The last argument is the level, 3. The slot's points picture is numbered one lower,
        // hence ui_spoints_2 in the last test.
        m_player.Learn(1, 901, 3);
        m_player.Learn(2, 902);
        PutScreen("stylemap", {120, 60, 400, 360},
                  {"lTitle", "LabelUp", "LabelDown", "LabelLeft", "LabelRight", "LabelNameUp", "LabelNameDown",
                   "LabelNameRight", "LabelNameLeft", "LabelCross", "ListBoxStyles", "lReplaceName", "lReplaceLevel"});
        PutScreen("kyv_stance", {0, 0, 400, 400}, {"lsStanceIcons", "lsStanceNames"});
    }
    // Unlike a check that tidies up after itself, this leaves the box open, so a test has to
    // delete it before looking for the next one. It gives -1 when no box is open.
    int32_t OpenConfirmationStrRef()
    {
        auto* box = m_gui->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        return box != nullptr ? box->GetMessageStrRef() : -1;
    }
};

TEST_F(StyleMapTest, AcceptPlacesTheStancesScreensStyleOnAnEmptyDirectionAndAsksBeforeReplacing)
{
    auto* stances = m_gui->NewPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType);
    ASSERT_NE(stances, nullptr);
    // The map places whichever style is selected in this list, so the choice has to be made before
    // Accept.
    stances->m_lsStanceNames.SelectItem(1, false); // Reed
    m_player.slots[0] = 1;

    CPanelStyleMap map(m_gui.get());
    map.HandleInputEvent(5, 1);
    EXPECT_EQ(OpenConfirmationStrRef(), CPanelStyleMap::kChooseStrRef) << "no direction chosen";
    m_gui->DeletePanel(kPanelConfirmation);

    map.HandleInputEvent(22, 1); // right: slot 1, empty
    EXPECT_EQ(map.GetSelectedDirection(), 1);
    CQorString cross;
    map.m_LabelCross.GetBorder().GetProps().m_Fill.CopyToString(cross);
    EXPECT_STRCASEEQ(cross.CStr(), "ui_ex_cbaser");
    map.HandleInputEvent(5, 1);
    // An empty slot takes the style at once, without a question.
    EXPECT_EQ(m_player.slots[1], 2);

    // Slot 0 already holds style 1, so this time Accept has to ask. The slot is compared again
    // afterwards to show that asking alone changes nothing.
    map.HandleInputEvent(18, -1); // left: slot 0 holds Palm
    map.HandleInputEvent(5, 1);
    EXPECT_EQ(OpenConfirmationStrRef(), CPanelStyleMap::kReplaceStrRef);
    EXPECT_EQ(m_player.slots[0], 1) << "nothing changes before the answer";
    EXPECT_STREQ(map.m_lReplaceName.GetText().GetProps().m_sText.CStr(), "Palm");
}

TEST_F(StyleMapTest, ThePickFormReactsOnlyToLeftSoAcceptAlwaysAsksForADirection)
{
    auto* pick = m_gui->NewPanelAs<CPanelStyleMapPick>(CPanelStyleMapPick::kPanelType);
    ASSERT_NE(pick, nullptr);
    EXPECT_FALSE(pick->m_ListBoxStyles.IsVisible());
    for (int32_t event : {22, 25, 13})
        pick->HandleInputEvent(event, event == 13 ? -1 : 1);
    // Left brings up the list but still sets no direction, which is why the Accept below ends in
    // the same request as if nothing had been pressed.
    pick->HandleInputEvent(18, -1);
    EXPECT_TRUE(pick->m_ListBoxStyles.IsVisible());
    EXPECT_EQ(pick->GetSelectedDirection(), CPanelStyleMap::kNoDirection);
    pick->HandleInputEvent(5, 1);
    EXPECT_EQ(OpenConfirmationStrRef(), CPanelStyleMap::kChooseStrRef);
    pick->HandleInputEvent(6, 1);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleMapPick::kPanelType));
}

TEST_F(StyleMapTest, ASlotNamingAStyleThePlayerDoesNotKnowLeavesItsRecordAsItWas)
{
    m_player.slots[2] = 1;
    // Style 55 was never learned, so slot 3 keeps the -1 its record starts with, while slot 2 gets
    // style 1.
    m_player.slots[3] = 55;
    CPanelStyleMap map(m_gui.get());
    EXPECT_EQ(map.GetSlotRecord(2).m_nStyleId, 1);
    EXPECT_STREQ(map.GetSlotRecord(2).m_sPoints.CStr(), "ui_spoints_2");
    EXPECT_EQ(map.GetSlotRecord(3).m_nStyleId, -1);
    // The slot changes from a known style to an unknown one. Refresh then leaves both the record
    // and the name label at Palm instead of emptying them.
    m_player.slots[2] = 66;
    map.Refresh();
    EXPECT_EQ(map.GetSlotRecord(2).m_nStyleId, 1) << "an unknown style keeps the record";
    EXPECT_STREQ(map.m_LabelNameUp.GetText().GetProps().m_sText.CStr(), "Palm");
}

} // namespace
