// The voice layer over the loopback device and in no-sound mode: slots, parameters, files, streams,
// lead silence, reverb pairs, pools, watches and what the device mixed.
#include "sound/soundapi.h"

#include "support/soundfixture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace vesktest;
using veskwriters::BuildOgg;
using veskwriters::BuildWav;
using veskwriters::MakeTone;

// Each test body runs once with the loopback device and once in no-sound mode, the bool parameter
// choosing which. Time comes from two sources: in no-sound mode a voice ends when m_Clock is
// advanced, while on the device it ends when RenderLoopback mixes it. A test that waits for an end
// therefore has to branch on NoSound() and move the right source.
class SoundApiTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The clock, the output hook, the loopback device and the mode are all set before
        // SOUNDAPI_Init, so the start-up itself already runs against them. The ASSERT matters too:
        // when it fails in SetUp, gtest skips the test body but still runs TearDown.
        SetPlatformClock(&m_Clock);
        // The text is appended and not cleared between calls, so a find() on m_sOutput matches a
        // message printed at any earlier point of the same test, start-up included.
        SetDebugOutputHook([this](const char* text) { m_sOutput += text; });
        DSoundUseLoopback(kLoopbackRate);
        SOUNDAPI_SetNoSound(NoSound());
        ASSERT_EQ(SOUNDAPI_Init(nullptr, 0), DS_OK);
        WriteSoundFile("click.wav", BuildWav(MakeTone(440.0f, 0.2f, 22050, 1, 0.5f)));
    }
    void TearDown() override
    {
        // The shutdown comes first, while the clock and the hook it may still use are alive. Both
        // point into this fixture object, so they must be taken out before it is destroyed, and
        // the mode and the loopback rate go back to 0 for whichever test runs next.
        SOUNDAPI_Shutdown();
        SOUNDAPI_SetNoSound(0);
        DSoundUseLoopback(0);
        SetDebugOutputHook(nullptr);
        SetPlatformClock(nullptr);
    }
    bool NoSound() const { return GetParam(); }

    ScopedTempDir m_Dir;
    CManualClock m_Clock;
    std::string m_sOutput;
};

INSTANTIATE_TEST_SUITE_P(DeviceAndNoSound, SoundApiTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NoSound" : "Device"; });

// A start-up while a device is open: the device and the loaded voices stay, the refused start-up's
// shutdown leaves them, and the owner's shutdown closes the device so that a new one can open.
TEST_P(SoundApiTest, SecondStartUpKeepsTheOpenDeviceAndItsVoices)
{
    const int32_t click = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(click, -1);
    if (NoSound())
        GTEST_SKIP() << "no device to keep";
    IDirectSound8* device = SOUNDAPI_GetDevice();
    ASSERT_NE(device, nullptr);
    // The refused start-up is still counted: two SOUNDAPI_Init calls need two shutdowns. The first
    // one below leaves the device and the click alone, the second closes them, and the start-up at
    // the end of the test is paired with the shutdown in TearDown.
    EXPECT_EQ(SOUNDAPI_Init(nullptr, 0), DSERR_ALLOCATED);
    EXPECT_NE(m_sOutput.find("DSERR_ALLOCATED"), std::string::npos);
    EXPECT_EQ(SOUNDAPI_GetDevice(), device);
    EXPECT_TRUE(SOUNDAPI_IsLoaded(click));
    EXPECT_NE(SOUNDAPI_Play(click, 0, 0), -1);
    SOUNDAPI_Shutdown();
    EXPECT_EQ(SOUNDAPI_GetDevice(), device);
    EXPECT_TRUE(SOUNDAPI_IsLoaded(click));
    SOUNDAPI_Shutdown();
    EXPECT_EQ(SOUNDAPI_GetDevice(), nullptr);
    EXPECT_FALSE(SOUNDAPI_IsLoaded(click));
    ASSERT_EQ(SOUNDAPI_Init(nullptr, 0), DS_OK) << "the first device was closed";
    EXPECT_NE(SOUNDAPI_GetDevice(), nullptr);
}

TEST_P(SoundApiTest, TablesHold256VoicesEachAndTheNextLoadFails)
{
    // The tables start empty, because SetUp writes click.wav but loads nothing. The 256 loads of
    // one file each take a slot of their own, so the 257th is the first to be refused, with -1 and
    // a message that names the file.
    for (int i = 0; i < 256; ++i)
        ASSERT_NE(SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1) << i;
    EXPECT_EQ(SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1);
    EXPECT_NE(m_sOutput.find("\t\tDSERROR! Too many sound effects, click.wav\r\n"), std::string::npos);
    // The 3D table is counted apart.
    EXPECT_NE(SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_3D, SOUNDAPI_MODE_SINGLE, 1), -1);
}

TEST_P(SoundApiTest, HandlesOutsideTheTablesNameNoVoice)
{
    const int32_t handle = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(handle, -1);
    // A handle packs three things: the buffer index in the top 4 bits, the kind flags in bits 16
    // to 27 and the slot in the low 16 bits. A handle fresh from a load carries 15 as its index,
    // where a played one carries a real buffer number.
    EXPECT_EQ(uint32_t(handle) >> 28, 15u);
    EXPECT_TRUE(SOUNDAPI_IsLoaded(handle));
    // Only the top 4 bits change here, so slot and kind still fit the loaded voice and the refusal
    // can come from the index alone.
    for (uint32_t index = 9; index <= 14; ++index)
        EXPECT_FALSE(SOUNDAPI_IsLoaded(int32_t((index << 28) | (uint32_t(handle) & 0x0FFFFFFF))));
    // Slots run from 0 to 255, so 256 is the first one past the table. The -1 that failed loads
    // return must decode to null as well: its bits read as index 15 and slot 65535.
    EXPECT_EQ(SOUNDAPI_Decode(int32_t((uint32_t(handle) & 0xFFFF0000u) | 256u)), nullptr);
    EXPECT_EQ(SOUNDAPI_Decode(-1), nullptr);
}

TEST_P(SoundApiTest, VolumeAndFrequencyAreClampedToTheDeviceRange)
{
    const int32_t voice = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    // Volume is in hundredths of a decibel, from -10000 for silence to 0 for full level. So 500 is
    // stored as 0 and -12000 as -10000, and reading the parameter back gives the clamped value,
    // not the requested one.
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, 500);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_VOLUME), 0);
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, -12000);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_VOLUME), -10000);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_SAMPLERATE), 22050);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_LENGTH), 200);
    if (NoSound())
    {
        // Without a device the playing frequency reads 44100 even though the file's own rate,
        // checked above, is 22050. The limits of 100 and 200000 Hz are tested with a device only.
        EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_FREQUENCY), 44100);
        return;
    }
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_FREQUENCY, 50);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_FREQUENCY), 100);
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_FREQUENCY, 250000);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_FREQUENCY), 200000);
    // Pan belongs to 2D voices: a 3D voice ignores it and answers the handle.
    const int32_t positioned = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_3D, SOUNDAPI_MODE_SINGLE, 1);
    SOUNDAPI_SetParam(positioned, SOUNDAPI_PARAM_PAN, 3000);
    EXPECT_EQ(SOUNDAPI_GetParam(positioned, SOUNDAPI_PARAM_PAN), positioned);
}

TEST_P(SoundApiTest, PlayedVoiceReportsPlayingForItsLengthAndPauseIsAFlag)
{
    const int32_t voice = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    EXPECT_EQ(SOUNDAPI_GetStatus(voice), SOUNDAPI_STATUS_STOPPED);
    const int32_t played = SOUNDAPI_Play(voice, 0, 0);
    // Playing returns a new handle whose top 4 bits name the buffer that was started, here buffer
    // 0, in place of the 15 of the loaded handle.
    EXPECT_EQ(uint32_t(played) >> 28, 0u);
    EXPECT_EQ(SOUNDAPI_GetStatus(played), SOUNDAPI_STATUS_PLAYING);
    SOUNDAPI_PauseVoice(played, 1);
    // Pausing twice and resuming once must leave the voice playing. If pauses were counted, the
    // single resume below would still read as paused.
    SOUNDAPI_PauseVoice(played, 1);
    EXPECT_EQ(SOUNDAPI_GetStatus(played), SOUNDAPI_STATUS_PAUSED);
    SOUNDAPI_PauseVoice(played, 0);
    EXPECT_EQ(SOUNDAPI_GetStatus(played), SOUNDAPI_STATUS_PLAYING);
    // The click lasts 200 ms, so both 250 ms on the clock and 0.4 s of rendered sound carry it
    // past its end.
    if (NoSound())
        m_Clock.AdvanceMilliseconds(250);
    else
        RenderLoopback(0.4);
    EXPECT_EQ(SOUNDAPI_GetStatus(played), SOUNDAPI_STATUS_STOPPED);
}

TEST_P(SoundApiTest, WatchedVoiceEndsNoEarlierThan1500MsAfterItsStart)
{
    const int32_t voice = SOUNDAPI_Play(SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), 0, 0);
    int user = 7;
    ASSERT_TRUE(SOUNDAPI_Watch(voice, 1, &user, nullptr));
    // On the device the rendering plays the 0.2 s click out, yet at 1400 ms no event may come; the
    // further 101 ms bring the clock to 1501 ms and release it. In no-sound mode this minimum does
    // not apply, and 250 ms are enough for the event.
    if (!NoSound())
        RenderLoopback(0.4);
    m_Clock.AdvanceMilliseconds(NoSound() ? 250 : 1400);
    SOUNDAPI_CheckWatches();
    int32_t kind = 0;
    void* user1 = nullptr;
    if (!NoSound())
    {
        EXPECT_EQ(SOUNDAPI_GetEvent(&kind, &user1, nullptr), -1);
        m_Clock.AdvanceMilliseconds(101);
        SOUNDAPI_CheckWatches();
    }
    // SOUNDAPI_CheckWatches finds the ended voices and SOUNDAPI_GetEvent hands them out, answering
    // -1 when there is none. The event carries the played handle and the same user pointer that
    // was given to the watch.
    EXPECT_EQ(SOUNDAPI_GetEvent(&kind, &user1, nullptr), voice);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(user1, &user);
}

TEST_P(SoundApiTest, UnloadForgetsWatchesSoTheReusedSlotIsNotReported)
{
    const int32_t first = SOUNDAPI_Play(SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), 0, 0);
    SOUNDAPI_Watch(first, 1, nullptr, nullptr);
    SOUNDAPI_Watch(first, 0, nullptr, nullptr);
    int32_t unloaded = -2;
    // The hook's lambda captures nothing and reaches the local through this static pointer. A
    // static is initialised only on the first run of the body, so the assignment below has to aim
    // it at the new local when the test runs again for the second mode.
    static int32_t* s_pUnloaded = &unloaded;
    s_pUnloaded = &unloaded;
    SOUNDAPI_SetUnloadHook([](int32_t handle) { *s_pUnloaded = handle; });
    SOUNDAPI_Unload(first);
    SOUNDAPI_SetUnloadHook(nullptr);
    // Only the low 16 bits, the slot, are compared here and for the second load, because the upper
    // bits may differ between a played and a loaded handle of the same voice.
    EXPECT_EQ(unloaded & 0xFFFF, first & 0xFFFF);
    const int32_t second = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);
    // 5000 ms lie well past both the click's 200 ms and the 1500 ms minimum, so a watch left on
    // the reused slot would have been reported by now.
    m_Clock.AdvanceMilliseconds(5000);
    SOUNDAPI_CheckWatches();
    EXPECT_EQ(SOUNDAPI_GetEvent(nullptr, nullptr, nullptr), -1);
}

TEST_P(SoundApiTest, ShortOggStreamBecomesAStaticVoice)
{
    WriteSoundFile("short.ogg", BuildOgg(MakeTone(330.0f, 2.5f, 22050, 1, 0.5f)));
    const int32_t voice = SOUNDAPI_Load("short.ogg", SOUNDAPI_KIND_STREAM | SOUNDAPI_KIND_OGG, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(voice, -1);
    // The kind is read from the returned handle, not from the request: the load may change it.
    // Here the stream and Ogg bits that were asked for are gone and the 2D bit is set, while the
    // length stays within 30 ms of the file's 2.5 s.
    const uint32_t kind = (uint32_t(voice) >> 16) & 0xFFF;
    EXPECT_EQ(kind & (SOUNDAPI_KIND_STREAM | SOUNDAPI_KIND_OGG), 0u);
    EXPECT_NE(kind & SOUNDAPI_KIND_2D, 0u);
    EXPECT_NEAR(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_LENGTH), 2500, 30);
}

TEST_P(SoundApiTest, ReverbPairsNeed150MsAndPlayBothBuffers350Louder)
{
    WriteSoundFile("short3d.wav", BuildWav(MakeTone(440.0f, 0.12f, 22050, 1, 0.5f)));
    WriteSoundFile("long3d.wav", BuildWav(MakeTone(440.0f, 0.5f, 22050, 1, 0.5f)));
    // The load flags stay in force for the loads that follow, so they are set back to 0 once both
    // files are in. The 0.12 s file lies below the 150 ms limit and gets one buffer, the 0.5 s
    // file gets two.
    SOUNDAPI_SetLoadFlags(SOUNDAPI_LOAD_REVERB);
    const int32_t shortVoice = SOUNDAPI_Load("short3d.wav", SOUNDAPI_KIND_3D, SOUNDAPI_MODE_SINGLE, 1);
    const int32_t pair = SOUNDAPI_Load("long3d.wav", SOUNDAPI_KIND_3D, SOUNDAPI_MODE_SINGLE, 1);
    SOUNDAPI_SetLoadFlags(0);
    EXPECT_EQ(SOUNDAPI_Decode(shortVoice)->nBufferCount, 1);
    EXPECT_EQ(SOUNDAPI_Decode(pair)->nBufferCount, 2);
    if (NoSound())
        return;
    ASSERT_NE((uint32_t(pair) >> 16) & SOUNDAPI_KIND_REVERB, 0u);
    SOUNDAPI_SetParam(pair, SOUNDAPI_PARAM_VOLUME, -1000);
    for (int i = 0; i < 2; ++i)
    {
        LONG volume = 0;
        SOUNDAPI_Decode(pair)->ppBuffers[i]->GetVolume(&volume);
        // Each buffer of the pair is set 350 above the requested volume: -1000 + 350 = -650.
        // Asking the buffers directly shows what the device was given.
        EXPECT_EQ(volume, -650) << i;
    }
    const DSFXI3DL2Reverb hall = {-1000, -300, 0.0f, 2.5f, 0.8f, -1000, 0.02f, 0, 0.03f, 100.0f, 100.0f, 5000.0f};
    SOUNDAPI_SetReverbPreset(pair, &hall);
    const int32_t played = SOUNDAPI_Play(pair, 0, 0);
    // The played handle names buffer 0. Replacing its top 4 bits with 1 asks for the status of the
    // second buffer, which must have been started by the same call.
    EXPECT_EQ(SOUNDAPI_GetStatus(int32_t((uint32_t(played) & 0x0FFFFFFFu) | (1u << 28))), SOUNDAPI_STATUS_PLAYING);
}

TEST_P(SoundApiTest, PooledVoiceLendsItsDuplicatesAndTakesThemBack)
{
    const int32_t pooled = SOUNDAPI_Load("click.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_POOLED, 4);
    ASSERT_NE(pooled, -1);
    SOUNDAPI_SOUND* owner = SOUNDAPI_Decode(pooled);
    const int32_t copy = SOUNDAPI_Duplicate(pooled, SOUNDAPI_KIND_2D);
    ASSERT_NE(copy, -1);
    EXPECT_EQ(uint32_t(copy) >> 28, 0u);
    if (!NoSound())
    {
        EXPECT_EQ(owner->nPoolSize, 4);
        // Each bit of nPoolMask stands for one lent duplicate, so the first loan out of four gives
        // 1. Unloading the copy clears the bit again instead of destroying the buffer, which the
        // check for 0 below expects in both modes.
        EXPECT_EQ(owner->nPoolMask, 1u);
        EXPECT_EQ(SOUNDAPI_Decode(copy)->pPoolOwner, owner);
    }
    SOUNDAPI_Play(copy, 0, 0);
    SOUNDAPI_Unload(copy);
    EXPECT_EQ(owner->nPoolMask, 0u);
    // The owner going first hands a lent buffer to its holder, which then releases it itself.
    const int32_t second = SOUNDAPI_Duplicate(pooled, SOUNDAPI_KIND_2D);
    SOUNDAPI_Unload(pooled);
    EXPECT_EQ(SOUNDAPI_Decode(second)->pPoolOwner, nullptr);
    SOUNDAPI_Unload(second);
}

// ---- Files ------------------------------------------------------------------------------------------

class SoundFileTest : public SoundApiTest
{
};
// Deriving from SoundApiTest brings its SetUp and helpers but neither its tests nor its
// parameters, so each derived suite needs an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(DeviceAndNoSound, SoundFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NoSound" : "Device"; });

TEST_P(SoundFileTest, DamagedWaveFilesAreRefusedAtEveryTruncation)
{
    const veskwriters::Bytes good = BuildWav(MakeTone(440.0f, 0.05f, 8000, 1, 0.5f));
    // Every cut inside the headers, and a data chunk that claims more than the file holds.
    for (size_t length = 0; length < 45; ++length)
    {
        WriteSoundFile("cut.wav", veskwriters::Bytes(good.begin(), good.begin() + ptrdiff_t(length)));
        EXPECT_EQ(SOUNDAPI_Load("cut.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1) << length;
    }
    veskwriters::Bytes claims = good;
    // Bytes 40 to 43 hold the data chunk's size, low byte first. The real size is 800 (400 frames
    // of 2 bytes), so byte 43 is already 0 and the claim becomes 16777215. The load must go by the
    // bytes present: 800 bytes at 16000 per second are 50 ms.
    claims[40] = 0xFF;
    claims[41] = 0xFF;
    claims[42] = 0xFF;
    WriteSoundFile("claims.wav", claims);
    const int32_t voice = SOUNDAPI_Load("claims.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(voice, -1);
    EXPECT_EQ(SOUNDAPI_GetParam(voice, SOUNDAPI_PARAM_LENGTH), 50);
}

TEST_P(SoundFileTest, FormatsTheDeviceCannotPlayAreRefused)
{
    struct Case
    {
        const char* what;
        size_t offset;
        uint16_t value;
    };
    // Each case overwrites one 16-bit header field, low byte first. The byte rate at 28 is a
    // 32-bit field, but its value of 16000 fits in the lower half, so clearing two bytes makes all
    // of it zero.
    const Case cases[] = {{"compressed tag", 20, 2}, {"no channels", 22, 0}, {"six channels", 22, 6},
                          {"zero byte rate", 28, 0}, {"24-bit", 34, 24}};
    const veskwriters::Bytes good = BuildWav(MakeTone(440.0f, 0.05f, 8000, 1, 0.5f));
    for (const Case& bad : cases)
    {
        veskwriters::Bytes bytes = good;
        bytes[bad.offset] = uint8_t(bad.value);
        bytes[bad.offset + 1] = uint8_t(bad.value >> 8);
        WriteSoundFile("bad.wav", bytes);
        EXPECT_EQ(SOUNDAPI_Load("bad.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1) << bad.what;
    }
    EXPECT_EQ(SOUNDAPI_Load("missing.ogg", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1);
    EXPECT_NE(m_sOutput.find("SoundAPI: Opening OGG stream failed on file(missing.ogg).\r\n"), std::string::npos);
    WriteSoundFile("junk.ogg", veskwriters::Bytes(300, 0x4F));
    EXPECT_EQ(SOUNDAPI_Load("junk.ogg", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1), -1);
    // The two failures print different messages: a file that cannot be opened stops at the stream,
    // while one that opens but holds no Ogg data gets as far as the callbacks.
    EXPECT_NE(m_sOutput.find("SoundAPI: Opening OGG callbacks failed on file(junk.ogg).\r\n"), std::string::npos);
}

// Whole Ogg files loaded again (every sound reset loads the fixed banks again) give the samples of the file
// as it is now: the same samples again, and the new ones once the file is rewritten, even at the same length.
TEST_P(SoundFileTest, OggLoadedAgainGivesTheSamplesOfTheFileAsItIsNow)
{
    const auto load = [](const char* path)
    {
        WAVEFORMATEX format{};
        uint32_t size = 0;
        uint8_t* data = SOUNDAPI_LoadOggWhole(path, &format, &size, nullptr);
        // A failed load returns null, which becomes an empty vector here. The caller owns the
        // returned array and frees it with delete[], so the samples are copied out first.
        std::vector<uint8_t> samples(data, data + (data ? size : 0));
        delete[] data;
        return std::make_pair(samples, format.nSamplesPerSec);
    };
    WriteSoundFile("tone.ogg", BuildOgg(MakeTone(330.0f, 0.3f, 22050, 1, 0.5f)));
    const auto first = load("tone.ogg");
    ASSERT_FALSE(first.first.empty());
    EXPECT_EQ(first.second, 22050u);
    EXPECT_EQ(load("tone.ogg"), first);

    WriteSoundFile("tone.ogg", BuildOgg(MakeTone(660.0f, 0.3f, 22050, 1, 0.5f)));
    // The same tone under a name not loaded before gives a reference: tone.ogg must now match it
    // exactly. The equal size checked below shows that the length alone could not have revealed
    // the rewrite.
    WriteSoundFile("other.ogg", BuildOgg(MakeTone(660.0f, 0.3f, 22050, 1, 0.5f)));
    const auto rewritten = load("tone.ogg");
    EXPECT_EQ(rewritten, load("other.ogg"));
    EXPECT_EQ(rewritten.first.size(), first.first.size());
    if (!NoSound())
    {
        EXPECT_NE(rewritten.first, first.first);
    }

    WriteSoundFile("tone.ogg", BuildOgg(MakeTone(330.0f, 0.3f, 44100, 2, 0.5f)));
    EXPECT_EQ(load("tone.ogg").second, 44100u);
    // After three good loads under this name, a damaged file must fail like any other and not
    // bring back earlier samples.
    WriteSoundFile("tone.ogg", veskwriters::Bytes(300, 0x4F));
    EXPECT_TRUE(load("tone.ogg").first.empty());
    EXPECT_NE(m_sOutput.find("SoundAPI: Opening OGG callbacks failed on file(tone.ogg).\r\n"), std::string::npos);
}

// ---- Streams (device only: no-sound mode loads every stream whole) ------------------------------------

class SoundStreamTest : public SoundApiTest
{
};
INSTANTIATE_TEST_SUITE_P(Device, SoundStreamTest, ::testing::Values(false));

// A constant-level stereo sound at 44100 Hz (176400 bytes per second).
veskwriters::PcmSound Level(float seconds, int16_t value)
{
    veskwriters::PcmSound sound = veskwriters::MakeSilence(seconds, 44100, 2);
    std::fill(sound.samples.begin(), sound.samples.end(), value);
    return sound;
}

TEST_P(SoundStreamTest, LeadSilenceIsWrittenAheadOfTheDataAtLoadAndAtEveryReplay)
{
    WriteSoundFile("level.wav", BuildWav(Level(5.0f, 1000)));
    SOUNDAPI_SetLeadSilence(500);
    const int32_t stream = SOUNDAPI_Load("level.wav", SOUNDAPI_KIND_STREAM, SOUNDAPI_MODE_SINGLE, 1);
    ASSERT_NE(stream, -1);
    auto firstAudioByte = [&] {
        void* bytes = nullptr;
        DWORD size = 0;
        IDirectSoundBuffer8* buffer = SOUNDAPI_Decode(stream)->ppBuffers[0];
        buffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        const auto* data = static_cast<const uint8_t*>(bytes);
        DWORD first = 0;
        while (first < size && data[first] == 0)
            ++first;
        buffer->Unlock(bytes, size, nullptr, 0);
        return first;
    };
    // 500 ms at 176400 bytes per second are 88200 bytes. The level of 1000 is 0x03E8, whose low
    // byte is not zero, so the first nonzero byte is exactly where the data starts.
    EXPECT_EQ(firstAudioByte(), 88200u);
    SOUNDAPI_Play(stream, 0, 0);
    RenderLoopback(0.3);
    SOUNDAPI_Play(stream, 0, 0);
    EXPECT_EQ(firstAudioByte(), 88200u);
}

TEST_P(SoundStreamTest, LoopingWaveStreamGoesOnWithTheStartInTheSameChunk)
{
    // 3.3 s of data in 0.5 s chunks: the chunk after 3.0 s holds 0.3 s of the end and 0.2 s of the start.
    veskwriters::PcmSound sound = Level(3.3f, 1000);
    // 3.3 s are about 145530 frames, and less the 132300 of the first 3 s this leaves about 13230
    // in the chunk before the wrap. Taking it from the sample count keeps the test right however
    // the length was rounded.
    const size_t endFrames = sound.samples.size() / 2 - 3 * 44100;
    std::fill(sound.samples.begin(), sound.samples.begin() + 2 * 4410, int16_t(-2000));
    WriteSoundFile("loop.wav", BuildWav(sound));
    SOUNDAPI_SOUND record = {};
    uint32_t size = 0, present = 0;
    WAVEFORMATEX format = {};
    // The record is filled by hand so that SOUNDAPI_ReadStream can be called without a buffer. The
    // seek by 0 from the current position moves nothing and only returns where the data starts,
    // the place a loop goes back to.
    record.hWav = WAV_OpenStream("loop.wav", &format, &size, &present);
    ASSERT_NE(record.hWav, nullptr);
    record.nWavDataPos = mmioSeek(record.hWav, 0, 1);
    record.nWavDataSize = int32_t(present);
    std::vector<uint8_t> skip(size_t(176400) * 3);
    ASSERT_EQ(SOUNDAPI_ReadStream(&record, skip.data(), uint32_t(skip.size()), true), skip.size());
    std::vector<int16_t> chunk(44100);
    ASSERT_EQ(SOUNDAPI_ReadStream(&record, reinterpret_cast<uint8_t*>(chunk.data()), 88200, true), 88200u);
    // Samples are interleaved, so frame n begins at 2 * n. The last frame of the end must be
    // followed directly by the -2000 that marks the first 0.1 s, with no gap or repeated frame.
    EXPECT_EQ(chunk[2 * (endFrames - 1)], 1000);
    EXPECT_EQ(chunk[2 * endFrames], -2000);
    SOUNDAPI_CloseStreamFile(&record);
}

TEST_P(SoundStreamTest, NonLoopingStreamStopsAfterItsEndAndPostsTheWatchedEvent)
{
    for (float seconds : {3.2f, 4.1f})
    {
        WriteSoundFile("tone.wav", BuildWav(MakeTone(500.0f, seconds, 44100, 2, 0.5f)));
        const int32_t stream = SOUNDAPI_Load("tone.wav", SOUNDAPI_KIND_STREAM, SOUNDAPI_MODE_SINGLE, 1);
        ASSERT_NE((uint32_t(stream) >> 16) & SOUNDAPI_KIND_STREAM, 0u);
        const int32_t played = SOUNDAPI_Play(stream, 0, 0);
        int user = 1;
        ASSERT_TRUE(SOUNDAPI_Watch(played, 1, &user, &m_Clock));
        std::vector<int16_t> mix;
        int32_t event = -1;
        void* user1 = nullptr;
        void* user2 = nullptr;
        // 400 frames of 0.025 s allow 10 s, enough for either sound, and keep a missing event from
        // hanging the test. Each turn renders before it updates the streams, and the event arrives
        // without a call to SOUNDAPI_CheckWatches.
        for (int frame = 0; frame < 400 && event == -1; ++frame)
        {
            const std::vector<int16_t> part = RenderLoopback(0.025);
            mix.insert(mix.end(), part.begin(), part.end());
            SOUNDAPI_UpdateStreams();
            event = SOUNDAPI_GetEvent(nullptr, &user1, &user2);
        }
        EXPECT_EQ(event, played) << seconds;
        EXPECT_EQ(user1, &user);
        EXPECT_EQ(user2, &m_Clock);
        EXPECT_NE(SOUNDAPI_GetStatus(played) & SOUNDAPI_FLAG_PLAYING, SOUNDAPI_FLAG_PLAYING);
        // The whole sound was heard, and not its start again.
        EXPECT_NEAR(AudibleSeconds(mix), seconds, 0.05) << seconds;
        SOUNDAPI_Unload(stream);
    }
}

TEST_P(SoundStreamTest, ProgressiveVoiceIsFilledUpToItsEndWithoutWrapping)
{
    // 2.3 s: the last half-second chunk runs past the buffer's end.
    veskwriters::PcmSound sound = Level(2.3f, 1000);
    std::fill(sound.samples.begin(), sound.samples.begin() + 200, int16_t(-3000));
    WriteSoundFile("fill.wav", BuildWav(sound));
    SOUNDAPI_SetLoadFlags(SOUNDAPI_LOAD_PROGRESSIVE);
    const int32_t voice = SOUNDAPI_Load("fill.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    SOUNDAPI_SetLoadFlags(0);
    ASSERT_NE(voice, -1);
    // Five chunks of 0.5 s cover the 2.3 s, so six updates are more than enough, and the extra one
    // must do no harm. A null pChunk then shows that the filling is over.
    for (int i = 0; i < 6; ++i)
        SOUNDAPI_UpdateProgressive();
    SOUNDAPI_SOUND* record = SOUNDAPI_Decode(voice);
    EXPECT_EQ(record->pChunk, nullptr);
    void* bytes = nullptr;
    DWORD size = 0;
    record->ppBuffers[0]->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    const auto* samples = static_cast<const int16_t*>(bytes);
    // The fifth chunk reaches 0.2 s past the end. Had it wrapped, it would have overwritten the
    // -3000 that marks the start; the last sample at 1000 shows that the buffer was filled right
    // up to its end.
    EXPECT_EQ(samples[0], -3000);
    EXPECT_EQ(samples[size / 2 - 1], 1000);
    record->ppBuffers[0]->Unlock(bytes, size, nullptr, 0);
}

TEST_P(SoundStreamTest, PlayedVoiceComesOutOfTheLoopbackDeviceAtItsLevelAndLength)
{
    WriteSoundFile("tone.wav", BuildWav(MakeTone(440.0f, 0.3f, 22050, 1, 0.5f, 1.0f)));
    const int32_t voice = SOUNDAPI_Load("tone.wav", SOUNDAPI_KIND_2D, SOUNDAPI_MODE_SINGLE, 1);
    SOUNDAPI_Play(voice, 0, 0);
    const std::vector<int16_t> loud = RenderLoopback(0.6);
    EXPECT_NEAR(AudibleSeconds(loud), 0.3, 0.02);
    const double full = Rms(loud, 2 * 2205, 2 * 8820);
    EXPECT_GT(full, 0.1);
    // -2000 hundredths of a decibel is a tenth of the amplitude.
    SOUNDAPI_SetParam(voice, SOUNDAPI_PARAM_VOLUME, -2000);
    SOUNDAPI_Play(voice, 0, 0);
    const std::vector<int16_t> quiet = RenderLoopback(0.6);
    // Both mixes are measured over the same window, so dividing by the loud one cancels the tone's
    // own level and leaves the volume's effect alone: 10 to the power of -2000 / 2000 is 0.1.
    EXPECT_NEAR(Rms(quiet, 2 * 2205, 2 * 8820) / full, 0.1, 0.01);
}

} // namespace
