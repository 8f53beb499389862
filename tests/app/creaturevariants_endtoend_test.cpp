// The sample game's creatures wear their saved body variants and cast from the sample spell table: the
// warden's instance asks for body variant 2, which puts the variant table's hat on its model at activation
// and again after a save and a load; a cast of the sample spell table's first spell lights its crust.
#include "app/saveslots.h"
#include "combat/crusteffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "script/virtualmachine.h"
#include "story/conversation.h"
#include "world/area.h"
#include "objects/gameobject_soundsource.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"

#include "sampleapp_fixture.h"

#include "support/gameclock.h"

namespace
{
using vesktest::AdvanceGameClock;

class CreatureVariantsEndToEnd : public vesktest::SampleAppTest
{
protected:
    CCreature* CreatureByTag(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    // The name of what hangs below the body model's clothing part, "" for nothing.
    static std::string Clothing(CCreature* creature)
    {
        Gob* body = creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
        Part* slot = body != nullptr ? body->FindPartByName("partslot2") : nullptr;
        if (slot == nullptr)
            return "<no clothing part>";
        return slot->GetChildCount() > 0 && slot->GetChildren()[0] != nullptr ? slot->GetChildren()[0]->GetName() : "";
    }
};

TEST_F(CreatureVariantsEndToEnd, TheWardenWearsItsBodyVariantAfterActivationAndAfterASaveAndALoad)
{
    StartNewGame();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_nBodyOverride, 2);
    EXPECT_EQ(Clothing(warden), "hero01_hat2");
    Gob* body = warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body->FindPartByName("hat2"), nullptr) << "the hat's mesh hangs from the warden's head";
    EXPECT_EQ(body->FindPartByName("hat2")->GetGob(), body);
    EXPECT_EQ(Clothing(Campaign()->GetPlayerCreature()), "") << "the player wears no variant";

    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("variant", 0), 1);
    Restart();
    LoadSlot("variant");
    warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_nBodyOverride, 2);
    EXPECT_EQ(Clothing(warden), "hero01_hat2");
}

TEST_F(CreatureVariantsEndToEnd, TheWardenCastsTheSampleGlowAtThePlayerThroughItsQueue)
{
    StartNewGame();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    const uint32_t player = Campaign()->GetPlayerCreature()->GetObjectId();
    warden->GetAI()->ClearAllActions();
    ASSERT_EQ(warden->AddCastSpellAction(1, player, 0), 1);
    for (int frame = 0; frame < 10 && warden->m_nLastSpellRow != 1; ++frame)
        m_loop->RunFrame();
    EXPECT_EQ(warden->m_nLastSpellRow, 1);
    EXPECT_EQ(warden->m_idLastSpellTarget, player);
    EXPECT_EQ(warden->m_nCastCrustRow, 2);
    EXPECT_NE(CCrustEffect::Find(warden->GetObjectId(), 2), nullptr) << "the spell's crust glows on the warden";
    // The crust registry outlives the application's shutdown; its crusts go with the test.
    CCrustEffect::ClearAll();
}

// The player's sample head carries the face poses: an emotion moves the mouth of the head model the game
// shows.
TEST_F(CreatureVariantsEndToEnd, ThePlayersFaceChangesWithItsEmotion)
{
    StartNewGame();
    CCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    Gob* head = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(head, nullptr) << "the sample hero has a head of its own";
    Vector calm;
    ASSERT_TRUE(head->GetPartLocalTransform("mouth", &calm, nullptr));
    // The happy face lifts the mouth by 0.01, the sad one drops it as far.
    struct Case
    {
        int32_t emotion;
        float lift;
    };
    for (const Case& c : {Case{2, 0.01f}, Case{3, -0.01f}})
    {
        player->SetEmotion(c.emotion, 1.0f, 0.0f);
        m_loop->RunFrame();
        Vector mouth;
        ASSERT_TRUE(head->GetPartLocalTransform("mouth", &mouth, nullptr));
        EXPECT_NEAR(mouth.z, calm.z + c.lift, 1e-4f) << "emotion " << c.emotion;
    }
}

// A glow lights every mesh part of the hero's models and gives each its own colour back when it ends.
TEST_F(CreatureVariantsEndToEnd, AGlowLightsThePlayersMeshesAndGivesTheirColoursBack)
{
    StartNewGame();
    CCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    Gob* body = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    std::vector<MeshPart*> meshes;
    std::vector<Part*> work{body->FindPart("root")};
    while (!work.empty())
    {
        Part* part = work.back();
        work.pop_back();
        if (part == nullptr)
            continue;
        if (part->AsMeshPart() != nullptr)
            meshes.push_back(part->AsMeshPart());
        work.insert(work.end(), part->m_apChildren.begin(), part->m_apChildren.end());
    }
    ASSERT_FALSE(meshes.empty()) << "the hero's body is drawn from meshes";
    std::vector<Vector> own;
    for (MeshPart* mesh : meshes)
        own.push_back(mesh->m_vSelfIllumColor);

    const Vector red{1, 0, 0};
    player->IlluminationSet(red, 5.0f);
    m_loop->RunFrame();
    for (MeshPart* mesh : meshes)
        EXPECT_EQ(mesh->m_vSelfIllumColor, red);
    // A second glow over the first still gives back the parts' own colours in the end.
    player->IlluminationSet(Vector{0, 1, 0}, 5.0f);
    player->IlluminationSet(Vector{}, 0.0f);
    for (size_t i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(meshes[i]->m_vSelfIllumColor, own[i]);
    EXPECT_TRUE(player->m_BodyModelPartIllumination.m_aColours.empty());
    EXPECT_EQ(player->m_vIllumination, Vector());
    EXPECT_EQ(player->m_fIlluminationDuration, 0.0f);
}

// Heads in the sample game turn: the warden, standing two metres in front of the player near the camera,
// turns its head bone toward the player's, and the player's own head turns toward the warden.
TEST_F(CreatureVariantsEndToEnd, TheWardenAndThePlayerTurnTheirHeadsTowardEachOther)
{
    StartNewGame();
    CCreature* player = Campaign()->GetPlayerCreature();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(warden, nullptr);
    warden->GetAI()->ClearAllActions();
    Vector ahead = player->GetOrientation();
    ahead.z = 0.0f;
    Vector::Normalize(ahead);
    warden->SetPosition(player->GetPosition() + ahead * 2.0f, 1);
    warden->SetFacingImmediate(ahead * -1.0f);
    for (int frame = 0; frame < 3; ++frame)
        m_loop->RunFrame();
    EXPECT_EQ(warden->m_idLookAt, player->GetObjectId());
    EXPECT_EQ(player->m_idLookAt, warden->GetObjectId());
    EXPECT_NE(warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->m_pLookAt, nullptr)
        << "the warden's body turns its head bone";
}

// The sample conversation moves faces: the heron's line gives the heron its happy face and the player its
// sad one (the player's mouth drops); highlighting "Farewell." previews the player's smile a quarter second
// later, and taking it runs the reply's script, whose SetEmotion command scares the heron. The same script
// run by the player gives the player's head the scared face.
TEST_F(CreatureVariantsEndToEnd, TheHeronsConversationAndItsFarewellScriptChangeFaces)
{
    StartNewGame();
    CCreature* player = Campaign()->GetPlayerCreature();
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    Gob* head = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(head, nullptr);
    const auto height = [head](const char* part)
    {
        Vector at;
        return head->GetPartLocalTransform(part, &at, nullptr) ? at.z : -100.0f;
    };
    const float mouth = height("mouth");

    CGameObject_AI* ai = heron->GetAI();
    ASSERT_EQ(ai->StartConversation(player->GetObjectId(), CResRef("heron_talk"), 0, 0), 1);
    m_loop->RunFrame();
    EXPECT_EQ(heron->m_nEmotion, 2);
    // The replies show below the line at once, and the reply bar focuses the first one: its preview (no
    // emotion of its own) is set but waits its quarter second, so the line's sad face still shows.
    EXPECT_EQ(player->m_nEmotion, 0);
    EXPECT_NEAR(height("mouth"), mouth - 0.01f, 1e-4f) << "the player looks sad";

    AdvanceGameClock(30000);
    m_loop->RunFrame();
    ASSERT_NE(ai->GetConversation(), nullptr);
    int32_t farewell = -1;
    for (const COfferedReply& reply : ai->GetConversation()->m_OfferedReplies)
        if (std::string(reply.m_Text.m_sText.CStr()) == "Farewell.")
            farewell = reply.m_nLinkPosition;
    ASSERT_GE(farewell, 0) << "the farewell is offered";

    // The preview waits on the game timer, which runs with the platform clock: a clock that moves on, from
    // where the standing one stands. (Frames that take time let the camera fade the close-up player's
    // models, which then keep their pose: the face is read from what the head plays.)
    const auto face = [player]
    {
        const CAnimChannels& channels = *player->GetAnimBase()->GetChannels(CANIMBASE_CREATURE_HEAD);
        return channels.GetCount() > 0 ? std::string(channels.Get(channels.GetCount() - 1)->m_sName.CStr()) : "";
    };
    EXPECT_EQ(face(), "facesad");
    CManualClock clock;
    SetPlatformClock(&clock);
    ai->ApplyReplyEmotion(farewell);
    m_loop->RunFrame();
    EXPECT_EQ(face(), "facesad") << "the preview waits";
    clock.AdvanceMilliseconds(300);
    m_loop->RunFrame();
    // The real clock from here on: it never runs behind the one the timers last read.
    SetPlatformClock(nullptr);
    EXPECT_EQ(face(), "facehappy") << "then the player smiles";

    ai->ContinueConversation(1, farewell, 0, ai->GetConversation()->m_nCurrentEntry);
    m_loop->RunFrame();
    EXPECT_EQ(heron->m_nEmotion, 4) << "the reply's script set the heron's face";

    ASSERT_EQ(GameObjectServices::GetVirtualMachine()->RunScript("cv_heron_bye", player->GetObjectId(), 1), 1);
    m_loop->RunFrame();
    EXPECT_EQ(player->m_nEmotion, 4);
    EXPECT_EQ(face(), "facescared");
}

// Entering the marsh from the menu brings the area's music in place of the menu's, and the player takes its
// appearance's sound set.
TEST_F(CreatureVariantsEndToEnd, TheArrivingPlayerBringsTheAreasMusicAndTakesItsAppearancesSoundSet)
{
    StartNewGame();
    for (int frame = 0; frame < 3; ++frame)
        m_loop->RunFrame();
    ASSERT_NE(g_pSound, nullptr);
    EXPECT_EQ(g_pSound->GetCurrentTrack(), 150) << "the marsh's music";
    CCreature* player = Campaign()->GetPlayerCreature();
    const CSoundSetHandle* set = player->GetSoundSource()->GetSoundSet();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->pBank, nullptr);
    EXPECT_EQ(std::string(set->pBank->m_sName.CStr()), "ss_wanderer");
}

// The sample appearances name a shadow model: the player's and the warden's bodies draw it below them, and
// keep their rows' personal space.
TEST_F(CreatureVariantsEndToEnd, TheSampleCreaturesDrawTheirAppearancesShadow)
{
    StartNewGame();
    for (CCreature* creature : {static_cast<CCreature*>(Campaign()->GetPlayerCreature()), CreatureByTag("cr_warden")})
    {
        ASSERT_NE(creature, nullptr);
        Gob* body = creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
        ASSERT_NE(body, nullptr);
        SCOPED_TRACE(creature->GetTag().CStr());
        EXPECT_STRCASEEQ(body->GetShadowModel(), "shadow01");
        Part* shadow = body->FindPartByName("shadow_mesh");
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->GetGob(), body);
        EXPECT_TRUE(shadow->AsMeshPart()->IsVisible());
        EXPECT_EQ(body->GetPersonalSpace(), 0.5f);
    }
}

} // namespace

