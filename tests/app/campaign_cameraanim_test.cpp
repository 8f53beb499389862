// The campaign's cutscene camera animation: the camera rides a camera model's "camerahook" while its
// animation runs (for good when looped, one frame for an unknown animation), the field of view follows the
// "fov" part, the subject's conversation wait is held once and given back once, the model's "script_" events
// run scripts (also one that ends the cutscene and so deletes the model that sent the event), and the script
// commands that start, end and animate a cutscene.
#include "app/campaign.h"

#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/part.h"
#include "objects/gameobject_ai.h"
#include "scene/camera.h"
#include "scene/gobcontroller.h"
#include "scene/scene.h"
#include "scene/weakref.h"
#include "script/virtualmachine.h"
#include "story/camerabehaviormanager.h"
#include "story/cutscenecamera.h"
#include "world/room.h"
#include "writers/modelwriter.h"
#include "writers/scriptassembler.h"

#include "creatures/rulesandmodels.h"
#include "objects/gameobject_fixture.h"
#include "script/objectfromint.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Models = creaturetest::ScopedServedModels;

// A camera model as the cutscene tools make one: "camerahook" carries the camera, the z of "fov" is the field
// of view. "pan" (2 s) moves the hook 4 along x and the fov from 40 to 60, with the events "script_tmark" at
// 0.5 s and "tnote" at 0.6 s.
veskwriters::MdlModel CameraModel(const std::string& name, bool withFov)
{
    veskwriters::MdlNode hook = Models::Node("camerahook");
    hook.position = {1.0f, 2.0f, 3.0f};
    std::vector<veskwriters::MdlNode> children{hook};
    if (withFov)
    {
        veskwriters::MdlNode fov = Models::Node("fov");
        fov.position = {0.0f, 0.0f, 40.0f};
        children.push_back(fov);
    }
    veskwriters::MdlModel model = Models::Plain(name, children);

    veskwriters::MdlAnimation pan;
    pan.name = "pan";
    pan.length = 2.0f;
    pan.root = Models::Node(name);
    pan.root.kind = veskwriters::kMdlAnim;
    auto keyed = [](const char* node, const veskwriters::Vec3& end)
    {
        veskwriters::MdlNode anim = Models::Node(node);
        anim.kind = veskwriters::kMdlAnim;
        veskwriters::MdlController position;
        position.type = 8;
        position.columns = 2;
        position.times = {0.0f, 2.0f};
        position.values = {0.0f, 0.0f, 0.0f, end[0], end[1], end[2]};
        anim.controllers.push_back(position);
        return anim;
    };
    pan.root.children.push_back(keyed("camerahook", {4.0f, 0.0f, 0.0f}));
    if (withFov)
        pan.root.children.push_back(keyed("fov", {0.0f, 0.0f, 20.0f}));
    pan.events = {{0.5f, "script_tmark", 0}, {0.6f, "tnote", 0}};
    model.animations.push_back(pan);
    return model;
}

// A script machine that notes every script it is asked to run (name and caller) and can act for one.
class NotingMachine : public CVirtualMachine
{
public:
    int32_t RunScript(const char* scriptName, uint32_t callerId, int32_t /*callerValid*/) override
    {
        m_Ran.emplace_back(scriptName, callerId);
        if (m_OnRun)
            m_OnRun(scriptName);
        return 1;
    }

    std::vector<std::pair<std::string, uint32_t>> m_Ran;
    std::function<void(const std::string&)> m_OnRun;
};

class CampaignCameraAnimTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_PreviousMaker = SetGameObjectMaker(&objtest::MakeWorldObject);
        // A room under the player, where the cutscene camera takes the camera.
        AddFlatRoom(MakeActiveArea(), -50.0f, -50.0f, 50.0f, 50.0f, 0.0f, CRoom::kModelLoaded);
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 0));
        CPlayerCreature* player = Campaign()->GetPlayerCreature();
        ASSERT_NE(player, nullptr);
        player->m_pCameraManager = std::make_unique<CCameraBehaviorManager>(*player);
        player->m_pCameraManager->CreateBehavior(kCameraBehaviorCutscene);
        ASSERT_NE(Campaign()->GetPlayerCutsceneCamera(), nullptr);

        m_pScene.reset(CreateScene("camanimscene"));
        m_pScene->Enable();
        m_pPreviousScene = g_pScene;
        g_pScene = m_pScene.get();
        Camera()->SetScene(m_pScene.get(), 3);

        m_Models.Add(CameraModel("tcam", true));
        m_Models.Add(CameraModel("tcam_nofov", false));

        auto machine = std::make_unique<NotingMachine>();
        m_pMachine = machine.get();
        m_pServices->m_VirtualMachine.Reset(std::move(machine));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        m_pMachine->AttachCommands(m_pServices->m_Commands.Get());

        m_fSavedFrameTime = g_fFrameTime;
        g_fFrameTime = 0.25f;
    }
    void TearDown() override
    {
        // The campaign deletes a camera model still in place; the scene goes after it.
        m_pServices->m_Campaign.Reset();
        g_pScene = m_pPreviousScene;
        g_fFrameTime = m_fSavedFrameTime;
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
        m_pScene.reset();
    }

    ICamera* Camera() { return Campaign()->GetCamera(); }
    GobController* CutsceneBehavior() { return Campaign()->GetPlayerCutsceneCamera(); }
    CCreature* Creature(uint32_t slot)
    {
        return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature();
    }
    void StartCutscene(uint32_t subject = kInvalidObjectId)
    {
        Campaign()->StartCutscene(subject, 0, 0, -1.0f, -1.0f, 0);
    }
    void Play(const char* model, const char* animation, int32_t loop = 0, int32_t hold = 0, float fov = 0.0f)
    {
        Campaign()->CutsceneCameraAnimation(CQorString(model), CQorString(animation), fov, loop, hold);
    }
    // One frame: the scene animates the model and moves the cameras, then the campaign's update.
    void Frame()
    {
        m_pScene->IncrementFrameCounter();
        m_pScene->Update(g_fFrameTime, 1);
        Campaign()->Update();
    }
    // The gob the camera hangs from and the part, or null.
    Gob* CameraParent()
    {
        return Camera()->GetController(-1) ? Camera()->GetController(-1)->GetTargetGob() : nullptr;
    }
    int32_t ConversationWaits(CGameObject* object) { return object->GetAI()->m_nConversationBusy; }

    std::unique_ptr<Scene> m_pScene;
    IScene* m_pPreviousScene = nullptr;
    Models m_Models;
    NotingMachine* m_pMachine = nullptr;
    GameObjectMaker m_PreviousMaker = nullptr;
    float m_fSavedFrameTime = 0.1f;
};

TEST_F(CampaignCameraAnimTest, OutsideACutsceneOrWithAnEmptyNameAndNoModelNothingHappens)
{
    const float fov = Camera()->GetFieldOfView();
    GobController* before = Camera()->GetController(-1);
    Play("tcam", "pan", 1, 0, 20.0f);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel()) << "no cutscene";

    StartCutscene();
    before = Camera()->GetController(-1);
    Play("", "pan", 1, 0, 20.0f);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(Camera()->GetController(-1), before) << "the camera stays with its behaviour";
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), fov) << "not even the field of view changes";
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, 0.0f);
    Frame();
    EXPECT_EQ(Camera()->GetController(-1), before);
}

TEST_F(CampaignCameraAnimTest, ALoopedAnimationHoldsTheCameraOnTheHookUntilTheCutsceneEnds)
{
    StartCutscene();
    Play("tcam", "PAN", 1, 0, 20.0f);
    Gob* model = Campaign()->GetCameraAnimModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(CameraParent(), model);
    EXPECT_STREQ(Camera()->GetController(-1)->GetTargetPart()->GetName(), "camerahook");
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, FLT_MAX) << "the animation's name is found in any case";
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), 20.0f);
    EXPECT_EQ(model->GetScene(), m_pScene.get());
    EXPECT_TRUE(model->TestFlags(kGobFlag8 | kGobHidden));

    // Ten times the animation's length: the camera keeps riding the hook, which keeps moving.
    Vector hook;
    std::vector<float> xs;
    for (int i = 0; i < 80; ++i)
    {
        Frame();
        ASSERT_EQ(CameraParent(), model) << "frame " << i;
        ASSERT_TRUE(model->GetPartWorldTransform("camerahook", &hook, nullptr));
        xs.push_back(hook.x);
    }
    EXPECT_NE(*std::min_element(xs.begin(), xs.end()), *std::max_element(xs.begin(), xs.end()));
    m_pScene->IncrementFrameCounter();
    m_pScene->Update(g_fFrameTime, 1);
    ASSERT_TRUE(model->GetPartWorldTransform("camerahook", &hook, nullptr));
    EXPECT_NEAR(Vector::Length(Camera()->GetPosition() - hook), 0.0f, 1e-4f)
        << "the camera stands on the hook";

    Campaign()->EndCutscene(0, 0, 0);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(CameraParent(), nullptr);
}

TEST_F(CampaignCameraAnimTest, AKnownAnimationEndsAfterItsLengthAndAnUnknownOneAfterOneFrame)
{
    StartCutscene();
    // Once through "pan": the field of view follows the fov part (40 rising to 60), then the camera goes
    // back to the cutscene camera.
    Play("tcam", "pan");
    EXPECT_FLOAT_EQ(Campaign()->m_fCameraAnimTime, 2.0f - 0.00033333333f);
    std::vector<float> fovs;
    for (int i = 0; i < 7; ++i)
    {
        Frame();
        ASSERT_TRUE(Campaign()->HasCutsceneCameraModel()) << "frame " << i;
        fovs.push_back(Camera()->GetFieldOfView());
    }
    EXPECT_TRUE(std::is_sorted(fovs.begin(), fovs.end()));
    EXPECT_GT(fovs.back(), 40.0f);
    EXPECT_LE(fovs.back(), 60.0f);
    Frame();
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel()) << "after 8 frames of 0.25 s";
    EXPECT_EQ(Camera()->GetController(-1), CutsceneBehavior()) << "the cutscene camera has the camera again";

    // An animation the model does not have: attached at once, released by the next update.
    Play("tcam", "nosuchanim", 1);
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, 0.0f) << "even looped";
    EXPECT_NE(CameraParent(), nullptr);
    Campaign()->Update();
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(Camera()->GetController(-1), CutsceneBehavior());
}

TEST_F(CampaignCameraAnimTest, ANamedModelIsMadeAnewEachTimeAndAnEmptyNameRestartsTheOneInPlace)
{
    StartCutscene();
    Play("tcam", "pan", 1);
    WeakRef<ISceneGob> first(Campaign()->GetCameraAnimModel());
    ASSERT_TRUE(first);
    Play("tcam", "pan", 1);
    EXPECT_FALSE(first) << "the first model was deleted";
    Gob* second = Campaign()->GetCameraAnimModel();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CameraParent(), second);

    Play("", "pan", 0);
    EXPECT_EQ(Campaign()->GetCameraAnimModel(), second);
    EXPECT_EQ(CameraParent(), second);
    EXPECT_FLOAT_EQ(Campaign()->m_fCameraAnimTime, 2.0f - 0.00033333333f) << "played once now";
}

TEST_F(CampaignCameraAnimTest, AModelThatCannotBeMadeLeavesNoneAndHandsTheCameraBack)
{
    StartCutscene();
    Play("tcam", "pan", 1);
    ASSERT_TRUE(Campaign()->HasCutsceneCameraModel());
    Play("tcam_missing", "pan", 1);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, 0.0f);
    EXPECT_EQ(Camera()->GetController(-1), CutsceneBehavior());
    Frame();
    Frame();
    EXPECT_EQ(Camera()->GetController(-1), CutsceneBehavior());
}

TEST_F(CampaignCameraAnimTest, AnInnerCutsceneEndStopsTheAnimationAndLaterFramesReadNothingOfIt)
{
    CCreature* subject = Creature(0);
    StartCutscene(subject->GetObjectId());
    StartCutscene(subject->GetObjectId());
    Play("tcam", "pan", 1, 1, 0.0f);
    EXPECT_EQ(ConversationWaits(subject), 1);
    Frame();
    const float fov = Camera()->GetFieldOfView();

    Campaign()->EndCutscene(0, 0, 0);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 1);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(ConversationWaits(subject), 0);
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, 0.0f);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), fov);

    // A model without a "fov" part keeps the camera's field of view.
    Play("tcam_nofov", "pan", 1, 0, 33.0f);
    ASSERT_TRUE(Campaign()->HasCutsceneCameraModel());
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), 33.0f);
    EXPECT_EQ(ConversationWaits(subject), 0);
}

TEST_F(CampaignCameraAnimTest, TheSubjectsConversationWaitIsHeldOnceAndGivenBackOnce)
{
    CCreature* subject = Creature(0);
    StartCutscene(subject->GetObjectId());
    Play("tcam", "pan", 1, 1);
    EXPECT_EQ(ConversationWaits(subject), 1);
    EXPECT_TRUE(Campaign()->IsCameraAnimWaiting());
    Play("", "pan", 1, 1);
    EXPECT_EQ(ConversationWaits(subject), 1) << "a restart keeps the wait it holds";
    Play("tcam", "pan", 1, 0);
    EXPECT_EQ(ConversationWaits(subject), 0) << "replacing the model gives the wait back";
    EXPECT_FALSE(Campaign()->IsCameraAnimWaiting());
    Play("tcam", "nosuchanim", 0, 1);
    EXPECT_EQ(ConversationWaits(subject), 1);
    Campaign()->Update();
    EXPECT_EQ(ConversationWaits(subject), 0) << "the animation's end gives it back";
    Frame();
    EXPECT_EQ(ConversationWaits(subject), 0);

    // The end of the cutscene gives the wait back once: a later model gives back none of another holder's.
    Play("tcam", "pan", 1, 1);
    subject->GetAI()->m_nConversationBusy += 1;
    Campaign()->EndCutscene(0, 0, 0);
    EXPECT_EQ(ConversationWaits(subject), 1);
    StartCutscene(subject->GetObjectId());
    Play("tcam", "pan", 1, 0);
    Play("tcam", "pan", 1, 0);
    EXPECT_EQ(ConversationWaits(subject), 1) << "the other holder's wait stays";
    subject->GetAI()->m_nConversationBusy = 0;

    // A subject that takes part in another's conversation takes no wait, and so gives none of its own.
    subject->GetAI()->m_nConversationOwner = Creature(1)->GetObjectId();
    subject->GetAI()->m_nConversationBusy = 2;
    Play("tcam", "pan", 1, 1);
    EXPECT_FALSE(Campaign()->IsCameraAnimWaiting());
    Campaign()->EndCutscene(0, 0, 0);
    EXPECT_EQ(ConversationWaits(subject), 2);
}

TEST_F(CampaignCameraAnimTest, ScriptEventsRunTheirScriptOnTheActiveArea)
{
    StartCutscene();
    Play("tcam", "pan", 1);
    Gob* model = Campaign()->GetCameraAnimModel();
    ASSERT_NE(model, nullptr);
    const struct
    {
        const char* event;
        const char* script; // null: none runs
    } cases[] = {
        {"script_x", "x"},
        {"donepan", nullptr},
        {"script", nullptr},
        {"cam_script_y", "script_y"}, // the name follows the first "_"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        m_pMachine->m_Ran.clear();
        model->FireEvent(c.event, 0);
        if (c.script == nullptr)
        {
            EXPECT_TRUE(m_pMachine->m_Ran.empty());
            continue;
        }
        ASSERT_EQ(m_pMachine->m_Ran.size(), 1u);
        EXPECT_EQ(m_pMachine->m_Ran[0].first, c.script);
        EXPECT_EQ(m_pMachine->m_Ran[0].second, Campaign()->GetActiveAreaId());
    }

    // The animation's own events reach the campaign as it plays.
    m_pMachine->m_Ran.clear();
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_FALSE(m_pMachine->m_Ran.empty());
    EXPECT_EQ(m_pMachine->m_Ran[0].first, "tmark");

    // Outside a cutscene an event runs nothing.
    Campaign()->m_nCutsceneDepth = 0;
    m_pMachine->m_Ran.clear();
    model->FireEvent("script_x", 0);
    EXPECT_TRUE(m_pMachine->m_Ran.empty());
    Campaign()->m_nCutsceneDepth = 1;
}

TEST_F(CampaignCameraAnimTest, AnEventScriptThatEndsTheCutsceneDeletesTheModelThatSentIt)
{
    StartCutscene();
    Play("tcam", "pan", 0);
    WeakRef<ISceneGob> model(Campaign()->GetCameraAnimModel());
    std::vector<std::string> after;
    m_pMachine->m_OnRun = [&](const std::string& script)
    {
        if (script == "tmark")
            Campaign()->EndCutscene(0, 0, 0);
        else
            after.push_back(script);
    };
    for (int i = 0; i < 4 && model; ++i)
        Frame();
    EXPECT_FALSE(model) << "the event's script ended the cutscene and with it the model";
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 0);
    EXPECT_TRUE(after.empty()) << "the deleted model sends nothing more";
    Frame();
    EXPECT_EQ(CameraParent(), nullptr);
}

TEST_F(CampaignCameraAnimTest, CutsceneScriptCommandsStartPlayAndEndWithTheirDefaults)
{
    auto run = [&](const std::string& source) { return vesktest::RunAssembledCode(*m_pMachine, source); };
    const std::string play = "PushConstant int 0\nPushConstant int 1\nPushConstant float 25.0\n"
                             "PushConstant string \"pan\"\nPushConstant string \"tcam\"\nCallCommand 253 5\n";
    // Outside a cutscene the five arguments are popped and nothing plays.
    ASSERT_EQ(run(play + "PushConstant int 7\n"), 0);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    int32_t left = 0;
    ASSERT_NE(m_pMachine->PopInteger(left), 0);
    EXPECT_EQ(left, 7) << "exactly its arguments were popped";

    // One argument: a conversation cutscene counted as a script's.
    const CCreature* subject = Creature(0);
    ASSERT_EQ(run(scripttest::ObjectFromInt(subject->GetObjectId()) + "CallCommand 181 1\n"), 0);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 1);
    EXPECT_EQ(Campaign()->m_nConvCutsceneDepth, 1);
    EXPECT_EQ(Campaign()->m_nSecondaryCutsceneCount, 1);
    EXPECT_EQ(Campaign()->GetCutsceneSubjectId(), subject->GetObjectId());
    // Two: mode 0 nests no conversation.
    ASSERT_EQ(run("PushConstant int 0\n" + scripttest::ObjectFromInt(subject->GetObjectId()) +
                  "CallCommand 181 2\n"),
              0);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 2);
    EXPECT_EQ(Campaign()->m_nConvCutsceneDepth, 1);

    ASSERT_EQ(run(play), 0);
    EXPECT_TRUE(Campaign()->HasCutsceneCameraModel());
    EXPECT_EQ(Campaign()->m_fCameraAnimTime, FLT_MAX) << "looped";
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), 25.0f);

    // No arguments: a conversation cutscene's end, which also ends the camera animation.
    ASSERT_EQ(run("CallCommand 182 0\n"), 0);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 1);
    EXPECT_EQ(Campaign()->m_nConvCutsceneDepth, 0);
    EXPECT_FALSE(Campaign()->HasCutsceneCameraModel());
    ASSERT_EQ(run("PushConstant int 1\nPushConstant int 0\nCallCommand 182 2\n"), 0);
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 0);
    EXPECT_EQ(Campaign()->m_nSecondaryCutsceneCount, 0);
}

} // namespace
