/*
 * Answers the journal screens' questions from the running game. The game's implementation stores
 * nothing: each call looks up the player, application, campaign or sound manager again, so a
 * replaced player is picked up at once. When the service is absent, the answer is a neutral one
 * such as null, zero, false or an empty list. Screens reach it through GetJournalWorld, which
 * prefers a world installed with SetJournalWorld.
 */
#include "screens/journalworld.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"
#include "story/journal.h"
#include "story/vostlktable.h"

namespace
{
// The item table's icon column.
constexpr int32_t kJournalItemIconColumn = 4;

class CGameJournalWorld : public IJournalWorld
{
public:
    // The pointer leads into the player object, so it must not be kept beyond the player's life.
    CJournal* GetJournal() override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        return player ? &player->m_Journal : nullptr;
    }
    uint8_t GetPlayerGender() override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        return player ? uint8_t(player->GetGender()) : 0;
    }
    bool IsKioskMode() override
    {
        IApplication* app = GameObjectServices::GetApplication();
        return app && app->IsKioskMode();
    }
    int32_t GetGameMode() override
    {
        IApplication* app = GameObjectServices::GetApplication();
        return app ? app->GetGameMode() : 0;
    }
    bool IsPlayerSwapped() override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        return player && player->m_bPolymorphed != 0;
    }
    std::vector<uint16_t> GetInventoryItems() override
    {
        std::vector<uint16_t> items;
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        CGameObject_Inventory* inventory = player ? player->GetInventory() : nullptr;
        // Without an inventory the loop never starts. Null items are skipped and repeated types
        // are kept: items 12, null, 12 give {12, 12}, so positions in the result need not match
        // inventory positions.
        for (int32_t i = 0; inventory && i < inventory->GetCount(); ++i)
            if (CInventoryItem* item = inventory->GetItemAt(i))
                items.push_back(item->m_nItemId);
        return items;
    }
    CJournalItemInfo GetItemInfo(uint16_t itemType) override
    {
        CJournalItemInfo info;
        // A temporary item that is given just the type lets the item's own lookups answer, without
        // the player having to own one.
        CInventoryItem item;
        item.m_nItemId = itemType;
        info.m_nCategory = item.GetCategory();
        const C2DA* table = g_pRules ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr;
        // A failed read resets the icon, so nothing half-read is shown.
        if (table && !table->GetCell(itemType, kJournalItemIconColumn, info.m_sIcon))
            info.m_sIcon = CQorString();
        const int32_t name = item.GetNameStrRef();
        const int32_t desc = item.GetDescriptionStrRef();
        // The item's zero means no string and becomes the -1 that callers test for: name 0 and
        // description 512 give -1 and 512.
        info.m_nNameStrRef = name != 0 ? name : -1;
        info.m_nDescStrRef = desc != 0 ? desc : -1;
        return info;
    }
    int32_t GetMessageCount() override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign ? campaign->GetMessageLogCount() : 0;
    }
    int32_t GetMessageStart() override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign ? campaign->GetMessageLogStart() : 0;
    }
    bool GetMessage(int32_t slot, CMessageLogRecord& out) override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign && campaign->GetMessageLogRecord(slot, out.m_Speaker, out.m_Line, out.m_VoiceBank);
    }
    CQorString ExpandTokens(const CQorString& text) override
    {
        // Tokens need this particular table class and a player; lacking either, the text comes
        // back with its tokens unexpanded.
        CVosTlkTable* table = g_pQorBase ? dynamic_cast<CVosTlkTable*>(g_pQorBase->GetTlkTable()) : nullptr;
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        CQorString expanded = text;
        if (table && player)
        {
            // The player is the token context for this line only.
            CGameObject* previous = table->GetSpeaker();
            table->SetSpeaker(player);
            table->ParseTokens(expanded);
            table->SetSpeaker(previous);
        }
        return expanded;
    }
    void ReleaseVoice(CSoundBankHandle*& bank, CSoundCue& cue) override
    {
        // The cue goes before the bank it was played from. The handle is cleared even without a
        // sound manager, so a later call does not release it twice.
        cue.Release();
        if (bank && g_pSound)
            g_pSound->ReleaseSoundBank(&bank);
        bank = nullptr;
    }
    void PlayVoice(const CQorString& bankName, const CQorString& cueName, CSoundBankHandle*& bank,
                   CSoundCue& cue) override
    {
        if (!g_pSound)
            return;
        // Nothing held earlier is released here, so ReleaseVoice has to come first. It also leaves
        // the handle null, which lets the test below skip the cue when no bank was loaded.
        g_pSound->LoadSoundBank(bankName, &bank);
        if (bank)
            g_pSound->PlayCueFromBank(bank, &cue, cueName.CStr());
    }
};

CGameJournalWorld g_GameJournalWorld;
IJournalWorld* g_pJournalWorld = nullptr;
} // namespace

// The choice is made per call; a reference kept across SetJournalWorld still means the former
// world.
IJournalWorld& GetJournalWorld()
{
    return g_pJournalWorld ? *g_pJournalWorld : static_cast<IJournalWorld&>(g_GameJournalWorld);
}

// The installed world must outlive its use: set null before destroying it.
void SetJournalWorld(IJournalWorld* world)
{
    g_pJournalWorld = world;
}
