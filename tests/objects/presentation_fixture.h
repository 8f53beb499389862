// Shared fixture of the visual-effect, sound-source and gem tests: the object world of the game-object
// tests with the numbered tables a suite supplies, the campaign's gem catalogue freed with it, and an
// sound manager started on a small install (one global bank "GUI" with the positional cue "door_open",
// heard to 100) whose listener stands at the origin.
#pragma once

#include "base/2damanager.h"
#include "base/objectid.h"
#include "base/twoda_fixture.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "objects/gemtable.h"
#include "objects/objectfactory.h"
#include "sound/qorsound.h"
#include "world/area.h"

#include "gameobject_fixture.h"
#include "support/soundinstall.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace presentationtest
{

// A creature-typed id in static slot `slot` of area 0.
inline uint32_t ObjectIdInArea0(uint32_t type, uint32_t slot)
{
    return (type << CObjectId::kTypeShift) | CObjectId::kStaticBit | slot;
}

class PresentationTest : public objtest::ObjectWorldTest
{
protected:
    // Table index -> 2DA text, as each test suite needs.
    std::map<int, std::string> Tables() override = 0;

    void SetUp() override
    {
        objtest::ObjectWorldTest::SetUp();
        vesktest::SoundInstallBank gui;
        gui.bank.name = "GUI";
        gui.bank.categories = {"Effects"};
        vesktest::SoundInstallBank::Sound door = vesktest::OneWaveSound("GUI", "door_open", 0, true);
        door.maxDistance = 80.0f; // 100 once read
        gui.bank.sounds = {door};
        gui.bank.cues = {{"door_open", 0, {{"door_open", 0}}, {}}};
        gui.waves = {{"door_open.wav", vesktest::ShortTone()}};
        vesktest::WriteSoundInstall({gui});
        m_pSound = std::make_unique<vesktest::ScopedSoundManager>();
        ASSERT_TRUE((*m_pSound)->IsOn());
    }

    void TearDown() override
    {
        m_pSound.reset();
        m_pServices->m_GemTable.Reset();
        objtest::ObjectWorldTest::TearDown();
    }

    std::unique_ptr<vesktest::ScopedSoundManager> m_pSound;
};

} // namespace presentationtest
