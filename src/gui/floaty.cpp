#include "gui/floaty.h"

#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using FloatyLabel = CFloatyLabelRecord;

FloatyLabel MakeLabel(uint32_t objectId, int32_t row, int32_t strRef, uint32_t id)
{
    FloatyLabel label;
    label.objectId = objectId;
    label.row = row;
    label.strRef = strRef;
    label.age = 0.0f;
    label.lifetime = kFloatyLifetime;
    label.id = id;
    return label;
}

// The reasons floaties are hidden for; they show while it is 0.
uint32_t g_nFloatyHideMask = 0;
// The step of the fan cycle the next fanned floaty takes.
int32_t g_nFanCounter = 0;

// Ids handed out to managed labels; 0 is never one.
uint32_t g_nNextManagedFloatyId = 1;

std::vector<FloatyLabel>& TransientList()
{
    static std::vector<FloatyLabel> list;
    return list;
}

std::vector<FloatyLabel>& ManagedList()
{
    static std::vector<FloatyLabel> list;
    return list;
}
} // namespace

void CreateFloatyLists()
{
    TransientList().clear();
    ManagedList().clear();
}

void UpdateFloaties(float frameTime)
{
    auto& transient = TransientList();
    for (FloatyLabel& label : transient)
        label.age += frameTime;
    transient.erase(std::remove_if(transient.begin(), transient.end(),
                                   [](const FloatyLabel& label) {
                                       return label.lifetime >= 0.0f && label.age >= label.lifetime;
                                   }),
                    transient.end());
    auto& managed = ManagedList();
    for (FloatyLabel& label : managed)
        label.age += frameTime;
    managed.erase(std::remove_if(managed.begin(), managed.end(),
                                 [](const FloatyLabel& label) {
                                     return label.lifetime >= 0.0f && label.age >= label.lifetime;
                                 }),
                  managed.end());
}

void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    TransientList().push_back(MakeLabel(objectId, floatyRow, strRef, 0));
}

void AddFloatyFromRow(int32_t floatyRow, uint32_t objectId, const CQorString& text)
{
    FloatyLabel label = MakeLabel(objectId, floatyRow, -1, 0);
    label.text = text;
    TransientList().push_back(label);
}

int GetFloatyCount()
{
    return static_cast<int>(TransientList().size() + ManagedList().size());
}

namespace
{
uint32_t NextManagedFloatyId()
{
    const uint32_t id = g_nNextManagedFloatyId++;
    if (g_nNextManagedFloatyId == 0 || g_nNextManagedFloatyId == 0xFFFFFFFFu)
        g_nNextManagedFloatyId = 1;
    return id;
}
} // namespace

int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    const uint32_t id = NextManagedFloatyId();
    FloatyLabel label = MakeLabel(objectId, floatyRow, strRef, id);
    label.lifetime = -1.0f;
    ManagedList().push_back(label);
    return int32_t(id);
}

int32_t AddManagedFloatyImage(uint32_t objectId, const char* image, float width, float height, float anchorX,
                              float anchorY)
{
    FloatyLabel label = MakeLabel(objectId, -1, -1, NextManagedFloatyId());
    label.lifetime = -1.0f;
    label.kind = CFloatyParams::kImage;
    label.image = image != nullptr ? image : "";
    label.size[0] = width;
    label.size[1] = height;
    label.anchor[0] = anchorX;
    label.anchor[1] = anchorY;
    ManagedList().push_back(label);
    return int32_t(label.id);
}

int32_t AddManagedFloaty(const CFloatyBarParams& params)
{
    FloatyLabel label = MakeLabel(params.m_nOwnerId, -1, -1, NextManagedFloatyId());
    label.isBar = true;
    label.bar = params;
    ManagedList().push_back(label);
    return int32_t(label.id);
}

const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId)
{
    for (const FloatyLabel& label : ManagedList())
        if (label.id == floatyId)
            return label.isBar ? &label.bar : nullptr;
    return nullptr;
}

const char* GetManagedFloatyImage(uint32_t floatyId)
{
    for (const FloatyLabel& label : ManagedList())
        if (label.id == floatyId)
            return label.image.CStr();
    return "";
}

void RemoveManagedFloaty(uint32_t floatyId, uint32_t ownerId)
{
    auto& managed = ManagedList();
    managed.erase(std::remove_if(managed.begin(), managed.end(),
                                 [&](const FloatyLabel& label) {
                                     return label.id == floatyId &&
                                            (ownerId == 0xFFFFFFFFu || label.objectId == ownerId);
                                 }),
                  managed.end());
}

int GetManagedFloatyCount()
{
    return static_cast<int>(ManagedList().size());
}

// ---- Floaties from parameter records ----------------------------------------------------------------------

void CFloatyTextParams::ApplyStagger(int32_t flag)
{
    static const float kCycle[5] = {0.0f, -10.0f, 10.0f, -20.0f, 20.0f};
    if (flag == 0)
    {
        m_fFanOffset = 0.0f;
        return;
    }
    m_fFanOffset = kCycle[g_nFanCounter];
    g_nFanCounter = (g_nFanCounter + 1) % 5;
}

namespace
{
// Adds a label made from the record to the list; its id, or 0 when nothing was added.
uint32_t AddFromParams(std::vector<FloatyLabel>& list, const CFloatyParams& params, float lifetime, int32_t fade)
{
    if (params.m_nKind < CFloatyParams::kText || params.m_nKind > CFloatyParams::kBar)
        return 0;
    const uint32_t ownerId = params.m_pOwner != nullptr ? params.m_pOwner->GetObjectId() : 0xFFFFFFFFu;
    const uint32_t id = params.m_nId != 0 ? params.m_nId : NextManagedFloatyId();
    for (const FloatyLabel& label : list)
    {
        if (label.objectId == ownerId && label.id == id)
            return 0;
    }
    FloatyLabel label = MakeLabel(ownerId, -1, -1, id);
    label.kind = params.m_nKind;
    label.lifetime = lifetime;
    label.hook = params.m_sAttachHook;
    label.startHeight = params.m_fStartHeight;
    label.endHeight = params.m_fEndHeight;
    label.fanOffset = params.m_fFanOffset;
    label.fade = fade;
    if (params.m_nKind == CFloatyParams::kText)
    {
        const auto& text = static_cast<const CFloatyTextParams&>(params);
        label.text = text.m_sText;
        label.icon = text.m_sIcon;
        std::copy(std::begin(text.m_fColour), std::end(text.m_fColour), label.colour);
    }
    list.push_back(label);
    return id;
}
} // namespace

uint32_t AddFloaty(const CFloatyParams& params)
{
    const float lifetime = params.m_fDuration <= 0.0f ? -1.0f : params.m_fDuration;
    return AddFromParams(TransientList(), params, lifetime, params.m_bFade);
}

uint32_t AddManagedFloaty(CFloatyParams& params)
{
    const float lifetime = params.m_fDuration <= 0.0f ? -1.0f : params.m_fDuration;
    const uint32_t id = AddFromParams(ManagedList(), params, lifetime, lifetime < 0.0f ? 0 : params.m_bFade);
    params.m_nResultId = id;
    return id;
}

const std::vector<CFloatyLabelRecord>& GetTransientFloaties()
{
    return TransientList();
}

const std::vector<CFloatyLabelRecord>& GetManagedFloaties()
{
    return ManagedList();
}

// ---- Visibility -------------------------------------------------------------------------------------------

void ShowFloaties(int32_t show, uint32_t reasons)
{
    g_nFloatyHideMask = show != 0 ? (g_nFloatyHideMask & ~reasons) : (g_nFloatyHideMask | reasons);
}

uint32_t GetFloatyHideMask()
{
    return g_nFloatyHideMask;
}

bool AreFloatiesVisible()
{
    return g_nFloatyHideMask == 0;
}

bool IsFloatyShownForObject(uint32_t ownerId, uint32_t otherId)
{
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    const int32_t option = pOptions != nullptr ? pOptions->GetFloatingTextOption() : 1;
    if (option == 0)
        return false;
    CGameObject* pOwnerObject = GameObjectServices::FindObject(ownerId);
    CCreature* pOwner = pOwnerObject != nullptr ? pOwnerObject->AsCreature() : nullptr;
    if (pOwner == nullptr)
        return false;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return false;
    const uint32_t playerId = pPlayer->GetObjectId();
    if (playerId == ownerId || playerId == otherId)
        return true;
    if (option == 3)
        return pPlayer->SharesCombatAreaWith(pOwner);
    if (option == 2)
    {
        uint32_t henchmanId = 0xFFFFFFFFu;
        pPlayer->GetActiveHenchmanId(&henchmanId);
        return henchmanId != 0xFFFFFFFFu && (henchmanId == ownerId || henchmanId == otherId);
    }
    return false;
}
