// CAppBase: construction, initialisation and the start-up services (the save-folder scan, the loading
// screen of a request posted at start, the global archives, the resource-group preload).
#include "app/appbase.h"
#include "app/appfrontendhost.h"
#include "app/appminigamehost.h"

#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gamehostcallbacks.h"
#include "app/gameoptions.h"
#include "app/gamepanels.h"
#include "app/inputstaterequest.h"
#include "app/hudhost.h"
#include "app/moviehost.h"
#include "app/objectmaker.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "app/startup.h"
#include "base/2damanager.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorinifile.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/crusteffect.h"
#include "combat/dyingtypes.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/animationsystem.h"
#include "frontend/panelloadingscreen.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "app/guihost.h"
#include "objects/aimaster.h"
#include "objects/gemtable.h"
#include "objects/objectfactory.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"
#include "render/engineservices.h"
#include "scene/verdaninterface.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"
#include "story/vostlktable.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The language whose folders the localized aliases name.
constexpr const char* kLanguage = "English";

// The executable's folder with its trailing separator ("" when it cannot be had).
CQorString ExecutableFolder()
{
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (length == 0 || length >= sizeof(path))
        return CQorString();
    char* slash = std::strrchr(path, '/');
    char* backslash = std::strrchr(path, '\\');
    char* separator = slash > backslash ? slash : backslash;
    if (!separator)
        return CQorString();
    separator[1] = '\0';
    return CQorString(path);
}

// The stateless sink that debug report lines go through; it has no state, so one object serves all.
struct CDebugReporter
{
};
CDebugReporter g_DebugReporter;

// What the engine and the movie player ask of the application.
IEngineMoviePlayer* LoadingScreenMovie()
{
    return LoadingScreenEngineMovie();
}

void ReapplyInputStateRequest()
{
    // A token created and destroyed at once makes the top of the stack decide the input state again.
    delete new CInputStateRequest(CInputStateRequest::kNoInput);
}

} // namespace

CAppBase::CAppBase() : m_sBuildName("Automated Build"), m_sBuildDate("2005-3-14__1915")
{
    // The game reads its rules from 2DA resources only; set before the rules object's table manager is
    // made, so no master row can send a table to a workbook in the override folder.
    g_bNoExcel = 1;
    m_Services.Attach(*this);
    InstallGameObjectClasses(&MakeGameObjectOfType);
}

void CAppBase::Initialize()
{
    BuildCrcTable();

    // A missing file leaves the ini object empty; the talk table is built with it all the same.
    const CQorString exeFolder = ExecutableFolder();
    CQorString debugIniPath;
    debugIniPath.Format("%sdebug.ini", exeFolder.CStr());
    CQorIniFile debugIni;
    debugIni.LoadFile(debugIniPath.CStr());

    m_pTalkTable = new CVosTlkTable(&debugIni);

    g_pQorBase = new CQorBase(m_pTalkTable);
    g_pQorBase->SetupAliases();

    CQorAliasList* aliases = g_pQorBase->GetAliasList();
    CQorString folder;
    folder.Format("%s%s", exeFolder.CStr(), kLanguage);
    aliases->AddAlias("LOCALIZEDROOT", folder);
    folder.Format("%s%s\\Fonts", exeFolder.CStr(), kLanguage);
    aliases->AddAlias("LOCALIZEDFONTS", folder);
    folder.Format("%s%s\\Movies", exeFolder.CStr(), kLanguage);
    aliases->AddAlias("LOCALIZEDMOVIES", folder);
    folder.Format("%s%s\\Override", exeFolder.CStr(), kLanguage);
    aliases->AddAlias("LOCALIZEDOVERRIDE", folder);

    g_pResMan = new CQorResMan;
    CVerdanInterface::InstallHostCallbacks(MakeGameHostCallbacks());
    EngineHostHooks engineHooks;
    engineHooks.loadingScreenMovie = LoadingScreenMovie;
    engineHooks.reapplyInputState = ReapplyInputStateRequest;
    InstallEngineHostHooks(engineHooks);
    InstallGameMovieHooks();
    InstallGameHudHooks();

    // Source order decides which copy of a resource is found: the folder added last is searched first.
    g_pResMan->AddDirectory("OVERRIDE:");
    g_pResMan->AddDirectory("LOCALIZEDOVERRIDE:");
    g_pResMan->AddEncapsulatedFile("HD0:Data\\loadscreens", RESMAN_CAPSULE_AFTER_IMAGES);
    g_pResMan->AddResourceImage("HD0:Data\\globalunload-a", 0, 1);
    g_pResMan->AddResourceImage("HD0:Data\\miniglobal-a", 0, 1);
    if (g_pResMan->GetResourceImageState("HD0:Data\\miniglobal-a") != RESMAN_IMAGE_READY)
        RegisterGlobalArchives();

    if (!m_pTalkTable->Load("LOCALIZEDROOT:dialog"))
        m_pTalkTable->Load("HD0:dialog");

    CreateFloatyLists();
    m_pDebugReporter = &g_DebugReporter;
    CreateRunServices();
    CreateGameServices();
    LoadCrustEffectColumns();
}

void CAppBase::CreateRunServices()
{
    RegisterGamePanels();
    m_Services.m_GuiManager.Create();
    InstallGuiHost();
    InstallFrontEndHost();
    InstallMiniGameHost();
    m_Services.m_Options.Create();
    m_Services.m_AnimationSystem.Create();
}

void CAppBase::CreateGameServices()
{
    m_Services.m_Rules.Create()->Initialize();
    // The animation tables are game data: read once the rules have their tables.
    if (m_pAnimationSystem)
        m_pAnimationSystem->Initialize();

    m_Services.m_Commands.Create();
    m_Services.m_VirtualMachine.Create()->AttachCommands(m_pCommands);

    m_Services.m_AIMaster.Create();
    m_Services.m_FocusTimer.Create();
    m_Services.m_GameTimer.Create();
    m_Services.m_RealTimer.Create();
    m_Services.m_Campaign.Create();
    m_Services.m_Combat.Create()->Initialize();
    // A fighter's combat AI may take focus mode for itself.
    CCombatAI::s_ActivateFocusMode = [](uint32_t creatureId) {
        if (g_pAppBase != nullptr)
            g_pAppBase->ActivateFocusMode(creatureId);
    };
    m_Services.m_Attract.Create("attract");
    m_Services.m_Rumble.Create()->SetMotorHook([](int motor, float strength, uint32_t durationMs, int port) {
        return g_pAppBase ? g_pAppBase->m_Input.Rumble(motor, strength, durationMs, port) : 0;
    });
    m_Services.m_MoviePlayer.Create();
    m_Services.m_GemTable.Create();

    LoadDyingTypeTable(m_DyingTypes);
}

int CAppBase::PreloadResourceGroup(const char* /*name*/, int32_t* /*count*/)
{
    // Kept on purpose: nothing is preloaded; resources load on their first demand.
    return 0;
}

void CAppBase::CheckSaveFolders()
{
    const int32_t wanted = SettingsSerializer::ReadInt("Debug", "AutoLoad", 0);
    m_bManualSavesExist = 0;
    // A save the last run did not finish is tidied before anything looks for a slot: a slot it had moved
    // aside goes back to its name, so a load finds it even before the first listing.
    RecoverInterruptedSaves();

    CQorString folder;
    if (!g_pQorBase || !g_pQorBase->GetAliasList()->ResolveFileName("SAVE:", kResTypeInvalid, folder))
        return;
    CQorString pattern = folder + "*";

    int32_t lastNumber = 0;
    CQorString slotName;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.CStr(), &entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const CQorString name(entry.cFileName);
            // The name becomes part of a path below "SAVE:": names that would leave it are not slots.
            if (!IsSafeSaveSlotName(name))
                continue;
            if (crt::strnicmp(name.CStr(), "Msav", 4) == 0)
            {
                m_bManualSavesExist = 1;
                if (lastNumber == wanted)
                    break;
            }
            else if (lastNumber == wanted)
            {
                continue;
            }
            // The slot number starts at the sixth character ("Msav 12 ..."); a shorter name has none.
            if (name.GetLength() < 6)
                continue;
            lastNumber = std::atoi(name.CStr() + 5);
            if (lastNumber == wanted)
            {
                slotName = name;
                if (m_bManualSavesExist)
                    break;
            }
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }

    if (wanted <= 0 || lastNumber != wanted || slotName.IsEmpty())
        return;
    if (ExtractSaveGameArchive(slotName, 1) != SAVEARCHIVE_OK)
        return;
    auto* request = new CAppRequestLoad;
    request->SetLoadPath(slotName);
    request->m_nLoadScreenRow = 1;
    request->m_nLoadMovieRow = -1;
    request->m_nLoadHintStrRef = -1;
    request->m_nInputPort = 0;
    request->m_MiniGameResult.m_nStats[0] = -1;
    request->m_bRestart = 0;
    SetPendingRequest(request);
}

void CAppBase::PrepareLoadingScreenForRequest()
{
    if (!m_pPendingRequest || !m_pGuiManager)
        return;
    int range = 0;
    int position = 0;
    switch (m_pPendingRequest->m_nKind)
    {
    case CAppRequest::kReturn:
        range = 2;
        position = 1;
        break;
    case CAppRequest::kNewGame:
    case CAppRequest::kLoad:
        range = 30;
        position = 2;
        break;
    case CAppRequest::kMiniGame:
        range = 9;
        position = 1;
        break;
    default:
        return;
    }
    auto* loadingScreen = m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    if (!loadingScreen)
        return;
    loadingScreen->SetProgressRange(range);
    loadingScreen->SetProgress(position);
    loadingScreen->SetBackgroundByRow(m_pPendingRequest->m_nLoadScreenRow);
    loadingScreen->SetLoadHint(m_pPendingRequest->m_nLoadHintStrRef, 0);
    RenderLoadingScreenFrame(0, 1);
}

void CAppBase::RegisterGlobalArchives()
{
    g_pResMan->AddKeyFile("HD0:CHITIN");
    g_pResMan->AddResourceImage("HD0:Data\\global-a", 0, 1);
}
