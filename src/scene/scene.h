// The engine's scene: the container of everything drawn in one view of the world.
//
// So far a scene holds its name, its enabled switch, its time scales, its layer mask and its current
// room choice, and answers the per-frame update and the three drawing stages that its cameras drive.
// Gobs, rooms, lights, wind, ocean and the render passes join it later; until then a scene draws
// nothing and has no rooms, so choosing a room by index always leaves no current room.
#pragma once

#include <cstdint>

class SceneRoom;

// IScene: what the game holds of a scene. The game never sees the engine class behind it.
class IScene
{
public:
    virtual ~IScene() = default;

    // Draws the whole scene through the current camera; the camera calls it.
    virtual void Render() = 0;
    // The three-call form of Render: stage 0 before the game's update, 1 after it, 2 to finish.
    virtual void RenderStage(int stage) = 0;
    virtual void FinishStage(int stage) = 0;

    // The game's per-frame step of the scene's gobs (animation and movement), with the frame time.
    virtual void UpdateGobs(float dt) = 0;
    // The scene's own per-frame step (environment clocks, and the cameras when asked).
    virtual void Update(float dt, int updateCameras) = 0;

    virtual int GetRoomCount() const = 0;
    // Makes the room of that index current; an index outside the rooms leaves no current room.
    virtual void SetCurrentRoomByIndex(int index) = 0;
    // Makes the room current (null: no current room).
    virtual void SetCurrentRoom(SceneRoom* room) = 0;
    virtual SceneRoom* GetCurrentRoom() const = 0;

    // A disabled scene skips its simulation steps; the pause disables the world scene.
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() const = 0;

    // The animation time scale that gobs take from the scene. `flags` is the layer mask of the gobs
    // concerned; with `allGobs` every gob of those layers takes it at once (focus mode slows the world).
    virtual void SetTimeScale(float scale, uint32_t flags, int allGobs) = 0;
    virtual float GetTimeScale() const = 0;
    // Scales the scene's environment clocks (wind, ocean, animated textures); the pause sets it to 0.
    virtual void SetSecondaryTimeScale(float scale) = 0;
    virtual float GetSecondaryTimeScale() const = 0;

    virtual void SetLayerBit(int bit, bool on) = 0;
    virtual bool TestLayerBit(int bit) const = 0;

    virtual const char* GetName() const = 0;
};

// Scene: the engine's implementation of IScene. Created only by CreateScene; every scene is listed
// process-wide in creation order until it is destroyed.
class Scene : public IScene
{
public:
    explicit Scene(const char* name);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Render() override;
    void RenderStage(int stage) override;
    void FinishStage(int stage) override;
    void UpdateGobs(float dt) override;
    void Update(float dt, int updateCameras) override;
    int GetRoomCount() const override { return 0; }
    void SetCurrentRoomByIndex(int index) override;
    void SetCurrentRoom(SceneRoom* room) override { m_pCurrentRoom = room; }
    SceneRoom* GetCurrentRoom() const override { return m_pCurrentRoom; }
    void Enable() override { m_bEnabled = true; }
    void Disable() override { m_bEnabled = false; }
    bool IsEnabled() const override { return m_bEnabled; }
    void SetTimeScale(float scale, uint32_t flags, int allGobs) override;
    float GetTimeScale() const override { return m_fTimeScale; }
    void SetSecondaryTimeScale(float scale) override { m_fSecondaryTimeScale = scale; }
    float GetSecondaryTimeScale() const override { return m_fSecondaryTimeScale; }
    void SetLayerBit(int bit, bool on) override;
    bool TestLayerBit(int bit) const override;
    const char* GetName() const override { return m_szName; }

    // Frames begun by the scene's update; a camera that cannot start its view counts one too.
    uint32_t GetFrameCounter() const { return m_nFrameCounter; }
    void IncrementFrameCounter() { ++m_nFrameCounter; }

private:
    bool m_bEnabled = true;
    bool m_bRendered = false;
    char m_szName[64] = {};
    uint32_t m_nFrameCounter = 0;
    SceneRoom* m_pCurrentRoom = nullptr;
    uint32_t m_nLayerMask = 15;
    float m_fSecondaryTimeScale = 1.0f;
    float m_fTimeScale = 1.0f;
};

// A new scene of that name (null when memory runs out). The application makes "scene" at start-up.
Scene* CreateScene(const char* name);
// The first scene whose name matches without regard to case, or null.
Scene* FindSceneByName(const char* name);
// Number of scenes alive.
int GetSceneCount();

// The world scene: made by the start-up, replaced by the campaign when it switches areas.
extern IScene* g_pScene;

// Set when the dynamic light manager is to list its lights once; the start-up clears it.
extern int g_bDynamicLightListingRequested;
