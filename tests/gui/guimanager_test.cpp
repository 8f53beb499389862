// The GUI manager: pointer events and double clicks, the modal stack, the input and closing passes, the
// draw passes, and panels that go away while the manager still points at them.
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "render/guicursor.h"

#include "guitest_fixture.h"

namespace
{
using namespace guitest;

// One log shared by all panels, so entries from different panels keep their relative order. Panels
// may still write to it while the fixture is torn down, so SetUp clears it for the next test.
std::vector<std::string> g_log;

// A panel that logs the events it receives and its draws and updates.
class LogPanel : public CGuiPanel
{
public:
    LogPanel(CGuiManager* manager, std::string name, const CGuiRect& rect) : CGuiPanel(manager), m_name(name)
    {
        SetExtent(rect);
    }
    // Deletion is logged because the manager does it by itself, and a test has no other way to see
    // when.
    ~LogPanel() override { g_log.push_back("delete " + m_name); }
    void HandleInputEvent(int32_t event, intptr_t value) override
    {
        // Logged before the base class acts, so an event stands ahead of whatever it sets off.
        g_log.push_back(m_name + " " + std::to_string(event));
        CGuiPanel::HandleInputEvent(event, value);
    }
    // Unlike the other two overrides this one leaves out the base class: the log gets the draw
    // order, and nothing of the panel itself is drawn.
    void Draw(float t) override { g_log.push_back("draw " + m_name); }
    void Update(float t) override
    {
        g_log.push_back("update " + m_name);
        CGuiPanel::Update(t);
    }

    std::string m_name;
};

class GuiManagerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_log.clear();
    }
    // One call is one frame of input. Slot n reaches a panel as event n; the value is 1 for a
    // press, 2 for a release and 3 for a held button. An empty list is a frame without a button
    // change.
    void Input(std::initializer_list<std::pair<int, int>> slots)
    {
        CGuiInput input;
        for (auto [slot, value] : slots)
            input.slots[slot] = value;
        m_gui.HandleInput(input);
    }
    // Swapping empties the log, so each expectation sees only what happened since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }
    CGuiManager m_gui;
};

TEST_F(GuiManagerTest, PressReleasePressReleaseWithin250MsIsADoubleClick)
{
    auto* panel = new LogPanel(&m_gui, "p", {0, 0, 640, 480});
    m_gui.AddPanel(panel, 0, false);
    // What the panel receives in its first frame is thrown away, so that the exact list below
    // holds the clicks alone.
    Input({});
    Take();
    for (int i = 0; i < 2; ++i)
    {
        Input({{0, 1}});
        AdvanceMs(60);
        Input({{0, 2}});
        AdvanceMs(60);
    }
    // Each frame gives a pointer event, 35 for the press or 36 for the release, and then slot 0's
    // own event. The second release comes 3 x 60 = 180 ms after the first press, inside the 250,
    // so 42 follows its 36.
    EXPECT_EQ(Take(), (std::vector<std::string>{"p 35", "p 0", "p 36", "p 0", "p 35", "p 0", "p 36", "p 42", "p 0"}));

    // A pointer move between the clicks cancels the double click.
    Input({{0, 1}});
    Input({{0, 2}});
    // The clock stands still in this block, so only the move can be what stops the double click.
    // It is reported once, as event 33.
    g_nPointerX += 5;
    Input({});
    Input({{0, 1}});
    Input({{0, 2}});
    const auto events = Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "p 42"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "p 33"), 1);

    // So does a gap of more than 250 ms at a frame without a button change.
    AdvanceMs(300);
    // The click left over from the block above is dropped here; otherwise it could pair with the
    // next one.
    Input({});
    Input({{0, 1}});
    Input({{0, 2}});
    AdvanceMs(251);
    Input({});
    Input({{0, 1}});
    Input({{0, 2}});
    const auto late = Take();
    EXPECT_EQ(std::count(late.begin(), late.end(), "p 42"), 0);
}

TEST_F(GuiManagerTest, AnActiveModalPanelTakesTheKeysAndPointerEventsThatMissItHaveNoTarget)
{
    auto* below = new LogPanel(&m_gui, "below", {0, 0, 640, 480});
    auto* other = new LogPanel(&m_gui, "other", {0, 0, 100, 100});
    auto* modal = new LogPanel(&m_gui, "modal", {300, 300, 100, 100});
    m_gui.AddPanel(below, 0, false);
    m_gui.AddPanel(other, 0, false);
    m_gui.AddPanel(modal, CGuiManager::kModal, false);
    // The pointer at (100, 100) lies on both ordinary panels, yet neither gets event 35 while the
    // modal panel is active. The keys arrive in slot order, not in the order given here.
    Input({{5, 1}, {0, 1}});
    EXPECT_EQ(Take(), (std::vector<std::string>{"modal 0", "modal 5"}))
        << "the click at (100, 100) misses the modal panel and reaches no one";

    // An inactive modal panel that takes no input when inactive lets every qualifying panel see the key.
    modal->SetActive(false);
    modal->m_bInputWhenInactive = 0;
    Input({{5, 1}});
    EXPECT_EQ(Take(), (std::vector<std::string>{"below 5", "other 5"}));

    // Adding a held panel that is not closing does not push it on the modal stack.
    m_gui.AddPanel(other, CGuiManager::kModal, false);
    EXPECT_EQ(m_gui.FindModal(other), -1);
}

TEST_F(GuiManagerTest, ClosingPassesDeleteAfterInputOrAfterTheDrawAndReAddingCancelsAClose)
{
    auto* a = new LogPanel(&m_gui, "a", {0, 0, 10, 10});
    auto* b = new LogPanel(&m_gui, "b", {0, 0, 10, 10});
    auto* c = new LogPanel(&m_gui, "c", {0, 0, 10, 10});
    m_gui.AddPanel(a, 0, false);
    m_gui.AddPanel(b, 0, false);
    m_gui.AddPanel(c, 0, false);
    // Close only marks a panel; the pointer stays valid until a closing pass. With false that is
    // the pass after the input, with true the one after the draw. Panel c is marked as well, but
    // adding it again before any pass clears the mark.
    a->Close(false);
    b->Close(true);
    c->Close(false);
    m_gui.AddPanel(c, 0, false);
    Input({{5, 1}});
    auto log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "delete a"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "delete b"), log.end()) << "closed at draw survives the input";
    m_gui.Draw(0.1f);
    log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "draw b"), log.end()) << "drawn once more";
    // The deletion has to be the last entry: the panel must still exist for the whole of its final
    // draw.
    EXPECT_EQ(log.back(), "delete b");
    EXPECT_EQ(m_gui.GetPanels(), (std::vector<CGuiPanel*>{c}));
}

TEST_F(GuiManagerTest, DrawPassesOrderEarlyModalAndOrdinaryPanels)
{
    auto* early = new LogPanel(&m_gui, "early", {0, 0, 10, 10});
    early->SetFlag(CGuiPanel::kEarly, true);
    auto* modal = new LogPanel(&m_gui, "modal", {0, 0, 10, 10});
    auto* plain = new LogPanel(&m_gui, "plain", {0, 0, 10, 10});
    auto* hidden = new LogPanel(&m_gui, "hidden", {0, 0, 10, 10});
    // The panels are added in an order other than the expected one, so the passes and not the list
    // decide.
    m_gui.AddPanel(modal, CGuiManager::kModal, false);
    m_gui.AddPanel(plain, 0, false);
    m_gui.AddPanel(early, 0, false);
    m_gui.AddPanel(hidden, 0, false);
    hidden->SetActive(false);
    m_gui.Draw(0.1f);
    // The early panel comes first. The walk through the list then updates the modal panel without
    // drawing it, draws and updates the plain one and only updates the inactive one. The modal
    // panel is drawn last and updated again there, so it gets two updates in one frame.
    EXPECT_EQ(Take(), (std::vector<std::string>{"draw early", "update early", "update modal", "draw plain",
                                                "update plain", "update hidden", "draw modal", "update modal"}));
}

TEST_F(GuiManagerTest, APanelDeletedWhileHeldIsForgottenByListStackFocusAndPointer)
{
    auto* below = new LogPanel(&m_gui, "below", {0, 0, 640, 480});
    auto* modal = new LogPanel(&m_gui, "modal", {0, 0, 640, 480});
    m_gui.AddPanel(below, 0, false);
    m_gui.AddPanel(modal, CGuiManager::kModal, false);
    Input({{0, 1}});
    ASSERT_EQ(g_GuiMouse.target, modal);
    modal->Capture(nullptr);
    ASSERT_EQ(g_pGuiCaptureOwner, modal);

    // Deleted directly, without Close, so the destructor itself has to clear every reference to
    // the panel. The release and the key sent afterwards would run into any pointer left behind.
    delete modal;
    EXPECT_EQ(g_GuiMouse.target, nullptr);
    EXPECT_EQ(g_pGuiCaptureOwner, nullptr);
    EXPECT_TRUE(m_gui.GetModalStack().empty());
    Take();
    Input({{0, 2}, {5, 1}});
    m_gui.Draw(0.1f);
    const auto log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "below 5"), log.end()) << "keys go to what is left";
    EXPECT_EQ(std::find(log.begin(), log.end(), "modal 5"), log.end());
}

TEST_F(GuiManagerTest, AFocusedControlThatGoesAwayIsNoLongerTheFocus)
{
    auto* panel = new LogPanel(&m_gui, "p", {0, 0, 640, 480});
    m_gui.AddPanel(panel, 0, false);
    {
        // The button dies at the end of this scope while the panel still holds it as its focus.
        CGuiButton button;
        panel->AddControl(&button);
        panel->SetFocusControl(&button, 0);
        panel->HitTest(5, 5);
    }
    EXPECT_EQ(panel->GetFocusControl(), nullptr);
    // Either result will do, a shorter array or a null slot, as long as no pointer to the dead
    // button remains.
    EXPECT_TRUE(panel->GetControls().empty() || panel->GetControls()[0] == nullptr);
    Input({{5, 1}});
}

TEST_F(GuiManagerTest, SoundsOutsideTheListPlayNothingAndWrongOrderingOnlyWarns)
{
    m_gui.PlaySound(127);
    m_gui.PlaySound(-1);
    auto* modal = new LogPanel(&m_gui, "modal", {0, 0, 10, 10});
    auto* plain = new LogPanel(&m_gui, "plain", {0, 0, 10, 10});
    m_gui.AddPanel(plain, 0, false);
    m_gui.AddPanel(modal, CGuiManager::kModal, false);
    m_gui.BringPanelToFront(modal);
    // The end of the list is the front, so bringing a panel forward moves it to the back of the
    // vector.
    EXPECT_EQ(m_gui.GetPanels().back(), modal);
    m_gui.SendPanelToBack(modal);
    EXPECT_EQ(m_gui.GetPanels().front(), plain) << "modal panels keep their order";
    // A panel already on the modal stack is not pushed a second time.
    EXPECT_FALSE(m_gui.PushModalPanel(modal));
    EXPECT_EQ(m_gui.PopModalPanel(), modal);
    EXPECT_EQ(m_gui.FindPanel(modal), 1) << "popped from the stack, still held";
}

} // namespace

namespace
{
// The GUI's own interpolators run with its drawn frames and go with the manager.
TEST_F(GuiManagerTest, TheGuisInterpolatorsRunWithItsFrames)
{
    // This vector is gone before the fixture's manager is destroyed, so freeing the interpolator
    // still running then must not call the callback.
    std::vector<float> values;
    const auto record = [](float value, void* target) { static_cast<std::vector<float>*>(target)->push_back(value); };
    AddRunningInterpolator(m_gui.GetInterpolators(), new CFloatInterpolator(0.0f, 1.0f, 1.0f, record, &values));
    m_gui.Draw(0.5f);
    m_gui.Draw(0.5f);
    // From 0 to 1 in one second, two frames of 0.5 s give 0.5 and 1.0. The end value is delivered
    // before the interpolator is removed.
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(m_gui.GetInterpolators().GetCount(), 0) << "done and deleted";
    // One still running when the manager goes is freed with it.
    AddRunningInterpolator(m_gui.GetInterpolators(), new CFloatInterpolator(0.0f, 1.0f, 9.0f, record, &values));
}

TEST(GuiCursorTest, TheCursorImageFollowsTheDisplaySize)
{
    struct Case
    {
        int32_t width, height, resource;
    };
    // The two largest sizes share resource 2; the three smaller ones have one each.
    const Case cases[] = {{640, 480, 131}, {800, 600, 130}, {1024, 768, 112}, {1152, 864, 2}, {1280, 1024, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ChooseGuiCursorResource(c.width, c.height), c.resource) << c.width << "x" << c.height;
}
} // namespace
