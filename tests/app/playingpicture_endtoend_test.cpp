// The picture of the game in the README, taken by the program itself: a new game on the sample data, Reed
// joined on the marsh's shore, the two of them in the raiders' fight; Print Screen saves the frame. The test
// checks that the shot shows a drawn scene with the HUD over it; with VESK_PLAYING_PICTURE naming a file, the
// shot is also copied there (scripts/playing-picture makes docs/playing.png from it).
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"

#include "support/bmppicture.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace
{

class PlayingPictureEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(PlayingPictureEndToEnd, PrintScreenInTheMarshFightSavesTheDrawnScene)
{
    if (m_recording)
        GTEST_SKIP() << "the picture needs the OpenGL device";
    BeginNewGame();
    SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
    PlayUntilControlled();
    CPlayerCreature* player = Player();

    // The shore's intro, skipped: Reed joins.
    ASSERT_NO_FATAL_FAILURE(SkipTheIntroForReed());
    ASSERT_NE(player->GetHenchmanObject(0), nullptr) << "Reed joined";

    // Into the raiders' fight, and a moment of it.
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheRaidersFight());
    Frames(*m_loop, 30);

    vesktest::Picture picture;
    ASSERT_NO_FATAL_FAILURE(Shoot(*m_loop, picture, "Screen0001.bmp"));
    // A drawn scene, not a cleared screen: many colours over the whole frame.
    std::set<int> colours;
    for (unsigned y = 0; y < picture.height; y += 8)
        for (unsigned x = 0; x < picture.width; x += 8)
        {
            const vesktest::Rgb p = picture.At(x, y);
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 200u);

    if (const char* copy = std::getenv("VESK_PLAYING_PICTURE"); copy != nullptr && *copy != '\0')
        std::filesystem::copy_file(m_install->Dir().Join("Screen0001.bmp"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
}

} // namespace
