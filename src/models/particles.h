// Particles of the emitter parts and their process-wide pool. Plain particles are recycled through a free
// list; chunky particles (each carrying a gob of its own) wait on a release list until the scene's frame
// ends, so that nothing filed or iterated earlier in the frame is left pointing at a deleted gob.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class EmitterPart;
class Gob;
class ChunkyParticle;

class Particle
{
public:
    Particle();
    virtual ~Particle();
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    // The particle itself when it carries a gob, else null.
    virtual ChunkyParticle* IsChunky() { return nullptr; }
    // The spawn state: position on the emitter (or its grid), start rotation, inherited velocity, launch
    // direction within the spread, start frame, speed. `spawnScale` scales the grid (always 1 here).
    virtual void Init(EmitterPart* emitter, float dt, float spawnScale);
    // A random point of the emitter's rectangle (sizes in hundredths).
    void PlaceOnGrid(const EmitterPart& emitter, float xs, float ys);
    // Turns the orientation by a random angle within the spread about a random axis of the emitter's XY
    // plane, keeping the launch out of the cone around the view ray.
    void Spread(const EmitterPart& emitter);
    void LimitToView(float deadspace, const Vector& view);
    // The emitter's motion of the last frame as velocity: weight x vector.
    void InheritVelocity(const EmitterPart& emitter, float dt);

    EmitterPart* m_pOwner = nullptr;
    Vector m_vPosition;
    Vector m_vTrailPoint;
    float m_fRotation = 0.0f;
    float m_fInheritedWeight = 0.0f;
    Vector m_vInheritedVector;
    Quaternion m_qOrientation;
    Vector m_vDirection;
    int32_t m_nFrame = 0;
    float m_fLastFrameStep = 0.0f;
    float m_fFrameClock = 0.0f;
    Vector m_vVelocity;
    uint8_t m_bLanded = 0;
    float m_fAge = 0.0f;
};

// A particle drawn by the scene as a gob of its own, which it owns and deletes with itself.
class ChunkyParticle : public Particle
{
public:
    // Takes the gob over; null is allowed (the chunk's model was missing: nothing is drawn for it).
    explicit ChunkyParticle(Gob* gob) : m_pGob(gob) {}
    ~ChunkyParticle() override;
    ChunkyParticle* IsChunky() override { return this; }
    // The plain spawn state, then the gob joins the current scene, scaled by `spawnScale`, plays "impact"
    // once and is placed on the particle.
    void Init(EmitterPart* emitter, float dt, float spawnScale) override;
    // The gob's orientation from the particle's: turned about the direction by the rotation angle.
    Quaternion ChunkOrientation() const;

    Gob* m_pGob = nullptr;
};

// A particle from the free list (its last entry), or a new one when the list is empty; null when it cannot
// be allocated. Its fields are left as they were: the spawner sets them.
Particle* TakePooledParticle();
// Gives a particle back: a chunky one goes to the release list, a plain one to the end of the free list,
// which is then trimmed to 50 per live emitter part (at least 100, at most 1000).
void ReleaseParticle(Particle* particle);
// Deletes the chunky particles on the release list, from the last to the first. The scene runs it at the
// end of each frame.
void FlushReleasedParticles();
// Deletes everything pooled: the release list and the free list. The scene runs it when it is destroyed.
void FreeParticlePools();

// What the particle code did in the current frame (statistics only): the particles of every stepped
// emitter, the particles and quads drawn from the shared vertex array, the particles handed over as
// quads of their own for sorting, and the draws of those quads. The scene starts each frame's count.
struct ParticleFrameStats
{
    int32_t steppedParticles = 0;
    int32_t drawnParticles = 0;
    int32_t drawnQuads = 0;
    int32_t handedOverParticles = 0;
    int32_t quadDraws = 0;
};
ParticleFrameStats& GetParticleFrameStats();
void ResetParticleFrameStats();

// Statistics: particles alive (pooled or not), entries of the free and release lists, the free list's
// capacity.
int32_t GetLiveParticleCount();
int32_t GetFreeParticleCount();
int32_t GetFreeParticleCapacity();
int32_t GetReleasedParticleCount();
