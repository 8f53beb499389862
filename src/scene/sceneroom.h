// SceneRoom: one room of an area, a model placed at a position, with its visibility lists and the content
// its model was cut into when it loaded.
//
// The scene owns its rooms (AddRoom, LoadLayout); rooms load and unload as the camera moves (the render
// list decides which, the scene does the loading). Room names come from layout files: they are at most a
// resource name long (the layout reader refuses longer ones), and each is also the name of the room's model
// and the stem of its resource image "<name>-a".
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

#include <cstdint>

class GrassObject;
class ISceneGob;
class ISceneMesh;
class ISceneTriggerMesh;
class Part;
struct Model;
struct SceneLight;

// The longest room name: the length of a resource name.
constexpr int kMaxRoomNameLength = 16;

// The render list's part of a room: the content its culling walks.
struct RoomRenderLists
{
    EngineArray<ISceneMesh*> meshes;
    // The room model's emitter and cloth parts (owned by the room model's loader), kept for their passes.
    EngineArray<Part*> emitters;
    EngineArray<SceneLight*> lights;
    EngineArray<Part*> cloth;
    // The trigger meshes whose box centre lies in the room (not owned; only the render list files them).
    EngineArray<ISceneTriggerMesh*> triggerMeshes;
    // The grass planted on the grass mesh, one object per grass bin and surface material (owned).
    EngineArray<GrassObject*> grass;
    // The room's walk (box-tree) mesh, which is never drawn: its box is the room's bounds. Owned by the room
    // model's loader.
    ISceneMesh* grassMesh = nullptr;
};

enum SceneRoomState : uint8_t
{
    kRoomNotLoaded = 0,
    kRoomLoaded = 1,
    kRoomPending = 3,
};

class SceneRoom
{
public:
    SceneRoom(const char* name, const Vector& position, const Quaternion& orientation);
    ~SceneRoom();
    SceneRoom(const SceneRoom&) = delete;
    SceneRoom& operator=(const SceneRoom&) = delete;

    const char* GetName() const { return m_szName; }
    // Section A gobs first, then section B gobs.
    int GetGobCount() const { return m_aSectionAGobs.count + m_aSectionBGobs.count; }
    ISceneGob* GetGob(int index) const;
    // Whether the gob is one of this room's section gobs.
    bool HasSectionGob(const ISceneGob* gob) const;

    // Room bounds on x and y (both ends inclusive); false for an empty box.
    bool ContainsPoint(float x, float y) const;
    bool HasEmptyBounds() const;

    RoomRenderLists content;
    Vector boundsMin{100000.0f, 100000.0f, 100000.0f};
    Vector boundsMax{-100000.0f, -100000.0f, -100000.0f};
    // Rooms seen from this one, and rooms next to it (from the visibility file); no room twice.
    EngineArray<SceneRoom*> visibleRooms;
    EngineArray<SceneRoom*> adjacentRooms;
    // Gobs made for the room's model: one per section part (owned), and for its reference parts.
    EngineArray<ISceneGob*> m_aReferenceGobs;
    EngineArray<ISceneGob*> m_aSectionBGobs;
    EngineArray<ISceneGob*> m_aSectionAGobs;
    Vector position;
    Quaternion orientation;
    // The room's model while it is loaded (the loader holds one reference for the room's own parts).
    Model* model = nullptr;
    // Called whenever the state changes to pending, loaded or not loaded.
    void (*loadCallback)(SceneRoom* room) = nullptr;
    uint8_t state = kRoomNotLoaded;
    // A kept room is unloaded only by the scene's destruction.
    bool kept = false;
    // Set by the render list on the rooms it shows this frame.
    bool seen = false;
    // The room holds one use of its resource image.
    bool imageHeld = false;

private:
    char m_szName[kMaxRoomNameLength + 1] = {};
};

// Section membership of a top-level part of a room model named `modelName`: 'a' or 'b' when the part's
// name is the model name (case-sensitive) followed by that letter and then the end or a digit; 0 otherwise.
char GetRoomSection(const char* partName, const char* modelName);
