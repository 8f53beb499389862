// The cutscene mode commands run by assembled code: their optional tails by argument count, the values
// they hand the campaign, and the cutscene wait that only a running cutscene takes.
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "writers/scriptassembler.h"
#include "../scene/animrig.h"
#include "app/campaign.h"
#include "models/modellist.h"
#include "story/cutscenestuntmodel.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

class CutsceneCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        m_pServices->m_VirtualMachine.Get()->AttachCommands(m_pServices->m_Commands.Get());
    }
    void TearDown() override
    {
        while (Campaign()->GetCutsceneDepth() > 0)
            Campaign()->EndCutscene(0, 0, 0);
        AIWorldTest::TearDown();
    }
    // 0 when the code ran to its end, else its error code.
    int32_t Run(const std::string& source)
    {
        return vesktest::RunAssembledCode(*m_pServices->m_VirtualMachine.Get(), source);
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    static std::string Self() { return "PushConstant object 0\n"; }
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }
};

TEST_F(CutsceneCommandsTest, StartAndEndTakeTheirOptionalTailsAndAlwaysCountAsScripted)
{
    CCampaign& campaign = *Campaign();
    struct Case
    {
        const char* what;
        std::string code;
        int32_t conversationDepth;
        bool inputToken;
    } const cases[] = {
        // One argument: mode 1, a conversation's cutscene, so no input token.
        {"subject only", Self() + Call(181, 1), 1, false},
        {"mode 0", Int(0) + Self() + Call(181, 2), 0, true},
        {"mode 0, heading and arc", Float(60) + Float(90) + Int(0) + Self() + Call(181, 4), 0, true},
        // The fifth argument keeps the input.
        {"mode 0, keep input", Int(1) + Float(-1) + Float(-1) + Int(0) + Self() + Call(181, 5), 0, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Run(c.code), 0) << c.what;
        EXPECT_EQ(campaign.GetCutsceneDepth(), 1) << c.what;
        EXPECT_EQ(campaign.m_nSecondaryCutsceneCount, 1) << c.what;
        EXPECT_EQ(campaign.m_nConvCutsceneDepth, c.conversationDepth) << c.what;
        EXPECT_EQ(campaign.m_pCutsceneInputToken != nullptr, c.inputToken) << c.what;
        // Without arguments: mode 1 and the camera kept.
        ASSERT_EQ(Run(Call(182, 0)), 0);
        EXPECT_EQ(campaign.GetCutsceneDepth(), 0) << c.what;
        EXPECT_EQ(campaign.m_nSecondaryCutsceneCount, 0) << c.what;
        EXPECT_EQ(campaign.m_nConvCutsceneDepth, 0) << c.what;
    }
    EXPECT_EQ(Run(Call(181, 1)), VM_ERROR_POP_FAILED) << "no subject on the stack";
    EXPECT_EQ(Run(Call(182, 2)), VM_ERROR_POP_FAILED);
}

TEST_F(CutsceneCommandsTest, TheCutsceneWaitIsOnlyTakenInACutscene)
{
    CCampaign& campaign = *Campaign();
    ASSERT_EQ(Run(Int(1) + Call(363, 1)), 0);
    EXPECT_EQ(campaign.m_bCutsceneWaitActive, 0u) << "outside a cutscene";
    ASSERT_EQ(Run(Int(0) + Self() + Call(181, 2)), 0);
    ASSERT_EQ(Run(Int(7) + Call(363, 1)), 0);
    EXPECT_EQ(campaign.m_bCutsceneWaitActive, 1u);
    EXPECT_EQ(Run(Call(363, 1)), VM_ERROR_POP_FAILED);
}

} // namespace

// The stunt commands pop their arguments in every mode and reach the stunt models only in a cutscene: a prop
// is added, moved, turned and removed by name; an unknown prop changes nothing.
TEST_F(CutsceneCommandsTest, StuntCommandsActOnlyInACutscene)
{
    vesktest::AnimRig rig;
    std::snprintf(rig.model->m_szName, sizeof(rig.model->m_szName), "pr_staff");
    AddModelToList(rig.model.get());
    CCampaign& campaign = *Campaign();
    const auto str = [](const char* text) { return std::string("PushConstant string \"") + text + "\"\n"; };
    const std::string addProp = str("staff") + str("pr_staff") + Call(166, 2);
    const std::string place = Float(1) + Float(2) + Float(3) + str("staff") + Call(178, 2);
    const std::string turn = Float(90) + Float(0) + Float(0) + str("staff") + Call(179, 2);

    ASSERT_EQ(Run(addProp + place + turn + str("staff") + Call(169, 1)), 0);
    EXPECT_TRUE(campaign.m_pStuntModels == nullptr || campaign.m_pStuntModels->GetCount() == 0);

    ASSERT_EQ(Run(Self() + Call(181, 1)), 0);
    ASSERT_NE(campaign.m_pStuntModels, nullptr);
    ASSERT_EQ(Run(addProp + place + turn), 0);
    CCutsceneStuntModel* staff = campaign.m_pStuntModels->FindCutsceneStuntModel(CQorString("staff"));
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetPropGob()->GetPosition(), (Vector{1, 2, 3}));
    EXPECT_NEAR(Quaternion::GetHeading(staff->GetPropGob()->GetOrientation()), 90.0f, 1e-3f);
    ASSERT_EQ(Run(Float(0) + Float(0) + Float(0) + str("other") + Call(178, 2)), 0);
    EXPECT_EQ(staff->GetPropGob()->GetPosition(), (Vector{1, 2, 3}));
    ASSERT_EQ(Run(str("staff") + Call(169, 1)), 0);
    EXPECT_EQ(campaign.m_pStuntModels->GetCount(), 0);
    EXPECT_EQ(Run(str("staff") + Call(178, 2)), VM_ERROR_POP_FAILED) << "the vector is missing";
    RemoveModelFromList(rig.model.get());
}
