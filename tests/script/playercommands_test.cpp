// The script commands of the player character, run by assembled code in an object world: experience, money,
// the area it comes from, the checkpoint save and the camera switch, and what each gives or does when the
// campaign has no player.
#include "objects/gameobject_fixture.h"
#include "app/campaign.h"
#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachinecommands.h"
#include "story/camerabehaviormanager.h"
#include "objectfromint.h"
#include "support/gffbuilder.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace
{

class PlayerCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
    }

    // The campaign's player, made on first use.
    CPlayerCreature* Player()
    {
        if (CGameObject* pObject = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0))
            return pObject->AsCreature()->AsPlayerCreature();
        EXPECT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        CGameObject* pObject = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0);
        return pObject != nullptr ? pObject->AsCreature()->AsPlayerCreature() : nullptr;
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }

    int32_t Run(const std::string& source)
    {
        return vesktest::RunAssembledCodeAs(*m_pServices->m_Commands.Get(), *Machine(), source, kInvalidObjectId, 0);
    }
    // The int the code leaves on the stack; -1000 when it leaves nothing.
    int32_t IntValue(const std::string& source)
    {
        Run(source);
        const int32_t result = Machine()->m_Stack.m_nStackPointer > 0 ? Machine()->m_Stack.m_pValues[0].m_nInt : -1000;
        Machine()->m_Stack.ClearStack();
        return result;
    }
    // The string the code leaves on the stack; "<none>" when it leaves nothing.
    std::string StringValue(const std::string& source)
    {
        Run(source);
        std::string result = "<none>";
        if (Machine()->m_Stack.m_nStackPointer > 0 && Machine()->m_Stack.m_pValues[0].m_pString != nullptr)
            result = Machine()->m_Stack.m_pValues[0].m_pString->CStr();
        Machine()->m_Stack.ClearStack();
        return result;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }

    CArea* m_pArea = nullptr;
};

// Without a player the readers give their defaults and the rest do nothing; every command still takes its
// arguments, and a missing one is a failed pop.
TEST_F(PlayerCommandsTest, WithoutAPlayerReadersGiveDefaultsAndTheRestDoNothing)
{
    ASSERT_EQ(Campaign()->GetPlayerCreature(), nullptr);
    const struct
    {
        const char* code;
        int32_t value;
    } reads[] = {
        {"CallCommand 395 0", 0},
        {"CallCommand 1049 0", 0},
        {"CallCommand 1050 0", 0},
        {"PushConstant int 2\nCallCommand 308 1", 0},
        {"PushConstant int 2\nCallCommand 315 1", -1},
    };
    for (const auto& r : reads)
        EXPECT_EQ(IntValue(r.code), r.value) << r.code;
    EXPECT_EQ(StringValue("CallCommand 134 0"), "");

    const char* const setters[] = {
        "PushConstant int 40\nCallCommand 393 1",
        "PushConstant int 40\nCallCommand 322 1",
        "PushConstant int 1\nPushConstant int 40\nCallCommand 322 2",
        "CallCommand 319 0",
        "PushConstant int 3\nCallCommand 891 1",
        "PushConstant int 1\nCallCommand 310 1",
        "PushConstant int 2\nPushConstant int 3\nCallCommand 924 2",
    };
    for (const char* code : setters)
    {
        EXPECT_EQ(Run(code), 0) << code;
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << code;
    }
    EXPECT_EQ(Campaign()->GetInMemorySave(), nullptr) << "no checkpoint without a player";
    for (const int32_t command : {393, 322, 891, 310})
        EXPECT_EQ(Run("CallCommand " + std::to_string(command) + " 1"), VM_ERROR_POP_FAILED) << command;
}

// Experience and money: given only in positive amounts, and money stops at the largest purse.
TEST_F(PlayerCommandsTest, ExperienceAndMoneyAreGivenInPositiveAmounts)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetMoney(10, 0);
    for (const int32_t amount : {0, -5})
    {
        ASSERT_EQ(Run(Int(amount) + "CallCommand 393 1"), 0);
        ASSERT_EQ(Run(Int(amount) + "CallCommand 322 1"), 0);
    }
    EXPECT_EQ(IntValue("CallCommand 395 0"), 0);
    EXPECT_EQ(pPlayer->GetMoney(), 10);

    ASSERT_EQ(Run(Int(40) + "CallCommand 393 1"), 0);
    EXPECT_EQ(IntValue("CallCommand 395 0"), 40);
    EXPECT_EQ(pPlayer->m_nFeedbackXP, 40) << "counted as gained";
    ASSERT_EQ(Run(Int(1) + Int(25) + "CallCommand 322 2"), 0);
    EXPECT_EQ(pPlayer->GetMoney(), 35);
    ASSERT_EQ(Run(Int(std::numeric_limits<int32_t>::max()) + "CallCommand 322 1"), 0);
    EXPECT_EQ(pPlayer->GetMoney(), std::numeric_limits<int32_t>::max()) << "no wrap into a debt";

    pPlayer->m_sPendingAreaFrom = "marsh";
    EXPECT_EQ(StringValue("CallCommand 134 0"), "marsh");
}

// The henchman state bytes: which 0 or 1, and 0 for any other which or a henchman outside the thirteen.
TEST_F(PlayerCommandsTest, HenchmanStateReadsOnlyItsTwoStateBytes)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    CHenchmanRecord& record = pPlayer->m_aHenchmanRecords[4];
    record.m_nState = 3;
    record.m_nState2 = 6;
    record.m_nAvailable = 9;
    record.m_nLevel = 5;
    const struct
    {
        int32_t henchman, which, value;
    } cases[] = {{4, 0, 3}, {4, 1, 6}, {4, 2, 0}, {4, -1, 0}, {4, 255, 0}, {13, 0, 0}, {-1, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IntValue(Int(c.which) + Int(c.henchman) + "CallCommand 308 2"), c.value)
            << c.henchman << " " << c.which;
}

// The camera switch is kept by the player's camera holder, once it is made.
TEST_F(PlayerCommandsTest, CameraSwitchIsKeptByTheCameraHolder)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_EQ(pPlayer->m_pCameraManager, nullptr);
    ASSERT_EQ(Run(Int(1) + "CallCommand 310 1"), 0);
    pPlayer->m_pCameraManager = std::make_unique<CCameraBehaviorManager>(*pPlayer);
    ASSERT_EQ(Run(Int(2) + "CallCommand 310 1"), 0);
    EXPECT_EQ(pPlayer->m_pCameraManager->m_nCameraSwitch, 2);
}

// The player's saved place in a campaign image.
struct SavedPlace
{
    Vector position;
    Vector orientation;
};
bool ReadPlayerPlace(const CInMemorySave& record, SavedPlace& place)
{
    const vesktest::Bytes image(record.m_pCampaignImage, record.m_pCampaignImage + record.m_nCampaignImageSize);
    vesktest::ServicedGff gff(image, "SAV ");
    CResStruct top;
    CResStruct player;
    CResStruct positional;
    if (gff.Result() != 1 || !gff.GetTopLevelStruct(&top) || !gff.GetStructField(&player, &top, "PlayerCreature") ||
        !gff.GetStructField(&positional, &player, "Positional"))
        return false;
    place.position = gff.ReadFieldVector(&positional, "Position", nullptr, Vector());
    place.orientation = gff.ReadFieldVector(&positional, "Orientation", nullptr, Vector());
    return true;
}

// The checkpoint: the save the command makes writes the player where it stood when the command ran (a step
// behind it, facing the same way), the player stays where it is, and a later save writes the player's own
// place again.
TEST_F(PlayerCommandsTest, CheckpointSaveWritesThePlaceOfTheCommand)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetPosition(Vector{5.0f, 3.0f, 0.0f}, 0);
    pPlayer->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    ASSERT_EQ(Run("CallCommand 319 0"), 0);
    EXPECT_EQ(pPlayer->m_bHoldPosition, 0) << "the checkpoint's save took the placement";
    const CInMemorySave* pRecord = Campaign()->GetInMemorySave();
    ASSERT_NE(pRecord, nullptr);
    SavedPlace place;
    ASSERT_TRUE(ReadPlayerPlace(*pRecord, place));
    EXPECT_NEAR(place.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(place.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(place.orientation.y, 1.0f, 1e-4f);

    pPlayer->SetPosition(Vector{9.0f, 9.0f, 0.0f}, 0);
    EXPECT_NEAR(pPlayer->GetPosition().x, 9.0f, 1e-6f);
    ASSERT_EQ(Campaign()->SaveGame(CQorString(), CObjectStorage::kSaveKindMemory), 1);
    pRecord = Campaign()->GetInMemorySave();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_TRUE(ReadPlayerPlace(*pRecord, place));
    EXPECT_NEAR(place.position.x, 9.0f, 1e-4f);
    EXPECT_NEAR(place.position.y, 9.0f, 1e-4f);
}

} // namespace
