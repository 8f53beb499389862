// The button prompt (panel 93) the current-target panel keeps above itself: "use" while the target can be
// used, "skip" while a cutscene-end script waits, none otherwise.
#include "gui/cutskipprompt.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"

namespace
{
constexpr int32_t kUsePromptStrRef = 113596;
constexpr int32_t kSkipPromptStrRef = 34145;
} // namespace

void CPanelCurSelObj::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    UpdateButtonPrompt();
}

void CPanelCurSelObj::UpdateButtonPrompt()
{
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    if (panels == nullptr)
        return;
    // A placeable is what the player uses.
    CGameObject* target = m_nObjectId != 0xFFFFFFFFu ? GameObjectServices::FindObject(m_nObjectId) : nullptr;
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    int32_t strRef = -1;
    if (target != nullptr && target->AsPlaceable() != nullptr)
        strRef = kUsePromptStrRef;
    else if (campaign != nullptr && campaign->HasCutsceneSkipScript())
        strRef = kSkipPromptStrRef;
    if (strRef < 0)
    {
        if (m_bPromptShown != 0 && panels->IsPanelOpen(kPanelCutSkip))
            panels->DeletePanel(kPanelCutSkip);
        m_bPromptShown = 0;
        return;
    }
    CGuiPanel* prompt = panels->GetPanel(kPanelCutSkip);
    if (prompt == nullptr)
        prompt = panels->NewPanel(kPanelCutSkip);
    if (prompt == nullptr)
        return;
    m_bPromptShown = 1;
    // A prompt still fading (the skip notice) keeps its look until the fade is over.
    if (prompt->GetScheduler().GetPendingCount() == 0)
    {
        prompt->m_fAutoCloseTime = 0.0f;
        if (auto* words = dynamic_cast<ICutSkipPrompt*>(prompt))
        {
            words->ClearButtonPicture();
            words->SetPromptStrRef(strRef);
        }
    }
    const CGuiRect& own = GetExtent();
    const CGuiRect size = prompt->GetExtent();
    prompt->SetExtent({own.left, own.top - size.height, size.width, size.height});
}
