/*
 * Returns paths fixed at compile time by macros that the build has to define.
 */
#include "support/testpaths.h"

namespace vesktest
{

std::string GameDataDir()
{
    return VESK_GAME_DATA;
}
std::string GameExe()
{
    return VESK_GAME_EXE;
}
std::string SourceDir()
{
    return VESK_SOURCE_DIR;
}
std::string ContentDir()
{
    return VESK_SOURCE_DIR "/content";
}

} // namespace vesktest
