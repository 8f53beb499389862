// The button prompt (panel 93) the current-target panel keeps above itself: the "use" prompt over a
// placeable target, placed on the target panel's top edge; gone with the target; a prompt the conversation
// bars opened is left alone; a prompt still fading keeps its text.
#include "app/gamepanels.h"
#include "app/gameservices.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "objects/gameobject_fixture.h"
#include "screens/panelcutskip.h"
#include "world/artplaceable.h"

#include <gtest/gtest.h>

namespace
{

class TargetPromptTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        Gui().CreateCurSelObjPanel();
        Target().SetExtent({200, 400, 240, 40});
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 1, 0));
        m_pDoor = Campaign()->GetSlotObject(kObjectTypePlaceable, 0)->AsPlaceable();
        ASSERT_NE(m_pDoor, nullptr);
    }
    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }
    CPanelCurSelObj& Target() { return *Gui().GetCurSelObjPanel(); }
    CPanelCutSkip* Prompt() { return Gui().GetPanelAs<CPanelCutSkip>(kPanelCutSkip); }

    CArtPlaceable* m_pDoor = nullptr;
};

TEST_F(TargetPromptTest, APlaceableTargetShowsTheUsePromptOnTheTargetPanelsTopEdge)
{
    Target().SetObject(m_pDoor);
    Target().Update(0.05f);
    CPanelCutSkip* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetTextLabel().GetText().GetProps().m_nStrRef, 113596);
    const CGuiRect& r = prompt->GetExtent();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top + r.height, 400);

    // While the prompt fades its text stays.
    prompt->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 0.0f, 0);
    prompt->SetPromptStrRef(34145);
    Target().Update(0.05f);
    EXPECT_EQ(prompt->GetTextLabel().GetText().GetProps().m_nStrRef, 34145);

    Target().SetObject(nullptr);
    Target().Update(0.05f);
    EXPECT_EQ(Prompt(), nullptr) << "no target, no prompt";
}

TEST_F(TargetPromptTest, APromptOthersOpenedIsLeftAloneWithoutATarget)
{
    Gui().NewPanel(kPanelCutSkip);
    Target().Update(0.05f);
    EXPECT_NE(Prompt(), nullptr);
}

} // namespace
