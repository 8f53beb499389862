/*
 * Runs a crowd of background walkers: it reads the outline, goals and walker count from GFF data,
 * spawns the walkers on activation and steps them while the camera is near enough. Load derives
 * the centre, radius and bounds that spawning, the outline test and distance culling rely on, so
 * it has to succeed before Activate. Activate grounds the goals, hands out models and places the
 * walkers; Update then moves walkers from exit to entry goals, steps them and gives a new goal to
 * those that ask. Walkers hold pointers into the crowd's own goal array, so changing that array
 * changes what they are heading for. Deactivate drops the models but leaves outline and goals for
 * the next Activate.
 */
#include "world/crowdobject.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectblueprints.h"
#include "platform/crt/crt.h"
#include "render/screentext.h"
#include "scene/camera.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "world/area.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace crowdobj
{
// Height result that counts as "no ground"; GroundOrOwnZ compares for exact equality, so it must
// match the value the area returns.
constexpr float kNoGround = -9.0f;
constexpr float kDefaultGoalLoiter = 10.0f;
constexpr float kDefaultGoalRadiusShare = 0.25f;
constexpr int32_t kDebugFirstRow = 24;
constexpr float kDebugTextSeconds = 0.1f;

// The base library's shared generator; 0 without it.
int32_t BaseRandom()
{
    return g_pQorBase != nullptr ? g_pQorBase->Random() : 0;
}

// Without an application the counter reads 0, so a crowd whose Init also read 0 does not reach the
// next steering interval in Update.
uint64_t FrameCounter()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetFrameCounter() : 0;
}

// The area the crowd belongs to, else the active one.
CArea* AreaOf(const CGameObject& crowd)
{
    CArea* pArea = crowd.GetArea();
    return pArea != nullptr ? pArea : GameObjectServices::GetActiveArea();
}

// The ground under the point, or its own z where no walk mesh lies (rooms not built yet, or off the mesh).
float GroundOrOwnZ(const CArea* pArea, const Vector& point)
{
    if (pArea == nullptr)
        return point.z;
    const float ground = pArea->GetHeightAtPoint(point.x, point.y, point.z, 1, 0);
    return ground != kNoGround ? ground : point.z;
}
} // namespace crowdobj

CCrowdObject::CCrowdObject()
{
    BindParts();
}

CCrowdObject::~CCrowdObject()
{
    // The walker array is a member and still exists while the destructor body runs, so its models
    // can be dropped here.
    CCrowdObject::Remove();
}

void CCrowdObject::Remove()
{
    CGameObject::Remove();
    // Goes over the whole array rather than m_nVehicleCount, because Init may already have set the
    // count to 0 while slots still hold models.
    for (CCrowdVehicle& vehicle : m_aVehicles)
        vehicle.DropModel(true);
}

void CCrowdObject::Init()
{
    CGameObject::Init();
    // Resetting the counts is enough to empty the goal and walker lists: the old records stay in
    // their arrays but are no longer reached through the counts. The activity level and bounds are
    // left as they are.
    m_nPointCount = 0;
    for (Vector& point : m_aPolygon)
        point = Vector();
    m_vCentre = Vector();
    m_fRadius = 0.0f;
    m_vPlayerPosition = Vector();
    m_nGoalCount = 0;
    m_nVehicleCount = 0;
    m_nSteeringInterval = kSteeringInterval;
    // Starting from the current frame puts the first full steering pass one interval after Init
    // instead of on the first update.
    m_nLastSteeringFrame = crowdobj::FrameCounter();
    m_nFlags &= ~OBJECT_FLAG_ACTIVE;
    m_nDebugVehicle = -1;
    m_fPersonalRadius = 0.1f;
}

const CCrowdBlueprint* CCrowdObject::Blueprint() const
{
    return BlueprintOf<CCrowdBlueprint>(m_pStaticCResObject);
}

int32_t CCrowdObject::GetAppearance() const
{
    const CCrowdBlueprint* pBlueprint = Blueprint();
    return pBlueprint != nullptr ? pBlueprint->GetAppearance() : 0;
}

int CCrowdObject::CreateBlueprint()
{
    // The old blueprint is dropped before the pointer is overwritten. The new one is stored even
    // when it did not parse, so the return value is what tells the caller of a failure.
    CBlueprint::Drop(m_pStaticCResObject);
    CCrowdBlueprint* pBlueprint = CBlueprint::Acquire<CCrowdBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

void CCrowdObject::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                                uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    // Events do not affect a crowd, but the payload still has to be freed here.
    payload.Free();
}

bool CCrowdObject::ContainsPoint(const Vector& point) const
{
    // Relies on the bounds from ComputeShape, which must run again whenever the outline points
    // change.
    return CPolygon::OutlineContainsPoint(m_aPolygon, size_t(m_nPointCount), m_fMinX, m_fMaxX, m_fMinY, m_fMaxY,
                                          point);
}

// ---- Loading and saving

int CCrowdObject::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // A failure at any step returns 0 at once and leaves the members read so far in place, so a
    // crowd that failed to load is only partly filled.
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_nActivityLevel = pGFF->ReadFieldByte(pStruct, "ActivityLevel", nullptr, kDefaultActivityLevel);
    int32_t found = 0;
    const uint8_t vehicles = pGFF->ReadFieldByte(pStruct, "NumVehicles", &found, 0);
    // The found flag separates a missing field, which fails the load, from a stored 0, which is a
    // valid crowd without walkers.
    if (found == 0)
        return 0;
    m_nVehicleCount = vehicles > kMaxVehicles ? kMaxVehicles : vehicles;

    const CResListElements polygon(*pGFF, pStruct, "AreaPolygon");
    if (!polygon.Found())
        return 0;
    m_nPointCount = 0;
    for (CResListElement element : polygon)
    {
        // Surplus points are ignored and an invalid element ends the outline early; neither fails
        // the load, unlike an invalid goal below.
        if (m_nPointCount == kMaxPolygonPoints || !element.IsValid())
            break;
        m_aPolygon[m_nPointCount++] = pGFF->ReadFieldVector(&element, "Position", nullptr, Vector());
    }

    const CResListElements goals(*pGFF, pStruct, "GoalList");
    // Checking the count before the loop keeps m_nGoalCount from running past the end of m_aGoals.
    if (!goals.Found() || goals.Count() > kMaxGoals)
        return 0;
    const CArea* pArea = crowdobj::AreaOf(*this);
    m_nGoalCount = 0;
    for (CResListElement element : goals)
    {
        if (!element.IsValid())
            return 0;
        CCrowdGoal goal;
        goal.m_nType = pGFF->ReadFieldByte(&element, "Type", nullptr, 0);
        goal.m_vPosition = pGFF->ReadFieldVector(&element, "Position", nullptr, Vector());
        goal.m_vPosition.z = crowdobj::GroundOrOwnZ(pArea, goal.m_vPosition);
        goal.m_fRadius = pGFF->ReadFieldFloat(&element, "Radius", nullptr, 0.0f);
        // The negated test catches NaN as well as zero and negative radii.
        if (!(goal.m_fRadius > 0.0f))
            goal.m_fRadius = 1.0f;
        goal.m_fLoiter = float(pGFF->ReadFieldDword(&element, "Loiter", nullptr, 0));
        const CResListElements actions(*pGFF, &element, "ActionList");
        // Bounds the index used below. Each action goes to its own list position, so an invalid
        // element leaves its slot at the goal's initial value without shifting the later actions.
        if (actions.Count() > CCrowdGoal::kActionCount)
            return 0;
        for (CResListElement action : actions)
        {
            if (action.IsValid())
                goal.m_aActions[action.m_nPosition] = pGFF->ReadFieldByte(&action, "Action", nullptr, 1);
        }
        m_aGoals[m_nGoalCount++] = goal;
    }

    // Has to come before the fallback goal, which is built from the centre and radius computed
    // here.
    ComputeShape();
    // A crowd saved without goals gets one at its centre, so its walkers have somewhere to go.
    // With a crowd radius of 8 the goal radius is 8 * 0.25 = 2.
    if (m_nGoalCount == 0)
    {
        CCrowdGoal goal;
        goal.m_nType = 1;
        goal.m_vPosition = m_vCentre;
        goal.m_vPosition.z = crowdobj::GroundOrOwnZ(pArea, m_vCentre);
        goal.m_fRadius = m_fRadius * crowdobj::kDefaultGoalRadiusShare;
        // A crowd of one point has no size: a goal it could never reach would divide by its radius.
        if (!(goal.m_fRadius > 0.0f))
            goal.m_fRadius = 1.0f;
        goal.m_fLoiter = crowdobj::kDefaultGoalLoiter;
        m_aGoals[0] = goal;
        m_nGoalCount = 1;
    }
    ReadGroundSnapping();
    return 1;
}

void CCrowdObject::ComputeShape()
{
    // The bounds start inverted so that the first point replaces all four. With no points they
    // stay inverted and describe an empty box.
    m_fMinX = FLT_MAX;
    m_fMinY = FLT_MAX;
    m_fMaxX = -FLT_MAX;
    m_fMaxY = -FLT_MAX;
    Vector sum;
    for (int32_t i = 0; i < m_nPointCount; ++i)
    {
        const Vector& point = m_aPolygon[i];
        m_fMinX = std::fmin(m_fMinX, point.x);
        m_fMinY = std::fmin(m_fMinY, point.y);
        m_fMaxX = std::fmax(m_fMaxX, point.x);
        m_fMaxY = std::fmax(m_fMaxY, point.y);
        sum += point;
    }
    // The centre is the mean of the corners, and the radius is the distance from it to the first
    // corner alone; other corners of an uneven outline may lie farther out. For (0,0), (4,0),
    // (4,3), (0,3) the centre is (2, 1.5) and the radius 2.5.
    m_vCentre = m_nPointCount > 0 ? sum * (1.0f / float(m_nPointCount)) : Vector();
    m_fRadius = m_nPointCount > 0 ? Vector::Length(m_aPolygon[0] - m_vCentre) : 0.0f;
}

void CCrowdObject::ReadGroundSnapping()
{
    // Cleared first, so snapping stays on when there are no rules, no table or no row for the tag.
    m_bGroundSnappingOff = 0;
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kGroundSnapTable) : nullptr;
    int32_t value = 0;
    if (pTable != nullptr && pTable->GetIntByRowLabel(C2DALabel(m_sTag), 0, value))
        m_bGroundSnappingOff = value;
}

int CCrowdObject::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    // Values equal to the defaults used by Load are left out to keep the data small. NumVehicles
    // and both lists are written even when zero or empty, because Load fails without them.
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    if (m_nActivityLevel != kDefaultActivityLevel && pGFF->WriteFieldByte(pStruct, m_nActivityLevel, "ActivityLevel") == 0)
        return 0;
    if (pGFF->WriteFieldByte(pStruct, uint8_t(m_nVehicleCount), "NumVehicles") == 0)
        return 0;
    CResList polygon;
    if (pGFF->AddListField(&polygon, pStruct, "AreaPolygon") == 0)
        return 0;
    for (int32_t i = 0; i < m_nPointCount; ++i)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &polygon, 0) == 0)
            return 0;
        // A point at the origin still gets its element, only without the field; Load reads it back
        // as zero and the number of points is kept.
        if (!Vector::IsZero(m_aPolygon[i]) && pGFF->WriteFieldVector(&element, m_aPolygon[i], "Position") == 0)
            return 0;
    }
    CResList goals;
    if (pGFF->AddListField(&goals, pStruct, "GoalList") == 0)
        return 0;
    for (int32_t i = 0; i < m_nGoalCount; ++i)
    {
        const CCrowdGoal& goal = m_aGoals[i];
        CResStruct element;
        if (pGFF->AddListElement(&element, &goals, 0) == 0)
            return 0;
        if (goal.m_nType != 0 && pGFF->WriteFieldByte(&element, goal.m_nType, "Type") == 0)
            return 0;
        // The z written is the ground height set by Load or Activate, not necessarily the one
        // first read.
        if (!Vector::IsZero(goal.m_vPosition) && pGFF->WriteFieldVector(&element, goal.m_vPosition, "Position") == 0)
            return 0;
        if (pGFF->WriteFloatUnlessDefault(&element, goal.m_fRadius, "Radius", 0.0f) == 0)
            return 0;
        if (pGFF->WriteDwordUnlessDefault(&element, uint32_t(crt::FloatToInt(goal.m_fLoiter)), "Loiter", 0) == 0)
            return 0;
        CResList actions;
        if (pGFF->AddListField(&actions, &element, "ActionList") == 0)
            return 0;
        // One element is written per slot, even for the default action, so that list positions
        // match the slots on the next load.
        for (uint8_t action : goal.m_aActions)
        {
            CResStruct actionElement;
            if (pGFF->AddListElement(&actionElement, &actions, 0) == 0)
                return 0;
            // The reader's default is 1: an action 0 must be written to come back as 0.
            if (action != 1 && pGFF->WriteFieldByte(&actionElement, action, "Action") == 0)
                return 0;
        }
    }
    return 1;
}

// ---- Activation

int CCrowdObject::AssignCharacterTypes()
{
    // The appearance row of the "CrowdList" table names the attributes file, whose character types
    // are then dealt out to the walkers in index order. If the types run out first, the remaining
    // walkers get no model here.
    CResRef attributesName;
    {
        C2DA table(CResRef("CrowdList"), 0);
        CQorString name;
        if (table.Load2DArray() && table.GetString(GetAppearance(), C2DALabel("CrowdAttrib"), name))
            attributesName = CResRef(name.CStr());
        table.Unload();
    }
    CResGFF gff;
    if (attributesName.IsValid())
        gff.DemandGFF(kResTypeAttributes, CQorString("CWA "), attributesName);
    if (!attributesName.IsValid() || !gff.IsLoaded())
    {
        QOR_WARNING("Failed to find crowd attribute file. Using defaults.");
        return 0;
    }
    CResStruct top;
    if (gff.GetTopLevelStruct(&top) == 0 || gff.GetFieldCount(&top) < 0)
    {
        QOR_WARNING("Failed to get top level in crowd attribute GFF");
        return 0;
    }
    int32_t next = 0;
    for (CResListElement type : CResListElements(gff, &top, "CharacterTypes"))
    {
        if (next >= m_nVehicleCount)
            break;
        // A skipped type uses up no walkers; the next valid one takes over at the same index.
        if (!type.IsValid())
            continue;
        const float ratio = gff.ReadFieldFloat(&type, "MixRatio", nullptr, 0.0f);
        const int32_t row = gff.ReadFieldInt(&type, "AppearanceRow", nullptr, 0);
        // Each type gets its share, but at least one walker and no more than are left. With 20
        // walkers a ratio of 0.25 gives 5 and 0.01 is raised to 1; if 18 are already assigned, the
        // 5 are cut to 2.
        int32_t count = crt::FloatToInt(float(m_nVehicleCount) * ratio);
        if (count < 1)
            count = 1;
        if (count > m_nVehicleCount - next)
            count = m_nVehicleCount - next;
        // The palette is read once per type; the tints are drawn per walker.
        std::vector<Vector> palette;
        for (CResListElement entry : CResListElements(gff, &type, "Palette"))
        {
            if (entry.IsValid())
                palette.push_back(gff.ReadFieldVector(&entry, "AngryGuy", nullptr, Vector()));
        }
        const int32_t colours = int32_t(palette.size());
        for (int32_t i = 0; i < count; ++i, ++next)
        {
            auto pModel = std::make_unique<CCreatureAnimBase>();
            // The appearance is built on a raw pointer to the model, so the two must stay
            // together; SetModel takes over both.
            auto pAppearance = std::make_unique<CCreatureAppearance>(pModel.get(), GetObjectId());
            pAppearance->CreateBodyAppearance(row);
            pAppearance->CreateHeadAppearance(-1, 1);
            pAppearance->CreateShadow(row);
            if (colours > 0)
            {
                // Body and head draw separately, so one walker can mix two palette colours. The
                // check above also prevents a modulo by zero.
                pModel->SetTint(palette[size_t(crt::rand() % colours)]);
                pModel->SetHeadTint(palette[size_t(crt::rand() % colours)]);
            }
            m_aVehicles[next].SetModel(std::move(pModel), std::move(pAppearance));
        }
    }
    return 1;
}

const CCrowdGoal* CCrowdObject::RandomGoal() const
{
    // Also guards the modulo below. Without the base generator the draw is 0, which picks the
    // first goal.
    if (m_nGoalCount == 0)
        return nullptr;
    return &m_aGoals[crowdobj::BaseRandom() % m_nGoalCount];
}

void CCrowdObject::SetRandomSpawnPoint(CCrowdVehicle& vehicle)
{
    CArea* pArea = crowdobj::AreaOf(*this);
    const CArea* pActive = GameObjectServices::GetActiveArea();
    Vector centre = m_vCentre;
    centre.z = crowdobj::GroundOrOwnZ(pArea, centre);
    // The offsets are whole draws modulo the radius: a crowd narrower than one unit spawns at its centre.
    const int32_t spread = crt::FloatToInt(m_fRadius);
    Vector candidate = centre;
    bool placed = false;
    // The first 20 attempts shift the point at random and the last 2 try the centre itself. Only a
    // missing area or room costs an attempt.
    for (int32_t attempt = 0; attempt < kSpawnAttempts && !placed; ++attempt)
    {
        candidate = centre;
        if (attempt < kRandomSpawnAttempts && spread >= 1)
        {
            for (float* axis : {&candidate.x, &candidate.y})
            {
                // Half the difference of two draws gives an offset around 0 in steps of 0.5. With
                // a spread of 8 both draws lie in 0 to 7, so the offset runs from -3.5 to 3.5,
                // with small values the most frequent.
                const int32_t a = crowdobj::BaseRandom() % spread;
                const int32_t b = crowdobj::BaseRandom() % spread;
                *axis += std::fabs(float(a) * 0.5f) - std::fabs(float(b) * 0.5f);
            }
        }
        if (pArea == nullptr)
        {
            QOR_WARNING("Couldn't find an area!");
            continue;
        }
        CRoom* pRoom = pArea->GetRoomAtPoint(candidate, nullptr, nullptr);
        if (pRoom == nullptr)
            continue;
        candidate.z = pRoom->GetHeightAtPoint(candidate.x, candidate.y, candidate.z, 1, 0);
        // Blocked cells are looked up in the active area's grid. Without that area, on a blocked
        // cell or outside the outline, the point falls back to the centre and counts as placed
        // rather than being drawn again.
        if (pActive == nullptr)
            candidate = centre;
        else
        {
            const CGrid& grid = const_cast<CArea*>(pActive)->GetGrid();
            const uint32_t cell = grid.GetCellAtPosition(candidate.x, candidate.y, false);
            if (grid.IsCell(cell) && grid.GetCellCost(cell) == CGrid::kCostSearchBlocked)
                candidate = centre;
        }
        if (!ContainsPoint(candidate))
            candidate = centre;
        placed = true;
    }
    // The walker is still placed after this: the last attempts were unshifted, so the candidate
    // holds the centre.
    if (!placed)
        QOR_ASSERT("CCrowdObject::SetRandomSpawnPoint(): Couldn't find a safe location for the crowd vehicle.");

    // The target is a copy of the goal's position, so later changes to the goal do not reach it.
    // Without goals the walker heads for the centre.
    vehicle.m_pGoal = RandomGoal();
    vehicle.m_vTarget = vehicle.m_pGoal != nullptr ? vehicle.m_pGoal->m_vPosition : centre;
    vehicle.SetHeading(Vector::XAxis);
    vehicle.PlaceAt(candidate);
    vehicle.m_vVelocity = Vector();
    vehicle.m_vSteer = Vector();
    vehicle.m_fTimer = 0.0f;
    vehicle.m_fGroundDrift = 0.0f;
    vehicle.m_nState = CCrowdVehicle::kStateWalking;
    vehicle.m_nAction = CCrowdVehicle::kActionWalking;
}

void CCrowdObject::Activate()
{
    CGameObject::Activate();
    // The rooms are built now: goals read before them take the ground they stand on.
    const CArea* pArea = crowdobj::AreaOf(*this);
    // Must precede spawning, because SetRandomSpawnPoint copies the goal positions into the
    // walkers' targets.
    for (int32_t i = 0; i < m_nGoalCount; ++i)
        m_aGoals[i].m_vPosition.z = crowdobj::GroundOrOwnZ(pArea, m_aGoals[i].m_vPosition);
    // The result is not needed: without the attributes file the walkers still spawn and move, just
    // without models.
    AssignCharacterTypes();
    for (int32_t i = 0; i < m_nVehicleCount; ++i)
        SetRandomSpawnPoint(m_aVehicles[i]);
    // Models go into the active area's scene, or the global one when the area has none. This runs
    // after AssignCharacterTypes because the models are created there.
    CArea* pActive = GameObjectServices::GetActiveArea();
    IScene* pScene = pActive != nullptr ? pActive->GetProviderScene() : nullptr;
    if (pScene == nullptr)
        pScene = g_pScene;
    for (int32_t i = 0; i < m_nVehicleCount; ++i)
    {
        if (CCreatureAnimBase* pModel = m_aVehicles[i].GetModel())
            pModel->SetScene(pScene);
    }
}

void CCrowdObject::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
    // Covers every slot, like Remove, but passes false to DropModel.
    for (CCrowdVehicle& vehicle : m_aVehicles)
        vehicle.DropModel(false);
}

// ---- Per frame

void CCrowdObject::Update()
{
    CGameObject::Update();
    if (GetRoomIndex() < 0)
        return;
    // Crowds far beyond the distance characters fade out at are not worked on at all.
    if (const ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        if (const ICamera* pCamera = pCampaign->GetCamera())
        {
            // Distance from the camera to the crowd's edge, negative when the camera is within the
            // radius. With a fade distance of 30 and a crowd radius of 10, updates stop once the
            // camera is 70 from the centre. Without a campaign or camera there is no culling.
            const float distance = Vector::FastLength(pCamera->GetPosition() - m_vCentre) - m_fRadius;
            if (!(distance < 2.0f * g_EnginePerformance.characterFadeFar))
                return;
        }
    }
    // Runs before the walkers are stepped, so one moved to the entry walks on from there in the
    // same frame.
    UpdateExits();
    const uint64_t frame = crowdobj::FrameCounter();
    // If the last full pass was at frame 100, frames 101 to 104 are stepped without it and 105 is
    // full again. Culled frames do not touch the stamp, so a crowd coming back into range after a
    // longer gap starts with a full pass.
    const bool full = frame >= m_nLastSteeringFrame + m_nSteeringInterval;
    if (full)
        m_nLastSteeringFrame = frame;
    UpdateVehicles(full);
    // SetDebugVehicle stores its index unchecked, so the range is tested here before it is used.
    if (m_nDebugVehicle >= 0 && m_nDebugVehicle < m_nVehicleCount)
        ShowDebugVehicle();
}

void CCrowdObject::UpdateExits()
{
    const CCrowdGoal* pEntry = nullptr;
    for (int32_t i = 0; i < m_nGoalCount; ++i)
    {
        // The search does not stop at the first match: with several entry goals the last one in
        // the list is used.
        if (m_aGoals[i].m_nType == CCrowdGoal::kTypeEntry)
            pEntry = &m_aGoals[i];
    }
    // Without an entry there is nowhere to continue from, so walkers at an exit are left where
    // they are.
    if (pEntry == nullptr)
        return;
    for (int32_t i = 0; i < m_nVehicleCount; ++i)
    {
        CCrowdVehicle& vehicle = m_aVehicles[i];
        const CCrowdGoal* pGoal = vehicle.m_pGoal;
        if (pGoal == nullptr || pGoal->m_nType != CCrowdGoal::kTypeExit ||
            !(Vector::Length(pGoal->m_vPosition - vehicle.m_vPosition) < pGoal->m_fRadius))
            continue;
        vehicle.SetHeading(Vector::XAxis);
        vehicle.PlaceAt(pEntry->m_vPosition);
        vehicle.m_nState = CCrowdVehicle::kStateWalking;
        // The entry becomes the current goal too; keeping the exit as goal would leave the walker
        // heading back to it.
        vehicle.m_pGoal = pEntry;
        vehicle.m_vTarget = pEntry->m_vPosition;
    }
}

void CCrowdObject::UpdateVehicles(bool full)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    // When there is no player to ask, the last known position stays in use.
    if (pPlayer != nullptr && pPlayer->GetPositional() != nullptr)
        m_vPlayerPosition = pPlayer->GetPosition();
    // Stands in for the henchman's position, so with no henchman both positions passed to Step are
    // the player's.
    Vector second = m_vPlayerPosition;
    if (pPlayer != nullptr)
    {
        uint32_t henchmanId = OBJECT_INVALID;
        pPlayer->GetActiveHenchmanId(&henchmanId);
        CGameObject* pHenchman = henchmanId != OBJECT_INVALID ? GameObjectServices::FindObject(henchmanId) : nullptr;
        if (pHenchman != nullptr && pHenchman->GetPositional() != nullptr)
            second = pHenchman->GetPosition();
    }
    const CCrowdBlueprint* pBlueprint = Blueprint();
    for (int32_t i = 0; i < m_nVehicleCount; ++i)
    {
        CCrowdVehicle& vehicle = m_aVehicles[i];
        // Walkers are stepped in place and in index order, and each call is handed the whole
        // array, in which the earlier walkers have already been stepped this frame.
        vehicle.Step(m_vCentre, m_fRadius, m_vPlayerPosition, m_aVehicles, m_nVehicleCount, full, pBlueprint, *this,
                     second);
        // Step only signals that a new goal is wanted; the choice is made here, where the goal
        // list is. The draw can return the same goal again, and with no goals the old target
        // stays.
        if (vehicle.m_nState == CCrowdVehicle::kStateChooseGoal)
        {
            vehicle.m_pGoal = RandomGoal();
            vehicle.m_nState = CCrowdVehicle::kStateWalking;
            if (vehicle.m_pGoal != nullptr)
                vehicle.m_vTarget = vehicle.m_pGoal->m_vPosition;
        }
    }
}

void CCrowdObject::ShowDebugVehicle() const
{
    const CCrowdVehicle& v = m_aVehicles[m_nDebugVehicle];
    char line[160];
    int32_t row = crowdobj::kDebugFirstRow;
    // Captures the buffer and row by reference: each call shows what was last formatted and moves
    // down one row, so every line must be formatted before its call. The text lasts 0.1 seconds
    // and is renewed by the next update.
    auto show = [&row, &line]() { AddScreenText(line, 0, row++, crowdobj::kDebugTextSeconds); };
    std::snprintf(line, sizeof(line), "Vehicle: %d ", m_nDebugVehicle);
    show();
    std::snprintf(line, sizeof(line), "Loc:      %5f %5f %5f", double(v.m_vPosition.x), double(v.m_vPosition.y),
                  double(v.m_vPosition.z));
    show();
    std::snprintf(line, sizeof(line), "Forward:  %5f %5f %5f", double(v.m_vForward.x), double(v.m_vForward.y),
                  double(v.m_vForward.z));
    show();
    std::snprintf(line, sizeof(line), "Velocity: %5f %5f %5f", double(v.m_vVelocity.x), double(v.m_vVelocity.y),
                  double(v.m_vVelocity.z));
    show();
    std::snprintf(line, sizeof(line), "Steer:    %5f %5f %5f", double(v.m_vSteer.x), double(v.m_vSteer.y),
                  double(v.m_vSteer.z));
    show();
    std::snprintf(line, sizeof(line), "MAXFORCE: %f MAXSPEED: %f MASS: %f RADIUS:%f", double(CCrowdVehicle::kMaxForce),
                  double(CCrowdVehicle::kMaxSpeed), double(CCrowdVehicle::kMass), double(CCrowdVehicle::kRadius));
    show();
}
