// vesk_databuilder <content folder> <install folder>: builds the sample game data (see databuilder.h).
#include "databuilder/databuilder.h"

#include <cstdio>
#include <exception>

// Success is reported on stdout and errors on stderr. The exit status is 2 for a wrong number of
// arguments, 1 when the build throws and 0 otherwise, so scripts can tell them apart.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <content folder> <install folder>\n", argv[0]);
        return 2;
    }
    try
    {
        const std::vector<std::string> files = veskdata::BuildInstallFolder(argv[1], argv[2]);
        std::printf("vesk_databuilder: %zu files in %s\n", files.size(), argv[2]);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "vesk_databuilder: %s\n", error.what());
        return 1;
    }
    return 0;
}
