// A copy of the sample game data in a scratch folder, made the install folder of the running process:
// the game writes its logs, saves and settings there, so every test and benchmark gets its own copy.
#pragma once

#include "support/testenv.h"

#include <string>

namespace vesktest
{

class SampleInstall
{
public:
    // Copies the install folder `source` (without the executable) into a fresh scratch folder, points the
    // executable path and the settings store there, and runs windowed without the start-up logos.
    explicit SampleInstall(const std::string& source);
    ~SampleInstall();
    SampleInstall(const SampleInstall&) = delete;
    SampleInstall& operator=(const SampleInstall&) = delete;

    const ScopedTempDir& Dir() const { return m_dir; }

private:
    ScopedTempDir m_dir;
};

} // namespace vesktest
