// Shared fixture of the game-object tests: a game object with the parts a test chooses, a running
// campaign reached the way the objects reach it (through the services hub), the item table as table 12 of
// the rules, and GFF round trips through a real file image.
#pragma once

#include "world/walkmeshfixture.h"
#include "app/gameservices_fixture.h"
#include "base/2damanager.h"
#include "base/resgff.h"
#include "base/twoda_fixture.h"
#include "combat/rules.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "render/screentext.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"
#include "objects/objectfactory.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/room.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace objtest
{

// A game object of no particular type with a positional and an inventory part, each optional.
class TestObject : public CGameObject
{
public:
    explicit TestObject(bool positional = true, bool inventory = true)
        : m_bPositional(positional), m_bInventory(inventory)
    {
        BindParts();
    }
    ~TestObject() override { Remove(); }

    CGameObject_Positional* GetPositional() override { return m_bPositional ? &m_Positional : nullptr; }
    CGameObject_Inventory* GetInventory() override { return m_bInventory ? &m_Inventory : nullptr; }
    int CreateBlueprint() override { return 1; }
    // Writes the id directly, as a loaded or registered object would have it.
    void SetId(uint32_t id) { m_nObjectId = id; }
    // Holds a blueprint as CreateBlueprint leaves it.
    void HoldBlueprint(CRes* blueprint) { m_pStaticCResObject = blueprint; }

private:
    bool m_bPositional;
    bool m_bInventory;
    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
};

// Saves through `save` into a new "TST " file and returns its image.
inline vesktest::Bytes SaveImage(const std::function<int(CResGFF*, CResStruct*)>& save, int* pResult = nullptr)
{
    return vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
        CResStruct copy = top;
        const int result = save(&gff, &copy);
        if (pResult != nullptr)
            *pResult = result;
    });
}

// The image parsed as a serviced resource (its bytes read in place), ready for a loader.
inline std::unique_ptr<vesktest::ServicedGff> Parse(const vesktest::Bytes& bytes)
{
    auto gff = std::make_unique<vesktest::ServicedGff>(bytes, "TST ");
    EXPECT_EQ(gff->Result(), 1);
    return gff;
}

// Loads `load` from the top-level struct of the image.
inline int LoadImage(const vesktest::Bytes& bytes, const std::function<int(CResGFF*, CResStruct*)>& load)
{
    auto gff = Parse(bytes);
    CResStruct top;
    gff->GetTopLevelStruct(&top);
    return load(gff.get(), &top);
}

// Item table rows used by the inventory tests: id -> label and category.
//   0 coin "vesks", 1 gem "gems", 2 potion "powerups", 3 staff "weapons", 4 key "plot_items",
//   5 odd "unknown" (no category), 6 ward "powerups", 7 charm "gems"
inline std::string ItemTableText()
{
    vesktest::TwoDATable table;
    table.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "DescStrRef"};
    table.Row({"coin", "vesks", "****", "1", "****", "****", "200", "210"});
    table.Row({"gem", "gems", "****", "50", "****", "****", "201", "****"});
    table.Row({"potion", "powerups", "****", "****", "****", "****", "202", "212"});
    table.Row({"staff", "weapons", "****", "150", "****", "****", "203", "213"});
    table.Row({"key", "plot_items", "****", "0", "****", "****", "204", "214"});
    table.Row({"odd", "unknown", "****", "7", "****", "****", "****", "****"});
    table.Row({"ward", "powerups", "****", "9", "****", "****", "205", "215"});
    table.Row({"charm", "gems", "****", "60", "****", "****", "206", "216"});
    return vesktest::Build2DAText(table);
}

constexpr uint16_t kCoin = 0, kGem = 1, kPotion = 2, kStaff = 3, kKey = 4, kOdd = 5, kWard = 6, kCharm = 7;

// The game services holding a campaign, as the objects find them, and the rules with the item table as
// table 12. The active area is a real area from the registry's area pool (area index 0).
class ObjectWorldTest : public twodatest::TwoDATest
{
protected:
    // Table index -> 2DA text; the other rows of the master table name missing tables. The item table
    // by default.
    virtual std::map<int, std::string> Tables() { return {{ITEM_TABLE_INDEX, ItemTableText()}}; }
    // Tables read by name (file name -> 2DA text), written beside the numbered ones.
    virtual std::map<std::string, std::string> NamedTables() { return {}; }

    void SetUp() override
    {
        twodatest::TwoDATest::SetUp();
        const std::map<int, std::string> tables = Tables();
        const int last = tables.empty() ? 0 : tables.rbegin()->first;
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        for (int i = 0; i <= last; ++i)
        {
            const auto table = tables.find(i);
            const std::string name = i == ITEM_TABLE_INDEX ? "items" : "t" + std::to_string(i);
            master.Row({table != tables.end() ? name : "none", "0", "****", "****"});
            if (table != tables.end())
                Put2DA(name, table->second);
        }
        Put2DA("2DAs", vesktest::Build2DAText(master));
        for (const auto& [name, text] : NamedTables())
            Put2DA(name, text);
        Mount();
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize(); // the "none" tables are missing on purpose
        m_pPreviousRules = g_pRules;
        g_pRules = m_pRules.get();

        m_pPreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeArea ? new CArea() : nullptr;
        });
        m_pServices = std::make_unique<CGameServices>();
        m_pServices->m_Campaign.Create();
    }

    void TearDown() override
    {
        m_pServices.reset();
        ResetAppGlobals();
        // Debug lines the game put up (combat areas note their participants) are never drawn here.
        ClearScreenText();
        SetGameObjectMaker(m_pPreviousMaker);
        g_pRules = m_pPreviousRules;
        m_pRules->Shutdown();
        m_pRules.reset();
        twodatest::TwoDATest::TearDown();
    }

    CCampaign* Campaign() { return m_pServices->m_Campaign.Get(); }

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

    // A flat square room covering [x0, x1] x [y0, y1] at height z, its model in load state `state`.
    static void AddFlatRoom(CArea* area, float x0, float y0, float x1, float y1, float z, int32_t state)
    {
        worldtest::AddFlatRoom(area, "room", x0, y0, x1, y1, z, state);
    }

    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPreviousRules = nullptr;
    std::unique_ptr<CGameServices> m_pServices;
    GameObjectMaker m_pPreviousMaker = nullptr;
};

// The game's own classes for the object types the behaviour tests fill their pools with.
inline CGameObject* MakeWorldObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypeCreature:
        return new CCreature();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    case kObjectTypePlaceable:
        return new CArtPlaceable();
    default:
        return nullptr;
    }
}

// The object world with the services objects reach while they act: a game clock (calendar set by the
// test), the AI event master and the script machine, over a platform clock that stands still so that no
// time budget ends a run behind a test's back. A test installs its object classes with SetGameObjectMaker
// (the object world puts the previous maker back).
class AIWorldTest : public ObjectWorldTest
{
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        SetPlatformClock(&m_Clock);
        m_pServices->m_GameTimer.Create();
        m_pServices->m_AIMaster.Create();
        m_pServices->m_VirtualMachine.Create();
    }

    void TearDown() override
    {
        // The registry's objects leave play with the campaign, while the services they reach still exist;
        // the rest, with any service a test added, go with the set.
        m_pServices->m_Campaign.Reset();
        m_pServices->m_AIMaster->Clear();
        m_pServices.reset();
        SetPlatformClock(nullptr);
        ObjectWorldTest::TearDown();
    }

    void SetTime(uint32_t day, uint32_t ms) { m_pServices->m_GameTimer->SetCalendar(day, ms, false); }

    // The action ids of an object's queue, head first, and the queued action at `index`.
    static std::vector<int32_t> QueuedIds(CGameObject_AI& ai)
    {
        std::vector<int32_t> ids;
        for (QorListPosition p = ai.GetActionQueue().GetHeadPosition(); p != nullptr; p = p->next)
            ids.push_back(static_cast<CAIAction*>(p->data)->m_nActionId);
        return ids;
    }
    static CAIAction* QueuedAt(CGameObject_AI& ai, int index)
    {
        QorListPosition p = ai.GetActionQueue().GetHeadPosition();
        for (int i = 0; i < index && p != nullptr; i++)
            p = p->next;
        return p != nullptr ? static_cast<CAIAction*>(p->data) : nullptr;
    }

    CManualClock m_Clock;
};

} // namespace objtest
