#include "script/scriptevent.h"

#include "base/qordebug.h"
#include "base/resgff.h"

namespace
{
constexpr uint32_t kInvalidObject = 0xFFFFFFFFu;
// Struct type id of each element of a saved parameter list.
constexpr int32_t kParameterStructType = 105;

// Parameter indices come from scripts: an index beyond this would grow a list without need (an index of
// two billion would take all memory).
constexpr int32_t kMaxParameterIndex = 1023;

// Grows the list to index + 1; false, with a warning, for an index that is negative or too large.
template <class T> bool GrowTo(CQorArrayList<T>& list, int32_t index, const T& fill)
{
    if (index < 0 || index > kMaxParameterIndex)
    {
        QOR_WARNING_F("CScriptEvent: parameter index %d refused", index);
        return false;
    }
    while (list.GetCount() <= index)
        list.Add(fill);
    return true;
}

// Adds `label` with one element per parameter; `write` writes "Parameter" into an element.
template <class T, class Fn>
int SaveList(CResGFF* pGFF, CResStruct* pStruct, const CQorArrayList<T>& list, const char* label, Fn write)
{
    if (list.IsEmpty())
        return 1;
    CResList gffList;
    if (pGFF->AddListField(&gffList, pStruct, label) == 0)
        return 0;
    for (const T& value : list)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &gffList, kParameterStructType) == 0 || write(&element, value) == 0)
            return 0;
    }
    return 1;
}

// Appends one value per element of `label`, when the list is present: at most as many as a script can set
// (a longer saved list is damaged, and its tail is dropped with a warning).
template <class Fn> void LoadList(CResGFF* pGFF, CResStruct* pStruct, const char* label, Fn read)
{
    const CResListElements elements(*pGFF, pStruct, label);
    if (elements.Count() > kMaxParameterIndex + 1)
        QOR_WARNING_F("CScriptEvent: %s of %d parameters, only the first %d read", label, elements.Count(),
                      kMaxParameterIndex + 1);
    for (CResListElement element : elements)
    {
        if (element.m_nPosition > kMaxParameterIndex)
            break;
        if (element.IsValid())
            read(&element);
    }
}
} // namespace

int32_t CScriptEvent::GetInteger(int32_t index) const
{
    return index >= 0 && index < m_aIntegers.GetCount() ? m_aIntegers[index] : 0;
}

float CScriptEvent::GetFloat(int32_t index) const
{
    return index >= 0 && index < m_aFloats.GetCount() ? m_aFloats[index] : 0.0f;
}

CQorString CScriptEvent::GetString(int32_t index) const
{
    return index >= 0 && index < m_aStrings.GetCount() ? m_aStrings[index] : CQorString();
}

uint32_t CScriptEvent::GetObject(int32_t index) const
{
    return index >= 0 && index < m_aObjects.GetCount() ? m_aObjects[index] : kInvalidObject;
}

void CScriptEvent::SetInteger(int32_t index, int32_t value)
{
    if (!GrowTo(m_aIntegers, index, 0))
        return;
    m_aIntegers[index] = value;
}

void CScriptEvent::SetFloat(int32_t index, float value)
{
    if (!GrowTo(m_aFloats, index, 0.0f))
        return;
    m_aFloats[index] = value;
}

void CScriptEvent::SetString(int32_t index, const CQorString& value)
{
    if (!GrowTo(m_aStrings, index, CQorString()))
        return;
    m_aStrings[index] = value;
}

void CScriptEvent::SetObject(int32_t index, uint32_t value)
{
    if (!GrowTo(m_aObjects, index, kInvalidObject))
        return;
    m_aObjects[index] = value;
}

void CScriptEvent::Copy(const CScriptEvent* pSource)
{
    if (pSource == nullptr || pSource == this)
        return;
    m_nType = pSource->m_nType;
    m_aIntegers = pSource->m_aIntegers;
    m_aFloats = pSource->m_aFloats;
    m_aStrings = pSource->m_aStrings;
    m_aObjects = pSource->m_aObjects;
}

int CScriptEvent::SaveEvent(CResGFF* pGFF, CResStruct* pStruct) const
{
    if (m_nType != 0 && pGFF->WriteFieldWord(pStruct, m_nType, "EventType") == 0)
        return 0;
    const bool saved =
        SaveList(pGFF, pStruct, m_aIntegers, "IntList",
                 [&](CResStruct* e, int32_t v) { return v == 0 ? 1 : pGFF->WriteFieldInt(e, v, "Parameter"); }) != 0 &&
        SaveList(pGFF, pStruct, m_aFloats, "FloatList",
                 [&](CResStruct* e, float v) { return v == 0.0f ? 1 : pGFF->WriteFieldFloat(e, v, "Parameter"); }) != 0 &&
        SaveList(pGFF, pStruct, m_aStrings, "StringList",
                 [&](CResStruct* e, const CQorString& v) {
                     return v.IsEmpty() ? 1 : pGFF->WriteFieldString(e, v, "Parameter");
                 }) != 0 &&
        SaveList(pGFF, pStruct, m_aObjects, "ObjectList",
                 [&](CResStruct* e, uint32_t v) { return v == 0 ? 1 : pGFF->WriteFieldDword(e, v, "Parameter"); }) != 0;
    return saved ? 1 : 0;
}

int CScriptEvent::LoadEvent(CResGFF* pGFF, CResStruct* pStruct)
{
    int32_t found = 0;
    m_nType = pGFF->ReadFieldWord(pStruct, "EventType", &found, 0);
    LoadList(pGFF, pStruct, "IntList",
             [&](CResStruct* e) { m_aIntegers.Add(pGFF->ReadFieldInt(e, "Parameter", &found, 0)); });
    LoadList(pGFF, pStruct, "FloatList",
             [&](CResStruct* e) { m_aFloats.Add(pGFF->ReadFieldFloat(e, "Parameter", &found, 0.0f)); });
    LoadList(pGFF, pStruct, "StringList",
             [&](CResStruct* e) { m_aStrings.Add(pGFF->ReadFieldString(e, "Parameter", &found, CQorString())); });
    LoadList(pGFF, pStruct, "ObjectList",
             [&](CResStruct* e) { m_aObjects.Add(pGFF->ReadFieldDword(e, "Parameter", &found, 0)); });
    return 1;
}
