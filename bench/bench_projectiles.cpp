// Flight-path updates of 500 projectiles in one frame next to a plain vector step of 500 points.
//
// The mix is a quarter of each kind: straight paths with a small collision ball (each step builds its
// segment volume and looks for hits; no registry here, so the search finds nothing), beam paths, homing paths
// and wandering paths moving toward a fixed point. Paths that finish are set back to their start outside the
// timed part. One iteration is one frame of 1/30 s for all 500.
#include "combat/cdtree.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"
#include "scene/cdvolume.h"
#include "world/projectilepath.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int kProjectiles = 500;
constexpr float kFrame = 1.0f / 30.0f;
const Vector kGoal{40.0f, 40.0f, 1.0f};

// The ball every straight path's tree holds (its radius sizes the step's segment).
struct Ball
{
    Ball()
    {
        node.m_fRadius = 0.1f;
        node.m_fClothRadius = 0.1f;
    }
    CdSphereNode node;
};

class Flights
{
public:
    Flights()
    {
        crt::srand(3);
        for (int i = 0; i < kProjectiles; ++i)
        {
            const float x = float(i % 25);
            const float y = float(i / 25);
            switch (i % 4)
            {
            case 0:
            case 1:
            {
                auto path = i % 4 == 0 ? std::make_unique<CProjectileLinePath>() : std::make_unique<CProjectileBeamPath>();
                path->m_vDirection = Vector{0.0f, 1.0f, 0.0f};
                path->m_fSpeed = 12.0f;
                path->m_fRange = 1.0e9f;
                path->SetPosition(Vector{x, y, 1.0f});
                if (i % 4 == 0)
                {
                    CdSphere* ball = CreateCdSphere(&m_Ball.node);
                    ball->UpdateWorld();
                    path->m_pCollisionTree = std::make_unique<CCdTree>();
                    path->m_pCollisionTree->SetOwnsSinglePart(true);
                    path->m_pCollisionTree->BuildUnknownFromPart(ball);
                }
                m_Lines.push_back(path.get());
                m_Paths.push_back(std::move(path));
                break;
            }
            case 2:
            {
                auto path = std::make_unique<CProjectileHomingPath>();
                path->m_fSpeed = 8.0f;
                path->SetPosition(Vector{x, y, 1.0f});
                m_Homing.push_back(path.get());
                m_Paths.push_back(std::move(path));
                break;
            }
            default:
            {
                auto path = std::make_unique<CProjectileWanderPath>();
                path->m_fSpeed = 0.3f;
                path->SetPosition(Vector{x, y, 1.0f});
                m_Homing.push_back(path.get());
                m_Paths.push_back(std::move(path));
                break;
            }
            }
            m_aStarts.push_back(Vector{x, y, 1.0f});
        }
    }

    void Frame()
    {
        for (CProjectileLinePath* path : m_Lines)
            benchmark::DoNotOptimize(path->Step(kFrame));
        for (CProjectileHomingPath* path : m_Homing)
        {
            if (!path->IsAtTarget(kGoal))
                benchmark::DoNotOptimize(path->MoveToward(kGoal, kFrame));
        }
    }

    // Paths that have gone far are put back where they began (outside the timed part).
    void Relay()
    {
        for (size_t i = 0; i < m_Paths.size(); ++i)
        {
            const Vector& at = m_Paths[i]->GetPosition();
            if (at.y > 60.0f || Vector::LengthSquared(at - kGoal) < 1.0f)
                m_Paths[i]->SetPosition(m_aStarts[i]);
        }
    }

private:
    Ball m_Ball;
    std::vector<std::unique_ptr<CProjectilePath>> m_Paths;
    std::vector<CProjectileLinePath*> m_Lines;
    std::vector<CProjectileHomingPath*> m_Homing;
    std::vector<Vector> m_aStarts;
};

void BM_ProjectilePathsFrame(benchmark::State& state)
{
    Flights flights;
    int frame = 0;
    for (auto _ : state)
    {
        flights.Frame();
        if (++frame % 30 == 0)
        {
            state.PauseTiming();
            flights.Relay();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kProjectiles);
}
BENCHMARK(BM_ProjectilePathsFrame);

// The same 500 points moved by position += direction × speed × dt.
void BM_PlainVectorStepFrame(benchmark::State& state)
{
    std::vector<Vector> positions(kProjectiles);
    std::vector<Vector> directions(kProjectiles, Vector{0.0f, 1.0f, 0.0f});
    for (int i = 0; i < kProjectiles; ++i)
        positions[size_t(i)] = Vector{float(i % 25), float(i / 25), 1.0f};
    for (auto _ : state)
    {
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = positions[i] + directions[i] * (12.0f * kFrame);
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kProjectiles);
}
BENCHMARK(BM_PlainVectorStepFrame);

} // namespace
