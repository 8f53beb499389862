// Tests of the effect list handler's dispatch: which types have which handlers, and the answer 1 of the
// types without one.

#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "gui/floaty.h"

#include "effects_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Walks the type numbers below kTypeCount and compares each lookup with a set in both directions,
// so a missing handler fails and so does an unexpected one. Apply and remove handlers go together:
// a type has both or neither.
TEST(EffectListHandler, TablesHoldTheHandlersOfEveryTypeAndPulsesOnlyForTheEightPulsingTypes)
{
    CEffectListHandler handler;
    handler.Initialize();
    const std::set<uint16_t> withoutHandlers = {0, 7, 9, 10};
    // Types in this set need a pulse handler on top of the apply and remove pair. A type that
    // gains or loses pulsing has to be changed here as well.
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
    // 0, 7, 9 and 10 are gaps inside the tables, while 56, 57 and 0xFFFF check that a number past
    // the handled types is answered rather than used as an index. The object passed is null, so
    // the answer 1 must not depend on it.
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
    // Type 18 has apply and remove handlers but is not among the pulsing types, so only its pulse
    // lookup comes back empty.
    floaty.m_nType = 18;
    EXPECT_EQ(handler.OnPulseEffect(nullptr, &floaty), 1);
}

using FeedbackTest = effectstest::EffectsTest;

TEST_F(FeedbackTest, FeedbackTextGoesUpAsAManagedFloatyAndComesDownWithItsEffect)
{
    CreateFloatyLists();
    CCreature* creature = m_Creatures[0];
    CGameEffect effect(1);
    CEffectListHandler::ShowEffectFeedback(creature, &effect, 5150);
    ASSERT_EQ(GetManagedFloaties().size(), 1u);
    EXPECT_EQ(GetManagedFloaties()[0].row, 12);
    EXPECT_EQ(GetManagedFloaties()[0].strRef, 5150);
    // The effect keeps the id of its floaty, which ties the text to the effect that is later
    // passed to RemoveEffectFeedback.
    EXPECT_EQ(effect.m_nManagedFloatyId, GetManagedFloaties()[0].id);
    CEffectListHandler::RemoveEffectFeedback(creature, &effect);
    EXPECT_EQ(GetManagedFloaties().size(), 0u);

    // No text without a text reference, or when the effect shows no floaties.
    CGameEffect quiet(1);
    // The two refusals are checked apart: this effect has a valid text reference but its floaties
    // are off, while the next call uses an effect that may show them but passes reference 0.
    quiet.m_bShowFloaties = 0;
    CEffectListHandler::ShowEffectFeedback(creature, &quiet, 5150);
    CEffectListHandler::ShowEffectFeedback(creature, &effect, 0);
    EXPECT_EQ(GetManagedFloaties().size(), 0u);
    EXPECT_EQ(quiet.m_nManagedFloatyId, 0u);
    CreateFloatyLists();
}

TEST_F(FeedbackTest, PlayerOnlyHandlersRefuseOtherCreaturesAndRowsAreCheckedAgainstTheirTable)
{
    CGameEffect effect(1);
    EXPECT_EQ(CEffectListHandler::HandlerPlayerCreature(m_Creatures[0], &effect), nullptr);
    EXPECT_EQ(CEffectListHandler::HandlerPlayerCreature(m_pPlayer, &effect), m_pPlayer);
    // A valid creature is not enough: without an effect the lookup gives null too.
    EXPECT_EQ(CEffectListHandler::HandlerCreature(m_Creatures[0], nullptr), nullptr);

    // The crust table (37) of the fixture has kCrustRowCount rows.
    EXPECT_NE(CEffectListHandler::GetTableRow(37, 0), nullptr);
    // With 42 rows, 41 is the last valid row and 42 the first one refused. A negative row and an
    // unknown table number also give null instead of a pointer.
    EXPECT_NE(CEffectListHandler::GetTableRow(37, effectstest::kCrustRowCount - 1), nullptr);
    EXPECT_EQ(CEffectListHandler::GetTableRow(37, effectstest::kCrustRowCount), nullptr);
    EXPECT_EQ(CEffectListHandler::GetTableRow(37, -1), nullptr);
    EXPECT_EQ(CEffectListHandler::GetTableRow(12345, 0), nullptr);
}

} // namespace
