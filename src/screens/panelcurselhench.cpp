#include "screens/panelcurselhench.h"

#include "creatures/playercreature.h"
#include "gui/guislider.h"
#include "objects/gameobjectservices.h"

#include <algorithm>

namespace
{
// The index that tells the panel no companion is selected, and how long it takes to fade.
constexpr int32_t kNoShownHenchman = 255;
constexpr float kFadeOutSeconds = 0.5f;
} // namespace

CPanelCurSelHench::CPanelCurSelHench(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_curselhench");
    LoadControl(&m_Portrait, "LabelCurSelHench", true);
    LoadControl(&m_Back, "LabelBack", true);
    LoadControl(&m_Health, "PBHealth", true);
    LoadControl(&m_Dead, "lDead", true);
    LoadControl(&m_StatusList, "lbStatus", true);
    EndLoadFromLayout();
    m_Dead.SetExtent(m_Portrait.GetExtent());
    m_Dead.SetVisible(false);
}

CPanelCurSelHench::~CPanelCurSelHench()
{
    m_StatusList.ClearItems();
}

void CPanelCurSelHench::ShowHenchman(int32_t index, const CQorString& name, const CQorString& portrait)
{
    m_nShown = index;
    if (index == kNoShownHenchman)
        return;
    m_sName = name;
    m_Portrait.GetBorder().GetProps().SetFillImage(portrait.CStr());
    SetAlpha(1.0f);
}

void CPanelCurSelHench::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    if (m_nShown == kNoShownHenchman && GetAlpha() > 0.0f)
        SetAlpha(std::max(0.0f, GetAlpha() - frameTime / kFadeOutSeconds));
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    uint32_t henchmanId = 0xFFFFFFFFu;
    pPlayer->GetActiveHenchmanId(&henchmanId);
    CGameObject* pObject = henchmanId != 0xFFFFFFFFu ? GameObjectServices::FindObject(henchmanId) : nullptr;
    CCreature* pHenchman = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pHenchman == nullptr)
        return;
    m_Health.SetMaxValue(pHenchman->GetHealthBase());
    const int32_t health = pHenchman->GetHealth();
    m_Health.SetValue(health);
    m_Dead.SetVisible(health <= 0);
}

void CPanelCurSelHench::SetStatusList(const std::vector<int32_t>& strRefs)
{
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
        controls.push_back(line.get());
        m_aLines.push_back(std::move(line));
    }
    m_StatusList.AddControls(controls, false, false, true, false);
}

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
