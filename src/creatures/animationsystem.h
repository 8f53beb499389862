// CAnimationSystem: the animation blocking table and the per-frame animation step of all creatures,
// owned by the application.
//
// So far it counts its per-frame steps; the blocking table and the animation queues join it with the
// creature subsystem.
#pragma once

class CAnimationSystem
{
public:
    // Per unpaused frame with the real frame time.
    void Update(float frameTime) { m_fTime += frameTime; }
    float GetTime() const { return m_fTime; }

private:
    float m_fTime = 0.0f;
};
