// CGameObject: the base class of every object that lives in the game world.
//
// CGameObject is responsible for what every world object has (flags, object id, blueprint name and
// blueprint resource, tag, a small table of mode values, the room it stands in), for the common lifecycle
// (construct, Init, Load or CreateBlueprint, Activate, Update each frame, Deactivate, Remove, destroy) and
// for the common part of the object's saved state. Optional parts (position, inventory, AI, effects,
// visual effects, 3D sound source) are members embedded in the derived classes and reached only through
// the virtual getters, which answer null when a class has no such part.
//
// Objects are created and owned by the object registry (CObjectStorage) and addressed everywhere by
// object id. The object type is not stored: it is bits 27-31 of the id.
#pragma once

#include "base/objectid.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_positional.h"
#include "script/scriptlocation.h"

#include <cstddef>
#include <cstdint>
#include <new>

class CRes;
class CScriptEvent;
class CSoundCue;
class CCdTree;
class CResGFF;
struct CResStruct;

class CAnimBase;
class CArea;
class CArtPlaceable;
class CCameraWaypoint;
class CCreature;
class CCrowdObject;
class CPlayerCreature;
class CProjectile;
class CSoundObject;
class CStore;
class CTrigger;
class CWaypoint;

class CGameObject_Inventory;
class CGameObject_AI;
class CGameObject_Effects;
class CGameObject_VisualEffects;
class CGameObject_SoundSource;

// No object (the same value as kInvalidObjectId).
constexpr uint32_t OBJECT_INVALID = kInvalidObjectId;

// Object types: bits 27-31 of an object id (the codes of objects/objectid.h).
enum : uint32_t
{
    OBJECT_TYPE_CREATURE = kObjectTypeCreature,
    OBJECT_TYPE_TRIGGER = kObjectTypeTrigger,
    OBJECT_TYPE_PLAYER_CREATURE = kObjectTypePlayerCreature,
    OBJECT_TYPE_AREA = kObjectTypeArea,
    OBJECT_TYPE_PROJECTILE = kObjectTypeProjectile,
    OBJECT_TYPE_PLACEABLE = kObjectTypePlaceable,
    OBJECT_TYPE_WAYPOINT = kObjectTypeWaypoint,
    OBJECT_TYPE_SOUND_OBJECT = kObjectTypeSoundObject,
    OBJECT_TYPE_CROWD = kObjectTypeCrowd,
    OBJECT_TYPE_STORE = kObjectTypeStore,
    OBJECT_TYPE_CAMERA_WAYPOINT = kObjectTypeCameraWaypoint,
};

// Bits of the flags word, saved whole as "BitArray". Other subsystems keep state bits of their own in
// the same word (3: stunt model of a cutscene; 4: the creature holds the last pose of an animation).
enum : uint32_t
{
    OBJECT_FLAG_ACTIVE = 1u << 0,
    // Player targeting skips the object.
    OBJECT_FLAG_UNTARGETABLE = 1u << 1,
    OBJECT_FLAG_UNSELECTABLE = 1u << 2,
    OBJECT_FLAG_STUNT_MODEL = 1u << 3,
    OBJECT_FLAG_HOLD_POSE = 1u << 4,
    OBJECT_FLAG_PLOT = 1u << 5,
};

// Room index values besides a loaded room n >= 0 (an unloaded room n is stored as -n-3).
constexpr int32_t ROOM_INDEX_UNKNOWN = -1;
constexpr int32_t ROOM_INDEX_NONE = -2;

class CGameObject
{
public:
    // Number of values in the mode table.
    static constexpr int32_t kModeCount = 4;

    // Flags 0, no id, no blueprint, no mode table, room unknown. The derived constructor builds its parts
    // and calls BindParts.
    CGameObject();
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    // Game objects come and go a pool at a time: a load frees every pool's objects and builds as many of
    // the same classes again. Freed blocks are kept by size for the next objects of that size instead of
    // going back to the heap; ReleaseRecycledMemory gives them all back (at shutdown, while no other
    // thread makes or frees game objects). Blocks are kept only on the thread that first made or freed a
    // game object (the one that builds the pools); other threads' objects use the heap directly.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    // Over-aligned classes go to the heap directly.
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* block, size_t size, std::align_val_t alignment);
    static void ReleaseRecycledMemory();
    // How many freed blocks are kept for reuse now.
    static size_t GetRecycledBlockCount();

    // ---- Virtual operations (slot order kept: derived classes and the registry rely on it) ----

    // Remove, then the tag is freed.
    virtual ~CGameObject();
    // Takes the object out of play: its AI events, effects, mode table and blueprint go. The registry
    // calls it before reusing a slot; the object may be Init'ed again afterwards.
    virtual void Remove();
    // Resets the object for a new life: flags (only bit 1, untargetable, set), room, id, no blueprint, a
    // new mode table of zeros. Derived Init operations call it first.
    virtual void Init();
    // The per-frame step: effects, visual effects, and for an active object its room and previous
    // position. Derived Update operations call it.
    virtual void Update();
    virtual bool IsValid() const { return true; }
    virtual CGameObject* AsType5() { return nullptr; }
    virtual CCreature* AsCreature() { return nullptr; }
    virtual CProjectile* AsProjectile() { return nullptr; }
    virtual CGameObject* AsType8() { return nullptr; }
    virtual CTrigger* AsTrigger() { return nullptr; }
    virtual CPlayerCreature* AsPlayerCreature() { return nullptr; }
    virtual CArea* AsArea() { return nullptr; }
    virtual CWaypoint* AsWaypoint() { return nullptr; }
    virtual CSoundObject* AsSoundObject() { return nullptr; }
    virtual CCrowdObject* AsCrowd() { return nullptr; }
    virtual CArtPlaceable* AsPlaceable() { return nullptr; }
    virtual CStore* AsStore() { return nullptr; }
    virtual CCameraWaypoint* AsCameraWaypoint() { return nullptr; }
    // The name shown to the player; empty for objects without one.
    virtual CQorString GetFullName() const { return CQorString(); }
    // Reads the common saved state and the parts from an object struct; 1 on success, 0 when a part
    // fails (the fields already read stay). Derived Load operations call it first.
    virtual int Load(CResGFF* pGFF, CResStruct* pStruct);
    // Writes the common saved state and the parts; 1 on success, 0 at the first failed write. Derived
    // Save operations call it.
    virtual int Save(CResGFF* pGFF, CResStruct* pStruct);
    // The value an effect's effective damage must reach (unsigned) not to be resisted; may set
    // *pImmune. 0: the object never resists.
    virtual uint32_t GetEffectResistance(int32_t /*spellId*/, int32_t /*hostile*/, uint32_t /*creatorId*/,
                                         int32_t* /*pImmune*/)
    {
        return 0;
    }
    // Moves the object (on the ground of its area when onGround is nonzero); only creatures move this way.
    virtual void SetPosition(const Vector& /*position*/, int32_t /*onGround*/) {}
    virtual bool HasPositional() { return GetPositional() != nullptr; }
    virtual bool HasInventory() { return GetInventory() != nullptr; }
    virtual bool HasAI() { return GetAI() != nullptr; }
    virtual bool HasEffects() { return GetEffects() != nullptr; }
    virtual bool HasVisualEffects() { return GetVisualEffects() != nullptr; }
    virtual bool HasSoundSource() { return GetSoundSource() != nullptr; }
    virtual CGameObject_Positional* GetPositional() { return nullptr; }
    virtual CGameObject_Inventory* GetInventory() { return nullptr; }
    virtual CGameObject_AI* GetAI() { return nullptr; }
    virtual CGameObject_Effects* GetEffects() { return nullptr; }
    virtual CGameObject_VisualEffects* GetVisualEffects() { return nullptr; }
    virtual CGameObject_SoundSource* GetSoundSource() { return nullptr; }
    // Finds or makes the blueprint named by the blueprint name and keeps it in m_pStaticCResObject,
    // then takes the template values from it. 1 on success.
    virtual int CreateBlueprint() = 0;
    virtual bool IsActive() { return GetActiveBit(); }
    virtual bool GetActiveBit() { return (m_nFlags & OBJECT_FLAG_ACTIVE) != 0; }
    virtual void SetObjectId(uint32_t objectId) { m_nObjectId = objectId; }
    // Receives an AI event. The handler owns the payload's content and must take or free it; the base
    // ignores the event and frees it.
    virtual void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                              uint32_t dueTime);
    // Finds the room of the active area the object stands in (see the room index values above).
    virtual void UpdateRoom();
    virtual bool IsDead() { return false; }
    // The AI event queue delivers events and gives AI time only to objects that answer true.
    virtual bool IsInWorld() { return true; }
    // Puts the object into play: sets the active bit and starts its AI.
    virtual void Activate();
    // Takes the object out of play (the active bit stays when keepActive is nonzero): stops its AI and
    // its sound, and empties its inventory.
    virtual void Deactivate(int32_t keepActive);
    virtual void HighlightOn() {}
    virtual void HighlightOff() {}
    virtual int32_t QueryValue(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) { return 0; }
    // The blueprint's script of an event slot; null for no script.
    virtual const CResRef* GetScript(int32_t /*slot*/) { return nullptr; }
    // 0 male, 1 female.
    virtual int32_t GetGender() { return 0; }
    // Index 0-3: all four values become 0, then the one at index takes value; other indices change
    // nothing.
    virtual void SetModeValue(int32_t index, int32_t value);
    virtual CAnimBase* GetAnimBase() { return nullptr; }
    virtual uint32_t GetStateFlags() { return 0; }
    virtual uint32_t GetAppearanceFlags() { return 0; }
    virtual bool HasFighterShapes() { return false; }
    // The collision tree melee hits sweep against (a creature's fighter shapes); null when it has none.
    virtual CCdTree* GetCollisionTree() { return nullptr; }
    virtual float GetPersonalRadius() { return 0.1f; }

    // ---- Non-virtual operations ----

    // Points every present part back at this object; every derived constructor calls it after
    // constructing its parts.
    void BindParts();
    // The area object that owns this object (the area index of the id), or null.
    CArea* GetArea() const;
    // Position, orientation and owning area as a script location; the default location without a
    // positional part.
    CScriptLocation GetLocation();
    // Mode value 0-3; 0 for any other index (and before Init).
    int32_t GetModeValue(int32_t index) const;
    // Bit n of the flags; n of 32 or more asserts and gives false.
    bool GetFlagBit(uint32_t n) const;
    // Removes every removable effect of the object (requires an effects part).
    void RemoveAllEffects();
    // Runs a script by name in the script machine with this object as the caller; nothing for an empty name
    // or without a machine. Non-zero when it ran.
    int32_t RunScriptOnSelf(const CQorString& name);
    // Runs the script of blueprint slot `slot` (GetScript) the same way; nothing when the slot is empty.
    int32_t RunScriptSlot(int32_t slot);
    // Event 0 of the AI event queue: runs the payload's deferred script with this object as the caller (the
    // machine takes it over) and leaves the payload empty. A payload of another kind is left as it is.
    void RunDeferredScriptEvent(CAIVariantData& payload);
    // Event 1: the payload's script event (taken out, the caller owns it), or null with the assertion
    // "<handler> processing an event without a CScriptEvent when one was expected." when there is none.
    static CScriptEvent* TakeScriptEventOrAssert(CAIVariantData& payload, const char* handler);
    // Whether the two objects stand inside the same active combat area; only creatures and placeables
    // answer, anything else (or an id naming no object) is false.
    static bool ObjectsShareCombatArea(uint32_t firstId, uint32_t secondId);

    uint32_t GetObjectId() const { return m_nObjectId; }
    // The type bits of the id (0x1F for the invalid id).
    uint32_t GetObjectType() const { return m_nObjectId >> 27; }
    uint32_t GetFlags() const { return m_nFlags; }
    // Under cutscene stunt control: conversations neither turn, animate nor release such an object.
    bool IsStuntModel() const { return (m_nFlags & OBJECT_FLAG_STUNT_MODEL) != 0; }
    void SetFlags(uint32_t flags) { m_nFlags = flags; }
    // Sets (nonzero) or clears the bits of `mask`.
    void SetFlagBits(uint32_t mask, int32_t set)
    {
        if (set != 0)
            m_nFlags |= mask;
        else
            m_nFlags &= ~mask;
    }
    const CResRef& GetResRef() const { return m_ResRef; }
    // The factory sets the blueprint name before CreateBlueprint.
    void SetResRef(const CResRef& name) { m_ResRef = name; }
    const CQorString& GetTag() const { return m_sTag; }
    void SetTag(const CQorString& tag) { m_sTag = tag; }
    CRes* GetStaticCResObject() const { return m_pStaticCResObject; }
    int32_t GetRoomIndex() const { return m_nRoomIndex; }
    void SetRoomIndex(int32_t index) { m_nRoomIndex = index; }
    uint32_t GetKillerId() const { return m_nKillerId; }
    void SetKillerId(uint32_t id) { m_nKillerId = id; }
    uint32_t GetLastDamagerId() const { return m_nLastDamagerId; }
    void SetLastDamagerId(uint32_t id) { m_nLastDamagerId = id; }
    bool IsRemovingEffects() const { return m_bRemovingEffects != 0; }

    // ---- Part accessors: assert when the part is absent, then do nothing ----

    Vector GetPosition()
    {
        CGameObject_Positional* pPositional = GetPositional();
        if (pPositional == nullptr)
        {
            QOR_ASSERT("CGameObject::GetPosition() Object does not have positional data");
            return Vector();
        }
        return pPositional->GetPosition();
    }
    Vector GetOrientation()
    {
        CGameObject_Positional* pPositional = GetPositional();
        if (pPositional == nullptr)
        {
            QOR_ASSERT("CGameObject::GetPosition() Object does not have positional data");
            return Vector();
        }
        return pPositional->GetOrientation();
    }
    // Moves the object's sound source with it (called by the positional part on every move).
    void SoundObject_UpdateSoundSourcePosition();
    // Sound-source accessors (objects/gameobject_soundsource.cpp): a named cue at the object, a one-shot
    // cue at the object (value -1: the cue's own settings), the sound set, the style-switch cue (priority
    // 10) and a sound-set entry.
    void SoundSource_PlayCue(const char* cueName, int32_t value);
    // A named cue at the object into the caller's own cue record, at a volume (-1: the cue's own).
    void SoundSource_PlayCue(CSoundCue* pCue, const char* cueName, int32_t value, float volume);
    void SoundSource_PlayOneShotCue(const char* cueName, int32_t value);
    void SoundSource_SetSoundSet(const CQorString& soundSet);
    void SoundSource_PlayStyleSwitchSound(const CQorString& cueName);
    void SoundSource_PlaySoundSet(int32_t entry);
    // Visual-effect accessors (objects/gameobject_visualeffects.cpp), with the arguments of
    // CGameObject_VisualEffects::CreateVisualEffect and CreateVisualEffectInArea; 0 without the part.
    int32_t VisualEffect_Create(uint16_t id, int32_t instant, int32_t lodClass, CGameObject* pTarget, float angle,
                                int32_t duration, const CQorString& ownerNode, const CQorString& targetNode,
                                const Vector& position);
    int32_t VisualEffect_CreateInArea(uint16_t id, int32_t instant, int32_t lodClass, int32_t unused, float angle,
                                      const Vector& position);
    int32_t VisualEffect_Destroy(uint16_t id);
    void VisualEffect_DestroyAll();

    // ---- Silent part accessors: nothing happens without the part ----

    void SetOrientation(const Vector& orientation)
    {
        if (CGameObject_Positional* pPositional = GetPositional())
            pPositional->SetOrientationVector(orientation);
    }
    // AI part (nothing, or the value given, without one).
    int32_t AI_GetAILevel()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->GetAILevel() : -1;
    }
    void AI_SetAILevel(int32_t level)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetAILevel(level);
    }
    void AI_ClearActions()
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->ClearAllActions();
    }
    int32_t AI_GetAIActive()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->GetAIActive() : 0;
    }
    void AI_SetAIActive(int32_t active)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetAIActive(active);
    }
    // 0, queuing nothing, without an AI part.
    int AddAction(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args = {})
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->AddAction(actionId, groupId, args) : 0;
    }
    int AddActionToFront(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args = {})
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->AddActionToFront(actionId, groupId, args) : 0;
    }
    int32_t AI_GetDelayedConversation()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->GetDelayedConversation() : 0;
    }
    void AI_SetDelayedConversation(int32_t flag)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetDelayedConversation(flag);
    }
    bool AI_IsInPlayerConversation()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr && pAI->IsInPlayerConversation();
    }
    // 1 (refused) without an AI part.
    int AI_OnConversationEndRequest(uint32_t requesterId)
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->OnConversationEndRequest(requesterId) : 1;
    }
    void AI_OnConversationEvent(const CResRef& dialog, uint32_t listenerId, int32_t panelMode)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->OnConversationEvent(dialog, listenerId, panelMode);
    }
    void SetConversationOwner(uint32_t objectId)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetConversationOwner(objectId);
    }
    // The invalid id without an AI part.
    uint32_t GetConversationOwner()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->GetConversationOwner() : OBJECT_INVALID;
    }
    int EndConversation()
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->EndConversation() : 0;
    }
    void SetConversationDeadline(float seconds, uint32_t partnerId)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SetConversationDeadline(seconds, partnerId);
    }
    int ContinueConversation(int32_t reply, int32_t a, int32_t b, int32_t c)
    {
        CGameObject_AI* pAI = GetAI();
        return pAI != nullptr ? pAI->ContinueConversation(reply, a, b, c) : 0;
    }
    void SpeakOneLiner(const CQorLocString& line, uint32_t listenerId, int32_t listenerGender,
                       const CQorString& voiceOver, int32_t greet, float* pDisplayTime, int32_t show,
                       int32_t ownVoice, int32_t wait, int32_t panelMode, int32_t hold)
    {
        if (CGameObject_AI* pAI = GetAI())
            pAI->SpeakOneLiner(line, listenerId, listenerGender, voiceOver, greet, pDisplayTime, show, ownVoice,
                               wait, panelMode, hold);
    }

protected:
    uint32_t m_nFlags = 0;
    uint32_t m_nObjectId = OBJECT_INVALID;
    // The blueprint this object was made from.
    CResRef m_ResRef;
    // The blueprint resource (owned through the resource manager's counts); null until CreateBlueprint.
    CRes* m_pStaticCResObject = nullptr;
    CQorString m_sTag;
    // Set by the death and damage handling of creatures and placeables before their scripts run.
    uint32_t m_nKillerId = OBJECT_INVALID;
    uint32_t m_nLastDamagerId = OBJECT_INVALID;
    // The kModeCount values while the object is in a life (Init to Remove), else null. They live in the
    // object itself: a pool's Init and Remove of every slot then cost no heap call.
    int32_t* m_pModeTable = nullptr;
    int32_t m_aModeStorage[kModeCount] = {};
    int32_t m_nRoomIndex = ROOM_INDEX_UNKNOWN;
    // 1 while RemoveAllEffects runs.
    int32_t m_bRemovingEffects = 0;
};
