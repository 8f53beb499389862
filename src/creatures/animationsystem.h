// CAnimationSystem: the one place through which every creature animation starts.
//
// Callers describe what they want in a CAnimRequest (creature, animation id, speed, start, blend, flags).
// Submit decides in a fixed order whether the request may interrupt what the creature plays (the type and
// blocked-by masks of "animpriority"), which alternative or random variant plays, whether a transition
// plays first, where playback starts (phase sync), and what follows a one-shot; it plays the animation on
// the creature's body and head, keeps a copy of the request per creature, and schedules timed repeats.
// The application owns one instance and calls Update once a frame with the real frame time.
#pragma once

#include "creatures/animationcontainer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class C2DA;
class CAnimChannels;
class CCreature;
class CGameObject;

// Request flags.
constexpr uint32_t ANIMREQ_FORCE = 0x1;
constexpr uint32_t ANIMREQ_NO_TRANSITION = 0x2;
constexpr uint32_t ANIMREQ_NO_ALTERNATIVE = 0x4;
constexpr uint32_t ANIMREQ_NOT_RECORDED = 0x8;
constexpr uint32_t ANIMREQ_NO_SYNC = 0x10;
constexpr uint32_t ANIMREQ_ALWAYS_SYNC = 0x20;
constexpr uint32_t ANIMREQ_RANDOM_VARIANT = 0x40;
constexpr uint32_t ANIMREQ_NO_RETURN = 0x80;
constexpr uint32_t ANIMREQ_STALE = 1u << 16;
constexpr uint32_t ANIMREQ_TIMED = 1u << 17;
constexpr uint32_t ANIMREQ_MEASURE = 1u << 18;
constexpr uint32_t ANIMREQ_DONT_PLAY = 1u << 19;
constexpr uint32_t ANIMREQ_FOLLOW_UP = 1u << 21;
constexpr uint32_t ANIMREQ_CURRENT_MARK = 1u << 22;
constexpr uint32_t ANIMREQ_COPY_MARK = 1u << 23;

struct CAnimRequest
{
    CAnimRequest() = default;
    // Defaults with these three values, then the masks of the animation's kind.
    CAnimRequest(int32_t animation, uint32_t objectId, int32_t tableIndex);

    uint32_t m_nObjectId = 0xFFFFFFFFu;
    int32_t m_nAnimation = 0;
    float m_fSpeed = 1.0f;
    uint32_t m_nPlayFlags = 0;
    float m_fStart = 0.0f;
    // Negative: the entry's blend time.
    float m_fBlendTime = -1.0f;
    // 0, 1, 2; 3 means 0. Every table reads the same data.
    int32_t m_nTableIndex = 3;
    uint32_t m_nRequestFlags = 0;
    // Seconds to the repeat of a recorded request; negative while not counting.
    float m_fRepeatTimer = -1.0f;
    int32_t m_nTypeMask = 0;
    int32_t m_nBlockedByMask = 0;
    int32_t m_nReturnAnimation = 8;
};

class CAnimationSystem
{
public:
    // Animation ids of recorded requests stay below this.
    static constexpr int32_t kMaxRecordedAnimation = 1000;
    // A creature's record is purged when it holds this many requests.
    static constexpr size_t kPurgeThreshold = 14;

    CAnimationSystem();
    ~CAnimationSystem();
    CAnimationSystem(const CAnimationSystem&) = delete;
    CAnimationSystem& operator=(const CAnimationSystem&) = delete;

    // Loads "animations" (entries and columns) and "animpriority" (the masks of each kind) through the
    // resource manager; called once the rules are up. Missing tables leave the system empty.
    void Initialize();
    // Takes tables already read (tools and tests); the priority table may be null.
    void InitializeFrom(std::unique_ptr<C2DA> animations, const C2DA* pPriority);

    // 1 played, 2 refused (blocked, or a synced one-shot already at its end), 0 not played.
    int32_t Submit(CAnimRequest& request);
    // Length (divided by speed) of the animation and the transition before it; plays nothing.
    float MeasureDuration(CAnimRequest& request);
    // The recorded request whose animation a body channel plays (newest channel and request first).
    CAnimRequest* FindCurrentRequest(CCreature* pCreature);
    int32_t ApplyMasks(CAnimRequest& request) const;
    // Integer cell of the request's row; the table default (or 0) when missing.
    int32_t GetColumnInt(const CAnimRequest& request, int32_t column) const;
    int32_t GetColumnInt(int32_t animation, int32_t column) const;
    CQorString GetRowName(int32_t animation) const;
    CAnimRequest* RecordRequest(const CAnimRequest& request);
    int32_t PurgeFinished(CCreature* pCreature, uint32_t objectId);
    // Per unpaused frame with the real frame time: counts the repeat timers down.
    void Update(float frameTime);
    float GetTime() const { return m_fTime; }

    CAnimationContainer& GetAnimations() { return m_Animations; }
    // The length in seconds of an animation as the object's body would play it; negative when unknown.
    float GetAnimationLength(CGameObject* pObject, int32_t animation) const;
    // A fixed length for objects without a model (tools and tests).
    void SetAnimationLength(int32_t animation, float seconds) { m_Lengths[animation] = seconds; }

    // Inspection: the recorded requests of a creature and the timed list.
    const std::vector<std::unique_ptr<CAnimRequest>>* GetRecord(uint32_t objectId) const;
    size_t GetTimedCount() const;

private:
    using RequestList = std::vector<std::unique_ptr<CAnimRequest>>;

    bool FindTransition(const CAnimRequest& current, const CAnimRequest& request, CAnimRequest& out) const;
    bool NeedsSync(const CAnimRequest& current, const CAnimRequest& request) const;
    int32_t SelectAlternative(CAnimRequest& request, int32_t mask);
    int32_t SelectRandomVariant(CAnimRequest& request, int32_t exclusion);
    // 1 to drop the request from the timed list.
    int32_t UpdateTimedRequest(CAnimRequest* pRequest, float dt);
    void RemoveTimed(CAnimRequest* pRequest);
    RequestList& RecordOf(uint32_t objectId) { return m_Records[objectId]; }
    static void StopQueued(CAnimChannels* pModel);
    static float RepeatJitter();

    std::unique_ptr<C2DA> m_pTable;
    std::vector<int32_t> m_aTypeMasks;
    std::vector<int32_t> m_aBlockedByMasks;
    std::map<uint32_t, RequestList> m_Records;
    // Recorded requests whose repeat timer runs; a slot emptied during Update is compacted after it.
    std::vector<CAnimRequest*> m_aTimed;
    std::vector<uint32_t> m_aPendingPurges;
    bool m_bUpdating = false;
    float m_fDuration = 0.0f;
    float m_fTime = 0.0f;
    CAnimationContainer m_Animations;
    // m_Animations as LoadFrom built it from m_pTable, before the game changed any counter. Valid only
    // after a load that asserted nothing, so a faulty table asserts at every load.
    CAnimationContainer m_AsLoaded;
    bool m_bAsLoadedValid = false;
    std::map<int32_t, float> m_Lengths;
};
