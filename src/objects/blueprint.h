// Blueprints: the read-only templates of game objects, and how objects find, share and give them back.
//
// A blueprint is a GFF resource named by an object's blueprint name, parsed once into a typed record and
// shared by every object made from it. Each object type has a class derived from CBlueprint (a CResGFF):
//
//   class                   file type  resource type
//   CAreaBlueprint          "ARE "     2012 are    objects/areablueprint.h
//   CCreatureBlueprint      "CRE "     2026 cre    objects/creatureblueprint.h
//   CTriggerBlueprint       "TRG "     2031 trg    objects/objectblueprints.h
//   CSoundObjectBlueprint   "SND "     2034 snd    objects/objectblueprints.h
//   CPlaceableBlueprint     "PLA "     2043 pla    objects/objectblueprints.h
//   CSoundObjectBlueprint   "WAY "     2058 way    (waypoints use the sound object's class)
//   CCrowdBlueprint         "CWD "     3007 cwd    objects/objectblueprints.h
//   CStoreBlueprint         "STO "     3013 sto    objects/objectblueprints.h
//
// How an object holds its blueprint (the object's CreateBlueprint and CGameObject::Remove):
//   m_pStaticCResObject = CBlueprint::Acquire<CCreatureBlueprint>(GetResRef());
//       finds the blueprint attached to the resource manager under (name, type), or attaches a new one,
//       and demands it once for this object: the object now holds one reference and one demand. It is
//       never null; a blueprint whose file is missing or refused stays unparsed (IsParsed() false) and
//       answers its constructor values.
//   Remove gives both back: Release(), then ReleaseResObject(), and deletes the blueprint when that
//       answers 0 (the last holder). CBlueprint::Drop does exactly this.
//   Accessors of the object classes read the record through BlueprintOf<T>(m_pStaticCResObject), which
//       answers null for no blueprint (or one of another class) so they can raise their
//       "... Static CResObject NULL" assertion and answer a default.
// The GFF's own demanding constructor (DemandGFF) is not used: its demand belongs to the GFF and is
// released by its destructor, while a blueprint's demands belong to the objects that share it.
//
// Minimal valid blueprints (what a sample-data blueprint of each type needs so its reader answers 1; any
// field left out reads as its default):
//   ARE  "Layout" (resref, the area's layout name) and the struct "Scripts" (may be empty). Optional:
//        "SoundEnvironment" and "EnvironmentList" lists, "AreaMap", "AreaMapWidth", "AreaMapHeight".
//   CRE  the structs "Looks", "Stats" and "Scripts" (each may be empty). Usually also "Appearance" (int)
//        in "Looks", "FNameText" and the four bases "HealthBase", "ChiBase", "FocusBase", "DrunkBase"
//        (dwords, 10 when absent) in "Stats", and "SoundSet" (string) at the top.
//   TRG  the struct "Scripts". Area transitions add "IsAreaTrans" (byte 1), "LinkedToArea" and
//        "LinkedToTag" (strings).
//   PLA  the struct "Scripts"; "AppearanceType" (dword) unless the placeable has no appearance (-1).
//   STO  the struct "Scripts".
//   CWD  nothing required; "Appearance" and the "Action*" ints as wanted, plus the crowd's own data.
//   SND, WAY  any GFF of the file type with a top-level struct; the sound object and the waypoint read
//        their template fields from it themselves.
// Every script label is a resref inside "Scripts", named after its event (the table below).
#pragma once

#include "base/qorresman.h"
#include "base/resgff.h"
#include "base/resref.h"

#include <cstdint>
#include <memory>

// Resource types of the blueprint files.
constexpr uint16_t RESTYPE_ARE = 2012;
constexpr uint16_t RESTYPE_CRE = 2026;
constexpr uint16_t RESTYPE_TRG = 2031;
constexpr uint16_t RESTYPE_SND = 2034;
constexpr uint16_t RESTYPE_PLA = 2043;
constexpr uint16_t RESTYPE_WAY = 2058;
constexpr uint16_t RESTYPE_CWD = 3007;
constexpr uint16_t RESTYPE_STO = 3013;

// Script event numbers: the slots of a blueprint's script table. Slots 11, 12, 16, 17, 18 and 21 have no
// blueprint label.
enum : int32_t
{
    SCRIPT_EVENT_ON_HEARTBEAT = 0,
    SCRIPT_EVENT_ON_ENTER = 1,
    SCRIPT_EVENT_ON_EXIT = 2,
    SCRIPT_EVENT_ON_USER_DEFINED = 3,
    SCRIPT_EVENT_ON_DAMAGED = 4,
    SCRIPT_EVENT_ON_DEATH = 5,
    SCRIPT_EVENT_ON_DISARM = 6,
    SCRIPT_EVENT_ON_CLICKED = 7,
    SCRIPT_EVENT_ON_TRAP_TRIGGERED = 8,
    SCRIPT_EVENT_ON_OPEN = 9,
    SCRIPT_EVENT_ON_CLOSE = 10,
    SCRIPT_EVENT_ON_CONVERSATION = 13,
    SCRIPT_EVENT_ON_ACTIVATE = 14,
    SCRIPT_EVENT_ON_PERCEPTION = 15,
    SCRIPT_EVENT_ON_COMBAT_END = 19,
    SCRIPT_EVENT_ON_SPAWN = 20,
    SCRIPT_EVENT_ON_BLOCKED = 22,
    SCRIPT_EVENT_ON_CREATE = 23,
    SCRIPT_EVENT_ON_PERCEPTION_VANISHED = 24,
    SCRIPT_EVENT_ON_USE = 25,
    SCRIPT_EVENT_ON_DEAD = 26,
    SCRIPT_EVENT_ON_STATE_CHANGE = 27,
    SCRIPT_EVENT_ON_SUB_COMBAT_START = 28,
    SCRIPT_EVENT_ON_SUB_COMBAT_END = 29,
};

// The blueprint label of a script event ("OnHeartBeat", "OnEnter", ...); null for a slot without one or
// a number outside 0-29.
const char* GetScriptEventLabel(int32_t slot);

// CScriptTable: a blueprint's scripts by script event number, each slot empty or an owned script name.
class CScriptTable
{
public:
    static constexpr int32_t kSlotCount = 30;

    CScriptTable() = default;
    CScriptTable(const CScriptTable&) = delete;
    CScriptTable& operator=(const CScriptTable&) = delete;

    // Empties every slot.
    void Clear();
    // The script of the slot; null when the slot is empty or outside 0-29.
    const CResRef* GetScript(int32_t slot) const;
    // Stores a copy of the name; an empty name empties the slot. A slot outside 0-29 changes nothing.
    void SetScript(int32_t slot, const CResRef& name);
    // Reads `label` of the struct as a resref: a non-empty name fills the slot, an absent or empty one
    // leaves it empty. 1 when the slot was filled.
    int ReadScript(int32_t slot, const CResGFF& gff, const CResStruct& scripts, const char* label);
    // ReadScript of each slot under its event label.
    void ReadScripts(const CResGFF& gff, const CResStruct& scripts, const int32_t* slots, int32_t count);

private:
    std::unique_ptr<CResRef> m_apScripts[kSlotCount];
};

// CBlueprint: the shared part of every blueprint class: the resource protocol (parse once, count later
// demands, give the file data back after parsing where the record holds everything) and the readers'
// common checks. Derived classes fill their record in ReadBlueprint.
class CBlueprint : public CResGFF
{
public:
    ~CBlueprint() override;

    // The blueprint (this) once parsed; null when the demand fails. Once parsed, a demand only counts:
    // the file is not read again.
    void* Demand() override;
    // Tests the GFF header and fills the record the first time; the reader's own answer is not looked at
    // on purpose (a template missing a required struct still gives a blueprint with the values read so
    // far and the constructor's for the rest; the data relies on it).
    int OnResourceServiced() override;
    int OnResourceFreed() override;
    // Gives back one demand; the last goes through the resource manager.
    int Release() override;
    // Fills the record from the GFF. 0 when the data is not loaded or has no top-level struct, or when a
    // struct the class requires is absent (the fields read before stay); else 1.
    virtual int ReadBlueprint() = 0;

    bool IsParsed() const { return m_bParsed != 0; }
    uint16_t GetResType() const { return m_nResType; }

    // Finds the blueprint of `name` attached to the resource manager, or attaches a new T, and demands
    // it for the caller, who then holds one reference and one demand (give them back with Drop). Never
    // null; see IsParsed. The resource type is T's unless given (the waypoint's "WAY "
    // blueprint: Acquire<CSoundObjectBlueprint>(name, RESTYPE_WAY)).
    template <class T> static T* Acquire(const CResRef& name);
    template <class T> static T* Acquire(const CResRef& name, uint16_t resType);
    // Gives back the reference and the demand Acquire handed out and deletes the blueprint when it was
    // the last holder; the pointer becomes null.
    static void Drop(CRes*& pBlueprint);

protected:
    CBlueprint(uint16_t resType, const char* fileType);

    // The top-level struct of loaded data; false when there is none to read.
    bool GetReadableTop(CResStruct& top) const;
    // Whether the object classes read further template fields from this GFF themselves, so its data must
    // stay after parsing (sound objects, waypoints, crowds).
    virtual bool KeepsFileData() const { return false; }

private:
    // Gives back the reference GetResObject handed out on a resource of another class, which keeps the
    // entry: the new blueprint then stays detached and its demand fails.
    static void GiveBackForeign(CRes* pRes);
    // Attaches a new blueprint under (name, type); it stays detached when the name is unknown.
    static void AttachNew(CBlueprint* pBlueprint, const CResRef& name, uint16_t resType);
    // Demands the blueprint for a new holder, with a warning when it cannot be read.
    static void DemandFor(CBlueprint* pBlueprint, const CResRef& name);

    // Parsed, and the file data already given back: demands are counted here, not by the manager.
    bool CountsOwnDemands() const;

    uint16_t m_nResType;
    int32_t m_bParsed = 0;
};

// The blueprint an object holds as class T; null when there is none or it is of another class.
template <class T> const T* BlueprintOf(const CRes* pStaticCResObject)
{
    return dynamic_cast<const T*>(pStaticCResObject);
}
template <class T> T* BlueprintOf(CRes* pStaticCResObject)
{
    return dynamic_cast<T*>(pStaticCResObject);
}

template <class T> T* CBlueprint::Acquire(const CResRef& name)
{
    return Acquire<T>(name, T::kResType);
}

template <class T> T* CBlueprint::Acquire(const CResRef& name, uint16_t resType)
{
    CRes* pRes = g_pResMan ? g_pResMan->GetResObject(name, resType) : nullptr;
    T* pBlueprint = dynamic_cast<T*>(pRes);
    if (pRes != nullptr && pBlueprint == nullptr)
        GiveBackForeign(pRes);
    if (pBlueprint == nullptr)
    {
        pBlueprint = new T(resType);
        AttachNew(pBlueprint, name, resType);
    }
    DemandFor(pBlueprint, name);
    return pBlueprint;
}
