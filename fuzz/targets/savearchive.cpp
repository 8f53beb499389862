// Save archives ("SAVE:<slot>\save.sac") as loading a saved game unpacks them into the in-progress folder:
// every length checked against the file and every name kept inside the folder. An archive that unpacks is
// packed again from the folder, unpacked and packed once more: the two packed archives are the same bytes.
#include "support/fuzzenv.h"

#include "app/savegamearchive.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Nothing may appear in the scratch folder outside the in-progress folder and the save folder.
void CheckNothingEscaped()
{
    const fs::path root(veskfuzz::ScratchFolder());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        if (relative.rfind("Scratch/INPROGRESS", 0) == 0 || relative.rfind("Save", 0) == 0 ||
            relative == "Scratch" || relative.find('/') == std::string::npos)
            continue;
        // The other targets' files, and the diagnostic log that a refused archive is reported to.
        if (relative.rfind("override", 0) == 0 || relative.rfind("Data", 0) == 0 || relative.rfind("Logs/", 0) == 0)
            continue;
        veskfuzz::Fail("savearchive", ("a file was written outside the in-progress folder: " + relative).c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::WriteScratchFile("Save/fuzz/save.sac", data, size);
    const int checked = ExtractSaveGameArchive(CQorString("fuzz"), 0);
    const int unpacked = ExtractSaveGameArchive(CQorString("fuzz"), 1);
    CheckNothingEscaped();
    if (checked != SAVEARCHIVE_OK && unpacked == SAVEARCHIVE_OK)
        veskfuzz::Fail("savearchive", "an archive refused by the check unpacks");
    if (unpacked != SAVEARCHIVE_OK)
        return 0;

    fs::create_directories(fs::path(veskfuzz::ScratchFolder()) / "Save/fuzzagain");
    if (!PackInProgressFolder(CQorString("SAVE:fuzzagain\\save.sac")))
        veskfuzz::Fail("savearchive", "an unpacked archive does not pack");
    const std::string first = ReadAll(fs::path(veskfuzz::ScratchFolder()) / "Save/fuzzagain/save.sac");
    if (ExtractSaveGameArchive(CQorString("fuzzagain"), 1) != SAVEARCHIVE_OK)
        veskfuzz::Fail("savearchive", "a packed archive does not unpack");
    if (!PackInProgressFolder(CQorString("SAVE:fuzzagain\\save.sac")))
        veskfuzz::Fail("savearchive", "an unpacked archive does not pack");
    if (ReadAll(fs::path(veskfuzz::ScratchFolder()) / "Save/fuzzagain/save.sac") != first)
        veskfuzz::Fail("savearchive", "a packed archive unpacks into other files");
    return 0;
}
