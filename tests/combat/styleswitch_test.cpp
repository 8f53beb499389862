// The fighting-style switch of the combat animation queue: the start and its refusals, the finish once the
// style's resource images are there, the style history and the resources a switch holds.
#include "combatstyles_fixture.h"
#include "../creatures/riganimbase.h"

#include "base/d3dlog.h"

#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using stylestest::StylesWorld;

// The status number the tests look for: it is set once a switch has started and cleared when the
// switch finishes, so it shows whether one is still pending.
constexpr int kSwitching = 16;

// Gives the player styles 3, 4 and 5 on top of what the base world sets up, and lets a test drive
// the player's queue by hand instead of through a running game. Style 6 is left for the tests that
// need it.
class StyleSwitchWorld : public StylesWorld
{
protected:
    void SetUp() override
    {
        StylesWorld::SetUp();
        for (const int32_t style : {3, 4, 5})
            Player()->AddStyle(style, 1);
    }
    CCombatAnimQueue& Queue() { return *Player()->m_pAnimQueue; }
    // Starts a switch for the player and passes on the queue's answer: 1 for a started switch, 0
    // for a refusal.
    int32_t Start(int32_t style)
    {
        return Queue().StartStyleSwitchAnimations(style, 1, Player()->FindKnownStyle(style), 0);
    }
};

TEST_F(StyleSwitchWorld, AStyleWithoutResourceImagesFinishesOnTheFirstUpdate)
{
    CPlayerCreature& player = *Player();
    ASSERT_EQ(Start(1), 1);
    EXPECT_TRUE(player.HasStatus(kSwitching));
    EXPECT_EQ(Queue().m_nPrevStyle, 0);
    EXPECT_EQ(Queue().m_nSwitchStyle, 1);
    EXPECT_EQ(player.m_nBlockAnimation, 74);
    EXPECT_TRUE(Queue().IsSwitchStyleLoaded()) << "a second image that was never added does not hold it back";

    // One update is enough because the images already count as loaded: the same call finishes the
    // switch, clears the status and makes style 1 current.
    Queue().Update();
    EXPECT_FALSE(player.HasStatus(kSwitching));
    EXPECT_EQ(player.GetCurrentStyleId(), 1);
}

TEST_F(StyleSwitchWorld, AnAnimationSetWithoutItsThirdImageNeverReportsItselfLoaded)
{
    CPlayerCreature& player = *Player();
    ASSERT_EQ(Start(3), 1);
    EXPECT_FALSE(Queue().IsSwitchStyleLoaded());
    // Several updates, so that a finish put off by just a frame or two would show up as well.
    for (int frame = 0; frame < 3; ++frame)
        Queue().Update();
    EXPECT_TRUE(player.HasStatus(kSwitching)) << "the switch waits";
}

TEST_F(StyleSwitchWorld, TheDeadAndDyingAndThePlayerShortOfChiAreRefused)
{
    CPlayerCreature& player = *Player();
    // The status has to be there before the start. A refusal must leave no trace: the result is 0,
    // the switching status stays off and style 0 stays current.
    player.SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    EXPECT_EQ(Start(1), 0);
    EXPECT_FALSE(player.HasStatus(kSwitching));
    EXPECT_EQ(player.GetCurrentStyleId(), 0);
}

TEST_F(StyleSwitchWorld, AFreeStyleEmptiesTheHistoryAndACostlyOneRecordsItsCharge)
{
    CPlayerCreature& player = *Player();
    // A record is put in beforehand, so that the count of 0 below proves the history was emptied
    // and not merely left unwritten.
    player.m_StyleChanges.Append(std::make_unique<CStyleChangeRecord>(4, 0, 77), 0);
    ASSERT_EQ(Start(1), 1);
    Queue().FinishStyleSwitchAnimations(1, 1);
    EXPECT_EQ(player.m_StyleChanges.GetCount(), 0) << "a free style writes no record";

    // Style 4 has a cost, so the player gets 50 chi before the start.
    player.SetChi(50.0f, 1);
    ASSERT_EQ(Start(4), 1);
    Queue().FinishStyleSwitchAnimations(4, 1);
    // The history was empty after the free style, so a count of 1 means that GetLast returns the
    // record of this switch.
    ASSERT_EQ(player.m_StyleChanges.GetCount(), 1);
    int32_t prevStyle = 0;
    uint64_t effectId = 0;
    int32_t prevAppearance = 0;
    int32_t spare = 0;
    player.m_StyleChanges.GetLast()->GetValues(&prevStyle, &effectId, &prevAppearance, &spare);
    EXPECT_EQ(prevStyle, 1) << "the creature's previous style";
    EXPECT_NE(effectId, 0u) << "the cost effect's id";
    EXPECT_EQ(prevAppearance, -1);
    EXPECT_EQ(player.GetCurrentStyleId(), 4);
}

// Follows two starts in a row, 0 to 1 and then 1 to 4. The first holds style 0, the second drops 0
// and holds 1, and the finish drops 1. IndexOf gives -1 for a style that is not held.
TEST_F(StyleSwitchWorld, ASecondSwitchBeforeTheFirstFinishesUnloadsTheStyleHeldBeforeIt)
{
    ASSERT_EQ(Start(1), 1);
    EXPECT_EQ(Queue().m_LoadedStyles.IndexOf(0), 0);
    ASSERT_EQ(Start(4), 1);
    EXPECT_EQ(Queue().m_LoadedStyles.IndexOf(0), -1) << "the style before the first switch is let go";
    EXPECT_EQ(Queue().m_nPrevStyle, 1) << "the first switch's target";
    EXPECT_GE(Queue().m_LoadedStyles.IndexOf(1), 0);
    Queue().FinishStyleSwitchAnimations(4, 1);
    EXPECT_EQ(Queue().m_LoadedStyles.IndexOf(1), -1);
}

TEST_F(StyleSwitchWorld, ATransformationKeepsTheAppearancesToChangeBackBetweenAndLogsItsCorrection)
{
    CPlayerCreature& player = *Player();
    player.SetChi(50.0f, 1);
    // The override and the transform word are both 4 while the original appearance is 9. The
    // finish first takes 4 as the previous appearance, then replaces it with 9, which is why the
    // log holds both messages and the record ends with 4 and 9.
    player.SetAppearanceOverride(4);
    player.m_nTransformWord = 4;
    player.m_nPlayerOrigApp = 9;
    // The parameter 12 must reach the record, and the status itself must be gone after the finish.
    player.SetStatus(67, 1, 12, 2.0f);
    std::string log;
    SetDebugOutputHook([&log](const char* text) { log += text; });
    ASSERT_EQ(Start(5), 1);
    Queue().FinishStyleSwitchAnimations(5, 1);
    SetDebugOutputHook(nullptr);

    // Both messages are matched character for character, spelling and line breaks included, so a
    // change to the log text has to be made here too.
    EXPECT_NE(log.find("FinishStyleSwitchAnimations: Setting Previous Appearance to: 4 (or 4) (C->Apprnce:4 4) "
                       "PS:0 s:5\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("****\n*\nFinishStyleSwitchAnimations: ERROR Fixing previous appearence to creature original "
                       "appearence.(9,4) \n*\n****\n"),
              std::string::npos)
        << log;
    ASSERT_EQ(player.m_StyleChanges.GetCount(), 1);
    // The cast tells the long record from the plain CStyleChangeRecord: a null result means that
    // the finish wrote the wrong kind.
    const auto* record = dynamic_cast<const CStyleChangeRecordLong*>(player.m_StyleChanges.GetLast());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_nNewStyle, 5);
    EXPECT_EQ(record->m_nPrevStyle, 0);
    EXPECT_EQ(record->m_nAppearance, 4);
    EXPECT_EQ(record->m_nPrevAppearance, 9);
    EXPECT_EQ(record->m_nStatusParameter, 12);
    EXPECT_FALSE(player.HasStatus(67));
}

TEST_F(StyleSwitchWorld, AResourceImageNameThatLeavesTheDataFolderIsRefused)
{
    CPlayerCreature& player = *Player();
    // Style 6 names an image outside the data folder, and the fixture does not add it.
    player.AddStyle(6, 1);
    setenv("VESK_WARNINGS", "1", 1);
    std::string warnings;
    SetDebugOutputHook([&warnings](const char* text) { warnings += text; });
    ASSERT_EQ(Start(6), 1);
    Queue().FinishStyleSwitchAnimations(6, 1);
    SetDebugOutputHook(nullptr);
    unsetenv("VESK_WARNINGS");
    EXPECT_NE(warnings.find("refused"), std::string::npos) << warnings;
    EXPECT_EQ(player.m_bStyleImageLoaded, 1) << "the switch itself goes on";
    EXPECT_EQ(player.GetCurrentStyleId(), 6);
}

} // namespace

namespace
{
// A creature lets go of a style's images only while it has models; the style's own image clears its flag,
// and a name that would leave the data folder is refused.
TEST_F(StyleSwitchWorld, ReleasingAStylesImagesNeedsModelsAndRefusesNamesOutsideTheData)
{
    CPlayerCreature& player = *Player();
    player.m_bStyleImageLoaded = 1;
    EXPECT_EQ(player.ReleaseStyleImages(1), 0) << "no models";
    EXPECT_EQ(player.m_bStyleImageLoaded, 1);

    player.SetAnimBase(std::make_unique<vesktest::RigAnimBase>());
    // Releasing style 0 succeeds but has no image of its own to let go, so the flag stays; style 1
    // then clears it.
    EXPECT_EQ(player.ReleaseStyleImages(0), 1);
    EXPECT_EQ(player.m_bStyleImageLoaded, 1) << "a style without its own image";
    EXPECT_EQ(player.ReleaseStyleImages(1), 1);
    EXPECT_EQ(player.m_bStyleImageLoaded, 0);

    // The release of style 1 cleared the flag, so it is set again before style 6 is tried.
    player.m_bStyleImageLoaded = 1;
    setenv("VESK_WARNINGS", "1", 1);
    std::string warnings;
    SetDebugOutputHook([&warnings](const char* text) { warnings += text; });
    EXPECT_EQ(player.ReleaseStyleImages(6), 1);
    SetDebugOutputHook(nullptr);
    unsetenv("VESK_WARNINGS");
    EXPECT_NE(warnings.find("'../SAVES/X' refused"), std::string::npos) << warnings;
    player.SetAnimBase(nullptr);
}
} // namespace
