#include "sound/qormovieplayer.h"

#include "base/settingsserializer.h"

namespace
{
MoviePlayerHostHooks g_Hooks;

void ResetIdle()
{
    if (g_Hooks.resetIdleTimer)
        g_Hooks.resetIdleTimer();
}
} // namespace

void InstallMoviePlayerHostHooks(const MoviePlayerHostHooks& hooks)
{
    g_Hooks = hooks;
}

CQorMoviePlayer::CQorMoviePlayer() = default;

CQorMoviePlayer::~CQorMoviePlayer()
{
    ReleaseInputState();
}

int CQorMoviePlayer::Play(const char* movieName)
{
    if (SettingsSerializer::ReadInt("Render", "NoMovies", 0) != 0)
        return -1;
    // No movie can be opened yet.
    return 0;
}

int CQorMoviePlayer::UpdateInRect(int loop, int x, int y, int width, int height)
{
    if (!m_bOpen)
        return 0;
    return 1;
}

int CQorMoviePlayer::IsSkipRequested()
{
    ResetIdle();
    if (g_Hooks.isQuitRequested && g_Hooks.isQuitRequested())
        return 0;
    return 1;
}

void CQorMoviePlayer::Stop()
{
    m_bOpen = false;
    ReleaseInputState();
    ResetIdle();
}

void CQorMoviePlayer::ReleaseInputState()
{
    void* token = m_pInputToken;
    m_pInputToken = nullptr;
    if (token && g_Hooks.deleteInputToken)
        g_Hooks.deleteInputToken(token);
}

void CQorMoviePlayer::SetInputToken(void* token)
{
    if (token == m_pInputToken)
        return;
    ReleaseInputState();
    m_pInputToken = token;
}
