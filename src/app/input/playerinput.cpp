/*
 * Turns each frame's combat input table into player actions, and holds the two host classes
 * through which those actions reach the game. ProcessCombatInput reads the table: movement is
 * stored, chi, focus, targeting and style records act at once, and block and attack records go
 * into a small command buffer. Update, the per-frame step, holds that buffer briefly, flushes it
 * as combined button bits and passes the stored movement on. Both halves share the buttons-down
 * mask, the input state and the targeting cooldown, which Update counts down. The default host
 * falls back to neutral answers where the app or campaign is absent; the combat host forwards to
 * the player creature, the combat styles and the HUD's style selector. Quick load and two debug
 * text builders stand apart from this flow.
 */
#include "app/input/playerinput.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/input/xbinput.h"
#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "base/2da.h"
#include "base/qortlktable.h"
#include "combat/combat.h"
#include "combat/combatstyles.h"
#include "combat/styletable.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/worldtimer.h"
#include "screens/panelfloatstyle.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

#include <algorithm>
#include <cmath>

namespace
{

// Combat records of the combat table.
enum : int
{
    // The numbering also fixes the order of handling, because ProcessCombatInput walks the records
    // upwards: combat pause (16) is seen before start (18), and the right target trigger (25)
    // before the left (26).
    kRecordBlock = 0,
    kRecordLookY = 1,
    kRecordLookX = 2,
    kRecordChiStrike = 3,
    kRecordFocus = 11,
    kRecordChiHeal = 13,
    kRecordStrongAttack = 14,
    kRecordMoveY = 15,
    kRecordCombatPause = 16,
    kRecordAttack = 17,
    kRecordStart = 18,
    kRecordMoveX = 19,
    kRecordStyleDown = 20,
    kRecordStyleLeft = 21,
    kRecordStyleRight = 23,
    kRecordStyleUp = 24,
    kRecordTargetRight = 25,
    kRecordTargetLeft = 26,
    // The ten slot records must stay consecutive, since the slot number is found by subtraction:
    // record 31 selects slot 3.
    kRecordStyleSlot0 = 28,
    kRecordStyleSlot9 = 37,
    kRecordQuickLoad = 41,
    // One past the last record the combat loop visits, so a record numbered 43 or higher would not
    // be handled.
    kCombatRecordCount = 43,
};

// Degrees a second the player camera orbits with the look stick fully over.
constexpr float kStickOrbitDegreesPerSecond = 180.0f;

// Record values of the bit-pair and event kinds.
constexpr int32_t kPressed = 1;
// The block and attack records pass these values straight to AddCommand as the command type, so
// they have to agree with the command type constants.
constexpr int32_t kReleased = 2;
constexpr int32_t kHeld = 3;

// Creature statuses read and written here.
enum : int
{
    kStatusChiHeal = 5,
    kStatusBusy = 16,
    // ProcessChiStrike turns one charge level off before it turns the next on, so it leaves at
    // most one of the three set.
    kStatusChiCharge1 = 19,
    kStatusChiCharge2 = 20,
    kStatusChiCharge3 = 21,
    kStatusChiPowerUp = 22,
    kStatusChiStrikeArmed = 23,
    kStatusNoStyleSwitch = 54,
    kStatusNoHeal = 72,
};

// Tutorial input events (category, event).
constexpr int32_t kEventChiStrikeOff = 1058;
constexpr int32_t kEventChiStrikeOn = 1059;
constexpr int32_t kEventFocusOn = 1048;
constexpr int32_t kEventFocusOff = 1049;
constexpr int32_t kEventChiHealOn = 1060;
constexpr int32_t kEventChiHealOff = 1061;
constexpr int32_t kEventPauseOn = 1056;
constexpr int32_t kEventPauseOff = 1057;
constexpr int32_t kEventStyleSelect = 1064;
constexpr int32_t kEventNextTarget = 1052;
constexpr int32_t kEventPreviousTarget = 1053;
constexpr int32_t kEventTargetChosen = 1054;
constexpr int32_t kEventFreeTargetingOff = 1055;
constexpr int32_t kEventEvade = 1050;
constexpr int32_t kEventOtherCategory = 1065;
constexpr int32_t kScriptEventInput = 11;

// The fighting style whose block animations 194-196 change how block is pressed and released.
constexpr int32_t kBlockStyle = 76;
constexpr int32_t kCameraPlayer = 4206;
constexpr int32_t kCameraCombat = 4207;
constexpr int32_t kCameraCutscene = 4208;
constexpr int32_t kCameraCombatFree = 4211;
// The area whose cutscene camera turns the movement sideways.
constexpr uint32_t kSideViewAreaIndex = 81;

constexpr int32_t kCrustNoChi = 180;
constexpr int32_t kCrustNoFocus = 181;
constexpr int32_t kTextNoChi = 113474;
constexpr int32_t kTextNoHeal = 115440;
constexpr int32_t kFloatyWarning = 14;
constexpr int32_t kFloatyNotice = 16;
constexpr int32_t kFocusHintStrRef = 107590;
constexpr int32_t kFocusHintCategory = 13;
// Five seconds in microseconds, the unit of GetGameTimeUs, counted from the first press of a
// series.
constexpr uint64_t kFocusHintWindowUs = 5000000;
constexpr int32_t kQuickLoadSlotStrRef = 130592;
constexpr int32_t kFocusDrainEffectRow = 11;

void SetStatusOff(CCreature& creature, int status)
{
    creature.SetStatus(status, 0, -1, 2.0f);
}

void SetStatusOn(CCreature& creature, int status)
{
    creature.SetStatus(status, 1, -1, 2.0f);
}

void ShowCrust(CCreature& creature, int32_t row)
{
    CCrustEffect::Create(row, creature.GetObjectId(), 3, -1, 1, 0, 1);
}

// Shared by every CPlayerInput that is given no host, so m_pHost is not null and is called without
// a check.
CPlayerInputHost g_DefaultPlayerInputHost;

} // namespace

// ---- The default host
// ------------------------------------------------------------------------------------

void CPlayerInputHost::SetLookInput(CPlayerCreature& /*player*/, float /*x*/, float /*y*/)
{
}

// Kept behind the host so that ProcessFocus can be run against a different source of focus.
float CPlayerInputHost::GetFocusAmount(CPlayerCreature& player)
{
    return player.GetFocus();
}

void CPlayerInputHost::ApplyFocusDrain(CPlayerCreature& /*player*/, uint32_t creatorId, int32_t amount)
{
    // Effects cannot be applied to creatures yet: the effect is made as it will be, then dropped.
    if (g_pAppBase == nullptr || g_pAppBase->m_pCampaign == nullptr)
        return;
    // Ownership stays here: the effect is filled in and deleted again, so the player's focus is
    // unchanged after this call.
    CGameEffect* effect = g_pAppBase->m_pCampaign->CreateGameEffect(kFocusDrainEffectRow, 0);
    if (effect == nullptr)
        return;
    effect->SetCreator(creatorId);
    effect->SetDurationType(2);
    effect->SetInteger(0, amount);
    delete effect;
}

int32_t CPlayerInputHost::GetCameraBehaviorType()
{
    if (g_pAppBase == nullptr || g_pAppBase->m_pCampaign == nullptr)
        return -1;
    return g_pAppBase->m_pCampaign->GetCameraBehaviorType();
}

// Needs a player with a camera manager and does nothing otherwise. The caller passes the movement
// already arranged for the camera; the look axes are read from the table here.
void CPlayerInputHost::FeedPlayerCamera(float x, float y, CInputControlTable& table, float frameTime)
{
    CPlayerCreature* player = g_pAppBase != nullptr && g_pAppBase->m_pCampaign != nullptr
                                  ? g_pAppBase->m_pCampaign->GetPlayerCreature()
                                  : nullptr;
    if (player == nullptr || !player->m_pCameraManager)
        return;
    const float lookX = table.GetRecord(kRecordLookX).value;
    const float lookY = table.GetRecord(kRecordLookY).value;
    // The player camera orbits by the mouse's movement; the look stick adds a steady turn.
    const int port = std::max(g_pAppBase->m_Input.GetActivePort(), 0);
    // The mouse deltas come from the active port, with port 0 standing in while no port is active
    // (a negative number).
    const DIMOUSESTATE& mouse = g_pAppBase->m_Input.GetBindings(port).GetMouseState();
    // Mouse movement is already a per-frame amount, so only the stick's share is scaled by the
    // frame time. With lX = 4, the stick half over and a frame of 0.02 s the turn is 4 + 0.5 * 180
    // * 0.02 = 5.8.
    const float turn = float(mouse.lX) + lookX * kStickOrbitDegreesPerSecond * frameTime;
    // Follows the combined turn, so vertical mouse movement alone leaves it at 0, and so do a
    // mouse and stick that cancel out exactly.
    player->m_bCameraOrbitInput = turn != 0.0f ? 1 : 0;
    player->m_pCameraManager->HandleCameraInput(x, y, lookX, lookY, frameTime, turn, float(mouse.lY));
}

// Answers 0 without an app, which ProcessCombatInput treats as one of the two settings that permit
// tap evades.
int32_t CPlayerInputHost::GetEvadeTapOption()
{
    if (g_pAppBase == nullptr)
        return 0;
    const int port = std::max(g_pAppBase->m_Input.GetActivePort(), 0);
    return g_pAppBase->m_Input.GetBindings(port).GetInputOption(3);
}

uint64_t CPlayerInputHost::GetGameTimeUs()
{
    // Without a timer the time stands still at 0, so for the focus hint all presses then fall into
    // one window.
    if (g_pAppBase == nullptr || g_pAppBase->m_pGameTimer == nullptr)
        return 0;
    return g_pAppBase->m_pGameTimer->GetTime();
}

bool CPlayerInputHost::PrepareQuickLoadSlot(const CQorString& slot)
{
    // Only read through: unpacking would empty the running game's in-progress folder before the archive
    // proves sound, and the load request unpacks the slot itself.
    return SaveSlotExists(slot) && ExtractSaveGameArchive(slot, 0) == SAVEARCHIVE_OK;
}

// ---- Construction and reset
// ------------------------------------------------------------------------------

// ---- The game's host
// ------------------------------------------------------------------------------------

namespace
{
// Lets each forwarding method below turn into a no-op when there is no combat or the combat has no
// styles.
CCombatStyles* StylesOf(CCombat* combat)
{
    return combat != nullptr ? combat->GetStyles() : nullptr;
}


// The HUD's floating style selector, when the GUI manager holds one.
CPanelFloatStyle* HeldStyleSelector()
{
    // The dynamic_cast also gives null when the holder contains another kind of panel, so callers
    // need only the one null test.
    CGuiPanelManager* gui = g_pAppBase != nullptr ? g_pAppBase->m_pGuiManager : nullptr;
    return gui != nullptr ? dynamic_cast<CPanelFloatStyle*>(gui->GetHolder(CGuiPanelManager::kHolderFloatStyle))
                          : nullptr;
}
} // namespace

void CCombatPlayerInputHost::ExecutePlayerCommand(int32_t buttons)
{
    if (CCombatStyles* styles = StylesOf(m_pOwner))
        styles->ExecutePlayerCommand(buttons, nullptr);
}

void CCombatPlayerInputHost::RunPlayerCommand(int32_t buttons)
{
    if (CCombatStyles* styles = StylesOf(m_pOwner))
        styles->RunPlayerCommand(buttons, nullptr);
}

void CCombatPlayerInputHost::ClearCommandBits(int32_t record)
{
    if (CCombatStyles* styles = StylesOf(m_pOwner))
        styles->ClearCommandBits(record);
}

void CCombatPlayerInputHost::HandleMoveInput(float x, float y)
{
    if (CCombatStyles* styles = StylesOf(m_pOwner))
        styles->HandleMoveInput(x, y, nullptr);
}

bool CCombatPlayerInputHost::IsStyleEvadeCapable(int32_t styleId)
{
    CCombatStyles* styles = StylesOf(m_pOwner);
    // A style without a table record counts as not able to evade; the same goes for a host without
    // styles.
    const CStyleTableEntry* record = styles != nullptr ? styles->GetStyleRecordAt(styleId) : nullptr;
    return record != nullptr && record->m_nEvadeFlag != 0;
}

int32_t CCombatPlayerInputHost::GetCurrentStyleId(CPlayerCreature& player)
{
    // The list is tested first because the current style is asked for only when the player has
    // one; -1 matches no style the callers compare with.
    return player.m_lstStyles.empty() ? -1 : player.GetCurrentStyleId();
}

int32_t CCombatPlayerInputHost::GetCurrentAnimation(CPlayerCreature& player)
{
    // -1 lies outside the 194..196 range, so a player without an animation queue is not taken to
    // be in the special block.
    return player.m_pAnimQueue != nullptr ? player.m_pAnimQueue->GetCurrentAnimation() : -1;
}

int CCombatPlayerInputHost::DoEvade(CPlayerCreature& player, float x, float y, int32_t buttons)
{
    return player.DoEvade(x, y, buttons);
}

int32_t CCombatPlayerInputHost::GetChiStrikeMode(CPlayerCreature& player)
{
    return player.m_nChiMode;
}

float CCombatPlayerInputHost::GetCommittedChi(CPlayerCreature& player)
{
    return player.m_fChargedChi;
}

void CCombatPlayerInputHost::SetCommittedChi(CPlayerCreature& player, float chi)
{
    // Capped at the chi the player has now: committing 30 with 25 left stores 25.
    player.m_fChargedChi = std::min(chi, player.GetChi());
}

void CCombatPlayerInputHost::StyleSelectorDirection(int direction, int32_t value)
{
    CPanelFloatStyle* selector = HeldStyleSelector();
    if (selector == nullptr)
        return;
    // Left, right and up are matched by name and every other direction value acts as down.
    switch (direction)
    {
    case kStyleLeft:
        selector->OnLeft(nullptr, value);
        break;
    case kStyleRight:
        selector->OnRight(nullptr, value);
        break;
    case kStyleUp:
        selector->OnUp(nullptr, value);
        break;
    default:
        selector->OnDown(nullptr, value);
        break;
    }
}

void CCombatPlayerInputHost::StyleSelectorSlot(int slot, int32_t value)
{
    if (CPanelFloatStyle* selector = HeldStyleSelector())
        selector->OnSlotInput(slot, value);
}

bool CCombatPlayerInputHost::HasStyleSelector()
{
    return HeldStyleSelector() != nullptr;
}

bool CCombatPlayerInputHost::IsStyleSelectorEnabled()
{
    CPanelFloatStyle* selector = HeldStyleSelector();
    // False both for a missing selector and for an inactive one; ProcessRecord asks
    // HasStyleSelector first to tell the two apart.
    return selector != nullptr && selector->IsActive();
}

void CCombatPlayerInputHost::CyclePlayerTarget(int32_t forwards)
{
    if (m_pOwner != nullptr)
        m_pOwner->CyclePlayerTarget(forwards);
}

bool CCombatPlayerInputHost::GetFreeTargeting(CPlayerCreature& player)
{
    return player.IsAutoTargeting();
}

void CCombatPlayerInputHost::SetFreeTargeting(CPlayerCreature& player, bool on)
{
    player.SetFreeTargetMode(on ? 1 : 0);
}

uint32_t CCombatPlayerInputHost::GetCurrentTargetId(CPlayerCreature& player)
{
    return player.GetCurrentTargetId();
}

// The flag argument has no effect in this host; only the behavior type is passed on.
void CCombatPlayerInputHost::SetCameraBehavior(CPlayerCreature& player, int32_t type, int32_t /*flag*/)
{
    player.SetCameraBehavior(type, nullptr);
}

CPlayerInput::CPlayerInput(CCombat* owner, CPlayerInputHost* host)
    : m_pOwner(owner), m_pHost(host != nullptr ? host : &g_DefaultPlayerInputHost)
{
    // The buffer and the owed-release flag are set before Reset, because Reset runs
    // ClearCommandBuffer, which reads that flag and would otherwise act on an unset value by
    // sending a block release through the host.
    for (auto& group : m_aCommands)
        for (CCommand& command : group)
            command = {kEmptyEntry, kEmptyEntry};
    m_bReleasePending = 0;
    Reset();
    // Sets the lowest kActionCount bits, so every action starts enabled (a count of 5 would give
    // binary 11111). The count must stay below 32, as shifting a 32-bit value by 32 is undefined.
    m_nEnableBits = (1u << kActionCount) - 1u;
}

void CPlayerInput::SetHost(CPlayerInputHost* host)
{
    m_pHost = host != nullptr ? host : &g_DefaultPlayerInputHost;
}

// Looked up afresh on each call rather than stored, so the result can be null at any time and
// callers test it.
CPlayerCreature* CPlayerInput::Player() const
{
    if (g_pAppBase == nullptr || g_pAppBase->m_pCampaign == nullptr)
        return nullptr;
    return g_pAppBase->m_pCampaign->GetPlayerCreature();
}

bool CPlayerInput::IsCombatPaused() const
{
    return g_pAppBase != nullptr && g_pAppBase->m_bCombatPause != 0;
}

// Returns the input to rest and turns off healing and the power-up on the player, if there is one.
// Which actions are enabled is left as it was.
void CPlayerInput::Reset()
{
    m_fMoveX = 0.0f;
    m_fMoveY = 0.0f;
    m_nButtonsDown = 0;
    m_nWaitingFrames = 0;
    m_nTargetCooldown = 0;
    ClearCommandBuffer();
    if (CPlayerCreature* player = Player())
    {
        SetStatusOff(*player, kStatusChiHeal);
        SetStatusOff(*player, kStatusChiPowerUp);
    }
}

void CPlayerInput::ClearCommandBuffer()
{
    m_nInputState = 0;
    m_nReserved = 0;
    for (auto& group : m_aCommands)
        for (CCommand& command : group)
            command = {kEmptyEntry, kEmptyEntry};
    // A block release that arrived during a combat pause was not buffered, only noted. It is
    // delivered here directly, past the buffer just emptied, so the combat styles still learn that
    // block was let go.
    if (m_bReleasePending)
    {
        m_nButtonsDown &= ~kButtonBlock;
        m_pHost->RunPlayerCommand(kButtonBlock);
        m_bReleasePending = 0;
    }
    // Lets one held block count as a press after a clear, so a player who kept block down through
    // it gets the block back without pressing again.
    m_bHeldCountsOnce = 1;
}

int32_t CPlayerInput::GetStanceWord() const
{
    return g_pAppBase != nullptr ? g_pAppBase->m_nStanceWord : 0;
}

bool CPlayerInput::IsActionEnabled(int action) const
{
    // The range is tested before the shift, so an action outside 0..kActionCount-1 reads as
    // disabled instead of shifting by an invalid amount.
    return action >= 0 && action < kActionCount && (m_nEnableBits & (1u << action)) != 0;
}

void CPlayerInput::SetActionEnabled(int action, bool on)
{
    if (action < 0 || action >= kActionCount)
        return;
    if (on)
        m_nEnableBits |= 1u << action;
    else
        m_nEnableBits &= ~(1u << action);
}

// ---- The command buffer
// ----------------------------------------------------------------------------------

bool CPlayerInput::HasBufferedCommands() const
{
    // Looks at every slot of both groups; a slot is free exactly when its type is kEmptyEntry.
    for (const auto& group : m_aCommands)
        for (const CCommand& command : group)
            if (command.type != kEmptyEntry)
                return true;
    return false;
}

// Queues one command for the next FlushCommands. Presses and holds go to group 0, releases to
// group 1, and other types are dropped. Entries fill the first free slot, so they keep their order
// of arrival; once a group is full, further commands for it are discarded without notice.
void CPlayerInput::AddCommand(int32_t type, int32_t record)
{
    // The pause banner takes strong attack's button for itself.
    if (type == kCommandPress && record == kRecordStrongAttack && g_pAppBase != nullptr &&
        g_pAppBase->m_pGuiManager != nullptr && g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelPauseBanner))
        return;

    int group;
    // Negated types take up a slot as well, but FlushCommands turns only the plain types into
    // button bits.
    if (type == kCommandPress || type == kCommandHeld || type == -kCommandPress || type == -kCommandHeld)
    {
        group = 0;
    }
    else if (type == kCommandRelease || type == -kCommandRelease)
    {
        // While combat is paused a release is not queued at all. For block it is remembered in
        // m_bReleasePending; for the attacks it is dropped.
        if (IsCombatPaused())
        {
            // The release is owed until the buffer is next cleared, so block never sticks.
            if (record == kRecordBlock)
                m_bReleasePending = 1;
            return;
        }
        group = 1;
    }
    else
    {
        return;
    }

    for (CCommand& command : m_aCommands[group])
    {
        if (command.type == kEmptyEntry)
        {
            command = {type, record};
            return;
        }
    }
}

bool CPlayerInput::IsSpecialBlockAnimation(CPlayerCreature& player)
{
    // The style is tested first, so the same animation numbers in another style do not count.
    if (m_pHost->GetCurrentStyleId(player) != kBlockStyle)
        return false;
    const int32_t animation = m_pHost->GetCurrentAnimation(player);
    return animation >= 194 && animation <= 196;
}

// Empties the buffer into at most two host calls: one with all newly pressed buttons, then one
// with all released ones. Presses go first so that a quick tap, with press and release in the same
// window, sets its down bit before the release checks for it.
void CPlayerInput::FlushCommands()
{
    CPlayerCreature* player = Player();
    // Taken once before either call, so presses and releases of this flush are judged by the same
    // animation even if the press call starts a new one.
    const bool specialBlock = player != nullptr && IsSpecialBlockAnimation(*player);
    const bool paused = IsCombatPaused();

    int32_t pressed = 0;
    for (CCommand& command : m_aCommands[0])
    {
        // Presses caught by a pause are thrown away rather than kept: the slot is emptied below
        // whether or not the entry was used.
        if (!paused && command.type != kEmptyEntry)
        {
            if (command.type == kCommandPress && command.record == kRecordStrongAttack)
            {
                if (IsActionEnabled(kActionStrongAttack))
                    pressed |= kButtonStrongAttack;
            }
            else if (command.type == kCommandPress && command.record == kRecordAttack)
            {
                if (IsActionEnabled(kActionAttack))
                    pressed |= kButtonAttack;
            }
            else if (command.record == kRecordBlock &&
                     (command.type == kCommandPress || (command.type == kCommandHeld && m_bHeldCountsOnce)))
            {
                // The one allowance is spent even if block turns out to be disabled or the special
                // animation is playing; it returns at the next ClearCommandBuffer.
                if (command.type == kCommandHeld)
                    m_bHeldCountsOnce = 0;
                if (IsActionEnabled(kActionBlock) && !specialBlock)
                    pressed |= kButtonBlock;
            }
        }
        command = {kEmptyEntry, kEmptyEntry};
    }
    if (pressed != 0)
    {
        // Recorded before the host call, and the source of the buttons StartEvade hands to
        // DoEvade.
        m_nButtonsDown |= pressed;
        m_pHost->ExecutePlayerCommand(pressed);
    }

    int32_t released = 0;
    for (CCommand& command : m_aCommands[1])
    {
        // A release counts only if its button is marked as down, so one whose press was discarded
        // sends nothing. This loop has no pause test: releases queued before a pause began still
        // go out.
        if (command.type == kCommandRelease)
        {
            if (command.record == kRecordStrongAttack)
            {
                if (IsActionEnabled(kActionStrongAttack) && (m_nButtonsDown & kButtonStrongAttack))
                {
                    released |= kButtonStrongAttack;
                    m_nButtonsDown &= ~kButtonStrongAttack;
                }
            }
            else if (command.record == kRecordAttack)
            {
                if (IsActionEnabled(kActionAttack) && (m_nButtonsDown & kButtonAttack))
                {
                    released |= kButtonAttack;
                    m_nButtonsDown &= ~kButtonAttack;
                }
            }
            else if (command.record == kRecordBlock && IsActionEnabled(kActionBlock))
            {
                // During the special block animation the block ends without a release of its own.
                if (specialBlock)
                {
                    m_nButtonsDown &= ~kButtonBlock;
                }
                else if (m_nButtonsDown & kButtonBlock)
                {
                    released |= kButtonBlock;
                    m_nButtonsDown &= ~kButtonBlock;
                }
            }
        }
        // Runs for every slot of the group, free ones included, so the host also receives
        // kEmptyEntry as a record here.
        m_pHost->ClearCommandBits(command.record);
        command = {kEmptyEntry, kEmptyEntry};
    }
    if (released != 0)
        m_pHost->RunPlayerCommand(released);
    m_nReserved = 0;
}

void CPlayerInput::Update()
{
    // Commands wait so that attack and strong attack pressed a frame apart arrive as one combined
    // press. Traced from a reset: the counter goes 0 to 1, 1 to 2, then the third Update flushes
    // and leaves it at 1. A later command takes it from 1 to 2 and is flushed on its second
    // Update.
    if (HasBufferedCommands())
    {
        // The counter is not cleared when the buffer empties: the first command after a reset waits a
        // frame longer than later ones, and presses within the window combine.
        if (m_nWaitingFrames > 1)
        {
            m_nWaitingFrames = 0;
            FlushCommands();
        }
        ++m_nWaitingFrames;
    }
    // Counts Updates rather than time: a cooldown of 2 has run out after the second one.
    if (m_nTargetCooldown > 0)
        --m_nTargetCooldown;
    // Sent on every Update, with or without commands, so a centred stick reaches the styles as 0,
    // 0 and movement can stop.
    m_pHost->HandleMoveInput(m_fMoveX, m_fMoveY);
}

void CPlayerInput::NotifyInput(int32_t category, int32_t event)
{
    // A negative category means that no tutorial step is waiting, and nothing is posted. Otherwise
    // the player hears about all input: if focus is expected and combat pause is used, event 1065
    // is posted instead of 1056.
    const int32_t expected = m_pHost->GetTutorialExpectedCategory();
    if (expected < 0)
        return;
    m_pHost->PostScriptEventToPlayer(kScriptEventInput, category == expected ? event : kEventOtherCategory);
}

// ---- The combat table
// ------------------------------------------------------------------------------------

void CPlayerInput::StartEvade(CPlayerCreature& player, int record, float value, bool sideView)
{
    // Starts an evade along one axis, the value going to x for the sideways record and to y for
    // the other. In the side view this pair is replaced altogether, so there the tap's direction
    // does not matter.
    float x = record == kRecordMoveX ? value : 0.0f;
    float y = record == kRecordMoveX ? 0.0f : value;
    if (sideView)
    {
        // Sideways play evades towards the target, else along the camera's facing.
        Vector direction = m_pHost->GetCameraFacing();
        const uint32_t targetId = m_pHost->GetCurrentTargetId(player);
        CGameObject* target =
            g_pAppBase != nullptr && g_pAppBase->m_pCampaign != nullptr && targetId != OBJECT_INVALID
                ? g_pAppBase->m_pCampaign->GetObjectById(targetId)
                : nullptr;
        // The facing fetched above stays in use when there is no target or the target has no
        // position.
        if (target != nullptr && target->HasPositional())
            direction = target->GetPosition() - player.GetPosition();
        // Height is dropped before normalizing; done the other way round, a target above or below
        // the player would shorten the evade direction on the ground.
        direction.z = 0.0f;
        Vector::Normalize(direction);
        x = direction.x;
        y = direction.y;
    }
    // Stays set until ClearCommandBuffer; meanwhile ProcessCombatInput queues a block release on
    // frames where block is not pressed.
    m_nInputState = kInputStateEvading;
    m_pHost->PostStyleInputEvent(kEventEvade);
    m_pHost->DoEvade(player, x, y, m_nButtonsDown);
    m_pHost->StopMovementController(player);
}

// Handles one frame of the table in a fixed order: look, camera, movement, tap evades, then the
// remaining records. It also writes to the table, changing movement values and clearing used tap
// counts, so it is meant to see each frame's table once.
void CPlayerInput::ProcessCombatInput(CInputControlTable* table)
{
    CPlayerCreature* player = Player();
    if (table == nullptr || player == nullptr)
        return;
    CInputControlTable& records = *table;

    m_pHost->SetLookInput(*player, records.GetRecord(kRecordLookX).value,
                          records.GetRecord(kRecordLookY).value);

    const int32_t style = m_pHost->GetCurrentStyleId(*player);
    // Style 76 may evade even without the evade flag in its record, except during its block
    // animations 194 to 196.
    const bool evadeAllowed =
        m_pHost->IsStyleEvadeCapable(style) || (style == kBlockStyle && !IsSpecialBlockAnimation(*player));

    CInputControlRecord& moveY = records.GetRecord(kRecordMoveY);
    CInputControlRecord& moveX = records.GetRecord(kRecordMoveX);
    const int32_t camera = m_pHost->GetCameraBehaviorType();
    // Comes before the side view swap below, so the camera gets the movement as the controls gave
    // it.
    if (camera == kCameraPlayer)
        m_pHost->FeedPlayerCamera(-moveY.value, moveX.value, records,
                                  g_pAppBase ? g_pAppBase->m_fFrameTime : 0.0f);
    else if (camera == kCameraCombatFree && !m_pHost->IsCameraRequestBlocked(*player))
        m_pHost->SetCameraBehavior(*player, kCameraCombat, 0);
    CArea* area = g_pAppBase != nullptr && g_pAppBase->m_pCampaign != nullptr
                      ? g_pAppBase->m_pCampaign->GetActiveArea()
                      : nullptr;
    // Needs both the cutscene camera and the one area; a cutscene camera anywhere else leaves the
    // movement axes alone.
    const bool sideView =
        camera == kCameraCutscene && area != nullptr && area->GetAreaListIndex() == kSideViewAreaIndex;

    if (sideView)
    {
        // The negated value is written back to the table as well as used here. Pushing fully
        // forward (y = 1, x = 0) gives a move of x = -1, y = 0, and pushing right (x = 1, y = 0)
        // gives x = 0, y = 1.
        moveY.value = -moveY.value;
        m_fMoveX = moveY.value;
        m_fMoveY = moveX.value;
    }
    else
    {
        m_fMoveX = moveX.value;
        m_fMoveY = moveY.value;
    }

    // Only settings 0 and 2 permit tap evades; with another value the tap counts are left
    // untouched in the table.
    const int32_t tapOption = m_pHost->GetEvadeTapOption();
    for (const int record : {kRecordMoveY, kRecordMoveX})
    {
        CInputControlRecord& move = records.GetRecord(record);
        if ((tapOption == 0 || tapOption == 2) && move.tapCount >= 1 && evadeAllowed)
        {
            // Scales the tap's axis value to -1..1, so 32767 becomes 1.0. The stored movement was
            // taken above and keeps the stick's own value for this frame.
            move.value = float(move.tapDirection) / 32767.0f;
            StartEvade(*player, record, move.value, sideView);
            // Clears the tap once it is used; left standing, it would start another evade on the
            // next frame.
            move.tapCount = 0;
        }
    }

    // Lives for one frame's loop and links two records: when one button feeds both combat pause
    // and start, the pause is toggled and start then does not open the in-game tabs too.
    bool pauseToggled = false;
    for (int record = 0; record < kCombatRecordCount; ++record)
    {
        if (record == kRecordLookX || record == kRecordLookY || record == kRecordMoveX ||
            record == kRecordMoveY)
            continue;
        // Zero means nothing happened on the control, so ProcessRecord sees only presses, releases
        // and holds.
        const int32_t value = records.GetRecord(record).nValue;
        if (value == 0)
            continue;
        // False means the player is not in combat, and the rest of the frame's records are
        // skipped, along with the release below.
        if (!ProcessRecord(*player, records, record, value, pauseToggled))
            return;
    }

    // Ends a block that was down when the evade began. It repeats each frame while the evading
    // state lasts, but a release for a button not marked as down sends nothing.
    if (records.GetRecord(kRecordBlock).nValue == 0 && m_nInputState == kInputStateEvading)
        AddCommand(kCommandRelease, kRecordBlock);
}

bool CPlayerInput::ProcessRecord(CPlayerCreature& player, CInputControlTable& table, int record,
                                 int32_t value, bool& pauseToggled)
{
    // Checked for every record, so if an earlier record of the same frame took the player out of
    // combat, the later ones are not carried out.
    if (!player.m_bInCombat)
    {
        if (g_pAppBase != nullptr)
            g_pAppBase->EndPlayerCombatAreas();
        return false;
    }

    switch (record)
    {
    case kRecordChiStrike:
        if (IsActionEnabled(kActionChiStrike) && !player.HasStatus(kStatusBusy) && !IsCombatPaused())
            ProcessChiStrike(player, value);
        break;
    case kRecordFocus:
        if (IsActionEnabled(kActionFocus) && value == kPressed && !IsCombatPaused() &&
            !m_pHost->IsFocusBlocked(player))
            ProcessFocus(player);
        break;
    case kRecordChiHeal:
        // No pause test here, unlike chi strike and focus, because a release has to get through
        // during a pause; ProcessChiHeal tests for the pause itself.
        if (IsActionEnabled(kActionChiHeal))
            ProcessChiHeal(player, value);
        break;
    case kRecordCombatPause:
        if (IsActionEnabled(kActionCombatPause) && value == kPressed && g_pAppBase != nullptr)
        {
            // Worked out before the switch so that the tutorial event reports the new state,
            // whatever SetCombatPause does to the flag.
            const int pause = g_pAppBase->m_bCombatPause ? 0 : 1;
            g_pAppBase->SetCombatPause(pause, 0);
            pauseToggled = true;
            NotifyInput(kActionCombatPause, pause ? kEventPauseOn : kEventPauseOff);
        }
        break;
    case kRecordStart:
        // Only raises a request flag; no panel is opened from inside the input loop.
        if (value == kPressed && !pauseToggled && g_pAppBase != nullptr)
            g_pAppBase->m_bOpenInGameTabs = 1;
        break;
    case kRecordTargetRight:
    case kRecordTargetLeft:
        ProcessTrigger(player, table, record);
        break;
    case kRecordQuickLoad:
        if (value == kPressed)
            QuickLoad();
        break;
    case kRecordBlock:
    case kRecordStrongAttack:
    case kRecordAttack:
        // The record's value serves directly as the command type. A busy player's commands are not
        // queued, releases included.
        if (!player.HasStatus(kStatusBusy))
            AddCommand(value, record);
        break;
    default:
    {
        const bool direction = record == kRecordStyleDown || record == kRecordStyleLeft ||
                               record == kRecordStyleRight || record == kRecordStyleUp;
        // Records that are neither a direction nor a slot fall through the test below and are
        // ignored.
        const bool slot = record >= kRecordStyleSlot0 && record <= kRecordStyleSlot9;
        if ((direction || slot) && IsActionEnabled(kActionStyleSelect) &&
            !player.HasStatus(kStatusNoStyleSwitch))
        {
            if (m_pHost->HasStyleSelector())
            {
                // Input on an inactive selector is used up by resetting it; the slot or direction
                // itself is not passed on.
                if (!m_pHost->IsStyleSelectorEnabled())
                    m_pHost->ResetStyleSelector();
                else if (slot)
                    m_pHost->StyleSelectorSlot(record - kRecordStyleSlot0, value);
                else
                {
                    const int op = record == kRecordStyleDown    ? CPlayerInputHost::kStyleDown
                                   : record == kRecordStyleLeft  ? CPlayerInputHost::kStyleLeft
                                   : record == kRecordStyleRight ? CPlayerInputHost::kStyleRight
                                                                 : CPlayerInputHost::kStyleUp;
                    m_pHost->StyleSelectorDirection(op, value);
                }
            }
            // Posted even when the HUD holds no selector, as long as style switching is enabled
            // and not barred by status.
            NotifyInput(kActionStyleSelect, kEventStyleSelect);
        }
        break;
    }
    }
    return true;
}

// The player's chi mode decides what the control does: mode 0 queues it as a command, mode 1
// builds up a charge in three levels, mode 2 arms and disarms the strike, and any other mode
// leaves it to the host.
void CPlayerInput::ProcessChiStrike(CPlayerCreature& player, int32_t value)
{
    const int32_t mode = m_pHost->GetChiStrikeMode(player);
    const float chi = player.GetChi();
    if (mode == 0)
    {
        AddCommand(value, kRecordChiStrike);
    }
    else if (mode == 1)
    {
        if (value != kPressed)
            return;
        // Each press climbs at most one level and the whole charge must be affordable. With a cost
        // of 10 and 25 chi, the first press sets level 1 and commits 10, the second needs 20 and
        // commits 20, and the third needs 30 and changes nothing.
        const float cost = m_pHost->GetStyleChiCost(player);
        const bool level1 = player.HasStatus(kStatusChiCharge1);
        const bool level2 = player.HasStatus(kStatusChiCharge2);
        const bool level3 = player.HasStatus(kStatusChiCharge3);
        if (!level1 && !level2 && !level3 && chi >= cost)
        {
            SetStatusOn(player, kStatusChiCharge1);
            m_pHost->SetCommittedChi(player, cost);
        }
        else if (level1 && chi >= 2.0f * cost)
        {
            SetStatusOff(player, kStatusChiCharge1);
            SetStatusOn(player, kStatusChiCharge2);
            m_pHost->SetCommittedChi(player, m_pHost->GetCommittedChi(player) + cost);
        }
        else if (level2 && chi >= 3.0f * cost)
        {
            SetStatusOff(player, kStatusChiCharge2);
            SetStatusOn(player, kStatusChiCharge3);
            m_pHost->SetCommittedChi(player, m_pHost->GetCommittedChi(player) + cost);
        }
    }
    else if (mode == 2)
    {
        if (value != kPressed)
            return;
        // Disarming comes first and has no chi test, so a player who has run out can still switch
        // the strike off.
        if (player.HasStatus(kStatusChiStrikeArmed))
        {
            SetStatusOff(player, kStatusChiStrikeArmed);
            NotifyInput(kActionChiStrike, kEventChiStrikeOff);
        }
        else if (chi >= 1.0f)
        {
            SetStatusOn(player, kStatusChiStrikeArmed);
            player.PlaySoundSetEntry(7);
            NotifyInput(kActionChiStrike, kEventChiStrikeOn);
        }
        else
        {
            ShowCrust(player, kCrustNoChi);
            AddFloatyStrRef(player.GetObjectId(), kFloatyWarning, kTextNoChi);
            player.PlayNoChiSound();
        }
    }
    else
    {
        // Not limited to presses: releases and held frames reach the host too.
        m_pHost->RunChiStrike(player, player.HasStatus(kStatusChiStrikeArmed) ? 1 : 0);
    }
}

// Counts focus presses and shows the hint on the third within five seconds of the first. Presses
// at 0, 2 and 4 s show it; at 0, 3 and 6 s the last falls outside the window and starts a new
// count of 1. ProcessFocus must have checked the app and campaign, which are used here without a
// test.
void CPlayerInput::CountFocusHint()
{
    const uint64_t now = m_pHost->GetGameTimeUs();
    if (m_nFocusHintCount == 0 || now - m_nFocusHintStampUs > kFocusHintWindowUs)
    {
        m_nFocusHintCount = 1;
        m_nFocusHintStampUs = now;
        return;
    }
    if (++m_nFocusHintCount >= 3)
    {
        m_pHost->ShowTutorialHint(kFocusHintStrRef, kFocusHintCategory);
        // Stops the counting, since ProcessFocus calls this method only while the flag is set.
        g_pAppBase->m_pCampaign->m_bCountYPound = 0;
        m_nFocusHintCount = 0;
    }
}

void CPlayerInput::ProcessFocus(CPlayerCreature& player)
{
    CAppBase* app = g_pAppBase;
    if (app == nullptr)
        return;
    CCampaign* campaign = app->m_pCampaign;
    // Counts each press that reaches this method, whether it ends up starting focus, ending it or
    // being refused.
    if (campaign != nullptr && campaign->m_bCountYPound && campaign->m_nChapter <= 1)
        CountFocusHint();

    // Three cases follow: nobody holds focus and the player may start it, the player holds it and
    // ends it, or another creature holds it and the player pays to break it. Being busy bars only
    // the first.
    const uint32_t focus = app->m_nFocusCreature;
    if (focus == CAppBase::kInvalidObjectId)
    {
        if (!player.HasStatus(kStatusBusy))
        {
            app->ActivateFocusMode(player.GetObjectId());
            NotifyInput(kActionFocus, kEventFocusOn);
        }
    }
    else if (focus == player.GetObjectId())
    {
        app->DeactivateFocusMode(1);
        NotifyInput(kActionFocus, kEventFocusOff);
    }
    else if (m_pHost->GetFocusAmount(player) > 0.0f)
    {
        // Breaking another's focus costs a fifth of the reserve, with the fraction cut off: a
        // reserve of 52 gives -10.4 and so -10, while a reserve of 4 gives 0. The cap at 0 keeps a
        // negative reserve from turning the drain into a gain.
        const float drain = -0.2f * m_pHost->GetFocusReserve(player);
        m_pHost->ApplyFocusDrain(player, focus, std::min(0, int32_t(drain)));
        app->DeactivateFocusMode(1);
        NotifyInput(kActionFocus, kEventFocusOff);
    }
    else if (CCrustEffect::Find(player.GetObjectId(), kCrustNoFocus) == nullptr)
    {
        ShowCrust(player, kCrustNoFocus);
    }
}

void CPlayerInput::ProcessChiHeal(CPlayerCreature& player, int32_t value)
{
    // Handled ahead of the pause and chi tests, so letting go ends the healing whatever else is
    // going on.
    if (value == kReleased)
    {
        SetStatusOff(player, kStatusChiHeal);
        NotifyInput(kActionChiHeal, kEventChiHealOff);
        return;
    }
    if ((value != kPressed && value != kHeld) || IsCombatPaused())
        return;

    const bool noChi = player.GetChi() < 1.0f;
    const bool fullHealth = player.GetHealth() >= player.GetHealthBase();
    const bool refused = player.HasStatus(kStatusNoHeal);
    if (noChi || fullHealth || refused)
    {
        // A held control comes through here every frame; without this test the sounds and floating
        // texts would repeat each time.
        if (value != kPressed)
            return;
        if (refused)
            AddFloatyStrRef(player.GetObjectId(), kFloatyNotice, kTextNoHeal);
        // Being out of chi takes precedence: a player with full health and no chi gets only the
        // chi warning.
        if (fullHealth && !noChi)
        {
            m_pHost->PlayFullHealthFeedback(player);
            m_pHost->BlinkCombatHud(0.5f);
        }
        // The effect and its text appear once while the effect lasts, whereas the sound below
        // answers every press.
        if (noChi && CCrustEffect::Find(player.GetObjectId(), kCrustNoChi) == nullptr)
        {
            ShowCrust(player, kCrustNoChi);
            AddFloatyStrRef(player.GetObjectId(), kFloatyWarning, kTextNoChi);
        }
        if (noChi)
            player.PlayNoChiSound();
        return;
    }
    // Held frames reach this point as well, so healing begins without a new press once the player
    // stops being busy. The status and the event are then sent again for each held frame.
    if (!player.HasStatus(kStatusBusy))
    {
        SetStatusOn(player, kStatusChiHeal);
        NotifyInput(kActionChiHeal, kEventChiHealOn);
    }
}

void CPlayerInput::ProcessTrigger(CPlayerCreature& player, CInputControlTable& table, int record)
{
    // One method serves both triggers; the side picks the action, the opposite record and the
    // cycling direction.
    const bool right = record == kRecordTargetRight;
    if (!IsActionEnabled(right ? kActionTargetRight : kActionTargetLeft) ||
        table.GetRecord(record).nValue != kPressed)
        return;

    // The other trigger may be held or newly pressed, so the two need not go down in the same
    // frame.
    const int32_t other = table.GetRecord(right ? kRecordTargetLeft : kRecordTargetRight).nValue;
    if (IsActionEnabled(kActionFreeTargeting) && (other == kPressed || other == kHeld))
    {
        // Both triggers together toggle free targeting, at most once per cooldown.
        if (m_nTargetCooldown != 0)
            return;
        if (m_pHost->GetFreeTargeting(player))
        {
            NotifyInput(kActionFreeTargeting, kEventFreeTargetingOff);
            m_pHost->SetFreeTargeting(player, false);
        }
        else
        {
            m_pHost->SetFreeTargeting(player, true);
        }
        m_nTargetCooldown = 2;
        return;
    }

    // A single trigger also switches the mode on. The cooldown then covers a second trigger
    // following a moment later, which would otherwise count as both together and switch the mode
    // off again.
    if (!m_pHost->GetFreeTargeting(player))
        m_nTargetCooldown = 2;
    m_pHost->SetFreeTargeting(player, true);
    m_pHost->CyclePlayerTarget(right ? 1 : 0);
    // While kActionTargetEvent is enabled, one general event replaces the separate next and
    // previous ones.
    if (IsActionEnabled(kActionTargetEvent))
        NotifyInput(kActionTargetEvent, kEventTargetChosen);
    else
        NotifyInput(right ? kActionTargetRight : kActionTargetLeft,
                    right ? kEventNextTarget : kEventPreviousTarget);
}

void CPlayerInput::QuickLoad()
{
    StartQuickLoad(*m_pHost);
}

// Queues a load of the quick-load slot and returns true once the request is handed over; the
// loading itself happens later. The slot's name comes from the talk table. It returns false, with
// nothing queued, when that name is empty or the host finds the slot unusable.
bool StartQuickLoad(CPlayerInputHost& host)
{
    CAppBase* app = g_pAppBase;
    if (app == nullptr || app->m_pTalkTable == nullptr)
        return false;
    CQorString slot;
    app->m_pTalkTable->FetchString(slot, kQuickLoadSlotStrRef, 0, 0);
    if (slot.IsEmpty() || !host.PrepareQuickLoadSlot(slot))
    {
        // Nothing to load: a loading screen left from before does not stay up.
        if (app->m_pGuiManager != nullptr)
            app->m_pGuiManager->DeletePanel(kPanelLoadingScreen);
        return false;
    }

    // Written out before the load request is queued, so the current options are on disk by the
    // time it is carried out.
    if (app->m_pOptions != nullptr)
        app->m_pOptions->Save();
    CPanelLoadingScreen* loading =
        app->m_pGuiManager != nullptr
            ? app->m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen)
            : nullptr;
    // Handed to the app through SetPendingRequest and not deleted here. The loading screen is
    // optional: without a GUI the request still goes out, just without a background and hint.
    auto* request = new CAppRequestLoad;
    request->SetLoadPath(slot);
    request->m_nInputPort = app->m_Input.GetActivePort();
    if (loading != nullptr)
    {
        loading->SetProgressRange(30);
        loading->SetProgress(0);
        loading->SetLoadHint(-1, 0);
        loading->SetLoadBackground(667);
        // Copied after the hint and background have been set, so the request carries the values
        // the panel ended up with.
        request->m_nLoadScreenRow = loading->m_nBackgroundRow;
        request->m_nLoadHintStrRef = loading->m_nHint;
    }
    app->SetPendingRequest(request);
    if (loading != nullptr)
        loading->SetProgress(1);
    if (app->m_pGuiManager != nullptr)
        app->m_pGuiManager->DeletePanel(kPanelInGameTabs);
    return true;
}

// ---- Debug reports
// ---------------------------------------------------------------------------------------

CQorString SendDebugReport(int32_t row, const char* a, const char* b, const char* c, const char* d)
{
    // Builds the report text and returns it: the row's tag from rules table 82, then each text
    // that is neither null nor empty, with a comma and space before it. Tag "Save" with a = "x"
    // and c = "y" gives "Save, x, y". Without the table the tag part is empty, so the line begins
    // with the separator.
    CQorString line;
    C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(82) : nullptr;
    if (table != nullptr)
    {
        table->GetString(row, "Tag", line);
        CQorString stamp;
        table->GetString(row, "TimeStamp", stamp);
    }
    for (const char* text : {a, b, c, d})
    {
        if (text != nullptr && text[0] != '\0')
        {
            line += ", ";
            line += text;
        }
    }
    return line;
}

CQorString SendDebugMemoryReport(int32_t row)
{
    CQorString memory;
    CArea* area = g_pAppBase != nullptr && g_pAppBase->m_pCampaign != nullptr
                      ? g_pAppBase->m_pCampaign->GetActiveArea()
                      : nullptr;
    // Kilobytes are divided by 1024, so 51200 is shown as 50.00. Without an active area the name
    // is left blank and the memory figure is still reported.
    memory.Format(" Area: %s Memory: %5.2f", area != nullptr ? area->GetResRef().CStr() : "",
                  double(float(g_nMemoryUsedKB) / 1024.0f));
    return SendDebugReport(row, memory.CStr(), nullptr, nullptr, nullptr);
}
