// What a creature's cast asks of the fighting code: the combat manager's answers about style moves and its
// hit resolution, the style-move effects, the nearest hostile, and a projectile's flight from the projectile
// table. The fighting code installs its implementation; until it does, the built-in one stands for a world
// with no fighting styles (no move casts a spell, no hit is resolved); projectiles fly from their table.
#pragma once

#include <cstdint>

class CCreature;
class CGameEffect;
class CProjectile;

// A projectile a cast sends: who it flies from and to, the style move and spell it carries, how fast and how
// far.
struct CCastFlight
{
    int32_t m_nProjectileRow = 0;
    uint32_t m_idSource = 0;
    uint32_t m_idTarget = 0;
    int32_t m_nMoveIndex = -1;
    int32_t m_nStyleSlot = -1;
    int32_t m_nSpell = 0;
    float m_fSpeed = 0.0f;
    float m_fRange = 0.0f;
};

class ICastServices
{
public:
    virtual ~ICastServices() = default;

    // The move the creature's combat animation queue plays; -1 while the queue is idle.
    virtual int32_t GetQueueAnimation(const CCreature& creature);
    // The spell row the combat manager gives the move of the style; 0 for none.
    virtual int32_t GetMoveSpell(int32_t move, int32_t style);
    // Whether the style move carries its flag (it breaks blocks and marks its effects).
    virtual bool GetMoveFlag(int32_t style, int32_t move);
    // The range scale of the creature's current style.
    virtual float GetStyleRangeScale(const CCreature& creature);
    // The combat manager resolves a hit of the caster on the target for the style move.
    virtual void ResolveHit(CCreature& caster, uint32_t targetId, int32_t style, int32_t move);
    // The nearest hostile of the caster's combat areas; the invalid id for none.
    virtual uint32_t FindNearestHostile(CCreature& caster);
    // The effect of the style move, carrying the move index and the flag (the caller applies it and owns it
    // until then), or null.
    virtual CGameEffect* CreateStyleMoveEffect(int32_t style, int32_t move, bool flagged);
    // True when the caster's scripted-move entry applied its own effect for the cast.
    virtual bool ApplyScriptedMoveEffect(CCreature& caster, uint32_t targetId);
    // The style move's effect has landed on the target.
    virtual void OnStyleMoveLanded(CCreature& caster, uint32_t targetId, int32_t style, int32_t move);
    // The blocker's block breaks (by default it only stops blocking).
    virtual void BreakBlock(CCreature& blocker);
    // Prepares the projectile's flight from its table row (shooter, target, move, style and spell recorded,
    // then CProjectile::SetupFromTable); false when it cannot fly.
    virtual bool SetupProjectile(CProjectile& projectile, const CCastFlight& flight);
};

// The installed services (the built-in ones when none is installed).
ICastServices& GetCastServices();
// Installs the fighting code's services (not owned; they must outlive their installation); null restores
// the built-in ones.
void SetCastServices(ICastServices* services);
