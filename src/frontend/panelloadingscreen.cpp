#include "frontend/panelloadingscreen.h"

#include "base/qordebug.h"
#include "gui/paneltypes.h"

CPanelLoadingScreen::CPanelLoadingScreen(CGuiManager* manager, bool saving) : CGuiPanel(manager)
{
    LoadLayout(saving ? "autosaveprogress" : "loadprogress");
}

void CPanelLoadingScreen::SetProgressRange(int range)
{
    m_nProgressRange = range > 0 ? range : 0;
    if (m_nProgress > m_nProgressRange)
        m_nProgress = m_nProgressRange;
}

void CPanelLoadingScreen::SetProgress(int position)
{
    m_nProgress = position < 0 ? 0 : (position > m_nProgressRange ? m_nProgressRange : position);
}

void CPanelLoadingScreen::StepProgress()
{
    SetProgress(m_nProgress + 1);
}

void CPanelLoadingScreen::SetLoadHint(int32_t strRef, int category)
{
    // A random hint (-1) stays unchosen until the hint table is read.
    m_nHint = strRef;
    m_nHintCategory = category;
}

void CPanelLoadingScreen::SetLoadBackground(int value)
{
    m_nBackgroundValue = value;
}

void CPanelLoadingScreen::SetBackgroundByRow(int row)
{
    m_nBackgroundRow = row;
}

void CPanelLoadingScreen::SetBackgroundForArea(const char* areaName)
{
    m_sAreaName = areaName ? areaName : "";
}

void CPanelLoadingScreen::PlayLoadMovie(int movieRow, int flag)
{
    m_nMovieRow = movieRow;
}

CResRef CPanelLoadingScreen::GetMovieAt(int index) const
{
    if (index < 0 || index >= m_aMovies.GetCount())
    {
        QOR_ASSERT("CPanelLoadingScreen::GetMovieAt(): index out of range");
        return CResRef();
    }
    return m_aMovies[index];
}
