// A game from the sample data through a save and a load in a fresh application: a new campaign places the
// player and the area's objects, a save to a slot holds everything, and a failed save never costs the save
// before it.
#include "world/pathfinder.h"
#include "app/gameoptions.h"
#include "app/modelhold.h"
#include "app/input/playerinput.h"
#include "app/saveslots.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "world/hexgrid.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/sceneroom.h"
#include "platform/dsound/dsound.h"
#include "sound/qorsound.h"
#include "screens/panelareaminimap.h"
#include "world/area.h"
#include "world/artplaceable.h"

#include "sampleapp_fixture.h"
#include "support/writefaults.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Item rows of the sample item table.
constexpr uint16_t kVeskCoin = 0;
constexpr uint16_t kGreaterSpirit = 2;

class SaveGameEndToEnd : public vesktest::SampleAppTest
{
protected:
    CPlayerCreature* Player() const { return Campaign() ? Campaign()->GetPlayerCreature() : nullptr; }

    int32_t ItemCount(CGameObject* owner, uint16_t itemId) const
    {
        CGameObject_Inventory* inventory = owner ? owner->GetInventory() : nullptr;
        int32_t index = -1;
        if (!inventory || !inventory->FindItem(itemId, &index))
            return 0;
        return inventory->GetItemAt(index)->m_nCount;
    }

    CCreature* CreatureByTag(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }

    // The sample marsh's chest (the area has other placeables too).
    CGameObject* Chest() const { return GameObjectServices::FindObject(Campaign()->GetObjectIdByTag("pl_chest", 0, 0)); }

    // The only live object of a type in the active area, or null.
    CGameObject* OnlyObjectOfType(uint32_t type) const
    {
        uint32_t cursor = 0;
        CGameObject* first = Campaign()->GetFirstObjectOfType(type, cursor);
        return first && !Campaign()->GetNextObjectOfType(type, cursor) ? first : nullptr;
    }

    // Every file below the save folder, hidden ones included, by its path there.
    using FolderImage = std::map<std::string, std::string>;
    fs::path SaveFolder() const { return fs::path(m_install->Dir().Join("Save")); }
    FolderImage SaveFolderImage() const
    {
        FolderImage image;
        for (const auto& entry : fs::recursive_directory_iterator(SaveFolder()))
        {
            const std::string name = fs::relative(entry.path(), SaveFolder()).generic_string();
            image[name] = entry.is_directory() ? std::string("<folder>") : vesktest::ReadFile(entry.path().string());
        }
        return image;
    }
    // Puts the save folder back as it was, written without the write seam.
    void RestoreSaveFolder(const FolderImage& image) const
    {
        for (const auto& entry : fs::directory_iterator(SaveFolder()))
            fs::remove_all(entry.path());
        for (const auto& [name, bytes] : image)
        {
            if (bytes == "<folder>")
                fs::create_directories(SaveFolder() / name);
            else
                vesktest::WriteFile((SaveFolder() / name).string(), bytes);
        }
    }
    // The slots as the save screens list them: name and creation time, oldest first.
    static std::vector<std::string> SlotListing()
    {
        std::vector<CSaveSlotInfo> slots;
        ListSaveSlots(slots, true);
        std::vector<std::string> listed;
        for (const CSaveSlotInfo& slot : slots)
            listed.push_back(std::string(slot.m_sName.CStr()) + " @" + std::to_string(slot.m_nCreationTime));
        return listed;
    }

    // Changes a value of every kind the campaign file keeps, beyond what a new campaign starts with.
    void PlaySomething()
    {
        CCampaign* campaign = Campaign();
        CPlayerCreature* player = Player();
        player->SetPosition(Vector(7.0f, 8.0f, 0.0f), 0);
        player->SetOrientation(Vector(1.0f, 0.0f, 0.0f));
        // Into the existing stack of coins, and a new stack.
        player->GetInventory()->AddItem(kVeskCoin, 5, 1);
        player->GetInventory()->AddItem(kGreaterSpirit, 2, 1);
        CVarTable& vars = campaign->m_GlobalVariables;
        vars.SetInt(1, 0, -42);
        vars.SetFloat(1, 1, 2.5f);
        vars.SetString(1, 2, "ferry paid");
        vars.SetObject(1, 3, player->GetObjectId());
        vars.SetLocation(1, 4, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, campaign->m_nActiveAreaId);
        vars.SetGlobalFlag(5, true);
        CQorLocString speaker;
        speaker.m_sText = "Ferryman";
        CQorLocString text;
        text.m_sText = "Mind the reeds.";
        campaign->AddConversationHistory(speaker, text, CResRef("vo_ferry"));
        campaign->m_nChapter = 2;
        campaign->m_nHintNum = 4;
        campaign->m_nLastRing = 3;
        campaign->GetCamera()->SetPosition(Vector(1.0f, -5.0f, 4.0f));
        CArtPlaceable* chest = Chest()->AsPlaceable();
        chest->m_bLocked = 1;
        chest->m_nKeyItem = kGreaterSpirit;
        chest->m_nUniqueNumber = 12;
    }
};

TEST_F(SaveGameEndToEnd, NewCampaignPlacesThePlayerAndOneObjectOfEachType)
{
    StartNewGame();
    CCampaign* campaign = Campaign();
    ASSERT_NE(campaign, nullptr);
    ASSERT_NE(campaign->GetActiveArea(), nullptr) << "the new campaign entered its area";
    EXPECT_STREQ(campaign->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    EXPECT_NE(g_pScene, nullptr);
    EXPECT_EQ(campaign->GetAreaListCount(), 2) << "the marsh and the fen its transition leads to";
    EXPECT_EQ(campaign->GetAreaVisits("duskmarsh"), 1u);

    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->GetActiveBit());
    EXPECT_EQ(player->GetPosition(), Vector(1.0f, 1.0f, 1.5f))
        << "arrived at the waypoint wp_start, standing on the shore's walk mesh";
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
    EXPECT_NE(player->GetStaticCResObject(), nullptr) << "the player took its blueprint";
    EXPECT_EQ(ItemCount(player, kVeskCoin), 20);

    const struct
    {
        uint32_t type;
        const char* tag;
        bool hasBlueprint;
    } placed[] = {
        {kObjectTypeTrigger, "tr_ferry", true},
        {kObjectTypePlaceable, "pl_chest", true},         {kObjectTypeWaypoint, "wp_start", true},
        {kObjectTypeSoundObject, "snd_frogs", true},      {kObjectTypeCrowd, "cw_villagers", true},
        {kObjectTypeStore, "st_ferryman", true},          {kObjectTypeCameraWaypoint, "cam_ferry", false},
    };
    for (const auto& expected : placed)
    {
        SCOPED_TRACE(expected.tag);
        CGameObject* object = GameObjectServices::FindObject(campaign->GetObjectIdByTag(expected.tag, 0, 0));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetObjectType(), expected.type);
        EXPECT_STREQ(object->GetTag().CStr(), expected.tag);
        EXPECT_TRUE(object->GetActiveBit());
        EXPECT_EQ(object->GetStaticCResObject() != nullptr, expected.hasBlueprint);
        EXPECT_EQ(campaign->GetObjectIdByTag(expected.tag, 0, 0), object->GetObjectId());
    }
    EXPECT_EQ(ItemCount(OnlyObjectOfType(kObjectTypeStore), 1), 3);
    for (const char* tag : {"cr_heron", "cr_warden"})
    {
        SCOPED_TRACE(tag);
        CCreature* creature = CreatureByTag(tag);
        ASSERT_NE(creature, nullptr);
        EXPECT_TRUE(creature->GetActiveBit()) << "active and bound to its model";
        EXPECT_NE(creature->GetStaticCResObject(), nullptr);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text;
}

// The heron idles; the warden's saved queue walks it from the shore around the end of the marsh's wall of
// blocked cells to the waypoint in the reeds. A save half way and a load in a new application put it back
// where it was, still walking.
TEST_F(SaveGameEndToEnd, ANewGameGivesThePlayerTheCreatedCharacter)
{
    auto* request = new CAppRequestNewGame;
    request->m_nCharacter = 7;
    request->m_nCharacterFlag = 1;
    request->m_nLook0 = 2;
    request->m_nLook1 = 4;
    request->m_nLook2 = 6;
    request->m_nHealth = 140;
    request->m_nFocus = 120;
    request->m_nChi = 110;
    request->m_nStyle0 = 3;
    request->m_nStyle1 = 5;
    request->m_sName = "wren";
    CarryOut(request);
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_nCharacter, 7);
    EXPECT_EQ(player->m_nCharacterCopy, 7);
    EXPECT_EQ(player->m_nCharacterFlag, 1);
    EXPECT_EQ(player->m_aLooks[0] * 100 + player->m_aLooks[1] * 10 + player->m_aLooks[2], 246);
    EXPECT_EQ(player->GetHealthBase(), 140);
    EXPECT_EQ(player->GetHealth(), 140);
    EXPECT_EQ(player->GetFocusBase(), 120);
    EXPECT_EQ(player->GetChiBase(), 110);
    EXPECT_FLOAT_EQ(player->GetChi(), 110.0f);
    EXPECT_STREQ(player->GetFullName().CStr(), "wren") << "the typed name, not the blueprint's";
    // The chosen styles on keys 1 and 2, every other quick slot empty.
    EXPECT_EQ(player->m_aStyleMap[0], 3u);
    EXPECT_EQ(player->m_aStyleMap[1], 5u);
    for (int slot = 2; slot < CPlayerCreature::kStyleMapSlots; ++slot)
        EXPECT_EQ(player->m_aStyleMap[slot], CPlayerCreature::kEmptyStyleSlot) << slot;

    // A bare request (no character made) keeps the blueprint's health instead of starting a dead player.
    CarryOut(new CAppRequestNewGame);
    ASSERT_NE(Player(), nullptr);
    EXPECT_GT(Player()->GetHealthBase(), 0);
    EXPECT_GT(Player()->GetHealth(), 0);
}

TEST_F(SaveGameEndToEnd, TheWardenWalksAroundTheWallAndASaveAndLoadKeepItMidPath)
{
    StartNewGame();
    CCreature* heron = CreatureByTag("cr_heron");
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(heron, nullptr);
    ASSERT_NE(warden, nullptr);
    ASSERT_NE(heron->GetAnimBase(), nullptr);
    const CAnimChannels* heronBody = heron->GetAnimBase()->GetChannels(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(heronBody, nullptr);
    ASSERT_GT(heronBody->GetCount(), 0);
    EXPECT_STREQ(heronBody->Get(0)->m_sName.CStr(), "pause") << "the heron idles";

    ASSERT_EQ(warden->GetAI()->GetQueuedActionCount(), 1) << "the move its saved queue holds";
    // The standing clock gives no frame time: the walk takes a thirtieth of a second a frame.
    CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
    const Vector start = warden->GetPosition();
    const CGrid& grid = *Campaign()->GetPathFinder()->GetGrid();
    for (int frame = 0; frame < 90; ++frame)
    {
        m_loop->RunFrame();
        const Vector p = warden->GetPosition();
        ASSERT_NE(grid.GetCellByte(grid.GetCellAtPosition(p.x, p.y, false)), CGrid::kCostBlocked) << frame;
    }
    const Vector mid = warden->GetPosition();
    ASSERT_GT(Vector::Length(mid - start), 1.0f) << "the warden walked";
    const CAnimChannels* wardenBody = warden->GetAnimBase()->GetChannels(CANIMBASE_CREATURE_BODY);
    ASSERT_GT(wardenBody->GetCount(), 0);
    EXPECT_STREQ(wardenBody->Get(0)->m_sName.CStr(), "walk");
    // The bodies' gobs play what the channels play: the heron's idle, the warden's walk swinging its legs.
    float time = 0.0f;
    float length = 0.0f;
    Gob* heronGob = heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* wardenGob = warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(heronGob, nullptr);
    ASSERT_NE(wardenGob, nullptr);
    EXPECT_NE(heronGob->FindAnimationInstance("pause", &time, &length), nullptr);
    ASSERT_NE(wardenGob->FindAnimationInstance("walk", &time, &length), nullptr);
    EXPECT_FLOAT_EQ(length, 1.2f);
    Quaternion before;
    Quaternion after;
    wardenGob->UpdateAnimations(0.1f, true, true);
    ASSERT_TRUE(wardenGob->GetPartLocalTransform("leg_l", nullptr, &before));
    wardenGob->UpdateAnimations(0.3f, true, true);
    ASSERT_TRUE(wardenGob->GetPartLocalTransform("leg_l", nullptr, &after));
    EXPECT_LT(std::fabs(before.w * after.w + before.x * after.x + before.y * after.y + before.z * after.z), 0.999f)
        << "the left leg swung";
    Vector forward;
    Quaternion::Rotate(forward, wardenGob->GetOrientation(), Vector{0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(forward.x, warden->GetOrientation().x, 1e-3f) << "the model faces where the warden walks";
    EXPECT_NEAR(forward.y, warden->GetOrientation().y, 1e-3f);

    const Vector heronAt = heron->GetPosition();
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("midpath", 0), 1);
    Restart();
    LoadSlot("midpath");
    heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    EXPECT_NEAR(heron->GetPosition().x, heronAt.x, 1e-3f) << "the idle heron stays where it stood";
    EXPECT_NEAR(heron->GetPosition().y, heronAt.y, 1e-3f);
    ASSERT_NE(heron->GetAnimBase(), nullptr);
    EXPECT_NE(heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->FindAnimationInstance("pause", &time, &length),
              nullptr)
        << "and idles again";
    warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    EXPECT_NEAR(warden->GetPosition().x, mid.x, 1e-3f);
    EXPECT_NEAR(warden->GetPosition().y, mid.y, 1e-3f);
    EXPECT_NE(warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->FindAnimationInstance("walk", &time, &length),
              nullptr)
        << "the restored walk plays on the gob";
    bool arrived = false;
    for (int frame = 0; frame < 3000 && !arrived; ++frame)
    {
        m_loop->RunFrame();
        const Vector p = warden->GetPosition();
        arrived = std::fabs(p.x - 13.0f) < 0.3f && std::fabs(p.y - 2.0f) < 0.3f &&
                  warden->GetAI()->GetQueuedActionCount() == 0;
    }
    CCreature::s_fFrameTimeOverride = -1.0f;
    EXPECT_TRUE(arrived) << "ended at " << warden->GetPosition().x << ", " << warden->GetPosition().y;
}

TEST_F(SaveGameEndToEnd, TheSampleAreaHasWalkMeshesAndAPathGoesAroundItsBlockedCells)
{
    StartNewGame();
    CArea* area = Campaign()->GetActiveArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetRoomCount(), 5) << "the shore, the reeds, their walk-mesh rooms and the pool";
    EXPECT_EQ(area->IsArtFileLoaded(), 1);
    EXPECT_FLOAT_EQ(area->GetHeightAtPoint(Vector{15.0f, 2.0f, 0.0f}, 1, 0), 1.25f) << "the reeds";
    EXPECT_FLOAT_EQ(area->GetHeightAtPoint(Vector{40.0f, 2.0f, 0.0f}, 1, 0), CArea::kNoGroundHeight);
    // Every room stands in the world scene; the walk-mesh models stay loaded and are seen from every room.
    ASSERT_NE(g_pScene, nullptr);
    ASSERT_EQ(g_pScene->GetRoomCount(), area->GetRoomCount());
    for (int32_t i = 0; i < area->GetRoomCount(); ++i)
    {
        const CRoom* room = area->GetRoom(i);
        ASSERT_NE(room->GetSceneRoom(), nullptr);
        EXPECT_EQ(room->GetSceneRoom(), g_pScene->FindRoom(room->GetName().CStr()));
        EXPECT_EQ(room->GetSceneRoom()->kept, room->IsWalkMeshRoom()) << room->GetName().CStr();
        for (int32_t j = 0; j < area->GetRoomCount(); ++j)
        {
            if (area->GetRoom(j)->IsWalkMeshRoom())
            {
                EXPECT_GE(room->GetSceneRoom()->visibleRooms.Find(area->GetRoom(j)->GetSceneRoom()), 0)
                    << room->GetName().CStr() << " sees " << area->GetRoom(j)->GetName().CStr();
            }
        }
    }
    // Beside the walk meshes each room sees what the area's visibility file lists: the reeds see the pool, the
    // shore does not.
    SceneRoom* pool = g_pScene->FindRoom("dm_pool");
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(g_pScene->FindRoom("dm_reeds")->visibleRooms.Find(pool), 0);
    EXPECT_LT(g_pScene->FindRoom("dm_shore")->visibleRooms.Find(pool), 0);
    for (int frame = 0; frame < 3; ++frame)
        m_loop->RunFrame();
    ASSERT_NE(area->GetCurrentRoom(), nullptr);
    EXPECT_STRCASEEQ(area->GetCurrentRoom()->GetName().CStr(), "dm_shore") << "the player's room is tracked";
    EXPECT_EQ(g_pScene->GetCurrentRoom(), area->GetCurrentRoom()->GetSceneRoom()) << "and is the scene's";
    // The shore's environment: its ocean and wind, and the frame cleared to its fog colour.
    const SceneEnvironment* environment = GetSceneEnvironment(g_pScene);
    const Scene* scene = dynamic_cast<Scene*>(g_pScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->GetOceanState().enabled);
    EXPECT_FLOAT_EQ(scene->GetOceanState().height, 0.5f);
    EXPECT_NE(scene->GetOceanMaterial(), nullptr);
    EXPECT_FLOAT_EQ(environment->wind.direction.y, 0.3f);
    EXPECT_EQ(GetRendererClearColour(), 0xFF59606Bu);
    SetRendererClearColour(0xFF000000u);
    // The area map's fog of war spans the world-map table's extent; the marsh's sound environment is the
    // area's own until the player walks into the reeds.
    EXPECT_TRUE(area->HasFogOfWar());
    EXPECT_EQ(area->GetFogOfWarWidth(), 32);
    EXPECT_EQ(area->GetFogOfWarHeight(), 24);
    ASSERT_NE(area->GetAmbients(), nullptr);
    EXPECT_EQ(area->GetAmbients()->GetBaseCount(), 1u);
    EXPECT_EQ(g_pSound->GetListenerEnvironment(), 0);
    EXPECT_EQ(g_pSound->GetReverbPreset(), nullptr) << "the open marsh has no reverb";
    CPlayerCreature* walker = Player();
    const Vector before = walker->GetPosition();
    walker->GetPositional()->SetPosition(Vector{15.0f, 2.0f, 1.25f});
    m_loop->RunFrame();
    EXPECT_EQ(g_pSound->GetListenerEnvironment(), 1) << "the reeds";
    ASSERT_NE(g_pSound->GetReverbPreset(), nullptr);
    EXPECT_FLOAT_EQ(g_pSound->GetReverbPreset()->flDecayTime, 2.3f) << "the reeds' preset of the sample table";
    walker->GetPositional()->SetPosition(before);
    m_loop->RunFrame();
    SetRendererClearColour(0xFF000000u);

    CPathFinder* finder = Campaign()->GetPathFinder();
    ASSERT_NE(finder->GetGrid(), nullptr);
    const CGrid& grid = *finder->GetGrid();
    const uint32_t start = grid.GetCellAtPosition(1.0f, 1.0f, false);
    Vector goal{16.0f, 4.0f, 0.0f};
    const uint32_t goalCell = grid.GetCellAtPosition(goal.x, goal.y, false);
    // The warden walking its own path holds nodes of the pool too.
    const int32_t inUse = finder->GetPool().GetInUse();
    CPathRequest request;
    ASSERT_EQ(finder->StartSearch(start, goalCell, goal, kInvalidObjectId, request, -1, -1), 1);
    EXPECT_FLOAT_EQ(goal.z, 1.25f) << "the goal takes the ground height";
    ASSERT_EQ(finder->Search(request), CPathFinder::kFound);
    ASSERT_NE(request.m_Path.m_pHead, nullptr) << "the wall is in the way of a straight line";
    bool passedTheWallsEnd = false;
    for (CPathNode* node = request.m_Path.m_pHead; node != nullptr; node = node->m_pNext)
    {
        EXPECT_NE(grid.GetCellByte(node->m_nCell), CGrid::kCostBlocked);
        const uint32_t row = node->m_nCell / uint32_t(grid.GetColumns());
        passedTheWallsEnd = passedTheWallsEnd || row == 0 || row >= 14;
    }
    EXPECT_TRUE(passedTheWallsEnd);
    finder->ClearFootprints();
    finder->ResetRequest(request);
    EXPECT_EQ(finder->GetPool().GetInUse(), inUse);
}

TEST_F(SaveGameEndToEnd, ASlotSavedInOneApplicationLoadsInAnotherWithEveryFieldEqual)
{
    StartNewGame();
    ASSERT_NE(Player(), nullptr);
    PlaySomething();
    // Every activation queues each object's start event for the next frame, and this clock never moves:
    // drop them before each save so that both saves hold the same (empty) queue.
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("journey", 0), 1);
    ASSERT_TRUE(SaveSlotExists("journey"));
    const std::string savedCampaign = InProgressFile("save.sav");
    const std::string savedArea = InProgressFile("ar_duskmarsh.sav");
    ASSERT_FALSE(savedCampaign.empty());
    ASSERT_FALSE(savedArea.empty());
    const uint32_t seed = g_pQorBase->m_nRandomSeed;

    Restart();
    LoadSlot("journey");
    CCampaign* campaign = Campaign();
    ASSERT_NE(campaign, nullptr);
    ASSERT_NE(campaign->GetActiveArea(), nullptr) << "the load entered the saved area";
    EXPECT_STREQ(campaign->m_sMRUSaveName.CStr(), "journey");
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetPosition(), Vector(7.0f, 8.0f, 0.0f)) << "no waypoint moved a loaded player";
    EXPECT_EQ(ItemCount(player, kVeskCoin), 25) << "the merged stack";
    EXPECT_EQ(ItemCount(player, kGreaterSpirit), 2);
    CVarTable& vars = campaign->m_GlobalVariables;
    EXPECT_EQ(vars.GetInt(1, 0), -42);
    EXPECT_EQ(vars.GetFloat(1, 1), 2.5f);
    EXPECT_STREQ(vars.GetString(1, 2).CStr(), "ferry paid");
    EXPECT_EQ(vars.GetObject(1, 3), player->GetObjectId());
    EXPECT_EQ(vars.GetLocation(1, 4).m_fPositionZ, 3.0f);
    EXPECT_TRUE(vars.GetGlobalFlag(5));
    ASSERT_EQ(campaign->GetConversationHistoryCount(), 1);
    EXPECT_STREQ(campaign->GetConversationHistoryLine(0)->m_Text.m_sText.CStr(), "Mind the reeds.");
    EXPECT_EQ(campaign->m_nChapter, 2u);
    EXPECT_EQ(campaign->GetCamera()->GetPosition(), Vector(1.0f, -5.0f, 4.0f));
    EXPECT_EQ(g_pQorBase->m_nRandomSeed, seed);
    const CArtPlaceable* chest = Chest()->AsPlaceable();
    EXPECT_EQ(chest->m_bLocked, 1);
    EXPECT_EQ(chest->m_nKeyItem, kGreaterSpirit);
    EXPECT_EQ(chest->m_nUniqueNumber, 12);

    g_pAppBase->m_pAIMaster->Clear();
    // Entering the area counted one more visit; with those taken back, saving the loaded game again must
    // give the very files the slot holds.
    EXPECT_EQ(campaign->GetAreaVisits("duskmarsh"), 2u);
    campaign->SetAreaVisits("duskmarsh", 1);
    // So did the area's start script, in its global MARSH_VISITS (id 0).
    EXPECT_EQ(vars.GetInt(0, 0), 2);
    vars.SetInt(0, 0, 1);
    ASSERT_EQ(campaign->SaveGame("INPROGRESS", 4), 1);
    EXPECT_TRUE(InProgressFile("save.sav") == savedCampaign) << "the campaign file differs after a load";
    EXPECT_TRUE(InProgressFile("ar_duskmarsh.sav") == savedArea) << "the area file differs after a load";
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text;
}

// A save that replaces a slot, failed at each of its write steps in turn (an error, a short write, or the
// process stopping there without its clean-up), either fails and leaves every file of the previous save as
// it was, or (at a step after the new slot is in place) succeeds with the new slot whole; once the new slot
// is in place no later failure brings the old one back. After a stop the next run finds and loads the slot.
TEST_F(SaveGameEndToEnd, ASaveFailedAtAnyWriteStepKeepsThePreviousSaveWhole)
{
    StartNewGame();
    ASSERT_NE(Player(), nullptr);
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("journey", 0), 1);
    const FolderImage previous = SaveFolderImage();
    const std::string savedCampaign = InProgressFile("save.sav");
    const std::string savedArea = InProgressFile("ar_duskmarsh.sav");

    // One clean run of the replacing save counts its steps and gives the slot it makes.
    PlaySomething();
    vesktest::ScopedWriteSeam seam;
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("journey", 0, true), 1);
    const uint64_t steps = seam.Steps();
    const FolderImage replaced = SaveFolderImage();
    ASSERT_NE(replaced, previous);
    RestoreSaveFolder(previous);

    // The stop after which no slot of that name is left for the next run's own recovery to put back.
    uint64_t slotMovedAside = 0;
    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        bool newSlotInPlace = false;
        for (uint64_t step = 1; step <= steps; ++step)
        {
            const std::vector<std::string> listed = SlotListing();
            g_pAppBase->m_pAIMaster->Clear();
            seam.Arm(step, fault);
            const int result = Campaign()->SaveGame("journey", 0, true);
            const bool stopped = seam.Stopped();
            const std::string what = vesktest::ScopedWriteSeam::Describe(fault, step);
            seam.Reset();
            if (stopped && slotMovedAside == 0 && !fs::exists(SaveFolder() / "journey" / "save.sac"))
                slotMovedAside = step;
            // What the next listing, save or run does first: leftovers of an unfinished save go, and a slot
            // moved aside comes back.
            RecoverInterruptedSaves();
            const FolderImage now = SaveFolderImage();
            if (now == replaced)
            {
                EXPECT_TRUE(stopped || result == 1) << what << ": the new save is in place";
                newSlotInPlace = true;
                RestoreSaveFolder(previous);
                continue;
            }
            EXPECT_FALSE(newSlotInPlace) << what << ": a failure after the new slot was in place undid it";
            EXPECT_TRUE(now == previous) << what << ": the previous save is not as it was";
            EXPECT_TRUE(stopped || result == 0) << what << ": the failure was reported as success";
            EXPECT_EQ(SlotListing(), listed) << what;
            if (now != previous)
                RestoreSaveFolder(previous);
        }
        EXPECT_TRUE(newSlotInPlace) << vesktest::WriteFaultName(fault) << ": no step was after the new slot";
    }
    ASSERT_NE(slotMovedAside, 0u) << "no stop left the slot moved aside";

    // The process stops while the old slot is moved aside; a fresh game finds the slot and loads every field
    // of the previous save.
    const std::vector<std::string> listed = SlotListing();
    seam.Arm(slotMovedAside, PlatformWriteFault::Stop);
    Campaign()->SaveGame("journey", 0, true);
    seam.Reset();
    Restart();
    EXPECT_EQ(SlotListing(), listed);
    LoadSlot("journey");
    CCampaign* campaign = Campaign();
    ASSERT_NE(campaign, nullptr);
    ASSERT_NE(Player(), nullptr) << "the previous save loads";
    EXPECT_EQ(ItemCount(Player(), kVeskCoin), 20);
    // Entering the area counted one more visit, here and in the area's script global; with those taken
    // back the loaded game saves as the very files of the previous save.
    campaign->SetAreaVisits("duskmarsh", 1);
    campaign->m_GlobalVariables.SetInt(0, 0, 1);
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(campaign->SaveGame("INPROGRESS", 4), 1);
    EXPECT_TRUE(InProgressFile("save.sav") == savedCampaign) << "the campaign file differs after the load";
    EXPECT_TRUE(InProgressFile("ar_duskmarsh.sav") == savedArea) << "the area file differs after the load";
}

TEST_F(SaveGameEndToEnd, AQuickSaveFailingHalfWayLeavesThePreviousQuickSaveLoadable)
{
    StartNewGame();
    ASSERT_NE(Player(), nullptr);
    g_bQuickSaveRequested = 1;
    m_loop->RunFrame();
    EXPECT_EQ(g_bQuickSaveRequested, 0);
    ASSERT_TRUE(SaveSlotExists("Quick Save"));
    const std::string firstSave = InProgressFile("save.sav");

    // The next quick save dies part-way through writing its slot: its in-progress files are written, the
    // slot's new folder is made and its thumbnail's file opened, and the process stops in the first write.
    PlaySomething();
    vesktest::ScopedWriteSeam seam;
    ASSERT_EQ(Campaign()->SaveInProgress(0), 1);
    const uint64_t inProgressSteps = seam.Steps();
    seam.Arm(inProgressSteps + 3, PlatformWriteFault::Stop);
    g_bQuickSaveRequested = 1;
    m_loop->RunFrame();
    EXPECT_TRUE(seam.Stopped());
    seam.Reset();
    EXPECT_TRUE(SaveSlotExists("Quick Save")) << "the earlier quick save was not deleted first";

    Restart();
    LoadSlot("Quick Save");
    ASSERT_NE(Player(), nullptr) << "the earlier quick save still loads";
    EXPECT_EQ(Player()->GetPosition(), Vector(1.0f, 1.0f, 1.5f));
    EXPECT_EQ(ItemCount(Player(), kVeskCoin), 20);
    EXPECT_TRUE(InProgressFile("save.sav") == firstSave);
}

// A new game opens the minimap in the player's minimap mode, which travels with the save and comes back
// into the options and the minimap.
TEST_F(SaveGameEndToEnd, TheMinimapModeIsSavedWithTheGameAndLoadedIntoTheOptions)
{
    for (int32_t mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        const std::string slot = "mm" + std::to_string(mode);
        g_pAppBase->m_pOptions->m_nMiniMapMode = mode;
        StartNewGame();
        ASSERT_EQ(Campaign()->SaveGame(slot.c_str(), 0), 1);
        Restart();
        g_pAppBase->m_pOptions->m_nMiniMapMode = 0;
        LoadSlot(slot.c_str());
        ASSERT_NE(Campaign(), nullptr);
        EXPECT_EQ(g_pAppBase->m_pOptions->m_nMiniMapMode, mode);
        auto* minimap = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap);
        ASSERT_NE(minimap, nullptr);
        EXPECT_EQ(minimap->GetMapMode(), mode);
    }
}

// Effects on the focus-scaled clock and on the game clock come back from a load with the time they had
// left, both clocks where the save left them.
TEST_F(SaveGameEndToEnd, EffectsComeBackFromALoadWithTheTimeTheyHadLeftOnBothClocks)
{
    StartNewGame();
    CWorldTimer* focus = g_pAppBase->m_pFocusTimer;
    CWorldTimer* game = g_pAppBase->m_pGameTimer;
    focus->SetCalendar(2, 1000, false);
    game->SetCalendar(5, 1000, false);
    CGameObject_Effects* effects = Player()->GetEffects();
    for (int32_t scripted : {0, 1})
    {
        CGameEffect* effect = new CGameEffect(1);
        // A debug pulse line: kept on any creature without table data.
        effect->m_nType = 54;
        effect->SetDurationType(1);
        effect->m_fDuration = 100.0f;
        effect->m_bScripted = scripted;
        ASSERT_EQ(effects->ApplyEffect(effect, 0, 0), 1);
        effects->m_bNoReplacement = 1; // the second coexists with the first
    }
    effects->m_bNoReplacement = 0;
    focus->SetCalendar(2, 61000, false);
    game->SetCalendar(5, 61000, false);
    ASSERT_EQ(Campaign()->SaveGame("fx", 0), 1);

    Restart();
    LoadSlot("fx");
    ASSERT_NE(Player(), nullptr);
    const struct
    {
        CWorldTimer* clock;
        uint32_t day;
    } clocks[] = {{g_pAppBase->m_pFocusTimer, 2}, {g_pAppBase->m_pGameTimer, 5}};
    for (const auto& c : clocks)
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        c.clock->GetWorldTime(day, ms);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(ms, 61000u);
    }
    effects = Player()->GetEffects();
    ASSERT_EQ(effects->GetEffectCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        uint32_t day = 0;
        uint32_t ms = 0;
        effects->GetEffectAt(i)->GetExpiry(day, ms);
        EXPECT_EQ(day, clocks[i].day);
        EXPECT_EQ(ms, 101000u) << "40 s left";
    }
}

// Quick load checks the slot before posting its request; a damaged slot is refused and the game goes on
// with its in-progress folder untouched.
TEST_F(SaveGameEndToEnd, AQuickLoadOfADamagedSlotIsRefusedAndKeepsTheRunningGame)
{
    StartNewGame();
    ASSERT_NE(Player(), nullptr);
    ASSERT_EQ(Campaign()->SaveGame("qs", 0), 1);
    CPlayerInputHost host;
    EXPECT_TRUE(host.PrepareQuickLoadSlot("qs"));
    const std::string campaignFile = InProgressFile("save.sav");
    ASSERT_FALSE(campaignFile.empty());

    CQorString archive;
    g_pQorBase->GetAliasList()->ResolveFileName("SAVE:qs\\save.sac", 0xFFFF, archive);
    std::string path;
    ASSERT_TRUE(ResolvePlatformPath(archive.CStr(), path));
    fs::resize_file(path, 40);
    EXPECT_FALSE(host.PrepareQuickLoadSlot("qs"));
    EXPECT_EQ(InProgressFile("save.sav"), campaignFile);
}

// The images an area adds (its own, or the fallback named by its layout alone) are given back when it
// is left; the fallback's were never released before.
TEST_F(SaveGameEndToEnd, LeavingTheAreaGivesBackTheResourceImagesItAdded)
{
    for (const bool fallback : {false, true})
    {
        SCOPED_TRACE(fallback ? "fallback images" : "the area's own images");
        const fs::path data = m_install->Dir().Join("Data");
        if (fallback)
        {
            fs::rename(data / "ar_duskmarsh" / "duskmarsh.rim", data / "duskmarsh.rim");
            fs::rename(data / "ar_duskmarsh" / "duskmarsh-a.rim", data / "duskmarsh-a.rim");
        }
        const CQorString image = fallback ? "HD0:\\Data\\duskmarsh" : "HD0:\\Data\\ar_duskmarsh\\duskmarsh";
        const CQorString second = image + "-a";

        StartNewGame();
        ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
        EXPECT_EQ(g_pResMan->GetResourceImageState(image), RESMAN_IMAGE_READY);
        EXPECT_EQ(g_pResMan->GetResourceImageState(second), RESMAN_IMAGE_READY);
        EXPECT_NE(Chest()->GetStaticCResObject(), nullptr)
            << "blueprints come from the area's image";

        Campaign()->UnloadActiveArea();
        EXPECT_EQ(Campaign()->GetActiveArea(), nullptr);
        EXPECT_EQ(g_pScene, nullptr);
        // An image whose resources were still referenced goes in the frame's pending-removal pass.
        m_loop->RunFrame();
        EXPECT_EQ(g_pResMan->GetResourceImageState(image), RESMAN_IMAGE_NONE);
        EXPECT_EQ(g_pResMan->GetResourceImageState(second), RESMAN_IMAGE_NONE);
    }
}

// Visits count the activations of an area; they used to be set from the hints shown there.
TEST_F(SaveGameEndToEnd, EveryEntryIntoAnAreaCountsOneVisit)
{
    StartNewGame();
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    Campaign()->SetAreaHintsUsed("duskmarsh", 5);
    // Re-entering the area the way a transition does: from the in-progress folder as it stands.
    ASSERT_EQ(Campaign()->SaveGame("INPROGRESS", 4), 1);
    CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_EQ(Campaign()->GetAreaVisits("duskmarsh"), 2u);
    EXPECT_EQ(Campaign()->GetAreaHintsUsed("duskmarsh"), 5u);
}

// Loading a save of the area that is loaded keeps the area's models instead of reading them again, and the
// hold on them ends with the first frame after the load.
TEST_F(SaveGameEndToEnd, LoadingASaveOfTheLoadedAreaKeepsItsModels)
{
    StartNewGame();
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    // The player's body: reading its file again would put this value back.
    Model* body = FindModel("hero01");
    ASSERT_NE(body, nullptr);
    const int32_t fromFile = body->m_nReserved;
    body->m_nReserved = fromFile + 12345;
    ASSERT_EQ(Campaign()->SaveGame("INPROGRESS", 4), 1);
    CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    m_loop->RunFrame();
    EXPECT_EQ(HeldModelCount(), 0) << "the hold outlived the first frame after the load";
    body = FindModel("hero01");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_nReserved, fromFile + 12345) << "the body's model was read again";
    EXPECT_GT(body->m_nRefCount, 0);
}

// A transition saves the player into the in-progress folder and loads it there: what the player had queued
// or was about to say stays behind.
TEST_F(SaveGameEndToEnd, AnAreaTransitionLeavesThePlayersQueuedActionsAndDelayedConversationBehind)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    const float seconds = 100.0f;
    const int32_t armed = 1;
    ASSERT_EQ(
        player->AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &armed}}),
        1);
    ASSERT_EQ(
        player->AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &armed}}),
        1);
    player->AI_SetDelayedConversation(1);

    Campaign()->m_sPendingAreaTag = "duskmarsh";
    Campaign()->m_sPendingWaypointTag = "wp_start";
    Campaign()->m_bAreaTransitionRequested = 1;
    m_loop->RunFrame();
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_EQ(Campaign()->GetAreaVisits("duskmarsh"), 2u) << "the transition was carried out";
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetAI()->GetQueuedActionCount(), 0);
    EXPECT_EQ(player->AI_GetDelayedConversation(), 0);
}

} // namespace
