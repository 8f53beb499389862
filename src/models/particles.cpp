#include "models/particles.h"

#include "base/enginearray.h"
#include "models/gob.h"
#include "models/partclasses.h"

#include <algorithm>
#include <new>

namespace
{
int32_t g_nLiveParticles = 0;
EngineArray<Particle*> g_aFreeParticles;
EngineArray<ChunkyParticle*> g_aReleasedParticles;

void TrimFreeParticles()
{
    const int32_t limit = std::clamp(50 * EmitterPart::GetLiveCount(), 100, 1000);
    while (g_aFreeParticles.count > limit)
        delete g_aFreeParticles[--g_aFreeParticles.count];
    // A list that was long once and is mostly empty now gives most of its block back.
    if (g_aFreeParticles.capacity >= 500 && g_aFreeParticles.capacity >= 4 * g_aFreeParticles.count)
        g_aFreeParticles.SetCapacity(2 * g_aFreeParticles.count);
}
} // namespace

Particle::Particle()
{
    ++g_nLiveParticles;
}

Particle::~Particle()
{
    --g_nLiveParticles;
}

ChunkyParticle::~ChunkyParticle()
{
    delete m_pGob;
}

Particle* TakePooledParticle()
{
    if (g_aFreeParticles.count > 0)
        return g_aFreeParticles[--g_aFreeParticles.count];
    return new (std::nothrow) Particle();
}

void ReleaseParticle(Particle* particle)
{
    if (!particle)
        return;
    // Without room on its list a particle goes at once rather than being lost.
    if (ChunkyParticle* chunky = particle->IsChunky())
    {
        if (!g_aReleasedParticles.Append(chunky))
            delete chunky;
    }
    else
    {
        particle->m_pOwner = nullptr;
        if (!g_aFreeParticles.Append(particle))
            delete particle;
    }
    TrimFreeParticles();
}

void FlushReleasedParticles()
{
    // The count is read again each time: a chunk's gob may release more as it goes.
    while (g_aReleasedParticles.count > 0)
        delete g_aReleasedParticles[--g_aReleasedParticles.count];
}

void FreeParticlePools()
{
    FlushReleasedParticles();
    g_aReleasedParticles.Clear();
    while (g_aFreeParticles.count > 0)
        delete g_aFreeParticles[--g_aFreeParticles.count];
    g_aFreeParticles.Clear();
}

ParticleFrameStats& GetParticleFrameStats()
{
    static ParticleFrameStats stats;
    return stats;
}

void ResetParticleFrameStats()
{
    GetParticleFrameStats() = ParticleFrameStats{};
}

int32_t GetLiveParticleCount()
{
    return g_nLiveParticles;
}

int32_t GetFreeParticleCount()
{
    return g_aFreeParticles.count;
}

int32_t GetFreeParticleCapacity()
{
    return g_aFreeParticles.capacity;
}

int32_t GetReleasedParticleCount()
{
    return g_aReleasedParticles.count;
}
