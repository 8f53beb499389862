/*
 * Gives floating panels a draw that depends on the in-game tabs, a move that can keep the present
 * size, and a destructor that clears the owner's pointer. A registered slot must stay valid until
 * the panel is destroyed or another slot is set.
 */
#include "gui/panelfloatybase.h"

#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

CPanelFloatyBase::CPanelFloatyBase(CGuiManager* manager) : CGuiPanel(manager)
{
    SetFlag(kEarly, true);
}

CPanelFloatyBase::~CPanelFloatyBase()
{
    // Cleared only while it still names this panel, so an owner that has already stored another
    // panel there keeps it.
    if (m_ppOwnerSlot != nullptr && *m_ppOwnerSlot == this)
        *m_ppOwnerSlot = nullptr;
}

void CPanelFloatyBase::Draw(float frameTime)
{
    if (m_bDrawOverTabs == 0)
    {
        CGuiManager* manager = GetManager();
        CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
        if (panels != nullptr && panels->IsPanelOpen(kPanelInGameTabs))
            return;
    }
    CGuiPanel::Draw(frameTime);
}

void CPanelFloatyBase::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const CGuiRect& now = GetExtent();
    SetExtent({x, y, width < 0 ? now.width : width, height < 0 ? now.height : height});
}
