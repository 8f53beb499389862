// The cue sheet and the plays by cue name: without a position, and at a position through a new source.
#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "base/qorfile.h"
#include "platform/crt/crt.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "sound/wavebank.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Reads the cue sheet into arrays of wave banks, sound banks and cue entries, then finds a bank or
// cue by name and plays it. One sheet line makes the sound bank and the wave bank of the same
// index, and the sound bank is given that wave bank's list. A play by name goes from the entry to
// its bank slot, activates the banks and starts the cue; plays with a cue object also store the
// running instance in it. The name searches rely on the order of the sheet, so it has to be loaded
// first and listed in sorted order.
constexpr uint16_t kResTypeText = 10;

// The run-time library's token splitter over a text of known length: skips leading delimiters, then
// takes everything up to the next delimiter.
class CTokens
{
public:
    explicit CTokens(std::string text) : m_sText(std::move(text)) {}
    bool Next(const char* delimiters, std::string& out)
    {
        // A run of delimiters is skipped as one, so no empty token comes out: "5\r\r7" gives "5"
        // and "7". A null character is skipped too, because strchr also finds the terminator of
        // the delimiter string.
        while (m_nPos < m_sText.size() && std::strchr(delimiters, m_sText[m_nPos]))
            ++m_nPos;
        if (m_nPos >= m_sText.size())
            return false;
        // One delimiter is found with one scan rather than a look-up per character.
        const size_t end = delimiters[0] != '\0' && delimiters[1] == '\0' ? m_sText.find(delimiters[0], m_nPos)
                                                                         : m_sText.find_first_of(delimiters, m_nPos);
        out = m_sText.substr(m_nPos, end == std::string::npos ? std::string::npos : end - m_nPos);
        // The position moves past the one delimiter that ended the token; after the last token it
        // rests on the text size, which makes the next call return false.
        m_nPos = end == std::string::npos ? m_sText.size() : end + 1;
        return true;
    }

private:
    std::string m_sText;
    size_t m_nPos = 0;
};

// A token that starts after a line feed.
std::string AfterLineFeed(const std::string& token)
{
    // Splitting at the carriage return leaves the line feed of a CR LF pair at the head of the
    // following token: "2\r\nabc\r\n" gives "2" and then "\nabc".
    return !token.empty() && token[0] == '\n' ? token.substr(1) : token;
}

// An object of the last sheet emptied by the reset, else a new one.
template <class T> std::unique_ptr<T> TakeSpare(std::vector<std::unique_ptr<T>>& spares)
{
    // A spare is not constructed anew, so the caller has to set the fields it depends on.
    if (spares.empty())
        return std::make_unique<T>();
    std::unique_ptr<T> spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

// A recycled bank mostly keeps its name from the same sheet.
void SetName(CQorString& name, const char* text)
{
    if (!(name == text))
        name = text;
}

// Returning 0 lets the loader log its failing step and leave in one statement.
int Fail(int line)
{
    D3DLogPrintf("LoadSoundCueList FAIL: Line:%i\n", line);
    return 0;
}

} // namespace

// Expects a bank count, one bank name per line, a cue count, then lines of bank, cue name and
// index. Returns 1 on success and 0 after a logged failure.
int CQorSound::LoadSoundCueList()
{
    CQorFile file(CQorString("SOUND:cuesheet"), kResTypeText, GENERIC_READ, 1, 0);
    if (!file.IsOpen())
        return Fail(1144);
    const int32_t size = file.GetSize();
    if (size <= 0)
        return Fail(1147);
    std::string text(size_t(size), '\0');
    if (file.Read(text.data(), 1, uint32_t(size)) != uint32_t(size))
        return Fail(1154);
    CTokens tokens(std::move(text));
    std::string token;
    if (!tokens.Next("\r", token))
        return Fail(1158);
    const int banks = std::atoi(token.c_str());
    if (banks <= 0)
        return Fail(1160);
    // Every bank needs a line of its own: a count beyond the text is no sheet of this file.
    if (banks > size)
        return Fail(1165);
    // The old banks are dropped only after the bank count has passed its tests, so an unreadable
    // file or a bad count leaves the loaded sheet in place.
    m_aSoundBanks.clear();
    m_aWaveBanks.clear();
    m_aSoundBanks.reserve(size_t(banks));
    m_aWaveBanks.reserve(size_t(banks));
    for (int i = 0; i < banks; ++i)
    {
        if (!tokens.Next("\r", token))
            return Fail(1178);
        const std::string name = AfterLineFeed(token);
        auto wave = TakeSpare(m_aSpareWaveBanks);
        auto sound = TakeSpare(m_aSpareSoundBanks);
        // A bank name becomes a file name below the sound folder; one that could leave it names nothing.
        const char* bankName = IsSafeSoundName(name.c_str()) ? name.c_str() : "";
        SetName(wave->m_sName, bankName);
        SetName(sound->m_sName, bankName);
        // The slot equals the index in m_aSoundBanks, the same number by which the cue lines below
        // name their bank.
        sound->m_nSlot = i;
        // The list stays with the wave bank. Moving the unique_ptr into the array does not move
        // the bank itself, so the pointer stays good.
        sound->SetWaveList(wave->GetList());
        m_aWaveBanks.push_back(std::move(wave));
        m_aSoundBanks.push_back(std::move(sound));
    }
    if (!tokens.Next("\r", token))
        return Fail(1199);
    const int cues = std::atoi(AfterLineFeed(token).c_str());
    if (cues <= 0)
        return Fail(1201);
    // Bounds the reserve and the allocations below, as for the banks: a cue line takes at least
    // one character.
    if (cues > size)
        return Fail(1209);
    m_aCues.clear();
    m_aCues.reserve(size_t(cues));
    for (int i = 0; i < cues; ++i)
        m_aCues.push_back(TakeSpare(m_aSpareCues));
    for (int i = 0; i < cues; ++i)
    {
        // Text that ends before the counted number of cues ends the loop and the load still
        // succeeds; a line cut off after its first or second field fails instead.
        if (!tokens.Next(",", token))
            break;
        const std::string first = AfterLineFeed(token);
        // The line end after the last cue line starts no further line.
        if (first.find_first_not_of(" \t\r\n") == std::string::npos)
            break;
        // The line "\n3,door,12\r" arrives as "\n3", "door" and "12": bank 3, cue name door, index
        // 12.
        const int bank = std::atoi(first.c_str());
        std::string name, index;
        if (!tokens.Next(",", name))
            return Fail(1230);
        if (!tokens.Next("\r", index))
            return Fail(1233);
        const int cueIndex = std::atoi(index.c_str());
        CCueEntry& entry = *m_aCues[size_t(i)];
        // The entry may be a recycled one, so values from its earlier use are overwritten here.
        entry.nForcedSound = -1;
        entry.nCueIndex = cueIndex;
        entry.nBankSlot = bank;
        entry.nLastSound = 0;
        entry.fMaxDistance = 0.0f;
        entry.bLooping = 0;
        entry.sName = CQorString(name.c_str());
        // A line that names a bank or an index outside the sheet registers nothing.
        if (bank < 0 || bank >= banks || cueIndex < 0 || cueIndex > 0xFFFF)
        {
            QOR_WARNING_F("LoadSoundCueList: cue %s names bank %d index %d", name.c_str(), bank, cueIndex);
            // Slot -1 makes the plays by name stop before they ask for a bank. The entry keeps its
            // name and place, so the array stays in sheet order for the binary search.
            entry.nBankSlot = -1;
            continue;
        }
        m_aSoundBanks[size_t(bank)]->AddCue(&entry);
    }
    return 1;
}

// Callers holding a cue entry test its slot for -1 first, because an index outside the array
// raises the assertion here.
CSB* CQorSound::GetSoundBank(int index)
{
    if (!m_bOn)
        return nullptr;
    if (index < 0 || index >= int(m_aSoundBanks.size()))
    {
        QOR_ASSERT("CQorSound::GetSoundBank() SoundBank index out of range");
        return nullptr;
    }
    return m_aSoundBanks[size_t(index)].get();
}

CWaveBank* CQorSound::GetWaveBank(int index)
{
    if (!m_bOn)
        return nullptr;
    if (index < 0 || index >= int(m_aWaveBanks.size()))
    {
        QOR_ASSERT("CQorSound::GetWaveBank() WaveBank index out of range");
        return nullptr;
    }
    return m_aWaveBanks[size_t(index)].get();
}

namespace
{
// Binary search by name without regard to case (the cue sheet lists banks and cues in that order).
template <class List, class NameOf> int FindSorted(const List& list, const char* name, NameOf nameOf)
{
    // Signed bounds let an empty list start with high at -1, so the loop is never entered. With
    // seven items and the match at 5, the search looks at 3, then at 5.
    int low = 0, high = int(list.size()) - 1;
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        const int order = crt::stricmp(name, nameOf(list[size_t(middle)]));
        if (order == 0)
            return middle;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}
} // namespace

// A null name is treated like an unknown one: a warning and 0.
int CQorSound::ActivateSoundBank(const char* name, int requested)
{
    const int index = name ? FindSorted(m_aSoundBanks, name, [](const auto& bank) { return bank->m_sName.CStr(); }) : -1;
    if (index < 0)
    {
        QOR_WARNING("CQorSound::ActivateSoundBank() SoundBank doesnt exist");
        return 0;
    }
    m_aSoundBanks[size_t(index)]->m_nRequested = requested;
    return m_aSoundBanks[size_t(index)]->Activate(CQorString(), 0);
}

int CQorSound::ActivateWaveBank(const char* name, int streaming)
{
    const int index = name ? FindSorted(m_aWaveBanks, name, [](const auto& bank) { return bank->m_sName.CStr(); }) : -1;
    if (index < 0)
    {
        QOR_WARNING("CQorSound::ActivateWaveBank() WaveBank doesnt exist");
        return 0;
    }
    return m_aWaveBanks[size_t(index)]->Activate(streaming, CQorString(), 0);
}

// Looks at the banks one after another, so unlike the searches above it does not need them sorted;
// the first match wins.
CWaveList* CQorSound::FindWaveList(const char* name) const
{
    for (const auto& bank : m_aWaveBanks)
        if (crt::stricmp(bank->m_sName.CStr(), name) == 0)
            return bank->GetList();
    return nullptr;
}

// Can return an entry whose bank slot is -1, so callers must check the slot before they use it.
CCueEntry* CQorSound::FindCueEntry(const char* name) const
{
    if (!m_bOn || !name || !name[0])
        return nullptr;
    const int index = FindSorted(m_aCues, name, [](const auto& entry) { return entry->sName.CStr(); });
    return index < 0 ? nullptr : m_aCues[size_t(index)].get();
}

// ---- Plays by name ---------------------------------------------------------------------------------

void CQorSound::PlayNamedCue(const char* name)
{
    // A cutscene's speech: it takes the place of the speech that plays, with the cutscene's face tracks.
    if (!name || !m_bOn || !FindCueEntry(name))
        return;
    PlayCutsceneSpeech(CQorString(name));
}

// Music skips the cue value, the registration, the watch and the lip timing; StartMusicPiece and
// FreeMusicRecord look after it instead. The return value is the result the bank writes, not its
// played flag.
int CQorSound::PlayCue(CSoundCue* cue, const char* name, int variation, int music, int)
{
    if (!name || !name[0] || !m_bOn || !cue)
        return 0;
    // Cleared before the look-up, so that a name that is not found leaves an empty cue rather than
    // the data of the last play.
    cue->Reset();
    CCueEntry* entry = FindCueEntry(name);
    CSB* bank = entry && entry->nBankSlot >= 0 ? GetSoundBank(entry->nBankSlot) : nullptr;
    if (!bank || !bank->ActivateSoundAndWaveBanks())
        return 0;
    if (!music)
        bank->SetCueValue(entry->nCueIndex, variation);
    ProcessSoundEvents();
    cue->m_pBank = bank;
    cue->m_nVariation = variation;
    cue->m_nCueIndex = entry->nCueIndex;
    CCueInstance* instance = nullptr;
    int result = 0;
    const int played = bank->PlayCue(nullptr, entry->nCueIndex, &instance, music, IsFocusFlag() ? 1 : 0, &result);
    // Runs ahead of the failure test, so the load flags are back at 0 whether or not the cue
    // started.
    SOUNDAPI_SetLoadFlags(0);
    if (!played || !instance)
    {
        cue->Reset();
        return 0;
    }
    cue->m_pInstance = instance;
    cue->m_bSpeech = 1;
    if (music)
    {
        cue->m_bPlaying = 1;
        return result;
    }
    // Gives the cue its list index, without which ReleaseCue would refuse to stop it.
    RegisterCue(cue);
    SOUNDAPI_Watch(instance->nVoice, -1, instance, bank);
    StartLipTiming(cue);
    cue->m_bPlaying = 1;
    return result;
}

// No cue object is involved, so the caller gets nothing to stop or follow the sound with.
int CQorSound::PlayOneShotCueByName(const char* name, int variation)
{
    if (!name || !name[0] || !m_bOn)
        return 0;
    CCueEntry* entry = FindCueEntry(name);
    CSB* bank = entry && entry->nBankSlot >= 0 ? GetSoundBank(entry->nBankSlot) : nullptr;
    if (!bank || !bank->ActivateSoundAndWaveBanks())
        return 0;
    ProcessSoundEvents();
    int result = 0;
    return bank->PlayOneShotCue(nullptr, entry->nCueIndex, variation, IsFocusFlag() ? 1 : 0, &result);
}

int CQorSound::PlayCueAtPosition(CSoundCue* cue, const char* name, float x, float y, float z, int variation)
{
    if (!name || !name[0])
        return 0;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    // A hook may be unset, hence the test before the call. During a mini game the position is
    // ignored and the cue plays without a source.
    if (hooks.isMiniGameRunning && hooks.isMiniGameRunning())
        return PlayCue(cue, name, variation, 0, 0);
    auto* source = new CSoundSource;
    source->SetPosition(x, y, z);
    const int result = source->PlayCue(cue, name, variation, -1.0f, 0);
    // A source without a voice slot has nothing to play and is deleted at once; otherwise
    // m_aOneShotSources takes it over.
    if (!source->HasVoiceSlot())
        delete source;
    else
        m_aOneShotSources.Add(source);
    return result;
}

void CQorSound::PlayOneShotCueAt(const char* name, float x, float y, float z, int variation)
{
    if (!name || !name[0])
        return;
    const SoundHostHooks& hooks = GetSoundHostHooks();
    if (hooks.isMiniGameRunning && hooks.isMiniGameRunning())
        PlayOneShotCueByName(name, variation);
    auto* source = new CSoundSource;
    source->SetPosition(x, y, z);
    source->PlayOneShotCue(name, variation);
    // The source passes to m_aOneShotSources only if it got a voice slot, as in PlayCueAtPosition.
    if (source->HasVoiceSlot())
        m_aOneShotSources.Add(source);
    else
        delete source;
}

// Fills the first empty place before it appends. Places are emptied, not removed, so the indexes
// stored in other cues stay right: in a list of A, null, C the new cue gets index 1.
void CQorSound::RegisterCue(CSoundCue* cue)
{
    for (int32_t i = 0; i < m_aActiveCues.GetCount(); ++i)
    {
        if (!m_aActiveCues[i])
        {
            m_aActiveCues[i] = cue;
            cue->m_nListIndex = i;
            return;
        }
    }
    m_aActiveCues.Add(cue);
    cue->m_nListIndex = m_aActiveCues.GetCount() - 1;
}

void CQorSound::ReleaseCue(CSoundCue* cue, int reset)
{
    if (!cue || !cue->m_pBank || !cue->m_bPlaying)
        return;
    const int32_t index = cue->m_nListIndex;
    // The place must still hold this very cue; a stale index would otherwise clear the place of
    // another one.
    if (index < 0 || index >= m_aActiveCues.GetCount() || m_aActiveCues[index] != cue)
        return;
    // The bank is asked whether it still owns the instance before the pointer is used to stop it.
    if (cue->m_pInstance && cue->m_pBank->Owns(cue->m_pInstance))
        cue->m_pBank->StopCue(cue->m_pInstance);
    cue->m_bPlaying = 0;
    // With reset 0 the cue is stopped but keeps its fields and its place in the list.
    if (reset)
    {
        m_aActiveCues[index] = nullptr;
        cue->Reset();
    }
}

// Empties the place only: the cue is not stopped and its own index is not changed.
void CQorSound::ClearActiveCue(int index)
{
    if (index >= 0 && index < m_aActiveCues.GetCount())
        m_aActiveCues[index] = nullptr;
}
