// Using a placeable through its state machine, its activation, walk meshes and per-frame update.
#include "world/artplaceable.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/gemholder.h"
#include "objects/groundpile.h"
#include "objects/iapplication.h"
#include "objects/ingamepanels.h"
#include "objects/objectblueprints.h"
#include "objects/objectstorage.h"
#include "scene/scene.h"
#include "world/area.h"
#include "world/fsm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr uint16_t kScriptEventStateChange = 40;
constexpr int32_t kClassDoor = 1;
// PlayStateAnimation uses the first three sets, PoseModel the three after them. Within each group
// the order is the same: a state that moves on by itself, a state that holds, and the loop
// animation that stands in for a held state.
constexpr uint32_t kFlagsAutoAnimation = 2113;
constexpr uint32_t kFlagsHeldAnimation = 65;
constexpr uint32_t kFlagsHeldLoop = 64;
constexpr uint32_t kFlagsPoseAuto = 2083;
constexpr uint32_t kFlagsPoseHeld = 33;
constexpr uint32_t kFlagsPoseLoop = 32;
constexpr float kCloseRetrySeconds = 1.0f;
constexpr float kLootDelaySeconds = 1.0f;
// Added once per update and not scaled by the frame time, so the flash runs faster at a higher
// frame rate.
constexpr float kFlashStep = 0.015f;
constexpr int32_t kHighlightMarkerMode = 50;
// How far a floaty point is drawn in towards the placeable's position, horizontally.
constexpr float kFloatyPointInset = 0.5f;
constexpr int32_t kHighlightEffect = 8016;
constexpr float kMarkerSize = 32.0f;
// The gem that shows traps.
constexpr int32_t kGemTrapSight = 16;

// Without an application the frame lasts 0 seconds, so the timers that Update drives stand still.
float FrameSeconds()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetFrameTime() : 0.0f;
}

// Plays a named animation on the model; false when the model lacks it.
bool PlayNamed(Gob* pModel, const char* name, uint32_t flags, float start)
{
    float length = 0.0f;
    if (pModel == nullptr || name == nullptr || !pModel->HasAnimation(name, &length, nullptr))
        return false;
    int32_t status = 0;
    return pModel->PlayAnimation(name, 1.0f, int32_t(flags), start, -1.0f, &status) != 0;
}

// A negative result means that the model lacks the animation, while 0 is a length. PoseModel
// relies on this and tests for >= 0 rather than > 0.
float AnimationLength(Gob* pModel, const char* name)
{
    float length = -1.0f;
    if (pModel == nullptr || !pModel->HasAnimation(name, &length, nullptr))
        return -1.0f;
    return length;
}
} // namespace

// ---- The machine ----

void CArtPlaceable::LoadFSM()
{
    // The old resource is given back before the name is tested, so an invalid name leaves the
    // placeable without a machine, not with the previous one.
    CBlueprint::Drop(m_pFSMResource);
    if (!m_FSMName.IsValid())
        return;
    m_pFSMResource = CBlueprint::Acquire<CResFSM>(m_FSMName);
}

void CArtPlaceable::Remove()
{
    CBlueprint::Drop(m_pFSMResource);
    CGameObject::Remove();
}

// The machine keeps a current state of its own beside m_nState. Code that calls TakeInput
// therefore sets the machine's state first and copies the result back if the placeable is really
// to move. The result is null until the resource has been parsed.
CFSM* CArtPlaceable::GetFSM() const
{
    CResFSM* pRes = dynamic_cast<CResFSM*>(m_pFSMResource);
    return pRes != nullptr && pRes->IsParsed() ? &pRes->GetFSM() : nullptr;
}

int32_t CArtPlaceable::FollowAutoChain(int32_t state, bool* pEndless) const
{
    *pEndless = false;
    CFSM* pFSM = GetFSM();
    if (pFSM == nullptr)
        return state;
    const int32_t autoInput = pFSM->GetAutoInput();
    // A chain that ends can pass through each state once at most, so with n states it stops within
    // n - 1 moves. Having made n moves proves a repeat: with two states that lead to each other,
    // the walk from 0 goes 1, 0, and the input still has a transition, so *pEndless becomes true.
    for (int32_t step = 0; step < pFSM->GetStateCount(); ++step)
    {
        const int32_t next = pFSM->GetTransition(state, autoInput);
        if (next < 0 || next >= pFSM->GetStateCount())
            return state;
        state = next;
    }
    // Still going after as many steps as there are states: the chain loops.
    *pEndless = pFSM->GetTransition(state, autoInput) >= 0;
    return state;
}

// A trial run on the machine itself: TakeInput moves the machine's state, but m_nState stays as it
// was. The machine must be set to m_nState again before it is used for a real move.
int32_t CArtPlaceable::CanTakeInput(int32_t input)
{
    CFSM* pFSM = GetFSM();
    if (pFSM == nullptr || pFSM->SetState(m_nState) == 0)
        return 0;
    return pFSM->TakeInput(input) != -1 ? 1 : 0;
}

int32_t CArtPlaceable::CanTakeInputNamed(const char* name)
{
    CFSM* pFSM = GetFSM();
    return pFSM != nullptr ? CanTakeInput(pFSM->FindInput(name)) : 0;
}

// The text lies in one static buffer shared by all placeables, and the next call overwrites it.
// Copy it before asking for another name. Without a machine or a name it is an empty string, never
// null.
const char* CArtPlaceable::GetStateName() const
{
    static char s_szName[CFSM::kNameLength + 1];
    CFSM* pFSM = GetFSM();
    const char* name = pFSM != nullptr ? pFSM->GetStateName(m_nState) : nullptr;
    std::snprintf(s_szName, sizeof(s_szName), "%.24s", name != nullptr ? name : "");
    return s_szName;
}

const char* CArtPlaceable::GetPreviousStateName() const
{
    static char s_szName[CFSM::kNameLength + 1];
    CFSM* pFSM = GetFSM();
    const char* name = pFSM != nullptr ? pFSM->GetStateName(m_nPreviousState) : nullptr;
    std::snprintf(s_szName, sizeof(s_szName), "%.24s", name != nullptr ? name : "");
    return s_szName;
}

// Walks through the inputs of the present state, one per call, with m_nNextInputCursor remembering
// the place between calls. Pass non-zero to begin again at the first. At the end the fixed word
// below is returned and the cursor stays, so a loop has to test for that word, not for null.
const char* CArtPlaceable::GetNextInputName(int32_t restart)
{
    static char s_szName[CFSM::kNameLength + 1];
    CFSM* pFSM = GetFSM();
    if (restart != 0)
        m_nNextInputCursor = 0;
    const int32_t input = pFSM != nullptr ? pFSM->GetNthInput(m_nState, m_nNextInputCursor) : -1;
    if (input < 0)
        return "DUMBASS";
    ++m_nNextInputCursor;
    std::snprintf(s_szName, sizeof(s_szName), "%.24s", pFSM->GetInputName(input));
    return s_szName;
}

// The kinds come from Interact: 0 for opening, 1 for closing, 2 for a placeable that can be
// destroyed. A pair without an entry plays nothing, as with class 1 and kind 1, while class 2
// ignores the kind.
void CArtPlaceable::PlayUserAnimation(CCreature* pCreature, int32_t kind)
{
    CFSM* pFSM = GetFSM();
    if (pCreature == nullptr || pFSM == nullptr)
        return;
    int32_t animation = -1;
    switch (pFSM->GetClass())
    {
    case 1: animation = kind == 0 ? 216 : (kind == 2 ? 218 : -1); break;
    case 2: animation = 51; break;
    case 3: animation = kind == 0 ? 215 : (kind == 1 ? 216 : (kind == 2 ? 218 : -1)); break;
    default: break;
    }
    if (animation >= 0)
        pCreature->PlayAnimation(animation, 1.0f, 0, 0, 0);
}

// ---- Using ----

Gob* CArtPlaceable::GetModel()
{
    return m_AnimBase.GetModel(CANIMBASE_CREATURE_BODY);
}

// Tests the player's place against the mesh at index 1, which need not be the mesh of the present
// state. A sweep result of 0 is taken as an overlap. The radius is doubled, so the player must
// stand well clear of the door before it may close.
bool CArtPlaceable::ClosingWouldTrapPlayer()
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CArtPlaceableMesh* pClosed = m_pMeshSet != nullptr ? m_pMeshSet->GetMesh(1) : nullptr;
    if (pPlayer == nullptr || pClosed == nullptr)
        return false;
    // FollowState places only the mesh of the current state, so this one has to be given its
    // position and rotation before the sweep.
    pClosed->m_vPosition = GetPosition();
    pClosed->m_qOrientation = GetModelRotation();
    const Vector from = pPlayer->GetPosition();
    // The sweep is a tiny lift of 0.01, which keeps the start and end points apart while testing
    // practically one spot.
    Vector to = from;
    to.z += 0.01f;
    CWalkMeshHitTest hit;
    hit.m_nFlag = 1;
    // Faces that are not walkable: the ones that block.
    hit.m_nMaterialIndex = 1;
    return pClosed->SweepSphereInBox(from, to, -1000.0f, 1000.0f, 2.0f * pPlayer->GetPersonalRadius(), &hit) == 0;
}

// Gives one input to the machine and makes the placeable follow the move. Returns 1 when the state
// moved, -1 when the state has no transition for the input, -2 without a model, and 0 when there
// is no machine, the input is unknown or a closing was put off. Update depends on the difference
// between 0 and 1.
int32_t CArtPlaceable::Use(const char* inputName, uint32_t userId, int32_t notify)
{
    if (GetModel() == nullptr)
    {
        QOR_WARNING("CArtPlaceable::Use(): You've been warned. You're trying to use a placeable with no model");
        return -2;
    }
    CFSM* pFSM = GetFSM();
    if (pFSM == nullptr)
        return 0;
    int32_t input = pFSM->FindInput(inputName);
    if (input < 0)
        return 0;
    CGameObject* pUser = GameObjectServices::FindObject(userId);
    CCreature* pCreatureUser = pUser != nullptr ? pUser->AsCreature() : nullptr;
    // Called for its side effect: it stores the index of the point nearest the user in
    // m_nWalkToIndex, which picks the direction of opening further down.
    if (pFSM->GetClass() == kClassDoor && (input == kInputOpen || input == kInputClosed) && pCreatureUser != nullptr)
        GetNearestWalkToPoint(pCreatureUser->GetPosition());

    pFSM->SetState(m_nState);
    if (input == pFSM->GetAutoInput() && pFSM->GetClass() == kClassDoor)
    {
        const char* nextName = pFSM->GetStateName(pFSM->GetTransition(m_nState, input));
        // The door is about to step into a closing animation with the player in the way. The state
        // is left alone and the step is only noted; Update tries the same input again later.
        if (nextName != nullptr && std::strstr(nextName, "2CLOSED") != nullptr && ClosingWouldTrapPlayer())
        {
            m_bClosePending = 1;
            m_fCloseTimer = 0.0f;
            return 0;
        }
    }
    pFSM->SetState(m_nState);
    // Only states that wait for an input are remembered, so during a chain of automatic steps
    // m_nPreviousState still names the state the chain set out from. It is written before the
    // input is tried, so a refused input updates it too.
    if (pFSM->HasAutoTransition(m_nState) == 0)
        m_nPreviousState = m_nState;

    if (input == kInputOpen && m_nWalkToIndex > 0)
    {
        char name[16];
        // Index 1 gives "openb", index 2 "openc", and 27 wraps round to "openb" again. Index 0
        // never gets here and keeps plain "open", as does a state without a transition for the
        // lettered input.
        std::snprintf(name, sizeof(name), "open%c", char('a' + (m_nWalkToIndex % 26)));
        const int32_t towards = pFSM->FindInput(name);
        if (towards >= 0 && pFSM->GetTransition(m_nState, towards) != -1)
            input = towards;
    }
    const int32_t next = pFSM->TakeInput(input);
    if (next == -1)
        return -1;
    m_nState = next;

    Gob* pModel = GetModel();
    if (input == kInputDestroyed)
    {
        // The glow ends and the loot countdown starts at once, while the destroyed animation may
        // still be playing. UpdateLoot turns the inventory into a pile when the countdown runs
        // out.
        EndTrapGlow();
        m_fLootTimer = kLootDelaySeconds;
        // The object id is passed instead of the pointer, so a callback that comes after the
        // placeable has gone finds no object rather than freed memory. The null test prevents a
        // second listener.
        if (pModel != nullptr && m_pDestroyedListener == nullptr)
            m_pDestroyedListener = pModel->AddAnimationEvent(&CArtPlaceable::OnDestroyedEvent, "donedestroyed",
                                                             reinterpret_cast<void*>(uintptr_t(GetObjectId())),
                                                             10, 1);
        if (m_bDeleteOnKill != 0)
        {
            // The fade outlasts the animation by one second: an animation of 2 seconds gives a
            // fade of 3, and a missing one gives a fade of 1.
            const float length = AnimationLength(pModel, pFSM->GetStateName(m_nState));
            m_fFadeDuration = (length > 0.0f ? length : 0.0f) + 1.0f;
            m_bFading = 1;
            // Without the animation the model never reports it done: the end of the fade deletes instead.
            if (length <= 0.0f)
                m_bDeleteWhenFaded = 1;
        }
    }
    PlayStateAnimation(m_nState);
    FollowState();
    if (notify != 0)
        m_bNotifyPending = 1;
    // Broken, it no longer stops blows.
    if (m_nState == kStateDestroyed)
        m_pCollisionTree.reset();
    return 1;
}

// Shows a state on the model and in sound. It plays what it is told and does not change m_nState,
// so callers set the state first.
void CArtPlaceable::PlayStateAnimation(int32_t state)
{
    CFSM* pFSM = GetFSM();
    Gob* pModel = GetModel();
    const char* name = pFSM != nullptr ? pFSM->GetStateName(state) : nullptr;
    if (pFSM == nullptr || name == nullptr)
        return;
    if (pFSM->HasAutoTransition(state) != 0)
    {
        // A model without the animation would never report it done: the chain goes on at once.
        if (!PlayNamed(pModel, name, kFlagsAutoAnimation, 0.0f))
            QorLog("ArtPlaceable(%s): no animation \"%s\"\n", GetTag().CStr(), name);
    }
    else
    {
        // The event waits for a state that holds. The steps of an automatic chain pass without
        // one, and clearing the flag keeps it from being posted twice.
        if (m_bNotifyPending != 0)
        {
            GameObjectServices::PostScriptEvent(GetObjectId(), GetObjectId(), kScriptEventStateChange);
            m_bNotifyPending = 0;
        }
        // A held state may have no animation under its own name. Then the same name with "loop"
        // added is tried: a state called "on" would fall back to "onloop".
        if (!PlayNamed(pModel, name, kFlagsHeldAnimation, 0.0f))
        {
            char loop[CFSM::kNameLength + 8];
            std::snprintf(loop, sizeof(loop), "%.24sloop", name);
            PlayNamed(pModel, loop, kFlagsHeldLoop, 0.0f);
        }
    }
    if (!m_sSoundCue.IsEmpty() && HasSoundSource())
        SoundSource_PlayOneShotCue(m_sSoundCue.CStr(), state);
    if (state == kStateDestroyed)
        m_LoopCue.Release();
}

// Decides what a plain use means in the present state. Steering comes first, then opening, then
// closing, then breaking, and the first that the state accepts is taken. A state that accepts both
// opening and closing is therefore opened.
void CArtPlaceable::Interact()
{
    CFSM* pFSM = GetFSM();
    if (pFSM == nullptr)
        return;
    // A lock the user could not open keeps the placeable shut.
    if (m_bLocked != 0)
        return;
    // One usable steering input is enough to hand control to the player; the placeable is then
    // neither opened nor closed by this use.
    for (int32_t steer : {pFSM->GetLeftInput(), pFSM->GetRightInput(), pFSM->GetUpInput(), pFSM->GetDownInput()})
    {
        if (steer >= 0 && pFSM->GetTransition(m_nState, steer) != -1)
        {
            TakeDirectionalControl();
            return;
        }
    }
    CGameObject* pUser = GameObjectServices::FindObject(m_nLastUser);
    CCreature* pCreature = pUser != nullptr ? pUser->AsCreature() : nullptr;
    // Use repeats this search for doors only. Doing it here gives the other classes an up-to-date
    // m_nWalkToIndex for their lettered open inputs as well.
    if (pCreature != nullptr)
        GetNearestWalkToPoint(pCreature->GetPosition());
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    // A placeable without a blueprint counts as breakable unless its plot flag is set.
    const bool breakable = (GetFlags() & OBJECT_FLAG_PLOT) == 0 &&
                           (pBlueprint == nullptr || pBlueprint->GetIndestructible() == 0);
    int32_t kind = -1;
    if (pFSM->GetTransition(m_nState, kInputOpen) != -1)
    {
        Use("open", m_nLastUser, 1);
        kind = 0;
    }
    else if (pFSM->GetTransition(m_nState, kInputClosed) != -1)
    {
        Use("closed", m_nLastUser, 1);
        kind = 1;
    }
    else if (pFSM->GetTransition(m_nState, kInputDestroyed) != -1 && breakable)
        kind = 2;
    // For kind 2 this is all that happens: the user plays the animation, but the destroyed input
    // is not given here. For kinds 0 and 1 the result of Use is not looked at, so the user moves
    // even if the placeable did not.
    if (pCreature != nullptr && kind >= 0)
        PlayUserAnimation(pCreature, kind);
}

// ---- Directional control ----

namespace
{
// The placeable the player steers (by id: it may go while steered) and the input state its steering holds.
uint32_t g_nDirectionalPlaceableId = kInvalidObjectId;
std::unique_ptr<CApplicationToken> g_pDirectionalInput;
} // namespace

void CArtPlaceable::TakeDirectionalControl()
{
    // Another placeable under control lets go first: its input state is not stacked under the new one.
    EndDirectionalControl();
    IApplication* pApp = GameObjectServices::GetApplication();
    g_pDirectionalInput = pApp != nullptr ? pApp->RequestPlaceableInputState() : std::make_unique<CApplicationToken>();
    g_nDirectionalPlaceableId = GetObjectId();
}

// Gives null when the steered placeable no longer exists. The id and the input state stay held
// even then, until EndDirectionalControl releases them.
CArtPlaceable* CArtPlaceable::GetDirectionalPlaceable()
{
    if (g_nDirectionalPlaceableId == kInvalidObjectId)
        return nullptr;
    CGameObject* pObject = GameObjectServices::FindObject(g_nDirectionalPlaceableId);
    return pObject != nullptr ? pObject->AsPlaceable() : nullptr;
}

void CArtPlaceable::EndDirectionalControl()
{
    g_pDirectionalInput.reset();
    g_nDirectionalPlaceableId = kInvalidObjectId;
}

// ---- Walk meshes, walk-to points and the grid ----

Quaternion CArtPlaceable::GetModelRotation()
{
    // Only the heading counts: the facing is flattened first, so models and meshes turn about the
    // vertical axis and never tilt. A facing that points straight up or down has no heading, and
    // the identity is used for it.
    Vector facing = m_Positional.GetOrientation();
    facing.z = 0.0f;
    if (Vector::LengthSquared(facing) < 1e-12f)
        return Quaternion::Identity;
    return Quaternion::FromAxisAngle(Vector::ZAxis, DegreesToRadians(Vector::GetHeading(facing)));
}

// Needs the machine, since room is made for one mesh per state; Activate loads the machine
// beforehand for this reason. m_pWalkMesh points into the set that is replaced here, so it is
// cleared first.
int CArtPlaceable::LoadWalkMeshes(const CResRef& name)
{
    CFSM* pFSM = GetFSM();
    m_pWalkMesh = nullptr;
    m_pMeshSet = std::make_unique<CArtPlaceableMeshSet>();
    m_pMeshSet->SetName(name);
    if (pFSM == nullptr || m_pMeshSet->Allocate(pFSM->GetStateCount()) == 0)
        return 0;
    return m_pMeshSet->Load();
}

// Searches the walk-to points of the current state's mesh. The argument is in world space, but the
// result is in the placeable's own space. The pointer leads to a member that the next search
// overwrites. With no points the result is null and m_nWalkToIndex keeps its old value.
const Vector* CArtPlaceable::GetNearestLocalWalkToPoint(const Vector& point)
{
    CArtPlaceableMesh* pMesh = m_pMeshSet != nullptr ? m_pMeshSet->GetCurrent() : nullptr;
    if (pMesh == nullptr || pMesh->GetWalkToCount() == 0)
        return nullptr;
    const Vector position = GetPosition();
    const Quaternion rotation = GetModelRotation();
    float best = 0.0f;
    int32_t bestIndex = -1;
    for (int32_t i = 0; i < pMesh->GetWalkToCount(); ++i)
    {
        const CArtPlaceableWalkToPoint* p = pMesh->GetWalkToPoint(i);
        Vector world;
        // The stored points are relative to the placeable, so each is turned and then shifted into
        // the world before distances are compared. Shifting before turning would swing the point
        // around the world origin.
        Quaternion::Rotate(world, rotation, Vector{p->x, p->y, p->z});
        world = world + position;
        const float d = Vector::LengthSquared(world - point);
        // Of equal distances the later point wins.
        if (bestIndex < 0 || d <= best)
        {
            best = d;
            bestIndex = i;
        }
    }
    const CArtPlaceableWalkToPoint* chosen = pMesh->GetWalkToPoint(bestIndex);
    // Use reads this index to choose among the lettered open inputs, so the search affects more
    // than walking.
    m_nWalkToIndex = bestIndex;
    static_assert(sizeof(Vector) == 3 * sizeof(float));
    m_vLocalWalkTo = Vector{chosen->x, chosen->y, chosen->z};
    m_pCurrentWalkToPoint = &m_vLocalWalkTo;
    return m_pCurrentWalkToPoint;
}

// The same search with the result in world space. It also points to a member, which the next call
// changes.
const Vector* CArtPlaceable::GetNearestWalkToPoint(const Vector& point)
{
    const Vector* local = GetNearestLocalWalkToPoint(point);
    if (local == nullptr)
        return nullptr;
    Quaternion::Rotate(m_vWalkToWorld, GetModelRotation(), *local);
    m_vWalkToWorld = m_vWalkToWorld + GetPosition();
    return &m_vWalkToWorld;
}

// Brings the walk mesh and the path grid into line with m_nState and the present position. It has
// to run after a change of either; Use and SetPlacedPosition do so.
void CArtPlaceable::FollowState()
{
    // Cleared first, so a state whose mesh is missing leaves no blocking mesh from the state
    // before.
    m_pWalkMesh = nullptr;
    if (m_pMeshSet != nullptr && m_pMeshSet->SetCurrent(m_nState) != 0)
    {
        CArtPlaceableMesh* pMesh = m_pMeshSet->GetCurrent();
        pMesh->m_vPosition = GetPosition();
        pMesh->m_qOrientation = GetModelRotation();
        // A state without faces blocks nothing.
        if (pMesh->GetFaceCount() > 0)
            m_pWalkMesh = pMesh;
    }
    CArea* pArea = GameObjectServices::GetActiveArea();
    // The patches are indexed by state. A state beyond the list, or one whose patch has no cells,
    // leaves the grid as it is.
    if (pArea != nullptr && m_nState >= 0 && size_t(m_nState) < m_aHexGridPatches.size() &&
        m_aHexGridPatches[size_t(m_nState)].m_nCellCount > 0)
        pArea->GetGrid().ApplyPatch(m_aHexGridPatches[size_t(m_nState)]);
}

// With 0 the cells of the state's patch are overwritten with cost 1; with another value the
// state's own patch is put back. 0 is returned only when there was no patch to overwrite.
int32_t CArtPlaceable::SetHexGridPatch(int32_t restore)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    const bool hasPatch = m_nState >= 0 && size_t(m_nState) < m_aHexGridPatches.size() &&
                          m_aHexGridPatches[size_t(m_nState)].m_nCellCount > 0;
    if (restore == 0)
    {
        if (!hasPatch)
            return 0;
        const CHexGridPatch& patch = m_aHexGridPatches[size_t(m_nState)];
        // Despite its name the backup holds ones, not the old costs. Its existence marks that the
        // cells are overwritten; the real costs are still in m_aHexGridPatches, and restoring
        // reads them for the state that holds at that time.
        m_pBackupPatch = std::make_unique<CHexGridPatch>();
        m_pBackupPatch->m_nCellCount = patch.m_nCellCount;
        m_pBackupPatch->m_nWidth = patch.m_nWidth;
        m_pBackupPatch->m_nStartCell = patch.m_nStartCell;
        m_pBackupPatch->m_aCosts.assign(size_t(patch.m_nCellCount), 1);
        if (pArea != nullptr)
            pArea->GetGrid().ApplyPatch(*m_pBackupPatch);
        return 1;
    }
    if (m_pBackupPatch != nullptr && hasPatch)
    {
        if (pArea != nullptr)
            pArea->GetGrid().ApplyPatch(m_aHexGridPatches[size_t(m_nState)]);
        m_pBackupPatch.reset();
    }
    return 1;
}

void CArtPlaceable::SetPlacedPosition(const Vector& point)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea != nullptr)
        m_Positional.SetPositionOnGround(point, pArea);
    else
        m_Positional.SetPosition(point);
    // The position is read back instead of using the argument, because placing on the ground may
    // have changed it. FollowState and the triggers come after, as they need the final place.
    m_AnimBase.SetPosition(GetPosition());
    FollowState();
    UpdateTriggersAt(GetPosition());
}

// ---- Activation ----

void CArtPlaceable::OnModelEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(uintptr_t(user)));
    CArtPlaceable* pSelf = pObject != nullptr ? pObject->AsPlaceable() : nullptr;
    CFSM* pFSM = pSelf != nullptr ? pSelf->GetFSM() : nullptr;
    if (pFSM == nullptr || event == nullptr || std::strncmp(event, "done", 4) != 0)
        return;
    // The event must name the present state: "doneopen" counts only while the state is called
    // "open". A late event from an animation of an earlier state therefore cannot push the machine
    // on.
    const char* name = pFSM->GetStateName(pSelf->m_nState);
    if (name != nullptr && std::strncmp(event + 4, name, CFSM::kNameLength) == 0 &&
        pFSM->HasAutoTransition(pSelf->m_nState) != 0)
        pSelf->Use("auto", kInvalidObjectId, 0);
}

void CArtPlaceable::OnDestroyedEvent(Gob* /*gob*/, const char* /*event*/, void* user, int32_t /*argument*/)
{
    // Deleting here would free the model that is still firing its events: the next update deletes.
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(uintptr_t(user)));
    CArtPlaceable* pSelf = pObject != nullptr ? pObject->AsPlaceable() : nullptr;
    if (pSelf != nullptr && pSelf->m_bDeleteOnKill != 0)
        pSelf->m_bMarkedForDeletion = 1;
}

// Puts a loaded model into the look of m_nState without changing the state. It goes back to where
// the last chain of steps began and replays that chain, each animation started at its end.
void CArtPlaceable::PoseModel()
{
    CFSM* pFSM = GetFSM();
    Gob* pModel = GetModel();
    if (pFSM == nullptr || pModel == nullptr || m_nState < 0 || m_nState >= pFSM->GetStateCount())
        return;
    int32_t input = -1;
    // Say m_nState is 2, the state before is 0, and its input leads to 1, which leads on to 2 by
    // itself. The loop then poses 1, takes the automatic input and poses 2. Without an earlier
    // state only m_nState is posed.
    const int32_t from = pFSM->GetPrevState(m_nState, &input);
    int32_t state = m_nState;
    if (from >= 0 && pFSM->SetState(from) != 0 && pFSM->TakeInput(input) >= 0)
        state = pFSM->GetState();
    // Every state of the chain shows its last frame, so the model ends in the saved state's pose.
    for (int32_t step = 0; step <= pFSM->GetStateCount(); ++step)
    {
        const char* name = pFSM->GetStateName(state);
        char loop[CFSM::kNameLength + 8];
        std::snprintf(loop, sizeof(loop), "%.24sloop", name != nullptr ? name : "");
        float length = AnimationLength(pModel, name);
        const bool own = length >= 0.0f;
        // A state with only a loop animation still gets a pose; with neither animation it is
        // passed over and the chain goes on.
        if (!own)
            length = AnimationLength(pModel, loop);
        if (length >= 0.0f)
        {
            if (pFSM->HasAutoTransition(state) != 0)
                PlayNamed(pModel, own ? name : loop, kFlagsPoseAuto, length);
            else if (!own || !PlayNamed(pModel, name, kFlagsPoseHeld, length))
                PlayNamed(pModel, loop, kFlagsPoseLoop, length);
        }
        if (state == m_nState || pFSM->HasAutoTransition(state) == 0 || pFSM->TakeInput(pFSM->GetAutoInput()) < 0)
            break;
        state = pFSM->GetState();
    }
}

void CArtPlaceable::Activate()
{
    CGameObject::Activate();
    // Effects read with a saved game take hold now; left pending they would be lost by the next save.
    m_Effects.ApplyPendingEffects();
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    // A cue the placeable already has wins; the blueprint only fills an empty one.
    if (m_sSoundCue.IsEmpty() && pBlueprint != nullptr)
        m_sSoundCue = pBlueprint->GetSoundCue();
    // Has to come before the model part: LoadWalkMeshes asks the machine for its number of states
    // and PoseModel for their names.
    LoadFSM();
    m_Inventory.SetOwner(this);

    CResRef model = m_Appearance;
    // The placeable's own appearance goes first, and the table is asked only if that is not a
    // valid name. If both fail there is no model, so no meshes, collision tree or listener are
    // made and Use returns -2.
    if (!model.IsValid() && pBlueprint != nullptr && g_pRules != nullptr)
    {
        CQorString name;
        if (const C2DA* pTable = g_pRules->GetTable(9))
            if (pTable->GetString(pBlueprint->GetAppearanceType(), "ModelName", name))
                model = CResRef(name.CStr());
    }
    m_AnimBase.SetType(4);
    if (model.IsValid() && m_AnimBase.LoadModel(model, CANIMBASE_CREATURE_BODY) != 0)
    {
        m_Reference = model;
        // Already destroyed when activated: no listener for the end of the destroyed animation is
        // added here, so the fade has to bring about the deletion.
        if (m_nState == kStateDestroyed && m_bDeleteOnKill != 0)
            m_bFading = m_bDeleteWhenFaded = 1;
        LoadWalkMeshes(model);
        PoseModel();
        m_AnimBase.SetScene(g_pScene);
        m_pCollisionTree = std::make_unique<CCdTree>();
        m_pCollisionTree->BuildUnknown(&m_AnimBase, 0);
        m_nWalkToIndex = 1;
        // Placing comes after the meshes are loaded, because it calls FollowState, which needs
        // them to make the current one block.
        SetPlacedPosition(GetPosition());
        m_AnimBase.SetOrientation(GetModelRotation());
        if (Gob* pModel = GetModel())
            m_pEventListener = pModel->AddAnimationEvent(&CArtPlaceable::OnModelEvent, "*",
                                                         reinterpret_cast<void*>(uintptr_t(GetObjectId())), 10, 1);
    }
    if (!m_sSoundCue.IsEmpty())
    {
        m_SoundSource.SetPosition(GetPosition());
        m_SoundSource.CSoundSource::PlayCue(&m_LoopCue, m_sSoundCue.CStr(), m_nState, -1.0f, 1);
    }
}

void CArtPlaceable::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
    // The listeners must go while the model is still there, since they are removed through it.
    if (Gob* pModel = GetModel(); pModel != nullptr && m_pEventListener != nullptr)
        pModel->RemoveAnimationEvent(static_cast<AnimationEventListener*>(m_pEventListener));
    if (Gob* pModel = GetModel(); pModel != nullptr && m_pDestroyedListener != nullptr)
        pModel->RemoveAnimationEvent(static_cast<AnimationEventListener*>(m_pDestroyedListener));
    m_pEventListener = nullptr;
    m_pDestroyedListener = nullptr;
    m_LoopCue.Release();
    m_TriggerIds.LeaveCombatTriggers(0);
    m_AnimBase.SetScene(nullptr);
    // The tree points into the model's volumes.
    m_pCollisionTree.reset();
    m_AnimBase.ReleaseModel(CANIMBASE_CREATURE_BODY);
    // Cleared before the mesh set is freed, because it points to a mesh inside the set.
    m_pWalkMesh = nullptr;
    m_pCurrentWalkToPoint = nullptr;
    m_pMeshSet.reset();
    EndTrapGlow();
    HighlightOff();
    CBlueprint::Drop(m_pFSMResource);
    m_Inventory.ClearStacks();
}

// ---- Highlight ----

void CArtPlaceable::SetMarkerMode(int32_t mode)
{
    // Update calls this again and again while the highlight is on. Returning early keeps the
    // floaty alive instead of making a new one at every call. An id of -1 means that there is no
    // marker yet.
    if (mode == m_nMarkerMode && m_nMarkerFloatyId != -1)
        return;
    m_nMarkerMode = mode;
    if (m_nMarkerFloatyId != -1)
        RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), GetObjectId());
    m_nMarkerFloatyId = AddManagedFloatyImage(GetObjectId(), mode != 0 ? "ui_select_ad" : "ui_select_a", kMarkerSize,
                                              kMarkerSize, 0.5f, 0.5f);
}

void CArtPlaceable::ShowInReachFloaty(int32_t inReach)
{
    // The marker changes in the placeable's own update: this runs inside the floaty update, which must
    // not lose the floaty it is updating.
    m_bPlayerInReach = inReach != 0 ? 1 : 0;
    // Until this is set, Update leaves the marker as HighlightOn made it.
    m_bReachKnown = 1;
    if (CFloatyGroup* group = FindManagedFloatyGroup(GetObjectId()))
        group->m_bStacking = 0;
}

Vector CArtPlaceable::GetFloatyAnchor()
{
    const Vector position = GetPosition();
    if (m_bHasFloatyPoint == 0)
        return position;
    Vector point;
    Quaternion::Rotate(point, GetModelRotation(), m_vFloatyPoint);
    point = point + position;
    const float dx = position.x - point.x;
    const float dy = position.y - point.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f)
    {
        // The pull is at most 0.5 and never goes past the centre. A point 2 away gets a step of
        // 0.25 and ends 1.5 away; one 0.3 away gets a step of 1 and lands on the centre. The
        // height is kept.
        const float step = std::min(kFloatyPointInset, length) / length;
        point.x += dx * step;
        point.y += dy * step;
    }
    return point;
}

int32_t CArtPlaceable::GetMaxHitPoints() const
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    // Without a parsed blueprint the present hit points serve as the maximum, so the result then
    // falls with damage.
    return pBlueprint != nullptr && pBlueprint->IsParsed() ? pBlueprint->GetHitPoints() : m_nHitPoints;
}

void CArtPlaceable::HighlightOn()
{
    if (m_bHighlighted != 0)
        return;
    // The flag tested above keeps a second call from opening another panel. HighlightOff closes
    // the panel under the same condition on the text.
    if (!m_TransitionText.IsEmpty() && !GameObjectServices::InCutscene())
    {
        if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        {
            if (CGuiPanel* pPanel = pGui->NewPanel(kPanelAreaTransition))
            {
                GetInGamePanels().DisplayLocString(*pPanel, m_TransitionText);
                pGui->SendPanelToBack(pPanel);
            }
        }
    }
    m_bHighlighted = 1;
    SetMarkerMode(kHighlightMarkerMode);
}

void CArtPlaceable::HighlightOff()
{
    if (m_bHighlighted == 0)
        return;
    m_bHighlighted = 0;
    if (m_VisualEffects.HasVisualEffect(kHighlightEffect))
        m_VisualEffects.DestroyVisualEffect(kHighlightEffect);
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
        pGui != nullptr && !m_TransitionText.IsEmpty() && pGui->IsPanelOpen(kPanelAreaTransition))
        pGui->DeletePanel(kPanelAreaTransition);
    if (m_nMarkerFloatyId != -1)
        RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), GetObjectId());
    // Marker and reach are both forgotten, so the next highlight makes a new floaty and waits for
    // fresh word on the player's distance.
    m_nMarkerFloatyId = -1;
    m_nMarkerMode = 0;
    m_bReachKnown = 0;
}

// ---- Per frame ----

void CArtPlaceable::UpdateFlashing()
{
    Gob* pModel = GetModel();
    if (pModel == nullptr)
        return;
    IApplication* pApp = GameObjectServices::GetApplication();
    const bool playerFighting = pApp != nullptr && pApp->IsPlayerInCombatMode();
    if (m_bFlashing != 0 && m_bFlashOnSelected != 0 && !GameObjectServices::InCutscene() &&
        (GetFlags() & OBJECT_FLAG_UNSELECTABLE) == 0 && !playerFighting)
    {
        // The level first climbs from 0 to 0.5 and then swings between about 0.2 and 0.5. One way
        // is 0.3 / 0.015, or about 20 updates.
        m_fFlashLevel += kFlashStep * float(m_nFlashDirection);
        pModel->SetColourOffset(m_fFlashLevel, m_fFlashLevel, m_fFlashLevel, false);
        if (m_fFlashLevel >= 0.5f)
            m_nFlashDirection = -1;
        else if (m_fFlashLevel <= 0.2f)
            m_nFlashDirection = 1;
    }
    else if (m_fFlashLevel > 0.0f)
    {
        // When flashing stops, the brightness runs down instead of dropping at once. The last pass
        // writes an offset of 0, after which this branch is no longer entered and the model's
        // colour is left alone.
        m_fFlashLevel -= kFlashStep;
        if (m_fFlashLevel <= 0.0f)
        {
            m_fFlashLevel = 0.0f;
            m_nFlashDirection = 1;
        }
        pModel->SetColourOffset(m_fFlashLevel, m_fFlashLevel, m_fFlashLevel, false);
    }
}

void CArtPlaceable::EndTrapGlow()
{
    // The effect may have ended by itself, so the pointer is checked before use. Clearing the
    // tried flag lets UpdateTrapGlow make a new glow later.
    if (m_pTrapGlow != nullptr && CCrustEffect::IsLive(m_pTrapGlow))
        CCrustEffect::End(m_pTrapGlow);
    m_pTrapGlow = nullptr;
    m_bTrapGlowTried = 0;
}

void CArtPlaceable::UpdateTrapGlow()
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    IApplication* pApp = GameObjectServices::GetApplication();
    const bool show = m_bTrapped != 0 && m_nState != kStateDestroyed && !GameObjectServices::InCutscene() &&
                      (GetFlags() & OBJECT_FLAG_UNSELECTABLE) == 0 && pPlayer != nullptr &&
                      (pApp == nullptr || !pApp->IsPlayerInCombatMode()) &&
                      pPlayer->GetGemHolder().CountGem(kGemTrapSight) > 0;
    if (!show)
    {
        if (m_pTrapGlow != nullptr || m_bTrapGlowTried != 0)
            EndTrapGlow();
        return;
    }
    if (m_bTrapGlowTried != 0)
        return;
    // Set before the creation and whatever its result, so a glow that cannot be made is not tried
    // again at every update. A new try follows only after the conditions have failed once.
    m_bTrapGlowTried = 1;
    m_pTrapGlow = CCrustEffect::CreateFireAndForget(CResRef("v_trap_glow"), GetPosition(), 0,
                                                    CCrustEffect::kTimerUntilEnded, m_Positional.GetOrientation());
}

void CArtPlaceable::UpdateLoot(float seconds)
{
    // A negative timer means that no loot is waiting. Use sets it to 1 second; with updates of
    // 0.25 seconds the pile appears at the fourth.
    if (m_fLootTimer < 0.0f)
        return;
    m_fLootTimer -= seconds;
    if (m_fLootTimer > 0.0f)
        return;
    // Set before the pile is tried, so there is one attempt only, and UpdateFade, which waits for
    // a negative timer, is free to delete the placeable.
    m_fLootTimer = -1.0f;
    if (m_Inventory.GetCount() < 1)
        return;
    auto* pPile = new CGroundPile;
    pPile->SetContentsFromInventory(&m_Inventory, GetPosition(), m_Positional.GetOrientation());
    if (pPile->Spawn() == 0)
    {
        // The pile cannot be shown: the loot stays in the placeable rather than vanish with the pile.
        pPile->GetInventory().MoveAllInto(&m_Inventory);
        delete pPile;
    }
}

void CArtPlaceable::UpdateFade(float seconds)
{
    if (m_bFading != 0 && m_bMarkedForDeletion == 0)
    {
        Gob* pModel = GetModel();
        float alpha = pModel != nullptr ? pModel->GetModAlpha() : 0.0f;
        if (pModel != nullptr && alpha > 0.0f)
        {
            // The opacity falls evenly over the duration: with 3 seconds and an update of 0.1, by
            // about 0.033. A duration of 0 makes the model invisible at once and avoids the
            // division.
            alpha = m_fFadeDuration > 0.0f ? alpha - seconds / m_fFadeDuration : 0.0f;
            pModel->SetModAlpha(alpha > 0.0f ? alpha : 0.0f);
        }
        // Fully faded but not marked to go with the fade, the placeable waits for OnDestroyedEvent
        // to mark it. A missing model counts as fully faded.
        if (alpha > 0.0f || m_bDeleteWhenFaded == 0)
            return;
    }
    else if (m_bMarkedForDeletion == 0)
        return;
    // The loot leaves as a pile first; a short destroyed animation must not take it along.
    if (m_fLootTimer >= 0.0f)
        return;
    m_TriggerIds.LeaveCombatTriggers(0);
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->DeleteObject(GetObjectId());
}

void CArtPlaceable::Update()
{
    CGameObject::Update();
    const float seconds = FrameSeconds();
    if (m_bClosePending != 0)
    {
        m_fCloseTimer += seconds;
        if (m_fCloseTimer > kCloseRetrySeconds)
        {
            // Only a result of 1 ends the waiting. If the player is still in the way, Use returns
            // 0 and the door tries again after more than another second.
            if (Use("auto", kInvalidObjectId, 0) == 1)
                m_bClosePending = 0;
            m_fCloseTimer = 0.0f;
        }
    }
    UpdateFlashing();
    UpdateTrapGlow();
    UpdateLoot(seconds);
    if (m_bHighlighted != 0 && (GetFlags() & OBJECT_FLAG_UNSELECTABLE) != 0)
        HighlightOff();
    // The reach noted by ShowInReachFloaty takes effect here, outside the floaty update: a
    // non-zero mode shows one image, 0 the other.
    if (m_bHighlighted != 0 && m_bReachKnown != 0)
        SetMarkerMode(m_bPlayerInReach != 0 ? kHighlightMarkerMode : 0);
    // Must stay last, since it may delete this placeable. Coming after UpdateLoot also lets a pile
    // dropped in this update clear the way for the deletion.
    UpdateFade(seconds);
}
