// Cutscene stunt models on creatures with small rigged models: a stunt takes over body and head and holds the
// subject's wait for its animation's length; props load, refuse a name in use, hang on entries and tagged
// objects and move; removal and clearing give the creature back; nothing happens outside cutscene mode.
#include "../creatures/creaturefixture.h"
#include "../scene/animrig.h"

#include "models/modellist.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "story/cutscenestuntmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using creaturetest::CreatureFixture;
using vesktest::AnimRig;

// A creature binding with a rigged body and a rigged head.
class TwoRigAnimBase : public CCreatureAnimBase
{
public:
    // Slots other than body and head answer null, so a stunt on this creature finds two models to
    // take over.
    Gob* GetModel(uint8_t slot) override
    {
        if (slot == CANIMBASE_CREATURE_BODY)
            return body.Get();
        return slot == CANIMBASE_CREATURE_HEAD ? head.Get() : nullptr;
    }
    // The rigs live inside the binding, so a Gob pointer taken from them is good only while the
    // creature keeps this binding.
    AnimRig body;
    AnimRig head;
};

// Models found by name, as the model cache finds them: the stunt model "s_stunt" with "fall" (2 s) and
// "pause", and the prop "pr_staff" with "spin" (0.5 s).
struct StuntModels
{
    // The order matters: "s_stunt" becomes rigs[0], which the reference count check reads by
    // index.
    StuntModels()
    {
        Add("s_stunt", {{"fall", 2.0f}, {"pause", 1.0f}});
        Add("pr_staff", {{"spin", 0.5f}});
    }
    // The destructor body runs before rigs is destroyed, so each model leaves the list while it
    // still exists. Without this the list would keep pointers to freed models for the next test.
    ~StuntModels()
    {
        for (auto& rig : rigs)
            RemoveModelFromList(rig->model.get());
    }
    // Names the model and gives it its animations before listing it, because the list is searched
    // by name. A name longer than m_szName is cut off by snprintf.
    void Add(const char* name, const std::vector<std::pair<const char*, float>>& animations)
    {
        auto rig = std::make_unique<AnimRig>();
        std::snprintf(rig->model->m_szName, sizeof(rig->model->m_szName), "%s", name);
        for (const auto& [animation, length] : animations)
            rig->AddAnimation(animation, length);
        AddModelToList(rig->model.get());
        rigs.push_back(std::move(rig));
    }
    // Held through unique_ptr so that a growing vector moves only the pointers; the model
    // addresses handed to the list stay the same.
    std::vector<std::unique_ptr<AnimRig>> rigs;
};

// Sets up a cutscene in progress with two creatures: the actor, which is rigged and tagged and
// receives the stunts, and the subject, whose wait counter shows whether a stunt is holding it.
class CutsceneStuntTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_pActor = Object<CCreature>(kObjectTypeCreature, 0, true);
        m_pSubject = Object<CCreature>(kObjectTypeCreature, 1, true);
        ASSERT_NE(m_pActor, nullptr);
        ASSERT_NE(m_pSubject, nullptr);
        auto base = std::make_unique<TwoRigAnimBase>();
        // The raw pointer is taken before the move, since base is null afterwards. The actor owns
        // the binding from then on.
        m_pBase = base.get();
        m_pActor->SetAnimBase(std::move(base));
        m_pActor->SetTag(CQorString("heron"));
        // The campaign's tag table is filled separately from the creature's own tag; attaching a
        // prop by tag needs the object to be found from its name.
        Campaign().AddObjectTag(CQorString("heron"), m_pActor->GetObjectId(), 4);
        Campaign().m_nCutsceneSubjectId = m_pSubject->GetObjectId();
        // A depth above zero is what puts the campaign in cutscene mode; the test for the refused
        // operations sets it back to 0.
        Campaign().m_nCutsceneDepth = 1;
        // The manager is made by hand here, so TearDown has to delete it.
        Campaign().m_pStuntModels = new CCutsceneStuntModelManager;
    }
    void TearDown() override
    {
        // One test deletes the manager itself and leaves null behind, which delete accepts. The
        // pointer and depth are reset before the base class tears down, so nothing there can reach
        // a freed manager.
        delete Campaign().m_pStuntModels;
        Campaign().m_pStuntModels = nullptr;
        Campaign().m_nCutsceneDepth = 0;
        CreatureFixture::TearDown();
    }

    CCutsceneStuntModelManager& Models() { return *Campaign().m_pStuntModels; }
    int32_t SubjectWait() { return m_pSubject->GetAI()->m_nConversationBusy; }
    // Starts "fall" on the actor. A nonzero wait also raises the subject's counter; the answer is
    // 1 when the stunt is taken and 0 when it is refused.
    int32_t AddStunt(int32_t wait, float scale = -1.0f)
    {
        return Campaign().AddCutsceneStuntModel(m_pActor->GetObjectId(), CQorString("s_stunt"), CQorString("fall"),
                                                0, 1, wait, scale);
    }
    // Names the animation in the first instance, or gives an empty string when none is playing, so
    // a comparison fails cleanly instead of reading a null pointer.
    static std::string Top(Gob* gob)
    {
        return gob->m_aInstances.count > 0 && gob->m_aInstances[0]->animation
                   ? gob->m_aInstances[0]->animation->m_szName
                   : "";
    }

    // As a fixture member this is destroyed after TearDown, so the models outlive the manager that
    // uses them.
    StuntModels m_models;
    CCreature* m_pActor = nullptr;
    CCreature* m_pSubject = nullptr;
    // Not owned; it points into the binding held by m_pActor.
    TwoRigAnimBase* m_pBase = nullptr;
};

TEST_F(CutsceneStuntTest, AStuntTakesOverBodyAndHeadAndHoldsTheSubjectForItsAnimation)
{
    Gob* body = m_pBase->body.Get();
    Gob* head = m_pBase->head.Get();
    // A position away from the origin makes the later check for 0 prove a reset.
    body->SetPosition(4.0f, 5.0f, 6.0f);
    ASSERT_EQ(AddStunt(1), 1);
    ASSERT_EQ(Models().GetCount(), 1);
    CCutsceneStuntModel* entry = Models().FindCutsceneStuntModelByObject(m_pActor->GetObjectId());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(m_pActor->IsStuntModel());
    for (Gob* gob : {body, head})
    {
        EXPECT_TRUE(gob->HasAddAnimationModel("s_stunt"));
        EXPECT_TRUE(gob->TestFlags(kGobFlag8));
        EXPECT_TRUE(gob->TestFlags(kGobHidden)) << "busy for the creature's own animation";
        EXPECT_EQ(Top(gob), "fall");
    }
    EXPECT_EQ(body->GetPosition().x, 0.0f) << "placement reset";
    EXPECT_EQ(m_pActor->m_nEmotion, 6);
    EXPECT_FLOAT_EQ(entry->m_fAnimTimer, 2.0f);
    EXPECT_EQ(SubjectWait(), 1);

    // The same model again reuses the entry and keeps the one reference it took.
    const int32_t refs = m_models.rigs[0]->model->m_nRefCount;
    // This call asks for no wait, yet the one taken by the first call stays in force, as the check
    // after the 1.5 second update shows.
    ASSERT_EQ(AddStunt(0), 1);
    EXPECT_EQ(Models().GetCount(), 1);
    EXPECT_EQ(m_models.rigs[0]->model->m_nRefCount, refs);

    // The wait goes once the animation's length has passed, once.
    Models().UpdateCutsceneStuntWaits(m_pSubject, 1.5f);
    EXPECT_EQ(SubjectWait(), 1);
    // The timer started at 2.0, so 1.5 leaves 0.5 and the wait holds; another 0.6 goes past the
    // end and releases it.
    Models().UpdateCutsceneStuntWaits(m_pSubject, 0.6f);
    EXPECT_EQ(SubjectWait(), 0);
    // The counter is set by hand to stand for waits held by something else. A finished stunt must
    // not lower it a second time, so it stays at 2.
    m_pSubject->GetAI()->m_nConversationBusy = 2;
    Models().UpdateCutsceneStuntWaits(m_pSubject, 1.0f);
    EXPECT_EQ(SubjectWait(), 2);

    // Removing it by its (empty) name gives the creature back; a second removal still answers 1.
    EXPECT_EQ(Campaign().RemoveCutsceneStuntModel(CQorString()), 1);
    EXPECT_EQ(Models().GetCount(), 0);
    EXPECT_FALSE(m_pActor->IsStuntModel());
    for (Gob* gob : {body, head})
    {
        EXPECT_FALSE(gob->HasAddAnimationModel("s_stunt"));
        EXPECT_FALSE(gob->TestFlags(kGobFlag8 | kGobHidden));
        EXPECT_EQ(gob->m_aInstances.count, 0) << "the stunt's animations went with its model";
    }
    EXPECT_EQ(Campaign().RemoveCutsceneStuntModel(CQorString()), 1);
}

TEST_F(CutsceneStuntTest, ClearingGivesWaitsBackAndTheCreatureItsOwnState)
{
    ASSERT_EQ(AddStunt(1), 1);
    // A prop joins the stunt so that clearing has to deal with both kinds of entry.
    ASSERT_EQ(Campaign().AddCutsceneStuntProp(CQorString("pr_staff"), CQorString("staff")), 1);
    EXPECT_EQ(SubjectWait(), 1);
    Models().ClearCutsceneStuntModels(m_pSubject);
    EXPECT_EQ(Models().GetCount(), 0);
    EXPECT_EQ(SubjectWait(), 0);
    EXPECT_FALSE(m_pActor->IsStuntModel());
    EXPECT_FALSE(m_pBase->body.Get()->HasAddAnimationModel("s_stunt"));
    EXPECT_FALSE(m_pBase->body.Get()->TestFlags(kGobFlag8));
    EXPECT_EQ(m_pBase->body.Get()->m_aInstances.count, 0) << "every animation stopped";

    // Without a subject nothing is given back.
    ASSERT_EQ(AddStunt(1), 1);
    EXPECT_EQ(SubjectWait(), 1);
    // The counter belongs to the subject, so a caller that passes null leaves it at 1; to release
    // the wait, the subject must be passed in.
    Models().ClearCutsceneStuntModels(nullptr);
    EXPECT_EQ(SubjectWait(), 1);
}

TEST_F(CutsceneStuntTest, PropsRefuseATakenNameHangOnEntriesAndTaggedObjectsAndMove)
{
    EXPECT_EQ(Campaign().AddCutsceneStuntProp(CQorString(""), CQorString("none")), 0);
    EXPECT_EQ(Campaign().AddCutsceneStuntProp(CQorString("nosuchmodel"), CQorString("none")), 0);
    // A refused prop must not leave a half-made entry behind, as that would keep its name
    // occupied.
    EXPECT_EQ(Models().GetCount(), 0);
    ASSERT_EQ(Campaign().AddCutsceneStuntProp(CQorString("pr_staff"), CQorString("staff")), 1);
    // This pointer is used again after AddStunt has added another entry, so the test relies on
    // entries keeping their address as the manager grows.
    CCutsceneStuntModel* staff = Models().FindCutsceneStuntModel(CQorString("staff"));
    ASSERT_NE(staff, nullptr);
    Gob* gob = staff->GetPropGob();
    ASSERT_NE(gob, nullptr);
    EXPECT_TRUE(gob->TestFlags(kGobFlag8));
    EXPECT_EQ(Campaign().AddCutsceneStuntProp(CQorString("pr_staff"), CQorString("staff")), 0) << "name taken";
    EXPECT_EQ(Models().GetCount(), 1);
    // The refused call must not replace the prop either: the name still leads to the same Gob.
    EXPECT_EQ(Models().FindCutsceneStuntModel(CQorString("staff"))->GetPropGob(), gob);

    EXPECT_EQ(Campaign().SetCutsceneStuntValues(CQorString("staff"), 1.0f, 2.0f, 3.0f), 1);
    EXPECT_EQ(gob->GetPosition().y, 2.0f);
    EXPECT_EQ(Campaign().PlayCutsceneStuntAnimation(CQorString("staff"), CQorString("spin"), 1), 1);
    EXPECT_EQ(Top(gob), "spin");
    // Props use the same timer field as stunts; here it takes the 0.5 second length of "spin".
    EXPECT_FLOAT_EQ(staff->m_fAnimTimer, 0.5f);

    // On a stunt entry: attached, yet the answer is 0. On a tagged object (found lower-cased): 1.
    ASSERT_EQ(AddStunt(0), 1);
    // AddStunt passes no name, so one is set directly to let the attach call find the entry by
    // name.
    Models().FindCutsceneStuntModelByObject(m_pActor->GetObjectId())->m_sName = CQorString("actor");
    EXPECT_EQ(Campaign().AttachCutsceneStuntProp(CQorString("staff"), CQorString("actor"), CQorString("root")), 0);
    EXPECT_NE(gob->GetController(), nullptr);
    EXPECT_EQ(Campaign().AttachCutsceneStuntProp(CQorString("staff"), CQorString("HERON"), CQorString("root")), 1);
    // A prop hung on a tagged creature records that creature's body model as the part it hangs on.
    EXPECT_EQ(staff->m_BodyPart.Get(), m_pBase->body.Get());
    EXPECT_EQ(Campaign().AttachCutsceneStuntProp(CQorString("staff"), CQorString("nobody"), CQorString("root")), 0);
    // Besides its animation, the stop call ends the attachment: the controller goes and the attach
    // point is emptied.
    EXPECT_EQ(Campaign().StopCutsceneStuntAnimation(CQorString("staff")), 1);
    EXPECT_EQ(gob->GetController(), nullptr);
    EXPECT_TRUE(staff->m_sAttachPoint.IsEmpty());
    // A stunt entry has no prop model to detach or move.
    EXPECT_EQ(Campaign().StopCutsceneStuntAnimation(CQorString("actor")), 0);
    EXPECT_EQ(Campaign().SetCutsceneStuntValues(CQorString("actor"), 0.0f, 0.0f, 0.0f), 0);
}

TEST_F(CutsceneStuntTest, OutsideCutsceneModeEveryOperationAnswersZeroAndChangesNothing)
{
    // The prop is added while the mode is still on, so the calls below have a real target and
    // their 0 can come only from the depth.
    ASSERT_EQ(Campaign().AddCutsceneStuntProp(CQorString("pr_staff"), CQorString("staff")), 1);
    Campaign().m_nCutsceneDepth = 0;
    const CQorString staff("staff");
    const Quaternion turn = Quaternion::FromAxisAngle(Vector{0.0f, 0.0f, 1.0f}, 1.0f);
    EXPECT_EQ(AddStunt(1), 0);
    EXPECT_EQ(Campaign().AddCutsceneStuntProp(CQorString("pr_staff"), CQorString("other")), 0);
    EXPECT_EQ(Campaign().AttachCutsceneStuntProp(staff, CQorString("heron"), CQorString("root")), 0);
    EXPECT_EQ(Campaign().StopCutsceneStuntAnimation(staff), 0);
    EXPECT_EQ(Campaign().SetCutsceneStuntValues(staff, 1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(Campaign().SetCutsceneStuntOrientation(staff, turn), 0);
    EXPECT_EQ(Campaign().PlayCutsceneStuntAnimation(staff, CQorString("spin"), 0), 0);
    EXPECT_EQ(Campaign().RemoveCutsceneStuntModel(staff), 0);
    EXPECT_EQ(Models().GetCount(), 1);
    Gob* gob = Models().FindCutsceneStuntModel(staff)->GetPropGob();
    // The refused move asked for 1.0 on each axis, so a position still at 0 shows that it was not
    // applied.
    EXPECT_EQ(gob->GetPosition().x, 0.0f);
    EXPECT_EQ(gob->m_aInstances.count, 0);
    EXPECT_EQ(gob->GetController(), nullptr);
    EXPECT_FALSE(m_pActor->IsStuntModel());
    EXPECT_EQ(SubjectWait(), 0);

    // Before the first cutscene there is no manager: 0 as well.
    delete Campaign().m_pStuntModels;
    // The pointer must be nulled because TearDown deletes it again.
    Campaign().m_pStuntModels = nullptr;
    // The depth goes back to 1 so that the zeros below come from the absent manager and not from
    // the mode.
    Campaign().m_nCutsceneDepth = 1;
    EXPECT_EQ(AddStunt(0), 0);
    EXPECT_EQ(Campaign().RemoveCutsceneStuntModel(staff), 0);
}

TEST_F(CutsceneStuntTest, DeactivationClearsOnlyThatCreaturesStunt)
{
    CCreature* other = Object<CCreature>(kObjectTypeCreature, 2, true);
    ASSERT_NE(other, nullptr);
    auto base = std::make_unique<TwoRigAnimBase>();
    other->SetAnimBase(std::move(base));
    ASSERT_EQ(AddStunt(1), 1);
    // The wait argument is 0 here, so the subject's counter stands at 1 for the actor's stunt
    // alone.
    ASSERT_EQ(Campaign().AddCutsceneStuntModel(other->GetObjectId(), CQorString("s_stunt"), CQorString("fall"), 1,
                                               0, 0, -1.0f),
              1);
    ASSERT_EQ(Models().GetCount(), 2);

    // Deactivating the creature is enough to drop its entry and release the wait at once, without
    // the timer running out.
    m_pActor->Deactivate(0);
    EXPECT_EQ(Models().FindCutsceneStuntModelByObject(m_pActor->GetObjectId()), nullptr);
    EXPECT_FALSE(m_pActor->IsStuntModel());
    EXPECT_EQ(SubjectWait(), 0) << "its wait went with it";
    EXPECT_NE(Models().FindCutsceneStuntModelByObject(other->GetObjectId()), nullptr);
    EXPECT_TRUE(other->IsStuntModel());
}

} // namespace
