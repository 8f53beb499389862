#include "world/area.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/layout.h"
#include "base/qorinifile.h"
#include "base/qorresman.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/sceneroom.h"
#include "screens/ingamepanels.h"
#include "script/scriptevent.h"
#include "sound/qorsound.h"
#include "script/virtualmachine.h"
#include "story/interpolator.h"
#include "world/artplaceable.h"
#include "world/hexgridparser.h"
#include "world/pathfinder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <strings.h>
#include <vector>

namespace
{
// The nine object lists of the area's save file, in the order they are read and written.
struct CObjectListKind
{
    const char* m_sLabel;
    uint32_t m_nType;
    // Names the list in the failure messages; null for the camera list, whose load failure is silent.
    const char* m_sNoun;
};
constexpr CObjectListKind kObjectLists[] = {
    {"CrowdList", kObjectTypeCrowd, "crowd"},
    {"CreatureList", kObjectTypeCreature, "creature"},
    {"TriggerList", kObjectTypeTrigger, "trigger"},
    {"PlaceableList", kObjectTypePlaceable, "placeable"},
    {"WaypointList", kObjectTypeWaypoint, "waypoint"},
    {"SoundList", kObjectTypeSoundObject, "sound"},
    {"ProjectileList", kObjectTypeProjectile, "projectile"},
    {"StoreList", kObjectTypeStore, "store"},
    {"CameraList", kObjectTypeCameraWaypoint, nullptr},
};

constexpr const char* kWaveLabels[5] = {"OceanWaveX", "OceanWaveY", "OceanWaveFreq", "OceanWaveHeight",
                                        "OceanWaveOffset"};
constexpr uint16_t kResTypeHex = 3015;
constexpr uint16_t kResTypeArt = 3023;

// The cutscenes during which the current room stays as it was.
constexpr const char* kRoomKeepingCutscenes[] = {
    "q01_cut_trn_end",  "q02_ac_orphan",   "q02_ac_sfintroa", "q02_ac_sfintroc", "q03_ac_wolfattack",
    "q03_ac_momintro",  "q05_ac_li04",     "q05_ac_end01",    "q05_ac_end02",    "q07_ac_ravkiss",
    "q07_ac_mirkissn",  "q07_ac_solkissn", "q07_ac_mirkissm", "q07_ac_solkissm", "q08_ac_wdgood",
    "q08_ac_wdevil"};

// The object types an area deactivates as it is left, in this order.
constexpr uint32_t kUnloadDeactivationOrder[] = {kObjectTypeCreature,  kObjectTypeTrigger,  kObjectTypeProjectile,
                                                 kObjectTypePlaceable, kObjectTypeWaypoint, kObjectTypeSoundObject,
                                                 kObjectTypeCrowd,     kObjectTypeStore};

// Sound sets and banks an area loads as it becomes active. Tags name the areas exactly.
struct CAreaSoundNames
{
    const char* m_sTag;
    const char* m_asNames[2];
};
constexpr const char* kEveryAreaSoundSets[] = {"SS_Q0S_DMNTOAD", "SS_Q0S_DMNHORSE", "SS_Q0S_VESK_GOLUM"};
constexpr CAreaSoundNames kAreaSoundSets[] = {
    {"q07_outercourt", {"SS_Q0S_VESK_GOLUM", nullptr}},
    {"q07_templecourt", {"SS_Q0S_SCHOLARLING", "SS_Q0S_WUPETAL"}},
};
// Wave and sound banks of the same name, in slot 1.
constexpr const char* kEveryAreaBanks[] = {"FOOTSTEPS", "BODYFALLS", "AMBIENTCREATURE"};
constexpr CAreaSoundNames kAreaBanks[] = {
    {"q04_scholar", {"Q05PLCE", nullptr}},     {"q05_throne", {"Q05PLCE", nullptr}},
    {"q04_arena_silv", {"Q04ARENABRNZ", nullptr}}, {"q04_petal", {"Q04NECRP", nullptr}},
    {"q06_outercourt", {"Q04NECRP", nullptr}}, {"q04_necropolis", {"Q04PETAL", nullptr}},
};
constexpr int32_t kBankSlot = 1;
// The master volume while an area loads (silent) and once it is active.
constexpr float kLoadingMasterVolume = 0.0f;
constexpr float kActiveMasterVolume = 0.9f;

// The second column of the tagged table for the area's tag, or null.
const char* const* NamesForTag(const CAreaSoundNames* table, size_t count, const CQorString& tag)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(table[i].m_sTag, tag.CStr()) == 0)
            return table[i].m_asNames;
    }
    return nullptr;
}

// The order in which an area's objects are activated.
constexpr uint32_t kActivationOrder[] = {kObjectTypeTrigger,     kObjectTypeProjectile, kObjectTypePlaceable,
                                         kObjectTypeWaypoint,    kObjectTypeSoundObject, kObjectTypeCrowd,
                                         kObjectTypeStore,       kObjectTypeCameraWaypoint, kObjectTypeCreature};

// Whether an id read from a save names the slot it was read into (type, kind of slot and index).
bool IdNamesSlot(uint32_t id, uint32_t type, bool isStatic, uint32_t index)
{
    return CObjectId::GetType(id) == type && CObjectId::IsStatic(id) == isStatic && CObjectId::GetIndex(id) == index;
}

// Loads an element into the object of its slot. An element whose "ObjectId" carries the deleted bit is
// an unused slot: only the id is taken (the save writes nothing else for it), so the slot stays deleted.
bool LoadListElement(CResGFF* pGFF, CResListElement& element, CGameObject* pObject, uint32_t type, bool isStatic,
                     uint32_t index)
{
    int32_t found = 0;
    const uint32_t savedId = pGFF->ReadFieldDword(&element, "ObjectId", &found, kInvalidObjectId);
    if (found != 0 && savedId != kInvalidObjectId && CObjectId::IsDeleted(savedId))
    {
        if (!IdNamesSlot(savedId, type, isStatic, index))
            return false;
        pObject->SetObjectId(savedId);
        return true;
    }
    // A saved id that names another slot would make two objects answer to one id.
    if (pObject->Load(pGFF, &element) == 0 || !IdNamesSlot(pObject->GetObjectId(), type, isStatic, index))
        return false;
    // The game data's first state of an area carries no flag word: its objects start in play. A saved
    // game's objects keep the active bit they were saved with, so one a script took out of play stays out.
    if (pGFF->GetFieldType(&element, "BitArray", -1) < 0 && pGFF->GetFieldType(&element, "Active", -1) < 0)
        pObject->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    return true;
}

// A creature's sound set: its template's, else its appearance's default (rules table 3).
void GiveCreatureSoundSet(CCreature& creature)
{
    CQorString name = creature.GetSoundset();
    if (name.IsEmpty())
    {
        const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
        if (pTable == nullptr || !pTable->GetString(creature.GetAppearanceType(), "DefaultSoundSet", name))
            return;
    }
    if (!name.IsEmpty())
        creature.SoundSource_SetSoundSet(name);
}

// Writes one object into its element of the list: the whole object, or only the id of an unused slot (which
// keeps the deleted bit).
bool SaveListElement(CResGFF* pGFF, CResStruct& element, CGameObject* pObject)
{
    if (CObjectId::IsDeleted(pObject->GetObjectId()))
        return pGFF->WriteFieldDword(&element, pObject->GetObjectId(), "ObjectId") != 0;
    return pObject->Save(pGFF, &element) != 0;
}

// Writes the static or dynamic pool of one object type into the list. Every element is added before any
// object writes into its own: an object's lists and field arrays would otherwise follow the list's block,
// and each further element would move the whole block to the end of the section (quadratic in the objects).
bool SaveObjectPool(CResGFF* pGFF, const CResList& list, CObjectStorage& storage, uint32_t type, bool isStatic)
{
    const uint32_t count = storage.GetObjectCount(type, isStatic);
    std::vector<CResStruct> elements(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (storage.GetObjectByIndex(type, i, isStatic) == nullptr || pGFF->AddListElement(&elements[i], &list, 0) == 0)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!SaveListElement(pGFF, elements[i], storage.GetObjectByIndex(type, i, isStatic)))
            return false;
    }
    return true;
}
} // namespace

CResRef CArea::s_LayoutOverride;
bool CArea::s_bLayoutOverrideSet = false;

CArea::CArea()
{
    BindParts();
}

CArea::~CArea()
{
    CArea::Remove();
}

// The path finder lets go of the area's grid, its stamps written back first, before the grid goes.
void CArea::DetachGridFromPathFinder()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPathFinder* pFinder = pCampaign != nullptr ? pCampaign->GetPathFinder() : nullptr;
    if (pFinder == nullptr || pFinder->GetGrid() != &m_Grid)
        return;
    pFinder->ClearFootprints();
    pFinder->SetGrid(nullptr);
}

void CArea::Remove()
{
    DetachGridFromPathFinder();
    CGameObject::Remove();
    ReleaseRooms();
    ReleaseSoundHandles();
    m_pVisibilityRecord.reset();
    m_pAmbients.reset();
}

void CArea::ReleaseRooms()
{
    m_VisualEffects.DestroyAll();
    DeleteEngineAnimations(m_aEngineAnimations);
    m_aRooms.clear();
    m_pCurrentRoom = nullptr;
    m_bArtFileLoaded = 0;
    CGroundPile::DeleteAll(m_aGroundPiles);
    m_pLootTable.reset();
    m_bLootTableRead = 0;
}

void CArea::Init()
{
    CGameObject::Init();
    ReleaseRooms();
    m_nRoomIndex = -1;
    m_Name = CQorLocString();
    m_nCurrentMusic = -1;
    m_bMusicRestored = 0;
    m_nOverrideMusic = -1;
    m_bOceanOverride = 0;
    m_Ocean = CAreaOcean();
    m_nAreaListIndex = 0;
    m_bGroundPilesShown = 1;
    m_aGrassKinds.clear();
    m_pScene = nullptr;
    m_pVisibilityRecord.reset();
    FreeFogOfWar();
    m_nFogOfWarWidth = m_nFogOfWarHeight = 0;
    m_FogOfWarChanged = CFogOfWarRect();
}

void CArea::Update()
{
    // Timed value changes (model fades among them) advance first, by the application's frame.
    if (IApplication* pApp = GameObjectServices::GetApplication())
    {
        if (CInterpolatorList* pList = pApp->GetRunningInterpolators())
            UpdateRunningInterpolators(*pList, pApp->GetFrameTime());
    }
    // The area's base update does not run: it steps its visual effects itself.
    m_VisualEffects.Update();
    CGroundPile::UpdateAll(m_aGroundPiles);
    // Room fades and animated engine values run on the real clock, paused or not by the game's.
    const CWorldTimer* pClock = GameObjectServices::GetRealTimer();
    StepEngineAnimations(m_aEngineAnimations, pClock != nullptr ? float(pClock->GetTimeDelta()) * 1e-6f : 0.0f);
    // The area's objects take their frame here; the area itself has no position to follow.
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->UpdateAllObjects();
    TrackListenerRoom();
}

void CArea::ShowGroundPiles(int32_t show)
{
    m_bGroundPilesShown = show != 0 ? 1 : 0;
    CGroundPile::ShowAll(m_aGroundPiles, show);
}

void CArea::TrackListenerRoom()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr)
        return;
    // The listener: the cutscene camera while a cutscene runs, else the player.
    CPlayerCreature* pPlayer = pCampaign->GetPlayerCreature();
    Vector point;
    if (pCampaign->GetCutsceneDepth() > 0 && pCampaign->GetCamera() != nullptr)
        point = pCampaign->GetCamera()->GetPosition();
    else if (pPlayer != nullptr && pPlayer->HasPositional())
        point = pPlayer->GetPosition();
    else
        return;
    const bool moved = Vector::LengthSquared(point - m_vLastListenerPoint) >= kRoomTrackingDistanceSquared;
    const bool inCombat = pPlayer != nullptr && pPlayer->m_bInCombat != 0;
    if ((m_pCurrentRoom == nullptr || moved) && CheckCutsceneRoomTracking() != 0 && !inCombat)
    {
        const int32_t index = GetRoomIndexAtPoint(point);
        m_nRoomIndex = index;
        if (CRoom* pRoom = GetRoom(index))
        {
            if (pRoom != m_pCurrentRoom && m_bArtFileLoaded != 0)
                pRoom->Update(this, m_pCurrentRoom, 1, 0);
            m_pCurrentRoom = pRoom;
            // The rain falls around the camera.
            SceneRainModel* pRain = m_pCurrentRoom->GetRainModel();
            if (pRain != nullptr && pCampaign->GetCamera() != nullptr)
                pRain->SetPosition(pCampaign->GetCamera()->GetPosition());
        }
    }
    m_vLastListenerPoint = point;
}

int32_t CArea::CheckCutsceneRoomTracking() const
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pCampaign == nullptr || pCampaign->GetCutsceneDepth() <= 0 || pPlayer == nullptr)
        return 1;
    const auto dialog = pPlayer->GetConversation().GetTerminated();
    for (const char* name : kRoomKeepingCutscenes)
    {
        if (strcasecmp(dialog.m_sName, name) == 0)
            return 0;
    }
    return 1;
}

void CArea::StartRoomAnimLoops()
{
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
        room->StartAnimLoops();
}

void CArea::StopRoomAnimLoops()
{
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
        room->StopAnimLoops();
}

void CArea::ParseArtFileGrass(const CAreaArtFile& art)
{
    // A kind without "grassfalloff" keeps the engine's current pair (already squared).
    const GrassRecord engineDefaults;
    const float falloff[2] = {engineDefaults.nearDistanceSq, engineDefaults.farDistanceSq};
    m_aGrassKinds = art.ParseGrass(falloff);
    // The engine's grass types are this area's kinds from now on.
    ResetGrass();
    for (const auto& [id, kind] : m_aGrassKinds)
        SetupGrass(id, ToEngineGrassRecord(kind));
}

GrassRecord CArea::ToEngineGrassRecord(const CGrassRecord& kind)
{
    GrassRecord record;
    std::snprintf(record.textureName, sizeof(record.textureName), "%.31s", kind.m_szTexture);
    record.density = kind.m_fDensity;
    record.size = kind.m_fSize;
    record.diffuse[0] = kind.m_vDiffuse.x;
    record.diffuse[1] = kind.m_vDiffuse.y;
    record.diffuse[2] = kind.m_vDiffuse.z;
    record.ambient[0] = kind.m_vAmbient.x;
    record.ambient[1] = kind.m_vAmbient.y;
    record.ambient[2] = kind.m_vAmbient.z;
    std::copy(std::begin(kind.m_afProbabilities), std::end(kind.m_afProbabilities), record.probabilities);
    record.nearDistanceSq = kind.m_afFalloff[0];
    record.farDistanceSq = kind.m_afFalloff[1];
    record.sizeRandomness = kind.m_fSizeVariation;
    record.sparseLevel = kind.m_fLevel;
    record.clumpSize = kind.m_nClumpSize;
    record.clumpRadius = kind.m_fClumpRadius;
    return record;
}

bool CArea::ReloadArtFileGrass()
{
    const CResRef layout = GetLayout();
    CAreaArtFile art;
    std::vector<uint8_t> artText;
    if (!layout.IsValid() || !ReadResourceBytes(layout, kResTypeArt, artText) ||
        !art.Load(reinterpret_cast<const char*>(artText.data()), artText.size()))
        return false;
    ParseArtFileGrass(art);
    return true;
}

void CArea::UpdateRoom(CRoom* previous, CRoom* room, int32_t rainFlag)
{
    if (m_bArtFileLoaded != 0 && room != nullptr)
        room->Update(this, previous, 1, rainFlag);
}

ICamera* CArea::GetProviderCamera()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
}

CPlayerCreature* CArea::GetProviderPlayer()
{
    return GameObjectServices::GetPlayerCreature();
}

void CArea::SetLayoutOverride(const CResRef& layout)
{
    s_LayoutOverride = layout;
    s_bLayoutOverrideSet = layout.IsValid();
}

// ---- Blueprint --------------------------------------------------------------------------------------------

int CArea::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CAreaBlueprint* pBlueprint = CBlueprint::Acquire<CAreaBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

const CResRef* CArea::GetScript(int32_t slot)
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

const CSoundEnvironment* CArea::GetSoundEnvironment(int32_t index) const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetSoundEnvironment() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetSoundEnvironment(index);
}

int32_t CArea::GetNumberEnvironments() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetNumberEnvironments() Static CResObject NULL");
        return 0;
    }
    return pBlueprint->GetNumberEnvironments();
}

int32_t CArea::GetSoundEnvironmentTriggers() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetSoundEnvironmentTriggers() Static CResObject NULL");
        return 0;
    }
    return pBlueprint->GetNumberEnvironmentTriggers();
}

const CResRef* CArea::GetOnCreateScript() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetOnCreateScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetOnCreateScript();
}

CResRef CArea::GetMapImage() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetMapImage() Static CResObject NULL");
        return CResRef();
    }
    return pBlueprint->GetMapImage();
}

const C2DA* CArea::GetLootTable()
{
    if (m_bLootTableRead == 0)
    {
        m_bLootTableRead = 1;
        const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
        if (pBlueprint != nullptr && pBlueprint->GetLootTable().IsValid())
        {
            auto pTable = std::make_unique<C2DA>(pBlueprint->GetLootTable(), 0);
            if (pTable->Load2DArray())
                m_pLootTable = std::move(pTable);
            else
                QOR_WARNING_F("CArea::GetLootTable(): loot table %s of area %s cannot be read",
                              pBlueprint->GetLootTable().CStr(), GetTag().CStr());
        }
    }
    return m_pLootTable.get();
}

int32_t CArea::GetMapImageWidth() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetMapImageWidth() Static INT NULL");
        return kDefaultMapImageWidth;
    }
    return pBlueprint->GetMapImageWidth();
}

int32_t CArea::GetMapImageHeight() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetMapImageHeight() Static INT NULL");
        return kDefaultMapImageHeight;
    }
    return pBlueprint->GetMapImageHeight();
}

void CArea::SetCurrentMusic(int16_t track)
{
    m_nOverrideMusic = track;
    // The sound manager's own rule decides whether the area track is requested now.
    if (track != -1 && g_pSound != nullptr)
        g_pSound->SetAreaMusic(uint16_t(track));
}

void CArea::RunOnCreateScript()
{
    const CResRef* pScript = GetOnCreateScript();
    if (pScript == nullptr || !pScript->IsValid())
        return;
    D3DLogPrintf("Area OnCreate\n");
    if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
        pMachine->RunScript(pScript->GetTerminated().m_sName, m_nObjectId, 1);
}

void CArea::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                         uint32_t /*dueTime*/)
{
    if (eventId == AI_EVENT_RUN_SCRIPT)
        RunDeferredScriptEvent(payload);
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        // Only the user-defined event reaches an area's scripts.
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CArea::EventHandler"))
        {
            if (pEvent->m_nType == SCRIPT_EVENT_TYPE_USER_DEFINED)
            {
                m_AI.m_nUserDefinedEventNumber = pEvent->GetInteger(0);
                RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
            }
            delete pEvent;
        }
    }
    payload.Free();
}

// ---- The save file -----------------------------------------------------------------------------------------

bool CArea::LoadObjectList(CResGFF* pGFF, CResStruct* pTopLevel, const char* label, uint32_t type)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CResStruct listStruct;
    CResList statics;
    CResList dynamics;
    if (pStorage == nullptr || pGFF->GetStructField(&listStruct, pTopLevel, label) == 0 ||
        pGFF->GetListField(&statics, &listStruct, "StaticList") == 0 ||
        pGFF->GetListField(&dynamics, &listStruct, "DynamicList") == 0)
        return false;
    const int32_t staticCount = pGFF->GetListCount(&statics);
    const int32_t dynamicCount = pGFF->GetListCount(&dynamics);
    if (staticCount < 0 || dynamicCount < 0 ||
        !pStorage->AllocateList(m_nAreaListIndex, type, staticCount, dynamicCount))
        return false;
    for (CResListElement element : CResListElements(*pGFF, statics))
    {
        const uint32_t i = uint32_t(element.m_nPosition);
        CGameObject* pObject = pStorage->GetObjectByIndex(type, i, true);
        if (pObject == nullptr || !element.IsValid())
            return false;
        pObject->SetObjectId(CObjectId::Make(m_nAreaListIndex, type, i, false, true, 0));
        if (!LoadListElement(pGFF, element, pObject, type, true, i))
            return false;
    }
    // Pools of fixed dynamic size load only as many elements as they have slots.
    const uint32_t dynamicSlots = pStorage->GetObjectCount(type, false);
    for (CResListElement element : CResListElements(*pGFF, dynamics))
    {
        const uint32_t j = uint32_t(element.m_nPosition);
        if (j >= dynamicSlots)
            break;
        CGameObject* pObject = pStorage->GetObjectByIndex(type, j, false);
        if (pObject == nullptr || !element.IsValid())
            return false;
        // Loaded as deleted: the element's own "ObjectId" clears the bit for an object that was live.
        pObject->SetObjectId(CObjectId::Make(m_nAreaListIndex, type, j, true, false, 1));
        if (!LoadListElement(pGFF, element, pObject, type, false, j))
            return false;
    }
    return true;
}

bool CArea::LoadObjectLists(CResGFF* pGFF, CResStruct* pTopLevel, const CQorString& tag)
{
    if (pGFF == nullptr || pTopLevel == nullptr || GameObjectServices::GetObjectStorage() == nullptr)
    {
        D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: no save file or no registry\n", tag.CStr());
        return false;
    }
    // Silent while the area loads; activation raises the volume again.
    if (g_pSound != nullptr)
        g_pSound->SetMasterVolume(kLoadingMasterVolume);
    const uint32_t ownId = m_nObjectId;
    if (CGameObject::Load(pGFF, pTopLevel) == 0)
        return false;
    // The area keeps the id its pool gave it; the file's copy names the same area.
    m_nObjectId = ownId;
    m_sTag = tag;

    int32_t areaIndex = -1;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        areaIndex = pCampaign->GetAreaListIndex(tag.CStr());
    if (areaIndex < 0)
        areaIndex = int32_t(CObjectId::GetAreaIndex(m_nObjectId));
    // The id's area field holds 8 bits.
    if (areaIndex > 0xFF)
    {
        D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: area index %d\n", tag.CStr(), areaIndex);
        return false;
    }
    m_nAreaListIndex = uint32_t(areaIndex);

    for (const CObjectListKind& kind : kObjectLists)
    {
        if (!LoadObjectList(pGFF, pTopLevel, kind.m_sLabel, kind.m_nType) && kind.m_sNoun != nullptr)
        {
            CQorString message;
            message.Format("Failed to load %s object list.", kind.m_sNoun);
            QOR_ASSERT(message.CStr());
        }
    }

    CQorLocString noName;
    m_Name = pGFF->ReadFieldLocString(pTopLevel, "AreaName", nullptr, noName);
    m_bOceanOverride = pGFF->ReadFieldInt(pTopLevel, "OceanOverride", nullptr, 0);
    if (m_bOceanOverride != 0)
    {
        m_Ocean.m_fHeight = pGFF->ReadFieldFloat(pTopLevel, "OceanHeight", nullptr, 0.0f);
        m_Ocean.m_fFresnel = pGFF->ReadFieldFloat(pTopLevel, "OceanFresnel", nullptr, 0.0f);
        m_Ocean.m_bEnabled = pGFF->ReadFieldInt(pTopLevel, "OceanEnabled", nullptr, 0) != 0 ? 1 : 0;
        m_Ocean.m_afScroll[0] = pGFF->ReadFieldFloat(pTopLevel, "OceanUVDirX", nullptr, 0.0f);
        m_Ocean.m_afScroll[1] = pGFF->ReadFieldFloat(pTopLevel, "OceanUVDirY", nullptr, 0.0f);
        m_Ocean.m_vMin = pGFF->ReadFieldVector(pTopLevel, "OceanMin", nullptr, Vector());
        m_Ocean.m_vMax = pGFF->ReadFieldVector(pTopLevel, "OceanMax", nullptr, Vector());
        m_Ocean.m_afClip[0] = pGFF->ReadFieldFloat(pTopLevel, "OceanClipMin", nullptr, 0.0f);
        m_Ocean.m_afClip[1] = pGFF->ReadFieldFloat(pTopLevel, "OceanClipMax", nullptr, 0.0f);
        m_Ocean.m_fTiling = pGFF->ReadFieldFloat(pTopLevel, "OceanTiling", nullptr, 0.0f);
        m_Ocean.m_fScrollSpeed = pGFF->ReadFieldFloat(pTopLevel, "OceanUVSpeed", nullptr, 0.0f);
        // Each wave field is read from zeros: a missing one does not repeat the field read before it.
        for (int i = 0; i < 5; ++i)
        {
            float* wave = m_Ocean.m_aafWaves[i];
            std::memset(wave, 0, sizeof(m_Ocean.m_aafWaves[i]));
            uint8_t bytes[16] = {};
            int32_t found = 0;
            pGFF->ReadFieldBinary(pTopLevel, bytes, sizeof(bytes), kWaveLabels[i], &found, nullptr);
            if (found != 0)
                for (int k = 0; k < 4; ++k)
                    wave[k] = std::bit_cast<float>(bytecursor::LoadU32(bytes + 4 * k));
        }
        if (Scene* scene = dynamic_cast<Scene*>(m_pScene != nullptr ? m_pScene : g_pScene))
            ApplyOceanToScene(*scene);
    }
    LoadFogOfWar(pGFF, pTopLevel);
    // The area file also holds the AI events that were pending when it was saved.
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->LoadEventQueue(pGFF, pTopLevel);
    int32_t found = 0;
    const uint16_t music = pGFF->ReadFieldWord(pTopLevel, "CurrentMusic", &found, 0);
    if (found != 0)
    {
        m_bMusicRestored = 1;
        m_nCurrentMusic = music;
        // The saved track is the area's music until the listener's environment changes it.
        if (g_pSound != nullptr)
            g_pSound->SetAreaMusic(music);
    }
    m_nOverrideMusic = int16_t(pGFF->ReadFieldWord(pTopLevel, "OverrideMusic", nullptr, 0xFFFF));
    LoadVoiceBanks();
    // The face tracks of the area's cutscenes, ready before any of them plays.
    if (g_pSound != nullptr)
        g_pSound->LoadCutsceneLips(m_sTag);
    return true;
}

bool CArea::SaveObjectList(CResGFF* pGFF, CResStruct* pStruct, const char* label, uint32_t type)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CResStruct listStruct;
    CResList statics;
    CResList dynamics;
    return pStorage != nullptr && pGFF->AddStructField(&listStruct, pStruct, label, 0) != 0 &&
           pGFF->AddListField(&statics, &listStruct, "StaticList") != 0 &&
           pGFF->AddListField(&dynamics, &listStruct, "DynamicList") != 0 &&
           SaveObjectPool(pGFF, statics, *pStorage, type, true) && SaveObjectPool(pGFF, dynamics, *pStorage, type, false);
}

int CArea::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    for (const CObjectListKind& kind : kObjectLists)
    {
        if (!SaveObjectList(pGFF, pStruct, kind.m_sLabel, kind.m_nType))
            D3DLogPrintf("Failed to save %s object list.\n", kind.m_sNoun != nullptr ? kind.m_sNoun : "camera waypoint");
    }
    if (m_bOceanOverride != 0)
        pGFF->WriteFieldInt(pStruct, m_bOceanOverride, "OceanOverride");
    // The ocean as the area's scene shows it now (the rooms' or the override's).
    if (const Scene* scene = dynamic_cast<const Scene*>(m_pScene))
        TakeOceanFromScene(*scene);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_fHeight, "OceanHeight", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_fFresnel, "OceanFresnel", 0.0f);
    pGFF->WriteIntUnlessDefault(pStruct, m_Ocean.m_bEnabled, "OceanEnabled", 0);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_afScroll[0], "OceanUVDirX", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_afScroll[1], "OceanUVDirY", 0.0f);
    pGFF->WriteVectorUnlessDefault(pStruct, m_Ocean.m_vMin, "OceanMin", Vector());
    pGFF->WriteVectorUnlessDefault(pStruct, m_Ocean.m_vMax, "OceanMax", Vector());
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_afClip[0], "OceanClipMin", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_afClip[1], "OceanClipMax", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_fTiling, "OceanTiling", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_Ocean.m_fScrollSpeed, "OceanUVSpeed", 0.0f);
    for (int i = 0; i < 5; ++i)
    {
        uint8_t bytes[16];
        for (int k = 0; k < 4; ++k)
            bytecursor::StoreF32(bytes + 4 * k, m_Ocean.m_aafWaves[i][k]);
        pGFF->WriteFieldBinary(pStruct, bytes, sizeof(bytes), kWaveLabels[i]);
    }
    SaveFogOfWar(pGFF, pStruct);
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->SaveEventQueue(pGFF, pStruct);
    // The track playing now, which a load hands back to the sound manager as the area's track.
    if (g_pSound != nullptr)
        pGFF->WriteFieldWord(pStruct, g_pSound->GetCurrentTrack(), "CurrentMusic");
    else if (m_nCurrentMusic >= 0)
        pGFF->WriteFieldWord(pStruct, uint16_t(m_nCurrentMusic), "CurrentMusic");
    pGFF->WriteFieldWord(pStruct, uint16_t(m_nOverrideMusic), "OverrideMusic");
    return 1;
}

void CArea::ApplyOceanToScene(Scene& scene) const
{
    const CAreaOcean& o = m_Ocean;
    scene.SetOceanHeight(o.m_fHeight);
    scene.SetOceanFresnel(o.m_fFresnel);
    scene.SetOceanEnabled(o.m_bEnabled != 0);
    scene.SetOceanBounds(o.m_vMin, o.m_vMax);
    scene.SetOceanClip(o.m_afClip[0], o.m_afClip[1]);
    scene.SetOceanTiling(o.m_fTiling);
    scene.SetOceanScroll(o.m_afScroll[0], o.m_afScroll[1], o.m_fScrollSpeed);
    const float (&w)[5][4] = o.m_aafWaves;
    scene.SetOceanWaveDirX(w[0][0], w[0][1], w[0][2], w[0][3]);
    scene.SetOceanWaveDirY(w[1][0], w[1][1], w[1][2], w[1][3]);
    scene.SetOceanWaveFreq(w[2][0], w[2][1], w[2][2], w[2][3]);
    scene.SetOceanWaveHeight(w[3][0], w[3][1], w[3][2], w[3][3]);
    scene.SetOceanWaveOffset(w[4][0], w[4][1], w[4][2], w[4][3]);
}

void CArea::TakeOceanFromScene(const Scene& scene)
{
    const SceneOceanState& now = scene.GetOceanState();
    CAreaOcean& o = m_Ocean;
    o.m_fHeight = now.height;
    o.m_fFresnel = now.fresnel;
    o.m_bEnabled = now.enabled ? 1 : 0;
    o.m_afScroll[0] = now.uvScrollX;
    o.m_afScroll[1] = now.uvScrollY;
    o.m_vMin = now.boundsMin;
    o.m_vMax = now.boundsMax;
    o.m_afClip[0] = now.clipNear;
    o.m_afClip[1] = now.clipFar;
    o.m_fTiling = now.tiling;
    o.m_fScrollSpeed = now.uvSpeed;
    std::copy_n(now.waveDirX, 4, o.m_aafWaves[0]);
    std::copy_n(now.waveDirY, 4, o.m_aafWaves[1]);
    std::copy_n(now.waveFreq, 4, o.m_aafWaves[2]);
    std::copy_n(now.waveHeight, 4, o.m_aafWaves[3]);
    std::copy_n(now.waveOffset, 4, o.m_aafWaves[4]);
}

// ---- Becoming active and leaving play ------------------------------------------------------------------------

void CArea::ActivateObjectsOfType(uint32_t type)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint32_t slots = pStorage->GetSlotCount(type);
    uint32_t cursor = 0;
    for (CGameObject* pObject = pStorage->GetFirstObjectOfType(type, cursor); pObject != nullptr;
         pObject = pStorage->GetNextObjectOfType(type, cursor))
    {
        // The table grows once for the rest of the pool rather than once per tag. Objects out of play
        // keep their tags: scripts find them by tag to bring them back.
        if (pCampaign != nullptr)
            pCampaign->AddObjectTag(pObject->GetTag(), pObject->GetObjectId(), slots - cursor + 1);
        // Creatures placed in the area take their sound set as the area comes into play.
        if (CCreature* pCreature = pObject->AsCreature();
            pCreature != nullptr && CObjectId::IsStatic(pCreature->GetObjectId()))
            GiveCreatureSoundSet(*pCreature);
        if (pObject->IsActive())
            pObject->Activate();
    }
}

void CArea::ActivateAllObjects(IScene* /*pScene*/, int32_t /*activationMode*/, const char* entryWaypoint)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return;
    IApplication* pApp = GameObjectServices::GetApplication();
    // The start-up automatic load shows the bare layout: every object leaves play.
    if (pApp != nullptr && pApp->IsAutoLoadMode())
    {
        for (uint32_t type : kActivationOrder)
            DeactivateObjectsOfType(type, 0);
    }
    else
    {
        for (uint32_t type : kActivationOrder)
        {
            ActivateObjectsOfType(type);
            StepLoadingScreen();
        }
    }
    // The player arrives among the objects; then its tag and the area's join the campaign's table.
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pPlayer != nullptr)
        pPlayer->EnterArea(entryWaypoint);
    if (pCampaign != nullptr)
    {
        // The arrival may have entered the player already; the table keeps one entry per object.
        if (pPlayer != nullptr &&
            pCampaign->GetObjectIdByTag(pPlayer->GetTag(), 0, 0) != pPlayer->GetObjectId())
            pCampaign->AddObjectTag(pPlayer->GetTag(), pPlayer->GetObjectId(), 1);
        pCampaign->AddObjectTag(m_sTag, m_nObjectId, 1);
    }
    SetupFogOfWar();
    CreateAmbients();
    StepLoadingScreen();
    OpenGameplayHud(GameObjectServices::GetGuiManager());
    if (g_pSound != nullptr)
        g_pSound->SetMasterVolume(kActiveMasterVolume);
    SetAreaDataPath();
    StepLoadingScreen();
    ActivateSoundBanks();
    StepLoadingScreen();
}

void CArea::StepLoadingScreen()
{
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->StepLoadingScreen();
}

void CArea::SetAreaDataPath()
{
    if (g_pResMan == nullptr)
        return;
    // The name comes from a saved game: it must stay one folder inside the data folder.
    const CResRef::Terminated name = m_ResRef.GetTerminated();
    const std::string_view folder(name.m_sName);
    if (folder.empty() || folder == "." || folder == ".." || folder.find_first_of("\\/:") != std::string_view::npos)
    {
        QOR_WARNING_F("CArea::SetAreaDataPath(): area name \"%s\" is no folder name; the data path stays.",
                      name.m_sName);
        return;
    }
    CQorString path;
    path.Format("HD0:\\Data\\%s\\", name.m_sName);
    g_pResMan->SetDataPath(path);
}

void CArea::ActivateArea(IScene* pScene, int32_t /*activationMode*/)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // A minigame mission has no area of its own in play.
    if (pCampaign != nullptr && pCampaign->IsMiniGameRunning())
        return;
    StepLoadingScreen();
    m_pVisibilityRecord.reset();
    CGameObject::Activate();
    m_pScene = pScene;
    StepLoadingScreen();
    ApplyPerformanceSettings(m_sTag);
    // The start-up automatic load names the layout itself.
    IApplication* pApp = GameObjectServices::GetApplication();
    const bool autoLoad = pApp != nullptr && pApp->IsAutoLoadMode();
    LoadLayout(autoLoad ? pApp->GetAutoLoadLayout() : GetLayout());
    LoadHexGrid();
    StepLoadingScreen();
    if (pCampaign != nullptr)
    {
        if (CPathFinder* pFinder = pCampaign->GetPathFinder())
            pFinder->SetGrid(m_Grid.HasCells() ? &m_Grid : nullptr);
    }
    StepLoadingScreen();
    LoadSoundSets();
    D3DLogPrintf("---Done Activating Area (%s)---\n", m_sTag.CStr());
}

bool CArea::LoadLayout(const CResRef& layoutName)
{
    // The automatic load may place the player's arrival itself ("x y z").
    if (IApplication* pApp = GameObjectServices::GetApplication(); pApp != nullptr && pApp->IsAutoLoadMode())
    {
        CQorString text;
        if (pApp->ReadAutoLoadSetting("StartPosition", text))
        {
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            const bool parsed = std::sscanf(text.CStr(), "%f %f %f", &x, &y, &z) == 3;
            pApp->SetStartPositionOverride(parsed, x, y, z);
        }
    }
    m_aRooms.clear();
    m_pCurrentRoom = nullptr;
    m_aGrassKinds.clear();
    CLayout layout;
    if (!layoutName.IsValid() || !layout.LoadLayout(CQorString(layoutName.GetTerminated().m_sName)))
        return false;

    CAreaArtFile art;
    std::vector<uint8_t> artText;
    m_bArtFileLoaded = ReadResourceBytes(layoutName, kResTypeArt, artText) &&
                               art.Load(reinterpret_cast<const char*>(artText.data()), artText.size())
                           ? 1
                           : 0;
    if (m_bArtFileLoaded != 0)
        ParseArtFileGrass(art);

    for (int32_t i = 0; i < layout.GetRoomCount(); ++i)
    {
        auto room = std::make_unique<CRoom>();
        room->Create(layout.GetRoomName(i), layout.GetRoomPosition(i), m_pScene);
        // Without a scene (model views, tools) the room stands for its own model, loaded with the layout.
        if (m_pScene == nullptr)
            room->SetModelState(true, CRoom::kModelLoaded);
        room->SetWalkMeshName();
        room->PlaceWalkMesh();
        if (m_bArtFileLoaded != 0)
            art.ParseRoom(*room);
        if (room->IsWalkMeshRoom())
            room->LoadModelGeometry();
        m_aRooms.push_back(std::move(room));
    }
    // The rooms seen from each room come from the visibility file of the layout's name; without it each
    // room would see only itself and the walk-mesh models added below, and the rooms around it would never
    // load or draw.
    if (m_pScene != nullptr)
        m_pScene->LoadVisibility(layoutName.GetTerminated().m_sName);
    // Every room that is not a walk-mesh room takes the model of the first walk-mesh room (in layout
    // order) whose name contains its name.
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        if (room->IsWalkMeshRoom())
        {
            room->SetWalkMeshModel(room->GetModelGeometry());
            continue;
        }
        const CQorString name = room->GetName();
        for (const std::unique_ptr<CRoom>& candidate : m_aRooms)
        {
            if (candidate->IsWalkMeshRoom() && std::strstr(candidate->GetName().CStr(), name.CStr()) != nullptr)
            {
                room->SetWalkMeshModel(candidate->GetModelGeometry());
                break;
            }
        }
    }
    // Walk-mesh models are loaded for good and seen from every room: walking and line tests need them
    // wherever the camera is.
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        SceneRoom* seer = room->GetSceneRoom();
        for (const std::unique_ptr<CRoom>& walkRoom : m_aRooms)
        {
            SceneRoom* walkModel = walkRoom->GetSceneRoom();
            if (!walkRoom->IsWalkMeshRoom() || walkModel == nullptr || m_pScene == nullptr)
                continue;
            m_pScene->LoadRoom(walkModel);
            if (seer != nullptr)
                seer->visibleRooms.AppendUnique(walkModel);
            walkModel->kept = true;
        }
    }
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        CRoomWalkMesh* mesh = room->GetWalkMesh();
        if (g_pRules != nullptr && g_pRules->GetTable(0) != nullptr && mesh->GetEngineMesh() != nullptr)
        {
            mesh->AllocateFaces(mesh->GetFaceCount());
            mesh->CreateNewMaterialIDs();
        }
        room->ComputeBounds();
    }
    return true;
}

static std::vector<CHexGridPatch>* PatchesOfPlaceable(uint32_t uniqueId)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    uint32_t cursor = 0;
    for (CGameObject* pObject = pStorage != nullptr ? pStorage->GetFirstObjectOfType(kObjectTypePlaceable, cursor)
                                                    : nullptr;
         pObject != nullptr; pObject = pStorage->GetNextObjectOfType(kObjectTypePlaceable, cursor))
    {
        CArtPlaceable* pPlaceable = pObject->AsPlaceable();
        if (pPlaceable != nullptr && uint32_t(pPlaceable->m_nUniqueNumber) == uniqueId)
            return &pPlaceable->m_aHexGridPatches;
    }
    return nullptr;
}

bool CArea::LoadHexGrid()
{
    std::vector<uint8_t> bytes;
    if (!ReadResourceBytes(m_ResRef, kResTypeHex, bytes) || bytes.empty())
        return false;
    auto* text = reinterpret_cast<char*>(bytes.data());
    return CHexGridParser::LoadHexGrid(m_Grid, text, text + bytes.size(), &PatchesOfPlaceable) != 0;
}

void CArea::ApplyPerformanceSettings(const CQorString& tag)
{
    // Every key falls back to its default, so one area's tuning never carries into the next.
    EnginePerformanceSettings settings;
    CQorIniFile ini;
    const char* section = nullptr;
    if (!tag.IsEmpty() && ini.LoadFile("OVERRIDE4:gg_performance") != nullptr)
        section = ini.FindSection(tag.CStr(), 1);
    auto readFloat = [&](const char* key, float& value) {
        char text[64];
        float parsed = 0.0f;
        if (section != nullptr && ini.GetValue(text, sizeof(text), section, key, 0) &&
            std::sscanf(text, "%f", &parsed) == 1)
            value = parsed;
    };
    readFloat("grassbinsize", settings.grassBinSize);
    {
        char text[64];
        int parsed = 0;
        if (section != nullptr && ini.GetValue(text, sizeof(text), section, "use2passocean", 0) &&
            std::sscanf(text, "%d", &parsed) == 1)
            settings.twoPassOcean = parsed;
    }
    readFloat("shadowlodfar", settings.shadowLodFar);
    readFloat("animatehierarchylodfar", settings.animateHierarchyLodFar);
    readFloat("clothlodfar", settings.clothLodFar);
    readFloat("windupdatelodfar", settings.windUpdateLodFar);
    readFloat("danglybonelodfar", settings.danglyBoneLodFar);
    readFloat("characterfadefar", settings.characterFadeFar);
    readFloat("characterfadenear", settings.characterFadeNear);
    g_EnginePerformance = settings;
    // The gobs' distance fade reads the process-wide pair, which stores the far distance doubled.
    SetCharacterFade(settings.characterFadeNear, settings.characterFadeFar);
}

void CArea::LoadVoiceBanks()
{
    // The voice banks file: "HenchMen" and one list per area tag (lower case), each element one bank name
    // under its index in decimal.
    CResGFF gff(RESTYPE_GFF, CQorString("GFF "), CResRef("voperarea"));
    CResStruct top;
    if (g_pSound == nullptr || !gff.IsLoaded() || gff.GetTopLevelStruct(&top) == 0)
        return;
    auto loadList = [&](const char* label) {
        for (CResListElement element : CResListElements(gff, &top, label))
        {
            if (!element.IsValid())
                return;
            char index[16];
            std::snprintf(index, sizeof(index), "%d", element.m_nPosition);
            int32_t found = 0;
            const CQorString bank = gff.ReadFieldString(&element, index, &found, CQorString());
            if (found == 0)
                continue;
            CSoundBankHandle* handle = nullptr;
            g_pSound->LoadSoundBank(bank, &handle);
            if (handle != nullptr)
                m_aVoiceBanks.push_back(handle);
        }
    };
    loadList("HenchMen");
    StepLoadingScreen();
    loadList(m_sTag.LowerCase().CStr());
}

void CArea::LoadSoundSets()
{
    if (g_pSound == nullptr)
        return;
    auto load = [&](const char* name) {
        CSoundSetHandle* handle = nullptr;
        g_pSound->LoadSoundSet(CQorString(name), &handle);
        if (handle != nullptr)
            m_aSoundSets.push_back(handle);
    };
    for (const char* name : kEveryAreaSoundSets)
        load(name);
    if (const char* const* names = NamesForTag(kAreaSoundSets, std::size(kAreaSoundSets), m_sTag))
        for (int i = 0; i < 2 && names[i] != nullptr; ++i)
            load(names[i]);
}

void CArea::ActivateSoundBanks()
{
    if (g_pSound == nullptr)
        return;
    auto activate = [](const char* name) {
        g_pSound->ActivateWaveBank(name, kBankSlot);
        g_pSound->ActivateSoundBank(name, kBankSlot);
    };
    for (const char* name : kEveryAreaBanks)
        activate(name);
    if (const char* const* names = NamesForTag(kAreaBanks, std::size(kAreaBanks), m_sTag))
        for (int i = 0; i < 2 && names[i] != nullptr; ++i)
            activate(names[i]);
}

void CArea::ReleaseSoundHandles()
{
    if (g_pSound != nullptr)
    {
        for (CSoundSetHandle*& handle : m_aSoundSets)
            g_pSound->ReleaseSoundSet(&handle);
        for (CSoundBankHandle*& handle : m_aVoiceBanks)
            g_pSound->ReleaseSoundBank(&handle);
    }
    m_aSoundSets.clear();
    m_aVoiceBanks.clear();
}

void CArea::UnloadArea()
{
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        pGui->DeletePanel(kPanelAreaMap);
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr)
        pPlayer->Deactivate(0);
    DeleteAmbients();
    FreeFogOfWar();
    DetachGridFromPathFinder();
    m_aRooms.clear();
    m_pCurrentRoom = nullptr;
    m_nRoomIndex = -1;
    // The objects keep their active bits, so that a save made after leaving records them as they were;
    // camera waypoints are left alone.
    for (uint32_t type : kUnloadDeactivationOrder)
        DeactivateObjectsOfType(type, 1);
    if (pCampaign != nullptr)
        pCampaign->ClearTagTable();
    CGroundPile::DeleteAll(m_aGroundPiles);
    m_pLootTable.reset();
    m_bLootTableRead = 0;
    DeleteEngineAnimations(m_aEngineAnimations);
    ReleaseSoundHandles();
    CGameObject::Deactivate(0);
}

int32_t CArea::DeactivateObjectsOfType(uint32_t type, int32_t flag)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return 0;
    for (const bool isStatic : {true, false})
    {
        const uint32_t count = pStorage->GetObjectCount(type, isStatic);
        for (uint32_t i = 0; i < count; ++i)
        {
            CGameObject* pObject = pStorage->GetObjectByIndex(type, i, isStatic);
            if (pObject != nullptr && !CObjectId::IsDeleted(pObject->GetObjectId()))
                pObject->Deactivate(flag);
        }
    }
    return 1;
}

void CArea::UnloadRoomModels()
{
    if (m_pScene == nullptr)
        return;
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
        m_pScene->UnloadRoom(room->GetSceneRoom());
}

void CArea::RefreshObjects()
{
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->RefreshAllObjects();
}

// ---- Rooms ------------------------------------------------------------------------------------------------------

void CArea::RefreshAllCreatureAppearances() const
{
    uint32_t cursor = 0;
    for (CGameObject* pObject = GetFirstObjectOfType(kObjectTypeCreature, cursor); pObject != nullptr;
         pObject = GetNextObjectOfType(kObjectTypeCreature, cursor))
    {
        CCreature* pCreature = pObject->AsCreature();
        if (CCreatureAppearance* pAppearance = pCreature != nullptr ? pCreature->FindAppearance() : nullptr)
            pAppearance->SelectPartSet2();
    }
}

CGameObject* CArea::GetFirstObjectOfType(uint32_t type, uint32_t& cursor) const
{
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? pStorage->GetFirstObjectOfType(type, cursor) : nullptr;
}

CGameObject* CArea::GetNextObjectOfType(uint32_t type, uint32_t& cursor) const
{
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? pStorage->GetNextObjectOfType(type, cursor) : nullptr;
}

uint32_t CArea::GetNearestObject(uint32_t* pId, const Vector& point, uint32_t type, float maxDistance, uint8_t n,
                                 int32_t filter) const
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
    {
        if (pId != nullptr)
            *pId = kInvalidObjectId;
        return kInvalidObjectId;
    }
    return pStorage->GetNthNearestObjectOfType(pId, point, type, maxDistance, n, filter);
}

uint32_t CArea::GetObjectsInRadius(const Vector& point, float radius, uint32_t type, uint32_t** ppIds,
                                   int32_t activeOnly, int32_t ignoreHeight) const
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? pStorage->GetObjectsInRadius(m_nAreaListIndex, point, type, radius, ppIds,
                                                              activeOnly, ignoreHeight)
                               : 0;
}

uint32_t CArea::FindObjectsNearPoint(uint32_t* pId, const Vector& point, float radius, int32_t* pCycleOffset,
                                     float eyeHeight, uint32_t skipId, int32_t backwards) const
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
    {
        if (pId != nullptr)
            *pId = kInvalidObjectId;
        return kInvalidObjectId;
    }
    return pStorage->GetNextInteractionTarget(pId, int32_t(m_nAreaListIndex), point, radius, pCycleOffset,
                                              eyeHeight, skipId, backwards);
}

CRoom* CArea::GetRoom(int32_t index) const
{
    if (index < 0 || index >= GetRoomCount())
        return nullptr;
    return m_aRooms[size_t(index)].get();
}

int32_t CArea::GetRoomIndex(const CRoom* room) const
{
    for (size_t i = 0; i < m_aRooms.size(); ++i)
    {
        if (m_aRooms[i].get() == room)
            return int32_t(i);
    }
    return -1;
}

CRoom* CArea::AddRoom(std::unique_ptr<CRoom> room)
{
    m_aRooms.push_back(std::move(room));
    return m_aRooms.back().get();
}

// ---- The creature pool -------------------------------------------------------------------------------------------

int CArea::GetStaticCreatureCount() const
{
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
        return int(m_aStaticCreatures.size());
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? int(pStorage->GetObjectCount(kObjectTypeCreature, true)) : 0;
}

int CArea::GetDynamicCreatureCount() const
{
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
        return int(m_aDynamicCreatures.size());
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? int(pStorage->GetObjectCount(kObjectTypeCreature, false)) : 0;
}

CCreature* CArea::GetCreatureSlot(int index) const
{
    if (index < 0)
        return nullptr;
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
    {
        if (index < int(m_aStaticCreatures.size()))
            return m_aStaticCreatures[size_t(index)];
        index -= int(m_aStaticCreatures.size());
        return index < int(m_aDynamicCreatures.size()) ? m_aDynamicCreatures[size_t(index)] : nullptr;
    }
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = pStorage != nullptr ? pStorage->GetSlotObject(kObjectTypeCreature, uint32_t(index)) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}
