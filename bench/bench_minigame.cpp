// One frame of a minigame mission with every pool of the object manager at its cap: the collision pass
// between the families, the objects' updates (movement), the models' own updates and the scene's gob cull
// into the draw lists; next to the same frame without the collision pass, in the same run.
//
// Every object stands inside the view and is indestructible (hit points -1) and nearly still, so the pools
// stay full from frame to frame while every collision test is still made; two ships fly among them.
#include "minigame/minigame.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgship.h"
#include "models/gob.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "writers/modelwriter.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr float kFrame = 1.0f / 30.0f;
constexpr int32_t kBenchWeaponRows = 39;

// Small models with one collision sphere (and two primary hooks), served by name to the model loader.
class BenchModels
{
public:
    BenchModels() : m_previous(GetHostCallbacks())
    {
        for (const char* name : {"mgb_shot", "mgb_enemy", "mgb_ship", "mgb_blast", "MG_096_SpirBall",
                                 "MG_095_SpiritS", "MG_PUHealth"})
            Add(name);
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
    ~BenchModels() { InstallHostCallbacks(m_previous); }
    BenchModels(const BenchModels&) = delete;
    BenchModels& operator=(const BenchModels&) = delete;

private:
    void Add(const std::string& name)
    {
        veskwriters::MdlModel model;
        model.name = name;
        model.boxMin = {-0.5f, -0.5f, -0.5f};
        model.boxMax = {0.5f, 0.5f, 0.5f};
        model.radius = 0.9f;
        model.root.kind = veskwriters::kMdlNode;
        model.root.name = name;
        veskwriters::MdlNode sphere;
        sphere.kind = veskwriters::kMdlSphere;
        sphere.name = name + "_Collision";
        sphere.volume.radius = 0.5f;
        sphere.volume.clothRadius = 0.5f;
        model.root.children.push_back(sphere);
        for (const char* hook : {"WeapHook_prim01", "WeapHook_prim02"})
        {
            veskwriters::MdlNode node;
            node.kind = veskwriters::kMdlNode;
            node.name = hook;
            node.position = {0.0f, 0.6f, 0.0f};
            model.root.children.push_back(node);
        }
        const veskwriters::BuiltModel built = veskwriters::BuildModel(model);
        m_files[Lower(name + ".mdl")] = built.mdl;
        if (!built.mdx.empty())
            m_files[Lower(name + ".mdx")] = built.mdx;
    }
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    HostCallbacks m_previous;
    std::map<std::string, std::vector<uint8_t>> m_files;
};

// A mission over a 60 x 60 field seen from above, its pools filled to their caps.
class BenchMission
{
public:
    BenchMission()
    {
        m_pScene.reset(CreateScene("mgbench"));
        m_pPreviousScene = g_pScene;
        g_pScene = m_pScene.get();
        m_pCamera.reset(CreateCamera("mgbench_camera"));
        m_pCamera->SetPosition(0.0f, 0.0f, 80.0f);
        m_pCamera->SetScene(m_pScene.get(), 3);
        m_pCamera->BeginView();
        m_pCamera->EndView();
        m_pMission = std::make_unique<CMiniGame>();
        m_pMission->SetCamera(m_pCamera.get());
        for (int i = 0; i < 6; ++i)
            m_pCamera->GetFrustumPlane(&m_aPlanes[i], i);
        FillTables();
        FillShips();
        FillPools();
    }
    ~BenchMission()
    {
        m_pMission.reset();
        m_pCamera.reset();
        g_pScene = m_pPreviousScene;
        m_pScene.reset();
    }
    BenchMission(const BenchMission&) = delete;
    BenchMission& operator=(const BenchMission&) = delete;

    // The frame as the mission runs it, with or without the collision pass.
    void Frame(bool collisions)
    {
        CMGObjManager& manager = m_pMission->GetObjManager();
        if (collisions)
            manager.Update(kFrame);
        else
            manager.UpdateObjects(kFrame);
        m_pScene->Update(kFrame, 0);
        m_pScene->GetRenderList().CullGobs(m_aPlanes, 6);
    }
    int32_t CountSlots()
    {
        int32_t slots = 0;
        m_pMission->GetObjManager().ForEachObject([&](CMGObject&) { ++slots; });
        return slots;
    }
    void PrintPools()
    {
        CMGObjManager& manager = m_pMission->GetObjManager();
        int32_t index = 0;
        const auto count = [&](auto& pool)
        {
            int32_t live = 0;
            for (auto& object : pool)
                live += object.IsLive() ? 1 : 0;
            std::fprintf(stderr, "pool %d: %d of %d\n", int(index++), int(live), int(std::size(pool)));
        };
        count(manager.m_aKamikazes); count(manager.m_aBullets); count(manager.m_aGroundRockets);
        count(manager.m_aWaypointEnemies); count(manager.m_aEndBosses); count(manager.m_aSpiritBoss);
        count(manager.m_aSpiritBalls); count(manager.m_aTurrets); count(manager.m_aBombs);
        count(manager.m_aGroundToAir); count(manager.m_aBarrels); count(manager.m_aMines);
        count(manager.m_aExplosions); count(manager.m_aPowerUps); count(manager.m_aHomingMissiles);
        count(manager.m_aTrackingDrones); count(manager.m_aImpactEffects); count(manager.m_aDamageOverTime);
    }
    int32_t CountLive()
    {
        int32_t live = 0;
        m_pMission->GetObjManager().ForEachObject([&](CMGObject& object) { live += object.IsLive() ? 1 : 0; });
        return live;
    }

private:
    // Weapon rows of every kind that makes an object, still and indestructible; row 38 the explosion.
    void FillTables()
    {
        CMGObjManager& manager = m_pMission->GetObjManager();
        manager.m_pWeaponParams = new CMGWeaponParams[kBenchWeaponRows];
        manager.m_nWeaponCount = kBenchWeaponRows;
        const int32_t kinds[] = {kMGWeaponAirToAir,   kMGWeaponGroundRocket, kMGWeaponAirToGround,
                                 kMGWeaponGroundToAir, kMGWeaponBarrel,       kMGWeaponMine,
                                 kMGWeaponExplosion,  kMGWeaponHoming,       kMGWeaponTracking,
                                 kMGWeaponDot};
        for (int32_t row = 0; row < kBenchWeaponRows; ++row)
        {
            CMGWeaponParams& params = manager.m_pWeaponParams[row];
            params.m_nKind = row < 10 ? kinds[row] : kMGWeaponAirToAir;
            params.m_sModelName = row == 6 || row == CMGExplosion::kWeaponRow ? "mgb_blast" : "mgb_shot";
            params.m_fSpeed = 0.001f;
            params.m_fValueA = 1000.0f; // fuses, lifetimes and delays that outlast the run
            params.m_fValueB = 1000.0f;
            params.m_nHitPoints = -1;
            params.m_nContactDamage = 1;
            params.m_fFireInterval = 1000.0f;
        }
        manager.m_pWeaponParams[CMGExplosion::kWeaponRow].m_fSpeed = 0.0f; // never grows to its end
        // Rockets that neither fall nor climb, and bombs that stay where they are dropped.
        manager.m_pWeaponParams[1].m_fValueA = 0.0f;
        manager.m_pWeaponParams[1].m_fValueB = 0.0f;
        manager.m_pWeaponParams[2].m_fValueA = 0.0f;
        manager.m_pEnemyParams = new CMGEnemyParams[1];
        manager.m_nEnemyCount = 1;
        manager.m_pEnemyParams[0].m_sModelName = "mgb_enemy";
        manager.m_pEnemyParams[0].m_nHitPoints = -1;
        manager.m_pEnemyParams[0].m_nContactDamage = 1;
        manager.m_pEnemyParams[0].m_nPrimaryWeapon = -1;
        manager.m_pEnemyParams[0].m_nSecondaryWeapon = -1;
    }
    void FillShips()
    {
        m_pMission->m_pShips = new CMGPlayerShip[2];
        m_pMission->m_nShipCount = 2;
        for (int32_t i = 0; i < 2; ++i)
        {
            CMGPlayerShip& ship = m_pMission->m_pShips[i];
            ship.CMGObject::Create(CResRef("mgb_ship"), Point(i * 7), 0.0f, -1, 1, CMGObject::kTeamPlayer, 0);
            ship.SetState(CMGObject::kStateActive);
        }
    }
    // The place of the n-th object: a grid of 2-unit cells over the middle of the view, so that
    // neighbours of different families overlap.
    static Vector Point(int32_t n) { return Vector{float(n % 24) * 2.0f - 23.0f, float(n / 24 % 24) * 2.0f - 23.0f, 0.0f}; }
    void FillPools()
    {
        CMGObjManager& manager = m_pMission->GetObjManager();
        int32_t n = 0;
        const auto fire = [&](int32_t row, int32_t count, int32_t team)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                // Bombs hang above the ground, which ends them below one unit.
                const Vector at = Point(n++) + Vector{0.0f, 0.0f, row == 2 ? 5.0f : 0.0f};
                manager.FireWeapon(row, at, team, 0);
            }
        };
        fire(0, CMGObjManager::kBulletCount, CMGObject::kTeamPlayer);
        fire(1, CMGObjManager::kGroundRocketCount, CMGObject::kTeamHostile);
        fire(2, CMGObjManager::kBombCount, CMGObject::kTeamPlayer);
        fire(3, CMGObjManager::kGroundToAirCount, CMGObject::kTeamHostile);
        fire(4, CMGObjManager::kBarrelCount, CMGObject::kTeamHostile);
        fire(5, CMGObjManager::kMineCount, CMGObject::kTeamHostile);
        fire(7, CMGObjManager::kHomingMissileCount, CMGObject::kTeamPlayer);
        fire(8, CMGObjManager::kTrackingDroneCount, CMGObject::kTeamPlayer);
        fire(9, CMGObjManager::kDamageOverTimeCount, CMGObject::kTeamPlayer);
        for (int32_t i = 0; i < CMGObjManager::kExplosionCount; ++i)
            manager.SpawnExplosion(Point(n++), CMGObject::kTeamHostile, 0);
        for (int32_t i = 0; i < CMGObjManager::kKamikazeCount; ++i)
            manager.SpawnKamikaze(0, Point(n++), 0.001f, 0.1f, 1000.0f, 10.0f, 0);
        for (int32_t i = 0; i < CMGObjManager::kTurretCount; ++i)
            manager.SpawnTurret(0, Point(n++), 1.0f, 0.0f);
        for (int32_t i = 0; i < CMGObjManager::kWaypointEnemyCount; ++i)
        {
            const int32_t anchors[] = {12, 12, 12};
            manager.SpawnWaypointEnemy(0, 3, anchors, 0, 0.001f, 0);
        }
        for (int32_t i = 0; i < CMGObjManager::kEndBossCount; ++i)
            manager.SpawnEndBoss(0, Point(n), Point(n) + Vector{0.0f, 0.01f, 0.0f}, 0.001f, 0), ++n;
        manager.SpawnSpiritBoss(0, Point(n), Point(n) + Vector{0.0f, 0.01f, 0.0f}, 0.001f, 0);
        ++n;
        // The balls are made with hit points of their own.
        for (CMGSpiritBall& ball : manager.m_aSpiritBalls)
            ball.m_nHitPoints = -1;
        for (int32_t i = 0; i < CMGObjManager::kPowerUpCount; ++i)
            manager.SpawnPowerUp(CResRef("MG_PUHealth"), Point(n++), 1);
        for (int32_t i = 0; i < CMGObjManager::kImpactEffectCount; ++i)
            manager.SpawnImpactEffect(CResRef("mgb_blast"), Point(n++), nullptr);
    }

    BenchModels m_Models;
    std::unique_ptr<Scene> m_pScene;
    IScene* m_pPreviousScene = nullptr;
    std::unique_ptr<Camera> m_pCamera;
    std::unique_ptr<CMiniGame> m_pMission;
    Plane m_aPlanes[6];
};

void BM_MissionFrame(benchmark::State& state)
{
    BenchMission mission;
    const bool collisions = state.range(0) != 0;
    for (auto _ : state)
        mission.Frame(collisions);
    if (std::getenv("MGBENCH_POOLS"))
        mission.PrintPools();
    state.counters["live"] = double(mission.CountLive());
    state.counters["slots"] = double(mission.CountSlots());
    state.SetLabel(collisions ? "collisions, movement, draw lists" : "movement, draw lists");
}
BENCHMARK(BM_MissionFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
