// Material commands in the running program, seen on the heron of the sample area: its instance dresses it in the
// pale override material. A script of the test's own takes the override off (the model's own blue shows) and
// another puts the creature's own override row back by passing no name. Checked at the heron's torso pixels
// against its own earlier looks, on the GL device.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/camera.h"
#include "script/virtualmachine.h"
#include "writers/scriptassembler.h"

#include "support/programfixture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using vesktest::Picture;
using Colour = std::array<float, 3>;

class MaterialCommandsPicture : public vesktest::ProgramPictureTest
{
protected:
    // Compiled into the install's override folder, read when the program starts.
    void PutScript(const char* name, const std::string& source)
    {
        const veskwriters::Bytes code = veskwriters::AssembleScript(source);
        vesktest::WriteFile(m_install->Dir().Join(std::string("override/") + name + ".ncs"),
                            std::vector<unsigned char>(code.begin(), code.end()));
    }
    static ICamera* Camera() { return g_pAppBase->m_pCampaign->GetCamera(); }
    void Play(int count, uint64_t ms)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(ms));
    }
    void ShootNext(Picture& picture)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Screen%04d.bmp", ++m_nShots);
        Shoot(*m_loop, picture, name);
    }
    // The mean colour of the 3 x 3 pixels where a world point shows.
    static Colour PatchAt(const Picture& picture, const Vector& point)
    {
        const Vector s = Camera()->WorldToScreen(point, true);
        const int cx = int(s.x * float(picture.width));
        const int cy = int(s.y * float(picture.height));
        EXPECT_TRUE(cx >= 1 && cy >= 1 && cx + 1 < int(picture.width) && cy + 1 < int(picture.height));
        Colour sum{};
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
            {
                const vesktest::Rgb p = picture.At(unsigned(std::clamp(x, 0, int(picture.width) - 1)),
                                                   unsigned(std::clamp(y, 0, int(picture.height) - 1)));
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += float(p[c]) / 9.0f;
            }
        return sum;
    }

    int m_nShots = 0;
};

std::string Show(const Colour& c)
{
    return "(" + std::to_string(int(c[0])) + ", " + std::to_string(int(c[1])) + ", " + std::to_string(int(c[2])) + ")";
}

TEST_F(MaterialCommandsPicture, ClearingTheHeronsOverrideShowsItsOwnBlueAndAnEmptyNameDressesItAgain)
{
    PutScript("t_mat_clear", "PushConstant object 0\nCallCommand 93 1\nReturn\n");
    // The answer of 84 is dropped again: the script has no use for it.
    PutScript("t_mat_dress", "PushConstant string \"\"\nPushConstant object 0\nCallCommand 84 2\n"
                             "MoveStackPointer -4\nReturn\n");
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    // Past the fade in from black (10 s, over 1 s).
    ASSERT_NO_FATAL_FAILURE(Play(56, 200));
    m_nFrameMs = 20;
    ASSERT_NO_FATAL_FAILURE(Play(40, 20));
    ASSERT_NE(Camera(), nullptr);
    CGameObject* object =
        GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_heron", 0, 0));
    CCreature* heron = object != nullptr ? object->AsCreature() : nullptr;
    ASSERT_NE(heron, nullptr);
    ASSERT_EQ(heron->m_nMaterialOverride, 1) << "the sample heron wears override row 1";
    // Its front, not its cape, to the camera.
    Vector toCamera = Camera()->GetPosition() - heron->GetPosition();
    toCamera.z = 0.0f;
    Vector::Normalize(toCamera);
    heron->SetFacingImmediate(toCamera);
    ASSERT_NO_FATAL_FAILURE(Play(30, 20));

    const Vector feet = heron->GetPosition();
    const std::array<Vector, 2> points = {feet + Vector{0.0f, 0.0f, 1.3f}, feet + Vector{0.0f, 0.0f, 0.95f}};
    Picture dressed;
    ASSERT_NO_FATAL_FAILURE(ShootNext(dressed));

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_mat_clear", heron->GetObjectId(), 1), 1);
    ASSERT_NO_FATAL_FAILURE(Play(30, 20));
    Picture cleared;
    ASSERT_NO_FATAL_FAILURE(ShootNext(cleared));

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_mat_dress", heron->GetObjectId(), 1), 1);
    ASSERT_NO_FATAL_FAILURE(Play(30, 20));
    Picture redressed;
    ASSERT_NO_FATAL_FAILURE(ShootNext(redressed));

    for (const Vector& point : points)
    {
        const Colour pale = PatchAt(dressed, point);
        const Colour own = PatchAt(cleared, point);
        const Colour again = PatchAt(redressed, point);
        SCOPED_TRACE("at height " + std::to_string(point.z - feet.z) + ": dressed " + Show(pale) + ", cleared " +
                     Show(own) + ", dressed again " + Show(again));
        // The pale material (0.8, 0.78, 0.72) against the model's blue (0.3, 0.42, 0.75): far less red and
        // green without the override, about the same blue.
        EXPECT_LE(own[0] * 1.6f, pale[0]);
        EXPECT_LE(own[1] * 1.3f, pale[1]);
        EXPECT_NEAR(own[2], pale[2], std::max(12.0f, pale[2] * 0.3f));
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(again[c], pale[c], std::max(8.0f, pale[c] * 0.08f)) << "channel " << c;
    }
}

} // namespace
