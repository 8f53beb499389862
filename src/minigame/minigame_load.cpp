// The mission's data file ("FlyerMinigame", a "MIN " GFF), its room layout and their resource images.
#include "minigame/minigame.h"

#include "base/layout.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/resgff.h"
#include "minigame/minigamehost.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "scene/animinstance.h"
#include "scene/scene.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "world/areaartfile.h"
#include "world/collisionmesh.h"
#include "world/room.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The layouts whose images a mission lets go of.
constexpr int32_t kMGLayoutImageCount = 16;
// The art text of a layout.
constexpr uint16_t kMGResTypeArt = 3023;
// Timeline texts exist for difficulties 0 to 2.
constexpr uint32_t kMGMaxTimeLineDifficulty = 2;

// A name that may become part of a resource image path: 1 to 16 letters, digits, "_" or "-".
bool IsMiniGameResourceName(const char* name)
{
    // A null name counts as length 0, so the next test refuses it together with the empty one.
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > size_t(CResRef::kLength))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // isalnum is undefined for negative values, which a plain char may hold for bytes above
        // 127, hence the unsigned cast.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

// The length test comes first so that an empty name never reads index -1.
bool EndsWithUnderscore(const CQorString& name)
{
    const int32_t length = name.GetLength();
    return length > 0 && name.CStr()[length - 1] == '_';
}

CQorString ResRefText(const CResRef& ref)
{
    return CQorString(ref.GetTerminated().m_sName);
}

// Registers an image unless it is loaded; false when registering fails.
bool EnsureResourceImage(const CQorString& name)
{
    // Without a resource manager nothing can be registered, so callers take the same path as for a
    // missing image. An image that is already loaded counts as success and is not added a second
    // time.
    if (!g_pResMan)
        return false;
    if (g_pResMan->IsResourceImageLoaded(name))
        return true;
    return g_pResMan->AddResourceImage(name, 0, 1) != 0;
}
} // namespace

// Returns 1 on success and 0 as soon as a required piece is missing: the data file, its top
// struct, "Globals", "Levels", the level itself, a usable layout, "Ships" or the level's ship.
// Images, reticle, camera tracker, sounds and barks are optional. A failed return undoes nothing,
// so fields set before it keep their new values.
int32_t CMiniGame::Load(int32_t mission, int32_t group)
{
    IMiniGameHost& host = MiniGameHost::Get();
    // Counts only the adds that succeeded, and keeps the count even when the load fails further
    // down.
    if (g_pResMan && g_pResMan->AddResourceImage(kDataImage, 0, 1) != 0)
        ++m_nDataImageUses;

    // Every struct and list below is read through this object, so it has to live until the end of
    // the load; the unique_ptr frees it on each early return.
    auto gff = std::make_unique<CResGFF>(kDataFileType, CQorString("MIN "), CResRef(kDataFileName));
    if (!gff->IsLoaded())
    {
        QOR_ASSERT("FlyerMinigame.min not found");
        return 0;
    }
    CResStruct top;
    if (!gff->GetTopLevelStruct(&top))
        return 0;
    m_DataFileName = CResRef(kDataFileName);

    CResStruct globals;
    if (!gff->GetStructField(&globals, &top, "Globals"))
        return 0;
    s_fSpeedBase = gff->ReadFieldFloat(&globals, "SpeedBase", nullptr, 0.0f);
    s_fSpeedIncrement = gff->ReadFieldFloat(&globals, "SpeedIncrement", nullptr, 0.0f);
    host.StepLoadingScreen();

    CResList levels;
    if (!gff->GetListField(&levels, &top, "Levels"))
        return 0;
    m_nMission = mission;
    m_nGroup = group;
    CResStruct level;
    // The mission number is used directly as the index into "Levels".
    if (!gff->GetListElement(&level, &levels, mission))
        return 0;

    // The script name goes into the result record now, before the mission is flown, so that it is
    // there when the result is handed back.
    const CResRef resume = gff->ReadFieldResRef(&level, "ResumeScript", nullptr, CResRef());
    m_Result.SetScript(resume.GetTerminated().m_sName);
    int32_t found = 0;
    const CResRef layoutRef = gff->ReadFieldResRef(&level, "Layout", &found, CResRef());
    const CQorString layoutName = ResRefText(layoutRef);
    // The layout's name becomes part of image paths: anything but a plain resource name is no layout.
    if (!found || layoutName.IsEmpty() || !IsMiniGameResourceName(layoutName.CStr()))
    {
        QOR_WARNING("CMiniGame::Load(): No Valid Layout For this Minigame!");
        return 0;
    }

    // Example: for layout "AMG3" the loop passes over i = 3 and releases AMG0 to AMG2 and AMG4 to
    // AMG15, each with its "-a" companion, where they are loaded.
    const CQorString ownImage = CQorString("HD0:\\Data\\") + layoutName;
    for (int32_t i = 0; i < kMGLayoutImageCount && g_pResMan; ++i)
    {
        // Slot 0 serves as scratch space for the candidate path until the loop ends.
        m_asResourceImages[0].Format("HD0:\\Data\\AMG%d", int(i));
        if (m_asResourceImages[0].CompareNoCase(ownImage))
            continue;
        if (g_pResMan->IsResourceImageLoaded(m_asResourceImages[0]))
            g_pResMan->ReleaseResourceImage(m_asResourceImages[0]);
        const CQorString second = m_asResourceImages[0] + CQorString("-a");
        if (g_pResMan->IsResourceImageLoaded(second))
            g_pResMan->ReleaseResourceImage(second);
    }
    // Has to follow the loop, which has overwritten slot 0. Both names are stored even when
    // registering the images fails, and that failure only warns.
    m_asResourceImages[0] = ownImage;
    m_asResourceImages[1] = ownImage + CQorString("-a");
    if (!EnsureResourceImage(m_asResourceImages[0]))
        QOR_WARNING("CMiniGame::Load(): Could not find layout RIM");
    if (!EnsureResourceImage(m_asResourceImages[1]))
        QOR_WARNING("CMiniGame::Load(): Could not find layout -a RIM");

    {
        // The layout is needed only while the rooms are built, so it is confined to this block.
        // LoadLayoutInfo also returns false for a layout that cannot be read, has too many rooms
        // or has a badly named one, so this warning can appear for those cases too.
        CLayout layout;
        if (!LoadLayoutInfo(layoutRef, layout))
        {
            QOR_WARNING("CMiniGame::Load(): No rooms in this layout.");
            return 0;
        }
        layout.Release();
    }

    const int32_t shipIndex = gff->ReadFieldInt(&level, "ShipIndex", nullptr, -1);
    host.StepLoadingScreen();
    s_BombReticleModel = gff->ReadFieldResRef(&level, "ReticleModelBomb", nullptr, CResRef());
    // The flag tells an absent field from a present one; without the field no ship tries to load a
    // reticle.
    int32_t hasReticle = 0;
    const CResRef reticle = gff->ReadFieldResRef(&level, "ReticleModel", &hasReticle, CResRef());

    CResList ships;
    if (!gff->GetListField(&ships, &top, "Ships"))
        return 0;
    CResStruct shipStruct;
    if (!gff->GetListElement(&shipStruct, &ships, shipIndex))
        return 0;

    // The count must be set before the array is allocated, and it bounds the loop below. Both
    // ships are filled from the same ship struct, so in a two-player mission they differ in
    // controller port and position.
    m_nShipCount = m_bTwoPlayers ? 2 : 1;
    m_pShips = new CMGPlayerShip[size_t(m_nShipCount)];
    m_pShips[0].SetControllerPort(host.GetActivePort());
    if (m_nShipCount > 1)
        m_pShips[1].SetControllerPort(host.GetSecondPort());
    for (int32_t i = 0; i < m_nShipCount; ++i)
    {
        CMGPlayerShip& ship = m_pShips[i];
        ship.LoadFromStruct(gff.get(), &shipStruct);
        if (Gob* model = ship.GetModel())
            model->SetPosition(0.0f, 0.0f, 0.0f);
        if (hasReticle && !ship.LoadReticle(reticle))
            QOR_WARNING("CMiniGame::LoadData(): Couldn't read reticle model name");
        if (i > 0)
        {
            // Reads the ship before this one, which is why the ships are set up in index order:
            // the first is placed at the origin, the second kSecondShipOffset along x from it.
            const Vector previous = m_pShips[i - 1].GetPosition();
            if (Gob* model = ship.GetModel())
                model->SetPosition(previous.x + kSecondShipOffset, previous.y, previous.z);
        }
    }

    SetCameraAngle(gff->ReadFieldFloat(&level, "CameraAngle", nullptr, 0.0f));
    const Vector cameraPosition = gff->ReadFieldVector(&level, "CameraPosition", nullptr, Vector());
    SetCameraPosition(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    // The base is read back from the camera instead of being copied from the file. The height
    // target starts equal to the base height, so no height change is pending at the start.
    GetCameraPosition(&m_vCameraBase);
    m_fCameraHeightTarget = m_vCameraBase.z;

    const float farClip = gff->ReadFieldFloat(&level, "FarClip", nullptr, 100.0f);
    const float nearClip = gff->ReadFieldFloat(&level, "NearClip", nullptr, 0.1f);
    // The new planes have to be in place before the view planes are refreshed below.
    SetClipPlanes(nearClip, farClip);
    // The camera still holds the planes of the last view it drew (the area the mission was launched from):
    // the first frame's spawns are placed in the mission's view.
    RefreshViewPlanes();

    // Only the height of the start position is used here. As with the scroll speed below, value
    // and target start out equal.
    const Vector start = gff->ReadFieldVector(&level, "PlayerStartPos", nullptr, Vector());
    m_fFlightHeight = start.z;
    m_fFlightHeightTarget = start.z;
    host.StepLoadingScreen();

    m_fScrollSpeed = gff->ReadFieldFloat(&level, "ScrollSpeed", nullptr, 1.0f);
    m_fScrollSpeedTarget = m_fScrollSpeed;
    gff->ReadFieldResRef(&level, "Music", nullptr, CResRef());
    m_nEnemiesToEnd = gff->ReadFieldInt(&level, "EnemiesToEnd", nullptr, -1);
    m_nFriendliesToEnd = gff->ReadFieldInt(&level, "FriendliesToEnd", nullptr, -1);
    host.StepLoadingScreen();

    // Init comes before ReadTimeLine, which fills the same object.
    m_TimeLine.Init();
    m_TimeLineName = gff->ReadFieldResRef(&level, "TimeLine", nullptr, CResRef());
    uint32_t difficulty = 0;
    // Negative settings are raised to 0 before the cast; -1 cast directly would become 4294967295
    // and then be cut to 2, the hardest text instead of the easiest. Without options the
    // difficulty stays 0.
    if (IGameOptions* options = GameObjectServices::GetOptions())
        difficulty = uint32_t(std::max(0, options->GetMinigameDifficulty()));
    if (difficulty > kMGMaxTimeLineDifficulty)
        difficulty = kMGMaxTimeLineDifficulty;
    CQorString timeLine;
    // The digit is appended to the level's name: "run" at difficulty 5 is cut to 2 and reads
    // "run2". The base name must leave room for that digit within a resource name's 16 characters.
    // m_TimeLineName keeps the name without it.
    timeLine.Format("%s%u", m_TimeLineName.GetTerminated().m_sName, unsigned(difficulty));
    ReadTimeLine(CResRef(timeLine));

    m_ObjManager.LoadParams();

    int32_t hasTracker = 0;
    const CResRef tracker = gff->ReadFieldResRef(&level, "CameraTracker", &hasTracker, CResRef());
    if (hasTracker && tracker.IsValid())
    {
        m_pCameraTracker = CreateModelGob(tracker.GetTerminated().m_sName, "", nullptr, nullptr, nullptr);
        if (m_pCameraTracker)
        {
            m_pCameraTracker->SetScene(GetScene(), 3);
            int32_t status = 0;
            // The status is looked at only after a failed play, and only a missing animation is
            // reported.
            if (!m_pCameraTracker->PlayAnimation("default", 1.0f, 1, 0.0f, -1.0f, &status) &&
                status == kPlayNoSuchAnimation)
                QOR_WARNING("MINIGAME - Camera tracker has no \"default\" animation");
        }
    }

    if (g_pSound)
    {
        // The area track is set before the request, which asks for whatever GetAreaTrack then
        // returns.
        g_pSound->SetAreaMusic(kAreaMusicTrack);
        g_pSound->SetOverrideMusic(kOverrideMusicTrack);
        g_pSound->RequestMusic(g_pSound->GetAreaTrack(), 0, 0);
    }

    m_sAmbientSoundName = gff->ReadFieldString(&level, "AmbientSound", nullptr, CQorString());
    if (g_pSound && !m_sAmbientSoundName.IsEmpty())
        g_pSound->PlayCue(&m_AmbientCue, m_sAmbientSoundName.CStr(), -1, 0, 0);
    host.StepLoadingScreen();

    const CResRef voBank = gff->ReadFieldResRef(&level, "VOBank", nullptr, CResRef());
    if (g_pSound && voBank.IsValid())
        g_pSound->LoadSoundBank(ResRefText(voBank), &m_pVOBank);

    CResList barks;
    // A level without this list simply adds no barks. An unreadable element is skipped and the
    // rest are still appended, in file order.
    if (gff->GetListField(&barks, &level, "DamageBarks"))
    {
        const int32_t count = gff->GetListCount(&barks);
        for (int32_t i = 0; i < count; ++i)
        {
            CResStruct element;
            if (!gff->GetListElement(&element, &barks, i))
                continue;
            CMGDamageBark bark;
            bark.m_nDamagePercent = gff->ReadFieldInt(&element, "DamagePercent", nullptr, 0);
            bark.m_nText = gff->ReadFieldDword(&element, "DamageText", nullptr, 0);
            m_DamageBarks.Append(bark);
        }
    }
    return 1;
}

// Builds the mission's rooms from the layout. All checks on room count and names come before the
// old rooms are deleted, so a refused layout leaves m_pRooms and m_nRoomCount as they were.
bool CMiniGame::LoadLayoutInfo(const CResRef& layoutName, CLayout& layout)
{
    IMiniGameHost& host = MiniGameHost::Get();
    const CQorString name = ResRefText(layoutName);
    if (!layout.LoadLayout(name))
        return false;
    CAreaArtFile art;
    std::vector<uint8_t> artText;
    // The art text is optional: if reading or parsing fails, the grass and the per-room art are
    // skipped and the rooms are still built.
    const bool artLoaded = ReadResourceBytes(layoutName, kMGResTypeArt, artText) &&
                           art.Load(reinterpret_cast<const char*>(artText.data()), artText.size());
    if (artLoaded)
    {
        // A scratch area holds the grass settings it hands to the scene.
        auto scratch = std::make_unique<CArea>();
        scratch->ParseArtFileGrass(art);
    }

    const int32_t count = layout.GetRoomCount();
    if (count <= 0)
        return false;
    // The image names hold the layout's two and one per room.
    if (count > kMaxRooms)
    {
        QOR_WARNING_F("CMiniGame::LoadLayoutInfo(): Layout '%s' has %d rooms; a minigame layout holds at most %d.",
                      name.CStr(), int(count), int(kMaxRooms));
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // Room names become part of image paths below, so they follow the same rule as the
        // layout's name.
        if (!IsMiniGameResourceName(layout.GetRoomName(i).GetTerminated().m_sName))
        {
            QOR_WARNING_F("CMiniGame::LoadLayoutInfo(): Room %d of layout '%s' has no valid name.", int(i),
                          name.CStr());
            return false;
        }
    }

    delete[] m_pRooms;
    m_pRooms = new CRoom[size_t(count)];
    m_nRoomCount = count;
    IScene* scene = GetScene();
    for (int32_t i = 0; i < count; ++i)
    {
        CRoom& room = m_pRooms[i];
        const CQorString roomName = ResRefText(layout.GetRoomName(i));
        // Slots 0 and 1 belong to the layout, so room 0 goes to slot 2. The bare room name is
        // stored here, not the path of the "-a" image.
        m_asResourceImages[2 + i] = roomName;
        if (!EndsWithUnderscore(roomName) && g_pResMan)
        {
            const CQorString image = CQorString("HD0:\\Data\\") + roomName + CQorString("-a");
            if (g_pResMan->GetResourceImageState(image) != RESMAN_IMAGE_READY &&
                !g_pResMan->AddResourceImage(image, 0, 1))
                QOR_WARNING_F("CMiniGame::LoadLayoutInfo(): Could Not Find RIM for '%s'. It may desirable for "
                              "performance reasons.",
                              roomName.CStr());
        }
        room.Create(layout.GetRoomName(i), layout.GetRoomPosition(i), scene);
        if (!scene)
            room.SetModelState(true, CRoom::kModelLoaded);
        room.SetWalkMeshName();
        room.PlaceWalkMesh();
        if (artLoaded)
            art.ParseRoom(room);
        // Only walk-mesh rooms load geometry of their own; the others borrow it in the next pass.
        if (room.IsWalkMeshRoom())
            room.LoadModelGeometry();
    }
    host.StepLoadingScreen();

    // Each walk-mesh room ("_") walks on its own model; every other room on the first walk-mesh room whose
    // name holds its name.
    for (int32_t i = 0; i < count; ++i)
    {
        // This needs a second pass because a room may come before its walk-mesh room in the
        // layout, and by now every walk-mesh room has loaded its geometry. Example: room "hall"
        // takes the geometry of "hall_", but also of "bighall_" if that comes first, since a match
        // anywhere in the name counts. A room without a match gets no walk-mesh model here.
        CRoom& room = m_pRooms[i];
        if (room.IsWalkMeshRoom())
        {
            room.SetWalkMeshModel(room.GetModelGeometry());
            continue;
        }
        const CQorString roomName = room.GetName();
        for (int32_t j = 0; j < count; ++j)
        {
            CRoom& candidate = m_pRooms[j];
            if (candidate.IsWalkMeshRoom() && std::strstr(candidate.GetName().CStr(), roomName.CStr()) != nullptr)
            {
                room.SetWalkMeshModel(candidate.GetModelGeometry());
                break;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        CRoomWalkMesh* mesh = m_pRooms[i].GetWalkMesh();
        if (mesh && mesh->GetEngineMesh() != nullptr)
        {
            // The faces are allocated before the material IDs are created, and only for rooms
            // whose mesh has an engine mesh behind it.
            mesh->AllocateFaces(mesh->GetFaceCount());
            mesh->CreateNewMaterialIDs();
        }
    }
    // Room 0 exists because an empty layout was refused above.
    m_pRooms[0].Update(this, nullptr, 0, 0);
    host.StepLoadingScreen();
    for (int32_t i = 0; i < count; ++i)
        m_pRooms[i].ComputeBounds();
    return true;
}

void CMiniGame::ReadTimeLine(const CResRef& name)
{
    m_TimeLine.ReadResource(name);
}

void CMiniGame::ReadTimeLineEvents(const char* text, int32_t size)
{
    // The size is tested while still signed; a negative one would turn into a huge size_t in the
    // cast.
    if (text != nullptr && size > 0)
        m_TimeLine.ReadEvents(text, size_t(size));
}
