// Item rows of the in-game screens' lists: icon-text rows made from a list's prototype item.
#pragma once

#include "gui/guidrawable.h"

#include <cstdint>

class CGuiIconTextLabel;
class CGuiListBox;

// The place, text look and borders of a list's prototype item (a button or a label); a list without one
// gives a place as wide as the list and 16 high, and default looks.
struct CListProtoLook
{
    CGuiRect rect;
    CGuiTextProps text;
    CGuiBorderProps border;
    CGuiBorderProps hilight;
};
CListProtoLook ListProtoLook(const CGuiListBox& list);

// A new row (the caller or the list owns it) with the prototype item's place, size, text look and
// borders; a list without a button or label prototype gives a row as wide as the list and 16 high. With
// `pulsing` the row's text pulses.
CGuiIconTextLabel* MakeListRow(const CGuiListBox& list, bool pulsing);
// Makes the row as tall as its text at its width, and never lower than `minimum`.
void FitRowToText(CGuiIconTextLabel& row, int32_t minimum);
// The prototype item's height, 0 without one.
int32_t ListProtoHeight(const CGuiListBox& list);

class CGuiPanel;
// Closes the open confirmation box when its answer goes to `panel` (a panel going away under its own
// question), so that no answer reaches a deleted panel.
void CloseQuestionOf(CGuiPanel& panel);
