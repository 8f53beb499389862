// The minimap and the style level-up screen in the running sample game: the map keys (period and M on the
// keyboard) cycle the minimap from small to large and hide it; a level option is bought with Enter, the
// arrows move between the levels, the option is applied on leaving, and a save and a load keep the style's
// level and choices.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "screens/panelareaminimap.h"
#include "screens/panelstylelevelup.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

namespace
{

class MiniMapEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    static CPanelAreaMiniMap* MiniMap() { return Gui().GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap); }
    void Tap(SDL_Scancode key)
    {
        PushKey(key, true);
        Frames(*m_loop, 2);
        PushKey(key, false);
        Frames(*m_loop, 2);
    }
};

TEST_F(MiniMapEndToEnd, TheMapKeyCyclesTheMinimapToLargeAndHidesIt)
{
    BeginNewGame();
    PlayUntilControlled();
    CPanelAreaMiniMap* map = MiniMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetArea(), CQorString("duskmarsh"));
    // The marsh's map: 32 x 24 units at 6 pixels a unit.
    EXPECT_EQ(map->m_LabelMapImage.GetExtent().width, 192);
    EXPECT_EQ(map->m_LabelMapImage.GetExtent().height, 144);
    ASSERT_EQ(map->GetMapMode(), 1);
    EXPECT_EQ(map->GetExtent(), (CGuiRect{513, 9, 117, 117}));
    ASSERT_NE(map->GetFogTexture(), nullptr);
    EXPECT_EQ(map->GetFogTexture()->GetWidth(), 32);
    EXPECT_EQ(map->GetFogTexture()->GetHeight(), 24);

    Tap(SDL_SCANCODE_PERIOD);
    EXPECT_EQ(map->GetMapMode(), 2);
    Frames(*m_loop, 10);
    // Large, fitted to the 192 x 144 image at the screen's right edge.
    EXPECT_EQ(map->GetExtent(), (CGuiRect{441, 9, 189, 141}));
    EXPECT_EQ(g_pAppBase->m_pOptions->m_nMiniMapMode, 2) << "kept in the options";

    Tap(SDL_SCANCODE_PERIOD);
    EXPECT_EQ(map->GetMapMode(), 0);
    EXPECT_EQ(g_pAppBase->m_pOptions->m_nMiniMapMode, 0);

    // M, the map key of the keyboard bindings, cycles it the same way.
    Tap(SDL_SCANCODE_M);
    EXPECT_EQ(map->GetMapMode(), 1);
}

TEST_F(MiniMapEndToEnd, ALevelOptionIsBoughtAppliedAndKeptThroughASaveAndALoad)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    CStyleDescriptor* style = player->GetCurrentStyleDescriptor();
    ASSERT_NE(style, nullptr);
    const int32_t styleId = style->m_nStyleId;
    const uint8_t level = style->m_nStyleLevel;
    ASSERT_EQ(style->m_nLevelInfo, 0u);
    player->m_nMapAvailablePoints = 5;

    auto* screen = dynamic_cast<CPanelStyleLevelUp*>(Gui().OpenStyleLevelUp(style));
    ASSERT_NE(screen, nullptr);
    Frames(*m_loop, 2);
    ASSERT_NE(screen->GetLevelTable(), nullptr);
    EXPECT_GT(screen->GetLevelTable()->GetRowCount(), 0) << "the style's level table";
    EXPECT_EQ(screen->GetCursorRow(), 0);
    EXPECT_EQ(screen->GetCursorColumn(), 0);

    Tap(SDL_SCANCODE_RETURN); // buys option 1 of level 1 (cost 1)
    EXPECT_EQ(screen->GetPoints(), 4);
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(screen->GetCursorRow(), 1);
    EXPECT_EQ(screen->GetFocusControl(), &screen->GetCell(5));
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(screen->GetCursorRow(), 0);
    Tap(SDL_SCANCODE_ESCAPE); // Back: the choices differ, so the box asks
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 19684);
    EXPECT_EQ(box->GetFocusControl(), &box->GetCancelButton()) << "the box starts on its safe answer";
    Tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(box->GetFocusControl(), &box->GetOkButton());
    Tap(SDL_SCANCODE_RETURN); // yes
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), nullptr);
    EXPECT_EQ(style->m_nStyleLevel, level + 1) << "applied";
    EXPECT_EQ(style->m_nLevelInfo, 1u);
    EXPECT_EQ(player->m_nMapAvailablePoints, 4u);

    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("StyleLevel", 0), 1);
    style->m_nStyleLevel = level;
    style->m_nLevelInfo = 0;
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("StyleLevel"), 0, 0));
    Frames(*m_loop, 3);
    PlayUntilControlled();
    CPlayerCreature* loaded = Player();
    ASSERT_NE(loaded, nullptr);
    CStyleDescriptor* kept = loaded->GetCurrentStyleDescriptor();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_nStyleId, styleId);
    EXPECT_EQ(kept->m_nStyleLevel, level + 1);
    EXPECT_EQ(kept->m_nLevelInfo, 1u);
    EXPECT_EQ(loaded->m_nMapAvailablePoints, 4u);
}

} // namespace
