// The minigame's specials HUD: the carried specials' icons with the first one selected and named, the icons
// turning so that the selected one stands in the first place (also when the neighbour asked for is empty),
// and the score block, bound only for a mission started from the minigame list.
#include "screens/panelmgspecials.h"

#include "gui/guipanelmanager.h"
#include "minigame/minigame.h"

#include "gui/guitest_fixture.h"
#include "support/twodabuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace mgspecialstest
{

using namespace guitest;

class SpecialsHudTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        PutLayout("kyv_mgspecials", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 640, 480});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "LabelSpecial0", 0, {470, 392, 48, 48});
            AddControl(gff, list, "LabelSpecial1", 1, {526, 404, 36, 36});
            AddControl(gff, list, "LabelSpecial2", 2, {568, 404, 36, 36});
            AddControl(gff, list, "LabelName", 3, {470, 444, 134, 20});
            int32_t id = 4;
            for (const char* tag : {"LabelHigh", "LabelHighS", "LabelScoreH", "LabelScoreHS", "LabelScore", "LabelScoreS"})
                AddControl(gff, list, tag, id++, {480, 10 + 4 * id, 60, 16});
        });
        // Weapon rows 0..5: named 900 + row ("Weapon <row>"), icon "ui_w<row>".
        vesktest::TwoDATable weapons;
        for (int column = 0; column < 20; ++column)
            weapons.columns.push_back("c" + std::to_string(column));
        for (int row = 0; row < 6; ++row)
        {
            std::vector<std::string> cells(20, "");
            cells[size_t(CPanelMGSpecials::kNameColumn)] = std::to_string(900 + row);
            cells[size_t(CPanelMGSpecials::kIconColumn)] = "ui_w" + std::to_string(row);
            m_talk.m_texts[900 + row] = std::string(size_t(row + 3), 'w');
            weapons.Row(cells);
        }
        vesktest::WriteFile(m_dir.Join("override/mgweapons.2da"), vesktest::Build2DAText(weapons));
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
    // A HUD over the specials, for a running mission that was (or was not) started from the list.
    std::unique_ptr<CPanelMGSpecials> Open(std::vector<int32_t> rows, bool fromList)
    {
        auto mission = std::make_unique<CMiniGame>();
        mission->m_bFromList = fromList ? 1 : 0;
        auto hud = std::make_unique<CPanelMGSpecials>(&m_gui);
        hud->SetSpecials(rows.data());
        return hud;
    }
    static std::vector<int32_t> Positions(const CPanelMGSpecials& hud)
    {
        return {hud.GetLabelPosition(0), hud.GetLabelPosition(1), hud.GetLabelPosition(2)};
    }
    CGuiPanelManager m_gui;
};

TEST_F(SpecialsHudTest, TheFirstSpecialIsSelectedAndNamedAndEmptySlotsVanish)
{
    auto hud = Open({3, -1, 5}, false);
    EXPECT_EQ(hud->GetSpecialCount(), 2);
    EXPECT_EQ(hud->GetCurrentSpecial(), 0);
    EXPECT_EQ(hud->m_LabelName.GetText().GetProps().m_nStrRef, 903);
    EXPECT_EQ(hud->m_LabelName.GetExtent().width, hud->m_LabelName.GetText().GetTextWidth(1))
        << "as wide as its text (no border in this layout)";
    EXPECT_STRCASEEQ(hud->m_aLabelSpecial[2].GetBorder().GetProps().m_Fill.GetTerminated().m_sName, "ui_w5");
    // The empty slot's icon goes (behind the dimming the second place started with); the third one is dim.
    for (CGuiLabel& label : hud->m_aLabelSpecial)
        label.Update(1.0f);
    EXPECT_FLOAT_EQ(hud->m_aLabelSpecial[0].GetBorder().GetProps().m_fAlpha, 1.0f);
    EXPECT_FLOAT_EQ(hud->m_aLabelSpecial[1].GetBorder().GetProps().m_fAlpha, 0.0f);
    EXPECT_NEAR(hud->m_aLabelSpecial[2].GetBorder().GetProps().m_fAlpha, 0.3f, 1e-5f);

    auto none = Open({-1, -1, -1}, false);
    EXPECT_EQ(none->GetSpecialCount(), 0);
    EXPECT_EQ(none->GetCurrentSpecial(), -1);
    EXPECT_FALSE(none->m_LabelName.IsVisible());
}

TEST_F(SpecialsHudTest, CyclingTurnsTheIconsSoTheChosenSpecialStandsFirst)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> rows;
        int32_t step;
        int32_t current;
        std::vector<int32_t> positions;
    };
    const Case cases[] = {
        // Three specials: -1 selects slot 1, +1 slot 2; each label moves by the step.
        {"three, step -1", {1, 2, 3}, -1, 1, {2, 0, 1}},
        {"three, step +1", {1, 2, 3}, 1, 2, {1, 2, 0}},
        // Slots 0 and 1 only: toward the empty slot 2 selects slot 1, which comes to the first place.
        {"two, toward the empty slot", {1, 2, -1}, 1, 1, {2, 0, 1}},
        {"two, the other way", {1, 2, -1}, -1, 1, {2, 0, 1}},
        // One special: nothing changes.
        {"one", {4, -1, -1}, 1, 0, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        auto hud = Open(c.rows, false);
        hud->CycleSpecial(c.step);
        EXPECT_EQ(hud->GetCurrentSpecial(), c.current) << c.name;
        EXPECT_EQ(Positions(*hud), c.positions) << c.name;
        EXPECT_EQ(hud->m_LabelName.GetText().GetProps().m_nStrRef, 900 + c.rows[size_t(c.current)]) << c.name;
        // The chosen icon glides to the first place's rectangle.
        CGuiLabel& chosen = hud->m_aLabelSpecial[size_t(c.current)];
        chosen.Update(1.0f);
        EXPECT_EQ(chosen.GetExtent(), hud->GetSlotRect(0)) << c.name;
    }
}

TEST_F(SpecialsHudTest, ScoresShowOnlyForAMissionFromTheListAndTheHighScoreOnlyWhenBeaten)
{
    auto game = Open({1, -1, -1}, false);
    EXPECT_FALSE(game->HasScoreLabels());
    EXPECT_EQ(game->m_LabelScore.GetParent(), nullptr) << "left unbound";

    auto list = Open({1, -1, -1}, true);
    ASSERT_TRUE(list->HasScoreLabels());
    EXPECT_EQ(list->m_LabelScore.GetParent(), list.get());
    list->SetHighScore(500);
    EXPECT_STREQ(list->m_LabelScoreH.GetText().GetProps().m_sText.CStr(), "500");
    for (const auto& [score, high] : {std::pair{120, "500"}, std::pair{500, "500"}, std::pair{730, "730"}})
    {
        list->SetScore(score);
        EXPECT_STREQ(list->m_LabelScore.GetText().GetProps().m_sText.CStr(), std::to_string(score).c_str());
        EXPECT_STREQ(list->m_LabelScoreS.GetText().GetProps().m_sText.CStr(), std::to_string(score).c_str());
        EXPECT_STREQ(list->m_LabelScoreH.GetText().GetProps().m_sText.CStr(), high) << score;
        EXPECT_STREQ(list->m_LabelScoreHS.GetText().GetProps().m_sText.CStr(), high) << score;
    }
    EXPECT_EQ(list->GetHighScore(), 500) << "the stored high score stays";
}

} // namespace mgspecialstest
