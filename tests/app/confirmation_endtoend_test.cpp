// The confirmation box in the running program: opened on the main menu of the sample data, it answers a
// click on its OK button pushed as SDL events and the A button of a (virtual) game pad, and the screen
// shows its frame, its text and its buttons.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

#include "support/programfixture.h"
#include "support/virtualpad.h"
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Records which button answered.
class Answer : public CGuiHandlerTarget
{
public:
    void OnOk(CGuiControl*, intptr_t value)
    {
        if (value == 0 || value == -1)
            return;
        ++m_nOk;
        g_pAppBase->m_pGuiManager->DeletePanel(kPanelConfirmation);
    }
    int m_nOk = 0;
};

class ConfirmationEndToEnd : public vesktest::ProgramEndToEndTest
{
protected:
    static void SetUpTestSuite()
    {
        ProgramEndToEndTest::SetUpTestSuite();
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    }
    void SetUp() override
    {
        ProgramEndToEndTest::SetUp();
        // These frames keep the clock still.
        m_nFrameMs = 0;
    }
    void TearDown() override
    {
        ProgramEndToEndTest::TearDown();
        m_pad.Unplug();
    }

    // A game pad plugged in before the program starts, its triggers at rest.
    void PlugInPad() { ASSERT_TRUE(m_pad.Plug()) << SDL_GetError(); }

    // The program on its main menu, a few frames in.
    void StartOnMainMenu(std::unique_ptr<CMainLoop>& loop)
    {
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        ASSERT_NE(g_pAppBase->m_pGuiManager->GetPanel(kPanelMainMenu), nullptr);
        loop = std::make_unique<CMainLoop>(clampFps);
        ASSERT_TRUE(loop->Start());
        Frames(*loop, 2);
    }

    CPanelConfirmation* OpenBox(CGuiPanelManager& gui, Answer& answer)
    {
        auto* box = gui.NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
        if (!box)
            return nullptr;
        box->SetSingleButton(1);
        box->SetMessageText("Leave the marsh for now?");
        for (int event : {5, 9, 41})
            box->GetOkButton().SetEventHandler(event, &answer, &Answer::OnOk);
        return box;
    }
    vesktest::PluggedPad m_pad;
};

TEST_F(ConfirmationEndToEnd, AnswersAClickOnOk)
{
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_NE(gui.GetPanel(kPanelMainMenu), nullptr);
    CMainLoop loop(clampFps);
    ASSERT_TRUE(loop.Start());
    Frames(loop, 2);

    Answer answer;
    CPanelConfirmation* box = OpenBox(gui, answer);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gui.FindModal(box), int32_t(gui.GetModalStack().size()) - 1) << "the box is the modal top";
    Frames(loop, 1);

    // The OK button's centre on the 640x480 screen, in window pixels.
    const CGuiRect& panel = box->GetExtent();
    const CGuiRect& ok = box->GetOkButton().GetExtent();
    const int x = (panel.left + ok.left + ok.width / 2) * ScreenWidth / 640;
    const int y = (panel.top + ok.top + ok.height / 2) * ScreenHeight / 480;
    vesktest::PushLeftClick(x, y, [&] { Frames(loop, 1); });
    Frames(loop, 1);
    EXPECT_EQ(answer.m_nOk, 1) << "the click answered OK";
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr);

    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfirmationEndToEnd, AnswersTheAButtonOfAGamePad)
{
    PlugInPad();
    std::unique_ptr<CMainLoop> loop;
    StartOnMainMenu(loop);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;

    Answer answer;
    CPanelConfirmation* box = OpenBox(gui, answer);
    ASSERT_NE(box, nullptr);
    Frames(*loop, 2);
    ASSERT_EQ(box->GetFocusControl(), &box->GetOkButton());

    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_A, 1);
    Frames(*loop, 2);
    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_A, 0);
    Frames(*loop, 2);
    EXPECT_EQ(answer.m_nOk, 1) << "A answered OK once";
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// What the last frame showed, as 0xAARRGGBB rows top first; empty without the OpenGL device.
std::vector<uint32_t> ShownFrame(UINT& width, UINT& height)
{
    std::vector<uint32_t> pixels;
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    IDirect3DSurface9* backBuffer = nullptr;
    if (!device || device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer) != D3D_OK || !backBuffer)
        return pixels;
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    backBuffer->Release();
    IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) != D3D_OK ||
        !copy)
        return pixels;
    D3DLOCKED_RECT locked{};
    if (device->GetFrontBufferData(0, copy) == D3D_OK && copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
    {
        width = desc.Width;
        height = desc.Height;
        pixels.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        width * 4);
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

bool Near(uint32_t pixel, int r, int g, int b)
{
    auto close = [](int a, int e) { return a - e <= 6 && e - a <= 6; };
    return close(int((pixel >> 16) & 0xFF), r) && close(int((pixel >> 8) & 0xFF), g) && close(int(pixel & 0xFF), b);
}

TEST_F(ConfirmationEndToEnd, TheScreenShowsTheFrameTheTextAndTheButtons)
{
    if (m_recording)
        GTEST_SKIP() << "no OpenGL device here to read the screen from";
    std::unique_ptr<CMainLoop> loop;
    StartOnMainMenu(loop);
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* box = gui.NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    box->SetMessageText("Leave the marsh for now?");
    Frames(*loop, 3);

    UINT width = 0, height = 0;
    const std::vector<uint32_t> pixels = ShownFrame(width, height);
    ASSERT_FALSE(pixels.empty());
    // Virtual 640x480 units to a pixel of the frame.
    auto at = [&](int x, int y)
    { return pixels[size_t(y * int(height) / 480) * width + size_t(x * int(width) / 640)]; };
    const CGuiRect& panel = box->GetExtent();
    const CGuiRect& label = box->GetMessageLabel().GetExtent();
    const CGuiRect& ok = box->GetOkButton().GetExtent();
    const CGuiRect& cancel = box->GetCancelButton().GetExtent();

    // The frame: the box's own colour (0.08, 0.09, 0.16) just inside its corners, whatever was drawn last in
    // the frame before (the focused Cancel button's hilight), and something else just outside them.
    const uint32_t inside1 = at(panel.left + 2, panel.top + 2);
    const uint32_t inside2 = at(panel.left + panel.width - 3, panel.top + panel.height - 3);
    EXPECT_TRUE(Near(inside1, 20, 23, 41)) << std::hex << inside1;
    EXPECT_EQ(inside1, inside2) << "one colour across the box";
    EXPECT_NE(at(panel.left - 4, panel.top - 4), inside1);
    EXPECT_NE(at(panel.left + panel.width + 3, panel.top + panel.height + 3), inside1);

    // The buttons: Cancel has the focus and shows its hilight colour, OK its plain colour (left of its text).
    auto inside = [&](const CGuiRect& r, int dx) { return at(panel.left + r.left + dx, panel.top + r.top + r.height / 2); };
    EXPECT_TRUE(Near(inside(cancel, 4), 140, 166, 230)) << std::hex << inside(cancel, 4);
    EXPECT_TRUE(Near(inside(ok, 4), 64, 77, 115)) << std::hex << inside(ok, 4);

    // The text: light glyph pixels inside the message label, none of them in the box's colour.
    int light = 0;
    for (int y = label.top; y < label.top + label.height; ++y)
        for (int x = label.left; x < label.left + label.width; ++x)
        {
            const uint32_t p = at(panel.left + x, panel.top + y);
            if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150)
                ++light;
        }
    EXPECT_GT(light, 40) << "the message is drawn";
}

} // namespace
