// CPanelStatic: the static backdrop (panel 85, layout "staticpanel"), a full-screen picture chosen at random
// while the program starts. Every picture is shown once before any picture repeats.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelStatic : public CGuiPanel
{
public:
    static constexpr int32_t kPictureCount = 7;
    static const char* const kPictures[kPictureCount];

    explicit CPanelStatic(CGuiManager* manager);

    // Chooses a picture not shown yet (the base random generator decides which); once all have been
    // shown, the round starts again.
    void ShowRandomBackground();
    // Applies the chosen picture to the panel again (after a new choice).
    void Refresh();
    int GetRefreshCount() const { return m_nRefreshCount; }
    // The index of the picture shown last; -1 before the first.
    int32_t GetShownIndex() const { return m_nShown; }

private:
    int32_t m_abShown[kPictureCount] = {};
    int32_t m_nShown = -1;
    int m_nRefreshCount = 0;
};
