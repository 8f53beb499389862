/*
 * Answers the world map's questions from the running game, looking up the storage, area, player
 * and rules on each call and holding no object pointer between calls. Icons are known by slot
 * number: CollectIcons scans the placed waypoints and creatures and copies out their positions,
 * and IsIconExplored and GetIconText later find the object again from its slot. Travel hands the
 * chosen destination to the application and then starts the travel script. The accessor pair at
 * the end chooses between this implementation and an installed one.
 */
#include "screens/worldmapworld.h"

#include "base/2da.h"
#include "base/vectormath.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "world/waypoint.h"

namespace
{
constexpr int32_t kWorldMapWorldTable = 20;
constexpr const char* kWorldMapTravelScript = "q96_map_travel";

// Slots count separately in each list, so slot 3 names one object among the waypoints and another
// among the creatures; pass the flag stored with the icon. An unset slot (-1) or one at or past
// the static count gives null.
CGameObject* WorldMapStaticObject(bool waypoint, int32_t slot)
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    const uint32_t type = waypoint ? kObjectTypeWaypoint : kObjectTypeCreature;
    const CObjectStorageList* list = storage ? storage->GetList(type) : nullptr;
    if (!list || slot < 0 || uint32_t(slot) >= list->GetStaticCount())
        return nullptr;
    return list->GetLiveObjectAt(uint32_t(slot));
}

// Accepts null and other object types as false, so CollectIcons can pass a slot's result unchecked
// and use the object once this returns true.
bool WorldMapShowsNote(CGameObject* object)
{
    CWaypoint* waypoint = object ? object->AsWaypoint() : nullptr;
    return waypoint && waypoint->m_bMapNoteEnabled && waypoint->m_bMapNoteDisplay;
}

bool WorldMapPlotGiver(CGameObject* object)
{
    CCreature* creature = object ? object->AsCreature() : nullptr;
    return creature && creature->m_bPlotGiver && creature->IsActive() &&
           !creature->HasStatus(CCreature::kStatusDying) && !creature->HasStatus(CCreature::kStatusDead);
}

class CGameWorldMapWorld : public IWorldMapWorld
{
public:
    const C2DA* GetTable() override { return g_pRules ? g_pRules->GetTable(kWorldMapWorldTable) : nullptr; }
    const C2DA* GetMapNoteTable() override
    {
        return g_pRules ? g_pRules->GetTable(CWaypoint::kMapNoteTable) : nullptr;
    }
    bool HasActiveArea() override { return GameObjectServices::GetActiveArea() != nullptr; }
    CQorString GetActiveAreaTag() override
    {
        CArea* area = GameObjectServices::GetActiveArea();
        return area ? area->GetTag() : CQorString();
    }
    const uint32_t* GetFogGrid(int32_t& columns, int32_t& rows) override
    {
        CArea* area = GameObjectServices::GetActiveArea();
        const bool fog = area && area->HasFogOfWar();
        // One fog test decides all three results, so a null grid comes with 0 columns and 0 rows.
        // The words are not copied here: the pointer must not be kept beyond the area.
        columns = fog ? area->GetFogOfWarWidth() : 0;
        rows = fog ? area->GetFogOfWarHeight() : 0;
        return fog ? area->GetFogOfWarWords().data() : nullptr;
    }
    bool IsPointExplored(float x, float y) override
    {
        CArea* area = GameObjectServices::GetActiveArea();
        return area && area->GetFOWCellAtPoint(Vector(x, y, 0.0f)) != 0;
    }
    bool GetPlayer(CWorldMapPlayerInfo& out) override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        CGameObject_Positional* positional = player ? player->GetPositional() : nullptr;
        if (!positional)
            return false;
        out.m_fX = positional->GetPosition().x;
        out.m_fY = positional->GetPosition().y;
        out.m_fHeading = Vector::GetHeading(positional->GetOrientation());
        out.m_bInCombat = player->m_bInCombat != 0;
        // The player's own area, which is asked separately from the active area; the tag is empty
        // when the player is in none.
        CArea* area = player->GetArea();
        out.m_sAreaTag = area ? area->GetTag() : CQorString();
        return true;
    }
    uint16_t GetAreaState(const CQorString& tag) override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign ? campaign->GetAreaState(tag.CStr()) : 0;
    }
    std::vector<CWorldMapIconInfo> CollectIcons() override
    {
        std::vector<CWorldMapIconInfo> icons;
        CObjectStorage* storage = GameObjectServices::GetObjectStorage();
        if (!storage)
            return icons;
        for (bool waypoint : {true, false})
        {
            const CObjectStorageList* list =
                storage->GetList(waypoint ? kObjectTypeWaypoint : kObjectTypeCreature);
            const uint32_t count = list ? list->GetStaticCount() : 0;
            for (uint32_t slot = 0; slot < count; ++slot)
            {
                CGameObject* object = list->GetLiveObjectAt(slot);
                if (!(waypoint ? WorldMapShowsNote(object) : WorldMapPlotGiver(object)))
                    continue;
                CGameObject_Positional* positional = object->GetPositional();
                if (!positional)
                    continue;
                CWorldMapIconInfo icon;
                // The slot is stored instead of a pointer because the object may be gone by the
                // time the map asks about the icon.
                icon.m_nSlot = int32_t(slot);
                icon.m_bWaypoint = waypoint;
                icon.m_fX = positional->GetPosition().x;
                icon.m_fY = positional->GetPosition().y;
                if (waypoint)
                    icon.m_sImage = object->AsWaypoint()->GetMapNoteIcon().CStr();
                icons.push_back(icon);
            }
        }
        return icons;
    }
    bool IsIconExplored(const CWorldMapIconInfo& icon) override
    {
        CGameObject* object = WorldMapStaticObject(icon.m_bWaypoint, icon.m_nSlot);
        if (!object)
            return true;
        // An icon whose object has stopped showing since it was collected (a waypoint with either
        // note flag off, an inactive creature) returns true without a look at the fog.
        if (icon.m_bWaypoint ? !WorldMapShowsNote(object) : !object->IsActive())
            return true;
        // Tests the position copied at collection: a creature that walked from x 10 to x 40 since
        // then is still tested at x 10.
        return IsPointExplored(icon.m_fX, icon.m_fY);
    }
    CQorString GetIconText(const CWorldMapIconInfo& icon) override
    {
        CGameObject* object = WorldMapStaticObject(icon.m_bWaypoint, icon.m_nSlot);
        CQorString text;
        if (object && icon.m_bWaypoint && object->AsWaypoint())
            object->AsWaypoint()->GetMapNoteText(text);
        else if (object && !icon.m_bWaypoint)
            text = object->GetFullName();
        return text;
    }
    void Travel(const CQorString& tag) override
    {
        // The destination is stored before the script starts, so it is already in place when the
        // script runs.
        if (IApplication* app = GameObjectServices::GetApplication())
            app->SetWorldMapDestination(tag);
        CArea* area = GameObjectServices::GetActiveArea();
        if (CVirtualMachine* vm = GameObjectServices::GetVirtualMachine())
            vm->RunScript(kWorldMapTravelScript, area ? area->GetObjectId() : 0xFFFFFFFFu, 1);
    }
};

CGameWorldMapWorld g_GameWorldMapWorld;
IWorldMapWorld* g_pWorldMapWorld = nullptr;
} // namespace

IWorldMapWorld& GetWorldMapWorld()
{
    return g_pWorldMapWorld ? *g_pWorldMapWorld : static_cast<IWorldMapWorld&>(g_GameWorldMapWorld);
}

// Only the pointer is kept, so the world must outlive its installation; references obtained
// earlier from GetWorldMapWorld still name the previous world.
void SetWorldMapWorld(IWorldMapWorld* world)
{
    g_pWorldMapWorld = world;
}
