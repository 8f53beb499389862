// Application services: the in-game menu's resources, the minigame-encounter prompt, the seen-cutscene list,
// the whole-file loader, the world-map destination, player control, the HUD and movies behind the loading
// screen.
#include "app/appservices.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "app/shellhelpers.h"
#include "app/startup.h"
#include "base/2da.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/resref.h"
#include "base/settingsserializer.h"
#include "combat/combat.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "platform/crt/crt.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "scene/camera.h"
#include "scene/verdaninterface.h"
#include "screens/panelareaminimap.h"
#include "sound/qormovieplayer.h"

#include <cstdio>
#include <cstring>

namespace
{
// HUD-hiding reason bit of the application.
// Button texts of the minigame-encounter prompt.
constexpr int32_t kStrRefEncounterAccept = 35200;
constexpr int32_t kStrRefEncounterDecline = 35201;

// Uses of the in-game menu's resources held by all holders, and the frame-buffer-effects switch the first
// use found.
int32_t s_nInGameMenuUses = 0;
int s_bSavedFrameBufferEffects = 0;

// Cuts the campaign camera's staged drawing short and closes the frame, so that a menu or a movie can take
// the screen mid-frame.
void StopFrameInProgress()
{
    if (g_pAppBase && g_pAppBase->m_pCampaign)
    {
        if (ICamera* camera = g_pAppBase->m_pCampaign->GetCamera())
            camera->FinishStage();
    }
    D3DRender::EndFrame();
    g_bInFrame = 0;
}
} // namespace

// ---- In-game menu resources -------------------------------------------------------------------------------

CInGameMenuResources::~CInGameMenuResources()
{
    Release();
}

int32_t CInGameMenuResources::GetUseCount()
{
    return s_nInGameMenuUses;
}

void CInGameMenuResources::Acquire(int32_t mode)
{
    // A second Acquire would otherwise lose the first use, and the effects would never come back.
    Release();

    if (s_nInGameMenuUses == 0)
    {
        s_bSavedFrameBufferEffects = g_bFrameBufferEffectsOn;
        g_bFrameBufferEffectsOn = 0;
        StopFrameInProgress();
        g_bRenderFrame = 0;
        D3DRender::SetFrameBufferFx(false);
    }
    ++s_nInGameMenuUses;

    m_pArchive = new CInGameMenuArchive;
    m_pArchive->m_nMode = mode;
    if (g_pResMan)
        g_pResMan->AddResourceImage(m_pArchive->m_sName, mode, 1);
}

void CInGameMenuResources::Release()
{
    if (!m_pArchive)
        return;
    --s_nInGameMenuUses;
    if (g_pResMan)
        g_pResMan->ReleaseResourceImage(m_pArchive->m_sName);
    delete m_pArchive;
    m_pArchive = nullptr;
    if (s_nInGameMenuUses == 0)
    {
        g_bFrameBufferEffectsOn = s_bSavedFrameBufferEffects;
        ReleaseCachedTextures();
        D3DRender::SetFrameBufferFx(true);
    }
}

void CInGameMenuResources::UnloadArchive()
{
    if (!m_pArchive || m_pArchive->m_nMode == 0)
        return;
    m_pArchive->m_nMode = 0;
    if (g_pResMan)
        g_pResMan->AddResourceImage(m_pArchive->m_sName, 0, 1);
}

// ---- Free services ----------------------------------------------------------------------------------------

int LoadFileToBuffer(const char* path, uint8_t** buffer, uint32_t* size)
{
    *buffer = nullptr;
    *size = 0;
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return LOADFILE_CANNOT_OPEN;

    if (std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return LOADFILE_READ_FAILED;
    }
    const long end = std::ftell(file);
    // A folder opens on this platform but has no readable size; a file above 4 GB does not fit the size.
    if (end <= 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul)
    {
        std::fclose(file);
        return LOADFILE_READ_FAILED;
    }
    const uint32_t length = static_cast<uint32_t>(end);
    uint8_t* data = new uint8_t[length];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(data, length, 1, file) != 1)
    {
        delete[] data;
        std::fclose(file);
        return LOADFILE_READ_FAILED;
    }
    std::fclose(file);
    *buffer = data;
    *size = length;
    return LOADFILE_OK;
}

bool IsMsavFolderName(const char* name)
{
    return name && crt::strnicmp(name, "Msav", 4) == 0;
}

// ---- CAppBase services ------------------------------------------------------------------------------------

void CAppBase::DoMGEncounter(const CQorString& area, const CQorString& tag, int row, uint32_t triggerId)
{
    int32_t message = -1;
    CQorString image;
    CQorString takeOff;
    {
        C2DA table(CResRef("mggroupdata"), 0);
        if (!table.Load2DArray())
        {
            QOR_WARNING("CAppBase::DoMGEncounter(): Could not open and load mggroupdata.2da");
        }
        else
        {
            // Each read only after the one before it succeeded; a failed read leaves its default.
            int32_t value = 0;
            bool read = table.GetInt(row, "Message", value);
            if (read)
                message = value;
            read = read && table.GetString(row, "Image", image);
            read = read && table.GetString(row, "TakeOff", takeOff);
            if (!read)
            {
                image = "";
                takeOff = "";
                QOR_WARNING("CAppBase::DoMGEncounter(): Could not read data from mggroupdata.2da");
            }
        }
    }

    if (m_pMoviePlayer)
        m_pMoviePlayer->Play(takeOff.CStr());

    if (!m_pGuiManager)
        return;
    if (CGuiPanel* backdrop = m_pGuiManager->NewPanel(kPanelStatic))
        backdrop->SetBackgroundImage(image.CStr());
    if (auto* box = m_pGuiManager->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        box->SetMessageStrRef(message);
        box->SetButtonStrRefs(kStrRefEncounterAccept, kStrRefEncounterDecline);
        box->SetMGTrigger(triggerId);
        box->SetMGEncounter(row, area.CStr(), tag.CStr());
    }
}

bool CAppBase::CheckAndMarkCutsceneSeen(const CQorString& movie)
{
    const int count = SettingsSerializer::ReadInt("Cutscene", "Count", 0, true);
    CQorString key;
    for (int i = 1; i <= count; ++i)
    {
        key.Format("Cutscene%i", i);
        const char* seen = SettingsSerializer::ReadString("Cutscene", key.CStr(), "", true);
        if (crt::stricmp(seen, movie.CStr()) == 0)
            return true;
    }
    SettingsSerializer::WriteInt("Cutscene", "Count", count + 1);
    key.Format("Cutscene%i", count + 1);
    SettingsSerializer::WriteString("Cutscene", key.CStr(), movie.CStr());
    return false;
}

void CAppBase::SetWorldMapDestination(const CQorString& name)
{
    // The buffer always keeps its terminator; a longer name is cut.
    CopyBounded(m_szWorldMapDestination, sizeof(m_szWorldMapDestination), name.CStr());
}

void CAppBase::StartPlayerControl(Gob* sceneObject)
{
    if (!m_pCampaign || !m_pCampaign->GetPlayerCreature())
        return;
    // The player's control object on the scene object (made when it has none, then enabled) joins this with
    // the creature subsystem.
    if (!m_pExplorationToken)
        m_pExplorationToken = new CInputStateRequest(CInputStateRequest::kExploration);
}

void CAppBase::EndPlayerCombatAreas()
{
    if (m_pCombat)
        m_pCombat->EndPlayerCombatAreas(0);
}

void CAppBase::HideHud()
{
    if (m_pGuiManager)
        m_pGuiManager->SetHudHidden(0, kHudHiddenByApp);
}

void CAppBase::ShowHud()
{
    if (!m_pGuiManager)
        return;
    if (CGuiPanel* miniMap = m_pGuiManager->GetPanel(kPanelMiniMap))
        miniMap->SetActive(true);
    else
        OpenMiniMap();
    if (!m_pGuiManager->GetCurSelObjPanel())
        m_pGuiManager->CreateCurSelObjPanel();
    if (!m_pGuiManager->GetPanel(kPanelHenchman))
        m_pGuiManager->NewPanel(kPanelHenchman);
    m_pGuiManager->SetHudHidden(1, kHudHiddenByApp);
}

CPanelAreaMiniMap* CAppBase::OpenMiniMap()
{
    if (!m_pGuiManager)
        return nullptr;
    if (auto* open = m_pGuiManager->GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap))
        return open;
    auto* miniMap = m_pGuiManager->NewPanelAs<CPanelAreaMiniMap>(kPanelMiniMap);
    if (miniMap)
        miniMap->SetMapMode(m_pOptions ? m_pOptions->m_nMiniMapMode : 0);
    return miniMap;
}

void CAppBase::PlayMovieWithLoadingScreen(const CQorString& movie, const CQorString& script)
{
    if (!m_pGuiManager)
        return;
    if (auto* loadingScreen = m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen))
    {
        loadingScreen->AddMovie(CResRef(movie));
        loadingScreen->AddCompletionScript(CResRef(script));
        return;
    }

    StopFrameInProgress();
    auto* loadingScreen = m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    if (!loadingScreen)
        return;
    loadingScreen->AddMovie(CResRef(movie));
    loadingScreen->AddCompletionScript(CResRef(script));
    RenderLoadingScreenFrame(0, 1);
    // Closing the loading screen plays the queued movie.
    m_pGuiManager->DeletePanel(kPanelLoadingScreen);
    g_bRenderFrame = 0;
}
