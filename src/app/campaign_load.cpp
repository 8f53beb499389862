// Loading a campaign: a saved game or the new-game data into a fresh campaign, and making one of its
// areas the active area (and taking it out of play again).
#include "app/campaign.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/gameoptions.h"
#include "app/modelhold.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "app/startup.h"
#include "base/d3dlog.h"
#include "base/heaprelease.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/resgff.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "screens/panelareaminimap.h"
#include "sound/qorsound.h"
#include "story/tutoriallist.h"
#include "world/area.h"

#include <cstring>

namespace
{

// The new-game data: a campaign file shipped as a resource.
constexpr const char* kNewCampaignResource = "save";
constexpr const char* kSaveFileType = "SAV ";

// Defaults of the campaign file's optional fields (an absent field reads as its default).
constexpr uint16_t kDefaultAreaState = 3;
constexpr uint8_t kDefaultCountYPound = 1;
// The difficulty a campaign can force; it then also rules the minigames.
constexpr uint32_t kForcedDifficulty = 3;

// The loading panel of an area switch: its progress range and where it starts.
constexpr int kAreaLoadProgressRange = 30;
constexpr int kAreaLoadProgressStart = 3;
// The fade-in after an area switch: at once to black, then in over these times (seconds).
constexpr float kFadeInFirstTime = 10.0f;
constexpr float kFadeInSecondTime = 1.0f;

// How an area switch activates the area and its objects: the ordinary entry (the player arrives at the
// entry waypoint, or stays where it was saved).
constexpr int32_t kActivationMode = 0;

// The object types whose blueprints an area switch creates, in this order (the area's own comes first).
constexpr uint32_t kBlueprintTypeOrder[] = {
    kObjectTypeCreature, kObjectTypeTrigger,     kObjectTypeSoundObject, kObjectTypeCrowd, kObjectTypePlaceable,
    kObjectTypeWaypoint, kObjectTypeProjectile, kObjectTypeStore,       kObjectTypeCameraWaypoint,
};

// Lip-sync and player data packs an active area needs; the area's own pack is registered between the
// second and the henchman packs. The henchmen of the game are a fixed list, each pack named after the
// henchman's resource prefix followed by 0.
constexpr const char* kPlayersCapsule = "HD0:Data\\players";
constexpr const char* kAlienCapsule = "HD0:Data\\bips\\alien";
constexpr const char* kAreaCapsuleFormat = "HD0:Data\\Bips\\%s";
constexpr const char* kHenchmanPrefixes[10] = {
    "hmbrann", "hmcaela", "hmdorve", "hmesk", "hmfarro", "hmgilda", "hmhoran", "hmisel", "hmjoruk", "hmkesta",
};

CGuiPanelManager* Gui()
{
    return g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
}

CPanelLoadingScreen* LoadingPanel()
{
    CGuiPanelManager* gui = Gui();
    return gui ? gui->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
}

// One step of the loading panel's progress and one loading frame, when the panel is open.
void StepLoadingPanel()
{
    if (CPanelLoadingScreen* panel = LoadingPanel())
    {
        panel->StepProgress();
        RenderLoadingScreenFrame(0, 1);
    }
}

CQorString ResolveAlias(const CQorString& aliasPath)
{
    if (!g_pQorBase || !g_pQorBase->GetAliasList())
        return aliasPath;
    return g_pQorBase->GetAliasList()->ResolveFileName(aliasPath, 0xFFFF);
}

// "HD0:\Data\<folder>\<layout>" or "HD0:\Data\<layout>", with "-a" for the second image.
CQorString AreaImageName(const CResRef& areaResRef, const CResRef& layout, bool second, bool fallback)
{
    CQorString name;
    const char* suffix = second ? "-a" : "";
    if (fallback)
        name.Format("HD0:\\Data\\%s%s", layout.GetTerminated().m_sName, suffix);
    else
        name.Format("HD0:\\Data\\%s\\%s%s", areaResRef.GetTerminated().m_sName, layout.GetTerminated().m_sName,
                    suffix);
    return name;
}

} // namespace

// ---- Loading ---------------------------------------------------------------------------------------------

int CCampaign::Load(const CQorString& slotName)
{
    // A name that holds "INPROGRESS" reads the in-progress folder as it stands (area transitions).
    const bool unpack = std::strstr(slotName.CStr(), kInProgressFolderName) == nullptr;
    if (unpack)
    {
        const int result = ExtractSaveGameArchive(slotName, 1);
        if (result != SAVEARCHIVE_OK)
        {
            D3DLogPrintf("CCampaign::Load - NO INPROGRESS SAVE(%s)\n", slotName.CStr());
            return result;
        }
    }

    CQorString aliasPath;
    aliasPath.Format("SCRATCH:\\%s\\save.sav", kInProgressFolderName);
    const CQorString path = ResolveAlias(aliasPath);
    CResGFF* gff = new CResGFF;
    const int32_t result = gff->GetFileData(path);
    if (result != GFF_FILEDATA_OK)
    {
        // The message's spelling is the log's own; log readers search for it.
        D3DLogPrintf("CCaompaign::Load - GetFileData(%s) FAILED\n", path.CStr());
        delete gff;
        return result;
    }

    StepLoadingPanel();

    if (!LoadCampaignData(gff, slotName))
        return 4;
    if (unpack)
        UpdateMRUSaveGame(slotName.CStr());
    return 0;
}

int CCampaign::LoadPlayerOnly(const CQorString& slotName)
{
    m_nPlayerImportStage = kImportPlayerOnly;
    const int result = Load(slotName);
    if (result != 0)
        m_nPlayerImportStage = kImportNone;
    return result;
}

int CCampaign::StartNewCampaign()
{
    CResGFF* gff = new CResGFF(kResTypeSav, kSaveFileType, CResRef(kNewCampaignResource));
    if (!gff->IsLoaded())
    {
        delete gff;
        m_nPlayerImportStage = kImportNone;
        return 0;
    }

    const bool keepPlayer = m_nPlayerImportStage == kImportPlayerOnly;
    if (keepPlayer)
        m_nPlayerImportStage = kImportKeepPlayer;
    else
        m_nTimePlayedBeforeUs = 0;
    StartPlayClock();

    if (!EmptyInProgressFolder())
    {
        delete gff;
        m_nPlayerImportStage = kImportNone;
        return 0;
    }

    // The starting data is no saved game: it holds no minimap mode of the player's, and its absent field
    // would read as 0 and hide the minimap. The player's option stays.
    CGameOptions* options = g_pAppBase ? g_pAppBase->m_pOptions : nullptr;
    const int32_t miniMapMode = options ? options->m_nMiniMapMode : 0;
    const int result = LoadCampaignData(gff, CQorString());
    if (options)
        options->m_nMiniMapMode = miniMapMode;
    m_nPlayerImportStage = kImportNone;
    // The character taken from a save starts the new campaign fresh. Done once the new campaign's player
    // fields have been read over it: refilled before, its health would come back from them as none.
    CPlayerCreature* player = GetPlayerCreature();
    if (result && keepPlayer && player)
    {
        player->RefillFocus();
        player->SetHealth(player->GetHealthBase());
        player->SetChi(float(player->GetChiBase()));
    }
    return result;
}

int CCampaign::LoadCampaignData(CResGFF* gff, const CQorString& slotName)
{
    auto fail = [gff](const char* message)
    {
        D3DLogPrintf("%s", message);
        delete gff;
        return 0;
    };

    D3DLogPrintf("CCampaign::LoadCampaignData - STARTED\n");
    m_bCampaignLoaded = 0;
    if (m_nPlayerImportStage == kImportPlayerOnly)
        D3DLogPrintf("--- Loading VeskMaster Character: %s\n", slotName.CStr());
    else if (m_nPlayerImportStage == kImportKeepPlayer)
        D3DLogPrintf("--- Loading VeskMaster Campaign.\n");

    m_aAreaList.SetSize(0);

    if (GetObjectCount(kObjectTypeArea, true) > 0)
    {
        if (IsMiniGameRunning())
            EndMiniGame();
        else
            UnloadActiveArea();
        RemoveAllObjects();
        m_nActiveAreaId = kInvalidObjectId;
    }

    CResStruct top;
    if (!gff->GetTopLevelStruct(&top))
        return fail("CCampaign::LoadCampaignData - GetTopLevelStruct FAILED\n");
    CResStruct campaign;
    if (!gff->GetStructField(&campaign, &top, "Campaign"))
        return fail("CCampaign::LoadCampaignData - GetStructFromStruct FAILED\n");

    CAppBase* app = g_pAppBase;
    const uint32_t version = gff->ReadFieldDword(&campaign, "Version", nullptr, 0);
    if (version != uint32_t(app ? app->m_nSaveVersion : 0))
    {
        m_nLoadErrorStrRef = kVersionMismatchStrRef;
        return fail("CCampaign::LoadCampaignData - VERSION FAILED\n");
    }

    const bool playerOnly = m_nPlayerImportStage == kImportPlayerOnly;
    if (!playerOnly)
    {
        CGameOptions* options = app ? app->m_pOptions : nullptr;
        if (options)
            options->RestoreDifficultySettings();
        const uint32_t optionsDifficulty = options ? uint32_t(options->m_nCombatDifficulty) : 0;
        const uint32_t loadedDifficulty = gff->ReadFieldDword(&campaign, "MinCombatDiff", nullptr, optionsDifficulty);
        m_nMinCombatDifficulty = loadedDifficulty;
        D3DLogPrintf("Loaded Difficulty: %u\n", loadedDifficulty);
        if (m_nPlayerImportStage == kImportKeepPlayer || loadedDifficulty == kForcedDifficulty)
        {
            if (options)
            {
                options->SetMinigameDifficulty(int32_t(kForcedDifficulty));
                options->SetCombatDifficulty(int32_t(kForcedDifficulty));
            }
            m_nMinCombatDifficulty = kForcedDifficulty;
            if (app)
                app->m_bDifficulty3 = 1;
        }
        else
        {
            if (options && optionsDifficulty < loadedDifficulty)
            {
                D3DLogPrintf("Global Difficulty Lower Than Game: Global=%u, Game=%u\n", optionsDifficulty,
                             loadedDifficulty);
                m_nMinCombatDifficulty = optionsDifficulty;
            }
            if (app)
                app->m_bDifficulty3 = 0;
        }

        m_CampaignResRef = gff->ReadFieldResRef(&campaign, "ResRef", nullptr, CResRef());
        const Vector cameraPosition = gff->ReadFieldVector(&campaign, "CameraPos", nullptr, Vector{0.0f, 0.0f, 0.0f});
        const Quaternion cameraOrientation =
            gff->ReadFieldOrientation(&campaign, "CameraOrient", nullptr, Quaternion{1.0f, 0.0f, 0.0f, 0.0f});
        m_nHintNum = gff->ReadFieldDword(&campaign, "HintNum", nullptr, 0);
        m_nHintOverride = int32_t(gff->ReadFieldDword(&campaign, "HintOverride", nullptr, uint32_t(-1)));
        if (CWorldTimer* timer = app ? app->m_pGameTimer : nullptr)
        {
            uint32_t day = 0;
            uint32_t ms = 0;
            timer->GetWorldTime(day, ms);
            day = gff->ReadFieldDword(&campaign, "WTCalendar", nullptr, day);
            ms = gff->ReadFieldDword(&campaign, "WTTimeOf", nullptr, ms);
            timer->SetCalendar(day, ms, false);
            // The focus-scaled clock times effects and statuses by when they end, so it comes back as well
            // (a save without it takes the game clock's time, which it trails only by the focus slowdowns).
            if (CWorldTimer* focus = app->m_pFocusTimer)
                focus->SetCalendar(gff->ReadFieldDword(&campaign, "FocusCalendar", nullptr, day),
                                   gff->ReadFieldDword(&campaign, "FocusTimeOf", nullptr, ms), false);
        }
        m_nTimePlayedBeforeUs = gff->ReadFieldDword64(&campaign, "TimePlayed", nullptr, 0);
        m_nChapter = gff->ReadFieldDword(&campaign, "Chapter", nullptr, 1);
        int32_t seedFound = 0;
        const uint32_t seed = gff->ReadFieldDword(&campaign, "RandomSeed", &seedFound, 0);
        if (seedFound && g_pQorBase)
            g_pQorBase->m_nRandomSeed = seed;

        if (m_pCamera)
        {
            m_pCamera->SetPosition(cameraPosition);
            m_pCamera->SetOrientation(cameraOrientation);
        }

        m_GlobalVariables.Load(gff, &campaign);
        // The reputation table again, with the changes the save made to it.
        if (g_pRules != nullptr)
            g_pRules->GetFactions().LoadFromGff(*gff, top);

        const int32_t minimapMode = gff->ReadFieldInt(&campaign, "MinimapMode", nullptr, 0);
        if (options)
            options->m_nMiniMapMode = minimapMode;

        const CResListElements areaList(*gff, &top, "AreaList");
        if (!areaList.Found())
            return fail("CCampaign::LoadCampaignData - Area List FAILED\n");
        for (CResListElement element : areaList)
        {
            if (!element.IsValid())
                return fail("CCampaign::LoadCampaignData - GetListElement FAILED\n");
            CAreaListEntry entry;
            entry.m_ResRef = gff->ReadFieldResRef(&element, "ResRef", nullptr, CResRef());
            entry.m_sTag = gff->ReadFieldString(&element, "Tag", nullptr, CQorString());
            entry.m_nState = gff->ReadFieldWord(&element, "AreaState", nullptr, kDefaultAreaState);
            entry.m_Name = gff->ReadFieldLocString(&element, "AreaName", nullptr, CQorLocString());
            entry.m_nVisits = gff->ReadFieldDword(&element, "AreaVisits", nullptr, 0);
            entry.m_nHintsUsed = gff->ReadFieldDword(&element, "HintsUsed", nullptr, 0);
            m_aAreaList.Add(entry);
        }
    }

    if (!LoadPlayerAndArea(*gff, slotName, m_nPlayerImportStage))
        return fail("CCampaign::LoadCampaignData - Load objects FAILED\n");

    if (!playerOnly)
    {
        const CResListElements miniGames(*gff, &top, "MiniGameList");
        if (!miniGames.Found())
            return fail("CCampaign::LoadCampaignData - Load MiniGame FAILED\n");
        SetMiniGameListCount(uint32_t(miniGames.Count()));
        for (CResListElement element : miniGames)
        {
            if (!element.IsValid())
                return fail("CCampaign::LoadCampaignData - Save Game Data FAILED\n");
            int32_t found = 0;
            const CResRef name = gff->ReadFieldResRef(&element, "ResRef", &found, CResRef());
            if (!found)
                return fail("CCampaign::LoadCampaignData - QxCAMPAIGN_OBJECTRESREF FAILED\n");
            GetMiniGameListEntry(uint32_t(element.m_nPosition)) = name;
        }

        StartPlayClock();

        if (gff->ReadFieldInt(&campaign, "CombatState", nullptr, 0) != 0 && app)
            app->m_bPauseAfterLoad = 1;

        for (CResListElement element : CResListElements(*gff, &campaign, "ConvHistList"))
        {
            if (!element.IsValid())
                continue;
            AddConversationHistory(gff->ReadFieldLocString(&element, "Speaker", nullptr, CQorLocString()),
                                   gff->ReadFieldLocString(&element, "Text", nullptr, CQorLocString()),
                                   gff->ReadFieldResRef(&element, "SoundBank", nullptr, CResRef()));
        }
        LoadTutorialList(gff, &campaign);

        m_bCountYPound = gff->ReadFieldByte(&campaign, "CountYPound", nullptr, kDefaultCountYPound);
        m_nLastRing = gff->ReadFieldInt(&campaign, "LastRing", nullptr, 0);
    }

    D3DLogPrintf("CCampaign::LoadCampaignData - FINISHED\n");
    m_bCampaignLoaded = 1;
    delete gff;
    return 1;
}

// ---- The active area -----------------------------------------------------------------------------------

void CCampaign::SetActiveArea(int32_t areaIndex, const char* entryPoint, int32_t loadHintStrRef)
{
    // The entry point may be the player's own pending waypoint, which arriving clears.
    const CQorString entry(entryPoint ? entryPoint : "");
    UnloadActiveArea();
    EndMiniGame();

    if (m_pCamera && g_pSound)
    {
        CSoundListenerPose listener = g_pSound->GetListener();
        listener.position = m_pCamera->GetPosition();
        g_pSound->Update(&listener, 0);
    }

    CGuiPanelManager* gui = Gui();
    if (!LoadingPanel() && gui)
    {
        if (auto* panel = gui->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen, 0))
        {
            panel->SetProgressRange(kAreaLoadProgressRange);
            panel->SetProgress(kAreaLoadProgressStart);
            panel->SetBackgroundByRow(m_nLoadScreenRow);
            panel->SetLoadHint(loadHintStrRef, 0);
            if (m_nLoadMovieRow >= 0)
                panel->PlayLoadMovie(m_nLoadMovieRow, 0);
        }
    }
    StepLoadingPanel();
    if (!LoadingPanel())
        RenderLoadingScreenFrame(0, 1);

    m_nActiveAreaId = CObjectId::MakeAreaId(uint32_t(areaIndex));
    CGameObject* object = GetObjectById(m_nActiveAreaId);
    if (object && g_pResMan)
    {
        StepLoadingPanel();
        g_pResMan->AddEncapsulatedFile(kPlayersCapsule, RESMAN_CAPSULE_AFTER_IMAGES);
        g_pResMan->AddEncapsulatedFile(kAlienCapsule, RESMAN_CAPSULE_AFTER_IMAGES);
        CQorString areaCapsule;
        areaCapsule.Format(kAreaCapsuleFormat, object->GetResRef().GetTerminated().m_sName);
        g_pResMan->AddEncapsulatedFile(areaCapsule, RESMAN_CAPSULE_AFTER_IMAGES);
        for (const char* prefix : kHenchmanPrefixes)
        {
            CQorString henchman;
            henchman.Format("HD0:Data\\bips\\%s0", prefix);
            g_pResMan->AddEncapsulatedFile(henchman, RESMAN_CAPSULE_AFTER_IMAGES);
        }
    }

    if (!g_pScene)
        g_pScene = CreateScene("scene");
    // The campaign camera draws the world scene; it joins it on the layers of the world's gobs.
    if (m_pCamera && g_pScene && m_pCamera->GetScene() != g_pScene)
        m_pCamera->SetScene(g_pScene, 3);

    CArea* area = object ? object->AsArea() : nullptr;
    KeepHeldModelsOnlyFor(area ? area->GetResRef() : CResRef());
    if (area)
    {
        StepLoadingPanel();
        const CQorString& tag = area->GetTag();
        if (CPanelLoadingScreen* panel = LoadingPanel())
        {
            panel->m_nHintCounter = int32_t(GetAreaHintsUsed(tag.CStr()));
            panel->m_sAreaName = tag;
        }

        if (g_pScene)
        {
            area->CreateBlueprint();
            D3DLogPrintf("******\nCCampaign::SetActiveArea:\n");
            D3DLogPrintf("  Area:%s RRS:%s\n******\n", tag.CStr(), area->GetResRef().GetTerminated().m_sName);

            const CResRef layout = area->GetLayout();
            for (int image = 0; image < 2; ++image)
            {
                // The area's own image, else the one named by its layout alone. Each is preloaded first (an
                // image already loaded gets no use from that), then added counting one use; a preload can
                // start for a file that then turns out missing, so the counting add decides.
                const bool second = image == 1;
                for (const bool fallback : {false, true})
                {
                    const CQorString name = AreaImageName(area->GetResRef(), layout, second, fallback);
                    if (!g_pResMan || !g_pResMan->AddResourceImage(name, 1, 1))
                        continue;
                    StepLoadingPanel();
                    if (g_pResMan->AddResourceImage(name, 0, 1))
                    {
                        m_asAreaImageNames[image] = name;
                        break;
                    }
                }
            }

            for (uint32_t type : kBlueprintTypeOrder)
            {
                CreateBlueprintsOfType(type);
                Sleep(0);
            }

            // Visits count the activations; the loading panel seeds its hint counter from them.
            SetAreaVisits(tag.CStr(), GetAreaVisits(tag.CStr()) + 1);

            // The rooms, walk meshes and hex grid first, then the objects, then the player arrives at the
            // entry waypoint among them (the area's second step brings it).
            area->ActivateArea(g_pScene, kActivationMode);
            area->ActivateAllObjects(g_pScene, kActivationMode, entry.CStr());

            if (CPanelAreaMiniMap* minimap = g_pAppBase ? g_pAppBase->OpenMiniMap() : nullptr)
                minimap->SetArea(tag.CStr());
        }
    }

    m_nLoadMovieRow = -1;
    if (gui)
    {
        gui->DeletePanel(kPanelLoadingScreen);
        gui->StartScreenFade(0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        gui->StartScreenFade(1, kFadeInFirstTime, kFadeInSecondTime, 0.0f, 0.0f, 0.0f);
    }

    if (area)
        area->RunOnCreateScript();

    m_sPendingAreaTag = "";
    m_sPendingWaypointTag = "";
    m_nPendingAreaIndex = -1;
    // The area left behind was freed among the blocks the new one keeps.
    ReleaseFreedHeapMemory();
}

void CCampaign::CreateBlueprintsOfType(uint32_t type)
{
    // Static slots come first in a pool, then the dynamic ones.
    const uint32_t slots = GetSlotCount(type);
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        CGameObject* object = GetSlotObject(type, slot);
        if (object && object->GetResRef().IsValid())
            object->CreateBlueprint();
    }
}

void CCampaign::ReleaseAreas()
{
    UnloadActiveArea();
}

void CCampaign::UnloadActiveArea()
{
    if (IsMiniGameRunning() || GetLoadedAreaCount() == 0)
        return;

    CGameObject* object = GetObjectById(m_nActiveAreaId);
    CArea* area = object ? object->AsArea() : nullptr;
    if (!area)
    {
        delete g_pScene;
        g_pScene = nullptr;
        return;
    }

    area->UnloadArea();
    RemoveAllObjects();
    ResetAllPools();
    CCrustEffect::ClearAll();
    delete g_pScene;
    g_pScene = nullptr;
    // Only the images this area added: a fallback image is given back under the name it was added by.
    for (CQorString& name : m_asAreaImageNames)
    {
        if (!name.IsEmpty() && g_pResMan)
            g_pResMan->ReleaseResourceImage(name);
        name = CQorString();
    }
    m_nActiveAreaId = kInvalidObjectId;
}
