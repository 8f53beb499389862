// The GUI cursor calls until the GUI framework exists: nothing to show (see guicursor.h).
#include "render/guicursor.h"

void RefreshGuiCursor()
{
}

void ShowGuiCursor()
{
}

void HideGuiCursor()
{
}
