// Polymorphing the player into a henchman and back. The player creature round-trips through GFF files in
// the in-progress folder: the real player waits in "polyplayer", a henchman's body comes from
// "polymorphbase" adjusted by a row of the "polymorph" table. Where the player stands, its id, experience
// and level survive every import.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/savegamearchive.h"
#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "combat/combatservices.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gem.h"
#include "platform/win32/files.h"
#include "screens/panelplayerstatus.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

constexpr const char* kPolyPlayerName = "polyplayer";
constexpr const char* kPolymorphBaseName = "polymorphbase";
constexpr const char* kPlayerFileType = "SAV ";
// The player-status panel's notice that the player can level up; a henchman's body cannot.
constexpr int32_t kLevelUpNotice = 6;
// Columns of "polymorph".
constexpr int32_t kColumnAppearance = 1;
constexpr int32_t kColumnNameStrRef = 2;
constexpr int32_t kColumnFirstStyle = 3;
constexpr int32_t kColumnSecondStyle = 4;
constexpr int32_t kColumnBody = 5;
constexpr int32_t kColumnMind = 6;
constexpr int32_t kColumnSpirit = 7;
constexpr int32_t kColumnFirstQuest = 17;
constexpr int32_t kColumnLastQuest = 20;
// One henchman's form in chapter 3 fights with a style of its own, and at the forced difficulty hits three
// times as hard: the chapter's data expects it.
constexpr int32_t kChapterFormAppearance = 26;
constexpr uint32_t kChapterFormChapter = 3;
constexpr int32_t kChapterFormStyle = 109;
constexpr int32_t kPolymorphForcedDifficulty = 3;

CPanelPlayerStatus* PlayerStatusPanel()
{
    CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
    return gui ? gui->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus) : nullptr;
}

// The style-switch animations of the player's current style, as a switch in a fight would play them.
void StartCurrentStyleSwitchAnimations(CPlayerCreature& player)
{
    const int32_t index = player.GetCurrentStyleIndex();
    if (index < 0 || size_t(index) >= player.m_lstStyles.size() || !player.m_lstStyles[size_t(index)])
        return;
    const CStyleDescriptor& style = *player.m_lstStyles[size_t(index)];
    if (player.m_pAnimQueue != nullptr)
        player.m_pAnimQueue->StartStyleSwitchAnimations(style.m_nStyleId, style.m_nStyleLevel, index, 0);
}

// Every gem set into the amulet comes off with its effects; the file being imported says what is set.
void TakeOffEquippedGems(CPlayerCreature& player)
{
    CGemHolder& holder = player.GetGemHolder();
    for (int32_t socket = 0; socket < CGemHolder::kSocketCount; ++socket)
    {
        std::unique_ptr<CGem> gem(holder.TakeGem(socket));
        // Combat-only gems hold their effects only in a fight.
        if (gem && (!gem->IsCombatOnly() || player.m_bInCombat != 0))
            gem->RemoveEffects(&player);
    }
}

// The talk table's text of a string reference; empty without a talk table or for a reference below 0.
CQorString TalkTableText(int32_t strRef)
{
    CQorString text;
    CQorTlkTable* table = g_pAppBase ? g_pAppBase->m_pTalkTable : nullptr;
    if (table && strRef >= 0)
        table->FetchString(text, strRef, 0, 0);
    return text;
}

// A henchman's body from its "polymorph" row: appearance, attributes and the meters they give, styles,
// name and journal.
void ApplyHenchmanRow(CPlayerCreature& player, const C2DA& table, int32_t row, uint32_t chapter)
{
    player.SetAppearanceOverride(table.GetIntOrZero(row, kColumnAppearance));
    const int32_t body = table.GetIntOrZero(row, kColumnBody);
    const int32_t spirit = table.GetIntOrZero(row, kColumnSpirit);
    player.SetAttributes(body, table.GetIntOrZero(row, kColumnMind), spirit);

    int32_t healthBase = std::max(body, 1) * 10 + 100;
    int32_t chiBase = std::max(spirit, 1) * 10 + 100;
    player.SetHealthBase(healthBase);
    player.SetHealth(healthBase);
    player.SetChiBase(chiBase);
    player.SetChi(float(chiBase), 1);
    player.SetFocusBase(0);
    player.m_FocusMeter.SetCurrent(0.0f);

    int32_t firstStyle = table.GetIntOrZero(row, kColumnFirstStyle);
    const int32_t secondStyle = table.GetIntOrZero(row, kColumnSecondStyle);
    const bool chapterForm =
        player.GetAppearanceType() == kChapterFormAppearance && chapter == kChapterFormChapter;
    if (chapterForm)
        firstStyle = kChapterFormStyle;
    if (firstStyle != 0)
    {
        player.AddStyle(firstStyle, player.m_nLevel);
        player.m_aStyleMap[0] = uint32_t(firstStyle);
    }

    const CGameOptions* options = g_pAppBase ? g_pAppBase->m_pOptions : nullptr;
    if (options && options->m_nCombatDifficulty == kPolymorphForcedDifficulty)
    {
        if (chapterForm)
            for (const std::unique_ptr<CStyleDescriptor>& style : player.m_lstStyles)
                if (style)
                    style->m_aFactors[CStyleDescriptor::kHealthOpp] *= 3.0f;
        const int32_t health = int32_t(player.GetHealthValue());
        const int32_t chi = int32_t(player.GetChi());
        healthBase *= 3;
        chiBase *= 2;
        player.SetHealthBase(healthBase);
        player.SetHealth(health * 3);
        player.SetChiBase(chiBase);
        player.SetChi(float(chi * 2), 1);
    }

    if (secondStyle != 0)
    {
        player.AddStyle(secondStyle, player.m_nLevel);
        player.m_aStyleMap[1] = uint32_t(secondStyle);
    }
    player.SetCurrentStyleById(firstStyle);
    if (firstStyle == 0 || secondStyle == 0)
        player.RemoveStyle(0);

    int32_t nameStrRef = -1;
    const bool named = table.GetIntByIndex(row, kColumnNameStrRef, nameStrRef);
    player.SetPlayerName(named ? TalkTableText(nameStrRef) : CQorString(), -1);

    for (int32_t column = kColumnFirstQuest; column <= kColumnLastQuest; ++column)
    {
        CQorString quest;
        if (table.GetCell(row, column, quest) && !quest.IsEmpty())
            player.m_Journal.LoadQuest(CResRef(quest));
    }
}

// Back in the player's own body: what the henchman's row changed is read from the player's file again;
// the bases are set anew so that every meter stays within them.
void RestorePlayerMeters(CPlayerCreature& player)
{
    player.SetAttributes(player.GetBody(), player.GetMind(), player.GetSpirit());
    player.SetHealthBase(player.GetHealthBase());
    player.SetChiBase(player.GetChiBase());
    player.SetFocusBase(player.GetFocusBase());
    player.SetHealth(int32_t(player.GetHealthValue()));
    player.SetChi(float(int32_t(player.GetChi())), 1);
}

// The player's file: the in-progress folder's copy, else the game data's resource of that name. Null when
// neither can be read.
std::unique_ptr<CResGFF> ReadPlayerFile(const char* name)
{
    if (g_pQorBase && g_pQorBase->GetAliasList())
    {
        const CQorString path = g_pQorBase->GetAliasList()->ResolveFileName(
            CQorString(kInProgressAliasFolder) + name + ".sav", 0xFFFF);
        auto gff = std::make_unique<CResGFF>();
        // A file of another kind is no player; the game data's copy is tried instead.
        if (gff->GetFileData(path) == GFF_FILEDATA_OK &&
            std::memcmp(gff->GetHeader().m_sFileType, kPlayerFileType, 4) == 0)
            return gff;
    }
    auto gff = std::make_unique<CResGFF>(kResTypeSav, CQorString(kPlayerFileType), CResRef(name));
    if (!gff->IsLoaded())
        return nullptr;
    return gff;
}

} // namespace

int CCampaign::ExportPlayer(const char* name)
{
    CPlayerCreature* player = GetPlayerCreature();
    CQorString folder;
    if (!player || !ResolveInProgressFolder(folder))
        return 0;
    CreateDirectoryA(folder.CStr(), nullptr);
    CResGFF gff;
    CResStruct top;
    if (!gff.CreateNew(&top, kPlayerFileType) || !player->Save(&gff, &top))
        return 0;
    return gff.WriteToFile(CQorString(kInProgressAliasFolder) + name, kResTypeSav) ? 1 : 0;
}

int CCampaign::ImportPlayer(const char* name, int32_t henchman)
{
    CPlayerCreature* player = GetPlayerCreature();
    if (!player)
        return 0;
    // The row is checked before the player changes: a henchman the table does not have is no polymorph.
    C2DA table(CResRef("polymorph"), 0);
    if (henchman != -1 && (!table.Load2DArray() || henchman < 0 || henchman >= table.GetRowCount()))
    {
        QOR_WARNING_F("CCampaign::ImportPlayer(): no row %d in polymorph.2da", int(henchman));
        return 0;
    }
    std::unique_ptr<CResGFF> gff = ReadPlayerFile(name);
    CResStruct top;
    if (!gff || !gff->GetTopLevelStruct(&top))
    {
        D3DLogPrintf("CCampaign::ImportPlayer(): cannot read %s\n", name);
        return 0;
    }

    const Vector position = player->GetPosition();
    const Vector orientation = player->GetOrientation();
    const uint32_t objectId = player->GetObjectId();
    const uint32_t experience = player->GetExperience();
    const uint8_t level = player->m_nLevel;

    TakeOffEquippedGems(*player);
    player->m_Journal.Clear();
    player->Deactivate(0);
    if (!player->Load(gff.get(), &top))
        return 0;

    player->SetPosition(position, 1);
    player->SetFacingImmediate(orientation);
    player->SetObjectId(objectId);
    // The level first: the experience then finds no level-up it did not find before.
    player->m_nLevel = level;
    player->SetExperience(experience);

    if (henchman != -1)
        ApplyHenchmanRow(*player, table, henchman, m_nChapter);
    else
        RestorePlayerMeters(*player);

    player->RefreshCombatHudBars();
    const C2DA* appearances = g_pRules ? g_pRules->GetTable(CCreature::kAppearanceTable) : nullptr;
    CQorString soundSet;
    if (appearances && appearances->GetString(player->GetAppearanceType(), "DefaultSoundSet", soundSet))
        player->m_sSoundSet = soundSet;
    player->EnterArea("");
    if (player->m_bInCombat != 0)
        player->RegisterAnimationEvents();
    return 1;
}

void CCampaign::PolymorphIntoHenchman(int32_t henchman)
{
    CPlayerCreature* player = GetPlayerCreature();
    if (!player)
        return;
    if (henchman == -1)
    {
        // Only a polymorphed player has a body of its own to return to.
        if (player->m_bPolymorphed == 0)
            return;
        if (!ImportPlayer(kPolyPlayerName, -1))
        {
            QOR_ASSERT("Failed to import the player when polymorphing back to player!");
            return;
        }
        player->m_bPolymorphed = 0;
        if (player->m_nUnassignedPts > 0)
            if (CPanelPlayerStatus* status = PlayerStatusPanel())
                status->ShowNotice(kLevelUpNotice);
        return;
    }

    // The real player is written once: a second polymorph must not overwrite it with a henchman.
    if (player->m_bPolymorphed == 0 && !ExportPlayer(kPolyPlayerName))
    {
        QOR_ASSERT("Failed to export the player when polymorphing into a hench!");
        return;
    }
    if (!ImportPlayer(kPolymorphBaseName, henchman))
    {
        QOR_ASSERT("Failed to import henchman data when polymorphing into a hench!");
        return;
    }
    if (player->m_bInCombat != 0)
        StartCurrentStyleSwitchAnimations(*player);
    player->m_bPolymorphed = 1;
    if (CPanelPlayerStatus* status = PlayerStatusPanel())
        status->RemoveNotice(kLevelUpNotice);
}
