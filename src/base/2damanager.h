// C2DAManager: the numbered rules tables.
//
// At start-up the manager loads every table listed in the master 2DA "2DAs" and keeps them in slots
// numbered by the master table's rows, so any subsystem asks for a table by its number and gets a loaded
// C2DA or null. It is owned by the rules object and lives until the rules object is torn down.
#pragma once

#include "base/2da.h"
#include "base/qorarraylist.h"

#include <cstdint>
#include <memory>

// Process-wide: non-zero keeps every table on its 2DA resource, never on an Excel worksheet. The
// application object sets it before the rules object (and its manager) is created.
extern int32_t g_bNoExcel;

class C2DAManager
{
public:
    // Empty; the Excel switch is on only when g_bNoExcel is 0 at this moment.
    C2DAManager();
    // Deletes every table and the master table.
    ~C2DAManager();

    C2DAManager(const C2DAManager&) = delete;
    C2DAManager& operator=(const C2DAManager&) = delete;

    // Loads "2DAs" and every table it lists, one slot per row. 1 when the master table and every listed
    // table loaded, else 0; the tables that did load stay usable, the others leave a null slot. Tables
    // loaded by an earlier call are unloaded first.
    int32_t LoadTables();
    // Unloads and deletes every table and the master table; 1.
    int32_t UnloadTables();

    // The table numbered `index`, or null for a negative index, one past the last slot, or a table that
    // failed to load.
    C2DA* GetTable(int32_t index) const;
    int32_t GetTableCount() const { return m_aTables.GetCount(); }
    C2DA* GetMasterTable() const { return m_pMasterTable; }

    // 1 when a table may come from an Excel worksheet; other tables that offer a workbook read this
    // before calling C2DA::LoadFromExcel.
    int32_t GetUseExcel() const { return m_bUseExcel; }

private:
    C2DA* m_pMasterTable = nullptr;
    CQorArrayList<C2DA*> m_aTables;
    // The listed tables are made together, one per row of the master table, in one block: the slots point
    // into it (a table that did not load stays there, empty and unnamed, behind its null slot).
    std::unique_ptr<C2DA[]> m_pTableBlock;
    int32_t m_bUseExcel = 0;
};
