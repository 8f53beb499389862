// A small rigged gob built in code for the animation tests: a model of three nodes (root 0, body 1, arm 2
// under body) with a part tree over them, and animations whose node trees carry controllers for the body
// and the arm. The test owns the model; the gob is deleted by the rig unless a test destroyed it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "scene/animcontroller.h"
#include "scene/animinstance.h"

namespace vesktest
{

struct AnimRig
{
    AnimRig()
    {
        model = std::make_unique<Model>();
        std::snprintf(model->m_szName, sizeof(model->m_szName), "rig");
        model->m_nRefCount = 1;
        auto root = std::make_unique<ModelNode>();
        root->m_nNodeNumber = 0;
        auto* body = new ModelNode();
        body->m_nNodeNumber = 1;
        body->m_vPosition = {0.0f, 0.0f, 1.0f};
        body->m_pParent = root.get();
        auto* arm = new ModelNode();
        arm->m_nNodeNumber = 2;
        arm->m_pParent = body;
        body->m_apChildren.push_back(arm);
        root->m_apChildren.push_back(body);
        model->m_pRoot = std::move(root);

        gob = new Gob("rig");
        gob->m_pModel = model.get();
        ++model->m_nRefCount;
        rootPart = new Part(model->m_pRoot.get());
        bodyPart = new Part(body);
        armPart = new Part(arm);
        bodyPart->CopyFromNode();
        rootPart->AppendChild(bodyPart);
        bodyPart->AppendChild(armPart);
        for (Part* part : {rootPart, bodyPart, armPart})
            part->m_pGob = gob;
        gob->m_pRootPart = rootPart;
        gobRef.Assign(gob);
    }

    ~AnimRig()
    {
        delete gobRef.Get();
    }

    // An animation of the rig: its root node (number 0) over a body node (1) that moves the body along x
    // from 0 to `reach` over the length, and an arm node (2) without controllers.
    Animation* AddAnimation(const char* name, float length, float reach = 1.0f,
                            std::vector<TimedAnimationEvent> events = {})
    {
        auto animation = std::make_unique<Animation>();
        std::snprintf(animation->m_szName, sizeof(animation->m_szName), "%s", name);
        animation->m_fLength = length;
        animation->m_fTransitionTime = 0.25f;
        animation->m_pModel = model.get();
        animation->m_aEvents = std::move(events);
        auto root = std::make_unique<AnimNode>();
        auto* body = new AnimNode();
        body->m_nNodeNumber = 1;
        NodeController move;
        move.m_nTargetOffset = kControllerTargetPosition;
        move.m_nBaseOffset = 16;
        move.m_nType = kColumnsVector;
        move.m_nKeyCount = 2;
        body->m_anKeyTimes = {0, int16_t(length * 256.0f)};
        body->m_afKeyValues = {0.0f, 0.0f, 0.0f, reach, 0.0f, 0.0f};
        body->m_aControllers.push_back(move);
        auto* arm = new AnimNode();
        arm->m_nNodeNumber = 2;
        body->m_apChildren.push_back(arm);
        root->m_apChildren.push_back(body);
        animation->m_pRoot = std::move(root);
        Animation* result = animation.get();
        model->m_aAnimations.push_back(std::move(animation));
        return result;
    }

    Gob* Get() const { return static_cast<Gob*>(gobRef.Get()); }

    // The names of the instances, top first.
    std::vector<std::string> Instances() const
    {
        std::vector<std::string> names;
        for (AnimationInstance* instance : Get()->m_aInstances)
            names.emplace_back(instance->animation ? instance->animation->m_szName : "");
        return names;
    }

    std::unique_ptr<Model> model;
    Gob* gob = nullptr;
    WeakRef<ISceneGob> gobRef;
    Part* rootPart = nullptr;
    Part* bodyPart = nullptr;
    Part* armPart = nullptr;
};

// Records every event a gob's listeners hear.
struct EventLog
{
    static void Record(Gob*, const char* event, void* user, int32_t argument)
    {
        auto* log = static_cast<EventLog*>(user);
        log->events.emplace_back(event);
        log->arguments.push_back(argument);
    }
    void Listen(Gob* gob, const char* name = "") { gob->AddAnimationEvent(&EventLog::Record, name, this, 0, 0); }

    std::vector<std::string> events;
    std::vector<int32_t> arguments;
};

} // namespace vesktest
