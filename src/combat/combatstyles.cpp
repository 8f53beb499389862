/*
 * Turns a creature's button presses, releases and stick input into moves, blocks, chi power-ups
 * and evades, using the style table that is built, shared and owned here. A press runs from
 * ExecutePlayerCommand through SelectCommandMove to FindMoveForCommand, and the chosen move goes
 * on to the creature's queue; a release runs from RunPlayerCommand to ReleaseCommand. The link
 * between presses is m_nPrevMove: it holds the last chosen move and so decides which combo moves
 * the next press can reach. While the combat manager has them switched on, tutorial events are
 * posted along the way. The follow-up functions work on animation indices instead of moves and
 * leave the command state alone.
 */
#include "combat/combatstyles.h"

#include "combat/combat.h"
#include "combat/combatplayerinput.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercontrol.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "script/scriptevent.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

#include <cmath>

namespace
{
// Statuses the moves read.
constexpr int kMovesStatusParalysed = 1;
// Still lets a block through in ExecutePlayerCommand, whereas statuses 1 and 50 stop blocks as
// well.
constexpr int kMovesStatusNoMoves = 2;
constexpr int kMovesStatusKnockedDown = 7;
constexpr int kMovesStatusChiArmed = 23;
constexpr int kMovesStatusEvading = 27;
constexpr int kMovesStatusHeld = 50;

// Chi mode in which strikes are switched on and off with status 23.
constexpr int32_t kMovesChiModeArmed = 2;

// The fighting style whose special block animations 194-196 rule out evading with the stick.
constexpr int32_t kMovesSpecialBlockStyle = 76;
constexpr int32_t kMovesSpecialBlockFirst = 194;
constexpr int32_t kMovesSpecialBlockLast = 196;
// The cutscene camera and the area whose side view turns the stick.
constexpr int32_t kMovesCameraCutscene = 4208;
constexpr uint32_t kMovesSideViewArea = 81;

// Tutorial codes.
constexpr int32_t kMovesTrainingBlockPressed = 1050;
constexpr int32_t kMovesTrainingBlockReleased = 1051;
// The fallback code: a move or block happened, but not the one the current tutorial step waits
// for.
constexpr int32_t kMovesTrainingOther = 1065;
constexpr int32_t kMovesTrainingSecondAttack = 1062;
constexpr int32_t kMovesTrainingBothAttacks = 1063;
// This and the next two are values of m_nTutorialStep to compare with, not codes to post.
constexpr int32_t kMovesTrainingStepBlock = 2;
constexpr int32_t kMovesTrainingStepSecondAttack = 11;
constexpr int32_t kMovesTrainingStepBothAttacks = 12;
// The type of the posted script event; it has nothing to do with tutorial step 11, although the
// numbers agree.
constexpr int32_t kMovesScriptEventTraining = 11;

// Does not own the object: the constructor sets it and the destructor clears it.
CCombatStyles* g_pStyles = nullptr;

// A predecessor cell: negative means a combo opener.
int32_t MovesPredecessorOf(const CStyleMove& move)
{
    // Folding every negative cell into 200 lets an opener compare equal to an m_nPrevMove that
    // holds no move: -1 becomes 200, while 5 stays 5.
    return move.m_nPredecessor < 0 ? CCombatStyles::kNoPreviousMove : move.m_nPredecessor;
}
} // namespace

CCombatStyles::CCombatStyles(CCombat* owner) : m_pCombat(owner)
{
    // Every fighting style with its moves and animations, read from the rules' tables; code without a
    // manager at hand reaches this table as the game's one.
    if (g_pRules != nullptr && g_pRules->Get2DAManager() != nullptr)
        m_pStyleTable = std::make_unique<CStyleTable>(*g_pRules->Get2DAManager());
    else
        m_pStyleTable = std::make_unique<CStyleTable>();
    // Only a plain pointer is shared, so the destructor has to withdraw it before the table is
    // freed.
    CStyleTable::SetShared(m_pStyleTable.get());
    g_pStyles = this;
}

CCombatStyles::~CCombatStyles()
{
    // A part built later may have taken over the global pointer, and its registration must survive
    // the end of this one.
    if (g_pStyles == this)
        g_pStyles = nullptr;
    // The shared table is withdrawn only if it is still this one, and before the reset below, so
    // that nobody can reach a freed table through it.
    if (&CStyleTable::Shared() == m_pStyleTable.get())
        CStyleTable::SetShared(nullptr);
    m_pStyleTable.reset();
}

CCombatStyles* CCombatStyles::Get()
{
    return g_pStyles;
}

void CCombatStyles::ResetCommands()
{
    m_nHeldButtons = 0;
    m_nCommandButtons = 0;
    m_nPrevMove = kNoPreviousMove;
    m_bInBlockActivation = 0;
}

// The result can still be null when there is no player creature, so callers have to test it.
CCreature* CCombatStyles::Resolve(CCreature* creature)
{
    return creature != nullptr ? creature : GameObjectServices::GetPlayerCreature();
}

// ---- Style records
// ------------------------------------------------------------------------------------------

const CStyleTableEntry* CCombatStyles::GetStyleRecordAt(int32_t style) const
{
    // A negative style wraps to a huge unsigned index (-1 becomes 4294967295); turning it down is
    // left to GetRecord, and callers must expect null.
    return m_pStyleTable ? m_pStyleTable->GetRecord(uint32_t(style)) : nullptr;
}

bool CCombatStyles::ReleaseStyleRecord(int32_t style)
{
    CStyleTableEntry* record = m_pStyleTable ? m_pStyleTable->GetRecord(uint32_t(style)) : nullptr;
    if (record == nullptr)
        return false;
    // The count stops at 0 instead of going negative. A count of 2 drops to 1 and gives true, a
    // count of 1 drops to 0 and gives false; false is also the answer for a style without a
    // record.
    if (record->m_nUseCount > 0)
        --record->m_nUseCount;
    return record->m_nUseCount > 0;
}

void CCombatStyles::AcquireStyleRecord(int32_t style)
{
    if (CStyleTableEntry* record = m_pStyleTable ? m_pStyleTable->GetRecord(uint32_t(style)) : nullptr)
        ++record->m_nUseCount;
}

const CStyleMove* CCombatStyles::FindMove(int32_t style, int32_t move) const
{
    const CStyleStorage* storage = m_pStyleTable ? m_pStyleTable->GetStorage(uint32_t(style)) : nullptr;
    // Valid moves run from 0 to the count minus 1. The markers -1 and 200 are not filtered
    // specially; they fail here only by lying outside that range.
    if (storage == nullptr || move < 0 || move >= storage->GetMoveCount())
        return nullptr;
    return &storage->GetMove(move);
}

int32_t CCombatStyles::SharedAnimCount() const
{
    const CStyleAnimStorage* shared = m_pStyleTable ? m_pStyleTable->GetSharedAnimStorage() : nullptr;
    return shared != nullptr ? shared->GetCount() : 0;
}

// Chained styles number their own animations after the shared ones: with 100 shared animations,
// index 12 becomes 112, while in an unchained style it stays 12. The table itself is not tested,
// so this relies on the one the constructor always makes.
int32_t CCombatStyles::MoveAnimation(int32_t style, const CStyleMove& move) const
{
    const CStyleStorage* storage = m_pStyleTable->GetStorage(uint32_t(style));
    return move.m_nAnimIndex + (storage != nullptr && storage->IsChained() ? SharedAnimCount() : 0);
}

// ---- Moves
// --------------------------------------------------------------------------------------------------

int32_t CCombatStyles::FindMoveForCommand(int32_t buttons, int32_t prevMove, int32_t skipCosts, int32_t* outAnim,
                                          CCreature* creature)
{
    CCreature* c = Resolve(creature);
    if (c == nullptr || !m_pStyleTable)
        return -1;
    const int32_t style = c->GetCurrentStyleId();
    const CStyleTableEntry* record = m_pStyleTable->GetRecord(uint32_t(style));
    const CStyleStorage* storage = m_pStyleTable->GetStorage(uint32_t(style));
    if (record == nullptr || storage == nullptr || storage->GetMoveCount() <= 0)
        return -1;
    const CStyleDescriptor* descriptor = c->GetCurrentStyleDescriptor();
    // Without a descriptor no advance counts as learned, so moves that require one are passed
    // over.
    const uint32_t advances = descriptor != nullptr ? descriptor->m_nAdvanceInfo : 0u;
    const int32_t shared = storage->IsChained() ? SharedAnimCount() : 0;

    int32_t anim = -1;
    // Walking down makes the highest passing index win, so a move late in the table hides an
    // earlier one that answers to the same buttons.
    for (int32_t m = storage->GetMoveCount() - 1; m >= 0; --m)
    {
        const CStyleMove& move = storage->GetMove(m);
        const int32_t predecessor = MovesPredecessorOf(move);
        // An opener passes whatever came before. After move 5, moves that name 5 and openers stay
        // in the running while one that names 7 is skipped; with a previous move of 200 only
        // openers remain.
        if (predecessor != prevMove && predecessor != kNoPreviousMove)
            continue;
        // The buttons must contain the whole mask, but may hold more: mask 0x1 accepts buttons
        // 0x101, while mask 0x101 refuses 0x1. A mask of 0 accepts everything.
        if ((move.m_nInputMask & buttons) != move.m_nInputMask)
            continue;
        if (move.m_nRequiredAdvances != 0 &&
            (uint32_t(move.m_nRequiredAdvances) & advances) != uint32_t(move.m_nRequiredAdvances))
            continue;
        anim = move.m_nAnimIndex + shared;
        // Written before the cost and charge checks, so the value means something only together
        // with a returned move; after -1 it may belong to a move that was turned down.
        if (outAnim != nullptr)
            *outAnim = anim;
        if (anim < 0)
            continue;

        const int32_t healthCost = skipCosts ? 0 : move.m_nColumn8;
        const int32_t chiCost = skipCosts ? 0 : move.m_nColumn9;
        const int32_t drunkCost = skipCosts ? 0 : move.m_nColumn11;
        const int32_t chi = crt::FloatToInt(c->GetChi());
        // Health and drunkenness must cover their full cost, and exactly enough passes: health 10
        // pays a cost of 10. Chi is different: whatever its cost, a converted meter value of 1 is
        // enough.
        const bool affordable = !(healthCost > 0 && c->GetHealth() < healthCost) && !(chiCost > 0 && chi < 1) &&
                                !(drunkCost > 0 && crt::FloatToInt(c->GetDrunk()) < drunkCost);
        if (!affordable)
        {
            // The search for an existing crust keeps repeated presses, and several costly moves in
            // one search, from stacking the effect. The loop then goes on, so a cheaper move with
            // a lower index can still be chosen although the crust was shown.
            if (chiCost > 0 && chi < 1 && CCrustEffect::Find(c->GetObjectId(), kCrustNoChi, true) == nullptr)
                CCrustEffect::Create(kCrustNoChi, c->GetObjectId(), 1, -1, 1, 0, 1);
            continue;
        }

        // A gate of 2 with a chi unit of 5 asks for a charge of 10. A gate of 0, or skipped costs,
        // asks for none.
        const int32_t charge = skipCosts ? 0 : move.m_nGate * record->m_nChiUnit;
        if (c->m_nChiMode == kMovesChiModeArmed)
        {
            // In this mode the amount of charged chi plays no part: status 23 admits the move at
            // any charge, and without it only moves that need none get through.
            if (c->HasStatus(kMovesStatusChiArmed) || charge < 1)
                return m;
        }
        else if (crt::FloatToInt(c->m_fChargedChi) >= charge)
        {
            return m;
        }
    }
    return -1;
}

int32_t CCombatStyles::SelectCommandMove(CCombatCommand& command, int32_t* outAnim, CCreature* creature)
{
    // Has to come before the lookup, because a move with an empty input mask would match even a
    // command without buttons.
    if (command.m_nButtons == 0)
        return -1;
    const int32_t move = FindMoveForCommand(command.m_nButtons, command.m_nPrevMove, 0, outAnim, creature);
    if (move == -1)
        return -1;
    // Only the caller's command is updated here; ExecutePlayerCommand copies the value back into
    // m_nPrevMove. On failure the command keeps its old previous move.
    command.m_nPrevMove = move;
    ReportTrainingMove(move);
    return move;
}

int32_t CCombatStyles::ReleaseCommand(const CCombatCommand& command, CCreature* creature)
{
    CCreature* c = Resolve(creature);
    const int32_t buttons = command.m_nButtons;
    if (buttons == 0)
        return kNoPreviousMove;
    int32_t result = -1;
    // While the creature blocks, any release that includes the block bit ends the block, such as
    // 0x110. Otherwise block must be the only button within the mask; bits above it are ignored,
    // so 0x10010 still counts as block.
    if (c != nullptr && ((c->HasStatus(CCreature::kStatusBlocking) && (buttons & kButtonBlock) != 0) ||
                         (buttons & kCombatButtonMask) == kButtonBlock))
    {
        result = kMoveBlock;
    }
    else if ((buttons & kCombatButtonMask) == kButtonChi)
    {
        if (c != nullptr)
            c->StopChiPowerUp();
        // Returning here keeps the power-up from being stopped a second time by the shared
        // handling below, which serves a lookup that itself ends on move 1.
        return kMoveChiPowerUp;
    }
    else
    {
        // With costs skipped, a release can neither fail for lack of health or chi nor bring up
        // the out-of-chi crust.
        result = FindMoveForCommand(buttons, command.m_nPrevMove, 1, nullptr, c);
    }

    if (result == kMoveBlock)
    {
        // The animation stored on the creature at the press is used, so the release ends the block
        // that the press started.
        ReleaseBlock(c != nullptr ? c->m_nBlockAnimation : kBlockAnimation, c);
        if (TrainingEventsOn())
            PostTrainingEvent(m_pCombat->m_nTutorialStep == kMovesTrainingStepBlock ? kMovesTrainingBlockReleased
                                                                               : kMovesTrainingOther);
    }
    else if (result == kMoveChiPowerUp && c != nullptr)
    {
        c->StopChiPowerUp();
    }
    return result;
}

// ---- The player's buttons
// ---------------------------------------------------------------------------------------------

void CCombatStyles::ExecutePlayerCommand(int32_t pressed, CCreature* creature)
{
    CCreature* c = Resolve(creature);
    ICombatPlayerInput* input = m_pCombat != nullptr ? m_pCombat->GetPlayerInput() : nullptr;

    int32_t command = pressed;
    const bool secondAsFirst = input != nullptr && !input->IsActionEnabled(kActionSecondAttack) &&
                               (pressed & kButtonStrongAttack) != 0;
    const bool bothAsFirst = input != nullptr && !input->IsActionEnabled(kActionBothAttacks) &&
                             (pressed & (kButtonAttack | kButtonStrongAttack)) == (kButtonAttack | kButtonStrongAttack);
    if (secondAsFirst || bothAsFirst)
    {
        // The whole command is replaced, not just the disabled button: with the second attack
        // switched off, 0x110 becomes 0x1 and the block bit is lost. The held buttons are
        // overwritten in the same way instead of being added to.
        command = kButtonAttack;
        m_nHeldButtons = kButtonAttack;
    }
    else
    {
        m_nHeldButtons |= pressed;
    }
    // Stays set after the press until RunPlayerCommand clears it, because HandleMoveInput passes
    // it on to DoEvade in the meantime.
    m_nCommandButtons = command;
    if (input != nullptr)
        input->ClearFlushWord();
    if (c == nullptr)
        return;

    int32_t anim = -1;
    int32_t result;
    // Selecting a move overwrites m_nPrevMove, but QueueCommandMove needs the value from before to
    // judge whether the combo continues.
    const int32_t rememberedPrev = m_nPrevMove;
    const int32_t combat = command & kCombatButtonMask;
    // Block or chi must be alone within the mask. Block together with attack (0x11) goes to the
    // move lookup instead.
    if (combat == kButtonBlock || combat == kButtonChi)
    {
        result = combat == kButtonBlock ? kMoveBlock : kMoveChiPowerUp;
        anim = kBlockAnimation;
        // ReleaseCommand reads this back to know which block animation to end.
        c->m_nBlockAnimation = int16_t(kBlockAnimation);
    }
    else
    {
        CCombatCommand select{command, m_nPrevMove};
        result = SelectCommandMove(select, &anim, c);
        if (result != -1)
            m_nPrevMove = select.m_nPrevMove;
    }

    if (result == -1 || c->HasStatus(kMovesStatusParalysed) || c->HasStatus(kMovesStatusHeld) ||
        (c->HasStatus(kMovesStatusNoMoves) && result != kMoveBlock))
    {
        m_nHeldButtons &= ~pressed;
        return;
    }

    if (result == kMoveBlock)
    {
        // A block breaks the combo, as the chi power-up below does: the next attack can only
        // select an opener.
        m_nPrevMove = kNoPreviousMove;
        ActivateBlocking(anim, c);
        if (TrainingEventsOn())
            PostTrainingEvent(m_pCombat->m_nTutorialStep == kMovesTrainingStepBlock ? kMovesTrainingBlockPressed
                                                                               : kMovesTrainingOther);
        c->m_nCommandRepeat = 0;
        return;
    }
    if (result == kMoveChiPowerUp)
    {
        m_nPrevMove = kNoPreviousMove;
        c->StartChiPowerUp();
        return;
    }
    QueueCommandMove(result, anim, command, rememberedPrev, *c);
}

// The release is judged against m_nPrevMove, which is left in place so that the next press can
// continue the combo. Held bits are not touched here either; ClearCommandBits drops those.
void CCombatStyles::RunPlayerCommand(int32_t released, CCreature* creature)
{
    ReleaseCommand(CCombatCommand{released, m_nPrevMove}, creature);
    m_nCommandButtons = 0;
}

void CCombatStyles::ClearCommandBits(int32_t code)
{
    switch (code)
    {
    case 0:
        m_nHeldButtons &= ~kButtonBlock;
        break;
    case 3:
        m_nHeldButtons &= ~kButtonChi;
        break;
    case 14:
        m_nHeldButtons &= ~kButtonStrongAttack;
        break;
    case 17:
        m_nHeldButtons &= ~kButtonAttack;
        break;
    case 19:
        m_nHeldButtons &= ~(0x10000 | 0x100000);
        break;
    case 15:
        // Works the other way round from the cases above: the listed bits survive and all others
        // are dropped, so 0x1000010 becomes 0x10.
        m_nHeldButtons &= 0x1 | 0x10 | 0x100 | 0x1000 | 0x10000 | 0x100000;
        break;
    default:
        break;
    }
}

void CCombatStyles::HandleMoveInput(float x, float y, CCreature* creature)
{
    CCreature* c = Resolve(creature);
    if (c == nullptr || !m_pStyleTable)
        return;
    ICombatPlayerInput* input = m_pCombat != nullptr ? m_pCombat->GetPlayerInput() : nullptr;
    CPlayerCreature* player = c->AsPlayerCreature();
    CPlayerControl* control = player != nullptr ? player->GetPlayerControl() : nullptr;

    const int32_t style = c->GetCurrentStyleId();
    const CStyleTableEntry* record = m_pStyleTable->GetRecord(uint32_t(style));
    // Without a queue the value is -1, which lies below the special block range and so does not
    // rule out an evade.
    const int32_t current = c->m_pAnimQueue != nullptr ? c->m_pAnimQueue->GetCurrentAnimation() : -1;
    // The record's flag alone is enough. Without it only style 76 may evade, and not during
    // animations 194 to 196: 193 and 197 allow it, 195 does not.
    const bool mayEvade = (record != nullptr && record->m_nEvadeFlag != 0) ||
                          (style == kMovesSpecialBlockStyle && (current < kMovesSpecialBlockFirst || current > kMovesSpecialBlockLast));

    // The comparison is exact, so block held together with another button falls through to normal
    // movement.
    if (input != nullptr && input->GetButtonsDown() == kButtonBlock && mayEvade)
    {
        const int32_t stance = input->GetStanceWord();
        // From here on the stick is used up even when no evade follows: holding only block in a
        // style that may evade never moves the creature.
        if (stance != 1 && stance != 2)
            return;
        // One axis at the threshold is enough, and the two are not combined: 0.1 on x evades, 0.09
        // on both does not. Written as a negated >=, the test also turns away a NaN.
        if (!(std::fabs(x) >= kEvadeStickThreshold) && !(std::fabs(y) >= kEvadeStickThreshold))
            return;

        float ex = x;
        float ey = y;
        CArea* area = GameObjectServices::GetActiveArea();
        const int32_t camera =
            player != nullptr && player->m_pCameraManager ? player->m_pCameraManager->GetRunningType() : 0;
        if (camera == kMovesCameraCutscene && area != nullptr && area->GetAreaListIndex() == kMovesSideViewArea)
        {
            if (!c->HasTarget())
            {
                // Only the stronger axis counts, so the evade starts from one of four directions:
                // x 0.3 and y 0.8 give (0.8, 0, 0), x 0.5 and y 0.2 give (0, -0.5, 0). A tie goes
                // to x.
                Vector v = std::fabs(y) > std::fabs(x) ? Vector{y, 0.0f, 0.0f} : Vector{0.0f, -x, 0.0f};
                ICampaign* campaign = GameObjectServices::GetCampaign();
                ICamera* cam = campaign != nullptr ? campaign->GetCamera() : nullptr;
                const float cameraHeading = cam != nullptr ? Quaternion::GetHeading(cam->GetOrientation()) : 0.0f;
                // The angle between the camera's heading and the creature's turns a direction seen
                // on screen into one relative to the creature. The headings are in degrees, hence
                // the factor of pi/180 in the rotation: 90 becomes about 1.571.
                const float turn = cameraHeading - Vector::GetHeading(c->GetOrientation());
                Vector turned;
                Vector::RotateAboutAxis(turned, v, Vector{0.0f, 0.0f, 1.0f}, turn * 0.017453292f);
                // A zero vector has no direction, and normalizing it would divide by zero.
                if (!Vector::IsZero(turned))
                    Vector::Normalize(turned);
                ex = turned.x;
                ey = turned.y;
            }
            else if (control != nullptr && control->m_bCameraRelative != 0)
            {
                ex = -x;
                ey = -y;
            }
        }
        // The stick is zeroed only when the evade really started, so that the same deflection does
        // not also move the creature.
        if (c->DoEvade(ex, ey, m_nCommandButtons) != 0 && control != nullptr)
        {
            control->SetStickX(0.0f);
            control->SetStickY(0.0f);
        }
        return;
    }

    // For a creature without a player control nothing happens. If one of the other checks fails,
    // the control keeps the stick values it had.
    if (c->m_pAnimQueue != nullptr && c->m_pAnimQueue->CanStartMove() && !c->IsDeadOrDying() && control != nullptr)
    {
        // The control takes y with its sign reversed: 0.7 is stored as -0.7. The evade above gets
        // y unreversed.
        control->SetStickY(-y);
        control->SetStickX(x);
    }
}

// ---- Follow-up chains
// -----------------------------------------------------------------------------------------

int32_t CCombatStyles::GetFollowUpAnim(int32_t animation, int32_t style) const
{
    const CStyleStorage* storage = m_pStyleTable ? m_pStyleTable->GetStorage(uint32_t(style)) : nullptr;
    const CStyleAnimStorage* anims = storage != nullptr ? storage->GetAnimStorage() : nullptr;
    if (anims == nullptr)
        return -1;
    int32_t next = anims->GetAnim(animation)->m_nFollowUpAnim;
    if (next < 0)
        return -1;
    const int32_t shared = SharedAnimCount();
    // The side of the shared count on which the animation lies picks the limit for its successor.
    // With 100 shared animations, number 40 followed by 120 gives -1, while number 130 may be
    // followed by 120 if the style's storage reaches that far.
    if (animation <= shared)
        return next <= shared ? next : -1;
    return next <= anims->GetCount() ? next : -1;
}

int32_t CCombatStyles::GetLastChainAnim(int32_t animation, CCreature* creature) const
{
    CCreature* c = Resolve(creature);
    if (c == nullptr || !m_pStyleTable)
        return animation;
    const int32_t style = c->GetCurrentStyleId();
    const CStyleStorage* storage = m_pStyleTable->GetStorage(uint32_t(style));
    const int32_t shared = storage != nullptr && storage->IsChained() ? SharedAnimCount() : 0;
    // A chain that loops back on itself ends once every record has been visited.
    int32_t steps = storage != nullptr && storage->GetAnimStorage() != nullptr
                        ? storage->GetAnimStorage()->GetCount() + shared + 1
                        : 0;
    // An animation without a follow-up is returned as it came, and so is any animation of a style
    // without storage. With 50 records and 100 shared ones in a chained style, the walk ends after
    // 151 steps at the latest.
    for (int32_t next = GetFollowUpAnim(animation, style); next != -1 && steps-- > 0;
         next = GetFollowUpAnim(animation, style))
        animation = next + shared;
    return animation;
}

// ---- The tutorial
// ---------------------------------------------------------------------------------------------

bool CCombatStyles::TrainingEventsOn() const
{
    // A true result also proves that m_pCombat is set, which the callers rely on when they read
    // the tutorial step straight afterwards.
    return m_pCombat != nullptr && m_pCombat->m_bCombatEvents != 0 && m_pCombat->m_nTutorialStep != -1;
}

void CCombatStyles::ReportTrainingMove(int32_t move)
{
    if (!TrainingEventsOn())
        return;
    CCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr)
        return;
    const int32_t style = player->GetCurrentStyleId();
    const CStyleMove* found = FindMove(style, move);
    if (found == nullptr)
        return;
    const int32_t step = m_pCombat->m_nTutorialStep;
    const int32_t mask = found->m_nInputMask;
    // Steps 11 and 12 look only at the buttons, at any depth of the combo. A move that misses them
    // falls through to the tables below, which list neither step, and so ends as 1065.
    if (step == kMovesTrainingStepSecondAttack && (mask & kButtonStrongAttack) != 0)
    {
        PostTrainingEvent(kMovesTrainingSecondAttack);
        return;
    }
    if (step == kMovesTrainingStepBothAttacks && (mask & 0x101) == 0x101)
    {
        PostTrainingEvent(kMovesTrainingBothAttacks);
        return;
    }
    // The depth of the move in its combo: predecessors followed until an opener (at most a few beyond 3, so
    // a chain that names itself ends).
    int32_t depth = 0;
    // An opener has depth 0. If move 9 names 6, 6 names 3 and 3 is an opener, move 9 has depth 2.
    for (const CStyleMove* m = found; m != nullptr && depth <= 3;)
    {
        const int32_t predecessor = MovesPredecessorOf(*m);
        if (predecessor == kNoPreviousMove)
            break;
        ++depth;
        m = FindMove(style, predecessor);
    }
    int32_t code = kMovesTrainingOther;
    // The tables below have four entries each, so a depth of 4 must not reach them; such a move is
    // reported as 1065.
    if (depth <= 3)
    {
        if ((mask & kButtonAttack) != 0)
        {
            static const int32_t kSteps[] = {0, 15, 16, 17};
            static const int32_t kCodes[] = {1040, 1041, 1042, 1043};
            // A plain attack at depth 2 yields 1042 if the tutorial is at step 16, and stays 1065
            // at any other step.
            if (step == kSteps[depth])
                code = kCodes[depth];
        }
        // Tried only when the plain attack did not match, so a move using both buttons can satisfy
        // a step of either table.
        if (code == kMovesTrainingOther && (mask & kButtonStrongAttack) != 0)
        {
            static const int32_t kSteps[] = {1, 18, 19, 20};
            static const int32_t kCodes[] = {1044, 1045, 1046, 1047};
            if (step == kSteps[depth])
                code = kCodes[depth];
        }
    }
    PostTrainingEvent(code);
}

// Does not test whether tutorial events are switched on; the callers here ask TrainingEventsOn
// first.
void CCombatStyles::PostTrainingEvent(int32_t code)
{
    CCreature* player = GameObjectServices::GetPlayerCreature();
    CAIMaster* master = GameObjectServices::GetAIMaster();
    if (player == nullptr || master == nullptr)
        return;
    // Allocated only after the null checks, so the early return has nothing to free. The payload
    // carries the pointer on, and nothing here deletes it.
    auto* event = new CScriptEvent;
    event->m_nType = kMovesScriptEventTraining;
    event->SetInteger(0, code);
    CAIVariantData payload;
    payload.SetScriptEvent(event);
    master->AddEvent(0, 0, player->GetObjectId(), player->GetObjectId(), AI_EVENT_SCRIPT_EVENT, payload);
}
