// A creature's statuses: switching them on and off, with the side effects some of them carry (the healing
// text of status 5, the combat AI's re-planning, focus mode's panel, sound, screen tint and the models' focus
// look).
#include "creatures/creature.h"

#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "sound/qorsound.h"

namespace
{
// The healing text shown when status 5 comes on for a creature whose status texts are on.
constexpr int32_t kHealingFloatyRow = 18;
constexpr int32_t kHealingStrRef = 21010;

// Statuses whose coming and going the combat AI does not re-plan for: a hit reaction, blocking, 24 and
// turning.
bool MarksCombatAI(int status)
{
    return status != 6 && status != 17 && status != 24 && status != 44;
}
} // namespace

bool CCreature::HasStatusWithParam(int status, int parameter) const
{
    return status >= 0 && status < kStatusCount && m_Statuses.FindIndexWithValue2(int16_t(status), parameter) >= 0;
}

void CCreature::SetStatus(int status, int on, int parameter, float /*value*/)
{
    if (status < 0 || status >= kStatusCount)
        return;
    const int16_t id = int16_t(status);
    if (on != 0)
    {
        const bool present =
            parameter == -1 ? m_Statuses.Has(id) : m_Statuses.FindIndexWithValue2(id, parameter) >= 0;
        if (!present)
        {
            int32_t floaty = -1;
            if (status == kStatusHealing && m_bStatusFloaty != 0)
                floaty = AddManagedFloatyStrRef(GetObjectId(), kHealingFloatyRow, kHealingStrRef);
            m_Statuses.Add(id, floaty, parameter, 0);
            if (MarksCombatAI(status))
                m_bCombatAIChanged = 1;
        }
    }
    else
    {
        if (CStatusEntry* pEntry = m_Statuses.Find(id); pEntry != nullptr && pEntry->m_nValue != -1)
            RemoveManagedFloaty(uint32_t(pEntry->m_nValue), GetObjectId());
        if (parameter == -1)
            m_Statuses.Remove(id, 0, 1);
        else
            m_Statuses.RemoveAt(m_Statuses.FindIndexWithValue2(id, parameter), 0);
    }
    if (status == kStatusFocusMode)
        ApplyFocusStatus(on != 0);
}

void CCreature::ApplyFocusStatus(bool on)
{
    // Run on every switch, changed or not: switching focus on again opens the panel and the sound's focus
    // mode again.
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (on)
    {
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        if (pGui != nullptr && pCampaign != nullptr && pCampaign->GetChapter() <= 1)
            pGui->NewPanel(kPanelFocusBanner);
        if (g_pSound != nullptr)
            g_pSound->EnterFocus(1.0f, 1, 0);
    }
    else
    {
        if (pGui != nullptr)
            pGui->DeletePanel(kPanelFocusBanner);
        if (g_pSound != nullptr)
            g_pSound->ExitFocus(1, 0);
    }
    // The body, then the head, trails its motion ghosts while focus lasts.
    if (CAnimBase* pBase = GetAnimBase())
        for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
            if (Gob* pModel = pBase->GetModel(slot))
                pModel->SetFocusLook(on);
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->UpdateScreenTint();
}

void CCreature::EndStatus17()
{
    // Switching off takes the status's floating text down with it. The script event that tells a
    // fighting creature its block broke joins with the combat AI.
    SetStatus(17, 0, -1, 2.0f);
}
