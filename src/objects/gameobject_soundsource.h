// CGameObject_SoundSource: the optional part through which a game object makes positional sound.
//
// CGameObject_SoundSource is responsible for the cues of its owner's sound set (attack cries, footsteps
// and the like, chosen by entry number), for named cues such as a style-switch sound, and for spoken
// lines. It is a sound-layer source that holds several cues at once, follows its owner's position and
// knows its owner's sound set. Creatures, the player's creature, placeables, projectiles and sound
// objects carry one; it saves nothing.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "sound/soundcue.h"
#include "sound/soundsource.h"

#include <cstdint>

class CGameObject;
class CSB;
struct CSoundBankHandle;
struct CSoundSetHandle;

class CGameObject_SoundSource : public CSoundSource
{
public:
    // Sound-set entries and named cues without a priority of their own.
    static constexpr int32_t kStyleSwitchPriority = 10;

    CGameObject_SoundSource();
    ~CGameObject_SoundSource() override;

    CGameObject* GetOwner() const { return m_pOwner; }
    // CGameObject::BindParts sets it.
    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }

    // ---- CSoundSource, for several cues
    // Keeps the larger of the current and the given range.
    void SetRange(float range) override;
    // Into the first free slot, else appended; the cue learns its slot. A cue already sitting in its own
    // slot stays there.
    void SetCue(CSoundCue* pCue) override;
    CSoundCue* GetCue(int32_t index) override;
    // Frees the slot; an index at or beyond the list's count asserts.
    void ClearCue(int32_t index) override;
    // Stops every attached cue (reset unless `keep`).
    void StopCurrentCue(int32_t keep) override;
    int32_t OnVoiceEvent(CCueInstance* pInstance, int32_t index) override;
    void SetInRange(int32_t inRange) override;
    // Non-zero when at least one cue is attached and every attached cue is muted.
    int32_t IsCueMuted() override;
    int32_t IsPersistent() override { return 1; }
    int32_t IsPlayerSource() override { return OwnerIsPlayer() ? 1 : 0; }
    // The manager's focus pitch onto every attached cue (not for the player's own sounds).
    void ApplyFocusPitch() override;
    void CountPlayingCue(int32_t* pRequested, int32_t* pOther) override;

    // ---- The sound set
    // Loads the named set ("soundsets") unless the current one already has that name (case-sensitive).
    void SetSoundSet(const CQorString& name);
    CSoundSetHandle* GetSoundSet() const { return m_pSoundSet; }
    // Stored only while the current mask or the new one is -1: a set mask is replaced only after being
    // cleared. Bit n allows sound-set entry n (mod 32); -1 allows all. Cutscenes set 31 on their creatures.
    void SetCueMask(int32_t mask);
    int32_t GetCueMask() const { return m_nCueMask; }

    // ---- Playing
    // Sound-set entry n: its "Name" and "Priority" from the sound-set table (2DA 74), unless n <= 0 or the
    // mask forbids it.
    void PlayCue(int32_t entry);
    using CSoundSource::PlayCue;
    // A cue of the sound set by name. An exclusive request uses the exclusive cue and is refused while a
    // cue mask is in force; any other request uses the main cue and is ignored while a cue of a higher
    // priority still plays there.
    void PlayPositional(const CQorString& cueName, int32_t exclusive, int32_t priority);
    // A spoken line of a voice-over pair (the pair's name followed by the line name, with "f" first for a
    // female player) played on this source into `pCue`. 1 when it started; *pOutOfRange is always 0.
    int32_t PlayVoiceLine(CSoundBankHandle* pLines, CSoundCue* pCue, const CQorString& lineName,
                          int32_t* pOutOfRange);
    // Follows the owner's position: 0.5 above it for a sound object, 1.0 for any other owner (the base
    // adds the second 0.5).
    void UpdatePosition();

    CSoundCue& GetMainCue() { return m_MainCue; }
    CSoundCue& GetExclusiveCue() { return m_ExclusiveCue; }
    int32_t GetCurrentPriority() const { return m_nCurrentPriority; }
    int32_t GetAttachedSlotCount() const { return m_aCues.GetCount(); }

private:
    // Stops a record and takes it off its slot.
    void ReleaseCue(CSoundCue& cue);
    // Steps 5 and 6 of a play: bank and index into the record, a voice, the hearing test, the play.
    bool StartCue(CSB* pBank, int32_t cueIndex, CSoundCue* pCue);
    bool OwnerIsPlayer() const;

    CGameObject* m_pOwner = nullptr;
    // Counted handle; null when none.
    CSoundSetHandle* m_pSoundSet = nullptr;
    // Attached cues by slot; null is a free slot.
    CQorArrayList<CSoundCue*> m_aCues;
    CSoundCue m_MainCue;
    // Built and destroyed with the part; nothing plays on it.
    CSoundCue m_SecondCue;
    CSoundCue m_ExclusiveCue;
    int32_t m_nCurrentPriority = 0;
    int32_t m_nCueMask = -1;
};
