// Shared fixture of the game-object tests: a game object with the parts a test chooses, a running
// campaign reached the way the objects reach it (through the application object), the item table as
// table 12 of the rules, and GFF round trips through a real file image.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/objectfactory.h"
#include "base/2damanager.h"
#include "base/resgff.h"
#include "base/twoda_fixture.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"
#include "world/area.h"
#include "world/room.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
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

// An application object holding a campaign, as the objects find them, and the rules with the item table
// as table 12. The active area is a real area from the registry's area pool (area index 0).
class ObjectWorldTest : public twodatest::TwoDATest
{
protected:
    void SetUp() override
    {
        twodatest::TwoDATest::SetUp();
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i <= ITEM_TABLE_INDEX; ++i)
            rows.push_back({i == ITEM_TABLE_INDEX ? "items" : "none", "0", "****", "****"});
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        for (const auto& row : rows)
            master.Row(row);
        Put2DA("2DAs", vesktest::Build2DAText(master));
        Put2DA("items", ItemTableText());
        Mount();
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize(); // the "none" tables are missing on purpose
        m_pPreviousRules = g_pRules;
        g_pRules = m_pRules.get();

        m_pPreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeArea ? new CArea() : nullptr;
        });
        m_pApp = std::make_unique<CAppBase>();
        m_pApp->m_pCampaign = new CCampaign();
        m_pPreviousApp = g_pAppBase;
        g_pAppBase = m_pApp.get();
    }

    void TearDown() override
    {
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

    // A flat square room covering [x0, x1] x [y0, y1] at height z, its model in load state `state`.
    static void AddFlatRoom(CArea* area, float x0, float y0, float x1, float y1, float z, int32_t state)
    {
        CRoom room(CQorString("room"));
        room.AddWalkTriangle({x0, y0, z}, {x1, y0, z}, {x1, y1, z});
        room.AddWalkTriangle({x0, y0, z}, {x1, y1, z}, {x0, y1, z});
        room.SetModelState(true, state);
        area->AddRoom(room);
    }

    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPreviousRules = nullptr;
    std::unique_ptr<CAppBase> m_pApp;
    CAppBase* m_pPreviousApp = nullptr;
    GameObjectMaker m_pPreviousMaker = nullptr;
};

} // namespace objtest
