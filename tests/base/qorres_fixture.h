// Shared fixture of the resource manager tests: a scratch install folder ("HD0:" is the working folder,
// "OVERRIDE:" its "override" folder), a base services object and a resource manager on a 256 MB machine.
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorkeytable.h"
#include "base/qorresfile.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "support/archivebuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace restest
{

constexpr uint16_t kTxt = 10;
constexpr uint16_t k2da = 2017;
constexpr uint16_t kMdl = 2002;
constexpr uint16_t kMdx = 3016;
constexpr uint16_t kGff = 2037;

// A resource class that counts its services and frees, and can refuse its data.
class CountingRes : public CRes
{
public:
    int OnResourceServiced() override
    {
        m_nServiced++;
        return m_bReject ? 0 : 1;
    }
    int OnResourceFreed() override
    {
        m_nFreed++;
        if (m_pFreeLog)
            m_pFreeLog->push_back(m_sTag);
        return 1;
    }
    std::string Text() const
    {
        return m_pResource ? std::string(static_cast<const char*>(m_pResource), m_nSize) : std::string();
    }

    int m_nServiced = 0;
    int m_nFreed = 0;
    bool m_bReject = false;
    std::string m_sTag;
    std::vector<std::string>* m_pFreeLog = nullptr;
};

class ResManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = new CQorBase(nullptr);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        m_pBase->GetAliasList()->AddAlias("SECOND", "second");
        vesktest::MakeDirs(m_dir.Join("override"));
        vesktest::MakeDirs(m_dir.Join("second"));
        vesktest::MakeDirs(m_dir.Join("Data"));
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
    }
    void TearDown() override
    {
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
        SetPhysicalMemoryOverride(0);
        SetOverlappedPollCompletes(true);
    }

    // Writes a file below the scratch install folder ('/' separators).
    void Put(const std::string& relative, const std::string& bytes)
    {
        vesktest::WriteFile(m_dir.Join(relative), bytes);
    }
    void Put(const std::string& relative, const vesktest::Bytes& bytes)
    {
        vesktest::WriteFile(m_dir.Join(relative), bytes);
    }

    // A holder's CRes attached to the key the lookup finds (detached when absent).
    CountingRes* Attach(const char* name, uint16_t type)
    {
        CountingRes* res = new CountingRes;
        res->m_sTag = name;
        m_pResMan->SetResObject(CResRef(name), type, res);
        return res;
    }
    // Demands a resource once and returns its text, releasing it again.
    std::string Read(const char* name, uint16_t type)
    {
        CountingRes* res = Attach(name, type);
        std::string text = res->Demand() ? res->Text() : std::string("<null>");
        res->Release();
        m_pResMan->ReleaseResObject(res);
        delete res;
        return text;
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
};

} // namespace restest
