#include "screens/panelsplash.h"

#include "base/2da.h"
#include "base/resref.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "platform/crt/crt.h"
#include "sound/qorsound.h"

namespace
{
// Before the application has timed a frame the slides run at this rate rather than ending at once.
constexpr int64_t kFallbackFramesPerSecond = 30;
// The music fades out over the last seconds of the last slide.
constexpr int64_t kMusicFadeSeconds = 4;

uint64_t FrameCounter()
{
    const IApplication* app = GameObjectServices::GetApplication();
    return app != nullptr ? app->GetFrameCounter() : 0;
}
} // namespace

CPanelSplash::CPanelSplash(CGuiManager* manager, const CQorString& tableName) : CGuiPanel(manager)
{
    if (g_pSound != nullptr)
        g_pSound->PauseAll(false);
    for (int32_t event : {5, 9})
        AddEventHandler(event, this, &CPanelSplash::OnSkip);
    LoadLayout("splash");
    m_pTable = std::make_unique<C2DA>(CResRef(tableName.CStr()), 0);
    if (!m_pTable->Load2DArray())
        m_pTable.reset();
    ShowSlide(0);
}

CPanelSplash::~CPanelSplash()
{
    m_pTable.reset();
    // The effects paused at creation play again: a second pause would leave them paused for good.
    if (g_pSound != nullptr)
    {
        g_pSound->ResumeAll();
        g_pSound->RequestMusic(g_pSound->GetAreaTrack(), 0, 0);
    }
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    if (panels != nullptr && panels->GetHolder(CGuiPanelManager::kHolderSplash) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderSplash);
}

int64_t CPanelSplash::FramesPerSecond()
{
    const IApplication* app = GameObjectServices::GetApplication();
    const float frameTime = app != nullptr ? app->GetFrameTime() : 0.0f;
    const int32_t fps = frameTime > 0.0f ? crt::FloatToInt(1.0f / frameTime) : 0;
    return fps > 0 ? fps : kFallbackFramesPerSecond;
}

void CPanelSplash::ShowSlide(int32_t n)
{
    const int32_t rows = m_pTable != nullptr ? m_pTable->GetRowCount() : 0;
    m_nSlide = n;
    if (n >= 0 && n < rows)
    {
        CQorString image;
        m_pTable->GetCellString(n, 0, image);
        m_sImage = image;
        SetBackgroundImage(image.CStr());
        int32_t seconds = 0;
        m_pTable->GetIntByIndex(n, 1, seconds);
        int32_t skippable = 0;
        m_pTable->GetIntByIndex(n, 2, skippable);
        m_bSkippable = skippable;
        const int64_t frames = FramesPerSecond() * int64_t(seconds > 0 ? seconds : 0);
        m_nSlideEnd = FrameCounter() + uint64_t(frames);
        return;
    }
    // Past the last slide (or none at all): the last picture stays and the game goes back to the menus once.
    if (rows > 0)
    {
        CQorString image;
        m_pTable->GetCellString(rows - 1, 0, image);
        m_sImage = image;
        SetBackgroundImage(image.CStr());
    }
    m_bSkippable = 0;
    if (m_bReturned == 0)
    {
        m_bReturned = 1;
        if (IApplication* app = GameObjectServices::GetApplication())
            app->ReturnToMenus();
    }
}

void CPanelSplash::Draw(float frameTime)
{
    CGuiPanel::Draw(frameTime);
    const int32_t rows = m_pTable != nullptr ? m_pTable->GetRowCount() : 0;
    if (m_nSlide >= rows)
        return;
    const uint64_t now = FrameCounter();
    if (now > m_nSlideEnd)
    {
        ShowSlide(m_nSlide + 1);
        return;
    }
    const uint64_t fadeFrames = uint64_t(kMusicFadeSeconds * FramesPerSecond());
    if (m_nSlide == rows - 1 && m_bMusicFaded == 0 && now + fadeFrames > m_nSlideEnd)
    {
        m_bMusicFaded = 1;
        if (g_pSound != nullptr)
            g_pSound->RequestMusic(0, 0, 1);
    }
}

void CPanelSplash::OnSkip(CGuiControl* /*control*/, intptr_t value)
{
    if (value > 0 && m_bSkippable != 0)
        ShowSlide(m_nSlide + 1);
}
