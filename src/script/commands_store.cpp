// Stores: opening one from a script, with its price multipliers, and reading the prices of its goods. With
// them the pieces of the screen and the camera scripts drive beside a store: a splash picture, the floating
// text's alpha, custom talk-table tokens, the campaign camera's text commands and behaviours, a model's
// diffuse colour, the depth-of-field focus, minigame unlocks and the player's input reset.
#include "script/commands.h"

#include "base/geometry.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "creatures/playercreature.h"
#include "scene/camera.h"
#include "scene/verdaninterface.h"
#include "screens/panelsplash.h"
#include "screens/panelstore.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "story/combatcamera.h"
#include "story/cutscenecamera.h"
#include "world/store.h"

#include <cstdio>
#include <memory>

// A named namespace: the unity build joins the theme files, whose helper names would otherwise meet.
namespace storecmd
{

enum : int32_t
{
    CMD_OPEN_STORE = 378,
    CMD_GET_STORE_BUY_PRICE = 381,
    CMD_GET_STORE_SELL_PRICE = 387,
    CMD_REFRESH_STORE_IF_STOCKED = 379,
    CMD_LOOK_UP_STORE_ITEM = 380,
    CMD_SHOW_SPLASH = 918,
    CMD_SET_FLOATING_TEXT_ALPHA = 158,
    CMD_SET_CUSTOM_TOKEN = 284,
    CMD_SEND_CAMERA_TEXT_COMMANDS = 45,
    CMD_SET_CUTSCENE_CAMERA_OPTION = 504,
    CMD_RESET_CAMERA_BEHAVIOUR = 955,
    CMD_IS_LOCATION_IN_CAMERA_VIEW = 154,
    CMD_SET_BODY_DIFFUSE_COLOUR = 932,
    CMD_SET_FOCUS_OBJECT = 291,
    CMD_UNLOCK_MINI_GAME = 229,
    CMD_RESET_PLAYER_INPUT = 569,
};

constexpr float kDegreesToRadians = 0.017453292f;
// The value that stands for "not given" among the camera text command's numbers.
constexpr float kNotGiven = -1.0f;

CStore* StoreById(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsStore() : nullptr;
}

// 378: (object store, [int buy percent, int sell percent]). A percent given and above 0 sets that multiplier
// to a hundredth of it; then the store opens.
int32_t ExecuteCommandOpenStore(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t storeId = kInvalidObjectId;
    // Percentages not given leave the store's own multipliers.
    int32_t buyPercent = 0;
    int32_t sellPercent = 0;
    if (vm.PopObject(storeId) == 0 || (argumentCount > 1 && vm.PopInteger(buyPercent) == 0) ||
        (argumentCount > 2 && vm.PopInteger(sellPercent) == 0))
        return VM_ERROR_POP_FAILED;
    CStore* pStore = StoreById(storeId);
    if (pStore == nullptr)
        return 0;
    if (buyPercent > 0)
        pStore->m_fBuyMultiplier = float(buyPercent) * 0.01f;
    if (sellPercent > 0)
        pStore->m_fSellMultiplier = float(sellPercent) * 0.01f;
    pStore->OpenStore();
    return 0;
}

// 381 and 387: (object store, int item type) -> the price of the store's first item of the type, bought or
// sold; -1 when the store has none, 0 for an object that is no store.
int32_t ExecuteCommandGetStorePrice(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t storeId = kInvalidObjectId;
    int32_t itemType = 0;
    if (vm.PopObject(storeId) == 0 || vm.PopInteger(itemType) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t price = 0;
    if (CStore* pStore = StoreById(storeId))
    {
        int32_t index = -1;
        CGameObject_Inventory* pInventory = pStore->GetInventory();
        if (itemType < 0 || itemType > 0xFFFF || pInventory == nullptr || !pInventory->FindItem(uint16_t(itemType), &index))
            price = -1;
        else if (command == CMD_GET_STORE_BUY_PRICE)
            pStore->GetItemBuyPrice(index, &price);
        else
            pStore->GetItemSellPrice(index, &price);
    }
    return vm.PushInteger(price) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// 379: (object store, int item type, int unused). The store screen's list of the player's goods is rebuilt
// when the store holds an item of the type and its screen is open. 380: the same lookup, changing nothing.
int32_t ExecuteCommandStoreItemLookup(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t storeId = kInvalidObjectId;
    int32_t itemType = 0;
    int32_t unused = 0;
    if (vm.PopObject(storeId) == 0 || vm.PopInteger(itemType) == 0 || vm.PopInteger(unused) == 0)
        return VM_ERROR_POP_FAILED;
    CStore* pStore = StoreById(storeId);
    CGameObject_Inventory* pInventory = pStore != nullptr ? pStore->GetInventory() : nullptr;
    const bool stocked = pInventory != nullptr && itemType >= 0 && itemType <= 0xFFFF &&
                         pInventory->FindItem(uint16_t(itemType), nullptr);
    if (!stocked || command != CMD_REFRESH_STORE_IF_STOCKED)
        return 0;
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (auto* pPanel = pPanels != nullptr ? pPanels->GetPanelAs<CPanelStore>(CPanelStore::kPanelType) : nullptr)
        pPanel->FillPlayerInventory();
    return 0;
}

// 918: (string table). The slides of that 2DA show over the game, modal, with the opening sound; the GUI
// manager holds the splash, and a new one takes the place of the one before.
int32_t ExecuteCommandShowSplash(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CQorString table;
    if (commands.GetVirtualMachine()->PopString(table) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (pPanels == nullptr)
        return 0;
    CQorString name;
    CResRef(table).CopyToString(name);
    auto* pSplash = new CPanelSplash(pPanels, name);
    pPanels->SetHolder(CGuiPanelManager::kHolderSplash, pSplash);
    pPanels->AddPanel(pSplash, CGuiManager::kModal, true);
    return 0;
}

// 158: (float alpha). The floating text, when it shows, takes the alpha at once.
int32_t ExecuteCommandSetFloatingTextAlpha(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    float alpha = 0.0f;
    if (commands.GetVirtualMachine()->PopFloat(alpha) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (CGuiPanel* pText = pPanels != nullptr ? pPanels->GetPanel(kPanelFloatingText) : nullptr)
        pText->GetScheduler().AddAlphaFade(alpha, alpha, 0.05f, 0.0f, 0.0f, 0);
    return 0;
}

// 284: (int token, string value). The talk table's custom token takes the text.
int32_t ExecuteCommandSetCustomToken(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t token = 0;
    CQorString value;
    if (vm.PopInteger(token) == 0 || vm.PopString(value) == 0)
        return VM_ERROR_POP_FAILED;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->SetCustomToken(token, value);
    return 0;
}

ICamera* CampaignCamera()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
}

// 45: (float yaw degrees, [float distance, float pitch, [int unused]]). For a script with a valid caller, the
// campaign camera is sent "yaw" (in radians), "dist" and "pitch" for each value given other than -1.
int32_t ExecuteCommandSendCameraTextCommands(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float yaw = 0.0f;
    float distance = kNotGiven;
    float pitch = kNotGiven;
    int32_t unused = 0;
    if (vm.PopFloat(yaw) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 2 && (vm.PopFloat(distance) == 0 || vm.PopFloat(pitch) == 0))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 3 && vm.PopInteger(unused) == 0)
        return VM_ERROR_POP_FAILED;
    const float yawRadians = yaw * kDegreesToRadians;
    ICamera* pCamera = commands.m_bCallerValid != 0 ? CampaignCamera() : nullptr;
    if (pCamera == nullptr)
        return 0;
    char line[64];
    if (yawRadians != kNotGiven)
    {
        std::snprintf(line, sizeof(line), "yaw %f", double(yawRadians));
        pCamera->SendControllerKey(line);
    }
    if (distance != kNotGiven)
    {
        std::snprintf(line, sizeof(line), "dist %f", double(distance));
        pCamera->SendControllerKey(line);
    }
    if (pitch != kNotGiven)
    {
        std::snprintf(line, sizeof(line), "pitch %f", double(pitch));
        pCamera->SendControllerKey(line);
    }
    return 0;
}

// 504: (int). The running cutscene camera keeps the value for its script. 955: (). The running behaviour
// resets: the combat camera reloads its settings and re-aims; the others do nothing.
int32_t ExecuteCommandCameraBehaviour(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    int32_t option = 0;
    if (command == CMD_SET_CUTSCENE_CAMERA_OPTION && commands.GetVirtualMachine()->PopInteger(option) == 0)
        return VM_ERROR_POP_FAILED;
    ICamera* pCamera = CampaignCamera();
    GobController* pBehaviour = pCamera != nullptr ? pCamera->GetController(-1) : nullptr;
    if (pBehaviour == nullptr)
        return 0;
    if (command == CMD_SET_CUTSCENE_CAMERA_OPTION)
    {
        if (auto* pCutscene = dynamic_cast<CBehaviorCutsceneCamera*>(pBehaviour))
            pCutscene->m_nScriptOption = option;
    }
    else if (auto* pCombat = dynamic_cast<CBehaviorCombatCamera*>(pBehaviour))
        pCombat->Reset(true);
    return 0;
}

// 154: (location, object creature) -> 1 when the creature's body (the player's when it has none), standing
// at the location, is inside the campaign camera's view volume.
int32_t ExecuteCommandIsLocationInCameraView(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    void* pStructure = nullptr;
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return VM_ERROR_POP_FAILED;
    std::unique_ptr<CScriptLocation> pLocation(static_cast<CScriptLocation*>(pStructure));
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    const auto bodyOf = [](CGameObject* pObject) -> Gob* {
        CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
        CAnimBase* pAnimBase = pCreature != nullptr ? pCreature->GetAnimBase() : nullptr;
        return pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    };
    Gob* pBody = bodyOf(GameObjectServices::FindObject(objectId));
    if (pBody == nullptr)
        pBody = bodyOf(GameObjectServices::GetPlayerCreature());
    const ICamera* pCamera = CampaignCamera();
    int32_t inView = 0;
    if (pBody != nullptr && pCamera != nullptr && pLocation != nullptr)
    {
        Vector low;
        Vector high;
        pBody->GetBounds(&low, &high);
        const Vector at{pLocation->m_fPositionX, pLocation->m_fPositionY, pLocation->m_fPositionZ};
        low = low + at;
        high = high + at;
        inView = 1;
        for (int32_t i = 0; pCamera->HasFrustum() && i < 6 && inView != 0; ++i)
        {
            Plane plane;
            pCamera->GetFrustumPlane(&plane, i);
            // The normals point out of the view: a box whose innermost corner lies in front is outside.
            if (PlaneBoxCornerDistance(low, high, plane) > 0.0f)
                inView = 0;
        }
    }
    return vm.PushInteger(inView) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// 932: (object, vector colour). Every part of the object's body takes the colour as its diffuse colour.
int32_t ExecuteCommandSetBodyDiffuseColour(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    Vector colour;
    if (vm.PopObject(objectId) == 0 || vm.PopVector(colour) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CAnimBase* pAnimBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    if (Gob* pBody = pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr)
        pBody->SetMaterialColour(1, colour);
    return 0;
}

// 291: (float a, float b, object). An object keeps the depth of field's focus at b; without one the
// renderer's float pair takes (a, b).
int32_t ExecuteCommandSetFocusObject(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float a = 0.0f;
    float b = 0.0f;
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopFloat(a) == 0 || vm.PopFloat(b) == 0 || vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    if (ScriptObjectExists(objectId))
    {
        if (IApplication* pApplication = GameObjectServices::GetApplication())
        {
            pApplication->SetDepthOfFieldFocus(objectId);
            pApplication->SetDepthOfFieldFocusValue(b);
        }
    }
    else
    {
        SetRenderFloatPair(a, b);
    }
    return 0;
}

// 229: (int bit). The minigame mission's unlock bit is set and the options are saved. 569: (). The combat
// manager's player input forgets its buttons.
int32_t ExecuteCommandOptionsAndInput(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    if (command == CMD_RESET_PLAYER_INPUT)
    {
        if (IApplication* pApplication = GameObjectServices::GetApplication())
            pApplication->ResetCombatPlayerInput();
        return 0;
    }
    int32_t bit = 0;
    if (commands.GetVirtualMachine()->PopInteger(bit) == 0)
        return VM_ERROR_POP_FAILED;
    if (IGameOptions* pOptions = GameObjectServices::GetOptions())
        pOptions->UnlockMiniGame(bit);
    return 0;
}

// Inside the namespace, so that its names win over any other theme file's in the same build batch.
void Install(CScriptCommandTable& table)
{
    table.Install(CMD_OPEN_STORE, "OpenStore", ExecuteCommandOpenStore);
    table.Install(CMD_GET_STORE_BUY_PRICE, "GetStoreBuyPrice", ExecuteCommandGetStorePrice);
    table.Install(CMD_GET_STORE_SELL_PRICE, "GetStoreSellPrice", ExecuteCommandGetStorePrice);
    table.Install(CMD_REFRESH_STORE_IF_STOCKED, "RefreshStoreIfStocked", ExecuteCommandStoreItemLookup);
    table.Install(CMD_LOOK_UP_STORE_ITEM, "LookUpStoreItem", ExecuteCommandStoreItemLookup);
    table.Install(CMD_SHOW_SPLASH, "ShowSplash", ExecuteCommandShowSplash);
    table.Install(CMD_SET_FLOATING_TEXT_ALPHA, "SetFloatingTextAlpha", ExecuteCommandSetFloatingTextAlpha);
    table.Install(CMD_SET_CUSTOM_TOKEN, "SetCustomToken", ExecuteCommandSetCustomToken);
    table.Install(CMD_SEND_CAMERA_TEXT_COMMANDS, "SendCameraTextCommands", ExecuteCommandSendCameraTextCommands);
    table.Install(CMD_SET_CUTSCENE_CAMERA_OPTION, "SetCutsceneCameraOption", ExecuteCommandCameraBehaviour);
    table.Install(CMD_RESET_CAMERA_BEHAVIOUR, "ResetCameraBehaviour", ExecuteCommandCameraBehaviour);
    table.Install(CMD_IS_LOCATION_IN_CAMERA_VIEW, "IsLocationInCameraView", ExecuteCommandIsLocationInCameraView);
    table.Install(CMD_SET_BODY_DIFFUSE_COLOUR, "SetBodyDiffuseColour", ExecuteCommandSetBodyDiffuseColour);
    table.Install(CMD_SET_FOCUS_OBJECT, "SetFocusObject", ExecuteCommandSetFocusObject);
    table.Install(CMD_UNLOCK_MINI_GAME, "UnlockMiniGame", ExecuteCommandOptionsAndInput);
    table.Install(CMD_RESET_PLAYER_INPUT, "ResetPlayerInput", ExecuteCommandOptionsAndInput);
}

} // namespace storecmd

void InstallStoreCommands(CScriptCommandTable& table)
{
    storecmd::Install(table);
}
