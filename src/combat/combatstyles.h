// CCombatStyles: the combat manager's fighting-style part. It owns the style table (one record per
// fighting style, built when the part is made) and turns intentions into entries of a creature's combat
// animation queue:
//
// - the player's button presses and releases (buffered and handed over by the player input) become style
//   moves, blocks and chi power-ups; the command is matched against the current style's moves, the higher
//   move index winning, and a move continues the combo only right after the move it names as predecessor;
// - the player's stick becomes movement, or an evade while only block is held;
// - the combat AI and the scripts queue a move together with the combo moves that lead up to it;
// - scripted fight moves between two creatures are played from the style's cutscene-move table;
// - whoever walks an animation's follow-up chain asks here for the next animation.
//
// Everything runs on the game thread. The "creature" arguments default to the player creature when null.
#pragma once

#include <cstdint>
#include <memory>

class CCombat;
class CCreature;
class CStyleTable;
struct CStyleMove;
struct CStyleTableEntry;

// A command as the move lookup sees it: its buttons and the move the combo continues from.
struct CCombatCommand
{
    int32_t m_nButtons = 0;
    int32_t m_nPrevMove = 200;
};

class CCombatStyles
{
public:
    // The previous move of the player's combo while none runs; also the predecessor of a combo opener.
    static constexpr int32_t kNoPreviousMove = 200;
    // Button bits of a command.
    static constexpr int32_t kButtonAttack = 0x1;
    static constexpr int32_t kButtonBlock = 0x10;
    static constexpr int32_t kButtonStrongAttack = 0x100;
    static constexpr int32_t kButtonChi = 0x1000;
    static constexpr int32_t kCombatButtonMask = 0x1111;
    // Move 0 of every style is its block, move 1 its chi power-up.
    static constexpr int32_t kMoveBlock = 0;
    static constexpr int32_t kMoveChiPowerUp = 1;
    // The block animation a block press plays, and its blend-in.
    static constexpr int32_t kBlockAnimation = 74;
    static constexpr float kBlockBlend = 0.5f;
    // Player-input actions that let the second attack button (11) and both attack buttons together (12) act.
    static constexpr int kActionSecondAttack = 11;
    static constexpr int kActionBothAttacks = 12;
    // The stick evades only beyond this deflection on one axis.
    static constexpr float kEvadeStickThreshold = 0.1f;
    // The out-of-chi crust shown when a move's chi cost finds the meter empty.
    static constexpr int32_t kCrustNoChi = 180;
    static constexpr int32_t kDefaultMaxMoveCount = 9999;
    // Moves a chain of predecessors holds at most (the move and nine before it).
    static constexpr int32_t kMaxChain = 10;

    // Builds the style table (which loads every fighting style).
    explicit CCombatStyles(CCombat* owner);
    // Frees the style table first.
    ~CCombatStyles();
    CCombatStyles(const CCombatStyles&) = delete;
    CCombatStyles& operator=(const CCombatStyles&) = delete;

    // The styles of the combat manager built last (null when none lives): the creature code's queue reaches
    // blocking and the follow-up chains through it.
    static CCombatStyles* Get();

    // The command words back to what construction gives them: no previous move, the others 0. The combat
    // manager's reset of the player's commands calls it.
    void ResetCommands();
    // The player's combo ends: the next command starts a new one.
    void ResetCombo() { m_nPrevMove = kNoPreviousMove; }

    // ---- The player's buttons
    // A press: the command's move, block or chi power-up is started (see combatstyles.cpp).
    void ExecutePlayerCommand(int32_t pressed, CCreature* creature);
    // A release: a block or chi power-up ends; then the command words clear.
    void RunPlayerCommand(int32_t released, CCreature* creature);
    // The held bits of one released button code (0 block, 3 chi, 14 second attack, 17 attack, 19 and 15
    // further buttons); other codes change nothing.
    void ClearCommandBits(int32_t code);
    // Each frame with the stick: an evade while only block is held (and the style allows it), else
    // movement for the player's control.
    void HandleMoveInput(float x, float y, CCreature* creature);

    // ---- Moves
    // The move of the creature's current style that the buttons select after `prevMove`, trying the
    // moves from the last down; -1 when none passes. `outAnim` takes the move's animation.
    int32_t FindMoveForCommand(int32_t buttons, int32_t prevMove, int32_t skipCosts, int32_t* outAnim,
                               CCreature* creature);
    // A pressed command's move (costs counted); on success the command's previous move becomes it and the
    // tutorial hears of it.
    int32_t SelectCommandMove(CCombatCommand& command, int32_t* outAnim, CCreature* creature);
    // A released command: 200 for no buttons, 0 for a block (ended), 1 for the chi power-up (stopped),
    // else the move the buttons select (costs skipped).
    int32_t ReleaseCommand(const CCombatCommand& command, CCreature* creature);
    // Queues a move with the combo moves before it, oldest first; the move's animation, 0 when the style
    // is unusable. Entries the queue refuses are left out.
    int32_t QueueMoveChain(int32_t move, CCreature* creature);

    // ---- Blocking
    // Queues the block (move 0, kind 2, blend 0.5) unless a call is already under way or the creature is
    // evading, knocked down or held by status 50.
    void ActivateBlocking(int32_t animation, CCreature* creature);
    // Ends a queued block and stops blocking.
    void ReleaseBlock(int32_t animation, CCreature* creature);

    // ---- Follow-up chains
    // The animation that follows `animation` in style `style`; -1 when none (or past the tables).
    int32_t GetFollowUpAnim(int32_t animation, int32_t style) const;
    // The last animation of `animation`'s follow-up chain in the creature's current style.
    int32_t GetLastChainAnim(int32_t animation, CCreature* creature) const;

    // ---- Scripted moves
    // Plays row `row` of the creature's cutscene-move table with its predecessors, after walking up to the
    // partner when asked; the move's animation, or 0.
    int32_t PlayCutsceneMove(int32_t row, CCreature* creature, CCreature* partner, int32_t approach);

    // ---- The tutorial
    void ReportTrainingMove(int32_t move);
    // Posts script event 11 with the code to the player (only while the manager's combat events are on).
    void PostTrainingEvent(int32_t code);

    // ---- Style records
    const CStyleTableEntry* GetStyleRecordAt(int32_t style) const;
    // Lowers the style's use count (never below 0); whether it is still above 0.
    bool ReleaseStyleRecord(int32_t style);
    // Raises it (nothing for a style outside the table).
    void AcquireStyleRecord(int32_t style);

    CCombat* GetOwner() const { return m_pCombat; }
    CStyleTable* GetStyleTable() const { return m_pStyleTable.get(); }
    int32_t GetPreviousMove() const { return m_nPrevMove; }

    // Buttons pressed and not yet released.
    int32_t m_nHeldButtons = 0;
    // The buttons of the command being run.
    int32_t m_nCommandButtons = 0;
    // The move the player's last command chose; 200 = none.
    int32_t m_nPrevMove = kNoPreviousMove;
    // QueueMoveChain refuses a style with more moves (PlayCutsceneMove a table with more rows).
    int32_t m_nMaxMoveCount = kDefaultMaxMoveCount;
    // Guards ActivateBlocking against re-entry.
    int32_t m_bInBlockActivation = 0;

private:
    // The creature, else the player creature.
    static CCreature* Resolve(CCreature* creature);
    // The move `move` of a style that holds it; null otherwise.
    const CStyleMove* FindMove(int32_t style, int32_t move) const;
    // A move's animation index in its style (the shared count added for a chained style).
    int32_t MoveAnimation(int32_t style, const CStyleMove& move) const;
    int32_t SharedAnimCount() const;
    bool TrainingEventsOn() const;
    // Step 6 of a press: the chosen move goes to the creature's queue, continuing the combo when its
    // predecessor is the move before.
    void QueueCommandMove(int32_t move, int32_t animation, int32_t command, int32_t previous, CCreature& c);

    CCombat* m_pCombat = nullptr;
    std::unique_ptr<CStyleTable> m_pStyleTable;
};
