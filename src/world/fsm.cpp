#include "world/fsm.h"

#include "base/qordebug.h"
#include "base/qorstring.h"

#include <cstdio>
#include <cstring>

int CFSM::Allocate(int32_t states, int32_t inputs)
{
    m_aTransitions.clear();
    m_aStateNames.clear();
    m_aInputNames.clear();
    m_aStateSounds.clear();
    m_aAutoFlags.clear();
    m_nStateCount = 0;
    m_nInputCount = 0;
    // The current state is kept, also when it is now out of range: TakeInput answers -1 until a SetState.
    m_nAutoInput = m_nLeftInput = m_nRightInput = m_nUpInput = m_nDownInput = -1;
    if (states < 0 || inputs < 0 || int64_t(states) * inputs > kMaxEntries || states > kMaxEntries ||
        inputs > kMaxEntries)
        return 0;
    m_aTransitions.assign(size_t(states) * size_t(inputs), -1);
    m_aStateNames.assign(size_t(states) * kNameLength, '\0');
    m_aInputNames.assign(size_t(inputs) * kNameLength, '\0');
    m_aStateSounds.assign(size_t(states), -1);
    m_aAutoFlags.assign(size_t(states), 0);
    m_nStateCount = states;
    m_nInputCount = inputs;
    return 1;
}

int CFSM::SetTransition(int32_t state, int32_t input, int32_t next)
{
    if (state < 0 || state >= m_nStateCount || input < 0 || input >= m_nInputCount)
        return 0;
    m_aTransitions[size_t(state) * size_t(m_nInputCount) + size_t(input)] = next;
    if (input == m_nAutoInput && next != -1)
        m_aAutoFlags[size_t(state)] = 1;
    return 1;
}

int CFSM::SetState(int32_t state)
{
    if (state < 0 || state >= m_nStateCount)
        return 0;
    m_nCurrentState = state;
    return 1;
}

int32_t CFSM::GetTransition(int32_t state, int32_t input) const
{
    if (state < 0 || state >= m_nStateCount || input < 0 || input >= m_nInputCount)
        return -1;
    return m_aTransitions[size_t(state) * size_t(m_nInputCount) + size_t(input)];
}

int32_t CFSM::TakeInput(int32_t input)
{
    const int32_t next = GetTransition(m_nCurrentState, input);
    // A table entry naming no state (a damaged file) is treated as no transition.
    if (next < 0 || next >= m_nStateCount)
        return -1;
    m_nCurrentState = next;
    return next;
}

int32_t CFSM::HasAutoTransition(int32_t state) const
{
    if (state < 0 || state >= m_nStateCount)
        return 0;
    return m_aAutoFlags[size_t(state)];
}

const char* CFSM::GetStateName(int32_t state) const
{
    if (state < 0 || state >= m_nStateCount)
        return nullptr;
    return &m_aStateNames[size_t(state) * kNameLength];
}

const char* CFSM::GetInputName(int32_t input) const
{
    if (input < 0 || input >= m_nInputCount)
        return nullptr;
    return &m_aInputNames[size_t(input) * kNameLength];
}

namespace
{
int32_t FindNameIn(const std::vector<char>& names, int32_t count, const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        // The stored field may fill all 24 characters without a terminator.
        if (std::strncmp(&names[size_t(i) * CFSM::kNameLength], name, CFSM::kNameLength) == 0)
            return i;
    }
    return -1;
}

bool StoreName(std::vector<char>& names, int32_t index, const char* name)
{
    if (name == nullptr || std::strlen(name) >= size_t(CFSM::kNameLength))
        return false;
    char* field = &names[size_t(index) * CFSM::kNameLength];
    std::memset(field, 0, CFSM::kNameLength);
    std::memcpy(field, name, std::strlen(name));
    return true;
}
} // namespace

int32_t CFSM::FindState(const char* name) const
{
    return FindNameIn(m_aStateNames, m_nStateCount, name);
}

int32_t CFSM::FindInput(const char* name) const
{
    return FindNameIn(m_aInputNames, m_nInputCount, name);
}

int32_t CFSM::GetNthInput(int32_t state, int32_t n) const
{
    if (state < 0 || state >= m_nStateCount)
        return -1;
    for (int32_t input = 0; input < m_nInputCount; ++input)
    {
        if (GetTransition(state, input) != -1 && n-- == 0)
            return input;
    }
    return -1;
}

int CFSM::SetStateSound(int32_t state, int32_t value)
{
    if (state < 0 || state >= m_nStateCount)
        return 0;
    m_aStateSounds[size_t(state)] = value;
    return 1;
}

int32_t CFSM::GetStateSound(int32_t state) const
{
    if (state < 0 || state >= m_nStateCount)
        return -1;
    return m_aStateSounds[size_t(state)];
}

int CFSM::SetStateName(int32_t state, const char* name)
{
    if (state < 0 || state >= m_nStateCount)
        return 0;
    return StoreName(m_aStateNames, state, name) ? 1 : 0;
}

int CFSM::SetInputName(int32_t input, const char* name)
{
    if (input < 0 || input >= m_nInputCount || name == nullptr)
        return 0;
    // The role comes from the name's beginning, so "upper" steers up.
    if (std::strncmp(name, "auto", 4) == 0)
        m_nAutoInput = input;
    else if (std::strncmp(name, "left", 4) == 0)
        m_nLeftInput = input;
    else if (std::strncmp(name, "right", 5) == 0)
        m_nRightInput = input;
    else if (std::strncmp(name, "up", 2) == 0)
        m_nUpInput = input;
    else if (std::strncmp(name, "down", 4) == 0)
        m_nDownInput = input;
    return StoreName(m_aInputNames, input, name) ? 1 : 0;
}

int32_t CFSM::FindPrevState(int32_t state, int32_t* pInput)
{
    for (int32_t i = 0; i < m_nStateCount; ++i)
    {
        for (int32_t j = 0; j < m_nInputCount; ++j)
        {
            if (GetTransition(i, j) != state)
                continue;
            if (j == m_nAutoInput)
            {
                if (++m_nDepth >= m_nStateCount)
                {
                    QOR_WARNING("CFSM::GetPrevState(): Bad data! The FSM has a cycle that feeds on \"auto\" input");
                    QOR_ASSERT("CFSM::GetPrevState(): Bad data! The FSM has a cycle that feeds on \"auto\" input");
                    return -2;
                }
                int32_t earlierInput = -1;
                const int32_t earlier = FindPrevState(i, &earlierInput);
                if (earlier == -2)
                    return -2;
                if (earlier != -1)
                {
                    *pInput = earlierInput;
                    return earlier;
                }
            }
            *pInput = j;
            return i;
        }
    }
    return -1;
}

int32_t CFSM::GetPrevState(int32_t state, int32_t* pInput)
{
    int32_t input = -1;
    const int32_t current = m_nCurrentState;
    int32_t found = FindPrevState(state, &input);
    m_nCurrentState = current;
    m_nDepth = 0;
    if (found < 0)
    {
        found = -1;
        input = -1;
    }
    if (pInput != nullptr)
        *pInput = input;
    return found;
}

int CFSM::Read(const CResGFF& gff, const CResStruct& top)
{
    int32_t foundStates = 0;
    int32_t foundInputs = 0;
    const int32_t states = gff.ReadFieldInt(&top, "StateCount", &foundStates, 0);
    const int32_t inputs = gff.ReadFieldInt(&top, "InputCount", &foundInputs, 0);
    if (foundStates == 0 || foundInputs == 0)
        return 0;
    if (Allocate(states, inputs) == 0)
    {
        QOR_WARNING_F("CFSM: refused a machine of %d states and %d inputs.", states, inputs);
        return 0;
    }
    char label[32];
    int32_t found = 0;

    CResStruct names;
    if (gff.GetStructField(&names, &top, "StateNames") == 0)
        return 0;
    for (int32_t s = 0; s < states; ++s)
    {
        std::snprintf(label, sizeof(label), "S%d", s);
        const CQorString name = gff.ReadFieldString(&names, label, &found, CQorString());
        if (found == 0)
            return Allocate(0, 0) * 0;
        SetStateName(s, name.CStr());
    }
    CResStruct inputNames;
    if (gff.GetStructField(&inputNames, &top, "InputNames") == 0)
        return 0;
    for (int32_t i = 0; i < inputs; ++i)
    {
        std::snprintf(label, sizeof(label), "I%d", i);
        const CQorString name = gff.ReadFieldString(&inputNames, label, &found, CQorString());
        if (found == 0)
            return Allocate(0, 0) * 0;
        SetInputName(i, name.CStr());
    }
    CResStruct transitions;
    if (gff.GetStructField(&transitions, &top, "StateTrans") == 0)
        return 0;
    for (int32_t s = 0; s < states; ++s)
    {
        for (int32_t i = 0; i < inputs; ++i)
        {
            std::snprintf(label, sizeof(label), "S%d_I%d", s, i);
            const int32_t next = gff.ReadFieldInt(&transitions, label, &found, -1);
            if (found == 0)
                return Allocate(0, 0) * 0;
            // A next state outside the machine is kept out of the table: it would select no state.
            SetTransition(s, i, next >= 0 && next < states ? next : -1);
        }
    }
    CResStruct sounds;
    if (gff.GetStructField(&sounds, &top, "Sound") == 0)
        return 0;
    for (int32_t s = 0; s < states; ++s)
    {
        std::snprintf(label, sizeof(label), "Sound%d", s);
        SetStateSound(s, gff.ReadFieldInt(&sounds, label, &found, -1));
    }
    m_nClass = gff.ReadFieldInt(&top, "Class", nullptr, 0);
    return 1;
}

int CResFSM::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    return m_FSM.Read(*this, top);
}
