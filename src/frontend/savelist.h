// The save slots as the save and load panels list them: one list item per folder below "SAVE:", carrying
// the folder name and the folder's creation time packed into 32 bits, by which the lists sort.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"

#include <cstdint>
#include <vector>

class CGuiControl;
class CGuiLabel;
class CGuiListBox;

// The creation time (100 ns units since 1601, as folder listings give it) in local time, packed from the
// lowest bit up: second (6 bits), minute (6), hour (5), day (5), month (4), then year - 22 in the high bits,
// of which only the low 6 survive. The lists sort by it as an unsigned number.
uint32_t PackLocalFileTime(uint64_t fileTime);

// Whether a slot name begins with "Msav" (any case): such slots are numbered but cannot be loaded.
bool IsMsavSlot(const char* name);

// One slot of a list: the folder name shown as the item's text; the packed time in the user value.
class CSaveListItem : public CGuiButton
{
public:
    // `folder` empty makes the new-save item.
    explicit CSaveListItem(const CQorString& folder) : m_sFolder(folder) {}
    const CQorString& GetFolder() const { return m_sFolder; }
    uint32_t GetPackedTime() const { return uint32_t(m_nUserValue); }

private:
    CQorString m_sFolder;
};

// Makes an item from the list box's prototype (its rectangle and look), showing `folder`, as tall as its text
// plus twice the border's edge size.
CSaveListItem* MakeSaveListItem(CGuiListBox& list, const CQorString& folder, uint32_t packedTime);
// Sorts by packed time, oldest first when `ascending`; items of equal time keep their order.
void SortSaveListItems(std::vector<CSaveListItem*>& items, bool ascending);

// A move of the panel's stick or keys for the slot list (events 25 and 13 a line, 46 and 47 a page): page
// moves always reach the list; line moves only when the list does not hold the focus, which moves it itself.
void PassMoveToSlotList(CGuiListBox& list, const CGuiControl* focus, int32_t event, intptr_t value);
// Shows the slot's thumbnail in `picture`, or `fallback` for the new-save item or a slot without one.
void ShowSlotThumbnail(CGuiLabel& picture, const CSaveListItem* item, const char* fallback);
