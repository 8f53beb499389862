// Tests of the effect list handler's dispatch: which types have which handlers, and the answer 1 of the
// types without one.

#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST(EffectListHandler, TablesHoldTheHandlersOfEveryTypeAndPulsesOnlyForTheEightPulsingTypes)
{
    CEffectListHandler handler;
    handler.Initialize();
    const std::set<uint16_t> withoutHandlers = {0, 7, 9, 10};
    const std::set<uint16_t> pulsing = {3, 6, 12, 23, 30, 34, 46, 54};
    for (uint16_t type = 0; type < CEffectListHandler::kTypeCount; ++type)
    {
        SCOPED_TRACE(type);
        const bool handled = withoutHandlers.count(type) == 0;
        EXPECT_EQ(handler.GetApplyHandler(type) != nullptr, handled);
        EXPECT_EQ(handler.GetRemoveHandler(type) != nullptr, handled);
        EXPECT_EQ(handler.GetPulseHandler(type) != nullptr, pulsing.count(type) != 0);
    }
}

TEST(EffectListHandler, TypesWithoutHandlersAnswerOneToEveryEvent)
{
    CEffectListHandler handler;
    handler.Initialize();
    for (uint16_t type : {0, 7, 9, 10, 56, 57, 0xFFFF})
    {
        SCOPED_TRACE(type);
        CGameEffect effect(0);
        effect.m_nType = type;
        EXPECT_EQ(handler.OnApplyEffect(nullptr, &effect, 0), 1);
        EXPECT_EQ(handler.OnRemoveEffect(nullptr, &effect), 1);
        EXPECT_EQ(handler.OnPulseEffect(nullptr, &effect), 1);
    }
    // A type the list has no handler for also answers 1 for a non-pulsing type's pulse.
    CGameEffect floaty(0);
    floaty.m_nType = 18;
    EXPECT_EQ(handler.OnPulseEffect(nullptr, &floaty), 1);
}

} // namespace
