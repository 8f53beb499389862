// Shared fixture of the minigame object tests: a mission with a camera looking straight down on the flight
// plane, its parameter tables written into the install's override folder, and small models served by name
// (a collision sphere, optional weapon hooks and animations) so that objects can be made, hit and destroyed.
#pragma once

#include "base/twoda_fixture.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "scene/camera.h"
#include "platform/win32/system.h"
#include "scene/hostcallbacks.h"
#include "writers/mgtablewriter.h"
#include "writers/modelwriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mgobjtest
{

using veskwriters::MdlModel;
using veskwriters::MdlNode;
using veskwriters::MGEnemyRow;
using veskwriters::MGModelRow;
using veskwriters::MGWeaponRow;

// Collects the warnings given while it lives.
class MGWarnings
{
public:
    MGWarnings()
    {
        setenv("VESK_WARNINGS", "1", 1);
        SetDebugOutputHook([this](const char* text) { m_sText += text; });
    }
    ~MGWarnings()
    {
        SetDebugOutputHook(nullptr);
        unsetenv("VESK_WARNINGS");
    }
    MGWarnings(const MGWarnings&) = delete;
    MGWarnings& operator=(const MGWarnings&) = delete;
    bool Holds(const char* text) const { return m_sText.find(text) != std::string::npos; }
    size_t Count(const char* text) const
    {
        size_t count = 0;
        for (size_t at = m_sText.find(text); at != std::string::npos; at = m_sText.find(text, at + 1))
            ++count;
        return count;
    }

private:
    std::string m_sText;
};

// Models written by the model writer and served by name (any case) while the helper lives.
class MGServedModels
{
public:
    MGServedModels() : m_previous(GetHostCallbacks())
    {
        HostCallbacks host = m_previous;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type)
        {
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
    ~MGServedModels() { InstallHostCallbacks(m_previous); }
    MGServedModels(const MGServedModels&) = delete;
    MGServedModels& operator=(const MGServedModels&) = delete;

    void Add(const MdlModel& model)
    {
        const veskwriters::BuiltModel built = veskwriters::BuildModel(model);
        m_files[Lower(model.name + ".mdl")] = built.mdl;
        if (!built.mdx.empty())
            m_files[Lower(model.name + ".mdx")] = built.mdx;
    }

    // A model with one collision sphere of `radius` at its origin, the named nodes (hooks, one unit apart
    // along x from the origin, one unit ahead in y) and animations of the given names and lengths. It has no
    // mesh (a mesh needs a device), so a gob of it has empty bounds: tests set the object's radius.
    static MdlModel Ball(const std::string& name, float radius, const std::vector<std::string>& nodes = {},
                         const std::vector<std::pair<std::string, float>>& animations = {})
    {
        MdlModel model;
        model.name = name;
        model.boxMin = {-radius, -radius, -radius};
        model.boxMax = {radius, radius, radius};
        model.radius = radius * 1.8f;
        model.root.kind = veskwriters::kMdlNode;
        model.root.name = name;
        MdlNode sphere;
        sphere.kind = veskwriters::kMdlSphere;
        sphere.name = name + "_Collision";
        sphere.volume.radius = radius;
        sphere.volume.clothRadius = radius;
        model.root.children.push_back(sphere);
        float x = 0.0f;
        for (const std::string& node : nodes)
        {
            MdlNode hook;
            hook.kind = veskwriters::kMdlNode;
            hook.name = node;
            hook.position = {x, 1.0f, 0.0f};
            x += 1.0f;
            model.root.children.push_back(hook);
        }
        for (const auto& [animation, length] : animations)
        {
            veskwriters::MdlAnimation entry;
            entry.name = animation;
            entry.length = length;
            entry.transitionTime = 0.0f;
            entry.root.kind = veskwriters::kMdlAnim;
            entry.root.name = name;
            model.animations.push_back(entry);
        }
        return model;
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

class MGObjTest : public twodatest::TwoDATest
{
protected:
    void SetUp() override
    {
        TwoDATest::SetUp();
        m_Models.Add(MGServedModels::Ball("mgt_ball", 0.5f));
    }
    void TearDown() override
    {
        m_pMission.reset();
        m_pCamera.reset();
        TwoDATest::TearDown();
    }

    // Writes the three tables; call before Mount.
    void PutTables(const std::vector<MGWeaponRow>& weapons, const std::vector<MGEnemyRow>& enemies,
                   const std::vector<MGModelRow>& models = {})
    {
        Put2DA("mgweapons", vesktest::Build2DAText(veskwriters::BuildMGWeaponsTable(weapons)));
        Put2DA("mgenemies", vesktest::Build2DAText(veskwriters::BuildMGEnemiesTable(enemies)));
        Put2DA("mgmodels", vesktest::Build2DAText(veskwriters::BuildMGModelsTable(models)));
    }

    // A mission whose camera looks straight down on the flight plane from 60 units up.
    CMiniGame& Mission()
    {
        if (m_pMission == nullptr)
        {
            m_pMission = std::make_unique<CMiniGame>();
            m_pCamera.reset(CreateCamera("mgt_camera"));
            m_pCamera->SetPosition(0.0f, 0.0f, 60.0f);
            // One view start gives the camera its frustum planes, as a drawn frame would.
            m_pCamera->BeginView();
            m_pCamera->EndView();
            m_pMission->SetCamera(m_pCamera.get());
        }
        return *m_pMission;
    }

    // Gives the mission `count` ships (not yet made: no model).
    void GiveShips(int32_t count)
    {
        CMiniGame& mission = Mission();
        delete[] mission.m_pShips;
        mission.m_pShips = new CMGPlayerShip[size_t(count)];
        mission.m_nShipCount = count;
    }

    // Ship `index` made of the test ball at `at`, flying (state 2), with the hit points and lives given and a
    // radius of 0.5 (the ball's sphere).
    CMGPlayerShip& FlyingShip(int32_t index, const Vector& at, int32_t hitPoints = 100, int32_t lives = 2)
    {
        CMGPlayerShip& ship = *Mission().GetShip(index);
        EXPECT_EQ(ship.CMGObject::Create(CResRef("mgt_ball"), at, 0.0f, hitPoints, 7, CMGObject::kTeamPlayer, 0), 1);
        ship.GetModel()->SetPosition(at.x, at.y, at.z);
        ship.SetState(CMGObject::kStateActive);
        ship.m_fRadius = 0.5f;
        ship.m_nLives = lives;
        return ship;
    }

    MGServedModels m_Models;
    std::unique_ptr<Camera> m_pCamera;
    std::unique_ptr<CMiniGame> m_pMission;
};

} // namespace mgobjtest
