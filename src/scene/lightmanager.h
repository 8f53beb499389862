// Dynamic lights: the scene's light manager and the per-object light sets.
//
// Each frame the render list hands the manager the lights it found (SetLights); the manager keeps the
// scene's ambient colour by cross-fading between scene-ambient lights around the focus (Update) and, for
// every object about to be drawn, picks at most three lights near it (gather, classify, select), fades
// lights in and out of that choice over a third of a second, picks the object's shadow light and uploads
// the choice as vertex-shader constants. Lights are parts of models; the manager never owns one and holds
// them through weak references where it keeps them across frames.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/weakref.h"

#include <cstdint>

struct LightNode;

// Light bits of a light's affect word.
enum LightAffectBit : int32_t
{
    kLightAffectsRooms = 1,
    kLightAffectsGobs = 2,
};

// The values of a light node that the manager reads, and the two it writes (reach and fade weight). The
// light part of a model holds one; the render list refreshes its world position every frame.
struct SceneLight
{
    WeakRefList& GetWeakRefList() { return weakRefs; }
    // The priority in force: the override when non-zero, else the node's.
    int32_t GetPriority() const { return priorityOverride != 0 ? priorityOverride : priority; }

    char name[64] = {};
    Vector position;      // world position
    Vector localPosition; // position in its model
    Vector colour{1.0f, 1.0f, 1.0f};
    Vector rimColour;
    float radius = 0.0f;
    float multiplier = 1.0f;
    bool shadow = false;
    float shadowStrength = 1.0f;
    bool ambientOnly = false;
    int32_t affectBits = kLightAffectsRooms | kLightAffectsGobs;
    bool sceneAmbientOnly = false;
    int32_t priority = 0;
    int32_t priorityOverride = 0;
    bool fading = false;
    bool lensFlares = false;
    // Read by the shadow and lens-flare passes (scene/sceneshadows.cpp): the reach of the light's stencil
    // shadow ("shadowradius"; the radius serves while it is not positive), the colour the shadow is shaded
    // in ("shadowcolor"), and the light's node with its flare elements (null for a light made by code).
    float shadowRadius = -1.0f;
    Vector shadowColour;
    const LightNode* lightData = nullptr;
    // Kept by the lens-flare pass: how far the flares are faded in (0 hidden .. 1 full). A light shows its
    // flares at once; the hit check fades them out while the light is hidden.
    float flareFade = 1.0f;
    // Written by the manager.
    float reach = 0.0f;
    float fadeWeight = 1.0f;

    WeakRefList weakRefs;
};

// At most this many lights light one object.
constexpr int kMaxObjectLights = 3;

// The lights chosen for one drawable object, with their fade weights, kept across frames.
struct GobLightSet
{
    WeakRef<SceneLight> lights[kMaxObjectLights];
    float weights[kMaxObjectLights] = {};
    int32_t count = 0;
    WeakRef<SceneLight> shadowLight;
    float shadowStrength = 0.0f;
};

class LightManager
{
public:
    LightManager() = default;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Forgets the light everywhere (frame lights, candidates, selection, flares, scene ambient); called
    // when a light leaves the scene.
    void RemoveLight(SceneLight* light);
    // The frame's lights (the render list's visible lights); the flare lights are rebuilt from them.
    void SetLights(const EngineArray<SceneLight*>& lights);
    // Per frame: prunes, gathers around the focus and cross-fades the scene ambient light.
    void Update(const Vector& focus, float range, float dt);

    void GatherCandidates(const Vector& position, float range);
    void ClassifyCandidates(const Vector& position);
    void SelectLights(float dt, int maxCount, int32_t mask, GobLightSet& set);
    // Gather, classify, and select into the set (or, without one, the first active lights at weight 1).
    void PrepareObject(const Vector& position, float range, float dt, int maxCount, int32_t mask,
                       GobLightSet* set);

    // The lights to upload (null entries skipped), each enabled; weights null means 1.
    void SetSelection(SceneLight* const* lights, const float* weights, int count);
    void LoadSelection(const GobLightSet& set);
    void EnableSelected(SceneLight* light);
    void DisableSelected(SceneLight* light);
    void EnableKeyLights();
    void DisableKeyLights();
    // The selection-changed flag, cleared by reading it.
    bool TakeSelectionChanged();

    // The scene's ambient: the blended colour plus each ambient-only light's weighted colour, at most 1.
    Vector GetSceneAmbient() const;
    // Hands that ambient to the current scene (nothing while no scene is current); every change of the
    // selection or of the key lights does it.
    void UpdateSceneAmbient() const;
    // Raises the renderer's lighting-changed mark; lighting itself is not touched.
    void MarkLightingChanged() const;
    // Light registers of the vertex programs from register 92 down (see the .cpp); nothing without a
    // current camera.
    void UploadLightConstants(int count, bool cameraSpace) const;
    // The upload of a lit vertex program as it is bound: its light count and its light flag, in world
    // space. The flag of the last such upload is kept (GetProgramLightFlag); the registers written do not
    // depend on it.
    void UploadLightConstants(int count, bool lightFlag, bool cameraSpace) const;
    bool GetProgramLightFlag() const { return m_bProgramLightFlag; }
    Vector GetAmbientAt(const Vector& position, int count) const;
    void GetLightColours(int count, Vector* out) const;

    // Screen listing of the active lights around (x, y, z).
    void DebugList(float x, float y, float z) const;

    void PruneLights();

    const EngineArray<SceneLight*>& GetFrameLights() const { return m_aFrameLights; }
    const EngineArray<SceneLight*>& GetActiveLights() const { return m_aActive; }
    // The light that rims an object at `position`: among the active lights with a rim colour that light gobs
    // and whose reach is below 0.5625, the first in CompareRimLights order that lies beyond the object as seen
    // from the current camera. Null while the renderer's rim lights are off, or without a current camera.
    SceneLight* PickRimLight(const Vector& position) const;
    const EngineArray<SceneLight*>& GetAmbientOnlyLights() const { return m_aAmbientOnly; }
    const EngineArray<SceneLight*>& GetKeyLights() const { return m_aKeyLights; }
    const EngineArray<SceneLight*>& GetSelection() const { return m_aSelection; }
    const EngineArray<SceneLight*>& GetFlareLights() const { return m_aFlareLights; }
    SceneLight* GetSceneAmbientLight() const { return m_sceneAmbient.Get(); }
    const Vector& GetAmbientColour() const { return m_vAmbientColour; }

    // The two cross-fades; exposed for the tests. `current` and the weight are updated in place.
    void BlendAmbientLight(WeakRef<SceneLight>& current, float& weight, SceneLight* candidate, float dt,
                           float rate);
    static void BlendShadowLight(WeakRef<SceneLight>& current, float& strength, SceneLight* candidate,
                                 float dt, float rate);

private:
    bool m_bSelectionChanged = true;
    EngineArray<SceneLight*> m_aFrameLights;
    EngineArray<SceneLight*> m_aCandidates;
    EngineArray<SceneLight*> m_aActive;
    EngineArray<SceneLight*> m_aAmbientOnly;
    EngineArray<SceneLight*> m_aKeyLights;
    EngineArray<SceneLight*> m_aSelection;
    mutable bool m_bProgramLightFlag = false;
    EngineArray<float> m_aSelectionWeights;
    EngineArray<uint8_t> m_aSelectionEnabled;
    EngineArray<SceneLight*> m_aFlareLights;
    WeakRef<SceneLight> m_sceneAmbient;
    Vector m_vAmbientColour;
};

// Reach of a light at a point: horizontal distance over radius.
float LightReachAt(const SceneLight& light, const Vector& point);
// qsort-style orders (negative: a first).
int CompareLightsByPriority(const SceneLight* a, const SceneLight* b);
int CompareLightsByReach(const SceneLight* a, const SceneLight* b);
// Rim-light order: lights that light gobs first; then lower reach first, except that between two lights
// both nearer than reach 0.5625 the smaller radius goes first (the lower reach on equal radii); then address.
int CompareRimLights(const SceneLight* a, const SceneLight* b);
