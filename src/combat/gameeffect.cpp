/*
 * Implements an effect record that holds identity, timing, four fixed-size parameter arrays and up
 * to two linked effects that it owns and deletes. Copying comes in two depths: CopyFrom takes
 * identity and timing, CopyValues takes nearly everything and duplicates the links.
 * SetLinkedEffects attaches links and pushes the parent's shared values down through
 * PropagateToLinked; later changes to the parent reach the links when that is called again. Save
 * and Load mirror each other field by field and both treat 0 as the default, so a field left out
 * on saving comes back as 0.
 */
#include "combat/gameeffect.h"

#include "base/qordebug.h"
#include "base/resgff.h"
#include "creatures/creature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"

#include <algorithm>

namespace
{

// One counter for the whole run, never saved or reset: effect ids stay unique across campaigns.
uint64_t g_nNextEffectId = 1;

} // namespace

CGameEffect::CGameEffect(int32_t newId)
{
    // Only the exact value 1 draws an id from the counter. The same argument is also stored as
    // m_bExposed, so a caller that wants an id gets an exposed effect as well, until something
    // such as CopyValues or Load overwrites the flag.
    if (newId == 1)
        m_nId = g_nNextEffectId++;
    m_bExposed = newId;
}

CGameEffect::~CGameEffect()
{
    // Deleting a link runs this destructor on it in turn, so the whole tree goes. An effect may
    // therefore hang under one parent only, and nothing else may delete it while it is linked.
    delete m_pLinkedA;
    delete m_pLinkedB;
}

uint64_t CGameEffect::PeekNextId()
{
    // Reading the counter does not use the id up: the next effect constructed with 1 receives this
    // value.
    return g_nNextEffectId;
}

int32_t CGameEffect::GetInteger(int32_t index) const
{
    // The indexed getters and setters share one contract: an index below 0 or at the count
    // asserts, a getter then returns a fallback value, and a setter leaves the array unchanged.
    // Load relies on the setter's refusal for surplus integers.
    if (index < 0 || index >= kIntegerCount)
    {
        QOR_ASSERT("CGameEffect::GetInteger(): index out of range");
        return 0;
    }
    return m_aIntegers[index];
}

void CGameEffect::SetInteger(int32_t index, int32_t value)
{
    if (index < 0 || index >= kIntegerCount)
    {
        QOR_ASSERT("CGameEffect::SetInteger(): index out of range");
        return;
    }
    m_aIntegers[index] = value;
}

float CGameEffect::GetFloat(int32_t index) const
{
    if (index < 0 || index >= kFloatCount)
    {
        QOR_ASSERT("CGameEffect::GetFloat(): index out of range");
        return 0.0f;
    }
    return m_aFloats[index];
}

void CGameEffect::SetFloat(int32_t index, float value)
{
    if (index < 0 || index >= kFloatCount)
    {
        QOR_ASSERT("CGameEffect::SetFloat(): index out of range");
        return;
    }
    m_aFloats[index] = value;
}

uint32_t CGameEffect::GetObjectRef(int32_t index) const
{
    if (index < 0 || index >= kObjectCount)
    {
        QOR_ASSERT("CGameEffect::GetObjectRef(): index out of range");
        // The fallback differs from the 0 that Load stores for a missing object, so a bad index
        // does not look like an empty slot.
        return 0xFFFFFFFFu;
    }
    return m_aObjects[index];
}

void CGameEffect::SetObject(int32_t index, uint32_t objectId)
{
    if (index < 0 || index >= kObjectCount)
    {
        QOR_ASSERT("CGameEffect::SetObject(): index out of range");
        return;
    }
    m_aObjects[index] = objectId;
}

const CQorString& CGameEffect::GetString(int32_t index) const
{
    if (index < 0 || index >= kStringCount)
    {
        QOR_ASSERT("CGameEffect::GetString(): index out of range");
        // The function returns a reference, so the fallback must outlive the call; a static does,
        // a local would dangle. For a valid index the reference points into this effect, so it
        // shows later SetString calls and ends with the effect.
        static const CQorString s_empty;
        return s_empty;
    }
    return m_aStrings[index];
}

void CGameEffect::SetString(int32_t index, const CQorString& text)
{
    if (index < 0 || index >= kStringCount)
    {
        QOR_ASSERT("CGameEffect::SetString(): index out of range");
        return;
    }
    m_aStrings[index] = text;
}

bool CGameEffect::IsTemporaryDuration() const
{
    const uint16_t type = GetDurationType();
    return type == 1 || type == 5 || type == 6 || type == 7;
}

// ---- Copies and links --------------------------------------------------------------------------------------------

void CGameEffect::CopyFrom(const CGameEffect* pTemplate)
{
    if (pTemplate == nullptr)
        return;
    // The id is taken over even when this effect already has one, unlike in CopyValues. Type,
    // exposed flag, pulse schedule, parameters and links keep their present values.
    m_nId = pTemplate->m_nId;
    m_nSubtype = pTemplate->m_nSubtype;
    m_fDuration = pTemplate->m_fDuration;
    m_nExpireDay = pTemplate->m_nExpireDay;
    m_nExpireTime = pTemplate->m_nExpireTime;
    m_nCreator = pTemplate->m_nCreator;
    m_nSpellId = pTemplate->m_nSpellId;
    m_nEffectiveDamage = pTemplate->m_nEffectiveDamage;
    m_bScripted = pTemplate->m_bScripted;
    m_bImmediatePulse = pTemplate->m_bImmediatePulse;
    m_bKeepBlockEffect = pTemplate->m_bKeepBlockEffect;
    // Cleared whatever the template holds, so a copy never inherits the flag.
    m_bSkipOnLoad = 0;
}

void CGameEffect::CopyValues(const CGameEffect* pSource, int32_t keepParameters)
{
    if (pSource == nullptr || pSource == this)
        return;
    // An id already held wins: an effect with id 7 copying from id 3 stays 7, while one with id 0
    // becomes 3. The delay, floaty settings, override duration and skip-on-load flag are not
    // copied at all.
    if (m_nId == 0)
        m_nId = pSource->m_nId;
    m_nType = pSource->m_nType;
    m_nSubtype = pSource->m_nSubtype;
    m_bExposed = pSource->m_bExposed;
    m_fDuration = pSource->m_fDuration;
    m_nExpireDay = pSource->m_nExpireDay;
    m_nExpireTime = pSource->m_nExpireTime;
    m_nCreator = pSource->m_nCreator;
    m_nSpellId = pSource->m_nSpellId;
    m_nEffectiveDamage = pSource->m_nEffectiveDamage;
    m_bScripted = pSource->m_bScripted;
    m_bImmediatePulse = pSource->m_bImmediatePulse;
    m_bKeepBlockEffect = pSource->m_bKeepBlockEffect;
    m_fPulsePeriod = pSource->m_fPulsePeriod;
    m_nNextPulseDay = pSource->m_nNextPulseDay;
    m_nNextPulseTime = pSource->m_nNextPulseTime;
    m_n2DA = pSource->m_n2DA;
    m_nRowIndex = pSource->m_nRowIndex;
    // Each linked effect is copied whole, its parameters included.
    const auto copyLink = [](const CGameEffect* pLink) -> CGameEffect* {
        if (pLink == nullptr)
            return nullptr;
        // Built with 0 so that no id is drawn from the counter. CopyValues then recurses through
        // the link's own links, which makes the copy a separate tree with nothing shared; a null
        // link ends the recursion.
        CGameEffect* pCopy = new CGameEffect(0);
        pCopy->CopyValues(pLink, 0);
        return pCopy;
    };
    CGameEffect* pLinkedA = copyLink(pSource->m_pLinkedA);
    CGameEffect* pLinkedB = copyLink(pSource->m_pLinkedB);
    delete m_pLinkedA;
    delete m_pLinkedB;
    m_pLinkedA = pLinkedA;
    m_pLinkedB = pLinkedB;
    // A non-zero keepParameters preserves this effect's own four arrays while everything above is
    // still replaced. The linked copies have taken their source's parameters either way.
    if (keepParameters == 0)
    {
        std::copy(std::begin(pSource->m_aIntegers), std::end(pSource->m_aIntegers), m_aIntegers);
        std::copy(std::begin(pSource->m_aFloats), std::end(pSource->m_aFloats), m_aFloats);
        std::copy(std::begin(pSource->m_aStrings), std::end(pSource->m_aStrings), m_aStrings);
        std::copy(std::begin(pSource->m_aObjects), std::end(pSource->m_aObjects), m_aObjects);
    }
}

void CGameEffect::SetLinkedEffects(CGameEffect* pLinkedA, CGameEffect* pLinkedB)
{
    // Ownership of both pointers passes to this effect. Passing a slot's current pointer again
    // keeps that link alive, and passing null deletes the old link and empties the slot.
    if (pLinkedA != m_pLinkedA)
        delete m_pLinkedA;
    if (pLinkedB != m_pLinkedB)
        delete m_pLinkedB;
    m_pLinkedA = pLinkedA;
    m_pLinkedB = pLinkedB;
    PropagateToLinked();
}

void CGameEffect::PropagateToLinked()
{
    constexpr uint16_t kOriginMask = kOriginBit3 | kOriginBit4;
    for (CGameEffect* pLinked : {m_pLinkedA, m_pLinkedB})
    {
        if (pLinked == nullptr)
            continue;
        // Replaces just the two origin bits and keeps the link's other subtype bits. This happens
        // before the recursion, so the origin reaches every depth in one call.
        pLinked->m_nSubtype = uint16_t((pLinked->m_nSubtype & ~kOriginMask) | (m_nSubtype & kOriginMask));
        // Kept on purpose: the links below a link get its values from before this copy (the origin aside),
        // as saved effect chains were built that way.
        pLinked->PropagateToLinked();
        // These values move down one level per call. In a chain whose spell ids are 9, 4 and 2,
        // the recursion first hands 4 to the last effect and then the middle one takes 9, giving
        // 9, 9, 4; a second call gives 9, 9, 9. Type and parameters are not passed on.
        pLinked->m_nCreator = m_nCreator;
        pLinked->m_fDuration = m_fDuration;
        pLinked->SetDurationType(GetDurationType());
        pLinked->m_nExpireDay = m_nExpireDay;
        pLinked->m_nExpireTime = m_nExpireTime;
        pLinked->m_nSpellId = m_nSpellId;
        pLinked->m_nEffectiveDamage = m_nEffectiveDamage;
        pLinked->m_nId = m_nId;
    }
}

// ---- Timing and feedback -----------------------------------------------------------------------------------------

void CGameEffect::ExtendExpiry(float addedSeconds, int32_t shortCap)
{
    // The expiry is measured on one of two clocks, chosen by m_bScripted, so day and time must be
    // read and written with the same one. Without a clock the effect stays unchanged.
    CWorldTimer* pClock = m_bScripted != 0 ? GameObjectServices::GetGameTimer() : GameObjectServices::GetFocusTimer();
    if (pClock == nullptr)
        return;
    uint32_t nowDay = 0;
    uint32_t nowMs = 0;
    pClock->GetWorldTime(nowDay, nowMs);
    // The time left counts the days too, and an expiry already passed has none left: an effect about to
    // run out is extended by what is added, not given the whole cap.
    const int64_t leftMs = (int64_t(m_nExpireDay) - int64_t(nowDay)) * int64_t(pClock->m_nMsPerDay) +
                           (int64_t(m_nExpireTime) - int64_t(nowMs));
    // Signed 64-bit arithmetic lets a passed expiry come out negative and be cut to 0 here. Across
    // midnight the day term does the work: an expiry 1000 ms into tomorrow, seen 2000 ms before
    // midnight, leaves 3000 ms, or 3 seconds.
    const float left = leftMs > 0 ? float(double(leftMs) / 1000.0) : 0.0f;
    const float cap = shortCap != 0 ? 5.0f : 20.0f;
    // The cap applies to the total, not to the addition: 3 seconds left plus 4 gives 7, or 5 with
    // the short cap. An effect with 30 seconds left is thereby shortened to 20.
    const float seconds = std::min(left + addedSeconds, cap);
    // From here on the duration counts from the present moment, not from when the effect began,
    // and matches the expiry set below. Linked effects are not updated here.
    m_fDuration = seconds;
    uint32_t day = nowDay;
    uint32_t ms = nowMs;
    pClock->AddWorldTimes(nowDay, nowMs, uint32_t(pClock->GetDaysFromSeconds(seconds)),
                          uint32_t(pClock->GetTimeOfDayFromSeconds(seconds)), day, ms);
    SetExpiry(day, ms);
}

bool CGameEffect::ShouldShowFloaties(CGameObject* pObject) const
{
    if (m_bShowFloaties == 0)
        return false;
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    // No object, or one that is not a creature, has no combat or death state to test, so the flag
    // alone decides.
    if (pCreature == nullptr)
        return true;
    const CGameObject_AI* pAI = pCreature->GetAI();
    // A neutral creature is silenced only while in combat. One without an AI skips this test and
    // is still checked for dead or dying.
    if (pAI != nullptr && pAI->GetFaction() == CGameObject_AI::kNeutralFaction && pCreature->m_bInCombat != 0)
        return false;
    return !pCreature->HasStatus(CCreature::kStatusDead) && !pCreature->HasStatus(CCreature::kStatusDying);
}

// ---- Saved form --------------------------------------------------------------------------------------------------

namespace
{
// Element counts of the four parameter lists as written.
constexpr int32_t kSavedIntegers = CGameEffect::kIntegerCount;
constexpr int32_t kSavedFloats = CGameEffect::kFloatCount;
constexpr int32_t kSavedStrings = CGameEffect::kStringCount;
constexpr int32_t kSavedObjects = CGameEffect::kObjectCount;

// Adds the list field and its `count` elements (struct type 0); `write` fills element i. 1, or 0 on a failure.
template <class Write>
int WriteParameterList(CResGFF* pGFF, CResStruct* pStruct, const char* label, int32_t count, Write write)
{
    // Elements are written even when their value is a default, because Load finds parameters by
    // position. For integers 0, 0, 5 the first two elements carry no "Value" field but still keep
    // 5 at index 2.
    CResList list;
    if (pGFF->AddListField(&list, pStruct, label) == 0)
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0 || write(element, i) == 0)
            return 0;
    }
    return 1;
}
} // namespace

int CGameEffect::Save(CResGFF* pGFF, CResStruct* pStruct) const
{
    // Once a write fails, the && chain skips the remaining ones and the function returns 0 before
    // the lists. Fields already added stay in the struct, so a caller must not treat it as
    // complete after a 0. Links and the pulse schedule are not written here.
    bool ok = true;
    // The 64-bit id goes out as low half, then high half: 0x100000002 is passed as 2 and 1.
    if (m_nId != 0)
        ok = ok && pGFF->WriteFieldDword64(pStruct, uint32_t(m_nId), uint32_t(m_nId >> 32), "Id") != 0;
    if (m_nType != 0)
        ok = ok && pGFF->WriteFieldWord(pStruct, m_nType, "Type") != 0;
    if (m_nSubtype != 0)
        ok = ok && pGFF->WriteFieldWord(pStruct, m_nSubtype, "Subtype") != 0;
    ok = ok && pGFF->WriteFloatUnlessDefault(pStruct, m_fDuration, "Duration", 0.0f) != 0;
    // The test uses the same byte that is written, so a value whose low byte is 0 counts as unset.
    if (uint8_t(m_bSkipOnLoad) != 0)
        ok = ok && pGFF->WriteFieldByte(pStruct, uint8_t(m_bSkipOnLoad), "SkipOnLoad") != 0;
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, m_nExpireDay, "ExpireDay", 0) != 0;
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, m_nExpireTime, "ExpireTime", 0) != 0;
    // Defaults are zero, not the "none" values: a fresh record writes its invalid creator and -1 spell id.
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, m_nCreator, "Creator", 0) != 0;
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, uint32_t(m_nSpellId), "SpellId", 0) != 0;
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, m_nEffectiveDamage, "EffectiveDamage", 0) != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_bExposed, "Exposed", 0) != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_nRowIndex, "RowIndex", 0) != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_n2DA, "2DA", 0) != 0;
    ok = ok && pGFF->WriteFloatUnlessDefault(pStruct, m_fDelay, "Delay", 0.0f) != 0;
    // Any non-zero value is saved as 1, so a reloaded flag is 0 or 1 whatever it held before.
    if (m_bShowFloaties != 0)
        ok = ok && pGFF->WriteFieldInt(pStruct, 1, "ShowFloaties") != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_bScripted, "Scripted", 0) != 0;
    ok = ok && pGFF->WriteFloatUnlessDefault(pStruct, m_fOverrideDuration, "OverrideDuration", 0.0f) != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_bImmediatePulse, "ImmediatePulse", 0) != 0;
    ok = ok && pGFF->WriteDwordUnlessDefault(pStruct, m_nManagedFloatyId, "ManagedFloatyID", 0) != 0;
    ok = ok && pGFF->WriteIntUnlessDefault(pStruct, m_bKeepBlockEffect, "KeepBlockEffect", 0) != 0;
    if (!ok)
        return 0;

    if (WriteParameterList(pGFF, pStruct, "IntegerList", kSavedIntegers, [&](CResStruct& element, int32_t i) {
            return pGFF->WriteIntUnlessDefault(&element, m_aIntegers[i], "Value", 0);
        }) == 0)
        return 0;
    if (WriteParameterList(pGFF, pStruct, "FloatList", kSavedFloats, [&](CResStruct& element, int32_t i) {
            return pGFF->WriteFloatUnlessDefault(&element, m_aFloats[i], "Value", 0.0f);
        }) == 0)
        return 0;
    if (WriteParameterList(pGFF, pStruct, "StringList", kSavedStrings, [&](CResStruct& element, int32_t i) {
            return pGFF->WriteStringUnlessDefault(&element, m_aStrings[i], "Value", CQorString());
        }) == 0)
        return 0;
    if (WriteParameterList(pGFF, pStruct, "ObjectList", kSavedObjects, [&](CResStruct& element, int32_t i) {
            return pGFF->WriteDwordUnlessDefault(&element, m_aObjects[i], "Value", 0);
        }) == 0)
        return 0;
    return 1;
}

int CGameEffect::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // Each fallback of 0 has to match the default that Save leaves out; changing one side alone
    // would alter effects whose field was omitted. Links and the pulse schedule are not touched
    // here and keep what the object already had.
    m_nId = pGFF->ReadFieldDword64(pStruct, "Id", nullptr, 0);
    m_nType = pGFF->ReadFieldWord(pStruct, "Type", nullptr, 0);
    m_nSubtype = pGFF->ReadFieldWord(pStruct, "Subtype", nullptr, 0);
    m_fDuration = pGFF->ReadFieldFloat(pStruct, "Duration", nullptr, 0.0f);
    m_bSkipOnLoad = pGFF->ReadFieldByte(pStruct, "SkipOnLoad", nullptr, 0);
    m_nExpireDay = pGFF->ReadFieldDword(pStruct, "ExpireDay", nullptr, 0);
    m_nExpireTime = pGFF->ReadFieldDword(pStruct, "ExpireTime", nullptr, 0);
    m_nCreator = pGFF->ReadFieldDword(pStruct, "Creator", nullptr, 0);
    // The cast restores the sign: a spell id of -1 is saved as 0xFFFFFFFF and becomes -1 again.
    m_nSpellId = int32_t(pGFF->ReadFieldDword(pStruct, "SpellId", nullptr, 0));
    m_nEffectiveDamage = pGFF->ReadFieldDword(pStruct, "EffectiveDamage", nullptr, 0);
    m_bExposed = pGFF->ReadFieldInt(pStruct, "Exposed", nullptr, 0);
    m_nRowIndex = pGFF->ReadFieldInt(pStruct, "RowIndex", nullptr, 0);
    m_n2DA = pGFF->ReadFieldInt(pStruct, "2DA", nullptr, 0);
    m_fDelay = pGFF->ReadFieldFloat(pStruct, "Delay", nullptr, 0.0f);
    m_bShowFloaties = pGFF->ReadFieldInt(pStruct, "ShowFloaties", nullptr, 0);
    m_bScripted = pGFF->ReadFieldInt(pStruct, "Scripted", nullptr, 0);
    m_fOverrideDuration = pGFF->ReadFieldFloat(pStruct, "OverrideDuration", nullptr, 0.0f);
    m_bImmediatePulse = pGFF->ReadFieldInt(pStruct, "ImmediatePulse", nullptr, 0);
    m_nManagedFloatyId = pGFF->ReadFieldDword(pStruct, "ManagedFloatyID", nullptr, 0);
    m_bKeepBlockEffect = pGFF->ReadFieldInt(pStruct, "KeepBlockEffect", nullptr, 0);

    // Every element is read; those past the eighth reach the setter, which refuses them.
    for (CResListElement integer : CResListElements(*pGFF, pStruct, "IntegerList"))
    {
        // An element that is not valid sets its slot to 0. Slots with no element in the list keep
        // their current integer, whereas the three lists below reset every slot.
        const int32_t value = integer.IsValid() ? pGFF->ReadFieldInt(&integer, "Value", nullptr, 0) : 0;
        SetInteger(integer.m_nPosition, value);
    }
    CResList list;
    CResStruct element;
    const bool hasFloats = pGFF->GetListField(&list, pStruct, "FloatList") != 0;
    // The && order matters: list is consulted only if its field was found, and element is read
    // only if it was fetched. With a list of 2 floats, every slot from index 2 on becomes 0.
    for (int32_t i = 0; i < kSavedFloats; ++i)
        m_aFloats[i] = hasFloats && pGFF->GetListElement(&element, &list, i) != 0
                           ? pGFF->ReadFieldFloat(&element, "Value", nullptr, 0.0f)
                           : 0.0f;
    const bool hasStrings = pGFF->GetListField(&list, pStruct, "StringList") != 0;
    for (int32_t i = 0; i < kSavedStrings; ++i)
        m_aStrings[i] = hasStrings && pGFF->GetListElement(&element, &list, i) != 0
                            ? pGFF->ReadFieldString(&element, "Value", nullptr, CQorString())
                            : CQorString();
    const bool hasObjects = pGFF->GetListField(&list, pStruct, "ObjectList") != 0;
    // A missing object becomes 0, the value that Save omits, and not the 0xFFFFFFFF of a bad
    // index.
    for (int32_t i = 0; i < kSavedObjects; ++i)
        m_aObjects[i] = hasObjects && pGFF->GetListElement(&element, &list, i) != 0
                            ? pGFF->ReadFieldDword(&element, "Value", nullptr, 0)
                            : 0;
    // Missing fields and lists do not count as failures, so the result is 1 in every case.
    return 1;
}
