/*
 * Keeps the owning gob at a distance from a target, easing its position and orientation towards
 * yaw, pitch and offset settings. ParseKey fills those settings from text lines, and Update
 * applies them each frame. The smoothed point m_vCurrent and the owner's own orientation carry the
 * motion from one frame to the next.
 */
#include "scene/chasecontroller.h"

#include "models/gob.h"
#include "platform/crt/crt.h"
#include "scene/attachcontroller.h"
#include "scene/scenegob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ChaseController::ChaseController(Gob& owner, ISceneGob& target) : GobController(&owner)
{
    AddGob(&target);
    m_target.Assign(&target);
    // Starts at the target without the offset, which is then eased in by the updates.
    m_vCurrent = target.GetPosition();
}

ChaseController::~ChaseController()
{
    m_target.Release();
}

int ChaseController::ParseKey(const char* line)
{
    if (!line)
        return 0;
    // The key has to start the line; with a leading blank the word is empty and no key matches.
    const size_t wordLength = std::strcspn(line, " \t\r\n");
    struct Key
    {
        const char* name;
        float* field;
    };
    // In the order the keys are tried; "offset" is the vector.
    const Key keys[] = {{"turn", &turn},
                        {"spring", &spring},
                        {"dist", &dist},
                        {"offset", nullptr},
                        {"yaw", &yaw},
                        {"pitch", &pitch},
                        {"tilt", &tilt},
                        {"speed", &speed},
                        {"minyaw", &minyaw},
                        {"maxyaw", &maxyaw},
                        {"minpitch", &minpitch},
                        {"maxpitch", &maxpitch},
                        {"mindist", &mindist},
                        {"maxdist", &maxdist},
                        {"clampyaw", &clampyaw},
                        {"clamppitch", &clamppitch},
                        {"clampdist", &clampdist}};
    for (const Key& key : keys)
    {
        const size_t length = std::strlen(key.name);
        // Comparing lengths first demands the whole word, so "distance" is not taken for "dist".
        // Case is ignored.
        if (length != wordLength || crt::strnicmp(line, key.name, length) != 0)
            continue;
        const char* value = line + length;
        if (!key.field)
        {
            // Parsed into a temporary so that a line with fewer than three numbers leaves the old
            // offset whole.
            Vector v;
            if (std::sscanf(value, "%f %f %f", &v.x, &v.y, &v.z) != 3)
                return 0;
            offset = v;
            return 1;
        }
        const bool isSwitch = key.field == &clampyaw || key.field == &clamppitch || key.field == &clampdist;
        if (isSwitch)
            return ReadControllerSwitch(value, *key.field) ? 1 : 0;
        float number = 0.0f;
        if (std::sscanf(value, "%f", &number) != 1)
            return 0;
        *key.field = number;
        return 1;
    }
    return 0;
}

bool ChaseController::Update(float dt)
{
    // The base updates the target first, so the camera follows where it is this frame.
    if (!GobController::Update(dt))
        return true;
    Gob* owner = GetOwner();
    ISceneGob* target = m_target.Get();
    if (!target)
    {
        // Returns right after this call, so no member is touched once the owner has been told to
        // drop its controller.
        owner->SetController(nullptr, true);
        return true;
    }
    // turn, tilt and speed are rates spent by one update and then cleared, so steady motion needs
    // them set again before each one. A turn of 90 over 0.1 s adds 9 degrees.
    yaw += dt * turn;
    turn = 0.0f;
    if (clampyaw != 0.0f)
        yaw = std::max(std::min(yaw, maxyaw), minyaw);
    pitch += dt * tilt;
    tilt = 0.0f;
    if (clamppitch != 0.0f)
        pitch = std::max(std::min(pitch, maxpitch), minpitch);
    // Distance changes by a factor and so never crosses zero: speed 2 halves it in one second, and
    // a negative speed moves the owner away.
    dist *= std::pow(2.0f, -0.5f * dt * speed);
    speed = 0.0f;
    if (clampdist != 0.0f)
        dist = std::max(std::min(dist, maxdist), mindist);
    // spring is the number of times per second the remaining gap halves, which makes the easing
    // independent of the frame rate. With spring 10 and dt 0.1, k is 0.5; with spring 0 nothing
    // eases.
    const float k = 1.0f - std::pow(0.5f, dt * spring);
    const Vector goal = target->GetPosition() + offset;
    m_vCurrent = goal * k + m_vCurrent * (1.0f - k);
    Quaternion desired;
    Quaternion::FromEulerDegrees(desired, yaw, pitch, 0.0f);
    Quaternion turned;
    Quaternion::Slerp(turned, owner->GetOrientation(), desired, k);
    Quaternion::Normalized(turned, turned.w, turned.x, turned.y, turned.z);
    owner->SetOrientation(turned.w, turned.x, turned.y, turned.z);
    Vector axis;
    Quaternion::GetZAxis(turned, axis);
    // Uses the eased orientation, not the desired one, so the owner stays exactly dist from
    // m_vCurrent along its own Z axis while it is still turning.
    const Vector placed = m_vCurrent + axis * dist;
    owner->SetPosition(placed.x, placed.y, placed.z);
    return true;
}
