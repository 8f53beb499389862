// Scripts that fade creatures in the running program on the sample data: scripts of the test's own (in the
// install's override folder) fade the heron, with alphas outside 0..1 clamped and reported.
#include "app/appbase.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"
#include "writers/scriptassembler.h"

#include "sampleapp_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Warnings reach the program's log while it lives.
struct ScopedWarnings
{
    ScopedWarnings() { setenv("VESK_WARNINGS", "1", 1); }
    ~ScopedWarnings() { unsetenv("VESK_WARNINGS"); }
};

class FadeScriptEndToEnd : public vesktest::SampleAppTest
{
protected:
    CGameObject* ByTag(const char* tag) const
    {
        return GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
    }
    static Gob* Model(CGameObject* object)
    {
        return object && object->GetAnimBase() ? object->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    }
    // A script that fades its caller to `alpha` over `seconds`.
    void PutFadeScript(const char* name, const char* alpha, const char* seconds)
    {
        const std::string source = std::string("PushConstant float ") + seconds + "\nPushConstant float " + alpha +
                                   "\nPushConstant object 0\nCallCommand 979 3\nReturn\n";
        const veskwriters::Bytes code = veskwriters::AssembleScript(source);
        vesktest::WriteFile(m_install->Dir().Join(std::string("override/") + name + ".ncs"),
                            std::vector<unsigned char>(code.begin(), code.end()));
    }
};

TEST_F(FadeScriptEndToEnd, ACreatureFadesToTheAlphaAndOneOutside0To1IsClampedWithAWarning)
{
    PutFadeScript("t_fade_half", "0.5", "2.0");
    PutFadeScript("t_fade_high", "1.5", "0.0");
    PutFadeScript("t_fade_low", "-0.5", "0.0");
    Restart();
    StartNewGame();
    CGameObject* object = ByTag("cr_heron");
    ASSERT_NE(object, nullptr);
    CCreature* heron = object->AsCreature();
    Gob* body = Model(heron);
    ASSERT_NE(body, nullptr);
    CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
    const ScopedWarnings warnings;

    // Half over two seconds: the target is stored at once, the model follows frame by frame.
    ASSERT_EQ(vm->RunScript("t_fade_half", heron->GetObjectId(), 1), 1);
    EXPECT_FLOAT_EQ(heron->m_fDestAlpha, 0.5f);
    EXPECT_FLOAT_EQ(body->GetModAlpha(), 1.0f);
    m_loop->RunFrame();
    EXPECT_LT(body->GetModAlpha(), 1.0f);
    EXPECT_GT(body->GetModAlpha(), 0.5f);

    const struct
    {
        const char* script;
        const char* warning;
        float alpha;
    } cases[] = {
        {"t_fade_high", "to invalid value 1.500000.  Clamping value to 1.000000.", 1.0f},
        {"t_fade_low", "to invalid value -0.500000.  Clamping value to 0.000000.", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        m_output.clear();
        ASSERT_EQ(vm->RunScript(c.script, heron->GetObjectId(), 1), 1);
        EXPECT_NE(m_output.find(std::string("Script ") + c.script + " is trying to fade alpha on creature cr_heron " +
                                c.warning),
                  std::string::npos)
            << m_output;
        EXPECT_FLOAT_EQ(heron->m_fDestAlpha, c.alpha);
        m_loop->RunFrame();
        EXPECT_FLOAT_EQ(body->GetModAlpha(), c.alpha);
    }

    // Without a caller nothing fades.
    vm->RunScript("t_fade_high", 0xFFFFFFFFu, 0);
    EXPECT_FLOAT_EQ(heron->m_fDestAlpha, 0.0f) << "no object, nothing changes";
}

} // namespace
