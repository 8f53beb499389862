// CAnimationSystem: the animation blocking table and the per-frame animation step of all creatures,
// owned by the application.
//
// So far it counts its per-frame steps and holds the animation table and the animations' lengths; the
// blocking table and the animation queues join it with the creature subsystem.
#pragma once

#include "creatures/animationcontainer.h"

#include <cstdint>
#include <map>

class CGameObject;

class CAnimationSystem
{
public:
    // Per unpaused frame with the real frame time.
    void Update(float frameTime) { m_fTime += frameTime; }
    float GetTime() const { return m_fTime; }

    // The animation table.
    CAnimationContainer& GetAnimations() { return m_Animations; }
    // The length in seconds of an animation as the object would play it; negative when unknown. Until
    // creature models report their animations, the lengths are those set here.
    float GetAnimationLength(CGameObject* /*pObject*/, int32_t animation) const
    {
        const auto found = m_Lengths.find(animation);
        return found != m_Lengths.end() ? found->second : -1.0f;
    }
    void SetAnimationLength(int32_t animation, float seconds) { m_Lengths[animation] = seconds; }

private:
    float m_fTime = 0.0f;
    CAnimationContainer m_Animations;
    std::map<int32_t, float> m_Lengths;
};
