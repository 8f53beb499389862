// What the meter and compound effect handlers share: their tables read with the row checked first, the
// effects they spawn and hand to a creature, the statuses and crusts they switch, and the look-up by id
// that tells a handler whether the effect it runs for is still listed after a nested apply.
#pragma once

#include <cstdint>

class C2DA;
class CCreature;
class CGameEffect;
class CGameObject;
class CScriptEvent;

namespace effecthandlers
{
// Rows of the effect-definition table that spawn one meter change: damage (0 health, 1 chi, 2 focus,
// 3 drunkenness) and restore.
constexpr int32_t kDamageRows[4] = {21, 23, 24, 25};
constexpr int32_t kRestoreRows[4] = {9, 10, 11, 12};

// A numbered table of the rules; null when absent.
C2DA* Table(int32_t index);
// Whether the row is one of the table's rows; a missing table or a row outside it is reported as a
// warning naming the handler (tables come from data, and a row past the end would read the default in
// every column as if it were a row).
bool HasRow(const C2DA* pTable, int32_t row, const char* handler);
// Cells by column number (0 is the label column) or label; an empty or missing cell reads 0.
int32_t IntAt(const C2DA* pTable, int32_t row, int32_t column);
float FloatAt(const C2DA* pTable, int32_t row, int32_t column);
int32_t IntOf(const C2DA* pTable, int32_t row, const char* column);
float FloatOf(const C2DA* pTable, int32_t row, const char* column);
// An empty cell reads `empty` instead.
int32_t IntOfOr(const C2DA* pTable, int32_t row, const char* column, int32_t empty);

// A new effect of the effect-definition row with that parameter, made by the campaign; null when none.
CGameEffect* Spawn(int32_t row, int32_t parameter);
// Hands the effect to the creature (which takes it over); nothing for a null effect. A null creature
// deletes the effect.
void ApplyTo(CCreature* pCreature, CGameEffect* pEffect);
// `pEffect` while it is still listed on the object with that id; null once a nested apply removed it, so
// the caller never uses it again.
CGameEffect* FindListed(CGameObject* pObject, const CGameEffect* pEffect, uint64_t id);

// The creature of an object id; null when there is none.
CCreature* CreatureOf(uint32_t objectId);
bool IsDeadOrDying(const CCreature* pCreature);
// The player's selected henchman; the invalid id when none.
uint32_t ActiveHenchmanId();
// Statuses with the value 2.0 every handler passes.
void SetStatus(CCreature* pCreature, int32_t status, int32_t on, int32_t parameter);
// Status 5 with the healing text silenced: the creature's status-feedback flag is cleared for the call.
void SetStatusQuietly(CCreature* pCreature, int32_t status, int32_t on, int32_t parameter);
// A crust held until it is removed, and one that ends by itself after `ms`.
void StartHeldCrust(CCreature* pCreature, int32_t row);
void StartTimedCrust(CCreature* pCreature, int32_t row, int32_t ms);
void RemoveCrust(CCreature* pCreature, int32_t row);
// Feedback text of a text reference (CEffectListHandler::ShowEffectFeedback) and its removal.
void ShowFeedback(CCreature* pCreature, CGameEffect* pEffect, int32_t strRef);
void TakeDownFeedback(CCreature* pCreature, CGameEffect* pEffect);
// The henchman panel (when open) gains the text reference.
void RefreshHenchmanStatus(int32_t strRef);
// An AI event carrying the script event, posted from the caller to the target at once.
void PostScriptEvent(uint32_t callerId, uint32_t targetId, CScriptEvent* pEvent);

// The creature's combat animation queue operations the handlers use.
void QueueFlush(CCreature* pCreature);
void QueuePlayReady(CCreature* pCreature);
void QueueHitReaction(CCreature* pCreature, int32_t animation, int32_t kind, int32_t veto);
// An animation queued as an entry of kind 12.
void QueueAnimation(CCreature* pCreature, int32_t animation);

// Adds the signed amount to a meter (0 health, 1 chi, 2 focus, 3 drunkenness) as the creature's ModifyStat
// does (the shield of status 69, the death of status 39, a stun broken by a health loss); an amount that is
// not finite changes nothing.
void ChangeMeter(CCreature* pCreature, int32_t meter, float amount);
} // namespace effecthandlers
