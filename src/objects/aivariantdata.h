// CAIVariantData: the owned payload of an AI event, moved by value from sender to queue to receiver;
// CAIActionTarget: the record that a forced-action event carries.
#pragma once

#include <cstdint>

class CGameEffect;
class CResGFF;
class CResRef;
class CScriptEvent;
class CDeferredScript;
struct CResStruct;

// CAIActionTarget is the payload of a forced-action event (event id 2): which queued action to retry,
// in which group, and where or at what. A new record names action 0 of group 0, no area, the origin and
// no object.
struct CAIActionTarget
{
    uint32_t m_nActionId = 0;
    uint16_t m_nGroupId = 0;
    uint32_t m_nTargetArea = 0xFFFFFFFFu;
    float m_fTargetX = 0.0f;
    float m_fTargetY = 0.0f;
    float m_fTargetZ = 0.0f;
    uint32_t m_nTargetObject = 0xFFFFFFFFu;

    // Writes each field that is not 0 ("ActionId", "GroupId", "Target_Area", "Target_Object",
    // "Target_LocX/Y/Z"); always 1.
    int Save(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads the same labels, each defaulting to 0; always 1.
    int Load(CResGFF* pGFF, CResStruct* pStruct);
};

// CAIVariantData is responsible for one event payload {kind, pointer}: the pointer owns an object of the
// kind's type, and exactly one holder frees it. A holder that hands the content on marks itself dead
// (kind 6) or resets itself to empty (kind 5), so only the last holder frees. Copies are plain: copying
// a payload hands on the pointer, so the source must then be reset or marked dead.
struct CAIVariantData
{
    enum : int32_t
    {
        KIND_SCRIPT_EVENT = 0,
        KIND_RESREF = 1,
        KIND_GAME_EFFECT = 2,
        KIND_ACTION_TARGET = 3,
        KIND_DEFERRED_SCRIPT = 4,
        KIND_EMPTY = 5,
        KIND_DEAD = 6,
    };

    int32_t m_nKind = KIND_EMPTY;
    void* m_pData = nullptr;

    bool IsEmpty() const { return m_nKind == KIND_EMPTY; }
    int32_t GetKind() const { return m_nKind; }

    // Each setter takes ownership of the object and sets the matching kind; the payload must be empty
    // (what it held before is not freed).
    void SetScriptEvent(CScriptEvent* pEvent) { Set(KIND_SCRIPT_EVENT, pEvent); }
    void SetResRef(CResRef* pResRef) { Set(KIND_RESREF, pResRef); }
    void SetActionRecord(CAIActionTarget* pRecord) { Set(KIND_ACTION_TARGET, pRecord); }
    void SetDeferredScript(CDeferredScript* pDeferredScript) { Set(KIND_DEFERRED_SCRIPT, pDeferredScript); }
    // Only the event queue's loader makes game-effect payloads.
    void SetGameEffect(CGameEffect* pEffect) { Set(KIND_GAME_EFFECT, pEffect); }

    // When the kind matches, the content, leaving the payload empty (ownership passes to the caller);
    // otherwise the content is freed and the result is null.
    CScriptEvent* TakeScriptEvent();
    CResRef* TakeResRef();
    CAIActionTarget* TakeActionRecord();
    CGameEffect* TakeGameEffect();
    // The deferred script when the kind is 4, else null; ownership does not change (Reset after the
    // deferred script was handed on).
    CDeferredScript* GetDeferredScript() const
    {
        return m_nKind == KIND_DEFERRED_SCRIPT ? static_cast<CDeferredScript*>(m_pData) : nullptr;
    }
    // The script event when the kind is 0, else null; ownership does not change.
    const CScriptEvent* PeekScriptEvent() const
    {
        return m_nKind == KIND_SCRIPT_EVENT ? static_cast<const CScriptEvent*>(m_pData) : nullptr;
    }

    // Frees the owned object by kind and leaves the payload empty. An inconsistent payload (a null
    // pointer for kinds 0-4, a pointer for kind 5, a dead or unknown kind) asserts and frees nothing.
    void Free();
    // Empty, without freeing (the content was consumed elsewhere).
    void Reset()
    {
        m_nKind = KIND_EMPTY;
        m_pData = nullptr;
    }
    // Dead, without freeing: the content was handed on by value.
    void MarkDead();

private:
    void Set(int32_t kind, void* pData)
    {
        m_nKind = kind;
        m_pData = pData;
    }
};
