// The environment a scene shows around its rooms: the ocean plane, the wind field and the rain models placed
// in it; and the colour the renderer clears each frame to.
//
// Areas' rooms set these as the listener walks from room to room (CRoom::Update); the ocean, wind and rain
// drawing read them. A scene's environment is made on its first use and forgotten when the scene is
// destroyed, so a later scene never inherits it.
#pragma once

#include "base/vectormath.h"
#include "scene/weakref.h"

#include <cstdint>

class IScene;

// The ocean's material: no base texture, a bump texture and an environment (cube) texture by name (empty
// for none), with a diffuse and an ambient colour.
struct SceneOceanMaterial
{
    char bumpTexture[17] = {};
    char environmentTexture[17] = {};
    Vector diffuse;
    Vector ambient;
};

struct SceneOcean
{
    bool enabled = false;
    float fresnel = 0.0f;
    float height = 0.0f;
    float clipRange[2] = {0.0f, 0.0f};
    float tiling = 1.0f;
    float waveX[4] = {};
    float waveY[4] = {};
    float waveHeights[4] = {};
    float waveFrequencies[4] = {};
    float waveOffsets[4] = {};
    SceneOceanMaterial material;
    // How many materials were made for the ocean so far (each room that shows an ocean makes one).
    int32_t materialCount = 0;
    // x, y.
    float scrollDirection[2] = {0.0f, 0.0f};
    float scrollSpeed = 0.0f;
    Vector minimum{-1000000.0f, -1000000.0f, -1000000.0f};
    Vector maximum{1000000.0f, 1000000.0f, 1000000.0f};
};

struct SceneWind
{
    // The wind field's vector.
    Vector direction{1.0f, 0.0f, 0.0f};
    // The engine's wind angles: how far gusts turn the wind.
    float variation[2] = {0.0f, 0.0f};
    float gustFactor = 2.0f;
    float gustPeriod = 2.0f;
};

struct SceneEnvironment
{
    SceneOcean ocean;
    SceneWind wind;
};

// The environment of a scene (made on first use); null for a null scene.
SceneEnvironment* GetSceneEnvironment(IScene* scene);

// A rain model: an effect model of a name, put into one layer of a scene and moved to follow the camera.
// Deleting it takes it out of its scene.
class SceneRainModel
{
public:
    explicit SceneRainModel(const char* name);
    ~SceneRainModel();
    SceneRainModel(const SceneRainModel&) = delete;
    SceneRainModel& operator=(const SceneRainModel&) = delete;

    const char* GetName() const { return m_szName; }
    // Puts the model into the scene's layer (out of any scene it was in first).
    void AddToScene(IScene* scene, int32_t layer);
    // Null when the model is in no scene or its scene is gone.
    IScene* GetScene() const { return m_scene.Get(); }
    int32_t GetLayer() const { return m_nLayer; }
    void SetPosition(const Vector& position) { m_vPosition = position; }
    const Vector& GetPosition() const { return m_vPosition; }

private:
    void LeaveScene();

    char m_szName[17] = {};
    WeakRef<IScene> m_scene;
    int32_t m_nLayer = -1;
    Vector m_vPosition;
};

// The rain models in a scene now, and the first of them (null when none).
int32_t GetSceneRainModelCount(IScene* scene);
SceneRainModel* GetSceneRainModel(IScene* scene, int32_t index);

// The colour (ARGB) every frame's target is cleared to; opaque black until a room with fog sets its own.
void SetRendererClearColour(uint32_t colour);
uint32_t GetRendererClearColour();
