// CMGTimeLine: the timed script of one minigame mission.
//
// A mission's course is a text of timed events: scroll speed and height changes, enemy and power-up
// releases at anchor points of the view, pop-up messages, boss music and the end of the level. The text
// is parsed once when the mission loads; every frame Run advances the mission clock and fires at most one
// event whose time has come, in file order. The mission counts the timeline as exhausted once every
// parsed event has fired.
#pragma once

#include "base/vectormath.h"

#include <cstddef>
#include <cstdint>

class CMiniGame;
class CPanelAreaTransition;
class CResRef;

// One parsed line of the timeline. A slot that holds no event reads as already fired.
class CMGTimeLineEvent
{
public:
    static constexpr int32_t kKeywordSize = 6;
    static constexpr int32_t kNameSize = 17;
    static constexpr int32_t kMaxAnchors = 10;
    static constexpr int32_t kValueCount = 6;

    // Back to an empty slot: fired, time 0, no power-up, empty keyword and name, anchors -1, values 0.
    void Clear();

    uint8_t m_bFired = 1;
    float m_fTime = 0.0f;
    int32_t m_nPowerUp = 0;
    char m_szKeyword[kKeywordSize] = {};
    // The enemy name of "se" events, the display mode of "popup" events.
    char m_szName[kNameSize] = {};
    int32_t m_aAnchors[kMaxAnchors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    float m_afValues[kValueCount] = {};
};

class CMGTimeLine
{
public:
    static constexpr int32_t kMaxEvents = 400;
    // A line is at most this many characters; longer ones are refused whole.
    static constexpr int32_t kMaxLineLength = 255;
    static constexpr int32_t kMaxTokens = 30;
    // What a KAMIKAZE event hands to the spawn: seconds it stays on its target and its approach value.
    static constexpr float kKamikazeLingerTime = 2.0f;
    static constexpr float kKamikazeApproachValue = 10.0f;

    // Anchor codes of the view: the sides at a quarter, a half and three quarters, and the inner grid.
    enum EAnchor : int32_t
    {
        kAnchorTL = 0,
        kAnchorTR = 1,
        kAnchorLT = 2,
        kAnchorLB = 3,
        kAnchorBL = 4,
        kAnchorBR = 5,
        kAnchorRT = 6,
        kAnchorRB = 7,
        kAnchorTC = 8,
        kAnchorRC = 9,
        kAnchorLC = 10,
        kAnchorBC = 11,
        kAnchorIC = 12,
        kAnchorITL = 13,
        kAnchorITC = 14,
        kAnchorITR = 15,
        kAnchorIBL = 16,
        kAnchorIBC = 17,
        kAnchorIBR = 18,
        kAnchorIRC = 19,
        kAnchorILC = 20,
    };

    CMGTimeLine();

    // Empties the timeline: clock, cursor and count 0, every slot unused.
    void Init();

    // Parses a timeline text of `size` bytes into the events (after what is already there is dropped by
    // Init, which the caller runs). Returns the number of events. Reading stops at an unknown keyword (the
    // events before it stay) and at the 400th event.
    int32_t ReadEvents(const char* text, size_t size);
    // Reads the timeline text resource (type 10) of that name; a missing one leaves the timeline as it is,
    // with a warning.
    void ReadResource(const CResRef& name);

    // Advances the clock by `dt` and fires the next event when its time has come.
    void Run(float dt);

    // True when every parsed event has fired (an empty timeline is exhausted from the start).
    bool IsExhausted() const { return m_nCursor >= m_nCount; }

    // A point on the flight plane inside the view (see the anchor codes), the sides pulled in by `margin`.
    void GetAnchorPoint(Vector* out, int32_t anchor, float margin) const;
    // A point on the top side of the view, `fraction` of the way from the left side to the right.
    void GetTopEdgePoint(Vector* out, float fraction, float margin) const;

    // Anchor keyword to code (any case); -1 for an unknown keyword.
    static int32_t ParseAnchor(const char* keyword);
    // Power-up keyword to kind (any case); 0 for an unknown keyword.
    static int32_t ParsePowerUp(const char* keyword);

    int32_t GetCount() const { return m_nCount; }
    int32_t GetCursor() const { return m_nCursor; }
    float GetTime() const { return m_fTime; }
    const CMGTimeLineEvent& GetEvent(int32_t index) const { return m_aEvents[index]; }

    // Member order follows the timeline's description.
    float m_fTime = 0.0f;
    int32_t m_nCursor = 0;
    int32_t m_nCount = 0;
    CMGTimeLineEvent m_aEvents[kMaxEvents];

    // Carries out a fired event's action in the current mission.
    void FireEvent(CMGTimeLineEvent& event);

    // Opens the area-transition banner on a string reference for `seconds` at `alpha`, its height fitted
    // to the text; null when the GUI has no such panel.
    static CPanelAreaTransition* ShowBanner(int32_t strRef, float seconds, float alpha);
    // Plays the voice-over whose cue is the number the talk table's first file keeps with the string; the
    // table's gender is the caller's again afterwards.
    static void PlayStrRefVoiceOver(int32_t strRef);

private:
    void FirePopup(CMiniGame& game, const CMGTimeLineEvent& event);
    void FireSpawn(CMiniGame& game, const CMGTimeLineEvent& event);

    // Fills `event` from one line's tokens; false for an unknown keyword.
    static bool ParseLine(CMGTimeLineEvent& event, char* const* tokens, int32_t count);
};
