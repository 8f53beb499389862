/*
 * Saves and loads the record of a forced action, and settles who deletes the object behind an AI
 * event payload. The payload's pointer is untyped, so its kind alone decides what it is cast to.
 * The Take methods share TakeKind, which gives the pointer away on a matching kind and otherwise
 * lets Free delete the content. Free and TakeKind both end with an empty payload, so the same
 * object cannot be deleted through it twice.
 */
#include "objects/aivariantdata.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "combat/gameeffect.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"

#include <cstdint>

namespace
{
// Kept in the pointer of a dead payload; never dereferenced.
const uintptr_t kDeadMarker = 0xABACADABu;
} // namespace

// ---- CAIActionTarget ------------------------------------------------------------------------------------

int CAIActionTarget::Save(CResGFF* pGFF, CResStruct* pStruct) const
{
    pGFF->WriteDwordUnlessDefault(pStruct, m_nActionId, "ActionId", 0);
    if (m_nGroupId != 0)
        pGFF->WriteFieldWord(pStruct, m_nGroupId, "GroupId");
    // A new record holds 0xFFFFFFFF here, which differs from 0 and so is written; it loads back as
    // the same id.
    pGFF->WriteDwordUnlessDefault(pStruct, m_nTargetArea, "Target_Area", 0);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nTargetObject, "Target_Object", 0);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fTargetX, "Target_LocX", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fTargetY, "Target_LocY", 0.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fTargetZ, "Target_LocZ", 0.0f);
    return 1;
}

int CAIActionTarget::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // The reads need a place for this result, but nothing tests it: a missing label just yields
    // the default passed in.
    int32_t found = 0;
    m_nActionId = pGFF->ReadFieldDword(pStruct, "ActionId", &found, 0);
    m_nGroupId = pGFF->ReadFieldWord(pStruct, "GroupId", &found, 0);
    // A missing area or object reads 0, not the invalid id: the saved form writes every id but 0.
    m_nTargetArea = pGFF->ReadFieldDword(pStruct, "Target_Area", &found, 0);
    m_nTargetObject = pGFF->ReadFieldDword(pStruct, "Target_Object", &found, 0);
    m_fTargetX = pGFF->ReadFieldFloat(pStruct, "Target_LocX", &found, 0.0f);
    m_fTargetY = pGFF->ReadFieldFloat(pStruct, "Target_LocY", &found, 0.0f);
    m_fTargetZ = pGFF->ReadFieldFloat(pStruct, "Target_LocZ", &found, 0.0f);
    return 1;
}

// ---- CAIVariantData -------------------------------------------------------------------------------------

namespace
{
template <class T> T* TakeKind(CAIVariantData& payload, int32_t kind)
{
    // Asking for the wrong kind costs the content: TakeResRef on a payload of kind 0 deletes the
    // script event and returns null.
    if (payload.m_nKind != kind)
    {
        payload.Free();
        return nullptr;
    }
    T* pData = static_cast<T*>(payload.m_pData);
    // The pointer must be copied out before this, and the payload emptied before the caller gets
    // it, or two holders would own one object.
    payload.Reset();
    return pData;
}
} // namespace

CScriptEvent* CAIVariantData::TakeScriptEvent()
{
    return TakeKind<CScriptEvent>(*this, KIND_SCRIPT_EVENT);
}

CResRef* CAIVariantData::TakeResRef()
{
    return TakeKind<CResRef>(*this, KIND_RESREF);
}

CAIActionTarget* CAIVariantData::TakeActionRecord()
{
    return TakeKind<CAIActionTarget>(*this, KIND_ACTION_TARGET);
}

CGameEffect* CAIVariantData::TakeGameEffect()
{
    return TakeKind<CGameEffect>(*this, KIND_GAME_EFFECT);
}

void CAIVariantData::MarkDead()
{
    // Kind 6 lies outside the range that Free deletes, so the marker in the pointer never reaches
    // a delete.
    m_nKind = KIND_DEAD;
    m_pData = reinterpret_cast<void*>(kDeadMarker);
}

void CAIVariantData::Free()
{
    // This range test relies on the owning kinds being numbered 0 to 4 without a gap.
    if (m_nKind >= KIND_SCRIPT_EVENT && m_nKind <= KIND_DEFERRED_SCRIPT)
    {
        if (m_pData == nullptr)
        {
            QorAssert(__LINE__, "aimaster", "Invalid state in a CAIVariantData; pointer is NULL, but type is not.");
        }
        else
        {
            // Deleting through a void pointer would run no destructor, so each kind casts back to
            // its own type first.
            switch (m_nKind)
            {
            case KIND_SCRIPT_EVENT:
                delete static_cast<CScriptEvent*>(m_pData);
                break;
            case KIND_RESREF:
                delete static_cast<CResRef*>(m_pData);
                break;
            case KIND_GAME_EFFECT:
                delete static_cast<CGameEffect*>(m_pData);
                break;
            case KIND_ACTION_TARGET:
                delete static_cast<CAIActionTarget*>(m_pData);
                break;
            default:
                // Only kind 4 gets here, because the range test above let through nothing else
                // that lacks a case.
                DeleteDeferredScript(static_cast<CDeferredScript*>(m_pData));
                break;
            }
        }
    }
    else if (m_nKind == KIND_EMPTY)
    {
        if (m_pData != nullptr)
            QorAssert(__LINE__, "aimaster", "Invalid state in a CAIVariantData; type is NULL, but pointer is not.");
    }
    else
    {
        QorAssert(__LINE__, "aimaster", "Trying to free an invalid event node.");
    }
    Reset();
}
