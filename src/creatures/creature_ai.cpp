// The creature's side of the AI part: its own action handlers and the turning and animation calls that the
// action queue makes (head tracking: creatures/creature_headtrack.cpp).
//
// The movement actions live in creatures/creature_actions.cpp, the jumps in creatures/creature_jump.cpp and
// the facing actions in creatures/creature_orientation.cpp, the casts in creatures/creature_cast.cpp.
#include "creatures/creature.h"

#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"

#include <cmath>

using GameObjectServices::FindObject;

