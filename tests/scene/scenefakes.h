// Stand-ins for the scene tests: gobs and room meshes with settable answers, and host callbacks that serve
// files from memory and count resource-image uses.
#pragma once

#include "scene/hostcallbacks.h"
#include "scene/scene.h"
#include "scene/scenegob.h"
#include "scene/sceneroom.h"

#include <cstring>
#include <map>
#include <string>

namespace vesktest
{

// Stands in for the engine's side of a scene test: gobs and meshes answer scene queries from
// public fields that a test sets, and count their updates and draws for it to read back. The two
// host types work by lifetime instead: constructing one installs its hooks, the code under test
// then calls into its maps and counters, and destroying it installs default-constructed hooks, not
// whichever were there before. They therefore don't nest, and must outlive the code that calls
// through them.
class FakeGob : public ISceneGob
{
public:
    explicit FakeGob(std::string name = "gob", bool model = true) : name(std::move(name)), model(model) {}

    const char* GetName() const override { return name.c_str(); }
    bool HasModel() const override { return model; }
    uint16_t GetModelFlags() const override { return modelFlags; }
    float GetModelAlpha() const override { return alpha; }
    bool IsCamera() const override { return false; }
    uint32_t GetFlags() const override { return flags; }
    // Adds bits to those already set, so passing 0 changes nothing; bits go away only through
    // ClearFlags or a direct write to the field.
    void SetFlags(uint32_t bits) override { flags |= bits; }
    void ClearFlags(uint32_t bits) override { flags &= ~bits; }
    float GetAlphaProduct() const override { return alpha; }
    const Vector& GetPosition() const override { return position; }
    const Quaternion& GetOrientation() const override { return Quaternion::Identity; }
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = {-0.5f, -0.5f, -0.5f};
        outMax = {0.5f, 0.5f, 0.5f};
    }
    // Shifts the unit cube by the position, without rotation: at {5, 0, 0} the x range is 4.5 to
    // 5.5.
    void GetWorldBounds(Vector& outMin, Vector& outMax) override
    {
        GetLocalBounds(outMin, outMax);
        outMin += position;
        outMax += position;
    }
    void SetTimeScale(float scale, bool) override { timeScale = scale; }
    float GetTimeScale() const override { return timeScale; }
    void Update(float) override { ++updates; }
    void Draw() override { ++draws; }

    std::string name;
    bool model = true;
    uint16_t modelFlags = 0;
    float alpha = 1.0f;
    uint32_t flags = 0;
    Vector position;
    float timeScale = 1.0f;
    int updates = 0;
    int draws = 0;
};

class FakeMesh : public ISceneMesh
{
public:
    FakeMesh(const Vector& boundsMin, const Vector& boundsMax, int texture = 0)
        : boundsMin(boundsMin), boundsMax(boundsMax), texture(texture)
    {
    }
    void GetBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = boundsMin;
        outMax = boundsMax;
    }
    bool IsBackgroundGeometry() const override { return background; }
    int GetTextureIndex() const override { return texture; }
    void Draw() override { ++draws; }

    Vector boundsMin, boundsMax;
    int texture = 0;
    bool background = false;
    int draws = 0;
};

// Host callbacks over files kept in memory ("name.ext", lower case) and a resource-image table. Installed
// for the lifetime of the object.
class MemoryHost
{
public:
    MemoryHost()
    {
        HostCallbacks host;
        // The callbacks capture this object's address, which is why copying is deleted and the
        // destructor has to replace them.
        host.openResource = [this](const char* name, const char* extension, int32_t* size,
                                   uint16_t* type) -> const uint8_t*
        {
            auto found = files.find(Key(name, extension));
            // A miss leaves size, type and the open count untouched; an empty file still gives a
            // non-null pointer with size 0.
            if (found == files.end())
                return nullptr;
            *size = int32_t(found->second.size());
            *type = 0;
            ++openCount;
            // Points into the stored string itself, so the entry must not be changed or erased
            // while the resource is open.
            return reinterpret_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [this](const uint8_t*, int32_t, uint16_t) { --openCount; };
        host.addResourceImage = [this](const char* name, int) -> int
        {
            if (refuseImages)
                return 0;
            // Names are counted exactly as passed, without the lower-casing that Key does.
            ++imageUses[name];
            return 1;
        };
        // Nothing stops at zero: a release without a matching add leaves -1 for the test to see.
        host.releaseResourceImage = [this](const char* name) { --imageUses[name]; };
        host.getResourceImageState = [this](const char* name) -> int { return imageStates[name]; };
        InstallHostCallbacks(host);
    }
    ~MemoryHost() { InstallHostCallbacks(HostCallbacks{}); }
    MemoryHost(const MemoryHost&) = delete;
    MemoryHost& operator=(const MemoryHost&) = delete;

    // Only lookups are folded, Key("Hall", "DAT") giving "hall.dat", so an entry stored with
    // capitals is never found.
    static std::string Key(const char* name, const char* extension)
    {
        std::string key = std::string(name) + "." + extension;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    std::map<std::string, std::string> files;
    std::map<std::string, int> imageUses;
    std::map<std::string, int> imageStates;
    bool refuseImages = false;
    // Opens minus closes, back at 0 once each successful open has been closed.
    int openCount = 0;
};

// Room model hooks that load every room (counting loads and unloads) unless its name is in `failing`.
struct CountingRoomModels
{
    static inline std::map<std::string, int> loads;
    static inline std::map<std::string, int> unloads;
    // Holds one whole room name, compared with case; set it after construction, which clears it.
    static inline std::string failing;

    CountingRoomModels()
    {
        loads.clear();
        unloads.clear();
        failing.clear();
        RoomModelHooks hooks;
        hooks.load = [](Scene&, SceneRoom& room)
        {
            // A refused load is not counted.
            if (failing == room.GetName())
                return false;
            ++loads[room.GetName()];
            return true;
        };
        hooks.unload = [](Scene&, SceneRoom& room)
        {
            ++unloads[room.GetName()];
            return false;
        };
        SetRoomModelHooks(hooks);
    }
    ~CountingRoomModels() { SetRoomModelHooks(RoomModelHooks{}); }
};

} // namespace vesktest
