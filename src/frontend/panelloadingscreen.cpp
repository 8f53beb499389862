/*
 * Shows loading progress with a background picture and a hint, and can play queued movies in place
 * of them. Draw drives the movies: one frame enters movie mode, later frames open and step the
 * movie. Finish is the common end, reached from Draw, BeforeDelete and the destructor; it plays a
 * movie still in progress to its end, restores the normal controls, releases the pause and runs
 * the completion script. m_aMovies and m_aScripts are queues filled in step, and m_nBackgroundRow
 * remembers the picture to restore after a movie. The small bar at the end only animates and
 * closes itself.
 */
#include "frontend/panelloadingscreen.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "frontend/frontendhost.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "sound/qormovieplayer.h"

namespace
{

constexpr int32_t kSkipStrRef = 130661;
// Ten seconds, in the microseconds that NowMicroseconds returns.
constexpr uint64_t kHintRotationUs = 10000000;
// The area table of the rules' numbered tables: its area name and loading-screen group columns.
constexpr int32_t kAreaTable = 20;
constexpr int32_t kAreaNameColumn = 1;
constexpr int32_t kAreaGroupColumn = 21;

uint64_t NowMicroseconds()
{
    // Without a clock the time is always 0, so the elapsed time in Update stays 0 and the hint
    // does not rotate.
    IPlatformClock* clock = GetPlatformClock();
    return clock ? clock->NowNanoseconds() / 1000u : 0;
}

CQorString NameOf(const CResRef& name)
{
    CQorString out;
    name.CopyToString(out);
    return out;
}

bool IsMovieName(const CResRef& name, const char* movie)
{
    // CompareNoCase yields true on a match here, unlike strcmp-style functions that return 0.
    return NameOf(name).CompareNoCase(CQorString(movie));
}

// The string at (row, column) of a table loaded by name; empty when the table or cell is missing.
CQorString ReadTableString(const char* table, int32_t row, int32_t column)
{
    C2DA sheet(CResRef(table), 0);
    CQorString out;
    if (sheet.Load2DArray())
        sheet.GetCell(row, column, out);
    return out;
}

} // namespace

CPanelLoadingScreen::CPanelLoadingScreen(CGuiManager* manager, bool autosave)
    : CGuiPanel(manager), m_pMoviePlayer(std::make_unique<CQorMoviePlayer>()), m_bAutosave(autosave ? 1 : 0)
{
    // The autosave layout is loaded without the hint, skip and subtitle controls. These members
    // still exist and are added below, so later calls on them need no check for the variant.
    StartLoadFromLayout(autosave ? "autosaveprogress" : "loadprogress");
    LoadControl(&m_LabelShade, "LabelShade", true);
    LoadControl(&m_LabelLogo, "LabelLogo", true);
    LoadControl(&m_ProgressBarMain, "ProgressBarMain", true);
    if (!autosave)
    {
        LoadControl(&m_lLoadHint, "lLoadHint", true);
        LoadControl(&m_LabelSkip, "LabelSkip", true);
    }
    LoadControl(&m_lLoading, "lLoading", true);
    if (!autosave)
        LoadControl(&m_LabelSubtitle, "LabelSubtitle", true);
    // Controls without a layout ID still draw.
    for (CGuiControl* control : {static_cast<CGuiControl*>(&m_LabelShade), static_cast<CGuiControl*>(&m_LabelLogo),
                                 static_cast<CGuiControl*>(&m_ProgressBarMain), static_cast<CGuiControl*>(&m_lLoadHint),
                                 static_cast<CGuiControl*>(&m_LabelSkip), static_cast<CGuiControl*>(&m_lLoading),
                                 static_cast<CGuiControl*>(&m_LabelSubtitle)})
        AddControl(control);
    if (!autosave)
        m_LabelSkip.GetText().SetStrRef(kSkipStrRef);
    AddEventHandler(6, this, &CPanelLoadingScreen::OnCancel);
    EndLoadFromLayout();

    SetFocusControl(&m_ProgressBarMain, 0);
    m_LabelSkip.SetVisible(false);
    m_LabelSubtitle.SetVisible(false);
    CGuiRect shade = m_LabelShade.GetExtent();
    shade.top += 2;
    m_LabelShade.SetExtent(shade);
    m_ProgressBarMain.SetValue(0);
    m_ProgressBarMain.GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
    // Starts the ten-second count, so the first hint gets its full time before Update replaces it.
    m_nLastHintTime = NowMicroseconds();
    m_bSkipHandOver = 1;
}

CPanelLoadingScreen::~CPanelLoadingScreen()
{
    // Finish may already have run from Draw or BeforeDelete. The movie mode is then -1 and no
    // movie is replayed, but a script still in the queue would be run.
    Finish();
}

void CPanelLoadingScreen::SetProgressRange(int range)
{
    // A negative range becomes 0.
    m_ProgressBarMain.SetMaxValue(range > 0 ? range : 0);
}

void CPanelLoadingScreen::SetProgress(int position)
{
    // The second argument is a duration in seconds; 0 makes the bar jump instead of gliding.
    m_ProgressBarMain.SetValue(position, 0.0f);
}

void CPanelLoadingScreen::StepProgress()
{
    SetProgress(GetProgress() + 1);
}

void CPanelLoadingScreen::SetTextStrRef(int32_t strRef)
{
    m_lLoading.GetText().SetStrRef(strRef);
    m_lLoading.SetVisible(true);
}

// The hint takes the place of the loading text, which SetTextStrRef shows again. A strRef of -1
// asks ChooseHint to pick one. The result stays in m_nHint, which the load panel copies into its
// request.
void CPanelLoadingScreen::SetLoadHint(int32_t strRef, int technical)
{
    m_lLoading.SetVisible(false);
    if (strRef == -1)
        strRef = ChooseHint(technical);
    m_lLoadHint.GetText().SetStrRef(strRef);
    m_nHint = strRef;
}

// Tries the sources in order: a one-time override, technical hints, hints for the current area,
// then general ones. All three tables must load, even those not needed for this call, or the
// result is 0. Without a campaign there is no override and no stored position.
int32_t CPanelLoadingScreen::ChooseHint(int technical)
{
    CFrontEndHost& host = GetFrontEndHost();
    const bool campaign = host.HasCampaign();
    int32_t hintNum = campaign ? host.GetHintNum() : 0;
    const int32_t hintOverride = campaign ? host.GetHintOverride() : -1;

    C2DA areaHints(CResRef("hintsarea"), 0);
    C2DA generalHints(CResRef("hintsgeneral"), 0);
    C2DA techHints(CResRef("hintstech"), 0);
    if (!areaHints.Load2DArray() || !generalHints.Load2DArray() || !techHints.Load2DArray())
        return 0;

    // The override is used up by the first call that is not technical; a technical call leaves it
    // waiting.
    if (hintOverride != -1 && technical == 0)
    {
        host.SetHintOverride(-1);
        return hintOverride;
    }
    if (technical == 1)
    {
        const int32_t rows = techHints.GetRowCount();
        if (rows <= 0)
            return 0;
        // With 40 rows, a counter of -3 gives -3, then 37, and stays 37 after the second
        // remainder; 38 is stored for next time. After row 39 the stored 40 wraps to row 0. Saving
        // the options keeps the rotation going across sessions.
        const int32_t counter = host.GetTechHintCounter();
        // A counter from an old options file may be negative; the row stays inside the table.
        const int32_t row = ((counter % rows) + rows) % rows;
        int32_t result = 0;
        if (!techHints.GetIntByIndex(row, 0, result))
            result = 0;
        host.SetTechHintCounter(row + 1);
        host.SaveOptions();
        return result;
    }

    // The general table has one column per chapter, starting at 0: chapter 3 reads column 2, and
    // chapter 0 is treated as chapter 1.
    const int32_t chapter = campaign ? std::max(host.GetChapter(), 1) : 1;
    const int32_t areaRow = areaHints.GetRowIndex(C2DALabel(m_sAreaName.CStr()));
    int32_t result = 0;
    // The area's row is found by the name SetBackgroundForArea stored, so that call must come
    // first. m_nHintCounter is the column; once a cell cannot be read, the general hints take
    // over.
    if (!m_sAreaName.IsEmpty() && areaRow >= 0 && areaHints.GetIntByIndex(areaRow, m_nHintCounter, result))
    {
        host.SetAreaHintsUsed(m_sAreaName.CStr(), m_nHintCounter);
        ++m_nHintCounter;
        return result;
    }
    // Reads the row hintNum points to and moves on by one. If hintNum is 20 and row 20 does not
    // exist, row 0 is used and 1 becomes the next position. Without a campaign the position is not
    // kept, so each call starts at row 0.
    if (generalHints.GetIntByIndex(hintNum, chapter - 1, result))
        hintNum += 1;
    else
    {
        result = 0;
        generalHints.GetIntByIndex(0, chapter - 1, result);
        hintNum = 1;
    }
    if (campaign)
        host.SetHintNum(hintNum);
    return result;
}

void CPanelLoadingScreen::SetSubtitle(const char* text)
{
    // Null counts as empty text, which hides the line. Text shows only if the subtitle setting is
    // at least 1.
    const CQorString line(text ? text : "");
    m_LabelSubtitle.GetText().SetText(line);
    m_LabelSubtitle.SetVisible(!line.IsEmpty() && GetFrontEndHost().GetSubtitleSetting() >= 1);
}

void CPanelLoadingScreen::SetBackgroundByRow(int row)
{
    SetBackgroundImage(ReadTableString("loadscreen", row, 1).CStr());
    // Remembered so that ShowRowPicture can bring the picture back after a movie has cleared it.
    m_nBackgroundRow = row;
}

void CPanelLoadingScreen::ShowRowPicture()
{
    SetBackgroundImage(ReadTableString("loadscreen", m_nBackgroundRow, 1).CStr());
}

// Picks a random row: any row for group 0, otherwise one whose column 2 equals the group. If rows
// 4 and 9 match, the remainder by 2 selects one of them. The checks for no rows keep that
// remainder from dividing by zero and leave the present picture alone.
void CPanelLoadingScreen::SetLoadBackground(int group)
{
    C2DA table(CResRef("loadscreen"), 0);
    if (!table.Load2DArray() || table.GetRowCount() <= 0)
        return;
    int32_t row = -1;
    if (group == 0)
        row = crt::rand() % table.GetRowCount();
    else
    {
        CQorArrayList<int32_t> rows;
        for (int32_t r = 0; r < table.GetRowCount(); ++r)
        {
            int32_t value = 0;
            if (table.GetIntByIndex(r, 2, value) && value == group)
                rows.Add(r);
        }
        if (rows.IsEmpty())
            return;
        row = rows[crt::rand() % rows.GetCount()];
    }
    // During a movie the picture must stay cleared, so only the row is noted; Finish shows it
    // afterwards.
    if (m_nMovieMode != 1)
    {
        CQorString picture;
        table.GetCell(row, 1, picture);
        SetBackgroundImage(picture.CStr());
    }
    m_nBackgroundRow = row;
}

void CPanelLoadingScreen::SetBackgroundForArea(const char* areaName)
{
    // Null keeps the name from the last call. The name is stored before any lookup because
    // ChooseHint needs it even when the area has no picture.
    if (areaName)
        m_sAreaName = areaName;
    C2DA* areas = g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kAreaTable) : nullptr;
    if (!areas)
        return;
    for (int32_t row = 0; row < areas->GetRowCount(); ++row)
    {
        CQorString name;
        if (!areas->GetCell(row, kAreaNameColumn, name) || !name.CompareNoCase(m_sAreaName))
            continue;
        // An area without a readable group falls to group 0 and so gets any picture from the
        // table. An area that is not listed leaves the background unchanged.
        int32_t group = 0;
        if (!areas->GetIntByIndex(row, kAreaGroupColumn, group))
            group = 0;
        SetLoadBackground(group);
        return;
    }
}

void CPanelLoadingScreen::PlayLoadMovie(int movieRow, int play)
{
    const CQorString movie = ReadTableString("loadmovie", movieRow, 1);
    // A nonzero play only queues the movie; Draw starts it later. The empty script keeps both
    // queues the same length. With play at 0 nothing is queued, and the screen is merely blackened
    // if the row names a movie.
    if (play)
    {
        m_aMovies.Add(CResRef(movie.CStr()));
        m_aScripts.Add(CResRef());
        return;
    }
    if (movie.IsEmpty())
        return;
    SetBackgroundImage("black");
    m_LabelLogo.SetVisible(false);
    m_ProgressBarMain.SetVisible(false);
    m_LabelShade.SetVisible(false);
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

CResRef CPanelLoadingScreen::GetCompletionScriptAt(int index) const
{
    return index >= 0 && index < m_aScripts.GetCount() ? m_aScripts[index] : CResRef();
}

void CPanelLoadingScreen::Update(float frameTime)
{
    // The panel is deleted here, a frame after the request, and only if it is still the registered
    // loading screen. The return matters because this object may be gone after DeletePanel.
    if (m_bCloseRequested)
    {
        if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
            if (panels->GetPanel(kPanelLoadingScreen) == this)
                panels->DeletePanel(kPanelLoadingScreen);
        return;
    }
    CGuiPanel::Update(frameTime);
    if (m_nHint == -1 || !GetFrontEndHost().HasCampaign())
        return;
    const uint64_t now = NowMicroseconds();
    // Later hints are technical ones, whatever kind was shown first. The time is reset only on a
    // change, so each hint gets its own ten seconds.
    if (now - m_nLastHintTime > kHintRotationUs)
    {
        m_lLoading.SetVisible(false);
        m_nHint = ChooseHint(1);
        m_lLoadHint.GetText().SetStrRef(m_nHint);
        m_nLastHintTime = now;
    }
}

void CPanelLoadingScreen::OnCancel(CGuiControl* control, intptr_t value)
{
    if (value != 1)
        return;
    if (GetManager())
        GetManager()->PlaySound(0);
    // Only a flag is set, so the panel is not destroyed inside its own event handler. The same
    // flag ends the loop in PlayMovieBlocking.
    m_bCloseRequested = 1;
}

void CPanelLoadingScreen::Draw(float frameTime)
{
    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    // A screen that is no longer the registered one must not draw; it wraps up its movie and
    // script instead.
    if (panels && panels->GetPanel(kPanelLoadingScreen) != this)
    {
        Finish();
        return;
    }
    if (!m_aMovies.IsEmpty() && m_aMovies[0].IsValid())
    {
        // The first frame with a valid movie only hides the controls; the next one reaches
        // MovieStep, which opens it.
        if (m_nMovieMode != 1)
            StartMovieMode();
        else
            MovieStep(frameTime);
    }
    if (GetCloseState() != 2)
        CGuiPanel::Draw(frameTime);
}

void CPanelLoadingScreen::StartMovieMode()
{
    if (m_nMovieMode == 1)
        return;
    // The token holds the pause until Finish resets it. The early return above keeps a second call
    // from doing this again.
    m_pPause = HoldPauseToken();
    GetFrontEndHost().SetLoadingMovieFlag(1);
    m_lLoading.SetVisible(false);
    m_lLoadHint.SetVisible(false);
    m_LabelLogo.SetVisible(false);
    m_LabelShade.SetVisible(false);
    m_ProgressBarMain.SetVisible(false);
    SetBackgroundImage("");
    m_nMovieStarted = 1;
    m_nMovieMode = 1;
}

void CPanelLoadingScreen::MovieStep(float frameTime)
{
    // Each failure replaces the movie by "quickbink" once, so this ends after at most two tries.
    for (int attempt = 0; attempt < 3 && !m_aMovies.IsEmpty(); ++attempt)
    {
        // A movie that has just ended leaves the queue, but its script stays so that Finish can
        // run it.
        if (IsMoviePlaying())
        {
            StepMovie(frameTime);
            if (!IsMoviePlaying())
                m_aMovies.RemoveAt(0);
            return;
        }
        const CResRef movie = m_aMovies[0];
        const CQorString movieName = NameOf(movie);
        const int result = PlayMovie(movieName.CStr());
        // -1 means the movie was opened. Any other nonzero value is used as the StrRef of an error
        // message, while 0 is a failure without a message box.
        if (result == -1)
        {
            if (IsMovieName(movie, "creditmovie") && MovieSkipFlagsSet())
                m_LabelSkip.SetVisible(true);
            if (m_pMoviePlayer)
                m_pMoviePlayer->ReleaseInputState();
            return;
        }
        if (result != 0)
        {
            if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
                if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
                {
                    box->SetSingleButton(1);
                    box->SetMessageStrRef(result);
                    box->HoldGamePause();
                }
        }
        QOR_WARNING_F("Movie %s not found or other error occured.", movieName.CStr());
        if (!IsMovieName(movie, "quickbink"))
        {
            m_aMovies.RemoveAt(0);
            m_aMovies.Add(CResRef("quickbink"));
            continue;
        }
        // The fallback has failed too, so the normal screen returns. The script is dropped with
        // the movie and Finish will not run it.
        ShowRowPicture();
        ShowNormalControls();
        m_aMovies.RemoveAt(0);
        if (!m_aScripts.IsEmpty())
            m_aScripts.RemoveAt(0);
        return;
    }
}

void CPanelLoadingScreen::ShowNormalControls()
{
    m_ProgressBarMain.SetVisible(true);
    m_LabelShade.SetVisible(true);
    m_LabelLogo.SetVisible(true);
    m_lLoadHint.SetVisible(true);
    m_lLoading.SetVisible(true);
}

void CPanelLoadingScreen::PlayMovieBlocking()
{
    CFrontEndHost& host = GetFrontEndHost();
    // A screen closed after its first frame (a movie played behind a fresh loading screen) has queued its
    // movie without opening it; it is opened here, or the loop below would end before the movie began.
    if (!IsMoviePlaying() && !m_aMovies.IsEmpty())
        MovieStep(0.0f);
    // Rendering a frame reaches Draw, which steps the movie, so the loop normally does not call
    // MovieStep itself.
    host.RenderLoadingFrame(1, 1);
    while (IsMoviePlaying() && !m_bCloseRequested)
    {
        const int32_t draws = GetDrawCount();
        host.RenderLoadingFrame(1, 1);
        // A frame that could not be drawn (no device) still moves the movie on, so the loop ends.
        if (GetDrawCount() == draws)
            MovieStep(0.006f);
        // The 0.006 s matches the 6 ms sleep below, so the rumble advances at about real time.
        host.AdvanceRumble(0.006f);
        if (MovieContinue() == 0)
            break;
        // A quit (the window closed, a termination signal) ends the movie at once and the program after it.
        if (!host.PumpMessages())
            break;
        host.SleepMs(6);
    }
    // Reached however the loop ends, so the player is stopped and the host's movie flag cleared on
    // a quit as well.
    StopMovie();
    host.SetLoadingMovieFlag(0);
    host.ClearAndBeginFrame();
}

void CPanelLoadingScreen::BeforeDelete()
{
    // A movie queued while the screen was up but after its last frame (an area's start script asking for one
    // while the area loads) never reached the draw that starts the movie mode; closing still plays it.
    if (m_nMovieMode != 1 && !m_aMovies.IsEmpty() && m_aMovies[0].IsValid())
        StartMovieMode();
    // Must come after StartMovieMode, because Finish plays a movie only when the mode is 1.
    Finish();
}

void CPanelLoadingScreen::Finish()
{
    // Set before MovieSkipFlagsSet is asked, since that function reads this setting as well as
    // whether the movie was seen before.
    if (m_bSkipHandOver && m_pMoviePlayer)
        m_pMoviePlayer->SetSecondControlSkipOff(1);
    if (MovieSkipFlagsSet())
        m_LabelSkip.SetVisible(true);
    if (m_nMovieMode == 1)
        PlayMovieBlocking();
    // Set only after the blocking playback; set earlier, it would end that loop before the movie
    // was shown.
    m_bCloseRequested = 1;
    m_nMovieStarted = -1;
    m_nMovieMode = -1;
    m_LabelSkip.SetVisible(false);
    ShowRowPicture();
    ShowNormalControls();
    GetFrontEndHost().SetLoadingMovieFlag(0);
    // The pause is released before the completion script runs.
    m_pPause.reset();
    if (!m_aScripts.IsEmpty())
    {
        const CResRef script = m_aScripts[0];
        if (script.IsValid() && !GetFrontEndHost().RunAreaScript(NameOf(script).CStr()))
            QOR_WARNING("CQorMoviePlayer:: Could not run OnCompleteScript");
        m_aScripts.RemoveAt(0);
    }
}

int CPanelLoadingScreen::PlayMovie(const char* name)
{
    // Without a player this returns 0, which MovieStep treats as a failure.
    return m_pMoviePlayer ? m_pMoviePlayer->Play(name) : 0;
}

bool CPanelLoadingScreen::IsMoviePlaying()
{
    return m_pMoviePlayer && m_pMoviePlayer->IsPlaying();
}

void CPanelLoadingScreen::StepMovie(float frameTime)
{
    if (!m_pMoviePlayer)
        return;
    // Without a manager the movie is drawn in a 640 by 480 area. The frame time is not passed on
    // to the player.
    const int16_t w = GetManager() ? GetManager()->GetScreenWidth() : 640;
    const int16_t h = GetManager() ? GetManager()->GetScreenHeight() : 480;
    m_pMoviePlayer->UpdateInRect(0, 0, 0, w, h);
}

void CPanelLoadingScreen::StopMovie()
{
    if (m_pMoviePlayer)
        m_pMoviePlayer->Stop();
}

bool CPanelLoadingScreen::MovieSkipFlagsSet()
{
    return m_pMoviePlayer && m_pMoviePlayer->IsSeenBefore() && m_pMoviePlayer->IsSecondControlSkipOff();
}

int CPanelLoadingScreen::MovieContinue()
{
    return m_pMoviePlayer ? m_pMoviePlayer->IsSkipRequested() : 0;
}

// ---- The small loading bar

CPanelHideLoad::CPanelHideLoad(CGuiManager* manager) : CGuiPanel(manager), m_pPause(HoldPauseToken())
{
    // The pause token taken in the initialiser list is a member, so the game stays paused for as
    // long as this panel exists.
    StartLoadFromLayout("hideload");
    LoadControl(&m_pbMain, "pbMain", true);
    LoadControl(&m_LLoading, "LLoading", true);
    AddControl(&m_pbMain);
    AddControl(&m_LLoading);
    EndLoadFromLayout();
    m_pbMain.GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
}

CPanelHideLoad::~CPanelHideLoad() = default;

void CPanelHideLoad::SetProgress(float seconds, int autoClose)
{
    // A bar without a layout still fills: it needs a range to move through.
    if (m_pbMain.GetMaxValue() <= 0)
        m_pbMain.SetMaxValue(100);
    // Going back to 0 first makes a repeated call fill the bar from empty again. The second call
    // then moves it to the maximum over the given seconds.
    m_pbMain.SetValue(0, 0.0f);
    m_pbMain.SetValue(m_pbMain.GetMaxValue(), seconds);
    // The timer allows one second beyond the fill: with 3 seconds the bar is full at 3 and the
    // panel closes at about 4.
    if (autoClose)
        m_CloseTimer.Start(seconds + 1.0f);
}

void CPanelHideLoad::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    // Closing is the last step of the update, so no member is touched after the manager has been
    // told to close this panel.
    if (m_CloseTimer.Expire() && GetManager())
        GetManager()->ClosePanel(this);
}
