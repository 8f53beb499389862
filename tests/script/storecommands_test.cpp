// The store, GUI and camera commands: a store's multipliers and prices, the combat HUD's timer, the camera's
// text commands and behaviours, the splash picture and the focus.
#include "objects/gameobject_fixture.h"
#include "app/gamepanels.h"
#include "creatures/creature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_inventory.h"
#include "objects/iapplication.h"
#include "scene/camera.h"
#include "scene/gobcontroller.h"
#include "scene/verdaninterface.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelsplash.h"
#include "screens/panelstore.h"
#include "script/virtualmachinecommands.h"
#include "story/cutscenecamera.h"
#include "world/store.h"
#include "objectfromint.h"
#include "support/scriptrun.h"
#include "writers/scriptassembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace storetest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;
using vesktest::scriptasm::Call;

std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}

CGameObject* MakeStoreWorldObject(uint32_t type)
{
    if (type == kObjectTypeStore)
        return new CStore();
    return objtest::MakeWorldObject(type);
}

// Keeps the key lines the campaign camera is sent.
class KeyRecorder : public GobController
{
public:
    // The list is kept by reference, so it must outlive this controller and be emptied in place
    // between cases.
    KeyRecorder(Gob* owner, std::vector<std::string>& lines) : GobController(owner), m_Lines(lines) {}
    int ParseKey(const char* line) override
    {
        m_Lines.emplace_back(line);
        return 1;
    }

private:
    std::vector<std::string>& m_Lines;
};

class StoreCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetGameObjectMaker(MakeStoreWorldObject);
        MakeActiveArea();
        // One creature and one store: the creature serves as the script's caller, and the store is
        // given the staff that the price test asks for.
        for (const auto& [type, count] : {std::pair{kObjectTypeCreature, 1u}, {kObjectTypeStore, 1u}})
            ASSERT_TRUE(Campaign()->GetList(type)->Allocate(0, type, count, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        m_pCreature = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        m_pStore = Campaign()->GetSlotObject(kObjectTypeStore, 0)->AsStore();
        m_pStore->GetInventory()->AddItem(objtest::kStaff, 2, 1);
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CGuiPanelManager* Gui() { return m_pServices->m_GuiManager.Get(); }

    // Runs the code as a script with a valid caller (or not); the int it leaves on top, -1000 for none.
    int32_t Value(const std::string& source, int32_t valid = 1)
    {
        // The run must end with 0 for an invalid caller too: the flag may change what a command
        // does, not whether the code completes. The value read is the top entry, and the stack is
        // emptied for the next call.
        EXPECT_EQ(vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source,
                                               m_pCreature->GetObjectId(), valid),
                  0);
        const int32_t top = Machine()->m_Stack.m_nStackPointer - 1;
        const int32_t value = top >= 0 ? Machine()->m_Stack.m_pValues[top].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return value;
    }

    CCreature* m_pCreature = nullptr;
    CStore* m_pStore = nullptr;
};

TEST_F(StoreCommandsTest, OpeningAStoreSetsOnlyTheMultipliersGiven)
{
    const std::string store = Obj(m_pStore->GetObjectId());
    m_pStore->m_fBuyMultiplier = 1.25f;
    m_pStore->m_fSellMultiplier = 0.5f;
    Value(store + Call(378, 1));
    EXPECT_FLOAT_EQ(m_pStore->m_fBuyMultiplier, 1.25f);
    EXPECT_FLOAT_EQ(m_pStore->m_fSellMultiplier, 0.5f);
    auto* panel = Gui()->GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetStore(), m_pStore);
    // Leaves the open panel before the store is opened a second time.
    panel->OnExit(nullptr, 1);

    // From the top: the store, 150 and 0, the numbers being percentages. 150 / 100 = 1.5 becomes
    // the buying multiplier, while the 0 is meant for the selling one, which stays at 0.5.
    Value(Int(0) + Int(150) + store + Call(378, 3));
    EXPECT_FLOAT_EQ(m_pStore->m_fBuyMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(m_pStore->m_fSellMultiplier, 0.5f) << "a percent of 0 leaves it";

    const struct
    {
        const char* what;
        std::string code;
        int32_t price;
    } prices[] = {
        {"a staff at 1.5", Int(objtest::kStaff) + store + Call(381, 2), 225},
        {"not in the store", Int(objtest::kKey) + store + Call(381, 2), -1},
        {"an item number past the ids", Int(70000) + store + Call(387, 2), -1},
        {"a creature is no store", Int(objtest::kStaff) + Obj(m_pCreature->GetObjectId()) + Call(381, 2), 0},
    };
    // 225 is 150 x 1.5, the multiplier set above. A store without the item answers -1, while an
    // object that is no store answers 0.
    for (const auto& c : prices)
        EXPECT_EQ(Value(c.code), c.price) << c.what;
    // The lookups take their three arguments and push nothing.
    EXPECT_EQ(Value(Int(0) + Int(objtest::kStaff) + store + Call(379, 3)), -1000);
    EXPECT_EQ(Value(Int(0) + Int(objtest::kStaff) + store + Call(380, 3)), -1000);
}

TEST_F(StoreCommandsTest, TheCombatHudTimerCountsInMinutesAndSeconds)
{
    // The three queries have to answer without the panel as well: -1 for the time and for command
    // 760, 0 for whether the timer runs.
    EXPECT_EQ(Value(Call(764, 0)), -1) << "no HUD";
    EXPECT_EQ(Value(Call(760, 0)), -1);
    EXPECT_EQ(Value(Call(765, 0)), 0);
    auto* hud = Gui()->NewPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr);
    // 125 = 2 x 60 + 5, so the panel holds 2 minutes and 5 seconds, and command 764 puts them
    // together again.
    Value(Int(125) + Call(761, 1));
    EXPECT_EQ(hud->m_nTimerMinutes, 2);
    EXPECT_DOUBLE_EQ(hud->m_fTimerSeconds, 5.0);
    EXPECT_EQ(Value(Call(764, 0)), 125);
    EXPECT_EQ(Value(Call(765, 0)), 0) << "stopped";
    Value(Int(1) + Call(763, 1));
    EXPECT_EQ(hud->m_nTimerState, CPanelFloatingCombat::kTimerStartRequested);
    EXPECT_FALSE(hud->m_sTimerScript.IsValid()) << "started with no script";
    // The answer is 1 as soon as a start is requested; the panel has not been updated in between.
    EXPECT_EQ(Value(Call(765, 0)), 1);
    Value(Int(12) + Call(759, 1));
    EXPECT_EQ(Value(Call(760, 0)), 12);
}

TEST_F(StoreCommandsTest, CameraTextCommandsCarryTheYawInRadians)
{
    ICamera* camera = Campaign()->GetCamera();
    ASSERT_NE(camera, nullptr);
    std::vector<std::string> lines;
    camera->SetController(new KeyRecorder(camera->GetGob(), lines), true);
    // The yaw is on top, then the distance, then the pitch, and one that is not given sends no
    // line. 90 degrees x pi / 180 = 1.570796. In the third row -57.29578 degrees is -1 radian, so
    // the yaw counts as not given after its conversion.
    const struct
    {
        const char* what;
        std::string code;
        int32_t valid;
        std::vector<std::string> lines;
    } cases[] = {
        {"yaw only", Float(90.0f) + Call(45, 1), 1, {"yaw 1.570796"}},
        {"all three", Float(20.0f) + Float(8.0f) + Float(180.0f) + Call(45, 3), 1,
         {"yaw 3.141593", "dist 8.000000", "pitch 20.000000"}},
        {"-1 stands for not given", Float(-1.0f) + Float(-1.0f) + Float(-57.29578f) + Call(45, 3), 1, {}},
        {"no valid caller", Float(90.0f) + Call(45, 1), 0, {}},
    };
    for (const auto& c : cases)
    {
        lines.clear();
        Value(c.code, c.valid);
        EXPECT_EQ(lines, c.lines) << c.what;
    }

    // The script option goes only to a running cutscene camera.
    Value(Int(7) + Call(504, 1));
    // The 504 call above met the key recorder as controller. The same call is repeated once a
    // cutscene camera has taken over, and then the 7 arrives.
    auto* cutscene = new CBehaviorCutsceneCamera(camera, kInvalidObjectId);
    camera->SetController(cutscene, true);
    Value(Int(7) + Call(504, 1));
    EXPECT_EQ(cutscene->m_nScriptOption, 7);
    Value(Call(955, 0));
    EXPECT_EQ(camera->GetController(-1), cutscene) << "a cutscene camera's reset does nothing";
    camera->SetController(nullptr, true);
}

TEST_F(StoreCommandsTest, ScreenPiecesAndTheFocusFollowTheScript)
{
    // A splash shows modal, held by the manager; a second one replaces it.
    Value("PushConstant string \"sp_marsh\"\n" + Call(918, 1));
    Value("PushConstant string \"sp_reeds\"\n" + Call(918, 1));
    std::vector<CPanelSplash*> splashes;
    // A splash that is closing may still be in the panel list, so just those with close state 0
    // are counted. The one left must also be the one the manager holds.
    for (CGuiPanel* panel : Gui()->GetPanels())
        if (auto* splash = dynamic_cast<CPanelSplash*>(panel); splash != nullptr && splash->GetCloseState() == 0)
            splashes.push_back(splash);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_EQ(Gui()->GetHolder(CGuiPanelManager::kHolderSplash), splashes[0]);
    // A result of 0 or more is a hit, 0 included.
    EXPECT_EQ(Gui()->FindModal(splashes[0]) >= 0, true);

    // The focus: an object keeps it; none sets the render pair (clamped).
    SetRenderFloatPair(0.5f, 0.5f);
    // The pair starts at 0.5 and 0.5, so a command that did nothing would be noticed. With no
    // object to focus on, -3 and 0 come out as 0.1 and 0, neither half below its floor.
    Value(Obj(kInvalidObjectId) + Float(-3.0f) + Float(0.0f) + Call(291, 3));
    float first = 0.0f;
    float second = 0.0f;
    GetRenderFloatPair(&first, &second);
    EXPECT_FLOAT_EQ(first, 0.1f);
    EXPECT_FLOAT_EQ(second, 0.0f);

}

} // namespace storetest
