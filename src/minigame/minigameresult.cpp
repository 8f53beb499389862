/*
 * Stores the script name; a null or empty one clears the buffer.
 */
#include "minigame/minigameresult.h"

#include <cstring>

void CMiniGameResult::SetScript(const char* name)
{
    const size_t length = name ? strnlen(name, kScriptNameSize - 1) : 0;
    if (length)
        memcpy(m_szScript, name, length);
    m_szScript[length] = '\0';
}
