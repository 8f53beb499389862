/*
 * Keeps a shown flag for each picture, draws the next one by a random number among the unflagged,
 * and remembers its index so that Refresh can set it again without a new draw.
 */
#include "gui/panelstatic.h"

#include "base/qorbase.h"

const char* const CPanelStatic::kPictures[kPictureCount] = {
    "ui_ls_tiger", "ui_ls_furious", "ui_ls_lu", "ui_ls_monk", "ui_ls_scholar", "ui_ls_wu", "ui_ls_radient",
};

CPanelStatic::CPanelStatic(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("staticpanel");
}

void CPanelStatic::ShowRandomBackground()
{
    int32_t unshown = 0;
    for (int32_t shown : m_abShown)
        unshown += shown == 0 ? 1 : 0;
    const int32_t random = g_pQorBase ? g_pQorBase->Random() : 0;
    int32_t chosen = 0;
    if (unshown > 0)
    {
        // The number counts unshown pictures to pass over, it is not an index: with 0 and 2 shown
        // and skip 1, the loop passes 1 and takes 3.
        int32_t skip = (random < 0 ? -random : random) % unshown;
        for (int32_t i = 0; i < kPictureCount; ++i)
        {
            if (m_abShown[i] != 0)
                continue;
            if (skip-- == 0)
            {
                chosen = i;
                break;
            }
        }
    }
    else
    {
        // A new round may begin with the picture that ended the last one.
        for (int32_t& shown : m_abShown)
            shown = 0;
        chosen = (random < 0 ? -random : random) % kPictureCount;
    }
    m_abShown[chosen] = 1;
    m_nShown = chosen;
    SetBackgroundImage(kPictures[chosen]);
}

void CPanelStatic::Refresh()
{
    ++m_nRefreshCount;
    if (m_nShown >= 0)
        SetBackgroundImage(kPictures[m_nShown]);
}
