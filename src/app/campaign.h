// CCampaign: the running game: its areas, its player, its camera and the requests it raises for the main
// loop (plot save, save, area transition).
//
// So far a campaign holds its camera (made at construction as "camera", far clip 1000000), the request
// flags with their names, the chapter, the cutscene depth, the load-screen and load-movie rows and the
// area list's lookups, and it answers the operations the application calls with what a campaign without
// a loaded game has: no active area, no player, no minigame. Loading, saving, starting a new game and
// launching a minigame answer failure until the campaign's loading and saving exist.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CArea;
class CMiniGame;
class CPlayerCreature;
class ICamera;

class CCampaign
{
public:
    CCampaign();
    ~CCampaign();
    CCampaign(const CCampaign&) = delete;
    CCampaign& operator=(const CCampaign&) = delete;

    // ---- The world
    // -----------------------------------------------------------------------------------------

    // The loaded area, or null.
    CArea* GetActiveArea() const { return m_pActiveArea; }
    // The player creature, or null.
    CPlayerCreature* GetPlayerCreature() const { return m_pPlayerCreature; }
    // Hand the campaign the area that is in play and the player (not owned: the object registry that owns
    // the game objects joins the campaign with the game-object model; starting and loading set them).
    void SetActiveAreaObject(CArea* area) { m_pActiveArea = area; }
    void SetPlayerCreature(CPlayerCreature* player) { m_pPlayerCreature = player; }
    // The campaign camera; exists for the campaign's whole life.
    ICamera* GetCamera() const { return m_pCamera; }
    // The type of the camera's active behaviour (4206 player, 4207 and 4211 combat, 4208 cutscene),
    // -1 when it has none.
    int32_t GetCameraBehaviorType() const { return -1; }
    // The running minigame mission, or null.
    CMiniGame* GetMiniGame() const { return m_pMiniGame; }
    bool IsMiniGameRunning() const { return m_pMiniGame != nullptr; }

    // Area list lookups by tag: the list index (-1 absent or empty tag) and the hints already shown there
    // (0 absent, 0xFFFF for an empty tag).
    int32_t GetAreaListIndex(const char* areaTag) const;
    uint32_t GetAreaHintsUsed(const char* areaTag) const;
    int32_t GetAreaListCount() const { return 0; }

    // ---- Game start, load and save
    // -------------------------------------------------------------------------

    // 1 when a new campaign was set up (player and areas made), else 0.
    int StartNewCampaign();
    // 0 on success, else an error code; the saved-game slot's name.
    int Load(const CQorString& slotName);
    int LoadPlayerOnly(const CQorString& slotName);
    // Makes the area of that list index the active one, entering at the waypoint (empty: the saved
    // position) with a loading hint string reference (-1 random).
    void SetActiveArea(int32_t areaIndex, const char* entryPoint, int32_t loadHintStrRef);
    // Unloads the active area and removes its objects; the teardown before a request.
    void ReleaseAreas();
    // 1 on success; kinds: 0 named slot, 1 plot point, 2 automatic, 3 in memory, 4 in-progress folder.
    int SaveGame(const CQorString& name, int32_t kind);
    // Deletes the saved-game slot of that name. So far it deletes nothing: a slot is only ever replaced
    // together with writing its successor, and nothing can be written yet, so deleting first would lose
    // the player's save. 1 when the slot is gone, 0 when it stays.
    static int DeleteSaveGame(const char16_t* slotName);
    // Plays the load movie chosen for the next load; its row, -1 for none.
    int32_t PlayPendingLoadMovie();

    // ---- Minigame missions
    // ---------------------------------------------------------------------------------

    // Creates and starts the mission (group or mission, loading-screen row, hint, flag A, mission value,
    // flag B, three carried values, relaunch flag).
    void LaunchMiniGame(int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA, int32_t mission,
                        uint8_t flagB, const int32_t* carried, uint8_t relaunch);
    // Finishes the running mission and destroys it; nothing without one.
    void EndMiniGame();
    // Marks the running mission as ending for a relaunch (its finish posts no request of its own).
    void MarkMiniGameRelaunching();

    // ---- Per frame
    // -----------------------------------------------------------------------------------------

    // Once per unpaused frame: camera animation and animated scene parameters.
    void Update();
    // The active area's objects refresh their room indexes.
    void RefreshActiveAreaObjects();
    // The active area's update and the campaign's pending requests (the area transition among them).
    void UpdateAreaAndRequests();

    // ---- Requests for the main loop, served and cleared at the end of the frame
    // ----------------------------

    uint32_t m_bPlotSaveRequested = 0;
    CQorLocString m_sPlotSaveName;
    uint32_t m_bSaveRequested = 0;
    uint32_t m_bAreaTransitionRequested = 0;
    // The pending destination: area tag and waypoint tag.
    CQorString m_sPendingAreaTag;
    CQorString m_sPendingWaypointTag;
    // Set when the active area was entered through a transition.
    uint32_t m_bEnteredByTransition = 0;

    uint32_t m_nChapter = 1;
    int32_t m_nCutsceneDepth = 0;
    int32_t m_nLoadScreenRow = -1;
    int32_t m_nLoadMovieRow = -1;
    int32_t m_nLastRing = 0;

private:
    CArea* m_pActiveArea = nullptr;
    CPlayerCreature* m_pPlayerCreature = nullptr;
    ICamera* m_pCamera = nullptr;
    CMiniGame* m_pMiniGame = nullptr;
};
