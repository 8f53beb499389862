/*
 * Copies the template data of triggers, placeables, stores and crowds out of their resource files
 * into plain members, and checks that a sound or waypoint template can be opened. Each
 * ReadBlueprint first gets the top-level struct and gives up with 0 if that fails. The three
 * scripted kinds then need a "Scripts" struct, from which the script table reads the slots listed
 * for that kind. The getters return useful values only after a read; before it they give the
 * members' initial values.
 */
#include "objects/objectblueprints.h"

#include <cstddef>

namespace
{

// The events a trigger reads scripts for. An event missing from this list is not requested from
// the file, so a new trigger event has to be added here.
const int32_t kTriggerScriptSlots[] = {
    SCRIPT_EVENT_ON_ENTER,          SCRIPT_EVENT_ON_EXIT,       SCRIPT_EVENT_ON_USER_DEFINED,
    SCRIPT_EVENT_ON_TRAP_TRIGGERED, SCRIPT_EVENT_ON_DISARM,     SCRIPT_EVENT_ON_CLICKED,
    SCRIPT_EVENT_ON_HEARTBEAT,      SCRIPT_EVENT_ON_COMBAT_END, SCRIPT_EVENT_ON_SUB_COMBAT_START,
    SCRIPT_EVENT_ON_SUB_COMBAT_END,
};

const int32_t kPlaceableScriptSlots[] = {
    SCRIPT_EVENT_ON_DAMAGED,   SCRIPT_EVENT_ON_DEATH,        SCRIPT_EVENT_ON_DISARM,
    SCRIPT_EVENT_ON_HEARTBEAT, SCRIPT_EVENT_ON_USER_DEFINED, SCRIPT_EVENT_ON_CLICKED,
    SCRIPT_EVENT_ON_ACTIVATE,  SCRIPT_EVENT_ON_OPEN,         SCRIPT_EVENT_ON_CLOSE,
    SCRIPT_EVENT_ON_USE,       SCRIPT_EVENT_ON_STATE_CHANGE,
};

const int32_t kStoreScriptSlots[] = {SCRIPT_EVENT_ON_OPEN, SCRIPT_EVENT_ON_CLICKED, SCRIPT_EVENT_ON_CLOSE};

// Takes the array by reference so that its length is part of the type: the trigger list gives 10,
// the placeable list 11. A plain pointer would not compile, which keeps the count in step with the
// list.
template <size_t N> constexpr int32_t CountOf(const int32_t (&)[N])
{
    return int32_t(N);
}

} // namespace

// ---- CTriggerBlueprint ----

CTriggerBlueprint::CTriggerBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

int CTriggerBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    // The readers report here whether a field was there. The flag is not tested, so a missing
    // field does not make the read fail.
    int32_t found = 0;
    m_bIsOneShot = ReadFieldByte(&top, "IsOneShot", &found, 0);
    m_bIsTrap = ReadFieldByte(&top, "IsTrap", &found, 0);
    m_bIsAreaTransition = ReadFieldByte(&top, "IsAreaTrans", &found, 0);
    m_bIsDetectable = ReadFieldByte(&top, "IsDetectable", &found, 0);
    m_bIsDisarmable = ReadFieldByte(&top, "IsDisarmable", &found, 0);
    m_bIsFlagged = ReadFieldByte(&top, "IsFlagged", &found, 0);
    m_bAutoRemoveKey = ReadFieldByte(&top, "AutoRemoveKey", &found, 0);
    m_nLoadScreen = ReadFieldWord(&top, "LoadScreen", &found, 0);
    m_nIsHenchmanData = ReadFieldByte(&top, "IsHenchmanData", &found, 0);
    m_nLinkedToFlags = ReadFieldByte(&top, "LinkedToFlags", &found, 0);
    m_sLinkedToTag = ReadFieldString(&top, "LinkedToTag", &found, CQorString());
    m_sLinkedToArea = ReadFieldString(&top, "LinkedToArea", &found, CQorString());
    m_sTransitionText = ReadFieldLocString(&top, "TransitionText", &found, CQorLocString());

    // The fields above are already stored by now: a file without "Scripts" returns 0 but leaves
    // them filled in.
    CResStruct scripts;
    if (!GetStructField(&scripts, &top, "Scripts"))
        return 0;
    m_Scripts.ReadScripts(*this, scripts, kTriggerScriptSlots, CountOf(kTriggerScriptSlots));
    return 1;
}

// ---- CPlaceableBlueprint ----

CPlaceableBlueprint::CPlaceableBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

int CPlaceableBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    // As in the trigger, this flag is not tested. The fallback 0xFFFFFFFF for the appearance turns
    // into -1 as an int32_t, the same value the member starts with.
    int32_t found = 0;
    // A dword in the file; all bits set means no appearance.
    m_nAppearanceType = int32_t(ReadFieldDword(&top, "AppearanceType", &found, 0xFFFFFFFFu));
    m_Conversation = ReadFieldResRef(&top, "Conversation", &found, CResRef());
    m_SoundAppType = ReadFieldResRef(&top, "SoundAppType", &found, CResRef());
    m_nHitPoints = ReadFieldInt(&top, "HitPoints", &found, 0);
    m_sSoundCue = ReadFieldString(&top, "SoundCue", &found, CQorString());
    m_nIndestructible = ReadFieldByte(&top, "Indestructible", &found, 0);
    m_nDisableAutoUse = ReadFieldByte(&top, "DisableAutoUse", &found, 0);

    // Required even for a placeable with no scripts of its own: without the struct the whole read
    // counts as failed.
    CResStruct scripts;
    if (!GetStructField(&scripts, &top, "Scripts"))
        return 0;
    m_Scripts.ReadScripts(*this, scripts, kPlaceableScriptSlots, CountOf(kPlaceableScriptSlots));
    return 1;
}

// ---- CStoreBlueprint ----

CStoreBlueprint::CStoreBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

int CStoreBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    // Scripts are all that a store takes from its template, so this struct decides the result once
    // the top level is open.
    CResStruct scripts;
    if (!GetStructField(&scripts, &top, "Scripts"))
        return 0;
    m_Scripts.ReadScripts(*this, scripts, kStoreScriptSlots, CountOf(kStoreScriptSlots));
    return 1;
}

// ---- CCrowdBlueprint ----

CCrowdBlueprint::CCrowdBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

// There is no "Scripts" step here, so the read succeeds as soon as the top level opens, and absent
// action fields do not change that.
int CCrowdBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    int32_t found = 0;
    m_nAppearance = ReadFieldInt(&top, "Appearance", &found, 0);
    m_nActionNone = ReadFieldInt(&top, "ActionNone", &found, 0);
    m_nActionTalk = ReadFieldInt(&top, "ActionTalk", &found, 0);
    m_nActionScratch = ReadFieldInt(&top, "ActionScratch", &found, 0);
    m_nActionBrowse = ReadFieldInt(&top, "ActionBrowse", &found, 0);
    m_nActionWalk = ReadFieldInt(&top, "ActionWalk", &found, 0);
    return 1;
}

// ---- CSoundObjectBlueprint ----

CSoundObjectBlueprint::CSoundObjectBlueprint(uint16_t resType)
    : CBlueprint(resType, resType == RESTYPE_WAY ? kWaypointFileType : kFileType)
{
}

int CSoundObjectBlueprint::ReadBlueprint()
{
    // The struct is opened only as a test and dropped on return; nothing from it is stored in the
    // blueprint.
    CResStruct top;
    return GetReadableTop(top) ? 1 : 0;
}
