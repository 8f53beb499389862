// The model view panel: its client stack (the top client places it), the delay before the 3D view shows and
// the cover that fades once, the "players" row it is told, the idle and reaction names, and the custom stats
// panel keeping it beside itself.
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelmodelview.h"
#include "base/2da.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <cstring>

namespace
{
using namespace frontendtest;

// A client that counts how often its extent is applied.
class CountingClient : public CGuiPanel
{
public:
    using CGuiPanel::CGuiPanel;
    void SetExtent(const CGuiRect& rect) override
    {
        CGuiPanel::SetExtent(rect);
        ++m_nExtents;
    }
    int m_nExtents = 0;
};

class ModelViewTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        PutLayout("kyv_modelview",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {0, 0, 320, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      for (const char* tag : {"LabelBorder", "Label3D", "lDisable", "lDelayCover"})
                          guitest::AddControl(gff, list, tag, id++, {0, 0, 320, 480});
                  });
    }
    CPanelModelView* Open() { return Gui().NewPanelAs<CPanelModelView>(kPanelModelView); }
};

TEST_F(ModelViewTest, ClientsStackAndEachNewTopClientPlacesTheViewAgain)
{
    CPanelModelView* view = Open();
    ASSERT_NE(view, nullptr);
    CountingClient a(&Gui()), b(&Gui());
    view->PushClient(&a);
    view->PushClient(&b);
    EXPECT_EQ(view->GetTopClient(), &b);
    EXPECT_EQ(a.m_nExtents, 1);

    // Pushed again: only its extent is applied again.
    view->PushClient(&a);
    EXPECT_EQ(view->GetClientCount(), 2);
    EXPECT_EQ(view->GetTopClient(), &b);
    EXPECT_EQ(a.m_nExtents, 2);

    view->RemoveClient(&b);
    EXPECT_EQ(view->GetTopClient(), &a);
    EXPECT_EQ(a.m_nExtents, 3) << "the new top client lays the view out";
    view->RemoveClient(&b);
    EXPECT_EQ(a.m_nExtents, 3) << "an absent client changes nothing";
    EXPECT_EQ(view->FindClient(&b), -1);

    view->RemoveClient(&a);
    EXPECT_EQ(view->GetTopClient(), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelModelView), view) << "the view stays open without a client";
}

TEST_F(ModelViewTest, TheViewShowsAfterItsDelayAndItsCoverFadesOnce)
{
    CPanelModelView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->m_Label3D.IsVisible());
    RunFrames(0.4f);
    EXPECT_FALSE(view->m_Label3D.IsVisible()) << "0.4 s of 0.5";
    RunFrames(0.2f);
    EXPECT_TRUE(view->m_Label3D.IsVisible());
    EXPECT_FLOAT_EQ(view->GetDelay(), 0.0f) << "never below 0";
    EXPECT_STREQ(view->GetRoomName().CStr(), "AEG0");
    RunFrames(0.6f);
    EXPECT_FLOAT_EQ(view->m_lDelayCover.GetBorder().GetProps().m_fAlpha, 0.0f) << "faded out over 0.5 s";

    // A change of model later places the model again without a new fade.
    view->ShowNamedModel("hero01");
    EXPECT_TRUE(view->IsModelChanged());
    RunFrames(0.1f);
    EXPECT_FALSE(view->IsModelChanged());
    EXPECT_FLOAT_EQ(view->m_lDelayCover.GetBorder().GetProps().m_fAlpha, 0.0f);
}

// Without the appearance table the row names no model: the record is dropped (the default model would be
// shown) and no placement is asked for; a row out of the table or a negative row gives no usable record
// either.
TEST_F(ModelViewTest, ARowWithoutAModelNameLeavesNoRecord)
{
    vesktest::TwoDATable players;
    players.columns = {"Label", "Appearance", "Name", "S1", "S2", "Body", "Mind", "Spirit", "C8", "C9", "C10",
                       "Desc", "Female", "Listed"};
    players.rowLabels = {"0"};
    players.cells = {{"a", "0", "1", "****", "****", "4", "3", "3", "****", "****", "****", "1", "1", "1"}};
    PutTable("players", players);
    CPanelModelView* view = Open();
    ASSERT_NE(view, nullptr);
    for (int32_t row : {0, -1, 5})
    {
        view->ShowCharacterRow(row);
        // A negative row stops at the fresh record, which is not valid.
        EXPECT_TRUE(view->GetRecord() == nullptr || (row < 0 && !view->GetRecord()->bValid)) << row;
        EXPECT_EQ(view->GetMode(), 0);
        EXPECT_FALSE(view->IsModelChanged()) << row;
    }
    view->ShowNamedModel("");
    EXPECT_EQ(view->GetRecord(), nullptr);
    EXPECT_EQ(view->GetMode(), 1);
}

TEST_F(ModelViewTest, IdlesFollowTheSexOrTheAlignmentBandAndReactionsTheirKind)
{
    struct Case
    {
        int32_t mode;
        bool female;
        int32_t alignment;
        const char* idle;
    };
    for (const Case& c : {Case{0, false, 0, "pausem"}, Case{0, true, 0, "pausef"}, Case{1, false, 84, "pausee"},
                          Case{1, false, 85, "pause"}, Case{1, false, 170, "pause"}, Case{1, false, 171, "pauseg"}})
        EXPECT_STREQ(CPanelModelView::IdleAnimation(c.mode, c.female, c.alignment), c.idle)
            << c.mode << " " << c.female << " " << c.alignment;
    const char* reactions[] = {"bodyup", "mindup", "spiritup", "greet"};
    for (int32_t kind = 0; kind < 4; ++kind)
        EXPECT_STREQ(CPanelModelView::ReactionAnimation(kind), reactions[kind]);
    EXPECT_EQ(CPanelModelView::ReactionAnimation(4), nullptr);
    EXPECT_EQ(CPanelModelView::ReactionAnimation(-1), nullptr);
}

TEST_F(ModelViewTest, CustomStatsOpensTheViewAndKeepsItLeftOfItselfUntilItCloses)
{
    CCustomCharacter record;
    auto* stats = Gui().NewPanelAs<CPanelCustomStats>(kPanelCustomStats);
    ASSERT_NE(stats, nullptr);
    stats->SetRecord(&record);
    auto* view = Gui().GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr) << "opened when needed";
    EXPECT_EQ(view->GetTopClient(), stats);
    stats->SetExtent(CGuiRect{300, 10, 340, 460});
    const CGuiRect placed = view->GetExtent();
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, -16);
    EXPECT_EQ(placed.width, 300);
    EXPECT_EQ(placed.height, 460);
    EXPECT_EQ(view->m_Label3D.GetExtent().width, 300) << "the 3D view fills the panel";

    Gui().DeletePanel(kPanelCustomStats);
    RunFrames(0.1f);
    EXPECT_EQ(view->GetTopClient(), nullptr) << "the closed panel left the stack";
}

// The alignment bands: the first of rows 0 to 6 whose range holds the alignment names the room; a gap, a
// row past the seventh and an empty room cell name none.
TEST_F(ModelViewTest, TheAlignmentRoomIsTheFirstBandThatHoldsTheAlignment)
{
    vesktest::TwoDATable bands;
    bands.columns = {"Label", "Low", "High", "C3", "C4", "Room"};
    bands.Row({"evil", "0", "60", "****", "****", "AEE0"});
    bands.Row({"dark", "50", "100", "****", "****", "AED0"});
    bands.Row({"none", "101", "110", "****", "****", "****"});
    bands.Row({"mid", "120", "140", "****", "****", "AEG0"});
    for (int i = 0; i < 3; ++i)
        bands.Row({"pad", "300", "300", "****", "****", "PAD"});
    bands.Row({"eighth", "141", "255", "****", "****", "AEH0"});
    PutTable("bands", bands);
    C2DA table(CResRef("bands"), 0);
    ASSERT_TRUE(table.Load2DArray());
    struct Case
    {
        int32_t alignment;
        const char* room;
    } cases[] = {{0, "AEE0"}, {55, "AEE0"}, {60, "AEE0"}, {61, "AED0"}, {105, ""}, {115, ""}, {130, "AEG0"},
                 {200, ""}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(AlignmentRoomFor(table, c.alignment).CStr(), c.room) << c.alignment;
}

} // namespace
