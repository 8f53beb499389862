// CMiniGame: a running mission of the shooter minigame, owned by the campaign.
//
// So far a mission keeps what the game gives it (its launch values, camera and return folder) and answers
// the application's per-frame calls: no screen tint, input read but not used. The mission itself joins
// it with the minigame subsystem.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>

class CInputControlTable;
class ICamera;

class CMiniGame
{
public:
    CMiniGame() = default;
    ~CMiniGame() = default;
    CMiniGame(const CMiniGame&) = delete;
    CMiniGame& operator=(const CMiniGame&) = delete;

    // Starts the mission with what the launch hands over unchanged: the mission, the group it was drawn
    // from (-1 for a relaunch), the loading-screen row and hint, the two launch flags, the mission value
    // and the three carried values (null: none).
    void Go(int32_t mission, int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA,
            int32_t missionValue, uint8_t flagB, const int32_t* carried);
    int32_t GetMission() const { return m_nMission; }
    int32_t GetGroup() const { return m_nGroup; }
    int32_t GetLoadScreenRow() const { return m_nLoadScreenRow; }
    int32_t GetHint() const { return m_nHint; }
    uint8_t GetFlagA() const { return m_bFlagA; }
    uint8_t GetFlagB() const { return m_bFlagB; }
    int32_t GetMissionValue() const { return m_nMissionValue; }
    const int32_t* GetCarried() const { return m_aCarried; }
    bool IsStarted() const { return m_bStarted; }

    // The campaign camera, which the campaign keeps owning; the mission draws its scene with it.
    void SetCamera(ICamera* camera) { m_pCamera = camera; }
    ICamera* GetCamera() const { return m_pCamera; }

    // Per frame with the frame time.
    void Update(float frameTime);
    // Ends the mission (its result goes back to the game as an application request).
    void Finish();
    bool IsFinished() const { return m_bFinished; }

    // The minigame's input: the first and (absent) second player's tables.
    void ProcessInput(CInputControlTable* first, CInputControlTable* second);

    // Whether the mission wants a full-screen tint, and its colour and alpha.
    bool HasScreenTint() const { return false; }
    void GetScreenTint(float& r, float& g, float& b, float& alpha) const;

    void SetReturnFolder(const char* folder) { m_sReturnFolder = folder; }
    const CQorString& GetReturnFolder() const { return m_sReturnFolder; }
    // Marked when the mission ends for a relaunch.
    int m_bRelaunching = 0;
    // Marked when the player quits the mission from the options.
    int m_bQuitting = 0;
    // The first player ship's position, kept by the ship while it flies (the sound listener follows it).
    bool GetPlayerShipPosition(Vector* position) const
    {
        if (!m_bHasPlayerShip)
            return false;
        *position = m_vPlayerShip;
        return true;
    }
    bool m_bHasPlayerShip = false;
    Vector m_vPlayerShip;

private:
    CQorString m_sReturnFolder;
    bool m_bFinished = false;
    bool m_bStarted = false;
    ICamera* m_pCamera = nullptr;
    int32_t m_nMission = -1;
    int32_t m_nGroup = -1;
    int32_t m_nLoadScreenRow = -1;
    int32_t m_nHint = -1;
    uint8_t m_bFlagA = 0;
    uint8_t m_bFlagB = 0;
    int32_t m_nMissionValue = -1;
    int32_t m_aCarried[3] = {-1, -1, -1};
};
