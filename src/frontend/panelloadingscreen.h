// CPanelLoadingScreen: the loading screen (panel 65), and the small loading bar CPanelHideLoad (panel 103).
//
// The loading screen covers the screen while areas load, games save or load and minigames start: a
// background picture from "loadscreen", a progress bar, a gameplay hint that rotates every ten seconds,
// and queued movies that play full screen before it goes away. Its callers drive it between NewPanel (65)
// and DeletePanel (65) and draw it with single loading frames, because the main loop does not run during a
// load. Deleting it plays any queued movie to its end (or until skipped) first.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "frontend/paneltimer.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;
class CQorMoviePlayer;

class CPanelLoadingScreen : public CGuiPanel
{
public:
    // `autosave` picks the short form (no hint, no movies) used while the game saves.
    CPanelLoadingScreen(CGuiManager* manager, bool autosave);
    ~CPanelLoadingScreen() override;

    void SetProgressRange(int range);
    void SetProgress(int position);
    // One step forward, not beyond the range. Callers pass GetPanel (65) unchecked, so null is allowed.
    static void StepProgress(CPanelLoadingScreen* panel)
    {
        if (panel)
            panel->StepProgress();
    }
    void StepProgress();
    int GetProgressRange() const { return m_ProgressBarMain.GetMaxValue(); }
    int GetProgress() const { return m_ProgressBarMain.GetValue(); }

    // A hint by string reference; -1 chooses one (a technical hint when `technical` is 1).
    void SetLoadHint(int32_t strRef, int technical);
    int32_t ChooseHint(int technical);
    void SetSubtitle(const char* text);
    void SetBackgroundByRow(int row);
    // Group 0: any row; otherwise a random row of that group; no such row changes nothing.
    void SetLoadBackground(int group);
    // The background group of the area (the area table's row of that name); no row changes nothing.
    void SetBackgroundForArea(const char* areaName);
    // The "loadmovie" row: queued with `play`, otherwise the screen only makes way for a movie.
    void PlayLoadMovie(int movieRow, int play);
    // The save form's text (string 4065 while saving).
    void SetTextStrRef(int32_t strRef);

    void AddMovie(const CResRef& movie) { m_aMovies.Add(movie); }
    // The movie at that index; an index outside the list asserts and gives an empty name.
    CResRef GetMovieAt(int index) const;
    int GetMovieCount() const { return m_aMovies.GetCount(); }
    void AddCompletionScript(const CResRef& script) { m_aScripts.Add(script); }
    int GetCompletionScriptCount() const { return m_aScripts.GetCount(); }
    CResRef GetCompletionScriptAt(int index) const;

    void Update(float frameTime) override;
    void Draw(float frameTime) override;
    // The manager deletes panel 65: queued movies play first, also one queued after the last loading frame.
    void BeforeDelete() override;
    void Finish();
    void OnCancel(CGuiControl* control, intptr_t value);

    bool IsMovieModeOn() const { return m_nMovieMode == 1; }
    bool IsCloseRequested() const { return m_bCloseRequested != 0; }
    CQorMoviePlayer* GetMoviePlayer() const { return m_pMoviePlayer.get(); }
    CQorString GetBackgroundPicture() const { return GetBackgroundImage(); }

    CGuiProgressBar m_ProgressBarMain;
    CGuiLabel m_LabelShade;
    CGuiLabel m_LabelLogo;
    CGuiLabel m_lLoadHint;
    CGuiLabel m_LabelSkip;
    CGuiLabel m_lLoading;
    CGuiLabel m_LabelSubtitle;

    // Set at construction; the credits and the start-up logos clear it so that a seen movie is not
    // skipped by the second control.
    int32_t m_bSkipHandOver = 1;
    int32_t m_nBackgroundRow = -1;
    int32_t m_nHint = -1;
    // The next column of the area's row in "hintsarea", and the area; written before an area loads.
    int32_t m_nHintCounter = 0;
    CQorString m_sAreaName;

protected:
    // The movie player's side, replaceable by tests: -1 when the movie started, else 0 or an error text.
    virtual int PlayMovie(const char* name);
    virtual bool IsMoviePlaying();
    virtual void StepMovie(float frameTime);
    virtual void StopMovie();
    // Both skip flags of the movie player: the movie was seen, and the second control may skip it.
    virtual bool MovieSkipFlagsSet();
    // 0 when the blocking play is to end (a skip or a quit).
    virtual int MovieContinue();

private:
    void StartMovieMode();
    void MovieStep(float frameTime);
    void PlayMovieBlocking();
    // The normal controls and the row's picture again, after a movie.
    void ShowNormalControls();
    void ShowRowPicture();

    CQorArrayList<CResRef> m_aMovies;
    CQorArrayList<CResRef> m_aScripts;
    int32_t m_bCloseRequested = 0;
    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nMovieStarted = -1;
    int32_t m_nMovieMode = -1;
    std::unique_ptr<CQorMoviePlayer> m_pMoviePlayer;
    uint64_t m_nLastHintTime = 0;
    [[maybe_unused]] int32_t m_bAutosave = 0;
};

// The small loading bar: fills over a given time and closes one second later, the game paused meanwhile.
class CPanelHideLoad : public CGuiPanel
{
public:
    explicit CPanelHideLoad(CGuiManager* manager);
    ~CPanelHideLoad() override;

    // The bar fills over `seconds`; with `autoClose` the panel closes one second after it is full.
    void SetProgress(float seconds, int autoClose);
    void Update(float frameTime) override;
    // Seconds until the panel closes itself; 0 when it does not.
    float GetCloseIn() const { return m_CloseTimer.GetRemaining(); }

    CGuiProgressBar m_pbMain;
    CGuiLabel m_LLoading;

private:
    std::unique_ptr<CGuiHostToken> m_pPause;
    CPanelTimer m_CloseTimer;
};
