// CPlayerInput: the player's hands in a fight. It turns the combat table of the input layer into movement
// and evades, attacks and blocks (through a short command buffer that lets near-simultaneous presses
// combine), and direct actions: chi strike and chi heal, focus mode, combat pause, the in-game menu,
// fighting-style selection, targeting and quick load. The combat manager owns one; the application hands
// it the combat table once a frame in the combat input state and the combat update steps it once a frame.
//
// CPlayerInputHost is the narrow door to the neighbours that the player input drives but that are not
// its own: the combat manager's fighting styles, target cycling and input tutorial, the player creature's
// fighting state (style, animation, evades, chi strike, look input, targeting and camera flags), the camera
// and the GUI's style selector. Its default answers use what the game has today (statuses, chi, health,
// combat pause, focus mode, crust effects, floating texts, panels and the input options are real) and do
// nothing where the neighbour has not joined yet; the combat manager installs a host of its own when its
// fighting styles join it.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"
#include "combat/combatplayerinput.h"

#include <cstdint>

class CCombat;
class CInputControlTable;
class CPlayerCreature;

class CPlayerInputHost
{
public:
    // Directions of the style selector's four direction operations.
    enum EStyleDirection
    {
        kStyleDown = 0,
        kStyleLeft = 1,
        kStyleRight = 2,
        kStyleUp = 3,
    };

    virtual ~CPlayerInputHost() = default;

    // ---- The fighting styles of the combat manager
    // Presses the buttons (0x1 attack, 0x10 block, 0x100 strong attack) for the player.
    virtual void ExecutePlayerCommand(int32_t /*buttons*/) {}
    // Releases the buttons.
    virtual void RunPlayerCommand(int32_t /*buttons*/) {}
    // Clears the styles' own flag of a combat record (9999: nothing).
    virtual void ClearCommandBits(int32_t /*record*/) {}
    // This frame's stick movement.
    virtual void HandleMoveInput(float /*x*/, float /*y*/) {}
    // An input event of the styles (1050: an evade).
    virtual void PostStyleInputEvent(int32_t /*event*/) {}

    // ---- The combat manager
    // Whether the style table marks the fighting style as one the player may evade from.
    virtual bool IsStyleEvadeCapable(int32_t /*styleId*/) { return false; }
    // Moves the player's target to the next (forwards 1) or previous hostile.
    virtual void CyclePlayerTarget(int32_t /*forwards*/) {}
    // The category the active input tutorial waits for; -1 while no tutorial is active or it waits for none.
    virtual int32_t GetTutorialExpectedCategory() { return -1; }
    // Posts to the player an AI event from the player carrying a script event of `type` with integer 0.
    virtual void PostScriptEventToPlayer(int32_t /*type*/, int32_t /*value*/) {}

    // ---- The player creature's fighting state
    virtual int32_t GetCurrentStyleId(CPlayerCreature& /*player*/) { return -1; }
    // The current combat animation; -1 when idle.
    virtual int32_t GetCurrentAnimation(CPlayerCreature& /*player*/) { return -1; }
    // Stores the look input, keeping the previous one.
    virtual void SetLookInput(CPlayerCreature& player, float x, float y);
    // 1 when an evade in that direction started; `buttons` are the combat buttons held.
    virtual int DoEvade(CPlayerCreature& /*player*/, float /*x*/, float /*y*/, int32_t /*buttons*/) { return 0; }
    virtual void StopMovementController(CPlayerCreature& /*player*/) {}
    // 0 buffered command, 1 charge, 2 arm toggle, above 2 direct.
    virtual int32_t GetChiStrikeMode(CPlayerCreature& /*player*/) { return 0; }
    // The chi a chi strike of the current style costs.
    virtual float GetStyleChiCost(CPlayerCreature& /*player*/) { return 1.0f; }
    virtual float GetCommittedChi(CPlayerCreature& /*player*/) { return m_fCommittedChi; }
    virtual void SetCommittedChi(CPlayerCreature& /*player*/, float chi) { m_fCommittedChi = chi; }
    // The chi strike of modes above 2, with the armed state (status 23).
    virtual void RunChiStrike(CPlayerCreature& /*player*/, int /*armed*/) {}
    // The feedback of a heal refused at full health.
    virtual void PlayFullHealthFeedback(CPlayerCreature& /*player*/) {}
    virtual bool GetFreeTargeting(CPlayerCreature& /*player*/) { return m_bFreeTargeting; }
    virtual void SetFreeTargeting(CPlayerCreature& /*player*/, bool on) { m_bFreeTargeting = on; }
    // The player refuses camera-behaviour requests / focus mode.
    virtual bool IsCameraRequestBlocked(CPlayerCreature& /*player*/) { return false; }
    virtual bool IsFocusBlocked(CPlayerCreature& /*player*/) { return false; }
    virtual float GetFocusAmount(CPlayerCreature& player);
    virtual float GetFocusReserve(CPlayerCreature& /*player*/) { return 0.0f; }
    // The focus drain a player leaving another creature's focus mode receives: the game effect of row 11
    // created by that creature, duration type 2, integer 0 = amount.
    virtual void ApplyFocusDrain(CPlayerCreature& player, uint32_t creatorId, int32_t amount);
    // Requests a behaviour of the player's camera controller.
    virtual void SetCameraBehavior(CPlayerCreature& /*player*/, int32_t /*type*/, int32_t /*flag*/) {}
    // The player's current combat target; the invalid id for none.
    virtual uint32_t GetCurrentTargetId(CPlayerCreature& /*player*/) { return 0xFFFFFFFFu; }

    // ---- The camera
    // The campaign camera's active behaviour type (4206 player, 4207/4211 combat, 4208 cutscene); -1 none.
    virtual int32_t GetCameraBehaviorType();
    // The player camera's stick input (x, y), with the combat table (its look records) and the real frame
    // time: the running camera of the player's camera holder takes it.
    virtual void FeedPlayerCamera(float x, float y, CInputControlTable& table, float frameTime);
    // The campaign camera's facing.
    virtual Vector GetCameraFacing() { return Vector{0.0f, 1.0f, 0.0f}; }

    // ---- The GUI
    // The style selector: whether it exists and is enabled, its four direction operations, its ten slots
    // and its reset.
    virtual bool HasStyleSelector() { return false; }
    virtual bool IsStyleSelectorEnabled() { return false; }
    virtual void StyleSelectorDirection(int /*direction*/, int32_t /*value*/) {}
    virtual void StyleSelectorSlot(int /*slot*/, int32_t /*value*/) {}
    virtual void ResetStyleSelector() {}
    // Makes the combat HUD (panel 39) blink.
    virtual void BlinkCombatHud(float /*seconds*/) {}
    // Shows a tutorial hint of a category.
    virtual void ShowTutorialHint(int32_t /*strRef*/, int32_t /*category*/) {}

    // ---- Options, clock and quick load
    // Input option 3: 0 or 2 allow double-tap evades.
    virtual int32_t GetEvadeTapOption();
    // Game-time microseconds.
    virtual uint64_t GetGameTimeUs();
    // Readies the slot for loading: its thumbnail and its archive unpacked into the in-progress folder.
    virtual bool PrepareQuickLoadSlot(const CQorString& slot);

private:
    // Player values kept here until the player creature holds them.
    float m_fCommittedChi = 0.0f;
    bool m_bFreeTargeting = false;
};

class CPlayerInput : public ICombatPlayerInput
{
public:
    // Entries per command-buffer group; 9999 in both fields marks an empty entry.
    static constexpr int kGroupSize = 7;
    static constexpr int32_t kEmptyEntry = 9999;
    // Combat buttons.
    static constexpr int32_t kButtonAttack = 0x1;
    static constexpr int32_t kButtonBlock = 0x10;
    static constexpr int32_t kButtonStrongAttack = 0x100;
    // The input state while an evade started by a double tap runs.
    static constexpr int32_t kInputStateEvading = 16;
    // Enable bits of the actions.
    enum EAction
    {
        kActionAttack = 0,
        kActionStrongAttack = 1,
        kActionBlock = 2,
        kActionChiHeal = 3,
        kActionChiStrike = 4,
        kActionFocus = 5,
        kActionTargetRight = 6,
        kActionTargetLeft = 7,
        kActionTargetEvent = 8,
        kActionCombatPause = 9,
        kActionFreeTargeting = 10,
        kActionStyleSelect = 13,
        kActionCount = 14,
    };
    // Command types of AddCommand: press, release, held report (also their negatives).
    enum ECommandType
    {
        kCommandPress = 1,
        kCommandRelease = 2,
        kCommandHeld = 3,
    };

    // One buffered command.
    struct CCommand
    {
        int32_t type;
        int32_t record;
    };

    // The owner may be null (tools and tests); a null host uses the default answers.
    explicit CPlayerInput(CCombat* owner, CPlayerInputHost* host = nullptr);
    ~CPlayerInput() override = default;
    CPlayerInput(const CPlayerInput&) = delete;
    CPlayerInput& operator=(const CPlayerInput&) = delete;

    // When the application enters the combat input state and when the combat manager resets: movement,
    // buttons, counters and the buffer cleared; the player's chi heal (status 5) and chi power-up (22) end.
    void Reset() override;
    // Empties the buffer; a block release that arrived during the combat pause is delivered now.
    void ClearCommandBuffer();

    bool IsActionEnabled(int action) const override;
    void SetActionEnabled(int action, bool on) override;

    // Buffers a command (type as ECommandType or its negative, combat record); a full group drops it.
    void AddCommand(int32_t type, int32_t record);
    // Turns the buffer into pressed and released combat buttons.
    void FlushCommands();
    // Once a frame from the combat update: flushes the buffer once commands have waited, counts the target
    // cooldown down and hands the movement to the fighting styles.
    void Update() override;
    // Once a frame in the combat input state, with the combat table.
    void ProcessCombatInput(CInputControlTable* table) override;
    // Tells the active input tutorial which category of input the player used.
    void NotifyInput(int32_t category, int32_t event) override;

    // ---- State the combat code reads
    int32_t GetInputState() const { return m_nInputState; }
    int32_t GetButtonsDown() const override { return m_nButtonsDown; }
    void ClearFlushWord() override { m_nReserved = 0; }
    int32_t GetStanceWord() const override;
    float GetMovementX() const { return m_fMoveX; }
    float GetMovementY() const { return m_fMoveY; }
    int32_t GetTargetCooldown() const { return m_nTargetCooldown; }
    int32_t GetWaitingFrames() const { return m_nWaitingFrames; }
    bool IsReleasePending() const { return m_bReleasePending != 0; }
    // Entry `index` of group 0 (presses and holds) or 1 (releases).
    const CCommand& GetCommand(int group, int index) const { return m_aCommands[group][index]; }
    bool HasBufferedCommands() const;
    CCombat* GetOwner() const { return m_pOwner; }
    CPlayerInputHost& GetHost() { return *m_pHost; }
    // Replaces the host (not owned); null restores the default answers.
    void SetHost(CPlayerInputHost* host);

private:
    CPlayerCreature* Player() const;
    bool IsCombatPaused() const;
    // The player's fighting style is 76 and its combat animation one of its block animations 194-196.
    bool IsSpecialBlockAnimation(CPlayerCreature& player);
    // One combat record other than the sticks; false when processing stops for this frame.
    bool ProcessRecord(CPlayerCreature& player, CInputControlTable& table, int record, int32_t value,
                       bool& pauseToggled);
    void ProcessChiStrike(CPlayerCreature& player, int32_t value);
    void ProcessFocus(CPlayerCreature& player);
    void ProcessChiHeal(CPlayerCreature& player, int32_t value);
    void ProcessTrigger(CPlayerCreature& player, CInputControlTable& table, int record);
    void CountFocusHint();
    void QuickLoad();
    void StartEvade(CPlayerCreature& player, int record, float value, bool sideView);

    int32_t m_nInputState = 0;
    int32_t m_nReserved = 0;
    int32_t m_nButtonsDown = 0;
    float m_fMoveX = 0.0f;
    float m_fMoveY = 0.0f;
    uint32_t m_nEnableBits = 0;
    int32_t m_bHeldCountsOnce = 0;
    int32_t m_bReleasePending = 0;
    int32_t m_nTargetCooldown = 0;
    CCommand m_aCommands[2][kGroupSize];
    CCombat* m_pOwner = nullptr;
    int32_t m_nWaitingFrames = 0;
    // The focus hint counter: presses counted and the game time of the first.
    int32_t m_nFocusHintCount = 0;
    uint64_t m_nFocusHintStampUs = 0;
    CPlayerInputHost* m_pHost = nullptr;
};

// The host of the game's player input: the combat manager that owns the input cycles the player's target,
// and the player creature keeps the automatic-targeting flag (the "free targeting" the triggers toggle) and
// the current target, and takes the camera requests.
class CCombatPlayerInputHost : public CPlayerInputHost
{
public:
    explicit CCombatPlayerInputHost(CCombat* owner) : m_pOwner(owner) {}

    // The buttons and the stick go to the manager's fighting styles, for the player.
    void ExecutePlayerCommand(int32_t buttons) override;
    void RunPlayerCommand(int32_t buttons) override;
    void ClearCommandBits(int32_t record) override;
    void HandleMoveInput(float x, float y) override;
    bool IsStyleEvadeCapable(int32_t styleId) override;
    int32_t GetCurrentStyleId(CPlayerCreature& player) override;
    int32_t GetCurrentAnimation(CPlayerCreature& player) override;
    int DoEvade(CPlayerCreature& player, float x, float y, int32_t buttons) override;
    int32_t GetChiStrikeMode(CPlayerCreature& player) override;
    float GetCommittedChi(CPlayerCreature& player) override;
    void SetCommittedChi(CPlayerCreature& player, float chi) override;
    // The style keys go to the HUD's floating style selector, which switches styles in a fight; it counts
    // as enabled while it is active.
    bool HasStyleSelector() override;
    bool IsStyleSelectorEnabled() override;
    void StyleSelectorDirection(int direction, int32_t value) override;
    void StyleSelectorSlot(int slot, int32_t value) override;

    void CyclePlayerTarget(int32_t forwards) override;
    bool GetFreeTargeting(CPlayerCreature& player) override;
    void SetFreeTargeting(CPlayerCreature& player, bool on) override;
    uint32_t GetCurrentTargetId(CPlayerCreature& player) override;
    void SetCameraBehavior(CPlayerCreature& player, int32_t type, int32_t flag) override;

private:
    CCombat* m_pOwner = nullptr;
};

// The player input the application makes for the combat manager, with its host.
class CGamePlayerInput : public CPlayerInput
{
public:
    explicit CGamePlayerInput(CCombat* owner) : CPlayerInput(owner), m_Host(owner) { SetHost(&m_Host); }

private:
    CCombatPlayerInputHost m_Host;
};

// The line a debug report composes: the "Tag" of row `row` of table 82, then ", " and each non-empty text.
// The debug log drops it; the line is returned for callers that show it themselves.
CQorString SendDebugReport(int32_t row, const char* a, const char* b, const char* c, const char* d);
// The same with " Area: <active area resource name> Memory: <memory counter / 1024, %5.2f>".
CQorString SendDebugMemoryReport(int32_t row);

// The quick load: the slot named by the talk table's quick-load string, when its archive reads, becomes the
// application's pending load request behind the loading screen; otherwise nothing is loaded and an open
// loading screen closes. True when the request was made.
bool StartQuickLoad(CPlayerInputHost& host);
