/*
 * Narrows the frame's lights down to the few that matter at a point, fades changes in that choice,
 * and writes the result to Direct3D vertex-shader registers. SetLights and Update come first in a
 * frame, because Update drops zero-radius lights before later divisions by the radius.
 * PrepareObject then gathers, sorts and selects for one object and loads the selection that
 * uploads and colour queries read. The working lists and each light's reach are shared state
 * describing the last point classified, so rim-light picking, key-light switching and uploads
 * belong right after the PrepareObject of the same object.
 */
#include "scene/lightmanager.h"

#include "platform/d3d9/d3d9.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/screentext.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Fade weight gained or lost per second: a 0.1 s frame gives a step of 0.3, so a full fade takes
// four such frames.
constexpr float kFadeRate = 3.0f;
[[maybe_unused]] constexpr float kRimReachLimit = 0.5625f;

// A light that lights nothing: no radius, black, or no affect bits.
bool LightsNothing(const SceneLight& light)
{
    return !(light.radius > 0.0f) || light.colour == Vector{} || light.affectBits == 0;
}

// Last tie-break of the orders below. std::sort may swap equal elements, so without it two
// matching lights could trade places from frame to frame.
int CompareAddress(const SceneLight* a, const SceneLight* b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareReachThenAddress(const SceneLight* a, const SceneLight* b)
{
    if (a->reach != b->reach)
        return a->reach < b->reach ? -1 : 1;
    return CompareAddress(a, b);
}

void SortLights(EngineArray<SceneLight*>& lights, int (*compare)(const SceneLight*, const SceneLight*))
{
    std::sort(lights.begin(), lights.end(),
              [compare](const SceneLight* a, const SceneLight* b) { return compare(a, b) < 0; });
}

void SetRegister(IDirect3DDevice9* device, UINT reg, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    device->SetVertexShaderConstantF(reg, value, 1);
}
} // namespace

// Height is left out, so a light far above the point still counts as near. With radius 10 and
// offsets 3 and 4 the reach is 5 / 10 = 0.5. The radius must not be zero.
float LightReachAt(const SceneLight& light, const Vector& point)
{
    const float dx = light.position.x - point.x;
    const float dy = light.position.y - point.y;
    return std::sqrt(dx * dx + dy * dy) / light.radius;
}

int CompareLightsByPriority(const SceneLight* a, const SceneLight* b)
{
    if (a->GetPriority() != b->GetPriority())
        return a->GetPriority() < b->GetPriority() ? -1 : 1;
    if (a->affectBits != b->affectBits)
        return a->affectBits < b->affectBits ? -1 : 1;
    return CompareReachThenAddress(a, b);
}

// Being within the radius outranks priority: a light of priority 2 at reach 0.9 goes before one of
// priority 0 at reach 1.2. On the same side of 1, priority decides before reach.
int CompareLightsByReach(const SceneLight* a, const SceneLight* b)
{
    const bool aFar = a->reach > 1.0f;
    const bool bFar = b->reach > 1.0f;
    if (aFar != bFar)
        return aFar ? 1 : -1;
    if (a->GetPriority() != b->GetPriority())
        return a->GetPriority() < b->GetPriority() ? -1 : 1;
    return CompareReachThenAddress(a, b);
}

int CompareRimLights(const SceneLight* a, const SceneLight* b)
{
    const bool aGobs = (a->affectBits & kLightAffectsGobs) != 0;
    const bool bGobs = (b->affectBits & kLightAffectsGobs) != 0;
    if (aGobs != bGobs)
        return aGobs ? -1 : 1;
    constexpr float kNear = 0.5625f;
    // Both lights must be this near before size counts: radii 4 and 8 at reach 0.5 and 0.2 put the
    // radius 4 light first, while at 0.6 and 0.2 the lower reach wins.
    if (a->reach < kNear && b->reach < kNear && a->radius != b->radius)
        return a->radius < b->radius ? -1 : 1;
    return CompareReachThenAddress(a, b);
}

SceneLight* LightManager::PickRimLight(const Vector& position) const
{
    ICamera* camera = GetCurrentCamera();
    if (!g_bRimLights || !camera)
        return nullptr;
    // The eye gives the viewing direction for the side test below. With eye, object and light at x
    // = 0, 5 and 8 the product is 5 * -3 = -15 and the light stays; with the light at x = 2 it is
    // 5 * 3 = 15 and the light is skipped.
    const Vector eye = camera->GetPosition();
    SceneLight* best = nullptr;
    for (SceneLight* light : m_aActive)
    {
        if (light->rimColour == Vector{} || !(light->affectBits & kLightAffectsGobs) || !(light->reach < 0.5625f))
            continue;
        // Beyond the object: the camera and the light on opposite sides of it.
        if (Vector::Dot(position - eye, position - light->position) >= 0.0f)
            continue;
        if (!best || CompareRimLights(light, best) < 0)
            best = light;
    }
    return best;
}

// The lists hold plain pointers, so a light left in one would dangle once its model is freed. The
// object sets need no visit, as they hold weak references.
void LightManager::RemoveLight(SceneLight* light)
{
    m_aFrameLights.Remove(light);
    m_aCandidates.Remove(light);
    m_aActive.Remove(light);
    m_aAmbientOnly.Remove(light);
    m_aKeyLights.Remove(light);
    // The selection is three arrays matched by index; removing from one alone would give later
    // lights a neighbour's weight and enable flag.
    const int32_t index = m_aSelection.Find(light);
    if (index >= 0)
    {
        m_aSelection.RemoveAt(index);
        m_aSelectionWeights.RemoveAt(index);
        m_aSelectionEnabled.RemoveAt(index);
    }
    m_aFlareLights.Remove(light);
    if (m_sceneAmbient.Get() == light)
        m_sceneAmbient.Assign(nullptr);
}

void LightManager::SetLights(const EngineArray<SceneLight*>& lights)
{
    m_aFrameLights.count = 0;
    m_aFlareLights.count = 0;
    for (SceneLight* light : lights)
    {
        m_aFrameLights.Append(light);
        if (light->lensFlares)
            m_aFlareLights.Append(light);
    }
}

void LightManager::PruneLights()
{
    // Compacts in place: kept cannot pass the read position, so no unread entry is overwritten.
    // The count shrinks only after the loop.
    int32_t kept = 0;
    for (SceneLight* light : m_aFrameLights)
        if (!LightsNothing(*light))
            m_aFrameLights[kept++] = light;
    m_aFrameLights.count = kept;
}

// Tests a box on x and y only, widened by the light's radius. For range 5 and radius 4, a light 13
// units off along x gives 9 <= 10 and stays; one 15 off gives 11 and is left out. The lights must
// have been pruned, since the radius divides below.
void LightManager::GatherCandidates(const Vector& p, float range)
{
    m_aCandidates.count = 0;
    for (SceneLight* light : m_aFrameLights)
    {
        if (std::fabs(light->position.x - p.x) - light->radius <= 2.0f * range &&
            std::fabs(light->position.y - p.y) - light->radius <= 2.0f * range)
        {
            m_aCandidates.Append(light);
            const float dx = light->position.x - p.x;
            const float dy = light->position.y - p.y;
            light->reach = (dx * dx + dy * dy) / light->radius;
        }
    }
}

void LightManager::ClassifyCandidates(const Vector& p)
{
    m_aActive.count = 0;
    m_aAmbientOnly.count = 0;
    m_aKeyLights.count = 0;
    for (SceneLight* light : m_aCandidates)
    {
        // Stored before the sorts, whose orders read it. The field sits in the light itself, so
        // the next object prepared overwrites it.
        light->reach = LightReachAt(*light, p);
        // Update blends these into m_vAmbientColour; listing them here as well would count them
        // twice.
        if (light->sceneAmbientOnly)
            continue;
        (light->ambientOnly ? m_aAmbientOnly : m_aActive).Append(light);
    }
    SortLights(m_aActive, CompareLightsByPriority);
    SortLights(m_aAmbientOnly, CompareLightsByReach);
    // At most one key light results: the first that lights gobs among the three leading active
    // lights. A gob light in fourth place is not considered.
    for (int32_t i = 0; i < std::min(m_aActive.count, 3); ++i)
    {
        if (m_aActive[i]->affectBits & kLightAffectsGobs)
        {
            m_aKeyLights.Append(m_aActive[i]);
            break;
        }
    }
}

// Handles the scene-ambient lights only; the candidate list it fills is replaced by the next
// GatherCandidates. Pruning has to precede gathering, which divides by the radius.
void LightManager::Update(const Vector& focus, float range, float dt)
{
    PruneLights();
    GatherCandidates(focus, range);
    EngineArray<SceneLight*> ambient;
    for (SceneLight* light : m_aCandidates)
    {
        if (light->sceneAmbientOnly)
        {
            light->reach = LightReachAt(*light, focus);
            ambient.Append(light);
        }
    }
    SortLights(ambient, CompareLightsByReach);
    SceneLight* best = ambient.count > 0 ? ambient[0] : nullptr;
    float weight = m_sceneAmbient ? m_sceneAmbient->fadeWeight : 0.0f;
    BlendAmbientLight(m_sceneAmbient, weight, best, dt, kFadeRate);
    // The blend may have switched or cleared the reference, so it is tested again and the weight
    // goes to the light that is current now.
    if (m_sceneAmbient)
        m_sceneAmbient->fadeWeight = weight;
}

void LightManager::BlendAmbientLight(WeakRef<SceneLight>& current, float& w, SceneLight* candidate, float dt,
                                     float rate)
{
    const float step = dt * rate;
    SceneLight* light = current.Get();
    if (!light)
    {
        if (candidate)
        {
            current.Assign(candidate);
            w = candidate->fading ? std::min(step, 1.0f) : 1.0f;
            m_vAmbientColour = candidate->colour * w;
        }
        else
        {
            w = std::min(w + step, 1.0f);
            m_vAmbientColour = Vector{};
        }
        return;
    }
    if (candidate == light)
    {
        w = std::min(w + step, 1.0f);
        m_vAmbientColour = candidate->colour;
        return;
    }
    // The outgoing light stays current until its weight is used up. From weight 1 with a step of
    // 0.3, the colour becomes 0.7 of the old light plus 0.3 of the candidate; with no candidate it
    // sinks towards black. A light not marked fading is swapped at once.
    if (light->fading)
    {
        w -= step;
        if (w > 0.0f)
        {
            m_vAmbientColour = light->colour * w;
            if (candidate)
                m_vAmbientColour += candidate->colour * (1.0f - w);
            return;
        }
    }
    else
    {
        w = 0.0f;
    }
    current.Assign(candidate);
    m_vAmbientColour = candidate ? candidate->colour : Vector{};
}

// Unlike the ambient blend this one does not mix: a fading shadow runs out completely before the
// next light is taken. From strength 0.5 with a step of 0.3, one call leaves 0.2, and the
// following one crosses zero and hands over.
void LightManager::BlendShadowLight(WeakRef<SceneLight>& current, float& v, SceneLight* candidate, float dt,
                                    float rate)
{
    const float step = dt * rate;
    SceneLight* light = current.Get();
    auto takeCandidate = [&]
    {
        current.Assign(candidate);
        v = candidate->fading ? std::min(step, candidate->shadowStrength) : candidate->shadowStrength;
    };
    if (!light)
    {
        if (candidate)
            takeCandidate();
        return;
    }
    if (candidate == light)
    {
        v = std::min(v + step, candidate->shadowStrength);
        return;
    }
    if (light->fading)
    {
        v -= step;
        if (v > 0.0f)
            return;
    }
    else
    {
        v = 0.0f;
    }
    if (candidate)
        takeCandidate();
    else
        current.Assign(nullptr);
}

// Wanted lights take the first slots and climb; dropped ones fade out in the slots left over. Say
// all lights fade, three slots are allowed, the last weights were A 1, B 0.6, C 1 and the new
// choice is A, C, D: C keeps its 1, D starts at one step, and B vanishes at once for want of a
// slot.
void LightManager::SelectLights(float dt, int maxCount, int32_t mask, GobLightSet& set)
{
    const float step = dt * kFadeRate;
    maxCount = std::clamp(maxCount, 0, kMaxObjectLights);

    SceneLight* fresh[kMaxObjectLights] = {};
    int freshCount = 0;
    for (int32_t i = 0; i < m_aActive.count && freshCount < maxCount; ++i)
        if ((m_aActive[i]->affectBits & mask) == mask)
            fresh[freshCount++] = m_aActive[i];

    SceneLight* previous[kMaxObjectLights] = {};
    float previousWeights[kMaxObjectLights] = {};
    const int previousCount = std::min<int>(set.count, kMaxObjectLights);
    for (int i = 0; i < previousCount; ++i)
    {
        previous[i] = set.lights[i].Get(); // null when the light died since
        previousWeights[i] = set.weights[i];
    }

    // Lights that keep their place keep their weight; after the first difference a light found later in
    // the previous set keeps its weight too, the others start from 0.
    int firstDifference = 0;
    while (firstDifference < freshCount && firstDifference < previousCount &&
           fresh[firstDifference] == previous[firstDifference] && fresh[firstDifference])
        ++firstDifference;

    SceneLight* result[kMaxObjectLights] = {};
    float resultWeights[kMaxObjectLights] = {};
    for (int i = 0; i < freshCount; ++i)
    {
        float weight = 0.0f;
        if (i < firstDifference)
            weight = previousWeights[i];
        else
            for (int j = firstDifference; j < previousCount; ++j)
                if (previous[j] == fresh[i])
                    weight = previousWeights[j];
        result[i] = fresh[i];
        resultWeights[i] = fresh[i]->fading ? std::min(weight + step, 1.0f) : 1.0f;
    }
    int resultCount = freshCount;
    for (int j = firstDifference; j < previousCount && resultCount < maxCount; ++j)
    {
        SceneLight* outgoing = previous[j];
        if (!outgoing || std::find(fresh, fresh + freshCount, outgoing) != fresh + freshCount)
            continue;
        // A light not marked fading gets 0 here and leaves at once; a fading one at 0.5 with a
        // step of 0.3 stays with 0.2.
        const float weight = outgoing->fading ? previousWeights[j] - step : 0.0f;
        if (weight > 0.0f)
        {
            result[resultCount] = outgoing;
            resultWeights[resultCount++] = weight;
        }
    }

    for (int i = 0; i < kMaxObjectLights; ++i)
    {
        set.lights[i].Assign(i < resultCount ? result[i] : nullptr);
        set.weights[i] = i < resultCount ? resultWeights[i] : 0.0f;
    }
    set.count = resultCount;

    // Outgoing lights stand after the wanted ones, so one of them becomes the shadow candidate
    // only when no wanted light casts a shadow.
    SceneLight* shadowCandidate = nullptr;
    for (int i = 0; i < resultCount && !shadowCandidate; ++i)
        if (result[i]->shadow)
            shadowCandidate = result[i];
    BlendShadowLight(set.shadowLight, set.shadowStrength, shadowCandidate, dt, kFadeRate);
}

void LightManager::PrepareObject(const Vector& position, float range, float dt, int maxCount, int32_t mask,
                                 GobLightSet* set)
{
    GatherCandidates(position, range);
    ClassifyCandidates(position);
    if (set)
    {
        SelectLights(dt, maxCount, mask, *set);
        LoadSelection(*set);
        return;
    }
    const int count = std::min<int>(maxCount, m_aActive.count);
    SetSelection(m_aActive.data, nullptr, count);
}

// Rebuilds the three parallel arrays together. A null entry is skipped along with its weight, so
// the rest close up without losing their pairing.
void LightManager::SetSelection(SceneLight* const* lights, const float* weights, int count)
{
    m_aSelection.count = 0;
    m_aSelectionWeights.count = 0;
    m_aSelectionEnabled.count = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!lights[i])
            continue;
        m_aSelection.Append(lights[i]);
        m_aSelectionWeights.Append(weights ? weights[i] : 1.0f);
        m_aSelectionEnabled.Append(1);
    }
    m_bSelectionChanged = true;
    UpdateSceneAmbient();
}

void LightManager::LoadSelection(const GobLightSet& set)
{
    SceneLight* lights[kMaxObjectLights] = {};
    for (int i = 0; i < set.count && i < kMaxObjectLights; ++i)
        lights[i] = set.lights[i].Get();
    SetSelection(lights, set.weights, std::min<int>(set.count, kMaxObjectLights));
}

void LightManager::EnableSelected(SceneLight* light)
{
    const int32_t index = m_aSelection.Find(light);
    if (index >= 0)
        m_aSelectionEnabled[index] = 1;
}

// A disabled light keeps its place and weight, but uploads skip it and later lights move up one
// slot.
void LightManager::DisableSelected(SceneLight* light)
{
    const int32_t index = m_aSelection.Find(light);
    if (index >= 0)
        m_aSelectionEnabled[index] = 0;
}

void LightManager::EnableKeyLights()
{
    for (SceneLight* light : m_aKeyLights)
        EnableSelected(light);
    UpdateSceneAmbient();
}

void LightManager::DisableKeyLights()
{
    for (SceneLight* light : m_aKeyLights)
        DisableSelected(light);
    UpdateSceneAmbient();
}

bool LightManager::TakeSelectionChanged()
{
    const bool changed = m_bSelectionChanged;
    m_bSelectionChanged = false;
    return changed;
}

// Only an upper bound is applied, per component: 0.8 plus a light's 0.5 gives 1. The ambient-only
// lights are those of the last object classified, so the result can differ between objects.
Vector LightManager::GetSceneAmbient() const
{
    Vector ambient = m_vAmbientColour;
    for (const SceneLight* light : m_aAmbientOnly)
        ambient += light->colour * light->fadeWeight;
    return {std::min(ambient.x, 1.0f), std::min(ambient.y, 1.0f), std::min(ambient.z, 1.0f)};
}

void LightManager::UpdateSceneAmbient() const
{
    if (Scene* scene = GetCurrentScene())
        scene->SetAmbientColour(GetSceneAmbient());
}

void LightManager::MarkLightingChanged() const
{
    g_nLightingChangedMark = 1;
}

void LightManager::UploadLightConstants(int count, bool lightFlag, bool cameraSpace) const
{
    m_bProgramLightFlag = lightFlag;
    UploadLightConstants(count, cameraSpace);
}

// Each light takes five registers going down from 87: the first uses 87 to 83, the second 82 to
// 78, the third 77 to 73. A count above 14 would run into register 15, which is set here too.
void LightManager::UploadLightConstants(int count, bool cameraSpace) const
{
    ICamera* camera = GetCurrentCamera();
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!camera || !device)
        return;
    const Vector c = camera->GetPosition();
    const Quaternion orientation = camera->GetOrientation();
    Matrix3 rotation;
    Quaternion::ToRotationMatrix(orientation, rotation);
    const auto& m = rotation.m;
    SetRegister(device, 92, m[0][0], m[1][0], m[2][0], c.x);
    SetRegister(device, 91, m[0][1], m[1][1], m[2][1], c.y);
    SetRegister(device, 90, m[0][2], m[1][2], m[2][2], c.z);
    SetRegister(device, 89, 0.0f, 0.0f, 0.0f, 1.0f);
    SetRegister(device, 15, 1.0f, 1.0f, 1.0f, 0.0f);
    SetRegister(device, 88, c.x, c.y, c.z, 1.0f);

    Quaternion inverse;
    Quaternion::Inverse(inverse, orientation);
    UINT reg = 87;
    int written = 0;
    for (int32_t i = 0; i < m_aSelection.count && written < count; ++i)
    {
        if (!m_aSelectionEnabled[i])
            continue;
        const SceneLight& light = *m_aSelection[i];
        Vector position = light.position;
        // The camera position is subtracted before the inverse turn; turning first would rotate
        // the light about the world origin.
        if (cameraSpace)
            Quaternion::Rotate(position, inverse, light.position - c);
        const Vector weighted = light.colour * m_aSelectionWeights[i];
        SetRegister(device, reg, position.x, position.y, position.z, 0.0f);
        if (light.ambientOnly)
        {
            SetRegister(device, reg - 1, weighted.x, weighted.y, weighted.z, 1.0f);
            SetRegister(device, reg - 2, 0.0f, 0.0f, 0.0f, 1.0f);
        }
        else
        {
            SetRegister(device, reg - 1, 0.0f, 0.0f, 0.0f, 1.0f);
            SetRegister(device, reg - 2, weighted.x, weighted.y, weighted.z, 1.0f);
        }
        SetRegister(device, reg - 3, 0.0f, 0.0f, 0.0f, 1.0f);
        // The third value is the factor on squared distance that GetAmbientAt also uses: for
        // radius 3 it is 9 / 18 = 0.5.
        SetRegister(device, reg - 4, 1.0f, 0.0f, 9.0f / (2.0f * light.radius * light.radius), 1.0f);
        reg -= 5;
        ++written;
    }
    // Slots without a light get black colours, so values from an earlier upload cannot light this
    // object.
    for (; written < count; ++written, reg -= 5)
    {
        SetRegister(device, reg, 0.0f, 0.0f, 0.0f, 0.0f);
        for (UINT k = 1; k <= 3; ++k)
            SetRegister(device, reg - k, 0.0f, 0.0f, 0.0f, 1.0f);
        SetRegister(device, reg - 4, 1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// The distance uses localPosition, so p has to be in that same space. At a distance equal to the
// radius the divisor is 1 + 4.5 = 5.5. Lights that are not ambient-only still use up the count,
// which keeps it in step with an upload of the same count.
Vector LightManager::GetAmbientAt(const Vector& p, int count) const
{
    Vector sum;
    int seen = 0;
    for (int32_t i = 0; i < m_aSelection.count && seen < count; ++i)
    {
        if (!m_aSelectionEnabled[i])
            continue;
        ++seen;
        const SceneLight& light = *m_aSelection[i];
        if (!light.ambientOnly)
            continue;
        const Vector d = light.localPosition - p;
        const float attenuation = 1.0f + Vector::Dot(d, d) * 9.0f / (2.0f * light.radius * light.radius);
        sum += light.colour * (m_aSelectionWeights[i] / attenuation);
    }
    return sum;
}

// An ambient-only light still fills its entry, with black, so entries line up with the light slots
// of an upload. The array must have room for count vectors.
void LightManager::GetLightColours(int count, Vector* out) const
{
    int written = 0;
    for (int32_t i = 0; i < m_aSelection.count && written < count; ++i)
    {
        if (!m_aSelectionEnabled[i])
            continue;
        const SceneLight& light = *m_aSelection[i];
        out[written++] = light.ambientOnly ? Vector{} : light.colour * m_aSelectionWeights[i];
    }
    for (; written < count; ++written)
        out[written] = Vector{};
}

// Lists the active lights of the last point classified, in priority order, while the distances are
// taken from the point passed in.
void LightManager::DebugList(float x, float y, float z) const
{
    if (m_aActive.count == 0)
    {
        AddScreenText("<No active dynamic lights>", 2, 8, 0.25f);
        return;
    }
    AddScreenText("        Name   Prior  Rad     Dist(x,y)     Height", 2, 8, 0.25f);
    static const char* const kLabels[] = {"R", "G", "B", "Y"};
    for (int32_t i = 0; i < m_aActive.count; ++i)
    {
        const SceneLight& light = *m_aActive[i];
        char line[256];
        std::snprintf(line, sizeof(line), "%s:%s  %d  %6.2f (%6.2f, %6.2f) %6.2f", kLabels[std::min(i, 3)],
                      light.name, light.GetPriority(), light.radius, std::fabs(light.position.x - x),
                      std::fabs(light.position.y - y), light.position.z - (z + 1.75f));
        AddScreenText(line, 2, 9 + i, 0.25f);
    }
}
