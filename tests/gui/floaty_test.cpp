// Floaty labels: stacking of one owner's floaties, the fan cycle, heights over the life, expiry and the
// managed floaties that never expire, hiding for several reasons, kinds and ids that add nothing, and
// panels that go away under their floaties; then the floating label panels' own sizing.
#include "gui/floaty.h"

#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "screens/panelfloatyhealth.h"
#include "screens/panelfloatylabel.h"
#include "screens/panelfloatytwolabel.h"

#include "gui/guitest_fixture.h"

#include <limits>

namespace
{
using namespace guitest;

// The world the floaties see in these tests: owner n's hook stands at (n, 0, 1); a point projects to
// x = 0.5 + point.x / 64 and y = 0.5 - point.z / 8 of the screen; owners from 100 on are behind the camera.
bool TestHookPoint(uint32_t ownerId, const char*, Vector& point, bool& inScene)
{
    // 0xFFFFFFFF is the owner of floaties added without one; 77 stands for an owner that has no
    // place in the world.
    if (ownerId == 0xFFFFFFFFu || ownerId == 77)
        return false;
    point = Vector(float(ownerId), 0.0f, 1.0f);
    inScene = false;
    return true;
}

bool TestProject(const Vector& point, bool, float& x, float& y)
{
    if (point.x >= 100.0f)
        return false;
    // On the 640 x 480 screen owner 5 lands at x = (0.5 + 5 / 64) * 640 = 370, and height 1 at y =
    // (0.5 - 1 / 8) * 480 = 180. The tests below build on these two numbers.
    x = 0.5f + point.x / 64.0f;
    y = 0.5f - point.z / 8.0f;
    return true;
}

// One plain function per panel class, so that its address can be handed to SetFloatyPanelMaker.
template <class T> CPanelFloatyBase* MakeTestFloatyPanel(CGuiManager* manager)
{
    return new T(manager);
}

// The lists, the panel makers, the world callbacks and the hide reasons are all process-wide, so
// SetUp has to establish each of them and TearDown has to undo them. Most tests add floaties, call
// UpdateFloaties to pass time and place them, and then read the rectangles or the counts.
class FloatyTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        PutLayout("onelabel", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 100, 20});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "Label1", 0, {0, 0, 100, 20});
            // Two pixels off Label1, so the two together reach to 102 x 22, a size the two-label
            // panel's test relies on.
            AddControl(gff, list, "Label2", 1, {2, 2, 100, 20});
        });
        PutLayout("combathealth", [](CResGFF& gff, const CResStruct& top) {
            // The bar floaty keeps this 64 x 10 size; its two bars fill it, 6 + 4 high.
            WriteRect(gff, top, {0, 0, 64, 10});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "ProgressBarHealth", 0, {0, 0, 64, 6});
            AddControl(gff, list, "ProgressBarChi", 1, {0, 6, 64, 4});
        });
        m_pGui = std::make_unique<CGuiPanelManager>();
        // Adding a floaty takes no manager argument; the hub is where it is found, so this has to
        // be set before the first floaty is added.
        GameObjectServices::Hub().m_pGuiManager = m_pGui.get();
        SetFloatyPanelMaker(kFloatyPanelIconLabel, MakeTestFloatyPanel<CPanelFloatyLabel>);
        SetFloatyPanelMaker(kFloatyPanelTwoLabel, MakeTestFloatyPanel<CPanelFloatyTwoLabel>);
        SetFloatyPanelMaker(kFloatyPanelHealth, MakeTestFloatyPanel<CPanelFloatyHealth>);
        CFloatyWorld world;
        world.hookPoint = TestHookPoint;
        world.project = TestProject;
        SetFloatyWorld(world);
        // Clears every hide reason, in case an earlier test stopped between hiding and showing. It
        // comes before the lists are made, because lists made while hidden start hidden.
        ShowFloaties(1, 0xFFFFFFFFu);
        CreateFloatyLists();
    }
    void TearDown() override
    {
        // Drops the floaties that are left while the manager and their panels still exist. The
        // hub's pointer is cleared before the manager is freed, so nothing can reach it through
        // the hub after that.
        CreateFloatyLists();
        SetFloatyWorld(CFloatyWorld());
        for (int kind = 0; kind < kFloatyPanelKinds; ++kind)
            SetFloatyPanelMaker(EFloatyPanelKind(kind), nullptr);
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        m_pGui.reset();
        GuiTest::TearDown();
    }

    // A text floaty of owner `owner` with the text, for `seconds`.
    static CFloatyTextParams Text(uint32_t owner, const char* text, float seconds)
    {
        CFloatyTextParams params;
        params.m_sText = text;
        params.m_fDuration = seconds;
        (void)owner;
        return params;
    }
    // Null for an owner without a group or an index past its end. The list keeps ownership, so the
    // pointer is good only until the floaty expires or the lists are made anew.
    static CFloatyLabel* Only(CFloatyLabelList& list, uint32_t owner, size_t index)
    {
        CFloatyGroup* group = list.FindGroup(owner);
        return group != nullptr && index < group->m_aFloaties.size() ? group->m_aFloaties[index].get() : nullptr;
    }
    // Adds straight to the transient list, without AddFloaty. Returns the floaty's id, or 0 if the
    // list refused it.
    uint32_t AddText(uint32_t owner, const char* text, float seconds, uint32_t id = 0)
    {
        CFloatyTextParams params;
        params.m_sText = text;
        params.m_fDuration = seconds;
        params.m_nId = id;
        CFloatyLabelRecord record;
        record.objectId = owner;
        // An owner cannot show the same id twice, so each call without an id gets a fresh one,
        // 1001 being the first.
        record.id = id != 0 ? id : ++m_nNextTestId;
        CFloatyLabel* floaty = GetTransientFloatyList().Add(record, params);
        return floaty != nullptr ? floaty->m_nId : 0;
    }

    std::unique_ptr<CGuiPanelManager> m_pGui;
    // The last id handed out; AddText raises it before use.
    uint32_t m_nNextTestId = 1000;
};

TEST_F(FloatyTest, TwoFloatiesOfOneOwnerInAFrameStackTheSecondJustAboveTheFirst)
{
    AddText(5, "12", 2.0f);
    AddText(5, "7", 2.0f);
    AddText(6, "other", 2.0f);
    // No time passes, but the floaties get their places.
    UpdateFloaties(0.0f);
    CFloatyLabel* first = Only(GetTransientFloatyList(), 5, 0);
    CFloatyLabel* second = Only(GetTransientFloatyList(), 5, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Owner 5 stands at x 370 and y 180 of the screen: centred there at the size the text chose
    // ("12": 16 wide and 16 high; the panel 4 wider and 2 higher).
    EXPECT_EQ(first->GetRect(), (CGuiRect{370 - 10, 180 - 9, 20, 18}));
    // The first has its top at 180 - 9 = 171, so the second, 18 high, goes to 171 - 18 - 1 = 152,
    // leaving one pixel between them.
    EXPECT_EQ(second->GetRect().top, first->GetRect().top - second->GetRect().height - 1);
    // "7" is 8 wide and its panel 12, so half of it is 6.
    EXPECT_EQ(second->GetRect().left, 370 - 6) << "moved up only";
    EXPECT_EQ(Only(GetTransientFloatyList(), 6, 0)->GetRect().top, 180 - 9) << "another owner is not stacked";

    // Without stacking on the group both stay centred on the hook.
    GetTransientFloatyList().FindGroup(5)->m_bStacking = 0;
    // Places are worked out afresh at each update, so the second drops from 152 back to 171.
    UpdateFloaties(0.0f);
    EXPECT_EQ(second->GetRect().top, first->GetRect().top);
}

TEST_F(FloatyTest, FannedFloatiesCycleTheirOffsetsAndShiftTheirPlace)
{
    CFloatyTextParams reset;
    // Bring the process-wide cycle to its start.
    for (int i = 0; i < 5; ++i)
    {
        // Earlier tests may have left the cycle anywhere. It has five values, so at most five
        // calls reach 20, the last one, and the next call starts again at 0.
        reset.ApplyStagger(1);
        if (reset.m_fFanOffset == 20.0f)
            break;
    }
    // The sixth value shows the wrap.
    const float expected[] = {0.0f, -10.0f, 10.0f, -20.0f, 20.0f, 0.0f};
    for (float offset : expected)
    {
        CFloatyTextParams params;
        params.ApplyStagger(1);
        EXPECT_EQ(params.m_fFanOffset, offset);
    }
    CFloatyTextParams plain;
    // Set to something other than 0, so the check proves that the call writes the offset.
    plain.m_fFanOffset = 5.0f;
    plain.ApplyStagger(0);
    EXPECT_EQ(plain.m_fFanOffset, 0.0f) << "no flag, no offset";

    // The offset is added to the projected x.
    CFloatyTextParams fanned;
    fanned.m_sText = "12";
    fanned.m_fDuration = 1.0f;
    // Set by hand rather than through ApplyStagger, so the process-wide cycle plays no part here.
    fanned.m_fFanOffset = -20.0f;
    CFloatyLabelRecord record;
    record.objectId = 5;
    record.id = 1;
    CFloatyLabel* floaty = GetTransientFloatyList().Add(record, fanned);
    UpdateFloaties(0.0f);
    // Centre 370, shifted by -20 to 350, less half of the 20 wide panel: 340.
    EXPECT_EQ(floaty->GetRect().left, 370 - 20 - 10);
}

TEST_F(FloatyTest, AFloatyRisesFromItsStartToItsEndHeightAndExpiresAfterItsLife)
{
    CFloatyTextParams params;
    params.m_sText = "12";
    // A rise of 2 units over 2 seconds is one unit a second, and a unit is 480 / 8 = 60 pixels.
    params.m_fDuration = 2.0f;
    params.m_fStartHeight = 0.0f;
    params.m_fEndHeight = 2.0f;
    CFloatyLabelRecord record;
    record.objectId = 5;
    record.id = 1;
    CFloatyLabel* floaty = GetTransientFloatyList().Add(record, params);
    ASSERT_NE(floaty, nullptr);
    // The hook at z 1 is at y 180; each unit of height is 60 pixels higher.
    UpdateFloaties(0.0f);
    EXPECT_EQ(floaty->GetRect().top, 180 - 9);
    UpdateFloaties(1.0f);
    EXPECT_EQ(floaty->GetRect().top, 180 - 60 - 9) << "half way";
    // The age now equals the life exactly. A floaty goes only once its age is past its life, so it
    // is still placed at its end height.
    UpdateFloaties(1.0f);
    EXPECT_EQ(floaty->GetRect().top, 180 - 120 - 9) << "at the end height when it expires";
    EXPECT_EQ(GetTransientFloatyList().GetCount(), 1) << "still there at its last moment";
    UpdateFloaties(0.001f);
    EXPECT_EQ(GetTransientFloatyList().GetCount(), 0);
    // The managed list differs: there a group goes with its last floaty.
    EXPECT_NE(GetTransientFloatyList().FindGroup(5), nullptr) << "an emptied group stays in the list";
}

TEST_F(FloatyTest, ALifeTooLongForTheClockIsCappedRatherThanWrappingToAnEarlyEnd)
{
    struct Case
    {
        const char* name;
        float seconds;
    };
    // Not a number fails every ordered comparison, so a cap that only asks whether the life is too
    // large would let it through.
    const Case cases[] = {{"huge", 1e30f}, {"not a number", std::numeric_limits<float>::quiet_NaN()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New lists for each case, so that the count is 1 only if this case's floaty survived.
        CreateFloatyLists();
        AddText(5, "12", c.seconds);
        // A day has 86400 seconds.
        UpdateFloaties(100000.0f);
        EXPECT_EQ(GetTransientFloatyList().GetCount(), 1) << "still there after a day";
    }
}

TEST_F(FloatyTest, PointsThatCannotBeSeenSendTheFloatyOffScreen)
{
    struct Case
    {
        const char* name;
        uint32_t owner;
    };
    // The two fail at different steps: 150 has a hook point that TestProject refuses (150 >= 100),
    // while for 77 TestHookPoint already returns false.
    const Case cases[] = {
        {"behind the camera", 150},
        {"an owner the world does not place", 77},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CreateFloatyLists();
        AddText(c.owner, "12", 2.0f);
        UpdateFloaties(0.0f);
        // The centre is put at x 1280, twice the screen's width, and the panel is 20 wide.
        EXPECT_EQ(Only(GetTransientFloatyList(), c.owner, 0)->GetRect().left, 1280 - 10);
    }
}

TEST_F(FloatyTest, AManagedFloatyWithoutDurationNeverExpiresNorFadesAndGoesWithItsPanelWhenRemoved)
{
    CFloatyTextParams params;
    params.m_sText = "Stunned";
    // Asked for on purpose: AddManagedFloaty has to switch it off in the params it was given, as
    // checked below.
    params.m_bFade = 1;
    params.m_fDuration = 0.0f;
    CFloatyLabelRecord record;
    const uint32_t id = AddManagedFloaty(params);
    ASSERT_NE(id, 0u);
    // The params carry results back as well: the new id and the cleared fade.
    EXPECT_EQ(params.m_nResultId, id);
    EXPECT_EQ(params.m_bFade, 0);
    CFloatyLabel* floaty = GetManagedFloatyList().FindFloaty(id);
    ASSERT_NE(floaty, nullptr);
    // Kept for use after the floaty is gone. Removing the floaty only marks the panel for closing,
    // so it can still be read until the Draw below deletes it.
    CPanelFloatyBase* panel = floaty->GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetScheduler().GetPendingCount(), 0) << "no fade";
    UpdateFloaties(10000.0f);
    ASSERT_EQ(GetManagedFloatyCount(), 1);
    EXPECT_GE(m_pGui->FindPanel(panel), 0);

    RemoveManagedFloaty(id, 0xFFFFFFFFu);
    EXPECT_EQ(GetManagedFloatyCount(), 0);
    EXPECT_EQ(GetManagedFloatyList().FindGroup(0xFFFFFFFFu), nullptr) << "its emptied group went";
    EXPECT_EQ(panel->GetCloseState(), 2) << "deleted by the manager's next closing pass";
    m_pGui->Draw(0.0f);
    // The panel is deleted by now; its pointer serves only as an address to look up.
    EXPECT_LT(m_pGui->FindPanel(panel), 0);
}

TEST_F(FloatyTest, ATransientFadingFloatyFadesOverTheLastThreeQuartersOfItsLife)
{
    CFloatyTextParams params;
    params.m_sText = "12";
    params.m_fDuration = 2.0f;
    params.m_bFade = 1;
    const uint32_t id = AddFloaty(params);
    CPanelFloatyBase* panel = GetTransientFloatyList().FindFloaty(id)->GetPanel();
    ASSERT_NE(panel, nullptr);
    // The panel is updated directly, not through UpdateFloaties, so only the fade runs and the
    // floaty cannot expire and take the panel with it. 0.5 s is a quarter of the 2 s life.
    panel->Update(0.5f);
    EXPECT_FLOAT_EQ(panel->GetAlpha(), 1.0f) << "the first quarter";
    // The remaining 1.5 s are the whole fade, from 1 down to 0.
    panel->Update(1.5f);
    EXPECT_FLOAT_EQ(panel->GetAlpha(), 0.0f);
}

TEST_F(FloatyTest, HiddenForTwoReasonsAndShownForOneStaysHidden)
{
    const uint32_t id = AddFloaty(Text(5, "12", 2.0f));
    CPanelFloatyBase* panel = GetTransientFloatyList().FindFloaty(id)->GetPanel();
    // Each reason is held separately, so showing for one lifts only that one, and floaties return
    // when no reason is left.
    ShowFloaties(0, kHudHiddenByTabs);
    ShowFloaties(0, kHudHiddenByStore);
    ShowFloaties(1, kHudHiddenByTabs);
    EXPECT_FALSE(AreFloatiesVisible());
    EXPECT_FALSE(panel->IsActive());
    const uint32_t later = AddFloaty(Text(5, "9", 2.0f));
    EXPECT_FALSE(GetTransientFloatyList().FindFloaty(later)->GetPanel()->IsActive()) << "made hidden";
    ShowFloaties(1, kHudHiddenByStore);
    EXPECT_TRUE(panel->IsActive());
    // Lists made anew while hidden start hidden.
    ShowFloaties(0, kHudHiddenByCutscene);
    CreateFloatyLists();
    EXPECT_EQ(GetTransientFloatyList().m_bVisible, 0);
    // The reason would otherwise outlast this test's lists.
    ShowFloaties(1, kHudHiddenByCutscene);
}

TEST_F(FloatyTest, AnUnknownKindOrAnIdTheOwnerShowsAddsNothing)
{
    CFloatyParams odd(4);
    // 0 means nothing was added; it is never a floaty's id.
    EXPECT_EQ(AddFloaty(odd), 0u);
    EXPECT_EQ(GetFloatyCount(), 0);

    CFloatyTextParams params;
    params.m_nId = 42;
    params.m_fDuration = 1.0f;
    // An id given in the params is used as it is instead of a new one.
    EXPECT_EQ(AddFloaty(params), 42u);
    EXPECT_EQ(AddFloaty(params), 0u) << "the same owner already shows 42";
    EXPECT_EQ(GetFloatyCount(), 1);
    // Both refusals come before a panel is made, so only the floaty that was added has one.
    EXPECT_EQ(m_pGui->GetPanels().size(), 1u) << "no panel for what was refused";
}

TEST_F(FloatyTest, AFloatyOutlivesItsPanelWhenTheManagerGoesFirst)
{
    CFloatyTextParams params;
    // A negative duration means no end, as 0 does for a managed floaty.
    params.m_fDuration = -1.0f;
    const uint32_t id = AddManagedFloaty(params);
    ASSERT_NE(GetManagedFloatyList().FindFloaty(id)->GetPanel(), nullptr);
    GameObjectServices::Hub().m_pGuiManager = nullptr;
    // The manager takes its panels with it, and the floaty's pointer to its panel has to become
    // null rather than dangle.
    m_pGui.reset();
    EXPECT_EQ(GetManagedFloatyList().FindFloaty(id)->GetPanel(), nullptr);
    // Updating, hiding, showing and removing all have to cope with a floaty that has no panel.
    UpdateFloaties(0.1f);
    ShowFloaties(0, kHudHiddenByTabs);
    ShowFloaties(1, kHudHiddenByTabs);
    RemoveManagedFloaty(id, 0xFFFFFFFFu);
    EXPECT_EQ(GetManagedFloatyCount(), 0);
}

TEST_F(FloatyTest, ABarFloatyNeverExpiresSitsWithItsBottomOnTheHookAndIsNeverStacked)
{
    CFloatyWorld world;
    world.hookPoint = TestHookPoint;
    world.project = TestProject;
    // Bars are placed through this callback instead of hookPoint. The start height arrives as the
    // offset and becomes the point's height, so 1.0 gives y 180 here too.
    world.barPoint = [](uint32_t ownerId, const char*, float offset, Vector& point) {
        point = Vector(float(ownerId), 0.0f, offset);
        return true;
    };
    SetFloatyWorld(world);
    CFloatyBarParams params;
    params.m_nOwnerId = 5;
    params.m_fMaximum = 40.0f;
    params.m_fStartHeight = 1.0f;
    const int32_t id = AddManagedFloaty(params);
    ASSERT_GT(id, 0);
    CFloatyImageParams image;
    // A second floaty on the same owner, there to show that the bar is not moved by stacking.
    image.m_nWidth = 16;
    image.m_nHeight = 16;
    image.m_fDuration = -1.0f;
    CFloatyLabelRecord record;
    record.objectId = 5;
    record.id = 99;
    GetManagedFloatyList().Add(record, image);
    CFloatyLabel* bar = GetManagedFloatyList().FindFloaty(uint32_t(id));
    auto* panel = dynamic_cast<CPanelFloatyHealth*>(bar->GetPanel());
    ASSERT_NE(panel, nullptr);
    // The float maximum of 40.0 reaches the bar as a whole number.
    EXPECT_EQ(panel->GetHealthBar().GetMaxValue(), 40);
    UpdateFloaties(1000.0f);
    ASSERT_TRUE(bar->IsAlive());
    // Centre x 370, bottom at the hook raised by the offset (y 180).
    EXPECT_EQ(bar->GetRect(), (CGuiRect{370 - 32, 180 - 10, 64, 10}));
    EXPECT_STREQ(GetManagedFloatyBar(uint32_t(id)) != nullptr ? "bar" : "", "bar");
}

// ---- The floating label panels

TEST_F(FloatyTest, TheTwoLabelPanelFitsItsTextWithAShadowTwoPixelsOffAndMovesWithoutResizing)
{
    CPanelFloatyTwoLabel panel(m_pGui.get());
    // Label2 starts at (2, 2) and is 100 x 20, so the labels end at 102 and 22.
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{0, 0, 102, 22})) << "the layout's size for the labels";
    EXPECT_EQ(panel.GetControls().front(), &panel.GetShadow()) << "the shadow is drawn first";

    // "two words" wraps to two lines at 40 units ("words"); each line is 16 high.
    panel.SetText("two words", 1.0f, 0.5f, 0.25f, 1, 2);
    // "words" is 5 * 8 = 40 wide, the label 42 x 32, and the shadow's offset adds 2 each way: 44 x
    // 34.
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{0, 0, 44, 34}));
    EXPECT_EQ(panel.GetLabel().GetExtent(), (CGuiRect{0, 0, 42, 32}));
    EXPECT_EQ(panel.GetShadow().GetText().GetProps().m_Colour, (CGuiColour{0.0f, 0.0f, 0.0f}));
    // The shadow stays black at this strength whatever colour the text is given.
    EXPECT_FLOAT_EQ(panel.GetShadow().GetText().GetAlpha(), 0.8f);
    EXPECT_EQ(panel.GetLabel().GetText().GetProps().m_Colour, (CGuiColour{1.0f, 0.5f, 0.25f}));

    // -1 keeps the width or height as it is. The labels' rectangles are relative to the panel, so
    // they do not change when it moves.
    panel.SetRect(100, 50, -1, -1);
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{100, 50, 44, 34}));
    EXPECT_EQ(panel.GetLabel().GetExtent(), (CGuiRect{0, 0, 42, 32}));
    EXPECT_EQ(panel.GetShadow().GetExtent(), (CGuiRect{2, 2, 42, 32}));

    panel.SetIcon("ui_select_a", 32, 24);
    // The icon's 32 x 24 plus the shadow's 2 pixels each way; the place set before is kept.
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{100, 50, 34, 26}));
    EXPECT_STRCASEEQ(panel.GetLabel().GetBorder().GetProps().m_Fill.CStr(), "ui_select_a");
}

TEST_F(FloatyTest, TheIconLabelPanelKeepsItsIconSquareWhenItFitsItsText)
{
    CPanelFloatyLabel panel(m_pGui.get());
    // The layout has two labels, yet the panel ends up with a single control.
    EXPECT_EQ(panel.GetControls().size(), 1u) << "the icon-text control took the layout label's place";
    EXPECT_EQ(panel.GetControls().front(), &panel.GetControl());
    // 20 high, a text of 64 units: 64 + 20 for the icon, then 16 high with the icon shrunk to 16.
    panel.SetText("abcdefgh", 1.0f, 1.0f, 1.0f, 1, 1);
    // The icon is as wide as it is high, so shrinking the height to 16 also takes the width from
    // 84 to 64 + 16 = 80.
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{0, 0, 80, 16}));
    EXPECT_EQ(panel.GetControl().GetExtent(), (CGuiRect{0, 0, 80, 16}));
    panel.SetRect(5, 6, -1, -1);
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{5, 6, 80, 16}));
}
} // namespace
