// The active area and its world objects: placeables, trigger rewards, items, loot and the area's settings.
#include "script/commands.h"

#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "objects/lootdrops.h"
#include "script/scriptlocation.h"
#include "combat/crusteffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/waypoint.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

namespace
{

enum : int32_t
{
    CMD_CREATE_GROUND_PILE = 149,
    CMD_SET_PLACEABLE_GRID_PATCH = 288,
    CMD_SET_MAP_NOTE_DISPLAY = 386,
    CMD_REVEAL_AREA_MAP = 403,
    CMD_SET_AREA_VECTOR = 750,
    CMD_SET_OBJECT_ACTIVE = 756,
    CMD_SET_TRANSPARENT = 929,
    CMD_PRELOAD_AREA_ROOM = 1043,
    CMD_REFRESH_CREATURE_APPEARANCES = 904,
    CMD_SET_GROUND_PILES_SHOWN = 952,
    CMD_DAMAGE_COMBAT_LOOT = 981,
    CMD_DROP_LOOT_BY_ROW = 982,
    CMD_SET_FOG_OF_WAR_AT_POINT = 1027,
    CMD_REVEAL_ALL_FOG_OF_WAR = 1032,
    CMD_SAVE_VISIBILITY_GRAPH = 1040,
    CMD_RESTORE_VISIBILITY_GRAPH = 1041,
    CMD_PRELOAD_ROOM_BY_RESREF = 1042,
};

// Command 149: (int item, location). One item of that row lies at the location as a new ground pile.
int32_t ExecuteCommandCreateGroundPile(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t item = 0;
    void* pStructure = nullptr;
    if (vm.PopInteger(item) == 0 || vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return VM_ERROR_POP_FAILED;
    const CScriptLocation* pLocation = static_cast<const CScriptLocation*>(pStructure);
    if (pLocation != nullptr)
    {
        auto* pPile = new CGroundPile;
        pPile->SetContents(item, 1, Vector{pLocation->m_fPositionX, pLocation->m_fPositionY, pLocation->m_fPositionZ},
                           Vector{pLocation->m_fOrientationX, pLocation->m_fOrientationY, pLocation->m_fOrientationZ}, 0,
                           -1);
        // A pile that cannot be shown joins no list: nobody else would free it.
        if (pPile->Spawn() == 0)
            delete pPile;
    }
    delete pLocation;
    return 0;
}

// Command 952: (int on). Shows or hides the active area's ground piles.
int32_t ExecuteCommandSetGroundPilesShown(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t on = 0;
    if (vm.PopInteger(on) == 0)
        return VM_ERROR_POP_FAILED;
    if (CArea* pArea = GameObjectServices::GetActiveArea())
        pArea->ShowGroundPiles(on);
    return 0;
}

// Command 904: (). The active area's creatures draw their appearances' second part set.
int32_t ExecuteCommandRefreshCreatureAppearances(CVirtualMachineCommands& /*commands*/, int32_t /*command*/,
                                                 int32_t /*argumentCount*/)
{
    if (const CArea* pArea = GameObjectServices::GetActiveArea())
        pArea->RefreshAllCreatureAppearances();
    return 0;
}

// Command 1027: (vector point, int reveal). Reveals (reveal not 0) or conceals the active area's fog of war
// within 8 units of the point.
int32_t ExecuteCommandSetFogOfWarAtPoint(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    Vector point;
    int32_t reveal = 0;
    if (vm.PopVector(point) == 0 || vm.PopInteger(reveal) == 0)
        return VM_ERROR_POP_FAILED;
    if (CArea* pArea = GameObjectServices::GetActiveArea())
    {
        if (reveal != 0)
            pArea->RevealFogOfWar(point);
        else
            pArea->ConcealFogOfWar(point);
    }
    return 0;
}

// Command 1032: (). The whole of the active area's map is explored.
int32_t ExecuteCommandRevealAllFogOfWar(CVirtualMachineCommands& /*commands*/, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    if (CArea* pArea = GameObjectServices::GetActiveArea())
        pArea->RevealAllFogOfWar();
    return 0;
}

// Commands 1040 and 1041: () -> int. Takes / puts back the snapshot of the current room's visibility lists;
// 0 without an area.
int32_t ExecuteCommandVisibilityGraph(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    int32_t result = 0;
    if (pArea != nullptr)
        result = command == CMD_SAVE_VISIBILITY_GRAPH ? pArea->SaveVisibilityGraph() : pArea->RestoreVisibilityGraph();
    if (commands.GetVirtualMachine()->PushInteger(result) == 0)
        return VM_ERROR_PUSH_FAILED;
    return 0;
}

// Command 1042: (string room) -> int. The active area preloads the room (its name read as a resource name);
// 0 without an area.
int32_t ExecuteCommandPreloadRoomByResRef(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString room;
    if (vm.PopString(room) == 0)
        return VM_ERROR_POP_FAILED;
    CArea* pArea = GameObjectServices::GetActiveArea();
    const int32_t result = pArea != nullptr ? pArea->PreloadRoom(CResRef(room.CStr())) : 0;
    if (vm.PushInteger(result) == 0)
        return VM_ERROR_PUSH_FAILED;
    return 0;
}

// Command 981: (object trigger, int amount). A combat area's rewards pay `amount` units, as if that many of
// its fighters had fallen.
int32_t ExecuteCommandDamageCombatLoot(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    int32_t amount = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(amount) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
    if (pTrigger != nullptr && pTrigger->GetCombatArea() != nullptr)
        pTrigger->GetCombatArea()->m_Rewards.OnDamage(pTrigger, amount);
    return 0;
}

// Command 982: (object, int amount, string row). The row of the object's area's loot table pays `amount`
// units once, at the object.
int32_t ExecuteCommandDropLootByRow(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    int32_t amount = 0;
    CQorString row;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(amount) == 0 || vm.PopString(row) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr)
        return 0;
    CLootDrops loot;
    CArea* pArea = pObject->GetArea();
    loot.LoadFromRow(pArea != nullptr && CLootDrops::s_pfnAreaLootTable != nullptr
                         ? CLootDrops::s_pfnAreaLootTable(pArea)
                         : nullptr,
                     row);
    loot.OnDamage(pObject, amount);
    return 0;
}

// Command 750: (object area, float x, float y, float z). The area keeps the three values.
int32_t ExecuteCommandSetAreaVector(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t areaId = 0;
    Vector value;
    if (vm.PopObject(areaId) == 0 || vm.PopFloat(value.x) == 0 || vm.PopFloat(value.y) == 0 ||
        vm.PopFloat(value.z) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(areaId);
    if (CArea* pArea = pObject != nullptr ? pObject->AsArea() : nullptr)
        pArea->m_vScriptVector = value;
    return 0;
}

// Commands 929 (object, int) -> int and 288 (object placeable, int patch) -> int. A placeable's transparency
// (1 answered), or its hex-grid patch taken out (0) or put back (its result); 0 for anything else. 288
// answers 0 even when its pop fails, before it reports the failure.
int32_t ExecuteCommandPlaceableInt(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    int32_t value = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(value) == 0)
    {
        if (command == CMD_SET_PLACEABLE_GRID_PATCH && vm.PushInteger(0) == 0)
            return VM_ERROR_PUSH_FAILED;
        return VM_ERROR_POP_FAILED;
    }
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CArtPlaceable* pPlaceable = pObject != nullptr ? pObject->AsPlaceable() : nullptr;
    int32_t result = 0;
    if (pPlaceable != nullptr)
    {
        if (command == CMD_SET_TRANSPARENT)
        {
            pPlaceable->m_bTransparent = value;
            result = 1;
        }
        else
            result = pPlaceable->SetHexGridPatch(value);
    }
    return vm.PushInteger(result) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// Command 386: (object waypoint, int). Shows or hides the waypoint's map note, when it has one enabled.
int32_t ExecuteCommandSetMapNoteDisplay(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    int32_t display = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(display) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CWaypoint* pWaypoint = pObject != nullptr ? pObject->AsWaypoint() : nullptr;
    if (pWaypoint != nullptr && pWaypoint->m_bMapNoteEnabled != 0)
        pWaypoint->m_bMapNoteDisplay = display;
    return 0;
}

// The animation a creature plays as it appears or leaves: scripts name it by its id, 37 by default.
constexpr int32_t kDefaultActivationAnimation = 37;

// Command 756: (object, int active [, int appear, int disappear [, int crust row, int crust value]]). Puts an
// object into play or takes it out; a creature keeps the animations given for it. Never the player.
int32_t ExecuteCommandSetObjectActive(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0;
    int32_t active = 0;
    // Animations not given leave the creature's own: a two-argument call changes nothing but its presence.
    int32_t appear = -1;
    int32_t disappear = -1;
    int32_t crustRow = -1;
    int32_t crustValue = -1;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(active) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 3)
    {
        appear = kDefaultActivationAnimation;
        disappear = kDefaultActivationAnimation;
        if (vm.PopInteger(appear) == 0 || vm.PopInteger(disappear) == 0)
            return VM_ERROR_POP_FAILED;
    }
    if (argumentCount >= 6 && (vm.PopInteger(crustRow) == 0 || vm.PopInteger(crustValue) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr || pObject->AsPlayerCreature() != nullptr)
        return 0;
    CCreature* pCreature = pObject->AsCreature();
    if (active != 0)
    {
        if (pObject->IsActive())
            return 0;
        if (pCreature != nullptr)
        {
            if (appear > 0)
                pCreature->m_nAnimOnActivate = uint16_t(appear);
            if (disappear > 0)
                pCreature->m_nAnimOnDeactivate = uint16_t(disappear);
        }
        pObject->Activate();
        if (crustRow > 0)
            CCrustEffect::Create(crustRow, objectId, 0, crustValue, 1, 0, 1);
        return 0;
    }
    if (!pObject->IsActive())
        return 0;
    if (pCreature != nullptr && disappear > 0)
        pCreature->m_nAnimOnDeactivate = uint16_t(disappear);
    pObject->Deactivate(0);
    return 0;
}

} // namespace

void InstallAreaCommands(CScriptCommandTable& table)
{
    table.Install(CMD_CREATE_GROUND_PILE, "CreateGroundPile", ExecuteCommandCreateGroundPile);
    table.Install(CMD_REFRESH_CREATURE_APPEARANCES, "RefreshCreatureAppearances",
                  ExecuteCommandRefreshCreatureAppearances);
    table.Install(CMD_SET_GROUND_PILES_SHOWN, "SetGroundPilesShown", ExecuteCommandSetGroundPilesShown);
    table.Install(CMD_SET_FOG_OF_WAR_AT_POINT, "SetFogOfWarAtPoint", ExecuteCommandSetFogOfWarAtPoint);
    table.Install(CMD_REVEAL_ALL_FOG_OF_WAR, "RevealAllFogOfWar", ExecuteCommandRevealAllFogOfWar);
    table.Install(CMD_SAVE_VISIBILITY_GRAPH, "SaveVisibilityGraph", ExecuteCommandVisibilityGraph);
    table.Install(CMD_RESTORE_VISIBILITY_GRAPH, "RestoreVisibilityGraph", ExecuteCommandVisibilityGraph);
    table.Install(CMD_PRELOAD_ROOM_BY_RESREF, "PreloadRoomByResRef", ExecuteCommandPreloadRoomByResRef);
    table.Install(CMD_PRELOAD_AREA_ROOM, "PreloadAreaRoom", ExecuteCommandPreloadRoomByResRef);
    table.Install(CMD_REVEAL_AREA_MAP, "RevealAreaMap", ExecuteCommandRevealAllFogOfWar);
    table.Install(CMD_SET_AREA_VECTOR, "SetAreaVector", ExecuteCommandSetAreaVector);
    table.Install(CMD_SET_TRANSPARENT, "SetTransparent", ExecuteCommandPlaceableInt);
    table.Install(CMD_SET_PLACEABLE_GRID_PATCH, "SetPlaceableGridPatch", ExecuteCommandPlaceableInt);
    table.Install(CMD_SET_MAP_NOTE_DISPLAY, "SetMapNoteDisplay", ExecuteCommandSetMapNoteDisplay);
    table.Install(CMD_SET_OBJECT_ACTIVE, "SetObjectActive", ExecuteCommandSetObjectActive);
    table.Install(CMD_DAMAGE_COMBAT_LOOT, "DamageCombatLoot", ExecuteCommandDamageCombatLoot);
    table.Install(CMD_DROP_LOOT_BY_ROW, "DropLootByRow", ExecuteCommandDropLootByRow);
}
