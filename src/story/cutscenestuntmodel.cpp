/*
 * Puts game objects and free-standing props under the control of named cutscene animations, and
 * gives the objects back afterwards. The manager owns a list of entries of two kinds: a stunt
 * entry borrows the body and head models of a game object through weak references, while a prop
 * entry owns its model. Starting, attaching, placing and removing work only while the campaign is
 * in a cutscene; the wait update and the clearing methods have no such test, so they also work
 * once the cutscene has ended. A stunt started with wait owes one release, paid when its animation
 * timer runs below zero or when its entry is cleared. Playing an animation can fire events that
 * destroy models or change the list, so models are fetched again after each such call that is
 * followed by further use.
 */
#include "story/cutscenestuntmodel.h"

#include "base/qordebug.h"
#include "base/resref.h"
#include "creatures/creature.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/animinstance.h"
#include "world/area.h"

#include <algorithm>

namespace
{
// Play flags of stunt animations: looping ones start at full weight; others also play once and never
// reuse a playing instance.
constexpr int32_t kStuntLoopFlags = kAnimNoFadeIn;
constexpr int32_t kStuntOnceFlags = kAnimOnce | kAnimNoFadeIn | kAnimAlwaysNew;
// Gob flags a stunt sets: animated whatever its distance, and busy for the object's own animation code.
constexpr uint32_t kStuntGobFlags = kGobFlag8 | kGobHidden;
constexpr int32_t kPropAttachKind = 0;
constexpr uint32_t kPropAttachCopy = 3;

// The depth is a count, so nested cutscenes stay in the mode until it is back at 0. Without a
// campaign the answer is false, which makes the methods that ask give up early.
bool InCutsceneMode()
{
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr && campaign->GetCutsceneDepth() > 0;
}

// Takes one off the busy count of the subject's AI part and stops at 0: a count of 1 becomes 0,
// and a further release leaves it at 0. A null subject or one without an AI part is ignored.
void ReleaseSubjectWait(CGameObject* subject)
{
    if (CGameObject_AI* ai = subject != nullptr ? subject->GetAI() : nullptr)
        ai->m_nConversationBusy = std::max(ai->m_nConversationBusy - 1, 0);
}

// The head model of a binding, or null: a binding without a head answers its body for every slot.
Gob* HeadModelOf(CAnimBase& base)
{
    Gob* head = base.GetModel(CANIMBASE_CREATURE_HEAD);
    return head != base.GetModel(CANIMBASE_CREATURE_BODY) ? head : nullptr;
}

// The stunt model's animations replace the part's add-animation models, and the part is handed over to it.
void HandOverToStuntModel(Gob& part, const CQorString& modelName)
{
    part.RemoveAnimationModel(nullptr);
    part.AddAnimationModel(modelName.CStr(), 0);
    part.ReleaseLookAt();
    part.SetFlags(kStuntGobFlags);
    part.RequestSettle();
    part.m_fAnimationScaleOverride = 0.0f;
}

// "pause", then the animation; 1 when the animation played.
int PlayStuntAnimationOn(Gob& part, const CQorString& animation, int32_t loop)
{
    // Watches the part across the first call; without it the second call could run on a model that
    // an event of "pause" has destroyed.
    WeakRef<Gob> alive(&part);
    part.PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr);
    // Animation events may take the model away.
    if (!alive)
        return 0;
    return part.PlayAnimation(animation.CStr(), 1.0f, loop != 0 ? kStuntLoopFlags : kStuntOnceFlags, 0.0f, -1.0f,
                              nullptr);
}
} // namespace

// ---- CCutsceneStuntModel

CCutsceneStuntModel::CCutsceneStuntModel() : m_nObjectId(kInvalidObjectId) {}

// A stunt entry takes its animation model off the borrowed parts, as far as they still exist. A
// prop entry skips this: its body reference may point to the object it hangs on, whose animation
// models are not its own.
CCutsceneStuntModel::~CCutsceneStuntModel()
{
    if (m_bProp == 0)
    {
        for (WeakRef<Gob>* part : {&m_BodyPart, &m_HeadPart})
            if (Gob* gob = part->Get())
                gob->RemoveAnimationModel(m_sModelName.CStr());
    }
    m_pPropModel.reset();
}

// Null for a stunt entry, which has no prop model. The methods meant for props rely on this to
// turn stunt entries away.
Gob* CCutsceneStuntModel::GetPropGob() const
{
    return m_pPropModel != nullptr ? m_pPropModel->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// ---- CCutsceneStuntModelManager

CCutsceneStuntModel* CCutsceneStuntModelManager::FindCutsceneStuntModel(const CQorString& name) const
{
    for (const auto& entry : m_aEntries)
        if (entry->m_sName == name)
            return entry.get();
    return nullptr;
}

// Skips props, so the result is always a stunt entry. AddCutsceneStuntModel looks here before it
// adds, which keeps the list to one stunt entry per object.
CCutsceneStuntModel* CCutsceneStuntModelManager::FindCutsceneStuntModelByObject(uint32_t objectId) const
{
    for (const auto& entry : m_aEntries)
        if (entry->m_bProp == 0 && entry->m_nObjectId == objectId)
            return entry.get();
    return nullptr;
}

// Starts an animation of a stunt model on an existing object, creating its entry or reusing the
// one it has. Returns 0 outside a cutscene or for an object without an animation base, and 1
// otherwise, even when the animation was not found or there is no body model to play it on.
int32_t CCutsceneStuntModelManager::AddCutsceneStuntModel(uint32_t objectId, const CQorString& modelName,
                                                          const CQorString& animation, CGameObject* subject,
                                                          int32_t loop, int32_t resetPlacement, int32_t wait,
                                                          float scale)
{
    if (!InCutsceneMode())
        return 0;
    CGameObject* object = GameObjectServices::FindObject(objectId);
    CAnimBase* base = object != nullptr ? object->GetAnimBase() : nullptr;
    if (base == nullptr)
        return 0;
    CCreature* creature = object->AsCreature();
    // A scale of -1 leaves the creature's scale alone; any other value is applied after a reset,
    // so it does not build on an earlier one.
    if (creature != nullptr && scale != -1.0f)
    {
        creature->ResetModelScale();
        creature->ApplyCharacterScale(scale);
    }
    // Drops the object's facing target and its queued actions before the stunt animation takes
    // over.
    if (CGameObject_AI* ai = object->GetAI())
    {
        ai->FaceObject(kInvalidObjectId);
        ai->ClearAllActions();
    }

    CCutsceneStuntModel* entry = FindCutsceneStuntModelByObject(objectId);
    if (entry == nullptr)
    {
        m_aEntries.push_back(std::make_unique<CCutsceneStuntModel>());
        entry = m_aEntries.back().get();
    }

    Gob* body = base->GetModel(CANIMBASE_CREATURE_BODY);
    // Skipped when the entry already uses this model, so a second animation from the same stunt
    // model plays without loading it again. The head reference is then still the one from the
    // first call.
    if (body != nullptr && !(entry->m_sModelName == modelName))
    {
        HandOverToStuntModel(*body, modelName);
        if (Gob* head = HeadModelOf(*base))
        {
            HandOverToStuntModel(*head, modelName);
            entry->m_HeadPart.Assign(head);
        }
    }
    // Puts the body at the origin with no rotation: an angle of 0 about the z axis gives w = 1 and
    // x = y = z = 0. ClearEntryAt sets a creature's position again when it restores it.
    if (body != nullptr && resetPlacement != 0)
    {
        body->MoveTo(0.0f, 0.0f, 0.0f);
        const Quaternion identity = Quaternion::FromAxisAngle(Vector{0.0f, 0.0f, 1.0f}, 0.0f);
        body->SetOrientation(identity.w, identity.x, identity.y, identity.z);
    }
    entry->m_nObjectId = objectId;
    entry->m_BodyPart.Assign(body);
    // Stored only after the comparison above. The next call compares against it, and the
    // destructor uses it to name the animation model to remove.
    entry->m_sModelName = modelName;
    object->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    if (creature != nullptr)
    {
        creature->StopFaceWeightTrack();
        creature->SetEmotion(6, 0.0f, 0.0f);
    }

    // Starts below zero, so that an entry without a body model has its wait released at the next
    // update rather than holding it for good.
    entry->m_fAnimTimer = -1.0f;
    if (Gob* stunt = entry->m_BodyPart.Get())
    {
        float time = 0.0f;
        // Fetches the animation's timer before playing; UpdateCutsceneStuntWaits counts it down,
        // whether or not the animation loops.
        stunt->FindAnimationInstance(animation.CStr(), &time, &entry->m_fAnimTimer);
        if (!PlayStuntAnimationOn(*stunt, animation, loop))
        {
            const CQorString message = CQorString("Animator Cutscene: Model: ") + modelName +
                                       CQorString(" Animation: ") + animation + CQorString(" NOT FOUND!");
            QOR_ASSERT(message.CStr());
        }
    }
    // Read through the weak reference, since events of the body's animation may have taken the
    // head away. The head's result is ignored: only the body decides whether the animation counts
    // as found.
    if (Gob* head = entry->m_HeadPart.Get())
        PlayStuntAnimationOn(*head, animation, loop);

    // Without a subject no wait is taken, whatever the wait argument says. The flag records that
    // this entry owes a release.
    if (subject != nullptr && wait != 0)
    {
        entry->m_bWait = 1;
        if (ICampaign* campaign = GameObjectServices::GetCampaign())
            campaign->AddCutsceneObjectWait();
    }
    return 1;
}

// Creates a prop under a name that must not be in use yet. The entry joins the list only as the
// last step, so a failed load leaves the list unchanged and the half-built entry is destroyed on
// return.
int32_t CCutsceneStuntModelManager::AddCutsceneStuntProp(const CQorString& modelName, const CQorString& propName)
{
    if (!InCutsceneMode() || FindCutsceneStuntModel(propName) != nullptr)
        return 0;
    if (modelName.IsEmpty())
    {
        QOR_WARNING_F("Invalid ResRef for stunt model prop: %s", modelName.CStr());
        return 0;
    }
    auto entry = std::make_unique<CCutsceneStuntModel>();
    entry->m_sName = propName;
    entry->m_pPropModel = std::make_unique<CAnimBase>();
    if (entry->m_pPropModel->LoadModel(CResRef(modelName.CStr()), CANIMBASE_CREATURE_BODY) == 0 ||
        entry->GetPropGob() == nullptr)
    {
        QOR_WARNING_F("Failed to load model for stunt model prop ResRef : %s", modelName.CStr());
        return 0;
    }
    entry->GetPropGob()->SetFlags(kGobFlag8);
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    // Without an active area the prop is still added, but is not put into a scene.
    if (CArea* area = campaign != nullptr ? campaign->GetActiveArea() : nullptr)
        entry->m_pPropModel->SetScene(area->GetProviderScene());
    entry->m_bProp = 1;
    m_aEntries.push_back(std::move(entry));
    return 1;
}

// Looks for the target among the entries first and only then among the game objects by tag, so an
// entry's name hides an object with the same tag. The result is 1 only for an attachment to a game
// object.
int32_t CCutsceneStuntModelManager::AttachCutsceneStuntProp(const CQorString& propName, const CQorString& targetName,
                                                            const CQorString& attachPoint)
{
    if (!InCutsceneMode())
        return 0;
    CCutsceneStuntModel* prop = FindCutsceneStuntModel(propName);
    Gob* propGob = prop != nullptr ? prop->GetPropGob() : nullptr;
    if (propGob == nullptr)
        return 0;
    if (CCutsceneStuntModel* target = FindCutsceneStuntModel(targetName))
    {
        // A prop on another entry: a prop hangs on the target's model, a stunt on the target's body.
        Gob* holder = target->m_pPropModel != nullptr ? target->GetPropGob() : target->m_BodyPart.Get();
        // A prop named as its own target is not attached to itself, though its attach point is
        // still recorded.
        if (holder != nullptr && holder != propGob)
            propGob->AttachToGobPart(holder, attachPoint.CStr(), kPropAttachKind, kPropAttachCopy);
        prop->m_sAttachPoint = attachPoint;
        return 0;
    }
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    // The tag is looked up in lower case. Without a campaign the id is invalid, and the search
    // ends in the warning below.
    const uint32_t objectId =
        campaign != nullptr ? campaign->GetObjectIdByTag(targetName.LowerCase(), 0, 0) : kInvalidObjectId;
    CGameObject* object = GameObjectServices::FindObject(objectId);
    if (object == nullptr)
    {
        QOR_WARNING("Could not find game object to attach prop!");
        return 0;
    }
    CAnimBase* base = object->GetAnimBase();
    Gob* body = base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (body == nullptr)
        return 0;
    propGob->AttachToGobPart(body, attachPoint.CStr(), kPropAttachKind, kPropAttachCopy);
    prop->m_BodyPart.Assign(body);
    prop->m_sAttachPoint = attachPoint;
    return 1;
}

// Removes at most one entry, the newest with that name, because the search runs from the tail.
// Returns 1 in a cutscene even when no entry matches.
int32_t CCutsceneStuntModelManager::RemoveCutsceneStuntModel(const CQorString& name)
{
    if (!InCutsceneMode())
        return 0;
    for (size_t i = m_aEntries.size(); i-- > 0;)
    {
        CCutsceneStuntModel& entry = *m_aEntries[i];
        if (!(entry.m_sName == name))
            continue;
        if (entry.m_bProp == 0)
        {
            if (CGameObject* object = GameObjectServices::FindObject(entry.m_nObjectId))
                object->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 0);
            for (WeakRef<Gob>* part : {&entry.m_BodyPart, &entry.m_HeadPart})
            {
                if (Gob* gob = part->Get())
                {
                    // The model is asked for again after this call, as its events may destroy it
                    // before the flags are cleared.
                    gob->PlayAnimation("pause", 1.0f, kAnimAlwaysNew, 0.0f, -1.0f, nullptr);
                    if (Gob* still = part->Get())
                        still->ClearFlags(kStuntGobFlags);
                }
            }
        }
        // Found again: the events above may have changed the list.
        for (size_t k = 0; k < m_aEntries.size(); ++k)
        {
            if (m_aEntries[k].get() == &entry)
            {
                // Taken out before the erase, so the entry's destructor runs when the list is
                // already whole again.
                std::unique_ptr<CCutsceneStuntModel> taken = std::move(m_aEntries[k]);
                m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(k));
                break;
            }
        }
        return 1;
    }
    return 1;
}

// Attaching to null releases the prop from its holder; the prop stays in the list and can be
// attached again.
int32_t CCutsceneStuntModelManager::DetachCutsceneStuntProp(const CQorString& name)
{
    if (!InCutsceneMode())
        return 0;
    CCutsceneStuntModel* entry = FindCutsceneStuntModel(name);
    Gob* gob = entry != nullptr ? entry->GetPropGob() : nullptr;
    if (gob == nullptr)
        return 0;
    gob->AttachToGobPart(nullptr, nullptr, kPropAttachKind, kPropAttachCopy);
    entry->m_sAttachPoint = CQorString();
    return 1;
}

// Works on props only; a stunt entry has no prop model and gives 0.
int32_t CCutsceneStuntModelManager::SetCutsceneStuntPlacement(const CQorString& name, float x, float y, float z)
{
    if (!InCutsceneMode())
        return 0;
    CCutsceneStuntModel* entry = FindCutsceneStuntModel(name);
    Gob* gob = entry != nullptr ? entry->GetPropGob() : nullptr;
    if (gob == nullptr)
        return 0;
    gob->MoveTo(x, y, z);
    return 1;
}

int32_t CCutsceneStuntModelManager::SetCutsceneStuntOrientation(const CQorString& name,
                                                                const Quaternion& orientation)
{
    if (!InCutsceneMode())
        return 0;
    CCutsceneStuntModel* entry = FindCutsceneStuntModel(name);
    if (entry == nullptr || entry->m_pPropModel == nullptr)
        return 0;
    entry->m_pPropModel->SetOrientation(orientation);
    return 1;
}

// For props only. Returns 1 once the prop exists, without telling whether the animation was found.
int32_t CCutsceneStuntModelManager::PlayCutsceneStuntAnimation(const CQorString& name, const CQorString& animation,
                                                               int32_t loop)
{
    if (!InCutsceneMode())
        return 0;
    CCutsceneStuntModel* entry = FindCutsceneStuntModel(name);
    Gob* gob = entry != nullptr ? entry->GetPropGob() : nullptr;
    if (gob == nullptr)
        return 0;
    gob->SetFlags(kGobFlag8);
    float time = 0.0f;
    gob->FindAnimationInstance(animation.CStr(), &time, &entry->m_fAnimTimer);
    gob->PlayAnimation(animation.CStr(), 1.0f, loop != 0 ? kStuntLoopFlags : kStuntOnceFlags, 0.0f, -1.0f, nullptr);
    return 1;
}

// Called with the elapsed seconds. A timer of 0.5 with steps of 0.2 goes to 0.3, 0.1 and -0.1, and
// the third call releases the wait. Clearing the flag first makes it a single release, although
// the timer stays negative. Prop timers run down too but release nothing.
void CCutsceneStuntModelManager::UpdateCutsceneStuntWaits(CGameObject* subject, float seconds)
{
    for (const auto& entry : m_aEntries)
    {
        if (entry->m_fAnimTimer > 0.0f)
            entry->m_fAnimTimer -= seconds;
        if (entry->m_fAnimTimer < 0.0f && entry->m_bWait != 0 && entry->m_bProp == 0)
        {
            entry->m_bWait = 0;
            ReleaseSubjectWait(subject);
        }
    }
}

// Ends one entry: pays its outstanding wait, quiets the borrowed models and clears the object's
// stunt flag. With restore, a creature also gets its own stunt models, idle state and scale back.
void CCutsceneStuntModelManager::ClearEntryAt(size_t index, CGameObject* subject, bool restore)
{
    // Out of the list first: what the object's models and state do below may reach the manager again.
    std::unique_ptr<CCutsceneStuntModel> entry = std::move(m_aEntries[index]);
    m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(index));
    if (entry->m_bWait != 0 && subject != nullptr)
        ReleaseSubjectWait(subject);
    // For a prop nothing more is needed: the entry goes out of scope here and its destructor frees
    // the model.
    if (entry->m_bProp != 0)
        return;
    for (WeakRef<Gob>* part : {&entry->m_BodyPart, &entry->m_HeadPart})
    {
        if (Gob* gob = part->Get())
        {
            gob->PlayAnimation("", 1.0f, 0, 0.0f, -1.0f, nullptr);
            if (Gob* still = part->Get())
            {
                still->ClearFlags(kGobFlag8);
                still->m_fAnimationScaleOverride = 0.0f;
            }
        }
    }
    // The object may have gone during the cutscene; its entry is then simply dropped.
    CGameObject* object = GameObjectServices::FindObject(entry->m_nObjectId);
    if (object == nullptr)
        return;
    object->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 0);
    CCreature* creature = object->AsCreature();
    if (creature != nullptr && restore)
    {
        creature->SetPosition(creature->GetPosition(), 0);
        // Its own stunt models come back in place of the cutscene's.
        entry.reset();
        // The reset above has already run the destructor. Left to the end of the method, it would
        // run after these loads and could take away a model of the same name that they had just
        // added.
        creature->LoadCombatStuntModel();
        creature->LoadAreaStuntModels();
        creature->ReturnToIdle(0);
        creature->ResetModelScale();
    }
}

// Takes the front entry until none is left instead of walking the list, because clearing an entry
// may itself change the list.
void CCutsceneStuntModelManager::ClearCutsceneStuntModels(CGameObject* subject)
{
    while (!m_aEntries.empty())
        ClearEntryAt(0, subject, true);
}

// Clears the stunt entries of one object without restoring its own models, and returns how many
// there were. Props are left alone.
int32_t CCutsceneStuntModelManager::ClearCutsceneStuntModelsOf(uint32_t objectId, CGameObject* subject)
{
    int32_t cleared = 0;
    for (size_t i = 0; i < m_aEntries.size();)
    {
        if (m_aEntries[i]->m_bProp == 0 && m_aEntries[i]->m_nObjectId == objectId)
        {
            ClearEntryAt(i, subject, false);
            ++cleared;
            // Starts over from the head, since the clearing may have shifted or removed other
            // entries and the old index can no longer be relied on.
            i = 0;
        }
        else
            ++i;
    }
    return cleared;
}
