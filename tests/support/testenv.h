// Test environment helpers: a private scratch folder per test, capture of message boxes (assertions
// show a "Qor Assert" box) so tests can count them without anything reaching the screen, and a base
// services object published for a test.
#pragma once

#include <string>
#include <vector>

class CQorBase;

namespace vesktest
{

// Creates a fresh folder under the temporary folder and makes it the current folder; the destructor
// returns to the previous folder and deletes the scratch folder with everything in it.
class ScopedTempDir
{
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& Path() const { return m_sPath; }
    // Absolute path of a file or folder inside the scratch folder ('/' separators).
    std::string Join(const std::string& relative) const;

private:
    std::string m_sPath;
    std::string m_sPrevious;
};

struct CapturedBox
{
    std::string text;
    std::string caption;
    unsigned type;
};

// Records every message box shown while it lives and answers each with IDOK.
class BoxCapture
{
public:
    BoxCapture();
    ~BoxCapture();
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;

    const std::vector<CapturedBox>& Boxes() const { return m_boxes; }
    // Number of boxes captioned "Qor Assert".
    int AssertCount() const;
    void Clear() { m_boxes.clear(); }

private:
    std::vector<CapturedBox> m_boxes;
};

// Publishes a new base services object as g_pQorBase while it lives (alias paths and the extension lookup
// need one); the destructor puts back the object published before and deletes its own.
class ScopedQorBase
{
public:
    ScopedQorBase();
    ~ScopedQorBase();
    ScopedQorBase(const ScopedQorBase&) = delete;
    ScopedQorBase& operator=(const ScopedQorBase&) = delete;

    CQorBase* Get() const { return m_pBase; }
    CQorBase* operator->() const { return m_pBase; }

private:
    CQorBase* m_pBase = nullptr;
    CQorBase* m_pPrevious = nullptr;
};

// Points the named-mutex lock files of this process and the programs it starts at a folder of the test's
// own (VESK_LOCK_DIR) while it lives.
class ScopedLockFolder
{
public:
    explicit ScopedLockFolder(const std::string& folder);
    ~ScopedLockFolder();
    ScopedLockFolder(const ScopedLockFolder&) = delete;
    ScopedLockFolder& operator=(const ScopedLockFolder&) = delete;

private:
    std::string m_sPrevious;
    bool m_bHadPrevious = false;
};

// Small file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);

} // namespace vesktest
