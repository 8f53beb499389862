// The character record: the player's values in its labels, the experience bar of the level reached, the
// model view it opens in game and lays out with the alignment markers, the level-up button only when the
// player may level up, and Back only under the in-game tabs.
#include "frontend/panelcharrecord.h"
#include "frontend/panelmodelview.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;

class CharRecordTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The record opens this view by itself, so its layout has to be there before Open. The
        // controls all fill the view's whole rectangle, so the marker places checked later come
        // from the record and not from this layout.
        PutLayout("kyv_modelview",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {0, 0, 320, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      for (const char* tag : {"LabelBorder", "Label3D", "lLevelUp", "lAlignment", "slAlignment",
                                              "lDisable", "lDelayCover"})
                          guitest::AddControl(gff, list, tag, id++, {0, 0, 320, 480});
                  });
        PutLayout("kyv_char_record",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      for (const char* tag :
                           {"LabelName", "LabelBodyDisplay", "LabelMindDisplay", "LabelSpiritDisplay",
                            "LabelHealthDisplay", "LabelFocusDisplay", "LabelChiDisplay", "LabelLevelDisplay",
                            "LabelCashDisplay", "ButtonConv", "ButtonTechniques", "ButtonStats", "ButtonBack",
                            "ButtonLevelUp"})
                          guitest::AddControl(gff, list, tag, id++, {300, 60 + 20 * id, 200, 18});
                      guitest::AddControl(gff, list, "LevelProgress", id++, {300, 400, 300, 18});
                      // Placed in the corner, away from the bar, so the test can see that the
                      // record moves it.
                      guitest::AddControl(gff, list, "LabelLevelCurrent", id++, {0, 0, 120, 18});
                      guitest::AddControl(gff, list, "LabelModelBorder", id++, {30, 60, 240, 300});
                      guitest::AddControl(gff, list, "GoodEvilBack", id++, {30, 370, 240, 16});
                      guitest::AddControl(gff, list, "GoodEvil", id++, {40, 372, 220, 12});
                      guitest::AddControl(gff, list, "LabelLevelUp", id++, {30, 40, 240, 18});
                  });
        m_host.m_bHasRecord = true;
        CPlayerRecordValues& v = m_host.m_record;
        v.sName = CQorString("Wren");
        v.nBody = 4;
        v.nMind = 0;
        v.nSpirit = 6;
        // The player's values sit on edges on purpose: a score of 0, health below zero and a focus
        // with a fraction, which the label cuts off, so 72.9 shows as 72.
        v.fHealth = -3.5f;
        v.nHealthBase = 140;
        v.fFocus = 72.9f;
        v.fFocusMax = 120.0f;
        v.fChi = 55.0f;
        v.nChiBase = 160;
        // The level is behind the experience: 350 already passes the 300 of level 3. The record
        // has to work out the level reached from the table instead of taking this number.
        v.nLevel = 2;
        v.nExperience = 350;
        v.nMoney = 1234;
        v.nAlignment = 40;
        v.sModel = CQorString("hero01");
        m_host.m_levelExperience = {{1, 0}, {2, 100}, {3, 300}, {4, 600}};
    }
    CPanelCharRecord* Open() { return Gui().NewPanelAs<CPanelCharRecord>(kPanelCharRecord); }
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }
};

TEST_F(CharRecordTest, TheLabelsShowThePlayerAndTheBarTheExperienceIntoTheLevelReached)
{
    CPanelCharRecord* record = Open();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->m_LabelName), "Wren");
    EXPECT_EQ(Text(record->m_LabelBodyDisplay), "4");
    EXPECT_EQ(Text(record->m_LabelMindDisplay), "1") << "a score is shown as at least 1";
    EXPECT_EQ(Text(record->m_LabelHealthDisplay), "0/140") << "negative health shows as 0";
    EXPECT_EQ(Text(record->m_LabelFocusDisplay), "72/120");
    EXPECT_EQ(Text(record->m_LabelChiDisplay), "55/160");
    EXPECT_EQ(Text(record->m_LabelCashDisplay), "1234");
    // 350 experience is past level 3's 300: the bar runs from 300 to level 4's 600.
    EXPECT_EQ(record->m_LevelProgress.GetMaxValue(), 300);
    // The value is counted from the start of the level reached: 350 - 300 = 50.
    EXPECT_EQ(record->m_LevelProgress.GetValue(), 50);
    // The label is moved onto the bar, 10 to the right of its left edge and level with its top.
    // With this layout that is 310, 400.
    EXPECT_EQ(record->m_LabelLevelCurrent.GetExtent().left, record->m_LevelProgress.GetExtent().left + 10);
    EXPECT_EQ(record->m_LabelLevelCurrent.GetExtent().top, record->m_LevelProgress.GetExtent().top);
    // Without a rules table nothing is counted past the player's level.
    RecordingHost noRules;
    // A new host has an empty experience map, so level 3 cannot be looked up. The level stays at
    // the player's 2, and the end of the span is 0, which marks that there is no next level to
    // fill towards.
    const CPanelCharRecord::LevelSpan none = CPanelCharRecord::ComputeLevelSpan(2, 350, noRules);
    EXPECT_EQ(none.nLevel, 2);
    EXPECT_EQ(none.nTo, 0u);
}

TEST_F(CharRecordTest, TheRecordOpensTheModelViewInGameAndLaysOutItsAlignmentMarkers)
{
    CPanelCharRecord* record = Open();
    ASSERT_NE(record, nullptr);
    // The test opens the record alone; finding the view in the manager shows that the record made
    // it.
    auto* view = Gui().GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_bInGame, 1) << "the view chooses the player's alignment room";
    EXPECT_EQ(view->GetTopClient(), record);
    EXPECT_FALSE(view->IsActive()) << "the record draws it";
    EXPECT_STREQ(view->GetRecord()->sModel.CStr(), "hero01");
    EXPECT_EQ(view->GetMode(), 1);

    const CGuiRect border = record->m_LabelModelBorder.GetExtent();
    EXPECT_EQ(view->GetExtent().left, border.left);
    EXPECT_EQ(view->GetExtent().width, border.width);
    EXPECT_TRUE(view->m_slAlignment.IsVisible());
    EXPECT_TRUE(view->m_lAlignment.IsVisible());
    const CGuiRect slider = view->m_slAlignment.GetExtent();
    // The view's controls are placed from its own corner, so the border's position is taken off.
    // With this layout the slider goes to 40 - 30 = 10 across and 372 - 60 = 312 down.
    EXPECT_EQ(slider.left, record->m_GoodEvil.GetExtent().left - border.left) << "relative to the view";
    EXPECT_EQ(slider.top, record->m_GoodEvil.GetExtent().top - border.top);
    EXPECT_EQ(view->m_slAlignment.GetMaxValue(), CPanelCharRecord::kViewAlignmentMax);
    // The slider runs against the alignment: 230 stands at 0 and lower alignments stand further
    // along, so 40 gives 190.
    EXPECT_EQ(view->m_slAlignment.GetValue(), 230 - 40);
    EXPECT_EQ(record->m_GoodEvil.GetValue(), 230 - 40);
    // The record's own slider supplies the place and the value but stays hidden, as the one in the
    // view is shown instead.
    EXPECT_FALSE(record->m_GoodEvil.IsVisible());

    Gui().DeletePanel(kPanelCharRecord);
    // The check comes after a draw of zero seconds, which gives the manager a pass to finish the
    // closing without moving time on.
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelModelView), nullptr) << "the record closes the view it opened";
}

// The first case meets all three conditions and each of the others breaks just one, so a failure
// points to the condition that was missed.
TEST_F(CharRecordTest, LevelUpIsOfferedOnlyOutOfCombatInOwnBodyWithPointsToSpend)
{
    struct Case
    {
        int32_t points;
        bool combat, polymorphed, offered;
    } const cases[] = {{2, false, false, true}, {0, false, false, false}, {2, true, false, false},
                       {2, false, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.points << c.combat << c.polymorphed);
        // The host's record is changed before Open, so that the panel is built with this case's
        // values.
        m_host.m_record.nUnassignedPoints = c.points;
        m_host.m_record.bInCombat = c.combat;
        m_host.m_record.bPolymorphed = c.polymorphed;
        CPanelCharRecord* record = Open();
        ASSERT_NE(record, nullptr);
        auto* view = Gui().GetPanelAs<CPanelModelView>(kPanelModelView);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(record->m_ButtonLevelUp.IsVisible(), c.offered);
        EXPECT_EQ(view->m_lLevelUp.IsVisible(), c.offered);
        // The focus starts on the level-up button when it is offered and on ButtonConv otherwise,
        // so it never rests on a hidden button. The cast gives both arms of the choice one pointer
        // type.
        EXPECT_EQ(record->GetFocusControl(),
                  c.offered ? static_cast<CGuiControl*>(&record->m_ButtonLevelUp) : &record->m_ButtonConv);
        EXPECT_FALSE(record->m_ButtonBack.IsVisible()) << "Back needs the in-game tabs";
        // The record is closed and a pass is drawn so that the next case opens a new one instead
        // of meeting this one.
        Gui().DeletePanel(kPanelCharRecord);
        Gui().Draw(0.0f);
    }
}

} // namespace

namespace
{
// The text is filled when it asks for two integers; %% is allowed beside them and prints one
// percent sign. Otherwise the whole text stays as it is, with no part filled: three %d leave all
// three standing, and so does a %n in front of one %d.
TEST_F(CharRecordTest, TheExperienceTextTakesOnlyTheTwoNumbersItIsGiven)
{
    // Level 3 is reached (300 < 350): 50 into a span of 300.
    struct Case
    {
        const char* format;
        const char* shown;
    } const cases[] = {
        {"%d of %d", "50 of 300"},
        {"%d%% (%d)", "50% (300)"},
        // A text that asks for anything else prints as it stands.
        {"%s of %d", "%s of %d"},
        {"%d of %d of %d", "%d of %d of %d"},
        {"%n%d", "%n%d"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // The talk text is replaced before Open, because the label is checked right after opening
        // with no frame in between.
        m_talk.m_texts[CPanelCharRecord::kLevelFormatStrRef] = c.format;
        CPanelCharRecord* record = Open();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Text(record->m_LabelLevelCurrent), c.shown);
        Gui().DeletePanel(kPanelCharRecord);
        // One frame of 0.1 seconds lets the close finish, so the next format is read by a new
        // record.
        RunFrames(0.1f);
    }
}
} // namespace
