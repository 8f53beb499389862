/*
 * Hands out the host that the front-end screens talk to and implements the default option storage
 * and style lookups. Options live in the host object itself, so values set on one host do not
 * carry over when another is installed.
 */
#include "frontend/frontendhost.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "combat/rules.h"

namespace
{
constexpr int32_t kStyleTable = 18;

int32_t StyleCell(int32_t style, int32_t column)
{
    const C2DA* styles =
        g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kStyleTable) : nullptr;
    // The bounds are tested before the cell is read; missing rules or a missing table give 0 as
    // well.
    return styles && style >= 0 && style < styles->GetRowCount() ? styles->GetIntOrZero(style, column) : 0;
}

CFrontEndHost g_DefaultHost;
CFrontEndHost* g_pHost = nullptr;
} // namespace

CFrontEndHost& GetFrontEndHost()
{
    return g_pHost ? *g_pHost : g_DefaultHost;
}

void SetFrontEndHost(CFrontEndHost* host)
{
    // Only the pointer is kept, so the host must stay alive until another one or null replaces it.
    g_pHost = host;
}

int32_t CFrontEndHost::GetStyleNameStrRef(int32_t style)
{
    return StyleCell(style, 1);
}

int32_t CFrontEndHost::GetStyleDescStrRef(int32_t style)
{
    return StyleCell(style, 2);
}

void CFrontEndHost::SetOptionVolumes(int32_t effects, int32_t music, int32_t movie, int32_t voice)
{
    m_Options.nEffectsVolume = effects;
    m_Options.nMusicVolume = music;
    m_Options.nMovieVolume = movie;
    m_Options.nVoiceVolume = voice;
}

void CFrontEndHost::SetOptionFeedback(int32_t rumble, int32_t gore, int32_t subtitles)
{
    m_Options.bRumble = rumble;
    m_Options.bGore = gore;
    m_Options.nSubtitles = subtitles;
}

void CFrontEndHost::GetInputOptions(int32_t out[7])
{
    for (int i = 0; i < 7; ++i)
        out[i] = m_aInputOptions[i];
}

void CFrontEndHost::ApplyInputOptions(const int32_t values[7])
{
    for (int i = 0; i < 7; ++i)
        m_aInputOptions[i] = values[i];
}
