/*
 * Checks that an owned service stays reachable through two outside pointers, the hub slot and the
 * owner's field, for as long as it exists. The first test drives COwnedService with a probe whose
 * destructor records what both pointers held at that moment. The other two compare the services
 * hub with the application object's own members after start, after ShutdownGame, after
 * RecreateGameServices and after deletion. ShutdownGame clears the game services but leaves the
 * run services, so the two groups are checked by separate lambdas.
 */
#include "app/gameservices.h"

#include "combat/rules.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"

#include "appobject_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using apptest::AppObjectTest;

// A service that notes, as it is destroyed, which one the hub slot and the owner's field name then.
struct ProbeService
{
    static ProbeService* s_pSlot;
    static ProbeService* s_pField;
    // The destructor writes through this pointer, so it must be set before a probe dies and stay
    // valid until the last one is gone.
    static std::vector<std::string>* s_pNotes;

    explicit ProbeService(std::string name) : m_sName(std::move(name)) {}
    ~ProbeService()
    {
        s_pNotes->push_back(m_sName + (s_pSlot == this ? " named" : " unnamed") +
                            (s_pField == this ? " in field" : " not in field"));
    }

    std::string m_sName;
};
ProbeService* ProbeService::s_pSlot = nullptr;
ProbeService* ProbeService::s_pField = nullptr;
std::vector<std::string>* ProbeService::s_pNotes = nullptr;

TEST(OwnedServiceTest, TheSlotAndFieldNameTheServiceUntilItIsGoneAndAnotherOwnersServiceIsLeftAlone)
{
    // Declared outside the inner block so that it outlives the owner and the probes, which add
    // their notes as they are destroyed.
    std::vector<std::string> notes;
    ProbeService::s_pNotes = &notes;
    {
        COwnedService<ProbeService> owned(&ProbeService::s_pSlot);
        owned.BindField(&ProbeService::s_pField);
        ProbeService* first = owned.Create("first");
        EXPECT_EQ(ProbeService::s_pSlot, first);
        EXPECT_EQ(ProbeService::s_pField, first);

        ProbeService* second = owned.Create("second");
        EXPECT_EQ(ProbeService::s_pSlot, second);
        EXPECT_EQ(ProbeService::s_pField, second);

        owned.Reset();
        EXPECT_EQ(ProbeService::s_pSlot, nullptr);
        EXPECT_EQ(ProbeService::s_pField, nullptr);

        // Another owner's service in the slot stays there when this one's goes.
        owned.Create("third");
        // Declared after the owner, so it is destroyed first at the end of the block. Slot and
        // field are null by then, which gives "other unnamed not in field".
        ProbeService other("other");
        ProbeService::s_pSlot = &other;
        owned.Reset();
        EXPECT_EQ(ProbeService::s_pSlot, &other);
        EXPECT_EQ(ProbeService::s_pField, nullptr);
        ProbeService::s_pSlot = nullptr;
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"first named in field", "second named in field",
                                               "third unnamed in field", "other unnamed not in field"}));
    ProbeService::s_pNotes = nullptr;
}

class GameServicesHubTest : public AppObjectTest
{
};

TEST_F(GameServicesHubTest, TheHubNamesTheApplicationsServicesFromCreationToTeardown)
{
    const CGameServiceHub& hub = GameObjectServices::Hub();
    // With present false each pointer is expected to be null, whatever the application's own
    // member holds.
    const auto expectGameServices = [&](bool present)
    {
        EXPECT_EQ(hub.m_pVirtualMachine, present ? m_app->m_pVirtualMachine : nullptr);
        EXPECT_EQ(hub.m_pAIMaster, present ? m_app->m_pAIMaster : nullptr);
        EXPECT_EQ(hub.m_pFocusTimer, present ? m_app->m_pFocusTimer : nullptr);
        EXPECT_EQ(hub.m_pGameTimer, present ? m_app->m_pGameTimer : nullptr);
        EXPECT_EQ(hub.m_pRealTimer, present ? m_app->m_pRealTimer : nullptr);
        EXPECT_EQ(hub.m_pCampaign, present ? static_cast<ICampaign*>(m_app->m_pCampaign) : nullptr);
        EXPECT_EQ(hub.m_pGemTable, present ? m_app->m_pGemTable : nullptr);
        EXPECT_EQ(g_pRules != nullptr, present);
    };
    const auto expectRunServices = [&]()
    {
        EXPECT_NE(hub.m_pApplication, nullptr);
        EXPECT_EQ(hub.m_pGuiManager, m_app->m_pGuiManager);
        EXPECT_EQ(hub.m_pOptions, static_cast<IGameOptions*>(m_app->m_pOptions));
        EXPECT_EQ(hub.m_pAnimationSystem, m_app->m_pAnimationSystem);
    };

    ASSERT_NE(m_app->m_pCampaign, nullptr);
    expectRunServices();
    expectGameServices(true);
    m_app->m_nBuildNumber = 42;
    // Reading the number back through the hub shows that it leads to this very application object.
    EXPECT_EQ(GameObjectServices::GetApplication()->GetBuildNumber(), 42);

    m_app->ShutdownGame();
    expectRunServices();
    expectGameServices(false);

    m_app->RecreateGameServices();
    expectGameServices(true);
}

TEST_F(GameServicesHubTest, DestroyingTheApplicationEmptiesTheHub)
{
    m_app->ShutdownGame();
    delete m_app;
    m_app = nullptr;
    // Cleared with m_app so that neither pointer keeps the address of the deleted object.
    g_pAppBase = nullptr;

    const CGameServiceHub& hub = GameObjectServices::Hub();
    EXPECT_EQ(hub.m_pApplication, nullptr);
    EXPECT_EQ(hub.m_pGuiManager, nullptr);
    EXPECT_EQ(hub.m_pOptions, nullptr);
    EXPECT_EQ(hub.m_pAnimationSystem, nullptr);

    // The fixture's teardown finds its application object again.
    g_pAppBase = m_app = new CAppBase;
    // Run services come first, then the game services, which restores the state that the teardown
    // expects.
    m_app->CreateRunServices();
    m_app->RecreateGameServices();
}

} // namespace
