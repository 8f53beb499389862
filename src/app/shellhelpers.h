// Small helpers that several parts of the application shell share.
#pragma once

#include <cstddef>
#include <cstdint>

class CGuiPanelManager;

// The base clock's microseconds; 0 before the base services exist.
uint64_t BaseClockMicroseconds();
// A panel of that type is open; false without a GUI manager.
bool IsPanelOpen(const CGuiPanelManager* gui, int type);
// Copies at most size - 1 characters of `text` (null: none) into `out` and always terminates.
void CopyBounded(char* out, size_t size, const char* text);
