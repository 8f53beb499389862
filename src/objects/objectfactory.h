// The object factory: the one place where game objects are constructed. The registry's pools
// (objects/objectstorage.h) call it for every slot when they are built; the rest of the factory - building
// pools, making dynamic objects from blueprints, saving the active area's objects and loading the player
// and the current area - is the registry's own (CObjectStorage, implemented in objectfactory.cpp).
//
// The registry names no object class: the application installs the maker of the game's classes when it
// starts (InstallGameObjectClasses), and a test may put a maker of its own in front of it.
#pragma once

#include <cstdint>

class CGameObject;

// Makes the object of a type: a new object of the class of that type in its reset state, owned by the
// caller, or null for a type without a class.
using GameObjectMaker = CGameObject* (*)(uint32_t type);

// A new object of that type from the maker in front (a test's), else from the installed game classes;
// null when neither makes one.
CGameObject* CreateGameObjectOfType(uint32_t type);

// Installs the maker CreateGameObjectOfType uses in front of the game's classes (null: the game's classes);
// returns the one it replaces.
GameObjectMaker SetGameObjectMaker(GameObjectMaker maker);
// Installs the maker of the game's own classes (the application's, at its construction).
void InstallGameObjectClasses(GameObjectMaker maker);
