// Saving the running game: the campaign file "save.sav" and the active area's file in the in-progress
// folder, and the save slots made from that folder (app/saveslots.h).
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "app/startup.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/worldtimer.h"
#include "platform/win32/files.h"
#include "scene/camera.h"
#include "screens/panelareaminimap.h"
#include "sound/qorsound.h"
#include "story/tutoriallist.h"

#include <functional>

namespace
{

// Talk-table strings: the automatic-save prefix, the hours/minutes/level text of new slot names, the
// numbered-slot prefix, and the confirmations of a new numbered slot (the first ever, and later ones).
constexpr int32_t kAutomaticPrefixStrRef = 57810;
constexpr int32_t kSlotDetailStrRef = 71143;
constexpr int32_t kNumberedPrefixStrRef = 93204;
constexpr int32_t kFirstManualSaveStrRef = 130646;
constexpr int32_t kManualSaveStrRef = 130647;
// Prefix of a new numbered slot's name and of a plot-point slot's name.
constexpr const char* kNumberedSlotPrefix = "Msav ";
constexpr const char* kPlotPointPrefix = "PP_";
// An area-list entry's state that a missing "AreaState" reads back as.
constexpr uint16_t kSavedDefaultAreaState = 3;

CQorTlkTable* TalkTable()
{
    return g_pAppBase ? g_pAppBase->m_pTalkTable : nullptr;
}

// A string's text without token expansion; empty without a talk table.
CQorString FetchPlain(int32_t strRef)
{
    CQorString text;
    if (CQorTlkTable* table = TalkTable())
        table->FetchString(text, strRef, 0, 0);
    return text;
}

// The player's level for the slot-name text; 0 without a player.
int32_t PlayerLevel(const CCampaign& campaign)
{
    const CPlayerCreature* player = campaign.GetPlayerCreature();
    return player ? int32_t(player->m_nLevel) : 0;
}

// Expands "%s" in a message text with `argument` and "%%" to "%". The text comes from the talk table, so it
// is never handed to printf as a format: any other conversion stays as written.
CQorString FormatWithName(const CQorString& text, const CQorString& argument)
{
    CQorString out;
    bool used = false;
    const char* start = text.CStr();
    const char* at = start;
    while (*at)
    {
        if (at[0] == '%' && at[1] == '%')
        {
            out += CQorString(start).SubString(0, int32_t(at - start));
            out += "%";
            at += 2;
            start = at;
        }
        else if (at[0] == '%' && at[1] == 's' && !used)
        {
            out += CQorString(start).SubString(0, int32_t(at - start));
            out += argument;
            used = true;
            at += 2;
            start = at;
        }
        else
        {
            ++at;
        }
    }
    out += CQorString(start);
    return out;
}

// Music switching waits while a slot is written; a failed save lets it go again.
void HoldMusic()
{
    if (g_pSound)
        g_pSound->m_nMusicLock = 1;
}

void ReleaseMusic()
{
    if (g_pSound)
        g_pSound->m_nMusicLock = 0;
}

CPanelLoadingScreen* OpenLoadingScreen()
{
    if (!g_pAppBase || !g_pAppBase->m_pGuiManager)
        return nullptr;
    return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
}

// The slot's save is complete: the shell remembers the chapter.
void RecordShellChapter(uint32_t chapter)
{
    if (!g_pAppBase || !g_pAppBase->m_pOptions)
        return;
    g_pAppBase->m_pOptions->m_nShellChapter = int32_t(chapter);
    g_pAppBase->m_pOptions->Save();
}

// Deletes the automatic save a numbering set aside, now that the new slot is in place.
void DeleteDeferredSlot(const CQorString& slot)
{
    if (slot.IsEmpty())
        return;
    D3DLogPrintf("Deleting the oldest automatic save: %s\n", slot.CStr());
    DeleteSaveSlot(slot);
}

// The in-progress folder exists (it is created when missing) and can be opened.
bool PrepareInProgressFolder()
{
    CQorString folder;
    if (!ResolveInProgressFolder(folder))
        return false;
    CreateDirectoryA(folder.CStr(), nullptr);
    // A folder opens only for looking at it here, so the test asks for read access.
    HANDLE handle = CreateFileA(folder.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

} // namespace

// The text of string 71143 with custom tokens 0, 1 and 2 set to the hours and minutes played and the
// player's level, tokens expanded.
CQorString CCampaign::GetSlotDetailText() const
{
    CQorTlkTable* table = TalkTable();
    if (!table)
        return CQorString();
    int32_t hours = 0;
    int32_t minutes = 0;
    GetTimePlayed(&hours, &minutes, nullptr);
    const int32_t values[3] = {hours, minutes, PlayerLevel(*this)};
    for (int32_t token = 0; token < 3; ++token)
    {
        CQorString value;
        value.Format("%i", int(values[token]));
        table->SetCustomToken(token, value);
    }
    table->SetGender(0);
    CQorTlkResult result;
    table->Fetch(kSlotDetailStrRef, result, 1, 0);
    return result.m_sText;
}

int CCampaign::SaveInProgress(int32_t kind)
{
    const bool inMemory = kind == kSaveKindMemory;
    if (!inMemory && !PrepareInProgressFolder())
        return 0;

    const CQorString filePath = CQorString(kInProgressAliasFolder) + "save";
    CResGFF gff;
    CResStruct top;
    CResStruct campaign;
    CResList list;
    bool ok = gff.CreateNew(&top, "SAV ") != 0;

    // The campaign's own fields; every optional one is written only when it differs from what a load
    // supplies for a missing field.
    if (ok)
    {
        uint32_t day = 0;
        uint32_t timeOfDay = 0;
        if (g_pAppBase && g_pAppBase->m_pGameTimer)
            g_pAppBase->m_pGameTimer->GetWorldTime(day, timeOfDay);
        uint32_t focusDay = day;
        uint32_t focusTimeOfDay = timeOfDay;
        if (g_pAppBase && g_pAppBase->m_pFocusTimer)
            g_pAppBase->m_pFocusTimer->GetWorldTime(focusDay, focusTimeOfDay);
        const ICamera* camera = GetCamera();
        const uint64_t timePlayed = GetTimePlayedUs();
        const uint32_t version = g_pAppBase ? uint32_t(g_pAppBase->m_nSaveVersion) : 0;

        ok = gff.AddStructField(&campaign, &top, "Campaign", 0) &&
             gff.WriteDwordUnlessDefault(&campaign, version, "Version", 0) &&
             gff.WriteFieldResRef(&campaign, m_CampaignResRef, "ResRef") &&
             gff.WriteVectorUnlessDefault(&campaign, camera ? camera->GetPosition() : Vector(), "CameraPos",
                                          Vector()) &&
             gff.WriteOrientationUnlessDefault(&campaign, camera ? camera->GetOrientation() : Quaternion(),
                                               "CameraOrient", Quaternion()) &&
             gff.WriteDwordUnlessDefault(&campaign, m_nHintNum, "HintNum", 0) &&
             gff.WriteDwordUnlessDefault(&campaign, uint32_t(m_nHintOverride), "HintOverride", 0xFFFFFFFFu) &&
             (m_bCountYPound == 1 || gff.WriteFieldByte(&campaign, uint8_t(m_bCountYPound), "CountYPound")) &&
             gff.WriteIntUnlessDefault(&campaign, m_nLastRing, "LastRing", 0) &&
             gff.WriteFieldDword(&campaign, day, "WTCalendar") &&
             gff.WriteFieldDword(&campaign, timeOfDay, "WTTimeOf") &&
             gff.WriteFieldDword(&campaign, focusDay, "FocusCalendar") &&
             gff.WriteFieldDword(&campaign, focusTimeOfDay, "FocusTimeOf") &&
             (timePlayed == 0 || gff.WriteFieldDword64(&campaign, uint32_t(timePlayed),
                                                       uint32_t(timePlayed >> 32), "TimePlayed")) &&
             gff.WriteDwordUnlessDefault(&campaign, m_nChapter, "Chapter", 1) &&
             gff.WriteFieldDword(&campaign, m_nMinCombatDifficulty, "MinCombatDiff") &&
             gff.WriteFieldDword(&campaign, g_pQorBase ? g_pQorBase->m_nRandomSeed : 0, "RandomSeed") &&
             m_GlobalVariables.Save(&gff, &campaign);
    }
    // The faction changes made in play; the list is written (empty) even without the rules object.
    if (ok)
        ok = g_pRules != nullptr ? g_pRules->GetFactions().SaveToGff(gff, top) != 0
                                 : gff.AddListField(&list, &top, "FactionList") != 0;
    // The minimap's mode, while its panel is open and the mode is not 0; a load hands it to the options.
    CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
    if (const CPanelAreaMiniMap* minimap = gui ? gui->GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap) : nullptr)
        if (ok && minimap->GetMapMode() != 0)
            ok = gff.WriteFieldInt(&campaign, minimap->GetMapMode(), "MinimapMode") != 0;

    if (ok)
        ok = gff.AddListField(&list, &top, "AreaList") != 0;
    for (int32_t i = 0; ok && i < m_aAreaList.GetCount(); ++i)
    {
        const CAreaListEntry& entry = m_aAreaList[i];
        CResStruct element;
        ok = gff.AddListElement(&element, &list, 0) &&
             gff.WriteFieldResRef(&element, entry.m_ResRef, "ResRef") &&
             gff.WriteStringUnlessDefault(&element, entry.m_sTag, "Tag", CQorString()) &&
             gff.WriteLocStringUnlessDefault(&element, entry.m_Name, "AreaName", CQorLocString()) &&
             (entry.m_nState == kSavedDefaultAreaState ||
              gff.WriteFieldWord(&element, entry.m_nState, "AreaState")) &&
             gff.WriteDwordUnlessDefault(&element, entry.m_nVisits, "AreaVisits", 0) &&
             gff.WriteDwordUnlessDefault(&element, entry.m_nHintsUsed, "HintsUsed", 0);
    }

    CInMemorySave* record = nullptr;
    if (ok && inMemory)
        record = ResetInMemorySave();

    if (ok)
    {
        ok = inMemory
                 ? SaveActiveArea(CQorString(), kind, &record->m_pAreaImage, &record->m_nAreaImageSize) != 0
                 : SaveActiveArea(CQorString(kInProgressAliasFolder), kind) != 0;
    }

    if (ok)
    {
        CResStruct player;
        CGameObject* playerObject = GetPlayerCreature();
        ok = playerObject && gff.AddStructField(&player, &top, "PlayerCreature", 0) &&
             playerObject->Save(&gff, &player);
    }
    if (ok)
        ok = gff.AddListField(&list, &top, "MiniGameList") != 0;
    for (uint32_t i = 0; ok && i < m_nMiniGameListCount; ++i)
    {
        CResStruct element;
        ok = gff.AddListElement(&element, &list, 0) &&
             gff.WriteFieldResRef(&element, m_pMiniGameList[i], "ResRef");
    }

    // The history, oldest line first; a line that cannot be added is left out.
    if (ok && m_aConvHistory.GetCount() > 0)
    {
        ok = gff.AddListField(&list, &campaign, "ConvHistList") != 0;
        for (int32_t line = 0; ok && line < m_aConvHistory.GetCount(); ++line)
        {
            const CConvHistEntry* entry = GetConversationHistoryLine(line);
            CResStruct element;
            if (!entry || !gff.AddListElement(&element, &list, 0))
                continue;
            ok = gff.WriteLocStringUnlessDefault(&element, entry->m_Speaker, "Speaker", CQorLocString()) &&
                 gff.WriteLocStringUnlessDefault(&element, entry->m_Text, "Text", CQorLocString()) &&
                 gff.WriteResRefUnlessDefault(&element, entry->m_SoundBank, "SoundBank", CResRef());
        }
    }
    if (ok)
        SaveTutorialList(&gff, &campaign);

    if (ok)
    {
        if (!inMemory)
        {
            ok = gff.WriteToFile(filePath, kResTypeSav) != 0;
        }
        else if (!gff.WriteToBuffer(&record->m_pCampaignImage, &record->m_nCampaignImageSize))
        {
            FreeInMemorySave();
            ok = false;
        }
    }
    if (!ok)
    {
        D3DLogPrintf("CCampaign::SaveInProgress FAILED\n");
        return 0;
    }
    return 1;
}

int CCampaign::SaveGame(const CQorString& name, int32_t kind, bool replaceExisting)
{
    HoldMusic();
    if (!SaveInProgress(kind))
    {
        ReleaseMusic();
        return 0;
    }

    CPanelLoadingScreen* loadingScreen = OpenLoadingScreen();
    if (loadingScreen && kind != 4)
    {
        loadingScreen->StepProgress();
        RenderLoadingScreenFrame(0, 1);
    }

    CQorString slot;
    CQorString deferredOldest;
    bool replace = replaceExisting;
    switch (kind)
    {
    case 1:
        slot = CQorString(kPlotPointPrefix) + name;
        replace = true;
        break;
    case 2:
    {
        int32_t number = 1;
        GetNextSaveNumber(&number, &deferredOldest);
        slot.Format("%s %d %s", FetchPlain(kAutomaticPrefixStrRef).CStr(), int(number),
                    GetSlotDetailText().CStr());
        replace = true;
        break;
    }
    case kSaveKindMemory:
    case 4:
        ReleaseMusic();
        return 1;
    default:
        slot = name;
        break;
    }

    std::function<void()> onStep;
    if (OpenLoadingScreen())
        onStep = [] { RenderLoadingScreenFrame(0, 1); };
    if (!WriteSaveSlot(slot, replace, onStep))
    {
        ReleaseMusic();
        return 0;
    }
    // Only now that the new save is complete does the oldest automatic one make room.
    if (deferredOldest != slot)
        DeleteDeferredSlot(deferredOldest);

    RecordShellChapter(m_nChapter);
    UpdateMRUSaveGame(slot.CStr());
    // Music switching stays held until the next application request lets it go.
    return 1;
}

int CCampaign::SaveGameToNewSlot()
{
    HoldMusic();
    if (!SaveInProgress(0))
    {
        ReleaseMusic();
        return 0;
    }

    int32_t number = 1;
    CQorString deferredOldest;
    GetNextSaveNumber(&number, &deferredOldest);
    CQorString slot;
    slot.Format("%s%d %s", kNumberedSlotPrefix, int(number), GetSlotDetailText().CStr());
    if (!WriteSaveSlot(slot, true, std::function<void()>()))
    {
        ReleaseMusic();
        return 0;
    }
    DeleteDeferredSlot(deferredOldest);

    CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
    if (auto* panel = gui ? gui->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr)
    {
        panel->SetSingleButton(1);
        if (g_pAppBase->m_bManualSavesExist)
            panel->SetMessageText(FormatWithName(FetchPlain(kManualSaveStrRef), slot).CStr());
        else
            panel->SetMessageStrRef(kFirstManualSaveStrRef);
    }
    if (g_pAppBase)
        g_pAppBase->m_bManualSavesExist = 1;
    RecordShellChapter(m_nChapter);
    return 1;
}

int CCampaign::DeleteSaveGame(const char16_t* slotName)
{
    CQorString slot;
    if (!SlotNameFromUtf16(slotName, slot) || !IsSafeSaveSlotName(slot))
        return 0;
    return DeleteSaveSlot(slot) ? 1 : 0;
}

int CCampaign::SaveGameExists(const char16_t* slotName)
{
    CQorString slot;
    if (!SlotNameFromUtf16(slotName, slot))
        return 0;
    return SaveSlotExists(slot) ? 1 : 0;
}

int CCampaign::GetNextSaveNumber(int32_t* pNumber, CQorString* pDeferredOldest)
{
    const CSaveNumbering numbering =
        ScanSaveNumbers(FetchPlain(kAutomaticPrefixStrRef), FetchPlain(kNumberedPrefixStrRef));
    if (pDeferredOldest)
        *pDeferredOldest = "";
    // With the save that follows, at most kMaxAutomaticSaves automatic saves remain.
    if (numbering.m_nAutomaticCount >= kMaxAutomaticSaves && !numbering.m_sOldestAutomatic.IsEmpty())
    {
        if (pDeferredOldest)
            *pDeferredOldest = numbering.m_sOldestAutomatic;
        else
            DeleteDeferredSlot(numbering.m_sOldestAutomatic);
    }
    if (pNumber)
        *pNumber = numbering.m_nNextNumber;
    return 1;
}

void CCampaign::UpdateMRUSaveGame(const char* slotName)
{
    CQorString& remembered = MostRecentSaveName();
    if (slotName)
    {
        remembered = slotName;
        D3DLogPrintf("Setting MRU SAVE: %s\n", remembered.CStr());
    }
    else
    {
        if (!remembered.IsEmpty() && !SaveSlotExists(remembered))
        {
            D3DLogPrintf("Clearing non-existant MRU SAVE: %s\n", remembered.CStr());
            remembered = "";
        }
        if (remembered.IsEmpty())
        {
            remembered = FindMostRecentSaveSlot();
            D3DLogPrintf("Found MRU SAVE game: %s\n", remembered.CStr());
        }
    }
    m_sMRUSaveName = remembered;
    // Without a save the folder stays empty, so that nothing offers to load one.
    m_sMRUSaveFolder = remembered.IsEmpty() ? CQorString() : remembered + "\\";
}
