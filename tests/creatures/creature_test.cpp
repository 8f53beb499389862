#include "../world/worldfixture.h"

#include "base/qorresman.h"
#include "base/resgff.h"
#include "render/screentext.h"

#include <gtest/gtest.h>

namespace
{

// A creature pool of one slot and the template "guard" (bases 30 health, 8 chi, 5 focus; appearance 6)
// in the override folder.
class CreatureTest : public worldtest::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        vesktest::WriteFile(m_dir.Join("override/guard.cre"), vesktest::BuildGff("CRE ", [](CResGFF& gff, const CResStruct& top) {
            CResStruct looks;
            CResStruct stats;
            CResStruct scripts;
            gff.AddStructField(&looks, &top, "Looks", 0);
            gff.WriteFieldInt(&looks, 6, "Appearance");
            gff.AddStructField(&stats, &top, "Stats", 0);
            gff.WriteFieldDword(&stats, 30, "HealthBase");
            gff.WriteFieldDword(&stats, 8, "ChiBase");
            gff.WriteFieldDword(&stats, 5, "FocusBase");
            gff.WriteFieldResRef(&stats, CResRef("guard_talk"), "Conversation");
            gff.AddStructField(&scripts, &top, "Scripts", 0);
        }));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 1, 0));
        m_guard = Object<CCreature>(kObjectTypeCreature, 0, true);
        m_guard->SetResRef(CResRef("guard"));
        // The fixture's rules object has no tables and says so; the tests count what the creature asserts.
        m_boxes.Clear();
    }

    CCreature* m_guard = nullptr;
    vesktest::BoxCapture m_boxes;
};

TEST_F(CreatureTest, ANewCreatureTakesItsTemplatesBasesAndStaysWithinThem)
{
    ASSERT_EQ(m_guard->CreateBlueprint(), 1);
    EXPECT_EQ(m_guard->GetHealth(), 30);
    EXPECT_FLOAT_EQ(m_guard->GetChi(), 8.0f);
    EXPECT_EQ(m_guard->GetAppearanceType(), 6);
    m_guard->SetAppearanceOverride(2);
    EXPECT_EQ(m_guard->GetAppearanceType(), 2) << "the override wins";
    EXPECT_EQ(m_guard->GetConversation(), CResRef("guard_talk"));

    m_guard->SetHealth(50);
    EXPECT_EQ(m_guard->GetHealth(), 30);
    m_guard->SetChi(20.0f);
    EXPECT_FLOAT_EQ(m_guard->GetChi(), 8.0f);
    m_guard->SetStatus(CCreature::kStatusChiLocked, 1, -1, 2.0f);
    m_guard->SetChi(1.0f);
    EXPECT_FLOAT_EQ(m_guard->GetChi(), 8.0f) << "status 46 holds the chi";
    m_guard->m_FocusMeter.SetMaximum(5.0f);
    m_guard->m_FocusMeter.SetCurrent(1.0f);
    m_guard->RefillFocus();
    EXPECT_FLOAT_EQ(m_guard->GetFocus(), 5.0f);
    // Never below the minimum health (0); the dying that starts there is the effect table's (its tests are the
    // health tests').
    m_guard->SetHealth(-3);
    EXPECT_EQ(m_guard->GetHealth(), 0);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// Asking for the template again keeps the one already made, though the creature is its only holder (a
// freed template's memory is not handed out again at once under the sanitizers, so the address tells).
TEST_F(CreatureTest, TheTemplateIsMadeOnceWhenAskedForTwice)
{
    ASSERT_EQ(m_guard->CreateBlueprint(), 1);
    const CRes* pFirst = m_guard->GetStaticCResObject();
    m_guard->SetHealth(12);
    ASSERT_EQ(m_guard->CreateBlueprint(), 1);
    EXPECT_EQ(m_guard->GetStaticCResObject(), pFirst);
    EXPECT_EQ(m_guard->GetHealth(), 12) << "the creature keeps what it has";
}

TEST_F(CreatureTest, ALoadedCreatureKeepsItsHealthWhenItsTemplateFollows)
{
    const vesktest::Bytes image = vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
        CResStruct positional;
        gff.AddStructField(&positional, &top, "Positional", 0);
        gff.WriteFieldVector(&positional, Vector{1, 2, 3}, "Position");
        gff.WriteFieldResRef(&top, CResRef("guard"), "ResRef");
        CResStruct stats;
        CResStruct other;
        gff.AddStructField(&stats, &top, "Stats", 0);
        gff.AddStructField(&other, &top, "Other", 0);
        gff.WriteFieldInt(&stats, 7, "Health");
        gff.WriteFieldInt(&stats, -1, "Chi");
    });
    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, image, "guard.sav"), 0);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    ASSERT_EQ(m_guard->Load(&gff, &top), 1);
    ASSERT_EQ(m_guard->CreateBlueprint(), 1);
    EXPECT_EQ(m_guard->GetHealth(), 7);
    EXPECT_FLOAT_EQ(m_guard->GetChi(), 8.0f) << "a chi saved before the template was known is the template's";
}

TEST_F(CreatureTest, TemplateAccessorsWithoutATemplateAssertAndAnswerNothing)
{
    EXPECT_EQ(m_guard->GetAppearanceType(), 0);
    EXPECT_EQ(m_guard->GetConversation(), CResRef());
    EXPECT_EQ(m_guard->GetScript(0), nullptr);
    EXPECT_EQ(m_boxes.AssertCount(), 3);
}

// The current style's descriptor: none known asserts and answers null; otherwise the entry at the current index.
// Removal leaves the creature without styles, statuses or a fight, alignment 127 and the default death.
TEST_F(CreatureTest, TheCurrentStyleDescriptorNeedsAKnownStyleAndRemovalForgetsTheFight)
{
    EXPECT_EQ(m_guard->GetCurrentStyleDescriptor(), nullptr);
    EXPECT_EQ(m_boxes.AssertCount(), 1) << "This creature knows no styles.";
    // A style is learnt for the creature's appearance, which this blueprint-less guard is given.
    m_guard->SetAppearanceOverride(0);
    m_guard->AddStyle(4, 2);
    m_guard->AddStyle(9, 1);
    EXPECT_EQ(m_guard->GetCurrentStyleIndex(), -1);
    EXPECT_EQ(m_guard->GetCurrentStyleDescriptor(), nullptr) << "known styles, none current";
    m_guard->m_nCurrentStyleIndex = 1;
    ASSERT_NE(m_guard->GetCurrentStyleDescriptor(), nullptr);
    EXPECT_EQ(m_guard->GetCurrentStyleDescriptor()->m_nStyleId, 9);
    EXPECT_EQ(m_boxes.AssertCount(), 1);

    m_guard->SetMinHealth(12);
    EXPECT_EQ(m_guard->m_nMinimumHealth, 12);
    ClearScreenText(); // the debug line it put up

    m_guard->SetStatus(9, 1, -1, 2.0f);
    EXPECT_TRUE(m_guard->IsDead());
    m_guard->m_nAlignment = 3;
    m_guard->m_bUseDefaultDeath = 0;
    m_guard->m_bInCombat = 1;
    m_guard->Remove();
    EXPECT_TRUE(m_guard->m_lstStyles.empty());
    EXPECT_FALSE(m_guard->IsDead());
    EXPECT_EQ(m_guard->m_nAlignment, 127);
    EXPECT_EQ(m_guard->m_bUseDefaultDeath, 1);
    EXPECT_EQ(m_guard->m_bInCombat, 0);
}

} // namespace
