// Stores, sound objects, waypoints and camera waypoints: their saved fields, prices, the store panel and
// the placed sound's cue.
#include "worldfixture.h"

#include "base/resgff.h"
#include "combat/rules.h"
#include "gui/guipanelmanager.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "screens/panelstore.h"
#include "script/scriptevent.h"
#include "sound/qorsound.h"
#include "support/soundinstall.h"
#include "support/testenv.h"
#include "support/twodabuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// The rules name the item table (12) and the map-note table (169): items 0 (cost 10), 1 (no cost) and
// 2 (cost 7); map-note types 0 ("ui_quest") and 1 (a row without an icon).
class PlacedObjects : public worldtest::WorldTest
{
protected:
    // Order matters: the tables are written first, then the override directory is added, and only
    // then are the rules shut down and started again, so that they start with these tables in
    // reach. The two asserts stop a test here if the rules did not find them.
    void SetUp() override
    {
        WorldTest::SetUp();
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // The rules ask for a table by its row in this master list, so the rows before 12 and 169
        // have to exist, if only as "none", for the two real tables to land on their numbers.
        for (int i = 0; i <= 169; ++i)
            master.Row({i == 12 ? "items" : i == 169 ? "mapnotes" : "none", "0", "****", "****"});
        vesktest::WriteFile(m_dir.Join("override/2DAs.2da"), vesktest::Build2DAText(master));
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost"};
        items.Row({"Reed", "spirits", "****", "10"});
        items.Row({"Key", "plot_items", "****", "****"});
        items.Row({"Stone", "improve", "****", "7"});
        vesktest::WriteFile(m_dir.Join("override/items.2da"), vesktest::Build2DAText(items));
        vesktest::TwoDATable notes;
        notes.columns = {"Label", "Icon"};
        notes.Row({"Quest", "ui_quest"});
        notes.Row({"Plain", "****"});
        vesktest::WriteFile(m_dir.Join("override/mapnotes.2da"), vesktest::Build2DAText(notes));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        g_pRules->Shutdown();
        g_pRules->Initialize();
        ASSERT_NE(g_pRules->GetTable(12), nullptr);
        ASSERT_NE(g_pRules->GetTable(169), nullptr);
    }

    // Saves the object into a fresh struct, gives the image to `check`, and loads it into `into`.
    template <class T> vesktest::Bytes SaveImage(T& object)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(object.Save(&gff, &top), 1);
        return vesktest::ImageOf(gff);
    }
    // The two calls report success differently: LoadGffFile with 0, Load with 1. A failed assert
    // leaves only this helper, not the calling test.
    template <class T> void LoadImage(T& object, const vesktest::Bytes& image)
    {
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "object.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        ASSERT_EQ(object.Load(&gff, &top), 1);
    }
    // Looks at the top-level struct only, so a label inside a nested struct such as "Positional"
    // counts as missing. A negative field type means that the label is not there.
    static bool HasField(const vesktest::Bytes& image, const char* label)
    {
        CResGFF gff;
        EXPECT_EQ(vesktest::LoadGffFile(gff, image, "object.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        return gff.GetFieldType(&top, label, -1) >= 0;
    }

    CAIMaster& Master() { return *GameObjectServices::GetAIMaster(); }
    // The queued script events of that type sent to the object.
    std::vector<const CScriptEvent*> Queued(uint32_t target, int32_t type)
    {
        // The events are looked at in place and stay queued, so a later call counts the earlier
        // ones too, and the pointers are good only as long as the queue is left alone.
        std::vector<const CScriptEvent*> out;
        for (int32_t i = 0; i < Master().GetEventCount(); ++i)
        {
            const CAIEventNode* node = Master().GetEventAt(i);
            const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
            if (node->m_nObjectId == target && event != nullptr && event->m_nType == type)
                out.push_back(event);
        }
        return out;
    }

    // Allocates the store list anew with one slot and makes the store in it. The price test calls
    // this for each case and counts on a store without the goods and fixed prices of the case
    // before.
    CStore* Store()
    {
        Campaign().GetList(kObjectTypeStore)->Allocate(0, kObjectTypeStore, 1, 0);
        CStore* store = Object<CStore>(kObjectTypeStore, 0, true);
        EXPECT_NE(store, nullptr);
        return store;
    }
};

TEST_F(PlacedObjects, StorePricesRoundHalfToEvenAndTheLastFixedPriceWins)
{
    struct Case
    {
        const char* m_sName;
        uint16_t m_nItem;
        float m_fMultiplier;
        std::vector<CStore::CFixedPrice> m_aFixed;
        // Position in the store's goods, not an item row; one item is added, so 0 is the only
        // valid value.
        int32_t m_nIndex;
        // 1 when the item table gives a cost. This is apart from the price: item 1 returns 0 and
        // still yields its fixed price of 99.
        int32_t m_nResult;
        int32_t m_nPrice;
    };
    // Item 0 costs 10, so 1.25 gives 12.5 and then 12, while 1.35 gives 13.5 and then 14; rounding
    // halves up would give 13 for the first. With the fixed prices 50 for item 0, 1 for item 2 and
    // 40 for item 0, the answer is 40: entries for other items are passed over and the last match
    // counts.
    const Case cases[] = {
        {"12.5 goes down to even", 0, 1.25f, {}, 0, 1, 12},
        {"13.5 goes up to even", 0, 1.35f, {}, 0, 1, 14},
        {"a plain multiple", 2, 3.0f, {}, 0, 1, 21},
        {"the later fixed price", 0, 1.0f, {{0, 50}, {2, 1}, {0, 40}}, 0, 1, 40},
        {"a fixed price for an item without a cost", 1, 1.0f, {{1, 99}}, 0, 0, 99},
        {"no cost and no fixed price", 1, 2.0f, {}, 0, 0, 0},
        {"an item the table lacks (a bad saved id)", 900, 2.0f, {}, 0, 0, 0},
        {"past the goods", 0, 1.0f, {{0, 50}}, 1, 0, 0},
        {"before the goods", 0, 1.0f, {}, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Buying and selling have separate multipliers and price lists but must follow the same
        // rules. Just the side under test is filled, so that a mix-up of the two shows.
        for (const bool buying : {true, false})
        {
            CStore* store = Store();
            store->GetInventory()->AddItem(c.m_nItem, 2, 1);
            (buying ? store->m_fBuyMultiplier : store->m_fSellMultiplier) = c.m_fMultiplier;
            for (const CStore::CFixedPrice& fixed : c.m_aFixed)
            {
                if (buying)
                    store->AddBuyPrice(fixed.m_nItemType, fixed.m_nPrice);
                else
                    store->AddSellPrice(fixed.m_nItemType, fixed.m_nPrice);
            }
            // A value no case expects: the rows with result 0 and price 0 show that the getter
            // writes the price on failure too.
            int32_t price = -7;
            const int32_t result = buying ? store->GetItemBuyPrice(c.m_nIndex, &price)
                                          : store->GetItemSellPrice(c.m_nIndex, &price);
            EXPECT_EQ(result, c.m_nResult) << c.m_sName << (buying ? " (buying)" : " (selling)");
            EXPECT_EQ(price, c.m_nPrice) << c.m_sName << (buying ? " (buying)" : " (selling)");
        }
    }
}

TEST_F(PlacedObjects, TheStorePanelOpensOnceAndClosingPostsTheCloseEvent)
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    ASSERT_NE(gui, nullptr);
    CStore* store = Store();
    store->GetInventory()->AddItem(0, 3, 1);
    store->GetInventory()->AddItem(2, 1, 1);
    store->m_fBuyMultiplier = 1.25f;
    store->m_fSellMultiplier = 0.5f;
    Player()->GetInventory()->AddItem(2, 4, 1);
    const uint32_t id = store->GetObjectId();

    store->CloseStore();
    EXPECT_TRUE(Queued(id, SCRIPT_EVENT_TYPE_CLOSE).empty()) << "a store that is not open does not close";

    store->OpenStore();
    auto* panel = gui->GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetStore(), store);
    // The masks are tested for the store's bit alone, here and after closing, so bits set for
    // other reasons do not matter.
    EXPECT_NE(gui->GetHudHiddenMask() & kHudHiddenByStore, 0u);
    EXPECT_NE(gui->GetFloatiesHiddenMask() & kHudHiddenByStore, 0u);
    ASSERT_EQ(panel->GetStoreList().GetItemCount(), 2);
    EXPECT_EQ(CPanelStore::GetRowItemType(panel->GetStoreList(), 0), 0);
    EXPECT_EQ(CPanelStore::GetRowItemType(panel->GetStoreList(), 1), 2);
    auto opened = Queued(id, SCRIPT_EVENT_TYPE_OPEN);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->GetObject(0), id);

    store->OpenStore();
    EXPECT_EQ(Queued(id, SCRIPT_EVENT_TYPE_OPEN).size(), 1u) << "a second open posts no event";

    // Closing goes through the panel's own exit handler and not through CloseStore: it has to take
    // the panel down, clear both hidden bits and get the store's close event posted.
    panel->OnExit(nullptr, 1);
    EXPECT_FALSE(gui->IsPanelOpen(CPanelStore::kPanelType));
    EXPECT_EQ(gui->GetHudHiddenMask() & kHudHiddenByStore, 0u);
    EXPECT_EQ(gui->GetFloatiesHiddenMask() & kHudHiddenByStore, 0u);
    auto closed = Queued(id, SCRIPT_EVENT_TYPE_CLOSE);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]->GetObject(0), id);
}

TEST_F(PlacedObjects, StoresSaveTheirMultipliersOnlyWhenSetAndCopyAnotherStore)
{
    CStore* store = Store();
    store->GetInventory()->AddItem(0, 2, 1);
    vesktest::Bytes image = SaveImage(*store);
    EXPECT_FALSE(HasField(image, "BuyMultiplier"));
    EXPECT_FALSE(HasField(image, "SellMultiplier"));
    store->m_fBuyMultiplier = 1.5f;
    store->m_fSellMultiplier = 0.25f;
    image = SaveImage(*store);
    CStore loaded;
    LoadImage(loaded, image);
    EXPECT_FLOAT_EQ(loaded.m_fBuyMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(loaded.m_fSellMultiplier, 0.25f);
    ASSERT_EQ(loaded.GetInventory()->GetCount(), 1);

    // The copy takes everything; the source is left without goods.
    loaded.AddBuyPrice(2, 3);
    loaded.GetPositional()->SetOrientationVector({1, 0, 0});
    CStore copy;
    // The goods move (1 in the copy, 0 left behind), so the source must not be used as a stocked
    // store afterwards. The fixed buy prices are copied and stay in the source, as the last check
    // compares the two lists.
    copy.CopyStore(&loaded);
    EXPECT_FLOAT_EQ(copy.m_fBuyMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(copy.m_fSellMultiplier, 0.25f);
    EXPECT_EQ(copy.GetOrientation(), (Vector{1, 0, 0}));
    EXPECT_EQ(copy.GetInventory()->GetCount(), 1);
    EXPECT_EQ(loaded.GetInventory()->GetCount(), 0);
    EXPECT_EQ(copy.GetBuyPrices(), loaded.GetBuyPrices());
}

TEST_F(PlacedObjects, ASoundObjectPlaysItsCueOnceAtItsSavedVolume)
{
    vesktest::SoundInstallBank bank;
    bank.bank.name = "AMB";
    bank.bank.categories = {"Effects"};
    // A positional sound: a source plays only what the listener can hear from where it stands.
    vesktest::SoundInstallBank::Sound sound = vesktest::OneWaveSound("AMB", "frogs", 0, true);
    // The tone is short, so it is looped many times; otherwise it could run out before the checks
    // that the cue is still playing.
    sound.loopCount = 0xFFFF;
    bank.bank.sounds.push_back(sound);
    bank.bank.cues.push_back({"amb_frogs", 0, {{"frogs", 0}}, {}});
    bank.waves.push_back({"frogs.wav", vesktest::ShortTone()});
    // The bank has to be on disk before the sound manager below is created.
    vesktest::WriteSoundInstall({bank});
    vesktest::ScopedSoundManager soundManager;
    ASSERT_TRUE(soundManager->IsOn());

    auto file = [](std::function<void(CResGFF&, const CResStruct&)> fields) {
        return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            CResStruct positional;
            gff.AddStructField(&positional, &top, "Positional", 0);
            gff.WriteFieldVector(&positional, Vector{1, 2, 0}, "Position");
            gff.WriteFieldString(&top, CQorString("amb_frogs"), "SoundCue");
            gff.WriteFieldByte(&top, 1, "Active");
            fields(gff, top);
        });
    };
    {
        // The object lives in its own block so that it is destroyed, active again by then, before
        // the cue count is checked at the end.
        CSoundObject frogs;
        frogs.Init();
        LoadImage(frogs, file([](CResGFF&, const CResStruct&) {}));
        EXPECT_FLOAT_EQ(frogs.GetVolume(), -1.0f) << "no volume of its own: the cue's";
        EXPECT_EQ(frogs.GetActive(), 1);
        frogs.Activate();
        ASSERT_TRUE(frogs.GetCue().IsPlaying());
        EXPECT_FLOAT_EQ(frogs.GetCue().m_fParameterValue, 0.0f) << "no volume was passed on";
        // Comparing the instance pointer tells a cue left running from one stopped and started
        // again, which IsPlaying alone could not.
        const CCueInstance* playing = frogs.GetCue().m_pInstance;
        frogs.Activate();
        EXPECT_EQ(frogs.GetCue().m_pInstance, playing) << "a playing cue is not restarted";

        frogs.StopSound();
        EXPECT_FALSE(frogs.GetCue().IsPlaying());
        EXPECT_EQ(frogs.GetActive(), 0);
        // StopSound has cleared the active flag, and Update sets it again once the object is in a
        // room: room -2 leaves it off, room 0 turns it back on.
        frogs.SetRoomIndex(-2);
        frogs.Update();
        EXPECT_EQ(frogs.GetActive(), 0) << "in no room";
        frogs.SetRoomIndex(0);
        frogs.Update();
        EXPECT_EQ(frogs.GetActive(), 1);

        const vesktest::Bytes image = SaveImage(frogs);
        EXPECT_FALSE(HasField(image, "Volume"));
        EXPECT_TRUE(HasField(image, "SoundCue"));
    }
    {
        CSoundObject frogs;
        frogs.Init();
        // With a volume of its own, the cue gets that value, 0.25, as its parameter, and saving
        // writes the field so that it survives another load.
        LoadImage(frogs, file([](CResGFF& gff, const CResStruct& top) { gff.WriteFieldFloat(&top, 0.25f, "Volume"); }));
        frogs.Activate();
        ASSERT_TRUE(frogs.GetCue().IsPlaying());
        EXPECT_FLOAT_EQ(frogs.GetCue().m_fParameterValue, 0.25f);
        const vesktest::Bytes image = SaveImage(frogs);
        CSoundObject copy;
        LoadImage(copy, image);
        EXPECT_FLOAT_EQ(copy.GetVolume(), 0.25f);
    }
    EXPECT_EQ(soundManager->GetActiveCueCount(), 0) << "a sound object takes its cue with it";
}

TEST_F(PlacedObjects, WaypointsCarryTheirMapNoteAndItsTypesIcon)
{
    CWaypoint gate;
    gate.Init();
    EXPECT_FALSE(HasField(SaveImage(gate), "MapNote")) << "the default note is not written";

    gate.m_MapNote.m_sText = CQorString("Ferry landing");
    gate.m_bMapNoteEnabled = 1;
    gate.m_bMapNoteDisplay = 1;
    gate.m_nMapNoteType = 1;
    CWaypoint loaded;
    LoadImage(loaded, SaveImage(gate));
    CQorString text;
    loaded.GetMapNoteText(text);
    EXPECT_STREQ(text.CStr(), "Ferry landing");
    EXPECT_EQ(loaded.m_bMapNoteEnabled, 1);
    EXPECT_EQ(loaded.m_bMapNoteDisplay, 1);
    EXPECT_EQ(loaded.m_nMapNoteType, 1);

    struct Case
    {
        int32_t m_nType;
        const char* m_sIcon;
    };
    // The table has rows 0 and 1 only. Row 0 names its icon; row 1 has none, 2 is past the end and
    // -1 before the start, and these three fall back to "ui_mapnote".
    for (const Case& c : {Case{0, "ui_quest"}, Case{1, "ui_mapnote"}, Case{2, "ui_mapnote"}, Case{-1, "ui_mapnote"}})
    {
        gate.m_nMapNoteType = c.m_nType;
        EXPECT_EQ(gate.GetMapNoteIcon(), CResRef(c.m_sIcon)) << c.m_nType;
    }
}

TEST_F(PlacedObjects, ACameraWaypointWithoutAFieldOfViewSavesNoneAndLoadsZero)
{
    CCameraWaypoint camera;
    EXPECT_FLOAT_EQ(camera.m_fFieldOfView, 45.0f);
    // Zero stands for no field of view and is left out of the save. Loading therefore has to write
    // 0 over the constructor's 45 when the field is missing; keeping the old value would give this
    // camera a field of view it did not have.
    camera.m_fFieldOfView = 0.0f;
    camera.m_fMicDistance = 6.0f;
    const vesktest::Bytes image = SaveImage(camera);
    EXPECT_FALSE(HasField(image, "FieldOfView"));
    CCameraWaypoint loaded;
    LoadImage(loaded, image);
    EXPECT_FLOAT_EQ(loaded.m_fFieldOfView, 0.0f) << "not the constructor's 45";
    EXPECT_FLOAT_EQ(loaded.m_fMicDistance, 6.0f);
    EXPECT_FLOAT_EQ(loaded.GetPersonalRadius(), 0.1f);
}

} // namespace
