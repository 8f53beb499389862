// Compound, delayed and area effects: bursts, bundles, delays, links and transformations.
#include "combat/effectlisthandler.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/crusteffect.h"
#include "combat/effecthandlers_spawn.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/creature_cast.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"
#include "world/projectile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace compoundhandlers
{
using namespace effecthandlers;

// Table numbers for Table(); in each handler the effect's m_nRowIndex picks the row. Table 47
// serves two handlers: OnApplyEffectTransform hands its row index on to the transform end effect.
constexpr int32_t kTableAreaBurst = 70;
constexpr int32_t kTableCompound = 66;
constexpr int32_t kTableBundle = 97;
constexpr int32_t kTableDelayed = 98;
constexpr int32_t kTableTransformed = 65;
constexpr int32_t kTableTransform = 47;
constexpr int32_t kTableProjectile = 49;

// Effect rows the handlers build.
constexpr int32_t kRowDisableAI = 14;
constexpr int32_t kRowCompoundPart = 27;
constexpr int32_t kRowTransformEnd = 54;
// The one effect row to which an area burst also hands its integers 1 and 2.
constexpr int32_t kRowBurstWithParameters = 5;
constexpr int32_t kRowCarriedEffect = 10;
// The projectile table row and set-up values of a projectile effect.
constexpr int32_t kProjectileFlightRow = 7;
constexpr float kProjectileSpeed = 0.25f;
constexpr float kProjectileRange = 100.0f;

// Statuses.
constexpr int32_t kStatusTransformPending = 29;
constexpr int32_t kStatusTransformStyle = 31;
// Raised with parameter 1 when a changed form runs out of its meter. The transform handlers read
// it to tell a change back from a change into a new form, so it has to stay set until they have
// run.
constexpr int32_t kStatusChangeBack = 42;
constexpr int32_t kStatusTransformEnded = 67;
constexpr int32_t kStatusTransformed = 72;
constexpr int32_t kStatusTransformGuard = 84;
// Its parameter is the number of the stat that ran out; ShowChangeBackTexts has texts for 1 and 2.
constexpr int32_t kStatusOutOfMeter = 96;
constexpr int32_t kStatusProjectileCast = 65;

// The texts a change back shows, by status 96's parameter.
constexpr int32_t kChangeBackFloatyRow1 = 14;
constexpr int32_t kChangeBackStrRef1 = 113474;
constexpr int32_t kChangeBackFloatyRow2 = 15;
constexpr int32_t kChangeBackStrRef2 = 75430;
constexpr int32_t kBundleFloatyRow = 12;
constexpr uint32_t kFloatyHiddenByTransform = 16;
constexpr uint16_t kSignalScriptEvent = 11;

constexpr uint32_t kObjectTypeCreatureId = 2;

CCreature* CreatureOfObject(CGameObject* pObject)
{
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// A whole number from text ("12"); 0 when it is none, held within the int range.
int32_t ParseDecimal(const CQorString& text)
{
    // Parsing stops at the first character that is no digit, so "12abc" gives 12. The long long
    // keeps a large number whole until the clamp: "3000000000" becomes 2147483647.
    const long long value = std::strtoll(text.CStr(), nullptr, 10);
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

// Copies object slots 0 and 1 and nothing else; creator, spell id and integers are up to the
// caller.
void CopyObjects(CGameEffect* pTo, const CGameEffect* pFrom)
{
    pTo->SetObject(0, pFrom->GetObjectRef(0));
    pTo->SetObject(1, pFrom->GetObjectRef(1));
}

// Passes the flag on in both cases, 0 as well as 1, so the copy follows its source and not the
// default it was spawned with.
void CopyHostile(CGameEffect* pTo, const CGameEffect* pFrom)
{
    pTo->SetHostile((pFrom->m_nSubtype & CGameEffect::kHostileBit) != 0 ? 1 : 0);
}

// Finds the style among those the creature knows. The pointer is borrowed from the creature's
// list, and null stands for no creature or an unknown style, so callers must test it.
CStyleDescriptor* KnownStyle(CCreature* pCreature, int32_t styleId)
{
    if (pCreature == nullptr)
        return nullptr;
    const int32_t index = pCreature->FindKnownStyle(styleId);
    if (index < 0 || size_t(index) >= pCreature->m_lstStyles.size())
        return nullptr;
    return pCreature->m_lstStyles[size_t(index)].get();
}

// The texts of a creature whose changed form ran out of its meter.
void ShowChangeBackTexts(CCreature* pCreature)
{
    if (!pCreature->HasStatus(kStatusOutOfMeter))
        return;
    const int32_t parameter = pCreature->GetStatusParam(kStatusOutOfMeter);
    if (parameter == 1)
        AddFloatyStrRef(pCreature->GetObjectId(), kChangeBackFloatyRow1, kChangeBackStrRef1);
    else if (parameter == 2)
        AddFloatyStrRef(pCreature->GetObjectId(), kChangeBackFloatyRow2, kChangeBackStrRef2);
    // Cleared for any parameter, even one without a text, so the same change back is not announced
    // a second time.
    SetStatus(pCreature, kStatusOutOfMeter, 0, -1);
}

// Hides or shows the floating texts under the transform's own flag. The start flare hides them and
// the end flare shows them again, so a row of table 47 that names one flare needs the other too.
void ShowFloatiesForTransform(int32_t show)
{
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        pGui->ShowFloaties(show, kFloatyHiddenByTransform);
}

// Acts on the area the player is in, whichever creature is changing. A transform calls it with 1
// and the transform end with 0; the two calls belong together.
void ScaleAreaTime(int32_t freeze)
{
    if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
        pPlayer->ScaleCurrentAreaTime(freeze);
}

// A visual effect on the creature from its root to its root.
void RootVisualEffect(CCreature* pCreature, int32_t row)
{
    const CQorString root("Root");
    pCreature->VisualEffect_Create(uint16_t(row), 0, 3, nullptr, 0.0f, 0, root, root, Vector());
}

// ---- Type 1, area burst ---------------------------------------------------------------------------------

// The delay before the burst reaches a candidate: by its distance at "Speed", else a random time between
// "MinDelay" and "MaxDelay", else none.
float BurstDelay(const C2DA* pTable, int32_t row, const Vector& centre, const Vector& at)
{
    // A "Speed" above 0 wins over the random delays: a candidate 5 units from the centre with
    // speed 10 is reached after 0.5.
    const float speed = FloatOf(pTable, row, "Speed");
    if (speed > 0.0f)
        return Vector::Length(at - centre) / speed;
    const float maxDelay = FloatOf(pTable, row, "MaxDelay");
    if (maxDelay > 0.0f)
    {
        const float minDelay = FloatOf(pTable, row, "MinDelay");
        // Scales the random number onto the range: 0 gives MinDelay, 32767 gives MaxDelay, and
        // with 1 and 3 a value of 16384 gives about 2. MinDelay counts only when MaxDelay is above
        // 0.
        return float(crt::rand()) / 32767.0f * (maxDelay - minDelay) + minDelay;
    }
    return 0.0f;
}

// Gathers the creatures around the carrier, drops those the row's flags or their relation to the
// creator exclude, and gives each of the others its own copy of the row's effect with its own
// delay. It returns 1 on every path because the burst itself has nothing left to do; a handler
// whose effect must stay in the list returns 0.
int32_t OnApplyEffectAreaBurst(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCarrier = CreatureOfObject(pObject);
    if (pCarrier == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableAreaBurst);
    const int32_t row = pEffect->m_nRowIndex;
    if (row < 1 || !HasRow(pTable, row, "OnApplyEffectAreaBurst"))
        return 1;
    const int32_t effectRow = IntOf(pTable, row, "Effect");
    if (effectRow < 1)
        return 1;

    float radius = FloatOf(pTable, row, "Radius");
    float extra = 0.0f;
    CCreature* pCreator = CreatureOf(pEffect->m_nCreator);
    // The spell id is looked up as a style of the creator, and that style widens the burst: radius
    // 4 with a factor of 1.5 becomes 6. Without a creator or a matching style the table's radius
    // stands and extra stays 0.
    if (const CStyleDescriptor* pStyle = KnownStyle(pCreator, pEffect->m_nSpellId))
    {
        radius *= pStyle->m_fAOEMult;
        if (pEffect->IsTemporaryDuration())
            extra = pStyle->m_fDurationMult;
    }
    Vector centre = pCarrier->GetPosition();
    const float offset = FloatOf(pTable, row, "Offset");
    // Moves the centre along the carrier's orientation; an offset of 0 or less leaves it on the
    // carrier. The radius, the player's distance and the burst delay are all measured from this
    // moved centre.
    if (offset > 0.0f)
        centre = centre + pCarrier->GetOrientation() * offset;

    const bool includeApplier = IntOf(pTable, row, "IncludeApplier") != 0;
    const bool includeCaster = IntOf(pTable, row, "IncludeCaster") != 0;
    const bool applyToCorpses = IntOf(pTable, row, "ApplyToCorpses") != 0;
    const bool combatAreaOnly = IntOf(pTable, row, "CombatAreaOnly") >= 1;
    const float disableAI = FloatOf(pTable, row, "DisableAI");
    const int32_t parameter = IntOf(pTable, row, "Parameter");

    // Collected first: applying effects may move creatures and reuse the query's scratch list.
    std::vector<uint32_t> candidates;
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
    {
        uint32_t* pIds = nullptr;
        const uint32_t count = pStorage->GetObjectsInRadius(pCarrier->GetAreaIndex(), centre,
                                                            kObjectTypeCreatureId, radius, &pIds, 1, 0);
        if (pIds != nullptr)
            candidates.assign(pIds, pIds + count);
    }
    // The player is tested separately and added when the query did not return it; the search
    // through the list keeps it from being hit twice.
    if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
    {
        const Vector d = pPlayer->GetPosition() - centre;
        // Compares squares, which saves the root, and leaves the edge out: with radius 5 a squared
        // distance of 24 is inside and 25 is not.
        const bool within = d.x * d.x + d.y * d.y + d.z * d.z < radius * radius;
        if (within && (includeApplier || pEffect->m_nCreator != pPlayer->GetObjectId()) &&
            std::find(candidates.begin(), candidates.end(), pPlayer->GetObjectId()) == candidates.end())
            candidates.push_back(pPlayer->GetObjectId());
    }

    // The id is taken before the loop and the candidates are held as ids too, since an effect
    // applied in one pass may remove a creature that a later pass would reach.
    const uint32_t carrierId = pCarrier->GetObjectId();
    const bool carrierIsPlayer = pCarrier->IsPlayer();
    for (uint32_t candidateId : candidates)
    {
        CCreature* pCandidate = CreatureOf(candidateId);
        if (pCandidate == nullptr)
            continue;
        // The caster here is the effect's creator, while the applier tested below is the carrier.
        // They differ when the burst sits on a creature other than the one that created it, so
        // each has its own flag.
        if (!includeCaster && candidateId == pEffect->m_nCreator)
            continue;
        if (!applyToCorpses && IsDeadOrDying(pCandidate))
            continue;
        if (!includeApplier && candidateId == carrierId)
            continue;
        // The shared combat area is judged from the carrier, where the burst takes place, and not
        // from its creator.
        if (combatAreaOnly && !pCarrier->SharesCombatAreaWith(pCandidate))
            continue;
        // The relation is taken toward the creator, not the carrier. Friendly candidates are
        // spared in every case and neutral ones only when the player carries the burst, so a burst
        // carried by another creature does hit neutral ones.
        const int32_t relation = pCandidate->ClassifyTarget(CreatureOf(pEffect->m_nCreator), 0);
        if (relation == CCreature::kRelationFriendly ||
            (relation == CCreature::kRelationNeutral && carrierIsPlayer))
            continue;

        if (CGameEffect* pSpread = Spawn(effectRow, parameter))
        {
            // The copy names the carrier as its creator, not the creator of the burst, so a
            // handler that looks up m_nCreator of the copy finds the creature the burst came from.
            pSpread->SetCreator(carrierId);
            pSpread->m_nEffectiveDamage = pEffect->m_nEffectiveDamage;
            // Origin code 1: spread by a burst.
            pSpread->m_nSubtype =
                uint16_t((pSpread->m_nSubtype & ~(CGameEffect::kOriginBit3 | CGameEffect::kOriginBit4)) |
                         CGameEffect::kOriginBit3);
            CopyHostile(pSpread, pEffect);
            pSpread->m_nSpellId = pEffect->m_nSpellId;
            // Only a temporary burst hands on its duration; otherwise the copy keeps the one it
            // was spawned with. A duration of 5 with an extra of 2 gives 7.
            if (pEffect->IsTemporaryDuration())
                pSpread->m_fDuration = pEffect->m_fDuration + extra;
            // Asked anew for every candidate, since the answer depends on the creature that would
            // show the text.
            pSpread->m_bShowFloaties = pEffect->ShouldShowFloaties(pCandidate) ? 1 : 0;
            if (effectRow == kRowBurstWithParameters)
            {
                pSpread->SetInteger(1, pEffect->GetInteger(1));
                pSpread->SetInteger(2, pEffect->GetInteger(2));
            }
            CopyObjects(pSpread, pEffect);
            // Set before ApplyTo, which takes the effect over. With a speed in the row, nearer
            // creatures are reached first.
            pSpread->m_fDelay = BurstDelay(pTable, row, centre, pCandidate->GetPosition());
            ApplyTo(pCandidate, pSpread);
        }
        // Stands outside the block above, so it also applies when the row's effect could not be
        // spawned. It is given no burst delay, and its time is the row's value plus the style's
        // extra: 3 and 2 give 5.
        if (disableAI > 0.0f)
        {
            if (CGameEffect* pDisable = Spawn(kRowDisableAI, 0))
            {
                pDisable->SetCreator(carrierId);
                pDisable->m_fDuration = disableAI + extra;
                // Looked up again by id, because the effect applied just before may have taken the
                // candidate out of play.
                ApplyTo(CreatureOf(candidateId), pDisable);
            }
        }
    }
    return 1;
}

// ---- Type 14, compound ----------------------------------------------------------------------------------

int32_t OnApplyEffectCompound(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pTarget = CreatureOfObject(pObject);
    if (pTarget == nullptr || pEffect == nullptr)
        return 1;
    // Both ids are kept because the creatures are looked up again when the parts are applied.
    const uint32_t targetId = pTarget->GetObjectId();
    const uint32_t creatorId = pEffect->m_nCreator;
    // One part goes to the creator, so once it is gone the whole compound is dropped, the target's
    // part included.
    if (CreatureOf(creatorId) == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableCompound);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectCompound"))
        return 1;
    // Integer 0 travels on to both parts only when the row's "Compound" is 1 or more; otherwise
    // they get 0.
    const int32_t carried = IntOf(pTable, row, "Compound") >= 1 ? pEffect->GetInteger(0) : 0;
    // -1 stands for no check. Otherwise the target must have at least 1 of that stat, or neither
    // part is applied, not even the attacker's.
    const int32_t stat = IntOfOr(pTable, row, "StatToCheck", -1);
    if (stat != -1 && pTarget->GetStatValue(stat) < 1)
        return 1;
    // Makes one part from effect row 27, with the named column's value as its parameter. Both
    // parts have the original creator and differ only in that column and in the value, which lands
    // in float 0 of each. The result is null when the spawn fails.
    auto build = [&](const char* column, float value)
    {
        CGameEffect* pPart = Spawn(kRowCompoundPart, IntOf(pTable, row, column));
        if (pPart != nullptr)
        {
            pPart->m_nSpellId = pEffect->m_nSpellId;
            pPart->SetCreator(creatorId);
            pPart->SetInteger(0, carried);
            pPart->SetFloat(0, value);
        }
        return pPart;
    };
    // Both are built before either is applied: the first may take this effect's owner out of play.
    CGameEffect* pOnTarget = build("TargetEffect", pEffect->GetFloat(0));
    CGameEffect* pOnAttacker = build("AttackerEffect", pEffect->GetFloat(1));
    ApplyTo(CreatureOf(targetId), pOnTarget);
    // The creator is looked up only now, as the target's part has already run and may have changed
    // who is still there.
    ApplyTo(CreatureOf(creatorId), pOnAttacker);
    return 1;
}

// ---- Type 32, bundle ------------------------------------------------------------------------------------

int32_t OnApplyEffectBundle(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableBundle);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectBundle"))
        return 1;
    // A text of 0 or less shows nothing. For an active henchman the effect is not asked whether
    // texts may show.
    const int32_t strRef = IntOf(pTable, row, "FloatyStrRef");
    const bool henchman = pCreature->IsActiveHenchman();
    // The henchman's status panel shows what it got; any other creature a floating text.
    if (strRef > 0 && (henchman || pEffect->ShouldShowFloaties(pCreature)))
    {
        if (henchman)
            RefreshHenchmanStatus(strRef);
        else
            AddManagedFloatyStrRef(pCreature->GetObjectId(), kBundleFloatyRow, strRef);
    }

    CGameObject_Effects* pEffects = pCreature->GetEffects();
    // Saved and put back instead of set to 0: when a part is itself a bundle, the inner run must
    // leave the flag at 1 for the remaining parts of the outer one.
    const int32_t savedMode = pEffects->m_bNoReplacement;
    pEffects->m_bNoReplacement = 1;
    for (int32_t k = 0; k < 5; ++k)
    {
        // The row holds five groups of effect row, parameter and duration, from column 1 on: k = 0
        // reads columns 1 to 3, k = 2 reads 7 to 9, k = 4 reads 13 to 15. An empty group is
        // skipped, so gaps between groups are allowed.
        const int32_t effectRow = IntAt(pTable, row, 3 * k + 1);
        if (effectRow <= 0)
            continue;
        CGameEffect* pPart = Spawn(effectRow, IntAt(pTable, row, 3 * k + 2));
        if (pPart == nullptr)
            continue;
        const float duration = FloatAt(pTable, row, 3 * k + 3);
        // A duration of its own goes into the override field; a part without one lasts as long as
        // the bundle.
        if (duration > 0.0f)
            pPart->m_fOverrideDuration = duration;
        else
            pPart->m_fDuration = pEffect->m_fDuration;
        pPart->m_bScripted = pEffect->m_bScripted;
        pPart->m_nSpellId = pEffect->m_nSpellId;
        pPart->SetCreator(pEffect->m_nCreator);
        CopyObjects(pPart, pEffect);
        pCreature->ApplyEffect(pPart, 0, 0);
    }
    // Every path that has set the flag comes through here; an early return added to the loop would
    // leave it at 1.
    pEffects->m_bNoReplacement = savedMode;
    return 1;
}

// ---- Type 37, delayed -----------------------------------------------------------------------------------

int32_t OnApplyEffectDelayed(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableDelayed);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectDelayed"))
        return 1;
    // Does not wait itself: it spawns the row's effect, puts the delay on that one and returns 1.
    // The waiting is then done by the new effect.
    CGameEffect* pLater = Spawn(IntOf(pTable, row, "Effect"), IntOf(pTable, row, "EffectParam"));
    if (pLater == nullptr)
        return 1;
    pLater->SetCreator(pEffect->m_nCreator);
    pLater->m_nSpellId = pEffect->m_nSpellId;
    pLater->m_bScripted = pEffect->m_bScripted;
    // The duration is that of this effect; the row supplies only the effect, its parameter and the
    // delay.
    pLater->m_fDuration = pEffect->m_fDuration;
    pLater->m_fDelay = FloatOf(pTable, row, "Delay");
    CopyHostile(pLater, pEffect);
    CopyObjects(pLater, pEffect);
    ApplyTo(pCreature, pLater);
    return 1;
}

// ---- Type 17, on expire ---------------------------------------------------------------------------------

int32_t OnApplyEffectOnExpire(CGameObject* /*pObject*/, CGameEffect* /*pEffect*/)
{
    // Waits in the list: its removal does the work.
    return 0;
}

// Builds the follow-up effect when the waiting one leaves the list, from the values its creator
// stored in it. The waiting effect does nothing before that.
int32_t OnRemoveEffectOnExpire(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // The effect row can be stored in two places. With row index 12 and integer 0 at 0, effect row
    // 12 is spawned. With row index 3 and integer 0 at 40, row 40 is spawned and 3 becomes its row
    // index. With a row index below 1 integer 0 is used whatever it holds.
    const bool fromInteger = pEffect->m_nRowIndex < 1 || pEffect->GetInteger(0) != 0;
    const int32_t row = fromInteger ? pEffect->GetInteger(0) : pEffect->m_nRowIndex;
    // The parameter travels as text in string 0; text without a number gives 0.
    const int32_t parameter = ParseDecimal(pEffect->GetString(0));
    CGameEffect* pLater = Spawn(row, parameter);
    if (pLater == nullptr)
        return 1;
    if (fromInteger)
        pLater->m_nRowIndex = pEffect->m_nRowIndex;
    pLater->m_nSpellId = pEffect->m_nSpellId;
    // Integer 0 of the new effect gets the parameter, because in the old one that slot may hold
    // the effect row. Integers 1 and 2 keep their places.
    pLater->SetInteger(0, parameter);
    pLater->SetInteger(1, pEffect->GetInteger(1));
    pLater->SetInteger(2, pEffect->GetInteger(2));
    pLater->m_bScripted = pEffect->m_bScripted;
    ApplyTo(pCreature, pLater);
    return 1;
}

// ---- Type 23, transformed -------------------------------------------------------------------------------

int32_t OnApplyEffectTransformed(CGameObject* pObject, CGameEffect* pEffect)
{
    if (CreatureOfObject(pObject) == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableTransformed);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectTransformed"))
        return 1;
    // The row decides how long the form lasts and how often it pulses, whatever the effect was
    // created with. A duration of exactly -1 is what lets OnPulseEffectTransformed work.
    pEffect->m_fDuration = FloatOf(pTable, row, "Duration");
    pEffect->m_fPulsePeriod = FloatOf(pTable, row, "Period");
    const int32_t heartbeat = IntOf(pTable, row, "HeartbeatEffect");
    // Stored in the effect for the pulses, which spawn from integer 0. Without a heartbeat in the
    // row the integers stay as the creator set them.
    if (heartbeat > 0)
    {
        pEffect->SetInteger(0, heartbeat);
        pEffect->SetInteger(1, IntOf(pTable, row, "HeartbeatParameter"));
    }
    // 0 keeps the effect in the list, where its pulses and its removal do the rest.
    return 0;
}

int32_t OnPulseEffectTransformed(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    // Only a form of duration -1 is watched here. The exact comparison works because -1 is stored
    // without rounding and is copied straight from the table.
    if (pCreature == nullptr || pEffect == nullptr || pEffect->m_fDuration != -1.0f)
        return 0;
    const C2DA* pTable = Table(kTableTransformed);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnPulseEffectTransformed"))
        return 0;
    // Read before the heartbeat is applied: it may kill the creature, whose death strips this effect.
    const int32_t stat = IntOfOr(pTable, row, "Stat", -1);
    // With "OnlyCheckForRemove" at 1 or more the pulse applies no heartbeat and just looks at the
    // stat.
    if (IntOf(pTable, row, "OnlyCheckForRemove") < 1)
    {
        CGameEffect* pBeat = Spawn(pEffect->GetInteger(0), 0);
        if (pBeat == nullptr)
            QOR_ASSERT("Bad effect tag in CGameEffect passed to OnPulseEffectTransformed");
        else
        {
            pBeat->SetHostile(1);
            pBeat->m_bKeepBlockEffect = 1;
            // The heartbeat's own parameter, put into integer 1 when the form was applied, is
            // handed over here; the spawn above gets 0.
            pBeat->SetInteger(0, pEffect->GetInteger(1));
            const CStyleDescriptor* pStyle = pCreature->GetCurrentStyleDescriptor();
            // The chi factor of the style in use now, read at each pulse, so a change of style
            // shows in the next heartbeat. Without a style it is 0.
            pBeat->SetFloat(0, pStyle != nullptr ? pStyle->m_aFactors[CStyleData::kChiMod] : 0.0f);
            pBeat->SetCreator(pCreature->GetObjectId());
            // Copied first, since the heartbeat may get this effect deleted. The list is then
            // searched by pointer and id, because a new effect could stand at the old address; if
            // this one is gone, it must not be touched again.
            const uint64_t id = pEffect->m_nId;
            ApplyTo(pCreature, pBeat);
            if (FindListed(pObject, pEffect, id) == nullptr)
                return 0;
        }
    }
    // Without a stat to watch the result is 1, as for an empty meter, but the statuses stay unset,
    // so the removal starts no style switch on their account.
    if (stat == -1)
        return 1;
    if (pCreature->GetStatValue(stat) > 0)
        return 0;
    // Both statuses are set before returning, because the removal handler acts on them: the first,
    // with parameter 1, makes it switch the style back, and the second carries the stat that picks
    // the text.
    SetStatus(pCreature, kStatusChangeBack, 1, 1);
    SetStatus(pCreature, kStatusOutOfMeter, 1, stat);
    return 1;
}

int32_t OnRemoveEffectTransformed(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // Without a saved form there is nothing to go back to.
    if (pCreature->m_aSavedForms.empty())
        return 1;
    if (pCreature->HasStatusWithParam(kStatusChangeBack, 1))
    {
        // The last saved form is the one the creature had before this one. The status is cleared
        // only after the call, so code that runs within the switch can still see that this is a
        // change back.
        pCreature->StartStyleSwitch(pCreature->m_aSavedForms.back().m_nStyleId, 0, 1);
        SetStatus(pCreature, kStatusChangeBack, 0, -1);
    }
    // Tested again because the style switch may have altered the list. A form without a record
    // shows its texts here; otherwise the status stays set, and OnApplyEffectTransformEnd shows
    // them once the new body is on.
    if (!pCreature->m_aSavedForms.empty() && pCreature->m_aSavedForms.back().m_bHasFormRecord == 0)
        ShowChangeBackTexts(pCreature);
    return 1;
}

// ---- Types 16 and 15, transform and transform end -------------------------------------------------------

int32_t OnApplyEffectTransform(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableTransform);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectTransform"))
        return 1;
    // The row's "Duration" is how long this effect stays listed, while "Delay" is when the body
    // changes, through the end effect spawned below.
    pEffect->m_fDuration = FloatOf(pTable, row, "Duration");
    const float delay = FloatOf(pTable, row, "Delay");
    int32_t appearance = -1;
    const uint32_t id = pCreature->GetObjectId();
    // Status 42 splits the two directions. A change back takes its look from the last saved form,
    // or leaves it at -1 when that form has no record; a change into a form takes it from the row.
    if (pCreature->HasStatus(kStatusChangeBack))
    {
        if (!pCreature->m_aSavedForms.empty() && pCreature->m_aSavedForms.back().m_bHasFormRecord != 0)
            appearance = pCreature->m_aSavedForms.back().m_nAppearance;
        SetStatus(pCreature, kStatusTransformed, 0, -1);
    }
    else
    {
        if (CPlayerCreature* pPlayer = pCreature->AsPlayerCreature())
            pPlayer->SetFreeTargetMode(1);
        appearance = IntOf(pTable, row, "Appearance");
        SetStatus(pCreature, kStatusTransformed, 1, -1);
        // The creature remembers which transformation this effect keeps, until the effect goes.
        pCreature->m_aTransformations.push_back({row, pEffect->m_nId});
        // The crust that belongs to the old look is removed before the others are put aside, so
        // that it is not postponed with them. Rows of 1 or less name no crust.
        // OnRemoveEffectTransform brings the postponed ones back after a change back.
        if (const CCreatureAppearance* pLooks = pCreature->FindAppearance();
            pLooks != nullptr && pLooks->m_nCrustRow > 1)
            RemoveCrust(pCreature, pLooks->m_nCrustRow);
        CCrustEffect::Postpone(id);
    }
    const int32_t visual = IntOf(pTable, row, "VisualEffect");
    if (visual > 0)
        pCreature->VisualEffect_CreateInArea(uint16_t(visual), 0, 3, 0, 0.0f, pCreature->GetPosition());
    const int32_t flare = IntOf(pTable, row, "StartFlareEffect");
    // The texts are hidden only along with the flare, and the end flare shows them again.
    if (flare > 0)
    {
        RootVisualEffect(pCreature, flare);
        ShowFloatiesForTransform(0);
    }
    // The statuses carry the coming look and style as their parameters while the change runs.
    SetStatus(pCreature, kStatusTransformPending, 1, appearance);
    SetStatus(pCreature, kStatusTransformStyle, 1, pEffect->GetInteger(1));
    QueueFlush(pCreature);
    // The second half of the change: after the delay this effect puts the new body on. It takes
    // the same table row for its end flare, the look in integer 0 and the style in integer 1, so
    // these slots must match what OnApplyEffectTransformEnd reads.
    if (CGameEffect* pEnd = Spawn(kRowTransformEnd, 0))
    {
        pEnd->SetCreator(id);
        pEnd->m_nRowIndex = row;
        pEnd->m_fDelay = delay;
        pEnd->SetInteger(0, appearance);
        pEnd->SetInteger(1, pEffect->GetInteger(1));
        pEnd->SetInteger(2, pEffect->GetInteger(2));
        pEnd->m_bScripted = 1;
        ApplyTo(pCreature, pEnd);
    }
    // The change runs on the game clock while the area around it stands still.
    pEffect->m_bScripted = 1;
    // Of these handlers OnApplyEffectTransformEnd is the one that lets the area run again, so the
    // end effect has to be applied for time to go on.
    ScaleAreaTime(1);
    return 0;
}

int32_t OnRemoveEffectTransform(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // Only a change back brings the crusts back; after a change into a form they stay put aside.
    // OnApplyEffectTransformEnd reads the same status, so if this effect goes before the end
    // effect has run, the body and head overrides are not set again.
    if (pCreature->HasStatus(kStatusChangeBack))
    {
        SetStatus(pCreature, kStatusChangeBack, 0, -1);
        CCrustEffect::Resume(pCreature->GetObjectId());
    }
    // Matched by effect id and not by row, so another transformation from the same row keeps its
    // entry.
    std::erase_if(pCreature->m_aTransformations,
                  [id = pEffect->m_nId](const CCreature::CTransformationEntry& entry) { return entry.m_nEffectId == id; });
    SetStatus(pCreature, kStatusTransformPending, 0, -1);
    SetStatus(pCreature, CCreature::kStatusHeld, 0, -1);
    SetStatus(pCreature, CCreature::kStatusHealing, 0, -1);
    SetStatus(pCreature, kStatusTransformGuard, 0, -1);
    return 1;
}

// Puts the new body on, starts the style that goes with it and undoes what OnApplyEffectTransform
// set up: hidden texts, the style status and the standing area.
int32_t OnApplyEffectTransformEnd(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableTransform);
    const int32_t row = pEffect->m_nRowIndex;
    pCreature->Transform(pEffect->GetInteger(0), -1);
    // On a change back the creature's stored overrides are set again, after Transform, so that
    // they apply to the body it has just been given.
    if (pCreature->HasStatus(kStatusChangeBack))
    {
        pCreature->SetBodyOverride(pCreature->m_nBodyOverride);
        pCreature->SetHeadOverride(pCreature->m_nHeadOverride);
    }
    pCreature->StartStyleSwitch(pEffect->GetInteger(1), 1, 1);
    // A missing row costs only the end flare. The other steps still run, since a return here would
    // leave the area standing still.
    const int32_t flare =
        HasRow(pTable, row, "OnApplyEffectTransformEnd") ? IntOf(pTable, row, "EndFlareEffect") : 0;
    if (flare > 0)
    {
        RootVisualEffect(pCreature, flare);
        ShowFloatiesForTransform(1);
    }
    SetStatus(pCreature, kStatusTransformStyle, 0, -1);
    // Unlike the statuses around it, this one is raised, with the table row as its parameter, to
    // mark which transformation has finished.
    SetStatus(pCreature, kStatusTransformEnded, 1, row);
    SetStatus(pCreature, CCreature::kStatusHeld, 0, -1);
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->ResetCombatPlayerInput();
    // Ends the standstill that OnApplyEffectTransform began.
    ScaleAreaTime(0);
    ShowChangeBackTexts(pCreature);
    return 1;
}

// ---- Type 39, projectile --------------------------------------------------------------------------------

int32_t OnApplyEffectProjectile(CGameObject* pObject, CGameEffect* pEffect)
{
    CCreature* pCreature = CreatureOfObject(pObject);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const C2DA* pTable = Table(kTableProjectile);
    const int32_t row = pEffect->m_nRowIndex;
    if (!HasRow(pTable, row, "OnApplyEffectProjectile"))
        return 1;
    // The id is kept because the costs below are damage to the creature itself and it may not
    // survive them; from here on it is looked up by id.
    const uint32_t id = pCreature->GetObjectId();
    const uint32_t targetId = pEffect->GetObjectRef(1);
    const float period = FloatOf(pTable, row, "Period");
    // The shot's price: columns 5 to 8 hold one amount for each of four meters, so meter 2 reads
    // column 7. Each amount above 0 is applied to the shooter as a damage effect of its own.
    for (int32_t meter = 0; meter < 4; ++meter)
    {
        const int32_t amount = IntAt(pTable, row, meter + 5);
        if (amount <= 0)
            continue;
        if (CGameEffect* pDamage = Spawn(kDamageRows[meter], 0))
        {
            pDamage->SetHostile(1);
            pDamage->SetCreator(pEffect->m_nCreator);
            pDamage->SetInteger(0, amount);
            ApplyTo(CreatureOf(id), pDamage);
        }
    }
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CProjectile* pProjectile = pStorage != nullptr ? pStorage->AllocateProjectile() : nullptr;
    // The price is already paid at this point, and the cast status further down is not set.
    if (pProjectile == nullptr)
        return 1;
    // An effect's shot: no combat move, no spell; it carries the effect it applies where it lands.
    pProjectile->m_idShooter = id;
    pProjectile->m_idDesiredTarget = targetId;
    pProjectile->m_nStyleIndex = -1;
    pProjectile->m_nMoveIndex = -1;
    pProjectile->m_nSpellRow = -1;
    // Needs the shooter and target ids set above. On failure the new projectile is deleted from
    // the storage again, as nothing else would take it up.
    if (pProjectile->SetupFromTable(kProjectileFlightRow, id, targetId, kProjectileSpeed, kProjectileRange) != 0)
    {
        pProjectile->Activate();
        if (CGameEffect* pCarried = Spawn(kRowCarriedEffect, 0))
        {
            // The carried effect names the target as its creator, not the shooter; column 10 gives
            // its integer 0.
            pCarried->SetCreator(targetId);
            pCarried->SetInteger(0, IntAt(pTable, row, 10));
            pProjectile->SetHitEffect(pCarried);
        }
    }
    else
        pStorage->DeleteObject(pProjectile->GetObjectId());
    // The creature holds its cast for the row's period.
    if (CCreature* pSelf = CreatureOf(id))
        pSelf->GetTimedStatusList().AddTimed(int16_t(kStatusProjectileCast), period, -1, -1, 0);
    return 1;
}

// ---- Type 48, signal creator ----------------------------------------------------------------------------

int32_t OnApplyEffectSignalCreator(CGameObject* pObject, CGameEffect* pEffect)
{
    if (CreatureOfObject(pObject) == nullptr || pEffect == nullptr)
        return 1;
    // The creature that carries the effect is only checked. The event goes out under the creator's
    // id, with the row index as integer 0, so that the creator's script can tell signals apart.
    auto* pEvent = new CScriptEvent();
    pEvent->m_nType = kSignalScriptEvent;
    pEvent->SetInteger(0, pEffect->m_nRowIndex);
    PostScriptEvent(pEffect->m_nCreator, pEffect->m_nCreator, pEvent);
    return 1;
}
} // namespace compoundhandlers

// Makes the static member that the handler table takes from the function of the same name above.
// The handler and the restoring flag are dropped, so an effect being restored runs the same code
// as a new one.
#define COMPOUND_APPLY(name)                                                                                 \
    int32_t CEffectListHandler::name(CEffectListHandler* /*pHandler*/, CGameObject* pObject,                 \
                                     CGameEffect* pEffect, int32_t /*restoring*/)                            \
    {                                                                                                        \
        return compoundhandlers::name(pObject, pEffect);                                                     \
    }
// The same for removals and pulses, whose signature has no restoring flag.
#define COMPOUND_OTHER(name)                                                                                 \
    int32_t CEffectListHandler::name(CEffectListHandler* /*pHandler*/, CGameObject* pObject,                 \
                                     CGameEffect* pEffect)                                                   \
    {                                                                                                        \
        return compoundhandlers::name(pObject, pEffect);                                                     \
    }

// Each name must exist both in the namespace above and as a member of CEffectListHandler, and take
// the macro that fits its signature.
COMPOUND_APPLY(OnApplyEffectAreaBurst)
COMPOUND_APPLY(OnApplyEffectCompound)
COMPOUND_APPLY(OnApplyEffectTransformEnd)
COMPOUND_APPLY(OnApplyEffectTransform)
COMPOUND_OTHER(OnRemoveEffectTransform)
COMPOUND_APPLY(OnApplyEffectOnExpire)
COMPOUND_OTHER(OnRemoveEffectOnExpire)
COMPOUND_APPLY(OnApplyEffectTransformed)
COMPOUND_OTHER(OnRemoveEffectTransformed)
COMPOUND_OTHER(OnPulseEffectTransformed)
COMPOUND_APPLY(OnApplyEffectBundle)
COMPOUND_APPLY(OnApplyEffectDelayed)
COMPOUND_APPLY(OnApplyEffectProjectile)
COMPOUND_APPLY(OnApplyEffectSignalCreator)

#undef COMPOUND_APPLY
#undef COMPOUND_OTHER

void CEffectListHandler::RegisterCompoundHandlers(CEffectListHandler* pHandler)
{
    // The number is the effect type; the handlers follow in the order apply, remove, pulse, with
    // null for no pulse. Types whose apply handler returns 1 leave nothing to undo and take
    // OnRemoveEffectNone.
    pHandler->SetHandlers(1, &CEffectListHandler::OnApplyEffectAreaBurst,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(14, &CEffectListHandler::OnApplyEffectCompound,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(15, &CEffectListHandler::OnApplyEffectTransformEnd,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    // Types 16, 17 and 23 are the ones whose apply handler can return 0 and stay in the list, so
    // each needs a removal handler of its own.
    pHandler->SetHandlers(16, &CEffectListHandler::OnApplyEffectTransform,
                          &CEffectListHandler::OnRemoveEffectTransform, nullptr);
    pHandler->SetHandlers(17, &CEffectListHandler::OnApplyEffectOnExpire,
                          &CEffectListHandler::OnRemoveEffectOnExpire, nullptr);
    // The one type here with a pulse: it applies the heartbeat and notices the empty meter.
    pHandler->SetHandlers(23, &CEffectListHandler::OnApplyEffectTransformed,
                          &CEffectListHandler::OnRemoveEffectTransformed,
                          &CEffectListHandler::OnPulseEffectTransformed);
    pHandler->SetHandlers(32, &CEffectListHandler::OnApplyEffectBundle,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(37, &CEffectListHandler::OnApplyEffectDelayed,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(39, &CEffectListHandler::OnApplyEffectProjectile,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
    pHandler->SetHandlers(48, &CEffectListHandler::OnApplyEffectSignalCreator,
                          &CEffectListHandler::OnRemoveEffectNone, nullptr);
}
