// Helpers of the timeline and enemy tests: a mission whose camera sees a fixed box of the flight plane, with
// enemy and weapon rows set straight into its object manager (models are served by the object tests'
// helper, mgobj_fixture.h).
#pragma once

#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "scene/camera.h"

#include <memory>

namespace mgenemytest
{

// A camera that looks straight down on the box x in [-kHalfWidth, kHalfWidth], y in [y, y + kDepth] of its
// position's y: its four side planes face outward, as a view start leaves them.
class BoxCamera : public Camera
{
public:
    static constexpr float kHalfWidth = 20.0f;
    static constexpr float kDepth = 40.0f;

    BoxCamera() : Camera("mgboxcamera") {}
    bool HasFrustum() const override { return true; }
    void GetFrustumPlane(Plane* out, int index) const override
    {
        const float y0 = GetPosition().y;
        Plane plane;
        switch (index)
        {
        case 2:
            plane.normal = Vector{-1.0f, 0.0f, 0.0f};
            plane.d = -kHalfWidth;
            break;
        case 3:
            plane.normal = Vector{1.0f, 0.0f, 0.0f};
            plane.d = -kHalfWidth;
            break;
        case 4:
            plane.normal = Vector{0.0f, 1.0f, 0.0f};
            plane.d = -(y0 + kDepth);
            break;
        case 5:
            plane.normal = Vector{0.0f, -1.0f, 0.0f};
            plane.d = y0;
            break;
        default:
            plane.normal = Vector{0.0f, 0.0f, 1.0f};
            plane.d = -1000.0f;
            break;
        }
        if (out)
            *out = plane;
    }
};

// A mission (the current one while it lives) with the box camera at the origin, flying at height 0.
class MissionKit
{
public:
    MissionKit() : m_pGame(std::make_unique<CMiniGame>()), m_pCamera(std::make_unique<BoxCamera>())
    {
        m_pGame->SetCamera(m_pCamera.get());
    }
    ~MissionKit()
    {
        // The objects and the mission go before the camera they ask about.
        m_pGame.reset();
    }
    MissionKit(const MissionKit&) = delete;
    MissionKit& operator=(const MissionKit&) = delete;

    CMiniGame& Game() { return *m_pGame; }
    BoxCamera& CameraBox() { return *m_pCamera; }
    CMGObjManager& Manager() { return m_pGame->GetObjManager(); }

    // Enemy rows: each model, hit points, contact damage, behaviour, weapons, tally score and tag given.
    CMGEnemyParams* SetEnemies(int32_t count)
    {
        CMGObjManager& manager = Manager();
        delete[] manager.m_pEnemyParams;
        manager.m_pEnemyParams = new CMGEnemyParams[size_t(count)];
        manager.m_nEnemyCount = count;
        for (int32_t i = 0; i < count; i++)
        {
            manager.m_pEnemyParams[i].m_nPrimaryWeapon = -1;
            manager.m_pEnemyParams[i].m_nSecondaryWeapon = -1;
        }
        return manager.m_pEnemyParams;
    }
    CMGWeaponParams* SetWeapons(int32_t count)
    {
        CMGObjManager& manager = Manager();
        delete[] manager.m_pWeaponParams;
        manager.m_pWeaponParams = new CMGWeaponParams[size_t(count)];
        manager.m_nWeaponCount = count;
        return manager.m_pWeaponParams;
    }

private:
    std::unique_ptr<CMiniGame> m_pGame;
    std::unique_ptr<BoxCamera> m_pCamera;
};

} // namespace mgenemytest
