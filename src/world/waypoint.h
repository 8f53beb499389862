// CWaypoint: the game object of a waypoint (object type 11): a named place and facing in an area, where
// the player arrives through an area transition and scripts send creatures.
//
// A waypoint can carry a note for the area map: its text ("MapNote"), whether it is enabled and shown,
// and its type, a row of the map-note table that names the note's icon.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"

class CWaypoint : public CGameObject
{
public:
    // The rules table of map-note types: column 1 is the icon of a type.
    static constexpr int32_t kMapNoteTable = 169;

    CWaypoint();
    ~CWaypoint() override;

    void Remove() override;
    void Init() override;
    CWaypoint* AsWaypoint() override { return this; }
    // The base fields, then the map note: "MapNote", "MapNoteEnabled", "MapNoteDisplay", "MapNoteType".
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "WAY " blueprint (read by the sound object's blueprint class). 1 when parsed.
    int CreateBlueprint() override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }

    // The note's text as the area map shows it: its own text, or the talk table's for a reference.
    void GetMapNoteText(CQorString& out) const;
    // The icon of the note's type; "ui_mapnote" when the table has no icon for it.
    CResRef GetMapNoteIcon() const;

    CQorLocString m_MapNote;
    int32_t m_bMapNoteEnabled = 0;
    int32_t m_bMapNoteDisplay = 0;
    int32_t m_nMapNoteType = 0;

private:
    CGameObject_Positional m_Positional;
};
