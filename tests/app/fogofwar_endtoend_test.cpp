// The sample marsh's map and placed objects in the running program: the player walks and the cells around
// it are explored; a save and a load bring the explored map back as it was saved. The frogs' sound object
// plays, the shallows and the reeds share their frogs, the reed beds' map note has its type's icon and the ferryman's store opens its panel once.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "screens/panelstore.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "world/area.h"
#include "world/areaambients.h"
#include "world/soundobject.h"
#include "world/store.h"
#include "world/waypoint.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

class FogOfWarEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }
    static int32_t ExploredCells()
    {
        int32_t count = 0;
        for (uint32_t word : Area()->GetFogOfWarWords())
            count += __builtin_popcount(word);
        return count;
    }
};

TEST_F(FogOfWarEndToEnd, WalkingExploresTheMapAndASaveAndLoadBringItBack)
{
    BeginNewGame();
    PlayUntilControlled();
    ASSERT_TRUE(Area()->HasFogOfWar());
    CPlayerCreature* player = Player();
    const Vector start = player->GetPosition();
    EXPECT_NE(Area()->GetFOWCellAtPoint(start), 0) << "where the player stands is explored";
    const int32_t atStart = ExploredCells();
    EXPECT_GT(atStart, 0);
    EXPECT_LT(atStart, Area()->GetFogOfWarWidth() * Area()->GetFogOfWarHeight()) << "most of the map is dark";

    // Walking forward for two seconds lifts the fog ahead.
    PushKey(SDL_SCANCODE_W, true);
    Frames(*m_loop, 40);
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 4);
    const Vector walked = player->GetPosition();
    ASSERT_GT(Vector::Length(walked - start), 2.0f) << "the player walked";
    EXPECT_NE(Area()->GetFOWCellAtPoint(walked), 0);
    EXPECT_GT(ExploredCells(), atStart) << "new cells were explored on the way";

    // Saved as it is; everything revealed afterwards; the load brings the saved map back.
    const std::vector<uint32_t> saved = Area()->GetFogOfWarWords();
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("FogWalk", 0), 1);
    Area()->RevealAllFogOfWar();
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("FogWalk"), 0, 0));
    Frames(*m_loop, 3);
    ASSERT_NE(Area(), nullptr);
    ASSERT_TRUE(Area()->HasFogOfWar());
    EXPECT_EQ(Area()->GetFogOfWarWords(), saved);
}

TEST_F(FogOfWarEndToEnd, TheMarshsSoundsPlayItsMapNotesShowTheirIconsAndItsStoreOpensOnce)
{
    BeginNewGame();
    PlayUntilControlled();
    CGameObject* frogs = ObjectByTag("snd_frogs");
    ASSERT_NE(frogs, nullptr);
    ASSERT_NE(frogs->AsSoundObject(), nullptr);
    EXPECT_TRUE(frogs->AsSoundObject()->GetCue().IsPlaying()) << "placed active, it plays as the area starts";
    EXPECT_FLOAT_EQ(frogs->AsSoundObject()->GetVolume(), 0.5f);

    // The shallows and the reeds share the frogs: walking from one into the other keeps them playing as
    // they were, while the shallows' water stops.
    CAreaAmbients* ambients = Area()->GetAmbients();
    ASSERT_NE(ambients, nullptr);
    ASSERT_EQ(ambients->GetSlotCount(), 2u);
    const auto playingCue = [&](const char* name) -> const CCueInstance* {
        const int32_t index = g_pSound->FindCueEntry(name)->nCueIndex;
        for (uint32_t slot = 0; slot < ambients->GetSlotCount(); ++slot)
        {
            CSoundCue& cue = ambients->GetEnvironmentCue(slot);
            if (cue.IsPlaying() && cue.m_nCueIndex == index)
                return cue.m_pInstance;
        }
        return nullptr;
    };
    CPlayerCreature* player = Player();
    player->GetPositional()->SetPosition(Vector{6.0f, 2.0f, 1.5f});
    Frames(*m_loop, 1);
    ASSERT_EQ(g_pSound->GetListenerEnvironment(), 2) << "the shallows";
    const CCueInstance* chorus = playingCue("amb_frogs");
    ASSERT_NE(chorus, nullptr);
    EXPECT_NE(playingCue("amb_water"), nullptr);
    player->GetPositional()->SetPosition(Vector{15.0f, 2.0f, 1.25f});
    Frames(*m_loop, 1);
    ASSERT_EQ(g_pSound->GetListenerEnvironment(), 1) << "the reeds";
    EXPECT_EQ(playingCue("amb_frogs"), chorus) << "the shared frogs go on without a restart";
    EXPECT_EQ(playingCue("amb_water"), nullptr);

    CGameObject* reeds = ObjectByTag("wp_reeds");
    ASSERT_NE(reeds, nullptr);
    CQorString note;
    reeds->AsWaypoint()->GetMapNoteText(note);
    EXPECT_STREQ(note.CStr(), "Reed beds");
    EXPECT_EQ(reeds->AsWaypoint()->GetMapNoteIcon(), CResRef("ui_mn_landmark"));

    CGameObject* object = ObjectByTag("st_ferryman");
    ASSERT_NE(object, nullptr);
    CStore* store = object->AsStore();
    ASSERT_NE(store, nullptr);
    CGuiPanelManager* gui = g_pAppBase->m_pGuiManager;
    store->OpenStore();
    Frames(*m_loop, 2);
    auto* panel = gui->GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    ASSERT_NE(panel, nullptr);
    // The gems first (their category comes first), then the minor spirit and the whetstone.
    ASSERT_EQ(panel->GetStoreList().GetItemCount(), 5);
    EXPECT_EQ(CPanelStore::GetRowItemType(panel->GetStoreList(), 3), 1);
    panel->GetStoreList().SelectItem(3, false);
    EXPECT_STREQ(panel->GetCostLabel().GetText().GetProps().m_sText.CStr(), "31")
        << "a minor spirit's 25 at the ferryman's 1.25";
    panel->OnExit(nullptr, 1);
    Frames(*m_loop, 2);
    EXPECT_FALSE(gui->IsPanelOpen(CPanelStore::kPanelType));
    EXPECT_EQ(gui->GetHudHiddenMask() & kHudHiddenByStore, 0u) << "the HUD is back";
}

} // namespace
