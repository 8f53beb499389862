// The particle pool: plain particles recycled through a trimmed free list, chunky particles deleted (with
// their gobs) only when the scene's frame ends, and everything pooled freed with the scene.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "render/d3drender_fixture.h"
#include "scene/scene.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class LoggedChunk : public ChunkyParticle
{
public:
    LoggedChunk(Gob* gob, std::vector<std::string>& log) : ChunkyParticle(gob), m_log(log) {}
    ~LoggedChunk() override { m_log.push_back(m_pGob->GetName()); }

private:
    std::vector<std::string>& m_log;
};

// Kills the emitter's first particle while the frame draws.
class KillingGob : public vesktest::FakeGob
{
public:
    explicit KillingGob(EmitterPart& emitter) : FakeGob("killer"), m_emitter(emitter) {}
    void Draw() override { m_emitter.KillParticle(0); }

private:
    EmitterPart& m_emitter;
};

class ParticlePoolTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        FreeParticlePools();
        m_nLiveAtStart = GetLiveParticleCount();
    }
    void TearDown() override
    {
        FreeParticlePools();
        D3DRenderFixture::TearDown();
    }

    Gob* ChunkGob(Scene& scene, const char* name)
    {
        auto* gob = new Gob(name);
        gob->SetScene(&scene, 3);
        return gob;
    }

    int32_t m_nLiveAtStart = 0;
    EmitterNode m_node;
};

TEST_F(ParticlePoolTest, ChunksReleasedDuringAFrameLeaveTheSceneAtOnceAndAreDeletedWhenItEndsLastFirst)
{
    std::vector<std::string> deleted; // outlives the scene, whose destruction deletes the last chunk
    Scene scene("pool");
    FountainEmitterPart emitter(&m_node);
    for (const char* name : {"early", "late", "kept"})
        emitter.m_aParticles.Append(new LoggedChunk(ChunkGob(scene, name), deleted));
    ASSERT_EQ(scene.GetGobCount(), 4) << "three chunks and the focus gob";

    // One dies in the game's update, before the frame is drawn; another while the frame draws.
    emitter.KillParticle(0);
    EXPECT_EQ(scene.GetGobCount(), 3) << "a dead chunk leaves its scene at once";
    KillingGob killer(emitter);
    scene.AddGobToList(&killer, 1, 0);
    scene.RenderStage(0);
    scene.RenderStage(1);
    EXPECT_TRUE(deleted.empty()) << "nothing is deleted before the frame ends";
    EXPECT_EQ(GetReleasedParticleCount(), 1);
    scene.RenderStage(2);
    scene.RemoveGob(&killer);

    EXPECT_EQ(deleted, (std::vector<std::string>{"late", "early"}));
    EXPECT_EQ(GetReleasedParticleCount(), 0);
    ASSERT_EQ(emitter.m_aParticles.count, 1);
    EXPECT_STREQ(emitter.m_aParticles[0]->IsChunky()->m_pGob->GetName(), "kept");
    EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart + 1);

    emitter.KillParticle(1);
    emitter.KillParticle(-1);
    EXPECT_EQ(emitter.m_aParticles.count, 1) << "indices out of range kill nothing";
}

TEST_F(ParticlePoolTest, AnEmitterHandsItsParticlesToThePoolAndTheScenesDestructionFreesThem)
{
    std::vector<std::string> deleted;
    {
        Scene scene("pool");
        {
            FountainEmitterPart emitter(&m_node);
            emitter.m_aParticles.Append(TakePooledParticle());
            emitter.m_aParticles.Append(new LoggedChunk(ChunkGob(scene, "chunk"), deleted));
        }
        EXPECT_EQ(GetFreeParticleCount(), 1);
        EXPECT_EQ(GetReleasedParticleCount(), 1);
        EXPECT_TRUE(deleted.empty()) << "an emitter's chunks wait for the frame's end like any other";
        EXPECT_EQ(scene.GetGobCount(), 1) << "only the focus gob stays in the scene";
        EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart + 2);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"chunk"}));
    EXPECT_EQ(GetFreeParticleCount(), 0);
    EXPECT_EQ(GetReleasedParticleCount(), 0);
    EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart);
}

TEST_F(ParticlePoolTest, TheFreeListKeepsFiftyPerLiveEmitterWithinItsBoundsAndIsReused)
{
    struct Case
    {
        int emitters;
        int released;
        int kept;
    };
    for (const Case& c : {Case{0, 150, 100}, Case{3, 200, 150}, Case{30, 1200, 1000}})
    {
        std::vector<std::unique_ptr<EmitterPart>> emitters;
        for (int i = 0; i < c.emitters; ++i)
            emitters.push_back(std::make_unique<FountainEmitterPart>(&m_node));
        for (int i = 0; i < c.released; ++i)
            ReleaseParticle(new Particle());
        EXPECT_EQ(GetFreeParticleCount(), c.kept) << c.emitters << " emitters";
        EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart + c.kept) << "the trimmed ones are deleted";
        FreeParticlePools();
    }

    // A long list that is cut down to a quarter of its block or less gives the block back but for twice its
    // count.
    {
        std::vector<std::unique_ptr<EmitterPart>> emitters;
        for (int i = 0; i < 30; ++i)
            emitters.push_back(std::make_unique<FountainEmitterPart>(&m_node));
        for (int i = 0; i < 600; ++i)
            ReleaseParticle(new Particle());
        ASSERT_EQ(GetFreeParticleCapacity(), 1024);
    }
    ReleaseParticle(new Particle());
    EXPECT_EQ(GetFreeParticleCount(), 100);
    EXPECT_EQ(GetFreeParticleCapacity(), 200);
    EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart + 100);
    FreeParticlePools();

    // A particle given back is the next one handed out; with the list empty a new one is made.
    Particle* given = new Particle();
    ReleaseParticle(given);
    EXPECT_EQ(TakePooledParticle(), given);
    Particle* made = TakePooledParticle();
    EXPECT_NE(made, given);
    EXPECT_EQ(GetLiveParticleCount(), m_nLiveAtStart + 2);
    delete given;
    delete made;
}

} // namespace
