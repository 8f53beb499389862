// Casting: the action that faces a target and casts a spell at it, the cast itself (a projectile from the
// spell table, or the impact script and the style move's effect at once), and the body model's animation
// events, among them the "Cast" event of a fighting-style move's animation, which casts the move's spell.
#include "creatures/creature_cast.h"

#include "combat/combatcd.h"

#include "creatures/creature.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "models/gob.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "scene/animinstance.h"
#include "script/virtualmachine.h"
#include "world/projectile.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr int32_t kSpellTable = 13;
constexpr int kStatusMoveFlag = 61;
// Crust arguments of a cast's effect on the caster.
constexpr int32_t kCastCrustArgs[5] = {2, -1, 1, 0, 1};
// How the registered events are called back: at 10.0, once per firing.
constexpr int32_t kCastEventTime = 10;
constexpr uint8_t kCastEventOnce = 1;
// The events RegisterAnimationEvents registers, in handle order.
constexpr const char* kCombatEventNames[6] = {"*", "Cast", "HitOn", "HitOff", "slam", "slamfx"};

ICastServices g_DefaultCastServices;
ICastServices* g_pCastServices = nullptr;

CCreature* CastEventCreature(void* user)
{
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(reinterpret_cast<uintptr_t>(user)));
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

void OnAnyEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    if (CCreature* pCreature = CastEventCreature(user))
        pCreature->OnAnimationEvent(event);
}

void OnCastEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    if (CCreature* pCreature = CastEventCreature(user))
        pCreature->OnCastAnimationEvent(event);
}

// The hit window and the slam: the generic handler above already acts on "slam"; "HitOn" and "HitOff"
// open and close the creature's hit checks, "slamfx" shows the slam's crust.
void OnCombatHookEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    CCreature* pCreature = CastEventCreature(user);
    if (pCreature == nullptr || event == nullptr)
        return;
    if (strcasecmp(event, "HitOn") == 0)
        pCreature->OnHitOn();
    else if (strcasecmp(event, "HitOff") == 0)
        pCreature->OnHitOff();
    else if (strcasecmp(event, "slamfx") == 0)
        pCreature->OnSlamEffect();
}

C2DA* SpellTable()
{
    return g_pRules != nullptr ? g_pRules->GetTable(kSpellTable) : nullptr;
}

int32_t SpellInt(const C2DA& table, int32_t spell, const char* column)
{
    int32_t value = 0;
    return table.GetInt(spell, column, value) ? value : 0;
}

float SpellFloat(const C2DA& table, int32_t spell, const char* column)
{
    float value = 0.0f;
    return table.GetFloat(spell, column, value) ? value : 0.0f;
}
} // namespace

// ---- The built-in services: no fighting styles ------------------------------------------------------------

int32_t ICastServices::GetQueueAnimation(const CCreature& /*creature*/)
{
    return -1;
}

int32_t ICastServices::GetMoveSpell(int32_t /*move*/, int32_t /*style*/)
{
    return 0;
}

bool ICastServices::GetMoveFlag(int32_t /*style*/, int32_t /*move*/)
{
    return false;
}

float ICastServices::GetStyleRangeScale(const CCreature& /*creature*/)
{
    return 1.0f;
}

void ICastServices::ResolveHit(CCreature& caster, uint32_t targetId, int32_t style, int32_t move)
{
    // A hit the creature makes itself: the move stands for the animation, it deals damage, lands where the
    // target stands and is never answered by retaliation.
    CCombatCD* pCollision = CCombatCD::GetActive();
    CGameObject* pTarget = targetId != kInvalidObjectId ? GameObjectServices::FindObject(targetId) : nullptr;
    if (pCollision == nullptr || pTarget == nullptr || !pTarget->HasPositional())
        return;
    pCollision->ResolveHit(caster.GetObjectId(), targetId, move, style, -1, 1, pTarget->GetPosition(), 0, 0, 0, 1);
}

uint32_t ICastServices::FindNearestHostile(CCreature& /*caster*/)
{
    return kInvalidObjectId;
}

CGameEffect* ICastServices::CreateStyleMoveEffect(int32_t /*style*/, int32_t /*move*/, bool /*flagged*/)
{
    return nullptr;
}

bool ICastServices::ApplyScriptedMoveEffect(CCreature& /*caster*/, uint32_t /*targetId*/)
{
    return false;
}

void ICastServices::OnStyleMoveLanded(CCreature& caster, uint32_t targetId, int32_t style, int32_t move)
{
    // A landed style move may be a chi move on a marked target; the move stands for its animation.
    caster.RunHitSpecials(targetId, move, style);
}

void ICastServices::BreakBlock(CCreature& blocker)
{
    blocker.EndStatus17();
}

bool ICastServices::SetupProjectile(CProjectile& projectile, const CCastFlight& flight)
{
    projectile.m_idShooter = flight.m_idSource;
    projectile.m_idDesiredTarget = flight.m_idTarget;
    projectile.m_nMoveIndex = flight.m_nMoveIndex;
    projectile.m_nStyleIndex = flight.m_nStyleSlot;
    projectile.m_nSpellRow = flight.m_nSpell;
    return projectile.SetupFromTable(flight.m_nProjectileRow, flight.m_idSource, flight.m_idTarget, flight.m_fSpeed,
                                     flight.m_fRange) != 0;
}

ICastServices& GetCastServices()
{
    return g_pCastServices != nullptr ? *g_pCastServices : g_DefaultCastServices;
}

void SetCastServices(ICastServices* services)
{
    g_pCastServices = services;
}

// ---- The creature's casts ---------------------------------------------------------------------------------

int32_t CCreature::GetCombatQueueAnimation() const
{
    return GetCastServices().GetQueueAnimation(*this);
}

int32_t CCreature::OnCastAnimationEvent(const char* eventName)
{
    if (eventName == nullptr || std::strcmp(eventName, "Cast") != 0)
        return 0;
    D3DLogPrintf("Cast Event Fired\n");
    ICastServices& services = GetCastServices();
    const int32_t style = GetCurrentStyleIndex();
    const int32_t move = GetCombatQueueAnimation();
    if (move == -1)
        return -1;
    const int32_t spell = services.GetMoveSpell(move, style);
    if (spell >= 1)
    {
        const CGameObject* pTarget = GetCurrentTarget();
        CastSpell(spell, pTarget != nullptr ? pTarget->GetObjectId() : kInvalidObjectId, style, move,
                  services.GetStyleRangeScale(*this));
    }
    return spell;
}

int32_t CCreature::AIActionCastSpellObject(CAIAction* pAction)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return AI_ACTION_FAILED;
    const uint32_t targetId = pAction->GetObjectIdParameter(1);
    if (targetId == kInvalidObjectId)
        return AI_ACTION_FAILED;
    // The creature keeps facing the target while it casts; the queue lets go of the lock afterwards.
    m_AI.FaceObject(targetId);
    if (GameObjectServices::FindObject(targetId) == nullptr)
        return AI_ACTION_FAILED;
    CastSpell(pAction->GetIntParameter(0), targetId, -1, -1, 1.0f);
    return AI_ACTION_DONE;
}

int32_t CCreature::AddCastSpellAction(int32_t spell, uint32_t targetId, int32_t castFlag)
{
    CGameObject* pTarget = GameObjectServices::FindObject(targetId);
    if (pTarget == nullptr || pTarget->AsCreature() == nullptr || pTarget->GetArea() != GetArea() ||
        m_AI.GetAIActive() != 1)
        return 0;
    const Vector at = pTarget->GetPosition();
    // Group 0xFFFE: the group handed out last.
    return m_AI.AddAction(AI_ACTION_CAST_SPELL_OBJECT, AI_GROUP_CURRENT,
                          {{AI_PARAM_INT, &spell},
                           {AI_PARAM_OBJECT, &targetId},
                           {AI_PARAM_FLOAT, &at.x},
                           {AI_PARAM_FLOAT, &at.y},
                           {AI_PARAM_FLOAT, &at.z},
                           {AI_PARAM_INT, &castFlag}}) != 0
               ? 1
               : 0;
}

void CCreature::CastSpell(int32_t spell, uint32_t targetId, int32_t styleSlot, int32_t moveIndex, float rangeScale)
{
    C2DA* pTable = SpellTable();
    if (pTable == nullptr)
    {
        QOR_ASSERT("CCreature::CastSpell: the rules hold no spell table");
        return;
    }
    ICastServices& services = GetCastServices();
    const int32_t projectileRow = SpellInt(*pTable, spell, "Projectile");
    if (projectileRow != 0)
    {
        CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
        CProjectile* pProjectile = pStorage != nullptr ? pStorage->AllocateProjectile() : nullptr;
        if (pProjectile != nullptr)
        {
            CCastFlight flight;
            flight.m_nProjectileRow = projectileRow;
            flight.m_idSource = GetObjectId();
            flight.m_idTarget = targetId;
            if (SpellInt(*pTable, spell, "SwapSourceAndTarget") >= 1)
            {
                std::swap(flight.m_idSource, flight.m_idTarget);
                CGameObject* pSource = GameObjectServices::FindObject(flight.m_idSource);
                CCreature* pBlocker = pSource != nullptr ? pSource->AsCreature() : nullptr;
                if (pBlocker != nullptr && pBlocker->HasStatus(kStatusBlocking) &&
                    (services.GetMoveFlag(styleSlot, moveIndex) || HasStatus(kStatusMoveFlag)))
                    services.BreakBlock(*pBlocker);
            }
            flight.m_nMoveIndex = moveIndex;
            flight.m_nStyleSlot = styleSlot;
            flight.m_nSpell = spell;
            flight.m_fSpeed = SpellFloat(*pTable, spell, "Speed");
            flight.m_fRange = SpellFloat(*pTable, spell, "Range") * rangeScale;
            pProjectile->m_idShooter = flight.m_idSource;
            if (services.SetupProjectile(*pProjectile, flight))
                pProjectile->Activate();
            else
                pStorage->DeleteObject(pProjectile->GetObjectId());
        }
    }
    else
    {
        CQorString script;
        if (pTable->GetString(spell, "ImpactScript", script) && script.CStr()[0] != '\0')
        {
            if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
                pMachine->RunScript(script.CStr(), GetObjectId(), 1);
        }
        ApplySpellToTarget(spell, targetId, styleSlot, moveIndex);
        m_nLastSpellRow = spell;
        m_idLastSpellTarget = targetId;
    }
    // The caster's own glow and a use of a borrowed style come with the cast whatever became of it.
    const int32_t crust = SpellInt(*pTable, spell, "CastVFXCrust");
    if (crust >= 1)
    {
        CCrustEffect::Create(crust, GetObjectId(), kCastCrustArgs[0], kCastCrustArgs[1], kCastCrustArgs[2],
                             kCastCrustArgs[3], kCastCrustArgs[4]);
        m_nCastCrustRow = crust;
    }
    if (m_bTempStyleActive == 1)
        UseTempStyle();
}

void CCreature::ApplySpellToTarget(int32_t spell, uint32_t targetId, int32_t styleSlot, int32_t moveIndex)
{
    if (styleSlot == -1 || moveIndex == -1)
        return;
    C2DA* pTable = SpellTable();
    if (pTable == nullptr)
        return;
    ICastServices& services = GetCastServices();
    switch (SpellInt(*pTable, spell, "TargetType"))
    {
    case 0:
        if (targetId == kInvalidObjectId && SpellInt(*pTable, spell, "SelectTarget") != 0)
            targetId = services.FindNearestHostile(*this);
        services.ResolveHit(*this, targetId, styleSlot, moveIndex);
        break;
    case 1: {
        if (services.ApplyScriptedMoveEffect(*this, targetId))
            break;
        const bool flagged = services.GetMoveFlag(styleSlot, moveIndex) || HasStatus(kStatusMoveFlag);
        CGameEffect* pEffect = services.CreateStyleMoveEffect(styleSlot, moveIndex, flagged);
        if (pEffect == nullptr)
            break;
        pEffect->SetCreator(GetObjectId());
        pEffect->SetObject(0, targetId);
        pEffect->SetObject(1, GetObjectId());
        ApplyEffect(pEffect, 0, 0);
        services.OnStyleMoveLanded(*this, targetId, styleSlot, moveIndex);
        break;
    }
    default:
        break;
    }
}

// ---- Animation events ---------------------------------------------------------------------------------------

void CCreature::RemoveCombatAnimationEvents()
{
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    // Listeners die with the model they were registered on: only the same model still holds them.
    if (pBody != nullptr && pBody == m_pCombatEventModel)
    {
        const void* user = reinterpret_cast<void*>(uintptr_t(GetObjectId()));
        for (AnimationEventListener* handle : m_hCombatEvents)
        {
            if (handle == nullptr || (handle == m_hCombatEvents[0] && m_bStarEventSet == 0))
                continue;
            // Only a listener of this creature that the model still holds.
            for (AnimationEventListener* listener : pBody->m_aAnimationListeners)
            {
                if (listener == handle && listener->user == user)
                {
                    pBody->RemoveAnimationEvent(handle);
                    break;
                }
            }
        }
    }
    for (AnimationEventListener*& handle : m_hCombatEvents)
        handle = nullptr;
    m_bStarEventSet = 0;
    m_pCombatEventModel = nullptr;
}

void CCreature::RegisterAnimationEvents()
{
    RemoveCombatAnimationEvents();
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    void* user = reinterpret_cast<void*>(uintptr_t(GetObjectId()));
    const AnimationEventCallback callbacks[6] = {&OnAnyEvent,        &OnCastEvent,       &OnCombatHookEvent,
                                                 &OnCombatHookEvent, &OnCombatHookEvent, &OnCombatHookEvent};
    for (int i = 0; i < 6; ++i)
        m_hCombatEvents[i] = pBody->AddAnimationEvent(callbacks[i], kCombatEventNames[i], user,
                                                      kCastEventTime, kCastEventOnce);
    m_bStarEventSet = m_hCombatEvents[0] != nullptr ? 1 : 0;
    m_pCombatEventModel = pBody;
}
