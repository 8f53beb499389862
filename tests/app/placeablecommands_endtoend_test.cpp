// Placeable and camera commands in the running sample game: the marsh's locked chest opens for a caller with
// its key, its model hangs from a part of the player's and lets go again, and the campaign camera sees the
// player where it stands but not behind itself.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/camera.h"
#include "scene/gobcontroller.h"
#include "script/scriptlocation.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"

#include "support/newgamefixture.h"
#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class PlaceableCommandsEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // Runs the code as a script of the player; the int it leaves on top, -1000 for none. Cells pushed
    // beforehand stay below the code's own.
    int32_t AsPlayer(const std::string& source, bool keepStack = false)
    {
        CVirtualMachine& vm = *g_pAppBase->m_pVirtualMachine;
        CVirtualMachineCommands& commands = *g_pAppBase->m_pCommands;
        commands.oidObjectRunScript = Player()->GetObjectId();
        commands.m_bCallerValid = 1;
        if (!keepStack)
            vm.m_Stack.ClearStack();
        EXPECT_EQ(vesktest::RunAssembledCode(vm, source), 0);
        const int32_t top = vm.m_Stack.m_nStackPointer - 1;
        const int32_t value = top >= 0 ? vm.m_Stack.m_pValues[top].m_nInt : -1000;
        vm.m_Stack.ClearStack();
        return value;
    }
    static std::string Tagged(const char* tag)
    {
        return std::string("PushConstant int 0\nPushConstant string \"") + tag + "\"\nCallCommand 200 2\n";
    }
    // Code run outside a script has no caller to stand for: the player is found by its tag.
    std::string ThePlayer() { return Tagged(Player()->GetTag().CStr()); }
    static Gob* Body(CGameObject* object)
    {
        return object != nullptr && object->GetAnimBase() != nullptr
                   ? object->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)
                   : nullptr;
    }
    // IsLocationInCameraView for the player at a point.
    int32_t PlayerInViewAt(const Vector& point)
    {
        CVirtualMachine& vm = *g_pAppBase->m_pVirtualMachine;
        vm.m_Stack.ClearStack();
        CScriptLocation location;
        location.m_fPositionX = point.x;
        location.m_fPositionY = point.y;
        location.m_fPositionZ = point.z;
        EXPECT_NE(vm.PushObject(Player()->GetObjectId()), 0);
        EXPECT_NE(vm.PushEngineStructure(2, &location), 0);
        return AsPlayer("CallCommand 154 2\n", true);
    }
};

TEST_F(PlaceableCommandsEndToEnd, TheChestOpensWithItsKeyHangsFromThePlayerAndTheCameraSeesThePlayer)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CGameObject* chest = ObjectByTag("pl_chest");
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(chest->AsPlaceable(), nullptr);
    const std::string operateOpen = "PushConstant int 0\n" + Tagged("pl_chest") + "CallCommand 337 2\n";
    EXPECT_EQ(AsPlayer(Tagged("pl_chest") + "CallCommand 325 1\n"), 1) << "locked";
    EXPECT_EQ(AsPlayer(Tagged("pl_chest") + "CallCommand 537 1\n"), 4) << "its key";
    EXPECT_EQ(AsPlayer(operateOpen), 0) << "the player has no key";
    ASSERT_FALSE(Player()->GetTag().IsEmpty());
    AsPlayer("PushConstant int 1\nPushConstant int 4\n" + ThePlayer() + "CallCommand 174 3\n");
    EXPECT_EQ(AsPlayer(operateOpen), 1) << "given the key";

    // The chest's model hangs from the player's head and lets go again; a part the model lacks is refused,
    // and so is a model hung from itself.
    Gob* chestBody = Body(chest);
    Gob* playerBody = Body(Player());
    ASSERT_NE(chestBody, nullptr);
    ASSERT_NE(playerBody, nullptr);
    const std::string attach = ThePlayer() + Tagged("pl_chest") + "CallCommand 1030 3\n";
    EXPECT_EQ(AsPlayer("PushConstant string \"nothere\"\n" + attach), 0);
    EXPECT_EQ(chestBody->GetController(-1), nullptr);
    EXPECT_EQ(AsPlayer("PushConstant string \"head\"\n" + attach), 1);
    ASSERT_NE(chestBody->GetController(-1), nullptr);
    EXPECT_EQ(chestBody->GetController(-1)->GetTargetGob(), playerBody);
    Frames(*m_loop, 2);
    AsPlayer(Tagged("pl_chest") + "CallCommand 1031 1\n");
    EXPECT_EQ(chestBody->GetController(-1), nullptr);
    EXPECT_EQ(AsPlayer("PushConstant string \"head\"\n" + ThePlayer() + ThePlayer() + "CallCommand 1030 3\n"), 0);
    EXPECT_EQ(playerBody->GetController(-1), nullptr);

    // The player where it stands is in view; the same box behind the camera is not.
    const ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->HasFrustum());
    EXPECT_EQ(PlayerInViewAt(Player()->GetPosition()), 1);
    const Vector behind = camera->GetPosition() - camera->GetForward() * 40.0f;
    EXPECT_EQ(PlayerInViewAt(behind), 0);
}

} // namespace
