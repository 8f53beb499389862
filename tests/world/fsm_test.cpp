// The placeable state machine: names and their roles, transitions, the predecessor search and reading
// the machine's GFF (sound and damaged files).
#include "world/fsm.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"
#include "writers/fsmwriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// The machine the file-reading tests start from. Numbers are positions in the lists, so open,
// closed, destroyed and opening are states 0 to 3 and auto is input 3. A transition reads from,
// input, to: closed goes to opening on open, opening runs on to open by auto, and open goes to
// closed on closed. Nothing leads into or out of destroyed, which the predecessor test relies on.
veskwriters::Fsm DoorMachine()
{
    veskwriters::Fsm fsm;
    fsm.states = {"open", "closed", "destroyed", "opening"};
    fsm.inputs = {"open", "closed", "destroyed", "auto"};
    fsm.transitions = {{"closed", "open", "opening"}, {"opening", "auto", "open"}, {"open", "closed", "closed"}};
    fsm.sounds = {3, 4, 5, 6};
    fsm.machineClass = 1;
    return fsm;
}

// Answers -1 when the GFF itself does not load and otherwise passes on what Read returns, so a
// test that expects 0 knows the refusal came from the machine and not from loading the file.
int ReadMachine(CFSM& fsm, const veskwriters::Fsm& source)
{
    vesktest::ScopedTempDir dir;
    CResGFF gff;
    if (vesktest::LoadGffFile(gff, veskwriters::BuildFsm(source), "m.fsm") != 0)
        return -1;
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    return fsm.Read(gff, top);
}

TEST(FsmNames, StateNamesStopShortOfTwentyFourCharactersAndInputRolesComeFromTheirBeginning)
{
    CFSM fsm;
    ASSERT_EQ(fsm.Allocate(2, 6), 1);
    const std::string name23(23, 's');
    const std::string name24(24, 's');
    EXPECT_EQ(fsm.SetStateName(0, name23.c_str()), 1);
    EXPECT_EQ(fsm.SetStateName(1, name24.c_str()), 0) << "a 24-character state name is refused";
    EXPECT_STREQ(fsm.GetStateName(1), "");
    EXPECT_EQ(fsm.SetStateName(2, "x"), 0) << "out of range";

    EXPECT_EQ(fsm.SetInputName(0, "upper"), 1);
    EXPECT_EQ(fsm.GetUpInput(), 0) << "\"upper\" is the up input";
    // Four characters plus twenty make 24, one more than can be stored. The role is taken from the
    // name as passed in, so it is set even though the name is refused.
    EXPECT_EQ(fsm.SetInputName(1, (std::string("auto") + std::string(20, 'x')).c_str()), 0);
    EXPECT_EQ(fsm.GetAutoInput(), 1) << "too long to store, still the auto input";
    for (auto [index, name] : {std::pair{2, "leftmost"}, {3, "rightward"}, {4, "down"}})
        EXPECT_EQ(fsm.SetInputName(index, name), 1);
    EXPECT_EQ(fsm.GetLeftInput(), 2);
    EXPECT_EQ(fsm.GetRightInput(), 3);
    EXPECT_EQ(fsm.GetDownInput(), 4);

    // Lookups compare at most 24 characters.
    EXPECT_EQ(fsm.FindState((name23 + "tail").c_str()), -1);
    EXPECT_EQ(fsm.FindState(name23.c_str()), 0);
    ASSERT_EQ(fsm.SetInputName(5, name23.c_str()), 1);
    // The stored name ends after 23 characters while the sought one has an s in 24th place, so the
    // difference still falls within the compared length.
    EXPECT_EQ(fsm.FindInput((name23 + "s" + "more").c_str()), -1);
}

TEST(FsmTransitions, AnInputWithoutTransitionLeavesTheStateAndOnlyARealAutoTransitionFlagsIt)
{
    CFSM fsm;
    ASSERT_EQ(fsm.Allocate(3, 2), 1);
    fsm.SetInputName(1, "auto");
    EXPECT_EQ(fsm.SetTransition(0, 1, -1), 1);
    EXPECT_EQ(fsm.HasAutoTransition(0), 0) << "-1 on the auto input is no auto transition";
    EXPECT_EQ(fsm.SetTransition(1, 1, 2), 1);
    EXPECT_EQ(fsm.HasAutoTransition(1), 1);
    // Three states and two inputs allow states 0 to 2 and inputs 0 to 1; here the state, and on
    // the next line the input, is one too high.
    EXPECT_EQ(fsm.SetTransition(3, 0, 1), 0);
    EXPECT_EQ(fsm.SetTransition(0, 2, 1), 0);
    fsm.SetTransition(0, 0, 1);

    ASSERT_EQ(fsm.SetState(2), 1);
    // No entry was set for state 2, so its row still answers -1 and the machine stays where it is.
    EXPECT_EQ(fsm.TakeInput(0), -1);
    EXPECT_EQ(fsm.GetState(), 2);
    EXPECT_EQ(fsm.SetState(3), 0);
    EXPECT_EQ(fsm.GetState(), 2);
    fsm.SetState(0);
    EXPECT_EQ(fsm.TakeInput(0), 1);
    EXPECT_EQ(fsm.TakeInput(1), 2);
    // The arguments are a state and a position among the inputs that lead somewhere from it. State
    // 0 has only input 0, because its auto entry is -1, so position 1 finds nothing.
    EXPECT_EQ(fsm.GetNthInput(0, 0), 0);
    EXPECT_EQ(fsm.GetNthInput(0, 1), -1);
}

TEST(FsmPrevState, AnAutoChainLeadsBackToWhatStartedItAndAnAutoCycleAnswersMinusOne)
{
    CFSM fsm;
    ASSERT_EQ(ReadMachine(fsm, DoorMachine()), 1);
    // State 2 lies outside the chain searched below, so a search that moved the machine and did
    // not put it back would show.
    fsm.SetState(2);
    // Preset to a number that is no input of this machine, so the checks prove that the search
    // writes the result itself.
    int32_t input = 7;
    EXPECT_EQ(fsm.GetPrevState(0, &input), 1) << "open comes from closed through opening";
    EXPECT_EQ(input, 0);
    EXPECT_EQ(fsm.GetState(), 2) << "the current state is kept";
    EXPECT_EQ(fsm.GetPrevState(2, &input), -1);
    EXPECT_EQ(input, -1);

    // Two states feeding each other on "auto": reported once, and the search ends.
    veskwriters::Fsm loop = DoorMachine();
    loop.transitions = {{"open", "auto", "opening"}, {"opening", "auto", "open"}};
    CFSM cyclic;
    ASSERT_EQ(ReadMachine(cyclic, loop), 1);
    // Must exist before the search runs, since it counts the assertion raised when the cycle is
    // given up.
    vesktest::BoxCapture boxes;
    EXPECT_EQ(cyclic.GetPrevState(0, &input), -1);
    EXPECT_EQ(input, -1);
    EXPECT_EQ(boxes.AssertCount(), 1);
    EXPECT_EQ(cyclic.GetPrevState(0, &input), -1) << "the depth starts again at 0";
}

TEST(FsmFile, ReadsNamesTransitionsSoundsAndClass)
{
    CFSM fsm;
    ASSERT_EQ(ReadMachine(fsm, DoorMachine()), 1);
    EXPECT_EQ(fsm.GetStateCount(), 4);
    EXPECT_EQ(fsm.GetInputCount(), 4);
    EXPECT_EQ(fsm.GetClass(), 1);
    EXPECT_EQ(fsm.GetAutoInput(), 3);
    EXPECT_EQ(fsm.HasAutoTransition(3), 1);
    EXPECT_EQ(fsm.GetTransition(1, 0), 3);
    EXPECT_EQ(fsm.GetTransition(1, 1), -1);
    EXPECT_EQ(fsm.GetStateSound(2), 5);
    EXPECT_EQ(fsm.FindState("opening"), 3);
}

TEST(FsmFile, DamagedFilesFailAndCountsAreCheckedBeforeAnythingIsAllocated)
{
    struct Case
    {
        const char* name;
        std::optional<int32_t> states;
        std::optional<int32_t> inputs;
        std::vector<std::string> omit;
        // True where a failed read must leave a state or input count of zero, false where the
        // names read before the failure remain.
        bool emptied;
    };
    const Case cases[] = {
        {"negative state count", -1, std::nullopt, {}, true},
        {"negative input count", std::nullopt, -4, {}, true},
        // 65536 × 65536 entries overflow 32 bits; 100000 × 100000 would ask for 40 GB.
        {"overflowing product", 65536, 65536, {}, true},
        {"huge product", 100000, 100000, {}, true},
        {"no input count", std::nullopt, std::nullopt, {"InputCount"}, true},
        {"a transition missing", std::nullopt, std::nullopt, {"S1_I2"}, true},
        {"a state name missing", std::nullopt, std::nullopt, {"S3"}, true},
        {"no transition struct", std::nullopt, std::nullopt, {"StateTrans"}, false},
    };
    for (const Case& c : cases)
    {
        veskwriters::Fsm source = DoorMachine();
        source.stateCountOverride = c.states;
        source.inputCountOverride = c.inputs;
        source.omit = c.omit;
        CFSM fsm;
        EXPECT_EQ(ReadMachine(fsm, source), 0) << c.name;
        if (c.emptied)
            EXPECT_EQ(fsm.GetStateCount() * fsm.GetInputCount(), 0) << c.name;
        else
            EXPECT_EQ(fsm.FindState("opening"), 3) << c.name << ": the names read so far stay";
        fsm.SetState(0);
        EXPECT_EQ(fsm.TakeInput(0), -1) << c.name << ": no transition is taken";
    }
    // A next state outside the machine is no transition.
    veskwriters::Fsm outside = DoorMachine();
    outside.stateCountOverride = 2;
    CFSM fsm;
    ASSERT_EQ(ReadMachine(fsm, outside), 1);
    fsm.SetState(1);
    EXPECT_EQ(fsm.TakeInput(0), -1) << "closed would lead to state 3 of a two-state machine";
}

} // namespace

TEST(FsmTransitions, AFreshTableAnswersMinusOneAndASmallerTableKeepsTheStateNumberButMovesNowhere)
{
    CFSM fsm;
    ASSERT_EQ(fsm.Allocate(4, 3), 1);
    // The table has three inputs, so 3 and -1 lie outside it and must answer just like an entry
    // that was not set.
    for (int32_t input : {0, 1, 2, 3, -1})
        EXPECT_EQ(fsm.TakeInput(input), -1) << "input " << input;
    EXPECT_EQ(fsm.GetState(), 0);

    fsm.SetTransition(3, 0, 1);
    ASSERT_EQ(fsm.SetState(3), 1);
    // The table shrinks under the current state: the number stays, yet no row is read for it.
    ASSERT_EQ(fsm.Allocate(2, 1), 1);
    EXPECT_EQ(fsm.GetState(), 3);
    // Two states with one input make two entries, so a row for state 3 would lie past the end of
    // the table. Filling state 1 shows that the refusal below comes from the state number and not
    // from an empty table.
    fsm.SetTransition(1, 0, 0);
    EXPECT_EQ(fsm.TakeInput(0), -1);
    EXPECT_EQ(fsm.GetState(), 3);
    ASSERT_EQ(fsm.SetState(1), 1);
    EXPECT_EQ(fsm.TakeInput(0), 0);
}
