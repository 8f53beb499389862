// The value commands through assembled code: strings, math, random numbers and dice, vectors and conversions,
// the clock and the calendar, the print and formatting commands, the script-list tables and the location
// commands, in an object world of one area.
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "creatures/creature.h"
#include "creatures/rulesandmodels.h"
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "objects/gameobjectservices.h"
#include "objects/variabletable.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "render/screentext.h"
#include "base/resref.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "world/waypoint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace valuecommandstest
{

std::string I(int32_t value)
{
    return "PushConstant int " + std::to_string(value) + "\n";
}
std::string F(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "PushConstant float %.9g\n", double(value));
    return text;
}
// The text goes between the quotes unescaped, so it must hold no quote or line break of its own.
std::string S(const std::string& text)
{
    return "PushConstant string \"" + text + "\"\n";
}
// The components are pushed x first, so z ends on top; Call does not reverse them, because a
// vector is one argument to it although it fills three cells.
std::string V(float x, float y, float z)
{
    return F(x) + F(y) + F(z);
}
std::string O(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
// A command call with its arguments in the order the command pops them (the last is pushed first).
std::string Call(int32_t command, std::initializer_list<std::string> arguments = {})
{
    // Call(62, {S("abc"), I(9)}) gives push 9, push "abc", CallCommand 62 2. An argument may
    // itself be the text of another Call: the inner command then runs at that point and its result
    // on the stack serves as the argument.
    std::string code;
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
        code += *it;
    // The number written is the count of arguments, not of cells: Call(104, {V(3, 4, 12)}) pushes
    // three cells and writes 1.
    return code + "CallCommand " + std::to_string(command) + " " + std::to_string(arguments.size()) + "\n";
}

// A talk table that answers each reference with the gender it is asked for.
class GenderTlkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int /*parseTokens*/, int /*cache*/) override
    {
        // The gender is visible in the text, reference 17 giving "17 his" for gender 0 and "17
        // hers" for any other, so a test can tell which gender was set while the table was read.
        result.m_sText = CQorString((std::to_string(strRef) + (m_nGender == 0 ? " his" : " hers")).c_str());
        result.m_nEntryValue = 0;
        return true;
    }
};

class ValueCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        // Waypoints are made here as real CWaypoint objects; the other types still come from the
        // shared maker.
        SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeWaypoint ? new CWaypoint() : objtest::MakeWorldObject(type);
        });
        m_pArea = MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        // The pointer is not checked for null: the assertion on Allocate above ends the set-up
        // first if the pool could not be made.
        m_pCreature = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        m_pCreature->Activate();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CVirtualMachineCommands* Commands() { return m_pServices->m_Commands.Get(); }

    // Runs the code as a script of the creature and keeps what it leaves on the stack; the run's result.
    int32_t Run(const std::string& source, int32_t valid = 1)
    {
        // The creature is the caller. Passing 0 for valid runs the same code as if there were no
        // valid caller, which some commands answer differently.
        return vesktest::RunAssembledCodeAs(*Commands(), *Machine(), source, m_pCreature->GetObjectId(),
                                            valid);
    }
    int32_t Depth() const { return m_pServices->m_VirtualMachine->m_Stack.m_nStackPointer; }
    const CVirtualMachineCell& Cell(int32_t index) { return Machine()->m_Stack.m_pValues[index]; }

    // The code must leave exactly one cell. Otherwise the expectation fails and -12345 is
    // returned, so that no cell is read that the code did not write. The cell's type is not
    // checked here.
    int32_t Int(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0);
        EXPECT_EQ(Depth(), 1);
        return Depth() == 1 ? Cell(0).m_nInt : -12345;
    }
    float Real(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0);
        EXPECT_EQ(Depth(), 1);
        return Depth() == 1 ? Cell(0).m_fFloat : -12345.0f;
    }
    // Unlike the number readers this one checks the cell's type first: a cell of another type
    // holds no string pointer to follow.
    std::string Text(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0);
        EXPECT_EQ(Depth(), 1);
        return Depth() == 1 && Machine()->m_Stack.m_pTypes[0] == VM_CELL_STRING ? Cell(0).m_pString->CStr()
                                                                                : "<none>";
    }
    // A vector is three cells with x at the bottom, the same layout that V pushes, so a result can
    // be compared component by component.
    Vector Vec(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0);
        EXPECT_EQ(Depth(), 3);
        return Depth() == 3 ? Vector{Cell(0).m_fFloat, Cell(1).m_fFloat, Cell(2).m_fFloat} : Vector{};
    }

    // The shared generator's draws from a seed, as the base services make them.
    static std::vector<int32_t> Draws(uint32_t seed, int count)
    {
        // The state advances modulo 2^32 through unsigned overflow, and a draw is bits 16 to 30 of
        // the new state, so it lies in 0 to 32767. From seed 1 the state becomes 22695478 and the
        // draw 346. The seed is a copy: the shared generator is not moved.
        std::vector<int32_t> draws;
        for (int i = 0; i < count; ++i)
        {
            seed = seed * 22695477u + 1u;
            draws.push_back(int32_t((seed >> 16) & 0x7FFFu));
        }
        return draws;
    }

    CWorldTimer& GameTimer() { return *m_pServices->m_GameTimer.Get(); }

    CArea* m_pArea = nullptr;
    CCreature* m_pCreature = nullptr;
};

TEST_F(ValueCommandsTest, StringCommands)
{
    // An insert position must lie below the length, so 3 is refused for "abc", and a substring
    // count of -1 means up to the end. For command 3 the width is capped at 18 and the decimals at
    // 9: width 25 gives seven blanks and the eleven characters of 3.141590118. Negative ones count
    // as 0, and 2.5 without decimals rounds to the even 2.
    const struct Case
    {
        const char* what;
        std::string code;
        const char* expected;
    } cases[] = {
        {"upper", Call(60, {S("Reed mArsh")}), "REED MARSH"},
        {"lower", Call(61, {S("Reed mArsh")}), "reed marsh"},
        {"right clamps", Call(62, {S("abc"), I(9)}), "abc"},
        {"right negative", Call(62, {S("abc"), I(-1)}), ""},
        {"left", Call(63, {S("abcdef"), I(2)}), "ab"},
        {"insert at the end is refused", Call(64, {S("abc"), S("X"), I(3)}), "abc"},
        {"insert at 0", Call(64, {S("abc"), S("X"), I(0)}), "Xabc"},
        {"insert nothing", Call(64, {S("abc"), S(""), I(1)}), "abc"},
        {"substring to the end", Call(65, {S("abcdef"), I(2), I(-1)}), "cdef"},
        {"substring past the end", Call(65, {S("abcdef"), I(4), I(10)}), "ef"},
        {"substring from outside", Call(65, {S("abc"), I(5), I(1)}), ""},
        {"int", Call(92, {I(-42)}), "-42"},
        {"hex", Call(396, {I(255)}), "0x000000ff"},
        {"hex of a negative", Call(396, {I(-1)}), "0xffffffff"},
        {"object", Call(272, {O(0x1A2B)}), "1a2b"},
        {"no object", Call(272, {O(0xFFFFFFFFu)}), "ffffffff"},
        {"float with width and decimals", Call(3, {F(1.5f), I(6), I(2)}), "  1.50"},
        {"float width and decimals clamped", Call(3, {F(3.14159f), I(25), I(12)}), "       3.141590118"},
        {"float negative width and decimals", Call(3, {F(2.5f), I(-3), I(-1)}), "2"},
        {"float width 17 stays", Call(3, {F(1.0f), I(17), I(0)}), "                1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.code), c.expected) << c.what;

    // Positions count from 0, and an empty search text answers -1 just like an absent one. Command
    // 232 skips leading blanks and stops at the first character that is no digit, so "  -42reeds"
    // gives -42, while text before the number gives 0.
    const struct IntCase
    {
        const char* what;
        std::string code;
        int32_t expected;
    } ints[] = {
        {"length", Call(59, {S("marsh")}), 5},
        {"length of nothing", Call(59, {S("")}), 0},
        {"find", Call(66, {S("abcabc"), S("ca")}), 2},
        {"find nothing", Call(66, {S("abcabc"), S("")}), -1},
        {"find absent", Call(66, {S("abc"), S("x")}), -1},
        {"leading digits", Call(232, {S("  -42reeds")}), -42},
        {"no leading number", Call(232, {S("reeds 42")}), 0},
        {"beyond 32 bits saturates", Call(232, {S("99999999999")}), 2147483647},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(Int(c.code), c.expected) << c.what;
    // The exponent is read as well and the trailing letter ends the number: 2.5e1 is 25.
    EXPECT_FLOAT_EQ(Real(Call(233, {S(" 2.5e1x")})), 25.0f);
    EXPECT_FLOAT_EQ(Real(Call(233, {S("x2.5")})), 0.0f);
}

TEST_F(ValueCommandsTest, MathCommandsComputeInDegreesAndGuardTheirDomains)
{
    // Arguments outside a function's domain give 0 instead of NaN or infinity: arc cos of 1.5, log
    // of 0, the root of -4, 0 to the power -1. The power 0 to 0 is no such case and gives 1. The
    // last rows are plain factors: 0.3048 a foot, 0.9144 a yard, 6 for a step, 3600 for an hour,
    // 60 for a minute.
    const struct Case
    {
        const char* what;
        std::string code;
        float expected;
    } cases[] = {
        {"abs", Call(67, {F(-2.5f)}), 2.5f},
        {"cos 60", Call(68, {F(60.0f)}), 0.5f},
        {"sin 30", Call(69, {F(30.0f)}), 0.5f},
        {"tan 45", Call(70, {F(45.0f)}), 1.0f},
        {"arc cos out of domain", Call(71, {F(1.5f)}), 0.0f},
        {"arc cos -1", Call(71, {F(-1.0f)}), 180.0f},
        {"arc sin out of domain", Call(72, {F(-1.01f)}), 0.0f},
        {"arc sin 1", Call(72, {F(1.0f)}), 90.0f},
        {"arc tan 1", Call(73, {F(1.0f)}), 45.0f},
        {"log of 0", Call(74, {F(0.0f)}), 0.0f},
        {"log of e", Call(74, {F(2.718281828f)}), 1.0f},
        {"pow of 0 to a negative", Call(75, {F(0.0f), F(-1.0f)}), 0.0f},
        {"pow 0 to 0", Call(75, {F(0.0f), F(0.0f)}), 1.0f},
        {"pow", Call(75, {F(2.0f), F(10.0f)}), 1024.0f},
        {"sqrt of a negative", Call(76, {F(-4.0f)}), 0.0f},
        {"sqrt", Call(76, {F(6.25f)}), 2.5f},
        {"int to float", Call(230, {I(-7)}), -7.0f},
        {"feet", Call(218, {F(10.0f)}), 3.048f},
        {"yards", Call(219, {F(10.0f)}), 9.144f},
        {"six-second steps", Call(121, {I(3)}), 18.0f},
        {"game hours", Call(122, {I(2)}), 7200.0f},
        {"minutes", Call(123, {I(2)}), 120.0f},
    };
    // Results of the math library differ in their last bits between machines.
    for (const Case& c : cases)
        EXPECT_NEAR(Real(c.code), c.expected, 1e-4f) << c.what;

    EXPECT_EQ(Int(Call(77, {I(-9)})), 9);
    // The positive counterpart, 2147483648, does not fit into 32 bits, so the smallest int comes
    // back unchanged.
    EXPECT_EQ(Int(Call(77, {I(INT32_MIN)})), INT32_MIN);
    // The fraction is cut off towards zero, so -2.7 gives -2 and not -3. A value that no 32-bit
    // int can hold, and NaN, give INT32_MIN; a plain C++ cast leaves both undefined, so the
    // command has to settle the result itself.
    const struct IntCase
    {
        float value;
        int32_t expected;
    } conversions[] = {{-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}, {3.0e9f, INT32_MIN}, {NAN, INT32_MIN}};
    for (const IntCase& c : conversions)
        EXPECT_EQ(Int(Call(231, {F(c.value)})), c.expected) << c.value;
}

TEST_F(ValueCommandsTest, RandomAndDiceDrawFromTheSharedGenerator)
{
    g_pQorBase->m_nRandomSeed = 1234;
    std::vector<int32_t> draws = Draws(1234, 3);
    // A range of 0 answers 0 but still takes a draw: the next call is compared with draws[1], not
    // draws[0].
    EXPECT_EQ(Int(Call(0, {I(0)})), 0);
    // A negative range counts by its size: -5 gives 0 to 4, the same as 5.
    EXPECT_EQ(Int(Call(0, {I(-5)})), draws[1] % 5);
    EXPECT_EQ(Int(Call(0, {I(1000)})), draws[2] % 1000);
    for (int i = 0; i < 50; ++i)
    {
        const int32_t value = Int(Call(0, {I(-5)}));
        EXPECT_TRUE(value >= 0 && value <= 4) << value;
    }

    // 300 dice wrap to 44 as an 8-bit count; 0 dice roll one.
    const struct Case
    {
        int32_t command;
        int32_t count;
        int32_t sides;
        // The number of dice that are really rolled. A count below 1 is raised to 1 before the
        // count is narrowed to 8 bits: -3 rolls one die, 300 becomes 300 - 256 = 44, and 256
        // passes the first step, then narrows to 0 and rolls none.
        int32_t rolled;
    } cases[] = {{98, 300, 6, 44}, {98, 0, 6, 1}, {98, -3, 6, 1}, {103, 2, 100, 2}, {95, 256, 2, 0}};
    for (const Case& c : cases)
    {
        // The seed is set anew for each case, so that the expected draws can be computed from 99
        // whatever the case before consumed.
        g_pQorBase->m_nRandomSeed = 99;
        draws = Draws(99, c.rolled);
        int32_t expected = 0;
        for (int32_t draw : draws)
            expected += draw % c.sides + 1;
        EXPECT_EQ(Int(Call(c.command, {I(c.count)})), expected) << c.command << " " << c.count;
        // The sum alone would not show a draw taken too many. The seed must stand where 99 lands
        // after one step per die, and must still be 99 when no die was rolled.
        EXPECT_EQ(g_pQorBase->m_nRandomSeed, c.rolled == 0 ? 99u : [&] {
            uint32_t seed = 99;
            for (int i = 0; i < c.rolled; ++i)
                seed = seed * 22695477u + 1u;
            return seed;
        }()) << "draws taken";
    }
}

TEST_F(ValueCommandsTest, TheSystemTimeStampIsTheFileTimesLowWord)
{
    FILETIME before{0, 0};
    // This reading has to come before the command: the check below subtracts it unsigned, and a
    // stamp older than it would turn into a huge difference.
    GetSystemTimeAsFileTime(&before);
    const uint32_t stamp = uint32_t(Int(Call(1047)));
    // 100-nanosecond units: within ten seconds of the platform's file time (the low word wraps).
    EXPECT_LT(stamp - before.dwLowDateTime, 100000000u);
}

TEST_F(ValueCommandsTest, GetStringByStrRefReadsGenderZeroAndKeepsTheTablesGender)
{
    GenderTlkTable table;
    // The shared base object now points at a table on this test's stack, so the pointer has to be
    // taken back before the test ends.
    g_pQorBase->m_pTlkTable = &table;
    // Gender 1 is set so that both halves show: the command's text must still say "his", and the
    // table must be back at 1 afterwards.
    table.SetGender(1);
    EXPECT_EQ(Text(Call(239, {I(17)})), "17 his");
    EXPECT_EQ(table.GetGender(), 1);
    CQorTlkResult later;
    table.Fetch(18, later, 0, 1);
    EXPECT_STREQ(later.m_sText.CStr(), "18 hers");
    // Clearing the pointer also sets up the last check: without a talk table the command answers
    // with empty text.
    g_pQorBase->m_pTlkTable = nullptr;
    EXPECT_EQ(Text(Call(239, {I(17)})), "");
}

TEST_F(ValueCommandsTest, VectorCommands)
{
    // 0, 3, 4 has length 5 and becomes 0, 0.6, 0.8. A zero vector stays zero, but one that is
    // merely too short, such as 1e-12 along z, becomes the x axis. Angles turn from x towards y,
    // so 90 degrees is 0, 1, 0. In the last row command 215 builds the location that command 223
    // takes apart.
    const struct Case
    {
        const char* what;
        std::string code;
        Vector expected;
    } vectors[] = {
        {"make", Call(142, {F(1.0f), F(2.0f), F(3.0f)}), {1.0f, 2.0f, 3.0f}},
        {"normalize", Call(137, {V(0.0f, 3.0f, 4.0f)}), {0.0f, 0.6f, 0.8f}},
        {"normalize zero", Call(137, {V(0.0f, 0.0f, 0.0f)}), {0.0f, 0.0f, 0.0f}},
        {"normalize tiny", Call(137, {V(0.0f, 0.0f, 1e-12f)}), {1.0f, 0.0f, 0.0f}},
        {"angle 90", Call(144, {F(90.0f)}), {0.0f, 1.0f, 0.0f}},
        {"position from location",
         Call(223, {Call(215, {O(7), V(1.0f, 2.0f, 3.0f), F(0.0f)})}),
         {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : vectors)
    {
        const Vector v = Vec(c.code);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.what;
    }
    // Command 145 answers from 0 upwards without negative angles: straight down the y axis is 270,
    // not -90. The zero vector has no direction and answers 0.
    const struct AngleCase
    {
        Vector v;
        float degrees;
    } angles[] = {{{0.0f, -1.0f, 0.0f}, 270.0f},
                  {{1.0f, 0.0f, 0.0f}, 0.0f},
                  {{0.0f, 0.0f, 0.0f}, 0.0f},
                  {{-1.0f, 1.0f, 0.0f}, 135.0f}};
    for (const AngleCase& c : angles)
        EXPECT_NEAR(Real(Call(145, {V(c.v.x, c.v.y, c.v.z)})), c.degrees, 1e-3f) << c.v.x << "," << c.v.y;
    // The z component counts too: 9 + 16 + 144 is 169, whose root is 13.
    EXPECT_FLOAT_EQ(Real(Call(104, {V(3.0f, 4.0f, 12.0f)})), 13.0f);
}

TEST_F(ValueCommandsTest, MakeLocationFacesTheAngleAndGivesItBack)
{
    ASSERT_EQ(Run(Call(215, {O(0x77), V(1.0f, 2.0f, 3.0f), F(90.0f)})), 0);
    ASSERT_EQ(Depth(), 1);
    // The structure belongs to the cell on the machine's stack, so it is examined before the next
    // run uses that stack.
    const auto* pLocation = static_cast<const CScriptLocation*>(Cell(0).m_pStructure);
    EXPECT_EQ(pLocation->m_nArea, 0x77u);
    EXPECT_NEAR(pLocation->m_fOrientationX, 0.0f, 1e-6f);
    EXPECT_NEAR(pLocation->m_fOrientationY, 1.0f, 1e-6f);
    EXPECT_EQ(pLocation->m_fOrientationZ, 0.0f);
    EXPECT_NEAR(Real(Call(225, {Call(215, {O(0x77), V(0.0f, 0.0f, 0.0f), F(90.0f)})})), 90.0f, 1e-4f);
    // The angle from a location keeps its sign: -135 comes back as -135 and not as 225, unlike the
    // angle command 145 takes from a vector.
    EXPECT_NEAR(Real(Call(225, {Call(215, {O(0x77), V(0.0f, 0.0f, 0.0f), F(-135.0f)})})), -135.0f, 1e-4f);
}

TEST_F(ValueCommandsTest, ObjectCommandsOnTheCaller)
{
    const uint32_t self = m_pCreature->GetObjectId();
    m_pCreature->SetTag("reedcutter");
    m_pCreature->SetModeValue(2, 5);
    EXPECT_EQ(Text(Call(168, {O(self)})), "reedcutter");
    // An id that belongs to no object gives empty text and no script error.
    EXPECT_EQ(Text(Call(168, {O(0x1000ABCDu)})), "");
    EXPECT_EQ(uint32_t(Int(Call(198, {O(self)}))), kInvalidObjectId);
    EXPECT_EQ(Int(Call(345)), 5);
    // With -4 set for 1 after the 5 for 2, the command answers 0: neither -4, nor the earlier 5,
    // nor their sum of 1.
    m_pCreature->SetModeValue(1, -4);
    EXPECT_EQ(Int(Call(345)), 0);
    EXPECT_EQ(Int(Call(30, {O(0x1000ABCDu), I(3)})), 0);

    // The last power's target names the area; the point never moves from the origin.
    m_pCreature->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    // The creature is made its own target, so the expected area is the one it stands in.
    m_pCreature->m_idLastSpellTarget = self;
    ASSERT_EQ(Run(Call(222)), 0);
    ASSERT_EQ(Depth(), 1);
    const auto* pLocation = static_cast<const CScriptLocation*>(Cell(0).m_pStructure);
    EXPECT_EQ(pLocation->m_nArea, m_pArea->GetObjectId());
    EXPECT_EQ(pLocation->m_fPositionX, 0.0f);
    EXPECT_NEAR(pLocation->m_fOrientationY, 1.0f, 1e-6f);
    // Without a valid caller: the cleared location.
    ASSERT_EQ(Run(Call(222), 0), 0);
    // The run succeeds here as well and still pushes a location, so a script has to look at the
    // area to tell that it is empty.
    EXPECT_EQ(static_cast<const CScriptLocation*>(Cell(0).m_pStructure)->m_nArea, kInvalidObjectId);
}

TEST_F(ValueCommandsTest, ObjectsAreMadeAtALocationAndWaypointsFoundByTheirLowerCasedTag)
{
    ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 0, 1));
    // This pool gets the counts 1 and 0 where the placeables above get 0 and 1: its one waypoint
    // exists from the start, and nothing is left for the creation command to use.
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeWaypoint)->Allocate(0, kObjectTypeWaypoint, 1, 0));
    // This is source text, not a location: the code for command 215 is run afresh inside each
    // creation call that includes it.
    const std::string at = Call(215, {O(m_pArea->GetObjectId()), V(4.0f, 5.0f, 0.0f), F(90.0f)});
    const uint32_t made = uint32_t(Int(Call(243, {I(int32_t(kObjectTypePlaceable)), S("pl_reedbasket"), at})));
    CGameObject* pMade = GameObjectServices::FindObject(made);
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pMade->GetPosition().x, 4.0f);
    EXPECT_NEAR(pMade->GetOrientation().y, 1.0f, 1e-6f);
    EXPECT_TRUE(pMade->GetFlagBit(0)) << "activated";
    // A pool without a dynamic slot makes nothing.
    EXPECT_EQ(uint32_t(Int(Call(243, {I(int32_t(kObjectTypeWaypoint)), S("wp_any"), at}))), kInvalidObjectId);

    CGameObject* pWaypoint = Campaign()->GetSlotObject(kObjectTypeWaypoint, 0);
    // The tag is set on the object and also entered in the campaign's own table, in lower case.
    // The search text is lower-cased too, so "FERRY_Post" matches.
    pWaypoint->SetTag("ferry_post");
    Campaign()->AddObjectTag("ferry_post", pWaypoint->GetObjectId(), 8);
    EXPECT_EQ(uint32_t(Int(Call(197, {S("FERRY_Post")}))), pWaypoint->GetObjectId());
    // The whole tag has to match; its beginning is not enough.
    EXPECT_EQ(uint32_t(Int(Call(197, {S("ferry")}))), kInvalidObjectId);
}

TEST_F(ValueCommandsTest, DeleteLocalTakesTheOwnerAsGiven)
{
    CVarTable* pVariables = GameObjectServices::GetVariables();
    ASSERT_NE(pVariables, nullptr);
    const uint32_t self = m_pCreature->GetObjectId();
    // The owner gets an int and a float under the same number 4, so that the deletion can be seen
    // to take the int and leave the float: the count falls from 2 to 1.
    pVariables->SetInt(self, 4, 11);
    pVariables->SetFloat(self, 4, 1.5f);
    ASSERT_EQ(Run(Call(265, {O(self), I(4)})), 0);
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(pVariables->GetCount(), 1);
    EXPECT_EQ(pVariables->GetFloat(self, 4), 1.5f);
    // Another owner's variable of that number stays.
    pVariables->SetInt(self + 1, 4, 3);
    // The owner has no int 4 any more, so this deletion finds nothing of its own, and the
    // neighbouring id's variable must not be taken in its place.
    ASSERT_EQ(Run(Call(265, {O(self), I(4)})), 0);
    EXPECT_EQ(pVariables->GetInt(self + 1, 4), 3);
}

TEST_F(ValueCommandsTest, PrintsPopTheirArgumentsAndPushNothing)
{
    const std::string prints[] = {
        Call(1, {S("hello"), I(0)}),    Call(2, {F(1.5f), I(25), I(12), I(2)}),
        Call(4, {I(7), I(2)}),          Call(5, {O(7), I(1)}),
        Call(141, {V(1, 2, 3), I(1)}),  Call(560, {S("stamp")}),
        Call(13, {S("a"), I(1), I(2)}), Call(189, {S("a"), S("b")}),
        Call(544, {O(7), I(1)}),        Call(944, {I(1), I(2), S("a"), S("b")}),
    };
    for (const std::string& code : prints)
    {
        EXPECT_EQ(Run(code), 0) << code;
        // An empty stack shows that each argument was popped in full, all three cells of the
        // vector for command 141 included.
        EXPECT_EQ(Depth(), 0) << code;
    }
    // The printed string is shown on screen whatever the prefix.
    ClearScreenText();
    ASSERT_EQ(Run(Call(1, {S("reeds bend"), I(0)})), 0);
    ASSERT_EQ(GetScreenTextCount(), 1);
    EXPECT_STREQ(GetScreenTextEntry(0)->text, "reeds bend");
    EXPECT_EQ(GetScreenTextEntry(0)->column, 5);
    EXPECT_EQ(GetScreenTextEntry(0)->row, 24);
    // The screen text outlives the test object, so the line is removed again once it has been
    // checked.
    ClearScreenText();
    // A missing argument fails the pop.
    EXPECT_EQ(Run(Call(2, {F(1.5f), I(25), I(12)})), VM_ERROR_POP_FAILED);
}

TEST_F(ValueCommandsTest, ExecuteScriptRunsOnTheObjectOnlyForAValidCaller)
{
    // t_mark sets local int 6 of its caller to 9.
    Put("override/t_mark." + std::string(ResTypeExtension(2010).CStr()),
        veskwriters::AssembleScript("PushConstant int 9\nPushConstant int 6\nPushConstant object 0\n"
                                    "CallCommand 55 3\nReturn"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CVarTable* pVariables = GameObjectServices::GetVariables();
    const uint32_t self = m_pCreature->GetObjectId();
    // The outer run returns 0 in both cases, so the local variable is the sign of what happened:
    // t_mark writes to its own caller, and without one nothing is written.
    ASSERT_EQ(Run(Call(8, {O(self), S("t_mark")}), 0), 0);
    EXPECT_EQ(pVariables->GetInt(self, 6), 0) << "without a valid caller the script has no caller";
    ASSERT_EQ(Run(Call(8, {O(self), S("t_mark")})), 0);
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(pVariables->GetInt(self, 6), 9);

    // The name is matched without regard to case, but name and type must both fit: the file was
    // written under type 2010, so 2065 finds nothing for the same name.
    EXPECT_EQ(Int(Call(1034, {S("T_MARK"), I(2010)})), 1);
    EXPECT_EQ(Int(Call(1034, {S("t_mark"), I(2065)})), 0);
    EXPECT_EQ(Int(Call(1034, {S("t_nowhere"), I(2010)})), 0);
}

TEST_F(ValueCommandsTest, ProcessValues)
{
    EXPECT_EQ(Int(Call(251)), 173741);
    EXPECT_EQ(Int(Call(953)), 0);
    EXPECT_EQ(Int(Call(161)), 0);
    EXPECT_EQ(Int(Call(565)), 0);
    EXPECT_EQ(Int(Call(992)), 127);
    // None of these numbers has an alias at this point; the answer turns to 1 below for 3, once
    // "LIVE3" is in the alias list.
    for (int32_t n : {0, 1, 7})
        EXPECT_EQ(Int(Call(751, {I(n)})), 0) << n;
    g_pQorBase->GetAliasList()->AddAlias("LIVE3", "live3");
    EXPECT_EQ(Int(Call(751, {I(3)})), 1);
}

// ---- The clock and the calendar

class CalendarCommandsTest : public ValueCommandsTest
{
protected:
    void SetUp() override
    {
        ValueCommandsTest::SetUp();
        m_pServices->m_FocusTimer.Create();
    }
    // The timer reports the day and the milliseconds together; the second value is dropped here.
    uint32_t Day(CWorldTimer& timer)
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        timer.GetWorldTime(day, ms);
        return day;
    }
    CWorldTimer& FocusTimer() { return *m_pServices->m_FocusTimer.Get(); }
};

TEST_F(CalendarCommandsTest, SetCalendarOnlyMovesForwardToANormalisedDate)
{
    const uint32_t tenHours = GameTimer().TimeOfDayToMs(10, 0, 0, 0);
    const struct Case
    {
        // A row that expects the date 2, 3, 4 is a request that is ignored, since each case starts
        // on that day. Dates are compared after normalising: day 30 of month 0 becomes month 1,
        // day 1, which is still before today in year 2 but later in year 4. Year 1401 is later as
        // well, yet it is refused.
        const char* what;
        int32_t year, month, day;
        uint32_t expectedDay;
    } cases[] = {
        {"today", 2, 3, 4, CWorldTimer::CalendarToDays(2, 3, 4)},
        {"day 30 of month 0 normalises to a date before today", 2, 0, 30,
         CWorldTimer::CalendarToDays(2, 3, 4)},
        {"month 12 is month 0 of the next year", 2, 12, 0, CWorldTimer::CalendarToDays(3, 0, 0)},
        {"day 30 of month 0, later year", 4, 0, 30, CWorldTimer::CalendarToDays(4, 1, 1)},
        {"an earlier date", 1, 5, 5, CWorldTimer::CalendarToDays(2, 3, 4)},
        {"year 1401", 1401, 0, 0, CWorldTimer::CalendarToDays(2, 3, 4)},
        {"a negative day", 5, 0, -1, CWorldTimer::CalendarToDays(2, 3, 4)},
    };
    for (const Case& c : cases)
    {
        // Both timers are set back for each case, because an accepted date moves both of them. The
        // focus timer starts at day 0, so its day afterwards is the number of days moved.
        GameTimer().SetCalendar(CWorldTimer::CalendarToDays(2, 3, 4), tenHours, false);
        FocusTimer().SetCalendar(0, 0, false);
        ASSERT_EQ(Run(Call(11, {I(c.year), I(c.month), I(c.day)})), 0) << c.what;
        EXPECT_EQ(Day(GameTimer()), c.expectedDay) << c.what;
        // The time of day stays at ten whether the date was accepted or refused.
        EXPECT_EQ(GameTimer().GetHour(), 10u) << c.what;
        // The focus-scaled calendar moves by the same span.
        EXPECT_EQ(Day(FocusTimer()), c.expectedDay - CWorldTimer::CalendarToDays(2, 3, 4)) << c.what;
    }
}

TEST_F(CalendarCommandsTest, TheTimeOfDayIsReadAndAnEarlierOneMovesToTheNextDay)
{
    GameTimer().SetCalendar(5, GameTimer().TimeOfDayToMs(10, 20, 30, 400), false);
    FocusTimer().SetCalendar(0, 0, false);
    EXPECT_EQ(Int(Call(16)), 10);
    EXPECT_EQ(Int(Call(17)), 20);
    EXPECT_EQ(Int(Call(18)), 30);
    EXPECT_EQ(Int(Call(19)), 400);
    EXPECT_EQ(Int(Call(405)), 1);
    EXPECT_EQ(Int(Call(406)), 0);

    // 3:00 lies before 10:20, and the clock does not run backwards, so day 5 becomes day 6.
    ASSERT_EQ(Run(Call(12, {I(3), I(0), I(0), I(0)})), 0);
    EXPECT_EQ(Day(GameTimer()), 6u);
    EXPECT_EQ(GameTimer().GetHour(), 3u);
    EXPECT_EQ(Int(Call(407)), 0);
    EXPECT_EQ(Int(Call(406)), 1);
    // The focus calendar followed by the same span: from 10:20:30.400 to 03:00 of the next day.
    uint32_t day = 0;
    uint32_t ms = 0;
    FocusTimer().GetWorldTime(day, ms);
    // The full day is added before the later time is subtracted, since 3:00 minus 10:20:30.400
    // would fall below zero in unsigned numbers. The span is a day less 7:20:30.400.
    const uint64_t span = uint64_t(GameTimer().m_nMsPerDay) + GameTimer().TimeOfDayToMs(3, 0, 0, 0) -
                          GameTimer().TimeOfDayToMs(10, 20, 30, 400);
    // Day and milliseconds are joined into one count, so a span of any split compares correctly;
    // the day's length is taken from the game timer for both clocks.
    EXPECT_EQ(uint64_t(day) * GameTimer().m_nMsPerDay + ms, span);
}

TEST_F(CalendarCommandsTest, MinutesPlayedAreWholeMinutesOfThisAndEarlierSessions)
{
    Campaign()->StartPlayClock();
    // 125 seconds are 2 minutes and 5 seconds, and the rest is dropped.
    m_Clock.AdvanceMilliseconds(125000);
    EXPECT_EQ(Int(Call(171)), 2);
    // 59 seconds from earlier sessions make 184 together, which is 3 whole minutes. Rounding each
    // session down by itself would give 2 + 0.
    Campaign()->m_nTimePlayedBeforeUs = 59000000;
    EXPECT_EQ(Int(Call(171)), 3);
}

// ---- Tables through the script list

class ScriptListCommandsTest : public ValueCommandsTest
{
protected:
    void SetUp() override
    {
        ValueCommandsTest::SetUp();
        m_pTables = std::make_unique<creaturetest::ScopedRulesTables>(m_dir.Join("override"));
    }
    void TearDown() override
    {
        // The tables go first, while the fixture they were set up on is still standing; this is
        // the reverse of the order in SetUp.
        m_pTables.reset();
        ValueCommandsTest::TearDown();
    }
    std::unique_ptr<creaturetest::ScopedRulesTables> m_pTables;
};

TEST_F(ScriptListCommandsTest, CellsAreReadFromTheListedTable)
{
    // Each row of this list names a table by number: row 0 leads to table 5, row 1 is left empty.
    vesktest::TwoDATable list;
    list.columns = {"2DA"};
    list.Row({"5"});
    list.Row({""});
    vesktest::TwoDATable reeds;
    reeds.columns = {"Name", "Height", "Count"};
    reeds.Row({"cattail", "1.5", "12"});
    reeds.Row({"sedge", "0.75", "3"});
    vesktest::TwoDATable first;
    first.columns = {"Count"};
    first.Row({"99"});
    m_pTables->Put(0, first);
    m_pTables->Put(5, reeds);
    m_pTables->Put(23, list);
    // Loading comes after the last Put, so that the list and the tables it names are all in place.
    m_pTables->Load();

    // The arguments are the list row, the table row and the column: list row 0 leads to table 5,
    // whose row 1 holds "sedge" in column 0.
    EXPECT_EQ(Text(Call(859, {I(0), I(1), I(0)})), "sedge");
    EXPECT_FLOAT_EQ(Real(Call(860, {I(0), I(0), I(1)})), 1.5f);
    EXPECT_EQ(Int(Call(861, {I(0), I(1), I(2)})), 3);
    // Commands 301 to 303 take the column by name instead of by index; the case of the name does
    // not matter, as "height" shows.
    EXPECT_EQ(Int(Call(301, {I(0), I(0), S("Count")})), 12);
    EXPECT_FLOAT_EQ(Real(Call(302, {I(0), I(1), S("height")})), 0.75f);
    EXPECT_EQ(Text(Call(303, {I(0), I(0), S("Name")})), "cattail");
    // Command 1015 answers the number of rows of the listed table, 1016 the number of its columns.
    EXPECT_EQ(Int(Call(1015, {I(0)})), 2);
    EXPECT_EQ(Int(Call(1016, {I(0)})), 3);
    // An empty "2DA" cell reads table 0.
    EXPECT_EQ(Int(Call(301, {I(1), I(0), S("Count")})), 99);
    // Cells out of range give their type's default.
    EXPECT_EQ(Int(Call(861, {I(0), I(7), I(0)})), 0);
    // A negative row is out of range just like one past the end, and for text the default is the
    // empty string.
    EXPECT_EQ(Text(Call(303, {I(0), I(-1), S("Name")})), "");
}

TEST_F(ScriptListCommandsTest, WithoutTheScriptListTheIndexReadsStopAndTheOthersPushDefaults)
{
    vesktest::TwoDATable only;
    only.columns = {"A"};
    only.Row({"1"});
    m_pTables->Put(0, only);
    m_pTables->Load();
    // Nothing was put at 23, so there is no list to look in. The reads by column index then end
    // the script with an error, while the reads by name and the row count let it go on with 0 or
    // empty text.
    EXPECT_EQ(Run(Call(861, {I(0), I(0), I(0)})), VM_ERROR_PUSH_FAILED);
    EXPECT_EQ(Int(Call(301, {I(0), I(0), S("A")})), 0);
    EXPECT_EQ(Text(Call(303, {I(0), I(0), S("A")})), "");
    EXPECT_EQ(Int(Call(1015, {I(0)})), 0);
}

} // namespace valuecommandstest
