// CSoundCue: one cue record of the sound layer, and CSoundBank, a loaded bank of cues.
//
// A cue record is set up for an owner object and a cue name and, while it plays, holds the voice that
// sounds it. Every AI part embeds one for its voice-over lines; a sound source holds one too. The sound
// manager opens no device yet, so a cue never gets a voice by playing; a voice exists only when the layer
// that plays sound hands one over.
#pragma once

#include "base/objectid.h"
#include "base/qorarraylist.h"
#include "base/qorstring.h"

#include <cstdint>

// A playing voice of the sound layer; opaque to the game.
struct CSoundVoice;

// One cue of a bank: its name and the distance it is heard to.
struct CSoundBankCue
{
    CQorString m_sName;
    float m_fMaxDistance = 0.0f;
};

// A loaded bank of cues (voice-overs of one conversation, a sound set, ...), counted by its users.
struct CSoundBank
{
    CQorString m_sName;
    int32_t m_nUseCount = 0;
    // The bank's cues in bank order; the bank loader fills them.
    CQorArrayList<CSoundBankCue> m_aCues;
    // Set once the bank and its wave bank are loaded and active (CSB::ActivateSoundAndWaveBanks).
    int32_t m_bActive = 0;
};

// Drops one use of a bank and clears the handle; the bank goes with its last use.
inline void ReleaseSoundBankHandle(CSoundBank** ppHandle)
{
    if (ppHandle == nullptr || *ppHandle == nullptr)
        return;
    CSoundBank* pBank = *ppHandle;
    *ppHandle = nullptr;
    if (--pBank->m_nUseCount <= 0)
        delete pBank;
}

// A bank handle that gives its use back when its holder goes.
struct CSoundBankHandle
{
    CSoundBankHandle() = default;
    ~CSoundBankHandle() { ReleaseSoundBankHandle(&m_pBank); }
    CSoundBankHandle(const CSoundBankHandle&) = delete;
    CSoundBankHandle& operator=(const CSoundBankHandle&) = delete;

    CSoundBank* m_pBank = nullptr;
};

class CSoundCue
{
public:
    CSoundCue() = default;
    ~CSoundCue() { Release(); }
    CSoundCue(const CSoundCue&) = delete;
    CSoundCue& operator=(const CSoundCue&) = delete;

    // Sets the cue up for an owner object and a cue name; the voice of an earlier set-up stops.
    void Setup(uint32_t ownerId, const CQorString& name, int32_t flag)
    {
        Release();
        m_nOwnerId = ownerId;
        m_sName = name;
        m_nFlag = flag;
    }
    // Stops the cue and hands its voice back to the sound manager.
    void Release()
    {
        m_pVoice = nullptr;
        m_bPlaying = 0;
        ReleaseSoundBankHandle(&m_pBankReference);
    }
    // Every field but the name cleared, indices -1.
    void Reset()
    {
        m_pVoice = nullptr;
        m_nOwnerId = kInvalidObjectId;
        m_nFlag = 0;
        m_nCueIndex = -1;
        m_nBankIndex = -1;
        m_fMaxDistance = 0.0f;
        m_bPlaying = 0;
        m_bMuted = 0;
        m_pBank = nullptr;
        ReleaseSoundBankHandle(&m_pBankReference);
    }
    // Points the record at cue `cueIndex` of a bank (not counted: the bank's holder keeps it alive while
    // the record plays) and takes the cue's hearing distance.
    void SetBankCue(CSoundBank* pBank, int32_t cueIndex)
    {
        m_pBank = pBank;
        m_nCueIndex = cueIndex;
        m_nBankIndex = pBank != nullptr ? 0 : -1;
        m_fMaxDistance = pBank != nullptr && cueIndex >= 0 && cueIndex < pBank->m_aCues.GetCount()
                             ? pBank->m_aCues[cueIndex].m_fMaxDistance
                             : 0.0f;
    }
    CSoundBank* GetBank() const { return m_pBank; }
    int32_t GetCueIndex() const { return m_nCueIndex; }
    // A counted reference to the bank a voice line came from (one use while the record holds it; Release
    // and Reset give it back). Voice lines set it; other cues leave it null.
    void SetBankReference(CSoundBank* pBank)
    {
        ReleaseSoundBankHandle(&m_pBankReference);
        m_pBankReference = pBank;
        if (pBank != nullptr)
            pBank->m_nUseCount++;
    }
    CSoundBank* GetBankReference() const { return m_pBankReference; }
    // Marked by the sound source that started the cue; cleared by Release and Reset.
    void SetPlaying(int32_t playing) { m_bPlaying = playing; }
    bool IsPlaying() const { return m_bPlaying != 0; }
    // A cue is finished once no voice plays it.
    bool IsFinished() const { return m_pVoice == nullptr; }
    void SetMuted(int32_t muted) { m_bMuted = muted; }
    bool IsMuted() const { return m_bMuted != 0; }
    // The slot of the sound source's cue list the record sits in; -1 when not attached.
    int32_t GetSlot() const { return m_nSlot; }
    void SetSlot(int32_t slot) { m_nSlot = slot; }
    // The "Pitch" and "Volume" parameter controls of the playing cue.
    float m_fPitch = 1.0f;
    float m_fVolume = 1.0f;
    float GetMaxDistance() const { return m_fMaxDistance; }
    // Non-null while a voice plays the cue.
    CSoundVoice* GetVoice() const { return m_pVoice; }
    bool HasVoice() const { return m_pVoice != nullptr; }
    // The sound layer hands the voice that plays the cue over here (null: it stopped).
    void SetVoice(CSoundVoice* pVoice) { m_pVoice = pVoice; }

    uint32_t GetOwnerId() const { return m_nOwnerId; }
    const CQorString& GetName() const { return m_sName; }
    int32_t GetFlag() const { return m_nFlag; }

private:
    CSoundVoice* m_pVoice = nullptr;
    uint32_t m_nOwnerId = kInvalidObjectId;
    CQorString m_sName;
    int32_t m_nFlag = 0;
    int32_t m_nCueIndex = -1;
    int32_t m_nBankIndex = -1;
    float m_fMaxDistance = 0.0f;
    CSoundBank* m_pBank = nullptr;
    CSoundBank* m_pBankReference = nullptr;
    int32_t m_bPlaying = 0;
    int32_t m_bMuted = 0;
    int32_t m_nSlot = -1;
};
