#include "gui/panelchapnarration.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "render/guicursor.h"

#include <strings.h>

namespace
{
// The text alignment codes of a page: the choice set gives 10, else 9 (left and top).
constexpr int32_t kNarrationAlignRight = 10;
constexpr int32_t kNarrationAlignLeft = 9;
// The text list's own flags on top of the layout's: the scroll bar shown, and bit 15, which the list box
// keeps for its owner.
constexpr uint32_t kNarrationListFlags = 0x8010;

// A page's text for the player's gender (0 without a player), its tokens expanded.
CQorString NarrationPageText(int32_t strRef)
{
    CQorTlkResult result;
    CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (talk == nullptr)
        return result.m_sText;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    talk->SetGender(player != nullptr ? uint8_t(player->GetGender()) : 0);
    talk->Fetch(strRef, result, 1, 0);
    return result.m_sText;
}
} // namespace

CPanelChapNarration::CPanelChapNarration(CGuiManager* manager, const CResRef& layout) : CGuiPanel(manager)
{
    m_sLayout = layout.GetTerminated().m_sName;
    const char* load = strcasecmp(m_sLayout.CStr(), "chapnarrow") == 0 ? "kyv_chapnarrow" : m_sLayout.CStr();
    StartLoadFromLayout(load);
    LoadControl(&m_Done, "ButtonDone", true);
    LoadControl(&m_Title, "TitleLabel", true);
    LoadControl(&m_ListBoxText, "ListBoxText", true);
    LoadControl(&m_LabelText, "LabelText", true);
    m_ListBoxText.SetListFlag(kNarrationListFlags, true);
    for (int32_t event : {5, 41})
        m_Done.SetEventHandler(event, this, &CPanelChapNarration::OnDone);
    // The accept and back inputs turn the page as Done does, wherever the focus is.
    for (int32_t event : {5, 6, 37})
        AddEventHandler(event, this, &CPanelChapNarration::OnPanelDone);
    // Done's help in the help bar while it has the focus; sticks and page keys scroll the page's text.
    SetSharedHandlerTargets(&m_Done, &m_ListBoxText);
    CGuiPanel* self = this;
    m_Done.SetEventHandler(29, self, &CGuiPanel::OnFocusHelp);
    m_Done.SetEventHandler(30, self, &CGuiPanel::OnClearHelp);
    for (int32_t event : {25, 26})
        AddEventHandler(event, self, &CGuiPanel::OnScrollListUp);
    for (int32_t event : {13, 14})
        AddEventHandler(event, self, &CGuiPanel::OnScrollListDown);
    AddEventHandler(46, self, &CGuiPanel::OnPageListUp);
    AddEventHandler(47, self, &CGuiPanel::OnPageListDown);
    AddEventHandler(33, self, &CGuiPanel::OnShowCursor);
    EndLoadFromLayout();
    // The text label is the list box's one item, not a control of the panel of its own.
    m_LabelText.SetVisible(false);
    m_pPause = HoldPauseToken();
    ShowGuiCursor();
}

CPanelChapNarration::~CPanelChapNarration()
{
    m_pPause.reset();
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
    if (panels && panels->GetHolder(CGuiPanelManager::kHolderNarration) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderNarration);
}

void CPanelChapNarration::ShowPage(const CNarrationPage& page)
{
    m_Current = page;
    m_Title.GetText().SetStrRef(page.m_nTitleStrRef);
    if (page.m_bTitleColourUsed != 0)
        m_Title.GetText().SetColour(CGuiColour{page.m_vTitleColour.x, page.m_vTitleColour.y, page.m_vTitleColour.z});
    m_ListBoxText.ShowSingleLabel(
        m_LabelText,
        [&page](CGuiText& text) {
            text.SetText(NarrationPageText(page.m_nTextStrRef));
            text.SetAlignment(page.m_nAlignment != 0 ? kNarrationAlignRight : kNarrationAlignLeft);
            if (page.m_bTextColourUsed != 0)
                text.SetColour(CGuiColour{page.m_vTextColour.x, page.m_vTextColour.y, page.m_vTextColour.z});
        },
        "Chapter narration text has a bad prototype");
    if (page.m_bTextColourUsed != 0)
        m_Done.GetText().SetColour(CGuiColour{page.m_vTextColour.x, page.m_vTextColour.y, page.m_vTextColour.z});
    m_LabelText.SetVisible(true);
    m_Done.SetVisible(page.m_bDoneAllowed != 0);
    if (page.m_Background.IsValid())
        SetBackgroundImage(page.m_Background.GetTerminated().m_sName);
    SetFocusControl(&m_Done, 0);
    ShowGuiCursor();
}

void CPanelChapNarration::NextPage()
{
    if (m_Current.m_bDoneAllowed == 0)
        return;
    if (!m_aQueue.empty())
    {
        const CNarrationPage next = m_aQueue.front();
        m_aQueue.pop_front();
        ShowPage(next);
        return;
    }
    Close(false);
    CGuiManager* manager = GetManager();
    if (CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
        panels && panels->GetHolder(CGuiPanelManager::kHolderNarration) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderNarration);
}

void CPanelChapNarration::OnPanelDone(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    StopEvent();
    NextPage();
}

void CPanelChapNarration::OnDone(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1 || control != &m_Done)
        return;
    NextPage();
}
