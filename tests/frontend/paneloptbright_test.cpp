// The brightness option page: the slider curve and what Accept stores, the pace of the step inputs, the
// discard question, and the sample pictures that cross-fade in turn.
#include "combat/rules.h"
#include "frontend/paneloptbright.h"
#include "frontend/paneloptions.h"
#include "scene/verdaninterface.h"

#include "optiontest_fixture.h"

namespace
{
using namespace optiontest;

// Brightness and g_pRules are global and outlive a test, so each test starts at brightness 1.0 and
// both are put back afterwards. Tests that need sample pictures call PutPictures before Open; the
// others run with the rules the base fixture left in place.
class BrightnessPageTest : public OptionPageTest
{
protected:
    void SetUp() override
    {
        OptionPageTest::SetUp();
        m_pPreviousRules = g_pRules;
        SetBrightness(1.0f);
    }
    void TearDown() override
    {
        // The panels go first, while the rules they were opened with still exist. The global
        // pointer is then put back before the test's own rules are destroyed, so it never points
        // at a dead object.
        Gui().DestroyPanels();
        g_pRules = m_pPreviousRules;
        // Null in the tests that never called PutPictures.
        if (m_pRules)
            m_pRules->Shutdown();
        m_pRules.reset();
        SetBrightness(1.0f);
        OptionPageTest::TearDown();
    }

    // Rules table 147 with the pictures "pic0".."pic<n-1>".
    void PutPictures(int count)
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // The master table names a table by row number, so every row before kPictureTable needs a
        // filler entry to bring "brightpics" to the right index.
        for (int i = 0; i <= CPanelOptBright::kPictureTable; ++i)
            master.Row({i == CPanelOptBright::kPictureTable ? "brightpics" : "none", "0", "****", "****"});
        PutTable("2DAs", master);
        vesktest::TwoDATable pictures;
        pictures.columns = {"Label", "Picture"};
        for (int i = 0; i < count; ++i)
            pictures.Row({"p", "pic" + std::to_string(i)});
        PutTable("brightpics", pictures);
        // Both tables are put in place before Initialize, so they can be found when the rules
        // load.
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize();
        g_pRules = m_pRules.get();
    }
    CPanelOptBright* Open() { return Gui().NewPanelAs<CPanelOptBright>(CPanelOptions::kPanelBrightness); }
    static std::string Picture(CPanelOptBright* page, int image)
    {
        return page->m_aScreens[image].GetBorder().GetProps().m_Fill.CStr();
    }

    CRules* m_pPreviousRules = nullptr;
    std::unique_ptr<CRules> m_pRules;
};

TEST_F(BrightnessPageTest, AcceptStoresTheSliderPositionOfTheBrightnessAndReturnsToTheVideoOptions)
{
    // The curve runs downwards: a higher position means a lower brightness, with 1.0 in the middle
    // of the slider.
    EXPECT_FLOAT_EQ(CPanelOptBright::BrightnessOfPosition(100), 0.1f);
    EXPECT_FLOAT_EQ(CPanelOptBright::BrightnessOfPosition(50), 1.0f);
    EXPECT_FLOAT_EQ(CPanelOptBright::BrightnessOfPosition(0), 3.0f);
    PutPictures(3);
    // These go the opposite way, from brightness to position; 2.0 lies halfway between 1.0 at 50
    // and 3.0 at 0, which gives 25. Keep that case last, since the check after the loop expects it
    // to be the stored one.
    const std::pair<float, int> cases[] = {{1.0f, 50}, {3.0f, 0}, {0.1f, 100}, {2.0f, 25}};
    for (const auto& [brightness, position] : cases)
    {
        CPanelOptBright* page = Open();
        ASSERT_NE(page, nullptr);
        // Set behind the slider's back after opening, so the stored position must come from the
        // current brightness and not from where the slider stands.
        SetBrightness(brightness);
        // Accept acts on its press and on its release: the second finds the page closed.
        page->m_ButtonAccept.HandleInputEvent(5, 1);
        page->m_ButtonAccept.HandleInputEvent(5, 2);
        EXPECT_EQ(m_boxes.AssertCount(), 0);
        Gui().Draw(0.0f);
        EXPECT_EQ(SettingsSerializer::ReadInt("Render", "Brightness", -1, true), position) << brightness;
        EXPECT_FLOAT_EQ(m_options.GetOptionSettings().fBrightness, brightness);
        EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelBrightness), nullptr);
        EXPECT_NE(Gui().GetPanel(CPanelOptions::kPanelVideo), nullptr);
        EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);
        // The video page is removed so that the next pass cannot find this one's and pass by
        // mistake.
        Gui().DeletePanel(CPanelOptions::kPanelVideo);
        Gui().Draw(0.0f);
    }
    // The page opens with the slider where the stored brightness puts it.
    CPanelOptBright* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 25);
}

TEST_F(BrightnessPageTest, TheSliderMovesOnEveryFifthStepInputAndAKeyPressCountsOnce)
{
    CPanelOptBright* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_SliderBright.GetValue(), 50);
    // Four inputs only count up; the fifth moves the slider one step, from 50 to 51, and the count
    // starts again.
    for (int i = 0; i < 4; ++i)
        page->m_ArrowRight.HandleInputEvent(0, 1);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 50);
    page->m_ArrowRight.HandleInputEvent(0, 1);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 51);
    EXPECT_FLOAT_EQ(GetBrightness(), CPanelOptBright::BrightnessOfPosition(51));

    // The keyboard's left reaches the page with the list in focus.
    ASSERT_EQ(page->GetFocusControl(), &page->m_ListBoxLabels);
    for (int i = 0; i < 4; ++i)
        page->HandleInputEvent(18, -1);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 51);
    // The fifth left input after that move, so it steps back to 50. It carries state -3 instead of
    // -1 and still counts towards the same five.
    page->HandleInputEvent(18, -3);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 50);

    page->m_ButtonDefault.HandleInputEvent(5, 1);
    EXPECT_EQ(page->m_SliderBright.GetValue(), 50);
    EXPECT_FLOAT_EQ(GetBrightness(), 1.0f);
}

TEST_F(BrightnessPageTest, CancelAfterAChangeAsksAndYesPutsTheStoredBrightnessBack)
{
    CPanelOptBright* page = Open();
    ASSERT_NE(page, nullptr);
    // The slider is not touched: a brightness that differs from the stored one is enough to make
    // Cancel ask.
    SetBrightness(2.0f);
    page->m_ButtonCancel.HandleInputEvent(5, 1);
    EXPECT_EQ(BoxMessage(), CPanelOptions::kDiscardStrRef);
    Box()->GetOkButton().HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_FLOAT_EQ(GetBrightness(), 1.0f);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelBrightness), nullptr);
    // -1 is the fallback for a missing entry, so reading it back shows that no position was
    // written.
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "Brightness", -1, true), -1) << "nothing stored";
}

TEST_F(BrightnessPageTest, TheThreeImagesShowTheNextPicturesInTurn)
{
    // Four pictures for three images leave one waiting, so a change of picture can be seen.
    PutPictures(4);
    CPanelOptBright* page = Open();
    ASSERT_NE(page, nullptr);
    // Gives the number after "pic", or -1 for an image without a picture, where std::stoi would
    // throw on the empty text.
    auto index = [](const std::string& name) { return name.size() > 3 ? std::stoi(name.substr(3)) : -1; };
    // The starting picture is read from the page, not assumed, and the rest is counted from it
    // modulo 4. Starting at 2, the images show 2, 3 and 0, and picture 1 is next.
    const int first = index(Picture(page, 0));
    ASSERT_GE(first, 0);
    EXPECT_EQ(index(Picture(page, 1)), (first + 1) % 4);
    EXPECT_EQ(index(Picture(page, 2)), (first + 2) % 4);
    EXPECT_EQ(page->GetNextPicture(), (first + 3) % 4);

    // The first image has faded out after three seconds and takes the next picture.
    RunFrames(3.2f);
    EXPECT_EQ(index(Picture(page, 0)), (first + 3) % 4);
    EXPECT_EQ(index(Picture(page, 1)), (first + 1) % 4);
    // Taking picture first + 3 moves the next index to first + 4, which wraps round to first. Only
    // the first image has changed by now.
    EXPECT_EQ(page->GetNextPicture(), first);
}

TEST_F(BrightnessPageTest, WithoutThePictureTableThePageWorksWithoutPictures)
{
    CPanelOptBright* page = Open();
    ASSERT_NE(page, nullptr);
    // The missing table is reported once for the page, not once for each image.
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(Picture(page, 0), "");
    // Frames and a step input still have to work with no pictures to fade between.
    RunFrames(1.0f);
    page->m_ArrowLeft.HandleInputEvent(0, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelBrightness), page);
}

} // namespace
