#include "sound/qorsound.h"

#include <algorithm>
#include <cstdio>

CQorSound* g_pSound = nullptr;

namespace
{
float ClampVolume(float volume)
{
    return std::clamp(volume, 0.0f, 1.0f);
}
} // namespace

CQorSound::CQorSound() = default;

CQorSound::~CQorSound()
{
    if (g_pSound == this)
        g_pSound = nullptr;
}

void CQorSound::Update(const CSoundListenerPose* listener, int unused)
{
    if (listener)
        m_Listener = *listener;
    // The music follows the requested track every frame, as UpdateMusic does.
    UpdateMusic();
}

void CQorSound::SetMusicVolume(float volume)
{
    m_fMusicVolume = ClampVolume(volume);
}
void CQorSound::SetDialogVolume(float volume)
{
    m_fDialogVolume = ClampVolume(volume);
}
void CQorSound::SetEffectsVolume(float volume)
{
    m_fEffectsVolume = ClampVolume(volume);
}

void CQorSound::PauseAll(bool withMusic)
{
    ++m_nPauseCount;
    if (withMusic)
        ++m_nMusicPauseCount;
}

void CQorSound::ResumeAll()
{
    // A resume without a pause is ignored rather than driving the counts negative.
    if (m_nPauseCount > 0)
        --m_nPauseCount;
    if (m_nMusicPauseCount > 0)
        --m_nMusicPauseCount;
}

void CQorSound::RequestMusic(uint16_t track, int immediate, int value)
{
    m_nRequestedTrack = track;
    if (immediate)
        UpdateMusic();
}

void CQorSound::SetAreaMusic(uint16_t track)
{
    m_nAreaTrack = track;
    m_nRequestedTrack = track;
}

void CQorSound::UpdateMusic()
{
    if (m_nMusicHold != 0 || m_nMusicPauseCount > 0)
        return;
    m_nCurrentTrack = m_nRequestedTrack;
}

void CQorSound::StartMusic(bool miniGame)
{
    m_bMiniGameMusic = miniGame;
}

void CQorSound::EnterFocus(float pitch, int fadeIn, int duckMusic)
{
    m_bInFocus = true;
}

void CQorSound::ExitFocus(int fadeOut, int restoreMusic)
{
    m_bInFocus = false;
}

void CQorSound::StopAll()
{
    m_nPlayingCues = 0;
}

void CQorSound::PlayOneShotCueByName(const char* name, int32_t /*value*/)
{
    RecordOneShot(name, nullptr);
}

void CQorSound::PlayOneShotCueAt(const char* name, const Vector& position, int32_t /*value*/)
{
    RecordOneShot(name, &position);
}

void CQorSound::RecordOneShot(const char* name, const Vector* pPosition)
{
    m_nOneShots++;
    std::snprintf(m_szLastOneShot, sizeof(m_szLastOneShot), "%s", name != nullptr ? name : "");
    m_bLastOneShotPlaced = pPosition != nullptr;
    m_LastOneShotPosition = pPosition != nullptr ? *pPosition : Vector();
}

void CQorSound::RestoreLoopingCues()
{
    // Nothing loops yet; the effects volume stays as the options last set it.
}
