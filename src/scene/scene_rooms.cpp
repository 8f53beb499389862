// The scene's rooms: the layout and visibility files, and loading and unloading a room.
#include "scene/scene.h"

#include "base/enginearray.h"
#include "base/qordebug.h"
#include "models/enginefile.h"
#include "platform/crt/crt.h"
#include "render/textureregistry.h"
#include "scene/grass.h"
#include "scene/hostcallbacks.h"
#include "scene/performancesettings.h"
#include "scene/lightmanager.h"
#include "scene/renderlist.h"
#include "scene/scenegob.h"
#include "scene/sceneroom.h"


#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
RoomModelHooks g_roomModelHooks;

// Layout and visibility lines are read into buffers far longer than any valid name, so that a name too
// long for a room is seen whole and refused instead of being cut into another room's name.
constexpr int kWordBuffer = 256;
#define VESK_WORD_SCAN "%255s"

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// A room name from data: short enough for a resource name, and nothing that could leave its folder.
bool IsUsableRoomName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length > size_t(kMaxRoomNameLength))
        return false;
    return std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

bool StartsWithWord(const char* line, const char* keyword)
{
    const size_t length = std::strlen(keyword);
    return crt::strnicmp(line, keyword, length) == 0 &&
           (line[length] == '\0' || line[length] == ' ' || line[length] == '\t' || line[length] == '\r' ||
            line[length] == '\n');
}

bool EndsWithUnderscore(const char* name)
{
    const size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '_';
}

void NotifyRoom(SceneRoom* room)
{
    if (room->loadCallback)
        room->loadCallback(room);
}

// "<room>-a": the room's resource image.
void ImageName(const SceneRoom* room, char (&out)[kMaxRoomNameLength + 3])
{
    std::snprintf(out, sizeof(out), "%s-a", room->GetName());
}
} // namespace

void SetRoomModelHooks(const RoomModelHooks& hooks)
{
    g_roomModelHooks = hooks;
}

int Scene::GetRoomCount() const
{
    return m_aRooms.count;
}

SceneRoom* Scene::AddRoom(const char* name, const Vector& position, const Quaternion& orientation)
{
    auto* room = new (std::nothrow) SceneRoom(name, position, orientation);
    if (room && !m_aRooms.Append(room))
    {
        delete room;
        return nullptr;
    }
    return room;
}

SceneRoom* Scene::FindRoom(const char* name) const
{
    if (!name)
        return nullptr;
    for (SceneRoom* room : m_aRooms)
        if (crt::stricmp(room->GetName(), name) == 0)
            return room;
    return nullptr;
}

SceneRoom* Scene::GetRoom(int index) const
{
    return index >= 0 && index < m_aRooms.count ? m_aRooms[index] : nullptr;
}

void Scene::SetCurrentRoomByIndex(int index)
{
    m_pCurrentRoom = GetRoom(index);
}

bool Scene::IsRoomCullingOff() const
{
    return !m_pRenderList->IsRoomCullingOn();
}

bool Scene::EnableRoomCulling()
{
    m_pRenderList->SetRoomCulling(true);
    return m_pCurrentRoom != nullptr;
}

void Scene::DisableRoomCulling()
{
    m_pRenderList->SetRoomCulling(false);
}

int Scene::LoadLayout(const char* name)
{
    EngineFile* file = EngineFileOpen(name, "lyt", nullptr);
    if (!file)
        return 0;
    int roomsExpected = 0;
    int tracksExpected = 0;
    while (const char* raw = EngineFileReadLineOf(file))
    {
        const char* line = SkipBlanks(raw);
        char word[kWordBuffer];
        Vector position;
        // A line that does not parse is skipped, never taken with the previous line's values.
        const bool parsed =
            std::sscanf(line, VESK_WORD_SCAN " %f%f%f", word, &position.x, &position.y, &position.z) == 4;
        const bool asRoom = roomsExpected > 0;
        const bool asTrack = tracksExpected > 0;
        if (asRoom)
        {
            --roomsExpected;
            if (!parsed || !IsUsableRoomName(word))
                QOR_WARNING_F("LoadLayout(): room line of '%s' refused", name);
            else if (FindRoom(word))
                QOR_WARNING_F("LoadLayout(): room '%s' listed twice in '%s'", word, name);
            else
                AddRoom(word, position, Quaternion::Identity);
        }
        else if (StartsWithWord(line, "roomcount"))
        {
            ParseBoolOrInt(line + 9, &roomsExpected);
        }
        if (asTrack)
        {
            --tracksExpected;
            if (parsed && IsUsableRoomName(word) && g_roomModelHooks.createTrack)
                if (ISceneGob* track = g_roomModelHooks.createTrack(*this, word, position))
                    m_aTrackGobs.Append(track);
        }
        else if (StartsWithWord(line, "trackcount"))
        {
            ParseBoolOrInt(line + 10, &tracksExpected);
        }
    }
    EngineFileClose(file, 0);
    LoadVisibility(name);
    return GetRoomCount();
}

int Scene::LoadVisibility(const char* name)
{
    for (SceneRoom* room : m_aRooms)
    {
        room->visibleRooms.Clear();
        room->adjacentRooms.Clear();
    }
    EngineFile* file = EngineFileOpen(name, "vis", nullptr);
    if (!file)
        return 0;
    bool adjacent = false;
    while (const char* line = EngineFileReadLineOf(file))
    {
        char word[kWordBuffer] = {};
        int count = 0;
        std::sscanf(line, VESK_WORD_SCAN "%d", word, &count);
        if (crt::stricmp(word, "[adjacent]") == 0)
        {
            adjacent = true;
            continue;
        }
        SceneRoom* room = FindRoom(word);
        if (!room)
            continue;
        // The counted lines are read while the file has them; a count cannot run past its end.
        for (int i = 0; i < count; ++i)
        {
            const char* entry = EngineFileReadLineOf(file);
            if (!entry)
                break;
            char seenName[kWordBuffer] = {};
            std::sscanf(entry, VESK_WORD_SCAN, seenName);
            if (SceneRoom* seen = FindRoom(seenName))
                (adjacent ? room->adjacentRooms : room->visibleRooms).AppendUnique(seen);
        }
    }
    EngineFileClose(file, 0);
    return 1;
}

int Scene::SaveVisibility(const char* folder, const char* name)
{
    // The file is written outside the resource system, so its name must stay inside the folder.
    if (!name || !*name || std::strpbrk(name, "/\\:") || std::strstr(name, ".."))
    {
        QOR_WARNING_F("SaveVisibility(): refused name '%s'", name ? name : "");
        return 0;
    }
    char path[256];
    const int length = std::snprintf(path, sizeof(path), "%s/%s.VIS", folder && *folder ? folder : ".", name);
    if (length < 0 || length >= int(sizeof(path)))
        return 0;
    FILE* out = std::fopen(path, "w");
    if (!out)
        return 0;
    for (const SceneRoom* room : m_aRooms)
    {
        std::fprintf(out, "%s %d\n", room->GetName(), room->visibleRooms.count);
        for (const SceneRoom* seen : room->visibleRooms)
            std::fprintf(out, "  %s\n", seen->GetName());
    }
    const bool written = std::fclose(out) == 0;
    return written ? 1 : 0;
}

void Scene::PlantGrass(ISceneMesh* grassMesh, const Vector& boundsMin, GrassBins& bins)
{
    const int faceCount = grassMesh ? grassMesh->GetGroundFaceCount() : 0;
    if (faceCount <= 0)
        return;
    // A mesh flat along x or y still has one column or row to plant into.
    if (bins.columns <= 0 || bins.rows <= 0)
        bins.Reset(bins.columns > 0 ? bins.columns : 1, bins.rows > 0 ? bins.rows : 1);
    const double binSize = double(g_EnginePerformance.grassBinSize);
    auto clamp = [](double cell, int32_t count)
    {
        if (!(cell >= 0.0)) // below 0, or not a number
            return 0;
        return cell >= double(count) ? count - 1 : int32_t(cell);
    };
    for (int i = 0; i < faceCount; ++i)
    {
        GrassFaceRef face;
        Vector world[3];
        if (!grassMesh->GetGroundFace(i, face, world) || !HasGrass(face.surfaceMaterial))
            continue;
        const int32_t column = clamp(std::floor(double(world[0].x - boundsMin.x) / binSize), bins.columns);
        const int32_t row = clamp(std::floor(double(world[0].y - boundsMin.y) / binSize), bins.rows);
        EngineArray<GrassObject*>& cell = bins.Cell(column, row);
        GrassObject* object = nullptr;
        for (GrassObject* candidate : cell)
            if (candidate->GetType() == face.surfaceMaterial)
            {
                object = candidate;
                break;
            }
        if (!object)
        {
            object = new (std::nothrow) GrassObject(grassMesh, grassMesh->IsLightmapped());
            if (!object || !cell.Append(object))
            {
                delete object;
                continue;
            }
        }
        object->AddFace(face, world[0], world[1], world[2]);
    }
}

void Scene::PreloadRoom(SceneRoom* room)
{
    if (!room || room->state != kRoomNotLoaded || !m_bVisibilityFlag)
        return;
    if (crt::stricmp(room->GetName(), "NULL") == 0 || EndsWithUnderscore(room->GetName()))
        return;
    const HostCallbacks& host = GetHostCallbacks();
    char image[kMaxRoomNameLength + 3];
    ImageName(room, image);
    if (!host.addResourceImage || host.addResourceImage(image, 1) == 0)
        return;
    room->imageHeld = true;
    room->state = kRoomPending;
    NotifyRoom(room);
}

SceneRoom* Scene::LoadRoom(SceneRoom* room)
{
    if (!room)
        return nullptr;
    if (room->state == kRoomLoaded || !m_bVisibilityFlag)
        return room;
    const HostCallbacks& host = GetHostCallbacks();
    char image[kMaxRoomNameLength + 3];
    ImageName(room, image);
    // Rooms of these two families have no resource image of their own.
    const bool skipsImage =
        crt::strnicmp(room->GetName(), "aeg", 3) == 0 || crt::strnicmp(room->GetName(), "aui", 3) == 0;
    // A pending room already holds its image from the preload: one use per room, given back once.
    bool imageAdded = false;
    if (!EndsWithUnderscore(room->GetName()) && !skipsImage && !room->imageHeld && host.addResourceImage)
        imageAdded = room->imageHeld = host.addResourceImage(image, 0) != 0;
    // Textures the room's model brings are made while it loads, not a frame later.
    const bool deferred = GetDeferNewTextures();
    SetDeferNewTextures(false);
    if (!g_roomModelHooks.load || !g_roomModelHooks.load(*this, *room))
    {
        SetDeferNewTextures(deferred);
        // The image added for a model that never came is given back, or every retry would add a use.
        if (imageAdded && host.releaseResourceImage)
            host.releaseResourceImage(image);
        room->imageHeld = room->imageHeld && !imageAdded;
        return nullptr;
    }
    // Textures it shares with what was loaded before may still wait for the frame's batch.
    for (ISceneMesh* mesh : room->content.meshes)
        mesh->CreateDeferredTextures();
    SetDeferNewTextures(deferred);
    room->state = kRoomLoaded;
    NotifyRoom(room);
    return room;
}

void Scene::UnloadRoom(SceneRoom* room)
{
    if (!room || room->state == kRoomNotLoaded || room->kept)
        return;
    const bool wasLoaded = room->state == kRoomLoaded;
    room->state = kRoomNotLoaded;
    NotifyRoom(room);
    for (SceneLight* light : room->content.lights)
        m_pLightManager->RemoveLight(light);
    bool modelStillUsed = false;
    if (wasLoaded && g_roomModelHooks.unload)
        modelStillUsed = g_roomModelHooks.unload(*this, *room);
    for (GrassObject* grass : room->content.grass)
        delete grass;
    room->content.grass.Clear();
    room->content.meshes.Clear();
    room->content.lights.Clear();
    room->content.emitters.Clear();
    room->content.cloth.Clear();
    if (modelStillUsed)
        return;
    const HostCallbacks& host = GetHostCallbacks();
    char image[kMaxRoomNameLength + 3];
    ImageName(room, image);
    if (room->imageHeld && host.releaseResourceImage)
        host.releaseResourceImage(image);
    room->imageHeld = false;
}
