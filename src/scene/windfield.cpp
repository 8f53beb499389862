/*
 * Turns each scene's single wind vector into a wind that varies with place and time, and lets the
 * game set and read it through free functions that look the scene up. Update moves the gust phase
 * and ages the pushes; GetWindAt and GetPushAt only read that state, so samples taken between two
 * updates share one phase. The gust rate and strength are globals, so a redraw by one field
 * changes the others' wind too.
 */
#include "scene/windfield.h"

#include <cmath>

#include "platform/crt/crt.h"
#include "scene/scene.h"

float g_fWindGustRate = 1.0f;
float g_fWindGustStrength = 1.0f;

namespace
{
struct TrigTables
{
    float sine[32];
    float cosine[32];
    TrigTables()
    {
        for (int k = 0; k < 32; ++k)
        {
            sine[k] = float(std::sin(2.0 * M_PI * k / 32.0));
            cosine[k] = float(std::cos(2.0 * M_PI * k / 32.0));
        }
    }
};
// Filled during static initialisation, so FastSin and FastCos must not be called from another
// file's static initialisers. One entry covers 11.25 degrees.
const TrigTables kTables;

// angle x 32 / 2pi to the nearest integer (ties to even), its low five bits (negative indices wrap).
int TableIndex(float angle)
{
    const float scaled = std::nearbyint(angle * 5.092958f);
    // Converting NaN, infinity or a value beyond int64_t is undefined, so such angles read entry
    // 0.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e9f)
        return 0;
    return int(int64_t(scaled) & 31);
}

float RandomUnit()
{
    return float(crt::rand()) / 32768.0f;
}

// The scene updating or drawing now, else "mainscene", else "scene".
Scene* LookupCurrentFirst()
{
    if (Scene* scene = GetCurrentScene())
        return scene;
    if (Scene* scene = FindSceneByName("mainscene"))
        return scene;
    return FindSceneByName("scene");
}

Scene* LookupByName()
{
    if (Scene* scene = FindSceneByName("mainscene"))
        return scene;
    return FindSceneByName("scene");
}
} // namespace

float FastCos(float angle)
{
    return kTables.cosine[TableIndex(angle)];
}

float FastSin(float angle)
{
    return kTables.sine[TableIndex(angle)];
}

WindField::~WindField()
{
    m_aPushes.Clear();
    m_aListeners.Clear();
}

void WindField::SetVector(const Vector& wind)
{
    m_vWind = wind;
    m_vDirection = {wind.x, wind.y, 0.0f};
    Vector::Normalize(m_vDirection);
    // Nothing fills the listener list yet; a registered object would be told here.
}

void WindField::SetAngles(float variation, float variation2)
{
    m_fVariation = variation;
    m_fVariation2 = variation2;
}

void WindField::Update(float dt)
{
    m_fGustTime += dt;
    const float cycle = m_fGustPeriod / g_fWindGustRate;
    if (m_fGustTime > cycle)
    {
        m_fGustTime -= cycle;
        if (RandomUnit() > 0.5f)
        {
            g_fWindGustRate = RandomUnit() + 0.5f;
            g_fWindGustStrength = RandomUnit() + 1.0f;
        }
    }
    // Divided again rather than reusing cycle, because the rate may just have been redrawn: with
    // period 3, a new rate of 1.5 makes the cycle 2 seconds, so a time of 0.5 gives phase 0.25.
    m_fGustPhase = m_fGustTime / (m_fGustPeriod / g_fWindGustRate);
    // The index stays put after a removal, since another push has moved into that slot.
    for (int32_t i = 0; i < m_aPushes.count;)
    {
        m_aPushes[i].remaining -= dt;
        if (m_aPushes[i].remaining < 0.0f)
            m_aPushes.RemoveAt(i);
        else
            ++i;
    }
}

Vector WindField::GetWindAt(const Vector& position, bool flat) const
{
    const Vector& w = m_vWind;
    if (Vector::IsZero(w))
        return w;
    const float d = Vector::Dot(m_vDirection, position);
    const bool light = flat && w.x * w.x < 1.0f && w.y * w.y < 1.0f;
    // Outside the light case the waves repeat every 5 units. With wind (10, 0, 0), position (7, 0,
    // 0), phase 0 and strength 1, f is 1.4 and u 0.4, which picks entry 13, so m is about 0.78, q
    // 1.03 and r.x 10.3. A negative d gives a negative u, which TableIndex wraps.
    const float f = light ? 0.04f * d * d : 0.2f * d;
    const float u = f - std::trunc(f);
    const float m = (kTables.sine[TableIndex(2.0f * float(M_PI) * (u - m_fGustPhase))] + 1.0f) * 0.5f;
    Vector r;
    r.z = (m + 0.25f) * w.z;
    const float q = m * g_fWindGustStrength + 0.25f;
    r.x = w.x * q;
    r.y = w.y * q;
    if (flat)
    {
        r.z = 0.0f;
        if (light)
            return r;
    }
    if (m_fVariation > 0.001f)
    {
        // m runs from 0 to 1, so the swing stays within half of m_fVariation to each side, rounded
        // to table steps of 11.25 degrees.
        const float theta = (m - 0.5f) * m_fVariation;
        const int index = TableIndex(theta);
        const float c = kTables.cosine[index];
        const float s = kTables.sine[index];
        const float x = r.x * c - r.y * s;
        const float y = r.x * s + r.y * c;
        r.x = x;
        r.y = y;
    }
    return r;
}

Vector WindField::GetPushAt(const Vector& position) const
{
    Vector sum;
    for (const WindPush& push : m_aPushes)
    {
        const Vector delta = position - push.centre;
        // The largest axis distance counts, and the strength falls linearly towards the cube's
        // faces: radius 4, strength 8 and m 1 give 6. A zero radius fails the test, so it is never
        // divided by.
        const float m = std::max({std::fabs(delta.x), std::fabs(delta.y), std::fabs(delta.z)});
        if (m < push.radius)
        {
            Vector direction;
            Vector::Normalized(direction, delta);
            sum += direction * ((push.radius - m) / push.radius * push.strength);
        }
    }
    return sum;
}

void WindField::AddPush(const Vector& centre, float radius, float duration, float strength)
{
    WindPush push;
    push.centre = centre;
    push.radius = radius;
    push.remaining = duration;
    push.strength = strength;
    m_aPushes.Append(push);
}

void WindField::RemoveListener(void* object)
{
    m_aListeners.Remove(object);
}

bool SetWindVector(float x, float y, float z)
{
    Scene* scene = LookupByName();
    if (!scene)
        return false;
    scene->GetWindField().SetVector({x, y, z});
    return true;
}

Vector GetWindVector()
{
    Scene* scene = LookupCurrentFirst();
    return scene ? scene->GetWindField().GetVector() : Vector{-1.0f, -1.0f, -1.0f};
}

bool SetWindAngles(float variation, float variation2)
{
    Scene* scene = LookupByName();
    if (!scene)
        return false;
    scene->GetWindField().SetAngles(variation * 0.0174532924f, variation2 * 0.0174532924f);
    return true;
}

Vector GetWindGustParams()
{
    Scene* scene = LookupCurrentFirst();
    if (!scene)
        return {-1.0f, -1.0f, -1.0f};
    const WindField& wind = scene->GetWindField();
    // These are the two swing angles in radians; the third component is fixed at 0.
    return {wind.GetVariation(), wind.GetVariation2(), 0.0f};
}

bool SetWindGustPeriod(float period)
{
    Scene* scene = LookupCurrentFirst();
    if (!scene)
        return false;
    scene->GetWindField().SetGustPeriod(period);
    return true;
}

bool SetWindGustFactor(float factor)
{
    Scene* scene = LookupCurrentFirst();
    if (!scene)
        return false;
    scene->GetWindField().SetGustFactor(factor);
    return true;
}
