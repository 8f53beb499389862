// The panel factory: makers registered by type, the plain panel of a type without one, and the wiring faults
// it refuses (a type claimed twice, a type outside the table).
#include "gui/panelfactory.h"

#include "frontend/frontendpanels.h"
#include "gui/guipanel.h"
#include "screens/ingamepanels.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace
{

class FirstPanel : public CGuiPanel
{
public:
    explicit FirstPanel(int openArgument) : CGuiPanel(kPanelOptions, openArgument) {}
};

class SecondPanel : public CGuiPanel
{
public:
    explicit SecondPanel(int openArgument) : CGuiPanel(kPanelOptions, openArgument) {}
};

TEST(PanelFactoryTest, BuildsTheRegisteredClassAPlainPanelWithoutOneAndNothingOutsideTheTable)
{
    vesktest::BoxCapture boxes;
    CPanelFactory factory;
    ASSERT_TRUE(factory.RegisterMaker(kPanelOptions, MakePanel<FirstPanel>));
    EXPECT_TRUE(factory.HasMaker(kPanelOptions));

    std::unique_ptr<CGuiPanel> made(factory.CreatePanel(kPanelOptions, 3));
    ASSERT_NE(dynamic_cast<FirstPanel*>(made.get()), nullptr);
    EXPECT_EQ(made->GetOpenArgument(), 3);

    for (int type : {static_cast<int>(kPanelTypeFirst), static_cast<int>(kPanelSave), kPanelTypeLast - 1})
    {
        EXPECT_FALSE(factory.HasMaker(type)) << type;
        std::unique_ptr<CGuiPanel> plain(factory.CreatePanel(type, 1));
        ASSERT_NE(plain, nullptr) << type;
        EXPECT_EQ(typeid(*plain), typeid(CGuiPanel)) << type;
        EXPECT_EQ(plain->GetType(), type);
        EXPECT_EQ(plain->GetOpenArgument(), 1);
    }
    for (int type : {0, -1, static_cast<int>(kPanelTypeNone), 110})
    {
        EXPECT_FALSE(factory.HasMaker(type)) << type;
        EXPECT_EQ(factory.CreatePanel(type, 0), nullptr) << type;
    }
    EXPECT_EQ(boxes.AssertCount(), 0);
}

TEST(PanelFactoryTest, ATypeClaimedTwiceOrOutsideTheTableAssertsAndKeepsTheFirstMaker)
{
    vesktest::BoxCapture boxes;
    CPanelFactory factory;
    ASSERT_TRUE(factory.RegisterMaker(kPanelOptions, MakePanel<FirstPanel>));
    EXPECT_FALSE(factory.RegisterMaker(kPanelOptions, MakePanel<SecondPanel>));
    EXPECT_EQ(boxes.AssertCount(), 1);
    std::unique_ptr<CGuiPanel> made(factory.CreatePanel(kPanelOptions, 0));
    EXPECT_NE(dynamic_cast<FirstPanel*>(made.get()), nullptr);

    boxes.Clear();
    EXPECT_FALSE(factory.RegisterMaker(0, MakePanel<SecondPanel>));
    EXPECT_FALSE(factory.RegisterMaker(kPanelTypeNone, MakePanel<SecondPanel>));
    EXPECT_FALSE(factory.RegisterMaker(kPanelSave, nullptr));
    EXPECT_EQ(boxes.AssertCount(), 3);
    EXPECT_FALSE(factory.HasMaker(kPanelSave));
}

TEST(PanelFactoryTest, TheGuiFrontEndAndInGameScreensClaimDistinctTypes)
{
    vesktest::BoxCapture boxes;
    CPanelFactory factory;
    RegisterGuiPanels(factory);
    RegisterFrontEndPanels(factory);
    RegisterInGamePanels(factory);
    EXPECT_EQ(boxes.AssertCount(), 0);
    for (int type : {kPanelConfirmation, kPanelStatic, kPanelMainMenu, kPanelLoadingScreen, kPanelInGameTabs,
                     kPanelPlayerStatus})
        EXPECT_TRUE(factory.HasMaker(type)) << type;
}

} // namespace
