// CInputStateRequest: a token that holds the input layer in one input state while it lives.
#pragma once

#include "objects/iapplication.h"

#include <cstdint>

// Whatever needs a particular input state for a while (a menu, a movie, the minigame, a cutscene, the
// player in exploration or combat) holds one of these. Creating a token pushes a request of its kind on a
// process-wide stack; destroying it removes that request wherever it stands. After either change the
// request on top decides the application's input state (CAppBase::SetInputState), even when the top did
// not change; an empty stack leaves the state as it is.
class CInputStateRequest
{
public:
    // Token kinds, numbered in their own order, and the input state each selects (InputStateForTokenKind).
    enum EKind : int32_t
    {
        kGui = 0,         // kInputStateGui
        kCombat = 1,      // kInputStateCombat
        kExploration = 2, // kInputStateExploration
        kMiniGame = 3,    // kInputStateMiniGame
        kMovie = 4,       // kInputStateMovie
        kPlaceable = 5,   // kInputStatePlaceable
        kNoInput = 6,     // kInputStateNone
    };

    explicit CInputStateRequest(int32_t kind);
    ~CInputStateRequest();
    CInputStateRequest(const CInputStateRequest&) = delete;
    CInputStateRequest& operator=(const CInputStateRequest&) = delete;

    int32_t GetSerial() const { return m_nSerial; }

private:
    int32_t m_nSerial;
};

// The application's input state (EInputState) for a token kind: 0 -> 1, 1 -> 0, 3 -> 2, 4 -> 3, 5 -> 6,
// 6 -> 4, and 5 (exploration) for kind 2 and every other kind.
uint32_t InputStateForTokenKind(int32_t kind);

// Requests on the stack now (tests and the debug overlay).
int GetInputStateRequestCount();
// The kind of the request on top; -1 when the stack is empty.
int32_t GetTopInputStateRequestKind();
