// CWaveBank: the sound files that the sounds of a bank play, and the counted bank pairs.
//
// A wave bank reads a text description "SOUND:<name>_xwb.txt" listing the files of one folder and keeps
// one CWaveEntry per file with its voice handle once loaded. Every listed file is opened as an Ogg Vorbis
// file of that name ("door01.wav" is loaded as "door01.ogg"). A static list loads each wave once and
// shares it between plays; a streaming list loads a voice per play.
//
// Besides the global banks the game loads pairs of one sound bank and one wave bank of the same name on
// demand, shared through reference-counted handles that the sound manager keeps: voice-over pairs from
// "vo\<first three letters>\" and sound-set pairs from "soundsets\".
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <string>
#include <vector>

class CSB;

struct CWaveEntry
{
    char szPath[256] = {};
    int16_t nKept16 = 0;
    uint8_t nKept8a = 0;
    uint8_t nKept8b = 0;
    int32_t aZero[2] = {};
    // Plays of a pooled one-shot voice.
    int32_t nUseCount = 0;
    int32_t bPooled = 0;
    int32_t nVoice = -1;
    // Milliseconds of the last one-shot play.
    uint32_t nLastUse = 0;
};

class CWaveList
{
public:
    std::vector<CWaveEntry> aEntries;
    uint8_t bStreaming = 0;
    uint8_t bUsed = 0;

    int32_t GetCount() const { return int32_t(aEntries.size()); }
};

class CWaveBank
{
public:
    CWaveBank();
    ~CWaveBank();
    CWaveBank(const CWaveBank&) = delete;
    CWaveBank& operator=(const CWaveBank&) = delete;

    // Reads the description and fills the list. 1 on success.
    int Activate(int streaming, const CQorString& prefix, int keep);
    // Unloads every loaded wave and empties the list.
    void Unload();
    // Unloads and returns to the state as constructed, the name aside.
    void Recycle();
    CWaveList* GetList() const { return m_pList; }

    CQorString m_sName;
    int32_t m_bKeep = 0;
    int32_t m_bActive = 1;

private:
    CWaveList* m_pList;
};

// A voice-over pair, counted.
struct CSoundBankHandle
{
    CSB* pBank = nullptr;
    CWaveBank* pWaveBank = nullptr;
    int32_t nRefs = 0;

    ~CSoundBankHandle();
    // Creates, activates and sets up the pair of a name. 1 on success; on failure nothing is kept.
    int Load(const CQorString& name);
};

// A sound-set pair, counted, with the time of its last release.
struct CSoundSetHandle
{
    CSB* pBank = nullptr;
    CWaveBank* pWaveBank = nullptr;
    int32_t nRefs = 0;
    uint64_t nReleaseTime = 0;

    ~CSoundSetHandle();
    int Load(const CQorString& name);
};

// True for a name that may become one path component below a sound folder: a plain file name without
// separators, drive colon or "..".
bool IsSafeSoundName(const char* name);
// Reads a text file of the sound folder whole, as the bank descriptions are read; false when it cannot
// be read or is larger than any description can be.
bool ReadSoundText(const CQorString& path, std::vector<char>& out);
// How many times ReadSoundText has answered a missing file from what it remembered.
uint64_t SoundTextMissesAnsweredFromMemory();
// The lines of a description text as the run-time library's line reader gives them: up to and with the
// line feed, at most 254 characters each (a longer line goes on as the next one); carriage returns
// before a line feed are dropped.
std::vector<std::string> SplitSoundLines(const std::vector<char>& text);
