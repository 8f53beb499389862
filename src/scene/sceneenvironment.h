// The environment a scene shows around its rooms (besides the ocean, which the scene holds itself): the wind
// field and the rain models placed in it; and the colour the renderer clears each frame to.
//
// Areas' rooms set these as the listener walks from room to room (CRoom::Update); the wind and rain
// drawing read them. A scene's environment is made on its first use and forgotten when the scene is
// destroyed, so a later scene never inherits it.
#pragma once

#include "base/vectormath.h"
#include "scene/weakref.h"

#include <cstdint>

class IScene;

struct SceneWind
{
    // The wind field's vector.
    Vector direction{1.0f, 0.0f, 0.0f};
    // The engine's wind angles: how far gusts turn the wind.
    float variation[2] = {0.0f, 0.0f};
    float gustFactor = 2.0f;
    float gustPeriod = 2.0f;
};

class ITexture;

struct SceneEnvironment
{
    SceneWind wind;
    // The texture a script gave the scene's environment (one reference held; null for none). The reference
    // goes back when the scene's environment is forgotten.
    ITexture* texture = nullptr;
};

// Gives the scene's environment the named texture (created and queued for loading when new), giving back
// the one it held. Nothing for a null scene.
void SetSceneEnvironmentTexture(IScene* scene, const char* name);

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
