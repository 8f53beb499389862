// CMiniGame: a running mission of the shooter minigame, owned by the campaign.
//
// So far a mission keeps what the game gives it (its launch values and its return folder) and answers
// the application's per-frame calls: no screen tint, input read but not used. The mission itself joins
// it with the minigame subsystem.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>

class CInputControlTable;

class CMiniGame
{
public:
    CMiniGame() = default;
    ~CMiniGame() = default;
    CMiniGame(const CMiniGame&) = delete;
    CMiniGame& operator=(const CMiniGame&) = delete;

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
};
