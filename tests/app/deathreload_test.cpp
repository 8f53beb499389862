// The check the player-death panel runs before it reloads the last save, as the application answers it:
// the slot's picture is read and its archive read through, and a slot whose archive would write outside
// the working folder, or whose name leaves the save folder, is refused before anything is loaded.
#include "app/appfrontendhost.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "frontend/frontendhost.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace deathreloadtest
{

std::vector<unsigned char> OneRecordArchive(const std::string& name)
{
    std::vector<unsigned char> out;
    auto u32 = [&out](uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<unsigned char>(value >> shift));
    };
    u32(1);
    u32(uint32_t(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    u32(4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    return out;
}

class DeathReloadCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vesktest::MakeDirs(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Scratch/INPROGRESS"));
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        m_base->GetAliasList()->AddAlias("SCRATCH", "Scratch");
        InstallFrontEndHost();
    }
    void TearDown() override { SetFrontEndHost(nullptr); }

    void PutSlot(const std::string& slot, const std::string& recordName, bool picture)
    {
        vesktest::MakeDirs(m_dir.Join("Save/" + slot));
        vesktest::WriteFile(m_dir.Join("Save/" + slot + "/" + kSaveArchiveFileName), OneRecordArchive(recordName));
        if (picture)
            vesktest::WriteFile(m_dir.Join("Save/" + slot + "/" + kSaveImageFileName), std::string("TGA"));
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::ScopedQorBase m_base;
};

TEST_F(DeathReloadCheckTest, OnlyASlotWithItsPictureAndASafeArchivePassesTheCheck)
{
    PutSlot("good", "save.sav", true);
    PutSlot("crafted", "..\\escaped.sav", true);
    PutSlot("driven", "C:escaped.sav", true);
    PutSlot("nopicture", "save.sav", false);
    struct Case
    {
        const char* slot;
        int32_t result;
    } const cases[] = {
        {"good", 0},
        {"crafted", SAVEARCHIVE_CANNOT_READ},
        {"driven", SAVEARCHIVE_CANNOT_READ},
        {"nopicture", 1},
        {"..", 1},
        {"good\\..\\..", 1},
    };
    CFrontEndHost& host = GetFrontEndHost();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(host.CheckSaveSlot(CQorString(c.slot)), c.result);
    }
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("Scratch/escaped.sav")));
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("escaped.sav")));
    // Without a campaign there is no last save to offer.
    EXPECT_TRUE(host.UpdateMRUSaveGame().IsEmpty());
}

} // namespace deathreloadtest
