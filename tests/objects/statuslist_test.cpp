// Tests of the keyed status list, timed entries on the focus-scaled clock, and the creature's use of it.

#include "objects/statuslist.h"

#include "creatures/creature.h"
#include "gui/floaty.h"
#include "objects/worldtimer.h"

#include "objects/gameobject_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// Fixture for the list and creature tests. It installs a focus timer set to day 3, 10000 ms, so
// the expected expiries can be written as plain numbers: a 2.5 second entry falls due at 12500.
class StatusListTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides m_pServices, which the timer is created
        // in. The calendar can only be set once the timer exists.
        ObjectWorldTest::SetUp();
        m_pServices->m_FocusTimer.Create();
        SetNow(3, 10000);
        CreateFloatyLists();
    }

    void TearDown() override
    {
        // The derived state is taken down in front of the base fixture, while m_pServices is still
        // there to reset the timer through.
        CreateFloatyLists();
        m_pServices->m_FocusTimer.Reset();
        ObjectWorldTest::TearDown();
    }

    CWorldTimer* Timer() { return m_pServices->m_FocusTimer.Get(); }
    // Passing false sets the calendar without an Update first, so a test jumps straight to the
    // given moment. Time already running on the clock is not counted in before the jump.
    void SetNow(uint32_t day, uint32_t ms) { Timer()->SetCalendar(day, ms, false); }

    // The (id, value) pairs of the list in order.
    static std::vector<std::pair<int, int>> Entries(const CStatusList& list)
    {
        // Copies id and value out, so a single EXPECT_EQ checks the order, the content and the
        // length of the list together.
        std::vector<std::pair<int, int>> entries;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            entries.emplace_back(list.GetAt(i)->m_nId, list.GetAt(i)->m_nValue);
        return entries;
    }
};

TEST_F(StatusListTest, AddKeepsInsertionOrderAndUniqueRefusesADuplicateId)
{
    // The last argument of Add and AddTimed asks for a unique id. The second 5 is refused and the
    // first keeps its value 1, while both 7s go in because they pass 0.
    CStatusList list;
    list.Add(5, 1, 0, 1);
    list.Add(5, 2, 0, 1);
    list.Add(7, 3, 0, 0);
    list.Add(7, 4, 0, 0);
    list.AddTimed(9, 1.0f, 5, 0, 1);
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int, int>>{{5, 1}, {7, 3}, {7, 4}, {9, 5}}));

    // With two entries of id 7, at 1 and 2, the plain search answers the first one. Only the
    // search with a value reaches the second.
    EXPECT_EQ(list.FindIndex(7), 1);
    EXPECT_EQ(list.FindIndexWithValue(7, 4), 2);
    EXPECT_EQ(list.FindIndexWithValue(7, 9), -1);
    EXPECT_EQ(list.Find(9), list.GetAt(3));
    EXPECT_FALSE(list.Has(6));
    EXPECT_TRUE(list.HasWithValue(5, 1));
    EXPECT_EQ(list.GetAt(4), nullptr);
}

TEST_F(StatusListTest, RemoveByIdOrValueAnswersTheIndexOrMinusOne)
{
    CStatusList list;
    // The values start as 40, 50, 40, 60, 40. Changing the middle one to 41 gives the removal by
    // value exactly one match among the three entries of id 4.
    for (int16_t id : {4, 5, 4, 6, 4})
        list.Add(id, id * 10, 0, 0);
    list.GetAt(2)->m_nValue = 41;

    // A miss must leave the list untouched, whether the id is absent or the id is there with
    // another value.
    EXPECT_EQ(list.Remove(8, 1, 0), -1);
    EXPECT_EQ(list.RemoveWithValue(5, 99, 1, 1), -1);
    EXPECT_EQ(list.GetCount(), 5);

    EXPECT_EQ(list.RemoveWithValue(4, 41, 0, 0), 2);
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int, int>>{{4, 40}, {5, 50}, {6, 60}, {4, 40}}));
    // The last argument 1 removes every entry of the id. Two 4s are left, at 0 and 3, and the
    // answer is the index of the first.
    EXPECT_EQ(list.Remove(4, 0, 1), 0);
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int, int>>{{5, 50}, {6, 60}}));
    list.RemoveAt(2, 1); // past the end: nothing
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveAll(0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(StatusListTest, RemovingWithTextTakesDownTheEntrysFloatyOfAnyOwner)
{
    // The entry's value is the floaty's id, which is how the list finds the text to take down. The
    // two floaties share a text but belong to different owners.
    const int32_t floaty = AddManagedFloatyStrRef(0x10000001u, 18, 21010);
    const int32_t other = AddManagedFloatyStrRef(0x10000002u, 18, 21010);
    CStatusList list;
    list.Add(5, floaty, 0, 0);
    list.Add(5, other, 0, 0);

    // Removing every entry of an id leaves the texts alone.
    list.Remove(5, 1, 1);
    EXPECT_EQ(GetManagedFloatyCount(), 2);

    // Both floaties are still up, so their ids can be listed again. Removing a single entry with
    // the text flag takes down only that entry's floaty, and RemoveAll with the flag takes the
    // other.
    list.Add(5, floaty, 0, 0);
    list.Add(6, other, 0, 0);
    list.Remove(5, 1, 0);
    EXPECT_EQ(GetManagedFloatyCount(), 1);
    list.RemoveAll(1);
    EXPECT_EQ(GetManagedFloatyCount(), 0);
}

TEST_F(StatusListTest, TimedEntryExpiresItsDurationAfterNowCarriedIntoTheNextDay)
{
    CStatusList list;
    list.AddTimed(1, 2.5f, -1, -1, 0);
    CTimedStatusEntry* pEntry = list.GetAt(0)->AsTimed();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_nExpireDay, 3u);
    EXPECT_EQ(pEntry->m_nExpireTime, 12500u);

    // One second before the day ends, 2.5 seconds carry over: m_nMsPerDay - 1000 + 2500 is 1500 ms
    // into day 4.
    SetNow(3, Timer()->m_nMsPerDay - 1000);
    list.AddTimed(2, 2.5f, -1, -1, 0);
    pEntry = list.GetAt(1)->AsTimed();
    EXPECT_EQ(pEntry->m_nExpireDay, 4u);
    EXPECT_EQ(pEntry->m_nExpireTime, 1500u);
}

TEST_F(StatusListTest, RemoveExpiredTakesEveryEntryPastItsExpiryInOneCallAndKeepsOneDueExactlyNow)
{
    // The 1 second entries fall due at 11000, the third at 12500 and the last at 19000. Entries 1
    // and 2 are neighbours, so a loop that steps on after a removal would skip the second.
    CStatusList list;
    list.AddTimed(1, 1.0f, -1, -1, 0);
    list.AddTimed(2, 1.0f, -1, -1, 0);
    list.AddTimed(3, 2.5f, -1, -1, 0);
    list.AddTimed(4, 1.0f, -1, -1, 0);
    list.AddTimed(5, 9.0f, -1, -1, 0);

    SetNow(3, 12500); // 1, 2 and 4 are past; 3 is due exactly now
    list.RemoveExpired();
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int, int>>{{3, -1}, {5, -1}}));

    // One millisecond past its expiry is enough for entry 3: the comparison is strict.
    SetNow(3, 12501);
    list.RemoveExpired();
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int, int>>{{5, -1}}));
}

TEST_F(StatusListTest, WithoutTheFocusTimerExpiryStaysUnsetAndNothingExpires)
{
    // The hub's pointer is put back before the first ASSERT, because a failing ASSERT leaves the
    // test at once and would otherwise leave the hub without its timer.
    CWorldTimer* pTimer = GameObjectServices::Hub().m_pFocusTimer;
    GameObjectServices::Hub().m_pFocusTimer = nullptr;
    CStatusList list;
    list.AddTimed(1, 1.0f, -1, -1, 0);
    list.RemoveExpired();
    GameObjectServices::Hub().m_pFocusTimer = pTimer;

    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->AsTimed()->m_nExpireDay, 0u);
    EXPECT_EQ(list.GetAt(0)->AsTimed()->m_nExpireTime, 0u);
}

// ---- The creature's two lists ----------------------------------------------------------------------------

TEST_F(StatusListTest, CreatureSwitchesStatusesByParameter)
{
    // Entries of one status are told apart by the third argument. Status 17 is switched on here
    // with -1, 2 and 3, so taking away a single entry of 2 cannot end it.
    CCreature creature(0x10000001u);
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.SetStatus(17, 1, 2, 2.0f);
    creature.SetStatus(17, 1, 2, 2.0f);
    creature.SetStatus(17, 1, 3, 2.0f);
    EXPECT_TRUE(creature.HasStatus(17));

    creature.SetStatus(17, 0, 2, 2.0f); // only the first entry with parameter 2
    EXPECT_TRUE(creature.HasStatus(17));
    creature.SetStatus(17, 0, -1, 2.0f); // every entry of the status
    EXPECT_FALSE(creature.HasStatus(17));

    // EndStatus17 needs no parameter and must clear the status just as switching it off with -1
    // does.
    creature.SetStatus(17, 1, -1, 2.0f);
    creature.EndStatus17();
    EXPECT_FALSE(creature.HasStatus(17));
}

TEST_F(StatusListTest, CreatureStatusesAndTimedEntriesSurviveASaveAndLoadAndExpireOnUpdate)
{
    CCreature saved(0x10000001u);
    saved.SetStatus(9, 1, -1, 2.0f);
    saved.SetStatus(40, 1, 4, 2.0f);
    // Saved at 10000 ms, entry 65 is due at 12500 and entry 66 at 70000, so the updates below can
    // expire the first without touching the second.
    saved.GetTimedStatusList().AddTimed(65, 2.5f, -1, -1, 0);
    saved.GetTimedStatusList().AddTimed(66, 60.0f, 7, 8, 0);
    int result = 0;
    const vesktest::Bytes image =
        objtest::SaveImage([&](CResGFF* gff, CResStruct* top) { return saved.Save(gff, top); }, &result);
    ASSERT_EQ(result, 1);

    // The loading creature has another object id and a status of its own, to show that Load
    // replaces the list and does not merge into it.
    CCreature loaded(0x10000002u);
    loaded.SetStatus(3, 1, -1, 2.0f); // replaced by the load
    ASSERT_EQ(objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return loaded.Load(gff, top); }), 1);
    EXPECT_TRUE(loaded.HasStatus(9));
    EXPECT_TRUE(loaded.HasStatus(40));
    EXPECT_FALSE(loaded.HasStatus(3));
    // A reference to the creature's own list, so the counts below follow what Update removes.
    // pFirst is read only before the updates, as the second one removes its entry.
    CStatusList& timed = loaded.GetTimedStatusList();
    ASSERT_EQ(timed.GetCount(), 2);
    const CTimedStatusEntry* pFirst = timed.GetAt(0)->AsTimed();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_nId, 65);
    EXPECT_EQ(pFirst->m_nExpireDay, 3u);
    EXPECT_EQ(pFirst->m_nExpireTime, 12500u);
    EXPECT_FLOAT_EQ(pFirst->m_fDuration, 2.5f);
    EXPECT_EQ(timed.GetAt(1)->m_nValue, 7);
    EXPECT_EQ(timed.GetAt(1)->m_nValue2, 8);

    // Update applies the same strict rule as RemoveExpired: the entry stays at 12500 and goes at
    // 12501.
    SetNow(3, 12500);
    loaded.Update();
    EXPECT_EQ(timed.GetCount(), 2);
    SetNow(3, 12501);
    loaded.Update();
    ASSERT_EQ(timed.GetCount(), 1);
    EXPECT_EQ(timed.GetAt(0)->m_nId, 66);
}

TEST_F(StatusListTest, SavedEntriesWithoutAStatusOrOutsideSixteenBitsAreDropped)
{
    const vesktest::Bytes image = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResList list;
        gff.AddListField(&list, &top, "TimedStatusList");
        // Here -1 means that the element gets no Status field at all. 70000 does not fit in
        // sixteen bits, and cut down to them it would turn into 4464, a different status.
        for (int32_t id : {70000, -1, 12})
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            if (id != -1)
                gff.WriteFieldInt(&element, id, "Status");
        }
    });
    // The last argument of Load makes the entries timed ones, which AsTimed confirms at the end.
    // Dropped elements do not make the load fail: it still answers 1.
    CStatusList list;
    ASSERT_EQ(objtest::LoadImage(image,
                                 [&](CResGFF* gff, CResStruct* top) { return list.Load(gff, top, "TimedStatusList", 1); }),
              1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->m_nId, 12);
    EXPECT_NE(list.GetAt(0)->AsTimed(), nullptr);
}

} // namespace
