// Animation instances: what a gob plays.
//
// A gob plays any number of animations at once, each an AnimationInstance in the gob's instance list.
// Index 0 is the top: instances are laid over the part tree from the last index to the first, so each
// blends over everything after it. Gob::PlayAnimation starts, reuses, queues and stops instances;
// Gob::UpdateAnimations (once a frame, from Gob::Update) fades, advances, loops and finishes them, applies
// them to the parts and fires their events ("start<name>", "done<name>", "loop<name>" and the animation's
// timed events) to the gob's event listeners. Any listener may destroy the gob or the instance it hears
// about: every loop that fires events watches the gob through a weak reference and stops at once when it
// is gone.
#pragma once

#include <cstdint>

#include "base/enginearray.h"
#include "base/vectormath.h"

class FacialTrackInstance;
class Gob;
struct Animation;

// Instance flags: the caller's bits and the internal ones.
enum AnimationInstanceFlag : int32_t
{
    kAnimOnce = 0x1,            // finishes at its end instead of looping
    kAnimNoFadeIn = 0x2,        // starts at full weight
    kAnimLoopEvent = 0x4,       // fires "loop<name>" at each wrap
    kAnimLayered = 0x8,         // stays above plain instances without ending them
    kAnimTakeOverTime = 0x10,   // copies the time of the instance below
    kAnimQueued = 0x20,         // waits until it is the lowest live instance
    kAnimAlwaysNew = 0x40,      // never reuses a playing instance of the name
    kAnimStopNamed = 0x80,      // PlayAnimation stops the named instances
    kAnimRootMotion = 0x100,    // reports its motion to the gob's notification listeners
    kAnimPoseCurve = 0x200,     // a pose-curve instance (internal)
    kAnimEndNow = 0x400,        // ends at its next advance
    kAnimKeepsGobBusy = 0x800,  // the gob answers busy while it plays
    kAnimStopQueued = 0x1000,   // PlayAnimation stops queued instances
    kAnimDropUnderLayer = 0x2000,
    kAnimKeepMotionPart = 0x4000,
};

enum AnimationInstanceState : int32_t
{
    kAnimStateIdle = 0,
    kAnimStateFadingIn = 1,
    kAnimStateFull = 2,
    kAnimStateFadingOut = 3,
    kAnimStateFinished = 4,
    kAnimStateDestroyed = 5,
};

// PlayAnimation's status values.
enum PlayAnimationStatus : int32_t
{
    kPlayNoSuchAnimation = 1,
    kPlayInstanceDestroyed = 2,
    kPlayGobDestroyed = 3,
};

class AnimationInstance
{
public:
    explicit AnimationInstance(Animation* animation) : animation(animation) {}
    AnimationInstance(const AnimationInstance&) = delete;
    AnimationInstance& operator=(const AnimationInstance&) = delete;
    // Every holder watching the instance reads null afterwards.
    virtual ~AnimationInstance();

    // The length the instance plays: the pose curve's duration, else the animation's.
    virtual float GetLength() const;
    bool IsPoseCurve() const { return (flags & kAnimPoseCurve) != 0; }
    virtual FacialTrackInstance* AsFacialTrack() { return nullptr; }
    // Full or fading in: fading out from full weight.
    void BeginFadeOut();

    // The holder cells watching this instance.
    EngineArray<AnimationInstance**> observers;
    Animation* animation;
    float speed = 1.0f;
    int32_t flags = 0;
    float previousTime = 0.0f;
    float time = 0.0f;
    float weight = 1.0f;
    float fadeTime = 0.0f;
    float startTime = 0.0f;
    float positionScale = 1.0f;
    int32_t state = kAnimStateIdle;
    float fadeProgress = 0.0f;
};

// An animation played through a list of poses: `positions` (fractions 0..1 of the duration, ascending)
// name the pose times (fractions of the animation's length, turned into seconds).
class PoseCurveInstance : public AnimationInstance
{
public:
    PoseCurveInstance(Animation* animation, const float* positions, const float* poseFractions, int32_t count,
                      float duration);
    float GetLength() const override { return duration; }
    // The keys around the instance's time and the fraction between them; before the first key and after the
    // last, both are that key. Needs at least one key.
    void FindKeys(int32_t& lower, int32_t& upper, float& fraction) const;

    EngineArray<float> positions;
    EngineArray<float> poseTimes;
    int32_t count = 0;
    float duration = 0.0f;
};

// A cell that watches one instance and reads null once it is destroyed.
class AnimationInstanceHolder
{
public:
    AnimationInstanceHolder() = default;
    AnimationInstanceHolder(const AnimationInstanceHolder&) = delete;
    AnimationInstanceHolder& operator=(const AnimationInstanceHolder&) = delete;
    ~AnimationInstanceHolder() { Release(); }

    void Assign(AnimationInstance* instance);
    void Release();
    AnimationInstance* Get() const { return m_pInstance; }

private:
    AnimationInstance* m_pInstance = nullptr;
};

using AnimationEventCallback = void (*)(Gob* gob, const char* event, void* user, int32_t argument);

// A gob's event listener: an empty name or "*" hears every event, any other name only events of that name
// (without regard to case).
struct AnimationEventListener
{
    char name[32] = {};
    AnimationEventCallback callback = nullptr;
    void* user = nullptr;
    int32_t extra = 0;
    uint8_t byte = 0;
    uint8_t pending = 0;
};

// What root motion reports to the gob's notification listeners (key 9) for each key crossed.
struct RootMotionStep
{
    float timeStep = 0.0f;
    const Vector* position = nullptr;
    const Quaternion* orientation = nullptr;
    uint8_t positionController = 0;
};

// The gob notification key of root-motion steps.
constexpr int kGobNotifyRootMotion = 9;

// Set while a stop request runs: requests made by handlers meanwhile are ignored.
extern bool g_bAnimationStopping;

// The root-motion instance being applied now (null for none), its step bits (0x1 backward) and length.
// `cut` is raised when that instance is destroyed while it is applied (a listener stopped it or destroyed
// its gob): the application stops at once, touching neither the parts nor the animation again.
struct RootMotionContext
{
    AnimationInstance* instance = nullptr;
    int32_t stepBits = 0;
    float length = 0.0f;
    bool cut = false;
};
extern RootMotionContext g_RootMotion;

// The engine's frame time (unscaled), which root-motion remainders fill up to.
extern float g_fEngineFrameTime;

void DeleteAnimationInstance(AnimationInstance* instance);

// The level-of-detail distances of the gob update (the area's performance settings): beyond the first a
// gob whose animation is governed by distance keeps its pose; the others gate dangly bones and wind pushes.
void SetAnimateHierarchyLodFar(float distance);
void SetDanglyBoneLodFar(float distance);
void SetWindUpdateLodFar(float distance);
// 24: the distance of each when an area sets none.
float GetDefaultLodFar();
