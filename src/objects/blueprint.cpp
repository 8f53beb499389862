#include "objects/blueprint.h"

#include "base/qordebug.h"

namespace
{

// The blueprint label of each script event number; null where the slot has none.
const char* const kScriptEventLabels[CScriptTable::kSlotCount] = {
    "OnHeartBeat",      // 0
    "OnEnter",          // 1
    "OnExit",           // 2
    "OnUserDefined",    // 3
    "OnDamaged",        // 4
    "OnDeath",          // 5
    "OnDisarm",         // 6
    "OnClicked",        // 7
    "OnTrapTriggered",  // 8
    "OnOpen",           // 9
    "OnClose",          // 10
    nullptr,            // 11
    nullptr,            // 12
    "OnConversation",   // 13
    "OnActivate",       // 14
    "OnPerception",     // 15
    nullptr,            // 16
    nullptr,            // 17
    nullptr,            // 18
    "OnCombatEnd",      // 19
    "OnSpawn",          // 20
    nullptr,            // 21
    "OnBlocked",        // 22
    "OnCreate",         // 23
    "OnPerceptionVan",  // 24
    "OnUse",            // 25
    "OnDead",           // 26
    "OnStateChange",    // 27
    "OnSubCombatStart", // 28
    "OnSubCombatEnd",   // 29
};

// Resource ids from here on are served from resource images, capsules and folders; below it from
// key-file archives, whose copy a record blueprint gives back once parsed.
constexpr uint32_t kFirstNonArchiveResId = 0x40000000u;

} // namespace

const char* GetScriptEventLabel(int32_t slot)
{
    if (slot < 0 || slot >= CScriptTable::kSlotCount)
        return nullptr;
    return kScriptEventLabels[slot];
}

// ---- CScriptTable ----

void CScriptTable::Clear()
{
    for (std::unique_ptr<CResRef>& script : m_apScripts)
        script.reset();
}

const CResRef* CScriptTable::GetScript(int32_t slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    return m_apScripts[slot].get();
}

void CScriptTable::SetScript(int32_t slot, const CResRef& name)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    if (name.IsValid())
        m_apScripts[slot] = std::make_unique<CResRef>(name);
    else
        m_apScripts[slot].reset();
}

int CScriptTable::ReadScript(int32_t slot, const CResGFF& gff, const CResStruct& scripts, const char* label)
{
    if (slot < 0 || slot >= kSlotCount || label == nullptr)
        return 0;
    int32_t found = 0;
    const CResRef name = gff.ReadFieldResRef(&scripts, label, &found, CResRef());
    if (!name.IsValid())
        return 0;
    m_apScripts[slot] = std::make_unique<CResRef>(name);
    return 1;
}

void CScriptTable::ReadScripts(const CResGFF& gff, const CResStruct& scripts, const int32_t* slots,
                               int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        ReadScript(slots[i], gff, scripts, GetScriptEventLabel(slots[i]));
}

// ---- CBlueprint ----

CBlueprint::CBlueprint(uint16_t resType, const char* fileType) : m_nResType(resType)
{
    SetFileType(fileType);
}

CBlueprint::~CBlueprint()
{
    // Demands counted here never took a hold on a resource image; the manager must not give one back.
    if (CountsOwnDemands())
        m_nDemands = 0;
}

bool CBlueprint::CountsOwnDemands() const
{
    return m_bParsed != 0 && (m_nStatus & RES_STATUS_SERVICED) == 0;
}

void* CBlueprint::Demand()
{
    if (CountsOwnDemands())
    {
        m_nDemands++;
        return this;
    }
    CResGFF::Demand();
    return m_bParsed != 0 ? this : nullptr;
}

int CBlueprint::OnResourceServiced()
{
    if (m_pResource == nullptr)
        return 0;
    if (m_bParsed != 0)
        return 1;
    if (!CResGFF::OnResourceServiced())
        return 0;
    ReadBlueprint();
    m_bParsed = 1;
    // The record holds everything the objects read: an archive copy need not stay in memory.
    if (!KeepsFileData() && m_nID < kFirstNonArchiveResId && g_pResMan != nullptr)
        g_pResMan->FreeIfUnused(this);
    return 1;
}

int CBlueprint::OnResourceFreed()
{
    // Objects read such a blueprint's GFF themselves: without the data it must be parsed again.
    if (KeepsFileData())
        m_bParsed = 0;
    return CResGFF::OnResourceFreed();
}

int CBlueprint::Release()
{
    if (m_nDemands == 0)
        return -1;
    if (m_nDemands >= 2)
        return m_nDemands--;
    if (CountsOwnDemands())
    {
        // Nothing left for the manager to cache: the data went when the record was parsed.
        m_nDemands = 0;
        return 0;
    }
    if (g_pResMan == nullptr)
    {
        QOR_WARNING("CBlueprint::Release() No resource manager");
        return -1;
    }
    return g_pResMan->Release(this);
}

bool CBlueprint::GetReadableTop(CResStruct& top) const
{
    if (!IsLoaded() || !HasHeader())
        return false;
    GetTopLevelStruct(&top);
    return GetFieldCount(&top) >= 0;
}

void CBlueprint::GiveBackForeign(CRes* pRes)
{
    QOR_WARNING("CBlueprint::Acquire() Resource object of another class for this name and type");
    if (g_pResMan->ReleaseResObject(pRes) == 0)
        delete pRes;
}

void CBlueprint::AttachNew(CBlueprint* pBlueprint, const CResRef& name, uint16_t resType)
{
    if (g_pResMan != nullptr)
        g_pResMan->SetResObject(name, resType, pBlueprint);
}

void CBlueprint::DemandFor(CBlueprint* pBlueprint, const CResRef& name)
{
    if (pBlueprint->Demand() == nullptr)
        QOR_WARNING_F("CBlueprint::Acquire() Blueprint %s could not be read", name.CStr());
}

void CBlueprint::Drop(CRes*& pBlueprint)
{
    if (pBlueprint == nullptr)
        return;
    pBlueprint->Release();
    bool last = true;
    if (g_pResMan != nullptr)
        last = g_pResMan->ReleaseResObject(pBlueprint) == 0;
    else if (pBlueprint->m_nRefs > 1)
    {
        // Shared before the manager went: the other holders still need it.
        pBlueprint->m_nRefs--;
        last = false;
    }
    if (last)
        delete pBlueprint;
    pBlueprint = nullptr;
}
