// Where this build tree keeps what the tests read: the install folder with the sample data, the game's
// executable and the source tree. Only testpaths.cpp is compiled with these paths, so no other test object
// depends on where the tree is (compiler caches share them between checkouts).
#pragma once

#include <string>

namespace vesktest
{

// The install folder the data builder wrote (build/game).
std::string GameDataDir();
// The game's executable.
std::string GameExe();
// The top of the source tree, and its content/ folder.
std::string SourceDir();
std::string ContentDir();

} // namespace vesktest
