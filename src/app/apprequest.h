// CAppRequest: a change of what the whole program does, posted to the application and carried out at the
// end of the frame.
#pragma once

#include "minigame/minigameresult.h"
#include "base/qorstring.h"

#include <cstdint>

// CAppRequest is the record of one pending transition: back to the menus, the main menu, a new game, a
// load, a minigame mission, a demo or quitting. Screens, the campaign, the minigame and the main loop
// build one with the constructor of its kind, fill the fields the kind uses and post it with
// CAppBase::SetPendingRequest; the application owns it from then on and frees it once carried out.
//
// One record holds the fields of every kind; the kind constructors below only set the kind and the
// defaults. The first five fields mean the same in every kind.
class CAppRequest
{
public:
    enum : int32_t
    {
        kReturn = 1,   // back to the menus (main menu or minigame list)
        kMainMenu = 2, // open the main menu
        kNewGame = 3,  // start a new campaign with a created character
        kLoad = 4,     // load a saved game or the in-progress folder
        kMiniGame = 5, // launch a minigame mission
        kDemo = 6,     // load the demo's saved game with a created character
        kQuit = 7,     // leave the program
    };

    // Kinds 2 and 7 (and any kind) as the bare record. The game mode starts as the current g_nGameMode.
    explicit CAppRequest(int32_t kind);
    // Virtual so that a request built by a kind constructor may be freed through the base pointer.
    virtual ~CAppRequest() = default;
    CAppRequest(const CAppRequest&) = delete;
    CAppRequest& operator=(const CAppRequest&) = delete;

    void SetLoadPath(const CQorString& path) { m_sLoadPath = path; }
    const CQorString& GetLoadPath() const { return m_sLoadPath; }
    // Stores the result of a finished minigame mission; the script name keeps at most 63 characters so
    // that it stays terminated.
    void SetReturnLocation(const CMiniGameResult& result);
    void SetDemoFolder(const CQorString& folder) { m_sDemoFolder = folder; }
    const CQorString& GetDemoFolder() const { return m_sDemoFolder; }
    // Sets the folder the minigame returns to; at most 63 characters are kept.
    void SetReturnFolder(const char* folder);

    // ---- all kinds ----------------------------------------------------------------------------------------
    int32_t m_nKind;
    int32_t m_nLoadScreenRow = -1;  // loading-screen background row; -1 none
    int32_t m_nLoadMovieRow = -1;   // load-movie row; -1 none
    int32_t m_nMessageStrRef = 0;   // message over the main menu after a return (kind 1); 0 none
    int32_t m_nLoadHintStrRef = -1; // loading-screen hint; -1 a random hint

    // ---- kind 1 -------------------------------------------------------------------------------------------
    int32_t m_bToMiniGameList = 0; // return to the minigame list instead of the main menu

    // ---- kinds 3, 4 and 6 (kind 4 uses only the port, the name and the game mode) -------------------------
    int32_t m_nInputPort = 0;
    int32_t m_nLook0 = 0;
    int32_t m_nLook1 = 0;
    int32_t m_nLook2 = 0;
    int32_t m_nHealth = 0;
    int32_t m_nFocus = 0;
    int32_t m_nChi = 0;
    int32_t m_nStyle0 = 0;
    int32_t m_nStyle1 = 0;
    CQorString m_sName;
    int32_t m_nGameMode;
    int32_t m_nCharacter = 0;
    uint8_t m_nCharacterFlag = 0;

    // ---- kind 6 -------------------------------------------------------------------------------------------
    CQorString m_sDemoFolder;
    int32_t m_nDemoGameMode = 0;

    // ---- kind 4 -------------------------------------------------------------------------------------------
    // A save slot name, or a path holding "INPROGRESS" for the in-progress folder as it stands.
    CQorString m_sLoadPath;
    CMiniGameResult m_MiniGameResult;
    uint8_t m_bRestart = 0; // take only the player from the save and start a new campaign with it

    // ---- kind 5 -------------------------------------------------------------------------------------------
    int32_t m_nMiniGameHint = -1;
    int32_t m_nMiniGameGroup = -1;
    int32_t m_nMiniGamePort = -1;
    int32_t m_nMission = -1;
    uint8_t m_bMiniGameFlagA = 0;
    uint8_t m_bMiniGameFlagB = 0;
    char m_szReturnFolder[64] = {};
    int32_t m_nCarried0 = -1;
    int32_t m_nCarried1 = -1;
    int32_t m_nCarried2 = -1;
    uint8_t m_bRelaunch = 0;
};

// Kind 1: back to the menus, optionally with a message over the main menu.
class CAppRequestReturn : public CAppRequest
{
public:
    explicit CAppRequestReturn(int32_t messageStrRef = 0, int32_t toMiniGameList = 0);
};

// Kind 3: a new game with the character the player created.
class CAppRequestNewGame : public CAppRequest
{
public:
    CAppRequestNewGame();

protected:
    // The demo request is the new-game record under another kind.
    explicit CAppRequestNewGame(int32_t kind);
};

// Kind 4: load a save slot (or the in-progress folder after an area transition).
class CAppRequestLoad : public CAppRequest
{
public:
    CAppRequestLoad();
    CAppRequestLoad(const CQorString& path, int32_t gameMode, int32_t inputPort);
};

// Kind 5: launch a minigame mission.
class CAppRequestMiniGame : public CAppRequest
{
public:
    CAppRequestMiniGame();
};

// Posting a minigame mission (app/campaign_minigame.cpp). Both put the loading screen up first and read
// back the background row and hint it chose; the request replaces any pending one.
// From the game world: nothing at all while the player is in combat mode. Unless flag B is set the player
// is sent to the area and waypoint tags on return and the game in progress is saved first. The mission
// is drawn from "mggroups" group `group` when the request is carried out (flag B also marks a launch by
// mission: `group` is then the mission itself).
void RequestMiniGameLaunch(int32_t group, const char* areaTag, const char* waypointTag, uint8_t flagA,
                           int32_t missionValue, uint8_t flagB, int32_t carried0, int32_t carried1,
                           int32_t carried2);
// From a finishing mission: the same mission again, without the combat test and without a save.
void RequestMiniGameRelaunch(int32_t mission, uint8_t flagB, int32_t carried0, int32_t carried1,
                             int32_t carried2);

// Kind 6: the demo: a saved game loaded with a created character.
class CAppRequestDemo : public CAppRequestNewGame
{
public:
    CAppRequestDemo();
};

// How a quit request ends the process: the default is the run-time exit (static destructors run). A run
// inside another program (tests, the in-process run) installs its own, which may return: the quit flag is
// then set and the main loop ends at the start of its next frame. Null restores the default.
using AppExitFunction = void (*)(int exitCode);
void SetAppExitFunction(AppExitFunction exitFunction);

// True when a save slot name stays inside the save folder once put into "SAVE:%s": not empty, not "." or
// "..", and without a folder separator or drive colon. Names come from players and shared folders.
bool IsSafeSaveSlotName(const CQorString& name);
