// The campaign as the application sees it without a loaded game.
#include "app/campaign.h"

#include "scene/camera.h"

#include <gtest/gtest.h>

namespace
{

TEST(CampaignTest, OwnsItsCameraWithTheFarClipOfTheWorld)
{
    CCampaign campaign;
    ICamera* camera = campaign.GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "camera");
    EXPECT_FLOAT_EQ(camera->GetFarDistance(), 1000000.0f);
    EXPECT_EQ(campaign.GetActiveArea(), nullptr);
    EXPECT_EQ(campaign.GetPlayerCreature(), nullptr);
    EXPECT_FALSE(campaign.IsMiniGameRunning());
    EXPECT_EQ(campaign.m_nChapter, 1u);
}

TEST(CampaignTest, LookupsAndLoadMovieRow)
{
    CCampaign campaign;
    EXPECT_EQ(campaign.GetAreaHintsUsed(""), 0xFFFFu);
    EXPECT_EQ(campaign.GetAreaHintsUsed("start"), 0u);
    EXPECT_EQ(campaign.GetAreaListIndex("start"), -1);

    EXPECT_EQ(campaign.PlayPendingLoadMovie(), -1);
    campaign.m_nLoadMovieRow = 4;
    EXPECT_EQ(campaign.PlayPendingLoadMovie(), 4);
    EXPECT_EQ(campaign.PlayPendingLoadMovie(), -1) << "a load movie plays once";
}

TEST(CampaignTest, LoadAndSaveFailWithoutAGame)
{
    CCampaign campaign;
    EXPECT_EQ(campaign.StartNewCampaign(), 0);
    EXPECT_NE(campaign.Load("Msav3"), 0);
    EXPECT_EQ(campaign.SaveGame("INPROGRESS", 4), 0);
}

} // namespace
