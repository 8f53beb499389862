// The small HUD panels: the start-up backdrop's round of pictures, the current target's name (shown, faded,
// flashed, unchanged for the same object), the floating text box's size beside the style selector, and the
// area transition banner.
#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "gui/panelareatransition.h"
#include "gui/panelcurselobj.h"
#include "gui/panelfloatingtext.h"
#include "gui/panelstatic.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"

#include "guitest_fixture.h"

#include <set>
#include <string>

namespace bannerpaneltest
{
using namespace guitest;

// An object with a name the test sets.
class NamedThing : public CGameObject
{
public:
    int CreateBlueprint() override { return 1; }
    CQorString GetFullName() const override { return m_sName; }
    CQorString m_sName;
};

// A style selector whose content is the right strip of its panel.
class SelectorPanel : public CGuiPanel
{
public:
    using CGuiPanel::CGuiPanel;
    CGuiRect GetContentRect() const override { return {90, 0, 10, m_Extent.height}; }
};

class BannerPanelsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        m_gui = std::make_unique<CGuiPanelManager>();
    }
    void TearDown() override
    {
        m_gui.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<CGuiPanelManager> m_gui;
};

TEST_F(BannerPanelsTest, TheBackdropShowsEveryPictureOnceBeforeAnyRepeats)
{
    PutLabels("staticpanel", {0, 0, 640, 480}, {});
    auto* backdrop = m_gui->NewPanelAs<CPanelStatic>(kPanelStatic);
    ASSERT_NE(backdrop, nullptr);
    for (int round = 0; round < 3; ++round)
    {
        std::set<std::string> shown;
        for (int32_t i = 0; i < CPanelStatic::kPictureCount; ++i)
        {
            backdrop->ShowRandomBackground();
            shown.insert(backdrop->GetBackgroundImage().CStr());
        }
        EXPECT_EQ(shown.size(), size_t(CPanelStatic::kPictureCount)) << "round " << round;
    }
}

TEST_F(BannerPanelsTest, TheTargetNameShowsFadesAndIgnoresTheSameObjectAgain)
{
    PutLabels("kyv_curselobj", {220, 16, 200, 24}, {{"LabelCurSelObj", {0, 0, 200, 24}}});
    m_gui->CreateCurSelObjPanel();
    CPanelCurSelObj* target = m_gui->GetCurSelObjPanel();
    ASSERT_NE(target, nullptr);
    EXPECT_FLOAT_EQ(target->GetAlpha(), 0.0f);

    NamedThing wolf;
    wolf.SetObjectId(0x100);
    wolf.m_sName = "Marsh wolf";
    target->SetObject(&wolf);
    EXPECT_EQ(std::string(target->GetLabel().GetText().GetProps().m_sText.CStr()), "Marsh wolf");
    EXPECT_FLOAT_EQ(target->GetAlpha(), 1.0f);
    EXPECT_FALSE(target->IsHidden());
    EXPECT_EQ(target->GetExtent().top + target->GetExtent().height, 40) << "the bottom edge stays";
    EXPECT_EQ(target->GetExtent().height, 16) << "one line of the name";

    // The same object again changes nothing, even under a new name.
    wolf.m_sName = "Old wolf";
    target->SetObject(&wolf);
    EXPECT_EQ(std::string(target->GetLabel().GetText().GetProps().m_sText.CStr()), "Marsh wolf");

    // A flash holds the name bright, then settles after five seconds.
    target->GetLabel().GetScheduler().Purge(CGuiEventScheduler::kAlphas, 1e9f);
    target->Flash();
    ASSERT_FALSE(target->GetLabel().GetScheduler().GetAlphaKeys().empty());
    EXPECT_GE(target->GetLabel().GetScheduler().GetAlphaKeys().front().time, 5.0f);

    // No object: the name fades out and the panel hides; a flash then does nothing.
    target->SetObject(nullptr);
    EXPECT_TRUE(target->IsHidden());
    EXPECT_FLOAT_EQ(target->GetAlpha(), 0.0f);
    EXPECT_EQ(target->GetObjectId(), 0xFFFFFFFFu);
    target->GetLabel().GetScheduler().Purge(CGuiEventScheduler::kAlphas, 1e9f);
    target->Flash();
    EXPECT_TRUE(target->GetLabel().GetScheduler().GetAlphaKeys().empty());
}

TEST_F(BannerPanelsTest, TheFloatingTextGrowsUpFromItsBottomAndMakesRoomForTheStyleSelector)
{
    PutLabels("floatingtext", {60, 360, 520, 80},
              {{"LabelFloatingText", {0, 0, 520, 56}}, {"LabelClose", {0, 56, 240, 24}}});
    auto* box = m_gui->NewPanelAs<CPanelFloatingText>(kPanelFloatingText);
    ASSERT_NE(box, nullptr);
    CQorLocString line;
    line.m_sText = "Keep to the boards.";
    box->ShowText(0x200, line, 0x300, 0, 1);
    EXPECT_EQ(std::string(box->GetText().CStr()), "Keep to the boards.") << "no such object: no name";
    EXPECT_FLOAT_EQ(box->GetAlpha(), 0.8f);
    const CGuiRect wide = box->GetExtent();
    EXPECT_EQ(wide.left, 60);
    EXPECT_EQ(wide.width, 520);
    EXPECT_EQ(wide.top + wide.height, 440) << "the bottom edge stays";
    EXPECT_EQ(wide.height, 16 + 10);

    // The active style selector: the box starts 5 right of its content and keeps its right edge.
    auto* selector = new SelectorPanel(m_gui.get());
    selector->SetExtent({10, 300, 100, 120});
    m_gui->AddPanel(selector, 0, true);
    m_gui->SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
    line.m_sText = "A much longer line that needs two lines once the box is narrower than before.";
    box->ShowText(0x200, line, 0x300, 0, 1);
    const CGuiRect narrow = box->GetExtent();
    EXPECT_EQ(narrow.left, 10 + 90 + 10 + 5) << "5 right of the content's right edge";
    EXPECT_EQ(narrow.left + narrow.width, 580);
    EXPECT_EQ(narrow.top + narrow.height, 440);
    EXPECT_EQ(narrow.height, 32 + 10);
    EXPECT_EQ(box->GetCloseLabel().GetExtent().top, narrow.height - 24) << "the close label sits at the bottom";

    // An inactive box drops the text.
    box->SetActive(false);
    box->ShowText(0x200, line, 0x300, 0, 1);
    EXPECT_TRUE(box->GetText().IsEmpty());
    EXPECT_EQ(box->GetSpeakerId(), 0x200u);
}

TEST_F(BannerPanelsTest, TheAreaBannerShowsATalkTableTextOrItsOwn)
{
    PutLabels("areatrans", {120, 400, 400, 30}, {{"LabelAreaTrans", {0, 0, 400, 30}}});
    m_talk.m_texts[777] = "To the ferry";
    auto* banner = m_gui->NewPanelAs<CPanelAreaTransition>(kPanelAreaTransition);
    ASSERT_NE(banner, nullptr);
    CQorLocString text;
    text.m_nStrRef = 777;
    banner->SetText(text);
    EXPECT_EQ(std::string(banner->GetLabel().GetText().GetProps().m_sText.CStr()), "To the ferry");
    text = CQorLocString();
    text.m_sText = "Fenhold";
    banner->SetText(text);
    EXPECT_EQ(std::string(banner->GetLabel().GetText().GetProps().m_sText.CStr()), "Fenhold");
}

} // namespace bannerpaneltest
