// WindField: the wind of one scene.
//
// Each scene owns one. It keeps the scene's wind vector and turns it into a wind that varies over space and
// time: gust waves run along the wind's horizontal direction, the direction swings by a set angle, and
// short-lived radial pushes (set off by moving gobs and particle emitters) add local blasts. Grass, cloth,
// dangly bones and emitters sample it per position; the game sets it through the free functions below,
// which find the scene by name. Sines and cosines come from two 32-entry tables, never from the maths
// library, so that every sample costs a table read.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/weakref.h"

// One timed radial push.
struct WindPush
{
    Vector centre;
    float radius = 0.0f;
    // Seconds left; the push goes once this falls below zero.
    float remaining = 0.0f;
    float strength = 0.0f;
};

class WindField
{
public:
    WindField() = default;
    WindField(const WindField&) = delete;
    WindField& operator=(const WindField&) = delete;
    ~WindField();

    WeakRefList& GetWeakRefList() { return m_weakRefs; }

    // Stores the wind and its unit horizontal direction ((1,0,0) for a wind with no horizontal part), then
    // tells the listeners.
    void SetVector(const Vector& wind);
    const Vector& GetVector() const { return m_vWind; }
    const Vector& GetDirection() const { return m_vDirection; }
    // Swing amplitude and a second angle that is only stored (radians).
    void SetAngles(float variation, float variation2);
    float GetVariation() const { return m_fVariation; }
    float GetVariation2() const { return m_fVariation2; }
    // Stored, never below 1.
    void SetGustFactor(float factor) { m_fGustFactor = factor < 1.0f ? 1.0f : factor; }
    float GetGustFactor() const { return m_fGustFactor; }
    void SetGustPeriod(float period) { m_fGustPeriod = period; }
    float GetGustPeriod() const { return m_fGustPeriod; }
    float GetGustPhase() const { return m_fGustPhase; }

    // Once a frame, with the frame time times the scene's secondary time scale: the gust clock advances
    // (a new cycle may redraw the process-wide gust rate and strength) and the pushes age.
    void Update(float dt);

    // The wind at a world position. `flat` (grass only) drops the vertical part, and for a light wind
    // (|x| and |y| below 1) makes the waves follow the square of the distance along the wind.
    Vector GetWindAt(const Vector& position, bool flat) const;
    // The sum of the pushes whose cube (half-edge = radius) holds the position.
    Vector GetPushAt(const Vector& position) const;
    Vector GetWindWithPushes(const Vector& position) const { return GetWindAt(position, false) + GetPushAt(position); }

    void AddPush(const Vector& centre, float radius, float duration, float strength);
    const EngineArray<WindPush>& GetPushes() const { return m_aPushes; }

    // Objects told when the wind vector changes; nothing registers yet, emitters leave when destroyed.
    void AddListener(void* object) { m_aListeners.Append(object); }
    void RemoveListener(void* object);

private:
    WeakRefList m_weakRefs;
    EngineArray<WindPush> m_aPushes;
    Vector m_vWind;
    Vector m_vDirection;
    float m_fVariation = 0.0f;
    float m_fVariation2 = 0.0f;
    float m_fGustPhase = 0.0f;
    float m_fGustTime = 0.0f;
    float m_fGustPeriod = 3.0f;
    float m_fGustFactor = 2.0f;
    EngineArray<void*> m_aListeners;
};

// Shared by every wind field; each field's Update may redraw them when its gust cycle ends.
extern float g_fWindGustRate;
extern float g_fWindGustStrength;

// The cosine table's entry for the angle (radians), for the procedural water and distortion textures.
float FastCos(float angle);
float FastSin(float angle);

// The game's wind calls. The setters write the wind of "mainscene" (else "scene"); the getters and the gust
// setters use the scene that is updating or drawing first. Without any such scene the setters answer false
// and the getters (-1, -1, -1). Angles are given in degrees and read back in radians.
bool SetWindVector(float x, float y, float z);
Vector GetWindVector();
bool SetWindAngles(float variation, float variation2);
Vector GetWindGustParams();
bool SetWindGustPeriod(float period);
bool SetWindGustFactor(float factor);
