// The seen-tutorial list: which tutorial hints the player has seen and how often.
//
// So far the list holds (hint id, count) pairs; showing hints and saving the list with the campaign join
// it with the conversation and journal subsystem.
#pragma once

#include <cstdint>

// Counts one showing of the hint (id with the category in the top byte).
void MarkTutorialSeen(int32_t hintId);
// How often the hint was shown; 0 when never.
int32_t GetTutorialSeenCount(int32_t hintId);
// Empties the list; at teardown.
void ClearTutorialList();
int32_t GetTutorialListSize();
