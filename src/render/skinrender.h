// Skin drawing: the pose of a gob's parts, the bone matrix palette built from it, and the skinned draw
// through the mesh render paths.
//
// A skin's vertices name up to three bones by palette register; each bone's three palette rows carry its
// vertices from the bind pose to where the bone is now, in the skin part's own frame (the world matrix
// stack already holds the skin part's transform when it draws). With "Render"/"SkinSW" the processor
// deforms the vertices with the same palette instead of the skinned programs.
#pragma once

#include <cstdint>

#include "base/enginearray.h"
#include "base/vectormath.h"

class Gob;
struct MeshNode;
class Part;
class SkinPart;

// Palette rows: three per bone slot, 48 slots.
constexpr int kSkinPaletteRows = 144;

// Appends the transform of `part` and of every part below it (pre-order: a part, then each child's
// subtree in child order) composed onto the parent transform. Part scales are not applied.
void BuildPoseTransforms(Part* part, EngineArray<Vector>& positions, EngineArray<Quaternion>& orientations,
                         const Vector& parentPosition, const Quaternion& parentOrientation);

// The process-wide pose cache: entry i is the model-space transform of the part with walk index i of the
// gob that refreshed it last.
const EngineArray<Vector>& GetPosePositions();
const EngineArray<Quaternion>& GetPoseOrientations();
// Rebuilds the cache from the topmost part above `part` when the gob's pose-drawn flag is set, and
// clears the flag: a gob's pose is computed once per frame for all its skins.
void RefreshPoseCache(Gob* gob, Part* part);

// The inverse of the part's model-space transform (its local transforms up to the topmost part).
void InverseModelTransform(const Part* part, Quaternion* rotation, Vector* translation);

// Fills the palette rows of every bone of the skin from the pose cache; the rows of other slots keep
// what they held.
void BuildSkinPalette(SkinPart* part);
// The palette as last built: row r holds (m0, m1, m2, t) so that a vertex v goes to row . (v, 1).
const float (*GetSkinPalette())[4];

// The skin's draw with vertex programs (palette upload or processor deformation, then its render path).
void SkinRenderDispatch(SkinPart* part);
// The draw without vertex programs or without a current scene: the vertices deformed on the processor
// (whichever way the skin was packed) and drawn through the fixed-function paths.
void SkinRenderSoftware(SkinPart* part);

// While the fallback draws a skin: its deformed positions and normals (pooled buffers, 12 bytes a vertex,
// bound as streams 0 and 1), which the mesh's stream binding uses instead of the packed ones.
struct SkinFallbackStreams
{
    const MeshNode* mesh = nullptr;
    int32_t positions = -1;
    int32_t normals = -1;
    bool hasNormals = false;
};
// Frees the fallback's buffers (they are otherwise kept for the next skin, until the buffer pool goes).
void ReleaseSkinFallbackBuffers();
// The fallback streams of the mesh being drawn, else null.
const SkinFallbackStreams* GetSkinFallbackStreams(const MeshNode* mesh);
