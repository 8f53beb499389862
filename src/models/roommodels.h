// Room models: how a room of the scene (scene/sceneroom.h) gets its model. The room's model is loaded,
// its top-level section parts become gobs of their own, and every other part is moved into world space
// and filed by kind into the room's content, which the render list culls piece by piece.
//
// InstallRoomModelHooks gives the scene this loader; it is installed with the engine's start-up (and by
// tests that load rooms).
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

class Gob;
class MeshPart;
class Part;
class Scene;
class SceneRoom;
struct Model;

// Appends the root's children that belong to section A and to section B (sceneroom.h's naming rule).
void CollectRoomSections(Part* root, const char* modelName, EngineArray<Part*>& sectionA,
                         EngineArray<Part*>& sectionB);

// The part's box from its mesh's vertex box: shifted by the part's position, and turned with it only
// when it is turned by 7 degrees or more (a walk mesh whenever it is turned); every value rounded to a
// multiple of 0.001.
void ComputePartBounds(MeshPart* part);

// The part itself or the first part below it (depth first, children in order) whose name matches
// without regard to case; null when none does.
Part* FindPartInTree(Part* part, const char* name);

// Moves the room model's part tree (rooted at `root`, whose parts the caller made) into world space: the
// section parts become the trees of the given section gobs (index for index), the rest is filed into the
// room's content lists or deleted. Reference parts become gobs of `scene` (when given) held by the room.
void SetUpRoomModel(SceneRoom& room, Model* model, Part* root, Scene* scene, EngineArray<Gob*>& sectionAGobs,
                    const EngineArray<Part*>& sectionAParts, EngineArray<Gob*>& sectionBGobs,
                    const EngineArray<Part*>& sectionBParts);

// The scene's loader of room models (see scene.h, RoomModelHooks).
void InstallRoomModelHooks();
