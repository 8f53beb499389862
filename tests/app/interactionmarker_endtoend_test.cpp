// The selection marker over a creature in the running program, driven by pushed SDL events: the warden,
// selected as the player comes near, shows the far marker image until the player walks (W) within reach of
// it, and then the marker of a creature in reach.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

class InteractionMarkerEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static std::string Marker(const CCreature* creature)
    {
        if (creature->m_nMarkerFloatyId == -1)
            return "<none>";
        const char* image = GetManagedFloatyImage(uint32_t(creature->m_nMarkerFloatyId));
        return image != nullptr ? image : "<gone>";
    }
};

TEST_F(InteractionMarkerEndToEnd, TheWardensMarkerTurnsToTheInReachImageAsThePlayerWalksUp)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = Player();
    CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_warden", 0, 0));
    CCreature* warden = object != nullptr ? object->AsCreature() : nullptr;
    ASSERT_NE(warden, nullptr);

    // The warden stops its patrol five units ahead of the player, on the open shore.
    warden->GetAI()->ClearAllActions();
    const Vector facing = player->GetOrientation();
    warden->SetPosition(player->GetPosition() + Vector(facing.x * 5.0f, facing.y * 5.0f, 0.0f), 1);
    Frames(*m_loop, 4);
    ASSERT_EQ(warden->m_bHighlighted, 1) << "the player's selection takes the warden";
    EXPECT_EQ(Marker(warden), "ui_select_a") << "out of reach";

    // W until the marker changes (at most three seconds).
    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 60 && Marker(warden) == "ui_select_a"; ++frame)
        Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_W, false);
    EXPECT_EQ(Marker(warden), "ui_select_ad") << "in reach";
    EXPECT_TRUE(player->IsInReachOf(warden->GetObjectId(), 0.0f, 0, 0.0f));
}

} // namespace
