// The sounds a creature's body model asks for from its animations: the events registered when activation
// builds the body, the run-turn flag they switch, the swing cues a parameter names, and the limiter that
// holds back a crowd's swings but never the player's.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "combat/animqueuering.h"
#include "combat/combatanimqueue.h"
#include "combat/styleanimstorage.h"
#include "combat/crusteffect.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "objects/animbase.h"
#include "scene/animinstance.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"

#include "support/soundfixture.h"
#include "support/soundinstall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;
using creaturetest::ScopedServedModels;

constexpr int32_t kRunTurnFlag = 8;

class CreatureAnimSoundsTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        // Row 0 has no swing cues of its own; row 1's are "cb_sw_beast<n>".
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "Model", "MODELA", "SwingSound"};
        appearance.Row({"man", "tsteps", "tsteps", ""});
        appearance.Row({"beast", "tsteps", "tsteps", "cb_sw_beast"});
        m_rules->Put(3, appearance);
        m_rules->Load();

        // A body whose two short animations turn the run-turn flag on and off.
        using M = ScopedServedModels;
        veskwriters::MdlModel body = M::Plain("tsteps", {M::Node("leg")});
        for (const auto& [name, event] : {std::pair{"turnl", "runtranl"}, std::pair{"turnr", "runtranr"}})
        {
            veskwriters::MdlAnimation animation;
            animation.name = name;
            animation.length = 0.1f;
            animation.events.push_back({0.005f, event, 0});
            animation.root = M::Node("tsteps", {M::Node("leg")});
            animation.root.kind = veskwriters::kMdlAnim;
            animation.root.children[0].kind = veskwriters::kMdlAnim;
            body.animations.push_back(animation);
        }
        m_models.Add(body);
    }
    void TearDown() override
    {
        m_sound.reset();
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    // A creature of that appearance row at the origin, out of play.
    CCreature* Creature(uint32_t index, int32_t row)
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index, true);
        pCreature->SetAppearanceOverride(row);
        pCreature->SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
        return pCreature;
    }

    // A sound install with the swing cue that parameters 14 and 20 to 22 name, heard to 80 units.
    void StartSound()
    {
        vesktest::SoundInstallBank bank;
        bank.bank.name = "COMBATBANK";
        bank.bank.categories = {"Effects"};
        vesktest::SoundInstallBank::Sound swing = vesktest::OneWaveSound("COMBATBANK", "blunt", 0, true);
        swing.maxDistance = 80.0f;
        bank.bank.sounds = {swing};
        bank.bank.cues = {{"cb_sw_smallblunt1", 0, {{"blunt", 0}}, {}}};
        bank.waves = {{"blunt.wav", vesktest::ShortTone(0.3f)}};
        vesktest::WriteSoundInstall({bank});
        m_sound = std::make_unique<vesktest::ScopedSoundManager>();
    }
    // Whether the creature's sound source started a one-shot since the last question.
    static bool Played(CCreature* pCreature)
    {
        CGameObject_SoundSource* pSource = pCreature->GetSoundSource();
        const int32_t voice = pSource->m_nOneShotVoice;
        pSource->m_nOneShotVoice = -1;
        return voice != -1 && (SOUNDAPI_GetStatus(voice) & SOUNDAPI_FLAG_PLAYING) != 0;
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    ScopedServedModels m_models;
    std::unique_ptr<vesktest::ScopedSoundManager> m_sound;
};

// Activation builds the body and registers the ten sound events on it in their order; the body's own
// "runtranl" and "runtranr" events then switch the run-turn flag.
TEST_F(CreatureAnimSoundsTest, ActivationRegistersTheSoundEventsOnTheNewBody)
{
    CCreature* pCreature = Creature(0, 0);
    pCreature->Activate();
    ASSERT_NE(pCreature->GetAnimBase(), nullptr);
    Gob* pBody = pCreature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(pBody, nullptr);

    const std::vector<std::string> expected = {"Land",         "snd_jump",    "Footstep",    "snd_attack",
                                               "snd_swing",    "snd_soundset", "snd_wpn_gnd", "snd_ambient",
                                               "runtranl",     "runtranr"};
    std::vector<std::string> names;
    for (const AnimationEventListener* pListener : pBody->m_aAnimationListeners)
        if (pListener->user == reinterpret_cast<void*>(uintptr_t(pCreature->GetObjectId())) &&
            std::string(pListener->name) != "*")
            names.emplace_back(pListener->name);
    EXPECT_EQ(names, expected);

    pCreature->m_nAnimModFlags = 1;
    for (const auto& [animation, flags] : {std::pair{"turnl", 1 | kRunTurnFlag}, std::pair{"turnr", 1}})
    {
        SCOPED_TRACE(animation);
        pBody->PlayAnimation(animation, 1.0f, 0, 0.0f, -1.0f, nullptr);
        pBody->UpdateInOwnScene(0.02f);
        EXPECT_EQ(pCreature->m_nAnimModFlags, flags) << "only the run-turn bit changes";
    }
    pCreature->Deactivate(1);
}

TEST_F(CreatureAnimSoundsTest, SwingParametersNameTheirCues)
{
    CCreature* pMan = Creature(0, 0);
    CCreature* pBeast = Creature(1, 1);
    const struct
    {
        CCreature* who;
        int32_t parameter;
        const char* cue;
    } cases[] = {
        {pMan, 0, "cb_sw_unarmed1"},      {pMan, 10, "cb_sw_largesword3"},  {pMan, 14, "cb_sw_smallblunt1"},
        {pMan, 19, "cb_sw_largeblunt3"},  {pMan, 20, "cb_sw_smallblunt1"},  {pMan, 21, "cb_sw_smallblunt1"},
        {pMan, 22, "cb_sw_smallblunt1"},  {pMan, 26, "cb_sw_golemvesk1"},   {pMan, 28, "cb_sw_golemvesk3"},
        {pBeast, 23, "cb_sw_beast1"},     {pBeast, 24, "cb_sw_beast2"},     {pBeast, 25, "cb_sw_beast3"},
        {pMan, 24, ""},                   {pMan, 29, ""},                   {pMan, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.who->GetSwingCueName(c.parameter).CStr(), c.cue) << c.parameter;
}

// Two swings of a crowd's creature fill the limiter's window: the third is held back until the window moves
// on, while the player's swings always play. A parameter out of range plays nothing.
TEST_F(CreatureAnimSoundsTest, TheLimiterHoldsBackACrowdsSwingsButNotThePlayers)
{
    StartSound();
    ASSERT_TRUE(g_pSound->IsOn());
    CCreature* pCreature = Creature(0, 0);
    std::vector<bool> heard;
    for (int i = 0; i < 3; ++i)
    {
        pCreature->OnSoundSwing(21);
        heard.push_back(Played(pCreature));
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));

    CCreature* pPlayer = Object<CCreature>(kObjectTypePlayerCreature, 0, true);
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetAppearanceOverride(0);
    pPlayer->SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
    pPlayer->OnSoundSwing(20);
    EXPECT_TRUE(Played(pPlayer)) << "the player is never refused";

    for (int i = 0; i < 20; ++i)
        g_pSound->GetLimiter().Tick();
    pCreature->OnSoundSwing(29);
    EXPECT_FALSE(Played(pCreature));
    pCreature->OnSoundSwing(22);
    EXPECT_TRUE(Played(pCreature)) << "the window moved on";
    // The voices go back to the manager before it goes.
    pCreature->GetSoundSource()->ReleaseVoice(0);
    pPlayer->GetSoundSource()->ReleaseVoice(0);
}

// Asking for a move without chi: the sound set's entry 10, then the GUI's short sound while less than 5 s
// of game time have passed since the entry last played.
TEST(CreatureNoChiSoundTest, TheEntryPlaysAtMostOnceInFiveSecondsOfGameTime)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    CWorldTimer timer;
    GameObjectServices::Hub().m_pGameTimer = &timer;
    CCreature creature(0x100u);
    const auto at = [&](uint32_t seconds) {
        while (timer.GetTime() < uint64_t(seconds) * 1000000u)
        {
            clock.AdvanceMilliseconds(500);
            timer.Update(1.0f);
        }
    };
    at(10);
    const int32_t now = int32_t(timer.GetTime() / 1000000u);
    creature.PlayNoChiSound();
    EXPECT_EQ(creature.m_nLastNoChiSoundTime, now) << "the entry played";
    at(uint32_t(now) + 3);
    creature.PlayNoChiSound();
    EXPECT_EQ(creature.m_nLastNoChiSoundTime, now) << "3 s later: the GUI sound";
    at(uint32_t(now) + 5);
    creature.PlayNoChiSound();
    EXPECT_EQ(creature.m_nLastNoChiSoundTime, now + 5) << "5 s later: the entry again";
    GameObjectServices::Hub().m_pGameTimer = nullptr;
    SetPlatformClock(nullptr);
}

// Without fighter volumes a foot stands half a facing ahead of the creature.
TEST(CreatureFootTest, WithoutFighterVolumesAFootIsHalfAFacingAhead)
{
    CCreature creature(0x100u);
    creature.SetPosition(Vector{1.0f, 2.0f, 0.5f}, 0);
    creature.SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    for (const int32_t foot : {0, 1})
    {
        const Vector at = creature.GetFootPosition(foot);
        EXPECT_FLOAT_EQ(at.x, 1.0f);
        EXPECT_FLOAT_EQ(at.y, 2.5f);
        EXPECT_FLOAT_EQ(at.z, 0.5f);
    }
}

// The body's end events reach the combat animation queue, except the ready and pause loops and the dead
// poses: a turn waits for its "done" event, so only one that reaches the queue ends it.
TEST_F(CreatureAnimSoundsTest, EndEventsReachTheCombatQueueButNotTheLoopsOrDeadPoses)
{
    CCreature* pCreature = Creature(0, 0);
    pCreature->Activate();
    ASSERT_NE(pCreature->m_pAnimQueue, nullptr);
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    CAnimQueueEntry turn;
    turn.m_nAnimation = CCombatAnimQueue::kMetaTurn;
    turn.m_nMove = 0;
    ASSERT_EQ(queue.QueueMetaAnimation(&turn), 1);
    ASSERT_TRUE(queue.IsBusy());
    for (const char* held : {"donecturnrready", "donecturnrpause", "DONECTURNRREADY"})
    {
        pCreature->OnAnimationEvent(held);
        EXPECT_TRUE(queue.IsBusy()) << held;
    }
    pCreature->OnAnimationEvent("donecturnrtran");
    EXPECT_FALSE(queue.IsBusy()) << "a transition's end reaches the queue";
    pCreature->Deactivate(1);
}

// The combat crusts of the callbacks: the slam's (not with status 89), the block hit's once, and the block's
// shattered only while the creature blocks.
class CreatureCombatCrustsTest : public creaturetest::CreatureFixture
{
};

TEST_F(CreatureCombatCrustsTest, SlamBlockHitAndShatterCrustsFollowTheirStatuses)
{
    UseCrustTable();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    pBase->UseCatalogueBody({{"a0", 2.0f}});
    pCreature->SetAnimBase(std::move(pBase));
    pCreature->Activate();
    const uint32_t self = pCreature->GetObjectId();

    pCreature->SetStatus(89, 1, -1, 2.0f);
    pCreature->OnSlamEffect();
    EXPECT_EQ(CCrustEffect::Find(self, 182), nullptr) << "status 89";
    pCreature->SetStatus(89, 0, -1, 2.0f);
    pCreature->OnSlamEffect();
    EXPECT_NE(CCrustEffect::Find(self, 182), nullptr);

    pCreature->StartBlockHitCrust();
    CCrustEffect* pHit = CCrustEffect::Find(self, 183);
    ASSERT_NE(pHit, nullptr);
    pCreature->StartBlockHitCrust();
    EXPECT_EQ(CCrustEffect::Find(self, 183), pHit) << "not started twice";

    pCreature->StartBlockCrust();
    ASSERT_NE(CCrustEffect::Find(self, 141, true), nullptr);
    pCreature->ShatterBlockCrust();
    EXPECT_NE(CCrustEffect::Find(self, 141, true), nullptr) << "not blocking: the crust stays";
    pCreature->SetStatus(17, 1, -1, 2.0f);
    pCreature->ShatterBlockCrust();
    EXPECT_EQ(CCrustEffect::Find(self, 141, true), nullptr) << "blocking: it shatters";
    pCreature->Deactivate(1);
}

// The end of a hit window ends the crust that the current style's record names for the move being played,
// and only while one plays.
TEST_F(CreatureCombatCrustsTest, TheHitWindowsEndEndsThePlayingMovesCrust)
{
    UseCrustTable();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    pBase->UseCatalogueBody({{"a0", 2.0f}});
    pCreature->SetAnimBase(std::move(pBase));
    pCreature->Activate();
    const uint32_t self = pCreature->GetObjectId();
    ASSERT_NE(pCreature->m_pAnimQueue, nullptr);
    static CStyleAnim s_move;
    s_move.m_nMoveCrust = 250;
    CAnimQueueRing::SetAnimLookup([](int32_t style, int32_t animation) -> const CStyleAnim* {
        static const CStyleAnim s_none;
        return animation == 12 ? &s_move : &s_none;
    });
    const int32_t style = pCreature->GetCurrentStyleId();

    ASSERT_NE(CCrustEffect::Create(250, self, 1, -2, 1, 0, 1), nullptr);
    pCreature->OnHitOff();
    EXPECT_NE(CCrustEffect::Find(self, 250, true), nullptr) << "nothing plays";
    CAnimQueueEntry entry;
    entry.m_nAnimation = 12;
    entry.m_nStyle = style;
    entry.m_nKind = CCombatAnimQueue::kKindPause;
    pCreature->m_pAnimQueue->GetRing().Insert(entry);
    ASSERT_EQ(pCreature->m_pAnimQueue->GetCurrentAnimation(), 12);
    pCreature->OnHitOff();
    EXPECT_EQ(CCrustEffect::Find(self, 250, true), nullptr) << "the move's crust ends";
    CAnimQueueRing::SetAnimLookup(nullptr);
    pCreature->Deactivate(1);
}

} // namespace
