#include "gui/panelcurselobj.h"

#include "objects/gameobject.h"

void CPanelCurSelObj::SetObject(CGameObject* object)
{
    m_nObjectId = object != nullptr ? object->GetObjectId() : 0xFFFFFFFFu;
}
