// The movie player's answers while it cannot open movies, and its ownership of the input token.
#include "sound/qormovieplayer.h"

#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<void*> g_deletedTokens;
int g_idleResets = 0;
bool g_quitting = false;

class MoviePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        g_deletedTokens.clear();
        g_idleResets = 0;
        g_quitting = false;
        MoviePlayerHostHooks hooks;
        hooks.resetIdleTimer = [] { ++g_idleResets; };
        hooks.deleteInputToken = [](void* token) { g_deletedTokens.push_back(token); };
        hooks.isQuitRequested = [] { return g_quitting; };
        InstallMoviePlayerHostHooks(hooks);
    }
    void TearDown() override
    {
        InstallMoviePlayerHostHooks(MoviePlayerHostHooks());
        SetModuleFileNameOverride("");
    }

    vesktest::ScopedTempDir m_dir;
    int m_tokens[3] = {};
};

TEST_F(MoviePlayerTest, PlayRefusesWithoutPlaying)
{
    CQorMoviePlayer player;
    EXPECT_EQ(player.Play("attract"), 0);
    SettingsSerializer::WriteInt("Render", "NoMovies", 1);
    EXPECT_EQ(player.Play("attract"), -1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.UpdateInRect(0, -1, -1, -1, -1), 0);
}

TEST_F(MoviePlayerTest, TokenIsDeletedOnceByStopReplaceOrDestruction)
{
    {
        CQorMoviePlayer player;
        player.SetInputToken(&m_tokens[0]);
        player.SetInputToken(&m_tokens[0]); // the same token again is kept, not deleted
        EXPECT_TRUE(g_deletedTokens.empty());
        player.SetInputToken(&m_tokens[1]);
        player.Stop();
        player.Stop();
        EXPECT_EQ(g_idleResets, 2);
        player.SetInputToken(&m_tokens[2]);
    }
    EXPECT_EQ(g_deletedTokens, (std::vector<void*>{&m_tokens[0], &m_tokens[1], &m_tokens[2]}));
}

TEST_F(MoviePlayerTest, SkipTestEndsTheMovieWhenQuittingAndCountsAsActivity)
{
    CQorMoviePlayer player;
    EXPECT_NE(player.IsSkipRequested(), 0);
    g_quitting = true;
    EXPECT_EQ(player.IsSkipRequested(), 0);
    EXPECT_EQ(g_idleResets, 2);
}

} // namespace
