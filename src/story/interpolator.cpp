/*
 * Advances running interpolators frame by frame and supplies setters that apply their values to
 * fog, bloom, camera and screen tint. An update adds the elapsed seconds, turns them into a
 * fraction t, blends start and end by it and calls the setter. Setter and target together form a
 * key, so within a list a newly added glide replaces the one that drives the same property. The
 * list owns its entries and deletes each once its update answers 1.
 */
#include "story/interpolator.h"

#include "base/qordebug.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/verdaninterface.h"

#include <algorithm>
#include <bit>

float CInterpolator::Advance(float elapsed)
{
    m_fElapsed += elapsed;
    // SetDuration leaves the reciprocal at 0 for a duration of zero or less; answering 1 makes the
    // first update deliver the end value and finish.
    if (m_fReciprocal == 0.0f)
        return 1.0f;
    return std::clamp(m_fElapsed * m_fReciprocal, 0.0f, 1.0f);
}

CFloatInterpolator::CFloatInterpolator(float from, float to, float duration, FloatSetter setter, void* target,
                                       FloatLerp lerp)
    : m_fFrom(from), m_fTo(to), m_pSetter(setter), m_pTarget(target), m_pLerp(lerp)
{
    SetDuration(duration);
}

float CFloatInterpolator::Update(float elapsed)
{
    const float t = Advance(elapsed);
    const float value = m_pLerp ? m_pLerp(m_fFrom, m_fTo, t) : LerpFloat(m_fFrom, m_fTo, t);
    // The value goes out before t is returned, so the end value is delivered by the same update
    // that ends the glide.
    if (m_pSetter)
        m_pSetter(value, m_pTarget);
    return t;
}

// Keeps the floats' bit patterns in the integer members: 1.0f is stored as 0x3F800000, not as 1,
// and Update casts it back.
CVectorInterpolator::CVectorInterpolator(float start, float end, float duration, Setter setter, int32_t identifier,
                                         CustomBlend blend)
    : CVectorInterpolator(std::bit_cast<uint32_t>(start), std::bit_cast<uint32_t>(end), duration, setter, identifier,
                          blend)
{
}

CVectorInterpolator::CVectorInterpolator(uint32_t start, uint32_t end, float duration, Setter setter,
                                         int32_t identifier, CustomBlend blend)
    : m_nStart(start), m_nEnd(end), m_pSetter(setter), m_pBlend(blend), m_nIdentifier(identifier)
{
    SetDuration(duration);
}

float CVectorInterpolator::Update(float elapsed)
{
    const float t = Advance(elapsed);
    const float value = m_pBlend ? m_pBlend(&m_nStart, &m_nEnd, t)
                                 : LerpFloat(std::bit_cast<float>(m_nStart), std::bit_cast<float>(m_nEnd), t);
    if (m_pSetter)
        m_pSetter(value, m_nIdentifier);
    return t;
}

void AddRunningInterpolator(CInterpolatorList& list, CInterpolator* interpolator)
{
    if (interpolator == nullptr)
        return;
    const uintptr_t setter = interpolator->GetOwner();
    const void* target = interpolator->GetIdentifier();
    if (setter == 0)
    {
        // Its updates would call a null setter.
        QOR_ASSERT("");
        delete interpolator;
        return;
    }
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
    {
        CInterpolator* running = list[i];
        if (running->GetOwner() == setter && running->GetIdentifier() == target)
        {
            // Going from the back, a removal shifts only entries already looked at.
            list.RemoveAt(i);
            delete running;
        }
    }
    list.Add(interpolator);
}

void UpdateRunningInterpolators(CInterpolatorList& list, float elapsed)
{
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
    {
        // Update calls a setter, which may have shortened the list, so i is checked again before
        // use.
        if (i >= list.GetCount())
            continue;
        CInterpolator* interpolator = list[i];
        if (interpolator->Update(elapsed) >= 1.0f)
        {
            list.RemoveAt(i);
            delete interpolator;
        }
    }
}

void DeleteAllInterpolators(CInterpolatorList& list)
{
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
    {
        CInterpolator* interpolator = list[i];
        list.RemoveAt(i);
        delete interpolator;
    }
    list.SetSize(0);
}

// Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF7F00. The mask keeps a channel out of its
// neighbours, but a value above 1 wraps: 1.01 becomes 257 and then 1.
uint32_t PackColor(float red, float green, float blue, float alpha)
{
    const auto byte = [](float value) { return uint32_t(crt::FloatToInt(value * 255.0f)) & 0xFFu; };
    return (byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue);
}

void SetCameraFovCallback(float value, void* camera)
{
    if (auto* pCamera = static_cast<ICamera*>(camera))
        pCamera->SetFieldOfView(value);
}

void SetScreenTintAlphaCallback(float value, void* /*unused*/)
{
    IApplication* pApp = GameObjectServices::GetApplication();
    if (pApp == nullptr)
        return;
    // The comparison is exact: at 0.99 the present colour is still kept.
    if (value == 1.0f)
    {
        pApp->SetFadeColour(Vector{1.0f, 1.0f, 1.0f}, 1.0f);
        return;
    }
    Vector colour;
    float alpha = 0.0f;
    pApp->GetFadeColour(colour, alpha);
    pApp->SetFadeColour(colour, value);
}

void SetScreenTintAmount(float value, int32_t /*identifier*/)
{
    SetScreenTintAlphaCallback(value, nullptr);
}

void FadeScreenTintAmount(float target, float duration)
{
    IApplication* pApp = GameObjectServices::GetApplication();
    CInterpolatorList* pList = pApp != nullptr ? pApp->GetRunningInterpolators() : nullptr;
    if (pList == nullptr)
        return;
    float amount = 0.0f;
    // Starting from the present amount keeps a fade that replaces another from jumping. The fixed
    // identifier 0 gives these fades one common key.
    GetScreenTint(nullptr, &amount);
    AddRunningInterpolator(*pList, new CVectorInterpolator(amount, target, duration, SetScreenTintAmount, 0));
}

void SetFogStartCallback(float value, void* scene)
{
    if (auto* pScene = static_cast<IScene*>(scene))
    {
        float start = 0.0f;
        float end = 0.0f;
        // SetFogRange takes both distances, so the one not being changed is read first and written
        // back; glides of start and end can then run side by side.
        pScene->GetFogRange(&start, &end);
        pScene->SetFogRange(value, end);
    }
}

void SetFogEndCallback(float value, void* scene)
{
    if (auto* pScene = static_cast<IScene*>(scene))
    {
        float start = 0.0f;
        float end = 0.0f;
        pScene->GetFogRange(&start, &end);
        pScene->SetFogRange(start, value);
    }
}

void SetFogColourCallback(float x, float y, float z, void* scene)
{
    if (auto* pScene = static_cast<IScene*>(scene))
        pScene->SetFogColour(Vector{x, y, z});
    // The clear colour follows the fog, with or without a scene, so places where nothing is drawn
    // match it.
    SetRendererClearColour(PackColor(x, y, z, 1.0f));
}

void SetBloomVectorCallback(float x, float y, float z, void*)
{
    float bloom[4] = {};
    // The fourth parameter is written back as read, which lets SetBloomParam4Callback glide it
    // separately.
    GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
    SetBloomParams(x, y, z, bloom[3]);
}

void SetBloomParam4Callback(float value, void*)
{
    float bloom[4] = {};
    GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
    SetBloomParams(bloom[0], bloom[1], bloom[2], value);
}
