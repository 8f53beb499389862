// C2DA::LoadFromExcel: the one place where a 2DA reaches the workbook reader.
#include "base/2da.h"

#include "base/excelreader.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"

namespace
{
constexpr uint16_t RESTYPE_XLS = 3026;
} // namespace

bool C2DA::LoadFromExcel(const CQorString& workbook, const CQorString& worksheet)
{
    // The alias layer refuses names that would leave the alias folder (an empty path never opens).
    CQorString path;
    if (g_pQorBase && g_pQorBase->GetAliasList())
        path =
            g_pQorBase->GetAliasList()->ResolveFileName(CQorString("Override4:\\") + workbook, RESTYPE_XLS);
    if (path.IsEmpty() || !CExcelReader::LoadWorksheet(path, worksheet, *this))
        return false;
    m_bLoaded = 1;
    return true;
}
