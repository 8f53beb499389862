// The video options panel over a recording adapter: the anti-aliasing row and the vendor that hides it,
// resolution steps that wrap and keep to the aspect class, Widescreen that re-chooses the resolution or
// stays grey, and Accept and Cancel that apply, save or ask only for a real change.
#include "frontend/panelcustomvideo.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/d3drender.h"
#include "render/rendersystem.h"

#include "frontendtest_fixture.h"

#include <memory>

namespace
{
using namespace frontendtest;

// Start has to run before Open in each test, because the panel's rows and resolutions depend on
// the adapter, the modes and the settings that the render system was started with.
class CustomVideoTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        PutLayout("kyv_opt_video",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      // The lists share one top and height, so an option's name and its value
                      // stand side by side. Both arrows are given position 0, 0 because the panel
                      // itself moves them to the ends of the selected value row.
                      guitest::WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      guitest::AddControl(gff, list, "ListOptions", 0, {60, 92, 250, 220});
                      guitest::AddControl(gff, list, "ListValues", 1, {330, 92, 250, 220});
                      guitest::AddControl(gff, list, "LabelArrowLeft", 2, {0, 0, 16, 22});
                      guitest::AddControl(gff, list, "LabelArrowRight", 3, {0, 0, 16, 22});
                  });
    }
    void TearDown() override
    {
        // The render system is shut down while the recording adapter still exists; m_d3d is
        // released only further down. The state and the screen size are globals that would
        // otherwise carry over into the next test, for example the 1024 x 768 of the wrapping
        // test.
        g_pRenderSystem->Shutdown();
        D3DRender::g_State = D3DRender::State{};
        SetScreenGlobals(640, 480);
        m_d3d.reset();
        FrontEndTest::TearDown();
    }
    // Starts the render system on the recording adapter with these modes (32-bit, both rates given).
    void Start(std::initializer_list<std::pair<UINT, UINT>> sizes, uint32_t vendor = 0x10DE, int width = 640,
               int height = 480, int allowAti = 0)
    {
        // Resetting first destroys the old recorder before the new one is built. The assignment
        // alone would construct the second one while the first was still alive.
        m_d3d.reset();
        m_d3d = std::make_unique<ScopedRecordingDirect3D>();
        RecordingAdapter& adapter = (*m_d3d)->Adapter(0);
        adapter.identifier.VendorId = vendor;
        // The recorder's own modes are dropped, so the resolutions a test steps through are just
        // the ones it lists, in the order it lists them.
        adapter.modes.clear();
        for (const auto& size : sizes)
            adapter.modes.push_back({size.first, size.second, 60, D3DFMT_X8R8G8B8});
        // The settings must be written before Init, which starts from them. A test that leaves out
        // the size therefore begins at 640 x 480.
        SettingsSerializer::WriteInt("Render", "ScrW", width);
        SettingsSerializer::WriteInt("Render", "ScrH", height);
        SettingsSerializer::WriteInt("Render", "AllowAtiFSAA", allowAti);
        // A failed assertion here leaves only Start, not the test that called it.
        ASSERT_EQ(g_pRenderSystem->Init(nullptr), 0);
    }
    CPanelCustomVideo* Open() { return Gui().NewPanelAs<CPanelCustomVideo>(kPanelCustomVideo); }
    // Takes a row on screen, not an option number. The two differ once the anti-aliasing row is
    // missing, which is what the first test looks for.
    static int32_t NameAt(CPanelCustomVideo* panel, int32_t row)
    {
        return panel->m_ListOptions.GetItem(row)->AsButton()->GetText().GetProps().m_nStrRef;
    }
    // Takes an option number and lets ValueRow find its row, so it works whether or not a row is
    // hidden.
    static std::string ValueText(CPanelCustomVideo* panel, int32_t option)
    {
        return panel->ValueRow(option)->GetText().GetProps().m_sText.CStr();
    }

    std::unique_ptr<ScopedRecordingDirect3D> m_d3d;
};

TEST_F(CustomVideoTest, AnAtiAdapterHasNoAntiAliasingRowUnlessAllowed)
{
    // The expected row count follows from the vendor and the AllowAtiFSAA setting together: vendor
    // 0x1002 loses one row of nine, and the setting gives it back.
    struct Case
    {
        uint32_t vendor;
        int allow;
        int32_t rows;
    };
    for (const Case& c : {Case{0x10DE, 0, 9}, Case{0x1002, 0, 8}, Case{0x1002, 1, 9}})
    {
        // The sum tells the three cases apart in a failure message: 4318, 4098 and 4099.
        SCOPED_TRACE(c.vendor + c.allow);
        Start({{640, 480}, {800, 600}}, c.vendor, 640, 480, c.allow);
        CPanelCustomVideo* panel = Open();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetRowCount(), c.rows);
        // Row 4 shows option 4 when there are nine rows. With eight rows option 4 is gone, and the
        // same row shows option 5.
        EXPECT_EQ(NameAt(panel, 4), CPanelCustomVideo::OptionNameStrRef(c.rows == 9 ? 4 : 5))
            << "the rows after it move up";
        // The panel goes before the render system does, and a frame runs in between, so the next
        // round can start another adapter and open a fresh panel.
        Gui().DeletePanel(kPanelCustomVideo);
        RunFrames(0.1f);
        g_pRenderSystem->Shutdown();
    }
}

TEST_F(CustomVideoTest, ResolutionStepsWrapAndKeepToTheAspectClass)
{
    // The one wide mode is placed between standard ones, so a step that ignored the aspect class
    // would land on it. The standard cycle is 640, 800, 1024.
    Start({{640, 480}, {800, 600}, {1280, 720}, {1024, 768}}, 0x10DE, 1024, 768);
    CPanelCustomVideo* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Widescreen can be toggled because the list holds both a standard and a wide mode.
    EXPECT_EQ(panel->GetCanToggleWidescreen(), 1);
    EXPECT_EQ(ValueText(panel, CPanelCustomVideo::kOptionResolution), "1024 x 768");

    // OnLeft and OnRight act on the selected row, so the row must be chosen first. RowOfOption
    // turns the option into its present row.
    panel->SelectRow(panel->RowOfOption(CPanelCustomVideo::kOptionResolution));
    panel->OnRight(nullptr, 1);
    EXPECT_EQ(panel->GetSettings().m_nWidth, 640)
        << "Right on the last standard mode wraps, past the wide one";
    // Left from the first standard mode wraps back to 1024, and the next Left gives 800 without
    // stopping at 1280.
    panel->OnLeft(nullptr, -1);
    EXPECT_EQ(panel->GetSettings().m_nWidth, 1024);
    panel->OnLeft(nullptr, -1);
    EXPECT_EQ(panel->GetSettings().m_nWidth, 800);
    // A click on the value row's right end acts as Right; the arrows stand at the row's ends.
    CGuiButton* row = panel->ValueRow(CPanelCustomVideo::kOptionResolution);
    const CGuiRect list = panel->m_ListValues.GetExtent();
    const CGuiRect item = row->GetExtent();
    ASSERT_TRUE(panel->m_LabelArrowRight.IsVisible());
    // The arrow's right edge meets the row's right edge. The row's extent is relative to the list,
    // so the list's left is added to compare the two in panel coordinates.
    EXPECT_EQ(panel->m_LabelArrowRight.GetExtent().left + panel->m_LabelArrowRight.GetExtent().width,
              list.left + item.left + item.width);
    // The mouse is in screen coordinates, so the panel's own position is added as well.
    // Subtracting 1 puts the pointer on the last pixel inside the row, since left + width is
    // already outside it.
    g_GuiMouse.x = panel->GetExtent().left + list.left + item.left + item.width - 1;
    g_GuiMouse.y = panel->GetExtent().top + list.top + item.top + 1;
    panel->OnValueClick(row, GuiMouseValue());
    // The click steps from 800 to 1024, the same as Right would.
    EXPECT_EQ(panel->GetSettings().m_nWidth, 1024);

    panel->SelectRow(panel->RowOfOption(CPanelCustomVideo::kOptionWidescreen));
    panel->OnRight(nullptr, 1);
    EXPECT_EQ(panel->GetSettings().m_bWidescreen, 1);
    EXPECT_EQ(panel->GetSettings().m_nWidth, 1280) << "Widescreen chooses a wide mode at once";
    // 1280 x 720 is the only wide mode in the list, so the outcome does not depend on how the
    // panel picks among several.
    EXPECT_EQ(panel->GetSettings().m_nHeight, 720);
    EXPECT_EQ(panel->ValueRow(CPanelCustomVideo::kOptionWidescreen)->GetText().GetProps().m_nStrRef,
              CPanelCustomVideo::kWideOnStrRef);
}

TEST_F(CustomVideoTest, WithOneAspectClassWidescreenIsGreyAndFixed)
{
    // Both modes are 4:3, so there is no wide mode that Widescreen could switch to.
    Start({{640, 480}, {800, 600}});
    CPanelCustomVideo* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetCanToggleWidescreen(), 0);
    // A colour of 0.5 is the grey of a row that can't be changed. The row stays in the list and
    // can still be selected, but Right leaves its value at 0.
    EXPECT_FLOAT_EQ(panel->ValueRow(CPanelCustomVideo::kOptionWidescreen)->GetText().GetProps().m_Colour.r,
                    0.5f);
    panel->SelectRow(panel->RowOfOption(CPanelCustomVideo::kOptionWidescreen));
    panel->OnRight(nullptr, 1);
    EXPECT_EQ(panel->GetSettings().m_bWidescreen, 0);
}

TEST_F(CustomVideoTest, AcceptAndCancelActOnlyOnAChange)
{
    Start({{640, 480}, {800, 600}});
    CPanelCustomVideo* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The panel is looked up only after a frame, since closing from its own handler takes effect
    // by then.
    panel->OnCancel(&panel->m_ButtonCancel, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomVideo), nullptr) << "no change: no question";
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);

    panel = Open();
    panel->SelectRow(panel->RowOfOption(CPanelCustomVideo::kOptionBloom));
    // Bloom starts at 1, so Left makes a real change in the panel's copy of the settings, and
    // Cancel now has something to ask about.
    panel->OnLeft(nullptr, -1);
    panel->OnCancel(&panel->m_ButtonCancel, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelCustomVideo::kDiscardStrRef);
    // Event 5 with value 1 is a press on OK, which here means yes, discard.
    box->GetOkButton().HandleInputEvent(5, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomVideo), nullptr);
    // The change lived only in the panel's copy, so the render system still has its old value.
    EXPECT_EQ(g_pRenderSystem->GetSettings().m_bBloomLighting, 1) << "discarded";

    panel = Open();
    panel->SelectRow(panel->RowOfOption(CPanelCustomVideo::kOptionResolution));
    // Right moves from 640 to 800. Accept then closes the panel without an answer from the player,
    // unlike a Cancel with changes.
    panel->OnRight(nullptr, 1);
    panel->OnAccept(&panel->m_ButtonAccept, 1);
    RunFrames(0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomVideo), nullptr);
    EXPECT_EQ(g_pRenderSystem->GetSettings().m_nWidth, 800);
    // The width is checked in the running settings and in the stored ones. The default of 0 makes
    // a key that was not written fail the comparison.
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "ScrW", 0, true), 800);
}

} // namespace
