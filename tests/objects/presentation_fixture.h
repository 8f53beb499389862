// Shared fixture of the visual-effect, sound-source and gem tests: the rules object with the numbered
// tables a test supplies, an application object holding a campaign (and its gem catalogue), and an
// enabled sound manager whose listener stands at the origin.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/objectfactory.h"
#include "base/2damanager.h"
#include "base/twoda_fixture.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "objects/gemtable.h"
#include "objects/objectid.h"
#include "sound/qorsound.h"
#include "world/area.h"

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

class PresentationTest : public twodatest::TwoDATest
{
protected:
    // Table index -> 2DA text; the other rows of the master table name missing tables.
    virtual std::map<int, std::string> Tables() = 0;

    void SetUp() override
    {
        twodatest::TwoDATest::SetUp();
        const std::map<int, std::string> tables = Tables();
        const int last = tables.empty() ? 0 : tables.rbegin()->first;
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        for (int i = 0; i <= last; ++i)
        {
            const bool present = tables.count(i) != 0;
            master.Row({present ? "t" + std::to_string(i) : "none", "0", "****", "****"});
            if (present)
                Put2DA("t" + std::to_string(i), tables.at(i));
        }
        Put2DA("2DAs", vesktest::Build2DAText(master));
        Mount();
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize(); // the "none" tables are missing on purpose
        m_pPreviousRules = g_pRules;
        g_pRules = m_pRules.get();

        m_pPreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject*
                                              { return type == kObjectTypeArea ? new CArea() : nullptr; });
        m_pApp = std::make_unique<CAppBase>();
        m_pApp->m_pCampaign = new CCampaign();
        m_pPreviousApp = g_pAppBase;
        g_pAppBase = m_pApp.get();

        m_pPreviousSound = g_pSound;
        m_pSound = std::make_unique<CQorSound>();
        m_pSound->SetEnabled(true);
        g_pSound = m_pSound.get();
    }

    void TearDown() override
    {
        g_pSound = m_pPreviousSound;
        m_pSound.reset();
        delete m_pApp->m_pGemTable;
        m_pApp->m_pGemTable = nullptr;
        delete m_pApp->m_pCampaign;
        m_pApp->m_pCampaign = nullptr;
        g_pAppBase = m_pPreviousApp;
        m_pApp.reset();
        SetGameObjectMaker(m_pPreviousMaker);
        g_pRules = m_pPreviousRules;
        m_pRules->Shutdown();
        m_pRules.reset();
        twodatest::TwoDATest::TearDown();
    }

    CCampaign* Campaign() { return m_pApp->m_pCampaign; }

    // Builds the area pool (one area, index 0) and makes its area the active one.
    CArea* MakeActiveArea()
    {
        CObjectStorageList* pool = Campaign()->GetList(kObjectTypeArea);
        EXPECT_TRUE(pool->Allocate(0, kObjectTypeArea, 1, 0));
        CGameObject* object = Campaign()->GetSlotObject(kObjectTypeArea, 0);
        CArea* area = object != nullptr ? object->AsArea() : nullptr;
        Campaign()->SetActiveAreaObject(area);
        return area;
    }

    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPreviousRules = nullptr;
    std::unique_ptr<CAppBase> m_pApp;
    CAppBase* m_pPreviousApp = nullptr;
    GameObjectMaker m_pPreviousMaker = nullptr;
    std::unique_ptr<CQorSound> m_pSound;
    CQorSound* m_pPreviousSound = nullptr;
};

} // namespace presentationtest
