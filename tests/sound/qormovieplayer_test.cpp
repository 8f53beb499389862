// The movie player on the recording device with movies written by the project's movie writer: opening and
// its answers, the movie volume, subtitles from the "movie" table, the frame step to the last frame (and
// on with loop), the texture format fallback, the skip controls, closing with the sound manager, and the
// input token.
#include "sound/qormovieplayer.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "platform/bink/bink.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "support/presentparams.h"
#include "support/soundfixture.h"
#include "support/soundinstall.h"
#include "support/testenv.h"
#include "support/twodabuilder.h"
#include "writers/moviewriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace vesktest;

// Frame i of the test movies is filled with kFrameColours[i % 3].
constexpr uint32_t kFrameColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// At 10 frames per second each frame lasts 100 ms, the step by which the tests advance the clock.
// The tone is as long as the picture: 6 frames give 0.6 s.
veskwriters::Bytes TestMovie(int frames, bool withSound = true)
{
    veskwriters::MovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.framesPerSecond = 10;
    spec.frameCount = frames;
    // The pixel position is ignored, so each frame has one flat colour and a single texel is
    // enough to tell which frame a texture holds.
    spec.paint = [](int frame, int, int) { return kFrameColours[frame % 3]; };
    if (withSound)
        spec.sound = veskwriters::MakeTone(440.0f, float(frames) / 10.0f, 22050, 2, 0.5f);
    return veskwriters::BuildMovie(spec);
}

// A talk table that answers "text <ref> g<gender>" for every reference.
class EchoTlkTable : public CQorTlkTable
{
public:
    // Succeeds for any reference and writes the reference and the table's current gender into the
    // text, so a test can read from a subtitle or prompt how it was fetched.
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        result = CQorTlkResult();
        result.m_sText.Format("text %d g%d", strRef, int(GetGender()));
        return true;
    }
};

// What the host hooks answer with and what they record. The hooks are lambdas without captures, so
// they reach this state through the global below.
struct Host
{
    // A test sets this to null to stand for a host without a render device.
    IDirect3DDevice9* device = nullptr;
    std::vector<void*> deletedTokens;
    // The token an opening movie takes; none while null.
    void* movieToken = nullptr;
    int idleResets = 0;
    bool quitting = false;
    // Names in the order they were first asked about; a name is added once.
    std::vector<std::string> seen;
    // With -1 the gender hook answers 0, with any other value 1.
    int appearance = -1;
    int volumePercent = 80;
    bool inputArrived = false;
    int32_t first = 0;
    int32_t second = 0;
    bool skipAny = false;
    // Each switch of the frame buffer effects in call order, so a test can check the sequence and
    // not just the final state.
    std::vector<bool> effects;
    std::vector<std::string> rumbles;
};
Host g_Host;

// Builds a small host around the player: a temporary program folder, aliases, a resource manager,
// a recording device, a manual clock and hooks that answer from g_Host. Nothing moves on by
// itself; a movie advances only when a test updates the player and moves the clock.
class MoviePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The state is global and would otherwise carry tokens and seen names from one test into
        // the next.
        g_Host = Host();
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SetPlatformClock(&m_clock);
        m_pBase = new CQorBase(&m_tlk);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE", "override");
        // The language folder, where a movie is looked for before the MOVIES folder. It is the
        // directory made below as English/Movies.
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDMOVIES", "English\\Movies");
        MakeDirs(m_dir.Join("override"));
        MakeDirs(m_dir.Join("English/Movies"));
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;

        D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(640, 480);
        // A failed assertion leaves SetUp early with no device, which is why TearDown tests the
        // pointer before releasing it.
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice),
                  D3D_OK);
        g_Host.device = m_pDevice;
        // The texture and its format are shared by all players and outlive each of them. Without
        // the reset, a test that forces the R5G6B5 fallback would decide the format for the tests
        // after it.
        CQorMoviePlayer::ResetSharedSurfaces();

        MoviePlayerHostHooks hooks;
        hooks.resetIdleTimer = [] { ++g_Host.idleResets; };
        hooks.deleteInputToken = [](void* token) { g_Host.deletedTokens.push_back(token); };
        hooks.createInputToken = [] { return g_Host.movieToken; };
        hooks.isQuitRequested = [] { return g_Host.quitting; };
        hooks.renderDevice = [] { return g_Host.device; };
        hooks.enableFrameBufferEffects = [](bool on) { g_Host.effects.push_back(on); };
        // The first question about a name records it and answers false, later ones answer true.
        // Playing the same movie twice therefore gives first an unseen and then a seen one.
        hooks.checkAndMarkSeen = [](const char* name) {
            for (const std::string& seen : g_Host.seen)
                if (seen == name)
                    return true;
            g_Host.seen.push_back(name);
            return false;
        };
        hooks.playerAppearance = [] { return g_Host.appearance; };
        hooks.playerGender = [] { return g_Host.appearance == -1 ? 0 : 1; };
        hooks.movieVolumePercent = [] { return g_Host.volumePercent; };
        hooks.startRumble = [](const char* name) { g_Host.rumbles.push_back(name); };
        // The third value is fixed at 41, so a test imitates a pointer click by setting `first` to
        // 41.
        hooks.readMovieControls = [](int32_t* first, int32_t* second, int32_t* click) {
            *first = g_Host.first;
            *second = g_Host.second;
            *click = 41;
        };
        hooks.pollInput = [] { return g_Host.inputArrived; };
        hooks.skipAnyMovie = [] { return g_Host.skipAny; };
        InstallMoviePlayerHostHooks(hooks);
    }
    void TearDown() override
    {
        // The shared texture is let go while the device that created it still exists.
        CQorMoviePlayer::ResetSharedSurfaces();
        InstallMoviePlayerHostHooks(MoviePlayerHostHooks());
        if (m_pDevice)
            m_pDevice->Release();
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
        // The clock is a member of the fixture, so the platform must stop using it before the
        // fixture is destroyed.
        SetPlatformClock(nullptr);
        SetModuleFileNameOverride("");
    }

    void PutMovie(const std::string& relative, const veskwriters::Bytes& bytes)
    {
        veskwriters::WriteBytesToFile(m_dir.Join(relative), bytes);
    }
    void PutMovieTable(const TwoDATable& table)
    {
        WriteFile(m_dir.Join("override/movie.2da"), Build2DAText(table));
        // Taking the folder out and adding it again makes the manager read its contents anew, so a
        // table written after the manager was created is found.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
    // Steps the player once per 100 ms (the test movies' frame time) until it closes or `limit` steps.
    int StepUntilClosed(CQorMoviePlayer& player, int limit, int loop = 0)
    {
        // The flag is cleared before each update, so the sum counts only frames shown by that
        // update. The clock moves after the update: the first step runs at the present time, and a
        // caller that has just shown a frame must advance the clock first.
        int presented = 0;
        for (int step = 0; step < limit && player.IsPlaying(); step++)
        {
            player.m_bFramePresented = 0;
            player.UpdateInRect(loop, -1, -1, -1, -1);
            presented += player.m_bFramePresented;
            m_clock.AdvanceMilliseconds(100);
        }
        return presented;
    }
    RecordingDevice* Recording() const { return AsRecordingDevice(m_pDevice); }

    ScopedTempDir m_dir;
    BoxCapture m_boxes;
    CManualClock m_clock;
    EchoTlkTable m_tlk;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
    ScopedRecordingDirect3D m_d3d;
    IDirect3DDevice9* m_pDevice = nullptr;
};

TEST(MovieVolumeTest, PercentagesScaleByTheSinglePrecisionHundredthAndBoostAbove80)
{
    struct Case
    {
        int percent;
        int32_t volume;
    };
    // The expected values agree with percent * 0.01f * 32768, cut to a whole number. As 0.01f is
    // slightly below a hundredth, 50 gives 16383 and not 16384. Above 80 they also agree with a
    // further factor of 1.2 * percent / 100: 81 gives 26542, times 0.972 is 25798; 100 gives
    // 32767, times 1.2 is 39320. The step to 81 thus lands below the value for 80.
    for (const Case& c : {Case{80, 26214}, Case{81, 25798}, Case{100, 39320}, Case{50, 16383}, Case{0, 0}})
        EXPECT_EQ(CQorMoviePlayer::MovieVolumeFor(c.percent, false), c.volume) << c.percent;
    // With the second argument set the result is 0 even at 100 percent.
    EXPECT_EQ(CQorMoviePlayer::MovieVolumeFor(100, true), 0);
}

TEST_F(MoviePlayerTest, OpenAnswersByWhatTheFileIs)
{
    CQorMoviePlayer player;
    SettingsSerializer::WriteInt("Render", "NoMovies", 1);
    // With movies switched off the answer is the same -1 as for a movie that opened, so only
    // IsPlaying tells the two apart.
    EXPECT_EQ(player.Play("logo"), -1);
    EXPECT_FALSE(player.IsPlaying());
    SettingsSerializer::WriteInt("Render", "NoMovies", 0);

    EXPECT_EQ(player.Play("logo"), 0) << "no file at either path";
    WriteFile(m_dir.Join("English/Movies/notmovie.bik"), std::string(4096, 'x'));
    // A file that exists but holds no movie has its own answer, different from the 0 for a missing
    // file.
    EXPECT_EQ(player.Play("notmovie"), CQorMoviePlayer::kNotAMovie);
    EXPECT_EQ(player.Play("..\\..\\etc"), 0) << "a name with separators opens nothing";
    EXPECT_FALSE(player.IsPlaying());

    // The fallback folder serves a movie the language folder lacks.
    PutMovie("MOVIES/logo.bik", TestMovie(3));
    EXPECT_EQ(player.Play("logo"), -1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetFrameCount(), 3);
    EXPECT_EQ(player.OpenMovie("logo"), 0) << "one movie at a time";
    // One rumble for all the attempts so far: the switched-off, missing, unreadable and second
    // opens started none.
    EXPECT_EQ(g_Host.rumbles, (std::vector<std::string>{"logo"}));
    EXPECT_EQ(player.GetPromptText(), CQorString("text 34145 g0"));

    g_Host.device = nullptr;
    CQorMoviePlayer other;
    EXPECT_EQ(other.OpenMovie("logo"), 0) << "no render device";
    // Put back before the end of the test, where `player` still has its movie open and is
    // destroyed.
    g_Host.device = m_pDevice;
}

TEST_F(MoviePlayerTest, SubtitleRowsDropIncompleteEntriesAndTheCursorMovesPastEndedOnes)
{
    TwoDATable table;
    table.columns = {"SubtitleNum",        "Subtitle0StrRef",        "Subtitle0FrameStart", "Subtitle0FrameDuration",
                     "Subtitle1StrRef",    "Subtitle1FrameStart",    "Subtitle1FrameDuration",
                     "Subtitle2StrRef",    "Subtitle2FrameStart",    "Subtitle2FrameDuration", "Appearance3"};
    table.rowLabels = {"logo", "zero"};
    // Entry 1 of "logo" has a text but no start frame and must be dropped, while entries 0 and 2
    // are complete. "zero" has a complete entry whose duration is 0.
    table.cells = {{"3", "100", "1", "2", "101", "", "5", "102", "4", "2", "logo_alt"},
                   {"1", "200", "1", "0", "", "", "", "", "", "", ""}};
    PutMovieTable(table);
    PutMovie("English/Movies/logo.bik", TestMovie(6));
    PutMovie("English/Movies/zero.bik", TestMovie(2));

    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("logo"), -1);
    ASSERT_EQ(player.GetSubtitles().size(), 2u);
    EXPECT_EQ(player.GetSubtitles()[0].m_sText, CQorString("text 100 g0"));
    EXPECT_EQ(player.GetSubtitles()[1].m_sText, CQorString("text 102 g0")) << "the second is taken from index 2";
    EXPECT_EQ(player.GetSubtitles()[1].m_nFirstFrame, 4);

    // Frames 1..3 show the first (it ends after 1 + 2); frame 4 first moves the cursor past it.
    std::vector<std::string> shown;
    // The call moves the cursor, so the frames are asked for in rising order. Frame 4 is past the
    // first subtitle's end at 3: that call only steps to the second entry and returns nothing,
    // although the entry starts at 4. Frames 5 and 6 show it, and 7 is past its end at 4 + 2.
    for (int frame = 1; frame <= 7; frame++)
        shown.push_back(player.SubtitleForFrame(frame).CStr());
    EXPECT_EQ(shown, (std::vector<std::string>{"text 100 g0", "text 100 g0", "text 100 g0", "", "text 102 g0",
                                               "text 102 g0", ""}));
    player.Stop();

    CQorMoviePlayer zero;
    ASSERT_EQ(zero.Play("zero"), -1);
    EXPECT_TRUE(zero.GetSubtitles().empty()) << "a frame count of 0 drops the entry";
    zero.Stop();

    // A player with appearance 3 plays the row's replacement file, but is recorded under the name asked.
    g_Host.appearance = 3;
    CQorMoviePlayer replaced;
    // The replacement is not optional: while logo_alt.bik is missing the open fails, although
    // logo.bik is there.
    EXPECT_EQ(replaced.Play("logo"), 0) << "logo_alt.bik does not exist";
    // The subtitles are present after the failed open, so the table row is read before the file is
    // opened. The g1 shows that the player's gender reached the talk table.
    EXPECT_EQ(replaced.GetSubtitles()[0].m_sText, CQorString("text 100 g1"));
    PutMovie("English/Movies/logo_alt.bik", TestMovie(2));
    EXPECT_EQ(replaced.Play("logo"), -1);
    EXPECT_EQ(replaced.GetFrameCount(), 2);
    // The hook was asked about "logo" again, which was already listed; the replacement's name
    // never appears.
    EXPECT_EQ(g_Host.seen, (std::vector<std::string>{"logo", "zero"}));
}

TEST_F(MoviePlayerTest, EveryFrameIsShownOnceAndTheMovieClosesAfterItsLast)
{
    PutMovie("English/Movies/logo.bik", TestMovie(5));
    // The recording device takes YUY2 textures; refusing the first creation makes the player fall back to
    // R5G6B5 for good.
    m_d3d->InjectResult("CreateTexture", D3DERR_INVALIDCALL, 1);
    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("logo"), -1);
    EXPECT_EQ(CQorMoviePlayer::GetTextureFormat(), D3DFMT_R5G6B5);
    IDirect3DTexture9* texture = CQorMoviePlayer::GetSharedTexture();
    ASSERT_NE(texture, nullptr);

    // Not yet due: nothing is drawn until the clock reaches the frame.
    player.m_bFramePresented = 0;
    player.UpdateInRect(0, -1, -1, -1, -1);
    EXPECT_EQ(player.m_bFramePresented, 1);
    // The number has already moved on to the next frame to show, so it reads 2 once frame 1 is on
    // the screen.
    EXPECT_EQ(player.GetFrameNumber(), 2);
    player.m_bFramePresented = 0;
    player.UpdateInRect(0, -1, -1, -1, -1);
    EXPECT_EQ(player.m_bFramePresented, 0) << "frame 2 is due 100 ms after frame 1";

    // Frame 1 was red: the texture holds R5G6B5 red.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    uint16_t texel = 0;
    // Row 8, column 16, at two bytes a texel: a point in the middle of the 32 x 16 picture, away
    // from its edges.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 8 * locked.Pitch + 16 * 2, 2);
    texture->UnlockRect(0);
    // Red is the top five bits, green the middle six, blue the low five. Pure red would be 31, 0,
    // 0; the limits leave room for small colour errors on the way through the movie format.
    EXPECT_GE(texel >> 11, 29);
    EXPECT_LE((texel >> 5) & 63, 4);
    EXPECT_LE(texel & 31, 2);

    // The full-screen quad covers the 640 x 480 screen with the half-pixel offsets and inset texels.
    ASSERT_FALSE(Recording()->draws.empty());
    const DrawCall& draw = Recording()->draws.back();
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(Recording()->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
    EXPECT_EQ(Recording()->state.textureStageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));

    // Frame 2 becomes due now, so the helper's first step already shows a frame.
    m_clock.AdvanceMilliseconds(100);
    EXPECT_EQ(StepUntilClosed(player, 20), 4) << "frames 2 to 5";
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(CQorMoviePlayer::GetSharedTexture(), nullptr);
    // Opening switches the effects off and closing switches them on again, once each.
    EXPECT_EQ(g_Host.effects, (std::vector<bool>{false, true}));
    // The cull mode, NONE while the movie was drawn, is checked only after this call.
    player.RestoreRenderState();
    EXPECT_EQ(Recording()->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
}

TEST_F(MoviePlayerTest, ALoopingMovieStartsAgainAfterItsLastFrameAndNeverCloses)
{
    PutMovie("English/Movies/kiosk.bik", TestMovie(3, false));
    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("kiosk"), -1);
    // The movie never closes, so the limit of 10 steps ends the helper, and every one of them
    // shows a frame: 1, 2, 3 three times over and then 1.
    EXPECT_EQ(StepUntilClosed(player, 10, 1), 10);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetFrameNumber(), 2) << "ten frames of three: the eleventh is frame 2";
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(MoviePlayerTest, AFirstTimeMovieIgnoresTheSkipControlsAndASeenOneEndsOnThem)
{
    PutMovie("English/Movies/intro.bik", TestMovie(2, false));
    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("intro"), -1);
    EXPECT_EQ(player.IsSeenBefore(), 0);
    // Three answers are told apart here: 2 when no input came, 1 when input came but does not end
    // the movie, 0 when the movie is to end.
    EXPECT_EQ(player.IsSkipRequested(), 2) << "no input this frame";
    EXPECT_EQ(g_Host.idleResets, 1);
    g_Host.inputArrived = true;
    // Both controls are set, yet the answer below is 1 because the movie is being shown for the
    // first time.
    g_Host.first = -1;
    g_Host.second = 1;
    EXPECT_EQ(player.IsSkipRequested(), 1);
    g_Host.skipAny = true;
    EXPECT_EQ(player.IsSkipRequested(), 0) << "the attract movie ends on any control";
    g_Host.skipAny = false;
    player.Stop();

    // The name was recorded by the first Play, so the same controls now end the movie.
    ASSERT_EQ(player.Play("intro"), -1);
    EXPECT_EQ(player.IsSeenBefore(), 1);
    EXPECT_EQ(player.IsSkipRequested(), 0);
    // Only the second control is left, which makes the effect of SetSecondControlSkipOff visible:
    // the answer goes from 0 to 1.
    g_Host.first = 0;
    EXPECT_EQ(player.IsSkipRequested(), 0) << "the second control";
    player.SetSecondControlSkipOff(1);
    EXPECT_EQ(player.IsSkipRequested(), 1);
    g_Host.first = 41;
    EXPECT_EQ(player.IsSkipRequested(), 0) << "a pointer click on the first control";
    g_Host.quitting = true;
    // Without the quit request this would be answered with 2, so the 0 shows that quitting is
    // considered before missing input.
    g_Host.inputArrived = false;
    EXPECT_EQ(player.IsSkipRequested(), 0) << "quitting ends every movie";
}

TEST_F(MoviePlayerTest, OpeningPausesAllSoundAndClosingRestoresTheMasterVolumeAndResumes)
{
    // Written before the manager is constructed, because a manager that finds no cue sheet stays
    // off.
    WriteOneClickSoundInstall();
    ScopedSoundManager sound;
    ASSERT_TRUE(sound->IsOn());
    sound->SetMasterVolume(0.5f);
    PutMovie("English/Movies/logo.bik", TestMovie(2));

    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("logo"), -1);
    EXPECT_EQ(sound->GetPauseCount(), 1);
    EXPECT_EQ(sound->GetMusicPauseCount(), 1);
    // The movie runs at full master volume. The level expected after the close is 0.9, not the 0.5
    // set before opening.
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 1.0f);
    EXPECT_EQ(player.Close(), 1);
    EXPECT_EQ(sound->GetPauseCount(), 0);
    EXPECT_EQ(sound->GetMusicPauseCount(), 0);
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.9f);

    // A failed open resumes what it paused.
    EXPECT_EQ(player.Play("missing"), 0);
    EXPECT_EQ(sound->GetPauseCount(), 0);
}

TEST_F(MoviePlayerTest, TheMoviesSoundIsDecodedAndPlaysOnTheSoundDevice)
{
    WriteOneClickSoundInstall();
    ScopedSoundManager sound;
    PutMovie("English/Movies/logo.bik", TestMovie(10));
    g_Host.volumePercent = 50;

    CQorMoviePlayer player;
    ASSERT_EQ(player.Play("logo"), -1);
    ASSERT_NE(BinkSoundBuffer(player.GetBink()), nullptr);
    // 0.3 s of movie: its sound reaches the mix at half volume (16384 of 32768) of the 0.5 tone.
    for (int step = 0; step < 3; step++)
    {
        player.UpdateInRect(0, -1, -1, -1, -1);
        m_clock.AdvanceMilliseconds(100);
    }
    EXPECT_GT(BinkDecodedSoundBytes(player.GetBink()), 44100u * 4u / 10u);
    // The 0.2 s rendered are less than the 0.3 s of movie played above, so the level is not
    // thinned by silence at the end.
    const std::vector<int16_t> mix = RenderLoopback(0.2);
    // A tone of peak 0.5 at half volume has a peak of 0.25, and a sine's RMS is its peak divided
    // by the root of two: about 0.177.
    EXPECT_NEAR(Rms(mix), 0.25 / std::sqrt(2.0), 0.03);
    player.Stop();
}

TEST_F(MoviePlayerTest, TokenIsDeletedOnceByStopReplaceOrDestruction)
{
    // Only the addresses matter; they serve as three distinct tokens.
    int tokens[3] = {};
    {
        CQorMoviePlayer player;
        player.SetInputToken(&tokens[0]);
        player.SetInputToken(&tokens[0]); // the same token again is kept, not deleted
        EXPECT_TRUE(g_Host.deletedTokens.empty());
        // Replacing a token deletes the one held before, here the first.
        player.SetInputToken(&tokens[1]);
        player.Stop();
        player.Stop();
        // The second Stop has no token left to delete but still resets the idle timer, so there is
        // one reset for each call.
        EXPECT_EQ(g_Host.idleResets, 2);
        // Left in place for the destructor, which runs at the end of this block and before the
        // list is checked.
        player.SetInputToken(&tokens[2]);
    }
    EXPECT_EQ(g_Host.deletedTokens, (std::vector<void*>{&tokens[0], &tokens[1], &tokens[2]}));
}

TEST_F(MoviePlayerTest, AnOpenMovieHoldsTheMovieInputStateUntilItCloses)
{
    int token = 0;
    g_Host.movieToken = &token;
    PutMovie("MOVIES/logo.bik", TestMovie(3));
    {
        CQorMoviePlayer player;
        // No token is set by the test: opening takes the one the createInputToken hook offers, and
        // closing hands it to deleteInputToken.
        ASSERT_EQ(player.Play("logo"), -1);
        EXPECT_TRUE(g_Host.deletedTokens.empty());
        player.Close();
        EXPECT_EQ(g_Host.deletedTokens, std::vector<void*>{&token});
        // The hook would still offer the token. If the failed open took it, the list would hold it
        // twice once the player is destroyed at the end of the block.
        EXPECT_EQ(player.Play("missing"), 0);
    }
    EXPECT_EQ(g_Host.deletedTokens, std::vector<void*>{&token}) << "a movie that did not open takes none";
    // The token is a local variable, so the global must not keep its address after the test.
    g_Host.movieToken = nullptr;
}

} // namespace
