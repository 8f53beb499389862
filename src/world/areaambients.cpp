/*
 * Plays ambient sounds through two sets of cues: one cue per sound of environment 0, started on
 * construction, and a shared pool for whichever other environment is entered. A switch runs in a
 * fixed order: it resolves the cues the new environment wants, keeps or releases the playing ones,
 * then starts what is still missing. The wanted and kept arrays carry the result of each pass to
 * the next.
 */
#include "world/areaambients.h"

#include "base/qordebug.h"
#include "objects/areablueprint.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "world/area.h"

#include <algorithm>

namespace
{
void PlayInto(CSoundCue& cue, const CAmbientSound& sound)
{
    if (g_pSound != nullptr)
        g_pSound->PlayCue(&cue, sound.m_sSoundCue.CStr(), -1, 0, 0);
}

// Without the sound system the cue has to release itself.
void Release(CSoundCue& cue)
{
    if (g_pSound != nullptr)
        g_pSound->ReleaseCue(&cue, 1);
    else
        cue.Release(1);
}
} // namespace

CAreaAmbients::CAreaAmbients(CArea* area) : m_pArea(area)
{
    const int32_t count = area != nullptr ? area->GetNumberEnvironments() : 0;
    if (count >= 1)
    {
        const CSoundEnvironment* base = area->GetSoundEnvironment(0);
        for (const CAmbientSound& sound : base->m_aAmbientSounds)
        {
            // Inactive sounds get a cue too, so that cue i belongs to sound i of environment 0;
            // SwitchEnvironment pairs them by index.
            m_aBaseCues.push_back(std::make_unique<CSoundCue>());
            if (sound.m_bActive != 0)
                PlayInto(*m_aBaseCues.back(), sound);
        }
    }
    size_t slots = 0;
    // Environment 0 is left out because it has its own cues. With 4, 2 and 3 sounds in
    // environments 0, 1 and 2, the pool gets 3 slots.
    for (int32_t i = 1; i < count; ++i)
        slots = std::max(slots, area->GetSoundEnvironment(i)->m_aAmbientSounds.size());
    for (size_t i = 0; i < slots; ++i)
        m_aEnvironmentCues.push_back(std::make_unique<CSoundCue>());
    m_aWanted.assign(slots, nullptr);
    m_aKept.assign(slots, 0);
}

CAreaAmbients::~CAreaAmbients()
{
    for (auto& cue : m_aBaseCues)
        Release(*cue);
    for (auto& cue : m_aEnvironmentCues)
        Release(*cue);
}

void CAreaAmbients::SwitchEnvironment(int32_t index)
{
    // For index 0 this stays null: no sound is wanted, so every playing environment cue is
    // released and none is started.
    const CSoundEnvironment* next = nullptr;
    if (index != 0)
    {
        next = m_pArea->GetSoundEnvironment(index);
        if (next == nullptr)
            return;
    }
    // The area's own sounds that attenuate glide to the level of environment 0.
    if (const CSoundEnvironment* base = m_pArea->GetSoundEnvironment(0))
    {
        for (size_t i = 0; i < m_aBaseCues.size() && i < base->m_aAmbientSounds.size(); ++i)
        {
            if (base->m_aAmbientSounds[i].m_bAttenuate != 0 && g_pSound != nullptr)
                g_pSound->SetVoiceParameter(m_aBaseCues[i].get(), "Volume", base->m_fAttenuation, kAttenuationFadeMs);
        }
    }
    const size_t sounds = next != nullptr ? next->m_aAmbientSounds.size() : 0;
    for (size_t i = 0; i < m_aWanted.size(); ++i)
    {
        const bool wanted = i < sounds && next->m_aAmbientSounds[i].m_bActive != 0 && g_pSound != nullptr;
        m_aWanted[i] = wanted ? g_pSound->FindCueEntry(next->m_aAmbientSounds[i].m_sSoundCue.CStr()) : nullptr;
        m_aKept[i] = 0;
    }
    // A playing cue that the new environment also wants goes on as it is.
    for (auto& cue : m_aEnvironmentCues)
    {
        if (!cue->IsPlaying())
            continue;
        bool keep = false;
        for (size_t j = 0; j < m_aWanted.size() && !keep; ++j)
        {
            const CCueEntry* entry = m_aWanted[j];
            // A cue index alone does not identify a sound, so the bank must match as well. A
            // non-null entry also implies that g_pSound was set when it was looked up.
            if (entry != nullptr && entry->nCueIndex == cue->m_nCueIndex && entry->nBankSlot >= 0 &&
                g_pSound->GetSoundBank(entry->nBankSlot) == cue->m_pBank)
            {
                m_aKept[j] = 1;
                keep = true;
            }
        }
        if (!keep)
            Release(*cue);
    }
    // The other sounds start in free cues, each searched for after the cue the previous one took. Two
    // playing cues kept for one sound can leave too few free cues: the sound is then left out.
    size_t from = 0;
    for (size_t i = 0; i < sounds; ++i)
    {
        if (next->m_aAmbientSounds[i].m_bActive == 0 || (i < m_aKept.size() && m_aKept[i] != 0))
            continue;
        // With three slots and slot 1 kept for the second sound, the first sound takes slot 0, the
        // second is skipped, and the third passes 0 and 1 and takes 2. The search resumes at the
        // slot just taken, not after it, so a slot whose cue did not start playing can be used
        // again.
        size_t slot = from;
        while (slot < m_aEnvironmentCues.size() && m_aEnvironmentCues[slot]->IsPlaying())
        {
            ++slot;
            if (slot >= sounds)
                QOR_ASSERT(nullptr);
        }
        if (slot >= m_aEnvironmentCues.size())
            break;
        PlayInto(*m_aEnvironmentCues[slot], next->m_aAmbientSounds[i]);
        from = slot;
    }
}
