// IWorldMapWorld: what the world map reads of the running game and the one thing it changes (travel).
//
// The map panel never walks the registry or the area itself: the game's implementation answers from the
// services hub (the rules' table 20, the active area and its fog of war, the player creature, the
// campaign's area states, the waypoints and plot givers the loaded area placed, the script machine), and
// a test installs one of its own.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class C2DA;

// One icon of the area view: a waypoint's map note or a plot giver, by its registry slot.
struct CWorldMapIconInfo
{
    int32_t m_nSlot = -1;
    bool m_bWaypoint = true;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    // The waypoint's map-note icon ("" when it has none); creatures ignore it.
    CQorString m_sImage;
};

struct CWorldMapPlayerInfo
{
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    // The facing's heading in degrees.
    float m_fHeading = 0.0f;
    bool m_bInCombat = false;
    // The tag of the area the player creature stands in.
    CQorString m_sAreaTag;
};

class IWorldMapWorld
{
public:
    virtual ~IWorldMapWorld() = default;
    // Table 20, "worldmapinfo", and table 169, the map-note types; null when the rules lack them.
    virtual const C2DA* GetTable() = 0;
    virtual const C2DA* GetMapNoteTable() = 0;
    virtual bool HasActiveArea() = 0;
    virtual CQorString GetActiveAreaTag() = 0;
    // The active area's fog grid: its cell columns and rows (0 without one) and its rows of bits, (columns + 31)
    // / 32 words a row, top row first, a set bit an explored cell; null without a grid.
    virtual const uint32_t* GetFogGrid(int32_t& columns, int32_t& rows) = 0;
    // Whether the active area's fog cell at a world point is explored; false without an active area.
    virtual bool IsPointExplored(float x, float y) = 0;
    // False without a player creature.
    virtual bool GetPlayer(CWorldMapPlayerInfo& out) = 0;
    // The campaign's state of an area (0 for an area it does not list).
    virtual uint16_t GetAreaState(const CQorString& tag) = 0;
    // The waypoints with a shown map note, then the plot givers, in slot order.
    virtual std::vector<CWorldMapIconInfo> CollectIcons() = 0;
    // The icon's object still shows on the map and its fog cell is explored (true when the object is gone).
    virtual bool IsIconExplored(const CWorldMapIconInfo& icon) = 0;
    // The waypoint's map-note text or the creature's full name.
    virtual CQorString GetIconText(const CWorldMapIconInfo& icon) = 0;
    // Stores the destination in the application and runs the travel script with the active area as caller.
    virtual void Travel(const CQorString& tag) = 0;
};

// The installed world (the game's own when none is installed).
IWorldMapWorld& GetWorldMapWorld();
// Installs a world (not owned); null restores the game's own.
void SetWorldMapWorld(IWorldMapWorld* world);
