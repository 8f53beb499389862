#include "objects/gameobject.h"

#include "base/qorresman.h"
#include "base/res.h"
#include "base/resgff.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/blueprint.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "script/deferredscript.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/room.h"

#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace
{
// The cutscene stand-in object counts as being in room 0 wherever it stands.
const char* const kCutsceneTag = "q00p_cutscene";

// A creature with this status (transformed) gets statuses 42 and 74 before its effects are stripped.
constexpr int kStatusTransformed = 72;

// A room counts as loaded while its scene model reports load state 1 or 3.
bool RoomIsLoaded(const CRoom* pRoom)
{
    return pRoom->ModelStateIs1() || pRoom->ModelStateIs3();
}

// The stored index of room n: n while its model is loaded (or there is no such room), else -n-3.
int32_t RoomIndexFor(CArea* pArea, int32_t room)
{
    const CRoom* pRoom = pArea->GetRoom(room);
    return (pRoom == nullptr || RoomIsLoaded(pRoom)) ? room : -room - 3;
}

// The registry's object for the area of an object id (area ids resolve whatever their index), or null.
CGameObject* LookupAreaObject(uint32_t objectId)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return nullptr;
    CGameObject* pObject = nullptr;
    if (pStorage->LookupObject(CObjectId::MakeAreaId(CObjectId::GetAreaIndex(objectId)), &pObject) !=
        OBJECT_LOOKUP_FOUND)
        return nullptr;
    return pObject;
}
} // namespace

CGameObject::CGameObject() = default;

// ---- Object memory ----------------------------------------------------------------------------------

namespace
{
// Room for every pool of a large area twice over; beyond it freed blocks go back to the heap.
constexpr size_t kMaxRecycledBytes = 64u << 20;
// Block sizes kept apart: every pool type is a class of its own, so a few dozen are plenty; blocks of
// further sizes go back to the heap.
constexpr size_t kMaxRecycledSizes = 32;

struct RecycledBlocks
{
    struct Bucket
    {
        size_t size = 0;
        std::vector<void*> blocks;
    };
    Bucket buckets[kMaxRecycledSizes];
    size_t bucketCount = 0;
    size_t bytes = 0;
    size_t count = 0;

    std::vector<void*>* Find(size_t size)
    {
        for (size_t i = 0; i < bucketCount; ++i)
            if (buckets[i].size == size)
                return &buckets[i].blocks;
        return nullptr;
    }
};

// Never destroyed: objects freed by other static destructors may still arrive here.
RecycledBlocks& Recycled()
{
    static RecycledBlocks* blocks = new RecycledBlocks;
    return *blocks;
}

// The pools are built and torn down on one thread. The first thread to make or free a game object owns
// the kept blocks, so their lists need no lock; objects of any other thread come from and go to the
// heap directly (a kept block is a heap block, so any thread may give it back).
std::atomic<bool> g_bRecycledClaimed{false};
thread_local int8_t t_nRecycledOwner = -1;

bool OwnsRecycledBlocks()
{
    if (t_nRecycledOwner < 0)
    {
        bool expected = false;
        t_nRecycledOwner = g_bRecycledClaimed.compare_exchange_strong(expected, true) ? 1 : 0;
    }
    return t_nRecycledOwner == 1;
}
} // namespace

void* CGameObject::operator new(size_t size)
{
    if (OwnsRecycledBlocks())
    {
        RecycledBlocks& recycled = Recycled();
        std::vector<void*>* list = recycled.Find(size);
        if (list != nullptr && !list->empty())
        {
            void* block = list->back();
            list->pop_back();
            recycled.bytes -= size;
            --recycled.count;
            ASAN_UNPOISON_MEMORY_REGION(block, size);
            return block;
        }
    }
    return ::operator new(size);
}

void CGameObject::operator delete(void* block, size_t size)
{
    if (block == nullptr)
        return;
    if (OwnsRecycledBlocks())
    {
        RecycledBlocks& recycled = Recycled();
        std::vector<void*>* list = recycled.Find(size);
        if (list == nullptr && recycled.bucketCount < kMaxRecycledSizes)
        {
            RecycledBlocks::Bucket& bucket = recycled.buckets[recycled.bucketCount++];
            bucket.size = size;
            list = &bucket.blocks;
        }
        if (list != nullptr && recycled.bytes + size <= kMaxRecycledBytes)
        {
            list->push_back(block);
            recycled.bytes += size;
            ++recycled.count;
            // A dangling pointer to a freed object still faults under the address sanitizer.
            ASAN_POISON_MEMORY_REGION(block, size);
            return;
        }
    }
    ::operator delete(block, size);
}

void* CGameObject::operator new(size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void CGameObject::operator delete(void* block, size_t size, std::align_val_t alignment)
{
    ::operator delete(block, size, alignment);
}

void CGameObject::ReleaseRecycledMemory()
{
    RecycledBlocks& recycled = Recycled();
    for (size_t i = 0; i < recycled.bucketCount; ++i)
    {
        RecycledBlocks::Bucket& bucket = recycled.buckets[i];
        for (void* block : bucket.blocks)
        {
            ASAN_UNPOISON_MEMORY_REGION(block, bucket.size);
            ::operator delete(block, bucket.size);
        }
        bucket.size = 0;
        std::vector<void*>().swap(bucket.blocks);
    }
    recycled.bucketCount = 0;
    recycled.bytes = 0;
    recycled.count = 0;
}

size_t CGameObject::GetRecycledBlockCount()
{
    return Recycled().count;
}

CGameObject::~CGameObject()
{
    // Derived destructors have run: only the base part of Remove can still be reached here.
    CGameObject::Remove();
}

void CGameObject::Remove()
{
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->RemoveEventsFor(m_nObjectId);
    if (CGameObject_Effects* pEffects = GetEffects())
    {
        RemoveAllEffects();
        pEffects->Clear();
    }
    m_pModeTable = nullptr;
    // One demand and one reference back; the last holder deletes the blueprint.
    CBlueprint::Drop(m_pStaticCResObject);
}

void CGameObject::Init()
{
    // A reused slot holds a new object: nothing of the last one's may show through. The AI part goes
    // first, while the id still names the object leaving.
    if (CGameObject_AI* pAI = GetAI())
        pAI->Reset();
    m_sTag = CQorString();
    m_ResRef = CResRef();
    m_nKillerId = OBJECT_INVALID;
    m_nLastDamagerId = OBJECT_INVALID;
    m_nFlags = OBJECT_FLAG_UNTARGETABLE;
    m_nRoomIndex = ROOM_INDEX_UNKNOWN;
    m_nObjectId = OBJECT_INVALID;
    // Init normally follows Remove; a blueprint or table still held is given back rather than leaked.
    CBlueprint::Drop(m_pStaticCResObject);
    m_pModeTable = m_aModeStorage;
    for (int32_t i = 0; i < kModeCount; i++)
        m_pModeTable[i] = 0;
}

void CGameObject::Update()
{
    uint32_t day = 0;
    uint32_t ms = 0;
    if (CWorldTimer* pTimer = GameObjectServices::GetFocusTimer())
        pTimer->GetWorldTime(day, ms);
    if (CGameObject_Effects* pEffects = GetEffects())
        pEffects->Update(day, ms);
    if (CGameObject_VisualEffects* pVisualEffects = GetVisualEffects())
        pVisualEffects->Update();
    if (IsActive())
    {
        UpdateRoom();
        if (CGameObject_Positional* pPositional = GetPositional())
            pPositional->SetPreviousPosition(pPositional->GetPosition());
    }
}

void CGameObject::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                               uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    payload.Free();
}

void CGameObject::UpdateRoom()
{
    CGameObject_Positional* pPositional = GetPositional();
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pPositional != nullptr && pArea != nullptr)
    {
        const Vector& position = pPositional->GetPosition();
        if (position == pPositional->GetPreviousPosition() && m_nRoomIndex != ROOM_INDEX_UNKNOWN &&
            m_nRoomIndex != ROOM_INDEX_NONE)
        {
            // Not moved: only the loaded state of the known room can have changed.
            const int32_t room = m_nRoomIndex <= -3 ? -m_nRoomIndex - 3 : m_nRoomIndex;
            if (room >= 0)
                m_nRoomIndex = RoomIndexFor(pArea, room);
        }
        else
        {
            const int32_t room = pArea->GetRoomIndexAtPoint(position);
            m_nRoomIndex = room < 0 ? ROOM_INDEX_NONE : RoomIndexFor(pArea, room);
        }
    }
    else
    {
        m_nRoomIndex = 0;
    }
    if (m_sTag == kCutsceneTag)
        m_nRoomIndex = 0;
}

void CGameObject::Activate()
{
    m_nFlags |= OBJECT_FLAG_ACTIVE;
    if (CGameObject_AI* pAI = GetAI())
        pAI->Activate();
}

void CGameObject::Deactivate(int32_t keepActive)
{
    if (keepActive == 0)
        m_nFlags &= ~OBJECT_FLAG_ACTIVE;
    if (CGameObject_AI* pAI = GetAI())
        pAI->Deactivate();
    if (CGameObject_SoundSource* pSoundSource = GetSoundSource())
        pSoundSource->Deactivate();
    if (CGameObject_Inventory* pInventory = GetInventory())
        pInventory->ClearStacks();
}

void CGameObject::SetModeValue(int32_t index, int32_t value)
{
    if (index < 0 || index >= kModeCount || m_pModeTable == nullptr)
        return;
    for (int32_t i = 0; i < kModeCount; i++)
        m_pModeTable[i] = 0;
    m_pModeTable[index] = value;
}

int32_t CGameObject::GetModeValue(int32_t index) const
{
    if (index < 0 || index >= kModeCount || m_pModeTable == nullptr)
        return 0;
    return m_pModeTable[index];
}

bool CGameObject::GetFlagBit(uint32_t n) const
{
    if (n >= 32)
    {
        QOR_ASSERT(nullptr);
        return false;
    }
    return (m_nFlags >> n) & 1u;
}

void CGameObject::BindParts()
{
    if (CGameObject_Positional* pPositional = GetPositional())
        pPositional->SetOwner(this);
    if (CGameObject_Inventory* pInventory = GetInventory())
        pInventory->SetOwner(this);
    if (CGameObject_AI* pAI = GetAI())
        pAI->SetOwner(this);
    if (CGameObject_Effects* pEffects = GetEffects())
        pEffects->SetOwner(this);
    if (CGameObject_VisualEffects* pVisualEffects = GetVisualEffects())
        pVisualEffects->SetOwner(this);
    if (CGameObject_SoundSource* pSoundSource = GetSoundSource())
        pSoundSource->SetOwner(this);
}

CArea* CGameObject::GetArea() const
{
    CGameObject* pObject = LookupAreaObject(m_nObjectId);
    return pObject != nullptr ? pObject->AsArea() : nullptr;
}

CScriptLocation CGameObject::GetLocation()
{
    CScriptLocation location;
    CGameObject_Positional* pPositional = GetPositional();
    if (pPositional == nullptr)
    {
        QOR_WARNING("");
        return location;
    }
    const Vector& position = pPositional->GetPosition();
    const Vector& orientation = pPositional->GetOrientation();
    location.m_fPositionX = position.x;
    location.m_fPositionY = position.y;
    location.m_fPositionZ = position.z;
    location.m_fOrientationX = orientation.x;
    location.m_fOrientationY = orientation.y;
    location.m_fOrientationZ = orientation.z;
    if (CArea* pArea = GetArea())
        location.m_nArea = pArea->GetObjectId();
    return location;
}

int32_t CGameObject::RunScriptOnSelf(const CQorString& name)
{
    CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine();
    if (name.IsEmpty() || pMachine == nullptr)
        return 0;
    return pMachine->RunScript(name.CStr(), m_nObjectId, 1);
}

int32_t CGameObject::RunScriptSlot(int32_t slot)
{
    const CResRef* pScript = GetScript(slot);
    if (pScript == nullptr || !pScript->IsValid())
        return 0;
    return RunScriptOnSelf(CQorString(pScript->GetTerminated().m_sName));
}

void CGameObject::RunDeferredScriptEvent(CAIVariantData& payload)
{
    CDeferredScript* pScript = payload.GetDeferredScript();
    if (pScript == nullptr)
        return;
    payload.Reset();
    if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
        pMachine->RunDeferredScript(pScript, m_nObjectId, 1);
    else
        DeleteDeferredScript(pScript);
}

CScriptEvent* CGameObject::TakeScriptEventOrAssert(CAIVariantData& payload, const char* handler)
{
    CScriptEvent* pEvent = payload.TakeScriptEvent();
    if (pEvent == nullptr)
    {
        CQorString message;
        message.Format("%s processing an event without a CScriptEvent when one was expected.", handler);
        QOR_ASSERT(message.CStr());
    }
    return pEvent;
}

void CGameObject::RemoveAllEffects()
{
    CGameObject_Effects* pEffects = GetEffects();
    if (pEffects == nullptr)
        return;
    m_bRemovingEffects = 1;
    if (pEffects->GetEffectCount() != 0)
    {
        CCreature* pCreature = AsCreature();
        if (pCreature != nullptr && pCreature->HasStatus(kStatusTransformed))
        {
            pCreature->SetStatus(42, 1, 1, 2.0f);
            pCreature->SetStatus(74, 1, -1, 2.0f);
        }
        uint32_t henchmanId = OBJECT_INVALID;
        if (CPlayerCreature* pPlayer = AsPlayerCreature())
            pPlayer->GetActiveHenchmanId(&henchmanId);
        // Last first; after each removal the walk starts again from the new last entry, since a remove
        // handler may take other effects with it. An effect whose handler refuses to go is passed over,
        // so a refusal cannot hold the walk on one entry for ever.
        int32_t index = pEffects->GetEffectCount() - 1;
        while (index >= 0)
        {
            CGameEffect* pEffect = pEffects->GetEffectAt(index);
            const bool keep = pEffect == nullptr || pEffect->GetDurationType() == 3 ||
                              pEffect->GetDurationType() == 4 || pEffect->m_bRemoveInProgress != 0 ||
                              (henchmanId != OBJECT_INVALID && pEffect->m_nCreator == henchmanId &&
                               (pEffect->m_nType == 30 || pEffect->m_nType == 33 || pEffect->m_nType == 34));
            if (!keep && pEffects->RemoveEffect(pEffect) == 1)
                index = pEffects->GetEffectCount() - 1;
            else
                --index;
        }
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetAIActive(1);
    }
    m_bRemovingEffects = 0;
}

bool CGameObject::ObjectsShareCombatArea(uint32_t firstId, uint32_t secondId)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = pStorage != nullptr ? pStorage->GetObjectById(firstId) : nullptr;
    if (pObject == nullptr)
        return false;
    if (CCreature* pCreature = pObject->AsCreature())
        return pCreature->SharesCombatAreaWithObject(secondId);
    if (CArtPlaceable* pPlaceable = pObject->AsPlaceable())
        return pPlaceable->SharesCombatAreaWithObject(secondId);
    return false;
}

void CGameObject::SoundObject_UpdateSoundSourcePosition()
{
    CGameObject_SoundSource* pSoundSource = GetSoundSource();
    if (pSoundSource == nullptr)
    {
        QOR_ASSERT("CGameObject::SoundObject_UpdateSoundSourcePosition() Object does not have soundobject data");
        return;
    }
    pSoundSource->UpdatePosition();
}

int CGameObject::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    int32_t found = 0;
    // The flags word travels whole; the reader copies at most its four bytes.
    uint8_t bytes[4] = {0, 0, 0, 0};
    pGFF->ReadFieldBinary(pStruct, bytes, sizeof(bytes), "BitArray", &found, nullptr);
    if (found != 0)
        m_nFlags = bytecursor::LoadU32(bytes);

    m_ResRef = pGFF->ReadFieldResRef(pStruct, "ResRef", nullptr, CResRef());
    m_sTag = pGFF->ReadFieldString(pStruct, "Tag", nullptr, CQorString());

    uint8_t value = pGFF->ReadFieldByte(pStruct, "Active", &found, 0);
    if (found != 0)
        SetFlagBits(OBJECT_FLAG_ACTIVE, value);

    // Older data stores the untargetable state as an int.
    const int32_t untargetableType = pGFF->GetFieldType(pStruct, "Untargetable", -1);
    if (untargetableType >= 0)
    {
        int32_t untargetable = 0;
        if (untargetableType == int32_t(GFF_TYPE_BYTE))
            untargetable = pGFF->ReadFieldByte(pStruct, "Untargetable", &found, 0);
        else
            untargetable = pGFF->ReadFieldInt(pStruct, "Untargetable", &found, 0);
        if (found != 0)
            SetFlagBits(OBJECT_FLAG_UNTARGETABLE, untargetable);
    }

    value = pGFF->ReadFieldByte(pStruct, "Unselectable", &found, 0);
    if (found != 0)
        SetFlagBits(OBJECT_FLAG_UNSELECTABLE, value);

    // Saves carry the plot state in "BitArray" only, so an absent "PlotObject" keeps that bit.
    value = pGFF->ReadFieldByte(pStruct, "PlotObject", &found, 0);
    if (found != 0)
        SetFlagBits(OBJECT_FLAG_PLOT, value);

    const uint32_t objectId = pGFF->ReadFieldDword(pStruct, "ObjectId", &found, OBJECT_INVALID);
    if (found != 0 && objectId != OBJECT_INVALID)
        m_nObjectId = objectId;

    if (CGameObject_Positional* pPositional = GetPositional())
    {
        if (pPositional->Load(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_Inventory* pInventory = GetInventory())
    {
        // A new campaign that keeps an imported player keeps the inventory read before.
        const bool keepImported = AsPlayerCreature() != nullptr &&
                                  GameObjectServices::GetPlayerImportStage() == CObjectStorage::kImportKeepPlayer;
        if (!keepImported && pInventory->Load(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_AI* pAI = GetAI())
    {
        if (pAI->Load(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_Effects* pEffects = GetEffects())
    {
        if (pEffects->Load(pGFF, pStruct) == 0)
            return 0;
    }
    // The visual-effect and sound-source parts read nothing.
    return 1;
}

int CGameObject::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    uint8_t bytes[4];
    bytecursor::StoreU32(bytes, m_nFlags);
    if (pGFF->WriteFieldBinary(pStruct, bytes, sizeof(bytes), "BitArray") == 0)
        return 0;
    if (pGFF->WriteResRefUnlessDefault(pStruct, m_ResRef, "ResRef", CResRef()) == 0)
        return 0;
    if (pGFF->WriteStringUnlessDefault(pStruct, m_sTag, "Tag", CQorString()) == 0)
        return 0;
    if (pGFF->WriteDwordUnlessDefault(pStruct, m_nObjectId, "ObjectId", OBJECT_INVALID) == 0)
        return 0;
    if (CGameObject_Positional* pPositional = GetPositional())
    {
        if (pPositional->Save(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_Inventory* pInventory = GetInventory())
    {
        if (pInventory->Save(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_AI* pAI = GetAI())
    {
        if (pAI->Save(pGFF, pStruct) == 0)
            return 0;
    }
    if (CGameObject_Effects* pEffects = GetEffects())
    {
        if (pEffects->Save(pGFF, pStruct) == 0)
            return 0;
    }
    return 1;
}
