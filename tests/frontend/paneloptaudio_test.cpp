// The audio option page: volumes heard while the sliders move, the held-input pace, the switch, and what
// Accept, Default and Cancel keep or undo.
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptions.h"
#include "gui/guislider.h"
#include "gui/panelconfirmation.h"

#include "optiontest_fixture.h"

namespace
{
using namespace optiontest;

// The four volumes set here differ from one another, so a value read back tells which row it came
// from. Tests drive the page through input events or its handlers and then read m_options:
// m_volumes lists each volume change in order, m_live holds the last value per channel, and
// GetOptionSettings gives what is stored.
class AudioPageTest : public OptionPageTest
{
protected:
    void SetUp() override
    {
        OptionPageTest::SetUp();
        m_options.SetOptionVolumes(50, 60, 70, 40);
        m_talk.m_texts[136] = "Music <CUSTOM0>";
    }

    CPanelOptAudio* Open() { return Gui().NewPanelAs<CPanelOptAudio>(CPanelOptions::kPanelAudio); }
    // The value the row label was last fetched with.
    static std::string Token()
    {
        // Token 0 is shared by the row labels, so it holds the value of whichever row was fetched
        // last, not of the selected one.
        const CQorString* token = g_pQorBase->GetTlkTable()->GetCustomToken(0);
        return token ? token->CStr() : "";
    }
};

TEST_F(AudioPageTest, HoldingRightMovesOnThePressThenOnEverySixthRepeat)
{
    CPanelOptAudio* page = Open();
    ASSERT_NE(page, nullptr);
    page->m_ListBoxLabels.SelectItem(1, false);
    // The last row fetched on opening is the one with volume 40, so selecting row 1 has not
    // touched the token yet.
    EXPECT_EQ(Token(), "40") << "the rows are fetched in order";
    CGuiSlider* music = page->GetSlider(1);
    ASSERT_NE(music, nullptr);

    page->HandleInputEvent(22, 1);
    EXPECT_EQ(music->GetValue(), 61);
    EXPECT_EQ(Token(), "61");
    // One step gives two changes, in this order: the music channel at its new volume, 61 / 100 =
    // 0.61, then the slider channel.
    ASSERT_EQ(m_options.m_volumes.size(), 2u);
    EXPECT_EQ(m_options.m_volumes[0].channel, CFrontEndHost::kSoundMusic);
    EXPECT_FLOAT_EQ(m_options.m_volumes[0].volume, 0.61f);
    EXPECT_EQ(m_options.m_volumes[1].channel, CFrontEndHost::kSoundSlider);

    std::vector<int32_t> seen;
    for (int i = 0; i < 12; ++i)
    {
        page->HandleInputEvent(22, 3);
        seen.push_back(music->GetValue());
    }
    // The press took the value to 61. Repeats 1 to 5 only count, the 6th moves to 62, the count
    // starts again, and the 12th moves to 63.
    const std::vector<int32_t> expected = {61, 61, 61, 61, 61, 62, 62, 62, 62, 62, 62, 63};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m_options.GetOptionSettings().nMusicVolume, 60) << "nothing is stored before Accept";

    // The left arrow's press moves at once, whatever the right counter says.
    page->m_ArrowLeft.HandleInputEvent(0, 1);
    EXPECT_EQ(music->GetValue(), 62);
}

TEST_F(AudioPageTest, TheSwitchFlipsOnAPressAndIsKeptOnlyByAccept)
{
    CPanelOptAudio* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsSwitchOn());
    page->m_ListBoxLabels.SelectItem(CPanelOptAudio::kSwitchRow, false);
    page->HandleInputEvent(22, 3);
    EXPECT_TRUE(page->IsSwitchOn()) << "a held input does not flip the switch";
    // Left with a negative state flips the switch just as a press does, but only on the page: the
    // host's setting stays on until Accept.
    page->HandleInputEvent(18, -1);
    EXPECT_FALSE(page->IsSwitchOn());
    EXPECT_TRUE(m_options.IsEnviroFX());

    page->m_ListBoxLabels.SelectItem(0, false);
    // Right on row 0 takes the effects volume from 50 to 51, so the same Accept has a slider value
    // to store beside the switch.
    page->HandleInputEvent(22, 1);
    page->m_ButtonAccept.HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_FALSE(m_options.IsEnviroFX());
    // The fallback of 1 differs from the expected 0, so this passes only if Accept really wrote
    // the setting.
    EXPECT_EQ(SettingsSerializer::ReadInt("Sound", "EnviroFX", 1, true), 0);
    const COptionSettings stored = m_options.GetOptionSettings();
    EXPECT_EQ(stored.nEffectsVolume, 51);
    EXPECT_EQ(stored.nMusicVolume, 60);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr);
    EXPECT_NE(Gui().GetPanel(kPanelOptions), nullptr) << "the front end returns to the options";
}

TEST_F(AudioPageTest, CancelAfterDefaultRestoresEffectsMusicAndDialogButNotMovies)
{
    CPanelOptAudio* page = Open();
    ASSERT_NE(page, nullptr);
    page->m_ButtonDefault.HandleInputEvent(5, 1);
    for (int row = 0; row < CPanelOptAudio::kSliderRows; ++row)
        EXPECT_EQ(page->GetSlider(row)->GetValue(), 80);
    EXPECT_FLOAT_EQ(m_options.m_live[CFrontEndHost::kSoundMusic], 0.8f) << "the defaults are heard at once";
    EXPECT_EQ(m_options.GetOptionSettings().nMusicVolume, 60);

    page->m_ButtonCancel.HandleInputEvent(5, 1);
    CPanelConfirmation* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelOptions::kDiscardStrRef);
    // Default has already recorded its own changes to 80. Clearing them leaves only what the
    // confirmed discard sends.
    m_options.m_volumes.clear();
    box->GetOkButton().HandleInputEvent(5, 1);
    Gui().Draw(0.0f);

    std::map<int32_t, float> restored;
    // A later change to a channel replaces an earlier one, so the map ends with the volume each
    // channel was left at.
    for (const OptionsHost::Change& change : m_options.m_volumes)
        restored[change.channel] = change.volume;
    // The size is checked before the lookups below, because operator[] would insert a channel that
    // is missing.
    EXPECT_EQ(restored.size(), 3u);
    EXPECT_FLOAT_EQ(restored[CFrontEndHost::kSoundEffects], 0.5f);
    EXPECT_FLOAT_EQ(restored[CFrontEndHost::kSoundMusic], 0.6f);
    EXPECT_FLOAT_EQ(restored[CFrontEndHost::kSoundDialog], 0.4f);
    EXPECT_EQ(restored.count(CFrontEndHost::kSoundSlider), 0u) << "the movie volume stays as heard";
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
}

TEST_F(AudioPageTest, CancelWithoutAChangeClosesWithoutAsking)
{
    CPanelOptAudio* page = Open();
    ASSERT_NE(page, nullptr);
    page->HandleInputEvent(6, 1);
    // Checked before the frame is drawn: with nothing changed, the cancel input must not raise the
    // question at all.
    EXPECT_EQ(Box(), nullptr);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr);
    EXPECT_TRUE(m_options.m_volumes.empty());
}

TEST_F(AudioPageTest, AMovedSliderIsHeardForItsOwnRowWithTheValueInItsLabel)
{
    CPanelOptAudio* page = Open();
    ASSERT_NE(page, nullptr);
    // The handler is called directly and row 1 is never selected here, so the row has to be found
    // from the slider passed in.
    page->OnSliderMoved(page->GetSlider(1), 33);
    EXPECT_EQ(Token(), "33");
    EXPECT_FLOAT_EQ(m_options.m_live[CFrontEndHost::kSoundMusic], 0.33f);
    EXPECT_EQ(m_options.m_live.count(CFrontEndHost::kSoundEffects), 0u);
}

} // namespace
