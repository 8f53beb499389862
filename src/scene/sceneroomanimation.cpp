/*
 * Forwards a room's animation request to its section gobs through one shared hook, which has to be
 * installed beforehand for a gob to play.
 */
#include "scene/sceneroomanimation.h"

#include "scene/sceneroom.h"

namespace
{
GobPlayAnimationHook g_pPlayHook = nullptr;
} // namespace

void SetGobPlayAnimationHook(GobPlayAnimationHook hook)
{
    g_pPlayHook = hook;
}

bool PlaySceneRoomAnimation(SceneRoom& room, const char* name, float speed, uint32_t flags, float start,
                            float length)
{
    bool all = true;
    for (const EngineArray<ISceneGob*>* section : {&room.m_aSectionAGobs, &room.m_aSectionBGobs})
    {
        for (int32_t i = 0; i < section->count; ++i)
        {
            const bool played = g_pPlayHook != nullptr && g_pPlayHook((*section)[i], name, speed, flags, start, length);
            // The hook has already run by this point, so an earlier failure cannot short-circuit
            // it.
            all = all && played;
        }
    }
    return all;
}
