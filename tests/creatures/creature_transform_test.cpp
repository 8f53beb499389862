// A creature turning into another appearance where it stands: new models in the same place, facing and
// speed, the new row's settings, the listeners a new body needs, and what a transformation ends; rebuilding
// and releasing the model binding; and the small operations on the models, projectiles and minigame weapons a
// creature owns.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "combat/combatservices.h"
#include "combat/gameeffect.h"
#include "combat/styledescriptor.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/part.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "render/screentext.h"
#include "scene/scene.h"
#include "scene/weakref.h"
#include "world/projectile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;
using creaturetest::ScopedServedModels;

constexpr int kStatusHealing = 5;
constexpr int kStatusChiPowerUp = 22;
constexpr int kStatusChiCharged = 23;
constexpr uint16_t kChiPowerUpEffect = 35;

class CreatureTransformTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        // Row 0 tracks no heads and leaves its personal space empty; row 1 tracks heads, packs its weapons
        // and has its own personal space; row 2 names a model that does not exist.
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "Model", "MODELA", "PERSPACE", "AlwaysPacking", "HEADTRACK", "HEAD_ARC_H",
                              "HEAD_ARC_V", "StyleSuper"};
        appearance.Row({"man", "tman", "tman", "", "", "", "90", "90", ""});
        appearance.Row({"beast", "tbeast", "tbeast", "0.8", "1", "1", "45", "20", "4"});
        appearance.Row({"ghost", "tnone", "tnone", "0.3", "", "", "", "", ""});
        appearance.Row({"spined", "tman", "tspine", "", "", "", "", "", ""});
        m_rules->Put(3, appearance);
        vesktest::TwoDATable heads;
        heads.columns = {"Label", "MODEL"};
        heads.Row({"beasthead", "tbeasthead"});
        m_rules->Put(4, heads);
        // Items: a coin, and two minigame weapons of kinds 3 and 5.
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind"};
        items.Row({"coin", "vesks", "9"});
        items.Row({"gun", "mgweapons", "3"});
        items.Row({"laser", "mgweapons", "5"});
        m_rules->Put(12, items);
        // The level table of a henchman whose base name is "hm01_monk".
        vesktest::TwoDATable levels;
        levels.columns = {"Label", "HEALTH", "CHI", "FOCUS", "STATMAX", "SupportEffect", "SupportEffectParam"};
        levels.Row({"one", "50", "20", "10", "3", "7", "2"});
        levels.Row({"two", "80.9", "30", "15", "4.5", "9", "1"});
        vesktest::WriteFile(m_dir.Join("override/monk.2da"), vesktest::Build2DAText(levels));
        m_rules->Load();

        using M = ScopedServedModels;
        m_models.Add(M::Plain("tman", {M::Node("WeapHook1")}));
        m_models.Add(M::Plain("tmanhead"));
        // Hooks out of order, and a part that only looks like one further down.
        m_models.Add(M::Plain("tbeast", {M::Node("WeapHook10"), M::Node("spine", {M::Node("WeapHook2")}),
                                         M::Node("WeapHook1"), M::Node("weaphook3")}));
        m_models.Add(M::Plain("tbeasthead"));
        // A body the head hangs from.
        m_models.Add(M::Plain("tspine", {M::Node("SPINBONE3")}));
        // A body whose rest pose marks the moment it is run.
        veskwriters::MdlModel poser = M::Plain("tposer", {M::Node("arm")});
        veskwriters::MdlAnimation pause;
        pause.name = "pause";
        pause.events.push_back({0.005f, "posed", 0});
        pause.root = M::Node("tposer", {M::Node("arm")});
        pause.root.kind = veskwriters::kMdlAnim;
        pause.root.children[0].kind = veskwriters::kMdlAnim;
        poser.animations.push_back(pause);
        m_models.Add(poser);
    }
    void TearDown() override
    {
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    // Creature 0 as row 0 with its body and head, standing at (3, 4, 0) facing +y.
    CCreature* Man()
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        auto pBase = std::make_unique<CCreatureAnimBase>();
        EXPECT_EQ(pBase->LoadModel(CResRef("tman"), CANIMBASE_CREATURE_BODY), 1);
        EXPECT_EQ(pBase->LoadModel(CResRef("tmanhead"), CANIMBASE_CREATURE_HEAD), 1);
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->SetAppearanceOverride(0);
        pCreature->SetPosition(Vector{3.0f, 4.0f, 0.0f}, 0);
        pCreature->SetFacingImmediate(Vector{0.0f, 1.0f, 0.0f});
        return pCreature;
    }
    static Gob* Model(CCreature* pCreature, uint8_t slot)
    {
        CAnimBase* pBase = pCreature->GetAnimBase();
        return pBase != nullptr ? pBase->GetModel(slot) : nullptr;
    }
    static std::string ModelName(CCreature* pCreature, uint8_t slot)
    {
        Gob* pModel = Model(pCreature, slot);
        return pModel != nullptr && pModel->GetModelName() != nullptr ? pModel->GetModelName() : "<none>";
    }
    static std::vector<std::string> HookNames(const CCreature* pCreature)
    {
        std::vector<std::string> names;
        for (const Part* pPart : pCreature->m_lstWeaponHooks)
            names.emplace_back(pPart->GetName());
        return names;
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    ScopedServedModels m_models;
};

// The new models stand where the old ones stood, face the same way and run at the same speeds; the new row's
// settings come with them, and passing the kept row back undoes it all.
TEST_F(CreatureTransformTest, NewModelsTakeThePlaceFacingSpeedsAndTheNewRowsSettings)
{
    CCreature* pCreature = Man();
    pCreature->SetAnimationSpeed(1.5f);
    Model(pCreature, CANIMBASE_CREATURE_BODY)->SetTimeScale(0.5f, true);
    Model(pCreature, CANIMBASE_CREATURE_HEAD)->SetTimeScale(0.25f, true);
    // Watched by a weak reference: a new body may take the freed body's address.
    WeakRef<ISceneGob> oldBody(Model(pCreature, CANIMBASE_CREATURE_BODY));

    pCreature->Transform(1, 0);

    EXPECT_EQ(pCreature->m_nTransformWord, 0);
    EXPECT_EQ(pCreature->GetAppearanceType(), 1);
    EXPECT_EQ(pCreature->GetHeadType(), 0);
    EXPECT_FALSE(oldBody) << "the old body went with the old binding";
    ASSERT_NE(Model(pCreature, CANIMBASE_CREATURE_BODY), nullptr);
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_BODY), "tbeast");
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_HEAD), "tbeasthead");
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    EXPECT_FLOAT_EQ(pBody->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(pBody->GetPosition().y, 4.0f);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(pCreature->GetPosition().y, 4.0f);
    EXPECT_NEAR(pCreature->GetPositional()->GetOrientation().y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), 1.5f);
    EXPECT_DOUBLE_EQ(pCreature->GetAnimationSpeedCopy(), 1.5);
    EXPECT_FLOAT_EQ(pBody->GetTimeScale(), 0.5f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_HEAD)->GetTimeScale(), 0.25f);

    EXPECT_FLOAT_EQ(pCreature->m_fPersonalRadius, 0.8f);
    EXPECT_EQ(pCreature->m_nAlwaysPacking, 1);
    EXPECT_EQ(pCreature->GetAppearance().m_nHeadTrack, 1);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcH, 45.0f);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcV, 20.0f);
    EXPECT_STREQ(pCreature->m_strMisc.CStr(), "hturn_g");
    EXPECT_EQ(HookNames(pCreature), (std::vector<std::string>{"WeapHook1", "WeapHook2", "WeapHook10"}));
    ASSERT_NE(pCreature->m_pFighterShapes, nullptr) << "the old shapes went with the old body; new ones are made";
    EXPECT_EQ(pCreature->m_pFighterShapes->GetSkeleton(), pCreature->GetAppearance().m_nSkeleton);
    EXPECT_NE(pCreature->m_hActivateEvents[0], nullptr);
    EXPECT_NE(pCreature->m_hActivateEvents[1], nullptr);
    EXPECT_EQ(pCreature->m_bStarEventSet, 0) << "out of combat no combat listener is added";
    for (AnimationEventListener* handle : pCreature->m_hCombatEvents)
        EXPECT_EQ(handle, nullptr);

    // Back: a row without "HEADTRACK" turns head tracking off, an empty personal space reads 0, not 0.5.
    pCreature->Transform(pCreature->m_nTransformWord, -1);
    EXPECT_EQ(pCreature->m_nTransformWord, 1);
    EXPECT_EQ(pCreature->GetAppearanceType(), 0);
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_BODY), "tman");
    EXPECT_FLOAT_EQ(pCreature->m_fPersonalRadius, 0.0f);
    EXPECT_EQ(pCreature->m_nAlwaysPacking, 0);
    EXPECT_EQ(pCreature->GetAppearance().m_nHeadTrack, 0);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcH, 0.0f);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcV, 0.0f);
    EXPECT_STREQ(pCreature->m_strMisc.CStr(), "");
    EXPECT_EQ(HookNames(pCreature), std::vector<std::string>{"WeapHook1"});
}

// A negative row, a creature without a body model and one outside every area keep what they have.
TEST_F(CreatureTransformTest, ANegativeRowNoBodyOrNoAreaChangesNothing)
{
    CCreature* pCreature = Man();
    pCreature->m_nTransformWord = 7;
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    pCreature->Transform(-1, 0);
    EXPECT_EQ(pCreature->m_nTransformWord, 7);
    EXPECT_EQ(pCreature->GetAppearanceType(), 0);
    EXPECT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY), pBody);

    CCreature* pBare = Object<CCreature>(kObjectTypeCreature, 1, true);
    pBare->SetAppearanceOverride(0);
    pBare->Transform(1, 0);
    EXPECT_EQ(pBare->GetAppearanceType(), 0);
    EXPECT_EQ(pBare->m_nTransformWord, 0);
    pBare->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    pBare->Transform(1, 0);
    EXPECT_EQ(pBare->GetAppearanceType(), 0) << "a binding without a body model";

    // With its area gone (last: the fixture's area goes with it).
    Campaign().GetList(kObjectTypeArea)->Free();
    ASSERT_EQ(pCreature->GetArea(), nullptr);
    worldtest::WarningCapture warnings;
    pCreature->Transform(1, 0);
    EXPECT_TRUE(warnings.Holds("CCreature::Transform(): No area to attach to! Crashy crashy!")) << warnings.Text();
    EXPECT_EQ(pCreature->GetAppearanceType(), 0);
    EXPECT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY), pBody);
}

// Each change keeps the form it leaves (style and appearance) for the way back; going back to a form left
// earlier takes it, and the forms left since, off again.
TEST_F(CreatureTransformTest, EachChangeKeepsTheFormItLeavesAndGoingBackTakesItOff)
{
    CCreature* pCreature = Man();
    auto forms = [&] {
        std::vector<std::vector<int32_t>> out;
        for (const CCreature::CSavedForm& form : pCreature->m_aSavedForms)
            out.push_back({form.m_nStyleId, form.m_bHasFormRecord, form.m_nAppearance});
        return out;
    };
    using Forms = std::vector<std::vector<int32_t>>;
    pCreature->m_nCurrentStyleId = 5;
    pCreature->Transform(1, -1);
    EXPECT_EQ(forms(), (Forms{{5, 1, 0}}));
    pCreature->m_nCurrentStyleId = 6;
    pCreature->Transform(3, -1);
    EXPECT_EQ(forms(), (Forms{{5, 1, 0}, {6, 1, 1}}));
    pCreature->Transform(-1, -1);
    EXPECT_EQ(forms().size(), 2u) << "no change, nothing kept";
    pCreature->Transform(1, -1);
    EXPECT_EQ(forms(), (Forms{{5, 1, 0}})) << "back one form";
    pCreature->Transform(3, -1);
    pCreature->Transform(0, -1);
    EXPECT_TRUE(forms().empty()) << "back to the first form";
    pCreature->Transform(0, -1);
    EXPECT_TRUE(forms().empty()) << "a change to the form it has keeps nothing";
}

// The record shows the form a transformation left ("MODELA" of its row) while status 72 or 29 holds, and the
// creature's own body model otherwise or when no form was left.
TEST_F(CreatureTransformTest, TheRecordShowsTheFormLeftWhileTransformed)
{
    CCreature* pCreature = Man();
    // Model names come back as resource names, upper case.
    pCreature->Transform(1, -1);
    pCreature->Transform(3, -1); // now "spined" (Model "tman"), having left "beast" (MODELA "tbeast")
    EXPECT_EQ(std::string(pCreature->GetRecordModelName().CStr()), "TMAN") << "no status: the body model";
    for (int status : {72, 29})
    {
        pCreature->SetStatus(status, 1, -1, 0.0f);
        EXPECT_EQ(std::string(pCreature->GetRecordModelName().CStr()), "TBEAST") << status;
        pCreature->SetStatus(status, 0, -1, 0.0f);
    }
    pCreature->SetStatus(72, 1, -1, 0.0f);
    pCreature->m_aSavedForms.back().m_nAppearance = 99; // a row the table lacks
    EXPECT_EQ(std::string(pCreature->GetRecordModelName().CStr()), "TMAN");
    pCreature->m_aSavedForms.clear();
    EXPECT_EQ(std::string(pCreature->GetRecordModelName().CStr()), "TMAN");
}

// A table without "PERSPACE" gives its default personal space, not activation's 0.5.
TEST_F(CreatureTransformTest, WithoutAPersonalSpaceColumnTheTablesDefaultIsTaken)
{
    vesktest::TwoDATable appearance;
    appearance.defaultValue = "0.75";
    appearance.columns = {"Label", "Model", "MODELA"};
    appearance.Row({"man", "tman", "tman"});
    appearance.Row({"beast", "tbeast", "tbeast"});
    m_rules->Put(3, appearance);
    m_rules->Load();
    CCreature* pCreature = Man();
    pCreature->m_fPersonalRadius = 0.5f;
    pCreature->Transform(1, -1);
    ASSERT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_BODY), "tbeast");
    EXPECT_FLOAT_EQ(pCreature->m_fPersonalRadius, 0.75f);
    EXPECT_EQ(pCreature->GetAppearance().m_nHeadTrack, 0);
}

// A row whose model cannot be had leaves a creature without a body: nothing hangs on the missing model.
TEST_F(CreatureTransformTest, ARowWithoutAModelLeavesNoHooksOrListeners)
{
    CCreature* pCreature = Man();
    pCreature->Transform(2, -1);
    EXPECT_EQ(pCreature->GetAppearanceType(), 2);
    EXPECT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY), nullptr);
    EXPECT_TRUE(pCreature->m_lstWeaponHooks.empty());
    EXPECT_EQ(pCreature->m_hActivateEvents[0], nullptr);
    EXPECT_FLOAT_EQ(pCreature->m_fPersonalRadius, 0.3f);
    EXPECT_FALSE(pCreature->HasAnimationChannel(CCreature::kBodyChannel));
}

// In combat the new body hears the combat events; a block, a heal and the charge stage's statuses end.
TEST_F(CreatureTransformTest, InCombatTheCombatListenersComeBackAndTheChargeStageChoosesWhatEnds)
{
    struct Case
    {
        int32_t stage;
        std::vector<int> off;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {0, {kStatusChiPowerUp}, {19, 20, 21, kStatusChiCharged}},
        {1, {19, 20, 21}, {kStatusChiPowerUp, kStatusChiCharged}},
        {2, {kStatusChiCharged}, {19, 20, 21, kStatusChiPowerUp}},
        {3, {}, {19, 20, 21, kStatusChiPowerUp, kStatusChiCharged}},
    };
    for (const Case& c : cases)
    {
        CCreature* pCreature = Man();
        pCreature->m_bInCombat = 1;
        pCreature->m_nChargeStage = c.stage;
        for (int status :
             {kStatusHealing, CCreature::kStatusBlocking, 19, 20, 21, kStatusChiPowerUp, kStatusChiCharged})
            pCreature->SetStatus(status, 1, -1, 2.0f);
        pCreature->Transform(1, -1);
        EXPECT_FALSE(pCreature->HasStatus(kStatusHealing)) << "stage " << c.stage;
        EXPECT_FALSE(pCreature->HasStatus(CCreature::kStatusBlocking)) << "stage " << c.stage;
        for (int status : c.off)
            EXPECT_FALSE(pCreature->HasStatus(status)) << "stage " << c.stage << " status " << status;
        for (int status : c.kept)
            EXPECT_TRUE(pCreature->HasStatus(status)) << "stage " << c.stage << " status " << status;
        EXPECT_EQ(pCreature->m_bStarEventSet, 1) << "stage " << c.stage;
        EXPECT_NE(pCreature->m_hCombatEvents[1], nullptr) << "stage " << c.stage;
    }
}

// The activation listeners are added only where their handle is empty; a released binding forgets every
// handle and hook, since they died with its body model.
TEST_F(CreatureTransformTest, ListenersAreAddedOnceAndAReleaseForgetsHandlesAndHooks)
{
    CCreature* pCreature = Man();
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    const int32_t before = pBody->m_aAnimationListeners.count;
    pCreature->RegisterActivateEvents();
    pCreature->RegisterActivateEvents();
    EXPECT_EQ(pBody->m_aAnimationListeners.count, before + 2);

    pCreature->RegisterAnimationEvents();
    pCreature->CollectWeaponHooks();
    ASSERT_EQ(pCreature->m_lstWeaponHooks.size(), 1u);
    pCreature->ReleaseAnimBase();
    EXPECT_EQ(pCreature->GetAnimBase(), nullptr);
    for (AnimationEventListener* handle : pCreature->m_hCombatEvents)
        EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pCreature->m_hActivateEvents[0], nullptr);
    EXPECT_EQ(pCreature->m_hActivateEvents[1], nullptr);
    EXPECT_EQ(pCreature->m_bStarEventSet, 0);
    EXPECT_TRUE(pCreature->m_lstWeaponHooks.empty());

    // A new appearance over a named model: the model is in the new binding, the old appearance is gone.
    CCreatureAppearance* pOld = &pCreature->GetAppearance();
    CCreatureAppearance& fresh = pCreature->CreateAppearance(CResRef("tbeast"), CANIMBASE_CREATURE_BODY);
    EXPECT_EQ(pCreature->FindAppearance(), &fresh);
    EXPECT_NE(&fresh, pOld);
    EXPECT_EQ(fresh.m_pAnimBase, pCreature->GetAnimBase());
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_BODY), "tbeast");
    EXPECT_EQ(pCreature->GetLastAnimation(), CCreature::kIdleAnimation) << "it returns to idle";
    CCreatureAppearance& bare = pCreature->CreateAppearance(CResRef(), CANIMBASE_CREATURE_HEAD);
    EXPECT_EQ(bare.m_pAnimBase, pCreature->GetAnimBase());
    EXPECT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY), nullptr) << "no name, no model";
}

// Activation ends a chi power-up and gives a creature out of a fight its weapon hooks and the two activation
// listeners only; entering a fight adds the six combat ones, once. A creature activated while still in a
// fight gets both at once.
TEST_F(CreatureTransformTest, ActivationListensForEvadesAndTalkAndAFightAddsTheCombatListenersOnce)
{
    CCreature* pCreature = Man();
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    const int32_t before = pBody->m_aAnimationListeners.count;
    pCreature->SetStatus(kStatusChiPowerUp, 1, -1, 0.0f);
    pCreature->m_fChiPowerUpAmount = 5.0f;
    pCreature->SetFocusPackets(3);
    pCreature->Activate();
    ASSERT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY), pBody);
    EXPECT_EQ(pCreature->m_nChargeStage, 2) << "a power-up ends on activation";
    EXPECT_EQ(pCreature->m_fChiPowerUpAmount, 0.0f);
    EXPECT_FALSE(pCreature->HasStatus(kStatusChiPowerUp));
    // ... its amount goes into an effect of type 35 (focus packets), which reads its float 0, not the float 1
    // that holds the amount: the effect completes at once and the packets stay as they were.
    EXPECT_EQ(pCreature->GetEffects()->FindEffect(kChiPowerUpEffect, -1), nullptr);
    EXPECT_EQ(pCreature->GetFocusPackets(), 3);
    EXPECT_EQ(HookNames(pCreature), std::vector<std::string>{"WeapHook1"});
    EXPECT_NE(pCreature->m_hActivateEvents[0], nullptr);
    EXPECT_NE(pCreature->m_hActivateEvents[1], nullptr);
    for (AnimationEventListener* handle : pCreature->m_hCombatEvents)
        EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pCreature->m_bStarEventSet, 0);
    EXPECT_EQ(pBody->m_aAnimationListeners.count, before + 2);

    ASSERT_EQ(pCreature->EnterCombat(), 0);
    for (AnimationEventListener* handle : pCreature->m_hCombatEvents)
        EXPECT_NE(handle, nullptr);
    EXPECT_EQ(pCreature->m_bStarEventSet, 1);
    EXPECT_EQ(pBody->m_aAnimationListeners.count, before + 8);
    EXPECT_EQ(pCreature->EnterCombat(), 1);
    EXPECT_EQ(pBody->m_aAnimationListeners.count, before + 8) << "a second entry adds nothing";

    // Out of play and back while the fight goes on: the new body hears both sets, and its ten sound events.
    pCreature->Deactivate(1);
    ASSERT_EQ(pCreature->GetAnimBase(), nullptr);
    pCreature->Activate();
    Gob* pNewBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    ASSERT_NE(pNewBody, nullptr);
    EXPECT_EQ(pNewBody->m_aAnimationListeners.count, 8 + 10);
    EXPECT_EQ(pCreature->m_bStarEventSet, 1);
}

// Coming into play the body is run for a moment in its rest pose, in its scene (woken for that moment and
// left as it was), and the pose is let go of; a creature without a power-up gets no power-up effect.
TEST_F(CreatureTransformTest, ActivationPosesTheBodyInItsSceneAndLetsGoOfThePose)
{
    struct Heard
    {
        std::vector<std::string> names;
    };
    const auto listen = [](Gob*, const char* event, void* user, int32_t) {
        static_cast<Heard*>(user)->names.emplace_back(event);
    };
    uint32_t index = 0;
    for (const bool awake : {false, true})
    {
        SCOPED_TRACE(awake ? "scene awake" : "scene asleep");
        std::unique_ptr<Scene> scene(CreateScene("WorldView"));
        ASSERT_NE(scene, nullptr);
        g_pScene = scene.get();
        if (awake)
            scene->Enable();
        else
            scene->Disable();
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index++, true);
        auto pBase = std::make_unique<CCreatureAnimBase>();
        ASSERT_EQ(pBase->LoadModel(CResRef("tposer"), CANIMBASE_CREATURE_BODY), 1);
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->SetAppearanceOverride(0);
        Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
        Heard heard;
        pBody->AddAnimationEvent(listen, "*", &heard, 0, 0);

        pCreature->Activate();
        const auto posed = std::find(heard.names.begin(), heard.names.end(), "posed");
        const auto done = std::find(heard.names.begin(), heard.names.end(), "donepause");
        EXPECT_NE(posed, heard.names.end()) << "the body was run in its rest pose";
        EXPECT_NE(done, heard.names.end()) << "and the pose let go of";
        EXPECT_LT(posed, done);
        const char* top = nullptr;
        pBody->GetTopInstance(&top, nullptr, nullptr, nullptr, nullptr);
        EXPECT_FALSE(top != nullptr && std::string(top) == "pause") << "no rest pose left playing";
        EXPECT_EQ(scene->IsEnabled(), awake);
        EXPECT_EQ(pCreature->GetEffects()->FindEffect(kChiPowerUpEffect, -1), nullptr);
        pCreature->Deactivate(1);
        g_pScene = nullptr;
    }
}

// Coming into play a creature without a current style takes up its appearance's "StyleSuper" (style 0 when
// the row has none) at level 1, learning it only when it does not know it; one with a style keeps it.
TEST_F(CreatureTransformTest, ActivationGivesAStylelessCreatureItsAppearancesStyle)
{
    struct Case
    {
        const char* what;
        int32_t row;
        int32_t knownId;     // a style known before activation (-1 none)
        bool knownDisabled;  // that style was dropped
        int32_t current;     // the current index before activation
        size_t stylesAfter;
        int32_t currentIdAfter;
        uint32_t previousAfter;
    };
    const Case cases[] = {
        {"no \"StyleSuper\": style 0", 0, -1, false, -1, 1, 0, 0xFFFFFFFFu},
        {"the row's style", 1, -1, false, -1, 1, 4, 0xFFFFFFFFu},
        {"a dropped style is taken up again in its own entry", 1, 4, true, -1, 1, 4, 0xFFFFFFFFu},
        {"a known style is not learnt twice", 1, 4, false, -1, 1, 4, 0xFFFFFFFFu},
        {"a current style stays", 1, 7, false, 0, 1, 7, 3u},
    };
    uint32_t index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index++, true);
        pCreature->SetAppearanceOverride(c.row);
        if (c.knownId >= 0)
        {
            auto pStyle = std::make_unique<CStyleDescriptor>();
            pStyle->m_nStyleId = c.knownId;
            pStyle->m_nStyleLevel = 3;
            if (c.knownDisabled)
                pStyle->Disable();
            pCreature->m_lstStyles.push_back(std::move(pStyle));
        }
        pCreature->m_nCurrentStyleIndex = c.current;
        if (c.current >= 0)
            pCreature->m_nCurrentStyleId = uint32_t(c.knownId);
        pCreature->m_nPreviousStyleId = 3;
        pCreature->Activate();
        ASSERT_EQ(pCreature->m_lstStyles.size(), c.stylesAfter);
        ASSERT_EQ(pCreature->m_nCurrentStyleIndex, 0);
        EXPECT_EQ(pCreature->m_lstStyles[0]->m_nStyleId, c.currentIdAfter);
        EXPECT_EQ(pCreature->m_nCurrentStyleId, uint32_t(c.currentIdAfter));
        EXPECT_EQ(pCreature->m_nPreviousStyleId, c.previousAfter);
        EXPECT_EQ(pCreature->m_lstStyles[0]->m_nStyleLevel, c.knownId >= 0 && !c.knownDisabled ? 3 : 1);
    }
}

// Coming into play a creature reads whether it always carries its style's weapons from its appearance.
TEST_F(CreatureTransformTest, ActivationReadsWhetherTheCreatureAlwaysPacks)
{
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {0, 0}, {2, 0}};
    uint32_t index = 0;
    for (const auto& [row, packing] : cases)
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index++, true);
        pCreature->SetAppearanceOverride(row);
        pCreature->m_nAlwaysPacking = 1 - packing;
        pCreature->Activate();
        EXPECT_EQ(pCreature->m_nAlwaysPacking, packing) << "row " << row;
    }
}

// A creature's size scales its head with its body when it comes into play.
TEST_F(CreatureTransformTest, ActivationScalesTheHeadWithTheBody)
{
    CCreature* pCreature = Man();
    pCreature->SetSizeScale(1.5f);
    pCreature->Activate();
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY)->GetScale(), 1.5f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_HEAD)->GetScale(), 1.5f);
}

// Coming into play a creature faces where it stands without a turn left over, looks at nothing, gives its
// body its personal space and becomes its combat AI's owner.
TEST_F(CreatureTransformTest, ActivationSettlesFacingLookAtPersonalSpaceAndTheCombatAIsOwner)
{
    struct OwnerServices : ICombatServices
    {
        std::vector<CCreature*> owners;
        void SetCombatAIOwner(CCreature& creature) override { owners.push_back(&creature); }
    } services;
    SetCombatServices(&services);
    CCreature* pCreature = Man();
    pCreature->SetAppearanceOverride(1);
    pCreature->m_vTargetFacing = Vector{1.0f, 0.0f, 0.0f};
    pCreature->m_vNextFacing = Vector{-1.0f, 0.0f, 0.0f};
    pCreature->m_idLookAt = 42;
    pCreature->Activate();
    SetCombatServices(nullptr);

    const Vector facing = pCreature->GetOrientation();
    EXPECT_NEAR(facing.y, 1.0f, 1e-5f);
    for (const Vector& v : {pCreature->m_vTargetFacing, pCreature->m_vNextFacing})
    {
        EXPECT_NEAR(v.x, facing.x, 1e-5f) << "no turn left over from before";
        EXPECT_NEAR(v.y, facing.y, 1e-5f);
    }
    EXPECT_EQ(pCreature->m_idLookAt, kInvalidObjectId);
    EXPECT_FLOAT_EQ(pCreature->GetPersonalRadius(), 0.8f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY)->GetPersonalSpace(), 0.8f);
    EXPECT_EQ(services.owners, std::vector<CCreature*>{pCreature});
    // Its row tracks heads: the arcs and the turn animation come from it, though its models were kept.
    EXPECT_EQ(pCreature->GetAppearance().m_nHeadTrack, 1);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcH, 45.0f);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcV, 20.0f);
    EXPECT_EQ(pCreature->m_strMisc, CQorString("hturn_g"));

    // Row 0 has arcs but no "HEADTRACK": the head never turns.
    pCreature->Deactivate(0);
    pCreature->SetAppearanceOverride(0);
    pCreature->Activate();
    EXPECT_EQ(pCreature->GetAppearance().m_nHeadTrack, 0);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcH, 0.0f);
    EXPECT_FLOAT_EQ(pCreature->GetAppearance().m_fHeadArcV, 0.0f);
    EXPECT_TRUE(pCreature->m_strMisc.IsEmpty());
}

// A creature that comes into play without models gets them from its appearance: the body of the row's
// "MODELA" and the head of its head type, hung from the body and in the body's scene.
TEST_F(CreatureTransformTest, ActivationBuildsTheBodyAndHeadThroughTheAppearanceIntoTheScene)
{
    std::unique_ptr<Scene> scene(CreateScene("WorldView"));
    ASSERT_NE(scene, nullptr);
    g_pScene = scene.get();
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->SetAppearanceOverride(3);
    pCreature->m_nHeadTypeOverride = 0;
    pCreature->Activate();
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_BODY), "tspine") << "\"MODELA\", not \"Model\"";
    EXPECT_EQ(ModelName(pCreature, CANIMBASE_CREATURE_HEAD), "tbeasthead");
    ASSERT_NE(pCreature->FindAppearance(), nullptr);
    EXPECT_EQ(pCreature->FindAppearance()->m_nBodyRow, 3);
    EXPECT_EQ(pCreature->FindAppearance()->m_nHeadRow, 0);
    EXPECT_TRUE(pCreature->HasAnimationChannel(CCreature::kHeadChannel));
    Gob* pHead = Model(pCreature, CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->GetScene(), scene.get()) << "the head goes into the scene with the body";
    pCreature->Deactivate(0);
    g_pScene = nullptr;
}

// A henchman coming into play takes its level table's row for its level: tag, health, chi and focus, and
// the record's stat maximum and support effect. A base name that is no plain resource name names no table.
TEST_F(CreatureTransformTest, AHenchmanComingIntoPlayTakesItsLevelTablesRow)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    struct Case
    {
        const char* base;
        int32_t health;
        float statMax;
    };
    const Case cases[] = {{"hm01_monk", 80, 4.5f}, {"hm01_../monk", 40, 0.0f}, {"hm01", 40, 0.0f}};
    uint32_t index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.base);
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index, true);
        pCreature->SetAppearanceOverride(0);
        pCreature->SetHealthBase(40);
        pCreature->SetHealth(40);
        const int32_t slot = int32_t(index) + 2;
        pPlayer->m_aHenchmen[slot] = pCreature->GetObjectId();
        CHenchmanRecord& record = pPlayer->m_aHenchmanRecords[slot];
        record.m_sBaseResref = CQorString(c.base);
        record.m_nLevel = 1;
        // A companion is known by its blueprint (the base name + "0") and its tag.
        pCreature->SetResRef(CResRef((std::string(c.base) + "0").c_str()));
        pCreature->SetTag(CQorString(c.base));
        pCreature->Activate();
        EXPECT_EQ(pCreature->m_bHenchman, 1);
        EXPECT_EQ(pCreature->GetTag(), CQorString(c.base));
        EXPECT_EQ(pCreature->GetHealthBase(), c.health);
        EXPECT_EQ(pCreature->GetHealth(), c.health);
        EXPECT_FLOAT_EQ(record.m_fStatMax, c.statMax);
        if (c.health == 80)
        {
            EXPECT_EQ(pCreature->GetChiBase(), 30);
            EXPECT_FLOAT_EQ(pCreature->GetChi(), 30.0f);
            EXPECT_EQ(pCreature->GetFocusBase(), 15);
            EXPECT_EQ(record.m_nSupportEffect, 9);
            EXPECT_EQ(record.m_nSupportEffectParam, 1);
        }
        pPlayer->m_aHenchmen[slot] = kInvalidObjectId;
        ++index;
    }
}

// Out of combat and alive, a transformed player goes back to its own appearance by a transformation of its
// own: its own models come back and the statuses and record of the transformation go.
TEST_F(CreatureTransformTest, ThePlayerGoesBackToItsOwnAppearanceOnceOutOfCombatAndAlive)
{
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    ASSERT_EQ(pBase->LoadModel(CResRef("tbeast"), CANIMBASE_CREATURE_BODY), 1);
    pPlayer->SetAnimBase(std::move(pBase));
    pPlayer->SetAppearanceOverride(1);
    pPlayer->m_nPlayerOrigApp = 0;
    pPlayer->SetStatus(29, 1, -1, 0.0f);
    pPlayer->m_aTransformations = {{7, 0}};
    // Known styles 4 and 6, fighting in 6.
    for (const int32_t style : {4, 6})
    {
        pPlayer->m_lstStyles.push_back(std::make_unique<CStyleDescriptor>());
        pPlayer->m_lstStyles.back()->m_nStyleId = style;
    }
    pPlayer->SelectStyleIndex(1, 6, 0);

    pPlayer->m_bInCombat = 1;
    pPlayer->ReturnToOwnAppearance();
    EXPECT_EQ(pPlayer->GetAppearanceType(), 1) << "in combat";
    pPlayer->m_bInCombat = 0;
    pPlayer->SetStatus(8, 1, -1, 0.0f);
    pPlayer->ReturnToOwnAppearance();
    EXPECT_EQ(pPlayer->GetAppearanceType(), 1) << "dying";
    pPlayer->SetStatus(8, 0, -1, 0.0f);

    pPlayer->ReturnToOwnAppearance();
    EXPECT_EQ(pPlayer->GetAppearanceType(), 0);
    EXPECT_EQ(pPlayer->m_nTransformWord, 1);
    EXPECT_EQ(ModelName(pPlayer, CANIMBASE_CREATURE_BODY), "tman");
    EXPECT_FALSE(pPlayer->HasStatus(29));
    EXPECT_TRUE(pPlayer->m_aTransformations.empty());
    EXPECT_EQ(pPlayer->m_nCurrentStyleId, 4u) << "back in the first style";
    EXPECT_EQ(pPlayer->m_nCurrentStyleIndex, 0);
    ClearScreenText(); // the player's switch notes itself on screen
}

// A plot giver's models follow the distance rule (model flag 1 off); every other creature's keep animating.
TEST_F(CreatureTransformTest, APlotGiversModelsLoseTheFlagThatKeepsThemAnimating)
{
    CCreature* pCreature = Man();
    pCreature->SetPlotGiver(1);
    EXPECT_EQ(pCreature->m_bPlotGiver, 1);
    EXPECT_FALSE(Model(pCreature, CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag1));
    EXPECT_FALSE(Model(pCreature, CANIMBASE_CREATURE_HEAD)->TestFlags(kGobFlag1));
    pCreature->SetPlotGiver(0);
    EXPECT_TRUE(Model(pCreature, CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag1));
    EXPECT_TRUE(Model(pCreature, CANIMBASE_CREATURE_HEAD)->TestFlags(kGobFlag1));
    pCreature->SetPlotGiver(1);
    EXPECT_FALSE(Model(pCreature, CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag1)) << "and off again";
}

// Only the projectiles the creature shot change their speed.
TEST_F(CreatureTransformTest, OnlyTheCreaturesOwnProjectilesChangeSpeed)
{
    CCreature* pCreature = Man();
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeProjectile, 0, 0));
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CProjectile* pMine = pStorage->AllocateProjectile();
    CProjectile* pTheirs = pStorage->AllocateProjectile();
    CProjectile* pAlsoMine = pStorage->AllocateProjectile();
    ASSERT_TRUE(pMine != nullptr && pTheirs != nullptr && pAlsoMine != nullptr);
    pMine->m_idShooter = pCreature->GetObjectId();
    pAlsoMine->m_idShooter = pCreature->GetObjectId();
    pTheirs->m_idShooter = pCreature->GetObjectId() + 1;
    pCreature->MultiplyOwnedProjectileSpeed(2.0f);
    pCreature->MultiplyOwnedProjectileSpeed(0.75f);
    EXPECT_FLOAT_EQ(pMine->m_fSpeedMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(pAlsoMine->m_fSpeedMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(pTheirs->m_fSpeedMultiplier, 1.0f);
}

// A removed creature leaves its slot without its models, its fight and its combat AI's switches and state,
// so the next creature made in the slot starts without them.
TEST_F(CreatureTransformTest, RemovalForgetsTheModelsTheFightAndTheCombatAI)
{
    CCreature* pCreature = Man();
    pCreature->RegisterAnimationEvents();
    pCreature->RegisterActivateEvents();
    pCreature->SetAnimationSpeed(2.0f);
    pCreature->SetAlignment(40);
    pCreature->SetStatus(CCreature::kStatusBlocking, 1, -1, 2.0f);
    pCreature->m_bInCombat = 1;
    pCreature->m_bCombatAISuspended = 1;
    pCreature->m_bDisableCombatAI = 1;
    pCreature->m_nCombatAIFlags = CCreature::kCombatAIHoldBack | CCreature::kCombatAIKeepAlive;
    pCreature->m_nCombatAIState = 2;
    pCreature->m_nCombatAISteps = 9;
    pCreature->m_nAlwaysPacking = 1;
    pCreature->m_bPlotGiver = 1;
    pCreature->m_nBodyOverride = 2;
    pCreature->m_nCastCrustRow = 4;
    pCreature->m_bHenchman = 1;

    pCreature->Remove();
    EXPECT_EQ(pCreature->GetAnimBase(), nullptr);
    EXPECT_EQ(pCreature->FindAppearance(), nullptr);
    EXPECT_EQ(pCreature->m_bStarEventSet, 0);
    EXPECT_EQ(pCreature->m_hCombatEvents[0], nullptr);
    EXPECT_EQ(pCreature->m_hActivateEvents[0], nullptr);
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), 1.0f);
    EXPECT_EQ(pCreature->GetAlignment(), 127);
    EXPECT_FALSE(pCreature->HasStatus(CCreature::kStatusBlocking));
    EXPECT_EQ(pCreature->m_bInCombat, 0);
    EXPECT_EQ(pCreature->m_bCombatAISuspended, 0);
    EXPECT_EQ(pCreature->m_bDisableCombatAI, 0);
    EXPECT_EQ(pCreature->m_nCombatAIFlags, 0u);
    EXPECT_EQ(pCreature->m_nCombatAIState, 0);
    EXPECT_EQ(pCreature->m_nCombatAISteps, 0u);
    EXPECT_EQ(pCreature->m_nAlwaysPacking, 0);
    EXPECT_EQ(pCreature->m_bPlotGiver, 0);
    EXPECT_EQ(pCreature->m_nBodyOverride, 0);
    EXPECT_EQ(pCreature->m_nCastCrustRow, -1);
    EXPECT_EQ(pCreature->m_bHenchman, 0);

    // A new combat AI at each initialisation.
    pCreature->m_nCombatAIFlags = CCreature::kCombatAIKeepAlive;
    pCreature->m_nCombatAIState = 3;
    pCreature->Init();
    EXPECT_EQ(pCreature->m_nCombatAIFlags, 0u);
    EXPECT_EQ(pCreature->m_nCombatAIState, 0);
}

// The minigame weapons come in inventory order; a creature without one flies weapon 12.
TEST_F(CreatureTransformTest, MinigameWeaponsComeInInventoryOrderAndTwelveStandsInForNone)
{
    CCreature* pCreature = Man();
    int32_t weapons[CCreature::kMinigameWeaponSlots];
    EXPECT_EQ(pCreature->GetMinigameWeapons(weapons), 0);
    EXPECT_EQ(std::vector<int32_t>(weapons, weapons + 3), (std::vector<int32_t>{12, -1, -1}));
    EXPECT_EQ(weapons[CCreature::kMinigameWeaponSlots - 1], -1);

    pCreature->GetInventory()->AddItem(0, 5, 1);
    pCreature->GetInventory()->AddItem(2, 1, 1);
    pCreature->GetInventory()->AddItem(1, 1, 1);
    EXPECT_EQ(pCreature->GetMinigameWeapons(weapons), 2);
    EXPECT_EQ(std::vector<int32_t>(weapons, weapons + 3), (std::vector<int32_t>{5, 3, -1}));
}

} // namespace
