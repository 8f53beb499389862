// CSoundCue: the state of one playing cue, owned by its caller (panels, game objects, the AI's spoken
// lines, the sound manager's music). Destroying it stops its sound.
//
// A cue is idle (after Reset), playing (its played-cue record of the bank is set), muted (a looping cue
// whose source is out of the listener's range: no voice) or stopped; Release returns it to idle.
#pragma once

#include "base/objectid.h"
#include "base/qorstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBipFile;
class CLipFile;
class CSB;
class CSoundSource;
struct CCueInstance;
struct CSoundBankHandle;

class CSoundCue
{
public:
    CSoundCue();
    ~CSoundCue();
    CSoundCue(const CSoundCue&) = delete;
    CSoundCue& operator=(const CSoundCue&) = delete;

    // Clears the playing state and sets the indices to -1; keeps the name and the owner.
    void Reset();
    // Stops the cue: the owner and the name are cleared; with `reset` the cue is reset too.
    void Release(int reset = 1);
    // Sets the cue up for an owner object and a cue name; the sound of an earlier set-up stops.
    void Setup(uint32_t ownerId, const CQorString& name, int32_t flag);
    void SetPosition(float x, float y, float z);
    // The maximum distance of the cue's first sound when it is positional (known 1); -1.0 otherwise.
    float GetMaxDistance(int32_t* known) const;
    // Out of range: a looping cue is marked muted, a playing one released (its bank and index are kept).
    void Mute();

    // Non-null while a voice plays the cue.
    bool HasVoice() const;
    int32_t GetVoice() const;
    bool IsPlaying() const { return m_bPlaying != 0; }
    bool IsMuted() const { return m_bMuted != 0; }
    bool IsLooping() const { return m_bLooping != 0; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    const CQorString& GetName() const { return m_sName; }
    int32_t GetFlag() const { return m_nFlag; }

    CSoundSource* m_pSource = nullptr;
    CSB* m_pBank = nullptr;
    CCueInstance* m_pInstance = nullptr;
    int32_t m_nCueIndex = -1;
    int32_t m_bLooping = 0;
    int32_t m_bMuted = 0;
    int32_t m_bPlaying = 0;
    // Its place in the manager's active-cue list, or its index in its source.
    int32_t m_nListIndex = -1;
    // The voice-over pair it was played from (counted).
    CSoundBankHandle* m_pBankHandle = nullptr;
    float m_fParameterValue = 0.0f;
    int32_t m_nVariation = -1;
    uint32_t m_nOwnerId = kInvalidObjectId;
    CQorString m_sName;
    int32_t m_bNoFemaleVariant = 0;
    // 1 when played without a source.
    int32_t m_bSpeech = 0;
    int32_t m_nLipIndex = -1;
    int32_t m_nFlag = 0;

    // Loads the face track of the cue's name for its creature owner (with `preload` into the preloaded pair
    // instead, for any owner); 1 when a track loaded.
    int32_t LoadLips(int32_t preload);
    // The owner creature starts moving its face to the track in use.
    void StartLipSync();
    // Drops both pairs of face tracks.
    void FreeLips();
    // Takes the selected cutscene's entry at the lip index: its track replaces the one in use and its
    // speaker (the creature of that tag in the active area) becomes the owner.
    void PickCutsceneLip();
    const CLipFile* GetLipTrack() const { return m_pLipTrack.get(); }
    const CBipFile* GetBipTrack() const { return m_pBipTrack.get(); }

    // Every live cue lets go of a played-cue record or a bank that the sound layer frees, so that no cue
    // is left pointing at freed memory.
    static void ForgetInstance(const CCueInstance* instance);
    static void ForgetBank(const CSB* bank);
    // The same for every bank of a list and every record of another, in one pass over the cues (a reset
    // frees all banks at once): a cue on one of the banks is reset, one on one of the records lets go of it.
    static void ForgetBanks(const std::vector<const CSB*>& banks, const std::vector<CCueInstance*>& instances = {});

private:
    int32_t m_nRegistryIndex = -1;
    // The face tracks in use and a preloaded pair (at most one of each pair is loaded).
    std::unique_ptr<CLipFile> m_pLipTrack;
    std::unique_ptr<CBipFile> m_pBipTrack;
    std::unique_ptr<CLipFile> m_pPreloadedLip;
    std::unique_ptr<CBipFile> m_pPreloadedBip;
    int32_t m_bPreloaded = 0;
};
