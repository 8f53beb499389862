/*
 * Holds guards that change process-wide state (the current folder, g_pQorBase, the message box
 * hook, VESK_LOCK_DIR) when made and undo the change when destroyed, plus plain file helpers.
 * Guards that remember a previous value must go in the reverse order of their making, as scoped
 * locals do, or an older value comes back too late. Relative paths given to the helpers land in
 * the scratch folder while a ScopedTempDir lives.
 */
#include "support/testenv.h"

#include "base/qorbase.h"
#include "platform/win32/system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vesktest
{

ScopedTempDir::ScopedTempDir()
{
    m_sPrevious = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "vesk-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs this writable buffer, and the path
    // is taken only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    m_sPath = pattern;
    fs::current_path(m_sPath);
}

ScopedTempDir::~ScopedTempDir()
{
    std::error_code ec;
    // Leave the folder before deleting it; the error_code overloads keep a failure from throwing
    // out of the destructor.
    fs::current_path(m_sPrevious, ec);
    fs::remove_all(m_sPath, ec);
}

std::string ScopedTempDir::Join(const std::string& relative) const
{
    return m_sPath + "/" + relative;
}

ScopedQorBase::ScopedQorBase()
{
    m_pPrevious = g_pQorBase;
    m_pBase = new CQorBase(nullptr);
    g_pQorBase = m_pBase;
}

ScopedQorBase::~ScopedQorBase()
{
    // Restored before the delete, so the global never points at a destroyed object.
    g_pQorBase = m_pPrevious;
    delete m_pBase;
}

BoxCapture::BoxCapture()
{
    SetMessageBoxHook([this](const char* text, const char* caption, UINT type) {
        m_boxes.push_back({text ? text : "", caption ? caption : "", type});
        return int(IDOK);
    });
}

BoxCapture::~BoxCapture()
{
    // Clears the hook rather than restoring an earlier one, so captures do not nest.
    SetMessageBoxHook(nullptr);
}

int BoxCapture::AssertCount() const
{
    int n = 0;
    for (const CapturedBox& box : m_boxes)
        if (box.caption == "Qor Assert")
            n++;
    return n;
}

ScopedLockFolder::ScopedLockFolder(const std::string& folder)
{
    if (const char* previous = getenv("VESK_LOCK_DIR"))
    {
        m_sPrevious = previous;
        // Tells a variable set to an empty string from one that was not set.
        m_bHadPrevious = true;
    }
    fs::create_directories(folder);
    setenv("VESK_LOCK_DIR", folder.c_str(), 1);
}

ScopedLockFolder::~ScopedLockFolder()
{
    if (m_bHadPrevious)
        setenv("VESK_LOCK_DIR", m_sPrevious.c_str(), 1);
    else
        unsetenv("VESK_LOCK_DIR");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

void MakeDirs(const std::string& path)
{
    fs::create_directories(path);
}

} // namespace vesktest
