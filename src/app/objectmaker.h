// The game's object classes by object type: the maker the application installs in the object factory
// (objects/objectfactory.h) when it is constructed.
#pragma once

#include <cstdint>

class CGameObject;

// A new object of the class of that object type, in its reset state, owned by the caller; null for a type
// without a class (every type but 2, 4, 5, 7, 8, 9, 11, 12, 13, 14 and 15).
CGameObject* MakeGameObjectOfType(uint32_t type);
