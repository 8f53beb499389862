#include "gui/panelfactory.h"

#include "base/qordebug.h"
#include "gui/guipanel.h"
#include "gui/panelconfirmation.h"
#include "gui/panelfloatingtext.h"
#include "gui/panelstatic.h"

bool CPanelFactory::RegisterMaker(int type, PanelMaker maker)
{
    if (!IsPanelTableType(type) || !maker)
    {
        QOR_ASSERT("CPanelFactory::RegisterMaker(): Invalid panel type or maker");
        return false;
    }
    if (m_apMakers[type])
    {
        QOR_ASSERT("CPanelFactory::RegisterMaker(): Panel type registered twice");
        return false;
    }
    m_apMakers[type] = maker;
    return true;
}

bool CPanelFactory::HasMaker(int type) const
{
    return IsPanelTableType(type) && m_apMakers[type];
}

CGuiPanel* CPanelFactory::CreatePanel(int type, int openArgument) const
{
    if (!IsPanelTableType(type))
        return nullptr;
    if (PanelMaker maker = m_apMakers[type])
        return maker(openArgument);
    // A type whose screen has no class of its own yet opens as a plain panel.
    return new CGuiPanel(type, openArgument);
}

CPanelFactory& GetPanelFactory()
{
    static CPanelFactory factory;
    return factory;
}

CGuiPanel* CreatePanelOfType(int type, int openArgument)
{
    return GetPanelFactory().CreatePanel(type, openArgument);
}

void RegisterGuiPanels(CPanelFactory& factory)
{
    factory.RegisterMaker(kPanelConfirmation, MakePanel<CPanelConfirmation>);
    factory.RegisterMaker(kPanelFloatingText, MakePanel<CPanelFloatingText>);
    factory.RegisterMaker(kPanelStatic, MakePanel<CPanelStatic>);
}
