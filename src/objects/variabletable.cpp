/*
 * Keeps typed script variables in one flat array and moves them to and from a saved list. Getters,
 * setters and Load reach an entry through FindEntry, which scans for the key triple and, for
 * setters and Load, appends the entry when it is missing. String and location values live on the
 * heap behind a plain pointer in the entry, so an entry must pass through FreeValue before it
 * leaves the array. Global flags are packed as bits into ordinary int variables and are therefore
 * saved and loaded with them. Save leaves out fields equal to zero or empty, and Load puts the
 * same defaults back.
 */
#include "objects/variabletable.h"

#include "base/resgff.h"

CVarTable::~CVarTable()
{
    Clear();
}

// The type decides which union member is live, so the type must be tested before a pointer is
// deleted; deleting on an int or float entry would treat its number as an address.
void CVarTable::FreeValue(CVarTableEntry& entry)
{
    if (entry.m_nType == VAR_TYPE_STRING)
        delete entry.m_pString;
    else if (entry.m_nType == VAR_TYPE_LOCATION)
        delete entry.m_pLocation;
    // Clears the shared union storage, so a second call on the same entry deletes null, which does
    // nothing.
    entry.m_pString = nullptr;
}

void CVarTable::Clear()
{
    // Entries have no destructor of their own, so shrinking the array first would leak their
    // strings and locations.
    for (CVarTableEntry& entry : m_aEntries)
        FreeValue(entry);
    m_aEntries.SetSize(0);
}

// Linear search, so the cost grows with the number of variables. The type is part of the key: an
// int and a string with the same id and number are two separate variables, and setting one leaves
// the other alone.
CVarTableEntry* CVarTable::FindEntry(uint32_t id, uint16_t number, uint16_t type, int32_t create)
{
    for (CVarTableEntry& entry : m_aEntries)
    {
        if (entry.m_nId == id && entry.m_nNumber == number && entry.m_nType == type)
            return &entry;
    }
    if (create == 0)
        return nullptr;
    CVarTableEntry entry;
    entry.m_nId = id;
    entry.m_nNumber = number;
    entry.m_nType = type;
    if (type == VAR_TYPE_STRING)
        entry.m_pString = new CQorString();
    else if (type == VAR_TYPE_LOCATION)
        entry.m_pLocation = new CScriptLocation();
    else
        entry.m_nInt = 0;
    // The array's copy takes over the heap pointer. The local entry has no destructor, so leaving
    // the function does not free the value.
    m_aEntries.Add(entry);
    return &m_aEntries[m_aEntries.GetCount() - 1];
}

void CVarTable::DeleteEntry(uint32_t id, uint16_t number, uint16_t type)
{
    for (int32_t i = 0; i < m_aEntries.GetCount(); i++)
    {
        CVarTableEntry& entry = m_aEntries[i];
        if (entry.m_nId == id && entry.m_nNumber == number && entry.m_nType == type)
        {
            // The value is freed while the entry is still in its slot; after RemoveAt the
            // reference no longer stands for this variable.
            FreeValue(entry);
            m_aEntries.RemoveAt(i);
            // One match is enough, because FindEntry never appends a triple that already exists.
            return;
        }
    }
}

// Getters pass 0 for create, so reading an absent variable yields a default without adding an
// entry.
int32_t CVarTable::GetInt(uint32_t id, uint16_t number)
{
    const CVarTableEntry* pEntry = FindEntry(id, number, VAR_TYPE_INT, 0);
    return pEntry != nullptr ? pEntry->m_nInt : 0;
}

float CVarTable::GetFloat(uint32_t id, uint16_t number)
{
    const CVarTableEntry* pEntry = FindEntry(id, number, VAR_TYPE_FLOAT, 0);
    return pEntry != nullptr ? pEntry->m_fFloat : 0.0f;
}

CQorString CVarTable::GetString(uint32_t id, uint16_t number)
{
    const CVarTableEntry* pEntry = FindEntry(id, number, VAR_TYPE_STRING, 0);
    return pEntry != nullptr ? *pEntry->m_pString : CQorString();
}

uint32_t CVarTable::GetObject(uint32_t id, uint16_t number)
{
    const CVarTableEntry* pEntry = FindEntry(id, number, VAR_TYPE_OBJECT, 0);
    // Absent gives 0xFFFFFFFF, whereas an object entry just created by FindEntry holds 0.
    return pEntry != nullptr ? pEntry->m_nObject : 0xFFFFFFFFu;
}

CScriptLocation CVarTable::GetLocation(uint32_t id, uint16_t number)
{
    const CVarTableEntry* pEntry = FindEntry(id, number, VAR_TYPE_LOCATION, 0);
    return pEntry != nullptr ? *pEntry->m_pLocation : CScriptLocation();
}

void CVarTable::SetInt(uint32_t id, uint16_t number, int32_t value)
{
    // With create set FindEntry does not return null, so the result is used unchecked. Storing 0
    // still keeps an entry.
    FindEntry(id, number, VAR_TYPE_INT, 1)->m_nInt = value;
}

void CVarTable::SetFloat(uint32_t id, uint16_t number, float value)
{
    FindEntry(id, number, VAR_TYPE_FLOAT, 1)->m_fFloat = value;
}

void CVarTable::SetString(uint32_t id, uint16_t number, const CQorString& value)
{
    *FindEntry(id, number, VAR_TYPE_STRING, 1)->m_pString = value;
}

void CVarTable::SetObject(uint32_t id, uint16_t number, uint32_t value)
{
    FindEntry(id, number, VAR_TYPE_OBJECT, 1)->m_nObject = value;
}

void CVarTable::SetLocation(uint32_t id, uint16_t number, float positionX, float positionY, float positionZ,
                            float orientationX, float orientationY, float orientationZ, uint32_t areaId)
{
    CScriptLocation* pLocation = FindEntry(id, number, VAR_TYPE_LOCATION, 1)->m_pLocation;
    pLocation->m_fPositionX = positionX;
    pLocation->m_fPositionY = positionY;
    pLocation->m_fPositionZ = positionZ;
    pLocation->m_fOrientationX = orientationX;
    pLocation->m_fOrientationY = orientationY;
    pLocation->m_fOrientationZ = orientationZ;
    pLocation->m_nArea = areaId;
}

bool CVarTable::GetGlobalFlag(uint32_t flag)
{
    // Flag 37 is in word 37 / 32 = 1, so id 0x80000001, at bit 37 % 32 = 5. The quotient is at
    // most 0x07FFFFFF and cannot touch the base bit. A word never set reads as 0, so its flags are
    // false.
    const uint32_t word = uint32_t(GetInt(GLOBAL_FLAG_ID_BASE | (flag / 32), 0));
    return (word >> (flag % 32)) & 1u;
}

void CVarTable::SetGlobalFlag(uint32_t flag, bool set)
{
    const uint32_t id = GLOBAL_FLAG_ID_BASE | (flag / 32);
    // The whole word is read, changed and written back, which preserves the other 31 flags in it.
    // Clearing a flag in an absent word creates that word with value 0.
    uint32_t word = uint32_t(GetInt(id, 0));
    const uint32_t bit = 1u << (flag % 32);
    word = set ? (word | bit) : (word & ~bit);
    SetInt(id, 0, int32_t(word));
}

int CVarTable::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "VarTable") == 0)
        return 0;
    for (const CVarTableEntry& entry : m_aEntries)
    {
        CResStruct element;
        // The element must be added before its fields are written, and the short-circuit keeps
        // that order. An omitted key field reads back as 0 in Load.
        if (pGFF->AddListElement(&element, &list, 0) == 0 ||
            pGFF->WriteDwordUnlessDefault(&element, entry.m_nId, "ID", 0) == 0 ||
            (entry.m_nNumber != 0 && pGFF->WriteFieldWord(&element, entry.m_nNumber, "Number") == 0) ||
            (entry.m_nType != 0 && pGFF->WriteFieldWord(&element, entry.m_nType, "Type") == 0))
            return 0;
        // Stays 1 for a type without a case below, so such an entry is saved with its keys but no
        // value.
        int written = 1;
        switch (entry.m_nType)
        {
        case VAR_TYPE_INT:
            written = pGFF->WriteIntUnlessDefault(&element, entry.m_nInt, "Value", 0);
            break;
        case VAR_TYPE_FLOAT:
            written = pGFF->WriteFloatUnlessDefault(&element, entry.m_fFloat, "Value", 0.0f);
            break;
        case VAR_TYPE_STRING:
            written = pGFF->WriteStringUnlessDefault(&element, *entry.m_pString, "Value", CQorString());
            break;
        case VAR_TYPE_OBJECT:
            written = pGFF->WriteDwordUnlessDefault(&element, entry.m_nObject, "Value", 0);
            break;
        case VAR_TYPE_LOCATION:
        {
            CResStruct location;
            written = pGFF->AddStructField(&location, &element, "Value", 1) != 0 &&
                      entry.m_pLocation->SaveLocation(pGFF, &location) != 0;
            break;
        }
        default:
            break;
        }
        // Stopping here leaves the list and the elements written so far in the GFF.
        if (written == 0)
            return 0;
    }
    return 1;
}

int CVarTable::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    const CResListElements list(*pGFF, pStruct, "VarTable");
    if (!list.Found())
        return 1;
    for (CResListElement element : list)
    {
        // An invalid element is passed over, and the rest of the list still loads.
        if (!element.IsValid())
            continue;
        const uint32_t id = pGFF->ReadFieldDword(&element, "ID", nullptr, 0);
        const uint16_t number = pGFF->ReadFieldWord(&element, "Number", nullptr, 0);
        const uint16_t type = pGFF->ReadFieldWord(&element, "Type", nullptr, 0);
        switch (type)
        {
        case VAR_TYPE_INT:
            // The zero default mirrors Save, which omits a zero value. Going through the setter
            // means that of two elements with equal keys the later one wins.
            SetInt(id, number, pGFF->ReadFieldInt(&element, "Value", nullptr, 0));
            break;
        case VAR_TYPE_FLOAT:
            SetFloat(id, number, pGFF->ReadFieldFloat(&element, "Value", nullptr, 0.0f));
            break;
        case VAR_TYPE_STRING:
            SetString(id, number, pGFF->ReadFieldString(&element, "Value", nullptr, CQorString()));
            break;
        case VAR_TYPE_OBJECT:
            SetObject(id, number, pGFF->ReadFieldDword(&element, "Value", nullptr, 0));
            break;
        case VAR_TYPE_LOCATION:
        {
            CScriptLocation location;
            CResStruct value;
            // Without a "Value" struct the variable is still created, holding a
            // default-constructed location.
            if (pGFF->GetStructField(&value, &element, "Value") != 0)
                location.LoadLocation(pGFF, &value);
            // Copies into the location the table already owns, so the local one can go out of
            // scope.
            FindEntry(id, number, VAR_TYPE_LOCATION, 1)->m_pLocation->Copy(&location);
            break;
        }
        default:
            // Unknown types are skipped.
            break;
        }
    }
    return 1;
}
