// The GUI cursor calls, so far without a cursor to show: each returns at once. The cursor images and their
// choice by screen height come with the GUI framework.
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
