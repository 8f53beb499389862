// The fighting styles' player moves: the move a command selects (index order, combos, advances, costs and
// chi charges), presses and releases, the button bits, the follow-up chains and the style-move queries.
#include "combatstyles_fixture.h"

#include "creatures/cutscenemovequeue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using stylestest::StylesWorld;

// Names the state in which no combo is running, both as the previous-move argument and as the
// value of m_nPrevMove. A failed search answers with a plain -1 instead, and the tests below
// compare against that literal.
constexpr int32_t kNoMove = CCombatStyles::kNoPreviousMove;

// Each case has several rows whose mask fits, and the answer is the highest index that passes
// every condition. Button 0x1 after move 2 fits the jab (2) and the cross (3), so 3 wins. Move 9
// also takes 0x1 and has a higher index, but its animation is -3, so it must never be the answer.
TEST_F(StylesWorld, TheHighestMatchingMoveWinsAndCombosContinueOnlyFromTheirPredecessor)
{
    CPlayerCreature& player = *Player();
    player.SetChi(0.0f, 1);
    struct Case
    {
        const char* what;
        int32_t buttons;
        int32_t prev;
        uint32_t advances;
        int32_t move;
        int32_t anim;
    };
    const Case cases[] = {
        {"an opener after no move", 0x1, kNoMove, 0, 2, 2},
        {"an opener after any move", 0x1, 4, 0, 2, 2},
        {"the combo's next move after its predecessor", 0x1, 2, 0, 3, 3},
        {"deeper in the combo", 0x1, 3, 0, 8, 8},
        {"a move needing an advance, with it, beats the lower opener", 0x1, kNoMove, 0x4, 5, 5},
        {"the advance outranks the combo too", 0x1, 2, 0x4 | 0x1, 5, 5},
        {"extra buttons do not stop a match", 0x1 | 0x10000, kNoMove, 0, 2, 2},
        {"the second button", 0x100, kNoMove, 0, 4, 4},
        {"no move takes the buttons", 0x10000, kNoMove, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        // The advances live in the current style's descriptor, not in an argument, so every pass
        // overwrites them. Otherwise the 0x4 of one case would let move 5 win in the next.
        player.GetCurrentStyleDescriptor()->m_nAdvanceInfo = c.advances;
        int32_t anim = -1;
        EXPECT_EQ(Styles().FindMoveForCommand(c.buttons, c.prev, 0, &anim, &player), c.move) << c.what;
        // The animation is compared only when a move was found, so the -1 in the last case's anim
        // column is not checked.
        if (c.move != -1)
        {
            EXPECT_EQ(anim, c.anim) << c.what;
        }
    }
}

// A cost that cannot be paid does not end the search; it goes on to lower indices. Buttons 0x101
// contain the masks of moves 6, 4 and 2, so the answer drops from 6 to 4, not to "no move". The
// third argument, when 1, leaves the costs out, and the animation pointer may be null.
TEST_F(StylesWorld, UnaffordableMovesArePassedOver)
{
    CPlayerCreature& player = *Player();
    player.SetChi(0.0f, 1);
    // The chi kick (0x101) costs chi: with none the strong move below it is taken.
    EXPECT_EQ(Styles().FindMoveForCommand(0x101, kNoMove, 0, nullptr, &player), 4);
    EXPECT_EQ(Styles().FindMoveForCommand(0x101, kNoMove, 1, nullptr, &player), 6) << "costs skipped";
    // Half a point is rounded down to 0, which is still short of the kick's cost of 1.
    player.SetChi(0.5f, 1);
    EXPECT_EQ(Styles().FindMoveForCommand(0x101, kNoMove, 0, nullptr, &player), 4) << "chi is counted whole";

    // Drunkenness below the cost.
    player.m_fDrunk = 4.9f;
    EXPECT_EQ(Styles().FindMoveForCommand(0x1000100, kNoMove, 0, nullptr, &player), 4);
    // The cost is an inclusive limit: 4.9 falls back to the strong move, exactly 5.0 pays for the
    // lurch. The buttons 0x1000100 contain the strong move's 0x100 as well, which is why 4 is the
    // fallback.
    player.m_fDrunk = 5.0f;
    EXPECT_EQ(Styles().FindMoveForCommand(0x1000100, kNoMove, 0, nullptr, &player), 10);
}

// Move 7 needs move 2 as its predecessor, so every call here passes 2. With the charge missing,
// the same button 0x100 falls back to the opener 4.
TEST_F(StylesWorld, AChiChargedMoveNeedsTheChargeOrInModeTwoTheArmedStatus)
{
    CPlayerCreature& player = *Player();
    // The charged strike after the jab needs 1 x the style's chi unit 2.
    player.m_fChargedChi = 1.9f;
    EXPECT_EQ(Styles().FindMoveForCommand(0x100, 2, 0, nullptr, &player), 4);
    player.m_fChargedChi = 2.0f;
    EXPECT_EQ(Styles().FindMoveForCommand(0x100, 2, 0, nullptr, &player), 7);

    player.m_nChiMode = 2;
    // The charge is emptied so that only status 23 can let the move through in mode 2.
    player.m_fChargedChi = 0.0f;
    EXPECT_EQ(Styles().FindMoveForCommand(0x100, 2, 0, nullptr, &player), 4) << "mode 2 without status 23";
    player.SetStatus(23, 1, -1, 2.0f);
    EXPECT_EQ(Styles().FindMoveForCommand(0x100, 2, 0, nullptr, &player), 7);
}

TEST_F(StylesWorld, StylesOutsideTheTableOrNotLoadedHaveNoMoves)
{
    CPlayerCreature& player = *Player();
    player.AddStyle(2, 1);
    player.SetCurrentStyleById(2);
    EXPECT_EQ(Styles().FindMoveForCommand(0x1, kNoMove, 1, nullptr, &player), -1);
    // A refused chain answers 0, while the searches for a move or a follow-up answer -1.
    EXPECT_EQ(Styles().QueueMoveChain(2, &player), 0);
    // Animation 2 has the follow-up 8 in style 0, so -1 here comes from the style. The table has
    // rows 0 to 6, which makes 7 the first index past its end.
    EXPECT_EQ(Styles().GetFollowUpAnim(2, 2), -1);
    EXPECT_EQ(Styles().GetFollowUpAnim(2, 7), -1);
    EXPECT_EQ(Styles().GetFollowUpAnim(2, -1), -1);
}

TEST_F(StylesWorld, WithActionElevenOffTheSecondAttackButtonActsAsTheFirst)
{
    CPlayerCreature& player = *Player();
    Styles().ExecutePlayerCommand(0x100, &player);
    EXPECT_EQ(Styles().m_nPrevMove, 4) << "the strong move";
    EXPECT_EQ(Styles().m_nHeldButtons, 0x100);

    // Clears the held buttons and the combo, so the next press is judged on its own. With move 2
    // still remembered, a press that ends up as 0x1 would continue to the cross (3) instead of
    // giving the jab.
    Styles().ResetCommands();
    Input().disabled = CCombatStyles::kActionSecondAttack;
    Styles().ExecutePlayerCommand(0x100, &player);
    EXPECT_EQ(Styles().m_nPrevMove, 2) << "the jab";
    EXPECT_EQ(Styles().m_nHeldButtons, 0x1);
    EXPECT_EQ(Styles().m_nCommandButtons, 0x1);

    // Action 12 off turns both attack buttons together into the first.
    Styles().ResetCommands();
    Input().disabled = CCombatStyles::kActionBothAttacks;
    // Chi 5 covers the kick's cost of 1, so move 6 would be affordable for 0x101. The answer 2
    // therefore comes from the buttons being rewritten to 0x1, not from a cost.
    player.SetChi(5.0f, 1);
    Styles().ExecutePlayerCommand(0x101, &player);
    EXPECT_EQ(Styles().m_nPrevMove, 2);
    EXPECT_GT(Input().flushWordClears, 0);
}

TEST_F(StylesWorld, APressNobodyMayUseLeavesItsBitsOutOfTheHeldButtons)
{
    CPlayerCreature& player = *Player();
    // Starts with a bit already held, so the checks show both that a refused press adds nothing
    // and that it leaves earlier bits alone.
    Styles().m_nHeldButtons = 0x10;
    Styles().ExecutePlayerCommand(0x10000, &player);
    EXPECT_EQ(Styles().m_nHeldButtons, 0x10) << "no move matched";
    EXPECT_EQ(Styles().m_nPrevMove, kNoMove);

    // Status 2 still lets a block through but no move and no chi power-up.
    player.SetStatus(2, 1, -1, 2.0f);
    Styles().ExecutePlayerCommand(0x1000, &player);
    EXPECT_FALSE(player.HasStatus(CCreature::kStatusChiPowerUp));
    Styles().ExecutePlayerCommand(0x1, &player);
    EXPECT_EQ(Styles().m_nHeldButtons, 0x10);
    // The status has to go before the next part, since it would refuse the power-up press there
    // too.
    player.SetStatus(2, 0, -1, 2.0f);

    // A chi power-up press starts it and ends the combo; its release stops it whatever else matches.
    Styles().m_nPrevMove = 3;
    Styles().ExecutePlayerCommand(0x1000, &player);
    EXPECT_TRUE(player.HasStatus(CCreature::kStatusChiPowerUp));
    EXPECT_EQ(Styles().m_nPrevMove, kNoMove);
    Styles().RunPlayerCommand(0x1000, &player);
    EXPECT_FALSE(player.HasStatus(CCreature::kStatusChiPowerUp));
    EXPECT_EQ(Styles().m_nCommandButtons, 0);
}

// The first argument pairs the released buttons with the previous move, and the answer is the
// index of the move found, or kNoMove when no button is given.
TEST_F(StylesWorld, ReleasesAnswerTheirKindOfCommand)
{
    CPlayerCreature& player = *Player();
    EXPECT_EQ(Styles().ReleaseCommand({0, kNoMove}, &player), kNoMove);
    EXPECT_EQ(Styles().ReleaseCommand({0x10, kNoMove}, &player), 0);
    EXPECT_EQ(Styles().ReleaseCommand({0x1000, kNoMove}, &player), 1);
    EXPECT_EQ(Styles().ReleaseCommand({0x1, 2}, &player), 3) << "costs skipped";
    player.SetStatus(CCreature::kStatusBlocking, 1, -1, 2.0f);
    // By index order alone the jab (2) would beat the block (0) for 0x11. The blocking status puts
    // the block first, and the release ends that status.
    EXPECT_EQ(Styles().ReleaseCommand({0x11, kNoMove}, &player), 0) << "a blocker releasing block among others";
    EXPECT_FALSE(player.HasStatus(CCreature::kStatusBlocking));
}

TEST(CombatStylesButtons, EachButtonCodeClearsItsOwnBits)
{
    struct Case
    {
        int32_t code;
        int32_t left;
    };
    // One bit is set in each hex digit, so a code that clears a neighbour's bit shows up in the
    // result. Code 15 takes the top two digits, leaving 0x111111; codes 4 and -1 belong to no
    // button and change nothing.
    const int32_t all = 0x11111111;
    const Case cases[] = {{0, all & ~0x10},        {3, all & ~0x1000},     {14, all & ~0x100},
                          {17, all & ~0x1},        {19, all & ~0x110000},  {15, 0x111111},
                          {4, all},                {-1, all}};
    // Clearing bits touches only the held buttons, so no combat manager is needed here.
    CCombatStyles styles(nullptr);
    for (const Case& c : cases)
    {
        styles.m_nHeldButtons = all;
        styles.ClearCommandBits(c.code);
        EXPECT_EQ(styles.m_nHeldButtons, c.left) << "code " << c.code;
    }
}

// Follow-ups are read one step at a time by GetFollowUpAnim and to the end by GetLastChainAnim: 2
// leads to 8, 8 to 9, and 9 has none. Animation 5 names 50 in a table of 12, which counts as no
// follow-up. Animation 11 names itself and must not loop forever.
TEST_F(StylesWorld, FollowUpChainsStayWithinTheirTablesAndEndOnLoops)
{
    CPlayerCreature& player = *Player();
    EXPECT_EQ(Styles().GetFollowUpAnim(2, 0), 8);
    EXPECT_EQ(Styles().GetFollowUpAnim(9, 0), -1);
    EXPECT_EQ(Styles().GetFollowUpAnim(5, 0), -1) << "a follow-up past the table";
    EXPECT_EQ(Styles().GetLastChainAnim(2, &player), 9);
    EXPECT_EQ(Styles().GetLastChainAnim(11, &player), 11) << "a record that follows itself";
    EXPECT_EQ(Styles().GetLastChainAnim(7, &player), 7);
}

TEST_F(StylesWorld, StyleMoveQueriesReadTheAnimationRecord)
{
    // The arguments are the move first, then the style. Move 4 plays animation 4 in the fixture,
    // so both indices lead to the same record.
    EXPECT_EQ(m_Combat.GetStyleMoveEffectRow(4, 0), 33);
    EXPECT_EQ(m_Combat.GetStyleMoveFlag(4, 0), 1);
    EXPECT_FLOAT_EQ(m_Combat.GetStyleMoveDuration(4, 0), 2.5f);
    EXPECT_EQ(m_Combat.GetStyleMoveEffectValue(4, 0), 7);
    EXPECT_EQ(m_Combat.GetStyleMoveEffectRow(3, 0), -1);
    // A style that is not loaded, one past the table and a negative one all give the neutral
    // answers, -1 for the row and 0 for the flag.
    for (const int32_t style : {2, 9, -1})
    {
        EXPECT_EQ(m_Combat.GetStyleMoveEffectRow(4, style), -1) << style;
        EXPECT_EQ(m_Combat.GetStyleMoveFlag(4, style), 0) << style;
    }
    // The use count stops at 0.
    m_Combat.AcquireStyleRecord(0);
    EXPECT_FALSE(Styles().ReleaseStyleRecord(0));
    // The single acquire was already undone by the first release, so this one must leave the count
    // at 0 rather than take it to -1.
    EXPECT_FALSE(Styles().ReleaseStyleRecord(0));
    EXPECT_EQ(Styles().GetStyleRecordAt(0)->m_nUseCount, 0);
    m_Combat.AcquireStyleRecord(9);
    EXPECT_FALSE(Styles().ReleaseStyleRecord(9));
}

TEST_F(StylesWorld, StickInputBelowATenthNeverEvades)
{
    CPlayerCreature& player = *Player();
    // The block button has to be held, as the style evades with block and stick together.
    Input().buttons = 0x10;
    struct Case
    {
        float x, y;
        int32_t stance;
        bool evades;
    };
    // Each axis is measured alone: 0.09 and -0.09 give a length of about 0.127, yet do not evade,
    // while 0.1 on one axis is enough. Stances 0 and 3 refuse even a firm push.
    const Case cases[] = {{0.09f, -0.09f, 1, false}, {0.0f, 0.0f, 2, false}, {0.1f, 0.0f, 1, true},
                          {0.0f, -0.5f, 2, true},    {0.5f, 0.5f, 0, false}, {0.5f, 0.5f, 3, false}};
    for (const Case& c : cases)
    {
        Input().stance = c.stance;
        // Removes the lunge an earlier case may have started, so the check below sees only this
        // case's input.
        player.SetStatus(CCreature::kStatusLunge, 0, -1, 2.0f);
        Styles().HandleMoveInput(c.x, c.y, &player);
        EXPECT_EQ(player.HasStatus(CCreature::kStatusLunge), c.evades) << c.x << ", " << c.y << " stance " << c.stance;
    }
}

// The live entries of the player's queue, head first.
std::vector<CAnimQueueEntry> Queued(const CPlayerCreature& player)
{
    // Holds copies, so a result stays as it was read even when the queue is flushed or filled
    // afterwards.
    std::vector<CAnimQueueEntry> entries;
    const CAnimQueueRing& ring = player.m_pAnimQueue->GetRing();
    // Counts from the head so that entries come out in playing order; the sum can run past the
    // slot count, which GetSlot has to wrap.
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
        if (const CAnimQueueEntry& entry = ring.GetSlot(ring.GetHead() + i); entry.IsLive())
            entries.push_back(entry);
    return entries;
}

// Without a model the queue ends each entry as it starts it; an entry that holds the head keeps the rest
// waiting behind it, where the tests read them.
void HoldQueue(CPlayerCreature& player)
{
    CAnimQueueEntry hold;
    hold.m_nAnimation = 1;
    hold.m_nKind = 3;
    // Goes straight into the ring, and must be called before the commands under test so that it is
    // the entry at the head. A flush removes it, after which it has to be inserted again.
    player.m_pAnimQueue->GetRing().Insert(hold);
}

// The entries queued behind the hold, without the follow-ups the queue adds for them (linked).
std::vector<CAnimQueueEntry> QueuedBehindHold(const CPlayerCreature& player)
{
    std::vector<CAnimQueueEntry> entries;
    const std::vector<CAnimQueueEntry> all = Queued(player);
    // Index 0 is skipped as the hold, so without a prior HoldQueue the first real entry would be
    // lost.
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].m_bLinked == 0)
            entries.push_back(all[i]);
    return entries;
}

TEST_F(StylesWorld, ABlockPressQueuesAnimation74AsMoveZeroBlendingInHalfASecond)
{
    CPlayerCreature& player = *Player();
    // Any value other than 74 will do; together with the previous move 3 below it, it shows that
    // the press overwrites both.
    player.m_nBlockAnimation = 12;
    Styles().m_nPrevMove = 3;
    Styles().ExecutePlayerCommand(0x10, &player);
    const std::vector<CAnimQueueEntry> queued = Queued(player);
    ASSERT_EQ(queued.size(), 1u);
    // The block's row in the move table names animation 1, so 74 does not come from that row,
    // although the entry still carries move 0.
    EXPECT_EQ(queued[0].m_nAnimation, 74);
    EXPECT_EQ(queued[0].m_nMove, 0);
    EXPECT_EQ(queued[0].m_nKind, CAnimQueueEntry::kKindBlock);
    EXPECT_FLOAT_EQ(queued[0].m_fBlend, 0.5f);
    EXPECT_EQ(queued[0].m_bKeep, 1);
    EXPECT_EQ(player.m_nBlockAnimation, 74);
    EXPECT_EQ(Styles().m_nPrevMove, kNoMove) << "a block ends the combo";
}

TEST_F(StylesWorld, BlockingIsRefusedWhileUnderWayEvadingOrKnockedDown)
{
    CPlayerCreature& player = *Player();
    // Raises the guard by hand to stand in for a call made from inside another. It is lowered
    // again before the loop, or it would hide which status does the refusing.
    Styles().m_bInBlockActivation = 1;
    Styles().ActivateBlocking(74, &player);
    EXPECT_TRUE(Queued(player).empty()) << "a call made while another runs";
    Styles().m_bInBlockActivation = 0;
    for (const int status : {27, 7, 50})
    {
        player.SetStatus(status, 1, -1, 2.0f);
        Styles().ActivateBlocking(74, &player);
        EXPECT_TRUE(Queued(player).empty()) << status;
        player.SetStatus(status, 0, -1, 2.0f);
    }
    // With the guard and the three statuses gone the same call queues its entry, which proves the
    // refusals above had their own causes. The guard must be down again on return, or no later
    // block could start.
    Styles().ActivateBlocking(74, &player);
    EXPECT_EQ(Queued(player).size(), 1u);
    EXPECT_EQ(Styles().m_bInBlockActivation, 0);
}

TEST_F(StylesWorld, PressedMovesAreQueuedAndKeptOnlyWhenTheyContinueTheCombo)
{
    CPlayerCreature& player = *Player();
    HoldQueue(player);
    Styles().ExecutePlayerCommand(0x1, &player);
    Styles().ExecutePlayerCommand(0x1, &player);
    Styles().ExecutePlayerCommand(0x100, &player);
    const std::vector<CAnimQueueEntry> queued = QueuedBehindHold(player);
    ASSERT_EQ(queued.size(), 3u);
    // The second 0x1 finds the jab as its predecessor and becomes the cross, the only one kept.
    // Then 0x100 follows move 3, which the charged strike (7) does not accept, so the opener 4
    // starts afresh and is not kept.
    const int32_t moves[] = {2, 3, 4};
    const int32_t keeps[] = {0, 1, 0};
    const int32_t commands[] = {0x1, 0x1, 0x100};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(queued[i].m_nMove, moves[i]) << i;
        EXPECT_EQ(queued[i].m_nAnimation, moves[i]) << i;
        EXPECT_EQ(queued[i].m_bKeep, keeps[i]) << i;
        EXPECT_EQ(queued[i].m_bChain, 1) << i;
        EXPECT_EQ(queued[i].m_nChainValue, commands[i]) << i;
    }
    EXPECT_EQ(player.m_nLastCommand, 0x100);
    EXPECT_EQ(player.m_nCommandRepeat, 0) << "a different command starts the count again";
    EXPECT_EQ(player.m_nLastCommandAnimation, 4);
}

TEST_F(StylesWorld, AChainIsQueuedFromItsOldestMoveAndAnsweredWithItsLastAnimation)
{
    CPlayerCreature& player = *Player();
    HoldQueue(player);
    // The predecessors are walked back from 8 to 3 to 2, then queued the other way round. The
    // value returned is the animation of the move asked for, without its follow-up 9.
    EXPECT_EQ(Styles().QueueMoveChain(8, &player), 8);
    std::vector<CAnimQueueEntry> queued = QueuedBehindHold(player);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].m_nMove, 2);
    EXPECT_EQ(queued[1].m_nMove, 3);
    EXPECT_EQ(queued[2].m_nMove, 8);
    for (const CAnimQueueEntry& entry : queued)
        EXPECT_EQ(entry.m_bKeep, 1);

    // A chained style counts its animations after the 40 shared ones; an opener alone is not kept.
    player.m_pAnimQueue->Flush(1, 1);
    // The flush before this also took the hold away, so a new one is inserted once the style has
    // changed.
    player.SetCurrentStyleById(1);
    HoldQueue(player);
    EXPECT_EQ(Styles().QueueMoveChain(4, &player), 44);
    queued = QueuedBehindHold(player);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].m_bKeep, 0);

    // Style 1 has the same 11 moves as style 0, more than the 5 allowed here, so a move that was
    // queued a moment ago is now refused.
    Styles().m_nMaxMoveCount = 5;
    EXPECT_EQ(Styles().QueueMoveChain(4, &player), 0) << "a style with more moves than allowed";
    EXPECT_EQ(Styles().QueueMoveChain(99, &player), 0) << "a move outside the style";
}

TEST_F(StylesWorld, ACutsceneMovePlaysItsRowWithThePredecessorsOfItsTable)
{
    CPlayerCreature& player = *Player();
    CCutsceneMoveQueue& moves = *m_Combat.GetCutsceneMoves();
    CCutsceneMove move;
    move.m_nActorId = player.GetObjectId();
    move.m_nMove = 2;
    moves.Add(move);
    // Links the player to entry 0 of the cutscene moves. PlayCutsceneMove works on that entry, so
    // it must be added and linked before the call.
    player.m_nScriptedMoveIndex = 0;

    HoldQueue(player);
    EXPECT_EQ(Styles().PlayCutsceneMove(2, &player, nullptr, 0), 8);
    const std::vector<CAnimQueueEntry> queued = QueuedBehindHold(player);
    ASSERT_EQ(queued.size(), 3u);
    // Row 2 follows row 1, which follows row 0, and their animation cells are 2, 3 and 8. The
    // cutscene table supplies these links, not the style's own move table.
    const int32_t animations[] = {2, 3, 8};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(queued[i].m_nAnimation, animations[i]) << i;
        EXPECT_EQ(queued[i].m_nMove, -1) << "scripted moves charge nothing";
        EXPECT_EQ(queued[i].m_bKeep, 1) << i;
    }
    EXPECT_EQ(moves[0].m_nLastAnimation, 9) << "the end of the last move's follow-ups";

    // A table longer than allowed, or a row outside it, drops the entry.
    for (const int32_t row : {2, 7})
    {
        // Each pass fails for one reason only: row 2 exists but the table's 3 rows exceed a limit
        // of 2, while row 7 lies outside the table under a limit of 9999.
        Styles().m_nMaxMoveCount = row == 2 ? 2 : 9999;
        ASSERT_EQ(moves.GetCount(), 1);
        EXPECT_EQ(Styles().PlayCutsceneMove(row, &player, nullptr, 0), 0);
        EXPECT_EQ(moves.GetCount(), 0) << row;
        EXPECT_EQ(player.m_nScriptedMoveIndex, -1) << row;
        // The refusal removed the entry and unlinked the player, so both are put back for the next
        // pass.
        moves.Add(move);
        player.m_nScriptedMoveIndex = 0;
    }
    // An entry is still in the list after the loop; only the player's link is cut. Row 0 is valid
    // and the limit is back at 9999, so the missing link is what refuses the move.
    player.m_nScriptedMoveIndex = -1;
    EXPECT_EQ(Styles().PlayCutsceneMove(0, &player, nullptr, 0), 0) << "without an entry";
}

TEST_F(StylesWorld, ACutsceneMoveWalksUpToAPartnerBeyondItsReachButNotForAHairsBreadth)
{
    CPlayerCreature& player = *Player();
    CCreature& partner = *Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
    partner.SetFlags(partner.GetFlags() | OBJECT_FLAG_ACTIVE);
    // With the player at the origin and the partner on the x axis, the partner's x is the distance
    // between them.
    player.GetPositional()->SetPosition({0.0f, 0.0f, 0.0f});
    CCutsceneMoveQueue& moves = *m_Combat.GetCutsceneMoves();
    CCutsceneMove move;
    move.m_nActorId = player.GetObjectId();
    move.m_nPartnerId = partner.GetObjectId();
    move.m_bApproach = 1;
    moves.Add(move);
    player.m_nScriptedMoveIndex = 0;
    HoldQueue(player);

    // 0.05 beyond the far range 2.0 of the move's animation 8: neither walks nor plays.
    partner.GetPositional()->SetPosition({2.05f, 0.0f, 0.0f});
    EXPECT_EQ(Styles().PlayCutsceneMove(2, &player, &partner, 1), 8);
    EXPECT_TRUE(QueuedBehindHold(player).empty());
    // Separates this case from the next one: nothing is queued in either, but here the move is not
    // left waiting.
    EXPECT_EQ(moves[0].m_bPending, 0);
    EXPECT_EQ(player.m_nCombatFlags, 0);

    // Three beyond: the creature runs up, and the move waits for the approach to end.
    partner.GetPositional()->SetPosition({5.0f, 0.0f, 0.0f});
    EXPECT_EQ(Styles().PlayCutsceneMove(2, &player, &partner, 1), 8);
    EXPECT_TRUE(QueuedBehindHold(player).empty());
    EXPECT_EQ(moves[0].m_bPending, 1);
    // The request to approach is used up once the run starts, while the pending mark keeps the
    // move itself for later.
    EXPECT_EQ(moves[0].m_bApproach, 0);
    EXPECT_EQ(player.m_nCombatFlags, 1);
    EXPECT_TRUE(player.HasStatus(45)) << "a long way is run";

    // Within reach it plays at once.
    partner.GetPositional()->SetPosition({1.5f, 0.0f, 0.0f});
    EXPECT_EQ(Styles().PlayCutsceneMove(2, &player, &partner, 1), 8);
    // The whole chain of rows 0, 1 and 2 is queued, even though the approach request was already
    // used up by the call before.
    EXPECT_EQ(QueuedBehindHold(player).size(), 3u);
}

} // namespace
