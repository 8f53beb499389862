// The input-state token stack.
#include "app/inputstaterequest.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "base/qorarraylist.h"

namespace
{
struct InputStateRecord
{
    int32_t kind;
    int32_t serial;
};

// Newest last. Tokens outlive nothing of the application's: the stack is empty again before the process
// ends unless a token was leaked.
CQorArrayList<InputStateRecord> g_InputStateStack;
// Serial of the next token; never reused, so removing a token finds only its own record.
int32_t g_nNextInputStateSerial = 0;

void ApplyTopInputState()
{
    if (g_InputStateStack.IsEmpty() || !g_pAppBase)
        return;
    g_pAppBase->SetInputState(
        InputStateForTokenKind(g_InputStateStack[g_InputStateStack.GetCount() - 1].kind));
}
} // namespace

uint32_t InputStateForTokenKind(int32_t kind)
{
    switch (kind)
    {
    case CInputStateRequest::kGui:
        return kInputStateGui;
    case CInputStateRequest::kCombat:
        return kInputStateCombat;
    case CInputStateRequest::kMiniGame:
        return kInputStateMiniGame;
    case CInputStateRequest::kMovie:
        return kInputStateMovie;
    case CInputStateRequest::kPlaceable:
        return kInputStatePlaceable;
    case CInputStateRequest::kNoInput:
        return kInputStateNone;
    default:
        return kInputStateExploration;
    }
}

CInputStateRequest::CInputStateRequest(int32_t kind) : m_nSerial(g_nNextInputStateSerial)
{
    g_InputStateStack.Add(InputStateRecord{kind, m_nSerial});
    ApplyTopInputState();
    ++g_nNextInputStateSerial;
}

CInputStateRequest::~CInputStateRequest()
{
    for (int32_t i = 0; i < g_InputStateStack.GetCount(); ++i)
    {
        if (g_InputStateStack[i].serial == m_nSerial)
        {
            g_InputStateStack.RemoveAt(i);
            break;
        }
    }
    ApplyTopInputState();
}

int GetInputStateRequestCount()
{
    return g_InputStateStack.GetCount();
}

int32_t GetTopInputStateRequestKind()
{
    return g_InputStateStack.IsEmpty() ? -1 : g_InputStateStack[g_InputStateStack.GetCount() - 1].kind;
}
