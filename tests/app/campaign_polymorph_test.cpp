// Polymorphing the player into a henchman and back: the henchman's row, the real player kept once in
// "polyplayer", what survives every import, and the failures that leave the player as it was.
#include "app/campaign.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "creatures/playercreature.h"
#include "world/area.h"

#include "appobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/twodabuilder.h"

#include <cctype>
#include <string>
#include <vector>

namespace
{

class PolymorphTest : public apptest::AppObjectTest
{
protected:
    void SetUp() override
    {
        AppObjectTest::SetUp();
        vesktest::MakeDirs(m_dir.Join("scratch"));
        m_base->GetAliasList()->AddAlias("SCRATCH", m_dir.Join("scratch").c_str());

        CCampaign& campaign = Campaign();
        ASSERT_TRUE(
            campaign.GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_player = campaign.GetPlayerCreature();
        ASSERT_NE(m_player, nullptr);
    }

    CCampaign& Campaign() const { return *m_app->m_pCampaign; }

    // The definition names of the player's quests, in journal order.
    std::vector<std::string> QuestNames() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < m_player->m_Journal.GetQuestCount(); ++i)
        {
            // Resource names compare without regard to case.
            std::string name = m_player->m_Journal.GetQuest(i, 0)->m_ResRef.CStr();
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        return names;
    }
    // A quest known only by its definition name.
    void AddQuest(const CQorString& name)
    {
        CResGFF gff;
        CResStruct top;
        ASSERT_NE(gff.CreateNew(&top, CQorString("QST ")), 0);
        gff.WriteFieldResRef(&top, CResRef(name), "QuestResRef");
        ASSERT_NE(m_player->m_Journal.AddQuest(&top, &gff), nullptr);
    }

    // Two henchmen: row 0 with Body 0, row 1 with two styles. Columns by index: 1 appearance, 2 name,
    // 3 and 4 styles, 5-7 Body, Mind, Spirit, 17-20 quests.
    void PutPolymorphTable()
    {
        vesktest::TwoDATable table;
        for (int column = 0; column <= 20; ++column)
            table.columns.push_back("C" + std::to_string(column));
        std::vector<std::string> reed(21, "****");
        reed[1] = "1";
        reed[3] = "3";
        reed[5] = "0";
        reed[6] = "2";
        reed[7] = "4";
        reed[17] = "q_reed1";
        reed[19] = "q_reed3";
        std::vector<std::string> brann(21, "****");
        brann[1] = "1";
        brann[3] = "5";
        brann[4] = "6";
        brann[5] = "3";
        brann[6] = "3";
        brann[7] = "3";
        table.Row(reed);
        table.Row(brann);
        vesktest::WriteFile(m_dir.Join("override/polymorph.2da"), vesktest::Build2DAText(table));
        for (const char* quest : {"q_reed1", "q_reed3"})
        {
            const vesktest::Bytes image = vesktest::BuildGff("QST ", [](CResGFF& gff, const CResStruct& top) {
                gff.WriteFieldInt(&top, 1, "QuestActive");
            });
            vesktest::WriteFile(m_dir.Join(std::string("override/") + quest + ".qst"),
                                std::string(image.begin(), image.end()));
        }
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    }

    // The henchman body file: the player as it stands now, written under that name.
    void PutPolymorphBase()
    {
        const CQorString name = m_player->GetFullName();
        const std::vector<std::string> quests = QuestNames();
        m_player->SetPlayerName("Body", -1);
        m_player->SetTag("hm_body");
        m_player->m_Journal.Clear();
        ASSERT_EQ(Campaign().ExportPlayer("polymorphbase"), 1);
        m_player->SetPlayerName(name, -1);
        m_player->SetTag("player");
        for (const std::string& quest : quests)
            AddQuest(quest.c_str());
    }

    // The real player: where it stands and what it has earned, its attributes and one quest.
    void MakeRealPlayer()
    {
        m_player->SetPlayerName("Wren", -1);
        m_player->SetTag("player");
        m_player->SetPosition(Vector(3.0f, 4.0f, 0.5f), 1);
        m_player->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
        m_player->SetExperience(1234);
        m_player->m_nLevel = 7;
        m_player->SetAttributes(5, 6, 7);
        m_player->SetHealthBase(150);
        m_player->SetHealth(120);
        m_player->SetChiBase(170);
        m_player->SetChi(160.0f, 1);
        m_player->m_Journal.Clear();
        AddQuest("q_main");
    }

    // Position, orientation, id, experience and level as the real player had them.
    void ExpectKeptValues(uint32_t objectId)
    {
        const Vector position = m_player->GetPosition();
        EXPECT_FLOAT_EQ(position.x, 3.0f);
        EXPECT_FLOAT_EQ(position.y, 4.0f);
        const Vector orientation = m_player->GetOrientation();
        EXPECT_NEAR(orientation.x, 0.0f, 1e-5f);
        EXPECT_NEAR(orientation.y, 1.0f, 1e-5f);
        EXPECT_EQ(m_player->GetObjectId(), objectId);
        EXPECT_EQ(m_player->GetExperience(), 1234u);
        EXPECT_EQ(m_player->m_nLevel, 7);
    }

    std::string PolyPlayerFile() const { return m_dir.Join("scratch/INPROGRESS/polyplayer.sav"); }

    CPlayerCreature* m_player = nullptr;
};

// Into henchman 0 (Body 0) and back: the row's body with its bases, styles and quests, then the real
// player again; position, orientation, id, experience and level survive both imports. At the forced
// difficulty the henchman's health is tripled and its chi doubled.
TEST_F(PolymorphTest, IntoAHenchmanAndBackKeepsWhereThePlayerStandsAndWhatItEarned)
{
    ASSERT_NO_FATAL_FAILURE(PutPolymorphTable());
    struct Case
    {
        int32_t difficulty;
        int32_t healthBase;
        int32_t chiBase;
    } const cases[] = {{1, 110, 140}, {3, 330, 280}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.difficulty);
        m_app->m_pOptions->SetCombatDifficulty(c.difficulty);
        MakeRealPlayer();
        ASSERT_NO_FATAL_FAILURE(PutPolymorphBase());
        const uint32_t id = m_player->GetObjectId();

        Campaign().PolymorphIntoHenchman(0);
        ASSERT_EQ(Campaign().GetPlayerCreature(), m_player);
        EXPECT_EQ(m_player->m_bPolymorphed, 1);
        ExpectKeptValues(id);
        // Body 0 counts as 1: 1 x 10 + 100.
        EXPECT_EQ(m_player->GetHealthBase(), c.healthBase);
        EXPECT_EQ(m_player->GetHealth(), c.healthBase);
        EXPECT_EQ(m_player->GetChiBase(), c.chiBase);
        EXPECT_FLOAT_EQ(m_player->GetChi(), float(c.chiBase));
        EXPECT_EQ(m_player->GetFocusBase(), 0);
        EXPECT_EQ(m_player->GetMind(), 2);
        EXPECT_EQ(m_player->GetSpirit(), 4);
        EXPECT_EQ(m_player->GetAppearanceOverride(), 1);
        EXPECT_EQ(m_player->KnowsStyle(3), 1);
        EXPECT_EQ(m_player->GetCurrentStyleId(), 3);
        EXPECT_EQ(m_player->m_aStyleMap[0], 3u);
        EXPECT_EQ(QuestNames(), (std::vector<std::string>{"q_reed1", "q_reed3"}));
        EXPECT_STRNE(m_player->GetFullName().CStr(), "Wren");

        Campaign().PolymorphIntoHenchman(-1);
        EXPECT_EQ(m_player->m_bPolymorphed, 0);
        ExpectKeptValues(id);
        EXPECT_STREQ(m_player->GetFullName().CStr(), "Wren");
        EXPECT_EQ(m_player->GetBody(), 5);
        EXPECT_EQ(m_player->GetHealthBase(), 150);
        EXPECT_EQ(m_player->GetHealth(), 120);
        EXPECT_EQ(m_player->GetChiBase(), 170);
        EXPECT_EQ(QuestNames(), (std::vector<std::string>{"q_main"}));
        EXPECT_EQ(m_player->KnowsStyle(3), 0);
        DeleteFileA(PolyPlayerFile().c_str());
    }
}

// A second polymorph keeps the real player's file: the way back still finds Wren, not the first henchman.
TEST_F(PolymorphTest, PolymorphingTwiceExportsTheRealPlayerOnce)
{
    ASSERT_NO_FATAL_FAILURE(PutPolymorphTable());
    MakeRealPlayer();
    ASSERT_NO_FATAL_FAILURE(PutPolymorphBase());

    Campaign().PolymorphIntoHenchman(0);
    const std::string first = vesktest::ReadFile(PolyPlayerFile());
    ASSERT_FALSE(first.empty());
    Campaign().PolymorphIntoHenchman(1);
    EXPECT_EQ(vesktest::ReadFile(PolyPlayerFile()), first);
    EXPECT_EQ(m_player->m_bPolymorphed, 1);
    EXPECT_EQ(m_player->GetHealthBase(), 130);
    EXPECT_EQ(m_player->GetCurrentStyleId(), 5);
    EXPECT_EQ(m_player->m_aStyleMap[1], 6u);

    Campaign().PolymorphIntoHenchman(-1);
    EXPECT_EQ(m_player->m_bPolymorphed, 0);
    EXPECT_STREQ(m_player->GetFullName().CStr(), "Wren");
    EXPECT_EQ(m_player->GetBody(), 5);
}

// Back to the player while not polymorphed: nothing is written, read or marked.
TEST_F(PolymorphTest, BackToThePlayerWhileNotPolymorphedDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(PutPolymorphTable());
    MakeRealPlayer();
    ASSERT_NO_FATAL_FAILURE(PutPolymorphBase());
    vesktest::BoxCapture boxes;
    Campaign().PolymorphIntoHenchman(-1);
    EXPECT_EQ(m_player->m_bPolymorphed, 0);
    EXPECT_EQ(GetFileAttributesA(PolyPlayerFile().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_STREQ(m_player->GetFullName().CStr(), "Wren");
    EXPECT_EQ(m_player->GetHealthBase(), 150);
    EXPECT_EQ(boxes.AssertCount(), 0);
}

// A henchman the table does not have, no table, or no body file: the import fails with its assertion before
// the player changes, and the player stays unpolymorphed.
TEST_F(PolymorphTest, AMissingRowTableOrBodyLeavesThePlayerAsItWas)
{
    struct Case
    {
        const char* what;
        bool table;
        bool body;
        int32_t henchman;
    } const cases[] = {
        {"a row past the table", true, true, 2},
        {"a negative row", true, true, -5},
        {"no table", false, true, 0},
        {"no body file", true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(m_dir.Join("override/polymorph.2da").c_str());
        DeleteFileA(m_dir.Join("scratch/INPROGRESS/polymorphbase.sav").c_str());
        g_pResMan->RemoveDirectory("OVERRIDE:");
        if (c.table)
        {
            ASSERT_NO_FATAL_FAILURE(PutPolymorphTable());
        }
        MakeRealPlayer();
        if (c.body)
        {
            ASSERT_NO_FATAL_FAILURE(PutPolymorphBase());
        }
        vesktest::BoxCapture boxes;
        Campaign().PolymorphIntoHenchman(c.henchman);
        EXPECT_EQ(boxes.AssertCount(), 1);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_NE(
            boxes.Boxes()[0].text.find("Failed to import henchman data when polymorphing into a hench!"),
            std::string::npos);
        EXPECT_EQ(m_player->m_bPolymorphed, 0);
        EXPECT_STREQ(m_player->GetFullName().CStr(), "Wren");
        EXPECT_EQ(m_player->GetHealthBase(), 150);
        EXPECT_EQ(m_player->GetBody(), 5);
        EXPECT_EQ(QuestNames(), (std::vector<std::string>{"q_main"}));
    }
}

} // namespace
