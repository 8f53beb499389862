/*
 * Fills a block of C2DA objects from the rows of the master table and hands them out by row
 * number. A row is tried as an Excel worksheet first, when both the switch and the row allow it,
 * and then as a 2DA resource. A row that fails both ways still takes a slot, a null one, so that
 * the numbers of later tables do not shift.
 */
#include "base/2damanager.h"

#include "base/qordebug.h"

int32_t g_bNoExcel = 0;

C2DAManager::C2DAManager()
{
    m_bUseExcel = g_bNoExcel == 0 ? 1 : 0;
}

C2DAManager::~C2DAManager()
{
    UnloadTables();
}

int32_t C2DAManager::LoadTables()
{
    // A call that failed on the master table leaves m_pMasterTable set with no slots, so the
    // pointer is tested as well as the list.
    if (m_pMasterTable || !m_aTables.IsEmpty())
        UnloadTables();

    m_pMasterTable = new C2DA(CResRef("2DAs"), 0);
    if (!m_pMasterTable->Load2DArray())
        return 0;

    int32_t result = 1;
    CQorString file;
    CQorString workbook;
    CQorString worksheet;
    // The columns are the same for every row: looked up once.
    const int32_t useExcelColumn = m_pMasterTable->GetColumnIndex("UseExcel");
    const int32_t workbookColumn = m_pMasterTable->GetColumnIndex("Workbook");
    const int32_t worksheetColumn = m_pMasterTable->GetColumnIndex("Worksheet");
    const int32_t fileColumn = m_pMasterTable->GetColumnIndex("File");
    const int32_t rows = m_pMasterTable->GetRowCount();
    m_pTableBlock.reset(new C2DA[size_t(rows)]);
    for (int32_t row = 0; row < rows; row++)
    {
        C2DA* table = &m_pTableBlock[size_t(row)];
        bool loaded = false;

        int32_t useExcel = 0;
        m_pMasterTable->GetIntByIndex(row, useExcelColumn, useExcel);
        if (m_bUseExcel == 1 && useExcel > 0)
        {
            m_pMasterTable->GetCell(row, workbookColumn, workbook);
            m_pMasterTable->GetCell(row, worksheetColumn, worksheet);
            loaded = table->LoadFromExcel(workbook, worksheet);
        }
        // Also reached when the worksheet was tried and failed, so the File column is the fallback
        // for Excel rows too.
        if (!loaded)
        {
            m_pMasterTable->GetCell(row, fileColumn, file);
            if (!file.IsEmpty())
            {
                table->SetResRef(CResRef(file), 0);
                loaded = table->Load2DArray();
            }
        }

        if (loaded)
            m_aTables.Add(table);
        else
        {
            QOR_WARNING_F("C2DAManager::LoadTables: table %d (\"%s\") did not load", row, file.CStr());
            // As good as gone: nothing of it, nor its hold on the resource, outlives the failure.
            table->Reset();
            table->SetResRef(CResRef(), 0);
            m_aTables.Add(nullptr);
            result = 0;
        }
    }
    return result;
}

int32_t C2DAManager::UnloadTables()
{
    for (C2DA* table : m_aTables)
    {
        if (table)
            table->Unload();
    }
    // The slots only point into the block, so they are emptied before it is freed.
    m_aTables.SetSize(0);
    m_pTableBlock.reset();
    if (m_pMasterTable)
    {
        m_pMasterTable->Unload();
        delete m_pMasterTable;
        m_pMasterTable = nullptr;
    }
    return 1;
}

C2DA* C2DAManager::GetTable(int32_t index) const
{
    if (index < 0 || index >= m_aTables.GetCount())
        return nullptr;
    return m_aTables[index];
}
