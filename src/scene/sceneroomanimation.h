// Playing a named animation on a room model: every gob of the room's sections plays it.
//
// Gobs play animations through a hook that the model library installs once its gobs animate; until then
// (or without it) no gob plays, and a room with section gobs answers false.
#pragma once

#include <cstdint>

class ISceneGob;
class SceneRoom;

using GobPlayAnimationHook = bool (*)(ISceneGob* gob, const char* name, float speed, uint32_t flags, float start,
                                      float length);

// Installs the hook (null removes it).
void SetGobPlayAnimationHook(GobPlayAnimationHook hook);

// Plays the animation on every section A gob, then every section B gob, with the same arguments; true only
// when every gob played it (every gob is asked even after one fails). A room without section gobs gives true.
bool PlaySceneRoomAnimation(SceneRoom& room, const char* name, float speed, uint32_t flags, float start,
                            float length);
