// Whether two creatures stand in the same combat areas, the test targeting uses to keep fights apart.
#pragma once

class CCreature;

// True when both stand in at least one active combat area and neither stands in an active combat area that
// the other is not in; false when either is missing.
bool IsInSameCombatAreas(const CCreature* a, const CCreature* b);
