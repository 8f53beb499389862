// Shared fixture of the visual-effect, sound-source and gem tests: the object world of the game-object
// tests with the numbered tables a suite supplies, the campaign's gem catalogue freed with it, and an
// enabled sound manager whose listener stands at the origin.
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
        m_pPreviousSound = g_pSound;
        m_pSound = std::make_unique<CQorSound>();
        m_pSound->SetEnabled(true);
        g_pSound = m_pSound.get();
    }

    void TearDown() override
    {
        g_pSound = m_pPreviousSound;
        m_pSound.reset();
        m_pServices->m_GemTable.Reset();
        objtest::ObjectWorldTest::TearDown();
    }

    std::unique_ptr<CQorSound> m_pSound;
    CQorSound* m_pPreviousSound = nullptr;
};

} // namespace presentationtest
