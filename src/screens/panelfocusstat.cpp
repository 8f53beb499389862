/*
 * Lists the effects of the "focuseffects" table as rows of a button and a threshold number,
 * coloured by whether the player's focus maximum reaches them. The constructor loads the table,
 * builds the rows and then sets the bar, which uses the focus value stored while building. Update
 * later places the number on the bar, once the fill has no scheduled work pending. Pressing a row
 * opens a box with its description, and the back event deletes the panel.
 */
#include "screens/panelfocusstat.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <string>

namespace
{
// Columns of "focuseffects" the panel reads.
constexpr int32_t kThresholdColumn = 1;
constexpr int32_t kNameColumn = 4;
constexpr int32_t kDescriptionColumn = 5;

CQorString Decimal(int32_t value)
{
    return CQorString(std::to_string(value).c_str());
}
} // namespace

CPanelFocusStat::CPanelFocusStat(CGuiManager* manager)
    : CGuiPanel(manager), m_FocusEffects(CResRef("focuseffects"), 0)
{
    m_FocusEffects.Load2DArray();
    StartLoadFromLayout("focusstat");
    LoadControl(&m_lTitle, "lTitle", true);
    LoadControl(&m_pbFocus, "pbFocus", true);
    CGuiBorderProps& fill = m_pbFocus.GetProgressBorder().GetProps();
    fill.m_nStyle &= ~0x20;
    LoadControl(&m_lStatTitle, "lStatTitle", true);
    LoadControl(&m_lCurFocus, "lCurFocus", true);
    LoadControl(&m_lB, "lB", true);
    LoadControl(&m_lBText, "lBText", true);
    LoadControl(&m_la, "la", true);
    LoadControl(&m_latext, "latext", true);
    LoadControl(&m_ldpad, "ldpad", true);
    LoadControl(&m_ldpadtext, "ldpadtext", true);
    // Has to run before EndLoadFromLayout, because it loads controls of its own, and before
    // UpdateFocusBar, because it sets m_nFocus.
    BuildStatRows();
    AddEventHandler(6, this, &CPanelFocusStat::OnBack);
    EndLoadFromLayout();
    UpdateFocusBar();
    if (m_aStats.empty())
        QOR_ASSERT("CPanelFocusStat: no focus effect rows");
    else
        SetFocusControl(m_aStats.front().get(), 0);
}

CPanelFocusStat::~CPanelFocusStat()
{
    // The vectors own the row controls and are destroyed before the base class, so the panel must
    // drop its pointers to them here.
    for (const std::unique_ptr<CGuiButton>& button : m_aStats)
        ForgetControl(button.get());
    for (const std::unique_ptr<CGuiLabel>& label : m_aStatNums)
        ForgetControl(label.get());
}

void CPanelFocusStat::BuildStatRows()
{
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // The focus is read once, while the panel is built, and is 0 without a player.
    m_nFocus = player != nullptr ? crt::FloatToInt(player->GetFocusMaximum()) : 0;
    const int32_t rows = m_FocusEffects.GetRowCount();
    // A negative row count would turn into a huge size_t, hence the lower bound of 0.
    m_aStats.reserve(size_t(std::max(rows, 0)));
    m_aStatNums.reserve(size_t(std::max(rows, 0)));
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t name = 0;
        if (!m_FocusEffects.GetIntByIndex(row, kNameColumn, name) || name == 0)
            continue;
        int32_t description = 0;
        int32_t threshold = 0;
        m_FocusEffects.GetIntByIndex(row, kDescriptionColumn, description);
        m_FocusEffects.GetIntByIndex(row, kThresholdColumn, threshold);
        // Counts the rows kept so far, not the table rows, so control names stay consecutive. If
        // table row 1 has no name, row 2 loads "bStat1".
        const int32_t n = int32_t(m_aStats.size());

        auto button = std::make_unique<CGuiButton>();
        LoadControl(button.get(), (std::string("bStat") + std::to_string(n)).c_str(), true);
        button->GetText().SetStrRef(name);
        // OnStatAccept reads the description's string reference back from here.
        button->m_nUserValue = description;
        button->SetEventHandler(5, this, &CPanelFocusStat::OnStatAccept);

        auto number = std::make_unique<CGuiLabel>();
        LoadControl(number.get(), (std::string("LabelStatNum") + std::to_string(n)).c_str(), true);
        number->GetText().SetText(Decimal(threshold));
        // The first number's layout colour serves as the locked colour for all rows, so it must be
        // taken before SetColour below replaces it.
        if (n == 0)
            m_LockedColour = number->GetText().GetProps().m_Colour;

        // A threshold equal to the focus counts as reached: with a focus of 30, a threshold of 30
        // is reached and 31 is locked.
        const CGuiColour colour = m_nFocus < threshold ? m_LockedColour : kReachedColour;
        button->GetText().SetColour(colour);
        number->GetText().SetColour(colour);
        m_aStats.push_back(std::move(button));
        m_aStatNums.push_back(std::move(number));
    }
}

void CPanelFocusStat::UpdateFocusBar()
{
    int32_t maximum = 0;
    const int32_t rows = m_FocusEffects.GetRowCount();
    // The bar's full length is the threshold of the last table row, even if that row was skipped
    // for want of a name. An empty table leaves it 0.
    if (rows > 0)
        m_FocusEffects.GetIntByIndex(rows - 1, kThresholdColumn, maximum);
    m_pbFocus.SetMaxValue(maximum);
    m_pbFocus.SetValue(m_nFocus);
    m_lCurFocus.GetText().SetText(Decimal(m_nFocus));
    m_bRedraw = 1;
}

void CPanelFocusStat::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    CGuiBorder& fill = m_pbFocus.GetProgressBorder();
    // The flag stays set while the fill has work pending, so the test is repeated at the next
    // Update and the number is placed only once.
    if (m_bRedraw == 0 || fill.GetScheduler().GetPendingCount() != 0)
        return;
    // The number sits right-aligned at the end of the fill, never before its start.
    const CGuiRect fillRect = fill.GetExtent();
    CGuiRect r = m_lCurFocus.GetExtent();
    r.width = m_lCurFocus.GetText().GetTextWidth(1);
    // With a fill at 10 that is 100 wide, a number 30 wide starts at 80. With a fill only 20 wide
    // it would start at 0, so it is held at 10.
    r.left = std::max(fillRect.left + fillRect.width - r.width, fillRect.left);
    m_lCurFocus.SetExtent(r);
    m_bRedraw = 0;
}

void CPanelFocusStat::OnBack(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // Deleting the panel comes last, so the handler uses no member afterwards.
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelType);
}

void CPanelFocusStat::OnStatAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value) || control == nullptr)
        return;
    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    // Without a manager, a panel manager or a new box the press has no effect.
    if (box == nullptr)
        return;
    box->SetMessageStrRef(int32_t(control->m_nUserValue));
    box->SetSingleButton(1);
}
