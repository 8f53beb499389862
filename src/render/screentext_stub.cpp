// The console font calls until the debug screen text exists (see screentext.h).
#include "render/screentext.h"

bool IsConsoleFontLoaded()
{
    return false;
}

void LoadConsoleFont()
{
}

void ReleaseConsoleFont()
{
}
