// A creature's statuses, health, effects and death: switching statuses on and off with the side effects some
// of them carry (the healing text of status 5, the combat AI's re-planning, focus mode's panel, sound, screen
// tint and the models' focus look); the single way in for effects (boss rows, duration limits); health
// changes and the start of dying; meter changes; the death effect's row, the dead state and the end of the
// death animation; and the death itself as a row of the dying-type table says.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/dyingtypetable.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"
#include "sound/qorsound.h"
#include "story/camerabehaviormanager.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <cstring>
#include <strings.h>

namespace
{
// The healing text shown when status 5 comes on for a creature whose status texts are on.
constexpr int32_t kHealingFloatyRow = 18;
constexpr int32_t kHealingStrRef = 21010;

// Statuses whose coming and going the combat AI does not re-plan for: a hit reaction, blocking, 24 and
// turning.
bool MarksCombatAI(int status)
{
    // SetStatus asks this only after adding a new entry. AddStatusOnce sets the same flag itself
    // without asking, so a status that comes on through it marks the AI even if it is one of these
    // four.
    return status != 6 && status != 17 && status != 24 && status != 44;
}
} // namespace

// Both the id and the parameter must match, so one status can be told apart by what it was set
// with; SetDead uses this to find a dying status that carries 888. A status number out of range
// answers false.
bool CCreature::HasStatusWithParam(int status, int parameter) const
{
    return status >= 0 && status < kStatusCount && m_Statuses.FindIndexWithValue2(int16_t(status), parameter) >= 0;
}

// A parameter of -1 means "whatever the parameter": switching on then does nothing if the status
// is there in any form, and switching off goes by the id alone. Any other parameter picks out the
// entry that carries it. Switching on something already present leaves its entry and its floating
// text as they are.
void CCreature::SetStatus(int status, int on, int parameter, float /*value*/)
{
    // The range is checked before the number is narrowed to 16 bits; 65541, for one, would
    // otherwise wrap to status 5.
    if (status < 0 || status >= kStatusCount)
        return;
    const int16_t id = int16_t(status);
    if (on != 0)
    {
        // With a parameter given, an entry of the same id but another parameter does not count as
        // present, so the call goes on to add one. Callers that want to change a parameter must
        // therefore switch the status off first, as the shield code in ModifyStat does.
        const bool present =
            parameter == -1 ? m_Statuses.Has(id) : m_Statuses.FindIndexWithValue2(id, parameter) >= 0;
        if (!present)
        {
            // The floating text's handle is stored in the entry, with -1 for none, so that
            // switching the status off can find the text again.
            int32_t floaty = -1;
            if (status == kStatusHealing && m_bStatusFloaty != 0)
                floaty = AddManagedFloatyStrRef(GetObjectId(), kHealingFloatyRow, kHealingStrRef);
            m_Statuses.Add(id, floaty, parameter, 0);
            if (MarksCombatAI(status))
                m_bCombatAIChanged = 1;
        }
    }
    else
    {
        // The text has to go before the entry does, because the entry holds the only handle to it
        // here.
        if (CStatusEntry* pEntry = m_Statuses.Find(id); pEntry != nullptr && pEntry->m_nValue != -1)
            RemoveManagedFloaty(uint32_t(pEntry->m_nValue), GetObjectId());
        if (parameter == -1)
            m_Statuses.Remove(id, 0, 1);
        else
            m_Statuses.RemoveAt(m_Statuses.FindIndexWithValue2(id, parameter), 0);
    }
    if (status == kStatusFocusMode)
        ApplyFocusStatus(on != 0);
}

// Each service is checked for itself, so a missing GUI, campaign or sound system skips its own
// part and leaves the rest of the switch to run.
void CCreature::ApplyFocusStatus(bool on)
{
    // Run on every switch, changed or not: switching focus on again opens the panel and the sound's focus
    // mode again.
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (on)
    {
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        // The banner opens only up to chapter 1, while switching off deletes it in any chapter, so
        // one opened earlier does not outlive the focus mode.
        if (pGui != nullptr && pCampaign != nullptr && pCampaign->GetChapter() <= 1)
            pGui->NewPanel(kPanelFocusBanner);
        if (g_pSound != nullptr)
            g_pSound->EnterFocus(1.0f, 1, 0);
    }
    else
    {
        if (pGui != nullptr)
            pGui->DeletePanel(kPanelFocusBanner);
        if (g_pSound != nullptr)
            g_pSound->ExitFocus(1, 0);
    }
    // The body, then the head, trails its motion ghosts while focus lasts.
    if (CAnimBase* pBase = GetAnimBase())
        for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
            if (Gob* pModel = pBase->GetModel(slot))
                pModel->SetFocusLook(on);
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->UpdateScreenTint();
}

void CCreature::EndStatus17()
{
    // Switching off takes the status's floating text down with it. The script event that tells a
    // fighting creature its block broke joins with the combat AI.
    SetStatus(17, 0, -1, 2.0f);
}

namespace health_detail
{
constexpr int kStatusSecondDeath = 95;
constexpr int kStatusShield = 69;
// A creature with status 39 dies of its next loss; status 32 is a stun (effect type 12) that a loss ends.
constexpr int kStatusDiesOfDamage = 39;
constexpr int kStatusStunnedTillLoss = 32;
// ApplyDeath stores this as the dying status's parameter when its `dying` argument is not 0;
// SetDead looks for it and then marks the dead effect as scripted.
constexpr int32_t kDyingMark = 888;
constexpr int32_t kDyingEffectRow = 32;
constexpr int32_t kDeadEffectRow = 33;
constexpr int32_t kHenchmanDyingRow = 9;
constexpr int32_t kDyingTypeTable = 52;
constexpr int32_t kHealthAppearanceTable = 3;
constexpr uint16_t kShieldEffectType = 50;
constexpr uint16_t kStunEffectType = 12;
constexpr int32_t kBossCrust = 185;
constexpr int32_t kLargeBossCrust = 192;
constexpr int32_t kBossFloatyRow = 17;
constexpr int32_t kBossStrRef = 116743;
// An effect passed on by a boss's substitution is not substituted again: data whose rows name each other
// would otherwise recurse without end.
constexpr int32_t kMaxBossDepth = 1;
constexpr float kPlayerOrBossCap = 5.0f;
constexpr float kOtherCap = 20.0f;

// Gives null when there is no campaign, so callers check the result before they fill it in.
CGameEffect* NewEffect(int32_t row, int32_t parameter)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->CreateGameEffect(row, parameter) : nullptr;
}

const C2DA* HealthRulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// A missing table, a row out of range and a failed read all give the fallback. It is returned
// directly rather than through `value`, so nothing a failed read may have left there gets out.
int32_t HealthTableInt(const C2DA* pTable, int32_t row, const char* column, int32_t fallback)
{
    int32_t value = fallback;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount() || !pTable->GetInt(row, column, value))
        return fallback;
    return value;
}

float HealthTableFloat(const C2DA* pTable, int32_t row, const char* column, float fallback)
{
    float value = fallback;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount() || !pTable->GetFloat(row, column, value))
        return fallback;
    return value;
}

// The death effect's row and parameter that the style of the killing blow names (below 1: none).
int32_t KillingStyleDeathRow(int32_t styleIndex, int32_t* pParameter)
{
    *pParameter = 0;
    return GetCombatServices().GetStyleDeathEffect(styleIndex, pParameter);
}

// The user pointer carries the creature's object id, not its address. The creature is looked up
// anew when the event arrives, so an event for one that is gone finds nothing and is dropped.
void OnDeathAnimationEventThunk(Gob* /*pModel*/, const char* event, void* user, int32_t /*argument*/)
{
    const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(user));
    CGameObject* pObject = GameObjectServices::FindObject(id);
    if (CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr)
        pCreature->OnDeathAnimationEvent(event);
}
} // namespace health_detail

int32_t CCreature::s_bNoDeath = 0;

bool CCreature::IsBoss() const
{
    // The rank table's fourth value marks a boss; the combat AI carries it from its last start.
    const CCombatAI* pAI = FindCombatAI();
    // A creature with no combat AI counts as no boss: its effects are not substituted and, unless
    // it is the player, it gets the longer duration cap.
    return pAI != nullptr && pAI->m_anRank[CCombatAI::kRankBoss] != 0;
}

// Takes ownership of the effect: it is handed to the effect list or deleted, so a caller must set
// every field beforehand and not touch it afterwards. The answer is 0 for a null or discarded
// effect, 1 for one merged into a running effect, and otherwise what the list answers.
int CCreature::ApplyEffect(CGameEffect* pEffect, int32_t loading, int32_t replace)
{
    return ApplyEffectAtDepth(pEffect, loading, replace, 0);
}

int CCreature::ApplyEffectAtDepth(CGameEffect* pEffect, int32_t loading, int32_t replace, int32_t depth)
{
    using namespace health_detail;
    if (pEffect == nullptr)
        return 0;
    const CCombatAI* pAI = FindCombatAI();
    // This comes before every other rule, so even the dying and dead effects made in this file are
    // dropped while the flag is set.
    if (pAI != nullptr && pAI->HasFlag(4))
    {
        delete pEffect;
        return 0;
    }
    const bool boss = IsBoss();
    // If row A names B and B names A, the call at depth 0 swaps A for B, and the call at depth 1
    // skips this block and applies B as it is.
    if (boss && pEffect->m_n2DA > 0 && depth < kMaxBossDepth)
    {
        const C2DA* pTable = HealthRulesTable(pEffect->m_n2DA);
        const int32_t row = pEffect->m_nRowIndex;
        // -1 discards the effect, a positive number is the row of its replacement, and 0, which a
        // missing cell also gives, leaves the effect unchanged.
        const int32_t bossEffect = HealthTableInt(pTable, row, "BossEffect", 0);
        if (bossEffect == -1)
        {
            delete pEffect;
            return 0;
        }
        if (bossEffect > 0)
        {
            const int32_t parameter = HealthTableInt(pTable, row, "BossEffectParam", 0);
            const float duration = HealthTableFloat(pTable, row, "BossEffectDuration", 0.0f);
            const int32_t feedback = HealthTableInt(pTable, row, "BossEffectFeedback", 0);
            if (feedback != 0 && !GameObjectServices::InCutscene() && !IsDeadOrDying())
            {
                CCrustEffect::Create(IsLargeCreature() ? kLargeBossCrust : kBossCrust, GetObjectId(), 0,
                                     CCrustEffect::kTimerByAnimation, 0, 0, 1);
                AddFloatyStrRef(GetObjectId(), kBossFloatyRow, kBossStrRef);
            }
            CGameEffect* pNew = NewEffect(bossEffect, parameter);
            if (pNew != nullptr)
            {
                // The replacement keeps who caused the effect and with what, so later lookups by
                // creator still find it. Its duration comes from the boss columns instead, and the
                // second pass still caps it: a temporary replacement with a duration of 8 starts
                // with 5.
                pNew->m_nCreator = pEffect->m_nCreator;
                pNew->m_nSpellId = pEffect->m_nSpellId;
                pNew->SetObject(1, pEffect->GetObjectRef(1));
                pNew->m_fDuration = duration;
            }
            // The old effect can go only now that its fields are copied. If no replacement could
            // be made, the call below gets null and answers 0.
            delete pEffect;
            return ApplyEffectAtDepth(pNew, loading, replace, depth + 1);
        }
    }

    const bool shortCap = IsPlayer() || boss;
    // A temporary effect whose type and row match one still running only extends that one, so
    // repeated hits do not pile up copies. Running effects with a duration of 0 or less are passed
    // over.
    if (pEffect->IsTemporaryDuration())
    {
        for (int32_t i = 0; i < m_Effects.GetEffectCount(); ++i)
        {
            CGameEffect* pRunning = m_Effects.GetEffectAt(i);
            if (pRunning == nullptr || pRunning->m_nType != pEffect->m_nType ||
                pRunning->m_nRowIndex != pEffect->m_nRowIndex || pRunning->m_fDuration <= 0.0f)
                continue;
            pRunning->ExtendExpiry(pEffect->m_fDuration, shortCap ? 1 : 0);
            const bool mark = (pEffect->m_nSubtype & CGameEffect::kHostileBit) != 0 || pEffect->m_bScripted != 0;
            int32_t blocked = 0;
            const int32_t answer = HitQuery(pEffect->m_nSpellId, mark ? 1 : 0, pEffect->m_nCreator, &blocked);
            // The merged effect never reaches the list, so a broken block is settled here. It
            // takes a hostile or scripted effect, damage at least equal to the answer of HitQuery,
            // and a creature that is blocking; 30 against an answer of 30 is enough.
            if (mark && pEffect->m_nEffectiveDamage >= uint32_t(answer) && HasStatus(kStatusBlocking))
                BreakBlock();
            delete pEffect;
            return 1;
        }
        // A duration of 12 is cut to 5 for the player or a boss and stays 12 for others, where 30
        // would become 20. Effects that are not temporary skip this block and go to the list
        // uncapped.
        const float cap = shortCap ? kPlayerOrBossCap : kOtherCap;
        if (pEffect->m_fDuration > cap)
            pEffect->m_fDuration = cap;
    }
    return m_Effects.ApplyEffect(pEffect, loading, replace);
}

// The order matters: the minimum, the player's hold at 1 and the cap at the base all come before
// the hurt sound and the dying check, so both judge the value that is really kept. While death is
// prevented and `force` is 0, the new value is not stored at all, yet the dying check still runs
// on the old one.
void CCreature::SetHealth(float value, int32_t force)
{
    if (IsDeathPrevented(0) && force == 0)
    {
        StartDyingIfDown();
        return;
    }
    // Read before the write, so that the sound below plays only when the creature crosses into
    // being badly hurt and not on each further loss.
    const bool wasHurt = IsBadlyHurt();
    // With a minimum of 0, a value of -20 becomes 0 and the creature goes down; with a minimum of
    // 1 it stays at 1, which StartDyingIfDown does not count as down.
    m_fHealth = value < float(m_nMinimumHealth) ? float(m_nMinimumHealth) : value;

    CPlayerCreature* pPlayer = AsPlayerCreature();
    if (pPlayer != nullptr && m_fHealth < 1.0f)
    {
        // The tabs panel and the scripts' no-death switch both hold the player at 1.
        CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
        const bool tabsOpen = pGui != nullptr && pGui->IsPanelOpen(kPanelInGameTabs);
        // 1 is the lowest health that StartDyingIfDown lets live, so the hold also keeps the dying
        // effect from starting.
        if (tabsOpen || s_bNoDeath != 0)
            m_fHealth = 1.0f;
    }
    const float base = float(GetHealthBase());
    if (m_fHealth > base)
        m_fHealth = base;

    if (!wasHurt && IsBadlyHurt())
    {
        if (pPlayer == nullptr)
            PlaySoundSetEntry(11);
        else
        {
            // The player speaks the line alone unless an active companion is alive to share it;
            // then it is an even chance between the player's entry 11 and the companion's entry
            // 22.
            uint32_t henchmanId = kInvalidObjectId;
            pPlayer->GetActiveHenchmanId(&henchmanId);
            CGameObject* pObject = GameObjectServices::FindObject(henchmanId);
            CCreature* pHenchman = pObject != nullptr ? pObject->AsCreature() : nullptr;
            if (pHenchman == nullptr || pHenchman->IsDeadOrDying() || !pHenchman->GetActiveBit())
                PlaySoundSetEntry(11);
            else if (crt::rand() % 2 == 0)
                PlaySoundSetEntry(11);
            else
                pHenchman->PlaySoundSetEntry(22);
        }
    }
    if (pPlayer != nullptr)
        pPlayer->UpdateHeartbeat();
    StartDyingIfDown();
}

// Anything below 1 counts as down, so 0.6 is enough. SetHealth calls this after each change, and
// the dead and dying statuses keep a creature already going down from getting a second dying
// effect.
void CCreature::StartDyingIfDown()
{
    using namespace health_detail;
    if (m_fHealth >= 1.0f || HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return;
    int32_t parameter = 1;
    int32_t row = kDyingEffectRow;
    // -1 means that no style is on record; the plain dying row 32 with parameter 1 then stands.
    if (m_nLastAttackerStyle != -1)
    {
        int32_t styleParameter = 0;
        const int32_t styleRow = KillingStyleDeathRow(m_nLastAttackerStyle, &styleParameter);
        // Row 2 takes effect only at the second death: the first marks status 95 and dies plainly.
        if (styleRow == 2 && !HasStatus(kStatusSecondDeath))
            SetStatus(kStatusSecondDeath, 1, -1, 2.0f);
        else if (styleRow >= 1)
        {
            // Row 2 gets here only when status 95 was already on, while other positive rows get
            // here at once. A style that names a row below 1 leaves row 32 and parameter 1 in
            // place.
            row = styleRow;
            parameter = styleParameter;
        }
    }
    CGameEffect* pEffect = NewEffect(row, parameter);
    if (pEffect == nullptr)
        return;
    // All of this must be set before ApplyEffect, which takes the effect over and, for a boss,
    // copies the spell, the creator and object 1 to the replacement.
    pEffect->SetHostile(1);
    pEffect->m_nSpellId = m_nLastAttackerStyle;
    pEffect->m_nCreator = GetLastDamagerId();
    pEffect->SetObject(1, GetLastDamagerId());
    ApplyEffect(pEffect, 0, 0);
}

// Type 0 changes health, 1 chi, 2 focus and 3 drunkenness; other types do nothing. A negative
// amount is a loss, and only a loss of health passes through the shield and the two damage
// statuses.
void CCreature::ModifyStat(int32_t type, float amount)
{
    using namespace health_detail;
    switch (type)
    {
    case 0:
        if (amount < 0.0f)
        {
            if (HasStatus(kStatusShield))
            {
                // The shield's parameter is the damage it can still take. A shield of 30 hit for
                // 12 keeps 18 and health is untouched; a shield of 10 hit for 12 gives -2, so the
                // shield ends and 2 points go on to health.
                const int32_t left = GetStatusParam(kStatusShield) + crt::FloatToInt(amount);
                if (left > 0)
                {
                    // The shield takes the whole blow and keeps what is left of it.
                    SetStatus(kStatusShield, 0, -1, 2.0f);
                    // The old entry had to go first: SetStatus does not rewrite a parameter, and
                    // the new number would be added as a separate entry.
                    SetStatus(kStatusShield, 1, left, 2.0f);
                    return;
                }
                amount = float(left);
                if (CGameEffect* pShield = m_Effects.FindEffect(kShieldEffectType, 1))
                    m_Effects.RemoveEffect(pShield);
                // The status is switched off in its own right, so it ends even when no shield
                // effect was found to remove.
                SetStatus(kStatusShield, 0, -1, 2.0f);
            }
            else
            {
                // Both statuses are looked at only when there is no shield. A blow that meets one,
                // even if it breaks through, neither sets off status 39 nor ends the stun.
                if (HasStatus(kStatusDiesOfDamage))
                {
                    if (CGameEffect* pEffect = NewEffect(kDyingEffectRow, 4))
                    {
                        pEffect->SetHostile(1);
                        ApplyEffect(pEffect, 0, 0);
                    }
                }
                if (HasStatus(kStatusStunnedTillLoss))
                {
                    if (CGameEffect* pFrozen = m_Effects.FindEffect(kStunEffectType, -1))
                        m_Effects.RemoveEffect(pFrozen);
                }
            }
        }
        SetHealth(m_fHealth + amount, 0);
        break;
    case 1:
        SetChi(m_fChi + amount);
        break;
    case 2:
        m_FocusMeter.AddCurrent(amount);
        break;
    case 3:
        SetDrunk(m_fDrunk + amount);
        break;
    default:
        break;
    }
}

// Returns the row to die by and, where that row is swapped, writes it into the effect too, so the
// two agree. The first rule that fits wins: the player's side, then low gore, then scripted or
// non-default deaths, and last the dying type of the creature's appearance.
int32_t CCreature::ChooseDeathEffectRow(CGameEffect* pEffect)
{
    using namespace health_detail;
    if (pEffect == nullptr)
        return 0;
    int32_t row = pEffect->m_nRowIndex;
    const bool ally = IsPlayer() || m_bHenchman == 1;
    // In a cutscene the player and companions keep the row they were given, unless it is 0 or 1;
    // those fall through to row 9 as they would outside one.
    if (GameObjectServices::InCutscene() && row != 0 && row != 1 && ally)
        return row;
    if (ally)
    {
        pEffect->m_nRowIndex = kHenchmanDyingRow;
        return kHenchmanDyingRow;
    }
    IGameOptions* pOptions = GameObjectServices::GetOptions();
    // Missing options count as full gore.
    const bool fullGore = pOptions == nullptr || pOptions->GetGore() != 0;
    if (!fullGore)
    {
        // A row with no low-gore substitute stays as it is. Either way the method ends here, so
        // with gore off the appearance's own death is not looked up.
        const int32_t lowGore = HealthTableInt(HealthRulesTable(kDyingTypeTable), row, "LowGoreEffect", 0);
        if (lowGore > 0)
        {
            pEffect->m_nRowIndex = lowGore;
            return lowGore;
        }
        return row;
    }
    if (pEffect->m_bScripted != 0 || m_bUseDefaultDeath == 0)
        return row;
    const IApplication* pApp = GameObjectServices::GetApplication();
    const CDyingTypeTable* pTypes = pApp != nullptr ? pApp->GetDyingTypes() : nullptr;
    if (pTypes == nullptr)
        return row;
    // The appearance names a dying type, and that type's columns 3 and 4 give an effect row and
    // its parameter.
    const int32_t dyingType = HealthTableInt(HealthRulesTable(kHealthAppearanceTable), GetAppearanceType(), "DeathType", 0);
    const int32_t effectRow = pTypes->Get(dyingType, 3);
    const int32_t parameter = pTypes->Get(dyingType, 4);
    if (effectRow < 0)
        return row;
    // For rows 32 and 33 the parameter is itself the dying row to use: effect row 32 with
    // parameter 7 turns this death into row 7. With any other row the creature gets that effect in
    // addition, and the death keeps its own row.
    if (effectRow == kDyingEffectRow || effectRow == kDeadEffectRow)
    {
        pEffect->m_nRowIndex = parameter;
        return parameter;
    }
    // The dying status goes on before the extra effect, so that if the effect lowers health,
    // StartDyingIfDown does not begin another death.
    if (!HasStatus(kStatusDying))
        SetStatus(kStatusDying, 1, -1, 2.0f);
    if (CGameEffect* pOwn = NewEffect(effectRow, parameter))
    {
        pOwn->m_nCreator = GetObjectId();
        ApplyEffect(pOwn, 0, 0);
    }
    return row;
}

void CCreature::SetDead()
{
    using namespace health_detail;
    // This must be read before the next line, which removes the dying status together with its
    // mark.
    const bool scripted = HasStatusWithParam(kStatusDying, kDyingMark);
    SetStatus(kStatusDying, 0, -1, 2.0f);
    SetStatus(kStatusDead, 1, -1, 2.0f);
    // An inactive creature only changes its statuses; it gets no weapon update and no dead effect.
    if (!GetActiveBit())
        return;
    UpdateStyleWeapon(0);
    if (CGameEffect* pDeath = NewEffect(kDeadEffectRow, 0))
    {
        if (scripted)
            pDeath->m_bScripted = 1;
        ApplyEffect(pDeath, 0, 0);
    }
}

void CCreature::ListenForDeathAnimation()
{
    using namespace health_detail;
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    // Repeated calls for the same body register once. If the body model has been replaced since,
    // the stored pointer differs and the new model gets its own listener.
    if (m_hDeathAnimEvent != nullptr && m_pDeathEventModel == pBody)
        return;
    m_pDeathEventModel = pBody;
    m_hDeathAnimEvent = pBody->AddAnimationEvent(&OnDeathAnimationEventThunk, "*",
                                                 reinterpret_cast<void*>(uintptr_t(GetObjectId())), 10, 1);
}

void CCreature::OnDeathAnimationEvent(const char* event)
{
    // The event must read "done" followed by the animation's name. The first part ignores case and
    // the second does not: "DONEdiebck2" passes, "doneDieBck2" does not. Matching the first four
    // characters also guarantees that `event + 4` lies within the string.
    if (event == nullptr || strncasecmp(event, "done", 4) != 0 || std::strcmp(event + 4, "diebck2") != 0)
        return;
    SetDead();
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    // A listener lives on the model it was registered on; a new model never had it.
    if (pBody != nullptr && pBody == m_pDeathEventModel && m_hDeathAnimEvent != nullptr)
        pBody->RemoveAnimationEvent(m_hDeathAnimEvent);
    // Both are cleared so that ListenForDeathAnimation can register again for a later death.
    m_hDeathAnimEvent = nullptr;
    m_pDeathEventModel = nullptr;
}

// Answers 1 once the current move has an entry with a living object as partner and an effect type
// of 0 or more, even if type 0 means nothing is applied. With no move, an index outside the queue,
// a negative type or no partner creature it answers 0.
int32_t CCreature::ApplyScriptedMoveEffect()
{
    using namespace health_detail;
    if (m_nScriptedMoveIndex == -1)
        return 0;
    CCombat* pCombat = CCombatAI::GetCombatManager();
    CCutsceneMoveQueue* pQueue = pCombat != nullptr ? pCombat->GetCutsceneMoves() : nullptr;
    if (pQueue == nullptr || m_nScriptedMoveIndex < 0 || m_nScriptedMoveIndex >= pQueue->GetCount())
        return 0;
    const CCutsceneMove& entry = (*pQueue)[m_nScriptedMoveIndex];
    CGameObject* pObject = GameObjectServices::FindObject(entry.m_nPartnerId);
    CCreature* pPartner = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (entry.m_nEffectType < 0 || pPartner == nullptr)
        return 0;
    if (entry.m_nEffectType > 0)
    {
        if (CGameEffect* pEffect = NewEffect(entry.m_nEffectType, entry.m_nEffectParameter))
        {
            if (pEffect->IsTemporaryDuration())
            {
                // The entry's time is in milliseconds; a frame of no length counts as one of a millisecond.
                const float frame = GetFrameSeconds();
                // The result is a number of frames: 300 milliseconds at 0.03 seconds a frame is
                // 300 / 30 = 10. ApplyEffect may still cap it.
                pEffect->m_fDuration = entry.m_fEffectTime / (1000.0f * (frame > 0.0f ? frame : 0.001f));
            }
            // In ApplyEffect the scripted mark counts like the hostile bit when a block is tested,
            // and in ChooseDeathEffectRow it keeps the appearance's own death from being used.
            pEffect->m_bScripted = 1;
            pEffect->m_nCreator = GetObjectId();
            pPartner->ApplyEffect(pEffect, 0, 0);
        }
    }
    return 1;
}

namespace death_detail
{
using health_detail::kDyingMark;
using health_detail::kDyingTypeTable;
constexpr int32_t kStatTransferEffectRow = 42;
constexpr int kStatusInvisible = 56;
constexpr int kStatusSupport = 53;
constexpr int32_t kHealingCrust = 10;
constexpr uint16_t kDeathScriptEvent = 10;
// Death animations out of combat: the one of the special game mode, and the ordinary fall.
constexpr int32_t kGameModeDeathAnimation = 98;
constexpr int32_t kDeathAnimation = 300;
constexpr int32_t kHenchmanDeathLine = 24;

// A missing table, row or cell reads as 0, which ApplyDeath's tests for 1 or more take as "not
// asked for".
int32_t DyingInt(int32_t row, const char* column)
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kDyingTypeTable) : nullptr;
    int32_t value = 0;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount() || !pTable->GetInt(row, column, value))
        return 0;
    return value;
}

CGameEffect* NewDeathEffect(int32_t row, int32_t parameter)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->CreateGameEffect(row, parameter) : nullptr;
}

// Status `status` with the parameter unless present; the combat AI re-plans when it comes on.
void AddStatusOnce(CCreature& creature, int status, int32_t parameter)
{
    // When the mark 888 is asked for, a dying status without it does not count as present, so the
    // marked one is still added.
    const bool present =
        parameter == -1 ? creature.HasStatus(status) : creature.HasStatusWithParam(status, parameter);
    if (present)
        return;
    creature.SetStatus(status, 1, parameter, 2.0f);
    creature.m_bCombatAIChanged = 1;
}
} // namespace death_detail


void CPlayerCreature::OnPlayerDeath()
{
    // The fights the player falls in are held: they neither end nor let their participants go.
    for (int32_t i = 0; i < m_TriggerIds.GetCount(); ++i)
    {
        if (CTriggerCombatArea* pArea = m_TriggerIds.GetCombatArea(i, 0))
            pArea->SetHold(1);
    }
}

void CPlayerCreature::OnActiveHenchmanFell()
{
    // The companion is marked defeated in the player's record until it is raised again; the henchman panel
    // shows its fall from the creature's health.
    const int32_t slot = m_nActiveHenchman;
    if (slot >= 0 && slot < kHenchmanSlotCount)
        m_aHenchmanRecords[slot].m_bDefeated = 1;
}

// Says nothing when there is no companion, or when it is dead, dying or inactive.
void CPlayerCreature::ActiveHenchmanSpeak(int32_t entry)
{
    uint32_t id = kInvalidObjectId;
    GetActiveHenchmanId(&id);
    CGameObject* pObject = GameObjectServices::FindObject(id);
    CCreature* pHenchman = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pHenchman != nullptr && pHenchman != this && !pHenchman->IsDeadOrDying() && pHenchman->GetActiveBit())
        pHenchman->PlaySoundSetEntry(entry);
}

// `row` is a row of the dying-type table, whose columns decide most of what follows; a `dying`
// other than 0 leaves the mark that SetDead reads. Old effects are cleared first, then the
// creature is put into its dying state, then its fall is shown, and the effects the row asks for
// are applied along the way.
void CCreature::ApplyDeath(int32_t dying, int32_t row, int32_t /*unused*/)
{
    using namespace death_detail;
    const uint32_t self = GetObjectId();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CPlayerCreature* pSelfPlayer = AsPlayerCreature();
    if (pSelfPlayer != nullptr)
    {
        pSelfPlayer->OnPlayerDeath();
        if (m_bInCombat != 0)
            pSelfPlayer->ActiveHenchmanSpeak(kHenchmanDeathLine);
    }
    if (pPlayer != nullptr && pPlayer != this && IsActiveHenchman())
        pPlayer->OnActiveHenchmanFell();

    if (m_bChiCrustShown != 0)
    {
        CCrustEffect::Remove(self, GetAlignmentCrustRow(), 0);
        m_bChiCrustShown = 0;
    }
    // This has to precede the effects applied further down, such as the stat transfer and the
    // row's own effect, or it would wipe them out.
    RemoveAllEffects();
    m_TimedStatuses.RemoveAll(0);

    // The dying status must be on before health drops to 0, because SetHealth ends in
    // StartDyingIfDown, which would otherwise apply a further dying effect.
    AddStatusOnce(*this, kStatusDying, dying != 0 ? kDyingMark : -1);
    SetHealth(0.0f, 0);

    if (pSelfPlayer != nullptr)
    {
        // The death's cutscene takes the camera from where it stands, with no kept place and no jump.
        if (CCameraBehaviorManager* pCameras = GetPlayerCameraManager(*pSelfPlayer, false))
        {
            pCameras->m_bSwitchMarker = 0;
            pCameras->m_bNoJump = 0;
        }
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            pCampaign->StartCutscene(kInvalidObjectId, 1, 0, -1.0f, -1.0f, 0);
    }
    else if (pPlayer != nullptr && pPlayer->GetCurrentTargetId() == self && m_nMarkerFloatyId >= 0)
    {
        RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), self);
        m_nMarkerFloatyId = -1;
        m_nMarkerState = -1;
    }
    // The fallen body keeps animating wherever the camera is.
    SetModelsFlag(1);
    PlaySoundSetEntry(3);
    GameObjectServices::PostScriptEvent(self, GetLastDamagerId(), kDeathScriptEvent);

    const int32_t deactivate = DyingInt(row, "Deactivate");
    const int32_t transfer = DyingInt(row, "StatTransfer");
    if (transfer >= 1)
    {
        if (CGameEffect* pEffect = NewDeathEffect(kStatTransferEffectRow, transfer))
            ApplyEffect(pEffect, 0, 0);
    }

    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (m_bInCombat != 0)
    {
        // A creature knocked down by a move that carried it no further stays on the ground.
        const bool noMove = m_pCombatReaction == nullptr || m_pCombatReaction->m_nMoveId == -1 ||
                            GameObjectServices::InCutscene();
        const int32_t kind = m_pAnimQueue != nullptr ? m_pAnimQueue->GetCurrentKind() : CCombatAnimQueue::kKindIdle;
        // Left lying are only creatures whose queue is at kind 5 or 6 with no reaction move to
        // play out. A forced move with parameter 16 or 1 still gets the death animation.
        const bool lying = noMove && (kind == 5 || kind == 6) && !HasStatusWithParam(kStatusForcedMove, 16) &&
                           !HasStatusWithParam(kStatusForcedMove, 1);
        if (!lying && m_pAnimQueue != nullptr)
            m_pAnimQueue->QueueDeath(DyingInt(row, "Animation"));
    }
    else
    {
        const IApplication* pApp = GameObjectServices::GetApplication();
        if (pApp != nullptr && pApp->GetGameMode() != 0)
            m_AnimController.PlayAnimation(kGameModeDeathAnimation, 1.0f, 0, 0.0f, nullptr);
        else
        {
            PlayAnimation(kDeathAnimation, 1.0f, 0, 0, 0);
            // SetDead normally waits for the fall to finish and report it. A creature that is to
            // be deactivated, or has no body to report the end, is declared dead at once.
            if (deactivate < 1 && pBody != nullptr)
                ListenForDeathAnimation();
            else
                SetDead();
        }
    }

    const int32_t areaEffect = DyingInt(row, "AreaVisualEffect");
    // The upper limit guards the cast to 16 bits: 65537 would otherwise turn into effect 1.
    if (areaEffect >= 1 && areaEffect <= 0xFFFF)
        VisualEffect_CreateInArea(uint16_t(areaEffect), 1, 0, 0, 0.0f, GetPosition());
    if (deactivate < 1)
        CCrustEffect::EndAllForObject(self);
    else
    {
        VisualEffect_DestroyAll();
        CCrustEffect::DestroyAllForObject(self);
    }
    const int32_t crust = DyingInt(row, "CrustEffect");
    if (crust >= 1)
    {
        if (DyingInt(row, "PlayEndOnly") != 0)
            CCrustEffect::Remove(self, crust, 0);
        else
            CCrustEffect::Create(crust, self, 3, CCrustEffect::kTimerByAnimation, 0, 0, 1);
    }
    if (DyingInt(row, "Invisible") >= 1 && m_pAnimBase != nullptr)
    {
        for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
        {
            if (Gob* pModel = m_pAnimBase->GetModel(slot))
            {
                pModel->SetModAlpha(0.0f);
                pModel->SetHidden();
            }
        }
        AddStatusOnce(*this, kStatusInvisible, -1);
    }
    // Once 0, this stays 0. Until then each death takes the row's value, and ChooseDeathEffectRow
    // consults it before using the appearance's own death.
    if (m_bUseDefaultDeath != 0)
        m_bUseDefaultDeath = DyingInt(row, "UseDefaultDeathType");
    const int32_t effectRow = DyingInt(row, "Effect");
    if (effectRow >= 1)
    {
        if (CGameEffect* pEffect = NewDeathEffect(effectRow, DyingInt(row, "EffectParam")))
        {
            if (pPlayer != nullptr)
                pEffect->SetObject(1, pPlayer->GetObjectId());
            ApplyEffect(pEffect, 0, 0);
        }
    }
    m_LootDrops.OnDamage(this, 1);
    // Effects a companion gave the player carry its id as creator, which is how they are found and
    // taken off when it falls.
    if (HasStatus(kStatusSupport) && pPlayer != nullptr && pPlayer != this && IsActiveHenchman())
    {
        if (CGameObject_Effects* pEffects = pPlayer->GetEffects())
            pEffects->RemoveEffectsByCreator(self);
        CCrustEffect::Remove(self, kHealingCrust, 1);
    }
}
