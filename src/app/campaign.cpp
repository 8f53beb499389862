#include "app/campaign.h"

#include "minigame/minigame.h"
#include "scene/camera.h"

CCampaign::CCampaign()
{
    Camera* camera = CreateCamera("camera");
    if (camera)
        camera->SetFarDistance(1000000.0f);
    m_pCamera = camera;
}

CCampaign::~CCampaign()
{
    EndMiniGame();
    delete m_pCamera;
}

int32_t CCampaign::GetAreaListIndex(const char* areaTag) const
{
    // The area list is empty until a game is started or loaded.
    return -1;
}

uint32_t CCampaign::GetAreaHintsUsed(const char* areaTag) const
{
    if (!areaTag || !areaTag[0])
        return 0xFFFF;
    return 0;
}

int CCampaign::StartNewCampaign()
{
    // No module to start from yet.
    return 0;
}

int CCampaign::Load(const CQorString& slotName)
{
    // 3: the slot's archive could not be opened.
    return 3;
}

int CCampaign::LoadPlayerOnly(const CQorString& slotName)
{
    return 3;
}

void CCampaign::SetActiveArea(int32_t areaIndex, const char* entryPoint, int32_t loadHintStrRef)
{
}

void CCampaign::ReleaseAreas()
{
}

int CCampaign::SaveGame(const CQorString& name, int32_t kind)
{
    // Nothing to save without a loaded game.
    return 0;
}

int CCampaign::DeleteSaveGame(const char16_t* slotName)
{
    return 0;
}

int32_t CCampaign::PlayPendingLoadMovie()
{
    const int32_t row = m_nLoadMovieRow;
    m_nLoadMovieRow = -1;
    return row;
}

void CCampaign::LaunchMiniGame(int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA,
                               int32_t mission, uint8_t flagB, const int32_t* carried, uint8_t relaunch)
{
    // No mission can be created yet: no minigame runs afterwards.
}

void CCampaign::EndMiniGame()
{
    if (!m_pMiniGame)
        return;
    m_pMiniGame->Finish();
    delete m_pMiniGame;
    m_pMiniGame = nullptr;
}

void CCampaign::MarkMiniGameRelaunching()
{
    if (m_pMiniGame)
        m_pMiniGame->m_bRelaunching = 1;
}

void CCampaign::Update()
{
}

void CCampaign::RefreshActiveAreaObjects()
{
}

void CCampaign::UpdateAreaAndRequests()
{
}
