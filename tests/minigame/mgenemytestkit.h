// Helpers of the timeline and enemy tests: a mission whose camera sees a fixed box of the flight plane,
// enemy and weapon rows set straight into its object manager, and small models served by name (a box body,
// a collision sphere, weapon hooks and the animations the objects play) through the engine's resource
// callbacks.
#pragma once

#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "writers/modelwriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Models written by the model writer, served by name as the engine asks for them; the previous callbacks
// come back when it goes.
class ServedModels
{
public:
    ServedModels() : m_previous(GetHostCallbacks())
    {
        HostCallbacks host = m_previous;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type) {
            const auto found = m_files.find(Lower(std::string(name) + "." + ext));
            if (found == m_files.end() || found->second.empty())
                return static_cast<const uint8_t*>(nullptr);
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 2002;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);
    }
    ~ServedModels() { InstallHostCallbacks(m_previous); }
    ServedModels(const ServedModels&) = delete;
    ServedModels& operator=(const ServedModels&) = delete;

    // A flyer: a box of half size `half` with a collision sphere of that radius, the hook nodes at their
    // places (in the order given) and, unless `withDie` is false, a "die" animation that ends in "donedie".
    void AddFlyer(const std::string& name, float half, const std::vector<std::pair<std::string, Vector>>& hooks,
                  bool withDie = true)
    {
        using namespace veskwriters;
        MdlModel model;
        model.name = name;
        model.boxMin = {-half, -half, -half};
        model.boxMax = {half, half, half};
        model.radius = half * 1.8f;
        model.root.kind = kMdlNode;
        model.root.name = name;
        MdlNode body;
        body.kind = kMdlNode;
        body.name = "body";
        MdlNode sphere;
        sphere.kind = kMdlSphere;
        sphere.name = name + "_Col";
        sphere.volume.radius = half;
        body.children.push_back(sphere);
        for (const auto& [hookName, at] : hooks)
        {
            MdlNode hook;
            hook.kind = kMdlNode;
            hook.name = hookName;
            hook.position = {at.x, at.y, at.z};
            body.children.push_back(hook);
        }
        model.root.children.push_back(body);
        for (const char* animation : {"pause", "die"})
        {
            if (!withDie && std::string(animation) == "die")
                continue;
            MdlAnimation entry;
            entry.name = animation;
            entry.length = 0.5f;
            if (std::string(animation) == "die")
                entry.events.push_back(MdlEvent{0.5f, "donedie", 0});
            entry.root.kind = kMdlAnim;
            entry.root.name = name;
            model.animations.push_back(entry);
        }
        Add(model);
    }

    void Add(const veskwriters::MdlModel& model)
    {
        const veskwriters::BuiltModel built = veskwriters::BuildModel(model);
        m_files[Lower(model.name + ".mdl")] = built.mdl;
        if (!built.mdx.empty())
            m_files[Lower(model.name + ".mdx")] = built.mdx;
    }

private:
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    HostCallbacks m_previous;
    std::map<std::string, std::vector<uint8_t>> m_files;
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
