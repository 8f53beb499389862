// The campaign, sound and world-object commands run by assembled code: the campaign's requests and values,
// the time scale, the player's actions, cue masks, and objects put into play or taken out.
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "app/campaign.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatplayerinput.h"
#include "objects/gameobject_soundsource.h"
#include "objects/iapplication.h"
#include "world/waypoint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The player's combat input as scripts switch it.
class ActionInput : public ICombatPlayerInput
{
public:
    void Reset() override {}
    void Update() override {}
    void ProcessCombatInput(CInputControlTable*) override {}
    bool IsActionEnabled(int action) const override { return (m_nEnabled >> action & 1u) != 0; }
    void SetActionEnabled(int action, bool on) override
    {
        // Touches just the bit of this action: switching 3 off turns 0x3FFF into 0x3FF7. The shift
        // needs an action from 0 to 31.
        m_nEnabled = on ? m_nEnabled | 1u << action : m_nEnabled & ~(1u << action);
        ++m_nCalls;
    }
    uint32_t m_nEnabled = 0x3FFF;
    // Counts calls even when the mask stays the same, which lets a test see that a request was not
    // passed on.
    int m_nCalls = 0;
};

class MovieApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    bool CheckAndMarkCutsceneSeen(const CQorString& movie) override
    {
        // The second member is true for a name newly inserted, so the first call for a movie
        // answers false and later ones true.
        return !m_Seen.insert(movie.CStr()).second;
    }
    std::unique_ptr<ICombatPlayerInput> CreatePlayerInput(CCombat&) override
    {
        auto input = std::make_unique<ActionInput>();
        // Ownership goes to the combat that asked. This borrowed pointer is null until then, and
        // good only as long as that combat keeps its input.
        m_pInput = input.get();
        return input;
    }
    std::set<std::string> m_Seen;
    ActionInput* m_pInput = nullptr;
};

class StateCommandsTest : public objtest::AIWorldTest
{
protected:
    // The order matters: the object maker is set before the area and the player's pool, the pool
    // is filled before the player is looked up, and the new command set is in place before the
    // machine is attached to it.
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = GameObjectServices::GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine().AttachCommands(m_pServices->m_Commands.Get());
        m_pPreviousApp = std::exchange(GameObjectServices::Hub().m_pApplication, &m_App);
    }
    void TearDown() override
    {
        // The application is a member and dies with the fixture, so the hub gets its former one
        // back first.
        GameObjectServices::Hub().m_pApplication = m_pPreviousApp;
        AIWorldTest::TearDown();
    }

    CVirtualMachine& Machine() { return *m_pServices->m_VirtualMachine.Get(); }
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(Machine(), source); }
    // The int the code leaves on the stack; -1000 when it leaves none.
    int32_t Value(const std::string& source)
    {
        // The bottom entry is what gets read, so the stack is emptied first and the code should
        // leave one value at most: with two, the earlier would be returned. Clearing again
        // afterwards keeps the value out of the next run.
        Machine().m_Stack.ClearStack();
        EXPECT_EQ(Run(source), 0);
        const int32_t result = Machine().m_Stack.m_nStackPointer > 0 ? Machine().m_Stack.m_pValues[0].m_nInt : -1000;
        Machine().m_Stack.ClearStack();
        return result;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    static std::string Str(const char* text) { return std::string("PushConstant string \"") + text + "\"\n"; }
    static std::string Obj(uint32_t id) { return scripttest::ObjectFromInt(id); }
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    // The first `count` creatures of the area's creature pool.
    std::vector<CCreature*> AreaCreatures(int32_t count)
    {
        CObjectStorageList* pool = Campaign()->GetList(kObjectTypeCreature);
        // EXPECT and not ASSERT, because a fatal check returns without a value and does not
        // compile in a function that has to return one.
        EXPECT_TRUE(pool->Allocate(0, kObjectTypeCreature, count, 0));
        std::vector<CCreature*> creatures;
        for (int32_t slot = 0; slot < count; ++slot)
        {
            CGameObject* object = Campaign()->GetSlotObject(kObjectTypeCreature, slot);
            // A null entry is kept rather than skipped, so that the index stays equal to the slot.
            // The tests check the pointers before they use them.
            creatures.push_back(object != nullptr ? object->AsCreature() : nullptr);
        }
        return creatures;
    }

    MovieApplication m_App;
    IApplication* m_pPreviousApp = nullptr;
    CArea* m_pArea = nullptr;
    CPlayerCreature* m_pPlayer = nullptr;
};

TEST_F(StateCommandsTest, CampaignValuesAndRequests)
{
    CCampaign& campaign = *Campaign();
    CAreaListEntry entry;
    entry.m_sTag = "marsh";
    entry.m_nState = 7;
    campaign.m_aAreaList.Add(entry);
    struct Case
    {
        const char* what;
        std::string code;
        int32_t result;
    } const reads[] = {
        {"state of an empty name", Str("") + Call(753, 1), 65535},
        {"state of an unknown area", Str("fen") + Call(753, 1), 0},
        {"state of a known area", Str("marsh") + Call(753, 1), 7},
        {"not in a cutscene", Call(120, 0), 0},
        {"command lock answers 1", Int(1) + Call(1057, 1), 1},
    };
    for (const Case& c : reads)
        EXPECT_EQ(Value(c.code), c.result) << c.what;
    // The area's name is on top and the state beneath it. Of 70000 the area keeps 70000 - 65536 =
    // 4464.
    ASSERT_EQ(Run(Int(70000) + Str("marsh") + Call(754, 2)), 0);
    EXPECT_EQ(Value(Str("marsh") + Call(753, 1)), 70000 & 0xFFFF) << "kept as 16 bits";

    // The operands of + may be evaluated in any order, which does not matter here because the
    // three runs set separate fields. The hint choice does not keep its argument as given: -5
    // becomes -1.
    ASSERT_EQ(Run(Int(-5) + Call(920, 1)) + Run(Int(12) + Call(917, 1)) + Run(Int(3) + Call(203, 1)), 0);
    EXPECT_EQ(campaign.m_nHintChoice, -1);
    EXPECT_EQ(campaign.m_nHintOverride, 12);
    EXPECT_EQ(campaign.m_nLoadMovieRow, 3);
    ASSERT_EQ(Run(Int(0x100) + Call(348, 1)), 0);
    EXPECT_EQ(campaign.GetCameraFlagIndex(), 2);

    // A named save: with three arguments the first string is not used and the name's reference follows.
    ASSERT_EQ(Run(Int(4411) + Str("pp_ferry") + Str("unused") + Call(512, 3)), 0);
    EXPECT_EQ(campaign.m_bPlotSaveRequested, 1u);
    EXPECT_EQ(campaign.m_sPlotSaveName.m_nStrRef, 4411);
    EXPECT_EQ(campaign.m_PlotSaveResRef, CResRef("pp_ferry"));
    // The count decides what the top string means. With 3 it is passed over and the string beneath
    // it names the save; with 1 it is the name itself, and the text reference goes to -1.
    ASSERT_EQ(Run(Str("pp_gate") + Call(512, 1)), 0);
    EXPECT_EQ(campaign.m_sPlotSaveName.m_nStrRef, -1);
    EXPECT_EQ(Run(Call(512, 1)), VM_ERROR_POP_FAILED);
    EXPECT_EQ(campaign.m_PlotSaveResRef, CResRef("pp_gate")) << "a failed pop leaves the request";
    ASSERT_EQ(Run(Call(514, 0)), 0);
    EXPECT_EQ(campaign.m_bSaveRequested, 1u);

    // The transition's names are lower-cased.
    ASSERT_EQ(Run(Str("WP_Gate") + Str("Marsh") + Call(509, 2)), 0);
    EXPECT_EQ(campaign.m_sPendingAreaTag, CQorString("marsh"));
    EXPECT_EQ(campaign.m_sPendingWaypointTag, CQorString("wp_gate"));
}

// Command 497 has the script on top and the movie beneath it. The application answers false for a
// movie it has not met, and no script is set; the second run gets true and sets it. With one
// argument there is no movie to ask about, and the script is set at once.
TEST_F(StateCommandsTest, APendingScriptWaitsForItsMovieToHaveBeenSeenOnce)
{
    CCampaign& campaign = *Campaign();
    ASSERT_EQ(Run(Str("m_intro") + Str("s_after") + Call(497, 2)), 0);
    EXPECT_FALSE(campaign.m_PendingScript.IsValid()) << "seen for the first time: only recorded";
    EXPECT_EQ(m_App.m_Seen.count("m_intro"), 1u);
    ASSERT_EQ(Run(Str("m_intro") + Str("s_after") + Call(497, 2)), 0);
    EXPECT_EQ(campaign.m_PendingScript, CResRef("s_after"));
    campaign.m_PendingScript = CResRef();
    ASSERT_EQ(Run(Str("s_plain") + Call(497, 1)), 0);
    EXPECT_EQ(campaign.m_PendingScript, CResRef("s_plain"));
}

TEST_F(StateCommandsTest, TheTimeScaleMultipliesAndNeverReachesZero)
{
    CCreature* pCreature = AreaCreatures(1)[0];
    ASSERT_NE(pCreature, nullptr);
    // The creature has to be entered in the area's list for the command to reach it; the player is
    // reached without such an entry.
    m_pArea->m_aStaticCreatures = {pCreature};
    ASSERT_EQ(Run(Float(0.5f) + Call(931, 1)), 0);
    ASSERT_EQ(Run(Float(0.5f) + Call(931, 1)), 0);
    // Two calls multiply: 1 x 0.5 x 0.5 = 0.25, and the factor 4 below then gives 1 again. Powers
    // of two are exact in a float, so that check can ask for equality.
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), 0.25f);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAnimationSpeed(), 0.25f);
    ASSERT_EQ(Run(Float(4.0f) + Call(931, 1)), 0);
    EXPECT_EQ(m_pPlayer->GetAnimationSpeed(), 1.0f) << "back to exactly 1";
    ASSERT_EQ(Run(Float(0.0f) + Call(931, 1)), 0);
    // A factor of 0 ends at a small floor. From a true zero no later factor could bring the speed
    // up again.
    EXPECT_FLOAT_EQ(m_pPlayer->GetAnimationSpeed(), 0.00001f);
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), 0.00001f);
    // The list borrowed a creature from the pool, so it is emptied before the world is taken down.
    m_pArea->m_aStaticCreatures.clear();
}

TEST_F(StateCommandsTest, PlayerActionsAndTheCombatManagersFlags)
{
    auto combat = std::make_unique<CCombat>();
    combat->Initialize();
    // The input is made when the combat asks the application for it, so the pointer is read after
    // the combat has been set up.
    ActionInput* pInput = m_App.m_pInput;
    ASSERT_NE(pInput, nullptr);

    ASSERT_EQ(Run(Call(986, 0)), 0);
    EXPECT_EQ(pInput->m_nEnabled, 0u);
    // The action is on top and the switch beneath it: action 3 gives 1 << 3 = 8, with the others
    // still off.
    ASSERT_EQ(Run(Int(1) + Int(3) + Call(988, 2)), 0);
    EXPECT_EQ(pInput->m_nEnabled, 1u << 3);
    // The count is needed because bit 14 was off already: the mask alone would not show that the
    // request was dropped.
    const int calls = pInput->m_nCalls;
    ASSERT_EQ(Run(Int(0) + Int(14) + Call(988, 2)) + Run(Int(0) + Int(-1) + Call(988, 2)), 0);
    EXPECT_EQ(pInput->m_nCalls, calls) << "actions outside 0..13 are ignored";
    ASSERT_EQ(Run(Call(987, 0)), 0);
    EXPECT_EQ(pInput->m_nEnabled, 0x3FFFu);

    ASSERT_EQ(Run(Int(1) + Call(994, 1)) + Run(Int(6) + Call(995, 1)), 0);
    EXPECT_EQ(Value(Call(998, 0)), 1);
    EXPECT_EQ(combat->m_nTutorialStep, 6);
    combat->Shutdown();
}

// Command 426 has the mask on top and the object beneath it. An invalid object stands for the
// area's creatures and the player together, and -1 is the mask of a creature that has none set.
TEST_F(StateCommandsTest, CueMasksReachOneCreatureOrTheWholeAreaAndThePlayer)
{
    const std::vector<CCreature*> creatures = AreaCreatures(2);
    CCreature* pFirst = creatures[0];
    CCreature* pSecond = creatures[1];
    ASSERT_TRUE(pFirst && pSecond);
    m_pArea->m_aStaticCreatures = {pFirst, pSecond};
    ASSERT_EQ(Run(Obj(pFirst->GetObjectId()) + Int(5) + Call(426, 2)), 0);
    EXPECT_EQ(pFirst->GetSoundSource()->GetCueMask(), 5);
    EXPECT_EQ(pSecond->GetSoundSource()->GetCueMask(), -1);
    // A set mask is replaced only after being cleared with -1.
    ASSERT_EQ(Run(Obj(OBJECT_INVALID) + Int(-1) + Call(426, 2)), 0);
    ASSERT_EQ(Run(Obj(OBJECT_INVALID) + Int(9) + Call(426, 2)), 0);
    for (CCreature* pCreature : {pFirst, pSecond, static_cast<CCreature*>(m_pPlayer)})
        EXPECT_EQ(pCreature->GetSoundSource()->GetCueMask(), 9);
    m_pArea->m_aStaticCreatures.clear();
}

TEST_F(StateCommandsTest, ObjectsComeIntoPlayAndLeaveWithTheirAnimations)
{
    CCreature* pCreature = AreaCreatures(1)[0];
    ASSERT_NE(pCreature, nullptr);
    pCreature->Activate();
    ASSERT_TRUE(pCreature->IsActive());
    const uint32_t id = pCreature->GetObjectId();

    // Already active: nothing changes; two arguments leave the animations alone as it leaves.
    ASSERT_EQ(Run(Int(50) + Int(40) + Int(1) + Obj(id) + Call(756, 4)), 0);
    // 0xFFFF is what the field holds before an animation is given. The creature was active
    // already, so the 40 of this call must not be stored.
    EXPECT_EQ(pCreature->m_nAnimOnActivate, 0xFFFF);
    ASSERT_EQ(Run(Int(0) + Obj(id) + Call(756, 2)), 0);
    EXPECT_FALSE(pCreature->IsActive());
    EXPECT_EQ(pCreature->m_nAnimOnDeactivate, 0xFFFF);
    // From the top: the object, 1 for into play, 41 for its coming and 51 for its leaving. Both
    // are stored now, though the leaving has yet to happen.
    ASSERT_EQ(Run(Int(51) + Int(41) + Int(1) + Obj(id) + Call(756, 4)), 0);
    EXPECT_TRUE(pCreature->IsActive());
    EXPECT_EQ(pCreature->m_nAnimOnActivate, 41);
    EXPECT_EQ(pCreature->m_nAnimOnDeactivate, 51);

    // The player never.
    m_pPlayer->Activate();
    ASSERT_EQ(Run(Int(0) + Obj(m_pPlayer->GetObjectId()) + Call(756, 2)), 0);
    EXPECT_TRUE(m_pPlayer->IsActive());

    // Transparency is a placeable's: anything else answers 0.
    EXPECT_EQ(Value(Int(0) + Obj(id) + Call(929, 2)), 0);
    Machine().m_Stack.ClearStack();
    EXPECT_EQ(Run(Call(288, 2)), VM_ERROR_POP_FAILED);
    ASSERT_EQ(Machine().m_Stack.m_nStackPointer, 1) << "a failed pop still answers 0";
    EXPECT_EQ(Machine().m_Stack.m_pValues[0].m_nInt, 0);
    Machine().m_Stack.ClearStack();
}

TEST_F(StateCommandsTest, EveryAreaSoundEnvironmentStateAndPanelCommandHasItsSlot)
{
    const CScriptCommandTable* pTable = m_pServices->m_Commands->GetCommandTable();
    // Areas, sounds, music, movies and world objects; the scene's environment set at once and gliding; scene,
    // sound, input and campaign state; the campaign's mode, screen effects and sound control; GUI panels.
    const int32_t commands[] = {
        1027, 1032, 1040, 1041, 1042, 904, 754, 430, 428, 46, 47, 48, 79, 733, 739, 737, 738, 917, 920, 203,
        1057, 750, 929, 386, 756, 981, 982,
        800, 801, 802, 803, 806, 807, 808, 809, 810, 811, 812, 813, 814, 815, 817, 818, 819, 820, 821, 822,
        825, 826, 827, 828, 829, 830, 831, 832, 833, 834, 835, 836, 837, 999, 1002,
        250, 415, 804, 805, 816, 823, 824, 842, 843, 877, 878, 1048,
        838, 839, 840, 841, 844, 845, 846, 847, 848, 849, 850, 851, 852, 854, 855, 856, 108,
        1000, 853, 922, 923, 290, 1024, 413, 414, 416, 431, 931, 986, 987, 988, 994, 998, 995, 509, 497, 107,
        954, 952, 288, 1043, 1018,
        512, 514, 425, 427, 429, 426, 736, 1026, 403, 348, 296, 753, 120, 320,
        208, 900, 897, 934, 899, 898, 752, 1025, 943, 933, 945, 947, 1012, 147, 226, 564, 1058,
    };
    // Looks for installed commands and runs none of them. EXPECT lets the loop go on after a gap,
    // so one run reports the number of each command that is missing.
    for (int32_t command : commands)
        EXPECT_TRUE(pTable->IsInstalled(command)) << command;
}

} // namespace
