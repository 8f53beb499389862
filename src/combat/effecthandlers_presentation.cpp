// Presentation effects: floating texts, crusts, shrinking, markers and debug pulses. They only show
// things; none changes what a creature can do.
#include "combat/effectlisthandler.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "render/screentext.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The floaty table and the columns it is read by position.
constexpr int32_t kFloatyTable = 59;
constexpr int32_t kFloatyStartHeightColumn = 4;
constexpr int32_t kFloatyEndHeightColumn = 5;
constexpr int32_t kFloatyRandomizeColumn = 14;

// Shrinking: ten seconds of pulses every 33 ms, each 0.025 smaller.
constexpr float kShrinkDuration = 10.0f;
constexpr float kShrinkPeriod = 0.033f;
// At this step the scale goes from 1.0 to nothing in 40 pulses, about 1.32 of the ten seconds; the
// pulses after that hold it at 0.
constexpr float kShrinkStep = 0.025f;

// The proximity marker: within sqrt(31.4721) units of the player, a 5-second timed status and crust 241.
constexpr float kMarkerReachSquared = 31.4721f;
constexpr float kMarkerSeconds = 5.0f;
constexpr int32_t kMarkerCrustRow = 241;
// The same five seconds as kMarkerSeconds in the crust's unit; change both together, or the crust
// and the status stop ending at the same time.
constexpr int32_t kMarkerCrustMs = 5000;

float FloatCellOrZero(const C2DA* pTable, int32_t row, int32_t column)
{
    float value = 0.0f;
    return pTable->GetFloatByIndex(row, column, value) ? value : 0.0f;
}

float FloatCellOrZero(const C2DA* pTable, int32_t row, const char* column)
{
    float value = 0.0f;
    return pTable->GetFloat(row, column, value) ? value : 0.0f;
}

int32_t IntCellOrZero(const C2DA* pTable, int32_t row, const char* column)
{
    int32_t value = 0;
    return pTable->GetInt(row, column, value) ? value : 0;
}
} // namespace

// Turns a table row into a floating text, but only for a creature out of the combat area and while
// no cutscene runs. Every path returns 1, so the effect is not kept and the text lives on without
// it.
int32_t CEffectListHandler::OnApplyEffectFloaty(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect, int32_t /*restoring*/)
{
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || !pCreature->IsOutOfCombatArea())
        return 1;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign != nullptr && pCampaign->GetCutsceneDepth() != 0)
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    const C2DA* pTable = GetTableRow(kFloatyTable, row);
    if (pTable == nullptr)
        return 1;

    CFloatyTextParams params;
    params.m_pOwner = pCreature;
    params.m_fStartHeight = FloatCellOrZero(pTable, row, kFloatyStartHeightColumn);
    params.m_fEndHeight = FloatCellOrZero(pTable, row, kFloatyEndHeightColumn);
    // A draw of 37 adds 0.37; the addition lies between 0.00 and 0.99, so texts of one row do not
    // all stop at the same height.
    if (pTable->GetIntOrZero(row, kFloatyRandomizeColumn) != 0)
        params.m_fEndHeight += float(crt::rand() % 100) * 0.01f;
    if (IntCellOrZero(pTable, row, "FloatyType") == 1)
        params.m_sText = pEffect->GetString(0);
    const int32_t uniqueId = IntCellOrZero(pTable, row, "UniqueID");
    if (uniqueId != 0)
        params.m_nId = uint32_t(uniqueId);
    params.m_fColour[0] = FloatCellOrZero(pTable, row, "ColorR");
    params.m_fColour[1] = FloatCellOrZero(pTable, row, "ColorG");
    params.m_fColour[2] = FloatCellOrZero(pTable, row, "ColorB");
    if (IntCellOrZero(pTable, row, "Fan") != 0)
        params.ApplyStagger(1);
    CQorString image;
    if (pTable->GetString(row, "Image", image))
        params.m_sIcon = image;

    // Managed texts leave before a duration is chosen, so neither the row's duration cells nor the
    // effect's override reaches them.
    if (IntCellOrZero(pTable, row, "Managed") != 0)
    {
        AddManagedFloaty(params);
        return 1;
    }
    // The effect's own duration wins when it is above 0: with an override of 2.5 the row's cells
    // are not read. Without a campaign the plain Duration column is used.
    if (pEffect->m_fOverrideDuration > 0.0f)
        params.m_fDuration = pEffect->m_fOverrideDuration;
    else if (pCampaign != nullptr && pCampaign->IsWidescreen() != 0)
        params.m_fDuration = FloatCellOrZero(pTable, row, "DurationWidescreen");
    else
        params.m_fDuration = FloatCellOrZero(pTable, row, "Duration");
    AddFloaty(params);
    return 1;
}

// The crust is not tied to this effect: the handler returns 1 and its remove handler has nothing
// to take down, so the arguments given here settle how the crust ends.
int32_t CEffectListHandler::OnApplyEffectCrust(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect, int32_t /*restoring*/)
{
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr)
        return 1;
    // The crust rejects rows outside its table.
    CCrustEffect::Create(pEffect->m_nRowIndex, pCreature->GetObjectId(), 3, -1, 1, 0, 1);
    return 1;
}

// Sets the timing of the pulses itself, over whatever the effect came with. Float slot 0 holds the
// current scale and starts at full size; returning 0 keeps the effect listed so that the pulses
// run.
int32_t CEffectListHandler::OnApplyEffectShrink(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect, int32_t /*restoring*/)
{
    if (HandlerCreature(pObject, pEffect) == nullptr)
        return 1;
    pEffect->m_fDuration = kShrinkDuration;
    pEffect->m_fPulsePeriod = kShrinkPeriod;
    pEffect->SetFloat(0, 1.0f);
    return 0;
}

// Takes the last scale from the effect, not from the model: 1.0 becomes 0.975, then 0.95. While
// the creature has no body model the stored scale stands still, and shrinking goes on from there
// once a model is back.
int32_t CEffectListHandler::OnPulseEffectShrink(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect)
{
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr)
        return 1;
    CAnimBase* pBase = pCreature->GetAnimBase();
    Gob* pBody = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody != nullptr)
    {
        // Stops at nothing: below 0 the model would turn inside out for the rest of the ten seconds.
        const float scale = std::max(0.0f, pEffect->GetFloat(0) - kShrinkStep);
        pBody->SetScale(scale, false);
        pEffect->SetFloat(0, scale);
    }
    return 0;
}

// Goes through its refusals first and changes the creature only after the last of them, so a
// marker that is turned down leaves an earlier one running.
int32_t CEffectListHandler::OnApplyEffectProximityMarker(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                         CGameEffect* pEffect, int32_t /*restoring*/)
{
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr)
        return 1;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr || pPlayer->GetPositional() == nullptr || pCreature->GetPositional() == nullptr)
        return 1;
    // Squares are compared, which saves the root: an offset of (3, 4, 0) gives 25 and is near
    // enough, (4, 4, 0) gives 32 and is not.
    const Vector offset = pPlayer->GetPosition() - pCreature->GetPosition();
    if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > kMarkerReachSquared)
        return 1;
    // The status id is a 16-bit number from data.
    const int32_t statusId = pEffect->m_nRowIndex;
    // The cast below would wrap a number out of range into another status: 40000 would become
    // -25536.
    if (statusId < INT16_MIN || statusId > INT16_MAX)
    {
        QOR_WARNING_F("Proximity marker status %d is no status id", statusId);
        return 1;
    }
    CStatusList& timed = pCreature->GetTimedStatusList();
    // Emptied before the new status is added; the other way round the new one would be cleared
    // with the rest.
    timed.RemoveAll(0);
    timed.AddTimed(int16_t(statusId), kMarkerSeconds, -1, -1, 0);
    const uint32_t creatureId = pCreature->GetObjectId();
    // The old crust goes first, so a repeated marker starts its five seconds anew; removing after
    // creating would take the new crust away.
    CCrustEffect::Remove(creatureId, kMarkerCrustRow, 0);
    CCrustEffect::Create(kMarkerCrustRow, creatureId, 3, kMarkerCrustMs, 1, 0, 1);
    return 1;
}

int32_t CEffectListHandler::OnApplyEffectDebugPulse(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    return HandlerCreature(pObject, pEffect) != nullptr ? 0 : 1;
}

// Shows the first listed effect that has the wanted type or a duration type of 1 or 5. List order
// decides: with type 12 wanted, a duration type 1 effect at index 0 is shown before a type 12
// effect at index 2. A wanted type below 1 switches the type test off.
int32_t CEffectListHandler::OnPulseEffectDebugPulse(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect)
{
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr)
        return 1;
    CGameObject_Effects* pEffects = pCreature->GetEffects();
    const int32_t wantedType = pEffect->GetInteger(0);
    const CGameEffect* pFound = nullptr;
    for (int32_t i = 0; i < pEffects->GetEffectCount() && pFound == nullptr; ++i)
    {
        const CGameEffect* pListed = pEffects->GetEffectAt(i);
        const uint16_t durationType = pListed->GetDurationType();
        if ((wantedType >= 1 && pListed->m_nType == wantedType) || durationType == 1 || durationType == 5)
            pFound = pListed;
    }
    if (pFound == nullptr)
        return 0;
    // Without a timer both stay 0 and the line shows the expiry time itself. With one, an expiry
    // at 90000 and a clock of 75000 give 15.0 seconds.
    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    if (CWorldTimer* pTimer = GameObjectServices::GetGameTimer())
        pTimer->GetWorldTime(nowDay, nowMs);
    // Kept as the line has always read: milliseconds of the day only, taken as unsigned.
    const float remaining = float(uint32_t(pFound->m_nExpireTime - nowMs)) / 1000.0f;
    char line[128];
    std::snprintf(line, sizeof(line), "Effect %d Row %d Time %f", int(pFound->m_nType), int(pFound->m_nRowIndex),
                  double(remaining));
    AddScreenText(line, 5, 5, 0.5f);
    return 0;
}

// The number is the effect type the handlers answer to; a type that does nothing between apply and
// remove passes null for its pulse.
void CEffectListHandler::RegisterPresentationHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(18, &CEffectListHandler::OnApplyEffectFloaty, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(38, &CEffectListHandler::OnApplyEffectCrust, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(46, &CEffectListHandler::OnApplyEffectShrink, &CEffectListHandler::OnRemoveEffectNone,
                          &CEffectListHandler::OnPulseEffectShrink);
    pHandler->SetHandlers(52, &CEffectListHandler::OnApplyEffectProximityMarker, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(54, &CEffectListHandler::OnApplyEffectDebugPulse, &CEffectListHandler::OnRemoveEffectNone,
                          &CEffectListHandler::OnPulseEffectDebugPulse);
}
