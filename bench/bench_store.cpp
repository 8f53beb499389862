// Opening the store screen on the sample game: the ferryman's store given 200 offered rows and the player 50
// gems, against the same 200 rows put into a plain GUI list (rows made the same way from the list's
// prototype, their texts set directly). One run, so the ratio is what the screen adds: the layout, the item
// table look-ups, the gem kinds, the side column and the modes' fades.
#include "benchgame.h"

#include "creatures/playercreature.h"
#include "gui/guilabel.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "screens/panelstore.h"
#include "screens/screenrows.h"
#include "world/store.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kRows = 200;
constexpr int kGems = 50;

CStore* FerrymanOf200Rows()
{
    CGameObject* object = GameObjectServices::FindObject(
        g_pAppBase->m_pCampaign->GetObjectIdByTag(CQorString("st_ferryman"), 0, 0));
    CStore* store = object != nullptr ? object->AsStore() : nullptr;
    if (store == nullptr)
        return nullptr;
    // Stacks of one kind merge; a category of their own keeps each of the 200 a row.
    store->GetInventory()->ClearStacks();
    for (int i = 0; i < kRows; ++i)
    {
        CInventoryItem entry;
        entry.m_nItemId = uint16_t(i % 12);
        entry.m_nCategory = uint8_t(1 + i);
        entry.m_nCount = uint8_t(1 + i % 9);
        store->GetInventory()->InsertSorted(entry);
    }
    return store;
}

void GiveGems(CPlayerCreature& player)
{
    player.m_aGems.clear();
    for (int i = 0; i < kGems; ++i)
        player.m_aGems.emplace_back(CGem::CGemFromKind(i % 3));
}

void BM_StoreOpenWith200RowsAnd50Gems(benchmark::State& state)
{
    benchgame::SampleGame game;
    CStore* store = game.Started() ? FerrymanOf200Rows() : nullptr;
    if (store == nullptr)
    {
        state.SkipWithError("the sample game or its store did not start");
        return;
    }
    GiveGems(*g_pAppBase->m_pCampaign->GetPlayerCreature());
    CGuiPanelManager* gui = g_pAppBase->m_pGuiManager;
    int rows = 0;
    for (auto _ : state)
    {
        CPanelStore panel(gui);
        panel.SetStore(store);
        panel.FillStoreList();
        panel.FillPlayerInventory();
        rows = panel.GetStoreList().GetItemCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StoreOpenWith200RowsAnd50Gems)->Unit(benchmark::kMillisecond);

void BM_PlainListOf200Rows(benchmark::State& state)
{
    benchgame::SampleGame game;
    if (!game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    CGuiPanelManager* gui = g_pAppBase->m_pGuiManager;
    // The store list's own look: its layout's list box, prototype and all.
    CPanelStore source(gui);
    CGuiListBox& proto = source.GetStoreList();
    std::vector<CQorString> names;
    for (int i = 0; i < kRows; ++i)
        names.emplace_back(("Row " + std::to_string(i)).c_str());
    for (auto _ : state)
    {
        CGuiListBox list;
        list.Initialize(proto.GetExtent(), proto);
        std::vector<CGuiControl*> rows;
        for (int i = 0; i < kRows; ++i)
        {
            CGuiIconTextLabel* row = MakeListRow(proto, false);
            row->GetText().SetText(names[size_t(i)]);
            FitRowToText(*row, ListProtoHeight(proto));
            row->SetIconPair("i_stone", "i_stone", 0);
            rows.push_back(row);
        }
        list.AddControls(rows, true, false, true, false);
        list.SelectItem(0, false);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
}
BENCHMARK(BM_PlainListOf200Rows)->Unit(benchmark::kMillisecond);

} // namespace
