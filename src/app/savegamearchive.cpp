#include "app/savegamearchive.h"

#include "app/apprequest.h"
#include "base/qorfile.h"
#include "base/resref.h"

int ExtractSaveGameArchive(const CQorString& slotName, int /*unpack*/)
{
    if (!IsSafeSaveSlotName(slotName))
        return SAVEARCHIVE_CANNOT_READ;
    CQorString path;
    path.Format("SAVE:%s\\save.sac", slotName.CStr());
    CQorFile archive(path, kResTypeInvalid, GENERIC_READ, 1, 0);
    if (!archive.IsOpen())
        return SAVEARCHIVE_CANNOT_READ;
    // The file count must at least be readable.
    uint32_t count = 0;
    if (archive.Read(&count, 4, 1) != 4)
        return SAVEARCHIVE_CANNOT_READ;
    return SAVEARCHIVE_OK;
}
