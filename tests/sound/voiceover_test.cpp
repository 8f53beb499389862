// Spoken lines: voice-over lines of a counted bank pair (the female player's own recording first), the
// names a pair may be loaded by, and a cutscene's speech whose face tracks are handed to their speakers
// as the speech reaches each one's time.
#include "base/lipfile.h"
#include "base/lipsyncdata.h"
#include "base/resgff.h"
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include "../base/qorres_fixture.h"
#include "support/gffbuilder.h"
#include "support/soundfixture.h"
#include "support/soundinstall.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voiceovertest
{

using namespace vesktest;

// What the game answers, and what the sound layer asked of it.
struct Host
{
    int gender = -1;
    std::map<std::string, uint32_t> creatures;
    float frameTime = 0.25f;
    int waitReleases = 0;
    // Each face track played: the creature and the track's key count.
    std::vector<std::pair<uint32_t, int32_t>> faces;
};
Host g_Host;

class VoiceOverTest : public restest::ResManTest
{
protected:
    void SetUp() override
    {
        ResManTest::SetUp();
        g_Host = Host();
        SoundHostHooks hooks;
        hooks.playerGender = [] { return g_Host.gender; };
        hooks.isPlayerFemale = [] { return g_Host.gender > 0; };
        hooks.isCreature = [](uint32_t id) {
            for (const auto& [tag, known] : g_Host.creatures)
                if (known == id)
                    return true;
            return false;
        };
        hooks.findCreatureByTag = [](const CQorString& tag) {
            const auto found = g_Host.creatures.find(tag.CStr());
            return found == g_Host.creatures.end() ? kInvalidObjectId : found->second;
        };
        hooks.playFaceTrack = [](uint32_t id, const CLipFile* lip, const CBipFile* bip) {
            g_Host.faces.emplace_back(id, lip ? lip->GetFrameCount() : bip ? bip->GetFrameCount() : -1);
        };
        hooks.releaseCutsceneWait = [] { ++g_Host.waitReleases; };
        hooks.realFrameTime = [] { return g_Host.frameTime; };
        InstallSoundHostHooks(hooks);
    }
    void TearDown() override
    {
        m_pSound.reset();
        InstallSoundHostHooks(SoundHostHooks());
        ResManTest::TearDown();
    }

    // A lip text of `keys` keys: the key count tells the tracks apart.
    static std::string LipText(int keys)
    {
        std::string text = "lip\n1000.0\n\n\tcount\n3\nrate\n  4\nframes\n7 0 " + std::to_string(keys) + "\n";
        for (int k = 0; k < keys; ++k)
        {
            text += "  " + std::to_string(k);
            for (int v = 0; v < 26; ++v)
                text += " 0.5";
            text += "\n";
        }
        return text;
    }

    // Global banks "CS" (the cutscene speech "cs_ferry" and a click) and the voice-over pair "vo1" with the
    // lines "vo1x", its female recording "vo1xf", and "vo1y" with no female recording.
    void Start()
    {
        SoundInstallBank cs;
        cs.bank.name = "CS";
        cs.bank.categories = {"Effects"};
        cs.bank.sounds = {OneWaveSound("CS", "speech", 0), OneWaveSound("CS", "click", 1)};
        cs.bank.cues = {{"cs_ferry", 0, {{"speech", 0}}, {}}, {"gui_click", 0, {{"click", 1}}, {}}};
        cs.waves = {{"speech.wav", ShortTone(0.3f)}, {"click.wav", ShortTone(0.1f)}};
        WriteSoundInstall({cs});
        SoundInstallBank lines;
        lines.bank.name = "vo1";
        lines.bank.categories = {"Dialog"};
        lines.bank.sounds = {OneWaveSound("vo1", "x", 0), OneWaveSound("vo1", "xf", 1), OneWaveSound("vo1", "y", 2)};
        lines.bank.cues = {{"vo1x", 0, {{"x", 0}}, {}}, {"vo1xf", 0, {{"xf", 1}}, {}}, {"vo1y", 0, {{"y", 2}}, {}}};
        lines.waves = {{"x.wav", ShortTone()}, {"xf.wav", ShortTone()}, {"y.wav", ShortTone()}};
        WriteSoundBankFiles(lines, "vo/vo1/");
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
        m_pSound = std::make_unique<ScopedSoundManager>();
        ASSERT_TRUE(Sound().IsOn());
    }
    CQorSound& Sound() { return *m_pSound->Get(); }
    // One frame of the game: the manager's update with the host's frame time.
    void Frame() { Sound().Update(nullptr, 0); }

    std::unique_ptr<ScopedSoundManager> m_pSound;
};

TEST_F(VoiceOverTest, ALineTakesTheFemaleRecordingWhenTheBankHoldsItAndFailsWithZero)
{
    Start();
    CSoundBankHandle* pair = nullptr;
    ASSERT_EQ(Sound().LoadSoundBank(CQorString("vo1"), &pair), 1);
    ASSERT_NE(pair, nullptr);
    const int32_t x = pair->pBank->FindCue("vo1x"), xf = pair->pBank->FindCue("vo1xf"), y = pair->pBank->FindCue("vo1y");
    struct Case
    {
        int gender;
        const char* line;
        int32_t result;
        int32_t cueIndex;
    };
    const Case cases[] = {
        {0, "x", 1, x},   {1, "x", 1, xf}, {1, "X", 1, xf}, {1, "y", 1, y},
        {-1, "x", 1, x},  {2, "x", 1, x},  {1, "z", 0, -1}, {1, "", 0, -1},
    };
    for (const Case& c : cases)
    {
        g_Host.gender = c.gender;
        CSoundCue cue;
        const int32_t refs = pair->nRefs;
        EXPECT_EQ(Sound().PlayCueFromBank(pair, &cue, c.line), c.result) << c.gender << c.line;
        EXPECT_EQ(cue.m_nCueIndex, c.cueIndex) << c.gender << c.line;
        EXPECT_EQ(cue.IsPlaying(), c.result == 1) << c.gender << c.line;
        // A playing line holds the pair until its voice ends.
        EXPECT_EQ(pair->nRefs, refs + c.result) << c.gender << c.line;
        if (c.result)
        {
            CSoundCue again;
            EXPECT_EQ(Sound().PlayCueFromBank(pair, &cue, "x"), 0) << "a cue that already plays is refused";
            EXPECT_EQ(Sound().PlayCueFromBank(nullptr, &again, "x"), 0);
            EXPECT_EQ(Sound().PlayCueFromBank(pair, nullptr, "x"), 0);
        }
        cue.Release();
    }
    Sound().ReleaseSoundBank(&pair);
}

TEST_F(VoiceOverTest, BankPairsAreLoadedOnlyByThreeToSixteenResourceNameCharacters)
{
    Start();
    // Pairs whose folder exists for the name: any refusal below is the name's.
    SoundInstallBank sixteen;
    sixteen.bank = {"vo1abcdefghijklm", {"Dialog"}, {OneWaveSound("vo1abcdefghijklm", "x", 0)}, {{"x", 0, {{"x", 0}}, {}}}};
    sixteen.waves = {{"x.wav", ShortTone()}};
    WriteSoundBankFiles(sixteen, "vo/vo1/");
    sixteen.bank.name = "vo1abcdefghijklmn";
    WriteSoundBankFiles(sixteen, "vo/vo1/");
    sixteen.bank.name = "vo1 a";
    WriteSoundBankFiles(sixteen, "vo/vo1/");
    const std::pair<const char*, int> cases[] = {
        {"vo1", 1}, {"VO1", 0} /* shared, not new */, {"vo1abcdefghijklm", 1}, {"vo1abcdefghijklmn", 0},
        {"vo1 a", 0}, {"vo1/../vo1", 0}, {"vo", 0}, {"", 0},
    };
    std::vector<CSoundBankHandle*> loaded;
    for (const auto& [name, result] : cases)
    {
        CSoundBankHandle* pair = nullptr;
        EXPECT_EQ(Sound().LoadSoundBank(CQorString(name), &pair), result) << name;
        const bool shared = std::string(name) == "VO1";
        EXPECT_EQ(pair != nullptr, result == 1 || shared) << name;
        if (pair)
            loaded.push_back(pair);
    }
    for (CSoundBankHandle*& pair : loaded)
        Sound().ReleaseSoundBank(&pair);
}

// The area "ar_marsh" has the cutscene "cs_ferry": the line of lip 123 for "cr_kai" at once, lip 7 for a
// tag that names no creature at 0.5 s, and lip 45 for the alien "cr_jin" at 1.0 s.
class CutsceneSpeechTest : public VoiceOverTest
{
protected:
    void WriteLips()
    {
        const Bytes lips = BuildGff("GFF ", [](CResGFF& gff, const CResStruct& top) {
            CResList areas;
            gff.AddListField(&areas, &top, "Areas");
            CResStruct area;
            gff.AddListElement(&area, &areas, 0);
            gff.WriteFieldString(&area, CQorString("ar_marsh"), "Name");
            CResList cutscenes;
            gff.AddListField(&cutscenes, &area, "Cutscenes");
            CResStruct cutscene;
            gff.AddListElement(&cutscene, &cutscenes, 0);
            gff.WriteFieldString(&cutscene, CQorString("cs_ferry"), "Name");
            CResList entries;
            gff.AddListField(&entries, &cutscene, "Lips");
            struct Entry
            {
                uint32_t lip;
                uint8_t alien;
                const char* tag;
                float time;
            };
            for (const Entry& e : {Entry{123, 0, "cr_kai", 0.0f}, Entry{7, 0, "cr_nobody", 0.5f},
                                   Entry{45, 1, "cr_jin", 1.0f}})
            {
                CResStruct lip;
                gff.AddListElement(&lip, &entries, 0);
                gff.WriteFieldDword(&lip, e.lip, "Lip");
                gff.WriteFieldByte(&lip, e.alien, "Alien");
                gff.WriteFieldString(&lip, CQorString(e.tag), "Speaker Tag");
                gff.WriteFieldFloat(&lip, e.time, "Time");
            }
        });
        Put("override/cutscenelips.gff", lips);
        // Each track's key count names it; the female recordings have one key more.
        Put("override/000123.lip", LipText(4));
        Put("override/000123f.lip", LipText(5));
        Put("override/000007.lip", LipText(6));
        Put("override/000045.lip", LipText(8));
        Put("override/000045f.lip", LipText(9));
        Put("override/123.lip", LipText(2));
        g_Host.creatures = {{"cr_kai", 11u}, {"cr_jin", 12u}};
    }
};

TEST_F(CutsceneSpeechTest, EachSpeakerTakesItsSixDigitTrackAtItsTimeAndTheTimerStopsAfterTheLast)
{
    WriteLips();
    Start();
    g_Host.gender = 1;
    Sound().LoadCutsceneLips(CQorString("ar_marsh"));
    ASSERT_EQ(Sound().GetCutsceneLips().size(), 1u);

    Sound().PlayCutsceneSpeech(CQorString("cs_ferry"));
    ASSERT_NE(Sound().GetSelectedCutscene(), nullptr);
    CSoundCue& speech = *Sound().GetCutsceneCue();
    EXPECT_TRUE(speech.IsPlaying());
    EXPECT_EQ(g_Host.waitReleases, 1) << "a cutscene waiting for its speech goes on";
    EXPECT_TRUE(Sound().IsLipTimerOn());

    // Frames of 0.25 s: kai at once (lip 123 is "000123", a female player's "f" track), nobody's line at
    // 0.5 s moves no face, jin at 1.0 s is alien and never takes the "f" track.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{11u, 5}, {12u, 8}};
    int frames = 0;
    while (Sound().IsLipTimerOn() && frames < 40)
    {
        Frame();
        ++frames;
    }
    EXPECT_EQ(g_Host.faces, expected);
    EXPECT_FALSE(Sound().IsLipTimerOn()) << "the timer stops once the last entry was taken";
    EXPECT_EQ(frames, 4) << "the last entry is taken when the timer reaches 1.0 s";
    EXPECT_EQ(speech.m_nLipIndex, 3);
    EXPECT_EQ(speech.GetOwnerId(), 12u);
    EXPECT_NE(speech.GetLipTrack(), nullptr) << "the cue holds the track it took";

    // The entries gave their tracks away: asking again gives nothing, and outside the table nothing either.
    std::unique_ptr<CLipFile> lip;
    std::unique_ptr<CBipFile> bip;
    CQorString tag("kept");
    Sound().GetCutsceneLip(0, &lip, &bip, &tag);
    EXPECT_EQ(lip, nullptr);
    EXPECT_STREQ(tag.CStr(), "cr_kai");
    for (int32_t index : {-1, 3, 1000})
    {
        CQorString untouched("kept");
        Sound().GetCutsceneLip(index, &lip, &bip, &untouched);
        EXPECT_EQ(lip, nullptr);
        EXPECT_STREQ(untouched.CStr(), "kept") << index;
    }

    // A cutscene the table does not know plays its cue but selects nothing; a new area's table drops the
    // selection with the table it replaces.
    Sound().PlayCutsceneSpeech(CQorString("cs_ferry"));
    EXPECT_NE(Sound().GetSelectedCutscene(), nullptr);
    Sound().LoadCutsceneLips(CQorString("ar_marsh"));
    EXPECT_EQ(Sound().GetSelectedCutscene(), nullptr);
    Sound().PlayCutsceneSpeech(CQorString("cs_unknown"));
    EXPECT_EQ(Sound().GetSelectedCutscene(), nullptr);
}

TEST_F(CutsceneSpeechTest, OtherCuesStartingDuringTheSpeechDoNotMoveItsFaceTracksBack)
{
    WriteLips();
    Start();
    g_Host.gender = 0;
    Sound().LoadCutsceneLips(CQorString("ar_marsh"));
    Sound().PlayCutsceneSpeech(CQorString("cs_ferry"));
    Frame();
    Frame();
    Frame();
    const float timer = Sound().GetLipTimer();
    EXPECT_FLOAT_EQ(timer, 0.75f);
    // A click, and many plays within one frame: the timer moves once a frame and only for the speech.
    CSoundCue click;
    EXPECT_NE(Sound().PlayCue(&click, "gui_click", -1, 0, 0), 0);
    for (int i = 0; i < 5; ++i)
        Sound().ProcessSoundEvents();
    EXPECT_FLOAT_EQ(Sound().GetLipTimer(), timer);
    Frame();
    EXPECT_FALSE(Sound().IsLipTimerOn());
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{11u, 4}, {12u, 8}};
    EXPECT_EQ(g_Host.faces, expected);
}

TEST_F(CutsceneSpeechTest, WhenTheSpeechEndsItsFaceTrackGoesAndTheTimerStops)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    WriteLips();
    Start();
    g_Host.gender = 0;
    Sound().LoadCutsceneLips(CQorString("ar_marsh"));
    Sound().PlayCutsceneSpeech(CQorString("cs_ferry"));
    CSoundCue& speech = *Sound().GetCutsceneCue();
    Frame();
    ASSERT_NE(speech.GetLipTrack(), nullptr) << "kai's line was taken";
    ASSERT_TRUE(Sound().IsLipTimerOn()) << "two lines are still to come";
    // The 0.3 s speech plays out; the voice layer reports its end 1.5 s after it started at the earliest.
    RenderLoopback(0.5);
    clock.AdvanceMilliseconds(2000);
    Frame();
    EXPECT_FALSE(speech.IsPlaying());
    EXPECT_EQ(speech.GetLipTrack(), nullptr) << "the face track ends with the voice";
    EXPECT_FALSE(Sound().IsLipTimerOn());
    m_pSound.reset();
    SetPlatformClock(nullptr);
}

} // namespace voiceovertest
