/*
 * Keeps a room's name, bounds and gobs, and answers lookups on them. The two section lists act as
 * one indexed list, and the constructor's name is cut to fit its buffer.
 */
#include "scene/sceneroom.h"

#include "scene/scenegob.h"

#include <cctype>
#include <cstdio>
#include <cstring>

SceneRoom::SceneRoom(const char* name, const Vector& position, const Quaternion& orientation)
    : position(position), orientation(orientation)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
}

SceneRoom::~SceneRoom()
{
    // The room owns these gobs, so a gob may stand in only one of the three lists or it would be
    // deleted twice.
    for (EngineArray<ISceneGob*>* gobs : {&m_aSectionAGobs, &m_aSectionBGobs, &m_aReferenceGobs})
    {
        for (ISceneGob* gob : *gobs)
            delete gob;
        gobs->Clear();
    }
}

ISceneGob* SceneRoom::GetGob(int index) const
{
    if (index < 0 || index >= GetGobCount())
        return nullptr;
    // With three A gobs, index 4 is B's entry 1.
    return index < m_aSectionAGobs.count ? m_aSectionAGobs[index]
                                         : m_aSectionBGobs[index - m_aSectionAGobs.count];
}

bool SceneRoom::HasSectionGob(const ISceneGob* gob) const
{
    auto* key = const_cast<ISceneGob*>(gob);
    return m_aSectionAGobs.Find(key) >= 0 || m_aSectionBGobs.Find(key) >= 0;
}

bool SceneRoom::HasEmptyBounds() const
{
    // The initial inverted bounds count as empty, and height is ignored.
    return !(boundsMin.x < boundsMax.x && boundsMin.y < boundsMax.y);
}

bool SceneRoom::ContainsPoint(float x, float y) const
{
    return x >= boundsMin.x && x <= boundsMax.x && y >= boundsMin.y && y <= boundsMax.y;
}

char GetRoomSection(const char* partName, const char* modelName)
{
    if (!partName || !modelName)
        return 0;
    const size_t length = std::strlen(modelName);
    if (std::strncmp(partName, modelName, length) != 0)
        return 0;
    // The matched prefix guarantees this index is at worst the terminator. For model "hall",
    // "halla2" gives 'a' and "hallab" gives 0.
    const char letter = partName[length];
    if (letter != 'a' && letter != 'b')
        return 0;
    const char next = partName[length + 1];
    return next == '\0' || std::isdigit(static_cast<unsigned char>(next)) ? letter : 0;
}
