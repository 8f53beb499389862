// The henchman roster: its buttons by the roster table's GUI slots, the selection frame, the mode buttons
// a companion's restriction dims, and the choices it refuses; and the modal mode list.
#include "screens/panelhenchmen.h"
#include "screens/panelhenchmode.h"

#include "../creatures/creaturefixture.h"
#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"

#include "gui/guitest_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;

// Each test opens a panel through the GUI manager, presses its buttons or calls their handlers,
// and then checks the player's companion state and the panel's look. The fixture first writes a
// three-row roster table and a thirteen-button layout, then marks records 0 and 1 as present on
// the player. Refusals are seen through the confirmation box: opening the roster clears such a
// box, and a later look at it reads its message and closes it. The manager owns the panels, so
// they are destroyed before the tables and the draw backend go.
class PanelHenchmenTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        SetGuiDrawBackend(&m_backend);
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable roster;
        // GUIIndex ties a record to a button: record 0 gets slot 0, record 1 gets slot 4, and -1
        // leaves the third record without a button.
        roster.columns = {"Label", "BaseName", "GUIIndex"};
        roster.Row({"Reed", "q00h_reed", "0"});
        roster.Row({"Wren", "q00h_wren", "4"});
        roster.Row({"Nobody", "q00h_none", "-1"});
        m_rules->Put(84, roster);
        // The table has to be put in place before this call, which reads it.
        m_rules->Load();
        vesktest::WriteFile(m_dir.Join("override") + "/kyv_henchmen.gui",
                            vesktest::BuildGff("GUI ", [](CResGFF& gff, const CResStruct& top) {
                                guitest::WriteRect(gff, top, {0, 0, 640, 480});
                                CResList list;
                                gff.AddListField(&list, &top, "CONTROLS");
                                int32_t id = 0;
                                for (const char* tag : {"ButtonAttack", "ButtonSupport", "ButtonBack", "lMode",
                                                        "Llegend", "Lhen"})
                                    guitest::AddControl(gff, list, tag, id++, {0, 400, 100, 20});
                                CResStruct frame = guitest::AddControl(gff, list, "lSelect", id++, {0, 0, 10, 10});
                                CResStruct border;
                                gff.AddStructField(&border, &frame, "BORDER", 0);
                                // The frame's border is 4 px, so it reaches 4 px past the chosen
                                // button on each side.
                                gff.WriteFieldInt(&border, 4, "DIMENSION");
                                // Tags start at 1 but slots at 0, so slot 4 is "5_ButtonHench"
                                // with its left edge at 5 x 40 = 200.
                                for (int32_t slot = 1; slot <= 13; ++slot)
                                    guitest::AddControl(gff, list, (std::to_string(slot) + "_ButtonHench").c_str(),
                                                        id++, {slot * 40, 100, 32, 48});
                                CResStruct desc = guitest::AddControl(gff, list, "lbDesc", id++, {40, 200, 300, 100});
                                CResStruct proto;
                                gff.AddStructField(&proto, &desc, "PROTOITEM", 0);
                                gff.WriteFieldInt(&proto, 4, "CONTROLTYPE");
                                guitest::WriteRect(gff, proto, {0, 0, 290, 20});
                            }));
        // The directory is added anew so that the layout written above is found.
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        Player()->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        for (int32_t record : {0, 1})
            Player()->m_aHenchmanRecords[record].m_nState = 1;
    }
    void TearDown() override
    {
        // Panels go first, while the tables and the backend they were used with still exist.
        Gui()->DestroyPanels();
        m_rules.reset();
        SetGuiDrawBackend(nullptr);
        CreatureFixture::TearDown();
    }

    CGuiPanelManager* Gui() { return GameObjectServices::GetGuiManager(); }
    CPanelHenchmen* Open()
    {
        auto* roster = Gui()->NewPanelAs<CPanelHenchmen>(kPanelHenchmen);
        // A box raised by opening the roster would otherwise be mistaken for the answer to the
        // test's first press.
        Gui()->DeletePanel(kPanelConfirmation);
        return roster;
    }
    int32_t Asked()
    {
        auto* box = Gui()->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        // Zero stands for no box. The box is closed after reading, so the next call reports just
        // what happened in between.
        const int32_t strRef = box != nullptr ? box->GetMessageStrRef() : 0;
        Gui()->DeletePanel(kPanelConfirmation);
        return strRef;
    }
    static float Alpha(CGuiButton& button) { return button.GetBorder().GetProps().m_fAlpha; }
    static void Settle(CGuiButton& button)
    {
        // Twenty steps of 0.05 s give a fade one second to finish before the alpha is read.
        for (int i = 0; i < 20; ++i)
            button.Update(0.05f);
    }

    guitest::FakeBackend m_backend;
    std::unique_ptr<ScopedRulesTables> m_rules;
};

TEST_F(PanelHenchmenTest, WithNoCompanionTheFrameSurroundsThePlaceholderAndTheModesAreDimmed)
{
    CPanelHenchmen* roster = Open();
    ASSERT_NE(roster, nullptr);
    // The user value of a button is its roster record, not its slot: slot 4 holds record 1.
    EXPECT_EQ(roster->GetHenchmanButton(0).m_nUserValue, 0);
    EXPECT_EQ(roster->GetHenchmanButton(4).m_nUserValue, 1);
    EXPECT_EQ(roster->GetFocusControl(), &roster->GetHenchmanButton(0)) << "the slot of record 0";
    // Without a companion the frame surrounds an empty rectangle at the origin: 0 - 4 for each
    // corner and 0 + 2 x 4 for each size.
    EXPECT_EQ(roster->GetSelectionFrame().GetExtent(), (CGuiRect{-4, -4, 8, 8}));
    for (CGuiButton* button : {&roster->GetAttackButton(), &roster->GetSupportButton()})
    {
        Settle(*button);
        EXPECT_TRUE(button->IsDisabled());
        EXPECT_FLOAT_EQ(Alpha(*button), 0.3f);
    }
}

TEST_F(PanelHenchmenTest, AnAttackOnlyCompanionDimsSupportAndItsPressesChangeNothing)
{
    Player()->m_nActiveHenchman = 1;
    // This restriction leaves attack open and closes support.
    Player()->m_aHenchmanRecords[1].m_nCombatModeType = 2;
    CPanelHenchmen* roster = Open();
    ASSERT_NE(roster, nullptr);
    // Record 1 sits in slot 4 at (200, 100) with size 32 x 48; 4 px on each side give 40 x 56.
    EXPECT_EQ(roster->GetSelectionFrame().GetExtent(), (CGuiRect{200 - 4, 100 - 4, 40, 56}));
    roster->UpdateModeButtons(1);
    Settle(roster->GetAttackButton());
    Settle(roster->GetSupportButton());
    EXPECT_FALSE(roster->GetAttackButton().IsDisabled());
    EXPECT_FLOAT_EQ(Alpha(roster->GetAttackButton()), 1.0f);
    EXPECT_TRUE(roster->GetSupportButton().IsDisabled());
    EXPECT_FLOAT_EQ(Alpha(roster->GetSupportButton()), 0.3f);
    const int32_t row = Player()->GetHenchmanRow(1);
    roster->GetSupportButton().HandleInputEvent(5, 1);
    // The handler is also called directly, past the disabled button, so it has to refuse the
    // restricted mode by itself.
    roster->OnModeButton(&roster->GetSupportButton(), 1);
    EXPECT_EQ(Player()->GetHenchmanRow(1), row) << "restricted: no mode change";
}

TEST_F(PanelHenchmenTest, ChoosingTheActiveCompanionAgainOrAnyInCombatChangesNothingAndSaysNothing)
{
    Player()->m_nActiveHenchman = 0;
    CPanelHenchmen* roster = Open();
    ASSERT_NE(roster, nullptr);
    roster->OnSelectHenchman(&roster->GetHenchmanButton(0), 1);
    EXPECT_EQ(Asked(), 0);
    EXPECT_EQ(roster->GetQuoteCount(), 0) << "no quote for the companion already at hand";

    Player()->m_bInCombat = 1;
    // Slot 0 is the companion already active. Outside combat that choice was silent, yet here it
    // gets the combat message too, so combat is checked before the choice is compared with the
    // active companion.
    for (int32_t slot : {0, 4})
    {
        roster->OnSelectHenchman(&roster->GetHenchmanButton(slot), 1);
        EXPECT_EQ(Asked(), 97960);
    }
    EXPECT_EQ(Player()->m_nActiveHenchman, 0);
    EXPECT_EQ(roster->GetQuoteCount(), 0);
    Player()->m_bInCombat = 0;
}

// The roster pauses the game; a switch runs with the game going and leaves it paused again.
TEST_F(PanelHenchmenTest, ASwitchRunsWithTheGameGoingAndThePauseComesBack)
{
    guitest::PauseHost host;
    host.m_nPaused = 1;
    std::vector<std::pair<int32_t, int32_t>> seen;
    // Each pause change is stored with the companion active at that moment, which shows on which
    // side of the switch it happened.
    host.m_onSetPaused = [&](int32_t paused) { seen.emplace_back(paused, Player()->m_nActiveHenchman); };
    SetGuiHost(&host);
    // The record must be available, or the switch under test would not take place.
    Player()->m_aHenchmanRecords[0].m_nAvailable = 1;
    CPanelHenchmen* roster = Open();
    ASSERT_NE(roster, nullptr);
    roster->OnSelectHenchman(&roster->GetHenchmanButton(0), 1);
    // The host is a local object and the roster is destroyed later, in TearDown, so the global
    // pointer is cleared here before the host goes out of scope.
    SetGuiHost(nullptr);
    // The first entry is the unpause with no companion yet (-1), the second the pause with record
    // 0 active. Opening the roster adds no entry of its own.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, -1}, {1, 0}};
    EXPECT_EQ(seen, expected) << "unpaused before the switch, paused again after it";
    EXPECT_EQ(host.m_nPaused, 1);
}

TEST_F(PanelHenchmenTest, TheModeListPausesAndClosesOnAnyConfirmOrBack)
{
    // Every event gets a new panel, because the one before was closed by its own event.
    for (int32_t event : {5, 6, 35, 37})
    {
        auto* modes = Gui()->NewPanelAs<CPanelHenchMode>(kPanelHenchMode);
        ASSERT_NE(modes, nullptr);
        EXPECT_TRUE(modes->HoldsPause());
        modes->HandleInputEvent(event, 1);
        // The check asks the manager by panel type and leaves the old pointer alone, since the
        // panel has just closed itself.
        EXPECT_FALSE(Gui()->IsPanelOpen(kPanelHenchMode)) << event;
        // Drawing a frame after the close takes the manager through its normal cycle before the
        // next panel is opened.
        Gui()->Draw(0.02f);
    }
}

} // namespace
