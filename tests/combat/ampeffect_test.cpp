// The colour-ramp stack: ramp files of both layouts, what the renderer is handed as entries come and go,
// and the requests it refuses.
#include "combat/ampeffect.h"

#include "objects/gameobject_fixture.h"
#include "platform/win32/system.h"
#include "render/d3drender_gamma.h"
#include "writers/rampwriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using veskwriters::Bytes;
using veskwriters::ColourRamp;
using veskwriters::LinearRampTable;
using veskwriters::RampTable;

// A ramp whose three channels are flat at the given levels, so each one is told apart by any entry.
ColourRamp FlatRamp(int red, int green, int blue)
{
    return {LinearRampTable(red, red), LinearRampTable(green, green), LinearRampTable(blue, blue)};
}

std::string AsText(const Bytes& bytes)
{
    // Built from the iterator range, not from a C string, so zero bytes in a ramp are kept and the
    // file has the exact length of the buffer.
    return std::string(bytes.begin(), bytes.end());
}

// Gathers debug output for as long as it lives. The hook holds a pointer to this object, so
// copying is barred: a copy's destructor would unhook the original, and the hook would never
// append to the copy's text.
class AmpWarnings
{
public:
    AmpWarnings()
    {
        setenv("VESK_WARNINGS", "1", 1);
        SetDebugOutputHook([this](const char* text) { m_Text += text; });
    }
    ~AmpWarnings()
    {
        // Unhooked in the destructor body, while m_Text still exists, so no later debug output can
        // reach a dead object.
        SetDebugOutputHook(nullptr);
        unsetenv("VESK_WARNINGS");
    }
    AmpWarnings(const AmpWarnings&) = delete;
    AmpWarnings& operator=(const AmpWarnings&) = delete;
    bool Holds(const char* text) const { return m_Text.find(text) != std::string::npos; }

private:
    std::string m_Text;
};

class AmpEffectTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        // The override folder is listed when the fixture mounts it: the ramps go there first.
        vesktest::MakeDirs(m_dir.Join("override"));
        // The tens tell which file is showing and the units tell the channel: 21 can only be the
        // green of amp_b. Swapped channels or a wrong entry therefore fail by value.
        PutRamp("amp_a", veskwriters::BuildColourRamp(FlatRamp(10, 11, 12)));
        PutRamp("amp_b", veskwriters::BuildColourRamp(FlatRamp(20, 21, 22)));
        PutRamp("amp_c", veskwriters::BuildColourRamp(FlatRamp(30, 31, 32)));
        PutRamp("amp_d", veskwriters::BuildColourRamp(FlatRamp(40, 41, 42)));
        // Remap layout, longest size: a remap table that halves every level it is given.
        PutRamp("amp_half", veskwriters::BuildRemappedColourRamp(LinearRampTable(0, 128), FlatRamp(100, 200, 255),
                                                                 1280));
        PutRamp("amp_black", veskwriters::BuildRemappedColourRamp(RampTable{}, veskwriters::IdentityColourRamp()));
        // Three sizes that must be refused: one byte short of the smallest layout (768), one
        // between 768 and 1024, and one byte past the longest (1280).
        PutRamp("amp_short", Bytes(767, 5));
        PutRamp("amp_between", Bytes(1000, 5));
        PutRamp("amp_long", Bytes(1281, 5));
        objtest::ObjectWorldTest::SetUp();
        MakeActiveArea();
        CAmpEffect::Reset();
    }
    void TearDown() override
    {
        // The stack and the renderer's ramps are reached through static calls and outlive the
        // fixture, so both are cleared here or the next test would start with this one's colours.
        CAmpEffect::Reset();
        D3DRender::ResetColourRamps(true);
        objtest::ObjectWorldTest::TearDown();
    }

    void PutRamp(const std::string& name, const Bytes& bytes)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name + ".amp"), AsText(bytes));
    }

    // Entry 7 of each channel of the ramps the renderer was last handed.
    static std::vector<int> Shown()
    {
        // Entry 7 also tells the neutral ramp apart: that one gives 7, 7, 7, while the flat test
        // ramps start at 10.
        return {D3DRender::GetColourRamp(D3DRender::kRampRed)[7], D3DRender::GetColourRamp(D3DRender::kRampGreen)[7],
                D3DRender::GetColourRamp(D3DRender::kRampBlue)[7]};
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Index 0 is the bottom of the stack, so the last name listed is the one on screen. Names
        // come back in upper case though the tests push them in lower case.
        for (int32_t i = 0; i < CAmpEffect::GetCount(); ++i)
            names.push_back(CAmpEffect::GetAt(i)->GetRampName().CStr());
        return names;
    }
};

TEST(AmpRampTables, OnlyTheTwoLayoutsAreRampsAndTheRemapTableIsAppliedToEveryEntry)
{
    // A table is 256 bytes: 768 is three of them, 1024 is four with the remap table, and 1280 is
    // 256 bytes more. The neighbouring sizes show that lengths must match exactly, not merely be
    // large enough.
    struct Case
    {
        size_t size;
        bool ramp;
    } cases[] = {{0, false},   {767, false},  {768, true},  {769, false},
                 {1023, false}, {1024, true}, {1280, true}, {1281, false}};
    for (const Case& c : cases)
    {
        // Bytes rising 0, 1, 2, ... so that each table's first entry tells where it was read from.
        Bytes bytes(c.size);
        // The cast wraps at 256, so bytes 5, 261, 517 and 773 all hold 5, and a table starting at
        // any multiple of 256 maps each level to itself.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i);
        uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
        // A marker: the input's first byte is 0, so a refused call that had already begun to copy
        // would overwrite the 99.
        red[0] = 99;
        EXPECT_EQ(CAmpEffect::ReadRampTables(bytes.data(), bytes.size(), red, green, blue), c.ramp) << c.size;
        if (!c.ramp)
            EXPECT_EQ(red[0], 99) << c.size << ": the tables are left as they were";
        else if (c.size == 768)
            EXPECT_EQ((std::vector<int>{red[5], green[5], blue[5]}), (std::vector<int>{5, 5, 5}));
        else
            // The remap table is the identity here, so each channel reads its own table.
            EXPECT_EQ((std::vector<int>{red[5], green[5], blue[5]}), (std::vector<int>{5, 5, 5})) << c.size;
    }

    const Bytes black = veskwriters::BuildRemappedColourRamp(RampTable{}, veskwriters::IdentityColourRamp());
    uint8_t red[256], green[256], blue[256];
    ASSERT_TRUE(CAmpEffect::ReadRampTables(black.data(), black.size(), red, green, blue));
    // The OR is 0 only when all three channels are 0, so one check covers them.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(red[i] | green[i] | blue[i], 0) << "a zero remap turns every level black, " << i;
}

TEST_F(AmpEffectTest, RemovingTheTopShowsTheOneBelowWithItsOwnBlendAndEmptyingBringsTheNeutralRamp)
{
    // Each entry has its own blend time, so the fade time read back tells which entry was handed
    // over last.
    ASSERT_EQ(CAmpEffect::Create("amp_a", 1.0f), 1);
    ASSERT_EQ(CAmpEffect::Create("amp_b", 2.0f), 1);
    ASSERT_EQ(CAmpEffect::Create("amp_c", 3.0f), 1);
    EXPECT_EQ(Shown(), (std::vector<int>{30, 31, 32}));
    EXPECT_FLOAT_EQ(D3DRender::GetColourRampFadeTime(), 3.0f);

    CAmpEffect::Remove("amp_c");
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_A", "AMP_B"}));
    EXPECT_EQ(Shown(), (std::vector<int>{20, 21, 22}));
    EXPECT_FLOAT_EQ(D3DRender::GetColourRampFadeTime(), 2.0f) << "B's blend time, not C's";

    // A lower entry goes without the screen changing.
    D3DRender::ResetColourRamps(false);
    // The reset just before leaves a fade time of 0. Had this removal handed amp_b over again, the
    // time would read 2 below.
    CAmpEffect::Remove("amp_a");
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_B"}));
    EXPECT_EQ(Shown(), (std::vector<int>{20, 21, 22}));
    EXPECT_FLOAT_EQ(D3DRender::GetColourRampFadeTime(), 0.0f) << "nothing was handed to the renderer";

    CAmpEffect::Remove("amp_zz"); // not there: nothing changes
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_B"}));

    CAmpEffect::Remove("amp_b");
    EXPECT_EQ(CAmpEffect::GetCount(), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{7, 7, 7}));
    // Emptying the stack uses a fixed 0.8 blend, not the 2.0 that amp_b was pushed with.
    EXPECT_FLOAT_EQ(D3DRender::GetColourRampFadeTime(), 0.8f);
    EXPECT_TRUE(D3DRender::IsColourRampFading());
}

TEST_F(AmpEffectTest, TheSameNameTwiceIsTwoEntriesAndPopTakesTheTop)
{
    ASSERT_EQ(CAmpEffect::Create("amp_a", 0.5f), 1);
    ASSERT_EQ(CAmpEffect::Create("amp_b", -4.0f), 1);
    EXPECT_FLOAT_EQ(D3DRender::GetColourRampFadeTime(), 0.0f) << "a negative blend time counts as 0";
    ASSERT_EQ(CAmpEffect::Create("amp_a", 0.25f), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_A", "AMP_B", "AMP_A"}));

    // The first from the bottom goes: not the top, so A stays on screen.
    CAmpEffect::Remove("amp_a");
    // A search from the top would have left AMP_A, AMP_B instead, with 20, 21, 22 on screen.
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_B", "AMP_A"}));
    EXPECT_EQ(Shown(), (std::vector<int>{10, 11, 12}));

    CAmpEffect::Pop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_B"}));
    EXPECT_EQ(Shown(), (std::vector<int>{20, 21, 22}));
    CAmpEffect::Pop();
    CAmpEffect::Pop(); // empty: a reset, nothing else
    EXPECT_EQ(CAmpEffect::GetCount(), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{7, 7, 7}));
}

TEST_F(AmpEffectTest, RefusedRequestsLeaveTheStackAndTheScreenAsTheyWere)
{
    ASSERT_EQ(CAmpEffect::Create("amp_a", 0.0f), 1);
    AmpWarnings warnings;
    for (const char* name : {"", "amp_missing", "amp_short", "amp_between", "amp_long"})
        EXPECT_EQ(CAmpEffect::Create(name, 1.0f), 0) << name;
    EXPECT_TRUE(warnings.Holds("AMP_BETWEEN.amp is missing or not a colour ramp")) << "a wrong size is reported";
    EXPECT_EQ(Names(), (std::vector<std::string>{"AMP_A"}));
    EXPECT_EQ(Shown(), (std::vector<int>{10, 11, 12}));

    // With amp_a at the bottom these six bring the count to seven, the most the stack takes. Odd
    // turns push amp_b, so the last one, i = 5, leaves amp_b on top.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(CAmpEffect::Create(i % 2 ? "amp_b" : "amp_c", 0.0f), 1);
    // Must be checked before the next push, since the gathered text is never cleared.
    EXPECT_FALSE(warnings.Holds("Stack Overflow"));
    EXPECT_EQ(CAmpEffect::Create("amp_d", 0.0f), 0) << "the eighth push";
    EXPECT_TRUE(warnings.Holds("CAmpEffect::Create(): Stack Overflow"));
    EXPECT_EQ(CAmpEffect::GetCount(), 7);
    EXPECT_EQ(Shown(), (std::vector<int>{20, 21, 22}));

    Campaign()->SetActiveAreaObject(nullptr);
    // The stack is emptied first so that the refusal below can't come from it being full. The same
    // amp_a was accepted earlier with an area active.
    CAmpEffect::Reset();
    EXPECT_EQ(CAmpEffect::Create("amp_a", 0.0f), 0) << "no active area";
    EXPECT_EQ(CAmpEffect::GetCount(), 0);
}

TEST_F(AmpEffectTest, RemapRampsGoThroughTheirRemapTable)
{
    ASSERT_EQ(CAmpEffect::Create("amp_half", 0.0f), 1);
    // The remap is looked up with the channel's level, not with the entry's index: 100 * 128 / 255
    // gives 50, 200 gives 100 and 255 gives 128. Applied to the index first, the flat channels
    // would still read 100, 200, 255.
    EXPECT_EQ(Shown(), (std::vector<int>{50, 100, 128}));
    ASSERT_EQ(CAmpEffect::Create("amp_black", 0.0f), 1);
    uint8_t red[256], green[256], blue[256];
    // Reads the ramps being shown, not those last handed over as Shown() does. With a blend time
    // of 0 they are expected to be black at once.
    D3DRender::GetShownColourRamps(red, green, blue);
    EXPECT_EQ(red[255] | green[255] | blue[255] | red[128], 0) << "a zero remap shows black";
}

} // namespace
