// Shared fixture of the tests that read talk tables: a scratch install folder ("LOCALIZEDROOT:" is its
// "English" folder, "OVERRIDE:" its "override" folder), a base services object over the test's talk table and
// a resource manager on a 256 MB machine. The override folder is registered by the test once its files are
// written (a folder source lists its files when it is added).
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace tlktest
{

template <class Table = CQorTlkTable> class TalkTableWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = new CQorBase(&m_table);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDROOT", "English");
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        vesktest::MakeDirs(m_dir.Join("English"));
        vesktest::MakeDirs(m_dir.Join("override"));
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
    }
    void TearDown() override
    {
        m_table.Close();
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
        SetPhysicalMemoryOverride(0);
    }

    vesktest::ScopedTempDir m_dir;
    Table m_table;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
};

} // namespace tlktest
