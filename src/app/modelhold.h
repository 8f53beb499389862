// Models kept loaded while a load request tears the game down and builds it again.
//
// Loading a save of the area that is already loaded frees every model of the area at the teardown and reads
// the same files again moments later. A hold keeps a use of each model in use before the teardown; once the
// new active area is known the hold is given up at once when it is another area (its files may hold other
// models of the same names); for the same area it lasts until the first frame after the load has drawn it
// (rooms take their models up when they are first drawn). Models nobody took up again are freed when the
// hold goes, as the teardown would have freed them.
#pragma once

class CResRef;

// Holds every listed model in use, for the area `area`. A hold already taken is given up first.
void HoldModelsForArea(const CResRef& area);

// Gives the hold up unless it was taken for `area`.
void KeepHeldModelsOnlyFor(const CResRef& area);

// Gives the hold up: each held model loses the use the hold gave it.
void ReleaseHeldModels();

// How many models the hold keeps (0 without one).
int HeldModelCount();
