// The look-at controller: a gob turns one of its parts (a head) towards a part of another gob.
//
// The controller owns a two-key animation with one orientation controller on the turning part and plays
// it as a layered, looping instance at the top of the gob's instance list. Each frame it rewrites the two
// keys (the part's current orientation at 0 s, the wanted one at 0.25 s) and restarts the instance, so the
// part closes a fraction of the remaining angle every frame. The turn is limited in yaw and pitch, dropped
// beyond a distance and faded out on release.
#pragma once

#include <cstdint>
#include <memory>

#include "base/vectormath.h"
#include "scene/animinstance.h"
#include "scene/weakref.h"

class Gob;
class Part;
class ISceneGob;
struct Animation;

// A controller that plays an animation of its own on a gob.
class GobAnimationController
{
public:
    GobAnimationController();
    GobAnimationController(const GobAnimationController&) = delete;
    GobAnimationController& operator=(const GobAnimationController&) = delete;
    virtual ~GobAnimationController();

    virtual bool IsAlive() const = 0;
    virtual void Release() = 0;
    virtual void Update() = 0;

    Animation* GetAnimation() const { return m_pAnimation.get(); }

protected:
    std::unique_ptr<Animation> m_pAnimation;
};

class LookAtController : public GobAnimationController
{
public:
    // Limits are taken as absolute values; yaw and pitch at most 89 degrees.
    LookAtController(Gob* target, Part* targetPart, Gob* own, Part* ownPart, float yawLimit, float pitchLimit,
                     float fadeTime, float distanceLimit);
    // Takes its instance out of the gob's list and deletes it without an event.
    ~LookAtController() override;

    // While its instance exists and has not finished.
    bool IsAlive() const override;
    void Release() override { m_bReleased = true; }
    void Update() override;

    AnimationInstance* GetInstance() const { return m_instance.Get(); }
    void SetInstance(AnimationInstance* instance) { m_instance.Assign(instance); }
    bool IsReleased() const { return m_bReleased; }
    float GetYawLimit() const { return m_fYawLimit; }
    float GetPitchLimit() const { return m_fPitchLimit; }
    float GetFadeTime() const { return m_fFadeTime; }
    float GetDistanceLimit() const { return m_fDistanceLimit; }
    // The keys' quaternions (start at 0 s, wanted at 0.25 s).
    Quaternion GetStartKey() const;
    Quaternion GetWantedKey() const;

private:
    void BuildAnimation();
    void SetKey(int index, const Quaternion& q);

    bool m_bReleased = false;
    AnimationInstanceHolder m_instance;
    WeakRef<ISceneGob> m_target;
    Gob* m_pOwn;
    Part* m_pTargetPart;
    Part* m_pOwnPart;
    float m_fYawLimit;
    float m_fPitchLimit;
    float m_fFadeTime;
    float m_fDistanceLimit;
    bool m_bReleaseApplied = false;
};
