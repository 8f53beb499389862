// CSB: a sound bank, the playable side of the sound system, and the records it plays through.
//
// A bank turns a cue index into a voice of the voice layer (sound/soundapi.h). Its content comes from a
// text description "SOUND:<name>_xsb.txt": volume categories, sounds (3D, volume, loop, delay and
// variation settings, each variation naming a wave of a wave bank, sound/wavebank.h) and cues (each
// choosing among sounds). The sound manager owns the global banks named by the cue sheet; voice-over and
// sound-set pairs own standalone banks. Cue records (CSoundCue) and sound sources play cues through
// PlayCue and PlayOneShotCue and stop them through StopCue.
//
// Volumes are integers in hundredths of a decibel, 0 the loudest and -10000 silence.
//
// Everything read from a description is checked while it is read: a line that is too short, a count
// that runs past the end of the file, a category, sound or wave index outside its list. A damaged
// description is refused whole (the bank stays empty); a reference or variation that names nothing is
// kept out, so no play can reach outside a list.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CSoundSource;
class CWaveList;
struct CWaveEntry;

struct CSBCategory
{
    char szName[32];
    int32_t nVolume;
};

struct CSBVariation
{
    char szWave[32];
    // The list that holds the wave; null when the named wave bank does not exist (the play then fails).
    CWaveList* pWaveList;
    int32_t nWaveIndex;
    int32_t nKept;
};

struct CSBSound
{
    // The 3D group: kept values, the distances (maximum stored as the file value x 1.25) and roll-off.
    int32_t a3DKept[4];
    float fMinDistance;
    float fMaxDistance;
    float f3DKept;
    float fRolloff;
    float a3DKeptTail[2];
    // Groups read and kept; no play step reads them.
    int32_t aPE[3];
    int32_t aPI[7];
    int32_t aV[7];
    int32_t aLP[9];
    int32_t aA[7];
    int32_t aMF[6];
    char szMAName[32];
    int32_t aMA[2];
    char szName[32];
    // -1: no category.
    int32_t nCategory;
    int32_t nVolumeA;
    int32_t nVolumeB;
    int32_t aHeaderKept[4];
    int32_t nLastVariation;
    // In units of 1/16384.
    int32_t nPitchVariation;
    int32_t aPLKept[3];
    int32_t nDelay;
    int32_t nLeadSilence;
    // 65535 loops for ever.
    int32_t nLoopCount;
    int32_t nLoopKept;
    std::vector<CSBVariation> aVariations;
    // Below 3 sequential, 3 or more random.
    int32_t nVariationMode;
    uint8_t bBoost;
    uint8_t b3D;
    uint8_t bPE;
    uint8_t bPI;
    uint8_t bV;
    uint8_t bLP;
    uint8_t bA;
    uint8_t bMF;
    uint8_t bMA;
    uint8_t bKept;
};

constexpr int32_t kLoopForever = 0xFFFF;

struct CCueSoundRef
{
    char szName[32];
    int32_t nSound;
    CSBSound* pSound;
    int32_t aKept[2];
};

// A step of the music from one piece of a cue to the next (sound/qorsound_music.cpp reads it).
struct CCueTransition
{
    int32_t nFrom;
    int32_t nTo;
    // -1: no bridge piece.
    int32_t nBridge;
    // 0, 1 "Crossfade", 2 "Sound".
    int32_t nKind;
    int32_t nFadeIn;
    int32_t nFadeOut;
};

struct CCueEntry
{
    // -1: choose by the selection mode.
    int32_t nForcedSound = -1;
    int32_t nCueIndex = 0;
    // The owning bank's slot, -1 for a standalone bank.
    int32_t nBankSlot = -1;
    uint8_t bKept = 0;
    uint8_t bTransitions = 0;
    int32_t nSelectionMode = 0;
    std::vector<CCueSoundRef> aRefs;
    int32_t nLastSound = 0;
    std::vector<CCueTransition> aTransitions;
    CQorString sName;
    float fMaxDistance = 0.0f;
    int32_t bLooping = 0;
};

// The record through which a cue plays: one per cue index in the bank, copied for each play.
struct CCueInstance
{
    CCueEntry* pEntry = nullptr;
    CCueSoundRef* pRef = nullptr;
    CWaveEntry* pWave = nullptr;
    int32_t nVoice = -1;
    int32_t nVolume = 0;
    uint8_t bUnloadOnStop = 0;
    uint8_t bDelayed = 0;
    uint8_t bOwnStream = 0;
    // A heap copy that StopCue frees.
    uint8_t bOwned = 0;
};

class CSB;

// A cue whose sound repeats after a random wait.
struct CDelayedSound
{
    CSB* pBank;
    CSoundSource* pSource;
    CCueInstance* pInstance;
    uint32_t nQueueTime;
    int32_t nWait;
    int32_t nDelay;
    int32_t nDuration;
};

// A sound held back while the manager holds new sounds.
struct CWaitingSound
{
    CSB* pBank;
    CSoundSource* pSource;
    CCueInstance* pInstance;
};

// A voice fading out in five steps before it is unloaded.
struct CVoiceFade
{
    int32_t nVoice;
    int32_t nSteps;
    int32_t nStartVolume;
};

struct CSBData
{
    char szBankName[32] = {};
    CWaveList* pWaveList = nullptr;
    std::vector<CSBCategory> aCategories;
    CQorArrayList<CSBSound*> aSounds;
    // By cue index; an empty slot is null.
    CQorArrayList<CCueInstance*> aCues;
    // Copies made for plays that are still alive.
    CQorArrayList<CCueInstance*> aPlaying;
    uint8_t bActive = 0;
    uint8_t bKeep = 0;
};

class CSB
{
public:
    CSB();
    ~CSB();
    CSB(const CSB&) = delete;
    CSB& operator=(const CSB&) = delete;

    // (Re)loads the bank from its description; `prefix` is the folder of a voice-over or sound-set pair
    // below "SOUND:" ("vo\abc\" or "soundsets\"). 1 on success.
    int Activate(const CQorString& prefix, int keep);
    // Stops and frees what Activate built; the bank may be activated again. With `freed`, the records of
    // the plays still alive are handed over instead of freed: the caller makes the cues let go of them
    // (CSoundCue::ForgetBanks) and frees them.
    void Deactivate(std::vector<CCueInstance*>* freed = nullptr);
    // Empties a bank of the cue sheet, its registered cues too, back to its state as constructed (the
    // manager's reset hands it to the next sheet instead of freeing it).
    void Recycle();
    // Activates the streaming wave bank of the same name and then the bank, when not yet activated.
    int ActivateSoundAndWaveBanks();
    // Plays cue `cueIndex` on `source` (null: no position). `focus` (the variant) applies the manager's
    // focus pitch; `noRegister` marks the music, whose piece is the manager's current variation. 1 when
    // the voice plays or waits; *result 0 on failure, 1 (or -1 with noRegister) on success.
    int PlayCue(CSoundSource* source, int cueIndex, CCueInstance** instance, int noRegister, int focus, int* result);
    // Plays a cue once with its sound forced to `value` (-1: chosen as usual).
    int PlayOneShotCue(CSoundSource* source, int cueIndex, int value, int focus, int* result);
    void StopCue(CCueInstance* instance);
    // Forces the sound of a cue (-1 lets the cue choose). 1, also for an empty slot or a bank without data.
    int SetCueValue(int cueIndex, int value);
    void AddCue(CCueEntry* entry);

    // The index of the first cue whose name matches (ignoring case), -1 when none.
    int32_t FindCue(const char* name) const;
    CCueInstance* GetCueInstance(int32_t index) const;
    int32_t GetCueCount() const;
    int32_t GetSoundCount() const;
    CSBSound* GetSound(int32_t index) const;
    CSBData* GetData() const { return m_pData; }
    // Sets the volume of every category with that name (ignoring case), or, with `firstOnly`, the first.
    void SetCategoryVolume(const char* name, int32_t volume, bool firstOnly);
    // True while the instance is registered with this bank or alive in its playing list.
    bool Owns(const CCueInstance* instance) const;
    // Wave list of the bank's own wave bank (the cue sheet pairs them; a pair sets it).
    void SetWaveList(CWaveList* list);
    // Sets every category from the manager's volumes (music, dialog, effects, slider).
    void ApplyCategoryVolumes();

    int32_t m_nRequested = 0;
    int32_t m_nSlot = -1;
    int32_t m_bActivated = 0;
    CQorString m_sName;
    int32_t m_bKeep = 0;

private:
    // Builds the bank from a reading of its description; false (with the traces a reading that stops at
    // the fault leaves) for a refused text.
    bool ApplyDescription(const struct CParsedBankDescription& parsed);
    CCueInstance* FailPlay(CCueInstance** instance, CCueInstance* copy);
    // The volume a play of the sound starts at: its two volumes, its category's and the roll-off between
    // its distances, at most 0.
    int32_t CueVolume(const CSBSound& sound, const CCueEntry& entry, const CSoundSource* source) const;

    CSBData* m_pData = nullptr;
};

// How many activations have built their bank from an earlier reading of the same description text.
uint64_t SoundDescriptionsReused();

// Volume of a gain 0..1: int((1 - g) x -10000).
int32_t SoundGainToVolume(float gain);
