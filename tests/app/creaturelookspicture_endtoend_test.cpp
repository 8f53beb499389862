// How the sample area's creatures look as the player sees them: the real program on the sample data, headless
// on the GL device, after a new game. The heron's blueprint tints it warm (red up, blue down) and its instance
// dresses it in the pale override material; the warden's heartbeat fades it into the marsh. Each look is
// checked at the creature's own pixels against the same creature without it, never against a saved picture.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "scene/camera.h"
#include "world/area.h"

#include "support/programfixture.h"
#include "support/screenbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using vesktest::Picture;

// A colour averaged over a few pixels, in 0..255 per channel.
using Colour = std::array<float, 3>;

// A screen rectangle in pixels.
using vesktest::ScreenBox;

class CreatureLooksPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    // A new game, played until the screen has faded in from black (after 10 s, over 1 s), then a while at
    // the shots' own pace.
    void StartAndFadeIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartNewGame());
        for (int i = 0; i < 56; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(200));
        m_nFrameMs = 20;
        for (int i = 0; i < 40; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(m_nFrameMs));
        ASSERT_NE(Camera(), nullptr);
    }

    static CCreature* CreatureByTag(const char* tag)
    {
        CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    static ICamera* Camera() { return g_pAppBase->m_pCampaign->GetCamera(); }
    static Gob* Body(CCreature* creature) { return creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY); }

    // The next Print Screen picture (the game numbers them from "Screen0001").
    void ShootNext(Picture& picture)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Screen%04d.bmp", ++m_nShots);
        Shoot(*m_loop, picture, name);
    }
    // Frames of the main loop (which paces each to its own frame time).
    void PlayFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(m_nFrameMs));
    }

    // The mean colour of the 3 x 3 pixels around the pixel where a world point shows.
    static Colour PatchAt(const Picture& picture, const Vector& point)
    {
        const Vector s = Camera()->WorldToScreen(point, true);
        const int cx = int(s.x * float(picture.width));
        const int cy = int(s.y * float(picture.height));
        EXPECT_TRUE(cx >= 1 && cy >= 1 && cx + 1 < int(picture.width) && cy + 1 < int(picture.height))
            << point.x << ", " << point.y << ", " << point.z << " lies off the screen at " << cx << ", " << cy;
        Colour sum{};
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
            {
                const vesktest::Rgb p = picture.At(unsigned(std::clamp(x, 0, int(picture.width) - 1)),
                                                   unsigned(std::clamp(y, 0, int(picture.height) - 1)));
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += float(p[size_t(c)]) / 9.0f;
            }
        return sum;
    }

    static ScreenBox BoxOnScreen(Gob& gob, const Picture& picture)
    {
        return vesktest::BoxOnScreen(*Camera(), gob, float(picture.width), float(picture.height));
    }

    // How many pixels differ between two shots outside the player and every creature of the area (the grass
    // swaying in the wind is its own: a change to or from a blade's green does not count).
    static std::string ChangesOutsideTheCreatures(const Picture& a, const Picture& b)
    {
        std::vector<ScreenBox> boxes;
        boxes.push_back(BoxOnScreen(*Body(g_pAppBase->m_pCampaign->GetPlayerCreature()), a));
        CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
        for (int i = 0; area != nullptr && i < area->GetStaticCreatureCount() + area->GetDynamicCreatureCount(); ++i)
        {
            CCreature* creature = area->GetCreatureSlot(i);
            Gob* model = creature && creature->GetAnimBase() ? Body(creature) : nullptr;
            if (model)
                boxes.push_back(BoxOnScreen(*model, a));
        }
        auto bladeGreen = [](const vesktest::Rgb& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; };
        // A blade swaying behind the half-transparent debug text changes mostly the green.
        auto greenMost = [](int dr, int dg, int db) { return std::abs(dg) >= std::abs(dr) && std::abs(dg) >= std::abs(db); };
        int changed = 0;
        std::string first;
        for (unsigned y = 0; y < a.height; ++y)
            for (unsigned x = 0; x < a.width; ++x)
            {
                const vesktest::Rgb p = a.At(x, y);
                const vesktest::Rgb q = b.At(x, y);
                const int d = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
                if (d <= 12 || bladeGreen(p) || bladeGreen(q) || greenMost(q[0] - p[0], q[1] - p[1], q[2] - p[2]))
                    continue;
                if (std::none_of(boxes.begin(), boxes.end(),
                                 [&](const ScreenBox& box) { return box.Holds(float(x), float(y)); }) &&
                    ++changed == 1)
                    first = " (the first at " + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        return std::to_string(changed) + first;
    }

    // Turns the creature to face the camera, so its front (not its cape) shows.
    static void FaceTheCamera(CCreature* creature)
    {
        Vector toCamera = Camera()->GetPosition() - creature->GetPosition();
        toCamera.z = 0.0f;
        Vector::Normalize(toCamera);
        creature->SetFacingImmediate(toCamera);
    }

    int m_nShots = 0;
};

std::string Show(const Colour& c)
{
    return "(" + std::to_string(int(c[0])) + ", " + std::to_string(int(c[1])) + ", " + std::to_string(int(c[2])) + ")";
}

TEST_F(CreatureLooksPictureEndToEnd, TheHeronsTintWarmsItAndItsOverrideMaterialPalesItAgainstItsPlainSelf)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFadeIn());
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    ASSERT_NE(heron->GetAnimBase(), nullptr);
    ASSERT_NE(Body(heron), nullptr);
    // What activation took from the data: the blueprint's tint (red 1.4, green 1, blue 0.6 times) and the
    // instance's override row, whose material is the pale one.
    const Vector factor = Body(heron)->GetPartColourFactor();
    EXPECT_NEAR(factor.x, 1.4f, 1e-4f);
    EXPECT_NEAR(factor.y, 1.0f, 1e-4f);
    EXPECT_NEAR(factor.z, 0.6f, 1e-4f);
    EXPECT_EQ(heron->m_nMaterialOverride, 1);
    FaceTheCamera(heron);
    ASSERT_NO_FATAL_FAILURE(PlayFrames(30));

    // The torso's front and the pelvis below it, where neither the cape nor the turning head shows.
    const Vector feet = heron->GetPosition();
    const std::array<Vector, 2> points = {feet + Vector{0.0f, 0.0f, 1.3f}, feet + Vector{0.0f, 0.0f, 0.95f}};
    Picture dressed;
    ASSERT_NO_FATAL_FAILURE(ShootNext(dressed));

    // Untinted: a neutral tint on body and head.
    heron->GetAnimBase()->SetTint(Vector{0.5f, 0.5f, 0.5f});
    static_cast<CCreatureAnimBase*>(heron->GetAnimBase())->SetHeadTint(Vector{0.5f, 0.5f, 0.5f});
    ASSERT_NO_FATAL_FAILURE(PlayFrames(30));
    Picture untinted;
    ASSERT_NO_FATAL_FAILURE(ShootNext(untinted));

    // And back in the model's own material, the blue one every sample character wears.
    ASSERT_TRUE(Body(heron)->SetMaterial("4"));
    ASSERT_NO_FATAL_FAILURE(PlayFrames(30));
    Picture plain;
    ASSERT_NO_FATAL_FAILURE(ShootNext(plain));

    for (const Vector& point : points)
    {
        const Colour tinted = PatchAt(dressed, point);
        const Colour neutral = PatchAt(untinted, point);
        const Colour own = PatchAt(plain, point);
        SCOPED_TRACE("at height " + std::to_string(point.z - feet.z) + ": tinted " + Show(tinted) + ", untinted " +
                     Show(neutral) + ", own material " + Show(own));
        // The tint moves red up and blue down and leaves green.
        EXPECT_GE(tinted[0], neutral[0] * 1.2f + 4.0f);
        EXPECT_LE(tinted[2], neutral[2] * 0.8f - 4.0f);
        EXPECT_NEAR(tinted[1], neutral[1], std::max(8.0f, neutral[1] * 0.1f));
        // The pale material (0.8, 0.78, 0.72) against the blue (0.3, 0.42, 0.75): much more red and green,
        // about the same blue.
        EXPECT_GE(neutral[0], own[0] * 1.8f);
        EXPECT_GE(neutral[1], own[1] * 1.4f);
        EXPECT_NEAR(neutral[2], own[2], std::max(10.0f, own[2] * 0.25f));
    }
    // The looks change the heron alone.
    EXPECT_EQ(ChangesOutsideTheCreatures(dressed, untinted), "0");
    EXPECT_EQ(ChangesOutsideTheCreatures(untinted, plain), "0");
}

TEST_F(CreatureLooksPictureEndToEnd, TheWardensHeartbeatFadesItTowardTheGroundBehindIt)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFadeIn());
    CCreature* warden = CreatureByTag("cr_warden");
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    ASSERT_NE(warden, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(Body(warden), nullptr);
    // The heartbeat's fade is on its way to the warden's new target.
    EXPECT_FLOAT_EQ(warden->m_fDestAlpha, 0.25f);

    // A spot ahead of the player and to the right, where the ground shows behind the warden's torso.
    Vector ahead = player->GetOrientation();
    ahead.z = 0.0f;
    Vector::Normalize(ahead);
    const Vector right{ahead.y, -ahead.x, 0.0f};
    warden->GetAI()->ClearAllActions();
    const Vector spot = player->GetPosition() + ahead * 3.0f + right * 2.5f;

    // The ground there with the warden far away, behind the camera.
    warden->SetPosition(player->GetPosition() - ahead * 15.0f, 1);
    ASSERT_NO_FATAL_FAILURE(PlayFrames(6));
    Picture ground;
    ASSERT_NO_FATAL_FAILURE(ShootNext(ground));
    // A box around where it stands, not its world bounds: those still hold its cloth where it was last
    // simulated, and a cloth that far from the camera is held at rest.
    const Vector far = warden->GetPosition();
    const ScreenBox away = vesktest::WorldBoxOnScreen(*Camera(), far - Vector{1.2f, 1.2f, 0.0f},
                                                      far + Vector{1.2f, 1.2f, 2.5f}, float(ground.width),
                                                      float(ground.height), 12.0f);

    warden->SetPosition(spot, 1);
    FaceTheCamera(warden);
    ASSERT_NO_FATAL_FAILURE(PlayFrames(6));
    const Vector feet = warden->GetPosition();
    const std::array<Vector, 2> points = {feet + Vector{0.0f, 0.0f, 1.3f}, feet + Vector{0.0f, 0.0f, 0.95f}};
    for (const Vector& point : points)
    {
        const Vector s = Camera()->WorldToScreen(point, true);
        ASSERT_FALSE(away.Holds(s.x * float(ground.width), s.y * float(ground.height)))
            << "the warden stood in front of the ground shot";
    }
    const float firstAlpha = Body(warden)->GetTotalAlpha();
    Picture first;
    ASSERT_NO_FATAL_FAILURE(ShootNext(first));
    ASSERT_NO_FATAL_FAILURE(PlayFrames(120));
    const float secondAlpha = Body(warden)->GetTotalAlpha();
    Picture second;
    ASSERT_NO_FATAL_FAILURE(ShootNext(second));
    ASSERT_GT(firstAlpha, secondAlpha + 0.2f) << "the fade goes on between the shots";
    ASSERT_GT(secondAlpha, 0.2f);

    // Drawn over the ground with its alpha, a pixel lies alpha of the way from the ground to the warden's own
    // colour: from the first shot to the second it moves toward the ground, by the ratio of the alphas.
    const float ratio = secondAlpha / firstAlpha;
    for (const Vector& point : points)
    {
        const Colour under = PatchAt(ground, point);
        const Colour a = PatchAt(first, point);
        const Colour b = PatchAt(second, point);
        SCOPED_TRACE("at height " + std::to_string(point.z - feet.z) + ": ground " + Show(under) + ", alpha " +
                     std::to_string(firstAlpha) + " " + Show(a) + ", alpha " + std::to_string(secondAlpha) + " " +
                     Show(b));
        int strong = 0;
        for (size_t c = 0; c < 3; ++c)
        {
            const float far = a[c] - under[c];
            const float near = b[c] - under[c];
            if (std::fabs(far) < 30.0f)
                continue;
            ++strong;
            EXPECT_GT(near * far, 0.0f) << "channel " << c << " stays on the warden's side of the ground";
            EXPECT_NEAR(near / far, ratio, 0.15f) << "channel " << c;
        }
        EXPECT_GT(strong, 0) << "the warden stands out from the ground";
    }
    // Nothing but the creatures changes meanwhile.
    EXPECT_EQ(ChangesOutsideTheCreatures(first, second), "0");

    // Only the first heartbeat fades: later ones do not start the fade afresh, so it ends on time.
    ASSERT_NO_FATAL_FAILURE(PlayFrames(300));
    EXPECT_FLOAT_EQ(Body(warden)->GetModAlpha(), 0.25f);
}

} // namespace
