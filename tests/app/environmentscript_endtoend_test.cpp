// Scripts that change the look of the world in the running program on the sample data: a script of the test's
// own (in the install's override folder) glides the marsh's fog, fades the cutscene tint and turns the wind,
// and the frames carry the glides to their ends.
#include "app/appbase.h"
#include "scene/scene.h"
#include "scene/windfield.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "writers/scriptassembler.h"

#include "sampleapp_fixture.h"

#include <string>
#include <vector>

namespace
{

// A clock the test moves on itself: the sample's own stands still, and glides run on real time.
class SteppingClock : public IPlatformClock
{
public:
    uint64_t NowNanoseconds() override { return m_nNow; }
    void SleepMilliseconds(DWORD) override {}
    uint64_t m_nNow = 1000000000ull;
};

class EnvironmentScriptEndToEnd : public vesktest::SampleAppTest
{
protected:
    // One frame, `ms` milliseconds after the previous one.
    void Frame(uint32_t ms)
    {
        m_Stepping.m_nNow += uint64_t(ms) * 1000000u;
        m_loop->RunFrame();
    }
    SteppingClock m_Stepping;

    void PutScript(const char* name, const std::string& source)
    {
        const veskwriters::Bytes code = veskwriters::AssembleScript(source);
        vesktest::WriteFile(m_install->Dir().Join(std::string("override/") + name + ".ncs"),
                            std::vector<unsigned char>(code.begin(), code.end()));
    }
};

TEST_F(EnvironmentScriptEndToEnd, FogTintAndWindGlideToWhatAScriptAsks)
{
    // The fog's far end glides to 77 over a fifth of a second, the tint fades to 0.5 at once, and the wind's
    // variation becomes (10, 20) degrees: the first value given is the second angle.
    PutScript("t_env_glide", "PushConstant int 0\nPushConstant float 0.2\nPushConstant float 77.0\n"
                             "CallCommand 841 3\n"
                             "PushConstant float 0.0\nPushConstant float 0.5\nCallCommand 853 2\n"
                             "PushConstant float 10.0\nPushConstant float 20.0\nCallCommand 837 2\n"
                             "Return\n");
    Restart();
    StartNewGame();
    CArea* area = Campaign()->GetActiveArea();
    ASSERT_NE(area, nullptr);
    IScene* scene = area->GetProviderScene();
    ASSERT_NE(scene, nullptr);
    // The player's room has given the scene its environment.
    for (int frame = 0; frame < 5; ++frame)
        m_loop->RunFrame();
    SetPlatformClock(&m_Stepping);
    float before = 0.0f;
    float far = 0.0f;
    scene->GetFogRange(&before, &far);

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_env_glide", area->GetObjectId(), 1), 1);
    const Vector angles = GetWindGustParams();
    EXPECT_NEAR(angles.x, 0.174533f, 1e-5f);
    EXPECT_NEAR(angles.y, 0.349066f, 1e-5f);
    const float start = far;
    ASSERT_NE(start, 77.0f);
    Frame(50);
    Frame(50);
    float nearNow = 0.0f;
    scene->GetFogRange(&nearNow, &far);
    EXPECT_TRUE(far != start && far != 77.0f) << "on its way: " << far;
    for (int frame = 0; frame < 6; ++frame)
        Frame(50);
    float nearEnd = 0.0f;
    scene->GetFogRange(&nearEnd, &far);
    EXPECT_NEAR(far, 77.0f, 1e-3f);
    EXPECT_FLOAT_EQ(nearEnd, before) << "the near end stays";
    EXPECT_FLOAT_EQ(g_pAppBase->m_fFadeAlpha, 0.5f);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text;
    SetPlatformClock(&m_clock);
}

} // namespace
