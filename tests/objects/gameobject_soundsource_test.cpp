// Sound-source part: the cue mask, sound-set entries, priorities and the exclusive cue, the cue slots,
// voice lines and the position the source follows, over a real sound manager and sound-set files.
#include "presentation_fixture.h"

#include "creatures/creature.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"
#include "world/projectile.h"
#include "world/soundobject.h"

#include "support/soundinstall.h"
#include "support/testenv.h"

#include <string>

namespace
{
// Reach in world units that a positional cue is expected to have. The bank stores 80 and a source
// reports 100, so both SetUp and the range checks derive from this one constant.
constexpr float kHeard = 100.0f;

// Sound-set table rows 0-34: "Name" e<n>; "Priority" 5 for entry 5, 9 for entry 9, else 0.
std::string SoundSetTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Name", "Priority"};
    // The row number is the entry number that PlayCue takes, so the rows must stay gapless and in
    // order. Rows 33 and 34 exist so that entries past bit 31 can be tested against a 32-bit mask.
    for (int n = 0; n <= 34; ++n)
        table.Row({"e" + std::to_string(n), n == 5 ? "5" : n == 9 ? "9" : "0"});
    return vesktest::Build2DAText(table);
}

// An object of no particular type with a position and a sound source.
class Emitter : public CGameObject
{
public:
    // Binding belongs in this constructor's body: both part members are constructed by then, and
    // the virtual getters already resolve to the overrides below.
    Emitter() { BindParts(); }
    // Remove has to run here, while the parts are still alive; by the time the base destructor
    // runs they are gone.
    ~Emitter() override { Remove(); }
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    int CreateBlueprint() override { return 1; }

private:
    CGameObject_Positional m_Positional;
    CGameObject_SoundSource m_SoundSource;
};

class SoundSourceTest : public presentationtest::PresentationTest
{
protected:
    // The returned map replaces the default one rather than adding to it, so the item table is not
    // part of it.
    std::map<int, std::string> Tables() override { return {{74, SoundSetTable()}}; }

    void SetUp() override
    {
        presentationtest::PresentationTest::SetUp();
        // The sound set "hero": cues e0..e34, positional sounds heard to kHeard, all on one wave.
        vesktest::SoundInstallBank hero;
        hero.bank.name = "hero";
        hero.bank.categories = {"Effects"};
        for (int n = 0; n <= 34; ++n)
        {
            const std::string name = "e" + std::to_string(n);
            vesktest::SoundInstallBank::Sound sound = vesktest::OneWaveSound("hero", name, 0, true);
            // The stored distance is 100 / 1.25 = 80. Sources report 100 for these cues, so the
            // reach is the stored distance times 1.25.
            sound.maxDistance = kHeard / 1.25f;
            hero.bank.sounds.push_back(sound);
            // The cue name repeats the table's Name for row n, which is how an entry number leads
            // to a cue: entry 5 gives "e5" and then the cue "e5".
            hero.bank.cues.push_back({name, 0, {{name, n}}, {}});
        }
        hero.waves = {{"e.wav", vesktest::ShortTone()}};
        vesktest::WriteSoundBankFiles(hero, "soundsets/");
        // The voice-over pair "conv01": voice-overs are never positional.
        vesktest::SoundInstallBank lines;
        lines.bank.name = "conv01";
        lines.bank.categories = {"Dialog"};
        lines.bank.sounds = {vesktest::OneWaveSound("conv01", "greet", 0, true)};
        // A voice-over cue is named by the bank followed by the line, so asking bank "conv01" for
        // "greet" looks for "conv01greet".
        lines.bank.cues = {{"conv01greet", 0, {{"greet", 0}}, {}}};
        lines.waves = {{"greet.wav", vesktest::ShortTone()}};
        vesktest::WriteSoundBankFiles(lines, "vo/con/");
    }

    // Returns null when the set could not be loaded, so callers assert on the result before they
    // look up cue indices in it.
    static CSB* GiveSoundSet(CGameObject_SoundSource& source)
    {
        source.SetSoundSet(CQorString("hero"));
        return source.GetSoundSet() != nullptr ? source.GetSoundSet()->pBank : nullptr;
    }
    // Indices are looked up by name so that the expectations do not depend on the order in which
    // the bank stores its cues.
    static int32_t CueIndexOf(const CSB* set, const char* name) { return set->FindCue(name); }
};

// A mask of -1 means that none is set, and only in that state is a new one accepted. With 0x6, -1,
// 0x8 the second value clears the first and 0x8 is taken; without the -1 the source stays at 0x6.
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
        // Each case needs a fresh source, because a mask left over from the case before would
        // refuse the first one set here.
        CGameObject_SoundSource source;
        for (int32_t mask : c.masks)
            source.SetCueMask(mask);
        EXPECT_EQ(source.GetCueMask(), c.expected);
    }
}

// Mask 0x6 lets entry 33 through, since 33 modulo 32 is 1 and bit 1 is set, while entry 35 falls
// on bit 3 and is refused. A negative entry is refused too. A refused entry leaves slot 0 empty as
// well as the main cue silent.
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
        const CSB* set = GiveSoundSet(source);
        ASSERT_NE(set, nullptr);
        source.SetCueMask(0x6);
        emitter.SoundSource_PlaySoundSet(c.entry);
        const std::string name = "e" + std::to_string(c.entry);
        if (c.plays)
        {
            EXPECT_TRUE(source.GetMainCue().HasVoice());
            EXPECT_EQ(source.GetMainCue().m_nCueIndex, CueIndexOf(set, name.c_str()));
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
    const CSB* set = GiveSoundSet(source);
    ASSERT_NE(set, nullptr);

    // Entry 5 has priority 5 in the table, and PlayCue takes it from there.
    source.PlayCue(5);
    EXPECT_EQ(source.GetCurrentPriority(), 5);
    source.PlayCue(1); // priority 0 while priority 5 plays: ignored
    EXPECT_EQ(source.GetMainCue().m_nCueIndex, CueIndexOf(set, "e5"));
    emitter.SoundSource_PlayStyleSwitchSound(CQorString("E9")); // names ignore case; priority 10
    EXPECT_EQ(source.GetMainCue().m_nCueIndex, CueIndexOf(set, "e9"));
    EXPECT_EQ(source.GetCurrentPriority(), 10);

    // Once the voice has stopped any priority plays again, in the same slot.
    source.Deactivate();
    EXPECT_FALSE(source.GetMainCue().HasVoice());
    source.PlayCue(1);
    EXPECT_EQ(source.GetMainCue().m_nCueIndex, CueIndexOf(set, "e1"));
    EXPECT_EQ(source.GetAttachedSlotCount(), 1);

    // Unknown names, an empty name and a source without a set play nothing.
    source.Deactivate();
    // Priority 99 outranks everything else used here and the voice has just been stopped, so only
    // the name can be the reason for the silence.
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
    const CSB* set = GiveSoundSet(source);
    ASSERT_NE(set, nullptr);

    // The second argument of PlayPositional asks for the exclusive cue. While a mask is set the
    // request is dropped, and setting -1 below opens the way again.
    source.SetCueMask(0x6);
    source.PlayPositional(CQorString("e3"), 1, 0);
    EXPECT_FALSE(source.GetExclusiveCue().HasVoice());

    source.SetCueMask(-1);
    // The main cue plays first so that the checks can show it untouched by the exclusive one. Each
    // holds a slot of its own, which makes two.
    source.PlayCue(2);
    source.PlayPositional(CQorString("e3"), 1, 0);
    EXPECT_TRUE(source.GetExclusiveCue().HasVoice());
    EXPECT_EQ(source.GetExclusiveCue().m_nCueIndex, CueIndexOf(set, "e3"));
    // The exclusive cue leaves the main cue alone.
    EXPECT_EQ(source.GetMainCue().m_nCueIndex, CueIndexOf(set, "e2"));
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);
}

TEST_F(SoundSourceTest, NothingPlaysOutOfHearing)
{
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();
    GiveSoundSet(source);

    // Raised 1.0 to (kHeard + 1, 0, 0): beyond the cue's reach from the listener at the origin.
    emitter.GetPositional()->SetPosition(Vector{kHeard + 1.0f, 0.0f, -1.0f});
    source.PlayCue(1);
    EXPECT_FALSE(source.GetMainCue().HasVoice());
    EXPECT_EQ(source.GetMainCue().m_nCueIndex, -1); // reset
    EXPECT_EQ(source.GetCue(0), nullptr);
    // The source still learned how far the cue reaches.
    EXPECT_FLOAT_EQ(source.GetRange(), kHeard);
}

// Asking again for the very same name must not take a second reference. With "Hero" the only
// reference is given back and then taken again, so the same handle ends at 1 once more.
TEST_F(SoundSourceTest, SwitchingToTheSetInUseKeepsItsHandle)
{
    CGameObject_SoundSource source;
    source.SetSoundSet(CQorString("hero"));
    CSoundSetHandle* first = source.GetSoundSet();
    ASSERT_NE(first, nullptr);
    source.SetSoundSet(CQorString("hero"));
    EXPECT_EQ(source.GetSoundSet(), first);
    EXPECT_EQ(first->nRefs, 1);
    // Another name releases the set; a set of the same name is found again by name.
    source.SetSoundSet(CQorString("Hero"));
    EXPECT_EQ(source.GetSoundSet(), first);
    EXPECT_EQ(first->nRefs, 1);
    source.SetSoundSet(CQorString("missing"));
    EXPECT_EQ(source.GetSoundSet(), nullptr);
    // The handle is read after its last reference is gone, so this check relies on the sound
    // manager keeping an unused handle in its list.
    EXPECT_EQ(first->nRefs, 0);
}

TEST_F(SoundSourceTest, CueSlotsAreReusedAndABadClearAsserts)
{
    CGameObject_SoundSource source;
    CSoundCue a, b, c;
    // The first cue takes slot 0 and the second slot 1; adding the first again finds its slot and
    // takes no third. Clearing slot 0 leaves a gap that the next cue fills, while the second cue
    // keeps its index.
    source.SetCue(&a);
    source.SetCue(&b);
    source.SetCue(&a); // already in its slot
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);
    EXPECT_EQ(b.m_nListIndex, 1);
    source.ClearCue(0);
    EXPECT_EQ(source.GetCue(0), nullptr);
    source.SetCue(&c);
    EXPECT_EQ(source.GetCue(0), &c);
    EXPECT_EQ(c.m_nListIndex, 0);
    EXPECT_EQ(source.GetCue(5), nullptr);
    EXPECT_EQ(source.GetCue(-1), nullptr);

    vesktest::BoxCapture boxes;
    // Only slots 0 and 1 exist, so index 2 raises the assertion and leaves both cues attached.
    source.ClearCue(2);
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(source.GetAttachedSlotCount(), 2);

    // Muted only when every attached cue is; an empty source is never muted.
    CGameObject_SoundSource empty;
    EXPECT_EQ(empty.IsCueMuted(), 0);
    b.m_bMuted = 1;
    EXPECT_EQ(source.IsCueMuted(), 0);
    c.m_bMuted = 1;
    EXPECT_EQ(source.IsCueMuted(), 1);
    // The source holds plain pointers to the cues, and the cues were declared after it and so are
    // destroyed first. Both slots are emptied here so that its destructor meets no dead cue.
    source.ClearCue(0);
    source.ClearCue(1);
}

TEST_F(SoundSourceTest, VoiceOverLinesAreNotPositionalAndPlayNothingThroughTheSource)
{
    Emitter emitter;
    CGameObject_SoundSource& source = *emitter.GetSoundSource();
    CSoundBankHandle* lines = nullptr;
    // The only reference so far is the test's own, which is the baseline of 1 for the counts
    // below. The bank name is matched without regard to case.
    EXPECT_EQ(m_pSound->Get()->LoadSoundBank(CQorString("Conv01"), &lines), 1);
    ASSERT_NE(lines, nullptr);

    CSoundCue cue;
    // Starts at a nonzero value so that the 0 checked below proves the call wrote to it.
    int32_t out = 7;
    EXPECT_EQ(source.PlayVoiceLine(lines, &cue, CQorString("Greet"), &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(lines->nRefs, 1) << "a line that did not start holds no reference";
    EXPECT_EQ(source.PlayVoiceLine(lines, &cue, CQorString(), &out), 0);
    EXPECT_EQ(source.PlayVoiceLine(nullptr, &cue, CQorString("Greet"), &out), 0);
    // Without a position the line (the cue named by the bank and the line) plays, and holds the pair while
    // it does.
    EXPECT_EQ(m_pSound->Get()->PlayCueFromBank(lines, &cue, "Greet"), 1);
    EXPECT_TRUE(cue.HasVoice());
    // One reference is the test's and one belongs to the playing cue; releasing the cue gives back
    // only its own.
    EXPECT_EQ(lines->nRefs, 2);
    cue.Release(1);
    EXPECT_EQ(lines->nRefs, 1);
    m_pSound->Get()->ReleaseSoundBank(&lines);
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
        // Nothing is played: the source works out its position from its owner when asked. The
        // sound object's source ends at z 3.5 and the other two at 4.0, values a float holds
        // exactly, so plain equality will do.
        c.object->GetPositional()->SetPosition(Vector{1.0f, 2.0f, 3.0f});
        EXPECT_EQ(c.object->GetSoundSource()->GetPosition(), (Vector{1.0f, 2.0f, 3.0f + c.raise}));
    }
}

TEST_F(SoundSourceTest, NamedCuesAndDeactivationGoThroughTheSource)
{
    Emitter emitter;
    GiveSoundSet(*emitter.GetSoundSource());
    // At this spot the raised source is about 2.4 units from the listener at the origin, well
    // within reach.
    emitter.GetPositional()->SetPosition(Vector{1.0f, 1.0f, 1.0f});
    emitter.SoundSource_PlayOneShotCue("door_open", -1);
    EXPECT_TRUE(emitter.GetSoundSource()->HasVoiceSlot());
    EXPECT_FLOAT_EQ(emitter.GetSoundSource()->GetRange(), kHeard);

    emitter.SoundSource_PlaySoundSet(1);
    ASSERT_TRUE(emitter.GetSoundSource()->GetMainCue().HasVoice());
    // Deactivating the object has to silence both kinds of sound, the main cue from the sound set
    // and the voice slot of the named cue.
    emitter.Deactivate(0);
    EXPECT_FALSE(emitter.GetSoundSource()->GetMainCue().HasVoice());
    EXPECT_FALSE(emitter.GetSoundSource()->HasVoiceSlot());

    vesktest::BoxCapture boxes;
    // Without an override of GetSoundSource the object has no such part, so each of the two calls
    // below asserts once instead of reaching a null part.
    class Bare : public CGameObject
    {
    public:
        int CreateBlueprint() override { return 1; }
    } bare;
    bare.SoundSource_PlayOneShotCue("door_open", -1);
    bare.SoundSource_SetSoundSet(CQorString("hero"));
    EXPECT_EQ(boxes.AssertCount(), 2);
}

} // namespace
