/*
 * Runs a creature's combat animations one at a time from a ring of entries. QueueEntry asks
 * CanQueueKind for admission, inserts the entry with its follow-ups and starts it if the ring was
 * idle; PlayNextAnimationInQueue then charges move costs and plays the head. OnAnimationEvent ends
 * the current entry, runs its end actions and either advances or calls FinishQueue, which leads
 * through a transition to a ready pose. Update handles delayed starts and runs the watchdog, which
 * supplies end events that did not arrive. These steps share the creature's statuses, the ring's
 * head and the ring's copy of the current entry.
 */
#include "combat/combatanimqueue.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "combat/combatcd.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"

#include <cstring>
#include <string>

namespace
{
// Creature statuses the queue reads or writes.
constexpr int kParalysed = 1;
// While this holds, a busy queue turns away kinds such as moves, and PlayNextAnimationInQueue
// schedules no hit checks. Reset clears it.
constexpr int kInHitReaction = 6;
constexpr int kKnockedDown = 7;
constexpr int kDying = 8;
constexpr int kDead = 9;
constexpr int kSwitchingStyle = 16;
constexpr int kBlocking = 17;
constexpr int kAttackMarked = 23;
constexpr int kAttacking = 48;
constexpr int kGettingUp = 24;
constexpr int kEvading = 27;
// Keeps the end of a hit reaction from completing a pending style switch; the next status does the
// same for the completion in Update.
constexpr int kHoldSwitch = 29;
constexpr int kHoldSwitchUpdate = 31;
constexpr int kTurning = 44;
constexpr int kEvadeEmpties = 47;
constexpr int kKeepMoveCrust = 61;
constexpr int kConsoleTest = 62;
constexpr int kComboStage = 75;
constexpr int kNoFocusCost = 76;
constexpr int kDeathPoseFront = 85;
constexpr int kDeathPoseFront3 = 86;
constexpr int kNoBlockCrust = 89;
constexpr int kFaced = 93;
constexpr int kNoHitReactions = 94;

// Animations, crust rows and table rows the queue names.
constexpr int32_t kDeathAnimation = 65;
constexpr int32_t kDeathPoseFrontAnim = 63;
constexpr int32_t kDeathPoseFront3Anim = 184;
constexpr int32_t kPlayerBlockAnimation = 74;
constexpr int32_t kIdleAnimation = 8;
constexpr int32_t kMoveCrust = 142;
constexpr int32_t kMoveCrustAlt = 174;
constexpr int32_t kBlockCrust = 182;
constexpr int32_t kLargeBlockCrust = 191;
constexpr int32_t kBlockFlashCrust = 183;
constexpr int32_t kLargeBlockFlashCrust = 189;
constexpr int32_t kReadyTable = 138;
// The parameter of the knocked-down status for which QueueHitReaction still lets a reaction
// through; other parameters rule it out.
constexpr int32_t kBlockBreakKnock = 27;
// Travels in an entry's m_nCount, which PlayNextAnimationInQueue passes on as play flags.
constexpr uint32_t kPlayFlags = 0x40;
constexpr uint32_t kBlendFlag = 0x20;
constexpr uint32_t kBlockButton = 0x10;
constexpr uint32_t kButtonMask = 0x1111;
constexpr float kStartDelay = 0.05f;
constexpr float kReadyBlend = 0.04f;
// A creature's time factor at or below this counts as frozen.
constexpr float kFrozenTimeScale = 0.000001f;

// Builds event and transition names, for example "done" and "walktran" giving "donewalktran".
CQorString Join(const char* head, const char* tail)
{
    std::string text(head);
    text += tail;
    return CQorString(text.c_str());
}

bool GamePaused()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr && pApp->IsPaused();
}

float RealFrameTime()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetFrameTime() : 0.0f;
}

// The length test comes first so that a text shorter than the tail does not make the pointer start
// before the text.
bool EndsWith(const char* text, const char* tail)
{
    const size_t length = std::strlen(text);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

bool StartsWith(const char* text, const char* head)
{
    return std::strncmp(text, head, std::strlen(head)) == 0;
}

// Negative ids are stopped here because the cast to unsigned would turn -1 into 4294967295.
const CStyleStorage* StorageOf(int32_t style)
{
    return style >= 0 ? CStyleTable::Shared().GetStorage(uint32_t(style)) : nullptr;
}

// The shared animation count a chained style's indexes continue; 0 for a style that is not chained.
int32_t SharedOffset(int32_t style)
{
    // With 100 shared animations, index 105 stands for number 5 of a chained style's own list.
    const CStyleStorage* pStorage = StorageOf(style);
    const CStyleAnimStorage* pShared = CStyleTable::Shared().GetSharedAnimStorage();
    if (pStorage == nullptr || pStorage->IsChained() == 0 || pShared == nullptr)
        return 0;
    return pShared->GetCount();
}

// Null stands for a style without moves or an index outside its list, so callers can pass an
// entry's -1 move without a test of their own.
const CStyleMove* MoveOf(int32_t style, int32_t move)
{
    const CStyleStorage* pStorage = StorageOf(style);
    if (pStorage == nullptr || move < 0 || move >= pStorage->GetMoveCount())
        return nullptr;
    return &pStorage->GetMove(move);
}

// The animation's name; empty without a record.
CQorString AnimName(int32_t style, int32_t animation)
{
    const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(style, animation);
    return pRecord != nullptr ? pRecord->m_sAnimName : CQorString();
}

// Null when the creature has no animation base; the helpers below treat that as a model that plays
// nothing and has no animations.
CAnimChannels* Channels(CCreature& creature, uint8_t slot)
{
    CAnimBase* pBase = creature.GetAnimBase();
    return pBase != nullptr ? pBase->GetChannels(slot) : nullptr;
}

// Whether the model part plays the animation now (a one-shot holding its last frame has ended).
bool IsPlaying(CCreature& creature, uint8_t slot, const char* name)
{
    const CAnimChannels* pChannels = Channels(creature, slot);
    if (pChannels == nullptr || name == nullptr || name[0] == '\0')
        return false;
    for (int32_t i = 0; i < pChannels->GetCount(); ++i)
    {
        const CAnimChannel* pChannel = pChannels->Get(i);
        // Queued channels are passed over, so an animation still waiting to start counts as not
        // playing. Update's start delay gives it time before the watchdog looks.
        if (pChannel->m_bQueued || strcasecmp(pChannel->m_sName.CStr(), name) != 0)
            continue;
        // The first started channel with the name decides. Looping animations and those without a
        // positive length count as playing; a one-shot of length 1.2 has ended once its time
        // reaches 1.2.
        return (pChannel->m_nFlags & kAnimPlayOnce) == 0 || pChannel->m_fLength <= 0.0f ||
               pChannel->m_fTime < pChannel->m_fLength;
    }
    return false;
}

bool HasAnimation(CCreature& creature, uint8_t slot, const char* name)
{
    const CAnimChannels* pChannels = Channels(creature, slot);
    // A negative length is read as a missing animation, while 0 counts as present.
    return pChannels != nullptr && name != nullptr && name[0] != '\0' && pChannels->GetLength(name) >= 0.0f;
}

void StopOn(CCreature& creature, uint8_t slot, const char* name)
{
    CAnimChannels* pChannels = Channels(creature, slot);
    // Clear takes no name and so is not limited to this animation; the test keeps it from running
    // when the named animation is not playing.
    if (pChannels != nullptr && IsPlaying(creature, slot, name))
        pChannels->Clear();
}

bool DeadOrDying(const CCreature& creature)
{
    return creature.HasStatus(kDead) || creature.HasStatus(kDying);
}

void SetStatus(CCreature& creature, int status, bool on, int parameter = -1)
{
    // Clearing a status the creature does not hold is skipped, so callers need not test first.
    // Setting goes through even when the status is already held, so a new parameter is passed on.
    if (on || creature.HasStatus(status))
        creature.SetStatus(status, on ? 1 : 0, parameter, 2.0f);
}

void EnsureCrust(CCreature& creature, int32_t row)
{
    // Looking for the row first keeps repeated blocked hits from stacking the same crust on the
    // creature.
    if (CCrustEffect::Find(creature.GetObjectId(), row) == nullptr)
        CCrustEffect::Create(row, creature.GetObjectId(), 0, -1, 1, 0, 1);
}

void RemoveCrust(CCreature& creature, int32_t row)
{
    if (CCrustEffect* pCrust = CCrustEffect::Find(creature.GetObjectId(), row))
        CCrustEffect::End(pCrust);
}

void RemoveBlockCrust(CCreature& creature)
{
    // The same size test picks the flash in QueueHitReaction, so both rows follow the creature's
    // size.
    RemoveCrust(creature, creature.IsLargeCreature() ? kLargeBlockCrust : kBlockCrust);
}

const CStyleDescriptor* CurrentDescriptor(const CCreature& creature)
{
    // The style list is tested for being empty here and in the two helpers below, so the creature
    // is not asked for a current style it does not have.
    return creature.m_lstStyles.empty() ? nullptr : creature.GetCurrentStyleDescriptor();
}

int32_t CurrentStyle(const CCreature& creature)
{
    return creature.m_lstStyles.empty() ? 0 : creature.GetCurrentStyleId();
}

uint8_t CurrentLevel(const CCreature& creature)
{
    return creature.m_lstStyles.empty() ? 0 : creature.GetCurrentStyleLevel();
}

// The creature in focus mode; null while none is (or it is gone).
CCreature* QueueFocusCreature()
{
    // A missing application yields the same 0xFFFFFFFF that stands for no creature in focus, so
    // one test covers both.
    const IApplication* pApp = GameObjectServices::GetApplication();
    const uint32_t id = pApp != nullptr ? pApp->GetFocusCreatureId() : 0xFFFFFFFFu;
    CGameObject* pObject = id != 0xFFFFFFFFu ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool HoldingOnlyBlock()
{
    // Flags outside the mask are ignored: 0x30 still counts as block alone, while 0x11 does not,
    // because 0x01 lies inside the mask.
    return (GetCombatServices().GetPlayerButtonFlags() & kButtonMask) == kBlockButton;
}
} // namespace

// ---- Construction ---------------------------------------------------------------------------------------

CCombatAnimQueue::CCombatAnimQueue(CCreature* pCreature) : m_pCreature(pCreature)
{
    // The ring is cleared before Reset, which reads the head entry to look for a crust to remove.
    m_Ring.Clear();
    if (m_pCreature != nullptr)
        GetCombatServices().ClearHitChecks(*m_pCreature);
    Reset();
}

CCombatAnimQueue::~CCombatAnimQueue() = default;

void CCombatAnimQueue::EmptyRing()
{
    // Pending hit checks go together with the entries they belonged to, else a blow could land for
    // an animation that no longer plays.
    m_Ring.Clear();
    if (m_pCreature != nullptr)
        GetCombatServices().ClearHitChecks(*m_pCreature);
    Reset();
}

void CCombatAnimQueue::ResetCombo()
{
    if (m_pCreature != nullptr && m_pCreature->IsPlayer())
        GetCombatServices().ResetPlayerCombo();
}

// ---- Admission ------------------------------------------------------------------------------------------

int32_t CCombatAnimQueue::CanQueueKind(int32_t kind)
{
    // Answers 0 for refused, 1 for admitted, or kAdmitWithoutQueueing. It does more than answer:
    // on the way it may interrupt the queue, clear leftover statuses or empty the ring, so calling
    // it without queueing afterwards still changes the creature. The order of the tests decides
    // what happens when several statuses hold at once.
    CCreature& creature = *m_pCreature;
    if (kind == kKindMeta)
        return 1;
    if (creature.HasStatus(kParalysed) && kind != kKindDeath)
        return 0;
    const int32_t head = IsBusy() ? m_Ring.GetHeadEntry().m_nKind : kKindIdle;
    if (head == kKindPause)
    {
        // Other creatures sit their pause out unless they die, while the player's next entry cuts
        // it short.
        if (!creature.IsPlayer() && kind != kKindDeath)
            return 0;
        Interrupt(1, 0);
        // Set after Interrupt, because Interrupt runs Reset, which zeroes the flag.
        m_bInterruptGranted = 1;
    }
    if (kind == kKindPause && !DeadOrDying(creature))
    {
        // A new pause cuts off what is playing and returns before the status tests below, so a hit
        // reaction or an evade does not keep it out.
        Interrupt(1, 0);
        return 1;
    }
    if (!IsBusy())
    {
        // With nothing queued, these statuses are leftovers of animations that are gone. They are
        // cleared unless the new kind goes with them; otherwise an idle creature would be refused
        // further down.
        if (kind != kKindHitReaction)
            SetStatus(creature, kInHitReaction, false);
        if (kind != kKindKnockBack && kind != kKindKnockBackFar && kind != kKindKnockDown &&
            kind != kKindKnockDownFar && kind != kKindKnockBackVariant)
            SetStatus(creature, kKnockedDown, false);
        if (kind != kKindEvade)
            SetStatus(creature, kEvading, false);
    }
    if (creature.HasStatus(kGettingUp) && kind != kKindGetUp)
    {
        // While entries remain, a creature getting up takes no other kind here. Once the ring is
        // idle the status is stale and is dropped.
        if (IsBusy())
            return 0;
        SetStatus(creature, kGettingUp, false);
    }
    if (DeadOrDying(creature))
    {
        // This is a range over kind numbers, so the numbering matters: a kind placed between
        // kKindDeath and kKindKnockDownFar is accepted on a dead or dying creature.
        if (kind >= kKindDeath && kind <= kKindKnockDownFar)
        {
            m_bInterruptGranted = 0;
            return 1;
        }
        return 0;
    }
    if (kind == kKindEvade)
    {
        if (creature.HasStatus(kEvadeEmpties) && IsBusy() && head != kKindEvade)
        {
            // Reported as taken, though nothing is queued: the evade only clears the way.
            EmptyRing();
            return kAdmitWithoutQueueing;
        }
        if (!IsBusy())
        {
            m_bInterruptGranted = 0;
            return 1;
        }
        // Turns become kMetaIgnore first, so that one reached while the way is cleared ends itself
        // instead of being played.
        DropTurnEntries();
        // An interruptible evade or a transition is left at once and the ring advances. With
        // another head, the second Interrupt call does not advance: the head plays on and the new
        // evade waits its turn.
        if (m_Ring.GetHeadEntry().m_nKind == kKindEvadeInterruptible || m_Ring.GetHeadEntry().IsTransition())
            Interrupt(1, 0);
        else
            Interrupt(0, 1);
        return 1;
    }
    bool accept = true;
    // The first match wins. A knocked-down creature can be knocked back again even while evading;
    // otherwise an evading one refuses. A hit reaction gives way to another reaction, a block, a
    // death or a knock-down, and a knock-down to a further knock-down. A move arriving during
    // status 6 or 7 ends at the last refusal, and with none of these statuses held the entry is
    // accepted.
    if ((kind == kKindKnockBack || kind == kKindKnockBackFar || kind == kKindKnockBackVariant) &&
        creature.HasStatus(kKnockedDown))
        accept = true;
    else if (creature.HasStatus(kEvading))
        accept = false;
    else if (creature.HasStatus(kInHitReaction) &&
             (kind == kKindHitReaction || kind == kKindBlock || kind == kKindDeath || kind == kKindKnockDown ||
              kind == kKindKnockDownFar))
        accept = true;
    else if (creature.HasStatus(kKnockedDown) && (kind == kKindKnockDown || kind == kKindKnockDownFar))
        accept = true;
    else if (creature.HasStatus(kInHitReaction) || creature.HasStatus(kKnockedDown))
        accept = false;
    if (!accept)
        return 0;
    // Admission uses up a granted interrupt, so CanStartMove goes by the ring again.
    m_bInterruptGranted = 0;
    return 1;
}

// ---- Queueing -------------------------------------------------------------------------------------------

int32_t CCombatAnimQueue::QueueEntry(CAnimQueueEntry* pEntry, int32_t keepCutsceneMove)
{
    // Returns 1 when the entry was taken and 0 when it was refused. The caller's entry is changed
    // on the way, as its m_nCount gets the play flags. A scripted move is ended before admission
    // is tested, so a refused entry can still have ended one.
    if (pEntry == nullptr || m_pCreature == nullptr)
        return 0;
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    if (creature.m_bInCombat == 0)
        return 0;
    if (pEntry->m_nKind == kKindMeta)
        return QueueMetaAnimation(pEntry);
    if (keepCutsceneMove == 0 && creature.m_nScriptedMoveIndex != -1)
    {
        services.RemoveScriptedMove(creature.m_nScriptedMoveIndex, 1, 0);
        // Reset together with the removal, so that FinishQueue does not release the same move a
        // second time.
        creature.m_nScriptedMoveIndex = -1;
    }
    if (pEntry->m_nKind == kKindKnockBackFar && !creature.HasStatus(kKnockedDown))
        services.StartKnockback(creature);
    const int32_t admitted = CanQueueKind(pEntry->m_nKind);
    if (admitted == 0)
        return 0;
    if (admitted == kAdmitWithoutQueueing)
        return 1;

    if (pEntry->m_bChain != 0)
    {
        // A repeat of the newest buffered command is dropped, and the combo starts over.
        if (pEntry->m_bKeep == 0 && pEntry->m_nKind != kKindBlock && pEntry->m_nKind != kKindEvade &&
            NewestBufferedCommand() == pEntry->m_nChainValue)
        {
            ResetCombo();
            return 0;
        }
        // At the limit one buffered command is given up to make room for the new one.
        if (m_Ring.CountLiveChained() >= kBufferLimit)
            DropOldestBuffered();
    }

    if (IsBusy() && !m_Ring.GetHeadEntry().IsTransition())
    {
        // A head that names no animation is skipped.
        while (IsBusy() && AnimName(m_Ring.GetHeadEntry().m_nStyle, m_Ring.GetHeadEntry().m_nAnimation).GetLength() == 0 &&
               m_Ring.GetHeadEntry().m_nKind != kKindMeta)
            m_Ring.Advance();
        // If skipping leaves the ring empty, the new entry is refused as well, and the caller has
        // to queue it again.
        if (!IsBusy())
        {
            if (!DeadOrDying(creature))
                EmptyRing();
            return 0;
        }
    }

    // Blocks and plain entries play with exactly 0x40, whatever the caller set. Other kinds keep
    // their own bits: an m_nCount of 1 becomes 0x41.
    if (pEntry->m_nKind == kKindBlock || pEntry->m_nKind == kKindPlain)
        pEntry->m_nCount = int32_t(kPlayFlags);
    else
        pEntry->m_nCount |= int32_t(kPlayFlags);

    // The flag tells QueueFollowUps to renumber: with 100 shared animations, animation 105 whose
    // record names follow-up 6 gets 106 queued behind it.
    const int32_t offset = SharedOffset(pEntry->m_nStyle);
    const int32_t sharedFlag = offset > 0 && pEntry->m_nAnimation > offset ? 1 : 0;
    if (!IsBusy())
    {
        // An idle ring has no end event coming that would start the entry, so it is started here.
        // The follow-ups go in first, because an animation that fails to play ends at once, and
        // its end looks at what waits behind it.
        m_Ring.Insert(*pEntry);
        QueueFollowUps(pEntry->m_nAnimation, pEntry->m_nStyle, pEntry->m_nStyleLevel, pEntry->m_nKind, sharedFlag,
                       pEntry->m_nMove);
        PlayNextAnimationInQueue(0, 0.0f);
        return 1;
    }
    m_Ring.Insert(*pEntry);
    // A kept entry continues the combo, so the reset waiting for Update is called off.
    if (pEntry->m_bKeep != 0)
        m_bComboResetPending = 0;
    QueueFollowUps(pEntry->m_nAnimation, pEntry->m_nStyle, pEntry->m_nStyleLevel, pEntry->m_nKind, sharedFlag,
                   pEntry->m_nMove);
    return 1;
}

int32_t CCombatAnimQueue::NewestBufferedCommand() const
{
    // Walks backwards around the ring from the slot before the head, so later entries are met
    // before earlier ones. With the head at 3 it asks for 2, 1, 0 and then -1, so it relies on
    // GetSlot wrapping numbers below zero. The head itself comes last, and -1 means that no
    // chained command is live.
    for (int32_t n = 1; n <= CAnimQueueRing::kSlots; ++n)
    {
        const CAnimQueueEntry& slot = m_Ring.GetSlot(m_Ring.GetHead() - n);
        if (slot.IsLive() && slot.m_bChain != 0)
            return slot.m_nChainValue;
    }
    return -1;
}

void CCombatAnimQueue::QueueFollowUps(int32_t animation, int32_t style, uint8_t level, int32_t kind,
                                      int32_t sharedFlag, int32_t move)
{
    if (kind == kKindMeta)
        return;
    // Follow-ups take over the move, style and kind of the entry they extend. Their m_bLinked mark
    // keeps PlayNextAnimationInQueue from charging the move's cost again, and keeps their end from
    // turning the creature to its target.
    const int32_t offset = sharedFlag != 0 ? SharedOffset(style) : 0;
    int32_t current = animation;
    // A table whose follow-ups loop would queue forever; the ring holds ten at most anyway.
    for (int32_t n = 0; n < CAnimQueueRing::kSlots; ++n)
    {
        const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(style, current);
        const int32_t next = pRecord != nullptr ? pRecord->m_nFollowUpAnim : -1;
        if (next == -1)
            return;
        CAnimQueueEntry entry;
        entry.m_nAnimation = next + offset;
        entry.m_nMove = move;
        entry.m_nStyle = style;
        entry.m_nStyleLevel = level;
        entry.m_nKind = kind;
        entry.m_bKeep = 1;
        entry.m_bLinked = 1;
        entry.m_nCount = int32_t(kPlayFlags | 1);
        // This tests the first animation and not the current one, so the whole chain behind
        // animation 65 runs at 1.5 outside cutscenes.
        if (animation == kDeathAnimation && !GameObjectServices::InCutscene())
            entry.m_fSpeed = 1.5f;
        // An unchanged count means that the follow-up did not get in, and later ones would then
        // lack their predecessor.
        const int32_t before = m_Ring.CountLive();
        m_Ring.Insert(entry);
        if (m_Ring.CountLive() == before)
            return;
        current = next + offset;
    }
}

int32_t CCombatAnimQueue::QueueMetaAnimation(CAnimQueueEntry* pEntry)
{
    // For meta entries m_nAnimation holds an operation number from 0 to kMetaIgnore; others are
    // refused. A copy is queued, so the caller's entry stays as it is.
    if (pEntry == nullptr || m_pCreature == nullptr || pEntry->m_nAnimation > kMetaIgnore || pEntry->m_nAnimation < 0)
        return 0;
    CCreature& creature = *m_pCreature;
    CAnimQueueEntry entry = *pEntry;
    entry.m_nKind = kKindMeta;
    const int32_t operation = entry.m_nAnimation;
    bool merged = false;
    if (operation == kMetaStyleSwitch)
    {
        int32_t blockAnimation = -1;
        // A block is taken out of the way of the switch: its animation is remembered, the queue
        // interrupted, and blocking activated again once the switch is queued.
        const int32_t block = m_Ring.FindKind(kKindBlock);
        if (block != -1)
        {
            blockAnimation = m_Ring.GetSlot(block).m_nAnimation;
            Interrupt(1, 0);
        }
        if (creature.IsPlayer() && m_Ring.FindKind(kKindEvade) != -1 && creature.HasStatus(kParalysed) &&
            creature.HasStatus(kEvading) && IsTransformationStyle(entry.m_nStyle))
        {
            D3DLogPrintf("****\n*\nQueueMetaAnimation STYLESWITCH RESET during Evade/Paralyzed so we can Transform "
                         "SWITCH NOW\n*\n****\n");
            Interrupt(1, 0);
        }
        // While the game is paused nothing is started here; the flag has Update play the head
        // later. It is set after the interrupts above because their Reset zeroes it.
        if (GamePaused() && !IsBusy())
            m_bPlayNextPending = 1;
        merged = MergeMeta(entry);
        if (!merged)
            m_Ring.Insert(entry);
        if (blockAnimation != -1)
        {
            GetCombatServices().ActivateBlocking(creature, blockAnimation);
            if (m_bPlayNextPending != 0)
                return 1;
            if (!GamePaused())
                PlayNextAnimationInQueue(0, 0.0f);
            return 1;
        }
    }
    else
    {
        if (operation == kMetaTurn)
            merged = MergeMeta(entry);
        if (!merged)
            m_Ring.Insert(entry);
    }
    // With one live entry the operation is itself the head and has no end event to wait for, so it
    // starts now. Otherwise its turn comes when the entries before it end.
    if (m_bPlayNextPending == 0 && !GamePaused() && m_Ring.CountLive() == 1)
        PlayNextAnimationInQueue(0, 0.0f);
    return 1;
}

bool CCombatAnimQueue::MergeMeta(const CAnimQueueEntry& entry)
{
    // A repeated style switch or turn overwrites the waiting one instead of queueing behind it.
    // After requests for style 4 and then style 5, one entry for style 5 remains. False means that
    // there was nothing to overwrite and the caller inserts the entry.
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        CAnimQueueEntry& slot = m_Ring.GetSlot(i);
        if (!slot.IsLive() || slot.m_nKind != kKindMeta || slot.m_nAnimation != entry.m_nAnimation)
            continue;
        if (entry.m_nAnimation == kMetaStyleSwitch)
        {
            slot.m_nStyle = entry.m_nStyle;
            slot.m_nStyleLevel = entry.m_nStyleLevel;
        }
        slot.m_nMove = entry.m_nMove;
        // End events are judged by the ring's copy of the current entry, which would keep the old
        // values without this refresh.
        if (i == m_Ring.GetHead())
            m_Ring.RefreshCurrent();
        return true;
    }
    return false;
}

bool CCombatAnimQueue::IsTransformationStyle(int32_t style)
{
    // Without rules or a table, or with -1 in the column, the style does not count as a
    // transformation.
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(CStyleTable::kStyleTableIndex) : nullptr;
    int32_t value = -1;
    return pTable != nullptr && pTable->GetInt(style, "Transformation", value) && value != -1;
}

void CCombatAnimQueue::QueueHitReaction(int32_t animation, int32_t kind, int32_t veto, int32_t keepStatus)
{
    if (m_pCreature == nullptr)
        return;
    // A block in the ring decides the outcome. With veto 0 an ordinary reaction is not queued; the
    // block flashes and is activated again. A kKindBlockedHit is queued and the block activated
    // after it. With veto above 0 the block is neither flashed nor restored, and the reaction
    // plays as if there were none.
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    if (services.RefusesHitReactions(creature) || !services.AllowsHitReactions(creature) ||
        creature.HasStatus(kNoHitReactions))
        return;
    if (IsBusy())
    {
        // A record marked uninterruptible lets its animation finish. Meta entries are exempt
        // because their m_nAnimation is an operation number, which must not be looked up as an
        // animation.
        const CAnimQueueEntry& current = m_Ring.GetCurrent();
        const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(current.m_nStyle, current.m_nAnimation);
        if (current.m_nKind != kKindMeta && pRecord != nullptr && pRecord->m_bUninterruptible != 0)
            return;
    }
    int32_t blockAnimation = -1;
    const int32_t block = m_Ring.FindKind(kKindBlock);
    if (block == -1)
        RemoveBlockCrust(creature);
    else if (veto <= 0)
    {
        blockAnimation = m_Ring.GetSlot(block).m_nAnimation;
        EnsureCrust(creature, creature.IsLargeCreature() ? kLargeBlockFlashCrust : kBlockFlashCrust);
    }
    // A knock-down with a parameter other than 27, a get-up and a paralysis each keep the reaction
    // from being queued, though status 6 is still set or cleared at the end.
    const bool knockedByOther = creature.HasStatus(kKnockedDown) &&
                                creature.GetStatusParam(kKnockedDown) != kBlockBreakKnock;
    if (!knockedByOther && !creature.HasStatus(kGettingUp) && !creature.HasStatus(kParalysed))
    {
        if (blockAnimation != -1 && kind != kKindBlockedHit)
            services.ActivateBlocking(creature, blockAnimation);
        else
        {
            if (!creature.HasStatus(kEvading))
                Interrupt(1, 0);
            ResetCombo();
            // Set after Interrupt, whose Reset would clear it, and before queueing, so that a
            // kKindHitReaction entry starts without hit checks being scheduled.
            SetStatus(creature, kInHitReaction, true);
            CAnimQueueEntry entry;
            entry.m_nAnimation = animation;
            entry.m_nStyle = CurrentStyle(creature);
            entry.m_nStyleLevel = CurrentLevel(creature);
            entry.m_bKeep = 1;
            entry.m_nKind = kind;
            QueueEntry(&entry, 0);
            if (kind == kKindBlockedHit && blockAnimation != -1)
            {
                services.ActivateBlocking(creature, blockAnimation);
                keepStatus = 1;
            }
        }
    }
    // A keepStatus of 0 leaves status 6 set and other values clear it. A blocked hit whose block
    // was restored comes here with 1, so that the block does not count as a reaction.
    if (keepStatus == 0)
        SetStatus(creature, kInHitReaction, true);
    else
        SetStatus(creature, kInHitReaction, false);
}

int32_t CCombatAnimQueue::QueueBlock(CAnimQueueEntry* pEntry)
{
    if (m_pCreature == nullptr)
        return 0;
    CCreature& creature = *m_pCreature;
    // A creature getting up keeps its get-up entries and meta operations, and the rest behind the
    // head is cancelled. The loop starts at 1 to leave the head alone. In the other case the
    // creature turns to its target first.
    if (creature.HasStatus(kGettingUp))
    {
        for (int32_t n = 1; n < CAnimQueueRing::kSlots; ++n)
        {
            CAnimQueueEntry& slot = m_Ring.GetSlot(m_Ring.GetHead() + n);
            if (slot.IsLive() && slot.m_nKind != kKindGetUp && slot.m_nKind != kKindMeta)
                slot.m_bCancelled = 1;
        }
    }
    else
    {
        creature.FaceTarget(creature.GetCurrentTarget(), 1, 1);
        m_Ring.CancelUnlinked(0);
    }
    return QueueEntry(pEntry, 0);
}

int32_t CCombatAnimQueue::QueueDeath(int32_t animation)
{
    if (m_pCreature == nullptr)
        return 0;
    CCreature& creature = *m_pCreature;
    // The ring is emptied first, so QueueEntry finds it idle and plays the death at once instead
    // of behind other entries.
    EmptyRing();
    SetStatus(creature, kSwitchingStyle, false);
    CAnimQueueEntry entry;
    // Values of 0 or less pick animation 65, hurried to 1.5 except for large creatures and in
    // cutscenes. Animations 63 and 184 leave a status behind from which PlayDeadPose later picks
    // deadfnt2 or deadfnt3.
    if (animation <= 0)
    {
        entry.m_nAnimation = kDeathAnimation;
        if (!creature.IsLargeCreature() && !GameObjectServices::InCutscene())
            entry.m_fSpeed = 1.5f;
    }
    else
    {
        entry.m_nAnimation = animation;
        if (animation == kDeathPoseFrontAnim)
            SetStatus(creature, kDeathPoseFront, true);
        else if (animation == kDeathPoseFront3Anim)
            SetStatus(creature, kDeathPoseFront3, true);
    }
    entry.m_nStyle = CurrentStyle(creature);
    entry.m_nStyleLevel = CurrentLevel(creature);
    entry.m_nKind = kKindDeath;
    return QueueEntry(&entry, 0);
}

int32_t CCombatAnimQueue::GetUp(int32_t faceDown, int32_t animation)
{
    if (m_pCreature == nullptr)
        return 0;
    CCreature& creature = *m_pCreature;
    // The statuses for reacting and lying give way to 24, which keeps other kinds out until the
    // get-up ends. A block in the ring is noted before Interrupt and activated again after
    // queueing, and the result of that activation is then what the caller gets.
    SetStatus(creature, kInHitReaction, false);
    SetStatus(creature, kKnockedDown, false);
    SetStatus(creature, kGettingUp, true);
    const int32_t block = m_Ring.FindKind(kKindBlock);
    const int32_t blockAnimation = block != -1 ? m_Ring.GetSlot(block).m_nAnimation : -1;
    Interrupt(block != -1 ? 1 : 0, 0);
    CAnimQueueEntry entry;
    // An explicit animation wins. With faceDown set, chance picks 59 or 60. Otherwise it is 48,
    // except that skeleton 0 with a personal radius below 1.0 gets 48 or 49 by chance.
    if (animation > 0)
        entry.m_nAnimation = animation;
    else if (faceDown != 0)
        entry.m_nAnimation = (crt::rand() & 1) != 0 ? 60 : 59;
    else if (creature.FindAppearance() != nullptr && creature.FindAppearance()->m_nSkeleton == 0 && creature.GetPersonalRadius() < 1.0f)
        entry.m_nAnimation = (crt::rand() & 1) != 0 ? 49 : 48;
    else
        entry.m_nAnimation = 48;
    entry.m_nStyle = CurrentStyle(creature);
    entry.m_nStyleLevel = CurrentLevel(creature);
    entry.m_bKeep = 1;
    entry.m_nKind = kKindGetUp;
    entry.m_fBlend = 0.4f;
    const int32_t result = QueueEntry(&entry, 0);
    if (blockAnimation != -1)
        return GetCombatServices().ActivateBlocking(creature, blockAnimation);
    return result;
}

void CCombatAnimQueue::Recover()
{
    if (m_pCreature == nullptr)
        return;
    CCreature& creature = *m_pCreature;
    // Runs when a knock-back or knock-down is over. A dying creature becomes dead, and one
    // paralysed with parameter 5 stays down without a get-up.
    if (creature.HasStatus(kDying))
    {
        GetCombatServices().SetDead(creature);
        return;
    }
    if (creature.HasStatus(kSwitchingStyle))
        FinishStyleSwitchAnimations(m_nSwitchStyle, m_nSwitchStyleLevel);
    if (creature.HasStatusWithParam(kParalysed, 5))
        return;
    // The services' animation comes first; -1 means that they have none. The choice then falls to
    // m_nRecoverKind, the kind that has just ended, where kKindKnockBack and kKindKnockDown get
    // the face-down variant.
    const int32_t getUp = GetCombatServices().GetKnockbackGetUpAnimation(creature);
    if (getUp != -1)
        GetUp(0, getUp);
    else if (m_nRecoverKind == kKindKnockBack || m_nRecoverKind == kKindKnockDown)
        GetUp(1, -1);
    else
        GetUp(0, -1);
}

// ---- Starting the head entry ----------------------------------------------------------------------------

void CCombatAnimQueue::PlayNextAnimationInQueue(int32_t useBlend, float blend)
{
    // Starts the head, which stays in the ring until its end event. For an inactive creature
    // nothing happens and the head waits.
    if (m_pCreature == nullptr || !IsBusy() || !m_pCreature->IsActive())
        return;
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    if (m_Ring.GetHeadEntry().m_nKind == kKindMeta)
    {
        RunMetaEntry();
        return;
    }
    if (m_Ring.GetHeadEntry().m_nAnimation == -1)
    {
        m_Ring.Advance();
        if (!IsBusy())
            return;
    }
    // Restarts the delay that Update counts, so the watchdog does not take the new animation for a
    // finished one before it has begun.
    m_fStartDelay = 0.0f;
    CAnimQueueEntry& head = m_Ring.GetHeadEntry();
    const bool transition = head.IsTransition();

    // Costs are charged once per queued move: follow-ups are linked, and a transition belongs to
    // an animation already paid for.
    if (head.m_nMove >= 0 && !transition && head.m_bLinked == 0)
        ChargeMoveCosts();

    // Read after the charge, since ChargeMoveCosts can replace the head's move and animation with
    // a fallback. The hit checks, record and speed below must belong to the move that really
    // plays.
    CAnimQueueEntry& entry = m_Ring.GetHeadEntry();
    if (creature.HasStatus(kInHitReaction) == false && !transition)
    {
        services.ClearHitChecks(creature);
        services.ScheduleHitChecks(creature, entry.m_nAnimation, entry.m_nMove, entry.m_nStyle, entry.m_nStyleLevel);
    }

    const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(entry.m_nStyle, entry.m_nAnimation);
    const float factor = SpeedFactor(entry, pRecord);
    // Here -1 means no blend time. An entry's own value, such as the 0.4 from GetUp, holds unless
    // useBlend is set, in which case blend replaces it even when it is 0.0.
    float blendIn = entry.m_fBlend > 0.0f ? entry.m_fBlend : -1.0f;
    if (useBlend != 0)
        blendIn = blend;

    const CQorString name = pRecord != nullptr ? pRecord->m_sAnimName : CQorString();
    int32_t played = 0;
    CQorString playedName = name;
    if (transition)
    {
        playedName = Join(name.CStr(), "tran");
        creature.SetStyleWeaponsOpen(0);
        played = PlayAnimation(playedName, entry.m_fSpeed * factor, uint32_t(entry.m_nCount), blendIn);
    }
    else
    {
        if (creature.IsPlayer() && pRecord != nullptr && pRecord->m_nCameraSettingsRow != 0)
        {
            // The flag makes OnAnimationEvent send the player's camera event when the entry ends,
            // so it is set only if the services took the row.
            if (services.SetCombatCameraRow(creature, pRecord->m_nCameraSettingsRow) != 0)
                m_bCameraModeSet = 1;
        }
        creature.SetStyleWeaponsOpen(pRecord != nullptr ? pRecord->m_bWeaponsOpen : 0);
        played = PlayAnimation(name, entry.m_fSpeed * factor, uint32_t(entry.m_nCount), blendIn);
        if (creature.HasStatus(kAttackMarked) && entry.m_nKind == kKindMove)
            SetStatus(creature, kAttacking, true);
    }
    RunStartActions(m_Ring.GetHeadEntry());
    if (played == 0)
    {
        // The animation cannot play: its entry ends now rather than waiting for an event that never comes.
        const CQorString event = Join("done", playedName.CStr());
        // This goes down the normal end path and may start the next entry from within this call,
        // so the record and head used above are out of date afterwards.
        OnAnimationEvent(event.CStr(), transition ? 1 : 0);
        return;
    }
    if (!transition)
        ShowCrusts(m_Ring.GetHeadEntry(), pRecord);
}

void CCombatAnimQueue::RunStartActions(const CAnimQueueEntry& entry)
{
    CCreature& creature = *m_pCreature;
    // The get-up and evade statuses set here are cleared in RunEndActions when the last entry of
    // the kind ends.
    switch (entry.m_nKind)
    {
    case kKindBlock:
        SetStatus(creature, kBlocking, true);
        if (!creature.IsPlayer())
            GetCombatServices().LoadBlockTimer(creature);
        break;
    case kKindGetUp:
        SetStatus(creature, kGettingUp, true);
        break;
    case kKindEvade:
        SetStatus(creature, kEvading, true);
        break;
    default:
        // Kinds without start actions, including any kind outside the table.
        break;
    }
}

void CCombatAnimQueue::ShowCrusts(const CAnimQueueEntry& entry, const CStyleAnim* pRecord)
{
    CCreature& creature = *m_pCreature;
    // A record value of -1 defers to the style's own effect. A value of 0 shows no crust and keeps
    // the style's effect from showing as well.
    int32_t crust = pRecord != nullptr ? pRecord->m_nMoveCrust : -1;
    if (crust == -1)
    {
        const CStyleDescriptor* pStyle = CurrentDescriptor(creature);
        crust = pStyle != nullptr ? pStyle->m_nVisualEffect : -1;
    }
    if (crust >= 1 && !(entry.m_nKind == kKindBlock && creature.HasStatus(kNoBlockCrust)))
        CCrustEffect::Create(crust, creature.GetObjectId(), 1, -1, 1, 0, 1);
    if (entry.m_nKind == kKindMeta)
        return;
    // The move crust marks a flagged move (and every move while status 61 holds).
    const bool flagged = pRecord != nullptr && pRecord->m_bEffectFlag != 0;
    // Row 174 counts as a move crust too: while either row is present, no second one is created.
    if (!flagged && !creature.HasStatus(kKeepMoveCrust))
    {
        if (CCrustEffect::Find(creature.GetObjectId(), kMoveCrust) != nullptr ||
            CCrustEffect::Find(creature.GetObjectId(), kMoveCrustAlt) != nullptr)
            RemoveCrust(creature, kMoveCrust);
    }
    else if (CCrustEffect::Find(creature.GetObjectId(), kMoveCrust) == nullptr &&
             CCrustEffect::Find(creature.GetObjectId(), kMoveCrustAlt) == nullptr)
        CCrustEffect::Create(kMoveCrust, creature.GetObjectId(), 0, -1, 1, 0, 1);
}

float CCombatAnimQueue::SpeedFactor(const CAnimQueueEntry& entry, const CStyleAnim* pRecord) const
{
    CCreature& creature = *m_pCreature;
    const float scale = creature.GetAnimationSpeed();
    // The inverse undoes the creature's own rate: at 0.5 it is 2.0, and a style multiplier of 1.2
    // then makes the factor 2.4. A rate of 0 gives 1.0 to avoid dividing by zero.
    const float inverse = scale != 0.0f ? 1.0f / scale : 1.0f;
    float factor = 1.0f;
    // Animations marked so keep their own pace whatever time factor the creature runs at.
    if (pRecord != nullptr && pRecord->m_nTimeScaleFlag != 0)
        factor = inverse;
    // A frozen creature (a transformation freezes the area) still dies at the pace of the one in focus.
    if (scale <= kFrozenTimeScale && DeadOrDying(creature) &&
        (entry.m_nKind == kKindDeath || entry.m_nKind == kKindKnockBackFar))
    {
        // A frozen rate that is not 0 has an inverse of about a million or more, which cancels it.
        // The focus creature's time factor then sets the pace.
        factor = inverse;
        if (CCreature* pFocus = QueueFocusCreature())
            factor *= pFocus->m_FocusMeter.m_fTimeFactor;
    }
    if (pRecord == nullptr || pRecord->m_bNoSpeedMultiplier == 0)
    {
        const CStyleDescriptor* pStyle = CurrentDescriptor(creature);
        if (pStyle != nullptr)
            factor *= pStyle->m_fSpeedMult;
    }
    return factor;
}

void CCombatAnimQueue::ChargeMoveCosts()
{
    // Finds a move for the creature to pay for, charges it and, if it is not the queued one,
    // rewrites the head and what follows it.
    CCreature& creature = *m_pCreature;
    CAnimQueueEntry& head = m_Ring.GetHeadEntry();
    // Costs come from the creature's current style.
    const int32_t style = CurrentStyle(creature);
    int32_t candidate = head.m_nMove;
    const CStyleMove* pMove = MoveOf(style, candidate);
    if (pMove == nullptr)
        return;
    // Health and drunk must cover their columns in full, with an equal amount being enough. Chi
    // need only be above 0, because the charge below takes no more than is left.
    const auto unaffordable = [&](const CStyleMove& move) {
        return float(creature.GetHealth()) < float(move.m_nColumn8) ||
               (move.m_nColumn9 > 0 && creature.GetChi() <= 0.0f) || creature.GetDrunk() < float(move.m_nColumn11);
    };
    // Falls back along the move's chain; a chain that loops ends where it started.
    for (int32_t n = 0; n < 32 && unaffordable(*pMove) && pMove->m_nColumn12 != -1; ++n)
    {
        // If the chain ends without an affordable move, the last one reached is still charged and
        // played.
        const CStyleMove* pFallback = MoveOf(style, pMove->m_nColumn12);
        if (pFallback == nullptr)
            break;
        candidate = pMove->m_nColumn12;
        pMove = pFallback;
    }
    const CStyleDescriptor* pStyle = CurrentDescriptor(creature);
    const auto factor = [pStyle](int32_t which) { return pStyle != nullptr ? pStyle->m_aFactors[which] : 1.0f; };
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const auto charge = [&](int32_t row, int32_t amount, bool withFactor, float value) {
        CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(row, 0) : nullptr;
        if (pEffect == nullptr)
            return;
        // The amount goes in negated, as a loss. The style's factor travels beside it as float 0
        // and is not multiplied in here.
        pEffect->SetInteger(0, -amount);
        if (withFactor)
            pEffect->SetFloat(0, value);
        CCombatCD::ApplyHitEffect(creature.GetObjectId(), row, pEffect);
    };
    if (pMove->m_nColumn8 > 0)
        charge(9, pMove->m_nColumn8, true, factor(CStyleData::kHealthMod));
    if (pMove->m_nColumn9 > 0)
    {
        // A cost of 20 with 7 chi left charges 7.
        const int32_t chi = crt::FloatToInt(creature.GetChi());
        charge(10, pMove->m_nColumn9 < chi ? pMove->m_nColumn9 : chi, true, factor(CStyleData::kChiMod));
    }
    // Column 10 is charged to the player alone, and not while polymorphed or while status 76
    // holds. It has no part in the test for an affordable move.
    const CPlayerCreature* pPlayer = creature.IsPlayer() ? creature.AsPlayerCreature() : nullptr;
    if (pMove->m_nColumn10 > 0 && pPlayer != nullptr && pPlayer->m_bPolymorphed == 0 &&
        !creature.HasStatus(kNoFocusCost))
        charge(11, pMove->m_nColumn10, true, factor(CStyleData::kFocusMod));
    if (pMove->m_nColumn11 > 0)
        charge(12, pMove->m_nColumn11, false, 0.0f);

    // Without a fallback the ring already holds the right animation and follow-ups.
    if (candidate == head.m_nMove)
        return;
    // The fallback plays instead: the head and the copy end events are matched against take it.
    head.m_nMove = candidate;
    head.m_nAnimation = pMove->m_nAnimIndex + SharedOffset(head.m_nStyle);
    m_Ring.RefreshCurrent();
    // The old move's follow-ups must go but a block waiting behind the head must stay, so it is
    // copied before CancelAll. It goes back in behind the fallback's follow-ups with its cancelled
    // mark cleared.
    const int32_t block = m_Ring.FindKind(kKindBlock);
    const int32_t blockAnimation = block != -1 && block != m_Ring.GetHead() ? m_Ring.GetSlot(block).m_nAnimation : -1;
    const CAnimQueueEntry blockEntry = block != -1 ? m_Ring.GetSlot(block) : CAnimQueueEntry();
    m_Ring.CancelAll(0);
    QueueFollowUps(head.m_nAnimation, head.m_nStyle, head.m_nStyleLevel, head.m_nKind, 0, head.m_nMove);
    if (blockAnimation != -1)
    {
        CAnimQueueEntry again = blockEntry;
        again.m_bCancelled = 0;
        m_Ring.Insert(again);
    }
}

int32_t CCombatAnimQueue::PlayAnimation(const CQorString& name, float speed, uint32_t flags, float blend)
{
    CCreature& creature = *m_pCreature;
    if (creature.GetAnimBase() == nullptr)
        return 0;
    const char* text = name.CStr();
    // A real animation calls off the pending combo reset. Transitions and ready poses do not, so
    // the combo can still run out while they play.
    if (text[0] != '\0' && !EndsWith(text, "tran") && !StartsWith(text, "ready"))
    {
        m_bComboResetPending = 0;
        m_nComboResetDelay = 0;
    }
    // The blend flag goes with a blend time only when another entry waits behind the head.
    if (blend != -1.0f && m_Ring.CountLive() > 1)
        flags |= kBlendFlag;
    creature.GetAnimController().SetCurrent(-1);
    int32_t played = 0;
    // An animation that is still playing is not restarted and leaves played at 0, just like one
    // that fails to start. PlayNextAnimationInQueue takes 0 as the end of the entry.
    if (text[0] != '\0' && !IsPlaying(creature, CANIMBASE_CREATURE_BODY, text))
        played = creature.GetAnimController().PlayNamed(name, speed, flags, 0.0f, blend);
    if (played != 0)
        m_fLastPlayBlend = blend;
    if (played == 0 && creature.HasStatus(kConsoleTest))
    {
        GetCombatServices().ShowConsoleText(
            "Console queued animation failed to play. It probably doesn't exist.");
        SetStatus(creature, kConsoleTest, false);
    }
    return played;
}

void CCombatAnimQueue::RunMetaEntry()
{
    CCreature& creature = *m_pCreature;
    // Copied, because the operations below may clear the ring or advance it. kMetaEmpty drops the
    // entries and does no more, while kMetaFlush also resets the queue's flags and hit checks but
    // leaves a dead or dying creature alone.
    const CAnimQueueEntry head = m_Ring.GetHeadEntry();
    if (head.m_nKind != kKindMeta)
        return;
    m_fStartDelay = 0.0f;
    switch (head.m_nAnimation)
    {
    case kMetaEmpty:
        m_Ring.Clear();
        break;
    case kMetaFlush:
        if (!DeadOrDying(creature))
            EmptyRing();
        break;
    case kMetaStyleSwitch:
        StartStyleSwitchAnimations(head.m_nStyle, head.m_nStyleLevel, head.m_nMove, 0);
        break;
    case kMetaTurn:
        // The turn's animation number is in the low 16 bits of m_nMove, and Watchdog reads it the
        // same way.
        creature.GetAnimController().PlayAnimation(head.m_nMove & 0xFFFF, head.m_fSpeed, 0, 0.0f, nullptr);
        creature.StopBlocking(1);
        SetStatus(creature, kTurning, true);
        break;
    case kMetaIgnore:
        // There is nothing to play, so the entry ends itself and the ring goes on. Turns rewritten
        // by DropTurnEntries come through here.
        OnAnimationEvent("ignore", 0);
        break;
    default:
        break;
    }
}

// ---- End events -----------------------------------------------------------------------------------------

void CCombatAnimQueue::OnAnimationEvent(const char* event, int32_t wasTransition)
{
    if (m_pCreature == nullptr || event == nullptr || !IsBusy())
        return;
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    // Copied, since the code below changes the ring. An event is a prefix of four letters and the
    // animation's name, so "donewalk1" leaves "walk1"; for named entries the prefix itself is not
    // compared.
    const CAnimQueueEntry current = m_Ring.GetCurrent();
    const size_t length = std::strlen(event);
    const char* namePart = length >= 4 ? event + 4 : "";

    if (current.m_nKind == kKindMeta)
    {
        bool accepted = false;
        // A turn ends with an animation whose name starts with cturnr or cturnl. A style switch is
        // not ended by events and falls out below; Update completes it once its style is loaded.
        if (current.m_nAnimation == kMetaTurn)
            accepted = length >= 5 && (StartsWith(namePart, "cturnr") || StartsWith(namePart, "cturnl"));
        else if (current.m_nAnimation == kMetaIgnore)
            accepted = true;
        if (!accepted)
            return;
        if (m_Ring.CountLive() > 1)
        {
            m_Ring.Advance();
            PlayNextAnimationInQueue(0, 0.0f);
        }
        else
            FinishQueue(current.m_nAnimation, wasTransition, 0);
        return;
    }
    if (current.m_nAnimation == -1)
        return;
    CQorString expected = AnimName(current.m_nStyle, current.m_nAnimation);
    if (current.IsTransition())
        expected = Join(expected.CStr(), "tran");
    // An event for another animation is dropped, so a late one cannot end the entry that took its
    // place. Names shorter than four letters are not matched. A bare "done" counts only while
    // Watchdog has marked the entry as nameless.
    const bool nameless = m_bEndingNameless && expected.GetLength() == 0 && std::strcmp(event, "done") == 0;
    if (!nameless && (std::strlen(namePart) < 4 || std::strcmp(namePart, expected.CStr()) != 0))
        return;

    services.ClearHitChecks(creature);
    if (m_bCameraModeSet != 0)
    {
        if (CPlayerCreature* pPlayer = creature.AsPlayerCreature())
            pPlayer->SendCombatCameraEvent(0);
        m_bCameraModeSet = 0;
    }

    // Copied before RunEndActions, which may cancel entries or queue a get-up. The recover kind
    // also has to be stored first, because Recover reads it from in there.
    const CAnimQueueEntry next = m_Ring.GetSlot(m_Ring.GetHead() + 1);
    m_nRecoverKind = current.m_nKind;
    RunEndActions(current, next);

    if (!EndsWith(event, "tran"))
    {
        m_nComboResetDelay = 1;
        // A next entry that is neither kept nor meta breaks the combo. CancelAllBut is told to
        // spare a waiting evade first and a waiting block second; with neither waiting,
        // CancelAfterUnkept decides what stays.
        if (next.m_bKeep == 0 && next.m_nKind != kKindMeta)
        {
            if (m_Ring.FindKind(kKindEvade) != -1 && m_Ring.FindKind(kKindEvade) != m_Ring.GetHead())
                m_Ring.CancelAllBut(kKindEvade, 0, 0, 0);
            else if (m_Ring.FindKind(kKindBlock) != -1 && m_Ring.FindKind(kKindBlock) != m_Ring.GetHead())
                m_Ring.CancelAllBut(kKindBlock, 0, 0, 0);
            else
                m_Ring.CancelAfterUnkept();
            ResetCombo();
        }
        if (!next.IsLive() && m_nComboResetDelay > 0)
            m_bComboResetPending = 1;
    }
    if (current.m_bLinked == 0 && !(current.m_nKind == kKindEvade && next.IsLive() && next.m_nKind == kKindEvade))
    {
        // The end of a linked follow-up, or of an evade with another evade behind it, leaves the
        // heading as it is.
        SetStatus(creature, kFaced, false);
        creature.FaceTarget(creature.GetCurrentTarget(), 1, 0);
    }

    if (m_Ring.CountLive() > 1)
    {
        m_Ring.Advance();
        // After the last evade, what waited behind it is interrupted without being started. IsBusy
        // is asked again below because the ring may have changed.
        if (current.m_nKind == kKindEvade && !(IsBusy() && m_Ring.GetHeadEntry().m_nKind == kKindEvade))
            Interrupt(0, 0);
        if (IsBusy())
        {
            // An unkept move blends into the next entry with 0.25; otherwise the next entry's own
            // blend applies.
            const bool moveEnded = current.m_nKind == kKindMove && current.m_bKeep == 0;
            PlayNextAnimationInQueue(moveEnded ? 1 : 0, moveEnded ? 0.25f : 0.0f);
        }
        else
            FinishQueue(current.m_nAnimation, wasTransition, 0);
        return;
    }
    // At most 63 characters are copied, which keeps the closing zero. Whether body or head has the
    // animation decides the blend into the ready pose after a transition.
    char name[64] = {};
    std::strncpy(name, namePart, sizeof(name) - 1);
    const bool known = HasAnimation(creature, CANIMBASE_CREATURE_BODY, name) ||
                       HasAnimation(creature, CANIMBASE_CREATURE_HEAD, name);
    FinishQueue(current.m_nAnimation, wasTransition, known ? 1 : 0);
}

void CCombatAnimQueue::RunEndActions(const CAnimQueueEntry& current, const CAnimQueueEntry& next)
{
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    // Used to hold an end action back until the last entry of its kind, so a reaction or get-up
    // made of several parts ends its status once and not between them.
    const bool nextSame = next.IsLive() && next.m_nKind == current.m_nKind;
    switch (current.m_nKind)
    {
    case kKindMove:
        SetStatus(creature, kAttacking, false);
        if (!next.IsLive())
            m_bInterruptGranted = 0;
        break;
    case kKindHitReaction:
        if (nextSame)
            break;
        SetStatus(creature, kInHitReaction, false);
        // A style switch still pending behind the reaction is completed now, unless status 29
        // holds it back.
        if (creature.HasStatus(kSwitchingStyle) && !creature.HasStatus(kHoldSwitch))
            FinishStyleSwitchAnimations(m_nSwitchStyle, m_nSwitchStyleLevel);
        services.StartRecoveryWait(creature);
        break;
    case kKindBlock:
        SetStatus(creature, kInHitReaction, false);
        creature.StopBlocking(1);
        break;
    case kKindDeath:
        if (!nextSame && creature.HasStatus(kDying))
            GetCombatServices().SetDead(creature);
        break;
    case kKindKnockBack:
    case kKindKnockBackFar:
        // The two knock-back kinds count as one, as do the two knock-downs below: the creature
        // recovers when the last of them has ended.
        if (next.IsLive() && (next.m_nKind == kKindKnockBack || next.m_nKind == kKindKnockBackFar))
            break;
        services.StopKnockback(creature);
        Recover();
        break;
    case kKindKnockDown:
    case kKindKnockDownFar:
        if (next.IsLive() && (next.m_nKind == kKindKnockDown || next.m_nKind == kKindKnockDownFar))
            break;
        Recover();
        break;
    case kKindTransform:
        m_bStyleSwitching = 0;
        break;
    case kKindGetUp:
        if (nextSame)
            break;
        SetStatus(creature, kGettingUp, false);
        if (!creature.IsPlayer())
            services.AfterGetUp(creature);
        break;
    case kKindEvade:
        // An evade waiting behind keeps the evade statuses and the facing.
        if (nextSame)
            break;
        SetStatus(creature, kEvading, false);
        SetStatus(creature, kFaced, false);
        creature.FaceTarget(creature.GetCurrentTarget(), 1, 1);
        break;
    case kKindSpecial:
        if (creature.IsPlayer())
            services.CloseFreeTargetState(creature);
        if (creature.m_bInCombat != 0)
            creature.UpdateStyleWeapon(1);
        break;
    default:
        // Plain, pause, blocked-hit, knock-back variant and any kind outside the table: no end actions.
        break;
    }
}

void CCombatAnimQueue::FinishQueue(int32_t animation, int32_t wasTransition, int32_t known)
{
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    // Reached when there is no entry left to advance to. A dead or dying creature goes to its pose
    // and gets neither a transition nor a stance.
    if (DeadOrDying(creature))
    {
        PlayDeadPose();
        return;
    }
    // Kept before the slot and the current copy are reset, since the transition needs the finished
    // entry's style and level.
    const CAnimQueueEntry finished = m_Ring.GetCurrent();
    m_Ring.ResetSlot(m_Ring.GetHead());
    m_Ring.GetCurrent() = CAnimQueueEntry();
    ResetCombo();
    // When "walk1" ends, an entry for "walk1tran" is inserted and played. Its end comes back here
    // with wasTransition 1 and goes on to the ready pose; if the model lacks the animation, that
    // end is raised at once. Blocks, evades and meta entries go straight on.
    if (wasTransition == 0 && !finished.IsTransition() && finished.m_nKind != kKindBlock &&
        finished.m_nKind != kKindEvade && finished.m_nKind != kKindMeta)
    {
        CAnimQueueEntry transition;
        transition.m_nAnimation = animation;
        transition.m_nStyle = finished.m_nStyle;
        transition.m_nStyleLevel = finished.m_nStyleLevel;
        transition.m_nKind = kKindMove;
        transition.m_bRepeated = 1;
        m_Ring.Insert(transition);
        // The stage is readable as the status parameter while the transition plays, and the next
        // pass through here clears it.
        if (finished.m_nMove >= 0)
            SetStatus(creature, kComboStage, true,
                      GetComboStage(finished.m_nMove, finished.m_nAnimation, finished.m_nStyle));
        PlayNextAnimationInQueue(0, 0.0f);
        return;
    }
    SetStatus(creature, kComboStage, false);
    if (CGameObject* pTarget = creature.GetCurrentTarget())
    {
        if (CCreature* pTargetCreature = pTarget->AsCreature())
            services.ClearComboReactionFlags(*pTargetCreature);
    }
    if (creature.IsPlayer() && HoldingOnlyBlock())
    {
        services.ActivateBlocking(creature, kPlayerBlockAnimation);
        return;
    }
    // The end of the scripted move's last animation releases the move.
    if (creature.m_nScriptedMoveIndex != -1 &&
        services.GetScriptedMoveLastAnimation(creature.m_nScriptedMoveIndex) == animation)
    {
        // The transition was queued under the ended animation's own index, so the comparison still
        // matches when the transition's end leads here.
        services.RemoveScriptedMove(creature.m_nScriptedMoveIndex, 0, 1);
        creature.m_nScriptedMoveIndex = -1;
    }
    // A known transition leads into the ready pose with 0.04, while -1 leaves the blend to the
    // ready table.
    PlayReady(wasTransition != 0 && known != 0 ? kReadyBlend : -1.0f);
}

int32_t CCombatAnimQueue::GetComboStage(int32_t move, int32_t animation, int32_t style)
{
    // With mask 1 the stage comes from the letter after m1 or m2 in the animation's name: "m1b"
    // gives 2, "m1c" gives 3, and another letter or none gives 1. A name without either stem gives
    // 0, as does an unknown move.
    const CStyleMove* pMove = MoveOf(style, move);
    if (pMove == nullptr)
        return 0;
    switch (pMove->m_nInputMask)
    {
    case 1:
    {
        const CQorString name = AnimName(style, animation);
        const char* text = name.CStr();
        for (const char* stem : {"m1", "m2"})
        {
            const char* found = std::strstr(text, stem);
            if (found == nullptr)
                continue;
            // Two past the match is still inside the string, since at least the closing zero
            // stands there.
            const char suffix = found[2];
            return suffix == 'b' ? 2 : suffix == 'c' ? 3 : 1;
        }
        return 0;
    }
    case 0x100:
        return 4;
    case 0x101:
        return 5;
    default:
        return 0;
    }
}

void CCombatAnimQueue::PlayDeadPose()
{
    CCreature& creature = *m_pCreature;
    // The head is freed so that the ring does not wait for an end event. The pose is played
    // directly and is not an entry.
    m_Ring.ResetSlot(m_Ring.GetHead());
    m_Ring.GetCurrent() = CAnimQueueEntry();
    creature.SetStyleWeaponsOpen(0);
    const char* pose = "deadbck2";
    if (creature.HasStatus(kDeathPoseFront))
    {
        pose = "deadfnt2";
        SetStatus(creature, kDeathPoseFront, true);
    }
    else if (creature.HasStatus(kDeathPoseFront3))
    {
        pose = "deadfnt3";
        SetStatus(creature, kDeathPoseFront3, true);
    }
    PlayAnimation(CQorString(pose), 1.0f, 64, -1.0f);
}

// ---- Per-frame step -------------------------------------------------------------------------------------

void CCombatAnimQueue::Update()
{
    if (m_pCreature == nullptr)
        return;
    CCreature& creature = *m_pCreature;
    if (m_bPlayNextPending != 0)
    {
        // Cleared before playing, so a request raised during the call survives to the next update.
        m_bPlayNextPending = 0;
        PlayNextAnimationInQueue(0, 0.0f);
    }
    if (creature.HasStatus(kSwitchingStyle) && IsSwitchStyleLoaded() && !creature.HasStatus(kHoldSwitchUpdate))
        FinishStyleSwitchAnimations(m_nSwitchStyle, m_nSwitchStyleLevel);
    if (m_bComboResetPending != 0)
        UpdateComboWindow();

    if (IsBusy())
    {
        // With frames of 0.02 the delay stands at 0.02, 0.04 and 0.06 after three updates, and the
        // fourth reaches the watchdog. Without the wait, an animation that has not begun yet would
        // look finished.
        if (m_fStartDelay < kStartDelay)
        {
            m_fStartDelay += RealFrameTime();
            return;
        }
        Watchdog();
        return;
    }
    // Reached with an idle ring, so a creature leaving combat plays out its entries first.
    if (creature.m_bInCombat == 0 && creature.m_bStarEventSet != 0)
        LeaveCombat();
}

void CCombatAnimQueue::UpdateComboWindow()
{
    // The delay of 1 set by OnAnimationEvent reaches 0 on the first call. The combo is spared if
    // more than one entry is live by then, and the request is dropped either way.
    if (--m_nComboResetDelay > 0)
        return;
    if (m_Ring.CountLive() <= 1)
        ResetCombo();
    m_bComboResetPending = 0;
}

void CCombatAnimQueue::Watchdog()
{
    CCreature& creature = *m_pCreature;
    // Checks that the head still plays and raises the end event itself if not, which keeps the
    // queue moving when an animation was replaced from elsewhere. A copy is used because the calls
    // below change the ring.
    const CAnimQueueEntry head = m_Ring.GetHeadEntry();
    if (head.m_nKind == kKindMeta)
    {
        // A model without the turn animation would send no event, so the ring moves on here. A
        // style switch at the head gets status 16 set if it is missing, since Update needs it to
        // complete the switch.
        if (head.m_nAnimation == kMetaTurn)
        {
            const CQorString name = creature.GetAnimBase() != nullptr
                                        ? creature.GetAnimBase()->GetAnimationName(head.m_nMove & 0xFFFF)
                                        : CQorString();
            if (!HasAnimation(creature, CANIMBASE_CREATURE_BODY, name.CStr()))
            {
                if (m_Ring.Advance() > 0)
                    PlayNextAnimationInQueue(0, 0.0f);
                else
                    FinishQueue(head.m_nAnimation, 0, 0);
            }
        }
        else if (head.m_nAnimation == kMetaStyleSwitch && !creature.HasStatus(kSwitchingStyle))
            SetStatus(creature, kSwitchingStyle, true);
        return;
    }
    if (head.m_nAnimation == -1)
    {
        // OnAnimationEvent ignores an entry with animation -1, so no event could end this one.
        m_Ring.Clear();
        m_fStartDelay = 0.0f;
        return;
    }
    const CQorString name = AnimName(head.m_nStyle, head.m_nAnimation);
    if (head.IsTransition())
    {
        const CQorString transition = Join(name.CStr(), "tran");
        if (!IsPlaying(creature, CANIMBASE_CREATURE_BODY, transition.CStr()))
            OnAnimationEvent(Join("done", transition.CStr()).CStr(), 1);
        return;
    }
    if (!IsPlaying(creature, CANIMBASE_CREATURE_BODY, name.CStr()))
    {
        // An entry whose record names no animation plays nothing and sends no end event: past its start delay
        // it ends here, else it would hold the head, and every entry behind it, for good.
        m_bEndingNameless = name.GetLength() == 0;
        OnAnimationEvent(Join("done", name.CStr()).CStr(), 0);
        m_bEndingNameless = false;
        return;
    }
    const bool blockHit = IsPlaying(creature, CANIMBASE_CREATURE_BODY, "blkl1") ||
                          IsPlaying(creature, CANIMBASE_CREATURE_BODY, "blkr1");
    if (!blockHit)
        return;
    // For the player the flags must equal 0x10 exactly, so block held with another button counts
    // as released. Other creatures go by status 17.
    const bool holds = creature.IsPlayer() ? GetCombatServices().GetPlayerButtonFlags() == kBlockButton
                                           : creature.HasStatus(kBlocking);
    if (holds)
        return;
    // The block is taken down by hand: its animations stop on body and head, its entries are
    // cancelled without an end event, and the flag leaves the next start to the next update.
    for (const char* stop : {"blkl1", "blkr1"})
    {
        StopOn(creature, CANIMBASE_CREATURE_BODY, stop);
        StopOn(creature, CANIMBASE_CREATURE_HEAD, stop);
    }
    creature.StopBlocking(1);
    CancelKind(kKindBlock, 1);
    m_bPlayNextPending = 1;
}

void CCombatAnimQueue::LeaveCombat()
{
    CCreature& creature = *m_pCreature;
    // A dying creature is left alone. A dead one skips the animations below but still gives up its
    // combat events and style resources.
    if (creature.HasStatus(kDying))
        return;
    if (!creature.HasStatus(kDead))
    {
        // A creature still down or getting up plays 382 and then 32. Otherwise return animation 8
        // goes through ReturnToIdle, another number is played directly and a negative one plays
        // nothing; animation 260 is left running.
        if (creature.HasStatus(kKnockedDown) || creature.HasStatus(kGettingUp))
        {
            creature.PlayAnimation(382, 1.0f, 0, 0, 0);
            creature.PlayAnimation(32, 1.0f, 32, 0, 0);
        }
        else if (creature.GetAnimController().GetCurrent() != 260 && m_nReturnAnimation == kIdleAnimation)
            creature.ReturnToIdle(1);
        else if (creature.GetAnimController().GetCurrent() != 260 && m_nReturnAnimation >= 0)
            creature.PlayAnimation(m_nReturnAnimation, 1.0f, 0, 0, 0);
    }
    // A return animation serves for one exit and then falls back to 8.
    m_nReturnAnimation = kIdleAnimation;
    m_bKeepPrevStyle = 1;
    if (!DeadOrDying(creature))
        EmptyRing();
    if (creature.GetAnimBase() != nullptr)
    {
        creature.RemoveCombatAnimationEvents();
        UnloadStyleResources(CurrentStyle(creature));
    }
}

// ---- Ready animation ------------------------------------------------------------------------------------

void CCombatAnimQueue::PlayReady(float blend)
{
    if (m_pCreature == nullptr)
        return;
    // Plays the stance shown while no entry runs, or nothing if something else has a claim on the
    // model. The player's block button is settled first, because it can start or end the blocking
    // that the tests below look at.
    CCreature& creature = *m_pCreature;
    ICombatServices& services = GetCombatServices();
    if (creature.IsPlayer())
    {
        // The player's camera is taking it out of the fight: no stance of its own meanwhile.
        if (services.IsTargetModeTransitionRunning(creature))
            return;
        const bool holdsBlock = (services.GetPlayerButtonFlags() & kBlockButton) != 0;
        if (creature.HasStatus(kBlocking) && !holdsBlock)
        {
            if (m_Ring.FindKind(kKindBlock) != -1)
            {
                // The nested call relies on the block entry no longer being found; as long as one
                // was, it would come back here again.
                CancelKindAndResume(kKindBlock);
                PlayReady(-1.0f);
            }
            creature.StopBlocking(1);
        }
        else if (!creature.HasStatus(kBlocking) && HoldingOnlyBlock())
            services.ActivateBlocking(creature, kPlayerBlockAnimation);
    }
    if (DeadOrDying(creature))
        return;
    // Paralysis keeps the stance away, except with status 78, which has a ready row of its own, or
    // status 29.
    if (creature.HasStatus(kParalysed) && !creature.HasStatus(78) && !creature.HasStatus(kHoldSwitch))
        return;
    if (creature.HasStatus(kBlocking) || creature.HasStatus(kEvading))
        return;
    // A meta operation at the head does not rule the stance out, while other live entries and a
    // scripted move do.
    const bool metaHead = IsBusy() && m_Ring.GetHeadEntry().m_nKind == kKindMeta;
    if (!metaHead && (creature.m_nScriptedMoveIndex != -1 || IsBusy()))
        return;
    creature.SetStyleWeaponsOpen(0);
    const float speed = creature.IsPlayer() ? 1.0f : services.GetReadySpeed(creature);
    if (m_nReadyAnimOverride != -1)
    {
        // The override replaces the table altogether, and it is not restarted when it was the last
        // animation played.
        if (creature.GetLastAnimation() != m_nReadyAnimOverride)
            creature.PlayAnimation(m_nReadyAnimOverride, 1.0f, 0, 0, 0);
        return;
    }
    CQorString name;
    float factor = 1.0f;
    float readyBlend = -1.0f;
    ChooseReadyAnimation(name, factor, readyBlend);
    if (blend != -1.0f)
        readyBlend = blend;
    if (name.GetLength() > 0)
        PlayAnimation(name, speed * factor, 64, readyBlend);
}

void CCombatAnimQueue::ChooseReadyAnimation(CQorString& name, float& factor, float& blend)
{
    CCreature& creature = *m_pCreature;
    // The first status held picks the row, so their order is a priority, and row 0 serves when
    // none applies. A large creature passes over status 36 unless its appearance type is 55.
    int32_t row = 0;
    if (creature.HasStatus(36) && !(creature.IsLargeCreature() && creature.GetAppearanceType() != 55))
        row = 1;
    else if (creature.HasStatus(2))
        row = 2;
    else if (creature.HasStatus(50))
        row = 3;
    else if (creature.HasStatus(53))
        row = 4;
    else if (creature.HasStatus(78))
        row = 5;
    else if (creature.HasStatus(77))
        row = 7;
    else if (creature.HasStatus(79))
        row = 8;
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kReadyTable) : nullptr;
    name = CQorString();
    factor = 1.0f;
    blend = -1.0f;
    if (pTable == nullptr)
        return;
    // Each row is read once: a fallback chain that loops ends on the last row read.
    for (int32_t n = 0; n < pTable->GetRowCount() + 1 && row >= 0 && row < pTable->GetRowCount(); ++n)
    {
        // The columns are the animation's name, its speed factor, its blend and the row to try
        // next. Unreadable numbers become 1.0, -1.0 and -1, and a next row of -1 ends the search.
        pTable->GetCell(row, 0, name);
        if (!pTable->GetFloatByIndex(row, 1, factor))
            factor = 1.0f;
        if (!pTable->GetFloatByIndex(row, 2, blend))
            blend = -1.0f;
        int32_t fallback = -1;
        if (!pTable->GetIntByIndex(row, 3, fallback))
            fallback = -1;
        // Having the animation on body or head is enough. If the last row's animation is missing
        // too, its name is still returned and PlayReady tries it.
        if (HasAnimation(creature, CANIMBASE_CREATURE_BODY, name.CStr()) ||
            HasAnimation(creature, CANIMBASE_CREATURE_HEAD, name.CStr()))
            return;
        row = fallback;
    }
}

// ---- Interrupting and cancelling ------------------------------------------------------------------------

int32_t CCombatAnimQueue::CancelKind(int32_t kind, int32_t advance)
{
    if (!IsBusy())
        return 0;
    // Returns 1 only if the current entry was of this kind. With advance the ring steps on
    // silently and the caller has to start the next entry; without it an end event is raised,
    // which runs the end actions and starts what follows.
    m_Ring.CancelKind(kind);
    const CAnimQueueEntry current = m_Ring.GetCurrent();
    if (current.m_nKind != kind)
        return 0;
    if (advance != 0)
        m_Ring.Advance();
    else
    {
        CQorString name = AnimName(current.m_nStyle, current.m_nAnimation);
        if (current.IsTransition())
            name = Join(name.CStr(), "tran");
        OnAnimationEvent(Join("done", name.CStr()).CStr(), current.IsTransition() ? 1 : 0);
    }
    return 1;
}

void CCombatAnimQueue::CancelKindAndResume(int32_t kind)
{
    if (m_pCreature == nullptr || DeadOrDying(*m_pCreature))
        return;
    // If the cancelled kind was not the current one, the running animation goes on and the ring
    // proceeds at its end event.
    const int32_t wasCurrent = CancelKind(kind, 1);
    Reset();
    if (wasCurrent != 0 && IsBusy())
        PlayNextAnimationInQueue(0, 0.0f);
}

void CCombatAnimQueue::Interrupt(int32_t playNext, int32_t keepCurrentMove)
{
    if (m_pCreature == nullptr || DeadOrDying(*m_pCreature))
        return;
    // With playNext the ring leaves the head and starts what follows; without it the head plays on
    // until its end event. A meta head is run and not stepped over. A dead or dying creature is
    // not interrupted.
    if (keepCurrentMove != 0)
        m_Ring.CancelUnlinked(0);
    else
        m_Ring.CancelAll(0);
    if (playNext != 0 && IsBusy() && m_Ring.GetHeadEntry().m_nKind != kKindMeta)
        m_Ring.Advance();
    // Reset comes before the start: afterwards it would remove the new animation's crusts and
    // clear its start delay.
    Reset();
    if (playNext != 0 && IsBusy())
        PlayNextAnimationInQueue(0, 0.0f);
}

void CCombatAnimQueue::Flush(int32_t evenWhenDead, int32_t force)
{
    if (m_pCreature == nullptr)
        return;
    // Either argument lets a dead or dying creature be flushed; with both at 0 its death is left
    // to play.
    if (force == 0 && evenWhenDead == 0 && DeadOrDying(*m_pCreature))
        return;
    EmptyRing();
}

void CCombatAnimQueue::Reset()
{
    // Clears the queue's flags and the marks it left on the creature, but no entries. Without a
    // creature the flags alone are cleared.
    m_nComboResetDelay = 0;
    m_bComboResetPending = 0;
    m_bStyleSwitching = 0;
    m_bInterruptGranted = 0;
    m_bPlayNextPending = 0;
    m_fStartDelay = 0.0f;
    if (m_pCreature == nullptr)
        return;
    CCreature& creature = *m_pCreature;
    SetStatus(creature, kInHitReaction, false);
    ResetCombo();
    creature.SetStyleWeaponsOpen(0);
    RemoveMoveCrust();
    RemoveBlockCrust(creature);
}

void CCombatAnimQueue::RemoveMoveCrust()
{
    // Reset calls this after its null test, so the creature exists here. A meta head holds an
    // operation number instead of an animation, and a record value below 1 names no crust.
    const CAnimQueueEntry& head = m_Ring.GetHeadEntry();
    if (head.m_nAnimation == -1 || head.m_nKind == kKindMeta)
        return;
    const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(head.m_nStyle, head.m_nAnimation);
    if (pRecord == nullptr || pRecord->m_nMoveCrust < 1)
        return;
    RemoveBlockCrust(*m_pCreature);
    RemoveCrust(*m_pCreature, pRecord->m_nMoveCrust);
}

void CCombatAnimQueue::DropTurnEntries()
{
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        // Rewritten in place and not removed, so the order of the other entries stays and
        // RunMetaEntry ends this one when it is reached.
        CAnimQueueEntry& slot = m_Ring.GetSlot(i);
        if (slot.m_nKind == kKindMeta && slot.m_nAnimation == kMetaTurn)
            slot.m_nAnimation = kMetaIgnore;
    }
}

void CCombatAnimQueue::DropOldestBuffered()
{
    if (IsBusy())
        m_Ring.CancelOldestChain();
}

void CCombatAnimQueue::CancelStyleSwitchMeta()
{
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        // One removal is enough, since MergeMeta folds repeated switches into a single entry. When
        // FindNextLive then reports 0, the ring is cleared as a whole.
        CAnimQueueEntry& slot = m_Ring.GetSlot(i);
        if (slot.IsLive() && slot.m_nKind == kKindMeta && slot.m_nAnimation == kMetaStyleSwitch)
        {
            m_Ring.ResetSlot(i);
            if (m_Ring.FindNextLive() == 0)
                m_Ring.Clear();
            return;
        }
    }
}

// ---- Questions ------------------------------------------------------------------------------------------

bool CCombatAnimQueue::IsBusy() const
{
    // Transitions and meta operations count as well, so a busy queue does not mean that a move is
    // playing.
    return m_Ring.CountLive() > 0;
}

bool CCombatAnimQueue::CanStartMove()
{
    if (m_pCreature == nullptr)
        return true;
    CCreature& creature = *m_pCreature;
    // Outside combat a move is refused only to a player whose current animation has an
    // interruptibility of exactly 0.0.
    if (creature.m_bInCombat == 0)
        return !(creature.IsPlayer() && creature.GetAnimController().GetCurrent() >= 0 &&
                 GetCombatServices().GetAnimationInterruptibility(creature, creature.GetAnimController().GetCurrent()) == 0.0f);
    if (!IsBusy())
    {
        // As in CanQueueKind, statuses held with an empty ring are leftovers and are cleared
        // before a move is tried.
        for (const int status : {kInHitReaction, kKnockedDown, kEvading, kGettingUp})
            SetStatus(creature, status, false);
    }
    return m_bInterruptGranted != 0 || !IsBusy();
}

int32_t CCombatAnimQueue::GetCurrentAnimation() const
{
    // For a meta head this is an operation number, so GetCurrentKind tells how to read it.
    return IsBusy() ? m_Ring.GetHeadEntry().m_nAnimation : -1;
}

int32_t CCombatAnimQueue::GetCurrentMove() const
{
    // The -1 covers an idle queue as well as an entry without a move, such as an evade.
    return IsBusy() ? m_Ring.GetHeadEntry().m_nMove : -1;
}

int32_t CCombatAnimQueue::GetCurrentKind() const
{
    return IsBusy() ? m_Ring.GetHeadEntry().m_nKind : kKindIdle;
}
