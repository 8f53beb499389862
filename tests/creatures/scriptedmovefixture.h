// A world for scripted combat moves: the fighting styles' world (tests/combat/combatstyles_fixture.h) with
// seven fighters in its fight, all of the "fist" style and standing within reach of each other, and table 26
// of the rules with two rows: 0 neither walks up nor lets the partner keep its target, 1 does both.
//
// The fist style's cutscene moves: row 0 plays animation 2, row 1 follows it with 3, row 2 with 8.
#pragma once

#include "combat/combatstyles_fixture.h"
#include "creatures/cutscenemovequeue.h"

#include <map>
#include <string>

namespace scriptedmovetest
{

class ScriptedMoveWorld : public stylestest::StylesWorld
{
protected:
    static constexpr int kFighters = 7;

    std::map<int, std::string> Tables() override
    {
        std::map<int, std::string> tables = StylesWorld::Tables();
        vesktest::TwoDATable rows;
        rows.columns = {"Label", "WalkUp", "KeepTarget"};
        rows.Row({"stay", "0", "0"});
        rows.Row({"walk", "1", "1"});
        tables[26] = vesktest::Build2DAText(rows);
        return tables;
    }

    void SetUp() override
    {
        StylesWorld::SetUp();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, kFighters, 0));
        for (int i = 0; i < kFighters; ++i)
        {
            CCreature& c = Fighter(i);
            c.SetFlags(c.GetFlags() | OBJECT_FLAG_ACTIVE);
            c.m_bInCombat = 1;
            c.SetHealthBase(100);
            c.SetHealth(100);
            c.AddStyle(0, 1);
            c.SetCurrentStyleById(0);
            c.GetPositional()->SetPosition({0.5f * float(i), 0.0f, 0.0f});
            c.m_pAnimQueue = std::make_unique<CCombatAnimQueue>(&c);
        }
        SetCombatServices(&m_Reactions);
    }

    void TearDown() override
    {
        for (int i = 0; i < kFighters; ++i)
            Fighter(i).m_pAnimQueue.reset();
        StylesWorld::TearDown();
    }

    CCreature& Fighter(int i)
    {
        return *Campaign()->GetSlotObject(kObjectTypeCreature, uint32_t(i))->AsCreature();
    }
    uint32_t Id(int i) { return i < 0 ? kInvalidObjectId : Fighter(i).GetObjectId(); }
    CCutsceneMoveQueue& Moves() { return *m_Combat.GetCutsceneMoves(); }

    // Appends fighter `actor`'s move `row` on `partner` (-1: none), without walking up.
    void Queue(int actor, int partner, int32_t reaction = 0, int32_t row = 0)
    {
        Moves().Add(Id(actor), Id(partner), row, reaction, -1, 0, 0.0f, 0, 0);
    }

    // Holds a creature's combat queue busy with a plain entry that never ends by itself.
    static void Hold(CCreature& creature)
    {
        CAnimQueueEntry hold;
        hold.m_nAnimation = 1;
        hold.m_nKind = CCombatAnimQueue::kKindPlain;
        creature.m_pAnimQueue->GetRing().Insert(hold);
    }

    // The live entries of a creature's combat queue, head first.
    static std::vector<CAnimQueueEntry> Entries(CCreature& creature)
    {
        std::vector<CAnimQueueEntry> entries;
        CAnimQueueRing& ring = creature.m_pAnimQueue->GetRing();
        for (int32_t n = 0; n < CAnimQueueRing::kSlots; ++n)
        {
            const CAnimQueueEntry& slot = ring.GetSlot(ring.GetHead() + n);
            if (slot.IsLive())
                entries.push_back(slot);
        }
        return entries;
    }
    static bool HoldsEntry(CCreature& creature, int32_t kind, int32_t animation)
    {
        for (const CAnimQueueEntry& entry : Entries(creature))
            if (entry.m_nKind == kind && entry.m_nAnimation == animation)
                return true;
        return false;
    }

    // The fighters have no models: their reactions are let through as if their appearance played them, and
    // the combo is the styles' own as in the styles' world.
    struct ReactingServices : ICombatServices
    {
        void ResetPlayerCombo() override {}
        bool AllowsHitReactions(CCreature&) override { return true; }
    } m_Reactions;
};

} // namespace scriptedmovetest
