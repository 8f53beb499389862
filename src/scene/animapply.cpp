/*
 * Evaluates the controllers of a model node tree between two times and blends the results into a
 * tree of parts. ApplyAnimation finds the starting pair with FindAnimationStart, then
 * ApplyAnimationTree walks both trees together, matching children by node number, and passes the
 * pairs that may animate to ModelNode::ApplyAnimation. Controller::Apply writes through the float
 * pointer that TargetOf finds, and a motion node's change is handed on to its gob. While
 * g_RootMotion.instance is set, crossed keys are also reported to the gob; once g_RootMotion.cut
 * is set, the walk unwinds without applying more.
 */
#include "scene/animapply.h"

#include <algorithm>
#include <vector>

#include "models/controllercodes.h"
#include "models/emitterpart.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "scene/animcontroller.h"
#include "scene/animinstance.h"

namespace
{
// A start time below this is not evaluated: Apply blends from the value the part holds now
// instead. The real start is packed as -100 - time, which ApplyControllers unpacks for root
// motion.
constexpr float kNoFromTime = -95.0f;

// Limits a time to the range 0 to 256. A NaN fails the first comparison and gives 0.
float ClampTime(float t)
{
    return t >= 0.0f ? (t <= 256.0f ? t : 256.0f) : 0.0f;
}

// Such a node has nothing of its own to apply, so FindAnimationStart steps through it. A true
// result means exactly one child, which is what makes m_apChildren[0] valid there.
bool IsPassThrough(const ModelNode* node)
{
    const AnimNode* anim = AsAnimNode(const_cast<ModelNode*>(node));
    return node->ChildCount() == 1 && (!anim || anim->m_aControllers.empty());
}

// Looks at direct children only and returns the first match; null children and children without a
// node are passed over.
Part* ChildWithNumber(Part* part, int16_t number)
{
    for (Part* child : part->m_apChildren)
        if (child && child->m_pNode && child->m_pNode->m_nNodeNumber == number)
            return child;
    return nullptr;
}

// The floats a controller drives in the part, and how many; null when the part has no such value.
float* TargetOf(Part* part, const NodeController& controller, int* count)
{
    // The part must have a node here: GetControllerTarget tests for it, while Apply leaves that to
    // its caller.
    const ControllerCode* code = FindControllerCode(part->m_pNode->m_nKind, controller.m_nTargetOffset);
    if (!code)
        return nullptr;
    *count = code->m_nValueCount;
    using F = ControllerField;
    // These three fields belong to Part itself, so they are settled before the kind of part is
    // looked at. The pointer returned addresses the first of `count` floats in a row; for an
    // orientation that order is w, x, y, z, and Apply reads and writes it so.
    switch (code->m_field)
    {
    case F::Position:
        return &part->m_vPosition.x;
    case F::Orientation:
        return &part->m_qOrientation.w;
    case F::Scale:
        return &part->m_fScale;
    default:
        break;
    }
    if (MeshPart* mesh = part->AsMeshPart())
    {
        switch (code->m_field)
        {
        case F::MeshSelfIllumColor:
            return &mesh->m_vSelfIllumColor.x;
        case F::MeshAlpha:
            return &mesh->m_fAlpha;
        case F::MeshTextureWCoord:
            return &mesh->m_fTextureWCoord;
        default:
            return nullptr;
        }
    }
    if (LightPart* light = part->AsLightPart())
    {
        switch (code->m_field)
        {
        case F::LightColor:
            return &light->m_vColor.x;
        case F::LightRadius:
            return &light->m_fRadius;
        case F::LightShadowRadius:
            return &light->m_fShadowRadius;
        case F::LightShadowColor:
            return &light->m_vShadowColor.x;
        case F::LightVerticalDisplacement:
            return &light->m_fVerticalDisplacement;
        case F::LightMultiplier:
            return &light->m_fMultiplier;
        case F::LightRimLightColor:
            return &light->m_vRimLightColor.x;
        default:
            return nullptr;
        }
    }
    // A parameter controller must have its whole run of floats inside m_afParams: parameter 3 with
    // 3 values needs kEmitterParamCount to be at least 6, otherwise the result is null.
    if (EmitterPart* emitter = part->AsEmitterPart())
    {
        // Each instance animates its own copy of the parameters; the node stays as loaded.
        if (code->m_field == F::EmitterParam && code->m_nEmitterParam >= 0 &&
            code->m_nEmitterParam + code->m_nValueCount <= kEmitterParamCount)
            return &emitter->m_afParams[code->m_nEmitterParam];
        if (code->m_field == F::EmitterDetonate)
            return &emitter->m_fAnimatedDetonate;
        return nullptr;
    }
    if (GobNodePart* gobNode = part->AsGobNodePart())
    {
        switch (code->m_field)
        {
        case F::GobAccuracyMultiplier:
            return &gobNode->m_fAccuracyMultiplier;
        case F::GobGravityMultiplier:
            return &gobNode->m_fGravityMultiplier;
        case F::GobFrictionMultiplier:
            return &gobNode->m_fFrictionMultiplier;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// The rest value a controller's keys are offsets from: the part's node position for base field 16; a
// single float or another field has none here.
bool RestVector(const NodeController& controller, const Part* part, Vector* out)
{
    if (controller.m_nBaseOffset != 16 || !part->m_pNode)
        return false;
    *out = part->m_pNode->m_vPosition;
    return true;
}

const NodeController* FindTargetController(const AnimNode& node, int32_t target)
{
    for (const NodeController& c : node.m_aControllers)
        if (c.m_nTargetOffset == target)
            return &c;
    return nullptr;
}

} // namespace

// Sends one root motion step for one key. Position and orientation go out as pointers to locals,
// valid only during Notify, so a listener must copy what it wants to keep. Kinds other than vector
// and quaternion send nothing.
void Controller::ReportRootMotionKey(Part* part, const AnimNode& node, int32_t key, float timeStep) const
{
    const Controller& c = *this;
    Gob* gob = part->GetGob();
    // About 0.002 past the key's own time, so that a small rounding error does not put the
    // evaluation just before the key.
    const float t = GetControllerKeyTime(c, node, key) + 0.5f / 256.0f;
    RootMotionStep step;
    step.timeStep = timeStep;
    Vector position;
    Quaternion orientation;
    const int kind = c.m_nType & 0x0F;
    if (kind == kControllerVector)
    {
        c.EvaluateVector(t, node, &position);
        step.position = &position;
        // The step carries the orientation for the same moment; without a usable orientation
        // controller the part's present one stands in.
        const NodeController* turn = FindTargetController(node, kControllerTargetOrientation);
        if (!turn || !turn->EvaluateQuaternion(t, node, &orientation))
            orientation = part->m_qOrientation;
        step.orientation = &orientation;
        step.positionController = 1;
    }
    else if (kind >= kControllerQuaternion && kind <= kControllerPacked64)
    {
        c.EvaluateQuaternion(t, node, &orientation);
        step.orientation = &orientation;
        const NodeController* move = FindTargetController(node, kControllerTargetPosition);
        if (move && move->EvaluateVector(t, node, &position))
            step.position = &position;
    }
    else
        return;
    // The qualified call runs Gob's own Notify, even if a derived gob overrides it.
    gob->Gob::Notify(kGobNotifyRootMotion, &step);
}

// Reports the keys of a position or orientation controller crossed between from and to.
void Controller::ReportRootMotion(Part* part, const AnimNode& node, float from, float to) const
{
    const Controller& c = *this;
    if (!g_RootMotion.instance || !part->GetGob() || (g_RootMotion.stepBits & 0x1) ||
        (c.m_nTargetOffset != kControllerTargetPosition && c.m_nTargetOffset != kControllerTargetOrientation) ||
        !IsControllerUsable(c, node))
        return;
    const float length = g_RootMotion.length;
    from = std::max(from, 0.0f);
    to = std::min(to, length);
    const int32_t n = c.m_nKeyCount;
    // Relies on the keys being in ascending time; gives n when all of them are earlier than the
    // time asked for.
    auto firstAtOrAfter = [&](float time)
    {
        int32_t k = 0;
        while (k < n && GetControllerKeyTime(c, node, k) < time)
            ++k;
        return k;
    };
    // Keys from `from` up to but not including `to` are reported. With keys at 0, 0.5 and 1 and a
    // step from 0.2 to 1, only key 1 goes out, with a time step of 0.3; the key at 1 is left to
    // the step that starts there.
    const int32_t i = firstAtOrAfter(from);
    const int32_t j = firstAtOrAfter(to);
    float sum = 0.0f;
    // Each step goes to listeners that may stop the instance or destroy the gob: once cut, nothing more.
    auto send = [&](int32_t key, float step)
    {
        sum += step;
        c.ReportRootMotionKey(part, node, key, step);
        return !g_RootMotion.cut;
    };
    if (from < to)
    {
        for (int32_t l = i; l < j; ++l)
            if (!send(l, l == i ? GetControllerKeyTime(c, node, l) - from
                                : GetControllerKeyTime(c, node, l) - GetControllerKeyTime(c, node, l - 1)))
                return;
    }
    else
    {
        // Here play has run over the end and started again; m is the time from the last key, or
        // from `from` if no key follows it, to the end. With length 2, keys at 0.5 and 1.5, from
        // 1.8 and to 0.6, m is 0.2 and key 0 gets 0.2 + 0.5 = 0.7.
        const float m = i == n ? length - from : length - GetControllerKeyTime(c, node, n - 1);
        for (int32_t l = i; l < n; ++l)
            if (!send(l, l == i ? GetControllerKeyTime(c, node, l) - from
                                : GetControllerKeyTime(c, node, l) - GetControllerKeyTime(c, node, l - 1)))
                return;
        for (int32_t l = 0; l < j; ++l)
            if (!send(l, l == 0 ? m + GetControllerKeyTime(c, node, 0)
                                : GetControllerKeyTime(c, node, l) - GetControllerKeyTime(c, node, l - 1)))
                return;
    }
    // Carries the time after the last reported key, so the steps add up to g_fEngineFrameTime. It
    // is sent even when no key was crossed.
    RootMotionStep remainder;
    remainder.timeStep = g_fEngineFrameTime - sum;
    remainder.positionController = (c.m_nType & 0x0F) == kControllerVector ? 1 : 0;
    part->GetGob()->Gob::Notify(kGobNotifyRootMotion, &remainder);
}

namespace
{
const AnimNode* AnimOf(const ModelNode* node)
{
    return AsAnimNode(const_cast<ModelNode*>(node));
}
} // namespace

void ModelNode::ApplyControllers(Part* part, float from, float to, float weight) const
{
    const AnimNode* anim = AnimOf(this);
    if (!anim)
        return;
    for (const NodeController& c : anim->m_aControllers)
    {
        c.Apply(part, *anim, from, to, weight);
        if (g_RootMotion.instance)
        {
            // Unpacks a start time that Apply takes as "blend from the present value": -102.5
            // becomes 2.5. An ordinary start time passes unchanged.
            c.ReportRootMotion(part, *anim, from < kNoFromTime ? -100.0f - from : from, to);
            if (g_RootMotion.cut)
                return;
        }
    }
}

void ModelNode::ApplyMotionNode(Part* part, uint8_t /*byte*/, float from, float to, float weight) const
{
    if (!AnimOf(this))
        return;
    GobNodePart* motion = part->AsGobNodePart();
    Gob* gob = part->GetGob();
    if (!motion || !gob)
    {
        ApplyControllers(part, from, to, weight);
        return;
    }
    // A motion node carries the gob: its turn and move are handed on to the gob's transform.
    const Vector oldPosition = part->m_vPosition;
    // The old values must be taken before ApplyControllers overwrites them, since only the
    // difference is handed to the gob.
    const Quaternion oldOrientation = part->m_qOrientation;
    const Vector gobPosition = gob->GetPosition();
    ApplyControllers(part, from, to, weight);
    // After a cut the gob may no longer exist, so it must not be touched. With m_bFlag clear the
    // part alone is animated.
    if (g_RootMotion.cut || !motion->m_bFlag)
        return;
    Quaternion inverse;
    Quaternion::Inverse(inverse, oldOrientation);
    // New orientation times the inverse of the old leaves just the change: a part going from 30 to
    // 40 degrees about an axis turns a gob at 90 degrees about that axis to 100.
    const Quaternion turn = part->m_qOrientation * inverse;
    const Quaternion orientation = turn * gob->GetOrientation();
    gob->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
    Vector move;
    // The move is rotated by the gob's new orientation, turn included, and added to where the gob
    // stood before the controllers ran. For an unturned gob at (5,0,0), a part going from x = 1 to
    // x = 3 gives (7,0,0).
    Quaternion::Rotate(move, orientation, part->m_vPosition - oldPosition);
    const Vector to3 = gobPosition + move;
    gob->SetPosition(to3.x, to3.y, to3.z);
}

void ModelNode::ApplyAnimation(Part* part, uint8_t byte, float from, float to, float weight) const
{
    if (!AnimOf(this))
        return;
    if (part->AsGobNodePart() && part->GetGob())
        ApplyMotionNode(part, byte, from, to, weight);
    else
        ApplyControllers(part, from, to, weight);
}

namespace
{
void ApplyAnimationTree(Part* part, ModelNode* node, uint8_t byte, float from, float to, float weight, int depth)
{
    if (!part || !node || depth > 64)
        return;
    Gob* gob = part->GetGob();
    // The node's distance limit counts only for gobs flagged kGobAnimated.
    const bool near = !gob || gob->m_fCameraDistance <= part->m_pNode->m_fMaxAnimDistance ||
                      !gob->TestFlags(kGobAnimated);
    // A lock or too great a distance holds back this part alone; its children are still walked and
    // judged by their own lock and limit.
    if (part->m_nAnimLock == 0 && near)
        node->ApplyAnimation(part, byte, from, to, weight);
    if (g_RootMotion.cut)
        return;
    // Children are matched by node number, searching on from the previous match.
    const int32_t count = node->ChildCount();
    // With node children numbered 4, 7, 9 and part children 7, 4, the first match is index 1; the
    // next search tries index 2, wraps to 0 and matches there. The previous match is skipped, so
    // two neighbouring children with one number do not share a node. A child without a match
    // leaves `previous` as it was.
    int32_t previous = -1;
    for (Part* child : part->m_apChildren)
    {
        if (!child || !child->m_pNode || count == 0)
            continue;
        const int32_t start = previous + 1;
        int32_t match = -1;
        for (int32_t k = 0; k < count; ++k)
        {
            const int32_t index = (start + k) % count;
            if (previous >= 0 && index == previous)
                continue;
            if (node->m_apChildren[size_t(index)]->m_nNodeNumber == child->m_pNode->m_nNodeNumber)
            {
                match = index;
                break;
            }
        }
        if (match < 0)
            continue;
        previous = match;
        ApplyAnimationTree(child, node->m_apChildren[size_t(match)], byte, from, to, weight, depth + 1);
        if (g_RootMotion.cut)
            return;
    }
}

// Searches depth first, the node itself before its children, ignoring case; the first match wins,
// and levels below 64 are not searched.
ModelNode* FindModelNode(ModelNode* node, const char* name, int depth = 0)
{
    if (!node || depth > 64)
        return nullptr;
    if (crt::stricmp(GetNodeName(node), name) == 0)
        return node;
    for (ModelNode* child : node->m_apChildren)
        if (ModelNode* found = FindModelNode(child, name, depth + 1))
            return found;
    return nullptr;
}
} // namespace

float* GetControllerTarget(Part* part, const NodeController& controller, int* count)
{
    return part && part->m_pNode ? TargetOf(part, controller, count) : nullptr;
}

bool GetControllerRestVector(const NodeController& controller, const Part* part, Vector* out)
{
    return part && RestVector(controller, part, out);
}

void Controller::Apply(Part* part, const AnimNode& node, float from, float to, float weight) const
{
    const Controller& c = *this;
    int count = 0;
    float* target = TargetOf(part, c, &count);
    if (!target)
        return;
    const int kind = c.m_nType & 0x0F;
    // Chooses the value to blend from: the part's present one, or the controller's own at the
    // start time. The result is (1 - w) * a + w * b, so a = 2, b = 6 and w = 0.25 give 3. Kind and
    // value count must agree, or nothing is written.
    const bool blendOver = from < kNoFromTime;
    const float w = weight;
    if (kind == kControllerFloat && count == 1)
    {
        float b = 0.0f;
        if (!c.EvaluateFloat(to, node, &b))
            return;
        float a = *target;
        if (!blendOver)
            c.EvaluateFloat(ClampTime(from), node, &a);
        *target = (1.0f - w) * a + w * b;
        // The address tells whether the value just written was the detonate one; only then does
        // the emitter take it up.
        if (EmitterPart* emitter = part->AsEmitterPart(); emitter && target == &emitter->m_fAnimatedDetonate)
            emitter->TakeAnimatedDetonate();
    }
    else if (kind == kControllerVector && count == 3)
    {
        Vector b;
        if (!c.EvaluateVector(to, node, &b))
            return;
        Vector rest;
        const bool hasRest = RestVector(c, part, &rest);
        // Keys are offsets from the rest position, so it is added to both evaluated ends. The
        // part's present value already includes it and gets no second addition: rest 1 and key 0.5
        // give 1.5.
        if (hasRest)
            b += rest;
        Vector a{target[0], target[1], target[2]};
        if (!blendOver)
        {
            c.EvaluateVector(ClampTime(from), node, &a);
            if (hasRest)
                a += rest;
        }
        const Vector result = a * (1.0f - w) + b * w;
        target[0] = result.x;
        target[1] = result.y;
        target[2] = result.z;
    }
    else if (kind >= kControllerQuaternion && kind <= kControllerPacked64 && count == 4)
    {
        Quaternion q1;
        if (!c.EvaluateQuaternion(to, node, &q1))
            return;
        Quaternion q0{target[0], target[1], target[2], target[3]};
        if (!blendOver)
            c.EvaluateQuaternion(ClampTime(from), node, &q0);
        Quaternion result;
        Quaternion::Slerp(result, q0, q1, w);
        target[0] = result.w;
        target[1] = result.x;
        target[2] = result.y;
        target[3] = result.z;
    }
}

// Finds the part and animation node from which both trees can be walked together. The outputs are
// written only when it returns true.
bool FindAnimationStart(Part* part, ModelNode* node, Part** outPart, ModelNode** outNode)
{
    for (int depth = 0; node && part && IsPassThrough(node); ++depth)
    {
        if (depth > 64)
            return false;
        ModelNode* child = node->m_apChildren[0];
        part = ChildWithNumber(part, child->m_nNodeNumber);
        node = child;
    }
    // The descent above ends with a null part when no child carries the node's number.
    if (!part || !node)
        return false;
    const Animation* animation = AsAnimation(node->m_pOwner);
    const char* rootName = animation ? animation->m_szAnimRoot : "";
    const Model* model = part->m_pNode ? AsModel(part->m_pNode->m_pOwner) : nullptr;
    ModelNode* animRoot = rootName[0] && model ? FindModelNode(model->m_pRoot.get(), rootName) : nullptr;
    if (!animRoot)
    {
        // No root named: the animation applies where it stands.
        *outPart = part;
        *outNode = node;
        return true;
    }
    // If the named root is the part's own node or one above it, the whole pair is already inside
    // the animated branch and starts here.
    for (const ModelNode* up = part->m_pNode; up; up = up->m_pParent)
    {
        if (up == animRoot)
        {
            *outPart = part;
            *outNode = node;
            return true;
        }
    }
    // The root lies below the part: the child indices from the part's node down to it.
    std::vector<int32_t> path;
    path.reserve(8);
    // Climbs from the root to the part's node, so the indices are gathered deepest first and
    // followed in reverse below. Reaching the top without meeting that node means failure.
    const ModelNode* walk = animRoot;
    while (walk && walk != part->m_pNode)
    {
        const ModelNode* parent = walk->m_pParent;
        if (!parent)
            return false;
        const auto it = std::find(parent->m_apChildren.begin(), parent->m_apChildren.end(), walk);
        path.push_back(int32_t(it - parent->m_apChildren.begin()));
        walk = parent;
    }
    if (!walk)
        return false;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
        // The index comes from the model's nodes but picks among the part's children, so both
        // lists must keep the same order.
        const int32_t index = *it;
        if (index >= part->GetChildCount() || !part->m_apChildren[size_t(index)])
            return false;
        part = part->m_apChildren[size_t(index)];
        const int32_t count = node->ChildCount();
        ModelNode* next = nullptr;
        for (int32_t k = 0; k < count && !next; ++k)
        {
            // Tries the same index first, then wraps: index 2 of 3 tries 2, 0, 1. The node number
            // decides, as the animation may order its children differently.
            ModelNode* candidate = node->m_apChildren[size_t((index + k) % count)];
            if (candidate->m_nNodeNumber == part->m_pNode->m_nNodeNumber)
                next = candidate;
        }
        if (!next)
            return false;
        node = next;
    }
    *outPart = part;
    *outNode = node;
    return true;
}

void ApplyAnimation(Part* part, ModelNode* root, uint8_t byte, float fromTime, float toTime, float weight)
{
    Part* startPart = nullptr;
    ModelNode* startNode = nullptr;
    if (!part || !root || !FindAnimationStart(part, root, &startPart, &startNode))
        return;
    // Only the end time is clamped here. The start time must arrive as given, because values below
    // kNoFromTime carry a meaning that clamping would erase; Apply clamps it when it evaluates it.
    ApplyAnimationTree(startPart, startNode, byte, fromTime, ClampTime(toTime), weight, 0);
}
