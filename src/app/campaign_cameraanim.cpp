// The campaign's cutscene camera animation and its animated scene parameters (see campaign.h).
#include "app/campaign.h"

#include "app/appglobals.h"
#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "script/virtualmachine.h"
#include "story/animatedparameters.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "story/engineanimation.h"
#include "story/cutscenestuntmodel.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

namespace
{

// Taken off an animation's length so that the last frame is still shown before the camera lets go.
constexpr float kCameraAnimEndMargin = 0.00033333333f;
// How far ahead of the camera model the scene's lights and shadows are chosen.
constexpr float kCameraAnimFocusDistance = 10.0f;
// The supermodel chain of a model from a file may loop; it is followed this far.
constexpr int32_t kMaxSupermodelDepth = 32;

// The length of the model's own (or a supermodel's) animation of that name, any case; -1 when it has none.
// The gob's own lookup would answer its "default" animation instead of none.
float CameraAnimationLength(const Gob& model, const char* name)
{
    const Model* current = model.m_pModel;
    for (int32_t depth = 0; current != nullptr && depth < kMaxSupermodelDepth; ++depth)
    {
        for (const auto& animation : current->m_aAnimations)
            if (animation && crt::stricmp(animation->m_szName, name) == 0)
                return animation->m_fLength;
        current = current->m_pSuperModel;
    }
    return -1.0f;
}

// The conversation waits of an object are its AI part's busy counter: while it is not 0 the conversation it
// owns holds every entry back. An object taking part in another's conversation takes no wait; false then.
bool TakeConversationWait(CGameObject* subject)
{
    CGameObject_AI* ai = subject != nullptr ? subject->GetAI() : nullptr;
    if (ai == nullptr)
        return false;
    if (ai->m_nConversationOwner != kInvalidObjectId && ai->m_nConversationOwner != subject->GetObjectId())
        return false;
    ai->m_nConversationBusy = std::max(ai->m_nConversationBusy, 0) + 1;
    return true;
}

void ReleaseConversationWait(CGameObject* subject)
{
    CGameObject_AI* ai = subject != nullptr ? subject->GetAI() : nullptr;
    if (ai != nullptr && ai->m_nConversationBusy > 0)
        --ai->m_nConversationBusy;
}

} // namespace

// ---- The camera model --------------------------------------------------------------------------------

void CCampaign::CutsceneCameraAnimation(const CQorString& modelName, const CQorString& animationName,
                                        float fieldOfView, int32_t loop, int32_t holdWait)
{
    if (m_nCutsceneDepth <= 0)
        return;
    // An empty name restarts the model in place; with none there is nothing to animate or ride.
    if (modelName.IsEmpty() && m_pCameraAnimModel == nullptr)
        return;
    CGameObject* subject = GetObjectById(m_nCutsceneSubjectId);
    if (!modelName.IsEmpty())
    {
        if (m_pCameraAnimModel != nullptr)
        {
            if (m_bCameraAnimWait != 0)
            {
                m_bCameraAnimWait = 0;
                ReleaseConversationWait(subject);
            }
            DeleteCameraAnimModel();
        }
        m_pCameraAnimModel = CreateModelGob(modelName.CStr(), nullptr, nullptr, nullptr, nullptr);
        if (m_pCameraAnimModel == nullptr)
        {
            QOR_ASSERT("CCampaign:CutsceneCameraAnimation could not load animated camera model.");
            // A replaced model already let the camera go: the cutscene camera takes it back.
            if (CPlayerCreature* player = GetPlayerCreature(); player && player->m_pCameraManager)
                player->m_pCameraManager->SetCameraBehavior(kCameraBehaviorCutscene, nullptr);
            return;
        }
        m_pCameraAnimModel->AddAnimationEvent(&CameraModelEventCallback, "*", this, 10, 1);
    }
    Gob* model = m_pCameraAnimModel;

    // One wait at most: a restart that asks again keeps the wait it holds.
    if (subject != nullptr && holdWait != 0 && m_bCameraAnimWait == 0)
        m_bCameraAnimWait = TakeConversationWait(subject) ? 1 : 0;

    model->SetScene(g_pScene, 3);
    model->SetPosition(0.0f, 0.0f, 0.0f);
    const Quaternion current = model->GetOrientation();
    Quaternion turned;
    Quaternion::FromEulerDegrees(turned, -Quaternion::GetHeading(current), -Quaternion::GetPitch(current),
                                 Quaternion::GetRoll(current));
    model->SetOrientation(turned.w, turned.x, turned.y, turned.z);

    if (m_pCamera != nullptr)
        m_pCamera->AttachToGobPart(model, "camerahook", 0, 3);
    m_pCameraAnimTrack = model->FindPart("fov");
    // Animated every frame whatever its distance, and never drawn.
    model->SetFlags(kGobFlag8 | kGobHidden);

    float time = CameraAnimationLength(*model, animationName.CStr()) - kCameraAnimEndMargin;
    const bool known = time >= 0.0f;
    if (!known)
        time = 0.0f;
    else if (loop != 0)
        time = FLT_MAX;
    m_fCameraAnimTime = time;
    const int32_t mode = loop != 0 && known ? kAnimNoFadeIn : kAnimOnce | kAnimNoFadeIn;
    model->PlayAnimation(animationName.CStr(), 1.0f, mode, 0.0f, -1.0f, nullptr);

    if (fieldOfView > 0.0f && m_pCamera != nullptr)
        m_pCamera->SetFieldOfView(fieldOfView);
}

void CCampaign::EndCameraAnimation()
{
    if (m_pCameraAnimModel == nullptr)
        return;
    // The wait is given back once: the flag goes with it, so a later release cannot take another holder's.
    if (m_bCameraAnimWait != 0)
    {
        m_bCameraAnimWait = 0;
        ReleaseConversationWait(GetObjectById(m_nCutsceneSubjectId));
    }
    DeleteCameraAnimModel();
    if (CPlayerCreature* player = GetPlayerCreature(); player && player->m_pCameraManager)
        player->m_pCameraManager->SetCameraBehavior(kCameraBehaviorCutscene, nullptr);
}

void CCampaign::DeleteCameraAnimModel()
{
    if (m_pCameraAnimModel == nullptr)
        return;
    // The camera lets go of the model before it goes.
    if (m_pCamera != nullptr)
        m_pCamera->AttachToGobPart(nullptr, nullptr, 0, 3);
    m_pCameraAnimModel->ClearFlags(kGobHidden);
    delete m_pCameraAnimModel;
    m_pCameraAnimModel = nullptr;
    m_pCameraAnimTrack = nullptr;
    // Also when an inner cutscene end stops the animation while cutscene mode goes on: nothing may read the
    // parts of the deleted model in the frames after.
    m_fCameraAnimTime = 0.0f;
}

void CCampaign::UpdateCameraAnimation()
{
    if (m_nCutsceneDepth <= 0)
        return;
    if (m_fCameraAnimTime > 0.0f)
    {
        if (m_pCamera != nullptr)
        {
            if (m_pCameraAnimTrack != nullptr)
                m_pCamera->SetFieldOfView(m_pCameraAnimTrack->m_vPosition.z);
            IScene* scene = m_pCamera->GetScene() != nullptr ? m_pCamera->GetScene() : g_pScene;
            if (scene != nullptr && m_pCameraAnimModel != nullptr)
            {
                const Vector focus =
                    m_pCameraAnimModel->GetPosition() + m_pCamera->GetForward() * kCameraAnimFocusDistance;
                scene->SetFocusPosition(focus.x, focus.y, focus.z);
            }
        }
        m_fCameraAnimTime -= g_fFrameTime;
    }
    if (m_fCameraAnimTime <= 0.0f)
    {
        m_fCameraAnimTime = 0.0f;
        EndCameraAnimation();
    }
    if (m_pStuntModels != nullptr)
        m_pStuntModels->UpdateCutsceneStuntWaits(GetObjectById(m_nCutsceneSubjectId), g_fFrameTime);
}

void CCampaign::CameraModelEventCallback(Gob* /*gob*/, const char* eventName, void* context,
                                         int32_t /*argument*/)
{
    if (context != nullptr)
        static_cast<CCampaign*>(context)->OnCameraModelEvent(eventName);
}

void CCampaign::OnCameraModelEvent(const char* eventName)
{
    if (m_nCutsceneDepth <= 0 || eventName == nullptr || std::strstr(eventName, "script_") == nullptr)
        return;
    // The script's name follows the first "_" of the event's name (a "script_" later in the name keeps what
    // comes before it in the script's name).
    const char* name = std::strchr(eventName, '_') + 1;
    CVirtualMachine* vm = GameObjectServices::GetVirtualMachine();
    if (vm == nullptr || vm->RunScript(name, m_nActiveAreaId, 1) == 0)
        QOR_ASSERT((std::string("Bad script ") + name).c_str());
}

// ---- Animated scene parameters -------------------------------------------------------------------------

Vector CCampaign::GetAnimatedVectorParameter(int32_t identifier) const
{
    return ::GetAnimatedVectorParameter(identifier);
}

void CCampaign::RefreshAnimatedParameters()
{
    for (int32_t i = 0; i < kAnimatedFloatCount; ++i)
        m_aAnimatedFloatCache[i] = GetAnimatedFloatParameter(kAnimatedFloatFirst + i);
    for (int32_t i = 0; i < kAnimatedVectorCount; ++i)
        m_aAnimatedVectorCache[i] = ::GetAnimatedVectorParameter(kAnimatedVectorFirst + i);
}

void CCampaign::AnimateParametersFromCache(float duration, int32_t blendType)
{
    for (int32_t i = 0; i < kAnimatedFloatCount; ++i)
    {
        const int32_t identifier = kAnimatedFloatFirst + i;
        if (GetAnimatedFloatParameter(identifier) != m_aAnimatedFloatCache[i])
            AddEngineAnimation(new CAnimateFloat(identifier, m_aAnimatedFloatCache[i], duration, blendType));
    }
    for (int32_t i = 0; i < kAnimatedVectorCount; ++i)
    {
        const int32_t identifier = kAnimatedVectorFirst + i;
        if (!Vector::Equals(::GetAnimatedVectorParameter(identifier), m_aAnimatedVectorCache[i]))
            AddEngineAnimation(
                new CAnimateVector(identifier, m_aAnimatedVectorCache[i], duration, blendType));
    }
}
