// The object factory and the registry's building, creation and area-save operations: the one place where
// game objects are constructed and destroyed.
#include "objects/objectfactory.h"

#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "world/area.h"

#include <memory>

namespace
{
// Builds the objects behind the registry's pools and carries the player and the area between save
// data and those pools. Allocate asks CreateGameObjectOfType for one object per slot, and that
// call goes to one of two makers held in globals, so a maker has to be set before the first pool
// is built. LoadPlayerAndArea joins the parts: it builds the player and area pools, picks the area
// from the player's saved fields, lets the area load its lists and then loads the player.
// SaveActiveArea goes the other way for the area, to a file or to memory.
GameObjectMaker g_pObjectMaker = nullptr;
GameObjectMaker g_pGameClassMaker = nullptr;
} // namespace

GameObjectMaker SetGameObjectMaker(GameObjectMaker maker)
{
    // The replaced maker is handed back so that a caller can restore it when it is done.
    GameObjectMaker previous = g_pObjectMaker;
    g_pObjectMaker = maker;
    return previous;
}

void InstallGameObjectClasses(GameObjectMaker maker)
{
    g_pGameClassMaker = maker;
}

CGameObject* CreateGameObjectOfType(uint32_t type)
{
    // A maker in front decides alone: when it returns null for a type, the installed classes are
    // not asked and the pool slot stays empty.
    if (g_pObjectMaker != nullptr)
        return g_pObjectMaker(type);
    return g_pGameClassMaker != nullptr ? g_pGameClassMaker(type) : nullptr;
}

// ---- Building pools ----------------------------------------------------------------------------------

bool CObjectStorageList::Allocate(uint32_t areaIndex, uint32_t type, int32_t staticCount,
                                  int32_t dynamicCount)
{
    // Replaced before the range check, which would refuse -1 as negative.
    if (dynamicCount == -1)
        dynamicCount = int32_t(kDefaultDynamicCount);
    // Both counts are checked before anything changes, so a refused call leaves the old pool
    // intact. The limits also keep the sum below from overflowing.
    if (staticCount < 0 || uint32_t(staticCount) > CObjectId::kMaxStaticSlots || dynamicCount < 0 ||
        uint32_t(dynamicCount) > CObjectId::kMaxDynamicSlots)
    {
        QOR_WARNING_F("CObjectStorageList::Allocate() refused %d static and %d dynamic slots of type %u",
                      staticCount, dynamicCount, type);
        return false;
    }
    // The decision to rebuild rests on the total, not on the split. Going from 3 static and 8
    // dynamic slots to 5 and 6 of the same type keeps the same 11 objects and just renumbers them.
    const uint32_t total = uint32_t(staticCount) + uint32_t(dynamicCount);

    // A pool of another class cannot be reused in place, whatever its size.
    if (total != GetSlotCount() || (type != m_nType && total != 0))
    {
        // Free sets both counts to 0 and they are set again after the new objects exist, so the
        // pool reports no slots while its objects are being constructed.
        Free();
        m_nAgeCounter = 0;
        if (total != 0)
        {
            // The three arrays share the slot index and must stay equally long; the slot walks
            // index the age stamps without a check of their own.
            m_aObjects.assign(total, nullptr);
            m_aAgeStamps.assign(total, 0);
            m_aScratchIds.assign(total, kInvalidObjectId);
            for (uint32_t slot = 0; slot < total; ++slot)
                m_aObjects[slot] = CreateGameObjectOfType(type);
        }
    }
    m_nType = type;
    m_nStaticCount = uint32_t(staticCount);
    m_nDynamicCount = uint32_t(dynamicCount);

    const bool isArea = type == kObjectTypeArea;
    for (uint32_t slot = 0; slot < total; ++slot)
    {
        CGameObject* object = m_aObjects[slot];
        if (object == nullptr)
            continue;
        object->Init();
        const uint32_t ownArea = isArea ? slot : areaIndex;
        // With 3 static slots, slot 2 gets static index 2, while slot 4 gets dynamic index 1 with
        // the deleted bit set and generation 1. That bit is what marks a dynamic slot as free for
        // AllocateDynamicSlot.
        if (slot < m_nStaticCount)
            object->SetObjectId(CObjectId::Make(ownArea, type, slot, false, true, 0));
        else
            object->SetObjectId(CObjectId::Make(ownArea, type, slot - m_nStaticCount, true, false, 1));
    }
    return true;
}

bool CObjectStorage::AllocateList(uint32_t areaIndex, uint32_t type, int32_t staticCount,
                                  int32_t dynamicCount)
{
    switch (type)
    {
    case kObjectTypeCreature:
        // The caller's dynamic count is overruled here, even a negative one, so for these three
        // types just the static count can still be refused.
        dynamicCount = kCreatureDynamicSlots;
        break;
    case kObjectTypeProjectile:
        dynamicCount = kProjectileDynamicSlots;
        break;
    case kObjectTypeStore:
        dynamicCount = kStoreDynamicSlots;
        break;
    case kObjectTypeTrigger:
    case kObjectTypePlaceable:
    case kObjectTypeWaypoint:
    case kObjectTypeSoundObject:
    case kObjectTypeCrowd:
    case kObjectTypeCameraWaypoint:
        // These types keep the count given, so a -1 reaches Allocate and becomes 8 dynamic slots.
        break;
    default:
        return true;
    }
    return GetList(type)->Allocate(areaIndex, type, staticCount, dynamicCount);
}

void CObjectStorage::ResetAllPools()
{
    static constexpr uint32_t kOrder[] = {
        kObjectTypeCreature,       kObjectTypeTrigger,        kObjectTypePlaceable,  kObjectTypeWaypoint,
        kObjectTypeSoundObject,    kObjectTypeCrowd,          kObjectTypeProjectile, kObjectTypeStore,
        kObjectTypeCameraWaypoint, kObjectTypePlayerCreature, kObjectTypeArea};
    // Zero counts make Allocate free the pool and construct nothing; for a pool that is already
    // empty it does little more than record the type.
    for (uint32_t type : kOrder)
        GetList(type)->Allocate(0, type, 0, 0);
}

void CObjectStorage::RemoveAllObjects()
{
    static constexpr uint32_t kOrder[] = {
        kObjectTypeCreature,   kObjectTypeTrigger,     kObjectTypePlaceable,
        kObjectTypeWaypoint,   kObjectTypeSoundObject, kObjectTypeCrowd,
        kObjectTypeProjectile, kObjectTypeStore,       kObjectTypeCameraWaypoint};
    // The count is 0 until an area load sets it, so before that the area pools are skipped and
    // just the two lists below are walked.
    for (int32_t area = 0; area < m_nLoadedAreaCount; ++area)
    {
        for (uint32_t type : kOrder)
            GetList(type)->RemoveAll();
    }
    for (CObjectStorageList* list : {&m_AreaList, &m_PlayerList})
    {
        const uint32_t count = list->GetSlotCount();
        for (uint32_t slot = 0; slot < count; ++slot)
        {
            // GetSlotObject also returns objects whose id is marked deleted, so those get Remove
            // as well.
            if (CGameObject* object = list->GetSlotObject(slot))
                object->Remove();
        }
    }
}

// ---- Creating objects during play ----------------------------------------------------------------------

CGameObject* CObjectStorage::CreateDynamicObject(const CResRef& blueprint, uint32_t type)
{
    // The area index 0 is ignored by the callee. With no free slot this takes over a live object,
    // and ids held for that object then stop resolving.
    CGameObject* object = AllocateDynamicSlot(0, type);
    if (object == nullptr)
        return nullptr;
    // A store may be made without a blueprint and filled by its caller.
    if (type == kObjectTypeStore && !blueprint.IsValid())
        return object;
    // The name must be set first, because CreateBlueprint is passed none.
    object->SetResRef(blueprint);
    object->CreateBlueprint();
    return object;
}

CProjectile* CObjectStorage::AllocateProjectile()
{
    CGameObject* object = m_ProjectileList.AllocateDynamicSlot();
    return object != nullptr ? object->AsProjectile() : nullptr;
}

// ---- The area's own save file ------------------------------------------------------------------------

namespace
{
// An area resource name from a saved game names a file in the in-progress folder, which is packed into
// the slot's archive: it must be a name the archive accepts as a record.
bool IsPlainFileName(const CResRef& name)
{
    return IsSafeArchiveRecordName(name.GetTerminated().m_sName);
}
} // namespace

int CObjectStorage::SaveActiveArea(const CQorString& folder, int32_t kind, uint8_t** ppMemoryImage,
                                   uint32_t* pMemorySize)
{
    // A null area is not refused until Save is due below; until then the path merely stays empty.
    CArea* area = m_pCampaign != nullptr ? m_pCampaign->GetActiveArea() : nullptr;
    CQorString path;
    if (kind != kSaveKindMemory && area != nullptr)
    {
        if (!IsPlainFileName(area->GetResRef()))
        {
            D3DLogPrintf("CObjectStorage::SaveActiveArea() refused the area name \"%s\"\n",
                         area->GetResRef().GetTerminated().m_sName);
            return 0;
        }
        path = folder + CQorString(area->GetResRef().GetTerminated().m_sName);
    }

    CResGFF gff;
    CResStruct top;
    if (gff.CreateNew(&top, CQorString("SAV ")) == 0)
        return 0;
    // Saving comes before the old memory image is freed, so a failed Save leaves that image
    // untouched.
    if (area == nullptr || area->Save(&gff, &top) == 0)
        return 0;

    if (kind != kSaveKindMemory)
        return gff.WriteToFile(path, kResTypeSav) != 0 ? 1 : 0;

    // Kind 3: into the buffer given, else into the campaign's in-memory save record.
    if (ppMemoryImage == nullptr || pMemorySize == nullptr)
    {
        // The campaign cannot be null here, since the area came from it. If either output pointer
        // is missing, both are redirected to the record.
        CInMemorySave* record = m_pCampaign->GetInMemorySave();
        if (record == nullptr)
            return 0;
        ppMemoryImage = &record->m_pAreaImage;
        pMemorySize = &record->m_nAreaImageSize;
    }
    // The buffer owns its image: one left from an earlier save is freed, not leaked.
    uint8_t* previous = *ppMemoryImage;
    // The image must have been allocated with new[], and a caller's pointer must be null or own
    // such an image on entry. Clearing it afterwards keeps a stale pointer from being freed again
    // by the next save.
    delete[] previous;
    *ppMemoryImage = nullptr;
    *pMemorySize = 0;
    return gff.WriteToBuffer(ppMemoryImage, pMemorySize) != 0 ? 1 : 0;
}

// ---- Opening a game: the player and the current area -----------------------------------------------------

CPlayerCreature* CObjectStorage::GetPlayerObject() const
{
    // Asking for static slot 0 falls back to dynamic slot 0 when the pool has no static slots.
    CGameObject* object = GetObjectByIndex(kObjectTypePlayerCreature, 0, true);
    return object != nullptr ? object->AsPlayerCreature() : nullptr;
}

bool CObjectStorage::LoadPlayerAndArea(CResGFF& gff, const CQorString& sourceName, int32_t importStage)
{
    // The keep-player stage must not touch the player brought in earlier, and RemoveAllObjects
    // would call Remove on it too.
    if (importStage != kImportKeepPlayer)
        RemoveAllObjects();

    CResStruct top;
    CResStruct playerStruct;
    gff.GetTopLevelStruct(&top);
    if (gff.GetStructField(&playerStruct, &top, "PlayerCreature") == 0)
        return false;

    if (importStage == kImportPlayerOnly)
    {
        // This stage ends before the area pool is touched; the area follows in a later call with
        // the keep-player stage.
        m_PlayerList.Allocate(0, kObjectTypePlayerCreature, 1, 0);
        CPlayerCreature* player = GetPlayerObject();
        if (player == nullptr || player->Load(&gff, &playerStruct) == 0)
            return false;
        player->CreateBlueprint();
        return true;
    }

    // The area to open: the one a transition under way leads to, else the one the player stood in.
    int32_t found = 0;
    int32_t areaIndex = 0;
    CQorString pendingArea = gff.ReadFieldString(&playerStruct, "PendingArea", &found, CQorString());
    CQorString pendingWaypoint;
    CQorString pendingFrom;
    if (found != 0)
    {
        pendingWaypoint = gff.ReadFieldString(&playerStruct, "PendingWP", nullptr, CQorString());
        areaIndex = m_pCampaign != nullptr ? m_pCampaign->GetAreaListIndex(pendingArea.CStr()) : -1;
        pendingFrom = gff.ReadFieldString(&playerStruct, "PendingAreaFrom", nullptr, CQorString());
    }
    else
    {
        // A DWORD as the player writes it; older saves wrote an INT. An index past the ints names no area.
        constexpr int32_t kGffInt = 5;
        // Both forms end in one unsigned value, so an old INT of -1 becomes 0xFFFFFFFF and is
        // turned into -1 below, just like a DWORD that is too large. A saved 3 stays 3.
        const uint32_t saved = gff.GetFieldType(&playerStruct, "CurrentArea", -1) == kGffInt
                                   ? uint32_t(gff.ReadFieldInt(&playerStruct, "CurrentArea", nullptr, 0))
                                   : gff.ReadFieldDword(&playerStruct, "CurrentArea", nullptr, 0);
        areaIndex = saved > uint32_t(INT32_MAX) ? -1 : int32_t(saved);
    }

    // Allocate runs Init and assigns a new id even when it keeps the object, which would reset the
    // player being kept.
    if (importStage != kImportKeepPlayer)
        m_PlayerList.Allocate(0, kObjectTypePlayerCreature, 1, 0);
    m_AreaList.Allocate(0, kObjectTypeArea, 1, 0);
    m_nLoadedAreaCount = 1;

    CResList areaList;
    CResStruct areaEntry;
    if (gff.GetListField(&areaList, &top, "AreaList") == 0 ||
        gff.GetListElement(&areaEntry, &areaList, areaIndex) == 0)
        return false;
    const CResRef areaResRef = gff.ReadFieldResRef(&areaEntry, "ResRef", nullptr, CResRef());
    const CQorString areaTag = gff.ReadFieldString(&areaEntry, "Tag", nullptr, CQorString());
    if (!IsPlainFileName(areaResRef))
    {
        D3DLogPrintf("CObjectStorage::LoadPlayerAndArea() refused the area name \"%s\"\n",
                     areaResRef.GetTerminated().m_sName);
        return false;
    }
    // The named copy keeps the characters alive for as long as areaName points at them.
    const CResRef::Terminated terminatedName = areaResRef.GetTerminated();
    const char* areaName = terminatedName.m_sName;

    // A saved game prefers the in-progress copy of the area; the game data holds its first state.
    std::unique_ptr<CResGFF> areaFile;
    if (!sourceName.IsEmpty())
    {
        CQorString aliasPath;
        aliasPath.Format("SCRATCH:\\%s\\%s.sav", "INPROGRESS", areaName);
        CQorString path;
        // The copy is moved into areaFile once it has loaded completely; if any step fails,
        // areaFile stays null and the game data is used.
        auto copy = std::make_unique<CResGFF>();
        if (g_pQorBase != nullptr &&
            g_pQorBase->GetAliasList()->ResolveFileName(aliasPath, kResTypeInvalid, path) &&
            copy->GetFileData(path) == GFF_FILEDATA_OK)
            areaFile = std::move(copy);
    }
    if (!areaFile)
    {
        areaFile = std::make_unique<CResGFF>(kResTypeSav, CQorString("SAV "), areaResRef);
        if (!areaFile->IsLoaded())
        {
            CQorString message;
            message.Format("Missing area resource %s.SAV", areaName);
            QOR_ASSERT(message.CStr());
            // The area reads its lists one by one and carries on past a missing one; a missing file has
            // none at all, which is no area to play.
            return false;
        }
    }

    // Every area id reaches slot 0 of the area pool.
    CGameObject* areaObject = GetObjectById(CObjectId::MakeAreaId(uint32_t(areaIndex)));
    CArea* area = areaObject != nullptr ? areaObject->AsArea() : nullptr;
    CResStruct areaTop;
    areaFile->GetTopLevelStruct(&areaTop);
    if (area == nullptr || !area->LoadObjectLists(areaFile.get(), &areaTop, areaTag))
        return false;
    // The lists have been read, so the file's memory is released before the player loads.
    areaFile.reset();
    area->SetResRef(areaResRef);
    area->SetTag(areaTag);

    CPlayerCreature* player = GetPlayerObject();
    if (player == nullptr || player->Load(&gff, &playerStruct) == 0)
        return false;
    // A kept player already went through CreateBlueprint in the player-only stage.
    if (importStage != kImportKeepPlayer)
        player->CreateBlueprint();

    // The pending area alone chose which area to open; the transition is put back on the player
    // just when a waypoint was saved with it.
    if (!pendingWaypoint.IsEmpty())
    {
        player->m_sPendingArea = pendingArea;
        player->m_sPendingWaypoint = pendingWaypoint;
        player->m_sPendingAreaFrom = pendingFrom;
    }
    return true;
}
