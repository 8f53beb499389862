// CMGTimeLine: a mission's course as timed events read from its timeline text (scroll speed, camera and
// flight heights, enemies, power-ups, messages, music, end of level), fired one per frame in file order
// as the mission's clock passes their times.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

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
    char m_szName[kNameSize] = {};
    int32_t m_aAnchors[kMaxAnchors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    float m_afValues[kValueCount] = {};
};

class CMGTimeLine
{
public:
    static constexpr int32_t kMaxEvents = 400;
    // Anchor codes of the view.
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

    void Init();
    void Run(float dt);
    // The code of an anchor keyword (without regard to case), -1 for an unknown one.
    static int32_t ParseAnchor(const char* keyword);
    // The power-up kind of a keyword (without regard to case), 0 for an unknown one.
    static int32_t ParsePowerUp(const char* keyword);
    // Points on the flight plane inside the view.
    void GetAnchorPoint(Vector* out, int32_t anchor, float margin) const;
    void GetTopEdgePoint(Vector* out, float fraction, float margin) const;
    // Every parsed event has fired.
    bool IsExhausted() const { return m_nCursor >= m_nCount; }
    // Runs one event's action.
    void FireEvent(CMGTimeLineEvent& event);

    float m_fTime = 0.0f;
    int32_t m_nCursor = 0;
    int32_t m_nCount = 0;
    CMGTimeLineEvent m_aEvents[kMaxEvents];
};
