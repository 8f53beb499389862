// Emitter parts: the class by update string, the detonate event, spawning by time, distance, detonation and
// batch positions, texture frames, the render paths' geometry and the lightning bolt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "models/emitterpart.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/lightningemitter.h"
#include "models/modelfixture.h"
#include "models/particles.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"

namespace
{
using namespace vesktest;

// Builds emitters inside real gobs and keeps those gobs in a list. The EmitterPart pointers handed
// to the tests belong to their gob, so they stay valid until TearDown and must not be deleted by a
// test.
class EmitterTest : public ModelFixture
{
protected:
    // The gobs go before the particle pools, because their emitters hold particles taken from
    // those pools. Gobs are deleted in the order they were added, so a lightning emitter goes
    // before the target that was added after it.
    void TearDown() override
    {
        for (Gob* gob : gobs)
            delete gob;
        FreeParticlePools();
        ModelFixture::TearDown();
    }

    // A gob of a model whose only child is the emitter node `spec`.
    EmitterPart* MakeEmitter(const MdlNode& spec, const std::string& model = "fx")
    {
        // A test that makes several emitters gives each its own model name, so that one case does
        // not pick up the model of another.
        Add(SimpleModel(model, {spec}));
        Gob* gob = CreateModelGob(model.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (!gob)
            return nullptr;
        gobs.push_back(gob);
        return gob->m_pRootPart->m_apChildren[0]->AsEmitterPart();
    }

    // The life of 10 is longer than the time any of these tests steps an emitter, so particle
    // counts are not lowered by particles expiring.
    static MdlNode Emitter(const std::string& update, const std::string& name = "fx_emitter")
    {
        MdlNode node = Node(kMdlEmitter, name);
        node.emitter.update = update;
        node.emitter.params[kEmitLifeExp] = 10.0f;
        return node;
    }

    // A plain particle of the emitter at `position`, as a spawn would leave it.
    static Particle* AddParticle(EmitterPart* emitter, const Vector& position)
    {
        // The particle comes from the pool that TearDown frees, so a test must not delete it. The
        // position is written after Init so that the test's value is the one that stands.
        Particle* particle = TakePooledParticle();
        particle->Init(emitter, 0.0f, 1.0f);
        particle->m_vPosition = position;
        emitter->m_aParticles.Append(particle);
        return particle;
    }

    std::vector<Gob*> gobs;
};

TEST_F(EmitterTest, TheUpdateStringChoosesTheClassByExactBytes)
{
    // Case and trailing blanks both matter: "fountain" and "Single " match no known name. Whatever
    // matches none, the empty string included, becomes a lightning emitter instead of failing to
    // load.
    const struct
    {
        const char* update;
        int32_t kind;
    } cases[] = {
        {"Fountain", kEmitterUpdateFountain}, {"fountain", kEmitterUpdateLightning},
        {"Explosion", kEmitterUpdateExplosion}, {"Single", kEmitterUpdateSingle},
        {"Single ", kEmitterUpdateLightning}, {"", kEmitterUpdateLightning},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        EmitterPart* emitter = MakeEmitter(Emitter(c.update), "fx" + std::to_string(index++));
        ASSERT_NE(emitter, nullptr) << c.update;
        EXPECT_EQ(emitter->m_nUpdateKind, c.kind) << '"' << c.update << '"';
        EXPECT_EQ(emitter->AsLightning() != nullptr, c.kind == kEmitterUpdateLightning) << c.update;
    }
}

TEST_F(EmitterTest, RenderAndBlendStringsAndTheBoundsOfAnIdleEmitter)
{
    MdlNode spec = Emitter("Fountain");
    spec.emitter.render = "Normal ";
    spec.emitter.blend = "PUNCHTHROUGH";
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->m_nRenderMode, kEmitterRenderOther) << "a trailing blank is another string";
    EXPECT_EQ(emitter->m_nBlendMode, kEmitterBlendPunchThrough) << "blend names ignore case";
    EXPECT_FLOAT_EQ(emitter->Param(kEmitPercentStart), 255.0f) << "keys the model leaves keep 255";
    EXPECT_FLOAT_EQ(emitter->GetEmitterRadius(), 0.0f) << "no particles and birthrate 0";
    // Param changes the part's own value. No Step runs here, so UpdateBounds is called directly to
    // carry the new values into the radius. A negative life means the particles never expire,
    // which gives the fixed radius of 100.
    emitter->Param(kEmitBirthrate) = 1.0f;
    emitter->Param(kEmitLifeExp) = -1.0f;
    emitter->UpdateBounds();
    EXPECT_FLOAT_EQ(emitter->GetEmitterRadius(), 100.0f) << "immortal particles";
}

TEST_F(EmitterTest, TheDetonateEventCarriesTheNodesCode)
{
    MdlNode coded = Emitter("Explosion", "coded");
    // The code is appended to the event name, so 3 gives "Detonate3", while the node without a
    // code listens for the bare "Detonate".
    coded.emitter.detonateCode = 3;
    MdlNode plain = Emitter("Explosion", "plain");
    Add(SimpleModel("bombs", {coded, plain}));
    Gob* gob = CreateModelGob("bombs", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gob, nullptr);
    gobs.push_back(gob);
    EmitterPart* codedPart = gob->m_pRootPart->m_apChildren[0]->AsEmitterPart();
    EmitterPart* plainPart = gob->m_pRootPart->m_apChildren[1]->AsEmitterPart();
    EXPECT_STREQ(codedPart->m_szDetonateEvent, "Detonate3");
    EXPECT_STREQ(plainPart->m_szDetonateEvent, "Detonate");
    // The event reaches the whole gob, and each emitter compares the full name: "Detonate" being
    // the start of "Detonate3" is not enough to set off the plain one.
    gob->FireEvent("Detonate3", 0);
    EXPECT_EQ(codedPart->m_bDetonate, 1);
    EXPECT_EQ(plainPart->m_bDetonate, 0);
}

TEST_F(EmitterTest, AnimationsDriveEachInstancesOwnParametersAndTheDetonateTrigger)
{
    MdlController rate;
    rate.type = 164; // birthrate
    rate.columns = 1;
    // The rate climbs in a straight line from 0 to 10 over one second, so 2.5 is expected at 0.25
    // and 7.5 at 0.75.
    rate.times = {0.0f, 1.0f};
    rate.values = {0.0f, 10.0f};
    MdlController trigger;
    trigger.type = 284; // detonate
    trigger.columns = 1;
    // The second zero key holds the value at 0 up to 0.45, so nothing leaks into the check at
    // 0.25. Without it the value would ramp up from the start and be non-zero there. After 0.5 the
    // last key's 1 stays in force.
    trigger.times = {0.0f, 0.45f, 0.5f};
    trigger.values = {0.0f, 0.0f, 1.0f};
    MdlAnimation flare;
    flare.name = "flare";
    flare.length = 1.0f;
    flare.transitionTime = 0.0f;
    // The animation's nodes bear the same names as the model's emitters, "spray" and "boom", which
    // ties each controller to its part.
    flare.root = Node(kMdlAnim, "flaring", {Node(kMdlAnim, "spray"), Node(kMdlAnim, "boom")});
    flare.root.children[0].animatedKind = kMdlEmitter;
    flare.root.children[0].controllers = {rate};
    flare.root.children[1].animatedKind = kMdlEmitter;
    flare.root.children[1].controllers = {trigger};
    MdlModel model = SimpleModel("flaring", {Emitter("Fountain", "spray"), Emitter("Explosion", "boom")});
    model.animations = {flare};
    Add(model);
    Gob* gob = CreateModelGob("flaring", nullptr, nullptr, nullptr, nullptr);
    // The second gob shares the model but never plays the animation, so it shows whether animated
    // values leak into shared data.
    Gob* still = CreateModelGob("flaring", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gob, nullptr);
    ASSERT_NE(still, nullptr);
    gobs.push_back(gob);
    gobs.push_back(still);
    EmitterPart* spray = gob->FindPart("spray")->AsEmitterPart();
    EmitterPart* boom = gob->FindPart("boom")->AsEmitterPart();
    ASSERT_NE(spray, nullptr);
    ASSERT_NE(boom, nullptr);

    ASSERT_EQ(gob->PlayAnimation("flare", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr), 1);
    gob->Update(0.25f);
    EXPECT_NEAR(spray->Param(kEmitBirthrate), 2.5f, 0.1f);
    EXPECT_EQ(boom->m_bDetonate, 0) << "the trigger key is still 0 before half a second";
    // The two updates add up to 0.75, which is past the trigger key. The flag is still set
    // afterwards because it is an emitter's Step that consumes it.
    gob->Update(0.5f);
    EXPECT_NEAR(spray->Param(kEmitBirthrate), 7.5f, 0.1f);
    EXPECT_EQ(boom->m_bDetonate, 1) << "a non-zero detonate value triggers as the event does";
    // The node keeps its loaded value and the other instance is untouched.
    EXPECT_EQ(AsEmitter(spray->m_pNode)->m_afParams[kEmitBirthrate], 0.0f);
    EXPECT_EQ(still->FindPart("spray")->AsEmitterPart()->Param(kEmitBirthrate), 0.0f);
    EXPECT_EQ(still->FindPart("boom")->AsEmitterPart()->m_bDetonate, 0);
}

TEST_F(EmitterTest, FountainsSpawnByTimeAtWholeRatesOnly)
{
    struct Case
    {
        float birthrate;
        int perFrame;
    };
    // With steps of 0.1, a rate of 10 gives one particle per step and 20 gives two. A rate of 0.5
    // might be expected to give one every two seconds, but a rate below 1 spawns nothing and does
    // not even gather time.
    const Case cases[] = {{0.5f, 0}, {10.0f, 1}, {20.0f, 2}};
    int index = 0;
    for (const Case& c : cases)
    {
        MdlNode spec = Emitter("Fountain");
        spec.emitter.params[kEmitBirthrate] = c.birthrate;
        EmitterPart* emitter = MakeEmitter(spec, "fountain" + std::to_string(index++));
        ASSERT_NE(emitter, nullptr);
        // The statistics are shared by all emitters, so each case starts them from zero. At a rate
        // of 20 the three steps find 0, 2 and 4 particles, which makes 6.
        ResetParticleFrameStats();
        for (int frame = 1; frame <= 3; ++frame)
        {
            emitter->Update(nullptr, 0.1f);
            EXPECT_EQ(emitter->m_aParticles.count, c.perFrame * frame) << c.birthrate << " frame " << frame;
            EXPECT_FLOAT_EQ(emitter->m_fSpawnAccumulator, 0.0f)
                << "restarted at each spawn, untouched below a whole rate";
        }
        // The statistic adds the particles each step found: 0, then one frame's, then two frames'.
        EXPECT_EQ(GetParticleFrameStats().steppedParticles, 3 * c.perFrame) << c.birthrate;
    }
}

TEST_F(EmitterTest, DistanceSpawningSpacesParticlesAlongThePath)
{
    MdlNode spec = Emitter("Fountain");
    spec.emitter.spawnType = 1;
    // In distance mode the birthrate is counted per unit travelled, so 4 means a particle every
    // 0.25 units.
    spec.emitter.params[kEmitBirthrate] = 4.0f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    // The first step gives the emitter a starting point to measure from; the distance of the next
    // move is counted from here.
    emitter->Step(0.1f);
    EXPECT_EQ(emitter->m_aParticles.count, 0) << "no move, no particle";
    emitter->GetGob()->SetPosition(1.0f, 0.0f, 0.0f);
    emitter->Step(0.1f);
    ASSERT_EQ(emitter->m_aParticles.count, 4);
    // The particles are spread along the path at 0.25, 0.5, 0.75 and 1.0, not piled up at the
    // emitter's new position.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(emitter->m_aParticles[k]->m_vPosition.x, 0.25f * float(k + 1), 1e-5f);
    EXPECT_NEAR(Vector::Length(emitter->m_vCarriedSpawnDistance), 0.0f, 1e-5f) << "nothing carried over";
    // The move of 0.375 has room for one spacing of 0.25. The remaining 0.125 is carried, so the
    // spacing stays even across frames.
    emitter->GetGob()->SetPosition(1.375f, 0.0f, 0.0f);
    emitter->Step(0.1f);
    EXPECT_EQ(emitter->m_aParticles.count, 5);
    EXPECT_NEAR(emitter->m_vCarriedSpawnDistance.x, 0.125f, 1e-5f) << "the rest waits for the next frame";
}

TEST_F(EmitterTest, AnExplosionBurstsOncePerDetonationAndAlwaysClearsIt)
{
    struct Case
    {
        float birthrate;
        int events;
        int burst;
    };
    // Two events before a step set the same flag, so they give one burst of 5 and not 10. A
    // birthrate of 0.4 is less than one whole particle and bursts nothing, yet the detonation is
    // still used up.
    const Case cases[] = {{5.0f, 0, 0}, {5.0f, 1, 5}, {5.0f, 2, 5}, {0.4f, 1, 0}};
    int index = 0;
    for (const Case& c : cases)
    {
        MdlNode spec = Emitter("Explosion");
        spec.emitter.params[kEmitBirthrate] = c.birthrate;
        EmitterPart* emitter = MakeEmitter(spec, "boom" + std::to_string(index++));
        ASSERT_NE(emitter, nullptr);
        for (int e = 0; e < c.events; ++e)
            emitter->GetGob()->FireEvent("Detonate", 0);
        emitter->Step(0.05f);
        EXPECT_EQ(emitter->m_aParticles.count, c.burst) << c.birthrate << " with " << c.events << " events";
        EXPECT_EQ(emitter->m_bDetonate, 0);
        // No event was fired since the last step, so the count would grow here only if the flag
        // had survived it.
        emitter->Step(0.05f);
        EXPECT_EQ(emitter->m_aParticles.count, c.burst) << "no second burst";
    }
}

TEST_F(EmitterTest, ASingleEmitterKeepsOneParticlePerBatchPositionUpToItsBirthrate)
{
    MdlNode spec = Emitter("Single");
    spec.emitter.params[kEmitBirthrate] = 2.0f;
    // There are three positions but a birthrate of 2, so only the first two are filled.
    spec.emitter.batchPositions = {{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    emitter->GetGob()->SetPosition(0.0f, 0.0f, 5.0f);
    for (int frame = 0; frame < 3; ++frame)
    {
        emitter->Step(0.5f);
        ASSERT_EQ(emitter->m_aParticles.count, 2);
        // Batch positions are relative to the emitter: {1, 0, 0} on a gob at height 5 lands at {1,
        // 0, 5}. Repeating the step shows that the particles are kept at two and do not pile up.
        EXPECT_EQ(emitter->m_aParticles[0]->m_vPosition, (Vector{1.0f, 0.0f, 5.0f}));
        EXPECT_EQ(emitter->m_aParticles[1]->m_vPosition, (Vector{2.0f, 0.0f, 5.0f}));
    }
    // Lowering the birthrate also removes particles that are already alive, without waiting for
    // their life to run out.
    emitter->Param(kEmitBirthrate) = 0.0f;
    emitter->Step(0.5f);
    EXPECT_EQ(emitter->m_aParticles.count, 0);
}

TEST_F(EmitterTest, FramesStopAtTheEndOrCycle)
{
    MdlNode spec = Emitter("Fountain");
    spec.emitter.params[kEmitFrameEnd] = 15.0f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    Particle* particle = AddParticle(emitter, Vector{});
    particle->m_nFrame = 14;
    // The age is set well above the step, so a frame clock fed from the age would read 0.35
    // instead of 0.1.
    particle->m_fAge = 0.35f;
    emitter->AdvanceFrames(0.1f);
    EXPECT_EQ(particle->m_nFrame, 15);
    EXPECT_FLOAT_EQ(particle->m_fFrameClock, 0.1f) << "only the step taken counts";
    spec.emitter.flags = kEmitterRandom;
    // The flags are read from the loaded node, so that is where the change has to be made. With
    // this flag the frame wraps past the end instead of stopping at 15.
    emitter->GetEmitterNode()->m_nFlags = kEmitterRandom;
    particle->m_nFrame = 14;
    // The clock is put back to zero so that time left over from the first call cannot add another
    // frame.
    particle->m_fFrameClock = 0.0f;
    emitter->AdvanceFrames(0.1f);
    EXPECT_EQ(particle->m_nFrame, 1) << "14, 15, 0, 1";
    // Both functions answer -1 at the ends of the range, although AdvanceFrames itself wraps
    // there, so callers have to expect a missing neighbour.
    EXPECT_EQ(emitter->NextFrame(15), -1);
    EXPECT_EQ(emitter->PrevFrame(0), -1);
}

TEST_F(EmitterTest, AnAtlasCellAndTheAlphaByteOfANegativeWeight)
{
    MdlNode spec = Emitter("Fountain");
    spec.emitter.xGrid = 4;
    spec.emitter.yGrid = 4;
    // Equal start and end values hold the particle on frame 5. In a grid four cells wide that is
    // column 5 % 4 = 1 and row 5 / 4 = 1.
    spec.emitter.params[kEmitFrameStart] = 5.0f;
    spec.emitter.params[kEmitFrameEnd] = 5.0f;
    spec.emitter.params[kEmitSizeStart] = 1.0f;
    spec.emitter.params[kEmitAlphaStart] = 1.0f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    AddParticle(emitter, Vector{});
    emitter->Render(false);
    ASSERT_EQ(emitter->m_nDrawnQuads, 1);
    const ParticleVertex* v = GetParticleVertexArray();
    ASSERT_NE(v, nullptr);
    // Vertices 0 and 2 are opposite corners of the quad. Column 1 spans u from 0.25 to 0.5. Rows
    // are counted down from v = 1, so row 1 spans v from 0.5 to 0.75.
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);
    EXPECT_EQ(v[0].colour >> 24, 255u);
    // A frame-blend weight below 0 or above 1 keeps the alpha byte within its range.
    EXPECT_EQ(emitter->VertexColour(Vector{1.0f, 1.0f, 1.0f}, 1.0f, -0.5f) >> 24, 0u);
    // Unclamped, 1.5 * 255 is about 382, which does not fit in a byte and would wrap to a much
    // lower alpha.
    EXPECT_EQ(emitter->VertexColour(Vector{1.0f, 1.0f, 1.0f}, 1.0f, 1.5f) >> 24, 255u);
}

TEST_F(EmitterTest, RibbonsAndStreaksNeedEnoughParticlesAndNotTooMany)
{
    struct Case
    {
        const char* render;
        int particles;
        int quads;
    };
    // A linked ribbon of three particles draws three quads, while a motion blur streak draws one
    // per neighbouring pair, so two. A single particle has nothing to join. With 2001 particles
    // nothing is drawn at all, rather than a shortened trail.
    const Case cases[] = {{"Linked", 1, 0},       {"Linked", 3, 3},      {"Linked", 2001, 0},
                          {"Motion_Blur", 3, 2}, {"Motion_Blur", 1, 0}, {"Normal", 2001, 0}};
    int index = 0;
    for (const Case& c : cases)
    {
        MdlNode spec = Emitter("Fountain");
        spec.emitter.render = c.render;
        spec.emitter.params[kEmitSizeStart] = 1.0f;
        EmitterPart* emitter = MakeEmitter(spec, "trail" + std::to_string(index++));
        ASSERT_NE(emitter, nullptr);
        for (int i = 0; i < c.particles; ++i)
        {
            Particle* particle = AddParticle(emitter, Vector{float(i), 5.0f, 0.0f});
            // Each trail point lies one unit away from its particle, so the two never coincide.
            particle->m_vTrailPoint = Vector{float(i), 5.0f, -1.0f};
        }
        ResetParticleFrameStats();
        emitter->Render(false);
        EXPECT_EQ(emitter->m_nDrawnQuads, c.quads) << c.render << " with " << c.particles;
        EXPECT_EQ(GetParticleFrameStats().drawnQuads, c.quads) << c.render << " with " << c.particles;
        // All quads of an emitter go out in a single draw call, and an emitter with no quads makes
        // none.
        EXPECT_EQ(emitter->m_nDrawCalls, c.quads ? 1 : 0) << c.render << " with " << c.particles;
    }
}

TEST_F(EmitterTest, ALightningBoltJoinsItsEmitterAndTarget)
{
    MdlNode spec = Emitter("Lightning");
    spec.emitter.render = "Linked";
    spec.emitter.params[kEmitSizeStart] = 0.2f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    LightningEmitterPart* bolt = emitter->AsLightning();
    ASSERT_NE(bolt, nullptr);
    // Stepping without a target has to be harmless, since a bolt has no end point until SetTarget
    // is called.
    bolt->Step(0.1f);
    EXPECT_EQ(bolt->m_aParticles.count, 0) << "no target, no bolt";
    EXPECT_FLOAT_EQ(bolt->GetEmitterRadius(), 0.0f);

    Gob* target = new Gob("bolt_target");
    gobs.push_back(target);
    target->SetPosition(0.0f, 4.0f, 0.0f);
    bolt->SetTarget(target);
    bolt->Step(0.1f);
    ASSERT_EQ(bolt->m_aParticles.count, 2) << "lightningSubDiv 0 still gives both ends";
    EXPECT_EQ(bolt->m_aParticles[0]->m_vPosition, (Vector{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(bolt->m_aParticles[1]->m_vPosition, (Vector{0.0f, 4.0f, 0.0f}));
    // The radius reaches the far end of the bolt plus the particle size: 4 + 0.2.
    EXPECT_NEAR(bolt->GetEmitterRadius(), 4.2f, 1e-5f);

    bolt->Param(kEmitLightningSubDiv) = 2.0f;
    // Without a delay the control points are due again on the very next step, so the new
    // subdivision shows at once.
    bolt->Param(kEmitControlPtDelay) = 0.0f;
    bolt->Step(0.1f);
    EXPECT_EQ(bolt->m_aParticles.count, 8);
    bolt->Render(false);
    // The bolt is drawn as a linked ribbon, which gives as many quads as particles.
    EXPECT_EQ(bolt->m_nDrawnQuads, 8);
}

TEST_F(EmitterTest, ABoltFollowsATargetThatMovedFarEnough)
{
    MdlNode spec = Emitter("Lightning");
    // Delays of 100 are far beyond the 0.3 stepped here, so the bolt is not regenerated on its own
    // and any change of its end comes from following the target.
    spec.emitter.params[kEmitLightningDelay] = 100.0f;
    spec.emitter.params[kEmitControlPtDelay] = 100.0f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    LightningEmitterPart* bolt = emitter->AsLightning();
    Gob* target = new Gob("bolt_target");
    gobs.push_back(target);
    target->SetPosition(0.0f, 4.0f, 0.0f);
    bolt->SetTarget(target);
    bolt->Step(0.1f);
    ASSERT_EQ(bolt->m_aParticles.count, 2);
    // The target moves by only 0.05, and the bolt's end stays where the target used to be.
    target->SetPosition(0.05f, 4.0f, 0.0f);
    bolt->Step(0.1f);
    EXPECT_EQ(bolt->m_aParticles[1]->m_vPosition, (Vector{0.0f, 4.0f, 0.0f})) << "a small move is ignored";
    // The target is again 4 units from the emitter but a quarter turn round, so turning the
    // existing bolt is enough to reach it. The checks allow a small rounding error from that turn.
    target->SetPosition(4.0f, 0.0f, 0.0f);
    bolt->Step(0.1f);
    EXPECT_NEAR(bolt->m_aParticles[1]->m_vPosition.x, 4.0f, 1e-4f) << "the bolt turns about the emitter";
    EXPECT_NEAR(bolt->m_aParticles[1]->m_vPosition.y, 0.0f, 1e-4f);
}

TEST_F(EmitterTest, AMissingChunkModelSpawnsParticlesThatDrawNothing)
{
    MdlNode spec = Emitter("Explosion");
    spec.emitter.chunkName = "nochunk";
    spec.emitter.params[kEmitBirthrate] = 3.0f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    // Setting the flag directly has the same effect as firing the event.
    emitter->m_bDetonate = 1;
    emitter->Step(0.1f);
    ASSERT_EQ(emitter->m_aParticles.count, 3);
    // IsChunky returns the chunk particle itself, not a yes or no. Its m_pGob is null when the
    // model could not be loaded, so code that uses it has to check.
    EXPECT_NE(emitter->m_aParticles[0]->IsChunky(), nullptr);
    EXPECT_EQ(emitter->m_aParticles[0]->IsChunky()->m_pGob, nullptr);
    emitter->Render(false);
    EXPECT_EQ(emitter->m_nDrawnQuads, 0);
    EXPECT_TRUE(WarnedAbout("Chunky particle model nochunk is missing")) << m_debugOutput;
}

} // namespace

namespace
{
// Counts and frame numbers come from model files: out-of-range values are bounded, never trusted.
TEST_F(EmitterTest, AHugeBirthrateFromTheModelStopsAtTheLiveParticleCap)
{
    MdlNode blast = Emitter("Explosion");
    blast.emitter.params[kEmitBirthrate] = 1.0e9f;
    EmitterPart* boom = MakeEmitter(blast, "huge_boom");
    ASSERT_NE(boom, nullptr);
    // A burst of 1e9 is asked for in one go, so the limit has to hold within a single step.
    boom->GetGob()->FireEvent("Detonate", 0);
    boom->Step(0.05f);
    EXPECT_EQ(boom->m_aParticles.count, kMaxLiveParticles);

    MdlNode trail = Emitter("Fountain");
    trail.emitter.spawnType = 1;
    trail.emitter.params[kEmitBirthrate] = 1.0e6f;
    EmitterPart* fountain = MakeEmitter(trail, "huge_trail");
    ASSERT_NE(fountain, nullptr);
    // This step fixes the starting point. The move of 100 units at 1e6 particles per unit then
    // asks for 1e8 of them.
    fountain->Step(0.1f);
    fountain->GetGob()->SetPosition(100.0f, 0.0f, 0.0f);
    fountain->Step(0.1f);
    EXPECT_EQ(fountain->m_aParticles.count, kMaxLiveParticles) << "a long move at a huge rate";
}

TEST_F(EmitterTest, CountsAndFramesFromTheModelAreBounded)
{
    MdlNode spec = Emitter("Lightning");
    spec.emitter.numBranches = 100000;
    spec.emitter.xGrid = -3;
    spec.emitter.yGrid = -1;
    spec.emitter.flags = kEmitterRandom;
    // Each bound fits a 32-bit int, but the distance between them, 4e9, does not, so frame
    // arithmetic on this range must not be done in plain int. The random flag above makes the
    // frames wrap over it.
    spec.emitter.params[kEmitFrameStart] = -2.0e9f;
    spec.emitter.params[kEmitFrameEnd] = 2.0e9f;
    spec.emitter.params[kEmitNumControlPts] = 1.0e9f;
    spec.emitter.params[kEmitLightningSubDiv] = 1.0e9f;
    EmitterPart* emitter = MakeEmitter(spec);
    ASSERT_NE(emitter, nullptr);
    LightningEmitterPart* bolt = emitter->AsLightning();
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->m_aBranches.size(), 32u) << "branches are capped";
    Gob* target = new Gob("far_target");
    gobs.push_back(target);
    target->SetPosition(0.0f, 5.0f, 0.0f);
    bolt->SetTarget(target);
    bolt->Step(0.1f);
    EXPECT_LE(bolt->m_aControlPoints.size(), 1002u);
    // The count stops exactly at the drawing limit because a ribbon with more particles than that
    // would draw nothing, as the ribbon test shows.
    EXPECT_EQ(bolt->m_aParticles.count, kMaxDrawnParticles) << "no more particles than a ribbon draws";
    for (Particle* particle : bolt->m_aParticles)
        particle->m_fAge = 10.0f;
    // Nothing is compared after this call; the point is that it returns despite the extreme frame
    // range and the particles' high age.
    emitter->AdvanceFrames(0.1f);
    float u0, u1, v0, v1;
    // Cell 7 does not exist in a grid of one, yet it has to give the whole texture, with no
    // division by a zero or negative grid size.
    emitter->AtlasCell(7, &u0, &u1, &v0, &v1);
    EXPECT_FLOAT_EQ(u0, 0.0f) << "a grid below 1 is one cell";
    EXPECT_FLOAT_EQ(u1, 1.0f);
}
} // namespace
