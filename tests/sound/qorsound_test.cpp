// The sound manager over a written install and the loopback device: the cue sheet, bank descriptions,
// volumes and roll-off of played cues, the counted pause, the window's focus stages, focus mode, the voice
// slots, sources out of range, ducking and the limiter.
#include "sound/qorsound.h"

#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include "support/soundfixture.h"
#include "support/soundinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using namespace vesktest;
using veskwriters::XsbSound;

TEST(QorSoundOffTest, AManagerWithoutACueSheetStaysOffAndDoesNothing)
{
    CQorSound sound;
    EXPECT_FALSE(sound.IsOn());
    sound.PauseAll(true);
    sound.Update(nullptr, 0);
    EXPECT_EQ(sound.AllocateVoice(), nullptr);
    EXPECT_EQ(sound.FindCueEntry("anything"), nullptr);
    CSoundCue cue;
    EXPECT_EQ(sound.PlayCue(&cue, "anything", -1, 0, 0), 0);
}

// State the host hooks answer with.
struct SoundHost
{
    bool windowActive = true;
    uint64_t worldMs = 0;
    bool inConversation = false;
    bool inCombat = false;
    bool hasPlayer = false;
    Vector player;
    bool hasShip = false;
    Vector ship;
    bool cutscene = false;
    int environment = -1;
    Vector environmentPoint;
    std::vector<int> applied;
};
SoundHost g_SoundHost;

class QorSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_SoundHost = SoundHost();
        SoundHostHooks hooks;
        hooks.isGameWindowActive = [] { return g_SoundHost.windowActive; };
        hooks.worldTimeMs = [] { return g_SoundHost.worldMs; };
        hooks.isPlayerInConversation = [] { return g_SoundHost.inConversation; };
        hooks.isPlayerInCombat = [] { return g_SoundHost.inCombat; };
        hooks.playerPosition = [](Vector* position)
        {
            *position = g_SoundHost.player;
            return g_SoundHost.hasPlayer;
        };
        hooks.playerShipPosition = [](Vector* position)
        {
            *position = g_SoundHost.ship;
            return g_SoundHost.hasShip;
        };
        hooks.isCutsceneCameraActive = [] { return g_SoundHost.cutscene; };
        hooks.listenerEnvironmentAt = [](const Vector& point)
        {
            g_SoundHost.environmentPoint = point;
            return g_SoundHost.environment;
        };
        hooks.applyListenerEnvironment = [](int environment) { g_SoundHost.applied.push_back(environment); };
        InstallSoundHostHooks(hooks);
    }
    void TearDown() override
    {
        m_pSound.reset();
        InstallSoundHostHooks(SoundHostHooks());
    }

    // Global bank "FX": categories Effects and Music; sounds given by the test, one cue per sound
    // (cue name = sound name), all on one wave.
    void Start(std::vector<XsbSound> sounds, const char* extraWave = nullptr)
    {
        SoundInstallBank fx;
        fx.bank.name = "FX";
        fx.bank.categories = {"Effects", "Music"};
        for (size_t i = 0; i < sounds.size(); ++i)
        {
            if (sounds[i].variations.empty())
                sounds[i].variations.push_back({"FX", "tone", 0});
            fx.bank.cues.push_back({sounds[i].name, 0, {{sounds[i].name, int(i)}}, {}});
        }
        fx.bank.sounds = std::move(sounds);
        fx.waves = {{"tone.wav", ShortTone(1.0f)}};
        if (extraWave)
            fx.waves.push_back({extraWave, ShortTone()});
        WriteSoundInstall({fx});
        m_pSound = std::make_unique<ScopedSoundManager>();
        ASSERT_TRUE(Sound().IsOn());
    }
    CQorSound& Sound() { return *m_pSound->Get(); }
    // Banks other than the fixed ones are activated on their first play.
    CSB& Bank()
    {
        CSB& bank = *Sound().GetSoundBank(0);
        EXPECT_EQ(bank.ActivateSoundAndWaveBanks(), 1);
        return bank;
    }

    ScopedTempDir m_Dir;
    ScopedQorBase m_Base;
    std::unique_ptr<ScopedSoundManager> m_pSound;
};

XsbSound Named(const char* name)
{
    XsbSound sound;
    sound.name = name;
    return sound;
}

TEST_F(QorSoundTest, CueSheetsNeedCarriageReturnsAndMayListFewerCuesThanTheyCount)
{
    veskwriters::WriteBytesToFile("Sound/cuesheet.txt", std::string("1\nFX\n1\n0,a,0\n"));
    g_pQorBase->GetAliasList()->AddAlias("SOUND", "Sound");
    {
        CQorSound lineFeedsOnly;
        EXPECT_FALSE(lineFeedsOnly.IsOn());
    }
    veskwriters::WriteBytesToFile("Sound/cuesheet.txt", std::string("1\r\nFX\r\n3\r\n0,alpha,0\r\n"));
    CQorSound shortSheet;
    EXPECT_TRUE(shortSheet.IsOn());
}

TEST_F(QorSoundTest, LeadSilenceIsCappedAndVoiceOverBanksShortenTheirPauses)
{
    XsbSound longPause = Named("long"), third = Named("third");
    longPause.leadSilence = 3500;
    third.leadSilence = 333;
    Start({longPause, third});
    EXPECT_EQ(Bank().GetSound(0)->nLeadSilence, 2800);
    EXPECT_EQ(Bank().GetSound(1)->nLeadSilence, 333);

    // The same sound in a voice-over pair (folder "vo\"): 320, and no longer positional, 250 quieter.
    SoundInstallBank lines;
    lines.bank.name = "abctalk";
    XsbSound line = OneWaveSound("abctalk", "hi", 0, true);
    line.leadSilence = 333;
    line.volumeB = -100;
    lines.bank.sounds = {line};
    lines.bank.cues = {{"abctalkhi", 0, {{"hi", 0}}, {}}};
    lines.waves = {{"hi.wav", ShortTone()}};
    WriteSoundBankFiles(lines, "vo/abc/");
    CSoundBankHandle* pair = nullptr;
    ASSERT_EQ(Sound().LoadSoundBank(CQorString("ABCtalk"), &pair), 1);
    ASSERT_NE(pair, nullptr);
    const CSBSound* loaded = pair->pBank->GetSound(0);
    EXPECT_EQ(loaded->nLeadSilence, 320);
    EXPECT_EQ(loaded->nVolumeB, -350);
    EXPECT_FALSE(loaded->b3D);
    // The second load shares the pair.
    CSoundBankHandle* again = nullptr;
    EXPECT_EQ(Sound().LoadSoundBank(CQorString("abctalk"), &again), 0);
    EXPECT_EQ(again, pair);
    EXPECT_EQ(pair->nRefs, 2);
    Sound().ReleaseSoundBank(&again);
    Sound().ReleaseSoundBank(&pair);
}

TEST_F(QorSoundTest, DescriptionsWhoseCountsOrIndicesLeaveTheirTextAreRefused)
{
    Start({Named("tone")});
    const std::string good = veskwriters::BuildSoundBankText(
        {"FX", {"Effects"}, {OneWaveSound("FX", "tone", 0)}, {{"tone", 0, {{"tone", 0}}, {}}}});
    struct Case
    {
        const char* what;
        std::string from, to;
        bool activates;
    };
    const Case cases[] = {
        {"as written", "", "", true},
        {"more categories than lines", "\n1\n\"Effects\"", "\n900\n\"Effects\"", false},
        {"more sounds than lines", "\"\n1\n\"tone\"", "\"\n70000\n\"tone\"", false},
        {"more variations than lines", "\n001\n", "\n999\n", false},
        {"more references than lines", "0 0 0\n1\n", "0 0 0\n5000\n", false},
        {"a bank name line too short", "\"FX\"\n", "\"\n", false},
    };
    Bank(); // with its wave bank
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = good;
        if (!c.from.empty())
        {
            const size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, c.from.size(), c.to);
        }
        CSB& bank = *Sound().GetSoundBank(0);
        veskwriters::WriteBytesToFile("Sound/FX_xsb.txt", text);
        // The second time from the reading of the first.
        for (int round = 0; round < 2; ++round)
        {
            bank.Deactivate();
            EXPECT_EQ(bank.Activate(CQorString(), 0), c.activates ? 1 : 0) << round;
            CSoundCue cue;
            EXPECT_EQ(Sound().PlayCue(&cue, "tone", -1, 0, 0) != 0, c.activates) << round;
        }
    }
}

// What a bank was built into, with each variation's list told as the manager's list of that name or none.
std::string DescribeBank(const CQorSound& sound, const CSB& bank)
{
    const CSBData& data = *bank.GetData();
    std::string out = std::string(data.szBankName) + "|";
    for (const CSBCategory& category : data.aCategories)
        out += std::string(category.szName) + "=" + std::to_string(category.nVolume) + " ";
    for (int32_t i = 0; i < bank.GetSoundCount(); ++i)
    {
        const CSBSound& s = *bank.GetSound(i);
        out += "|" + std::string(s.szName) + " c" + std::to_string(s.nCategory) + " 3d" + std::to_string(s.b3D) + " v" +
               std::to_string(s.nVolumeA) + "/" + std::to_string(s.nVolumeB) + " d" + std::to_string(s.fMaxDistance) +
               " b" + std::to_string(s.bBoost) + " l" + std::to_string(s.nLoopCount);
        for (const CSBVariation& v : s.aVariations)
            out += std::string(" ") + v.szWave + "#" + std::to_string(v.nWaveIndex) +
                   (v.pWaveList == nullptr ? "@none" : v.pWaveList == sound.FindWaveList(bank.m_sName.CStr()) ? "@own" : "@other");
    }
    for (int32_t i = 0; i < bank.GetCueCount(); ++i)
    {
        const CCueInstance* instance = bank.GetCueInstance(i);
        if (!instance || !instance->pEntry)
            continue;
        const CCueEntry& entry = *instance->pEntry;
        out += "|" + std::string(entry.sName.CStr()) + " m" + std::to_string(entry.nSelectionMode);
        for (const CCueSoundRef& ref : entry.aRefs)
            out += std::string(" ") + ref.szName + ">" + (ref.pSound == bank.GetSound(ref.nSound) ? ref.pSound->szName : "?");
        for (const CCueTransition& t : entry.aTransitions)
            out += " t" + std::to_string(t.nFrom) + std::to_string(t.nTo) + std::to_string(t.nBridge) + std::to_string(t.nKind);
    }
    return out;
}

// Every load resets the manager, which builds its banks again from the same descriptions: a reading made
// before may serve, but only for the bytes the file gives now, and the bank it builds must be the one a
// first reading builds (its wave lists, the volumes and the cue sheet's entries are those of the moment).
TEST_F(QorSoundTest, ABankBuiltAgainAfterAResetIsTheOneItsFileGivesNow)
{
    const auto install = [](int volumeA, const char* music, const char* firstWave) {
        SoundInstallBank fx;
        XsbSound near = OneWaveSound("RESETFX", "near", 0, true), loud = OneWaveSound("RESETFX", "loud", 1);
        near.volumeA = volumeA;
        near.maxDistance = 16.0f;
        loud.boost = true;
        loud.category = 1;
        fx.bank = {"RESETFX",
                   {"Effects", music},
                   {near, loud},
                   {{"rfx_both", 0, {{"near", 0}, {"nothing", 9}, {"loud", 1}}, {{"loud", "near", "", "Crossfade"}}},
                    {"rfx_loud", 0, {{"loud", 1}}, {}}}};
        fx.waves = {{firstWave, ShortTone()}, {"b.wav", ShortTone()}};
        WriteSoundInstall({fx});
    };
    // The wave list's first path, from its own folder on.
    const auto firstPath = [this] {
        const std::string path = Sound().GetWaveBank(0)->GetList()->aEntries.at(0).szPath;
        return path.substr(path.find("RESETFX"));
    };
    install(-100, "Music", "a.wav");
    m_pSound = std::make_unique<ScopedSoundManager>();
    ASSERT_TRUE(Sound().IsOn());
    const std::string first = DescribeBank(Sound(), Bank());
    EXPECT_EQ(firstPath(), "RESETFX\\a.ogg");
    EXPECT_NE(first.find("near c0 3d1 v-100/0 d20.000000 b0 l0 near#0@own"), std::string::npos) << first;
    EXPECT_NE(first.find("rfx_both m0 near>near loud>loud t10-11"), std::string::npos) << first;

    const uint64_t reused = SoundDescriptionsReused();
    Sound().StopAll();
    EXPECT_EQ(DescribeBank(Sound(), Bank()), first);
    EXPECT_EQ(firstPath(), "RESETFX\\a.ogg");
    EXPECT_GT(SoundDescriptionsReused(), reused) << "the reset built the bank from the earlier reading";

    // The volumes of the moment, not those of the first reading.
    Sound().SetEffectsVolume(0.25f);
    Sound().StopAll();
    EXPECT_EQ(Bank().GetData()->aCategories[0].nVolume, SoundGainToVolume(Sound().GetEffectsGain()));
    Sound().SetEffectsVolume(1.0f);

    // Rewritten in place at the same size.
    install(-200, "Music", "e.wav");
    Sound().StopAll();
    EXPECT_EQ(Bank().GetSound(0)->nVolumeA, -200);
    EXPECT_EQ(firstPath(), "RESETFX\\e.ogg");

    // The same names in another install (another module's data, another folder).
    ScopedTempDir other;
    install(-300, "Music2", "other.wav");
    Sound().StopAll();
    EXPECT_EQ(Bank().GetSound(0)->nVolumeA, -300);
    EXPECT_EQ(firstPath(), "RESETFX\\other.ogg");
    EXPECT_STREQ(Bank().GetData()->aCategories[1].szName, "Music2");
}

// A reset hands the banks of the sheet it reads again out of those of the last one: each must be as a new
// one, whatever it went through, and a sheet that changed names and numbers its banks afresh.
TEST_F(QorSoundTest, AfterAResetEveryBankOfTheSheetIsAsNew)
{
    Start({Named("tone")});
    CSB& used = Bank();
    used.m_bKeep = 1;
    used.Activate(CQorString(), 1);
    CSoundCue cue;
    ASSERT_NE(Sound().PlayCue(&cue, "tone", -1, 0, 0), 0);
    ASSERT_EQ(Sound().GetWaveBank(0)->GetList()->bStreaming, 1);
    Sound().GetWaveBank(0)->m_bKeep = 1;
    Sound().GetWaveBank(0)->m_bActive = 0;
    Sound().GetWaveBank(0)->GetList()->bUsed = 1;

    // Another sheet: a bank sorted before the one that played.
    SoundInstallBank alpha, fx;
    alpha.bank = {"ALPHA", {"Effects"}, {OneWaveSound("ALPHA", "a", 0)}, {{"alpha_a", 0, {{"a", 0}}, {}}}};
    alpha.waves = {{"a.wav", ShortTone()}};
    fx.bank = {"FX", {"Effects"}, {OneWaveSound("FX", "tone", 0)}, {{"tone", 0, {{"tone", 0}}, {}}}};
    fx.waves = {{"tone.wav", ShortTone()}};
    WriteSoundInstall({fx, alpha});
    Sound().StopAll();
    ASSERT_EQ(Sound().GetBankCount(), 2);
    const char* names[] = {"ALPHA", "FX"};
    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE(slot);
        const CSB& bank = *Sound().GetSoundBank(slot);
        const CWaveBank& wave = *Sound().GetWaveBank(slot);
        const CSBData& data = *bank.GetData();
        EXPECT_STREQ(bank.m_sName.CStr(), names[slot]);
        EXPECT_STREQ(wave.m_sName.CStr(), names[slot]);
        EXPECT_EQ(bank.m_nSlot, slot);
        EXPECT_EQ(std::make_tuple(bank.m_nRequested, bank.m_bActivated, bank.m_bKeep), std::make_tuple(0, 0, 0));
        EXPECT_EQ(std::make_tuple(data.bActive, data.bKeep, data.szBankName[0]), std::make_tuple(0, 0, '\0'));
        EXPECT_EQ(data.pWaveList, wave.GetList());
        EXPECT_TRUE(data.aCategories.empty());
        EXPECT_EQ(bank.GetSoundCount(), 0);
        EXPECT_EQ(data.aPlaying.GetCount(), 0);
        // Only the sheet's own cue of the bank is registered.
        ASSERT_EQ(bank.GetCueCount(), 1);
        const CCueEntry& entry = *bank.GetCueInstance(0)->pEntry;
        EXPECT_EQ(entry.nBankSlot, slot);
        EXPECT_EQ(std::make_tuple(entry.nForcedSound, entry.nSelectionMode, entry.bTransitions, entry.bLooping),
                  std::make_tuple(-1, 0, 0, 0));
        EXPECT_TRUE(entry.aRefs.empty());
        EXPECT_EQ(std::make_tuple(wave.m_bKeep, wave.m_bActive, wave.GetList()->GetCount()), std::make_tuple(0, 1, 0));
        EXPECT_EQ(std::make_tuple(wave.GetList()->bStreaming, wave.GetList()->bUsed), std::make_tuple(0, 0));
    }
    EXPECT_EQ(Sound().FindCueEntry("tone")->nBankSlot, 1);
    EXPECT_EQ(Sound().FindCueEntry("alpha_a")->nBankSlot, 0);
    Sound().ReleaseHeldSounds();
    CSoundCue again;
    EXPECT_NE(Sound().PlayCue(&again, "tone", -1, 0, 0), 0);
    EXPECT_EQ(again.m_pBank, Sound().GetSoundBank(1));
}

TEST_F(QorSoundTest, AVariationOutsideItsWaveListNeverPlays)
{
    XsbSound stray = Named("stray");
    stray.variations.push_back({"FX", "stray", 7});
    Start({stray});
    CSoundCue cue;
    EXPECT_EQ(Sound().PlayCue(&cue, "stray", -1, 0, 0), 0);
    EXPECT_FALSE(cue.HasVoice());
}

// The listed name's last three characters give way to "ogg", whatever they were.
TEST_F(QorSoundTest, WaveBanksOpenTheOggFileOfEveryListedName)
{
    struct Case
    {
        const char* listed;
        const char* opened;
    };
    for (const Case& c : {Case{"door01.wav", "FX\\door01.ogg"}, Case{"gate.wave", "FX\\gate.wogg"},
                          Case{"hinge", "FX\\hiogg"}, Case{"a.b.wav", "FX\\a.b.ogg"}})
    {
        SCOPED_TRACE(c.listed);
        m_pSound.reset();
        Start({Named("door")}, c.listed);
        Bank();
        const CWaveList* list = Sound().GetWaveBank(0)->GetList();
        ASSERT_EQ(list->GetCount(), 2);
        const std::string path = list->aEntries[1].szPath;
        const std::string opened = c.opened;
        ASSERT_GE(path.size(), opened.size());
        EXPECT_EQ(path.substr(path.size() - opened.size()), opened);
    }
}

TEST_F(QorSoundTest, APlayedCueTakesItsVolumesItsCategoryAndItsBoost)
{
    XsbSound plain = Named("plain"), boosted = Named("boosted");
    for (XsbSound* sound : {&plain, &boosted})
    {
        sound->volumeA = -200;
        sound->volumeB = -300;
    }
    boosted.boost = true;
    Start({plain, boosted});
    Bank().SetCategoryVolume("Effects", -1000, false);
    struct Case
    {
        const char* cue;
        int32_t recorded, device;
    };
    for (const Case& c : {Case{"plain", -1500, -1500}, Case{"boosted", -1500, -900}})
    {
        SCOPED_TRACE(c.cue);
        CSoundCue cue;
        ASSERT_NE(Sound().PlayCue(&cue, c.cue, -1, 0, 0), 0);
        ASSERT_NE(cue.m_pInstance, nullptr);
        EXPECT_EQ(cue.m_pInstance->nVolume, c.recorded);
        EXPECT_EQ(SOUNDAPI_GetParam(cue.GetVoice(), SOUNDAPI_PARAM_VOLUME), c.device);
    }
}

// A reset frees every bank: no cue keeps pointing at one, whether the manager still lists it as playing
// or not (a source takes its cue off the list while the cue keeps its bank).
TEST_F(QorSoundTest, AResetLeavesNoCueOnAFreedBank)
{
    Start({Named("first"), Named("second")});
    Bank();
    CSoundCue listed, unlisted, idle;
    ASSERT_NE(Sound().PlayCue(&listed, "first", -1, 0, 0), 0);
    ASSERT_NE(Sound().PlayCue(&unlisted, "second", -1, 0, 0), 0);
    Sound().ClearActiveCue(unlisted.m_nListIndex);
    ASSERT_NE(listed.m_pBank, nullptr);
    ASSERT_NE(unlisted.m_pBank, nullptr);
    Sound().StopAll();
    for (const CSoundCue* cue : {&listed, &unlisted, &idle})
    {
        EXPECT_EQ(cue->m_pBank, nullptr);
        EXPECT_EQ(cue->m_pInstance, nullptr);
        EXPECT_FALSE(cue->IsPlaying());
    }
}

// The records a reset frees are let go of by every cue that holds one, also a cue that keeps no bank: the
// plays of a bank and the music's record.
TEST_F(QorSoundTest, AResetLeavesNoCueOnAFreedRecord)
{
    SoundInstallBank fx, music;
    fx.bank = {"FX", {"Effects"}, {OneWaveSound("FX", "tone", 0)}, {{"tone", 0, {{"tone", 0}}, {}}}};
    fx.waves = {{"tone.wav", ShortTone()}};
    music.bank = {"MUSICBANK", {"Music"}, {OneWaveSound("MUSICBANK", "piece", 0)}, {{"music", 0, {{"piece", 0, 9999, 0}}, {}}}};
    music.waves = {{"piece.wav", ShortTone()}};
    std::vector<SoundInstallBank> banks = {fx, music};
    // Pads put the music bank at its number.
    for (int pad = 0; banks.size() < size_t(CQorSound::kMusicBank + 1); ++pad)
    {
        SoundInstallBank filler;
        filler.bank.name = "MPAD" + std::to_string(100 + pad);
        banks.push_back(filler);
    }
    WriteSoundInstall(banks);
    m_pSound = std::make_unique<ScopedSoundManager>();
    ASSERT_TRUE(Sound().IsOn());
    ASSERT_STREQ(Sound().GetSoundBank(CQorSound::kMusicBank)->m_sName.CStr(), "MUSICBANK");
    CSB& bank = Bank();
    ASSERT_STREQ(bank.m_sName.CStr(), "FX");
    CSoundCue played;
    ASSERT_NE(Sound().PlayCue(&played, "tone", -1, 0, 0), 0);
    ASSERT_TRUE(bank.Owns(played.m_pInstance));
    Sound().PlayMusicTrack(0, 100);
    ASSERT_NE(Sound().GetMusicCue()->m_pInstance, nullptr);

    CSoundCue holdsPlay, holdsMusic;
    holdsPlay.m_pInstance = played.m_pInstance;
    holdsPlay.m_bPlaying = 1;
    holdsMusic.m_pInstance = Sound().GetMusicCue()->m_pInstance;
    holdsMusic.m_bPlaying = 1;
    Sound().StopAll();
    for (const CSoundCue* cue : {&played, &holdsPlay, &holdsMusic})
    {
        EXPECT_EQ(cue->m_pInstance, nullptr);
        EXPECT_FALSE(cue->IsPlaying());
    }
}

TEST_F(QorSoundTest, PositionalSoundsLoseVolumeBetweenTheirDistancesByRollOff)
{
    XsbSound far = Named("far");
    far.positional = true;
    far.minDistance = 5.0f;
    far.maxDistance = 25.0f; // 31.25 once read
    far.rolloff = 10.0f;
    Start({far});
    CSoundSource source;
    // Placed at z - 0.5 it ends at z + 0.5 with its voice slot: 18.125 from the listener at the origin.
    source.SetPosition(18.125f, 0.0f, -1.0f);
    CSoundCue cue;
    ASSERT_NE(source.PlayCue(&cue, "far", -1, -1.0f, 0), 0);
    EXPECT_EQ(cue.m_pInstance->nVolume, -1500);
    source.StopCue(&cue, 1);
}

TEST_F(QorSoundTest, APlayedCueComesOutOfTheDeviceAtItsLevelForItsLength)
{
    XsbSound quiet = Named("quiet");
    quiet.volumeA = -600; // half the amplitude
    Start({Named("tone"), quiet});
    // Each cue plays its one-second tone (a sine of peak 0.5, an RMS of 0.354 in the file) on its own.
    double levels[2] = {};
    const char* names[2] = {"tone", "quiet"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        CSoundCue cue;
        ASSERT_NE(Sound().PlayCue(&cue, names[i], -1, 0, 0), 0);
        const std::vector<int16_t> mix = RenderLoopback(1.5);
        EXPECT_NEAR(AudibleSeconds(mix), 1.0, 0.05);
        levels[i] = Rms(mix, size_t(0.2 * kLoopbackRate) * 2, size_t(0.5 * kLoopbackRate) * 2);
    }
    // A centred mono voice reaches each of the two channels at most at its own level.
    EXPECT_GT(levels[0], 0.15);
    EXPECT_LT(levels[0], 0.36);
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.03) << "-600 hundredths of a decibel";
}

TEST_F(QorSoundTest, PausesAreCountedAndTheDeviceResumesAtTheLastResume)
{
    Start({Named("tone")});
    CSoundCue cue;
    ASSERT_NE(Sound().PlayCue(&cue, "tone", -1, 0, 0), 0);
    auto paused = [&] { return (SOUNDAPI_GetStatus(cue.GetVoice()) & SOUNDAPI_FLAG_PAUSED) != 0; };
    Sound().PauseAll(false);
    Sound().PauseAll(false);
    EXPECT_TRUE(paused());
    Sound().ResumeAll();
    EXPECT_TRUE(paused());
    Sound().ResumeAll();
    EXPECT_FALSE(paused());
    EXPECT_EQ(Sound().GetPauseCount(), 0);
}

TEST_F(QorSoundTest, SoundResumesNineUpdatesAfterTheWindowComesBack)
{
    Start({Named("tone")});
    g_SoundHost.windowActive = false;
    Sound().Update(nullptr, 0);
    EXPECT_EQ(Sound().GetPauseCount(), 1);
    g_SoundHost.windowActive = true;
    for (int update = 1; update <= 9; ++update)
    {
        Sound().Update(nullptr, 0);
        EXPECT_EQ(Sound().GetPauseCount(), update < 9 ? 1 : 0) << update;
    }
}

// The teardown before a new game or a load holds new sounds again; the game's sounds started while it loads
// are heard once it runs (the sound restored after the load), or, when the window is not active then, at the
// first update that finds it active, also when no update saw the window without focus.
TEST_F(QorSoundTest, SoundsHeldByATeardownPlayWhenTheGameRunsAgainOrWhenTheWindowTakesFocus)
{
    Start({Named("tone")});
    const auto heard = [](const CSoundCue& cue)
    { return cue.GetVoice() != -1 && (SOUNDAPI_GetStatus(cue.GetVoice()) & SOUNDAPI_FLAG_PLAYING) != 0; };

    Sound().StopAll();
    ASSERT_TRUE(Sound().IsHoldingSounds());
    Bank();
    CSoundCue first;
    Sound().PlayCue(&first, "tone", -1, 0, 0);
    ASSERT_TRUE(first.IsPlaying());
    EXPECT_FALSE(heard(first)) << "held while the game loads";
    Sound().RestoreLoopingCues();
    EXPECT_FALSE(Sound().IsHoldingSounds());
    EXPECT_TRUE(heard(first));

    Sound().StopAll();
    Bank();
    CSoundCue second;
    Sound().PlayCue(&second, "tone", -1, 0, 0);
    ASSERT_TRUE(second.IsPlaying());
    g_SoundHost.windowActive = false;
    Sound().RestoreLoopingCues();
    EXPECT_TRUE(Sound().IsHoldingSounds()) << "nothing plays into a window without focus";
    EXPECT_FALSE(heard(second));
    g_SoundHost.windowActive = true;
    Sound().Update(nullptr, 0);
    EXPECT_FALSE(Sound().IsHoldingSounds());
    EXPECT_TRUE(heard(second));
}

TEST_F(QorSoundTest, EnteringFocusDuringTheExitKeepsTheTransitionSymmetric)
{
    Start({Named("tone")});
    Sound().EnterFocus(-0.5f, 0, 0);
    g_SoundHost.worldMs = 600;
    Sound().Update(nullptr, 0);
    EXPECT_EQ(Sound().GetFocusRemaining(), 0);
    Sound().ExitFocus(0, 0);
    g_SoundHost.worldMs = 800;
    Sound().Update(nullptr, 0);
    EXPECT_EQ(Sound().GetFocusRemaining(), 300);
    g_SoundHost.worldMs = 900;
    Sound().EnterFocus(-0.5f, 0, 0);
    EXPECT_EQ(Sound().GetFocusRemaining(), 300);
}

TEST_F(QorSoundTest, NoSlotIsFreeWhenAllOfThemPlay)
{
    XsbSound loop = Named("loop");
    loop.loopCount = 65535;
    Start({loop});
    std::vector<std::unique_ptr<CSoundSource>> sources;
    std::vector<std::unique_ptr<CSoundCue>> cues;
    for (int i = 0; i < CQorSound::kVoiceSlots; ++i)
    {
        sources.push_back(std::make_unique<CSoundSource>());
        cues.push_back(std::make_unique<CSoundCue>());
        ASSERT_EQ(sources.back()->AssignVoice(), 1) << i;
        ASSERT_NE(Sound().PlayCue(cues.back().get(), "loop", -1, 0, 0), 0);
        // The slot's source plays the cue as its own.
        sources.back()->SetCue(cues.back().get());
        cues.back()->m_pSource = sources.back().get();
    }
    EXPECT_EQ(Sound().AllocateVoice(), nullptr);
    for (int i = 0; i < CQorSound::kVoiceSlots; ++i)
    {
        sources[size_t(i)]->ClearCue(0);
        cues[size_t(i)]->m_pSource = nullptr;
    }
}

TEST_F(QorSoundTest, ALoopingCueOutOfRangeIsMutedAndRestartsInRange)
{
    XsbSound hum = Named("hum");
    hum.positional = true;
    hum.maxDistance = 8.0f; // 10 once read
    hum.loopCount = 65535;
    Start({hum});
    CSoundSource source;
    source.SetPosition(20.0f, 0.0f, -1.0f);
    CSoundCue cue;
    EXPECT_EQ(source.PlayCue(&cue, "hum", -1, -1.0f, 0), 0);
    EXPECT_TRUE(cue.IsMuted());
    EXPECT_FALSE(cue.HasVoice());
    EXPECT_FALSE(cue.IsPlaying());

    CSoundListenerPose pose;
    Sound().Update(&pose, 0);
    EXPECT_TRUE(cue.IsMuted()) << "still out of range";
    source.SetPosition(5.0f, 0.0f, -0.5f);
    Sound().Update(&pose, 0);
    EXPECT_FALSE(cue.IsMuted());
    EXPECT_TRUE(cue.HasVoice());
    EXPECT_TRUE(cue.IsPlaying());
    source.StopCue(&cue, 1);
}

// A looping cue played at a point out of range waits muted on a source the manager made for it. The sweep
// that clears finished one-shot sources every 60 updates keeps that source while the cue names it; the cue
// starts when the listener comes near and stops and goes cleanly.
TEST_F(QorSoundTest, ALoopingCuePlayedAtAPointOutOfRangeKeepsItsSourceThroughTheSweeps)
{
    XsbSound hum = Named("hum");
    hum.positional = true;
    hum.maxDistance = 8.0f; // 10 once read
    hum.loopCount = 65535;
    Start({hum});
    CSoundListenerPose pose;
    auto cue = std::make_unique<CSoundCue>();
    Sound().PlayCueAtPosition(cue.get(), "hum", 20.0f, 0.0f, -1.0f, -1);
    EXPECT_TRUE(cue->IsMuted());
    ASSERT_NE(cue->m_pSource, nullptr) << "the muted cue keeps the source that will play it";
    CSoundSource* source = cue->m_pSource;
    for (int frame = 0; frame < 130; ++frame)
        Sound().Update(&pose, 0);
    ASSERT_EQ(cue->m_pSource, source) << "no sweep took the source from under the cue";
    EXPECT_EQ(source->GetCue(0), cue.get());
    EXPECT_TRUE(cue->IsMuted());

    cue->SetPosition(5.0f, 0.0f, -0.5f);
    Sound().Update(&pose, 0);
    EXPECT_FALSE(cue->IsMuted());
    EXPECT_TRUE(cue->IsPlaying());
    for (int frame = 0; frame < 130; ++frame)
        Sound().Update(&pose, 0);
    EXPECT_TRUE(cue->IsPlaying()) << "a playing loop keeps its source too";

    cue->Release(1);
    EXPECT_FALSE(cue->IsPlaying());
    cue.reset();
    for (int frame = 0; frame < 130; ++frame)
        Sound().Update(&pose, 0);
    EXPECT_EQ(Sound().GetOneShotSourceCount(), 0) << "the stopped cue's source is swept";
}

// The same loop, muted before any update has marked its source out of range, while every other voice
// slot is asked for: its slot is not taken from it, so the sweeps that follow never find its source
// without a cue and delete it under the cue. Stopping and destroying the cue afterwards touches nothing
// that is gone.
TEST_F(QorSoundTest, AWaitingLoopKeepsItsSlotWhenEveryOtherSlotIsAskedFor)
{
    XsbSound hum = Named("hum");
    hum.positional = true;
    hum.maxDistance = 8.0f;
    hum.loopCount = 65535;
    Start({hum});
    auto cue = std::make_unique<CSoundCue>();
    Sound().PlayCueAtPosition(cue.get(), "hum", 20.0f, 0.0f, -1.0f, -1);
    ASSERT_TRUE(cue->IsMuted());
    CSoundSource* source = cue->m_pSource;
    ASSERT_NE(source, nullptr);
    std::vector<std::unique_ptr<CSoundSource>> others;
    for (int i = 0; i < CQorSound::kVoiceSlots; ++i)
    {
        others.push_back(std::make_unique<CSoundSource>());
        others.back()->AssignVoice();
    }
    EXPECT_TRUE(source->HasVoiceSlot()) << "the waiting loop's slot was not handed on";
    EXPECT_EQ(source->GetCue(0), cue.get());
    CSoundListenerPose pose;
    for (int frame = 0; frame < 130; ++frame)
        Sound().Update(&pose, 0);
    ASSERT_EQ(cue->m_pSource, source);
    EXPECT_EQ(source->GetCue(0), cue.get());
    cue->Release(1);
    cue.reset();
    others.clear();
    for (int frame = 0; frame < 130; ++frame)
        Sound().Update(&pose, 0);
}

TEST_F(QorSoundTest, ConversationsDuckNearbyLoopsAndCombatRestoresThemAtOnce)
{
    XsbSound hum = Named("hum");
    hum.positional = true;
    hum.loopCount = 65535;
    Start({hum});
    CSoundSource source;
    source.SetPosition(1.0f, 0.0f, 0.0f);
    CSoundCue cue;
    ASSERT_NE(source.PlayCue(&cue, "hum", -1, -1.0f, 0), 0);
    CSoundListenerPose pose;
    g_SoundHost.inConversation = true;
    for (int update = 1; update <= 12; ++update)
    {
        Sound().Update(&pose, 0);
        EXPECT_EQ(source.GetDuckOffset(), std::max(-1500, -150 * update)) << update;
    }
    EXPECT_EQ(SOUNDAPI_GetParam(cue.GetVoice(), SOUNDAPI_PARAM_VOLUME), cue.m_pInstance->nVolume - 1500);
    g_SoundHost.inConversation = false;
    for (int update = 1; update <= 10; ++update)
        Sound().Update(&pose, 0);
    EXPECT_EQ(source.GetDuckOffset(), 0) << "back in ten updates";

    g_SoundHost.inConversation = true;
    for (int update = 1; update <= 4; ++update)
        Sound().Update(&pose, 0);
    g_SoundHost.inConversation = false;
    g_SoundHost.inCombat = true;
    Sound().Update(&pose, 0);
    EXPECT_EQ(source.GetDuckOffset(), 0);
    source.StopCue(&cue, 1);
}

TEST_F(QorSoundTest, AVoiceUnloadedWhileItFadesIsNeverTouchedAgain)
{
    Start({Named("a")});
    veskwriters::WriteBytesToFile("line.wav", veskwriters::BuildWav(ShortTone(1.0f)));
    const int32_t fading = SOUNDAPI_Load("line.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(fading, -1);
    Sound().QueueFade(new CVoiceFade{fading, 5, -2000});
    SOUNDAPI_Unload(fading);
    EXPECT_EQ(Sound().GetFadeCount(), 0) << "the unload drops the fade";

    // The next load takes the freed slot; the fade's steps must not reach it.
    const int32_t fresh = SOUNDAPI_Load("line.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_EQ(SOUNDAPI_Decode(fresh), SOUNDAPI_Decode(fading));
    SOUNDAPI_SetParam(fresh, SOUNDAPI_PARAM_VOLUME, -300);
    SOUNDAPI_Play(fresh, 1, 0);
    for (int update = 0; update < 8; ++update)
        Sound().Update(nullptr, 0);
    EXPECT_TRUE(SOUNDAPI_IsLoaded(fresh));
    EXPECT_EQ(SOUNDAPI_GetParam(fresh, SOUNDAPI_PARAM_VOLUME), -300);
    SOUNDAPI_Unload(fresh);
}

TEST_F(QorSoundTest, TheListenerStandsBetweenCameraAndPlayerAndEntersEachNewEnvironmentOnce)
{
    Start({Named("a")});
    const CSoundListenerPose camera{Vector{0.0f, 0.0f, 10.0f}, Quaternion()};
    auto listenerAfterUpdate = [&] {
        Sound().Update(&camera, 0);
        return Sound().GetListenerPosition();
    };
    // Without a player the listener is the camera.
    EXPECT_EQ(listenerAfterUpdate(), camera.position);
    EXPECT_TRUE(g_SoundHost.applied.empty()) << "no player, no environment";
    // It faces where the camera looks (the camera's -z) with the camera's up (its y): a camera turned a
    // quarter about x looks along +y with z up.
    const float half = std::sqrt(0.5f);
    const CSoundListenerPose north{Vector{0.0f, 0.0f, 10.0f}, Quaternion{half, half, 0.0f, 0.0f}};
    for (const auto& [pose, front, top] : {std::tuple{camera, Vector{0, 0, -1}, Vector{0, 1, 0}},
                                           std::tuple{north, Vector{0, 1, 0}, Vector{0, 0, 1}}})
    {
        Sound().Update(&pose, 0);
        EXPECT_LT(Vector::Length(Sound().GetListenerFront() - front), 1e-5f);
        EXPECT_LT(Vector::Length(Sound().GetListenerTop() - top), 1e-5f);
    }

    // A minigame's player ship: 30 units from it toward the camera, no environment.
    g_SoundHost.hasShip = true;
    g_SoundHost.ship = Vector{0.0f, -40.0f, 10.0f};
    EXPECT_LT(Vector::Length(listenerAfterUpdate() - Vector{0.0f, -10.0f, 10.0f}), 1e-4f);
    EXPECT_TRUE(g_SoundHost.applied.empty());
    g_SoundHost.hasShip = false;

    // Halfway between the camera and 3.6 above the player; the environment is looked up at that point.
    g_SoundHost.hasPlayer = true;
    g_SoundHost.player = Vector{4.0f, 0.0f, 0.0f};
    g_SoundHost.environment = 2;
    EXPECT_EQ(listenerAfterUpdate(), (Vector{2.0f, 0.0f, 6.8f}));
    EXPECT_EQ(g_SoundHost.environmentPoint, (Vector{4.0f, 0.0f, 3.6f}));
    // A cutscene's camera hears from where it stands, unless the player is talking; the point is then 1.8
    // above the player.
    g_SoundHost.cutscene = true;
    EXPECT_EQ(listenerAfterUpdate(), camera.position);
    EXPECT_EQ(g_SoundHost.environmentPoint, (Vector{4.0f, 0.0f, 1.8f}));
    g_SoundHost.inConversation = true;
    EXPECT_EQ(listenerAfterUpdate(), (Vector{2.0f, 0.0f, 6.8f}));

    // Each change is applied once; "unknown" (-1) changes nothing; a forgotten environment is entered again.
    g_SoundHost.environment = -1;
    Sound().Update(&camera, 0);
    g_SoundHost.environment = 0;
    Sound().Update(&camera, 0);
    Sound().Update(&camera, 0);
    Sound().ForgetListenerEnvironment();
    Sound().Update(&camera, 0);
    EXPECT_EQ(g_SoundHost.applied, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(Sound().GetListenerEnvironment(), 0);
}

TEST_F(QorSoundTest, AVolumeFadeGlidesToItsLevelAndEndsWithItsCue)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    XsbSound loop = Named("loop");
    loop.loopCount = 65535;
    Start({loop});
    CSoundCue cue;
    ASSERT_NE(Sound().PlayCue(&cue, "loop", -1, 0, 0), 0);
    const int32_t voice = cue.GetVoice();
    ASSERT_NE(voice, -1);
    auto volume = [&] { return SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_VOLUME); };
    const int32_t from = volume();
    const int32_t to = SoundGainToVolume(0.5f);
    ASSERT_NE(from, to);

    Sound().SetVoiceParameter(&cue, "Volume", 0.5f, 1500);
    EXPECT_EQ(volume(), from) << "the voice starts where it was";
    EXPECT_FLOAT_EQ(cue.m_fParameterValue, 0.5f) << "the cue holds the new level at once";
    clock.AdvanceMilliseconds(750);
    Sound().Update(nullptr, 0);
    EXPECT_NEAR(volume(), (from + to) / 2, 2);
    clock.AdvanceMilliseconds(750);
    Sound().Update(nullptr, 0);
    EXPECT_EQ(volume(), to);
    EXPECT_EQ(Sound().GetParameterFadeCount(), 0);

    // Without a fade time the level is set at once, and it ends a fade under way.
    Sound().SetVoiceParameter(&cue, "Volume", 1.0f, 1500);
    Sound().SetVoiceParameter(&cue, "Volume", 0.25f, 0);
    EXPECT_EQ(volume(), SoundGainToVolume(0.25f));
    EXPECT_EQ(Sound().GetParameterFadeCount(), 0);

    // A released cue's fade ends with it: the voice is not touched again.
    Sound().SetVoiceParameter(&cue, "Volume", 1.0f, 1500);
    cue.Release();
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, -4321);
    clock.AdvanceMilliseconds(2000);
    Sound().Update(nullptr, 0);
    EXPECT_EQ(Sound().GetParameterFadeCount(), 0);
    if (SOUNDAPI_IsLoaded(voice))
    {
        EXPECT_EQ(volume(), -4321);
    }
    m_pSound.reset();
    SetPlatformClock(nullptr);
}

TEST(SoundTextTest, ADescriptionReadAgainFollowsEveryChangeToItsFile)
{
    // Texts read once are kept for the next activation; every kind of change to the file must still show.
    ScopedTempDir dir;
    const std::string path = dir.Join("GUI_xsb.txt");
    const auto read = [&] {
        std::vector<char> text;
        return ReadSoundText(CQorString(path.c_str()), text) ? std::string(text.begin(), text.end())
                                                               : std::string("<refused>");
    };
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    WriteFile(path, "first\n");
    settle();
    EXPECT_EQ(read(), "first\n");
    EXPECT_EQ(read(), "first\n");
    // Rewritten in place at the same size.
    WriteFile(path, "again\n");
    EXPECT_EQ(read(), "again\n");
    settle();
    EXPECT_EQ(read(), "again\n");
    // Replaced by another file of the same size and write time.
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const std::string other = dir.Join("other.txt");
    WriteFile(other, "third\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(read(), "third\n");
    settle();
    EXPECT_EQ(read(), "third\n");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(read(), "<refused>");
}

TEST(SoundTextTest, AMissingDescriptionIsRememberedUntilItsFileCanHaveAppeared)
{
    // A sound set the data lacks is asked for by every creature; the remembered miss must still give way to
    // the file however it arrives.
    struct Case
    {
        const char* name;
        const char* asked; // below the temporary folder
        std::function<void(const ScopedTempDir&)> arrive;
    };
    const std::vector<Case> cases = {
        {"written into its folder", "sets/1_xwb.txt",
         [](const ScopedTempDir& dir) { WriteFile(dir.Join("sets/1_xwb.txt"), "here\n"); }},
        {"its folders made first", "sets/new/deeper/1_xwb.txt",
         [](const ScopedTempDir& dir) {
             ASSERT_EQ(mkdir(dir.Join("sets/new").c_str(), 0755), 0);
             ASSERT_EQ(mkdir(dir.Join("sets/new/deeper").c_str(), 0755), 0);
             WriteFile(dir.Join("sets/new/deeper/1_xwb.txt"), "here\n");
         }},
        {"renamed in", "sets/1_xwb.txt",
         [](const ScopedTempDir& dir) {
             WriteFile(dir.Join("elsewhere.txt"), "here\n");
             ASSERT_EQ(std::rename(dir.Join("elsewhere.txt").c_str(), dir.Join("sets/1_xwb.txt").c_str()), 0);
         }},
        {"a file in the way replaced by its folder", "sets/blocked/1_xwb.txt",
         [](const ScopedTempDir& dir) {
             ASSERT_EQ(std::remove(dir.Join("sets/blocked").c_str()), 0);
             ASSERT_EQ(mkdir(dir.Join("sets/blocked").c_str(), 0755), 0);
             WriteFile(dir.Join("sets/blocked/1_xwb.txt"), "here\n");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir(dir.Join("sets").c_str(), 0755), 0);
        WriteFile(dir.Join("sets/blocked"), "a file\n");
        const std::string path = dir.Join(c.asked);
        const auto read = [&] {
            std::vector<char> text;
            return ReadSoundText(CQorString(path.c_str()), text) ? std::string(text.begin(), text.end())
                                                                   : std::string("<missing>");
        };
        // Folders changed just now are not trusted to show a later change.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(read(), "<missing>");
        const uint64_t answered = SoundTextMissesAnsweredFromMemory();
        EXPECT_EQ(read(), "<missing>");
        EXPECT_EQ(SoundTextMissesAnsweredFromMemory(), answered + 1) << "the second miss is remembered";
        c.arrive(dir);
        EXPECT_EQ(read(), "here\n");
    }
}

TEST(SoundLimiterTest, TheSixthFootstepWithinFifteenFramesIsRefusedButNeverThePlayers)
{
    CSoundLimiter limiter;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(limiter.CanPlay(0, false)) << i;
        limiter.NotePlayed(0);
        limiter.Tick();
    }
    EXPECT_FALSE(limiter.CanPlay(0, false));
    EXPECT_TRUE(limiter.CanPlay(0, true)) << "the player's own";
    EXPECT_TRUE(limiter.CanPlay(5, false)) << "no such category";
    // Ten more frames and the first footstep has left the window.
    for (int i = 0; i < 10; ++i)
        limiter.Tick();
    EXPECT_TRUE(limiter.CanPlay(0, false));
}

} // namespace
