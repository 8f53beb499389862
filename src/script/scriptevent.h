// CScriptEvent: a numbered event with parameter lists, as scripts and the AI event queue carry it.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"

#include <cstdint>

class CResGFF;
struct CResStruct;

// Script event types that the objects' event handlers dispatch on (the receiver runs the script of the
// matching blueprint slot).
enum : uint16_t
{
    SCRIPT_EVENT_TYPE_HEARTBEAT = 0,
    SCRIPT_EVENT_TYPE_PERCEPTION = 1,
    SCRIPT_EVENT_TYPE_PERCEPTION_VANISHED = 2,
    SCRIPT_EVENT_TYPE_DAMAGED = 4,
    SCRIPT_EVENT_TYPE_COMBAT_END = 6,
    SCRIPT_EVENT_TYPE_SPAWN = 8,
    SCRIPT_EVENT_TYPE_USER_DEFINED = 11,
    SCRIPT_EVENT_TYPE_ACTIVATE = 18,
    // String parameter 0 names a script to run, integer parameter 0 its parameter.
    SCRIPT_EVENT_TYPE_RUN_SCRIPT = 19,
    SCRIPT_EVENT_TYPE_OPEN = 22,
    SCRIPT_EVENT_TYPE_CLOSE = 23,
    SCRIPT_EVENT_TYPE_DISARM = 24,
    SCRIPT_EVENT_TYPE_TRAP_TRIGGERED = 26,
    SCRIPT_EVENT_TYPE_UNLOCKED = 29,
    SCRIPT_EVENT_TYPE_CLICKED = 30,
    SCRIPT_EVENT_TYPE_BLOCKED = 31,
    SCRIPT_EVENT_TYPE_STILL_LOCKED = 34,
    // String parameter 0 is run as a script.
    SCRIPT_EVENT_TYPE_RUN_NAMED = 38,
    SCRIPT_EVENT_TYPE_STATE_CHANGE = 40,
};

// CScriptEvent is responsible for one script event: its 16-bit event type (what a receiver's handler
// dispatches on) and four parameter lists (integers, floats, strings, object ids), and for its saved
// form. A new event has type 0 and four empty lists; whoever fills it sets the type.
class CScriptEvent
{
public:
    CScriptEvent() = default;
    ~CScriptEvent() = default;
    CScriptEvent(const CScriptEvent&) = delete;
    CScriptEvent& operator=(const CScriptEvent&) = delete;

    // The parameter at `index`; 0, the invalid object id or "" at or beyond the list's end.
    int32_t GetInteger(int32_t index) const;
    float GetFloat(int32_t index) const;
    CQorString GetString(int32_t index) const;
    uint32_t GetObject(int32_t index) const;
    // Stores the parameter, first growing the list to index + 1 when needed; an index below 0 or above
    // 1023 is refused with a warning.
    void SetInteger(int32_t index, int32_t value);
    void SetFloat(int32_t index, float value);
    void SetString(int32_t index, const CQorString& value);
    void SetObject(int32_t index, uint32_t value);

    // Takes the source's type and lists; a null source is ignored.
    void Copy(const CScriptEvent* pSource);

    // Writes "EventType" (16-bit, when not 0) and each non-empty list ("IntList", "FloatList",
    // "StringList", "ObjectList", one struct of type id 105 per element with "Parameter" when not the
    // default). 1, or 0 at the first failed write.
    int SaveEvent(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads "EventType" (default 0) and appends every element of each list present; always 1.
    int LoadEvent(CResGFF* pGFF, CResStruct* pStruct);

    // The type comes first: receivers read it before anything else.
    uint16_t m_nType = 0;
    CQorArrayList<int32_t> m_aIntegers;
    CQorArrayList<float> m_aFloats;
    CQorArrayList<CQorString> m_aStrings;
    CQorArrayList<uint32_t> m_aObjects;
};
