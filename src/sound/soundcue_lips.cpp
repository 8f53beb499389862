// Face tracks of spoken lines: the lip-sync table that moves the speaking creature's face while its line
// plays. A "bip" table is preferred to the "lip" text of the same name.
#include "base/lipfile.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"

namespace
{
// Loads the bip table, else the lip text, of one name; 1 when one loaded.
int32_t LoadTrackNamed(const CQorString& name, std::unique_ptr<CLipFile>* lip, std::unique_ptr<CBipFile>* bip)
{
    // Each table is loaded into a local object and handed over only on success, so a failed load
    // leaves the caller's pointers as they were. Returning at the first success means one call
    // fills at most one of the two.
    auto bipTrack = std::make_unique<CBipFile>();
    if (bipTrack->Load(CResRef(name.CStr())))
    {
        *bip = std::move(bipTrack);
        return 1;
    }
    auto lipTrack = std::make_unique<CLipFile>();
    if (lipTrack->Load(CResRef(name.CStr())))
    {
        *lip = std::move(lipTrack);
        return 1;
    }
    return 0;
}
} // namespace

int32_t CQorSound::LoadLipTrack(const CQorString& name, int32_t noFemaleVariant, std::unique_ptr<CLipFile>* lip,
                                std::unique_ptr<CBipFile>* bip)
{
    if (name.IsEmpty() || lip == nullptr || bip == nullptr)
        return 0;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // For a female player the name with "f" added is tried first, in both formats: "abc" tries the
    // bip then the lip of "abcf", then the bip and the lip of "abc". Without the hook only the
    // plain name is tried.
    if (!noFemaleVariant && hooks.isPlayerFemale && hooks.isPlayerFemale() &&
        LoadTrackNamed(name + "f", lip, bip))
        return 1;
    return LoadTrackNamed(name, lip, bip);
}

int32_t CSoundCue::LoadLips(int32_t preload)
{
    if (g_pSound == nullptr)
        return 0;
    if (preload)
    {
        m_pPreloadedLip.reset();
        m_pPreloadedBip.reset();
        m_bPreloaded = 1;
        return g_pSound->LoadLipTrack(m_sName, m_bNoFemaleVariant, &m_pPreloadedLip, &m_pPreloadedBip);
    }
    // The old tracks go before the checks, so a cue without a name or a creature owner ends with
    // no track in use; its preloaded pair then stays.
    m_pLipTrack.reset();
    m_pBipTrack.reset();
    const SoundHostHooks& hooks = GetSoundHostHooks();
    if (m_sName.IsEmpty() || !hooks.isCreature || !hooks.isCreature(m_nOwnerId))
        return 0;
    const int32_t loaded = g_pSound->LoadLipTrack(m_sName, m_bNoFemaleVariant, &m_pLipTrack, &m_pBipTrack);
    m_pPreloadedLip.reset();
    m_pPreloadedBip.reset();
    m_bPreloaded = 0;
    return loaded;
}

void CSoundCue::StartLipSync()
{
    const SoundHostHooks& hooks = GetSoundHostHooks();
    if (!hooks.isCreature || !hooks.isCreature(m_nOwnerId) || !hooks.playFaceTrack)
        return;
    // The index starts at -1, so the first start makes it 0. The hook gets plain pointers, either
    // of which may be null, while the cue keeps ownership.
    ++m_nLipIndex;
    hooks.playFaceTrack(m_nOwnerId, m_pLipTrack.get(), m_pBipTrack.get());
}

void CSoundCue::FreeLips()
{
    m_pLipTrack.reset();
    m_pBipTrack.reset();
    m_pPreloadedLip.reset();
    m_pPreloadedBip.reset();
    m_bPreloaded = 0;
}

void CSoundCue::PickCutsceneLip()
{
    m_pLipTrack.reset();
    m_pBipTrack.reset();
    if (g_pSound == nullptr)
        return;
    CQorString tag;
    g_pSound->GetCutsceneLip(m_nLipIndex, &m_pLipTrack, &m_pBipTrack, &tag);
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // The speaker is looked up only when a track was found; otherwise the previous owner is
    // dropped too, so it is not taken for the speaker.
    if ((m_pLipTrack || m_pBipTrack) && hooks.findCreatureByTag)
        m_nOwnerId = hooks.findCreatureByTag(tag);
    else
        m_nOwnerId = kInvalidObjectId;
}
