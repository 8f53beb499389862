// The player's saved form: the "PlayerCreature" struct of the campaign file, after the creature's fields.
//
// The campaign's load mode decides what a load takes: 0 an ordinary load takes everything; 1 (a saved game
// read to carry its character into a new game) skips the journal, gems, henchmen and feedback; 2 (the new
// game's start data read over that character) keeps the character's name, looks, stats and style map.
#include "creatures/playercreature.h"

#include "base/d3dlog.h"
#include "base/resgff.h"
#include "objects/gem.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "base/2da.h"
#include "combat/styledescriptor.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_ai.h"
#include "combat/rules.h"
#include "world/area.h"
#include "world/store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace
{

constexpr int32_t kGffDword = 4;
constexpr uint32_t kEmptyMapSlot = 0xFFFFFFFFu;
// Older saves name the first four quick slots by direction.
const char* const kOldMapLabels[4] = {"MapUp", "MapDown", "MapLeft", "MapRight"};
// The store that keeps what the henchmen carry, saved with the player.
const char* const kHenchmanStoreTag = "q00h_henchstorea";
// How far from the recorded point a held position may be moved to stand.
constexpr float kHoldSearchRadius = 2.0f;
// Combat modes (their kind in column 8) and combat-mode types (the kinds they allow in columns 1-3).
constexpr int32_t kCombatModeTable = 80;
constexpr int32_t kCombatModeTypeTable = 159;
constexpr int32_t kPlayerFaction = 0;
// "CurrentStyleId" of a player without a current style.
constexpr uint32_t kNoStyleId = 0x80000000u;
constexpr int32_t kGffInt = 5;

CStore* HenchmanStore()
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = pStorage != nullptr ? pStorage->FindObjectByTag(kHenchmanStoreTag, -1, OBJECT_TYPE_STORE)
                                               : nullptr;
    return pObject != nullptr ? pObject->AsStore() : nullptr;
}

int32_t LoadMode()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerImportStage() : CObjectStorage::kImportNone;
}

void WriteByteUnlessZero(CResGFF* pGFF, const CResStruct* pStruct, uint8_t value, const char* label)
{
    if (value != 0)
        pGFF->WriteFieldByte(pStruct, value, label);
}

// The first style of the list becomes the current one, its id with it: the style code looks the current style
// up by either.
void TakeFirstStyle(CCreature& creature)
{
    creature.m_nCurrentStyleIndex = 0;
    const CStyleDescriptor* pStyle = creature.m_lstStyles.front().get();
    creature.m_nCurrentStyleId =
        pStyle != nullptr && pStyle->m_nStyleId >= 0 ? uint32_t(pStyle->m_nStyleId) : kNoStyleId;
}

// The appearance the player wears; 0 for a player made without a template (tools and tests).
int32_t CurrentAppearance(const CCreature& creature)
{
    if (creature.GetAppearanceOverride() < 0 && creature.GetStaticCResObject() == nullptr)
        return 0;
    return creature.GetAppearanceType();
}

} // namespace

int CPlayerCreature::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    // A recorded position is saved as a safe standing point one unit behind it, facing the recorded way.
    const bool hold = m_bHoldPosition != 0 && GetPositional() != nullptr;
    const Vector realPosition = hold ? GetPosition() : Vector{};
    const Vector realOrientation = hold ? GetOrientation() : Vector{};
    if (hold)
    {
        Vector behind = m_vHoldDirection;
        behind.z = 0.0f;
        const float length = std::sqrt(behind.x * behind.x + behind.y * behind.y);
        behind = length > 0.0f ? Vector{-behind.x / length, -behind.y / length, 0.0f} : Vector{};
        Vector standing = m_vHoldPoint + behind;
        if (CArea* pArea = GetArea())
            pArea->FindSafePointAtOffset(m_vHoldPoint, behind, kHoldSearchRadius, this, 0.5f, standing, nullptr, 1,
                                         1, 1);
        GetPositional()->SetPosition(standing);
        if (length > 0.0f)
            GetPositional()->SetOrientationVector(m_vHoldDirection);
    }
    const int creatureSaved = CCreature::Save(pGFF, pStruct);
    if (hold)
    {
        GetPositional()->SetPosition(realPosition);
        GetPositional()->SetOrientationVector(realOrientation);
        m_bHoldPosition = 0;
    }
    if (creatureSaved == 0)
        return 0;

    // The area the player stands in is the active one; without one the loaded index is kept.
    int32_t currentArea = m_nCurrentArea;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        if (pCampaign->GetActiveAreaId() != kInvalidObjectId)
            currentArea = int32_t(CObjectId::GetAreaIndex(pCampaign->GetActiveAreaId()));
    }
    const CQorString none;
    pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(currentArea), "CurrentArea", 0);
    pGFF->WriteFieldInt(pStruct, m_nPlayerOrigApp >= 0 ? m_nPlayerOrigApp : CurrentAppearance(*this), "PlayerOrigApp");
    // The waypoint and the area left belong to a transition under way and are written only with it.
    if (!m_sPendingArea.IsEmpty())
    {
        pGFF->WriteFieldString(pStruct, m_sPendingArea, "PendingArea");
        pGFF->WriteStringUnlessDefault(pStruct, m_sPendingWaypoint, "PendingWP", none);
        const CArea* pStandingIn = GetArea();
        const CQorString from = pStandingIn != nullptr && !pStandingIn->GetTag().IsEmpty() ? pStandingIn->GetTag()
                                                                                          : m_sPendingAreaFrom;
        pGFF->WriteStringUnlessDefault(pStruct, from, "PendingAreaFrom", none);
    }
    if (m_nPlayerNameStrRef == -1)
        pGFF->WriteStringUnlessDefault(pStruct, m_sPlayerName, "FirstName", none);
    pGFF->WriteDwordUnlessDefault(pStruct, m_nExperience, "CurrentXP", 0);
    WriteByteUnlessZero(pGFF, pStruct, m_nLevel, "Level");
    WriteByteUnlessZero(pGFF, pStruct, m_nClass, "Class");
    WriteByteUnlessZero(pGFF, pStruct, m_nSkinColor, "SkinColor");
    WriteByteUnlessZero(pGFF, pStruct, m_nHairColor, "HairColor");
    WriteByteUnlessZero(pGFF, pStruct, m_nTatoo1Color, "Tatoo1Color");
    WriteByteUnlessZero(pGFF, pStruct, m_nTatoo2Color, "Tatoo2Color");
    pGFF->WriteStringUnlessDefault(pStruct, m_sSoundSet, "SoundSet", none);
    pGFF->WriteIntUnlessDefault(pStruct, m_bPolymorphed, "Polymorphed", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nHenchLock, "HenchLock", 0);

    CResStruct map;
    if (pGFF->AddStructField(&map, pStruct, "Map", 0) != 0)
    {
        char label[8];
        for (int32_t slot = 0; slot < kStyleMapSlots; ++slot)
        {
            std::snprintf(label, sizeof(label), "Map%d", slot + 1);
            pGFF->WriteFieldDword(&map, m_aStyleMap[slot], label);
        }
        pGFF->WriteDwordUnlessDefault(&map, m_nMapCurrent, "MapCurrent", 0);
        pGFF->WriteDwordUnlessDefault(&map, m_nMapAvailablePoints, "MapAvailablePoints", 0);
    }

    // The player's attributes, meter bases, points and gold join the creature's "Stats" struct, where the
    // master-game list reads them without loading the player. Without a blueprint or an own base there is no
    // base to write.
    CResStruct stats;
    if (pGFF->GetStructField(&stats, pStruct, "Stats") == 0 && pGFF->AddStructField(&stats, pStruct, "Stats", 0) == 0)
        return 0;
    const bool blueprint = BlueprintOf<CCreatureBlueprint>(GetStaticCResObject()) != nullptr;
    pGFF->WriteDwordUnlessDefault(&stats, uint32_t(GetBody()), "Body", 0);
    pGFF->WriteDwordUnlessDefault(&stats, uint32_t(GetMind()), "Mind", 0);
    pGFF->WriteDwordUnlessDefault(&stats, uint32_t(GetSpirit()), "Spirit", 0);
    if (blueprint || m_bHealthBaseOver != 0)
        pGFF->WriteDwordUnlessDefault(&stats, uint32_t(std::max(GetHealthBase(), 0)), "HealthBase", 0);
    if (blueprint || m_bChiBaseOver != 0)
        pGFF->WriteDwordUnlessDefault(&stats, uint32_t(std::max(GetChiBase(), 0)), "ChiBase", 0);
    if (blueprint || m_bDrunkBaseOver != 0)
        pGFF->WriteDwordUnlessDefault(&stats, uint32_t(std::max(GetDrunkBase(), 0)), "DrunkBase", 0);
    pGFF->WriteDwordUnlessDefault(&stats, uint32_t(m_nUnassignedPts), "UnassignedPts", 0);
    pGFF->WriteDwordUnlessDefault(&stats, uint32_t(m_nGold), "Gold", 0);

    CResStruct looks;
    if (pGFF->AddStructField(&looks, pStruct, "Looks", 0) == 0)
        return 0;
    WriteByteUnlessZero(pGFF, &looks, m_nGender, "Gender");

    if (m_Journal.SaveList(pGFF, pStruct) == 0)
        return 0;

    if (!m_aGems.empty())
    {
        CResList gems;
        if (pGFF->AddListField(&gems, pStruct, "Gems") == 0)
            return 0;
        for (const std::unique_ptr<CGem>& pGem : m_aGems)
        {
            CResStruct element;
            if (pGFF->AddListElement(&element, &gems, 0) == 0)
                return 0;
            if (pGem->m_nItemId != 0 && pGem->SaveEffects(pGFF, &element) == 0)
                return 0;
        }
    }
    CResStruct amulet;
    if (pGFF->AddStructField(&amulet, pStruct, "Amulet", 0) != 0 && m_GemHolder.Save(pGFF, &amulet) == 0)
        return 0;
    if (!m_aRecipes.empty())
    {
        CResList recipes;
        if (pGFF->AddListField(&recipes, pStruct, "Recipes") != 0)
        {
            for (int32_t recipe : m_aRecipes)
            {
                CResStruct element;
                if (pGFF->AddListElement(&element, &recipes, 0) != 0)
                    pGFF->WriteIntUnlessDefault(&element, recipe, "Recipe", 0);
            }
        }
    }
    CResStruct progress;
    if (pGFF->AddStructField(&progress, pStruct, "Progress", 0) != 0 && m_Stats.Save(pGFF, &progress) == 0)
        return 0;
    CResStruct henchmen;
    if (pGFF->AddStructField(&henchmen, pStruct, "Henchmen", 0) != 0 && SaveHenchmen(pGFF, &henchmen) == 0)
        return 0;
    if (CStore* pStore = HenchmanStore())
    {
        CResStruct store;
        if (pGFF->AddStructField(&store, pStruct, "HenchStore", 0) != 0 && pStore->Save(pGFF, &store) == 0)
            return 0;
    }

    if (m_aFeedbackItems.GetCount() > 0)
    {
        CResList items;
        if (pGFF->AddListField(&items, pStruct, "FeedbackItemList") == 0)
            return 0;
        for (int32_t i = 0; i < m_aFeedbackItems.GetCount(); ++i)
        {
            CResStruct element;
            if (pGFF->AddListElement(&element, &items, 0) == 0)
                return 0;
            pGFF->WriteFieldWord(&element, m_aFeedbackItems[i], "FBPlotItemID");
            pGFF->WriteFieldInt(&element, 1, "FBPlotItemCount");
        }
    }
    if (m_nFeedbackXP > 0)
        pGFF->WriteFieldInt(pStruct, m_nFeedbackXP, "FeedbackXP");
    if (m_nFeedbackSilver > 0)
        pGFF->WriteFieldInt(pStruct, m_nFeedbackSilver, "FeedbackSilver");
    return 1;
}

int CPlayerCreature::SaveHenchmen(CResGFF* pGFF, CResStruct* pStruct)
{
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "HenchList") == 0)
        return 0;
    const CQorString none;
    for (const CHenchmanRecord& record : m_aHenchmanRecords)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0)
            return 0;
        pGFF->WriteFieldString(&element, record.m_sBaseResref, "BaseResref");
        WriteByteUnlessZero(pGFF, &element, record.m_nState, "State");
        WriteByteUnlessZero(pGFF, &element, record.m_nState2, "State2");
        pGFF->WriteIntUnlessDefault(&element, record.m_nAvailable, "Available", 0);
        pGFF->WriteIntUnlessDefault(&element, record.m_nAvailable2, "Available2", 0);
        WriteByteUnlessZero(pGFF, &element, record.m_nLevel, "Level");
        pGFF->WriteStringUnlessDefault(&element, record.m_sCombatScript, "CombatScript", none);
        pGFF->WriteFloatUnlessDefault(&element, record.m_fCombatTime, "CombatTime", 0.0f);
        pGFF->WriteFieldDword(&element, record.m_nCombatMode, "CombatMode");
        pGFF->WriteFieldDword(&element, record.m_nCombatModeType, "CombatModeType");
        pGFF->WriteIntUnlessDefault(&element, record.m_nHmPortType, "HmPortType", 0);
        pGFF->WriteIntUnlessDefault(&element, record.m_nCurSubtype, "CurSubtype", 0);
        pGFF->WriteIntUnlessDefault(&element, record.m_nFollowPlayer, "FollowPlayer", 0);
        pGFF->WriteIntUnlessDefault(&element, record.m_nCurrAppearance, "CurrAppearance", -1);
    }
    const uint8_t selected = m_nActiveHenchman >= 0 && m_nActiveHenchman < kHenchmanSlotCount
                                 ? uint8_t(m_nActiveHenchman)
                                 : kNoHenchman;
    WriteByteUnlessZero(pGFF, pStruct, selected, "Selected");
    return 1;
}

int CPlayerCreature::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CCreature::Load(pGFF, pStruct) == 0)
        return 0;
    const int32_t mode = LoadMode();
    const bool keepCharacter = mode == CObjectStorage::kImportKeepPlayer;
    const bool characterOnly = mode == CObjectStorage::kImportPlayerOnly;

    m_nPlayerOrigApp = pGFF->ReadFieldInt(pStruct, "PlayerOrigApp", nullptr, CurrentAppearance(*this));
    // The player always belongs to the player's faction, whatever the file says.
    if (CGameObject_AI* pAI = GetAI())
        pAI->SetFaction(kPlayerFaction);
    // A player without a current style fights in its first one; an empty list has none to take.
    if (m_nCurrentStyleIndex == -1 && !m_lstStyles.empty())
        TakeFirstStyle(*this);
    if (characterOnly)
        ForceStartStyle();
    m_sPendingArea = pGFF->ReadFieldString(pStruct, "PendingArea", nullptr, CQorString());
    m_sPendingWaypoint = pGFF->ReadFieldString(pStruct, "PendingWP", nullptr, CQorString());
    m_sPendingAreaFrom = pGFF->ReadFieldString(pStruct, "PendingAreaFrom", nullptr, CQorString());
    // Saved as a DWORD; older saves wrote an INT.
    const uint32_t savedArea = pGFF->GetFieldType(pStruct, "CurrentArea", -1) == kGffInt
                                   ? uint32_t(pGFF->ReadFieldInt(pStruct, "CurrentArea", nullptr, 0))
                                   : pGFF->ReadFieldDword(pStruct, "CurrentArea", nullptr, 0);
    // An index that does not fit the id's area bits names no area.
    if (savedArea > 255u)
    {
        D3DLogPrintf("CPlayerCreature::Load: bad CurrentArea %u\n", savedArea);
        return 0;
    }
    m_nCurrentArea = int32_t(savedArea);
    // The trade-show and safe-placement modes always start the player in the demo's area.
    if (const IApplication* pApp = GameObjectServices::GetApplication();
        pApp != nullptr && (pApp->IsKioskMode() || pApp->IsSafePlacementMode()))
    {
        const ICampaign* pCampaign = GameObjectServices::GetCampaign();
        const int32_t demoArea = pCampaign != nullptr ? pCampaign->GetAreaListIndex("qdk_01") : -1;
        if (demoArea >= 0 && demoArea <= 255)
            m_nCurrentArea = demoArea;
        else
            D3DLogPrintf("CPlayerCreature::Load: no area \"qdk_01\", keeping area %d\n", m_nCurrentArea);
    }
    // The player's id carries the index of the area it stands in.
    {
        uint32_t id = GetObjectId() == kInvalidObjectId ? 0u : GetObjectId();
        CObjectId::SetAreaIndex(id, uint32_t(m_nCurrentArea));
        if (id != GetObjectId())
            SetObjectId(id);
    }
    if (!keepCharacter)
    {
        int32_t found = 0;
        const CQorString name = pGFF->ReadFieldString(pStruct, "FirstName", &found, CQorString());
        if (found)
            SetPlayerName(name, -1);
        m_nClass = pGFF->ReadFieldByte(pStruct, "Class", nullptr, 0);
        m_nSkinColor = pGFF->ReadFieldByte(pStruct, "SkinColor", nullptr, 0);
        m_nHairColor = pGFF->ReadFieldByte(pStruct, "HairColor", nullptr, 0);
        m_nTatoo1Color = pGFF->ReadFieldByte(pStruct, "Tatoo1Color", nullptr, 0);
        m_nTatoo2Color = pGFF->ReadFieldByte(pStruct, "Tatoo2Color", nullptr, 0);
        m_sSoundSet = pGFF->ReadFieldString(pStruct, "SoundSet", nullptr, CQorString());
    }
    int32_t foundXP = 0;
    m_nExperience = pGFF->ReadFieldDword(pStruct, "CurrentXP", &foundXP, 0);
    if (!foundXP)
        m_nExperience = pGFF->ReadFieldDword(pStruct, "Experience", nullptr, 0);
    m_nLevel = pGFF->ReadFieldByte(pStruct, "Level", nullptr, 0);
    m_bPolymorphed = pGFF->ReadFieldInt(pStruct, "Polymorphed", nullptr, 0);
    m_nHenchLock = pGFF->ReadFieldInt(pStruct, "HenchLock", nullptr, 0);

    if (!keepCharacter)
    {
        CResStruct map;
        if (pGFF->GetStructField(&map, pStruct, "Map") != 0)
        {
            char label[8];
            for (int32_t slot = 0; slot < kStyleMapSlots; ++slot)
            {
                std::snprintf(label, sizeof(label), "Map%d", slot + 1);
                int32_t found = 0;
                m_aStyleMap[slot] = pGFF->ReadFieldDword(&map, label, &found, kEmptyMapSlot);
                if (!found && slot < 4)
                    m_aStyleMap[slot] = pGFF->ReadFieldDword(&map, kOldMapLabels[slot], nullptr, kEmptyMapSlot);
            }
            m_nMapCurrent = pGFF->ReadFieldDword(&map, "MapCurrent", nullptr, 0);
            m_nMapAvailablePoints = pGFF->ReadFieldDword(&map, "MapAvailablePoints", nullptr, 0);
        }
        CResStruct stats;
        if (pGFF->GetStructField(&stats, pStruct, "Stats") == 0)
            return 0;
        m_nUnassignedPts = int32_t(pGFF->ReadFieldDword(&stats, "UnassignedPts", nullptr, 0));
        // Attributes and bases kept here win over the creature's own copies where they differ; a base equal to
        // the one in force, or with none known (no blueprint yet), is left alone, so loading and saving again
        // writes the same.
        const auto readAttribute = [&](const char* label, int32_t current) {
            const uint32_t value = pGFF->ReadFieldDword(&stats, label, nullptr, 0);
            return value != 0 && value != uint32_t(current) ? int32_t(std::min<uint32_t>(value, INT32_MAX)) : -1;
        };
        const int32_t body = readAttribute("Body", GetBody());
        const int32_t mind = readAttribute("Mind", GetMind());
        const int32_t spirit = readAttribute("Spirit", GetSpirit());
        if (body >= 0 || mind >= 0 || spirit >= 0)
            SetAttributes(body >= 0 ? body : GetBody(), mind >= 0 ? mind : GetMind(), spirit >= 0 ? spirit : GetSpirit());
        const bool blueprint = BlueprintOf<CCreatureBlueprint>(GetStaticCResObject()) != nullptr;
        const auto readBase = [&](const char* label, int32_t over, int32_t (CCreature::*get)() const,
                                  void (CCreature::*set)(int32_t)) {
            if (over == 0 && !blueprint)
                return;
            if (const int32_t value = readAttribute(label, (this->*get)()); value >= 0)
                (this->*set)(value);
        };
        readBase("HealthBase", m_bHealthBaseOver, &CCreature::GetHealthBase, &CCreature::SetHealthBase);
        readBase("ChiBase", m_bChiBaseOver, &CCreature::GetChiBase, &CCreature::SetChiBase);
        readBase("DrunkBase", m_bDrunkBaseOver, &CCreature::GetDrunkBase, &CCreature::SetDrunkBase);
        m_nGold = int32_t(pGFF->ReadFieldDword(&stats, "Gold", nullptr, 0));
        // Players saved before their looks were kept have none; they keep the default.
        CResStruct looks;
        if (pGFF->GetStructField(&looks, pStruct, "Looks") != 0)
            m_nGender = pGFF->ReadFieldByte(&looks, "Gender", nullptr, 0);
    }

    if (!characterOnly)
    {
        m_Journal.Clear();
        if (m_Journal.LoadList(pGFF, pStruct) == 0)
        {
            D3DLogPrintf("CPlayerCreature::Load: more than %d journal quests\n", kMaxJournalQuests);
            return 0;
        }
        m_aGems.clear();
        CResList gems;
        if (pGFF->GetListField(&gems, pStruct, "Gems") != 0)
        {
            const int32_t count = pGFF->GetListCount(&gems);
            if (count > kMaxCarriedGems)
            {
                D3DLogPrintf("CPlayerCreature::Load: %d gems, more than a player carries\n", count);
                return 0;
            }
            for (int32_t i = 0; i < count; ++i)
            {
                CResStruct element;
                auto pGem = std::make_unique<CGem>();
                if (pGFF->GetListElement(&element, &gems, i) == 0)
                    return 0;
                // A gem without an item is saved as an empty struct.
                if (pGFF->GetFieldCount(&element) > 0 && pGem->LoadEffects(pGFF, &element) == 0)
                    return 0;
                m_aGems.push_back(std::move(pGem));
            }
        }
        m_GemHolder.Clear();
        // The worn gems: the "Amulet" struct; players saved before it hold the holder's fields at the top,
        // and those saved before the holder existed have none and keep an empty holder.
        CResStruct amulet;
        CResStruct* pAmulet = pGFF->GetStructField(&amulet, pStruct, "Amulet") != 0 ? &amulet : pStruct;
        if (pGFF->GetFieldType(pAmulet, "OpenGemsList", -1) >= 0 && m_GemHolder.Load(pGFF, pAmulet) == 0)
            return 0;
    }

    m_aRecipes.clear();
    CResList recipes;
    if (pGFF->GetListField(&recipes, pStruct, "Recipes") != 0)
    {
        const int32_t count = pGFF->GetListCount(&recipes);
        for (int32_t i = 0; i < count; ++i)
        {
            CResStruct element;
            if (pGFF->GetListElement(&element, &recipes, i) != 0)
                m_aRecipes.push_back(pGFF->ReadFieldInt(&element, "Recipe", nullptr, 0));
        }
    }

    if (!keepCharacter)
    {
        CResStruct progress;
        if (pGFF->GetStructField(&progress, pStruct, "Progress") != 0 && m_Stats.Load(pGFF, &progress) == 0)
            return 0;
    }

    if (!characterOnly)
    {
        CResStruct henchmen;
        if (pGFF->GetStructField(&henchmen, pStruct, "Henchmen") != 0 && LoadHenchmen(pGFF, &henchmen) == 0)
            return 0;
        CResStruct store;
        if (pGFF->GetStructField(&store, pStruct, "HenchStore") != 0 && LoadHenchmanStore(pGFF, &store) == 0)
            return 0;

        m_aFeedbackItems.SetSize(0);
        m_nFeedbackXP = 0;
        m_nFeedbackSilver = 0;
        CResList items;
        if (pGFF->GetListField(&items, pStruct, "FeedbackItemList") != 0)
        {
            const int32_t count = pGFF->GetListCount(&items);
            for (int32_t i = 0; i < count; ++i)
            {
                CResStruct element;
                if (pGFF->GetListElement(&element, &items, i) == 0)
                    continue;
                const uint16_t id = pGFF->ReadFieldWord(&element, "FBPlotItemID", nullptr, 0);
                if (id != 0 && pGFF->ReadFieldInt(&element, "FBPlotItemCount", nullptr, 0) > 0)
                    m_aFeedbackItems.Add(id);
            }
        }
        m_nFeedbackXP = pGFF->ReadFieldInt(pStruct, "FeedbackXP", nullptr, 0);
        m_nFeedbackSilver = pGFF->ReadFieldInt(pStruct, "FeedbackSilver", nullptr, 0);
    }
    return 1;
}

bool CPlayerCreature::IsCombatModeAllowed(uint32_t mode, uint32_t modeType)
{
    const C2DA* pModes = g_pRules != nullptr ? g_pRules->GetTable(kCombatModeTable) : nullptr;
    const C2DA* pTypes = g_pRules != nullptr ? g_pRules->GetTable(kCombatModeTypeTable) : nullptr;
    if (pModes == nullptr || pTypes == nullptr || mode >= uint32_t(pModes->GetRowCount()) ||
        modeType >= uint32_t(pTypes->GetRowCount()))
        return false;
    const int32_t kind = pModes->GetIntOrZero(int32_t(mode), 8);
    if (kind <= 0)
        return false;
    for (int32_t column = 1; column <= 3; ++column)
        if (pTypes->GetIntOrZero(int32_t(modeType), column) == kind)
            return true;
    return false;
}

int CPlayerCreature::LoadHenchmanStore(CResGFF* pGFF, CResStruct* pStruct)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return 1;
    // The saved store replaces any the area brought.
    CStore* pLast = nullptr;
    while (CStore* pOld = HenchmanStore())
    {
        if (pOld == pLast || pStorage->DeleteObject(pOld->GetObjectId()) != OBJECT_LOOKUP_FOUND)
            break;
        pLast = pOld;
    }
    CGameObject* pObject = pStorage->CreateDynamicObject(CResRef(), OBJECT_TYPE_STORE);
    CStore* pStore = pObject != nullptr ? pObject->AsStore() : nullptr;
    if (pStore == nullptr)
    {
        D3DLogPrintf("CPlayerCreature::Load: no store slot for the henchmen's store\n");
        return 1;
    }
    if (pStore->Load(pGFF, pStruct) == 0)
        return 0;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->AddObjectTag(pStore->GetTag(), pStore->GetObjectId(), 0);
    return 1;
}

int CPlayerCreature::LoadHenchmen(CResGFF* pGFF, CResStruct* pStruct)
{
    ResetHenchmanRecords();
    CResList list;
    if (pGFF->GetListField(&list, pStruct, "HenchList") != 0)
    {
        // Records past the slots have no companion to belong to: they are left out, the rest loads.
        int32_t count = pGFF->GetListCount(&list);
        if (count > kHenchmanSlotCount)
        {
            D3DLogPrintf("CPlayerCreature::Load: %d henchman records, more than the %d slots; the rest is left out\n",
                         count, kHenchmanSlotCount);
            count = kHenchmanSlotCount;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            CResStruct element;
            if (pGFF->GetListElement(&element, &list, i) == 0)
                return 0;
            CHenchmanRecord& record = m_aHenchmanRecords[i];
            record.m_sBaseResref = pGFF->ReadFieldString(&element, "BaseResref", nullptr, record.m_sBaseResref);
            record.m_nState = pGFF->ReadFieldByte(&element, "State", nullptr, 0);
            record.m_nState2 = pGFF->ReadFieldByte(&element, "State2", nullptr, 0);
            record.m_nAvailable = pGFF->ReadFieldInt(&element, "Available", nullptr, 0);
            record.m_nAvailable2 = pGFF->ReadFieldInt(&element, "Available2", nullptr, 0);
            record.m_nLevel = pGFF->ReadFieldByte(&element, "Level", nullptr, 0);
            record.m_sCombatScript = pGFF->ReadFieldString(&element, "CombatScript", nullptr, CQorString());
            // Older saves hold the combat time as a whole number of seconds.
            if (pGFF->GetFieldType(&element, "CombatTime", -1) == kGffDword)
                record.m_fCombatTime = float(pGFF->ReadFieldDword(&element, "CombatTime", nullptr, 0));
            else
                record.m_fCombatTime = pGFF->ReadFieldFloat(&element, "CombatTime", nullptr, 0.0f);
            // The mode is checked against the type the record held before its own type is read.
            const uint32_t defaultMode = record.m_nCombatMode;
            record.m_nCombatMode = pGFF->ReadFieldDword(&element, "CombatMode", nullptr, defaultMode);
            if (!IsCombatModeAllowed(record.m_nCombatMode, record.m_nCombatModeType))
                record.m_nCombatMode = defaultMode;
            record.m_nCombatModeType =
                pGFF->ReadFieldDword(&element, "CombatModeType", nullptr, record.m_nCombatModeType);
            record.m_nHmPortType = pGFF->ReadFieldInt(&element, "HmPortType", nullptr, 0);
            record.m_nCurSubtype = uint8_t(pGFF->ReadFieldInt(&element, "CurSubtype", nullptr, 0));
            record.m_nFollowPlayer = pGFF->ReadFieldInt(&element, "FollowPlayer", nullptr, 0);
            record.m_nCurrAppearance = pGFF->ReadFieldInt(&element, "CurrAppearance", nullptr, -1);
        }
    }
    // A selection outside the slots is none.
    const uint8_t selected = pGFF->ReadFieldByte(pStruct, "Selected", nullptr, 0);
    m_nActiveHenchman = selected < kHenchmanSlotCount ? int32_t(selected) : -1;
    // A selected henchman has its place on the heads-up display.
    if (m_nActiveHenchman >= 0)
        ShowHenchmanPanel(m_nActiveHenchman, m_aHenchmanRecords[size_t(m_nActiveHenchman)].m_nCurSubtype);
    return 1;
}

void CPlayerCreature::ForceStartStyle()
{
    // A character carried into a new game starts in the first of the beginner's styles it knows.
    struct StartStyle
    {
        int32_t id;
        const char* line;
    };
    static const StartStyle kStartStyles[] = {{21, "Sweeping Blades\n"}, {23, "Springing Cat\n"}, {25, ""},
                                              {52, "Ancient Strike\n"}};
    for (size_t index = 0; index < m_lstStyles.size(); ++index)
    {
        const CStyleDescriptor* pStyle = m_lstStyles[index].get();
        if (pStyle == nullptr || pStyle->m_nStyleId < 0)
            continue;
        for (const StartStyle& start : kStartStyles)
        {
            if (pStyle->m_nStyleId != start.id)
                continue;
            m_nCurrentStyleIndex = int32_t(index);
            m_nCurrentStyleId = uint32_t(start.id);
            D3DLogPrintf("VESK MASTER LOAD: Forcing Start Style: %s", start.line);
            return;
        }
    }
    if (!m_lstStyles.empty())
        TakeFirstStyle(*this);
    D3DLogPrintf("VESK MASTER LOAD: Player knows no martial styles?!?\n");
}
