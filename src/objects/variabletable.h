// CVarTable: the typed key-value store of script variables.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "script/scriptlocation.h"

#include <cstdint>

class CResGFF;
struct CResStruct;

// Variable types.
enum : uint16_t
{
    VAR_TYPE_INT = 1,
    VAR_TYPE_FLOAT = 2,
    VAR_TYPE_STRING = 3,
    VAR_TYPE_OBJECT = 4,
    VAR_TYPE_LOCATION = 5,
};

// Global flags: flag n is bit (n mod 32) of the int variable with ID GLOBAL_FLAG_ID_BASE | (n / 32) and
// Number 0.
constexpr uint32_t GLOBAL_FLAG_ID_BASE = 0x80000000u;

// One variable: its three keys and its value. Strings and locations are owned by the table.
struct CVarTableEntry
{
    uint32_t m_nId = 0;
    uint16_t m_nNumber = 0;
    uint16_t m_nType = 0;
    union
    {
        int32_t m_nInt;
        float m_fFloat;
        uint32_t m_nObject;
        CQorString* m_pString;
        CScriptLocation* m_pLocation;
    };

    CVarTableEntry() : m_pString(nullptr) {}
};

// CVarTable is responsible for script variables found by (ID, Number, type): at most one value per
// key triple, kept in insertion order, and their saved form ("VarTable"). The campaign owns one; the
// script commands keep local and global variables in it under keys of their own making.
class CVarTable
{
public:
    CVarTable() = default;
    // Frees every owned string and location.
    ~CVarTable();
    CVarTable(const CVarTable&) = delete;
    CVarTable& operator=(const CVarTable&) = delete;

    // The entry of the three keys; when absent and `create` is nonzero a new entry with the type's zero
    // value is appended, else null. The pointer is valid until the next entry is added or removed.
    CVarTableEntry* FindEntry(uint32_t id, uint16_t number, uint16_t type, int32_t create);

    int32_t GetInt(uint32_t id, uint16_t number);
    float GetFloat(uint32_t id, uint16_t number);
    CQorString GetString(uint32_t id, uint16_t number);
    // The invalid object id when absent.
    uint32_t GetObject(uint32_t id, uint16_t number);
    CScriptLocation GetLocation(uint32_t id, uint16_t number);

    void SetInt(uint32_t id, uint16_t number, int32_t value);
    void SetFloat(uint32_t id, uint16_t number, float value);
    void SetString(uint32_t id, uint16_t number, const CQorString& value);
    void SetObject(uint32_t id, uint16_t number, uint32_t value);
    void SetLocation(uint32_t id, uint16_t number, float positionX, float positionY, float positionZ,
                     float orientationX, float orientationY, float orientationZ, uint32_t areaId);

    // Remove the variable of that type; nothing happens when there is none.
    void DeleteInt(uint32_t id, uint16_t number) { DeleteEntry(id, number, VAR_TYPE_INT); }
    void DeleteFloat(uint32_t id, uint16_t number) { DeleteEntry(id, number, VAR_TYPE_FLOAT); }
    void DeleteString(uint32_t id, uint16_t number) { DeleteEntry(id, number, VAR_TYPE_STRING); }
    void DeleteObject(uint32_t id, uint16_t number) { DeleteEntry(id, number, VAR_TYPE_OBJECT); }
    void DeleteLocation(uint32_t id, uint16_t number) { DeleteEntry(id, number, VAR_TYPE_LOCATION); }

    // Global flag n (see GLOBAL_FLAG_ID_BASE).
    bool GetGlobalFlag(uint32_t flag);
    void SetGlobalFlag(uint32_t flag, bool set);

    int32_t GetCount() const { return m_aEntries.GetCount(); }
    const CVarTableEntry& GetEntryAt(int32_t index) const { return m_aEntries[index]; }
    // Frees every variable.
    void Clear();

    // Adds "VarTable" (also when empty) with one element per variable; 1, or 0 at the first failed write.
    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // Reads "VarTable" into the table (equal keys are overwritten, other variables stay); 1, also
    // without the list.
    int Load(CResGFF* pGFF, CResStruct* pStruct);

private:
    void DeleteEntry(uint32_t id, uint16_t number, uint16_t type);
    static void FreeValue(CVarTableEntry& entry);

    CQorArrayList<CVarTableEntry> m_aEntries;
};
