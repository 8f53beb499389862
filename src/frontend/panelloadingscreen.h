// CPanelLoadingScreen: the loading screen (panel 65), shown while a game, an area or a minigame loads and
// while a game saves (open argument 1).
//
// So far it keeps its progress bar (range and position), its hint, its background choice (by row, by
// area or by value), its text, the movie row to play, and its list of queued movies with their
// completion scripts, and takes the per-frame update and draw of the loading frame. The pictures, the
// drawing and the playing of the queued movies on close join it with the front-end screens.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelLoadingScreen : public CGuiPanel
{
public:
    CPanelLoadingScreen(CGuiManager* manager, bool saving);

    void SetProgressRange(int range);
    void SetProgress(int position);
    // One step forward, not beyond the range.
    void StepProgress();
    int GetProgressRange() const { return m_nProgressRange; }
    int GetProgress() const { return m_nProgress; }

    // A hint by string reference, or -1 for a random hint of the category.
    void SetLoadHint(int32_t strRef, int category);
    void SetLoadBackground(int value);
    void SetBackgroundByRow(int row);
    void SetBackgroundForArea(const char* areaName);
    // Queues the load movie of that row (-1 none).
    void PlayLoadMovie(int movieRow, int flag);
    // The panel's text (the save form shows string 4065).
    void SetTextStrRef(int32_t strRef) { m_nTextStrRef = strRef; }

    void AddMovie(const CResRef& movie) { m_aMovies.Add(movie); }
    // The movie at that index; an index outside the list asserts and gives an empty name.
    CResRef GetMovieAt(int index) const;
    int GetMovieCount() const { return m_aMovies.GetCount(); }
    void AddCompletionScript(const CResRef& script) { m_aScripts.Add(script); }
    int GetCompletionScriptCount() const { return m_aScripts.GetCount(); }

    // The chosen background row and hint, read back after the choice.
    int32_t m_nBackgroundRow = -1;
    int32_t m_nHint = -1;
    // Hints already used in the area being loaded, and its name.
    int32_t m_nHintCounter = 0;
    CQorString m_sAreaName;
    int32_t m_nHintCategory = 0;
    int32_t m_nBackgroundValue = 0;
    int32_t m_nMovieRow = -1;
    int32_t m_nTextStrRef = -1;

private:
    int m_nProgressRange = 0;
    int m_nProgress = 0;
    CQorArrayList<CResRef> m_aMovies;
    CQorArrayList<CResRef> m_aScripts;
};
