// The object factory: the one place where game objects are constructed. The registry's pools
// (objects/objectstorage.h) call it for every slot when they are built; the rest of the factory - building
// pools, making dynamic objects from blueprints, saving the active area's objects and loading the player
// and the current area - is the registry's own (CObjectStorage, implemented in objectfactory.cpp).
#pragma once

#include <cstdint>

class CGameObject;

// A new object of the class of that object type, in its reset state, owned by the caller; null for a type
// without a class (every type but 2, 4, 5, 7, 8, 9, 11, 12, 13, 14 and 15).
CGameObject* CreateGameObjectOfType(uint32_t type);

// Makes the object of a type; tests install one that builds their own classes.
using GameObjectMaker = CGameObject* (*)(uint32_t type);
// Installs the maker CreateGameObjectOfType uses (null: the game's classes); returns the one it replaces.
GameObjectMaker SetGameObjectMaker(GameObjectMaker maker);
