// Items reaching a creature: each category of the item table goes its own way (gems to the player's gems,
// weapons with a floating text, minigame weapons into the options' collected list, improvements into effect,
// power-ups into their scripts, plot items into the inventory), with one script event per unit for an item
// that carries an acquisition text; and the small set-up services beside them.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "app/gameoptions.h"
#include "base/qorresman.h"
#include "combat/combatstyles.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "script/scriptevent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;

// Item rows of the fixture's table.
enum ItemRow : int32_t
{
    kCoin = 0,      // vesks, with an acquisition text
    kSpirit,        // spirits
    kStaff,         // weapons
    kKey,           // plot_items
    kRuby,          // gems of kind 2, with an acquisition text
    kBlaster,       // mgweapons of kind 7
    kWhetstone,     // improve, improvement row 1
    kOrb,           // powerups, power-up row 0
    kOddCase,       // "Gems": no category
};

// Records the effects that reach the effect lists, and keeps each.
class ItemEffectRecorder : public CEffectListHandlerBase
{
public:
    struct Applied
    {
        uint32_t objectId;
        uint16_t type;
        int32_t value;
        uint32_t creator;
    };
    void Initialize() override {}
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t) override
    {
        m_aApplied.push_back({pObject->GetObjectId(), pEffect->m_nType, pEffect->m_nRowIndex, pEffect->m_nCreator});
        return 0;
    }
    int32_t OnRemoveEffect(CGameObject*, CGameEffect* pEffect) override
    {
        m_aRemoved.push_back(pEffect->m_nType);
        return 1;
    }
    int32_t OnPulseEffect(CGameObject*, CGameEffect*) override { return 0; }
    std::vector<Applied> m_aApplied;
    std::vector<uint16_t> m_aRemoved;
};

class CreatureItemsTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable effects;
        effects.columns = {"Label", "EffectID", "DurationType"};
        for (int row = 0; row < 12; ++row)
            effects.Row({"e" + std::to_string(row), std::to_string(100 + row), "2"});
        m_rules->Put(6, effects);
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "Desc", "Acquire"};
        items.Row({"coin", "vesks", "", "1", "", "", "300", "", "got_coin"});
        items.Row({"spirit", "spirits", "", "", "", "", "301", "", ""});
        items.Row({"staff", "weapons", "", "", "", "", "302", "", ""});
        items.Row({"key", "plot_items", "", "", "", "", "303", "", ""});
        items.Row({"ruby", "gems", "2", "", "i_ruby", "", "304", "", "got_ruby"});
        items.Row({"blaster", "mgweapons", "7", "", "", "", "305", "", ""});
        items.Row({"whetstone", "improve", "1", "", "", "", "306", "", ""});
        items.Row({"orb", "powerups", "0", "", "", "", "307", "", ""});
        items.Row({"odd", "Gems", "2", "", "", "", "308", "", ""});
        m_rules->Put(12, items);
        vesktest::TwoDATable powerUps;
        powerUps.columns = {"Label", "script", "SoundCue"};
        powerUps.Row({"chi", "pu_chi", ""});
        m_rules->Put(22, powerUps);
        // Improvements: row 0 with no effects, row 1 with effect rows 3 (parameter 9) and 5 (parameter 4).
        vesktest::TwoDATable improvements;
        improvements.columns = {"Label", "Effect1", "Param1", "Effect2", "Param2"};
        improvements.Row({"none", "0", "0", "0", "0"});
        improvements.Row({"sharp", "3", "9", "5", "4"});
        m_rules->Put(176, improvements);
        m_rules->Load();

        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        ASSERT_NE(pMaster, nullptr);
        m_pRecorder = new ItemEffectRecorder;
        m_pOriginal = pMaster->ReplaceEffectListHandler(m_pRecorder);
        CreateFloatyLists();
    }
    void TearDown() override
    {
        delete GameObjectServices::GetAIMaster()->ReplaceEffectListHandler(m_pOriginal);
        CreateFloatyLists();
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    CPlayerCreature* ActivePlayer()
    {
        CPlayerCreature* pPlayer = Player();
        pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return pPlayer;
    }
    CCreature* ActiveOther()
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return pCreature;
    }
    // The run-script events queued for the creature, as (item row, text).
    static std::vector<std::pair<int32_t, std::string>> ScriptEvents(uint32_t objectId)
    {
        std::vector<std::pair<int32_t, std::string>> events;
        const CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        for (int32_t i = 0; i < pMaster->GetEventCount(); ++i)
        {
            const CAIEventNode* pNode = pMaster->GetEventAt(i);
            const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
            if (pNode->m_nObjectId != objectId || pNode->m_nCallerId != objectId || pEvent == nullptr ||
                pEvent->m_nType != 19)
                continue;
            events.emplace_back(pEvent->GetInteger(0), pEvent->GetString(0).CStr());
        }
        return events;
    }
    static int32_t Stack(CCreature* pCreature, int32_t row)
    {
        int32_t index = 0;
        if (!pCreature->GetInventory()->FindItem(uint16_t(row), &index))
            return 0;
        return pCreature->GetInventory()->GetItemAt(index)->m_nCount;
    }
    static int TransientTexts(int32_t strRef)
    {
        int count = 0;
        for (const CFloatyLabelRecord& label : GetTransientFloaties())
            count += label.strRef == strRef ? 1 : 0;
        return count;
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    ItemEffectRecorder* m_pRecorder = nullptr;
    CEffectListHandlerBase* m_pOriginal = nullptr;
};

// Each category on the player, shown (flag 0) and not (flag 1), and on another creature.
TEST_F(CreatureItemsTest, EachCategoryGoesItsOwnWayForThePlayerAndAnotherCreature)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    CCreature* pOther = ActiveOther();
    auto* pOptions = dynamic_cast<CGameOptions*>(GameObjectServices::GetOptions());
    ASSERT_NE(pOptions, nullptr);

    struct Case
    {
        const char* what;
        bool player;
        int32_t row, flag;
        int32_t stack;       // items of the row in the inventory afterwards
        int32_t gems;        // gems the player carries afterwards
        int32_t displayed;   // items gained waiting for the rewards panel afterwards (shown gems, unquiet stacks)
        int32_t weaponTexts; // floating texts 41777 on the player afterwards
        int32_t effects;     // effects applied afterwards
        int32_t collected;   // the options' first collected entry afterwards
    };
    const Case cases[] = {
        {"vesks are not kept", true, kCoin, 0, 0, 0, 0, 0, 0, -1},
        {"spirits are not kept", true, kSpirit, 0, 0, 0, 0, 0, 0, -1},
        {"a category in another case is none", true, kOddCase, 0, 0, 0, 0, 0, 0, -1},
        {"plot items", true, kKey, 0, 3, 0, 1, 0, 0, -1},
        {"weapons unannounced", true, kStaff, 1, 3, 0, 1, 0, 0, -1},
        {"weapons announced", true, kStaff, 0, 6, 0, 2, 1, 0, -1},
        {"gems unannounced", true, kRuby, 1, 0, 3, 2, 1, 0, -1},
        {"gems announced", true, kRuby, 0, 0, 6, 3, 1, 0, -1},
        {"minigame weapons", true, kBlaster, 0, 3, 6, 4, 1, 0, 7},
        {"improvements", true, kWhetstone, 0, 3, 6, 5, 1, 2, 7},
        {"gems of another creature", false, kRuby, 0, 3, 6, 5, 1, 2, 7},
        {"improvements of another creature", false, kWhetstone, 0, 3, 6, 5, 1, 2, 7},
        {"minigame weapons of another creature", false, kBlaster, 0, 3, 6, 5, 1, 2, 7},
    };
    for (const Case& c : cases)
    {
        CCreature* pCreature = c.player ? static_cast<CCreature*>(pPlayer) : pOther;
        pCreature->AcquireItem(c.row, 3, c.flag);
        EXPECT_EQ(Stack(pCreature, c.row), c.stack) << c.what;
        EXPECT_EQ(int32_t(pPlayer->m_aGems.size()), c.gems) << c.what;
        EXPECT_EQ(pPlayer->m_aFeedbackItems.GetCount(), c.displayed) << c.what;
        EXPECT_EQ(TransientTexts(41777), c.weaponTexts) << c.what;
        EXPECT_EQ(int32_t(m_pRecorder->m_aApplied.size()), c.effects) << c.what;
        EXPECT_EQ(pOptions->GetUnlocked(0), c.collected) << c.what;
        EXPECT_EQ(pOptions->GetUnlocked(1), -1) << c.what << ": a kind is collected once";
    }
    // Silent gems: no gem text; they are the row's kind and carry its item data.
    EXPECT_EQ(TransientTexts(41775), 0);
    EXPECT_EQ(pPlayer->m_aFeedbackItems[2], kRuby); // after the key and the announced staff
    EXPECT_EQ(pPlayer->m_aGems[0]->m_nKind, 2);
    EXPECT_EQ(pPlayer->m_aGems[0]->m_nItemId, kRuby);
    EXPECT_STREQ(pPlayer->m_aGems[0]->m_sIcon.CStr(), "i_ruby");
    // The improvement's two pairs, made by the player for the player.
    ASSERT_EQ(m_pRecorder->m_aApplied.size(), 2u);
    EXPECT_EQ(m_pRecorder->m_aApplied[0].type, 103);
    EXPECT_EQ(m_pRecorder->m_aApplied[0].value, 9);
    EXPECT_EQ(m_pRecorder->m_aApplied[1].type, 105);
    EXPECT_EQ(m_pRecorder->m_aApplied[1].value, 4);
    for (const ItemEffectRecorder::Applied& applied : m_pRecorder->m_aApplied)
    {
        EXPECT_EQ(applied.objectId, pPlayer->GetObjectId());
        EXPECT_EQ(applied.creator, pPlayer->GetObjectId());
    }
}

// One script event per unit for a row with an acquisition text, whatever the category; none for a count
// of 0 or for rows outside the table; power-ups run their script per unit.
TEST_F(CreatureItemsTest, AnAcquisitionTextPostsOneEventPerUnitAndPowerUpsRunTheirScript)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    CCreature* pOther = ActiveOther();
    const uint32_t player = pPlayer->GetObjectId();
    pPlayer->AcquireItem(kCoin, 3, 0);
    pPlayer->AcquireItem(kCoin, 0, 0);
    pPlayer->AcquireItem(kSpirit, 2, 0);
    using Events = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(ScriptEvents(player), (Events{{kCoin, "got_coin"}, {kCoin, "got_coin"}, {kCoin, "got_coin"}}));

    pPlayer->AcquireItem(kOrb, 2, 0);
    EXPECT_EQ(ScriptEvents(player).size(), 5u);
    EXPECT_EQ(ScriptEvents(player).back(), (std::pair<int32_t, std::string>{kOrb, "pu_chi"}));
    EXPECT_EQ(Stack(pPlayer, kOrb), 0) << "the player uses power-ups";
    pOther->AcquireItem(kOrb, 2, 0);
    EXPECT_TRUE(ScriptEvents(pOther->GetObjectId()).empty());
    EXPECT_EQ(Stack(pOther, kOrb), 2) << "another creature keeps them";

    for (int32_t row : {-1, 9, 255, 100000})
        pPlayer->AcquireItem(row, 1, 0);
    EXPECT_EQ(ScriptEvents(player).size(), 5u);
    EXPECT_EQ(pPlayer->GetInventory()->GetCount(), 0);
}

// Gems announced by themselves: one floating text and one history line however many come; the player never
// carries more gems than a saved game holds, and keeps the rest as items.
TEST_F(CreatureItemsTest, GemsAreAnnouncedOnceAndStopAtWhatASaveHolds)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    const int32_t lines = Campaign().GetConversationHistoryCount();
    pPlayer->AcquireGems(kRuby, 3, 0);
    EXPECT_EQ(pPlayer->m_aGems.size(), 3u);
    EXPECT_EQ(TransientTexts(41775), 1);
    ASSERT_EQ(Campaign().GetConversationHistoryCount(), lines + 1);

    worldtest::WarningCapture warnings;
    pPlayer->AcquireGems(kRuby, 100, 1);
    EXPECT_EQ(int32_t(pPlayer->m_aGems.size()), CPlayerCreature::kMaxCarriedGems);
    EXPECT_TRUE(warnings.Holds("the player carries as many gems as a save holds")) << warnings.Text();
    EXPECT_EQ(Stack(pPlayer, kRuby), 103 - CPlayerCreature::kMaxCarriedGems) << "the rest are kept as items";
}

// Effects of one type go, through their remove handlers: all of them, or the first dying or dead one.
TEST_F(CreatureItemsTest, EffectsOfATypeAreRemovedAllOrTheFirst)
{
    CCreature* pCreature = ActiveOther();
    auto apply = [&](uint16_t type) {
        auto* pEffect = new CGameEffect(1);
        pEffect->m_nType = type;
        pEffect->SetDurationType(2);
        ASSERT_EQ(pCreature->ApplyEffect(pEffect, 0, 0), 1);
    };
    for (uint16_t type : {7, 21, 7, 4, 21, 4, 7})
        apply(type);
    ASSERT_EQ(pCreature->GetEffects()->GetEffectCount(), 7);
    pCreature->RemoveEffectsOfType(7);
    EXPECT_EQ(m_pRecorder->m_aRemoved, (std::vector<uint16_t>{7, 7, 7}));
    pCreature->RemoveEffectType21();
    pCreature->RemoveEffectType4();
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 2);
    EXPECT_NE(pCreature->GetEffects()->FindEffect(21, -1), nullptr);
    EXPECT_NE(pCreature->GetEffects()->FindEffect(4, -1), nullptr);
    pCreature->RemoveEffectsOfType(9);
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 2);
}

} // namespace
