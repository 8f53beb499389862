/*
 * Shows one companion's portrait, health and status words in a panel that fades in and out.
 * ShowHenchman is told whom to show and starts the fades, while Update looks up the player's
 * active henchman by itself each time, so portrait and health come from separate sources. The
 * status words are held as text references, and a change to them rebuilds the lines as a whole.
 */
#include "screens/panelcurselhench.h"

#include "creatures/playercreature.h"
#include "gui/guislider.h"
#include "objects/gameobjectservices.h"

#include <algorithm>

namespace
{
// The index that tells the panel no companion is selected; the fades wait a second and take two.
constexpr int32_t kNoShownHenchman = 255;
constexpr float kHenchFadeDelay = 1.0f;
constexpr float kHenchFadeSeconds = 2.0f;
constexpr float kHenchFadeStep = 0.025f;
// The bar's fill does not pulse.
constexpr int32_t kHenchFillPulseBit = 0x20;
} // namespace

CPanelCurSelHench::CPanelCurSelHench(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_curselhench");
    LoadControl(&m_Portrait, "LabelCurSelHench", true);
    LoadControl(&m_Back, "LabelBack", true);
    LoadControl(&m_Health, "PBHealth", true);
    LoadControl(&m_Dead, "lDead", true);
    LoadControl(&m_StatusList, "lbStatus", true);
    // Clears this one bit and keeps the rest of the style: 0x23 would become 0x03.
    m_Health.GetProgressBorder().GetProps().m_nStyle &= ~kHenchFillPulseBit;
    EndLoadFromLayout();
    // The mark covers exactly the portrait, whose extent is known only once it has been loaded.
    m_Dead.SetExtent(m_Portrait.GetExtent());
    m_Portrait.GetText().SetText(CQorString());
    SetAlpha(0.0f);
    m_Dead.SetVisible(false);
}

CPanelCurSelHench::~CPanelCurSelHench()
{
    // The list holds plain pointers to labels that m_aLines owns, and m_aLines is destroyed before
    // the list.
    m_StatusList.ClearItems();
}

void CPanelCurSelHench::ShowHenchman(int32_t index, const CQorString& name, const CQorString& portrait)
{
    m_nShown = index;
    if (index == kNoShownHenchman)
    {
        // Starts from the present alpha, so a panel caught at 0.4 does not jump. Name and portrait
        // stay as they were during the fade.
        GetScheduler().AddAlphaFade(GetAlpha(), 0.0f, kHenchFadeStep, kHenchFadeSeconds, kHenchFadeDelay, 0);
        return;
    }
    m_sName = name;
    // Switching straight from one companion to another also starts again from transparent.
    SetAlpha(0.0f);
    // A companion without a name stays transparent.
    if (!name.IsEmpty())
        GetScheduler().AddAlphaFade(0.0f, 1.0f, kHenchFadeStep, kHenchFadeSeconds, kHenchFadeDelay, 1);
    if (GameObjectServices::GetPlayerCreature() == nullptr)
        SetActive(false);
    else
        m_Portrait.GetBorder().GetProps().SetFillImage(portrait.CStr());
}

void CPanelCurSelHench::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    // Preset to the "no object" id, so an id left unwritten counts as no henchman.
    uint32_t henchmanId = 0xFFFFFFFFu;
    pPlayer->GetActiveHenchmanId(&henchmanId);
    CGameObject* pObject = henchmanId != 0xFFFFFFFFu ? GameObjectServices::FindObject(henchmanId) : nullptr;
    CCreature* pHenchman = pObject != nullptr ? pObject->AsCreature() : nullptr;
    // Without a henchman the bar and the mark keep their last state.
    if (pHenchman == nullptr)
        return;
    m_Health.SetMaxValue(pHenchman->GetHealthBase());
    const int32_t health = pHenchman->GetHealth();
    m_Health.SetValue(health);
    m_Dead.SetVisible(health <= 0);
}

void CPanelCurSelHench::SetStatusList(const std::vector<int32_t>& strRefs)
{
    // The list must let go of the labels before the next line destroys them.
    m_StatusList.ClearItems();
    m_aLines.clear();
    m_aStatus = strRefs;
    const CGuiRect& area = m_StatusList.GetItemArea();
    const CGuiRect rect{0, 0, area.width, area.height};
    CGuiControl* proto = m_StatusList.GetProtoItem();
    CGuiLabel* protoLabel = proto != nullptr ? proto->AsLabel() : nullptr;
    std::vector<CGuiControl*> controls;
    for (int32_t strRef : strRefs)
    {
        auto line = std::make_unique<CGuiLabel>();
        if (protoLabel != nullptr)
            line->Initialize(rect, *protoLabel);
        else
            line->Initialize(rect, CGuiTextProps(), CGuiBorderProps());
        line->GetText().SetStrRef(strRef);
        line->SetExtent({rect.left, rect.top, rect.width, std::max(1, line->GetText().GetTextHeight(rect.width))});
        controls.push_back(line.get());
        m_aLines.push_back(std::move(line));
    }
    m_StatusList.AddControls(controls, false, false, true, false);
}

// Works on a copy and rebuilds only on a real change. With {10, 20}, adding 30 gives {10, 20, 30},
// and adding 20 changes nothing.
void CPanelCurSelHench::RefreshStatus(int32_t strRef, int32_t on)
{
    std::vector<int32_t> lines = m_aStatus;
    auto found = std::find(lines.begin(), lines.end(), strRef);
    if (on != 0)
    {
        if (found != lines.end())
            return;
        lines.push_back(strRef);
    }
    else
    {
        if (found == lines.end())
            return;
        lines.erase(found);
    }
    SetStatusList(lines);
}
