/*
 * Turns animation requests into playback on a creature's body and head channels. Submit settles
 * one request and calls itself for the transition that plays before it and for the animation that
 * follows a one-shot. Recorded copies are owned by a list per creature, and the timed list holds
 * raw pointers to those copies, so a copy has to leave the timed list before it is deleted. Update
 * counts the timed copies down and feeds them back through Submit, holding back purges until its
 * walk is over. The tables have to be loaded first: without them row names are empty and Submit
 * plays nothing.
 */
#include "creatures/animationsystem.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "creatures/creature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <cmath>

namespace
{
// Requests keep an object id rather than a pointer, so the creature is looked up anew at each use.
// Null for an id that finds no object; BodyOf and HeadOf accept that null and pass it on.
CCreature* CreatureOf(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

CAnimChannels* BodyOf(CCreature* pCreature)
{
    CAnimBase* pBase = pCreature != nullptr ? pCreature->GetAnimBase() : nullptr;
    return pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
}

CAnimChannels* HeadOf(CCreature* pCreature)
{
    CAnimBase* pBase = pCreature != nullptr ? pCreature->GetAnimBase() : nullptr;
    return pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_HEAD) : nullptr;
}

// The length stays -1 when there is no model or when Find leaves it untouched, so callers can tell
// an unknown length from an animation of length 0.
float ChannelLength(CAnimChannels* pModel, const CQorString& name)
{
    float time = 0.0f;
    float length = -1.0f;
    if (pModel != nullptr)
        pModel->Find(name.CStr(), time, length);
    return length;
}

// Seconds after which the player, left without input, may draw the idle variants kept for boredom.
constexpr float kBoredomSeconds = 60.0f;
constexpr int32_t kBoredomGroupBit = 1 << 17;
// Postponements of a timed repeat.
constexpr float kBusyPostpone = 10.0f;
constexpr float kRefusedRetry = 5.0f;
} // namespace

// The masks come from the system registered with GameObjectServices. If none is registered, both
// stay 0, and such a request neither blocks another nor is blocked.
CAnimRequest::CAnimRequest(int32_t animation, uint32_t objectId, int32_t tableIndex)
    : m_nObjectId(objectId), m_nAnimation(animation), m_nTableIndex(tableIndex)
{
    if (CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem())
        pSystem->ApplyMasks(*this);
}

CAnimationSystem::CAnimationSystem() = default;

CAnimationSystem::~CAnimationSystem() = default;

void CAnimationSystem::Initialize()
{
    auto pAnimations = std::make_unique<C2DA>(CResRef("animations"), 0);
    if (!pAnimations->Load2DArray())
        pAnimations.reset();
    C2DA priority(CResRef("animpriority"), 0);
    const bool havePriority = priority.Load2DArray();
    InitializeFrom(std::move(pAnimations), havePriority ? &priority : nullptr);
}

// Replaces everything built from the tables and drops all records and timers. The fixed lengths
// given through SetAnimationLength and the running time are kept.
void CAnimationSystem::InitializeFrom(std::unique_ptr<C2DA> animations, const C2DA* pPriority)
{
    m_Records.clear();
    m_aTimed.clear();
    m_aPendingPurges.clear();
    // The container depends on the table's cells alone: a table that shares the parse of the one loaded
    // last (the same bytes) builds what that one built, so the copy kept as loaded is taken instead.
    const bool sameParse = m_bAsLoadedValid && animations != nullptr && m_pTable != nullptr &&
                           animations->SharesParseWith(*m_pTable);
    // The old table is released here, so the comparison with it has to come before this line.
    m_pTable = std::move(animations);
    if (m_pTable == nullptr)
    {
        m_Animations.Clear();
        m_AsLoaded.Clear();
        m_bAsLoadedValid = false;
    }
    else if (sameParse)
        m_Animations = m_AsLoaded;
    else
    {
        // The game changes the recent-use counters in m_Animations as it draws variants. The
        // second copy keeps the state before any draw, so a later load of the same parse starts
        // with fresh counters.
        m_bAsLoadedValid = m_Animations.LoadFrom(*m_pTable);
        if (m_bAsLoadedValid)
            m_AsLoaded = m_Animations;
        else
            m_AsLoaded.Clear();
    }
    m_aTypeMasks.clear();
    m_aBlockedByMasks.clear();
    // Without a priority table the mask vectors stay empty, and ApplyMasks then gives masks of 0
    // without asserting.
    if (pPriority == nullptr)
        return;
    const int32_t typeColumn = pPriority->GetColumnIndex("TypeID");
    const int32_t blockedByColumn = pPriority->GetColumnIndex("BlockedBy");
    for (int32_t row = 0; row < pPriority->GetRowCount(); ++row)
    {
        int32_t type = 0;
        int32_t blockedBy = 0;
        // A cell that can't be read takes the table default instead of being skipped. Every row
        // therefore adds one entry to both vectors, which keeps the row number equal to the
        // animation kind that ApplyMasks uses as index.
        if (!pPriority->GetIntByIndex(row, typeColumn, type))
            type = std::atoi(pPriority->GetDefault().CStr());
        if (!pPriority->GetIntByIndex(row, blockedByColumn, blockedBy))
            blockedBy = std::atoi(pPriority->GetDefault().CStr());
        m_aTypeMasks.push_back(type);
        m_aBlockedByMasks.push_back(blockedBy);
    }
}

// Looks up the kind of the request's animation and copies that kind's two masks. It has to run
// again whenever the animation id of a request changes to one of another kind. A kind out of range
// gets masks of 0, so it blocks nothing and nothing blocks it. The result is 1 in either case.
int32_t CAnimationSystem::ApplyMasks(CAnimRequest& request) const
{
    const int32_t kind = GetColumnInt(request, CAnimationContainer::kColKind);
    if (kind < 0 || size_t(kind) >= m_aTypeMasks.size())
    {
        if (!m_aTypeMasks.empty())
            QOR_ASSERT("CAnimationSystem::ApplyMasks: animation kind outside animpriority");
        request.m_nTypeMask = 0;
        request.m_nBlockedByMask = 0;
        return 1;
    }
    request.m_nTypeMask = m_aTypeMasks[size_t(kind)];
    request.m_nBlockedByMask = m_aBlockedByMasks[size_t(kind)];
    return 1;
}

// A missing table gives 0, and a cell that can't be read gives the table default through atoi,
// which is 0 for text that isn't a number. Callers therefore can't tell a missing cell from a real
// 0.
int32_t CAnimationSystem::GetColumnInt(int32_t animation, int32_t column) const
{
    if (m_pTable == nullptr)
        return 0;
    int32_t value = 0;
    if (m_pTable->GetIntByIndex(animation, column, value))
        return value;
    return std::atoi(m_pTable->GetDefault().CStr());
}

int32_t CAnimationSystem::GetColumnInt(const CAnimRequest& request, int32_t column) const
{
    return GetColumnInt(request.m_nAnimation, column);
}

CQorString CAnimationSystem::GetRowName(int32_t animation) const
{
    CQorString name;
    if (m_pTable != nullptr)
        m_pTable->GetCellString(animation, CAnimationContainer::kColName, name);
    return name;
}

void CAnimationSystem::StopQueued(CAnimChannels* pModel)
{
    if (pModel != nullptr)
        pModel->Play("", 1.0f, kAnimPlayDropQueued, 0.0f, -1.0f);
}

float CAnimationSystem::RepeatJitter()
{
    // Between 0.6 and just over 1.4 times the interval.
    return 1.0f + 0.4f * (float(crt::rand()) * 16385.0f / 268435456.0f - 1.0f);
}

// Matches by row name, because a channel knows the name it plays but not the request behind it.
// Queued channels are skipped since they haven't started. The result belongs to the creature's
// record and is valid only until a purge deletes it; Submit marks it for that reason.
CAnimRequest* CAnimationSystem::FindCurrentRequest(CCreature* pCreature)
{
    CAnimChannels* pBody = BodyOf(pCreature);
    if (pBody == nullptr)
        return nullptr;
    RequestList& list = RecordOf(pCreature->GetObjectId());
    for (int32_t channel = pBody->GetCount() - 1; channel >= 0; --channel)
    {
        const CAnimChannel* pChannel = pBody->Get(channel);
        if (pChannel == nullptr || pChannel->m_bQueued)
            continue;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
        {
            if (*it != nullptr && GetRowName((*it)->m_nAnimation) == pChannel->m_sName)
                return it->get();
        }
    }
    return nullptr;
}

// True when the current animation's group shares a bit with the request's sync mask: group 4
// against mask 6 gives 4, so the phase is carried over; group 1 against mask 6 gives 0.
bool CAnimationSystem::NeedsSync(const CAnimRequest& current, const CAnimRequest& request) const
{
    return (GetColumnInt(current, CAnimationContainer::kColGroup) &
            GetColumnInt(request, CAnimationContainer::kColSyncMask)) != 0;
}

// Looks first for a transition into the requested animation, then for one out of the current
// animation. A row of 0, which is also what a missing cell can yield, means there is none. That is
// why row 0 can't serve as a transition.
bool CAnimationSystem::FindTransition(const CAnimRequest& current, const CAnimRequest& request,
                                      CAnimRequest& out) const
{
    if ((GetColumnInt(current, CAnimationContainer::kColGroup) &
         GetColumnInt(request, CAnimationContainer::kColTransitionInMask)) != 0)
    {
        const int32_t row = GetColumnInt(request, CAnimationContainer::kColTransitionIn);
        if (row > 0)
        {
            out = CAnimRequest();
            out.m_nAnimation = row;
            out.m_nObjectId = request.m_nObjectId;
            out.m_nTableIndex = request.m_nTableIndex;
            ApplyMasks(out);
            return true;
        }
    }
    if ((GetColumnInt(request, CAnimationContainer::kColGroup) &
         GetColumnInt(current, CAnimationContainer::kColTransitionOutMask)) != 0)
    {
        const int32_t row = GetColumnInt(current, CAnimationContainer::kColTransitionOut);
        if (row > 0)
        {
            out = CAnimRequest();
            out.m_nAnimation = row;
            out.m_nObjectId = current.m_nObjectId;
            out.m_nTableIndex = current.m_nTableIndex;
            ApplyMasks(out);
            // The way out of the current animation is played as it stands: the nested Submit
            // doesn't look for a further transition before it. The transition into an animation,
            // above, carries no such flag.
            out.m_nRequestFlags |= ANIMREQ_NO_TRANSITION;
            return true;
        }
    }
    return false;
}

// Follows the chain of alternatives and keeps the last row whose condition bits are all in the
// mask. With mask 5, rows with bits 1, 2, 4 and 6 go like this: 1 fits, 2 doesn't, 4 fits and
// replaces 1, and 6 ends the walk because it exceeds 5. Ending there relies on the chain being
// sorted by rising bits. If nothing fits, the request is left unchanged and the result is 0.
int32_t CAnimationSystem::SelectAlternative(CAnimRequest& request, int32_t mask)
{
    int32_t chosen = -1;
    int32_t row = m_Animations.GetNextAlternative(request.m_nAnimation, nullptr);
    // A chain is at most as long as the table.
    for (int32_t steps = 0; row != -1 && m_Animations.IsValid(row) && steps < m_Animations.GetCount(); ++steps)
    {
        const int32_t bits = m_Animations.GetConditionBits(row, nullptr);
        if (bits > mask)
            break;
        if ((bits & ~mask) == 0)
            chosen = row;
        row = m_Animations.GetNextAlternative(row, nullptr);
    }
    if (chosen == -1)
        return 0;
    request.m_nAnimation = chosen;
    ApplyMasks(request);
    return 1;
}

// Draws a variant by weight from the groups that share a bit with the request's group and none
// with the exclusion. Two points are drawn inside one group, and of the two rows they fall on, the
// one with the lower recent-use counter plays, which makes quick repeats less likely.
int32_t CAnimationSystem::SelectRandomVariant(CAnimRequest& request, int32_t exclusion)
{
    const int32_t groupBits = GetColumnInt(request, CAnimationContainer::kColGroup);
    std::vector<const CAnimationGroup*> candidates;
    for (const CAnimationGroup& group : m_Animations.GetGroups())
    {
        if ((group.m_nGroupValue & groupBits) != 0 && (group.m_nGroupValue & exclusion) == 0)
            candidates.push_back(&group);
    }
    if (candidates.empty())
        return 0;
    float sum = 0.0f;
    for (const CAnimationGroup* pGroup : candidates)
        sum += pGroup->m_fTotalWeight;
    // The factor is about 1/32767, so the target lies between 0 and the sum. With group weights 2
    // and 3 and a target of 2.9, the first group reaches only 2, so the second is chosen with base
    // 2 and w 3.
    const float target = sum * float(crt::rand()) * 3.0518509e-5f;
    float base = 0.0f;
    float w = 0.0f;
    const CAnimationGroup* pChosen = nullptr;
    for (const CAnimationGroup* pGroup : candidates)
    {
        if (base + pGroup->m_fTotalWeight >= target)
        {
            pChosen = pGroup;
            w = pGroup->m_fTotalWeight;
            break;
        }
        base += pGroup->m_fTotalWeight;
    }
    if (pChosen == nullptr)
    {
        // Rounding can leave the target just above the running total. The last group is then
        // taken, and with w at 0 the second point falls on the total itself.
        pChosen = candidates.back();
        w = 0.0f;
    }
    const float second = base + w * float(crt::rand()) * 3.0518509e-5f;
    const float lo = std::min(target, second);
    const float hi = std::max(target, second);

    int32_t rowL = -1;
    int32_t rowM = -1;
    int32_t row = pChosen->m_nFirstWeighted;
    // Continues the example with row weights 1 and 2 and points 2.9 and 3.5: the first row raises
    // base to 3 and takes the lower point, the second raises it to 5 and takes the upper. The step
    // limit ends the walk even if the chain loops.
    for (int32_t steps = 0; row != -1 && m_Animations.IsValid(row) && steps < m_Animations.GetCount(); ++steps)
    {
        base += m_Animations.GetWeight(row, nullptr);
        if (rowL == -1 && lo <= base)
            rowL = row;
        if (hi <= base)
        {
            rowM = row;
            break;
        }
        row = m_Animations.GetNextWeighted(row, nullptr);
    }
    if (rowL == -1 || rowM == -1)
        return 0;
    const int32_t cL = m_Animations.GetRecentUse(rowL);
    const int32_t cM = m_Animations.GetRecentUse(rowM);
    int32_t newL = cL;
    int32_t newM = cM;
    // The row that plays gains 4 and the other loses 5, unless the other already stood exactly 4
    // higher. Counters 6 and 1 pick the second row and become 1 and 5; counters 5 and 1 pick the
    // second row and become 5 and 5. Values below 0 are stored as 0.
    if (cL > cM)
    {
        request.m_nAnimation = rowM;
        newM = cM + 4;
        if (cL != cM + 4)
            newL = cL - 5;
    }
    else
    {
        request.m_nAnimation = rowL;
        newL = cL + 4;
        if (cM != cL + 4)
            newM = cM - 5;
    }
    m_Animations.SetRecentUse(rowL, std::max(newL, 0));
    m_Animations.SetRecentUse(rowM, std::max(newM, 0));
    return 1;
}

// Stores a copy owned by the creature's record and returns a pointer that stays good when the list
// grows, since the list holds unique pointers. The purge runs before the copy is added, so it
// can't remove the new entry. Follow-ups skip the purge because they are submitted from within
// another Submit.
CAnimRequest* CAnimationSystem::RecordRequest(const CAnimRequest& request)
{
    RequestList& list = RecordOf(request.m_nObjectId);
    if (list.size() >= kPurgeThreshold && (request.m_nRequestFlags & ANIMREQ_FOLLOW_UP) == 0)
        PurgeFinished(CreatureOf(request.m_nObjectId), request.m_nObjectId);
    auto copy = std::make_unique<CAnimRequest>(request);
    // The copy isn't in the timed list yet. If it kept the flag from a timed original, Submit
    // would take it as listed already and its repeat would never run.
    copy->m_nRequestFlags &= ~ANIMREQ_TIMED;
    list.push_back(std::move(copy));
    return list.back().get();
}

void CAnimationSystem::RemoveTimed(CAnimRequest* pRequest)
{
    if (pRequest == nullptr || (pRequest->m_nRequestFlags & ANIMREQ_TIMED) == 0)
        return;
    pRequest->m_nRequestFlags &= ~ANIMREQ_TIMED;
    // While Update walks the list the slot is only emptied; the walk compacts it afterwards.
    for (CAnimRequest*& pSlot : m_aTimed)
    {
        if (pSlot == pRequest)
            pSlot = nullptr;
    }
    if (!m_bUpdating)
        std::erase(m_aTimed, nullptr);
}

// Deletes recorded requests that no channel plays or has queued. Unmarked requests are first set
// stale, then each channel clears the flag on the newest stale request of its name, and what
// remains stale is erased. Two channels with the same name thus keep two requests. Returns the
// number of requests left.
int32_t CAnimationSystem::PurgeFinished(CCreature* pCreature, uint32_t objectId)
{
    RequestList& list = RecordOf(objectId);
    // Update may be working on a request from this very list, so deletion waits until its walk is
    // done.
    if (m_bUpdating)
    {
        m_aPendingPurges.push_back(objectId);
        return int32_t(list.size());
    }
    CAnimChannels* pBody = BodyOf(pCreature);
    if (pBody == nullptr)
    {
        QOR_ASSERT("CAnimationSystem::PurgeFinished: creature without a body model");
        return int32_t(list.size());
    }
    const size_t before = list.size();
    std::erase(list, nullptr);
    if (list.size() != before)
        QOR_WARNING("Purging mystery NULL animation");
    for (auto& pRequest : list)
    {
        if ((pRequest->m_nRequestFlags & (ANIMREQ_CURRENT_MARK | ANIMREQ_COPY_MARK)) == 0)
            pRequest->m_nRequestFlags |= ANIMREQ_STALE;
    }
    for (int32_t channel = pBody->GetCount() - 1; channel >= 0; --channel)
    {
        const CAnimChannel* pChannel = pBody->Get(channel);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
        {
            if (((*it)->m_nRequestFlags & ANIMREQ_STALE) != 0 &&
                GetRowName((*it)->m_nAnimation) == pChannel->m_sName)
            {
                (*it)->m_nRequestFlags &= ~ANIMREQ_STALE;
                break;
            }
        }
    }
    // Walking from the back keeps the indices still to come valid after an erase. The timed list
    // gives up its pointer before the request is destroyed.
    for (size_t i = list.size(); i-- > 0;)
    {
        if ((list[i]->m_nRequestFlags & ANIMREQ_STALE) != 0)
        {
            RemoveTimed(list[i].get());
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
    }
    return int32_t(list.size());
}

int32_t CAnimationSystem::Submit(CAnimRequest& request)
{
    CCreature* pCreature = CreatureOf(request.m_nObjectId);
    CAnimChannels* pBody = BodyOf(pCreature);
    if (pBody == nullptr)
        return 0;
    CAnimChannels* pHead = HeadOf(pCreature);

    // Stands in when nothing recorded is playing. Its type mask of 0 blocks nothing, but its
    // animation id 0 still takes part in the transition and sync tests below.
    CAnimRequest fallback;
    fallback.m_nTableIndex = 0;
    CAnimRequest* pCurrent = FindCurrentRequest(pCreature);
    bool markedCurrent = false;
    if (pCurrent == nullptr)
        pCurrent = &fallback;
    else if ((pCurrent->m_nRequestFlags & ANIMREQ_CURRENT_MARK) == 0)
    {
        // The mark is cleared only by the call that set it. A nested Submit that finds the same
        // request already marked leaves the mark to the outer call, which still uses the pointer.
        pCurrent->m_nRequestFlags |= ANIMREQ_CURRENT_MARK;
        markedCurrent = true;
    }
    // A purge never deletes a marked request, so the pointers stay valid until the marks are cleared.
    CAnimRequest* pCopy = nullptr;
    bool markedCopy = false;
    const auto finish = [&](int32_t result) {
        if (markedCurrent)
            pCurrent->m_nRequestFlags &= ~ANIMREQ_CURRENT_MARK;
        if (markedCopy && pCopy != nullptr)
            pCopy->m_nRequestFlags &= ~ANIMREQ_COPY_MARK;
        return result;
    };

    // Example: a current type mask of 4 and a blocked-by mask of 6 share bit 4, so the request is
    // refused with 2; a blocked-by mask of 3 would pass. Queued requests skip the test because
    // they don't interrupt what is playing.
    if ((request.m_nRequestFlags & ANIMREQ_FORCE) == 0 && (request.m_nPlayFlags & kAnimPlayQueued) == 0 &&
        (request.m_nBlockedByMask & pCurrent->m_nTypeMask) != 0)
        return finish(2);

    if ((request.m_nRequestFlags & ANIMREQ_NO_ALTERNATIVE) == 0)
    {
        const int32_t mask = pCreature->GetAnimationModFlags();
        if (mask != 0)
            SelectAlternative(request, mask);
    }

    if ((request.m_nRequestFlags & ANIMREQ_RANDOM_VARIANT) != 0 && request.m_nAnimation == pCurrent->m_nAnimation)
    {
        int32_t exclusion = pCreature->GetBlockedAnimationGroups();
        const IApplication* pApp = GameObjectServices::GetApplication();
        // Clearing the bit from the exclusion lets the boredom group into the draw; it doesn't
        // force a variant from it.
        if (pCreature->IsPlayer() && pApp != nullptr && pApp->GetSecondsSinceInput() > kBoredomSeconds)
            exclusion &= ~kBoredomGroupBit;
        if (SelectRandomVariant(request, exclusion) == 0)
            return finish(0);
        request.m_nPlayFlags |= kAnimPlayOnce;
    }

    const CQorString name = GetRowName(request.m_nAnimation);
    if (name.CStr()[0] == '\0' || name.CStr()[0] == '*')
        return finish(0);

    if ((request.m_nRequestFlags & ANIMREQ_NOT_RECORDED) == 0)
    {
        if (request.m_nAnimation >= kMaxRecordedAnimation)
            QOR_ASSERT("CAnimationSystem::Submit: animation id of a recorded request too large");
        // The copy is taken after the alternative or variant is settled, so it carries the id that
        // will play, but before the queueing, blend and phase changes below, which apply to this
        // playback alone.
        pCopy = RecordRequest(request);
        if (pCopy != nullptr && (pCopy->m_nRequestFlags & ANIMREQ_COPY_MARK) == 0)
        {
            pCopy->m_nRequestFlags |= ANIMREQ_COPY_MARK;
            markedCopy = true;
        }
    }

    if ((request.m_nRequestFlags & ANIMREQ_NO_TRANSITION) == 0 && (request.m_nPlayFlags & ANIMREQ_NO_TRANSITION) == 0)
    {
        CAnimRequest transition;
        if (FindTransition(*pCurrent, request, transition))
        {
            if (transition.m_nAnimation == request.m_nAnimation)
                QOR_WARNING("Animation Data Error!: Transition from anim to itself.");
            transition.m_nPlayFlags |= kAnimPlayOnce;
            // Passing on the measure and don't-play flags lets MeasureDuration add the
            // transition's length without playing it. No return is wanted after the transition,
            // because the request itself comes next.
            transition.m_nRequestFlags |= (request.m_nRequestFlags & (ANIMREQ_NOT_RECORDED | ANIMREQ_MEASURE |
                                                                      ANIMREQ_DONT_PLAY)) |
                                          ANIMREQ_NO_RETURN | ANIMREQ_FOLLOW_UP;
            // A transition out of the fallback would carry the default object id 0xFFFFFFFF, for
            // which no body would be found.
            transition.m_nObjectId = request.m_nObjectId;
            if (Submit(transition) == 1)
            {
                request.m_nPlayFlags |= kAnimPlayQueued;
                if ((transition.m_nPlayFlags & kAnimPlayQueued) == 0)
                {
                    StopQueued(pBody);
                    StopQueued(pHead);
                }
            }
        }
    }

    if (request.m_fBlendTime < 0.0f)
        request.m_fBlendTime = m_Animations.GetBlendTime(request.m_nAnimation, nullptr);

    bool returnDue = false;
    if (!m_Animations.IsLooping(request.m_nAnimation, nullptr))
    {
        request.m_nPlayFlags |= kAnimPlayOnce;
        if ((request.m_nRequestFlags & ANIMREQ_NO_RETURN) == 0)
            returnDue = pCreature->m_bInCombat == 0;
    }

    if ((request.m_nRequestFlags & ANIMREQ_ALWAYS_SYNC) != 0 ||
        ((request.m_nRequestFlags & ANIMREQ_NO_SYNC) == 0 && NeedsSync(*pCurrent, request)))
    {
        float time = 0.0f;
        float length = -1.0f;
        pBody->Find(GetRowName(pCurrent->m_nAnimation).CStr(), time, length);
        // A current animation of no length has no phase to carry over: the new one starts at its beginning.
        float phase = length != 0.0f ? time / length : 0.0f;
        // Catches a quotient that isn't a number or is infinite, which would otherwise reach Play
        // as the start time.
        if (!std::isfinite(phase))
            phase = 0.0f;
        if ((request.m_nPlayFlags & kAnimPlayOnce) != 0 && phase >= 1.0f)
            return finish(2);
        // The same fraction of the new length: a current animation at 0.3 of 1.2 seconds has phase
        // 0.25, so a new one of 0.8 seconds starts at 0.2.
        request.m_fStart = phase * ChannelLength(pBody, name);
    }

    request.m_nPlayFlags |= uint32_t(GetColumnInt(request, CAnimationContainer::kColPlayFlags));

    if ((request.m_nRequestFlags & ANIMREQ_MEASURE) != 0 && request.m_fSpeed != 0.0f)
        m_fDuration += ChannelLength(pBody, name) / request.m_fSpeed;

    int32_t result = 0;
    if ((request.m_nRequestFlags & ANIMREQ_DONT_PLAY) == 0)
    {
        if (pBody->Play(name.CStr(), request.m_fSpeed, request.m_nPlayFlags, request.m_fStart,
                        request.m_fBlendTime) != 0)
        {
            result = 1;
            if (pHead != nullptr && pHead != pBody)
                pHead->Play(name.CStr(), request.m_fSpeed, request.m_nPlayFlags, request.m_fStart,
                            request.m_fBlendTime);
        }
        // The comparison keeps an animation that is its own return animation from queuing itself
        // over and over. The follow-up is submitted as queued, so the blocking test doesn't refuse
        // it.
        if (returnDue && request.m_nAnimation != request.m_nReturnAnimation)
        {
            CAnimRequest follow(request.m_nReturnAnimation, request.m_nObjectId, request.m_nTableIndex);
            follow.m_nPlayFlags |= kAnimPlayQueued;
            follow.m_nRequestFlags |= ANIMREQ_FOLLOW_UP;
            pBody->Play(GetRowName(follow.m_nAnimation).CStr(), 1.0f, kAnimPlayDropQueued, 0.0f, -1.0f);
            if ((request.m_nPlayFlags & kAnimPlayQueued) == 0)
            {
                StopQueued(pBody);
                StopQueued(pHead);
            }
            Submit(follow);
        }
        const int32_t interval = GetColumnInt(request, CAnimationContainer::kColRepeatInterval);
        if (pCopy != nullptr && interval > 0)
        {
            // A timer already running is kept. This is how the copy made by a timed resubmission
            // holds on to the interval worked out in UpdateTimedRequest.
            if (pCopy->m_fRepeatTimer <= 0.0f)
                pCopy->m_fRepeatTimer = float(interval) * RepeatJitter();
            if ((pCopy->m_nRequestFlags & ANIMREQ_TIMED) == 0)
            {
                if (pCopy->m_nAnimation >= kMaxRecordedAnimation)
                    QOR_ASSERT("CAnimationSystem::Submit: animation id of a timed request too large");
                pCopy->m_nRequestFlags |= ANIMREQ_TIMED;
                m_aTimed.push_back(pCopy);
            }
        }
    }
    return finish(result);
}

// Submit adds to m_fDuration for the request and, through the nested call, for its transition: a
// transition of 0.5 seconds and an animation of 1.5 seconds at speed 2 give 0.5 + 0.75 = 1.25. The
// flags stay set on the caller's request, and Submit may change its animation id, so a request
// meant to play needs a separate object.
float CAnimationSystem::MeasureDuration(CAnimRequest& request)
{
    m_fDuration = 0.0f;
    request.m_nRequestFlags |= ANIMREQ_NOT_RECORDED | ANIMREQ_MEASURE | ANIMREQ_DONT_PLAY;
    Submit(request);
    return m_fDuration;
}

int32_t CAnimationSystem::UpdateTimedRequest(CAnimRequest* pRequest, float dt)
{
    if (pRequest->m_fRepeatTimer < 0.0f)
        return 1;
    pRequest->m_fRepeatTimer -= dt;
    if (pRequest->m_fRepeatTimer >= 0.0f)
        return 0;
    CCreature* pCreature = CreatureOf(pRequest->m_nObjectId);
    // A request that is no longer the one playing has nothing to repeat, so it leaves the timed
    // list.
    if (pCreature == nullptr || FindCurrentRequest(pCreature) != pRequest)
        return 1;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if ((pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0) || pCreature->m_bInCombat != 0)
    {
        pRequest->m_fRepeatTimer += kBusyPostpone;
        return 0;
    }
    pRequest->m_nPlayFlags &= ~ANIMREQ_NO_TRANSITION;
    // The variant starts from the current request's own id, which is what Submit requires before
    // it draws one. Alternatives are switched off because they could change the id before that
    // comparison.
    CAnimRequest variant = *pRequest;
    variant.m_nPlayFlags = 0;
    variant.m_fStart = 0.0f;
    variant.m_fBlendTime = -1.0f;
    variant.m_fRepeatTimer = -1.0f;
    variant.m_nRequestFlags = (pRequest->m_nRequestFlags & (ANIMREQ_NOT_RECORDED | ANIMREQ_MEASURE | ANIMREQ_DONT_PLAY)) |
                              ANIMREQ_NO_TRANSITION | ANIMREQ_NO_ALTERNATIVE | ANIMREQ_RANDOM_VARIANT |
                              ANIMREQ_NO_RETURN;
    if (Submit(variant) == 0)
    {
        pRequest->m_fRepeatTimer = kRefusedRetry;
        return 0;
    }
    CAnimChannels* pBody = BodyOf(pCreature);
    pRequest->m_nPlayFlags |= kAnimPlayQueued;
    if (pBody != nullptr)
        pBody->Play(GetRowName(pRequest->m_nAnimation).CStr(), 1.0f, kAnimPlayDropQueued, 0.0f, -1.0f);
    pRequest->m_nPlayFlags |= 0x40;
    // The variant plays first, so its length is added to the interval: 20 seconds with a jitter of
    // 1.0 and a variant of 3.5 seconds give 23.5. Submit has already put the drawn id into the
    // variant.
    pRequest->m_fRepeatTimer =
        float(GetColumnInt(*pRequest, CAnimationContainer::kColRepeatInterval)) * RepeatJitter() +
        ChannelLength(pBody, GetRowName(variant.m_nAnimation));
    // The resubmission is recorded as a new copy that carries this timer.
    CAnimRequest again = *pRequest;
    if (Submit(again) != 0)
        return 1;
    pRequest->m_fRepeatTimer = kRefusedRetry;
    return 0;
}

// Walks by index because a resubmission can append to the list and move its storage. Slots are
// emptied rather than erased until the walk ends, so the indices keep their meaning.
void CAnimationSystem::Update(float frameTime)
{
    m_fTime += frameTime;
    // Only the requests that were timed when the frame began count it down: a replay's new copy, appended
    // meanwhile, starts counting next frame instead of losing this frame's time at once.
    const size_t timedAtStart = m_aTimed.size();
    for (size_t i = 0; i < timedAtStart; ++i)
    {
        CAnimRequest* pRequest = m_aTimed[i];
        if (pRequest == nullptr)
            continue;
        if (pRequest->m_nAnimation >= kMaxRecordedAnimation)
            QOR_WARNING("CAnimationSystem::Update: animation id of a timed request too large");
        m_bUpdating = true;
        const int32_t drop = UpdateTimedRequest(pRequest, frameTime);
        m_bUpdating = false;
        // The slot may have been emptied during the call, so it is compared again before it is
        // cleared.
        if (drop != 0 && m_aTimed[i] == pRequest)
        {
            pRequest->m_nRequestFlags &= ~ANIMREQ_TIMED;
            m_aTimed[i] = nullptr;
        }
    }
    std::erase(m_aTimed, nullptr);
    // The updating flag is off by now. With it on, PurgeFinished would put the id straight back
    // and this loop wouldn't end.
    while (!m_aPendingPurges.empty())
    {
        const uint32_t objectId = m_aPendingPurges.back();
        m_aPendingPurges.pop_back();
        PurgeFinished(CreatureOf(objectId), objectId);
    }
}

// The body's own length, given in milliseconds, comes first: 1500 becomes 1.5. A length of 0 or
// less counts as unknown and falls back to the fixed lengths, then to -1.
float CAnimationSystem::GetAnimationLength(CGameObject* pObject, int32_t animation) const
{
    CAnimBase* pBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    if (pBase != nullptr && pBase->HasBody())
    {
        const int32_t ms = pBase->GetAnimationLength(animation);
        if (ms > 0)
            return float(ms) / 1000.0f;
    }
    const auto found = m_Lengths.find(animation);
    return found != m_Lengths.end() ? found->second : -1.0f;
}

// Uses find so that asking about a creature without a record doesn't create an empty one, as
// RecordOf would.
const std::vector<std::unique_ptr<CAnimRequest>>* CAnimationSystem::GetRecord(uint32_t objectId) const
{
    const auto found = m_Records.find(objectId);
    return found != m_Records.end() ? &found->second : nullptr;
}

// Emptied slots can still be in the list while Update walks it, so they are left out of the count.
size_t CAnimationSystem::GetTimedCount() const
{
    return size_t(std::count_if(m_aTimed.begin(), m_aTimed.end(), [](const CAnimRequest* p) { return p != nullptr; }));
}
