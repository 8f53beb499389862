// Walks over a gob's part tree: searches by name, collectors of one kind of part, predicates and setters
// over all parts of a kind.
//
// Searches and collectors visit in pre-order (a part, then each child's subtree in child order) and stop
// at the first match where they answer one part; every walk passes over null children and leaves the
// tree's shape alone. The gob caches the collectors' answers when a tree is attached, so the per-frame
// code reads its lists instead of walking.
#pragma once

#include <cstdint>

#include "base/enginearray.h"

class Part;
class LightPart;
class ClothPart;
class CdVolume;
class MeshPart;
class DanglyBonePart;
class GobNodePart;
class Material;

// The first part (the root included) whose name equals `name` without regard to case; null for a null
// root or name. A part whose node has no owning model is named "" and matches only "".
Part* FindPartByName(Part* root, const char* name);
// The first gob-node part, or null.
GobNodePart* FindFirstGobNodePart(Part* root);

void CollectLightParts(Part* root, EngineArray<LightPart*>& out);
void CollectClothParts(Part* root, EngineArray<ClothPart*>& out);
void CollectCollisionVolumes(Part* root, EngineArray<CdVolume*>& out);
void CollectMeshParts(Part* root, EngineArray<MeshPart*>& out);
// With `all` false only the roots of dangly chains: bones whose parent part is none or no dangly bone.
void CollectDanglyBones(Part* root, EngineArray<DanglyBonePart*>& out, bool all);
// The own material of every mesh part whose node has a material, each once; a part still drawing with
// its node's material first gets a copy of it of its own, so what is changed then stays with the gob.
void CollectMeshMaterials(Part* root, EngineArray<Material*>& out);

// Whether some mesh part of the tree must be drawn in the translucent pass.
bool TreeHasTranslucentPart(Part* root);
// Whether the root, or a part reached from it through parts that have a gob, is a mesh part with a gob.
bool TreeHasOwnedMesh(Part* root);

// Every mesh part's fog byte.
void SetMeshFogFlag(Part* root, uint8_t value);
// "downsamplemax <value>" on the base texture of every mesh part's material (its own, else its node's)
// that is not the default texture; the number of materials changed.
int32_t SetTextureDownsampleInTree(Part* root, int32_t value);
