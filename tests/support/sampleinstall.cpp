#include "support/sampleinstall.h"

#include "base/settingsserializer.h"
#include "platform/win32/files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace vesktest
{

SampleInstall::SampleInstall(const std::string& source)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
    {
        if (entry.path().filename() != "veskrealm")
            fs::copy(entry.path(), m_dir.Join(entry.path().filename().string()), fs::copy_options::recursive);
    }
    SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    SettingsSerializer::WriteInt("Render", "Windowed", 1);
    // Runs start at the legal text; a test that wants the start-up logos turns them back on.
    SettingsSerializer::WriteInt("Render", "NoLogos", 1);
}

SampleInstall::~SampleInstall()
{
    SetModuleFileNameOverride("");
}

} // namespace vesktest
