/*
 * Shows a ring of special-weapon icons with one bright in the first place and its name beside it,
 * and optionally the score labels. SetSpecials assigns a weapon to each slot, and CycleSpecial
 * then turns the icons through the places recorded from the layout. A slot keeps its weapon and
 * label for good; only the place where the label stands changes, so the current special is a slot
 * number and not a place. Icons and names come from the weapon table loaded at construction.
 */
#include "screens/panelmgspecials.h"

#include "base/qordebug.h"
#include "minigame/minigame.h"

#include <string>

namespace
{
// The icons not in the first place are dimmed to this alpha.
constexpr float kSpecialsDimAlpha = 0.3f;
constexpr float kSpecialsRampStep = 0.1f;
constexpr float kSpecialsMoveSeconds = 0.2f;
} // namespace

CPanelMGSpecials::CPanelMGSpecials(CGuiManager* manager) : CGuiPanel(manager), m_Weapons(CResRef("mgweapons"), 0)
{
    StartLoadFromLayout("kyv_mgspecials");
    for (int32_t i = 0; i < kSlots; ++i)
    {
        CGuiLabel& label = m_aLabelSpecial[size_t(i)];
        LoadControl(&label, ("LabelSpecial" + std::to_string(i)).c_str(), true);
        // Recorded now because the labels move later and their own extents no longer tell where
        // the places are.
        m_aSlotRects[size_t(i)] = label.GetExtent();
        m_aLabelPositions[size_t(i)] = i;
        // Only the first place is bright.
        if (i > 0)
            label.GetScheduler().AddAlphaFade(label.GetBorder().GetProps().m_fAlpha, kSpecialsDimAlpha, -kSpecialsRampStep,
                                              kSpecialsMoveSeconds, 0.0f, 1);
    }
    LoadControl(&m_LabelName, "LabelName", true);
    m_bScoreLabels = MissionStartedFromList();
    if (m_bScoreLabels)
    {
        LoadControl(&m_LabelHigh, "LabelHigh", true);
        LoadControl(&m_LabelHighS, "LabelHighS", true);
        LoadControl(&m_LabelScoreH, "LabelScoreH", true);
        LoadControl(&m_LabelScoreHS, "LabelScoreHS", true);
        LoadControl(&m_LabelScore, "LabelScore", true);
        LoadControl(&m_LabelScoreS, "LabelScoreS", true);
    }
    EndLoadFromLayout();
    if (!m_Weapons.Load2DArray())
        QOR_WARNING("CPanelMGSpecials: Couldn't open and load mgweapons.2da");
}

CPanelMGSpecials::~CPanelMGSpecials() = default;

CQorString CPanelMGSpecials::WeaponIcon(int32_t weapon) const
{
    CQorString icon;
    // The row is checked before the read; a number outside the table gives an empty image name.
    if (weapon < 0 || weapon >= m_Weapons.GetRowCount() || !m_Weapons.GetCell(weapon, kIconColumn, icon))
        return CQorString();
    return icon;
}

void CPanelMGSpecials::ShowName(int32_t weapon)
{
    int32_t strRef = -1;
    // Sets -1 again on failure, so a row outside the table or a failed read clears the name
    // instead of showing a wrong one.
    if (weapon < 0 || weapon >= m_Weapons.GetRowCount() || !m_Weapons.GetIntByIndex(weapon, kNameColumn, strRef))
        strRef = -1;
    if (strRef != -1)
        m_LabelName.GetText().SetStrRef(strRef);
    else
        m_LabelName.GetText().SetText(CQorString());
    // Measured after the text is set: a text 90 wide in a border of dimension 4 gives a label of
    // 98.
    CGuiRect rect = m_LabelName.GetExtent();
    rect.width = m_LabelName.GetText().GetTextWidth(1) + 2 * m_LabelName.GetBorder().GetProps().GetDimension();
    m_LabelName.SetExtent(rect);
}

void CPanelMGSpecials::SetSpecials(const int32_t rows[kSlots])
{
    m_nSpecialCount = 0;
    for (int32_t k = 0; k < kSlots; ++k)
    {
        CGuiLabel& label = m_aLabelSpecial[size_t(k)];
        // A null array empties all slots. Only -1 marks a slot as empty; other numbers are counted
        // as specials.
        const int32_t weapon = rows ? rows[k] : -1;
        m_aSlotWeapons[size_t(k)] = weapon;
        if (weapon == -1)
        {
            label.GetScheduler().AddAlphaFade(label.GetBorder().GetProps().m_fAlpha, 0.0f, kSpecialsRampStep, 0.0f, 0.0f, 1);
            continue;
        }
        label.GetBorder().GetProps().SetFillImage(WeaponIcon(weapon).CStr());
        ++m_nSpecialCount;
    }
    if (m_aSlotWeapons[0] != -1)
    {
        m_nCurrentSpecial = 0;
        ShowName(m_aSlotWeapons[0]);
    }
    if (m_nSpecialCount == 0)
        m_LabelName.SetVisible(false);
}

void CPanelMGSpecials::CycleSpecial(int32_t step)
{
    // With fewer than two specials there is nothing to turn to, and the search below could settle
    // on an empty slot.
    if (m_nSpecialCount < 2)
        return;
    auto wrap = [](int32_t slot) { return ((slot % kSlots) + kSlots) % kSlots; };
    // The slot number runs against the step, as the icons move forward: with three slots, step 1
    // from slot 0 wants slot 2. If that is empty, slot 1 is taken. The double remainder in wrap
    // keeps -1 from becoming a negative index.
    int32_t wanted = wrap(m_nCurrentSpecial - step);
    // With two specials one of the two neighbours is filled.
    if (m_aSlotWeapons[size_t(wanted)] == -1)
        wanted = wrap(m_nCurrentSpecial + step);
    m_nCurrentSpecial = wanted;
    // The icons turn so that the chosen one reaches the first place: by the step itself when the wanted
    // slot was filled, the other way round when its neighbour had to be taken instead (turning by the step
    // then would bring the empty slot to the bright place).
    const int32_t turn = -m_aLabelPositions[size_t(wanted)];
    // Every label turns by the same amount, so the places stay distinct and just one label reaches
    // place 0. With three slots in their starting places and slot 2 wanted, the turn is -2: labels
    // 0, 1 and 2 go to places 1, 2 and 0.
    for (int32_t k = 0; k < kSlots; ++k)
    {
        CGuiLabel& label = m_aLabelSpecial[size_t(k)];
        int32_t& position = m_aLabelPositions[size_t(k)];
        position = wrap(position + turn);
        // Starts from the label's present extent, so a turn begun during an earlier move carries
        // on from where the icon is.
        label.GetScheduler().AddExtentMove(label.GetExtent(), m_aSlotRects[size_t(position)], kSpecialsMoveSeconds,
                                           0.0f, 0);
        if (position == 0)
        {
            label.GetScheduler().AddAlphaFade(label.GetBorder().GetProps().m_fAlpha, 1.0f, kSpecialsRampStep,
                                              kSpecialsMoveSeconds, 0.0f, 1);
            ShowName(m_aSlotWeapons[size_t(k)]);
        }
        else
        {
            label.GetScheduler().AddAlphaFade(label.GetBorder().GetProps().m_fAlpha, kSpecialsDimAlpha, -kSpecialsRampStep,
                                              kSpecialsMoveSeconds, 0.0f, 1);
        }
    }
}

void CPanelMGSpecials::SetScore(int32_t score)
{
    CQorString text;
    text.Format("%d", int(score));
    m_LabelScore.GetText().SetText(text);
    m_LabelScoreS.GetText().SetText(text);
    // The high score labels follow a score that beats the stored one, but m_nHighScore stays as
    // SetHighScore left it. With 500 stored, a score of 450 leaves them alone and 520 shows in
    // them too.
    if (score > m_nHighScore)
    {
        m_LabelScoreH.GetText().SetText(text);
        m_LabelScoreHS.GetText().SetText(text);
    }
}

void CPanelMGSpecials::SetHighScore(int32_t score)
{
    m_nHighScore = score;
    CQorString text;
    text.Format("%d", int(score));
    m_LabelScoreH.GetText().SetText(text);
    m_LabelScoreHS.GetText().SetText(text);
}

bool CPanelMGSpecials::MissionStartedFromList()
{
    const CMiniGame* game = CMiniGame::GetCurrent();
    // Without a current minigame the answer is false, and the constructor then leaves the score
    // labels unloaded.
    return game != nullptr && game->IsFromList();
}
