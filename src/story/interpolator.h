// CInterpolator: a value that moves from a start to an end over a time and is handed each frame to a
// setter callback together with a target; and the running-interpolator lists that own them.
//
// Adding an interpolator replaces any running one with the same setter and target (one that drives the
// same property of the same object). An interpolator without a setter is refused: it would have nowhere
// to deliver its value.
#pragma once

#include "base/qorarraylist.h"
#include "base/vectormath.h"

#include <cstdint>

class CInterpolator
{
public:
    using FloatSetter = void (*)(float value, void* target);
    using VectorSetter = void (*)(float x, float y, float z, void* target);
    using FloatLerp = float (*)(float from, float to, float t);
    using VectorLerp = void (*)(Vector& out, const Vector& from, const Vector& to, float t);

    virtual ~CInterpolator() = default;

    // Advances by the elapsed seconds and delivers the value; answers the progress, 1 or more when done.
    // The base is finished at once.
    virtual float Update(float elapsed) { return 1.0f; }
    // The setter the value is delivered through, as a key (0: none).
    virtual uintptr_t GetOwner() const { return 0; }
    // The target handed to the setter.
    virtual const void* GetIdentifier() const { return nullptr; }

    virtual void LerpVector(Vector& out, const Vector& from, const Vector& to, float t) const
    {
        out = from + (to - from) * t;
    }
    virtual float LerpFloat(float from, float to, float t) const { return from + (to - from) * t; }
    virtual int32_t LerpInt(int32_t from, int32_t to, float t) const
    {
        return static_cast<int32_t>(static_cast<float>(from) + static_cast<float>(to - from) * t);
    }

    // The key of a setter callback.
    template <class Fn> static uintptr_t SetterKey(Fn* setter) { return reinterpret_cast<uintptr_t>(setter); }

protected:
    // Adds the elapsed time and answers t: elapsed x reciprocal clamped to 0..1, 1 for a zero duration.
    float Advance(float elapsed);
    void SetDuration(float duration) { m_fReciprocal = duration > 0.0f ? 1.0f / duration : 0.0f; }

private:
    float m_fElapsed = 0.0f;
    float m_fReciprocal = 0.0f;
};

// A float delivered as setter (value, target).
class CFloatInterpolator : public CInterpolator
{
public:
    CFloatInterpolator(float from, float to, float duration, FloatSetter setter, void* target,
                       FloatLerp lerp = nullptr);
    float Update(float elapsed) override;
    uintptr_t GetOwner() const override { return SetterKey(m_pSetter); }
    const void* GetIdentifier() const override { return m_pTarget; }

private:
    float m_fFrom;
    float m_fTo;
    FloatSetter m_pSetter;
    void* m_pTarget;
    FloatLerp m_pLerp;
};

// Two 32-bit values gliding from a start to an end, delivered as setter (value, identifier). Without a custom
// blend both words hold floats and blend as floats; a custom blend reads the words as it likes. The screen
// tint's fade is one (FadeScreenTintAmount).
class CVectorInterpolator : public CInterpolator
{
public:
    using Setter = void (*)(float value, int32_t identifier);
    using CustomBlend = float (*)(const uint32_t* start, const uint32_t* end, float fraction);

    // Floats, blended as floats unless `blend` is given.
    CVectorInterpolator(float start, float end, float duration, Setter setter, int32_t identifier,
                        CustomBlend blend = nullptr);
    // Raw words for a custom blend.
    CVectorInterpolator(uint32_t start, uint32_t end, float duration, Setter setter, int32_t identifier,
                        CustomBlend blend);
    float Update(float elapsed) override;
    uintptr_t GetOwner() const override { return SetterKey(m_pSetter); }
    // The identifier as the list's key: interpolators of one setter differ only by it.
    const void* GetIdentifier() const override
    {
        return reinterpret_cast<const void*>(static_cast<intptr_t>(m_nIdentifier));
    }
    int32_t GetIdentifierValue() const { return m_nIdentifier; }

private:
    uint32_t m_nStart;
    uint32_t m_nEnd;
    Setter m_pSetter;
    CustomBlend m_pBlend;
    int32_t m_nIdentifier;
};

using CInterpolatorList = CQorArrayList<CInterpolator*>;

// Takes the interpolator over: deletes every running one with the same setter and target, then appends it.
// One without a setter is reported and deleted, not appended.
void AddRunningInterpolator(CInterpolatorList& list, CInterpolator* interpolator);
// Per frame, from the last to the first: updates each one and deletes those whose result is at least 1.
void UpdateRunningInterpolators(CInterpolatorList& list, float elapsed);
// Deletes every interpolator of the list, from the last to the first, and frees its storage; at teardown.
void DeleteAllInterpolators(CInterpolatorList& list);

// Setter callbacks (value, target) for the things rooms, scripts and objects glide.
void SetFogStartCallback(float value, void* scene);
void SetFogEndCallback(float value, void* scene);
void SetFogColourCallback(float x, float y, float z, void* scene);
void SetBloomVectorCallback(float x, float y, float z, void* unused);
void SetBloomParam4Callback(float value, void* unused);
// The camera's (an ICamera) field of view.
void SetCameraFovCallback(float value, void* camera);
// The cutscene screen tint: 1.0 is white at full alpha; any other value keeps the tint's colour and sets its
// alpha.
void SetScreenTintAlphaCallback(float value, void* unused);
// The same as a setter of a CVectorInterpolator (the identifier is not used).
void SetScreenTintAmount(float value, int32_t identifier);
// Starts the cutscene screen tint's glide from its present amount to `target` over `duration` seconds on the
// application's running interpolators, replacing a glide under way; nothing without an application.
void FadeScreenTintAmount(float target, float duration);
// The word the renderer clears to: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7, each 0..1 value
// times 255 truncated.
uint32_t PackColor(float red, float green, float blue, float alpha);
