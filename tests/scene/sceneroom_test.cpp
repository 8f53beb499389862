// Rooms: the layout and visibility files (including what bad data does to them), writing ".VIS" back,
// section naming, and loading and unloading rooms with their resource images.
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/testenv.h"

#include "scenefakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{

// Drives a scene whose files and images come from an in-memory host. The layout and visibility
// tests put text into the host's file table, load it by base name and check which rooms and links
// survive malformed entries. The loading test follows a room's state together with the host's use
// count for its image through preload, load, unload and the scene's destruction. Section naming is
// a plain function and is tested without the fixture.
class SceneRoomTest : public testing::Test
{
protected:
    // Turns a room list into names in list order, so one comparison catches a wrong order, a
    // duplicate and a missing room.
    std::vector<std::string> Names(const EngineArray<SceneRoom*>& rooms)
    {
        std::vector<std::string> names;
        for (const SceneRoom* room : rooms)
            names.emplace_back(room->GetName());
        return names;
    }

    // Declared before the scene so that it exists when the scene is created and is still there
    // when the scene, destroyed first, gives back its images.
    vesktest::MemoryHost m_host;
    std::unique_ptr<Scene> m_scene{CreateScene("rooms")};
};

TEST_F(SceneRoomTest, LayoutAddsOnlyTheCountedRoomsAndRefusesBadLines)
{
    // The first count of 2 takes room01 and the tab-indented room02, and leaves room03 beyond it.
    // None of the four lines under the second count adds a room, and track01 is a track, so the
    // total stays 2.
    m_host.files["area.lyt"] = "beginlayout\n"
                               "roomcount 2\n"
                               "  room01 0 0 0\n"
                               "\troom02 10.5 0 0\n"
                               "room03 20 0 0\n"
                               "RoomCount 4\n"
                               "room01 1 1 1\n"                    // twice: one entry
                               "averyveryverylongroomname 0 0 0\n" // longer than a resource name
                               "room04 not-a-number\n"             // no position
                               "..\\up 0 0 0\n"                    // leaves its folder
                               "trackcount 1\n"
                               "track01 0 0 0\n"
                               "donelayout\n";
    EXPECT_EQ(m_scene->LoadLayout("area"), 2);
    ASSERT_EQ(m_scene->GetRoomCount(), 2);
    EXPECT_STREQ(m_scene->GetRoom(1)->GetName(), "room02");
    EXPECT_FLOAT_EQ(m_scene->GetRoom(1)->position.x, 10.5f);
    // A layout line carries only a position, so the room gets no rotation.
    EXPECT_EQ(m_scene->GetRoom(1)->orientation, Quaternion::Identity);
    EXPECT_EQ(m_host.openCount, 0); // both files handed back

    // Room names are looked up without regard to case.
    EXPECT_EQ(m_scene->FindRoom("ROOM02"), m_scene->GetRoom(1));
    m_scene->SetCurrentRoomByIndex(1);
    EXPECT_EQ(m_scene->GetCurrentRoom(), m_scene->GetRoom(1));
    // A negative index clears the current room instead of keeping the last one.
    m_scene->SetCurrentRoomByIndex(-1);
    EXPECT_EQ(m_scene->GetCurrentRoom(), nullptr);

    EXPECT_EQ(m_scene->LoadLayout("missing"), 0);
}

TEST_F(SceneRoomTest, VisibilityListsHoldEachRoomOnceAndSurviveARoundTrip)
{
    for (const char* name : {"a", "b", "c"})
        m_scene->AddRoom(name, {}, Quaternion::Identity);
    // Of the four entries under a, "B" repeats b in another case and "nowhere" is no room, which
    // leaves a and b. The block of the unknown "ghost" is passed over without upsetting the header
    // "c 1" after it. Below "[adjacent]" the entries go to adjacentRooms, where the doubled c is
    // again held once.
    m_host.files["area.vis"] = "a 4\n"
                               "  a\n"
                               "  b\n"
                               "  B\n"
                               "  nowhere\n"
                               "ghost 1\n"
                               "  c\n"
                               "c 1\n"
                               "  a\n"
                               "[adjacent]\n"
                               "b 2\n"
                               "  c\n"
                               "  c\n";
    EXPECT_EQ(m_scene->LoadVisibility("area"), 1);
    SceneRoom* a = m_scene->FindRoom("a");
    SceneRoom* b = m_scene->FindRoom("b");
    SceneRoom* c = m_scene->FindRoom("c");
    EXPECT_EQ(Names(a->visibleRooms), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(c->visibleRooms), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(b->adjacentRooms), (std::vector<std::string>{"c"}));

    vesktest::ScopedTempDir dir;
    const std::string& folder = dir.Path();
    ASSERT_EQ(m_scene->SaveVisibility(folder.c_str(), "area"), 1);
    // Saving writes to a real folder while loading reads the host's memory, so the text is fetched
    // from disk here and handed to the host for the second load.
    std::ifstream in(dir.Join("area.VIS"));
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts are written from the lists, so a has 2 and not the 4 it was read with; b is written
    // with 0, and the adjacent rooms are left out.
    EXPECT_EQ(written, "a 2\n  a\n  b\nb 0\nc 1\n  a\n");

    // Read back, the visible lists are the same and the adjacent lists empty.
    m_host.files["area.vis"] = written;
    EXPECT_EQ(m_scene->LoadVisibility("area"), 1);
    EXPECT_EQ(Names(a->visibleRooms), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(c->visibleRooms), (std::vector<std::string>{"a"}));
    // Loading replaces earlier lists: b loses its adjacent room although the file read has no
    // adjacent section.
    EXPECT_EQ(b->adjacentRooms.count, 0);

    // A name that could leave the folder, or a path too long, is not written.
    EXPECT_EQ(m_scene->SaveVisibility(folder.c_str(), "../escape"), 0);
    EXPECT_EQ(m_scene->SaveVisibility(std::string(300, 'd').c_str(), "area"), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escape.VIS"));

    // A count far beyond the file stops at its end.
    m_host.files["big.vis"] = "c 1000000\n  b\n";
    EXPECT_EQ(m_scene->LoadVisibility("big"), 1);
    // Only the one line present is taken, and it replaces the a that c saw before.
    EXPECT_EQ(Names(c->visibleRooms), (std::vector<std::string>{"b"}));

    EXPECT_EQ(m_scene->LoadVisibility("missing"), 0);
    // Neither of the last two loads lists a, so nothing of its earlier list remains.
    EXPECT_EQ(a->visibleRooms.count, 0);
}

TEST(SceneRoomSectionTest, SectionNamesFollowTheModelName)
{
    struct Case
    {
        const char* part;
        char section;
    };
    // A section is the model name, then one letter a or b, then digits or nothing: "room01a2" is
    // in a, while "room01ab" has a second letter and is in none. Unlike FindRoom, the comparison
    // minds case, so "Room01a" does not match.
    const Case cases[] = {{"room01a", 'a'}, {"room01a2", 'a'}, {"room01b", 'b'}, {"room01ab", 0},
                          {"Room01a", 0},   {"room01", 0},     {"room01c", 0},   {"room01b17", 'b'}};
    int a = 0, b = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetRoomSection(c.part, "room01"), c.section) << c.part;
        // Each comparison adds 0 or 1, which counts the parts per section: room01a and room01a2
        // for a, room01b and room01b17 for b.
        a += GetRoomSection(c.part, "room01") == 'a';
        b += GetRoomSection(c.part, "room01") == 'b';
    }
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST_F(SceneRoomTest, RoomsTakeAndGiveBackOneImageUse)
{
    vesktest::CountingRoomModels models;
    SceneRoom* room = m_scene->AddRoom("r1", {}, Quaternion::Identity);
    SceneRoom* noImage = m_scene->AddRoom("r2_", {}, Quaternion::Identity);
    SceneRoom* broken = m_scene->AddRoom("r3", {}, Quaternion::Identity);

    m_scene->PreloadRoom(room);
    EXPECT_EQ(room->state, kRoomPending);
    // Loading a pending room completes it; preload and load together hold one use of the image,
    // not two.
    EXPECT_EQ(m_scene->LoadRoom(room), room);
    EXPECT_EQ(room->state, kRoomLoaded);
    EXPECT_EQ(m_host.imageUses["r1-a"], 1);
    m_scene->UnloadRoom(room);
    EXPECT_EQ(room->state, kRoomNotLoaded);
    EXPECT_EQ(m_host.imageUses["r1-a"], 0);

    // A room named with a trailing '_' has no image and is never preloaded.
    m_scene->PreloadRoom(noImage);
    EXPECT_EQ(noImage->state, kRoomNotLoaded);
    EXPECT_EQ(m_scene->LoadRoom(noImage), noImage);
    // Asked with count, since operator[] would itself insert the key; no entry means the host was
    // never asked for this image.
    EXPECT_EQ(m_host.imageUses.count("r2_-a"), 0u);

    // A model that fails to load gives its image back, however often it is tried.
    vesktest::CountingRoomModels::failing = "r3";
    // Two tries show that a failure leaves no use behind to add up, and that the room returns to a
    // state from which it can be tried again.
    EXPECT_EQ(m_scene->LoadRoom(broken), nullptr);
    EXPECT_EQ(m_scene->LoadRoom(broken), nullptr);
    EXPECT_EQ(m_host.imageUses["r3-a"], 0);
    EXPECT_EQ(broken->state, kRoomNotLoaded);

    // A kept room stays until the scene goes.
    m_scene->LoadRoom(room);
    // The flag turns UnloadRoom into a no-op for this room, but destroying the scene still
    // releases it and its image.
    room->kept = true;
    m_scene->UnloadRoom(room);
    EXPECT_EQ(room->state, kRoomLoaded);
    m_scene.reset();
    EXPECT_EQ(m_host.imageUses["r1-a"], 0);
    // One unload came from the first UnloadRoom and one from the scene's destruction; the call on
    // the kept room added none.
    EXPECT_EQ(vesktest::CountingRoomModels::unloads["r1"], 2);

    // With the loading switch off nothing loads.
    m_scene.reset(CreateScene("rooms"));
    // The earlier rooms went with the old scene and their pointers must not be used again, so this
    // part adds its own.
    SceneRoom* off = m_scene->AddRoom("r4", {}, Quaternion::Identity);
    // This flag is the loading switch: with it off, neither preloading nor loading moves the room
    // out of its initial state.
    m_scene->SetVisibilityFlag(false);
    m_scene->PreloadRoom(off);
    m_scene->LoadRoom(off);
    EXPECT_EQ(off->state, kRoomNotLoaded);
}

} // namespace
