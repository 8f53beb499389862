// Meter, stat and style effects: health, chi and focus changes, stats and style modifiers.
#include "combat/effectlisthandler.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/effecthandlers_spawn.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/cutscenemovequeue.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobject.h"
#include "objects/groundpile.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace meterhandlers
{
// A float parameter as a whole count, cut toward 0 and held within the int range (NaN counts as 0).
int64_t FocusPacketWholeCount(float value)
{
    // NaN and the infinities have to leave here. std::clamp compares with <, so NaN would pass
    // through it unchanged, and casting NaN to an integer is undefined. An infinite value becomes
    // the int limit on its own side.
    if (!std::isfinite(value))
        return std::isnan(value) ? 0
                                 : (value > 0.0f ? std::numeric_limits<int32_t>::max()
                                                 : std::numeric_limits<int32_t>::min());
    // Truncation drops the fraction on both sides of 0: 2.9 becomes 2 and -2.9 becomes -2.
    const double cut = std::trunc(double(value));
    // The clamp comes before the cast because a double outside the integer's range has no defined
    // conversion. A double holds both int limits exactly, so 1e12 ends as 2147483647.
    return int64_t(std::clamp(cut, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}
} // namespace meterhandlers

// The creature's focus meter drains in as many more portions as float 0 says (whole numbers; the count never
// drops below 0). The change is permanent: the effect is not kept.
int32_t CEffectListHandler::OnApplyEffectFocusPackets(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect, int32_t /*restoring*/)
{
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // The sum is taken in 64 bits, since a count near the int limit plus a large change would
    // overflow 32. With 3 packets and a float of -5.7 the change is -5 and the sum -2, which the
    // clamp below turns into 0.
    const int64_t count =
        int64_t(pCreature->GetFocusPackets()) + meterhandlers::FocusPacketWholeCount(pEffect->GetFloat(0));
    pCreature->SetFocusPackets(int32_t(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max())));
    return 1;
}

// ---- Shared steps ---------------------------------------------------------------------------------------

namespace meterhandlers
{
using namespace effecthandlers;

// Ids handed to Table(). Stat change and percent restore both read table 58, so a change to its
// rows reaches effect types 13 and 47 alike.
constexpr int32_t kTableDamageOverTime = 14;
constexpr int32_t kTablePeriodic = 44;
constexpr int32_t kTableStatChange = 58;
constexpr int32_t kTableStatModifyBase = 72;
constexpr int32_t kTableHenchmanBoost = 86;
constexpr int32_t kTableHenchmanAssist = 89;
constexpr int32_t kTableHenchmanGift = 90;

// Statuses the handlers switch.
constexpr int32_t kStatusHitReaction = 6;
// The meter index 0 to 3 is added to this base, so the drain of meter 2 switches status 13.
constexpr int32_t kStatusMeterDrainBase = 11; // 11 to 14, one per meter
// Set with the effect's row as its parameter. Apply looks for that pair to refuse a second drain
// of the same row, while drains of different rows may run side by side.
constexpr int32_t kStatusDamageOverTime = 25;
constexpr int32_t kStatusPeriodic = 26;
constexpr int32_t kStatusNoHitReaction = 59;
// Also carries the row, so that the end of one drain does not lift the hold that a drain of
// another row placed.
constexpr int32_t kStatusHeldByDrain = 58;
constexpr int32_t kStatusChiPowerUp = 23;
// The block crust (normal, large creature) that a drain takes down.
constexpr int32_t kBlockCrustRow = 182;
constexpr int32_t kBlockCrustRowLarge = 191;
// The crust of the henchman who helps the player.
constexpr int32_t kHenchmanHelpCrust = 10;
// Passed to StartTimedCrust by the henchman boost's pulse, for the receiver's crust and the
// giver's alike.
constexpr int32_t kPresentationCrustMs = 1000;
constexpr int32_t kStatChangeScriptEvent = 4;
// The texts the stat-base change shows with its floaty row.
constexpr int32_t kProtectedStrRef = 60210;
constexpr int32_t kSecondStrRef = 60211;
// Multiplied with the giver's facing to place the pile ahead of the giver and not on its own
// position.
constexpr float kGiftDistance = 1.5f;

// Shared by the handlers that write fields found only on the player creature: the three bonuses
// and the henchman assist.
constexpr const char* kPlayerOnlyWarning = "pObject MUST be the player creature!\n";

// Lets a handler test one pointer: a null object and an object that is no creature both come out
// as null.
CCreature* CreatureOfObject(CGameObject* pObject)
{
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// The crust column of a row: the second one for a large creature.
int32_t CrustFor(const CCreature* pCreature, const C2DA* pTable, int32_t row, int32_t column,
                 int32_t largeColumn)
{
    // Damage over time and the henchman boost, for example, pass columns 7 and 8: a normal
    // creature reads 7, a large one 8.
    return IntAt(pTable, row, pCreature->IsLargeCreature() ? largeColumn : column);
}

// With no henchman active the id is OBJECT_INVALID. That case is excluded first, because an effect
// without a valid creator would otherwise match it and pass as the henchman's.
bool IsFromActiveHenchman(const CGameEffect* pEffect)
{
    const uint32_t henchman = ActiveHenchmanId();
    return henchman != OBJECT_INVALID && pEffect->m_nCreator == henchman;
}

// A whole number parameter from text ("12"); 0 when it is none, held within the int range.
int32_t ParseDecimal(const CQorString& text)
{
    // The text pointer may be null, which strtoll does not accept.
    const char* pText = text.CStr();
    if (pText == nullptr)
        return 0;
    char* pEnd = nullptr;
    // strtoll reads the leading number and stops at the first other character: "12 x" gives 12,
    // and "x" gives 0. Beyond the 64-bit range it returns the nearest limit, which the clamp then
    // brings down to int.
    const long long value = std::strtoll(pText, &pEnd, 10);
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

// Adds in 64 bits and holds the result in the int range, so 2147483647 plus 5 stays 2147483647 and
// does not wrap to a negative value. The callers pass 32-bit values, for which the 64-bit sum
// itself cannot overflow.
int32_t ClampedSum(int64_t a, int64_t b)
{
    return int32_t(
        std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Takes bits 3 and 4 of the subtype as a number from 0 to 3: 0x08 gives 1, 0x10 gives 2 and 0x18
// gives 3. The other subtype bits, such as the hostile bit tested apart, are masked off.
uint16_t OriginCode(const CGameEffect* pEffect)
{
    return uint16_t((pEffect->m_nSubtype >> 3) & 0x3);
}

// The effective change of a meter amount that the creature takes: less its style's resistance, nothing
// when it blocks (absorbed is set then), limited by what chi and drunkenness hold.
float ComputeMeterChange(CCreature* pCreature, int32_t meter, float amount, const CGameEffect* pEffect,
                         int32_t& absorbed)
{
    // Cleared first so that the caller's variable has a defined value whatever ComputeStatDamage
    // does with it.
    absorbed = 0;
    const int32_t hostile = (pEffect->m_nSubtype & CGameEffect::kHostileBit) != 0 ? 1 : 0;
    // The effect's spell id and creator go along so that the creature can weigh who struck and
    // with what. Origin code 2 is passed as a flag of its own, and the codes 0, 1 and 3 count the
    // same here.
    return pCreature->ComputeStatDamage(meter, amount, pEffect->m_nSpellId, pEffect->m_nCreator,
                                        OriginCode(pEffect) == 2 ? 1 : 0, hostile, absorbed);
}

// A creature's values that the player-only bonuses change.
int32_t* PlayerValue(CPlayerCreature* pPlayer, uint16_t type)
{
    // The cases are the type numbers given in RegisterMeterHandlers. Type 27 lands in the default
    // branch, and so would another type routed here, so a new bonus needs its own case.
    switch (type)
    {
    case 25:
        return &pPlayer->m_nIntimidate;
    case 26:
        return &pPlayer->m_nIntuition;
    default:
        return &pPlayer->m_nCharm;
    }
}

// Adds the effect's row index to the value that its type selects. The index is the amount itself
// here, not a row of a table: a bonus of 3 on a charm of 10 gives 13. RemovePlayerBonus subtracts
// the same number.
int32_t ApplyPlayerBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    CPlayerCreature* pPlayer = pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
    if (pPlayer == nullptr || pEffect == nullptr)
    {
        QOR_WARNING(kPlayerOnlyWarning);
        return 1;
    }
    int32_t* pValue = PlayerValue(pPlayer, pEffect->m_nType);
    *pValue = ClampedSum(*pValue, pEffect->m_nRowIndex);
    // 1 means the effect is done and not kept, 0 that it stays listed. A bonus of duration type 0
    // therefore stands for good, while the other kinds stay and can be taken back on removal.
    return pEffect->GetDurationType() == 0 ? 1 : 0;
}

// Mirror of ApplyPlayerBonus. It depends on the type and row index being the same as at apply
// time, since nothing else records what was added.
int32_t RemovePlayerBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    CPlayerCreature* pPlayer = pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
    if (pPlayer == nullptr || pEffect == nullptr)
    {
        QOR_WARNING(kPlayerOnlyWarning);
        return 1;
    }
    // The row index is widened before its sign is turned, because the lowest 32-bit value has no
    // positive counterpart in 32 bits.
    int32_t* pValue = PlayerValue(pPlayer, pEffect->m_nType);
    *pValue = ClampedSum(*pValue, -int64_t(pEffect->m_nRowIndex));
    return 1;
}

// Hands the value to the styles whose id matches integer 0, with the row index choosing what is
// modified. Apply passes the value and remove its negative, so both must go through here with the
// same integer 0 and row index.
void ModifyDescriptors(CCreature* pCreature, const CGameEffect* pEffect, float value)
{
    const int32_t styleId = pEffect->GetInteger(0);
    // The search goes on after a match, so each entry with this id is changed. Entries in the list
    // may be null.
    for (const auto& pStyle : pCreature->m_lstStyles)
    {
        if (pStyle != nullptr && pStyle->m_nStyleId == styleId)
            pStyle->ApplyModifier(pEffect->m_nRowIndex, value, 0);
    }
}

// Duration types 2 and 4 count as permanent. Apply does not keep such an effect and remove leaves
// its change alone; both ask here, so that they cannot disagree on which changes are taken back.
bool IsPermanentDescriptorChange(const CGameEffect* pEffect)
{
    const uint16_t durationType = pEffect->GetDurationType();
    return durationType == 2 || durationType == 4;
}

// ---- Type 13, stat change -------------------------------------------------------------------------------

int32_t OnApplyEffectStatChange(CGameObject* pObject, CGameEffect* pEffect)
{
    // Walks the four meters of a table row, works out each change, writes it and then shows it.
    // The effect is finished within this call and each path returns 1, which is why the type is
    // registered with an empty remove handler.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableStatChange);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectStatChange"))
        return 1;
    // Column 1 scales the amounts by the effect's own numbers. Column 2 tells a loss that goes
    // through the creature's defences from a plain change. Column 8 asks for a hit reaction and
    // column 9 for a script event.
    const bool scaled = IntAt(pTable, row, 1) >= 1;
    const bool applied = IntAt(pTable, row, 2) != 0;
    const bool react = IntAt(pTable, row, 8) >= 1;
    const bool scriptEvent = IntAt(pTable, row, 9) >= 1;
    // Both flags live outside the loop: a row that touches several meters posts one event and
    // plays one reaction, not one for each meter.
    bool eventPosted = false;
    bool reacted = false;
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        // Columns 3 to 6 hold the amounts of meters 0 to 3. A 0 means the row leaves that meter
        // alone.
        float amount = FloatAt(pTable, row, meter + 3);
        if (amount == 0.0f)
            continue;
        if (scaled)
        {
            // A cell of 2 with integer 0 at 10 and float 0 at 1.5 gives 30. A float of 0 counts as
            // not given and leaves the product at 20, while an integer of 0 does bring the amount
            // to 0.
            amount *= float(pEffect->GetInteger(0));
            if (pEffect->GetFloat(0) != 0.0f)
                amount *= pEffect->GetFloat(0);
        }
        int32_t absorbed = 0;
        // A positive cell is a loss when column 2 is set and a gain when it is not. With 30 left
        // after the defences the meter moves by -30; without column 2 the 30 is added as it
        // stands.
        const float effective =
            applied ? ComputeMeterChange(pCreature, meter, amount, pEffect, absorbed) : amount;
        ChangeMeter(pCreature, meter, applied ? -effective : effective);
        // Checked after the change because that change may be what kills the creature. A dying
        // creature gets no event and no reaction, but the loop still writes the remaining meters.
        if (pCreature->HasStatus(CCreature::kStatusDying))
            continue;
        const int32_t whole = crt::FloatToInt(effective);
        if (applied)
        {
            // 0x80000000 is the lowest int, and negating it would overflow, so it is recorded as
            // 0. Other amounts are stored with the sign of the loss: a loss of 30 is stored as
            // -30.
            pCreature->SetModeValue(meter, whole == int32_t(0x80000000) ? 0 : -whole);
            pCreature->m_nLastMeterChangeOrigin = pEffect->m_nSpellId;
            // Only a change with column 2 set reaches this point, so a plain gain posts no event
            // even when column 9 asks for one.
            if (scriptEvent && !eventPosted)
            {
                eventPosted = true;
                // The event is allocated here and handed to PostScriptEvent, and this function
                // does not touch it afterwards.
                auto* pEvent = new CScriptEvent();
                pEvent->m_nType = kStatChangeScriptEvent;
                pEvent->SetObject(0, pEffect->m_nCreator);
                PostScriptEvent(pEffect->m_nCreator, pCreature->GetObjectId(), pEvent);
            }
        }
        if (react && !reacted)
        {
            reacted = true;
            // Defaults for the scripted case: kind stays 1 there, and only the animation comes
            // from the move. Otherwise GetHitReaction picks both from the size of the change and
            // integers 1 and 2.
            int32_t kind = 1;
            int32_t animation = -1;
            // A scripted move of the creator names the reaction its partner plays, once.
            CCutsceneMove* pScripted = CCutsceneMoveQueue::FindLinkedEntry(pEffect->m_nCreator);
            if (pScripted != nullptr && pScripted->m_nReaction >= 1)
            {
                animation = pScripted->m_nReaction;
                // Marked before the status check below, so the scripted reaction counts as played
                // even when the creature shows none.
                pScripted->m_bReactionPlayed = 1;
            }
            else
                pCreature->GetHitReaction(float(whole), pEffect->GetInteger(1), pEffect->GetInteger(2), kind,
                                          animation);
            // Status 59 suppresses only the visible reaction. The meter has already been changed
            // above.
            if (!pCreature->HasStatus(kStatusNoHitReaction))
            {
                SetStatus(pCreature, kStatusHitReaction, 1, -1);
                QueueHitReaction(pCreature, animation, kind, whole);
            }
        }
    }
    return 1;
}

// ---- Type 3, damage over time ---------------------------------------------------------------------------

int32_t OnApplyEffectDamageOverTime(CGameObject* pObject, CGameEffect* pEffect)
{
    // Prepares a drain: amounts and style factor are stored in the effect, and the statuses, crust
    // and sound are put on the creature. No meter changes here; that is left to
    // OnPulseEffectDamageOverTime, which reads the stored numbers.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    // Row 0 and negative rows mean no drain. A row already running is refused, so a repeated hit
    // neither stacks the drain nor restarts it.
    if (row <= 0 || pCreature->HasStatusWithParam(kStatusDamageOverTime, row))
        return 1;
    const C2DA* pTable = Table(kTableDamageOverTime);
    if (!HasRow(pTable, row, "OnApplyEffectDamageOverTime"))
        return 1;
    // Only the pulse period comes from the table here. The duration stays as the effect brought
    // it.
    pEffect->m_fPulsePeriod = FloatAt(pTable, row, 2);

    const CStyleDescriptor* pStyle = nullptr;
    if (CCreature* pCreator = CreatureOf(pEffect->m_nCreator))
    {
        // The spell id is looked up among the creator's known styles. The index is checked on both
        // ends before use, and a creator who is gone or does not know the style leaves pStyle
        // null, which stores a factor of 0 below.
        const int32_t index = pCreator->FindKnownStyle(pEffect->m_nSpellId);
        if (index >= 0 && size_t(index) < pCreator->m_lstStyles.size())
            pStyle = pCreator->m_lstStyles[size_t(index)].get();
    }
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        const int32_t amount = IntAt(pTable, row, meter + 3);
        if (amount <= 0)
            continue;
        // Amounts go into integers 1 to 4, one above the meter index, so an amount in column 5
        // (meter 2) lands in integer 3. Pulse and remove read the same slots, and an empty slot
        // tells them that the meter is not drained.
        pEffect->SetInteger(meter + 1, amount);
        SetStatus(pCreature, kStatusMeterDrainBase + meter, 1, row);
        pEffect->SetFloat(0, pStyle != nullptr ? pStyle->m_aFactors[CStyleData::kHealthOpp + meter] : 0.0f);
    }
    const int32_t crust = CrustFor(pCreature, pTable, row, 7, 8);
    if (crust > 0)
        StartHeldCrust(pCreature, crust);
    const int32_t sound = IntAt(pTable, row, 13);
    if (sound > 0)
        pCreature->SoundSource_PlaySoundSet(sound);
    // This is the status the check at the top looks for, so it must carry the same row.
    SetStatus(pCreature, kStatusDamageOverTime, 1, row);
    // Column 14 names a further status for the time of the drain. Only rows that have one also
    // hold a creature other than the player.
    const int32_t extraStatus = IntAt(pTable, row, 14);
    if (extraStatus > 0)
    {
        SetStatus(pCreature, extraStatus, 1, row);
        if (!pCreature->IsPlayer())
        {
            // The row is stored with the hold so that removal can tell whether this drain placed
            // it.
            SetStatusQuietly(pCreature, kStatusHeldByDrain, 1, row);
            const int32_t blockCrust = pCreature->IsLargeCreature() ? kBlockCrustRowLarge : kBlockCrustRow;
            // Looked up first because the block crust is up only while the creature blocks.
            if (CCrustEffect::Find(pCreature->GetObjectId(), blockCrust) != nullptr)
                RemoveCrust(pCreature, blockCrust);
            QueuePlayReady(pCreature);
        }
    }
    ShowFeedback(pCreature, pEffect, IntAt(pTable, row, 15));
    return 0;
}

// Takes back what apply put on the creature. It returns 1 on each path, also when the table row
// cannot be found, so that the effect does not linger.
int32_t OnRemoveEffectDamageOverTime(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        // The stored amounts and not the table decide which drain statuses to clear. These were
        // the slots apply filled, and they are there even when the row lookup below fails.
        if (pEffect->GetInteger(meter + 1) > 0)
            SetStatus(pCreature, kStatusMeterDrainBase + meter, 0, row);
    }
    const C2DA* pTable = Table(kTableDamageOverTime);
    const bool hasRow = HasRow(pTable, row, "OnRemoveEffectDamageOverTime");
    if (hasRow)
    {
        const int32_t crust = CrustFor(pCreature, pTable, row, 7, 8);
        if (crust > 0)
            RemoveCrust(pCreature, crust);
    }
    SetStatus(pCreature, kStatusDamageOverTime, 0, row);
    // Without the row the number of the extra status is unknown, so it is not touched; the
    // statuses with fixed numbers are still cleared.
    const int32_t extraStatus = hasRow ? IntAt(pTable, row, 14) : 0;
    if (extraStatus > 0)
        SetStatus(pCreature, extraStatus, 0, row);
    // Another creature is released only if this row held it. The player is never held by apply,
    // yet also gets the ready move queued when a drain ends.
    if (pCreature->HasStatusWithParam(kStatusHeldByDrain, row) || pCreature->IsPlayer())
    {
        SetStatus(pCreature, kStatusHeldByDrain, 0, row);
        QueuePlayReady(pCreature);
    }
    TakeDownFeedback(pCreature, pEffect);
    return 1;
}

// Deals one portion of the drain by spawning an ordinary damage effect for each stored amount.
// With 5 in integer 1 and 3 in integer 3, one pulse spawns 5 for meter 0 and 3 for meter 2.
int32_t OnPulseEffectDamageOverTime(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || IsDeadOrDying(pCreature))
        return 0;
    // Copied before damage is dealt. Once pEffect may have been freed its id can no longer be read
    // from it, and FindListed needs the id to tell this effect from another.
    const uint64_t id = pEffect->m_nId;
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        const int32_t amount = pEffect->GetInteger(meter + 1);
        if (amount <= 0)
            continue;
        CGameEffect* pDamage = Spawn(kDamageRows[meter], amount);
        if (pDamage == nullptr)
            continue;
        // The damage goes out under the name of the drain's creator and with its spell id, so that
        // it is credited to whoever started the drain.
        pDamage->SetCreator(pEffect->m_nCreator);
        pDamage->SetHostile(1);
        pDamage->m_bKeepBlockEffect = 1;
        pDamage->SetInteger(0, amount);
        pDamage->SetInteger(4, pEffect->m_nSpellId);
        pDamage->SetInteger(5, 1);
        // The style factor was looked up once at apply, so the creator need not exist any more
        // when the pulse runs.
        pDamage->SetFloat(0, pEffect->GetFloat(0));
        ApplyTo(pCreature, pDamage);
        // The damage may have killed the creature, and the death stripped this effect with the others.
        if (FindListed(pObject, pEffect, id) == nullptr)
            return 0;
    }
    return 0;
}

// ---- Type 6, periodic -----------------------------------------------------------------------------------

int32_t OnApplyEffectPeriodic(CGameObject* pObject, CGameEffect* pEffect)
{
    // Fills the effect from its table row: what to spawn, with which parameter and how often. The
    // spawning itself happens in OnPulseEffectPeriodic.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || IsDeadOrDying(pCreature))
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    // Row 0 is a valid row here, unlike for damage over time. A row that already runs on the
    // creature is not started a second time.
    if (row < 0 || pCreature->HasStatusWithParam(kStatusPeriodic, row))
        return 1;
    const C2DA* pTable = Table(kTablePeriodic);
    if (!HasRow(pTable, row, "OnApplyEffectPeriodic"))
        return 1;
    // The table's duration replaces whatever the effect carried, so the length of a periodic
    // effect is set by its row alone.
    pEffect->m_fDuration = FloatAt(pTable, row, 1);
    pEffect->m_fPulsePeriod = FloatAt(pTable, row, 2);
    pEffect->SetInteger(0, IntAt(pTable, row, 3));
    pEffect->SetFloat(0, FloatAt(pTable, row, 4));
    CQorString text;
    // The parameter is kept as text and turned into a number by ParseDecimal at each pulse. An
    // empty or non-numeric cell therefore spawns with parameter 0.
    pTable->GetCell(row, 5, text);
    pEffect->SetString(0, text);
    // The flag is only ever raised here. A row without column 7 leaves it as the effect brought
    // it.
    if (IntAt(pTable, row, 7) > 0)
        pEffect->m_bImmediatePulse = 1;
    SetStatus(pCreature, kStatusPeriodic, 1, row);
    return 0;
}

// Clears the status with the row as parameter, after which the same row can be applied again.
int32_t OnRemoveEffectPeriodic(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    SetStatus(pCreature, kStatusPeriodic, 0, pEffect->m_nRowIndex);
    return 1;
}

// Spawns the effect that apply described in integer 0 and string 0: a stored 3 and "12" call
// Spawn(3, 12). It runs once for each pulse and keeps no count of its own.
int32_t OnPulseEffectPeriodic(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 0;
    CGameEffect* pSpawned = Spawn(pEffect->GetInteger(0), ParseDecimal(pEffect->GetString(0)));
    if (pSpawned == nullptr)
        return 0;
    // Creator and spell id are handed on so that the spawned effect is credited to the source of
    // the periodic one.
    pSpawned->SetCreator(pEffect->m_nCreator);
    pSpawned->m_nSpellId = pEffect->m_nSpellId;
    // The last step: the spawned effect may take this one with it.
    ApplyTo(pCreature, pSpawned);
    return 0;
}

// ---- Type 47, percent restore ---------------------------------------------------------------------------

int32_t OnApplyEffectPercentRestore(CGameObject* pObject, CGameEffect* pEffect)
{
    // Restores a share of each chosen meter by spawning restore effects, and is itself finished in
    // this call. A creature that is dead or dying is not restored.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || IsDeadOrDying(pCreature))
        return 1;
    const C2DA* pTable = Table(kTableStatChange);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectPercentRestore"))
        return 1;
    // Read before the loop, which does not touch pEffect again: applying a restore may change the
    // creature's list of effects.
    const uint32_t creator = pEffect->m_nCreator;
    const int32_t percent = pEffect->GetInteger(0);
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        // The cell only switches the meter on. Its size does not matter: 1 and 50 give the same
        // restore.
        if (FloatAt(pTable, row, meter + 3) == 0.0f)
            continue;
        const uint32_t base = uint32_t(pCreature->GetStatBase(meter));
        // A base of 200 with 25 percent gives 50. The product is taken in double so that a large
        // base times the percentage cannot overflow an int.
        const int32_t amount = crt::DoubleToInt(double(base) * (double(percent) * 0.01));
        CGameEffect* pRestore = Spawn(kRestoreRows[meter], amount);
        if (pRestore == nullptr)
            continue;
        pRestore->SetCreator(creator);
        pRestore->SetHostile(1);
        ApplyTo(pCreature, pRestore);
    }
    return 1;
}

// ---- Type 30, henchman boost ----------------------------------------------------------------------------

int32_t OnApplyEffectHenchmanBoost(CGameObject* pObject, CGameEffect* pEffect)
{
    // Stores the amounts and timing of the row in the effect and sets the row's status. The
    // restoring is done by OnPulseEffectHenchmanBoost.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // The player takes a boost only from the henchman active at this moment. Other creatures take
    // it from whoever created the effect.
    if (pCreature->IsPlayer() && !IsFromActiveHenchman(pEffect))
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    if (IsDeadOrDying(pCreature) || row <= 0)
        return 1;
    const C2DA* pTable = Table(kTableHenchmanBoost);
    if (!HasRow(pTable, row, "OnApplyEffectHenchmanBoost"))
        return 1;
    // Both duration and period come from the row and overwrite the values the effect came with.
    pEffect->m_fDuration = FloatAt(pTable, row, 1);
    pEffect->m_fPulsePeriod = FloatAt(pTable, row, 2);
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        const int32_t amount = IntAt(pTable, row, meter + 3);
        // Integers 1 to 4 stand for meters 0 to 3, as with damage over time. Cells of 0 or less
        // are not written.
        if (amount > 0)
            pEffect->SetInteger(meter + 1, amount);
    }
    const int32_t status = IntAt(pTable, row, 14);
    if (status > 0)
        SetStatus(pCreature, status, 1, row);
    return 0;
}

// Clears the row's status and then empties the giver's queue. The flush stands outside the table
// check, so the giver is released even when the row cannot be read.
int32_t OnRemoveEffectHenchmanBoost(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableHenchmanBoost);
    const int32_t row = pEffect->m_nRowIndex;
    if (HasRow(pTable, row, "OnRemoveEffectHenchmanBoost"))
    {
        const int32_t status = IntAt(pTable, row, 14);
        if (status > 0)
            SetStatus(pCreature, status, 0, row);
    }
    QueueFlush(CreatureOf(pEffect->m_nCreator));
    return 1;
}

// Restores the stored amounts and then plays the show on receiver and giver. Outside combat the
// pulse passes without any effect, while the boost itself stays listed.
int32_t OnPulseEffectHenchmanBoost(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || pCreature->m_bInCombat == 0)
        return 0;
    const C2DA* pTable = Table(kTableHenchmanBoost);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnPulseEffectHenchmanBoost"))
        return 0;
    // Read before the restores are applied: they may take this effect with them.
    const uint64_t id = pEffect->m_nId;
    const uint32_t creatorId = pEffect->m_nCreator;
    int32_t amounts[4];
    for (int32_t meter = 0; meter < 4; ++meter)
        amounts[meter] = pEffect->GetInteger(meter + 1);
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        if (amounts[meter] <= 0)
            continue;
        CGameEffect* pRestore = Spawn(kRestoreRows[meter], amounts[meter]);
        if (pRestore == nullptr)
            continue;
        pRestore->SetCreator(creatorId);
        pRestore->SetHostile(1);
        pRestore->m_bKeepBlockEffect = 1;
        ApplyTo(pCreature, pRestore);
        // When the boost has left the list the pulse ends at once, without the remaining meters
        // and without the show. From then on pEffect must not be read.
        if (FindListed(pObject, pEffect, id) == nullptr)
            return 0;
    }
    // The presentation runs once a pulse.
    const int32_t crust = CrustFor(pCreature, pTable, row, 7, 8);
    if (crust > 0)
        StartTimedCrust(pCreature, crust, kPresentationCrustMs);
    const int32_t animation = IntAt(pTable, row, 11);
    if (animation > 0)
        QueueAnimation(pCreature, animation);
    const int32_t sound = IntAt(pTable, row, 13);
    if (sound > 0)
        pCreature->SoundSource_PlaySoundSet(sound);
    // The giver may be gone by now. The receiver has been restored all the same, and only the
    // giver's part of the show is left out.
    if (CCreature* pCreator = CreatureOf(creatorId))
    {
        QueuePlayReady(pCreator);
        const int32_t giverCrust = IntAt(pTable, row, 9);
        if (giverCrust > 0)
            StartTimedCrust(pCreator, giverCrust, kPresentationCrustMs);
        // The held crust stays up from pulse to pulse. The lookup keeps each later pulse from
        // adding another on top.
        if (creatorId == ActiveHenchmanId() && CCrustEffect::Find(creatorId, kHenchmanHelpCrust) == nullptr)
            StartHeldCrust(pCreator, kHenchmanHelpCrust);
    }
    return 0;
}

// ---- Type 19, stat modify base --------------------------------------------------------------------------

int32_t OnApplyEffectStatModifyBase(CGameObject* pObject, CGameEffect* pEffect)
{
    // Raises up to seven stat bases by a table row and adds the row's protection, texts, crust and
    // status. The bases change for the player only, while the other parts work on any creature.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableStatModifyBase);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectStatModifyBase"))
        return 1;
    pEffect->m_fDuration = FloatAt(pTable, row, 1);
    const bool multiply = IntAt(pTable, row, 2) > 0;
    const int32_t argument = IntAt(pTable, row, 12);
    // Columns 3 to 9 hold the amounts of stats 0 to 6. Cells of 0 or less are skipped before any
    // multiplication.
    for (int32_t stat = 0; stat < 7; ++stat)
    {
        int32_t amount = IntAt(pTable, row, stat + 3);
        if (amount <= 0)
            continue;
        // With column 2 set, a cell of 2 and integer 0 at 5 raise the base by 10. The product is
        // formed in 64 bits and clamped, since two ints multiplied can exceed 32.
        if (multiply)
            amount = int32_t(std::clamp<int64_t>(int64_t(amount) * pEffect->GetInteger(0),
                                                 std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
        // For another creature each non-empty stat gives a warning and the loop goes on, so flag,
        // crust and status below are still applied.
        if (pCreature->IsPlayer())
            pCreature->ModifyStatBase(stat, amount, argument);
        else
            QOR_WARNING("OnApplyEffectStatModifyBase : Can only modify a stat base for the PLAYER");
    }
    const int32_t floatyRow = IntAt(pTable, row, 13);
    // Worked out once for both texts. Without a floaty row, or when the effect is not to show
    // floaties, the texts are left out but the flag below is still set.
    const bool showFloaty = floatyRow >= 1 && pEffect->ShouldShowFloaties(pCreature);
    if (IntAt(pTable, row, 10) > 0)
    {
        pCreature->SetFlagBits(OBJECT_FLAG_PLOT, 1);
        if (showFloaty)
            AddFloatyStrRef(pCreature->GetObjectId(), floatyRow, kProtectedStrRef);
    }
    if (IntAt(pTable, row, 11) > 0 && showFloaty)
        AddFloatyStrRef(pCreature->GetObjectId(), floatyRow, kSecondStrRef);
    // One crust column serves all sizes here; it is not chosen by CrustFor. Remove reads the same
    // column 14, so both must change together.
    const int32_t crust = IntAt(pTable, row, 14);
    if (crust > 0)
        StartHeldCrust(pCreature, crust);
    const int32_t status = IntAt(pTable, row, 15);
    if (status > 0)
        SetStatus(pCreature, status, 1, row);
    // Temporary kinds are kept so that their removal takes the flag, status and crust back.
    return pEffect->IsTemporaryDuration() ? 0 : 1;
}

// Runs for the temporary kinds that apply kept and reads the same columns again to find what to
// take back. The stat bases are not touched here.
int32_t OnRemoveEffectStatModifyBase(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableStatModifyBase);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnRemoveEffectStatModifyBase"))
        return 1;
    if (IntAt(pTable, row, 10) > 0)
        pCreature->SetFlagBits(OBJECT_FLAG_PLOT, 0);
    // Column 11 also stands for two chi statuses. They are cleared whether or not the text was
    // shown at apply.
    if (IntAt(pTable, row, 11) > 0)
    {
        SetStatus(pCreature, CCreature::kStatusChiLocked, 0, -1);
        SetStatus(pCreature, kStatusChiPowerUp, 0, -1);
    }
    const int32_t status = IntAt(pTable, row, 15);
    // Cleared with parameter -1 where apply set it with the row.
    if (status > 0)
        SetStatus(pCreature, status, 0, -1);
    const int32_t crust = IntAt(pTable, row, 14);
    if (crust > 0)
        RemoveCrust(pCreature, crust);
    return 1;
}

// ---- Types 25 to 27, the player's intimidation, intuition and charm --------------------------------------

int32_t OnApplyEffectIntimidateBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    // The three bonus types differ only in their type number, which PlayerValue uses to find the
    // field. These pairs exist so that each type has its own entry in the registration.
    return ApplyPlayerBonus(pObject, pEffect);
}

int32_t OnRemoveEffectIntimidateBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    return RemovePlayerBonus(pObject, pEffect);
}

int32_t OnApplyEffectIntuitionBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    return ApplyPlayerBonus(pObject, pEffect);
}

int32_t OnRemoveEffectIntuitionBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    return RemovePlayerBonus(pObject, pEffect);
}

int32_t OnApplyEffectCharmBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    return ApplyPlayerBonus(pObject, pEffect);
}

int32_t OnRemoveEffectCharmBonus(CGameObject* pObject, CGameEffect* pEffect)
{
    return RemovePlayerBonus(pObject, pEffect);
}

// ---- Type 31, style descriptor mod ----------------------------------------------------------------------

int32_t OnApplyEffectStyleDescriptorMod(CGameObject* pObject, CGameEffect* pEffect)
{
    // Tested apart from the creature because a null effect is an error of the caller and is
    // reported, while an object that is no creature simply ends the effect.
    if (pEffect == nullptr)
    {
        QOR_ASSERT("NULL effect passed to OnApplyEffectStyleDescriptorMod");
        return 0;
    }
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr)
        return 1;
    // The change is made before the duration is looked at, so permanent and temporary effects act
    // alike. They differ only in whether the effect is kept to be taken back.
    ModifyDescriptors(pCreature, pEffect, pEffect->GetFloat(0));
    return IsPermanentDescriptorChange(pEffect) ? 1 : 0;
}

int32_t OnRemoveEffectStyleDescriptorMod(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || IsPermanentDescriptorChange(pEffect))
        return 1;
    ModifyDescriptors(pCreature, pEffect, -pEffect->GetFloat(0));
    return 1;
}

// ---- Type 33, henchman assist ---------------------------------------------------------------------------

int32_t OnApplyEffectHenchmanAssist(CGameObject* pObject, CGameEffect* pEffect)
{
    // Writes the assist's value and factor into the player and keeps the effect, so that
    // OnRemoveEffectHenchmanAssist can reset both. Only the active henchman's effect is accepted.
    CPlayerCreature* pPlayer = pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
    if (pPlayer == nullptr || pEffect == nullptr)
    {
        QOR_WARNING(kPlayerOnlyWarning);
        return 1;
    }
    if (!IsFromActiveHenchman(pEffect))
        return 1;
    const C2DA* pTable = Table(kTableHenchmanAssist);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectHenchmanAssist"))
        return 1;
    pPlayer->m_nAssistValue = IntAt(pTable, row, 1);
    pPlayer->m_fAssistFactor = FloatAt(pTable, row, 2);
    const int32_t animation = IntAt(pTable, row, 3);
    CCreature* pHenchman = CreatureOf(pEffect->m_nCreator);
    // The animation plays on the henchman and not on the player who carries the effect. The assist
    // holds even if the henchman cannot be found.
    if (pHenchman != nullptr && animation > 0)
        QueueAnimation(pHenchman, animation);
    return 0;
}

int32_t OnRemoveEffectHenchmanAssist(CGameObject* pObject, CGameEffect* pEffect)
{
    CPlayerCreature* pPlayer = pObject != nullptr ? pObject->AsPlayerCreature() : nullptr;
    if (pPlayer == nullptr || pEffect == nullptr)
    {
        QOR_WARNING(kPlayerOnlyWarning);
        return 1;
    }
    // -1 in both fields is the state without an assist. Nothing of the earlier values is stored,
    // so removal sets them to -1 whatever they were before.
    pPlayer->m_nAssistValue = -1;
    pPlayer->m_fAssistFactor = -1.0f;
    QueueFlush(CreatureOf(pEffect->m_nCreator));
    return 1;
}

// ---- Type 34, henchman gift -----------------------------------------------------------------------------

int32_t OnApplyEffectHenchmanGift(CGameObject* pObject, CGameEffect* pEffect)
{
    // Checks who may give and sets the timing from the row. The item is created by
    // OnPulseEffectHenchmanGift, not here.
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    if ((pCreature->IsPlayer() && !IsFromActiveHenchman(pEffect)) || IsDeadOrDying(pCreature))
        return 1;
    // Asks for the first gift at once instead of after a full period.
    pEffect->m_bImmediatePulse = 1;
    const int32_t row = pEffect->m_nRowIndex;
    // Row 0 counts as no gift, the same rule as for the boost.
    if (row <= 0)
        return 1;
    const C2DA* pTable = Table(kTableHenchmanGift);
    if (!HasRow(pTable, row, "OnApplyEffectHenchmanGift"))
        return 1;
    pEffect->m_fDuration = FloatAt(pTable, row, 1);
    pEffect->m_fPulsePeriod = FloatAt(pTable, row, 2);
    return 0;
}

// Nothing was set on the receiver, so the only thing to undo is what is still queued on the giver.
int32_t OnRemoveEffectHenchmanGift(CGameObject* pObject, CGameEffect* pEffect)
{
    if (CreatureOfObject(pObject) == nullptr || pEffect == nullptr)
        return 1;
    QueueFlush(CreatureOf(pEffect->m_nCreator));
    return 1;
}

// Puts one ground pile in front of the giver at each pulse in combat. The giver's place and facing
// are needed for that, so without the giver the pulse does nothing.
int32_t OnPulseEffectHenchmanGift(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr || pCreature->m_bInCombat == 0)
        return 0;
    CCreature* pCreator = CreatureOf(pEffect->m_nCreator);
    if (pCreator == nullptr)
        return 0;
    const C2DA* pTable = Table(kTableHenchmanGift);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnPulseEffectHenchmanGift"))
        return 0;
    const Vector facing = pCreator->GetOrientation();
    // A giver at x 10 facing along +x, with a facing of length 1, drops the pile at x 11.5.
    const Vector position = pCreator->GetPosition() + facing * kGiftDistance;
    auto* pPile = new CGroundPile;
    pPile->SetContents(IntAt(pTable, row, 3), 1, position, facing, 0, -1);
    // A pile that cannot be shown joins no list: nobody else would free it.
    if (pPile->Spawn() == 0)
        delete pPile;
    QueuePlayReady(pCreator);
    if (pCreator->GetObjectId() == ActiveHenchmanId() &&
        CCrustEffect::Find(pCreator->GetObjectId(), kHenchmanHelpCrust) == nullptr)
        StartHeldCrust(pCreator, kHenchmanHelpCrust);
    return 0;
}

// ---- Types 41 to 45, the focus meter's settings ---------------------------------------------------------

int32_t OnApplyEffectFocusDamage(CGameObject* pObject, CGameEffect* pEffect)
{
    // Like the four setters after it, this writes float 0 into the creature's focus meter and
    // returns 1. The effect is not kept and has no remove step, so the setting stands until
    // something else writes the field.
    if (CCreature* pCreature = CreatureOfObject(pObject); pCreature != nullptr && pEffect != nullptr)
        pCreature->m_FocusMeter.m_fDamage = pEffect->GetFloat(0);
    return 1;
}

int32_t OnApplyEffectFocusTimeFactor(CGameObject* pObject, CGameEffect* pEffect)
{
    if (CCreature* pCreature = CreatureOfObject(pObject); pCreature != nullptr && pEffect != nullptr)
        pCreature->m_FocusMeter.m_fTimeFactor = pEffect->GetFloat(0);
    return 1;
}

int32_t OnApplyEffectFocusInvulnerable(CGameObject* pObject, CGameEffect* pEffect)
{
    // The float serves as a switch: above 0 turns the flag on, 0, a negative value or NaN turns it
    // off. An effect with float 0 at 0 is thus the way to take the flag back.
    if (CCreature* pCreature = CreatureOfObject(pObject); pCreature != nullptr && pEffect != nullptr)
        pCreature->m_FocusMeter.m_bInvulnerable = pEffect->GetFloat(0) > 0.0f ? 1 : 0;
    return 1;
}

int32_t OnApplyEffectFocusVulnerable(CGameObject* pObject, CGameEffect* pEffect)
{
    // This flag is separate from the invulnerable one. Setting either does not clear the other, so
    // both can be on at once.
    if (CCreature* pCreature = CreatureOfObject(pObject); pCreature != nullptr && pEffect != nullptr)
        pCreature->m_FocusMeter.m_bVulnerable = pEffect->GetFloat(0) > 0.0f ? 1 : 0;
    return 1;
}

int32_t OnApplyEffectFocusDazed(CGameObject* pObject, CGameEffect* pEffect)
{
    if (CCreature* pCreature = CreatureOfObject(pObject); pCreature != nullptr && pEffect != nullptr)
        pCreature->m_FocusMeter.m_fDazed = pEffect->GetFloat(0);
    return 1;
}

} // namespace meterhandlers

// From here on the members only forward to the function of the same name in meterhandlers and pass
// its result back unchanged. They have the signatures SetHandlers expects; the handler pointer and
// the restoring flag are not used.
int32_t CEffectListHandler::OnApplyEffectStatChange(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectStatChange(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectDamageOverTime(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect,
                                                        int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectDamageOverTime(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectDamageOverTime(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectDamageOverTime(pObject, pEffect);
}

// Pulse members, like the remove ones, have no restoring argument, so they cannot be exchanged
// with the apply members in a SetHandlers call.
int32_t CEffectListHandler::OnPulseEffectDamageOverTime(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnPulseEffectDamageOverTime(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                  CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectPeriodic(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                   CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectPeriodic(pObject, pEffect);
}

int32_t CEffectListHandler::OnPulseEffectPeriodic(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                  CGameEffect* pEffect)
{
    return meterhandlers::OnPulseEffectPeriodic(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectPercentRestore(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect,
                                                        int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectPercentRestore(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectHenchmanBoost(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                       CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectHenchmanBoost(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanBoost(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectHenchmanBoost(pObject, pEffect);
}

int32_t CEffectListHandler::OnPulseEffectHenchmanBoost(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                       CGameEffect* pEffect)
{
    return meterhandlers::OnPulseEffectHenchmanBoost(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectStatModifyBase(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect,
                                                        int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectStatModifyBase(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectStatModifyBase(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectStatModifyBase(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectIntimidateBonus(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect,
                                                         int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectIntimidateBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectIntimidateBonus(CEffectListHandler* /*pHandler*/,
                                                          CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectIntimidateBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectIntuitionBonus(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect,
                                                        int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectIntuitionBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectIntuitionBonus(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectIntuitionBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectCharmBonus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectCharmBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectCharmBonus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                     CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectCharmBonus(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectStyleDescriptorMod(CEffectListHandler* /*pHandler*/,
                                                            CGameObject* pObject, CGameEffect* pEffect,
                                                            int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectStyleDescriptorMod(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectStyleDescriptorMod(CEffectListHandler* /*pHandler*/,
                                                             CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectStyleDescriptorMod(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectHenchmanAssist(CEffectListHandler* /*pHandler*/,
                                                        CGameObject* pObject, CGameEffect* pEffect,
                                                        int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectHenchmanAssist(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanAssist(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectHenchmanAssist(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectHenchmanGift(pObject, pEffect);
}

int32_t CEffectListHandler::OnRemoveEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                       CGameEffect* pEffect)
{
    return meterhandlers::OnRemoveEffectHenchmanGift(pObject, pEffect);
}

int32_t CEffectListHandler::OnPulseEffectHenchmanGift(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect)
{
    return meterhandlers::OnPulseEffectHenchmanGift(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectFocusDamage(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                     CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectFocusDamage(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectFocusTimeFactor(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect,
                                                         int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectFocusTimeFactor(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectFocusInvulnerable(CEffectListHandler* /*pHandler*/,
                                                           CGameObject* pObject, CGameEffect* pEffect,
                                                           int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectFocusInvulnerable(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectFocusVulnerable(CEffectListHandler* /*pHandler*/,
                                                         CGameObject* pObject, CGameEffect* pEffect,
                                                         int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectFocusVulnerable(pObject, pEffect);
}

int32_t CEffectListHandler::OnApplyEffectFocusDazed(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    return meterhandlers::OnApplyEffectFocusDazed(pObject, pEffect);
}

// Ties each effect type number to its apply, remove and pulse functions, in that order. A null
// pulse goes with the types that act only when applied or removed.
void CEffectListHandler::RegisterMeterHandlers(CEffectListHandler* pHandler)
{
    // Types 3, 6, 30 and 34 have a pulse function. Their apply step sets the pulse period from the
    // table, and the pulse does the actual work.
    pHandler->SetHandlers(3, &CEffectListHandler::OnApplyEffectDamageOverTime,
                          &CEffectListHandler::OnRemoveEffectDamageOverTime,
                          &CEffectListHandler::OnPulseEffectDamageOverTime);
    pHandler->SetHandlers(6, &CEffectListHandler::OnApplyEffectPeriodic,
                          &CEffectListHandler::OnRemoveEffectPeriodic,
                          &CEffectListHandler::OnPulseEffectPeriodic);
    // The apply step of type 13 returns 1 on each path, so the effect is not kept and there is
    // nothing to take back.
    pHandler->SetHandlers(13, &CEffectListHandler::OnApplyEffectStatChange,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(19, &CEffectListHandler::OnApplyEffectStatModifyBase,
                          &CEffectListHandler::OnRemoveEffectStatModifyBase, nullptr);
    // The numbers 25 and 26 are repeated as cases in PlayerValue, with 27 as its default. Changing
    // one here without the switch would send the bonus to the wrong field.
    pHandler->SetHandlers(25, &CEffectListHandler::OnApplyEffectIntimidateBonus,
                          &CEffectListHandler::OnRemoveEffectIntimidateBonus, nullptr);
    pHandler->SetHandlers(26, &CEffectListHandler::OnApplyEffectIntuitionBonus,
                          &CEffectListHandler::OnRemoveEffectIntuitionBonus, nullptr);
    pHandler->SetHandlers(27, &CEffectListHandler::OnApplyEffectCharmBonus,
                          &CEffectListHandler::OnRemoveEffectCharmBonus, nullptr);
    pHandler->SetHandlers(30, &CEffectListHandler::OnApplyEffectHenchmanBoost,
                          &CEffectListHandler::OnRemoveEffectHenchmanBoost,
                          &CEffectListHandler::OnPulseEffectHenchmanBoost);
    pHandler->SetHandlers(31, &CEffectListHandler::OnApplyEffectStyleDescriptorMod,
                          &CEffectListHandler::OnRemoveEffectStyleDescriptorMod, nullptr);
    pHandler->SetHandlers(33, &CEffectListHandler::OnApplyEffectHenchmanAssist,
                          &CEffectListHandler::OnRemoveEffectHenchmanAssist, nullptr);
    pHandler->SetHandlers(34, &CEffectListHandler::OnApplyEffectHenchmanGift,
                          &CEffectListHandler::OnRemoveEffectHenchmanGift,
                          &CEffectListHandler::OnPulseEffectHenchmanGift);
    // The change to the focus packets is permanent, hence the empty remove handler. The same holds
    // for types 41 to 45, which overwrite a setting of the focus meter.
    pHandler->SetHandlers(35, &CEffectListHandler::OnApplyEffectFocusPackets,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(41, &CEffectListHandler::OnApplyEffectFocusDamage,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(42, &CEffectListHandler::OnApplyEffectFocusTimeFactor,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(43, &CEffectListHandler::OnApplyEffectFocusInvulnerable,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(44, &CEffectListHandler::OnApplyEffectFocusVulnerable,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(45, &CEffectListHandler::OnApplyEffectFocusDazed,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    // Percent restore leaves its work to the restore effects it spawns. Those have their own
    // types, so no pulse or remove step is needed here.
    pHandler->SetHandlers(47, &CEffectListHandler::OnApplyEffectPercentRestore,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
}
