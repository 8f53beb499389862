/*
 * Null-tolerant access to the base timer and the GUI manager, plus a string copy that truncates
 * instead of overrunning its buffer.
 */
#include "app/shellhelpers.h"

#include "base/qorbase.h"
#include "base/qortimer.h"
#include "gui/guipanelmanager.h"

#include <cstring>

uint64_t BaseClockMicroseconds()
{
    return g_pQorBase && g_pQorBase->GetTimer() ? g_pQorBase->GetTimer()->GetMicroseconds() : 0;
}

bool IsPanelOpen(const CGuiPanelManager* gui, int type)
{
    return gui && gui->IsPanelOpen(type);
}

void CopyBounded(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    // With size 4 and "hello", strnlen stops at 3, so `out` ends up as "hel" plus the terminator.
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = '\0';
}
