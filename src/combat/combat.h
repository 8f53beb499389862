// CCombat: the combat manager. One instance, made and initialised by the application when the game
// services are built and shut down when the running game is torn down.
//
// It owns what serves all fighters at once: the player's combat input (made by the application's input
// layer through IApplication::CreatePlayerInput), the fighting-style part CCombatStyles with its style
// table, the collision part CCombatCD, the queue of scripted combat moves and the table of combat-AI
// probability modifiers that every creature's combat AI consults. It also chooses the player's target:
// each frame in combat mode it keeps an automatic target and the camera that goes with it, and on the
// player's command it cycles the target through the hostiles of the combat areas around the player.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>
#include <memory>

class CCombatCD;
class CCombatStyles;
class CCutsceneMoveQueue;
class ICombatPlayerInput;

// The combat AI's probability modifiers: six groups, each a list of rows of seven integers laid one after
// another. Value 0 of a row is its mode (0 replaces what earlier rows of the same pass produced, anything
// else adds to it); values 1 to 6 are percentages for the AI's six options: attack, block, heal, move,
// switch style, idle. Group 0 and 1 are chosen by creature status, 2 by aggressiveness, 3 by health band,
// 4 by distance band and 5 by the target's current style.
class CAIProbModifierTable
{
public:
    static constexpr int32_t kGroupCount = 6;
    static constexpr int32_t kRowLength = 7;

    CQorArrayList<int32_t>& GetGroup(int32_t group) { return m_aGroups[group]; }
    const CQorArrayList<int32_t>& GetGroup(int32_t group) const { return m_aGroups[group]; }
    void Clear();

private:
    CQorArrayList<int32_t> m_aGroups[kGroupCount];
};

// One candidate of target cycling: its id and where it stands.
struct CCycleCandidate
{
    uint32_t m_nId = 0xFFFFFFFFu;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fZ = 0.0f;
};

class CCombat
{
public:
    // Candidates target cycling gathers at most; a further one asserts and is left out.
    static constexpr int32_t kMaxCycleCandidates = 30;
    // Automatic targeting looks this far around the player, and keeps nothing farther (squared).
    static constexpr float kTargetSearchRadius = 20.0f;
    static constexpr float kTargetSearchDistanceSq = 400.0f;
    // Cycling orders only candidates this near (squared) once three of them are.
    static constexpr float kCloseDistanceSq = 36.0f;
    static constexpr int32_t kCloseCandidatesForNarrowCycle = 3;
    // The player's target-switch counter after a cycle.
    static constexpr int32_t kTargetSwitchFrames = 30;

    CCombat();
    ~CCombat();
    CCombat(const CCombat&) = delete;
    CCombat& operator=(const CCombat&) = delete;

    // Builds the manager's parts: the player input, the styles (which load every fighting style), the
    // collision part and the empty scripted-move queue, then reads the probability modifiers. Once, when
    // the application builds the game services.
    void Initialize();
    // Frees the parts (the scripted-move queue, the collision part, the styles, the player input) and
    // empties the modifier table; when the running game is torn down. Safe to call twice.
    void Shutdown();
    bool IsInitialized() const { return m_bInitialized; }

    // 0 without a player creature; 1 while the player is in combat mode; else 2 when the active area holds a
    // trigger with a combat area (in any state), 0 otherwise. The application runs Update in a frame only
    // when the low 16 bits are nonzero and no minigame runs.
    int32_t IsAnyCombatActive() const;
    // The per-frame combat step: the player's combat input while the player is in combat mode, then the
    // player's hit checks and the general ones.
    void Update();

    // Whether automatic targeting must look for a new target for the player.
    // A target creature that is dead or dying also drops the player's queued moves (the player still alive).
    bool PlayerNeedsAutoTarget();
    // The player's automatic targeting and camera choice; from the player's frame in combat mode and from
    // the application's combat-paused frame.
    void UpdatePlayerTarget();
    // Moves the player's target to the next hostile around the player, one way (1) or the other (0); the
    // player's two target commands.
    void CyclePlayerTarget(int32_t direction);
    // The ordering step of target cycling: the index of the candidate that comes first (pickFirst) or last
    // among the candidates within reach of the centre, ordered by bearing from the current one (index
    // `current`); `current` itself when no other is within reach. `wide` widens the reach from 6 to 20.
    static int32_t PickCycledTarget(const CCycleCandidate* candidates, int32_t count, int32_t current,
                                    const Vector& centre, bool pickFirst, bool wide);

    // Resets the player input and the styles' command words; when the player's combat mode changes and a
    // combat pause ends.
    void ResetPlayerCommands();
    int32_t GetPlayerCommandResets() const { return m_nCommandResets; }
    // Every combat area in the player's trigger list; with `flag` nonzero each whose combat is on is switched
    // off. The application calls it with 0, the player's area transition with 1.
    void EndPlayerCombatAreas(int32_t flag);
    // Suspends (nonzero) or resumes the combat AI of every creature of the active area.
    void SetAreaCombatAISuspended(int32_t flag);

    // Fills the modifier table from the "CombatAIProb" table; groups stay empty without it.
    void LoadCombatAIProb();
    // Value 0 (the mode) of a row of a group; 0 outside the groups or past the group's end.
    int32_t GetAIProbRowMode(int32_t group, int32_t row) const;
    // Value 1 + column (0..5) of a row of a group; 0 outside the groups or past the group's end.
    int32_t GetAIProbRowValue(int32_t group, int32_t column, int32_t row) const;
    const CAIProbModifierTable& GetAIProbTable() const { return m_AIProbModifiers; }

    // Values of a fighting-style move's animation record (animation index, style): the effect-definition
    // row its hit applies (-1 for none), its flag (the hit cannot be blocked, the effect is hostile, the
    // move may be countered), the effect's duration and its parameter. A style outside the table, or one
    // not loaded, gives -1, 0, 0.0 and 0.
    int32_t GetStyleMoveEffectRow(int32_t animation, int32_t style) const;
    int32_t GetStyleMoveFlag(int32_t animation, int32_t style) const;
    float GetStyleMoveDuration(int32_t animation, int32_t style) const;
    int32_t GetStyleMoveEffectValue(int32_t animation, int32_t style) const;
    // Raises the style's use count (an animation set of the style was attached to a model); nothing for a
    // style outside the table.
    void AcquireStyleRecord(int32_t style);

    // ---- The parts
    ICombatPlayerInput* GetPlayerInput() const { return m_pPlayerInput.get(); }
    CCombatStyles* GetStyles() const { return m_pStyles.get(); }
    CCombatCD* GetCollision() const { return m_pCollision.get(); }
    CCutsceneMoveQueue* GetCutsceneMoves() const { return m_pCutsceneMoves.get(); }

    // Two words nothing of the manager reads.
    int32_t m_nReserved0 = 0;
    int32_t m_nReserved1 = 0;
    // Set by a death while the player's target is a placeable: the next automatic-targeting frame looks
    // whether any hostile is still near the player, and clears it.
    int32_t m_bHostileRecheck = 0;
    // The tutorial's step (-1 none) and its combat-event switch; set by script commands.
    int32_t m_nTutorialStep = -1;
    int32_t m_bCombatEvents = 0;
    // The end of the player's fight: set once the player struck its end-of-fight pose.
    int32_t m_bVictory = 0;
    // The scene value the fixed camera starts from; cleared when that camera takes over.
    float m_fSceneValue = 0.0f;
    // Held while a scripted fight keeps the scene in combat; the end of the fight releases it.
    int32_t m_bScriptedHold = 0;
    void ReleaseScriptedHold() { m_bScriptedHold = 0; }

private:
    bool m_bInitialized = false;
    int32_t m_nCommandResets = 0;
    std::unique_ptr<ICombatPlayerInput> m_pPlayerInput;
    std::unique_ptr<CCombatStyles> m_pStyles;
    std::unique_ptr<CCombatCD> m_pCollision;
    std::unique_ptr<CCutsceneMoveQueue> m_pCutsceneMoves;
    CQorString m_sUnused;
    CAIProbModifierTable m_AIProbModifiers;
};
