// Shared fixture of the visual-effect, crust and level-of-detail tests: the object world with a campaign,
// an active area, a player and creatures in play wearing a small body model ("HeadBone", "Hand"), the
// numbered tables the effects read (visual effects 7, crusts 37, materials 38, appearance nodes 39,
// colour ramps 110), effect models served by name, and a rumble manager with one short pattern.
#pragma once

#include "../creatures/rulesandmodels.h"
#include "../objects/gameobject_fixture.h"
#include "../world/worldfixture.h"

#include "app/gameservices.h"
#include "combat/ampeffect.h"
#include "combat/crusteffect.h"
#include "combat/effectlodmanager.h"
#include "combat/rumblemanager.h"
#include "combat/visualeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/igameoptions.h"
#include "render/engineservices.h"

#include "support/testenv.h"
#include "support/twodabuilder.h"
#include "writers/rampwriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace effectstest
{

// Effect ids of the visual-effect table below.
enum : uint16_t
{
    // These ids become the row labels in EffectTable, so they may have gaps. A new id needs a row
    // there before an effect can be made from it.
    kPhases = 100,    // impact 0.5 s, duration 1.0 s, cessation 0.25 s
    kNoImpact = 101,  // a model without animations
    kLoopOnly = 102,  // a "duration" animation only
    kNoModel = 103,
    kTypeT = 110,
    kTypeLowerT = 111,
    kTypeM = 112,
    kTypeNone = 113,
    kTypeE = 114,
    kTypeB = 115,
    kTypeR = 116,
    kRumbleNear = 120, // pattern 0 within 5 units
    kRumbleNoRadius = 121,
    kGoreNoLowModel = 130,
    kGoreLowModel = 131,
    kShake = 140,        // strength 2, 100 ms delay, 400 ms
    kShakeNoStrength = 141,
    kCrustGlow = 150,    // fx_phase, colour ramp 1, pattern 0 with radius 0
    kCrustPlain = 151,
    kCrustMissingModel = 152,
    // Has no row in EffectTable, for tests that ask for an effect the table does not know.
    kUnknown = 999,
};

// Crust rows of the crust table below.
enum : int32_t
{
    // Row numbers here are positions in CrustTableText, so the order of its Row calls must stay in
    // step with these values.
    kCrustRowGlow = 2,    // an element at "HeadBone" (colour ramp, rumble) and one at a node the body lacks
    kCrustRowPlain = 3,   // one plain element at "Hand", material 0, not postponeable
    // Its only element's model cannot be made.
    kCrustRowBadModel = 4,
    // Rows run from 0 to 41, and the loop in CrustTableText fills 5 to 41. Tests use this count as
    // the first row number out of range.
    kCrustRowCount = 42,  // rows 5 and up are plain, postponeable
};

// Builds the table as 2DA text. The row helper takes only the cells that differ between the test
// effects and leaves the others empty or fixed.
inline std::string EffectTable()
{
    vesktest::TwoDATable t;
    // The order of these 18 columns must match the order of the cells pushed by the row helper:
    // the pattern is the tenth, the radius the twelfth and the colour ramp the sixteenth.
    t.columns = {"Label",        "Model",        "LowGoreModel",  "Type",       "ProgModel",  "ProgTexture",
                 "ShakeType",    "ShakeDelay",   "ShakeDuration", "RumblePattern", "RumbleCutOff", "RumbleRadius",
                 "CameraShake",  "Sound",        "OrientationOff", "AmpEffect", "PixelFlare", "OrientWithGround"};
    auto row = [&](int id, const char* label, const char* model, const char* lowGore, const char* type,
                   const char* shake, const char* delay, const char* shakeMs, const char* pattern,
                   const char* radius, const char* amp) {
        t.rowLabels.push_back(std::to_string(id));
        // Only a type starting with a capital B gets the beam model. An empty type string is fine
        // here, since its first character is the terminator, but a null pointer would not be.
        t.cells.push_back({label, model, lowGore, type, type[0] == 'B' ? "fx_beam" : "", "tex_glow", shake, delay,
                           shakeMs, pattern, "", radius, "", "", "", amp, "", ""});
    };
    row(kPhases, "Phases", "fx_phase", "", "", "", "", "", "", "", "");
    row(kNoImpact, "NoImpact", "fx_plain", "", "", "", "", "", "", "", "");
    row(kLoopOnly, "LoopOnly", "fx_loop", "", "", "", "", "", "", "", "");
    row(kNoModel, "NoModel", "", "", "", "", "", "", "", "", "");
    // T, t, M, the empty type and E share one model, so a difference in how these effects behave
    // comes from the type letter alone.
    row(kTypeT, "T", "fx_plain", "", "T", "", "", "", "", "", "");
    row(kTypeLowerT, "t", "fx_plain", "", "t", "", "", "", "", "", "");
    row(kTypeM, "M", "fx_plain", "", "M", "", "", "", "", "", "");
    row(kTypeNone, "None", "fx_plain", "", "", "", "", "", "", "", "");
    row(kTypeE, "E", "fx_plain", "", "E", "", "", "", "", "", "");
    // The model cell stays empty for type B; its model name, fx_beam, goes into the ProgModel
    // column instead.
    row(kTypeB, "B", "", "", "B", "", "", "", "", "", "");
    row(kTypeR, "R", "", "", "R", "", "", "", "", "", "");
    row(kRumbleNear, "Near", "fx_plain", "", "", "", "", "", "0", "5.0", "");
    row(kRumbleNoRadius, "NoRadius", "fx_plain", "", "", "", "", "", "0", "", "");
    // These four rows hold the same cells as kRumbleNoRadius apart from the label, so a different
    // result for one of them can only come from its id.
    row(9035, "Special1", "fx_plain", "", "", "", "", "", "0", "", "");
    row(9036, "Special2", "fx_plain", "", "", "", "", "", "0", "", "");
    row(9037, "Special3", "fx_plain", "", "", "", "", "", "0", "", "");
    row(9038, "NotSpecial", "fx_plain", "", "", "", "", "", "0", "", "");
    // Both gore rows name the same full model, and only the second names a low-gore one. Together
    // with GoreOptions this covers a replacement that exists and one that does not.
    row(kGoreNoLowModel, "GoreA", "fx_phase", "", "", "", "", "", "", "", "");
    row(kGoreLowModel, "GoreB", "fx_phase", "fx_plain", "", "", "", "", "", "", "");
    row(kShake, "Shake", "", "", "", "2", "100", "400", "", "", "");
    // The duration stays at 400 while the strength cell is empty, so the strength alone separates
    // this row from kShake.
    row(kShakeNoStrength, "ShakeNone", "", "", "", "", "", "400", "", "", "");
    row(kCrustGlow, "CrustGlow", "fx_phase", "", "", "", "", "", "0", "", "1");
    row(kCrustPlain, "CrustPlain", "fx_plain", "", "", "", "", "", "", "", "");
    // No model named fx_missing is added in SetUp, which is what makes the crust row using this
    // effect fail.
    row(kCrustMissingModel, "CrustMissing", "fx_missing", "", "", "", "", "", "", "", "");
    return vesktest::Build2DAText(t);
}

// Each crust row picks visual effects by id, one per node column, and the Mat column after it
// gives the material row. The node for a column comes from row 0, so an id in NodeC is placed at
// "Hand".
inline std::string CrustTableText()
{
    vesktest::TwoDATable t;
    // Row 0 names each pair's node; "Sound" sits between pairs and is skipped.
    t.columns = {"Label", "NodeA", "NodeAMat", "NodeB", "NodeBMat", "Sound", "NodeC", "NodeCMat", "Postponeable"};
    t.Row({"nodes", "HeadBone", "", "NoSuchNode", "", "", "Hand", "", ""});
    t.Row({"unused", "", "", "", "", "", "", "", ""});
    // Gives kCrustGlow at "HeadBone" and kCrustPlain at "NoSuchNode". The served body has only
    // "HeadBone" and "Hand", so the second element finds no node.
    t.Row({"glow", std::to_string(kCrustGlow), "", std::to_string(kCrustPlain), "", "", "", "", ""});
    // Material "0" is row 0 of MaterialTable, which is not the same as an empty cell. The last "0"
    // switches postponing off, while the other crust rows leave that cell empty.
    t.Row({"plain", "", "", "", "", "", std::to_string(kCrustPlain), "0", "0"});
    t.Row({"badmodel", std::to_string(kCrustMissingModel), "", "", "", "", "", "", ""});
    for (int row = 5; row < kCrustRowCount; ++row)
        t.Row({"r" + std::to_string(row), std::to_string(kCrustPlain), "", "", "", "", "", "", ""});
    return vesktest::Build2DAText(t);
}

// Row 1 is the ramp that kCrustGlow asks for in its AmpEffect cell. Its file name must match the
// ramp_red.amp that SetUp writes.
inline std::string RampTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "File", "BlendTime"};
    t.Row({"None", "", "0.0"});
    t.Row({"Red", "ramp_red", "0.5"});
    return vesktest::Build2DAText(t);
}

inline std::string MaterialTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Name"};
    t.Row({"m0", "7"});
    return vesktest::Build2DAText(t);
}

// Gore switched by the test.
class GoreOptions : public IGameOptions
{
public:
    int32_t GetSubtitles() const override { return 0; }
    int32_t GetCombatDifficulty() const override { return 0; }
    int32_t GetGore() const override { return m_nGore; }
    int32_t m_nGore = 1;
};

// Sets up one player and four creatures for each test. Tests make effects with Make, step them
// with Run, and look at the result through Effects and Rumble.
class EffectsTest : public objtest::ObjectWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{7, EffectTable()}, {37, CrustTableText()}, {38, MaterialTable()}, {110, RampTable()}};
    }

    void SetUp() override
    {
        // The ramp that colour-ramp row 1 names, in the folder the fixture mounts.
        vesktest::MakeDirs(m_dir.Join("override"));
        const veskwriters::Bytes ramp = veskwriters::BuildColourRamp(veskwriters::IdentityColourRamp());
        vesktest::WriteFile(m_dir.Join("override/ramp_red.amp"), std::string(ramp.begin(), ramp.end()));
        // Runs after the ramp has been written, so the file is already in the folder when the base
        // fixture starts up.
        ObjectWorldTest::SetUp();
        m_fSavedFrameTime = FrameTime;
        // FrameTime is global, so the old value is kept for TearDown. A quarter second is the 250
        // ms step that Run counts in, and a float holds it exactly, so adding frames up brings no
        // rounding.
        FrameTime = 0.25f;
        // Installed before the two Allocate calls, so that the world's objects can be made by it.
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 4, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));

        using M = creaturetest::ScopedServedModels;
        m_Models.Add(M::Plain("body01", {M::Node("HeadBone"), M::Node("Hand")}));
        // At 0.25 s a frame the three phases last 2, 4 and 1 frames, which makes 7 frames or 1.75
        // s for a full run.
        m_Models.Add(WithAnimations("fx_phase", {{"impact", 0.5f}, {"duration", 1.0f}, {"cessation", 0.25f}}));
        m_Models.Add(WithAnimations("fx_plain", {}));
        m_Models.Add(WithAnimations("fx_loop", {{"duration", 1.0f}}));
        m_Models.Add(WithAnimations("fx_beam", {{"cast01", 0.5f}}));

        m_pPlayer = Campaign()->GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        PutInPlay(m_pPlayer, Vector{0.0f, 0.0f, 0.0f});
        for (int slot = 0; slot < 4; ++slot)
        {
            CCreature* creature = Campaign()->GetSlotObject(kObjectTypeCreature, uint32_t(slot))->AsCreature();
            ASSERT_NE(creature, nullptr);
            // The creatures stand at x = 2, 3, 4 and 5 with the player at the origin, so their
            // distances to the player run from 2 to 5 units. The last one is exactly at the radius
            // of kRumbleNear.
            PutInPlay(creature, Vector{2.0f + float(slot), 0.0f, 0.0f});
            m_Creatures.push_back(creature);
        }

        ResetRumble();
        // The hub gets a plain pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture goes away.
        GameObjectServices::Hub().m_pOptions = &m_Options;

        // These lists and the blur count are static and outlive a single test. Clearing them here
        // means counts such as the ten optional effects start from zero.
        CAmpEffect::ClearAll();
        CEffectLodManager::Clear();
        CCrustEffect::ClearAll();
        CVisualEffect::ResetMotionBlurCount();
    }

    void TearDown() override
    {
        // The static lists are emptied before the base fixture takes the world down, while the
        // objects they refer to still exist.
        CCrustEffect::ClearAll();
        CEffectLodManager::Clear();
        CAmpEffect::ClearAll();
        GameObjectServices::Hub().m_pOptions = nullptr;
        FrameTime = m_fSavedFrameTime;
        ObjectWorldTest::TearDown();
    }

    // Makes a model with one "glow" node and an animation for each name and length given. An empty
    // list gives a model that can be made but has nothing to play.
    static veskwriters::MdlModel WithAnimations(const std::string& name,
                                                const std::vector<std::pair<std::string, float>>& animations)
    {
        using M = creaturetest::ScopedServedModels;
        veskwriters::MdlModel model = M::Plain(name, {M::Node("glow")});
        for (const auto& [animName, length] : animations)
        {
            veskwriters::MdlAnimation animation;
            animation.name = animName;
            animation.length = length;
            // The animation carries its own node tree with the same names as the model's. Both of
            // its nodes must be marked as animation nodes, the root and its single child.
            animation.root = M::Node(name, {M::Node("glow")});
            animation.root.kind = veskwriters::kMdlAnim;
            animation.root.children[0].kind = veskwriters::kMdlAnim;
            model.animations.push_back(animation);
        }
        return model;
    }

    // Gives the creature a place and a body before activating it. A failed ASSERT leaves only this
    // helper, not the SetUp that called it.
    static void PutInPlay(CCreature* creature, const Vector& position)
    {
        creature->GetPositional()->SetPosition(position);
        auto base = std::make_unique<CCreatureAnimBase>();
        ASSERT_EQ(base->LoadModel(CResRef("body01"), CANIMBASE_CREATURE_BODY), 1);
        creature->SetAnimBase(std::move(base));
        creature->Activate();
        ASSERT_TRUE(creature->IsActive());
    }

    // A fresh rumble manager with one pattern (0): full strength falling to nothing over 0.5 s.
    void ResetRumble()
    {
        CRumbleManager* rumble = m_pServices->m_Rumble.Create();
        CRumblePattern pattern;
        pattern.left.magnitudes = {1.0f, 0.0f};
        pattern.left.times = {0.0f, 0.5f};
        // The count is a separate field and must equal the length of both lists, so a key added
        // above needs a change here too.
        pattern.left.count = 2;
        rumble->AddPattern(pattern);
    }

    CRumbleManager& Rumble() { return *m_pServices->m_Rumble.Get(); }
    CGameObject_VisualEffects& Effects(CCreature* creature) { return *creature->GetVisualEffects(); }

    // An effect made on the creature at "HeadBone"; the one made (the last listed), or null.
    CVisualEffect* Make(CCreature* creature, uint16_t id, int32_t instant, int32_t duration = 0,
                        int32_t lodClass = 3, CGameObject* target = nullptr)
    {
        CGameObject_VisualEffects& part = Effects(creature);
        // The part takes the effect's duration after the target and a fixed 0.0, not in the order
        // of Make's own parameters. A result of 0 means no effect was made and turns into null.
        if (part.CreateVisualEffect(id, instant, lodClass, target, 0.0f, duration, CQorString("HeadBone"),
                                    CQorString("Hand"), Vector()) == 0)
            return nullptr;
        // Relies on new effects being added at the end of the list. When a call extends a running
        // effect instead, the last entry need not be the one that was asked for.
        return part.GetEffectAt(part.GetEffectCount() - 1);
    }

    // Steps the creature's effects by `ms` in frames of 250 ms.
    static void Run(CGameObject_VisualEffects& part, int32_t ms)
    {
        // Update takes no time argument, so the step here must agree with FrameTime. Times are
        // rounded up to whole frames: 600 ms gives three updates, and 0 gives none.
        for (int32_t t = 0; t < ms; t += 250)
            part.Update();
    }

    creaturetest::ScopedServedModels m_Models;
    GoreOptions m_Options;
    CArea* m_pArea = nullptr;
    CPlayerCreature* m_pPlayer = nullptr;
    // Index and slot are the same, so m_Creatures[2] is the creature in slot 2 at x = 4. The
    // pointers are borrowed from the campaign's lists.
    std::vector<CCreature*> m_Creatures;
    float m_fSavedFrameTime = 0.1f;
};

} // namespace effectstest
