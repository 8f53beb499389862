// Cloth simulation: the vertices of a cloth part are free particles tied by distance constraints, pinned to
// other parts of the gob, blown by the scene's wind along their normals, pulled by gravity and pushed out of
// the cloth's collision volumes.
//
// One step: forces and integration (skipped while the gob's time scale is below 0.05, so a frozen cloth
// holds its shape), then always the constraint passes, the collisions, the normals and the bounds. The
// integration has its own fixed step of 1/30 second scaled by the gob's time scale: the frame time does not
// enter. The scene steps each cloth it draws once a frame; a gob that settles steps its cloth ten times.
#pragma once

#include <vector>

#include "base/vectormath.h"

class ClothPart;

// The whole step; nothing unless a scene is current (the wind is the current scene's).
void StepCloth(ClothPart& cloth, float frameTime);
void ApplyClothForces(ClothPart& cloth, std::vector<Vector>& forces);
void IntegrateCloth(ClothPart& cloth, const std::vector<Vector>& forces);
void SatisfyClothConstraints(ClothPart& cloth);
void CollideCloth(ClothPart& cloth);
void UpdateClothNormals(ClothPart& cloth);
void UpdateClothBounds(ClothPart& cloth);
// When the gob's time scale changes from `oldScale` to `newScale`: the implied velocities follow the new
// scale; from a scale near 0 the cloth stops.
void RescaleClothVelocity(ClothPart& cloth, float newScale, float oldScale);
// (p1 - p0) x (p2 - p0), not normalised: the cloth's face normal.
Vector& ClothTriangleNormal(Vector& out, const Vector& p1, const Vector& p2, const Vector& p0);
