// IJournalWorld: what the journal, the collected items and the message log read of the running game, and
// the one sound they play (a logged line's voice). The game's implementation answers from the services
// hub (the player's journal, gender and inventory, the campaign's message log, the application's kiosk and
// game modes, the sound manager); a test installs one of its own.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>
#include <vector>

class CJournal;
class CSoundBankHandle;
class CSoundCue;

// One line of the campaign's message log.
struct CMessageLogRecord
{
    CQorLocString m_Speaker;
    CQorLocString m_Line;
    // The voice-over bank of the line; empty without voice.
    CResRef m_VoiceBank;
};

// What the collected items show of an item type: its category (6 plot items, 7 minigame weapons, 8
// improvements), icon, name and description (-1: none).
struct CJournalItemInfo
{
    int32_t m_nCategory = 0;
    CQorString m_sIcon;
    int32_t m_nNameStrRef = -1;
    int32_t m_nDescStrRef = -1;
};

class IJournalWorld
{
public:
    virtual ~IJournalWorld() = default;
    // The player's journal; null without a player.
    virtual CJournal* GetJournal() = 0;
    virtual uint8_t GetPlayerGender() = 0;
    virtual bool IsKioskMode() = 0;
    virtual int32_t GetGameMode() = 0;
    // The player is swapped into a henchman's body.
    virtual bool IsPlayerSwapped() = 0;
    // The item types of the player's inventory in order, and an item type's row of the item table.
    virtual std::vector<uint16_t> GetInventoryItems() = 0;
    virtual CJournalItemInfo GetItemInfo(uint16_t itemType) = 0;
    // The message log: its count, its start slot and the record of a slot (false when the slot is empty).
    virtual int32_t GetMessageCount() = 0;
    virtual int32_t GetMessageStart() = 0;
    virtual bool GetMessage(int32_t slot, CMessageLogRecord& out) = 0;
    // A line's text with the tokens expanded for the player.
    virtual CQorString ExpandTokens(const CQorString& text) = 0;
    // Releases the voice of the last replay, and plays the cue of that name from a voice-over bank.
    virtual void ReleaseVoice(CSoundBankHandle*& bank, CSoundCue& cue) = 0;
    virtual void PlayVoice(const CQorString& bankName, const CQorString& cueName, CSoundBankHandle*& bank,
                           CSoundCue& cue) = 0;
};

IJournalWorld& GetJournalWorld();
// Installs a world (not owned); null restores the game's own.
void SetJournalWorld(IJournalWorld* world);

// The message log has this many slots; its start and count are read within them.
constexpr int32_t kMessageLogSlots = 100;
