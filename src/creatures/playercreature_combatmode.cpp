// The player's combat mode: entering and leaving it, engagement, the chi check of the styles, the low-health
// heartbeat, the wait and pose at the end of a fight, the alignment glow while exploring, and the player's
// questions about the combat areas it stands in.
#include "creatures/playercreature.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "gui/floaty.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "combat/animqueuering.h"
#include "objects/gameobject_effects.h"
#include "objects/areablueprint.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/animinstance.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "sound/qorsound.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <algorithm>

namespace combatmode_detail
{
// Statuses: 18 focus mode, 45 held out of the fight, 49 no style may be afforded, 72 a transformation that
// pays no chi, 80 and 81 the reward feedback shown.
constexpr int kStatusFocusMode = 18;
constexpr int kStatusHeldOut = 45;
constexpr int kStatusNoStyleCost = 49;
constexpr int kStatusFreeChi = 72;
constexpr int kStatusRewardA = 80;
constexpr int kStatusRewardB = 81;
constexpr int kStatusCombatCameraBlend = 63;
// Status 42: the player is on its way back to the style it had before a temporary one; effect type 23 the
// transformation that a style switch may have brought.
constexpr int kStatusChangeBack = 42;
constexpr uint16_t kEffectTypeTransformed = 23;
// The meters a style's cost may ask for, in the order they are tested.
constexpr int32_t kMeterHealth = 0;
constexpr int32_t kMeterChi = 1;
constexpr int32_t kMeterFocus = 2;
// What a refused style shows: the floaty rows and their talk-table lines.
constexpr int32_t kFloatyNoChi = 14;
constexpr int32_t kStrRefNoChi = 113474;
constexpr int32_t kFloatyNoFocus = 15;
constexpr int32_t kStrRefNoFocus = 75430;
// The scene layer of the exploration-only objects.
constexpr int kExplorationLayerBit = 3;
// The banner that tells the player about free targeting.
constexpr int32_t kPanelFreeTarget = 101;
// Below this share of the health base the heartbeat beats; its rumble patterns start at 27.
constexpr float kHeartbeatHealthFraction = 0.3f;
constexpr int32_t kHeartbeatRumblePattern = 27;
// The companion's sound-set entry when a fight starts.
constexpr int32_t kSoundEntryCombatStart = 25;
// The end-of-fight poses, their queue entry and speed.
constexpr int32_t kPoseBody = 188;
constexpr int32_t kPoseMind = 189;
constexpr int32_t kPoseDefault = 190;
constexpr int32_t kPoseEntryKind = 18;
constexpr float kPoseBlend = 1.5f;
constexpr float kPoseSpeed = 1.8f;
// Alignment bands (rows 0..6): lowest, highest, crust row, icon, idle animation.
constexpr int32_t kAlignmentTable = 164;
constexpr int32_t kAlignmentBands = 7;
constexpr int32_t kBandLow = 1;
constexpr int32_t kBandHigh = 2;
constexpr int32_t kBandCrust = 3;
constexpr int32_t kBandIcon = 5;
constexpr int32_t kBandIdle = 6;
constexpr float kAlignmentIdleSeconds = 15.0f;
constexpr int32_t kIdleAnimation = 8;

// Without a campaign this answers false, so the callers behave as if no cutscene were on.
bool CutsceneRuns()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0;
}

const C2DA* RulesTableNumber(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// A band's cell; an empty or missing cell counts as 0.
int32_t BandCell(const C2DA& table, int32_t row, int32_t column)
{
    int32_t value = 0;
    if (!table.GetIntByIndex(row, column, value))
        value = 0;
    return value;
}

// The first band whose range holds the alignment; -1 without the table or a band.
int32_t AlignmentBand(const C2DA* pTable, int32_t alignment)
{
    // A band of 0 or more therefore also proves that the table exists, and callers use it without
    // testing the pointer again.
    if (pTable == nullptr)
        return -1;
    // A shorter table is read only as far as it goes, and rows past the seventh are ignored.
    const int32_t rows = std::min(pTable->GetRowCount(), kAlignmentBands);
    // Both ends belong to the band, and where two bands share a value the lower row wins. Blank
    // cells read as 0, so a row with both limits blank matches alignment 0.
    for (int32_t row = 0; row < rows; ++row)
        if (alignment >= BandCell(*pTable, row, kBandLow) && alignment <= BandCell(*pTable, row, kBandHigh))
            return row;
    return -1;
}

void SetExplorationLayer(CArea* pArea, bool on)
{
    IScene* pScene = pArea != nullptr ? pArea->GetProviderScene() : nullptr;
    if (pScene == nullptr)
        return;
    pScene->SetLayerBit(kExplorationLayerBit, on);
    SetRenderListDirty();
    pScene->SetVisibilityFlag(on);
}

// Seconds until the creature's body is through with what it plays: the rest of the top animation at its
// speed and the animations queued behind it; -1 without a body or an animation.
float RemainingAnimationSeconds(const CCreature& creature)
{
    CAnimBase* pBase = const_cast<CCreature&>(creature).GetAnimBase();
    const Gob* pBody = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return -1.0f;
    const char* name = nullptr;
    float time = 0.0f;
    float length = 0.0f;
    float speed = 1.0f;
    int32_t flags = 0;
    const AnimationInstance* pTop = pBody->GetTopInstance(&name, &time, &length, &flags, &speed);
    if (pTop == nullptr || length <= 0.0f)
        return -1.0f;
    // This must be computed before the loop below, which overwrites time and speed. A 3 second
    // animation at 1 second and speed 2 leaves 1 second; a queued one of 2 seconds brings the
    // result to 3. A speed of 0 or less counts as 1, which keeps the division valid.
    float seconds = (length - time) / (speed > 0.0f ? speed : 1.0f);
    // The animations chained behind it wait their turn.
    for (int32_t i = 0; i < pBody->GetInstanceCount(); ++i)
    {
        float queuedLength = 0.0f;
        const AnimationInstance* pQueued = pBody->GetInstance(i, &name, &time, &queuedLength, &flags, &speed);
        // The top animation is already counted, so it is left out here, and instances without the
        // queued flag add no waiting time.
        if (pQueued != nullptr && pQueued != pTop && (flags & kAnimQueued) != 0 && queuedLength > 0.0f)
            seconds += queuedLength;
    }
    return seconds;
}

// The floating text of a conversation, when it shows, lays itself out for the HUD that comes or goes.
void RelayoutFloatingText(CGuiPanelManager* pGui)
{
    if (CGuiPanel* pPanel = pGui != nullptr ? pGui->GetPanel(kPanelFloatingText) : nullptr)
        pPanel->RefreshControlLayouts();
}

// An unknown id and an object that is not a creature both give null, so callers need a single
// test.
CCreature* CreatureById(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}
} // namespace combatmode_detail

// The idle seconds before the alignment glow shows; one for the process, as the game keeps it.
float CPlayerCreature::s_fAlignmentIdleTimer = combatmode_detail::kAlignmentIdleSeconds;

// Switches between exploring and fighting. The enter branch returns on its own; the code after it
// is the way out of the fight. Much of what entering sets is set back there, so a step added to
// one side usually needs its counterpart on the other.
void CPlayerCreature::SetCombatMode(int32_t inCombat, int32_t withGems)
{
    using namespace combatmode_detail;
    const int32_t was = m_bInCombat;
    // The flag is reduced to 0 or 1 so that the comparison with the old value holds for any
    // nonzero argument; asking for the mode already set does nothing. It is stored before the work
    // starts because UpdateHeartbeat, called further down, reads it.
    m_bInCombat = inCombat != 0 ? 1 : 0;
    if (m_bInCombat == was)
        return;
    IApplication* pApp = GameObjectServices::GetApplication();
    CArea* pArea = GetArea();
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    CCombat* pCombat = CCombatAI::GetCombatManager();
    // The target is dropped in both directions, so none is carried from exploring into a fight or
    // out of one.
    SetTarget(OBJECT_INVALID, 0);
    if (m_bInCombat != 0)
    {
        // The fight is played from the combat controls while it lasts (a cutscene keeps its own).
        if (pApp != nullptr && !CutsceneRuns())
            pApp->HoldCombatInput(1);
        SetExplorationLayer(pArea, false);
        D3DLogPrintf("Player Combat Mode Activated\n");
        SetStatus(kStatusFocusMode, 0, -1, 0.0f);
        if (pApp != nullptr)
        {
            pApp->UpdateScreenTint();
            pApp->HideHud();
        }
        SetStatus(kStatusRewardA, 0, -1, 0.0f);
        SetStatus(kStatusRewardB, 0, -1, 0.0f);
        // Raises m_bCanEngage, without which IsEngaged stays false. While status 72 is on, the
        // call changes nothing.
        SetFreeTargetMode(1);
        if (pCombat != nullptr)
            pCombat->ResetPlayerCommands();
        // Gem effects are touched only when the caller asks, here and on the way out, so both
        // calls need a matching withGems.
        if (withGems != 0)
            m_GemHolder.ApplyGemEffects(1);
        ClearSelectedObject(1);
        // A style the player cannot pay for gives way to the appearance's own style.
        const int32_t current = m_lstStyles.empty() ? -1 : GetCurrentStyleId();
        const C2DA* pStyles = RulesTableNumber(kStyleTable);
        int32_t cost = 0;
        // Only a style with a listed cost of 1 or more is checked; a missing row or cell leaves
        // the style alone. The check runs with show set to 1, so the player sees which meter fell
        // short.
        if (current >= 0 && pStyles != nullptr && pStyles->GetInt(current, "StyleCost", cost) && cost >= 1 &&
            HasChiForStyle(current, 1) == 0)
        {
            // The default style may not be among the known ones. The id is then left as it is,
            // because a negative index cast to size_t would read far outside the list.
            m_nCurrentStyleIndex = FindKnownStyle(GetDefaultStyleId());
            if (m_nCurrentStyleIndex >= 0)
                m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(m_nCurrentStyleIndex)]->m_nStyleId);
        }
        if (pArea != nullptr)
            pArea->StopRoomAnimLoops();
        combatmode_detail::RelayoutFloatingText(pGui);
        // A player who enters the fight already low on health need not wait for the next update to
        // hear the heartbeat.
        UpdateHeartbeat();
        // The fight's music: the combat area's own track.
        CQorArrayList<CTriggerCombatArea*> areas;
        GetActiveCombatAreas(areas);
        // Without an active combat area neither the music nor the companion's line starts.
        for (int32_t i = 0; i < areas.GetCount(); ++i)
        {
            const int32_t music = GetCombatAreaMusic(*areas[i], pArea);
            // The track is passed on as 16 bits, so 0, negative numbers and anything above 65535
            // are refused rather than cut down to some other track.
            if (g_pSound != nullptr && music > 0 && music <= 0xFFFF)
            {
                g_pSound->SetOverrideMusic(uint16_t(music));
                g_pSound->RequestOverrideMusic();
                g_pSound->SwitchCombatMusic(1);
            }
            ActiveHenchmanSpeak(kSoundEntryCombatStart);
        }
        return;
    }

    // The hold is released without asking about a cutscene, unlike on entry; a fight that ends
    // inside one would otherwise keep the combat input held.
    if (pApp != nullptr)
        pApp->HoldCombatInput(0);
    RestorePreCombatStyle();
    SetExplorationLayer(pArea, true);
    if (!CutsceneRuns() && m_pCameraManager)
        m_pCameraManager->RestoreDefRoomCameraBehavior();
    if (pApp != nullptr)
        pApp->ShowHud();
    // UpdateHeartbeat cannot be relied on here: it returns early during a cutscene or while the
    // combat HUD is hidden, and the beat would go on.
    StopHeartbeat();
    combatmode_detail::RelayoutFloatingText(pGui);
    // A won fight may end with its area's victory animation.
    if (const int32_t endAnimation = GetCombatAreaEndAnimation(); endAnimation >= 0)
        PlayAnimation(endAnimation, 1.0f, 0, 0, 0);
    if (pApp != nullptr && pApp->GetFocusCreatureId() != OBJECT_INVALID)
        pApp->DeactivateFocusMode(1);
    // These two statuses were switched off when the fight began and come back now that it is over.
    SetStatus(kStatusRewardA, 1, -1, 0.0f);
    SetStatus(kStatusRewardB, 1, -1, 0.0f);
    if (g_pSound != nullptr)
    {
        g_pSound->SwitchCombatMusic(0);
        g_pSound->UpdateMusic();
    }
    if (pApp != nullptr)
        pApp->OnCombatModeEnded();
    if (withGems != 0)
        m_GemHolder.ApplyGemEffects(0);
    CompanionLeavesCombat();
    if (pArea != nullptr)
        pArea->StartRoomAnimLoops();
    // UpdateCombatEndWait plays the pose once per fight and sets this flag; left at 1, the next
    // fight would end without a pose.
    m_bVictoryPosePlayed = 0;
    if (m_pCameraManager)
    {
        if (CBehaviorCombatCamera* pCamera = m_pCameraManager->GetCombatCamera())
            pCamera->StartShake(0, 0, 0);
        m_pCameraManager->m_bScriptedHandOver = 0;
    }
    DeactivateProjectiles();
    // The fight may end while the camera still waits in its transition. The input token is given
    // back first, and clearing the flag then stops UpdateCombatEndWait from going on with the
    // wait.
    if (m_pCameraManager && m_pCameraManager->m_bTransitionFlag != 0)
    {
        m_pCameraManager->ReleaseInputToken();
        m_pCameraManager->m_bTransitionFlag = 0;
    }
}

void CPlayerCreature::CompanionLeavesCombat()
{
    // The selected companion's fight ends with the player's (no form it took for the fight is kept).
    if (m_nActiveHenchman >= 0)
        HenchmanLeaveCombat(m_nActiveHenchman, 0);
    // Starts as invalid, so the id has a defined value even if the call below fills in nothing.
    uint32_t henchmanId = OBJECT_INVALID;
    GetActiveHenchmanId(&henchmanId);
    CCreature* pCompanion = combatmode_detail::CreatureById(henchmanId);
    // This catches a companion that is still fighting after the call above. The player itself is
    // excluded, so that its own LeaveCombat is not started from inside the end of its fight.
    if (pCompanion != nullptr && pCompanion != this && pCompanion->m_bInCombat != 0)
        pCompanion->LeaveCombat(0);
}

// Takes the style from the "StyleSuper" column of the appearance's row. Without a row, a table or
// a cell the answer is style 0, so callers always get an id, though not necessarily one the player
// knows.
int32_t CPlayerCreature::GetDefaultStyleId() const
{
    const C2DA* pTable = combatmode_detail::RulesTableNumber(kAppearanceTable);
    int32_t style = 0;
    if (!HasAppearanceRow() || pTable == nullptr || !pTable->GetInt(GetAppearanceType(), "StyleSuper", style))
        style = 0;
    return style;
}

// Being in combat is not enough: engaging must be allowed through SetFreeTargetMode, and there
// must be a current target, a locked target or an engaged targeting state. Status 45 overrules
// them.
bool CPlayerCreature::IsEngaged() const
{
    using namespace combatmode_detail;
    return m_bInCombat != 0 && m_bCanEngage != 0 &&
           (GetCurrentTargetId() != OBJECT_INVALID || GetLockedTargetId() != OBJECT_INVALID ||
            m_Targeting.m_bEngaged != 0) &&
           !HasStatus(kStatusHeldOut);
}

// Tests focus and health as well as chi, and takes nothing from them. Returns 1 when each tested
// meter covers its cost and 0 otherwise. Status 49 refuses at once and shows nothing, even with
// show set.
int32_t CPlayerCreature::HasChiForStyle(int32_t styleId, int32_t show) const
{
    using namespace combatmode_detail;
    if (HasStatus(kStatusNoStyleCost))
        return 0;
    struct Meter
    {
        int32_t stat;
        float value;
    };
    // The order decides what the player is told, since the first meter that falls short ends the
    // test: chi, then focus, then health. Chi is cut to a whole number, so 10.7 counts as 10.
    const Meter meters[] = {{kMeterChi, float(int32_t(GetChi()))},
                            {kMeterFocus, GetFocus()},
                            {kMeterHealth, float(GetHealth())}};
    for (const Meter& meter : meters)
    {
        // Status 72 waives the chi cost alone; focus and health are still asked for.
        if (meter.stat == kMeterChi && HasStatus(kStatusFreeChi))
            continue;
        int32_t noStat = 0;
        // Having exactly the cost is enough: 20 against a cost of 20 passes, 19 does not. The call
        // also fills noStat, the crust effect shown on refusal.
        if (float(GetStyleCostCondition(styleId, meter.stat, &noStat)) <= meter.value)
            continue;
        if (show != 0)
        {
            CCrustEffect::Create(noStat, GetObjectId(), 3, -1, 1, 0, 1);
            // A shortage of health shows the crust effect without a floating text.
            if (meter.stat == kMeterChi)
                AddFloatyStrRef(GetObjectId(), kFloatyNoChi, kStrRefNoChi);
            else if (meter.stat == kMeterFocus)
                AddFloatyStrRef(GetObjectId(), kFloatyNoFocus, kStrRefNoFocus);
        }
        return 0;
    }
    return 1;
}

void CPlayerCreature::SetFreeTargetMode(int32_t flag)
{
    using namespace combatmode_detail;
    // The request is dropped whole, so m_bCanEngage keeps the value it had before status 72 came
    // on.
    if (HasStatus(kStatusFreeChi))
        return;
    // Set before the GUI is looked up, so that engagement works the same without a panel manager.
    m_bCanEngage = flag != 0 ? 1 : 0;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return;
    CPanelCurSelObj* pTargetPanel = pGui->GetCurSelObjPanel();
    if (m_bCanEngage != 0)
    {
        if (pGui->IsPanelOpen(kPanelFreeTarget))
        {
            pGui->DeletePanel(kPanelFreeTarget);
            if (pTargetPanel != nullptr)
                pTargetPanel->SetActive(true);
        }
        return;
    }
    // The banner is already up, so a repeated request must not open a second one.
    if (pGui->IsPanelOpen(kPanelFreeTarget))
        return;
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    // The banner appears up to chapter 1; later chapters change the mode without it.
    if (pCampaign != nullptr && pCampaign->GetChapter() <= 1)
        pGui->NewPanel(kPanelFreeTarget);
    if (pTargetPanel != nullptr)
        pTargetPanel->SetActive(false);
}

// Starts, adjusts or stops the low-health sound and rumble from the current health. Safe to
// repeat: a cue that plays is not started again, and the rumble is changed only when its pattern
// changes.
void CPlayerCreature::UpdateHeartbeat()
{
    using namespace combatmode_detail;
    // A cutscene freezes the heartbeat as it is, neither starting nor stopping it; the same holds
    // below for a combat HUD that exists but is hidden.
    if (CutsceneRuns())
        return;
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        if (CGuiPanel* pHud = pGui->GetPanel(kPanelFloatingCombat); pHud != nullptr && !pHud->IsShown())
            return;
    // The heartbeat belongs to combat mode: outside it, it only stops.
    const float base = m_bInCombat != 0 ? float(GetHealthBase()) : 0.0f;
    // Outside combat, or with a health base of 0, the fraction becomes 1 and the beat stops
    // without a division by zero. With 25 of 100 health it is 0.25, below the limit of 0.3;
    // exactly 30 of 100 already stops the beat.
    const float fraction = base > 0.0f ? float(GetHealth()) / base : 1.0f;
    if (fraction >= kHeartbeatHealthFraction)
    {
        StopHeartbeat();
        return;
    }
    if (g_pSound != nullptr)
    {
        if (!m_cHeartbeat.IsPlaying())
            g_pSound->PlayCue(&m_cHeartbeat, "gui_heartbeat", -1, 0, 0);
        // Sent on each pass, also when the cue was already playing, so the sound follows the
        // health as it changes.
        g_pSound->SetVoiceParameter(&m_cHeartbeat, "health", fraction, 0);
    }
    // The pattern follows the fraction; a pattern that runs on is left to loop rather than restarted each
    // frame.
    const int32_t pattern = kHeartbeatRumblePattern + int32_t(10.0f * fraction);
    CRumbleManager* pRumble = GameObjectServices::GetRumbleManager();
    if (pattern != m_nHeartbeatRumble || pRumble == nullptr)
    {
        // The old pattern must stop before the new one starts, or a looping one would run on
        // beneath it. A fraction of 0.25 gives 27 + 2 = 29, and 0.05 gives 27.
        if (pRumble != nullptr && m_nHeartbeatRumble >= 0)
            pRumble->StopPattern(m_nHeartbeatRumble);
        if (pRumble != nullptr)
            pRumble->PlayPattern(pattern, 0, 0);
    }
    m_nHeartbeatRumble = pattern;
}

// May be called when nothing beats, as UpdateHeartbeat does whenever health is high enough. A cue
// that plays or holds a voice goes back through the sound system; otherwise the cue is released
// directly.
void CPlayerCreature::StopHeartbeat()
{
    if (g_pSound != nullptr && (m_cHeartbeat.IsPlaying() || m_cHeartbeat.HasVoice()))
        g_pSound->ReleaseCue(&m_cHeartbeat, 1);
    else
        m_cHeartbeat.Release(1);
    if (m_nHeartbeatRumble >= 0)
        if (CRumbleManager* pRumble = GameObjectServices::GetRumbleManager())
            pRumble->StopPattern(m_nHeartbeatRumble);
    // -1 stands for no pattern, so a second call stops nothing, and the next low-health update
    // sees a changed pattern and starts it.
    m_nHeartbeatRumble = -1;
}

// Runs the wait between the last blow and the end of combat mode. The player's target is updated
// even without a wait; the rest needs the camera's transition flag.
void CPlayerCreature::UpdateCombatEndWait()
{
    if (CCombat* pCombat = CCombatAI::GetCombatManager())
        pCombat->UpdatePlayerTarget();
    if (!m_pCameraManager || m_pCameraManager->m_bTransitionFlag == 0)
        return;
    // The pose waits until the animation queue is idle, so it does not cut into a running move. A
    // player without a queue does not wait.
    if (m_bVictoryPosePlayed == 0 && (m_pAnimQueue == nullptr || !m_pAnimQueue->IsBusy()))
    {
        PlayCombatEndPose();
        // Set even if PlayCombatEndPose refused to play, as in scripted combat, so the attempt is
        // not repeated and the victory is still marked.
        m_bVictoryPosePlayed = 1;
        if (CCombat* pCombat = CCombatAI::GetCombatManager())
            pCombat->m_bVictory = 1;
    }
    if (IApplication* pApp = GameObjectServices::GetApplication();
        pApp != nullptr && pApp->GetFocusCreatureId() != OBJECT_INVALID)
        pApp->DeactivateFocusMode(1);
    m_pCameraManager->UpdateCombatEndWait();
}

int32_t CPlayerCreature::ChooseCombatEndPose(int32_t body, int32_t mind, int32_t spirit)
{
    using namespace combatmode_detail;
    // Values below 1 are raised to 1, so 0 and -2 weigh the same.
    body = std::max(body, 1);
    mind = std::max(mind, 1);
    spirit = std::max(spirit, 1);
    // Stays when spirit is strictly the highest: 2, 2, 5 gives 190. With 3, 3, 2 the first test
    // picks 188 and the second replaces it with 189; three equal values also end at 189.
    int32_t pose = kPoseDefault;
    if (body >= mind && body >= spirit)
        pose = kPoseBody;
    // Mind wins a tie with Body.
    if (mind >= body && mind >= spirit)
        pose = kPoseMind;
    return pose;
}

void CPlayerCreature::PlayCombatEndPose()
{
    using namespace combatmode_detail;
    // The fight must still be on, so this has to run before SetCombatMode(0) clears the flag.
    if (m_bInCombat == 0 || CutsceneRuns() || m_bScriptedCombat != 0)
        return;
    const int32_t pose = ChooseCombatEndPose(GetStatBase(4), GetStatBase(5), GetStatBase(6));
    m_nCombatEndPose = pose;
    const CStyleDescriptor* pStyle = GetCurrentStyleDescriptor();
    if (m_pAnimQueue != nullptr)
    {
        // The queue is brought to its ready state before the pose is added, so the pose follows
        // from there.
        m_pAnimQueue->PlayReady(-1.0f);
        CAnimQueueEntry entry;
        entry.m_nKind = kPoseEntryKind;
        entry.m_nAnimation = pose;
        // Without a current style the entry carries style 0 at level 0.
        entry.m_nStyle = pStyle != nullptr ? pStyle->m_nStyleId : 0;
        entry.m_nStyleLevel = pStyle != nullptr ? uint8_t(pStyle->m_nStyleLevel) : 0;
        entry.m_fBlend = kPoseBlend;
        entry.m_fSpeed = CombatEndPoseSpeed(pose);
        m_pAnimQueue->QueueEntry(&entry, 0);
    }
    if (g_pSound != nullptr)
    {
        g_pSound->SwitchCombatMusic(1);
        g_pSound->UpdateMusic();
    }
}

// Chooses a speed that stretches the pose over the remaining fall, with 1.8 as the upper limit. A
// 3 second pose over a 4 second fall plays at 0.75; a 6 second pose over 2 seconds would need 3
// and gets 1.8.
float CPlayerCreature::CombatEndPoseSpeed(int32_t pose) const
{
    using namespace combatmode_detail;
    const float remaining = GetParticipantAnimationLength();
    float length = 0.0f;
    CAnimBase* pBase = const_cast<CPlayerCreature*>(this)->GetAnimBase();
    const Gob* pBody = pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    const CQorString name =
        g_pRules != nullptr ? g_pRules->GetAnimationContainer().GetEntryFor(pose, this).m_sName : CQorString();
    // With nobody dying the remaining time is -1, and the fixed speed is used. The same goes for a
    // missing body, name or animation, and the test on length rules out a speed of 0.
    if (remaining <= 0.0f || pBody == nullptr || name.IsEmpty() || !pBody->HasAnimation(name.CStr(), &length, nullptr) ||
        length <= 0.0f)
        return kPoseSpeed;
    // The pose ends together with the longest fall of the last opponents.
    return std::min(length / remaining, kPoseSpeed);
}

void CPlayerCreature::UpdateAlignmentGlow(int32_t animation)
{
    using namespace combatmode_detail;
    const uint32_t self = GetObjectId();
    // Fights and cutscenes end the glow. The remembered crust row stays, so the effect can still
    // be looked up by it later.
    if (CutsceneRuns() || m_bInCombat != 0)
    {
        if (m_nAlignmentCrust > 0)
            CCrustEffect::End(CCrustEffect::Find(self, m_nAlignmentCrust));
        return;
    }
    const C2DA* pTable = RulesTableNumber(kAlignmentTable);
    const int32_t band = AlignmentBand(pTable, GetAlignment());
    // The table may be dereferenced here because a valid band is never returned without one.
    const int32_t crust = band >= 0 ? BandCell(*pTable, band, kBandCrust) : 0;
    if (crust <= 0)
        return;
    CCrustEffect* pShown = m_nAlignmentCrust > 0 ? CCrustEffect::Find(self, m_nAlignmentCrust, true) : nullptr;
    // The alignment has moved into a band with another effect, so the old glow ends before the new
    // row is remembered; afterwards it could no longer be found by that row.
    if (pShown != nullptr && m_nAlignmentCrust != crust)
    {
        CCrustEffect::End(pShown);
        pShown = nullptr;
    }
    m_nAlignmentCrust = crust;
    // Looks for the new row as well, so a glow already on the player is not created twice.
    if (pShown == nullptr)
        pShown = CCrustEffect::Find(self, crust, true);
    if (animation == kIdleAnimation && pShown == nullptr)
    {
        // Counts down only while the plain idle plays and no glow shows. It stays at 0 after the
        // glow starts, and only another animation puts the 15 seconds back.
        s_fAlignmentIdleTimer -= GetFrameSeconds();
        if (s_fAlignmentIdleTimer <= 0.0f)
        {
            s_fAlignmentIdleTimer = 0.0f;
            CCrustEffect::Create(crust, self, 1, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
            // A band without an idle animation of its own keeps the plain idle.
            int32_t idle = -1;
            if (!pTable->GetIntByIndex(band, kBandIdle, idle))
                idle = -1;
            if (idle >= 0)
            {
                // Remembered so that the branch below does not take the band's own idle for
                // movement and end the glow it came with.
                m_nAlignmentAnim = idle;
                PlayAnimation(idle, 1.0f, 0, 0, 0);
            }
        }
    }
    else if (animation != kIdleAnimation && animation != m_nAlignmentAnim)
    {
        s_fAlignmentIdleTimer = kAlignmentIdleSeconds;
        if (pShown != nullptr)
            CCrustEffect::End(pShown);
        m_nAlignmentAnim = kIdleAnimation;
    }
}

CQorString CPlayerCreature::GetAlignmentIcon(int32_t alignment)
{
    using namespace combatmode_detail;
    const C2DA* pTable = RulesTableNumber(kAlignmentTable);
    const int32_t band = AlignmentBand(pTable, alignment);
    CQorString icon;
    // The band is tested first because the table may be null when there is none. A missing cell
    // also gives an empty string.
    if (band < 0 || !pTable->GetCellString(band, kBandIcon, icon))
        return CQorString();
    return icon;
}

void CPlayerCreature::GetActiveCombatAreas(CQorArrayList<CTriggerCombatArea*>& out) const
{
    // The list is emptied first, so a caller may reuse one and still gets just the areas of this
    // call.
    out.SetSize(0);
    for (int32_t i = 0; i < m_TriggerIds.GetCount(); ++i)
    {
        if (CTriggerCombatArea* pArea = m_TriggerIds.GetCombatArea(i, 1))
            out.Add(pArea);
    }
}

// A creature listed in two areas counts twice, so the result answers whether hostiles remain
// rather than how many different ones there are. Ids that no longer lead to a creature are
// skipped.
int32_t CPlayerCreature::CountHostileParticipants() const
{
    CQorArrayList<CTriggerCombatArea*> areas;
    GetActiveCombatAreas(areas);
    int32_t count = 0;
    for (int32_t a = 0; a < areas.GetCount(); ++a)
        for (int32_t i = 0; i < areas[a]->GetParticipantCount(); ++i)
        {
            const CCreature* pCreature = combatmode_detail::CreatureById(areas[a]->GetParticipant(i));
            if (pCreature != nullptr && pCreature != this && IsHostileTarget(pCreature))
                ++count;
        }
    return count;
}

bool CPlayerCreature::IsAnyCombatAreaHeld() const
{
    CQorArrayList<CTriggerCombatArea*> areas;
    GetActiveCombatAreas(areas);
    for (int32_t a = 0; a < areas.GetCount(); ++a)
        if (areas[a]->GetHold() != 0)
            return true;
    return false;
}

bool CPlayerCreature::IsCombatOver() const
{
    CQorArrayList<CTriggerCombatArea*> areas;
    GetActiveCombatAreas(areas);
    // Standing in no active area is not a finished fight. Otherwise no hostile participant may be
    // left and no area may be held; one held area keeps the fight open after the last hostile is
    // gone.
    return areas.GetCount() > 0 && CountHostileParticipants() == 0 && !IsAnyCombatAreaHeld();
}

void CPlayerCreature::MarkCombatParticipants(int32_t on)
{
    CQorArrayList<CTriggerCombatArea*> areas;
    GetActiveCombatAreas(areas);
    for (int32_t a = 0; a < areas.GetCount(); ++a)
        for (int32_t i = 0; i < areas[a]->GetParticipantCount(); ++i)
            if (CCreature* pCreature = combatmode_detail::CreatureById(areas[a]->GetParticipant(i)))
                pCreature->SetStatus(combatmode_detail::kStatusCombatCameraBlend, on != 0 ? 1 : 0, 0, 0.0f);
}

// Gives the longest remaining animation among the dying participants, or -1 when nobody is dying.
// With falls of 1.5 and 2.5 seconds left it returns 2.5, which CombatEndPoseSpeed divides by.
float CPlayerCreature::GetParticipantAnimationLength() const
{
    CQorArrayList<CTriggerCombatArea*> areas;
    GetActiveCombatAreas(areas);
    float longest = -1.0f;
    for (int32_t a = 0; a < areas.GetCount(); ++a)
        for (int32_t i = 0; i < areas[a]->GetParticipantCount(); ++i)
        {
            CCreature* pCreature = combatmode_detail::CreatureById(areas[a]->GetParticipant(i));
            if (pCreature == nullptr || !pCreature->HasStatus(kStatusDying))
                continue;
            // A dying creature without a body or animation yields -1 and so cannot shorten the
            // result.
            longest = std::max(longest, combatmode_detail::RemainingAnimationSeconds(*pCreature));
        }
    return longest;
}

void CPlayerCreature::RestorePreCombatStyle()
{
    using namespace combatmode_detail;
    const CStyleChangeRecord* pLast = m_StyleChanges.GetLast();
    if (pLast == nullptr)
        return;
    // Stays -1 if the record gives no style, which the check below treats as nothing to go back
    // to.
    int32_t previousStyle = -1;
    uint64_t effectId = 0;
    pLast->GetValues(&previousStyle, &effectId, nullptr, nullptr);
    // The record applies while the style to go back to is one the player still knows.
    if (previousStyle < 0 || KnowsStyle(previousStyle) == 0)
        return;
    // Set before either way back begins. The direct switch clears it again at the end, while the
    // way through the transformation returns with it still set.
    SetStatus(kStatusChangeBack, 1, 1, 2.0f);
    CGameObject_Effects* pEffects = GetEffects();
    if (pEffects != nullptr && pEffects->FindEffect(kEffectTypeTransformed, -1) != nullptr)
    {
        // Ending the transformation takes the player back to its own form and style.
        pEffects->RemoveEffectById(effectId, 0);
        return;
    }
    StartStyleSwitch(previousStyle, 0, 1);
    SetStatus(kStatusChangeBack, 0, -1, 2.0f);
}

// Takes the highest victory animation among the areas without hostile participants. Starting from
// -1 means that areas without a valid number change nothing, and SetCombatMode plays only a result
// of 0 or more.
int32_t CPlayerCreature::GetCombatAreaEndAnimation() const
{
    int32_t animation = -1;
    for (int32_t i = 0; i < m_TriggerIds.GetCount(); ++i)
    {
        const CTriggerCombatArea* pArea = m_TriggerIds.GetCombatArea(i, 0);
        if (pArea != nullptr && !pArea->HasHostileParticipants(false))
            animation = std::max(animation, pArea->m_Rewards.m_nRewardVictoryAnimation);
    }
    return animation >= 0 ? animation : -1;
}

// The combat area's own track goes first, then that of the surrounding area's sound environment.
// With neither the result is 0, which SetCombatMode takes as no music to start.
int32_t CPlayerCreature::GetCombatAreaMusic(const CTriggerCombatArea& area, const CArea* pArea)
{
    if (area.m_nCombatMusicState != 0)
        return area.m_nCombatMusicState;
    const CSoundEnvironment* pEnvironment = pArea != nullptr ? pArea->GetSoundEnvironment(0) : nullptr;
    return pEnvironment != nullptr ? pEnvironment->m_nCombatMusicState : 0;
}
