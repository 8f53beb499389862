// The environment commands run by assembled code: the scene's fog, ocean and waves, the renderer's bloom and
// focus trails, the main scene's wind, the gliding versions of each, and the screen tint's fade.
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "objects/iapplication.h"
#include "render/material.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "scene/windfield.h"
#include "story/engineanimation.h"
#include "story/interpolator.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The application as the tint fade sees it: its fade colour and its running interpolators.
class TintApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    void SetFadeColour(const Vector& colour, float alpha) override
    {
        // Both values are stored just as they come, so a test sees any clamping the command itself
        // has done.
        m_vColour = colour;
        m_fAlpha = alpha;
    }
    void GetFadeColour(Vector& colour, float& alpha) const override
    {
        colour = m_vColour;
        alpha = m_fAlpha;
    }
    // Commands add their fades to this list and the tests step the same list, so time passes only
    // when a test says so.
    CQorArrayList<CInterpolator*>* GetRunningInterpolators() override { return &m_Interpolators; }
    void SetScreenFilter(int32_t on) override { m_nFilter = on; }
    void UpdateScreenTint() override { ++m_nTintUpdates; }

    // Differs from the 0.5 grey a test gives the renderer, so a check can tell which of the two a
    // colour came from.
    Vector m_vColour{0.2f, 0.3f, 0.4f};
    float m_fAlpha = 0.0f;
    CInterpolatorList m_Interpolators;
    // Neither 0 nor 1, so a filter that was never set can't pass for one switched on or off.
    int32_t m_nFilter = -1;
    int m_nTintUpdates = 0;
};

class EnvironmentCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        // The command set has to be replaced before the machine is attached to it, since the
        // machine is handed the plain pointer.
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine().AttachCommands(m_pServices->m_Commands.Get());
        // Keeps the hub's former application so that TearDown can put it back.
        m_pPreviousApp = std::exchange(GameObjectServices::Hub().m_pApplication, &m_App);
        // Bloom and tint are renderer state outside the fixture, so each test starts them from
        // known values.
        SetBloomParams(1.0f, 1.0f, 1.0f, 1.0f);
        SetScreenTint(1.0f, 1.0f, 1.0f, 0.0f);
    }
    void TearDown() override
    {
        // The list holds plain pointers, and a test may end with a fade still running.
        DeleteAllInterpolators(m_App.m_Interpolators);
        // m_App dies with the fixture, so the hub must not go on pointing to it.
        GameObjectServices::Hub().m_pApplication = m_pPreviousApp;
        AIWorldTest::TearDown();
        // The area was given only a plain pointer to the scene, so the scene goes last, after the
        // base class has taken its world down.
        m_pScene.reset();
    }

    // An active area showing a scene named "mainscene", so that the wind commands find it too.
    CArea* MakeAreaWithScene()
    {
        m_pScene.reset(CreateScene("mainscene"));
        CArea* pArea = MakeActiveArea();
        pArea->ActivateArea(m_pScene.get(), 0);
        return pArea;
    }

    CVirtualMachine& Machine() { return *m_pServices->m_VirtualMachine.Get(); }
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(Machine(), source); }
    // The floats the code leaves on the stack, bottom first.
    std::vector<float> Floats(const std::string& source)
    {
        // Values left by earlier code would otherwise be counted among the results.
        Machine().m_Stack.ClearStack();
        EXPECT_EQ(Run(source), 0);
        std::vector<float> values;
        // The stack pointer is the number of values held. Each is read as a float whatever its
        // type, so this suits only code that leaves floats.
        for (int32_t i = 0; i < Machine().m_Stack.m_nStackPointer; ++i)
            values.push_back(Machine().m_Stack.m_pValues[i].m_fFloat);
        Machine().m_Stack.ClearStack();
        return values;
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    // Six decimals are written, which is enough for the constants here: 0.1f becomes "0.100000"
    // and reads back as the same float, so results can be compared exactly.
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    // A vector lies on the stack as three floats, x lowest, yet counts as one argument in Call.
    static std::string Vec(float x, float y, float z) { return Float(x) + Float(y) + Float(z); }
    // Arguments are popped from the top, so a test pushes a command's last argument first and its
    // first argument last, just before this line.
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    TintApplication m_App;
    IApplication* m_pPreviousApp = nullptr;
    std::unique_ptr<Scene> m_pScene;
};

TEST_F(EnvironmentCommandsTest, ATintFadeGlidesTheAmountAndOnlyOneRuns)
{
    SetScreenTint(0.5f, 0.5f, 0.5f, 0.2f);
    // The amount, 0.6, is popped first and the two seconds after it.
    ASSERT_EQ(Run(Float(2.0f) + Float(0.6f) + Call(853, 2)), 0);
    ASSERT_EQ(m_App.m_Interpolators.GetCount(), 1);
    UpdateRunningInterpolators(m_App.m_Interpolators, 1.0f);
    // 0.2 + (0.6 - 0.2) * 1/2 = 0.4. A start from the application's own alpha, 0, would give 0.3
    // instead.
    EXPECT_FLOAT_EQ(m_App.m_fAlpha, 0.4f) << "half way from the renderer's amount";
    EXPECT_FLOAT_EQ(m_App.m_vColour.x, 0.2f) << "the colour stays";

    // A second fade replaces the first; a fade to 1.0 ends white whatever the colour was.
    ASSERT_EQ(Run(Float(1.0f) + Float(1.0f) + Call(853, 2)), 0);
    EXPECT_EQ(m_App.m_Interpolators.GetCount(), 1);
    // Steps past the one-second duration: the amount must stop at its target, and the finished
    // fade must leave the list.
    UpdateRunningInterpolators(m_App.m_Interpolators, 1.5f);
    EXPECT_FLOAT_EQ(m_App.m_fAlpha, 1.0f);
    EXPECT_FLOAT_EQ(m_App.m_vColour.x, 1.0f);
    EXPECT_FLOAT_EQ(m_App.m_vColour.z, 1.0f);
    EXPECT_EQ(m_App.m_Interpolators.GetCount(), 0) << "deleted once done";

    // No duration, or a negative one, ends in the first update.
    for (float seconds : {0.0f, -3.0f})
    {
        ASSERT_EQ(Run(Float(seconds) + Float(0.25f) + Call(853, 2)), 0);
        // Even an update of no elapsed time has to finish such a fade.
        UpdateRunningInterpolators(m_App.m_Interpolators, 0.0f);
        EXPECT_FLOAT_EQ(m_App.m_fAlpha, 0.25f) << seconds;
        EXPECT_EQ(m_App.m_Interpolators.GetCount(), 0) << seconds;
    }
    EXPECT_EQ(Run(Float(0.25f) + Call(853, 2)), VM_ERROR_POP_FAILED) << "no duration on the stack";
}

TEST_F(EnvironmentCommandsTest, SettersKeepTheOtherHalfOfWhatIsStoredTogether)
{
    MakeAreaWithScene();
    m_pScene->SetFogRange(10.0f, 90.0f);
    // Near and far are stored as one pair, so setting near has to write back the far value already
    // there.
    ASSERT_EQ(Run(Float(25.0f) + Call(821, 1)), 0);
    EXPECT_EQ(Floats(Call(803, 0)), std::vector<float>{90.0f}) << "far stays";
    EXPECT_EQ(Floats(Call(802, 0)), std::vector<float>{25.0f});

    ASSERT_EQ(Run(Float(0.5f) + Call(834, 1)), 0);
    EXPECT_EQ(Floats(Call(815, 0)), std::vector<float>{1.0f}) << "the renderer keeps the factor at least 1";
    // C++ doesn't fix which of the two runs comes first. The checks hold either way, because each
    // command keeps the other's half of the bloom.
    ASSERT_EQ(Run(Float(3.0f) + Call(834, 1)) + Run(Vec(0.1f, 0.2f, 0.3f) + Call(833, 1)), 0);
    EXPECT_EQ(Floats(Call(814, 0)), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(Floats(Call(815, 0)), std::vector<float>{3.0f});

    ASSERT_EQ(Run(Float(7.0f) + Float(4.0f) + Call(827, 2)), 0);
    // The clip pair comes back in a vector, near then far, with 0 filling the third place.
    EXPECT_EQ(Floats(Call(808, 0)), (std::vector<float>{4.0f, 7.0f, 0.0f}));
    ASSERT_EQ(Run(Vec(0.1f, 0.5f, 0.9f) + Call(820, 1)), 0);
    EXPECT_EQ(Floats(Call(801, 0)), (std::vector<float>{0.1f, 0.5f, 0.9f}));

    // The first value popped becomes the second angle; both read back in radians.
    ASSERT_EQ(Run(Float(20.0f) + Float(10.0f) + Call(837, 2)), 0);
    const std::vector<float> variation = Floats(Call(818, 0));
    ASSERT_EQ(variation.size(), 3u);
    // 20 degrees * pi / 180 = 0.349066, and 10 degrees gives 0.174533.
    EXPECT_NEAR(variation[0], 0.349066f, 1e-5f);
    EXPECT_NEAR(variation[1], 0.174533f, 1e-5f);
    ASSERT_EQ(Run(Vec(0.0f, 2.0f, 0.5f) + Call(836, 1)), 0);
    EXPECT_EQ(Floats(Call(817, 0)), (std::vector<float>{0.0f, 2.0f, 0.5f}));
}

TEST_F(EnvironmentCommandsTest, WaveCommandsChangeOneWaveAndRefuseOthers)
{
    MakeAreaWithScene();
    m_pScene->SetOceanWaveFreq(1.0f, 2.0f, 3.0f, 4.0f);
    // The wave index is popped first and counts from 0, so this turns the third frequency from 3
    // into 9.
    ASSERT_EQ(Run(Float(9.0f) + Int(2) + Call(830, 2)), 0);
    EXPECT_EQ(Floats(Int(2) + Call(811, 1)), std::vector<float>{9.0f});
    EXPECT_EQ(Floats(Int(3) + Call(811, 1)), std::vector<float>{4.0f});
    // The values just outside 0 to 3. The code still runs without an error; the setter changes
    // nothing and the getter answers 0.
    for (int32_t wave : {-1, 4})
    {
        ASSERT_EQ(Run(Float(8.0f) + Int(wave) + Call(830, 2)), 0) << wave;
        EXPECT_EQ(Floats(Int(wave) + Call(813, 1)), std::vector<float>{0.0f}) << wave;
    }
    // Reading the whole row from the scene shows that the refused indices wrote to no neighbouring
    // wave.
    float f[4];
    m_pScene->GetOceanWaveFreq(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1.0f, 2.0f, 9.0f, 4.0f}));
}

TEST_F(EnvironmentCommandsTest, WithoutAnAreaSettersDoNothingAndGettersAnswerDefaults)
{
    // Neither the getter's default, 0, nor the 0.1 set below, so the check after the loop can tell
    // that both left the renderer alone.
    SetFocusTrailStrength(0.7f);
    struct Case
    {
        const char* what;
        std::string code;
        std::vector<float> result;
    } const cases[] = {
        {"focus trail", Call(800, 0), {0.0f}},
        {"fog colour", Call(801, 0), {0.0f, 0.0f, 0.0f}},
        {"fog far", Call(803, 0), {0.0f}},
        {"ocean clip", Call(808, 0), {0.0f, 0.0f, 0.0f}},
        {"wave height", Int(1) + Call(809, 1), {0.0f}},
        {"bloom factor", Call(815, 0), {0.0f}},
        {"wind without a main scene", Call(817, 0), {-1.0f, -1.0f, -1.0f}},
        {"wind variation without a main scene", Call(818, 0), {-1.0f, -1.0f, -1.0f}},
        {"set fog near", Float(3.0f) + Call(821, 1), {}},
        {"set wave", Float(3.0f) + Int(0) + Call(828, 2), {}},
        {"set bloom vector", Vec(5.0f, 5.0f, 5.0f) + Call(833, 1), {}},
        {"set focus trail", Float(0.1f) + Call(819, 1), {}},
        {"set wind", Vec(1.0f, 1.0f, 1.0f) + Call(836, 1), {}},
    };
    // A setter's expected result is an empty list: it must take its arguments off the stack and
    // leave nothing behind.
    for (const Case& c : cases)
        EXPECT_EQ(Floats(c.code), c.result) << c.what;
    EXPECT_FLOAT_EQ(GetFocusTrailStrength(), 0.7f);
    float bloom[4];
    GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
    // Still the 1 from SetUp, not the 5 that the bloom row tried to set.
    EXPECT_FLOAT_EQ(bloom[0], 1.0f);
}

// The identifiers of the area's running glides, in list order.
std::vector<int32_t> GlideIds(const CArea& area)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < area.m_aEngineAnimations.GetCount(); ++i)
        ids.push_back(area.m_aEngineAnimations[i]->GetIdentifier());
    return ids;
}

TEST_F(EnvironmentCommandsTest, GlidesReplaceTheirSettingsGlideAndRunInOrder)
{
    CArea* pArea = MakeAreaWithScene();
    m_pScene->SetFogRange(10.0f, 90.0f);
    // Popped in turn: the target, the seconds, then the blend.
    ASSERT_EQ(Run(Int(0) + Float(2.0f) + Float(50.0f) + Call(840, 3)), 0);
    ASSERT_EQ(Run(Int(0) + Float(2.0f) + Float(30.0f) + Call(840, 3)), 0);
    ASSERT_EQ(GlideIds(*pArea), std::vector<int32_t>{1}) << "one glide of fog near, the second's";
    // The cast is sound only for a glide of a single float; the identifier checked just above
    // shows this is fog near's.
    EXPECT_FLOAT_EQ(static_cast<CAnimateFloat*>(pArea->m_aEngineAnimations[0])->GetTarget(), 30.0f);

    // An unknown blend glides linearly; the waves start in wave order, the bloom its vector then its factor.
    ASSERT_EQ(Run(Int(7) + Float(2.0f) + Float(4.0f) + Float(3.0f) + Float(2.0f) + Float(1.0f) + Call(847, 6)), 0);
    ASSERT_EQ(Run(Int(0) + Float(1.0f) + Float(2.0f) + Float(0.3f) + Float(0.2f) + Float(0.1f) + Call(852, 6)), 0);
    ASSERT_EQ(Run(Int(0) + Float(2.0f) + Float(20.0f) + Float(10.0f) + Call(855, 4)), 0);
    // A new glide goes to the end of the list: fog near, the four wave heights, the bloom vector,
    // its factor, then the wind angles.
    EXPECT_EQ(GlideIds(*pArea), (std::vector<int32_t>{1, 5, 6, 7, 8, 102, 25, 104}));
    StepEngineAnimations(pArea->m_aEngineAnimations, 1.0f);
    float heights[4];
    m_pScene->GetOceanWaveHeight(&heights[0], &heights[1], &heights[2], &heights[3]);
    EXPECT_FLOAT_EQ(heights[1], 1.0f) << "half way to 2, linearly";

    // The wind angles glide from where they are: half way from (0, 0) to (10, 20) degrees.
    const Vector angles = GetWindGustParams();
    // Here the first value popped, 10, is the first angle, unlike in command 837. After one of two
    // seconds it stands at 5 degrees, stored in radians.
    EXPECT_NEAR(angles.x, 5.0f * 0.0174533f, 1e-5f);
    EXPECT_NEAR(angles.y, 10.0f * 0.0174533f, 1e-5f);
    EXPECT_EQ(Run(Float(1.0f) + Call(840, 3)), VM_ERROR_POP_FAILED);
}

// A start other than zero shows a mix-up of units: 10 degrees taken as its 0.1745 radians would
// put the first angle near 15 degrees at half time, not 20.
TEST_F(EnvironmentCommandsTest, TheWindAnglesGlideFromWhereTheyAreInDegrees)
{
    CArea* pArea = MakeAreaWithScene();
    SetWindAngles(10.0f, 20.0f);
    // Toward (30, 40) degrees over two seconds: after one, half way from (10, 20).
    ASSERT_EQ(Run(Int(0) + Float(2.0f) + Float(40.0f) + Float(30.0f) + Call(855, 4)), 0);
    StepEngineAnimations(pArea->m_aEngineAnimations, 1.0f);
    const Vector angles = GetWindGustParams();
    EXPECT_NEAR(angles.x, 20.0f * 0.0174533f, 1e-5f);
    EXPECT_NEAR(angles.y, 30.0f * 0.0174533f, 1e-5f);
}

TEST_F(EnvironmentCommandsTest, TheRoomUnderTheOriginGlidesOnlyWhatDiffers)
{
    CArea* pArea = MakeAreaWithScene();
    // The seconds are popped first, then the blend. With no room to take values from, the command
    // ends without an error and starts nothing.
    ASSERT_EQ(Run(Int(0) + Float(1.0f) + Call(856, 2)), 0);
    EXPECT_TRUE(GlideIds(*pArea).empty()) << "no room under the origin";

    CRoom* pRoom = worldtest::AddFlatRoom(pArea, "pond", -5.0f, -5.0f, 5.0f, 5.0f, 0.0f);
    // Everything as the scene and the renderer have it now...
    pRoom->m_vFogColor = m_pScene->GetFogColour();
    m_pScene->GetFogRange(&pRoom->m_fFogNear, &pRoom->m_fFogFar);
    pRoom->m_fOceanFresnel = m_pScene->GetOceanFresnel();
    pRoom->m_fOceanHeight = m_pScene->GetOceanHeight();
    m_pScene->GetOceanClip(&pRoom->m_afOceanClip[0], &pRoom->m_afOceanClip[1]);
    float* const rows[] = {pRoom->m_afWaveHeights, pRoom->m_afWaveOffsets, pRoom->m_afWaveFrequencies,
                           pRoom->m_afWaveX, pRoom->m_afWaveY};
    m_pScene->GetOceanWaveHeight(&rows[0][0], &rows[0][1], &rows[0][2], &rows[0][3]);
    m_pScene->GetOceanWaveOffset(&rows[1][0], &rows[1][1], &rows[1][2], &rows[1][3]);
    m_pScene->GetOceanWaveFreq(&rows[2][0], &rows[2][1], &rows[2][2], &rows[2][3]);
    m_pScene->GetOceanWaveDirX(&rows[3][0], &rows[3][1], &rows[3][2], &rows[3][3]);
    m_pScene->GetOceanWaveDirY(&rows[4][0], &rows[4][1], &rows[4][2], &rows[4][3]);
    // The renderer gives the vector first and the factor last, while the room keeps the factor at
    // index 0 and the vector at 1 to 3.
    GetBloomParams(&pRoom->m_afBloom[1], &pRoom->m_afBloom[2], &pRoom->m_afBloom[3], &pRoom->m_afBloom[0]);
    pRoom->m_vWindDirection = GetWindVector();
    // ...with the wind angles at (10, 20) degrees, both in their own places.
    SetWindAngles(10.0f, 20.0f);
    // The room holds its angles in degrees and the renderer in radians, so one has to be converted
    // before they are compared.
    pRoom->m_afWindVariation[0] = 10.0f;
    pRoom->m_afWindVariation[1] = 20.0f;
    ASSERT_EQ(Run(Int(0) + Float(1.0f) + Call(856, 2)), 0);
    EXPECT_TRUE(GlideIds(*pArea).empty()) << "nothing differs";

    // Angles given the other way round differ, though the same two numbers.
    pRoom->m_afWindVariation[0] = 20.0f;
    pRoom->m_afWindVariation[1] = 10.0f;
    pRoom->m_fFogFar += 1.0f;
    pRoom->m_afWaveOffsets[3] += 1.0f;
    pRoom->m_afBloom[0] += 1.0f;
    ASSERT_EQ(Run(Int(0) + Float(1.0f) + Call(856, 2)), 0);
    // Fog far is 2, the offset of wave 3 is 12, the bloom factor 25 and the wind angles 104. Fog
    // near (1) and the bloom vector (102) are missing because they still match.
    EXPECT_EQ(GlideIds(*pArea), (std::vector<int32_t>{2, 12, 25, 104}));
}

TEST_F(EnvironmentCommandsTest, TheOceanOverrideTakesThePlayersRoomOrSwitchesTheOceanOff)
{
    SetGameObjectMaker(objtest::MakeWorldObject);
    CArea* pArea = MakeAreaWithScene();
    CRoom* pRoom = worldtest::AddFlatRoom(pArea, "bay", -5.0f, -5.0f, 5.0f, 5.0f, 0.0f);
    pRoom->m_fOceanHeight = 2.5f;
    pRoom->m_afWaveHeights[1] = 0.75f;
    pRoom->m_vOceanDiffuse = {0.1f, 0.2f, 0.3f};
    // Switched on first, so that mode 0 has something to switch off.
    m_pScene->SetOceanEnabled(true);

    ASSERT_EQ(Run(Int(0) + Call(1002, 1)), 0);
    EXPECT_FALSE(m_pScene->GetOceanState().enabled);
    EXPECT_EQ(pArea->m_bOceanOverride, 1) << "marked for every mode";
    EXPECT_EQ(m_pScene->GetOceanHeight(), 0.0f) << "no room's values without mode 1";

    // Mode 1 takes its values from the room the player's creature is in, so the creature is made
    // only now and put into room 0, the area's only one.
    ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
    GameObjectServices::GetPlayerCreature()->SetRoomIndex(0);
    ASSERT_EQ(Run(Int(1) + Call(1002, 1)), 0);
    EXPECT_TRUE(m_pScene->GetOceanState().enabled);
    EXPECT_EQ(m_pScene->GetOceanHeight(), 2.5f);
    EXPECT_EQ(m_pScene->GetOceanState().waveHeight[1], 0.75f);
    ASSERT_NE(m_pScene->GetOceanMaterial(), nullptr);
    EXPECT_EQ(m_pScene->GetOceanMaterial()->Diffuse[2], 0.3f);
}

TEST_F(EnvironmentCommandsTest, TheFadeColourAndFocusModesScreenEffect)
{
    // The colour is popped first, then the alpha.
    ASSERT_EQ(Run(Float(-2.0f) + Vec(0.1f, 0.2f, 0.3f) + Call(835, 2)), 0);
    EXPECT_FLOAT_EQ(m_App.m_vColour.y, 0.2f);
    EXPECT_EQ(m_App.m_fAlpha, 0.0f) << "a negative alpha counts as 0";

    // The value pushed last is the filter, the one before it the trails.
    ASSERT_EQ(Run(Int(1) + Int(1) + Call(1026, 2)), 0);
    EXPECT_EQ(m_App.m_nFilter, 1);
    EXPECT_TRUE(AreFocusTrailsOn());
    ASSERT_EQ(Run(Int(0) + Int(1) + Call(1026, 2)), 0);
    EXPECT_EQ(m_App.m_nFilter, 1) << "the filter without trails";
    EXPECT_FALSE(AreFocusTrailsOn());
    // Trails are asked for here but stay off, because they need the filter as well.
    ASSERT_EQ(Run(Int(1) + Int(0) + Call(1026, 2)), 0);
    EXPECT_EQ(m_App.m_nFilter, 0);
    EXPECT_FALSE(AreFocusTrailsOn());
    // One update for each of the three 1026 calls; setting the fade colour made none.
    EXPECT_EQ(m_App.m_nTintUpdates, 3);
}

TEST_F(EnvironmentCommandsTest, PostEffectSwitches)
{
    // A level other than 2, so the first row can show that switching off leaves it alone. After
    // that each row asks for a level different from the one before it: 4, 2, 4, 2.
    SetRenderLevel(4);
    struct Case
    {
        const char* what;
        std::string code;
        bool depthOfField;
        int renderLevel;
    } const cases[] = {
        {"off keeps the level", Int(0) + Call(290, 1), false, 4},
        {"3 is level 2", Int(3) + Call(290, 1), true, 2},
        {"4 is level 4", Int(4) + Call(290, 1), true, 4},
        {"a negative level is on at level 2", Int(-1) + Call(290, 1), true, 2},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Run(c.code), 0) << c.what;
        EXPECT_EQ(GetDepthOfField(), c.depthOfField) << c.what;
        EXPECT_EQ(GetRenderLevel(), c.renderLevel) << c.what;
    }
    ASSERT_EQ(Run(Int(1) + Call(1000, 1)) + Run(Call(922, 0)), 0);
    EXPECT_TRUE(IsScreenTintBEnabled());
    EXPECT_TRUE(AreFocusTrailsOn());
    ASSERT_EQ(Run(Int(0) + Call(1000, 1)) + Run(Call(923, 0)), 0);
    EXPECT_FALSE(IsScreenTintBEnabled());
    EXPECT_FALSE(AreFocusTrailsOn());
    // The last row leaves depth of field on, and that setting outlives the fixture.
    SetDepthOfField(false);
}

} // namespace
