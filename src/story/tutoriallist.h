// Tutorial pop-ups: short hints shown the first few times the player meets a situation, and the
// process-wide list of how often each hint was shown, saved with the campaign ("TutorialList").
//
// A hint id holds its category in the top byte (how it shows and how often) and a talk-table string
// reference in the low 24 bits. Categories 0x02 (a label over the player, 3 times), 0x03-0x07 (the
// tutorial image panel, once), 0x08 (a message box that pauses the game, once), 0x09 and 0x11 (spoken by
// the player; a million times and once), 0x0A-0x10 and 0x12-0x16 (the text panel); the others show nothing.
#pragma once

#include "base/qorstring.h"
#include "base/resgff.h"

#include <cstdint>

class CSoundCue;

struct CTutorialEntry
{
    uint32_t m_nId = 0;
    int32_t m_nCount = 0;
};

// Shows the hint (or, with a dialog name, the first line of that dialog the object would say) when its
// category allows another showing, counts it, plays its voice-over into the cue and adds it to the
// conversation history. 1 when shown.
int ShowTutorialPopup(CSoundCue* pCue, uint32_t category, uint32_t strRef, const CQorString& dialog,
                      uint32_t objectId);
// Shows the hint at once, without counting it.
void ShowTutorialHint(uint32_t category, uint32_t strRef);
void SaveTutorialList(CResGFF* pGFF, const CResStruct* pStruct);
// Appends the saved entries; 0 when the struct has no "TutorialList".
int LoadTutorialList(const CResGFF* pGFF, const CResStruct* pStruct);
// Deletes every entry; at teardown.
void ClearTutorialList();

// How many more showings a category allows in all (0 for the categories that never show).
int32_t GetTutorialLimit(uint32_t category);
// Whether the hint may show again; `pIndex` gets its position in the list, -1 when absent.
int ShouldShowTutorial(uint32_t id, int32_t* pIndex);
// Times the hint was shown; 0 when never.
int32_t GetTutorialCount(uint32_t id, int32_t* pIndex);
// Inserts a new entry with count 1, in id order with the flag, else at the end; its position.
int32_t AddTutorialEntry(uint32_t id, int sorted);
// Shows the hint by its category.
void DisplayTutorial(uint32_t id);
int32_t GetTutorialListSize();
const CTutorialEntry* GetTutorialEntry(int32_t index);
