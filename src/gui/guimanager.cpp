#include "gui/guimanager.h"

#include "base/qordebug.h"
#include "gui/guipanel.h"
#include "gui/panelcurselobj.h"
#include "gui/panelfactory.h"

#include <algorithm>
#include <deque>

int32_t g_nPanelScenesActive = 0;
int32_t g_nGuiMouseX = 640 / 2;
int32_t g_nGuiMouseY = 480 / 2;

namespace
{
std::deque<CGuiObject*>& DeferredList()
{
    static std::deque<CGuiObject*> list;
    return list;
}
} // namespace

CGuiManager::CGuiManager() = default;

CGuiManager::~CGuiManager()
{
    DestroyPanels();
}

CGuiPanel* CGuiManager::NewPanel(int type, int openArgument)
{
    if (!IsPanelTableType(type))
        return nullptr;
    if (CGuiPanel* open = m_apPanels[type])
        return open;
    CGuiPanel* panel = CreatePanelOfType(type, openArgument);
    if (!panel)
        return nullptr;
    AddPanel(panel, 0, 1);
    return panel;
}

CGuiPanel* CGuiManager::GetPanel(int type) const
{
    return IsPanelTableType(type) ? m_apPanels[type] : nullptr;
}

void CGuiManager::DeletePanel(int type)
{
    if (type < kPanelTypeFirst || type > kPanelTypeLast)
    {
        QOR_ASSERT("CGuiManager::DeletePanel(): Invalid panel type");
        return;
    }
    if (!IsPanelTableType(type) || !m_apPanels[type])
        return;
    CGuiPanel* panel = m_apPanels[type];
    m_apPanels[type] = nullptr;
    m_aOpenOrder.erase(std::remove(m_aOpenOrder.begin(), m_aOpenOrder.end(), type), m_aOpenOrder.end());
    FreePanel(panel);
}

void CGuiManager::DestroyPanels()
{
    // Newest first, so a panel never outlives one it opened over.
    while (!m_aOpenOrder.empty())
        DeletePanel(m_aOpenOrder.back());
    if (m_pCurSelObjPanel)
    {
        CGuiPanel* panel = m_pCurSelObjPanel;
        m_pCurSelObjPanel = nullptr;
        FreePanel(panel);
    }
}

void CGuiManager::AddPanel(CGuiPanel* panel, int modal, int openSound)
{
    if (!panel)
        return;
    const int type = panel->GetType();
    if (IsPanelTableType(type))
    {
        if (m_apPanels[type] == panel)
            return;
        DeletePanel(type);
        m_apPanels[type] = panel;
        m_aOpenOrder.push_back(type);
    }
    panel->Open();
}

int CGuiManager::GetOpenPanelCount() const
{
    return static_cast<int>(m_aOpenOrder.size()) + (m_pCurSelObjPanel ? 1 : 0);
}

void CGuiManager::CreateCurSelObjPanel()
{
    if (m_pCurSelObjPanel)
        FreePanel(m_pCurSelObjPanel);
    m_pCurSelObjPanel = new CPanelCurSelObj();
    AddPanel(m_pCurSelObjPanel, 0, 1);
}

void CGuiManager::Draw(float frameTime)
{
    // A copy: a panel's update may open or close panels.
    const std::vector<int> order = m_aOpenOrder;
    for (int type : order)
    {
        CGuiPanel* panel = m_apPanels[type];
        if (!panel)
            continue;
        panel->Update(frameTime);
        if (panel->IsVisible())
            panel->Draw(frameTime);
    }
    if (m_pCurSelObjPanel && !m_pCurSelObjPanel->m_bHidden)
        m_pCurSelObjPanel->Draw(frameTime);
}

void CGuiManager::HandleInput(CInputControlTable* table, int port)
{
    // The panels take no input yet.
}

void CGuiManager::StartScreenFade(int fadeIn, float firstTime, float secondTime, uint32_t colour)
{
    // Without the fade panel a fade is over as soon as it starts.
    m_bScreenFadeRunning = false;
}

void CGuiManager::EndScreenFade()
{
    m_bScreenFadeRunning = false;
}

void CGuiManager::SetHudHidden(int hidden, uint32_t reasonBit)
{
    m_nHudHiddenMask = hidden ? (m_nHudHiddenMask | reasonBit) : (m_nHudHiddenMask & ~reasonBit);
}

void CGuiManager::ShowFloaties(int show, uint32_t reasonBit)
{
    m_nFloatiesHiddenMask = show ? (m_nFloatiesHiddenMask & ~reasonBit) : (m_nFloatiesHiddenMask | reasonBit);
}

void CGuiManager::FreePanel(CGuiPanel* panel)
{
    panel->Close();
    delete panel;
}

void DeferGuiObjectDeletion(CGuiObject* object)
{
    if (object)
        DeferredList().push_back(object);
}

void DeleteDeferredGuiObjects()
{
    auto& list = DeferredList();
    // Oldest first; a destructor may defer further objects, which this pass deletes too.
    while (!list.empty())
    {
        CGuiObject* object = list.front();
        list.pop_front();
        delete object;
    }
}

int GetDeferredGuiObjectCount()
{
    return static_cast<int>(DeferredList().size());
}
