// Cloth simulation: the vertices of a cloth part are free particles tied by distance constraints, pinned to
// other parts of the gob, blown by the scene's wind along their normals, pulled by gravity and pushed out of
// the cloth's collision volumes.
//
// One step: forces and integration (skipped while the gob's time scale is below 0.05, so a frozen cloth
// holds its shape), then always the constraint passes, the collisions, the normals and the bounds. The
// integration has its own fixed step of 1/30 second scaled by the gob's time scale: the frame time does not
// enter. The scene steps each cloth it draws once a frame; a gob that settles steps its cloth ten times.
#pragma once

// The simulation is a part of the cloth part: ClothPart::Step and its stages.
#include "models/partclasses.h"
