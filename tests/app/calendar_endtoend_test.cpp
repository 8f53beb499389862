// The calendar and the random numbers scripts see, kept by a save and brought back by a load in a new
// application: a script moves the date and sets the time of day in the running sample game, draws random
// numbers, and after the load the same commands read the same date and the draws go on where they were.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/qorbase.h"
#include "objects/worldtimer.h"
#include "script/virtualmachine.h"

#include "sampleapp_fixture.h"
#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <string>

namespace calendarendtoend
{

class CalendarEndToEnd : public vesktest::SampleAppTest
{
protected:
    // Runs the code on the game's machine and gives the ints it leaves, bottom first.
    std::vector<int32_t> Ints(const std::string& source)
    {
        CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
        EXPECT_NE(vm, nullptr);
        std::vector<int32_t> values;
        if (vm == nullptr)
            return values;
        vm->m_Stack.ClearStack();
        EXPECT_EQ(vesktest::RunAssembledCode(*vm, source), 0);
        for (int32_t i = 0; i < vm->m_Stack.m_nStackPointer; ++i)
            values.push_back(vm->m_Stack.m_pValues[i].m_nInt);
        vm->m_Stack.ClearStack();
        return values;
    }
};

// Year 3, month 4, day 5 at 14:30; then the hour, minute, whether it is day, and three dice of 100.
constexpr const char* kSetDate = R"(
    PushConstant int 5
    PushConstant int 4
    PushConstant int 3
    CallCommand 11 3
    PushConstant int 0
    PushConstant int 0
    PushConstant int 30
    PushConstant int 14
    CallCommand 12 4
)";
constexpr const char* kReadClock = R"(
    CallCommand 16 0
    CallCommand 17 0
    CallCommand 405 0
)";
constexpr const char* kDraws = R"(
    PushConstant int 100
    CallCommand 0 1
    PushConstant int 100
    CallCommand 0 1
    PushConstant int 100
    CallCommand 0 1
)";

TEST_F(CalendarEndToEnd, ASaveAndLoadKeepTheDateScriptsSetAndTheirRandomDraws)
{
    StartNewGame();
    ASSERT_NE(Campaign(), nullptr);
    ASSERT_TRUE(Ints(kSetDate).empty());
    EXPECT_EQ(Ints(kReadClock), (std::vector<int32_t>{14, 30, 1}));
    uint32_t day = 0;
    uint32_t ms = 0;
    g_pAppBase->m_pGameTimer->GetWorldTime(day, ms);
    EXPECT_EQ(day, CWorldTimer::CalendarToDays(3, 4, 5));

    ASSERT_EQ(Campaign()->SaveGame("almanac", 0), 1);
    const std::vector<int32_t> draws = Ints(kDraws);
    ASSERT_EQ(draws.size(), 3u);

    Restart();
    LoadSlot("almanac");
    ASSERT_NE(Campaign(), nullptr);
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_EQ(Ints(kReadClock), (std::vector<int32_t>{14, 30, 1}));
    g_pAppBase->m_pGameTimer->GetWorldTime(day, ms);
    EXPECT_EQ(day, CWorldTimer::CalendarToDays(3, 4, 5));
    // An earlier date stays refused after the load: the calendar never goes back.
    EXPECT_TRUE(Ints("PushConstant int 0\nPushConstant int 0\nPushConstant int 1\nCallCommand 11 3").empty());
    g_pAppBase->m_pGameTimer->GetWorldTime(day, ms);
    EXPECT_EQ(day, CWorldTimer::CalendarToDays(3, 4, 5));
    EXPECT_EQ(Ints(kDraws), draws) << "the draws go on from the saved seed";
}

} // namespace calendarendtoend
