// The character record as the player sees it in a running game: the real program on the sample data,
// headless on the GL device, opens the in-game tabs on the record, and a screenshot shows the player's room
// inside the record's model frame and nowhere beside it.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panelmodelview.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "platform/win32/system.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

namespace
{
using vesktest::Describe;
using vesktest::Near;
using vesktest::Picture;
using vesktest::Rgb;

class CharRecordPictureEndToEnd : public vesktest::ProgramPictureTest
{
};

TEST_F(CharRecordPictureEndToEnd, TheRecordShowsThePlayersRoomInsideItsModelFrameOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    g_pAppBase->m_bOpenInGameTabs = 1;
    for (int i = 0; i < 60; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(50));
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_NE(gui.GetPanel(kPanelCharRecord), nullptr);
    auto* view = gui.GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetModel(), nullptr) << "the room and the model are in place";
    Picture picture;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, picture, "Screen0001.bmp"));

    const int w = ScreenWidth, h = ScreenHeight;
    auto at = [&](int x, int y) { return picture.At(unsigned(x * w / 640), unsigned(y * h / 480)); };
    // The sample hall's pieces in their vertex colours (the alignment rooms use the hall too).
    const Rgb hall[] = {{0xB4, 0xAA, 0x96}, {0x8C, 0x82, 0x6E}, {0x6E, 0x66, 0x5A}, {0x5A, 0x4A, 0x3C}};
    auto isHall = [&](const Rgb& c)
    {
        for (const Rgb& piece : hall)
            if (Near(c, piece))
                return true;
        return false;
    };

    // Inside the frame most of a grid of points shows the room (the model covers some of the middle).
    const CGuiRect frame = view->GetExtent();
    int inside = 0, room = 0;
    for (int y = frame.top + 10; y < frame.top + frame.height - 10; y += 20)
        for (int x = frame.left + 10; x < frame.left + frame.width - 10; x += 20)
        {
            ++inside;
            room += isHall(at(x, y)) ? 1 : 0;
        }
    EXPECT_GT(room * 2, inside) << room << " of " << inside << " points show the room; centre "
                                << Describe(at(frame.left + frame.width / 2, frame.top + frame.height / 2));

    // The strip between the frame and the record's labels shows no part of it.
    for (int y = frame.top + 10; y < frame.top + frame.height - 10; y += 20)
    {
        const int x = frame.left + frame.width + 12;
        EXPECT_FALSE(isHall(at(x, y))) << "beside the frame at " << x << "," << y << ": " << Describe(at(x, y));
    }
}

} // namespace
