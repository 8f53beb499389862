// CFSM: the state machine a placeable runs (open, closed, destroyed and the states that drive its
// animations), and CResFSM, the shared "FSM " resource (3022 "fsm") that reads one from its GFF.
//
// The file's top-level fields: "StateCount" and "InputCount" (ints, required); the structs "StateNames"
// ("S%d" strings), "InputNames" ("I%d" strings), "StateTrans" ("S%d_I%d" ints, the next state or -1, all
// required) and "Sound" ("Sound%d" ints, -1 when absent); "Class" (int, 0 when absent).
//
// Inputs whose names begin with "auto", "left", "right", "up" or "down" have a role: "auto" is taken by
// the placeable itself when a state's animation has finished; the four directions steer a placeable the
// player has taken over. Names are compared over at most kNameLength characters.
#pragma once

#include "objects/blueprint.h"

#include <cstdint>
#include <vector>

class CFSM
{
public:
    static constexpr int32_t kNameLength = 24;
    // More table entries than this are refused when reading or allocating: no placeable needs them and a
    // saved or modded file must not make us allocate without bound.
    static constexpr int64_t kMaxEntries = 1 << 20;

    CFSM() = default;

    // Replaces every table: transitions -1, names empty, sounds -1, no auto flags; the current state number
    // is kept. 0 (and an empty machine) when a count is negative or the table would exceed kMaxEntries.
    int Allocate(int32_t states, int32_t inputs);
    // 1, or 0 when state or input is out of range. A transition on the auto input flags the state.
    int SetTransition(int32_t state, int32_t input, int32_t next);
    // 1 when the state is in range (it becomes current), else 0 and no change.
    int SetState(int32_t state);
    int32_t GetState() const { return m_nCurrentState; }
    // The next state for the current state and the input, which becomes current; -1 (no change) when the
    // input is out of range or has no transition, and while the current state is outside the table.
    int32_t TakeInput(int32_t input);
    // The entry without moving; -1 out of range.
    int32_t GetTransition(int32_t state, int32_t input) const;
    int32_t HasAutoTransition(int32_t state) const;
    const char* GetStateName(int32_t state) const;
    const char* GetInputName(int32_t input) const;
    int32_t FindState(const char* name) const;
    int32_t FindInput(const char* name) const;
    // The input of the n-th (from 0) transition out of the state; -1 when there are fewer.
    int32_t GetNthInput(int32_t state, int32_t n) const;
    int SetStateSound(int32_t state, int32_t value);
    int32_t GetStateSound(int32_t state) const;
    // 0 when out of range or the name has kNameLength characters or more.
    int SetStateName(int32_t state, const char* name);
    // 0 when out of range or the name has kNameLength characters or more; an in-range input is given its
    // role from the name's beginning even when the name itself is refused.
    int SetInputName(int32_t input, const char* name);
    // A state and the input that lead into `state` (an auto input followed back to what started the
    // chain), or -1 with *pInput -1. A chain of auto inputs that loops is reported and answers -1.
    int32_t GetPrevState(int32_t state, int32_t* pInput);

    int32_t GetStateCount() const { return m_nStateCount; }
    int32_t GetInputCount() const { return m_nInputCount; }
    int32_t GetClass() const { return m_nClass; }
    void SetClass(int32_t value) { m_nClass = value; }
    int32_t GetAutoInput() const { return m_nAutoInput; }
    int32_t GetLeftInput() const { return m_nLeftInput; }
    int32_t GetRightInput() const { return m_nRightInput; }
    int32_t GetUpInput() const { return m_nUpInput; }
    int32_t GetDownInput() const { return m_nDownInput; }

    // Fills the machine from a GFF's top-level struct. 1 on success; a missing count or struct fails, a
    // missing name, transition or sound field also empties the machine.
    int Read(const CResGFF& gff, const CResStruct& top);

private:
    // -2 when the auto chain loops (reported once), else as GetPrevState.
    int32_t FindPrevState(int32_t state, int32_t* pInput);

    int32_t m_nCurrentState = 0;
    int32_t m_nStateCount = 0;
    int32_t m_nInputCount = 0;
    std::vector<int32_t> m_aTransitions;
    std::vector<char> m_aStateNames;
    std::vector<char> m_aInputNames;
    std::vector<int32_t> m_aStateSounds;
    std::vector<uint8_t> m_aAutoFlags;
    int32_t m_nClass = 0;
    int32_t m_nAutoInput = -1;
    int32_t m_nLeftInput = -1;
    int32_t m_nRightInput = -1;
    int32_t m_nUpInput = -1;
    int32_t m_nDownInput = -1;
    int32_t m_nDepth = 0;
};

// The machine's resource: shared by every placeable naming the file, read once, given back by the last.
class CResFSM : public CBlueprint
{
public:
    static constexpr uint16_t kResType = 3022;
    static constexpr const char* kFileType = "FSM ";

    explicit CResFSM(uint16_t resType = kResType) : CBlueprint(resType, kFileType) {}
    int ReadBlueprint() override;

    CFSM& GetFSM() { return m_FSM; }

private:
    CFSM m_FSM;
};
