// The script commands on a creature's known styles, run by assembled code in an object world: the queries
// answer from the list (with their answers for no creature), a switch command passes the style and its tag,
// and a style is not taken away in a fight.
#include "objects/gameobject_fixture.h"
#include "combat/styledescriptor.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachinecommands.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using TestCommands = scripttest::ObjectFromIntCommands;

// The object id is known only at run time, so the argument is built as source text that can be
// spliced in front of a CallCommand line.
std::string ObjectArg(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
std::string Int(int32_t value)
{
    return "PushConstant int " + std::to_string(value) + "\n";
}

class StyleCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 0));
        m_pServices->m_Commands.Reset(std::make_unique<TestCommands>());
        // The machine is handed a plain pointer, so the replacement command set has to be attached
        // again after the reset, before any code runs.
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        CGameObject* pObject = Campaign()->GetSlotObject(kObjectTypeCreature, 0);
        m_pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
        ASSERT_NE(m_pCreature, nullptr);
        // Styles 4 (level 2, current), 7 (level 5) and 9 (disabled).
        m_pCreature->m_lstStyles.clear();
        // The order fixes the list indexes that command 501 is asked for: style 4 at index 0, 7 at
        // 1 and 9 at 2.
        for (const auto& [id, level] : {std::pair<int32_t, uint8_t>{4, 2}, {7, 5}, {9, 1}})
        {
            auto pStyle = std::make_unique<CStyleDescriptor>();
            pStyle->m_nStyleId = id;
            pStyle->m_nStyleLevel = level;
            m_pCreature->m_lstStyles.push_back(std::move(pStyle));
        }
        // The disabled style keeps its place at index 2 but is left out of the answers: the count
        // is 2 for three entries, and index 2 answers -1.
        m_pCreature->m_lstStyles[2]->Disable();
        // Index and id are written directly, past the switching code, so the two must name the
        // same entry: index 0 holds style 4.
        m_pCreature->m_nCurrentStyleIndex = 0;
        m_pCreature->m_nCurrentStyleId = 4;
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    int32_t Run(const std::string& source)
    {
        // The code runs with no caller, so a command can reach the creature only through the
        // object pushed for it.
        return vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source, kInvalidObjectId, 0);
    }
    // The int the code leaves on the stack; -1000 when it leaves nothing.
    int32_t Value(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0);
        // The answer is read from the bottom cell, so it is copied out before the stack is
        // cleared; a value left behind would be taken for the next run's answer.
        const int32_t result = Machine()->m_Stack.m_nStackPointer > 0 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return result;
    }

    CCreature* m_pCreature = nullptr;
};

TEST_F(StyleCommandsTest, TheQueriesAnswerFromTheKnownStylesAndForNoCreature)
{
    const uint32_t self = m_pCreature->GetObjectId();
    struct Case
    {
        const char* what;
        std::string code;
        int32_t creatureAnswer;
        int32_t noCreatureAnswer;
    };
    const auto call = [](int32_t command, int32_t count) {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    };
    // Two answers per row: the first for the creature, the second for the invalid id. Command 501
    // answers -1 where there is no style to name, the other commands 0.
    const Case cases[] = {
        {"708 current style id", call(708, 1), 4, 0},
        {"500 style count", call(500, 1), 2, 0},
        {"499 knows style 7", Int(7) + "@" + call(499, 2), 1, 0},
        {"499 a disabled style is not known", Int(9) + "@" + call(499, 2), 0, 0},
        {"501 the id at index 1", Int(1) + "@" + call(501, 2), 7, -1},
        {"501 a disabled entry", Int(2) + "@" + call(501, 2), -1, -1},
        {"501 outside the list", Int(3) + "@" + call(501, 2), -1, -1},
        {"138 the level of style 7", Int(7) + "@" + call(138, 2), 5, 0},
        {"138 an unknown style", Int(12) + "@" + call(138, 2), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // "@" marks where the object goes: the arguments are pushed last to first.
        const auto with = [&](uint32_t id) {
            // For 499 the result is push 7, push object, call with 2 arguments, which leaves the
            // object on top. Code without the mark takes one argument, so the object goes in front
            // of the call.
            std::string code = c.code;
            const size_t at = code.find('@');
            return at == std::string::npos ? ObjectArg(id) + code
                                           : code.substr(0, at) + ObjectArg(id) + code.substr(at + 1);
        };
        EXPECT_EQ(Value(with(self)), c.creatureAnswer);
        EXPECT_EQ(Value(with(kInvalidObjectId)), c.noCreatureAnswer);
    }
}

TEST_F(StyleCommandsTest, SwitchStyleTakesTheStyleOutOfAFightAndAStyleIsNotRemovedInAFight)
{
    const uint32_t self = m_pCreature->GetObjectId();
    // Without the force argument the tag is 1; the style id is 16 bits wide.
    EXPECT_EQ(Run(Int(7 + 0x10000) + ObjectArg(self) + "CallCommand 709 2\n"), 0);
    // 7 + 0x10000 is 65543; its low 16 bits are 7 again, a style the creature knows.
    EXPECT_EQ(m_pCreature->GetCurrentStyleId(), 7);
    EXPECT_EQ(m_pCreature->m_nSwitchTag, 1);
    // Pushed last to first: force 0, style 4, object. The explicit 0 must replace the tag of 1
    // left by the call before.
    EXPECT_EQ(Run(Int(0) + Int(4) + ObjectArg(self) + "CallCommand 709 3\n"), 0);
    EXPECT_EQ(m_pCreature->GetCurrentStyleId(), 4);
    EXPECT_EQ(m_pCreature->m_nSwitchTag, 0);

    m_pCreature->m_bInCombat = 1;
    // The refusal is no script error: the run still returns 0, so the list itself has to be
    // checked.
    EXPECT_EQ(Run(Int(7) + ObjectArg(self) + "CallCommand 78 2\n"), 0);
    EXPECT_EQ(m_pCreature->KnowsStyle(7), 1) << "refused in a fight";
    m_pCreature->m_bInCombat = 0;
    // The same call succeeds once the combat flag is down, which shows that the flag alone held
    // the style back.
    EXPECT_EQ(Run(Int(7) + ObjectArg(self) + "CallCommand 78 2\n"), 0);
    EXPECT_EQ(m_pCreature->KnowsStyle(7), 0);
    EXPECT_EQ(Run(Int(7) + ObjectArg(kInvalidObjectId) + "CallCommand 78 2\n"), 0) << "no creature: nothing";
}

} // namespace
