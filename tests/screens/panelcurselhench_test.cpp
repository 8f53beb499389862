// The henchman panel's status words: the effect handlers add a text reference when an effect takes hold
// on the active henchman and take it away when the effect goes.
#include "screens/panelcurselhench.h"

#include "gui/guipanelmanager.h"

#include "gui/guitest_fixture.h"

namespace
{

using namespace guitest;

class CurSelHenchTest : public GuiTest
{
protected:
    CGuiPanelManager m_gui;
};

TEST_F(CurSelHenchTest, RefreshStatusAddsEachTextOnceAndRemovesOnlyWhatIsThere)
{
    CPanelCurSelHench panel(&m_gui);
    panel.RefreshStatus(100, 1);
    panel.RefreshStatus(200, 1);
    panel.RefreshStatus(100, 1);
    EXPECT_EQ(panel.GetStatusList(), (std::vector<int32_t>{100, 200}));
    panel.RefreshStatus(300, 0);
    panel.RefreshStatus(100, 0);
    EXPECT_EQ(panel.GetStatusList(), (std::vector<int32_t>{200}));
    panel.SetStatusList({7, 8});
    EXPECT_EQ(panel.GetStatusList(), (std::vector<int32_t>{7, 8}));
}

} // namespace
