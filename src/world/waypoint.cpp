/*
 * Resets, loads and saves a waypoint's map note on top of the fields CGameObject handles, and
 * turns the note's type into an icon. Save leaves out a note field that holds its default and Load
 * fills in that same default for a missing field, so the defaults of the two must be changed
 * together.
 */
#include "world/waypoint.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "objects/objectblueprints.h"

CWaypoint::CWaypoint()
{
    BindParts();
}

CWaypoint::~CWaypoint()
{
    // A virtual call in a destructor does not reach a derived class, so a subclass has to clean up
    // in its own destructor.
    CWaypoint::Remove();
}

void CWaypoint::Remove()
{
    CGameObject::Remove();
}

void CWaypoint::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_MapNote = CQorLocString();
    m_bMapNoteEnabled = 0;
    m_bMapNoteDisplay = 0;
    m_nMapNoteType = 0;
}

int CWaypoint::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // When the base fails, the note fields keep their former values.
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_MapNote = pGFF->ReadFieldLocString(pStruct, "MapNote", nullptr, CQorLocString());
    m_bMapNoteEnabled = pGFF->ReadFieldByte(pStruct, "MapNoteEnabled", nullptr, 0);
    m_bMapNoteDisplay = pGFF->ReadFieldByte(pStruct, "MapNoteDisplay", nullptr, 0);
    m_nMapNoteType = pGFF->ReadFieldInt(pStruct, "MapNoteType", nullptr, 0);
    return 1;
}

int CWaypoint::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    pGFF->WriteLocStringUnlessDefault(pStruct, m_MapNote, "MapNote", CQorLocString());
    if (m_bMapNoteEnabled != 0)
        pGFF->WriteFieldByte(pStruct, uint8_t(m_bMapNoteEnabled), "MapNoteEnabled");
    if (m_bMapNoteDisplay != 0)
        pGFF->WriteFieldByte(pStruct, uint8_t(m_bMapNoteDisplay), "MapNoteDisplay");
    if (m_nMapNoteType != 0)
        pGFF->WriteFieldInt(pStruct, m_nMapNoteType, "MapNoteType");
    return 1;
}

int CWaypoint::CreateBlueprint()
{
    // Dropped before the pointer is overwritten, which also lets the method be called again for a
    // new m_ResRef.
    CBlueprint::Drop(m_pStaticCResObject);
    CSoundObjectBlueprint* pBlueprint = CBlueprint::Acquire<CSoundObjectBlueprint>(m_ResRef, RESTYPE_WAY);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

void CWaypoint::GetMapNoteText(CQorString& out) const
{
    out = m_MapNote.GetText(0);
}

CResRef CWaypoint::GetMapNoteIcon() const
{
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kMapNoteTable) : nullptr;
    CQorString icon;
    // No rules object, no table and no cell for the type all end in the same default icon.
    if (table == nullptr || !table->GetCell(m_nMapNoteType, 1, icon))
        return CResRef("ui_mapnote");
    return CResRef(icon.CStr());
}
