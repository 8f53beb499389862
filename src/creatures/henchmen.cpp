// The player's companions: their thirteen records, choosing one, bringing its creature into play and out
// again, swapping, levels, healing and raising, the trail it follows, placing it when a conversation starts,
// and the copy of the henchmen's store the player keeps.
//
// A companion's creature is a dynamic creature made from the blueprint base name + "0" and tagged with the
// base name; the record keeps only its id, so the creature may come and go. Base names come from saved
// games as well as from the tables: they name a blueprint or a table only when they are plain names.
#include "creatures/playercreature.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/blueprint.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/ingamepanels.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"
#include "world/store.h"
#include "world/trigger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

namespace henchmen_detail
{
// Rules tables: the companions, and the availability each state value gives.
constexpr int32_t kHenchmanTable = 84;
constexpr int32_t kAvailabilityTable = 62;
constexpr const char* kAvailableColumn = "AVAILABLE";
// The combined companion, and the two whose quote, portrait and state it shares.
constexpr int32_t kCombinedHenchman = 10;
constexpr int32_t kCombinedFirst = 7;
constexpr int32_t kCombinedSecond = 8;
// The companion that is never shown as waiting while another is locked in.
constexpr int32_t kAlwaysShownHenchman = 12;
// Either status on the player keeps HandleHenchmanResurrection from healing or raising the
// companion.
constexpr int32_t kStatusDying = 8;
constexpr int32_t kStatusDead = 9;
// A companion joins: the floating text over the player.
constexpr int32_t kJoinFloatyRow = 11;
constexpr int32_t kJoinStrRef = 19880;
// A new level: the floating text over the companion.
constexpr int32_t kLevelFloatyRow = 4;
constexpr int32_t kLevelStrRef = 6173;
// The locked line is shown over the companion that says it.
constexpr int32_t kLockedLineFloatyRow = 0;
// Visual effects of a companion appearing and of one taking another's place.
constexpr uint16_t kSpawnEffect = 8020;
constexpr uint16_t kSwapEffect = 8104;
// The effect-definition row that raises a fallen companion (integer 0 set to 1).
constexpr int32_t kRevivalEffectRow = 35;
// The flag the creature sweep and the conversation camera read: set on the selected companion.
constexpr uint32_t kCompanionFlag = 0x40;
// Set up from the level table: AI faction, neutral-behaviour row and combat template row.
constexpr int32_t kCompanionFaction = 7;
constexpr int32_t kCompanionBehavior = 4;
constexpr int32_t kCompanionCombatTemplate = 13;
constexpr int32_t kCompanionAILevel = 2;
// The companion whose blueprint also switches on its body override.
constexpr const char* kBodyOverrideBlueprint = "q00h_omvher0";
// The trail: at most five points, a new one only a unit from the last; the frames between points and
// between follow orders (fewer in combat mode), and the near distances.
constexpr size_t kTrailPoints = 5;
constexpr float kTrailSpacing = 1.0f;
constexpr uint64_t kTrailFrames = 30;
constexpr uint64_t kCombatTrailFrames = 10;
// A companion within this horizontal distance of the player gets no move order; while the player
// fights the shorter distance below takes its place.
constexpr float kNearDistance = 2.0f;
constexpr float kCombatNearDistance = 1.0f;
// Measured from the companion to the player with a strict comparison: at 4.5 units the order runs,
// at exactly 4.0 it uses mode 0.
constexpr float kRunDistance = 4.0f;
constexpr float kFollowRange = 5.0f;
constexpr float kCombatFollowValue = 2.5f;
// Movement mode 1 of the move action runs.
constexpr int32_t kMoveRun = 1;
// Where a companion is placed: behind a creature anchor; the distance from the camera when the player is
// the anchor (the camera must be within kCameraReach of the player, else the point behind the player is
// taken); half a unit behind the player when the way there is blocked.
constexpr float kBehindAnchor = 2.0f;
constexpr float kFromCamera = 2.0f;
constexpr float kCameraReach = 6.0f;
constexpr float kBehindPlayer = 1.5f;
constexpr float kBlockedBehind = 0.5f;
constexpr float kSafePointRadius = 1000.0f;
// Walk-mesh materials a creature walks on.
constexpr int32_t kWalkMaterial = 1;
// A conversation brings the companion to the henchman-data trigger the player stands in.
constexpr float kTriggerSearch = 100.0f;
// The henchmen's store and the player's copy of it.
constexpr const char* kSourceStoreTag = "q00h_henchstore";
constexpr const char* kCopyStoreTag = "q00h_henchstorea";

// Gives null while there is no rules object, so callers test the result before they read a row.
const C2DA* HenchmanRulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// Whether a name from the data may name a resource: letters, digits and underscores, and short enough to
// leave room for `extra` characters.
bool IsPlainName(const CQorString& name, int32_t extra)
{
    const char* text = name.CStr();
    // The length test includes `extra`: SpawnHenchman passes 1 because it appends "0", so its base
    // name must be at least one character shorter than a full resource name. The cast is needed
    // because isalnum is undefined for negative char values.
    return !name.IsEmpty() && name.GetLength() + extra <= CResRef::kLength &&
           std::all_of(text, text + name.GetLength(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

// Enters the companion's tag with the campaign once: a companion brought back keeps its entry.
void RegisterCompanionTag(ICampaign& campaign, const CQorString& tag, uint32_t id)
{
    // Several objects may share a tag, so the entries are walked by number until this id turns up
    // or the invalid id marks the end. The loop has no limit of its own and relies on that end
    // mark.
    for (int32_t n = 0;; ++n)
    {
        const uint32_t known = campaign.GetObjectIdByTag(tag, n, 0);
        if (known == id)
            return;
        if (known == kInvalidObjectId)
            break;
    }
    campaign.AddObjectTag(tag, id, 1);
}

// An id that is invalid, names no object or names something other than a creature gives null in
// each case, so callers need a single test.
CCreature* CreatureOf(uint32_t id)
{
    CGameObject* pObject = id != kInvalidObjectId ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

Vector Horizontal(const Vector& v)
{
    return Vector{v.x, v.y, 0.0f};
}

// Height is left out, so a companion standing right above or below the player counts as being at
// distance zero.
float HorizontalDistance(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The horizontal unit direction of a facing; +x when it has none.
Vector FlatDirection(const Vector& facing)
{
    Vector flat = Horizontal(facing);
    // A facing straight up or down leaves nothing in the plane, and a zero vector has no direction
    // to normalise.
    if (flat.x == 0.0f && flat.y == 0.0f)
        return Vector{1.0f, 0.0f, 0.0f};
    return Vector::Normalize(flat);
}

void TurnTowards(CCreature& creature, const Vector& point)
{
    Vector toward = Horizontal(point - creature.GetPosition());
    // When the point lies on the creature's own vertical there is no direction to turn to and the
    // old facing stays.
    if (toward.x != 0.0f || toward.y != 0.0f)
        creature.SetFacingImmediate(Vector::Normalize(toward));
}

// A raised companion: the revival effect of its row with integer 0 set to 1.
void Revive(CCreature& creature)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // Without a campaign, or when it makes no effect, the creature stays as it is; callers are not
    // told.
    if (CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(kRevivalEffectRow, 1) : nullptr)
        creature.ApplyEffect(pEffect, 0, 0);
}
} // namespace henchmen_detail

using namespace henchmen_detail;

// ---- Records

void CPlayerCreature::ResetHenchmanRecords()
{
    // Either table may be absent: the records are still reset, and without the availability table
    // they start unavailable, which SpawnHenchman and SelectHenchman refuse. The creature ids in
    // m_aHenchmen are not touched here.
    const C2DA* pTable = HenchmanRulesTable(kHenchmanTable);
    const C2DA* pAvailability = HenchmanRulesTable(kAvailabilityTable);
    int32_t available = 0;
    if (pAvailability != nullptr)
        pAvailability->GetInt(0, kAvailableColumn, available);
    for (int32_t i = 0; i < kHenchmanSlotCount; ++i)
    {
        CHenchmanRecord& record = m_aHenchmanRecords[i];
        // The record is put back to its defaults before any cell is read, so nothing from earlier
        // play survives in a field the table does not fill.
        record = CHenchmanRecord();
        // Both forms start from row 0, the same row SetHenchmanState reads for state 0.
        record.m_nAvailable = record.m_nAvailable2 = available;
        // Slots beyond the last table row keep their defaults and the starting availability.
        if (pTable == nullptr || i >= pTable->GetRowCount())
            continue;
        if (pTable->GetColumnCount() > 1)
            pTable->GetCellString(i, 1, record.m_sBaseResref);
        record.m_nCombatMode = uint32_t(pTable->GetIntOrZero(i, 2));
        record.m_nCombatModeType = uint32_t(pTable->GetIntOrZero(i, 9));
        pTable->GetString(i, "Portrait", record.m_sPortrait);
        pTable->GetInt(i, "DescStrRef", record.m_nDescription);
        CQorString name;
        pTable->GetString(i, "Henchman", name);
        // The quote name is built from the companion's table name in lower case: "Abc" gives
        // "sel_abc".
        record.m_sQuote = CQorString("sel_") + name.LowerCase();
        pTable->GetInt(i, "LeftPartyStrRef", record.m_nLeftPartyLine);
        pTable->GetInt(i, "KidnapedStrRef", record.m_nKidnappedLine);
        pTable->GetInt(i, "DefeatedStrRef", record.m_nDefeatedLine);
    }
    m_nActiveHenchman = -1;
    // The lock is released together with the selection, because SelectHenchman refuses any change
    // while it is set.
    m_nHenchLock = 0;
    m_nSwapHenchman = kNoHenchman;
    m_nSwapSubtype = 0;
    m_nHenchmanCombatStart = 0;
    m_bHenchmanCombatSetup = 0;
}

// The id is looked up again at each call, so a creature that has gone gives null rather than a
// stale pointer. An index outside the slots also gives null, which lets callers pass
// m_nActiveHenchman while it is -1.
CCreature* CPlayerCreature::GetHenchmanObject(int32_t index) const
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return nullptr;
    CCreature* pCreature = CreatureOf(m_aHenchmen[index]);
    if (pCreature != nullptr && CObjectId::IsStatic(pCreature->GetObjectId()))
    {
        QOR_WARNING("GetHenchmanObject: Trying to use a static creature with reserved henchman tag! Henchman "
                    "should only be dynamic!");
        return nullptr;
    }
    return pCreature;
}

// Recognises a companion by the creature alone, without m_aHenchmen, so it also works before the
// creature has been entered in a slot. For the base name "q00h_abc" the blueprint must be
// "q00h_abc0" and the tag "q00h_abc".
int32_t CPlayerCreature::GetHenchmanIndex(const CCreature* pCreature) const
{
    if (pCreature == nullptr)
        return -1;
    const CQorString blueprint(pCreature->GetResRef().CStr());
    for (int32_t i = 0; i < kHenchmanSlotCount; ++i)
    {
        const CQorString& base = m_aHenchmanRecords[i].m_sBaseResref;
        // Without this test an unused record would match an untagged creature whose blueprint is
        // named "0".
        if (base.IsEmpty())
            continue;
        // The blueprint name may come in any case; the tag is the companion's own and must match exactly.
        if ((base + CQorString("0")).CompareNoCase(blueprint) && pCreature->GetTag() == base)
            return i;
    }
    return -1;
}

// Searches the table and not the records. The row serves as a record index because
// ResetHenchmanRecords fills record i from row i.
int32_t CPlayerCreature::GetHenchmanIndexByTableName(const char* name)
{
    const C2DA* pTable = HenchmanRulesTable(kHenchmanTable);
    if (pTable == nullptr || name == nullptr)
        return -1;
    const CQorString wanted(name);
    for (int32_t row = 0; row < pTable->GetRowCount(); ++row)
    {
        CQorString cell;
        if (pTable->GetString(row, "BaseResRef", cell) && cell.CompareNoCase(wanted))
            return row;
    }
    return -1;
}

bool CPlayerCreature::IsSelectedHenchman(const CCreature* pCreature) const
{
    if (pCreature == nullptr || m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
        return false;
    // Ids are compared without a lookup. DismissHenchman sets the slot to the invalid id, so a
    // dismissed creature stops counting at once even while m_nActiveHenchman still names its slot.
    return m_aHenchmen[m_nActiveHenchman] == pCreature->GetObjectId();
}

CQorString CPlayerCreature::GetHenchmanQuote(int32_t index, int32_t subtype) const
{
    if (index < 0 || index >= kHenchmanSlotCount)
    {
        QOR_ASSERT("CPlayerCreature::GetHenchmanQuote(): Invalid henchman index.");
        return CQorString();
    }
    // The combined companion has no quote of its own in use: index 10 with subtype 1 reads record
    // 8, with any other subtype record 7.
    if (index == kCombinedHenchman)
        index = subtype == 1 ? kCombinedSecond : kCombinedFirst;
    return m_aHenchmanRecords[index].m_sQuote;
}

// Appends at most one letter to the portrait name, and the first test that matches decides it, so
// the order of the tests matters. With companion 5 selected and locked in, companion 3 in state 1
// gets "q"; without the lock and outside combat its own portrait type decides.
CQorString CPlayerCreature::GetHenchmanPortrait(int32_t index, int32_t subtype) const
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return CQorString();
    const int32_t source =
        index == kCombinedHenchman ? (subtype == 1 ? kCombinedSecond : kCombinedFirst) : index;
    CQorString portrait = m_aHenchmanRecords[source].m_sPortrait;
    // Only the picture is borrowed from record 7 or 8; the state and the portrait type come from
    // the companion's own record.
    const CHenchmanRecord& record = m_aHenchmanRecords[index];
    const int32_t state = subtype == 0 ? record.m_nState : record.m_nState2;
    const bool selected = index == m_nActiveHenchman;
    // Companion 12 is exempt from the lock only. It goes on to the tests below and can still get
    // "q" from its state or from the player's combat.
    if (m_nActiveHenchman >= 0 && m_nHenchLock != 0 && !selected && state == 1 && index != kAlwaysShownHenchman)
        return portrait + CQorString("q");
    if (state == 0)
        return portrait + CQorString("d");
    if (state != 1)
        return portrait + CQorString("q");
    // Here the state is 1 for certain. While the player fights, those not selected get "q"
    // whatever their portrait type is.
    if (!selected && m_bInCombat != 0)
        return portrait + CQorString("q");
    if (record.m_nHmPortType == 1)
        return portrait + CQorString("g");
    if (record.m_nHmPortType == 2)
        return portrait + CQorString("e");
    return portrait;
}

// Sets the availability and the state of one form. The availability is written first, so that the
// selection is dropped by the new value, and the state last, because the joining text depends on
// the old one.
void CPlayerCreature::SetHenchmanState(int32_t index, int32_t subtype, int32_t state)
{
    const C2DA* pTable = HenchmanRulesTable(kAvailabilityTable);
    if (index < 0 || index >= kHenchmanSlotCount || (subtype != 0 && subtype != 1))
        return;
    // A state the table has no row for reads the table's default: the state itself is still the script's.
    int32_t available = 0;
    if (pTable != nullptr)
        pTable->GetInt(state, kAvailableColumn, available);
    CHenchmanRecord& record = m_aHenchmanRecords[index];
    CHenchmanRecord* pMirror = nullptr;
    // The combined companion's forms are copied into the first form of the single companions: a
    // state for index 10 with subtype 1 also goes to m_nAvailable and m_nState of record 8.
    // Setting record 7 or 8 directly leaves record 10 alone.
    if (index == kCombinedHenchman)
        pMirror = &m_aHenchmanRecords[subtype == 0 ? kCombinedFirst : kCombinedSecond];
    (subtype == 0 ? record.m_nAvailable : record.m_nAvailable2) = available;
    if (pMirror != nullptr)
        pMirror->m_nAvailable = available;
    // Losing availability in either form ends the selection. No dismissal is asked for and no
    // waypoint given, so the creature stays where it stands; while the lock is set SelectHenchman
    // returns early and the selection remains.
    if (available == 0 && index == m_nActiveHenchman)
        SelectHenchman(kNoHenchman, 0, kInvalidObjectId, kInvalidObjectId, 0);
    uint8_t& stateByte = subtype == 0 ? record.m_nState : record.m_nState2;
    // The text marks the step from state 0 to another state. A change from 1 to 2 shows nothing,
    // and the test must come before the byte is overwritten.
    if (stateByte == 0 && state != 0)
        AddFloatyStrRef(GetObjectId(), kJoinFloatyRow, kJoinStrRef);
    stateByte = uint8_t(state);
    if (pMirror != nullptr)
        pMirror->m_nState = uint8_t(state);
}

// ---- Bringing companions into play and out of it

int32_t CPlayerCreature::SpawnHenchman(CHenchmanSpawnRequest& request)
{
    // Puts a companion in play without selecting it. The result is 0 when the request is refused,
    // and 1 once the creature is entered in its slot, even if no place was found and it was
    // neither moved nor activated. On a placement the request receives the position and facing
    // really used.
    const int32_t index = request.m_nIndex;
    if (index < 0 || index >= kHenchmanSlotCount)
        return 0;
    // The lock stops unforced requests only. Force does not help against the availability test
    // that follows.
    if (m_nActiveHenchman >= 0 && m_nHenchLock != 0 && request.m_bForce == 0)
        return 0;
    CHenchmanRecord& record = m_aHenchmanRecords[index];
    if ((request.m_nSubtype == 0 ? record.m_nAvailable : record.m_nAvailable2) == 0)
        return 0;
    const CQorString& base = record.m_sBaseResref;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (!IsPlainName(base, 1) || pCampaign == nullptr || pStorage == nullptr)
    {
        // An empty base name belongs to an unused record and is refused without a log line.
        if (!base.IsEmpty())
            D3DLogPrintf("CPlayerCreature::SpawnHenchman: refused base name '%s'\n", base.CStr());
        return 0;
    }

    // A companion dismissed earlier is still registered under its base name: it is taken again. An object
    // of the area's own (static) with that tag is not a companion.
    CCreature* pCompanion = nullptr;
    const uint32_t known = pCampaign->GetObjectIdByTag(base, 0, 0);
    if (known != kInvalidObjectId && CObjectId::IsStatic(known))
    {
        QOR_WARNING("GetHenchmanObject: Trying to use a static creature with reserved henchman tag! Henchman "
                    "should only be dynamic!");
        return 0;
    }
    // An unknown tag and an id whose creature has gone both end as null here, and both lead to a
    // new creature.
    pCompanion = CreatureOf(known);
    if (pCompanion == nullptr)
    {
        const CQorString blueprint = base + CQorString("0");
        CGameObject* pMade = pStorage->CreateDynamicObject(CResRef(blueprint.CStr()), kObjectTypeCreature);
        pCompanion = pMade != nullptr ? pMade->AsCreature() : nullptr;
        const CBlueprint* pBlueprint =
            pCompanion != nullptr ? BlueprintOf<CBlueprint>(pCompanion->GetStaticCResObject()) : nullptr;
        if (pBlueprint == nullptr || !pBlueprint->IsParsed())
        {
            D3DLogPrintf("CPlayerCreature::SpawnHenchman: no companion from '%s'\n", blueprint.CStr());
            // The object may exist without being a creature or without a parsed blueprint. It is
            // neither tagged nor registered yet, so deleting it leaves no entry behind.
            if (pMade != nullptr)
                pStorage->DeleteObject(pMade->GetObjectId());
            return 0;
        }
        // The tag must be the bare base name: GetHenchmanIndex compares it, and the next spawn
        // finds the creature by it.
        pCompanion->SetTag(base);
        RegisterCompanionTag(*pCampaign, base, pCompanion->GetObjectId());
    }
    // The lookup by tag could return the player's own creature, which must not be placed or
    // entered as its own companion.
    if (pCompanion == this)
        return 0;

    // The place: by the anchor when it has one, else the point asked for.
    Vector point = request.m_vPoint;
    Vector orientation = request.m_vOrientation;
    CGameObject* pAnchor =
        request.m_nAnchorId != kInvalidObjectId ? GameObjectServices::FindObject(request.m_nAnchorId) : nullptr;
    // The comparison is with the player's own object, so a missing anchor is never taken for it.
    const bool anchoredOnPlayer = pAnchor == this;
    if (anchoredOnPlayer)
    {
        // Between the camera and the player, two units from the camera, so the companion comes into view
        // facing the player; a camera far off (or none) gives the point behind the player.
        const Vector at = GetPosition();
        // Set first as the fallback the camera may replace. With the player at (0, 0) facing +x
        // this is (-1.5, 0).
        point = at - FlatDirection(GetOrientation()) * kBehindPlayer;
        ICamera* pCamera = pCampaign->GetCamera();
        if (pCamera != nullptr)
        {
            const Vector camera = pCamera->GetPosition();
            const float reach = HorizontalDistance(camera, at);
            // The lower bound keeps the point, two units from the camera, short of the player, and
            // also means that camera and player are not on one vertical, so there is a direction
            // between them.
            if (reach > kFromCamera && reach <= kCameraReach)
            {
                Vector toPlayer = Horizontal(at - camera);
                Vector::Normalize(toPlayer);
                // The height is the player's, because the camera's own height says nothing about
                // the ground.
                point = Vector{camera.x, camera.y, at.z} + toPlayer * kFromCamera;
            }
        }
        orientation = FlatDirection(at - point);
    }
    else if (CCreature* pCreature = pAnchor != nullptr ? pAnchor->AsCreature() : nullptr)
    {
        // A creature anchor gives its facing to the companion, which stands behind it: an anchor
        // at (10, 5) facing +x puts the companion at (8, 5).
        orientation = FlatDirection(pCreature->GetOrientation());
        point = pCreature->GetPosition() - orientation * kBehindAnchor;
    }
    else if (pAnchor != nullptr && pAnchor->GetPositional() != nullptr)
    {
        // Another object with a position is used exactly as it stands. An anchor without one
        // leaves the point and facing of the request in force.
        point = pAnchor->GetPosition();
        orientation = pAnchor->GetOrientation();
    }
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea != nullptr && request.m_bPlaceBehind != 0 && anchoredOnPlayer)
    {
        // Only a request that asks for it and is anchored on the player tests the way from the
        // player to the point. Any result but 1 counts as blocked.
        CWalkMeshHitTest walking;
        walking.m_nMaterialIndex = kWalkMaterial;
        if (pArea->HitTest(GetPosition(), point, pCompanion->GetPersonalRadius(), 0.5f, &walking,
                           pCompanion->GetObjectId(), 1) != 1)
        {
            // The facing is worked out again because the point has moved: a player at (0, 0)
            // facing +x gives (-0.5, 0) and a companion looking along +x.
            point = GetPosition() - FlatDirection(GetOrientation()) * kBlockedBehind;
            orientation = FlatDirection(GetPosition() - point);
        }
    }
    Vector settled;
    // Everything that touches the creature's place and activity depends on this search. Without an
    // area or a free point the companion stays as it was, yet the slot below is still filled.
    if (pArea != nullptr && pArea->FindSafePointNear(point.x, point.y, point.z, kSafePointRadius, pCompanion, 0.5f,
                                                     settled, nullptr, 1, 1, 1) != 0)
    {
        pCompanion->ClearStatusList();
        // A companion already in play keeps its queued actions and is only moved; one brought back
        // or newly made starts with an empty queue and is activated.
        if (!pCompanion->IsActive())
        {
            if (CGameObject_AI* pAI = pCompanion->GetAI())
            {
                pAI->ClearAllActions();
                // A creature made in play has no AI level of its own file: it takes the one the area's
                // creatures take, so its actions run.
                if (pAI->GetAILevel() < 0)
                    pAI->SetAILevel(kCompanionAILevel);
            }
            pCompanion->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
            pCompanion->Activate();
            if (CQorString(pCompanion->GetResRef().CStr()).CompareNoCase(CQorString(kBodyOverrideBlueprint)))
                pCompanion->SetBodyOverride(1);
        }
        pCompanion->SetPosition(settled, 1);
        pCompanion->SetFacingImmediate(FlatDirection(orientation));
        pCompanion->ReturnToIdle(0);
        // SelectHenchman sets m_nActiveHenchman before it spawns, so its companion gets the flag
        // here; one spawned by SwapHenchman is not the selected one and has it cleared.
        const bool selected = index == m_nActiveHenchman;
        pCompanion->SetFlagBits(kCompanionFlag, selected ? 1 : 0);
        if (request.m_bSkipEffect == 0)
            pCompanion->GetVisualEffects()->CreateVisualEffect(kSpawnEffect, 1, 3, nullptr, 0.0f, -1,
                                                               CQorString("HeadBone"), CQorString("Root"),
                                                               Vector());
        request.m_vPoint = settled;
        request.m_vOrientation = FlatDirection(orientation);
    }

    // The slot must be filled before the level is set, because SetHenchmanLevel finds the creature
    // through it.
    m_aHenchmen[index] = pCompanion->GetObjectId();
    record.m_nCurSubtype = uint8_t(request.m_nSubtype);
    SetHenchmanLevel(index, m_nLevel, 0);
    // The recorded points lead to where the companion was before, not to its new place.
    ClearHenchmanTrail();
    // An appearance stored in the record is put on again at each spawn, since the creature may be
    // a new one; -1 stands for none.
    if (record.m_nCurrAppearance != -1)
    {
        pCompanion->Transform(record.m_nCurrAppearance, -1);
        // Looping: no once flag.
        if (CAnimBase* pBase = pCompanion->GetAnimBase())
            if (Gob* pBody = pBase->GetModel(CANIMBASE_CREATURE_BODY))
                pBody->PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr);
    }
    return 1;
}

// Takes one of three ways: while locked only a line is shown, an index outside the slots ends the
// selection, and a valid index selects that companion and spawns it. An unavailable companion
// changes nothing.
void CPlayerCreature::SelectHenchman(int32_t index, int32_t subtype, uint32_t waypointId, uint32_t anchorId,
                                     int32_t dismiss)
{
    if (m_nHenchLock != 0)
    {
        // Locked in: the companion only says so.
        if (m_nActiveHenchman >= 0 && m_nActiveHenchman < kHenchmanSlotCount)
            if (CCreature* pCurrent = GetHenchmanObject(m_nActiveHenchman))
                AddFloatyStrRef(pCurrent->GetObjectId(), kLockedLineFloatyRow,
                                m_aHenchmanRecords[m_nActiveHenchman].m_nLockedLine);
        return;
    }
    CGameObject* pWaypoint = waypointId != kInvalidObjectId ? GameObjectServices::FindObject(waypointId) : nullptr;
    if (index < 0 || index >= kHenchmanSlotCount)
    {
        if (m_nActiveHenchman >= 0)
        {
            // Ending the selection removes the creature only on request. Otherwise it is moved to
            // the waypoint if there is one, and without a waypoint it simply stays; in both cases
            // its slot keeps the id.
            if (dismiss != 0)
                DismissHenchman(m_nActiveHenchman);
            else if (CCreature* pCurrent = GetHenchmanObject(m_nActiveHenchman);
                     pCurrent != nullptr && pWaypoint != nullptr)
            {
                // Orders from before the move would walk the companion away from the waypoint
                // again.
                pCurrent->GetAI()->ClearAllActions();
                pCurrent->SetPosition(pWaypoint->GetPosition(), 1);
                pCurrent->SetFacingImmediate(FlatDirection(pWaypoint->GetOrientation()));
            }
        }
        ShowHenchmanPanel(kNoHenchman, 0);
        m_nActiveHenchman = -1;
        return;
    }
    CHenchmanRecord& record = m_aHenchmanRecords[index];
    // The form needs both the table's availability and a state other than 0; SpawnHenchman tests
    // the availability alone.
    const bool available = subtype == 0 ? record.m_nAvailable != 0 && record.m_nState != 0
                                        : record.m_nAvailable2 != 0 && record.m_nState2 != 0;
    if (!available)
        return;
    const int32_t previous = m_nActiveHenchman;
    // Read before the next line overwrites it, so that a change of form can be told from choosing
    // the same companion again.
    const int32_t previousSubtype = record.m_nCurSubtype;
    record.m_nCurSubtype = uint8_t(subtype == 1 ? 1 : 0);
    // Must precede the spawn, which marks the creature as selected by comparing with this index.
    m_nActiveHenchman = index;
    // Choosing the same companion in the same form does nothing while its creature exists. A
    // changed form or a lost creature goes through the spawn.
    if (previous == index && previousSubtype == record.m_nCurSubtype && GetHenchmanObject(index) != nullptr)
        return;
    // Without `dismiss` the previous companion stays in play unselected. A mere change of form
    // never dismisses, as the spawn takes the same creature again.
    if (dismiss != 0 && previous >= 0 && previous != index)
        DismissHenchman(previous);
    ShowHenchmanPanel(index, record.m_nCurSubtype);
    CHenchmanSpawnRequest request;
    request.m_nIndex = index;
    request.m_nSubtype = record.m_nCurSubtype;
    // An inactive waypoint is treated like none and the player's place is used; an anchor, when
    // given, can still override either in SpawnHenchman.
    if (pWaypoint != nullptr && pWaypoint->GetActiveBit())
    {
        request.m_vPoint = pWaypoint->GetPosition();
        request.m_vOrientation = pWaypoint->GetOrientation();
    }
    else
    {
        request.m_vPoint = GetPosition();
        request.m_vOrientation = GetOrientation();
    }
    request.m_nAnchorId = anchorId;
    request.m_bForce = 1;
    SpawnHenchman(request);
}

// The creature is deactivated and not deleted, and it keeps its tag entry with the campaign, which
// is how SpawnHenchman finds it again. m_nActiveHenchman is not changed, and a valid index gives 1
// even when no creature was there.
int32_t CPlayerCreature::DismissHenchman(int32_t index)
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return 0;
    CCreature* pCompanion = GetHenchmanObject(index);
    // Leaving combat works by index, so it has to happen while the slot still holds the creature.
    if (pCompanion != nullptr)
        HenchmanLeaveCombat(index, 1);
    m_aHenchmen[index] = kInvalidObjectId;
    if (pCompanion != nullptr)
        pCompanion->Deactivate(0);
    return 1;
}

// The selection survives, so BringHenchmanAtArrival can later bring the selected companion back.
void CPlayerCreature::DismissAllHenchmen()
{
    for (int32_t i = 0; i < kHenchmanSlotCount; ++i)
        if (GetHenchmanObject(i) != nullptr)
            DismissHenchman(i);
}

void CPlayerCreature::BringHenchmanAtArrival()
{
    // With the flags cleared, the next recording and the next follow step need not wait out an
    // interval counted from before the arrival.
    m_bTrailStamped = m_bFollowStamped = false;
    m_nTrailStamp = m_nFollowStamp = 0;
    ClearHenchmanTrail();
    if (m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[m_nActiveHenchman];
    if ((record.m_nCurSubtype == 0 ? record.m_nState : record.m_nState2) == 0)
        return;
    CHenchmanSpawnRequest request;
    request.m_nIndex = m_nActiveHenchman;
    request.m_nSubtype = record.m_nCurSubtype;
    request.m_vPoint = GetPosition();
    request.m_vOrientation = GetOrientation();
    // Together with the player as anchor this turns on the test of the way to the chosen point.
    request.m_bPlaceBehind = 1;
    request.m_nAnchorId = GetObjectId();
    request.m_bSkipEffect = 1;
    // The companion may be locked in at an arrival, and an unforced request would then be refused.
    request.m_bForce = 1;
    SpawnHenchman(request);
}

void CPlayerCreature::FadeInHenchman(CCreature& companion)
{
    if (companion.GetAnimBase() == nullptr)
        return;
    companion.GetVisualEffects()->CreateVisualEffect(kSwapEffect, 1, 3, nullptr, 0.0f, -1, CQorString("HeadBone"),
                                                     CQorString("Root"), Vector());
    // The creature starts fully transparent, with the time left equal to the whole length of the
    // fade. Without an animation base neither the effect nor the fade is started.
    companion.SetModelAlpha(0.0f);
    companion.m_fArrivalFadeLeft = companion.m_fArrivalFadeSeconds = CCreature::kArrivalFadeSeconds;
}

// Exchanges two companions neither of which is selected; the old one must be in play. Once the
// exchange has begun the result is 1, even if the new companion could not be spawned and the old
// one was called back.
int32_t CPlayerCreature::SwapHenchman(int32_t oldIndex, int32_t newIndex)
{
    if (oldIndex < 0 || oldIndex >= kHenchmanSlotCount || newIndex < 0 || newIndex >= kHenchmanSlotCount ||
        oldIndex == m_nActiveHenchman || newIndex == m_nActiveHenchman || oldIndex == newIndex)
        return 0;
    CCreature* pOld = GetHenchmanObject(oldIndex);
    if (pOld == nullptr)
        return 0;
    // Raising comes before healing, and both come before the dismissal, because HealHenchman
    // reaches the creature through the slot that DismissHenchman empties.
    if (pOld->IsDead())
        Revive(*pOld);
    HealHenchman(oldIndex);
    CHenchmanSpawnRequest request;
    request.m_nIndex = newIndex;
    request.m_vPoint = pOld->GetPosition();
    request.m_vOrientation = pOld->GetOrientation();
    request.m_bForce = 1;
    DismissHenchman(oldIndex);
    if (SpawnHenchman(request) != 0)
    {
        if (CCreature* pNew = GetHenchmanObject(newIndex))
            FadeInHenchman(*pNew);
        return 1;
    }
    // The new companion was refused before the request's place was overwritten, so the same
    // request puts the old one back where it stood, in the form it had.
    request.m_nIndex = oldIndex;
    request.m_nSubtype = m_aHenchmanRecords[oldIndex].m_nCurSubtype;
    SpawnHenchman(request);
    return 1;
}

// ---- Levels, healing and raising

void CPlayerCreature::SetHenchmanLevel(int32_t index, int32_t level, int32_t advance)
{
    if (index < 0 || index >= kHenchmanSlotCount)
        return;
    CHenchmanRecord& record = m_aHenchmanRecords[index];
    // The level is kept in a byte: 300 is stored as 255 and -3 as 0. Clamping before the
    // comparison means that a repeated 300 counts as no change.
    const uint8_t stored = uint8_t(std::clamp(level, 0, 255));
    // An unchanged level shows no text and does not apply the level table, which would also refill
    // health and chi.
    if (stored == record.m_nLevel)
        return;
    // The level is kept even when no creature is in play.
    record.m_nLevel = stored;
    CCreature* pCompanion = GetHenchmanObject(index);
    if (pCompanion == nullptr)
        return;
    // In a fight the new level waits: the companion's strength does not change under the player's eyes.
    if (pCompanion->m_bInCombat == 0)
    {
        ApplyHenchmanLevelTable(index, *pCompanion, advance);
        record.m_bLevelTablePending = 0;
    }
    else
        record.m_bLevelTablePending = 1;
    AddFloatyStrRef(pCompanion->GetObjectId(), kLevelFloatyRow, kLevelStrRef);
}

// Sets a creature up as the companion of that index. The tag and the slot are written first and
// stay written when the result is 0, that is when there is no usable level table or no row for the
// level.
int32_t CPlayerCreature::ApplyHenchmanLevelTable(int32_t index, CCreature& creature, int32_t advance)
{
    CHenchmanRecord* pRecord = HenchmanRecord(index);
    if (pRecord == nullptr)
        return 0;
    creature.SetTag(pRecord->m_sBaseResref);
    m_aHenchmen[index] = creature.GetObjectId();
    // The level table is the 2DA named after the base name without its first five characters.
    const CQorString& base = pRecord->m_sBaseResref;
    // For example "q00h_abc" reads the table "abc". A base name of five characters or fewer gives
    // an empty name, which the next test refuses.
    const CQorString name = base.GetLength() > 5 ? base.SubString(5, -1) : CQorString();
    if (!IsPlainName(name, 0))
    {
        if (!base.IsEmpty())
            QOR_WARNING_F("CPlayerCreature::ApplyHenchmanLevelTable(): no level table for '%s'", base.CStr());
        return 0;
    }
    C2DA table(CResRef(name.CStr()), 0);
    const int32_t row = pRecord->m_nLevel;
    // The level is the row number, so level 7 reads row 7. Past the last row the creature keeps
    // its values, faction and combat template.
    if (!table.Load2DArray() || row >= table.GetRowCount())
        return 0;
    int32_t style = -1;
    if (table.GetInt(row, "STYLE0", style) && style != -1)
    {
        C2DA styles(CResRef("henchstyles"), 0);
        int32_t styleId = -1;
        // Two numbers are in play: the level table gives a row of "henchstyles", and that row's ID
        // is the number the creature's known styles are searched by.
        if (styles.Load2DArray() && style >= 0 && style < styles.GetRowCount() && styles.GetInt(style, "ID", styleId))
        {
            creature.AddHenchmanStyle(style, &styles);
            // The style is added first so that this search can find it; one that is already
            // current is not selected again.
            const int32_t known = creature.FindKnownStyle(styleId);
            if (known >= 0 && known != creature.GetCurrentStyleIndex())
                creature.SelectStyleIndex(known, -1, 0);
            int32_t advanceInfo = 0;
            // The advancement goes to the style that is current after the selection above.
            // SpawnHenchman passes 0 for `advance`, so bringing a companion into play does not
            // grant it again.
            if (advance != 0 && table.GetInt(row, "AdvanceInfo", advanceInfo) && advanceInfo >= 1)
            {
                if (CStyleDescriptor* pStyle = creature.GetCurrentStyleDescriptor())
                {
                    creature.ApplyStyleAdvancement(*pStyle, advanceInfo);
                    if (creature.IsActive())
                        creature.UpdateStyleWeapon(1);
                }
            }
        }
    }
    float value = 0.0f;
    // The value is cut to a whole number for the base and for the current amount alike: 120.7
    // gives 120 for both, so the companion ends at full health. Chi is handled the same way.
    if (table.GetFloat(row, "HEALTH", value))
    {
        creature.SetHealthBase(int32_t(value));
        creature.SetHealth(float(int32_t(value)), 1);
    }
    if (table.GetFloat(row, "CHI", value))
    {
        creature.SetChiBase(int32_t(value));
        creature.SetChi(float(int32_t(value)), 1);
    }
    if (table.GetFloat(row, "FOCUS", value))
    {
        creature.SetFocusBase(int32_t(value));
        creature.ModifyStat(2, float(int32_t(value)));
    }
    // The support values are kept in the record and not on the creature.
    table.GetFloat(row, "STATMAX", pRecord->m_fStatMax);
    table.GetInt(row, "SupportEffect", pRecord->m_nSupportEffect);
    table.GetInt(row, "SupportEffectParam", pRecord->m_nSupportEffectParam);
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        RegisterCompanionTag(*pCampaign, base, creature.GetObjectId());
    creature.GetAI()->SetFaction(kCompanionFaction);
    creature.m_nNeutralBehavior = kCompanionBehavior;
    creature.SetCombatTemplate(kCompanionCombatTemplate);
    return 1;
}

// Fills health, chi and focus from their base values. It does not raise the dead: callers apply
// Revive first.
void CPlayerCreature::HealHenchman(int32_t index)
{
    CCreature* pCompanion = GetHenchmanObject(index);
    if (pCompanion == nullptr)
        return;
    pCompanion->SetHealth(float(pCompanion->GetHealthBase()), 1);
    pCompanion->SetChi(float(pCompanion->GetChiBase()), 1);
    pCompanion->ModifyStat(2, float(pCompanion->GetFocusBase()));
}

// Returns 1 when it raised or healed the companion, and FollowHenchmanTrail then gives no order in
// that call. The creature passed in must be the active companion's, because the healing goes by
// m_nActiveHenchman.
int32_t CPlayerCreature::HandleHenchmanResurrection(CCreature* pCreature)
{
    const bool transition = m_pCameraManager != nullptr && m_pCameraManager->IsTransitionRunning();
    // A fight blocks the healing unless a camera transition is running. A dead or dying player
    // blocks it in either case.
    if ((m_bInCombat != 0 && !transition) || HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return 0;
    if (m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
    {
        QOR_ASSERT("Bad henchman index in HandleHenchmanResurrection");
        return 0;
    }
    if (pCreature == nullptr)
        return 0;
    CHenchmanRecord& record = m_aHenchmanRecords[m_nActiveHenchman];
    // The order counts: out of combat, then raised, then filled up. The defeat mark is cleared
    // last so that the next call does not raise the companion again.
    if (record.m_bDefeated != 0 || pCreature->IsDead())
    {
        if (pCreature->m_bInCombat != 0)
            pCreature->LeaveCombat(0);
        Revive(*pCreature);
        HealHenchman(m_nActiveHenchman);
        record.m_bDefeated = 0;
        return 1;
    }
    // A companion that is only wounded is filled up completely, chi and focus included. One still
    // dying is left alone until it counts as dead or defeated.
    if (pCreature->GetHealth() < pCreature->GetHealthBase() && !pCreature->IsDeadOrDying())
    {
        HealHenchman(m_nActiveHenchman);
        return 1;
    }
    return 0;
}

// ---- The trail and following

void CPlayerCreature::ClearHenchmanTrail()
{
    m_aHenchmanTrail.clear();
}

// Adds the player's position to the end of the trail; FollowHenchmanTrail takes points from the
// front, so the companion walks them in the order the player did.
void CPlayerCreature::RecordHenchmanTrail()
{
    if (m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[m_nActiveHenchman];
    if ((record.m_nCurSubtype == 0 ? record.m_nState : record.m_nState2) == 0)
        return;
    CCreature* pCompanion = GetHenchmanObject(m_nActiveHenchman);
    if (pCompanion == nullptr || !pCompanion->IsActive())
        return;
    // A companion busy with its own fight and not told to follow loses its trail, so it does not
    // retrace old points afterwards. A cutscene, tested next, only pauses the recording and keeps
    // the points.
    if (pCompanion->m_bInCombat != 0 && record.m_nFollowPlayer == 0)
    {
        ClearHenchmanTrail();
        return;
    }
    if (GameObjectServices::InCutscene())
        return;
    const uint64_t interval = m_bInCombat != 0 ? kCombatTrailFrames : kTrailFrames;
    // With the stamp at 100 and an interval of 30, updates 101 to 129 return here and 130 goes on.
    // The flag lets the very first call through, when there is no stamp to count from.
    if (m_bTrailStamped && m_nUpdateCount - m_nTrailStamp < interval)
        return;
    // The stamp is taken before the spacing test, so a point rejected as too close also waits a
    // full interval for the next try.
    m_nTrailStamp = m_nUpdateCount;
    m_bTrailStamped = true;
    const Vector at = GetPosition();
    if (!m_aHenchmanTrail.empty() && HorizontalDistance(m_aHenchmanTrail.back(), at) < kTrailSpacing)
        return;
    // The oldest point makes room for the sixth.
    if (m_aHenchmanTrail.size() >= kTrailPoints)
        m_aHenchmanTrail.erase(m_aHenchmanTrail.begin());
    m_aHenchmanTrail.push_back(at);
}

// At most one order per interval: points that are no use are dropped, the companion is sent to the
// first one left, and where no order is due it at most turns to the player.
void CPlayerCreature::FollowHenchmanTrail()
{
    if (m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[m_nActiveHenchman];
    if ((record.m_nCurSubtype == 0 ? record.m_nState : record.m_nState2) == 0)
        return;
    CCreature* pCompanion = GetHenchmanObject(m_nActiveHenchman);
    if (pCompanion == nullptr || !pCompanion->IsActive())
        return;
    if (HandleHenchmanResurrection(pCompanion) != 0)
        return;
    if (pCompanion->m_bInCombat != 0 && record.m_nFollowPlayer == 0)
        return;
    const bool transition = m_pCameraManager != nullptr && m_pCameraManager->IsTransitionRunning();
    // During a camera transition the player counts as not fighting, so the longer distances and
    // intervals apply.
    const bool fighting = m_bInCombat != 0 && !transition;
    const float near = fighting ? kCombatNearDistance : kNearDistance;
    const uint64_t interval = fighting ? kCombatTrailFrames : kTrailFrames;
    if (m_bFollowStamped && m_nUpdateCount - m_nFollowStamp < interval)
        return;
    const Vector player = GetPosition();
    // With the companion 5 units from the player and points at 6 and 4, the first is dropped and
    // the second becomes the target.
    const float toCompanionNow = HorizontalDistance(pCompanion->GetPosition(), player);
    // Points no nearer the player than the companion already is lie behind it: they are passed, or the
    // trail would hold the companion there for as long as the player stands still.
    while (!m_aHenchmanTrail.empty() && toCompanionNow > near &&
           HorizontalDistance(m_aHenchmanTrail.front(), player) >= toCompanionNow)
        m_aHenchmanTrail.erase(m_aHenchmanTrail.begin());
    // With no useful point left the companion only turns to the player and waits for a new one to
    // be recorded.
    if (m_aHenchmanTrail.empty() && toCompanionNow > near)
        TurnTowards(*pCompanion, player);
    if (!m_aHenchmanTrail.empty())
    {
        const Vector target = m_aHenchmanTrail.front();
        const float toTrail = HorizontalDistance(target, player);
        const float toCompanion = HorizontalDistance(pCompanion->GetPosition(), player);
        CGameObject_AI* pAI = pCompanion->GetAI();
        // Outside combat a point close to the player is not worth an order. At a near distance of
        // 2 and a companion 5 away, a point at 3 is walked to, while one at 1.5 stays in the trail
        // and the companion just turns.
        if (toCompanion > near && (toTrail > near || m_bInCombat != 0) && toTrail < toCompanion)
        {
            const int32_t mode = toCompanion > kRunDistance ? kMoveRun : 0;
            // Outside a fight the new target replaces whatever the companion was doing. In a fight
            // the order is given only when nothing is queued, so a running action is not cut off.
            if (!fighting)
            {
                pAI->ClearAllActions();
                pCompanion->AddPositionAction(AI_GROUP_NEW, target, kInvalidObjectId, mode, kFollowRange, 0.0f, -1,
                                              -1);
            }
            else if (pAI->GetQueuedActionCount() == 0)
            {
                pAI->ClearAllActions();
                pCompanion->AddPositionActionToFront(AI_GROUP_NEW, target, kInvalidObjectId, mode,
                                                     pCompanion->GetPersonalRadius(), kCombatFollowValue, -1, -1);
            }
            // The point is used up here even when a busy queue kept the order from being given.
            m_aHenchmanTrail.erase(m_aHenchmanTrail.begin());
        }
        else if (toCompanion > near)
            TurnTowards(*pCompanion, player);
    }
    // A call that got past the interval test takes the stamp even if it gave no order.
    m_nFollowStamp = m_nUpdateCount;
    m_bFollowStamped = true;
}

void CPlayerCreature::BringActiveHenchmanNear(uint32_t /*ownerId*/)
{
    CCreature* pCompanion = GetHenchmanObject(m_nActiveHenchman);
    CArea* pArea = GetArea();
    if (pCompanion == nullptr || pArea == nullptr)
        return;
    // Triggers are tried from the nearest outwards. The bound has to stay at 255 or lower: the
    // counter is a byte and would wrap to 0 before a higher limit could end the loop.
    for (uint8_t n = 0; n < 255; ++n)
    {
        const uint32_t id = pArea->GetNearestObject(nullptr, GetPosition(), kObjectTypeTrigger, kTriggerSearch, n);
        if (id == kInvalidObjectId)
            return;
        CGameObject* pObject = GameObjectServices::FindObject(id);
        CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
        // Being nearest is not enough: the player must stand inside the trigger, so one that does
        // not qualify is passed over and the next is tried.
        if (pTrigger == nullptr || !pTrigger->GetActiveBit() || pTrigger->GetStaticCResObject() == nullptr ||
            pTrigger->GetIsHenchmanData() == 0 || !pTrigger->GetGeometry().ContainsPoint(GetPosition()))
            continue;
        Vector place;
        // The first fitting trigger decides. If it yields no place the search ends and the
        // companion stays where it is.
        if (!pTrigger->GetNearestEdgeFarEnd(place))
            return;
        // Old orders and the old trail both lead away from the new place, so both are emptied
        // around the move.
        pCompanion->GetAI()->ClearAllActions();
        pCompanion->SetPosition(place, 1);
        TurnTowards(*pCompanion, GetPosition());
        ClearHenchmanTrail();
        return;
    }
}

// ---- The henchmen's store

int32_t CPlayerCreature::MakeHenchmanStore()
{
    // Returns 0 only when there is no object storage or no source store. Once the source is found
    // the result is 1, even if the copy could not be made.
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pSource = pStorage != nullptr ? pStorage->FindObjectByTag(kSourceStoreTag, -1, OBJECT_TYPE_STORE)
                                               : nullptr;
    if (pSource == nullptr)
        return 0;
    CGameObject* pMade = pStorage->CreateDynamicObject(pSource->GetResRef(), OBJECT_TYPE_STORE);
    CStore* pCopy = pMade != nullptr ? pMade->AsStore() : nullptr;
    if (pCopy == nullptr)
        return 1;
    pCopy->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    pCopy->Activate();
    // The copy is made from the source's blueprint and then filled from the source store itself.
    if (CStore* pSourceStore = pSource->AsStore())
        pCopy->CopyStore(pSourceStore);
    // A tag of its own keeps the copy apart from the source when either is looked up by tag.
    pCopy->SetTag(CQorString(kCopyStoreTag));
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->AddObjectTag(pCopy->GetTag(), pCopy->GetObjectId(), 1);
    return 1;
}

void CPlayerCreature::ShowHenchmanPanel(int32_t index, int32_t subtype)
{
    // The choice is remembered before the panel is looked for, so it is kept even when there is no
    // interface to show it.
    m_nPanelHenchman = index;
    m_nPanelSubtype = subtype;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    // The panel is created only when there is a companion to show; clearing the display does not
    // bring up a panel that was not there.
    if (pGui != nullptr && index != kNoHenchman && pGui->GetPanel(kPanelHenchman) == nullptr)
        pGui->NewPanel(kPanelHenchman);
    CGuiPanel* pPanel = pGui != nullptr ? pGui->GetPanel(kPanelHenchman) : nullptr;
    if (pPanel == nullptr)
        return;
    // The companion's name is the table's; the portrait follows its state and form.
    CQorString name;
    // An index outside the slots is shown as no companion, with an empty name and portrait, and
    // reads neither the table nor the records.
    const bool known = index >= 0 && index < kHenchmanSlotCount;
    if (const C2DA* pTable = known ? HenchmanRulesTable(kHenchmanTable) : nullptr)
        pTable->GetString(index, "Henchman", name);
    GetInGamePanels().ShowHenchman(*pPanel, known ? index : kNoHenchman, name,
                                   known ? GetHenchmanPortrait(index, subtype) : CQorString());
}
