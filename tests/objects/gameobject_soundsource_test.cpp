// Sound-source part: the cue mask, sound-set entries, priorities and the exclusive cue, the cue slots,
// voice lines and the position the source follows.
#include "presentation_fixture.h"

#include "creatures/creature.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "world/projectile.h"
#include "world/soundobject.h"

#include "support/testenv.h"

#include <string>

namespace
{
constexpr float kHeard = 100.0f;

// Sound-set table rows 0-34: "Name" e<n>; "Priority" 5 for entry 5, 9 for entry 9, else 0.
std::string SoundSetTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Name", "Priority"};
    for (int n = 0; n <= 34; ++n)
        table.Row({"e" + std::to_string(n), n == 5 ? "5" : n == 9 ? "9" : "0"});
    return vesktest::Build2DAText(table);
}

// An object of no particular type with a position and a sound source.
class Emitter : public CGameObject
{
public:
    Emitter() { BindParts(); }
    ~Emitter() override { Remove(); }
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    int CreateBlueprint() override { return 1; }

private:
    CGameObject_Positional m_Positional;
    CGameObject_SoundSource m_SoundSource;
};

class FemalePlayer : public CPlayerCreature
{
public:
    int32_t GetGender() override { return 1; }
};

class SoundSourceTest : public presentationtest::PresentationTest
{
protected:
    std::map<int, std::string> Tables() override { return {{74, SoundSetTable()}}; }

    // Gives the emitter the set "hero" with the cues e0..e34 (and any extra names), heard to kHeard.
    static CSoundBank* GiveSoundSet(CGameObject_SoundSource& source,
                                    std::initializer_list<const char*> extra = {})
    {
        source.SetSoundSet(CQorString("hero"));
        CSoundBank* set = source.GetSoundSet();
        for (int n = 0; n <= 34; ++n)
            set->m_aCues.Add(CSoundBankCue{CQorString(("e" + std::to_string(n)).c_str()), kHeard});
        for (const char* name : extra)
            set->m_aCues.Add(CSoundBankCue{CQorString(name), kHeard});
        return set;
    }
    static int32_t CueIndexOf(const CSoundBank* set, const char* name) { return CSB::FindCue(set, name); }
};

TEST_F(SoundSourceTest, AMaskIsReplacedOnlyAfterBeingCleared)
{
    struct Case
    {
        std::vector<int32_t> masks;
        int32_t expected;
    };
    const Case cases[] = {
        {{0x6, 0x8}, 0x6},
        {{-1, 0x8}, 0x8},
        {{0x6, -1, 0x8}, 0x8},
        {{31, -1}, -1},
    };
    for (const Case& c : cases)
    {
        CGameObject_SoundSource source;
        for (int32_t mask : c.masks)
            source.SetCueMask(mask);
        EXPECT_EQ(source.GetCueMask(), c.expected);
    }
}

TEST_F(SoundSourceTest, SoundSetEntriesPlayOnlyWhereTheMaskAllows)
{
    struct Case
    {
        int32_t entry;
        bool plays;
    };
    // Mask 0x6: bits 1 and 2, by entry modulo 32.
    const Case cases[] = {{0, false}, {-3, false}, {1, true},  {2, true},
                          {3, false}, {33, true},  {34, true}, {35, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        Emitter emitter;
        CGameObject_SoundSource& source = *emitter.GetSoundSource();
        const CSoundBank* set = GiveSoundSet(source);
        source.SetCueMask(0x6);
        emitter.SoundSource_PlaySoundSet(c.entry);
        const std::string name = "e" + std::to_string(c.entry);
        if (c.plays)
        {
            EXPECT_TRUE(source.GetMainCue().HasVoice());
            EXPECT_EQ(source.GetMainCue().GetCueIndex(), CueIndexOf(set, name.c_str()));
            EXPECT_EQ(source.GetCue(0), &source.GetMainCue());
        }
        else
        {
            EXPECT_FALSE(source.GetMainCue().HasVoice());
            EXPECT_EQ(source.GetCue(0), nullptr);
        }
    }
}

TEST_F(SoundSourceTest, ALowerPriorityWaitsForThePlayingCue)
{
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();
    const CSoundBank* set = GiveSoundSet(source);

    source.PlayCue(5);
    EXPECT_EQ(source.GetCurrentPriority(), 5);
    source.PlayCue(1); // priority 0 while priority 5 plays: ignored
    EXPECT_EQ(source.GetMainCue().GetCueIndex(), CueIndexOf(set, "e5"));
    emitter.SoundSource_PlayStyleSwitchSound(CQorString("E9")); // names ignore case; priority 10
    EXPECT_EQ(source.GetMainCue().GetCueIndex(), CueIndexOf(set, "e9"));
    EXPECT_EQ(source.GetCurrentPriority(), 10);

    // Once the voice has stopped any priority plays again, in the same slot.
    source.Stop();
    EXPECT_FALSE(source.GetMainCue().HasVoice());
    source.PlayCue(1);
    EXPECT_EQ(source.GetMainCue().GetCueIndex(), CueIndexOf(set, "e1"));
    EXPECT_EQ(source.GetAttachedSlotCount(), 1);

    // Unknown names, an empty name and a source without a set play nothing.
    source.Stop();
    source.PlayPositional(CQorString("nothing"), 0, 99);
    source.PlayPositional(CQorString(), 0, 99);
    EXPECT_FALSE(source.GetMainCue().HasVoice());
    Emitter bare;
    bare.GetSoundSource()->PlayPositional(CQorString("e1"), 0, 0);
    EXPECT_FALSE(bare.GetSoundSource()->GetMainCue().HasVoice());
}

TEST_F(SoundSourceTest, ExclusiveRequestsAreRefusedWhileAMaskIsSet)
{
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();
    const CSoundBank* set = GiveSoundSet(source);

    source.SetCueMask(0x6);
    source.PlayPositional(CQorString("e3"), 1, 0);
    EXPECT_FALSE(source.GetExclusiveCue().HasVoice());

    source.SetCueMask(-1);
    source.PlayCue(2);
    source.PlayPositional(CQorString("e3"), 1, 0);
    EXPECT_TRUE(source.GetExclusiveCue().HasVoice());
    EXPECT_EQ(source.GetExclusiveCue().GetCueIndex(), CueIndexOf(set, "e3"));
    // The exclusive cue leaves the main cue alone.
    EXPECT_EQ(source.GetMainCue().GetCueIndex(), CueIndexOf(set, "e2"));
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);
}

TEST_F(SoundSourceTest, NothingPlaysDisabledOrOutOfHearing)
{
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();
    GiveSoundSet(source);

    m_pSound->SetEnabled(false);
    source.PlayCue(1);
    EXPECT_FALSE(source.GetMainCue().HasVoice());

    m_pSound->SetEnabled(true);
    emitter.GetPositional()->SetPosition(Vector{kHeard + 1.0f, 0.0f, -1.0f});
    source.PlayCue(1);
    EXPECT_FALSE(source.GetMainCue().HasVoice());
    EXPECT_EQ(source.GetMainCue().GetCueIndex(), -1); // reset
    EXPECT_EQ(source.GetCue(0), nullptr);
    // The source still learned how far the cue reaches.
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), kHeard);
}

TEST_F(SoundSourceTest, SwitchingToTheSetInUseKeepsItsHandle)
{
    CGameObject_SoundSource source;
    source.SetSoundSet(CQorString("hero"));
    CSoundBank* first = source.GetSoundSet();
    ASSERT_NE(first, nullptr);
    source.SetSoundSet(CQorString("hero"));
    EXPECT_EQ(source.GetSoundSet(), first);
    EXPECT_EQ(first->m_nUseCount, 1);
    source.SetSoundSet(CQorString("Hero")); // names compare case-sensitively
    ASSERT_NE(source.GetSoundSet(), nullptr);
    EXPECT_EQ(source.GetSoundSet()->m_sName, CQorString("Hero"));
    source.SetSoundSet(CQorString());
    EXPECT_EQ(source.GetSoundSet(), nullptr);
}

TEST_F(SoundSourceTest, CueSlotsAreReusedAndABadDetachAsserts)
{
    CGameObject_SoundSource source;
    CSoundCue a, b, c;
    source.AttachCue(&a);
    source.AttachCue(&b);
    source.AttachCue(&a); // already in its slot
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);
    source.DetachCue(0);
    EXPECT_EQ(source.GetCue(0), nullptr);
    EXPECT_EQ(a.GetSlot(), -1);
    source.AttachCue(&c);
    EXPECT_EQ(source.GetCue(0), &c);
    EXPECT_EQ(c.GetSlot(), 0);
    EXPECT_EQ(source.GetCue(5), nullptr);
    EXPECT_EQ(source.GetCue(-1), nullptr);

    vesktest::BoxCapture boxes;
    source.DetachCue(2);
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);

    // Finished only once every attached cue has lost its voice; an empty source is never finished.
    CGameObject_SoundSource empty;
    EXPECT_FALSE(empty.AreCuesFinished());
    EXPECT_TRUE(source.AreCuesFinished());
    CSoundVoice voice;
    b.SetVoice(&voice);
    EXPECT_FALSE(source.AreCuesFinished());
    b.SetVoice(nullptr);
}

TEST_F(SoundSourceTest, VoiceLinesTryTheFemaleLineFirstAndHoldTheSet)
{
    FemalePlayer player;
    Campaign()->SetPlayerCreature(&player);
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();

    CSoundBank* lines = nullptr;
    m_pSound->LoadSoundBank("Conv01", &lines);
    ASSERT_NE(lines, nullptr);
    lines->m_aCues.Add(CSoundBankCue{CQorString("conv01greet"), kHeard});
    lines->m_aCues.Add(CSoundBankCue{CQorString("conv01greetf"), kHeard});
    lines->m_aCues.Add(CSoundBankCue{CQorString("conv01bye"), kHeard});

    struct Case
    {
        const char* line;
        int32_t expectedCue;
    };
    const Case cases[] = {{"Greet", 1}, {"Bye", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CSoundCue cue;
        int32_t out = 7;
        EXPECT_EQ(source.PlayVoiceLine(lines, &cue, CQorString(c.line), &out), 1);
        EXPECT_EQ(out, 0);
        EXPECT_EQ(cue.GetCueIndex(), c.expectedCue);
        EXPECT_EQ(cue.GetBankReference(), lines);
        EXPECT_EQ(lines->m_nUseCount, 2);

        // A record that still plays is not started again; a missing line starts nothing.
        EXPECT_EQ(source.PlayVoiceLine(lines, &cue, CQorString(c.line), &out), 0);
        CSoundCue other;
        EXPECT_EQ(source.PlayVoiceLine(lines, &other, CQorString("Nothing"), &out), 0);

        int32_t withSet = 0, without = 0;
        source.CountCues(&withSet, &without);
        EXPECT_EQ(withSet, 1);
        EXPECT_EQ(without, 0);
        source.DetachCue(cue.GetSlot());
        cue.Release();
        EXPECT_EQ(lines->m_nUseCount, 1);
    }

    // A male player hears the plain line.
    Campaign()->SetPlayerCreature(nullptr);
    CSoundCue cue;
    EXPECT_EQ(source.PlayVoiceLine(lines, &cue, CQorString("Greet"), nullptr), 1);
    EXPECT_EQ(cue.GetCueIndex(), 0);
    source.DetachCue(cue.GetSlot());
    cue.Reset();
    EXPECT_EQ(lines->m_nUseCount, 1);
    m_pSound->ReleaseSoundBank(&lines);
}

TEST_F(SoundSourceTest, SourcesFollowTheirOwnerAboveItsPosition)
{
    CSoundObject soundObject;
    CProjectile projectile;
    CCreature creature;
    struct Case
    {
        CGameObject* object;
        float raise;
    };
    const Case cases[] = {{&soundObject, 0.5f}, {&projectile, 1.0f}, {&creature, 1.0f}};
    for (const Case& c : cases)
    {
        ASSERT_NE(c.object->GetSoundSource(), nullptr);
        EXPECT_EQ(c.object->GetSoundSource()->GetOwner(), c.object);
        c.object->GetPositional()->SetPosition(Vector{1.0f, 2.0f, 3.0f});
        EXPECT_EQ(c.object->GetSoundSource()->GetPosition(), (Vector{1.0f, 2.0f, 3.0f + c.raise}));
    }

    // A disabled manager leaves the source where it was.
    m_pSound->SetEnabled(false);
    creature.GetPositional()->SetPosition(Vector{9.0f, 9.0f, 9.0f});
    EXPECT_EQ(creature.GetSoundSource()->GetPosition(), (Vector{1.0f, 2.0f, 4.0f}));
}

TEST_F(SoundSourceTest, NamedCuesAndDeactivationGoThroughTheSource)
{
    Emitter emitter;
    GiveSoundSet(*emitter.GetSoundSource());
    emitter.GetPositional()->SetPosition(Vector{1.0f, 1.0f, 1.0f});
    emitter.SoundSource_PlayOneShotCue("door_open", -1);
    EXPECT_EQ(m_pSound->GetOneShotCount(), 1);
    EXPECT_STREQ(m_pSound->GetLastOneShotName(), "door_open");
    EXPECT_EQ(m_pSound->GetLastOneShotPosition(), (Vector{1.0f, 1.0f, 2.0f}));

    emitter.SoundSource_PlaySoundSet(1);
    ASSERT_TRUE(emitter.GetSoundSource()->GetMainCue().HasVoice());
    emitter.Deactivate(0);
    EXPECT_FALSE(emitter.GetSoundSource()->GetMainCue().HasVoice());
    EXPECT_FALSE(emitter.GetSoundSource()->HasVoice());

    vesktest::BoxCapture boxes;
    class Bare : public CGameObject
    {
    public:
        int CreateBlueprint() override { return 1; }
    } bare;
    bare.SoundSource_PlayOneShotCue("door_open", -1);
    bare.SoundSource_SetSoundSet(CQorString("hero"));
    EXPECT_EQ(boxes.AssertCount(), 2);
    EXPECT_EQ(m_pSound->GetOneShotCount(), 1);
}

} // namespace
